// The plug-in as the installer engine uses it: loaded with dlopen, called through its
// exports with a string stack built by the host.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Installer/NSISPlugins/WhoUsesDll.h"
#include "Installer/NSISPlugins/programs/PluginHost.h"
#include "platform/Utf16.h"
#include "platform/ipc/SharedEvent.h"
#include "platform/ipc/SharedMutex.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::BuildDir;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

std::string PluginPath() { return BuildDir() + "/bin/libpelzora-installer.so"; }

void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

std::string UsString(const std::string& text) { return platform::ToUtf16LeBytes(platform::ToUtf16(text)); }

}  // namespace

class Plugin : public ::testing::Test {
protected:
    PluginHost host_{PluginPath()};
    TempFolder folder_;

    void SetUp() override { ASSERT_TRUE(host_.IsLoaded()) << host_.Error(); }

    std::vector<std::string> Call(const std::string& name, const std::vector<std::string>& stack) {
        host_.SetStack(stack);
        EXPECT_TRUE(host_.CallStackExport(name)) << name;
        return host_.Stack();
    }
};

TEST_F(Plugin, ExportsExactlyTheInstallersCalls) {
    const char* names[] = {"CloseApplication", "CreateFilesList", "DeleteFilesInList", "DllMain",
                           "FinalUninstallRoutine", "GetCountryCode", "GetDriverInstalledInfPath", "GetFileMD5",
                           "InstallDriver", "IsBundleOffered", "UninstallCodec", "UninstallDriver", "WhoUsesDLL",
                           "install", "install_indeo_codec", "uninstall_driver"};
    for (const char* name : names) EXPECT_TRUE(host_.HasExport(name)) << name;
    std::string symbols;
    testsupport::RunCommand("nm -D --defined-only " + PluginPath() + " | awk '$2 == \"T\" {print $3}' | sort",
                            &symbols);
    std::string expected;
    std::vector<std::string> sorted(std::begin(names), std::end(names));
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) expected += name + "\n";
    EXPECT_EQ(symbols, expected);
}

TEST_F(Plugin, EmptyStackStopsEveryExportWithoutPushingExceptTheQueries) {
    struct Case {
        const char* name;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"CreateFilesList", {}},  {"DeleteFilesInList", {}}, {"GetDriverInstalledInfPath", {}},
        {"UninstallDriver", {}},  {"UninstallCodec", {}},    {"GetCountryCode", {"error"}},
        {"GetFileMD5", {"error"}}, {"IsBundleOffered", {"error"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {}), c.after) << c.name;
    // One value where two are needed: the value is consumed and only "error" comes back.
    EXPECT_EQ(Call("IsBundleOffered", {"key"}), std::vector<std::string>{"error"});
    // No stack at all: nothing happens.
    host_.SetStack({});
    EXPECT_TRUE(host_.CallStackExport("GetFileMD5", /*nullStack=*/true));
    EXPECT_TRUE(host_.Stack().empty());
}

class DriverExports : public Plugin {
protected:
    void SetUp() override {
        Plugin::SetUp();
        calls_ = folder_.file("calls");
        setenv("PELZORA_INSTALLER_TIMEOUT_MS", "1500", 1);
    }
    void TearDown() override { unsetenv("PELZORA_INSTALLER_TIMEOUT_MS"); }
    void StubDriver(const std::string& behaviour) {
        WriteScript(folder_.file("pelzora-vcam-driver"), "printf '%s\\n' \"$*\" >> '" + calls_ + "'\n" + behaviour);
    }
    std::string calls_;
};

TEST_F(DriverExports, InstallDriverRemovesThenInstallsAndLeavesFourValues) {
    StubDriver("exit 0\n");
    std::string inf32 = folder_.file("x32.conf"), inf64 = folder_.file("x64.conf");
    std::vector<std::string> after = Call("InstallDriver", {"HWID", inf64, inf32, "unused", "below"});
    EXPECT_EQ(after, (std::vector<std::string>{inf64, inf32, "HWID", "0", "below"}));
    EXPECT_EQ(ReadFile(calls_), "\\r HWID\n\\i HWID " + inf64 + "\n");
    std::string log = ReadFile(std::string(getenv("XDG_STATE_HOME")) + "/Pelzora/instdrv.log");
    EXPECT_NE(log.find("Entering install_driver\n"), std::string::npos);
    EXPECT_NE(log.find("HardwareId='HWID'\n"), std::string::npos);
    EXPECT_NE(log.find("Process exit code=0.\n"), std::string::npos);
}

TEST_F(DriverExports, DriverProgramResultsReachTheScript) {
    struct Case {
        const char* behaviour;  // empty: no driver program at all
        const char* installResult;
    };
    const Case cases[] = {
        {"exit 7\n", "7"},
        {"case \"$1\" in *i) sleep 30;; esac\n", "4294967294"},  // killed at the time-out
        {"", "4294967295"},                                          // cannot be started
    };
    for (const Case& c : cases) {
        fs::remove(folder_.file("pelzora-vcam-driver"));
        if (*c.behaviour) StubDriver(c.behaviour);
        std::string inf = folder_.file("x.conf");
        std::vector<std::string> after = Call("InstallDriver", {"HWID", inf, inf, "x"});
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(after[3], c.installResult) << c.behaviour;
    }
}

TEST_F(DriverExports, UninstallDriverWithAnEmptyFolderStartsNothing) {
    StubDriver("exit 5\n");
    EXPECT_EQ(Call("UninstallDriver", {"HWID", ""}), (std::vector<std::string>{"", "0"}));
    EXPECT_FALSE(fs::exists(calls_));
    EXPECT_EQ(Call("UninstallDriver", {"HWID", folder_.path()}), (std::vector<std::string>{folder_.path(), "5"}));
    EXPECT_EQ(host_.UninstallDriver(platform::ToUtf16(folder_.file("nowhere")), u"HWID"), 0u);
}

TEST_F(Plugin, GetDriverInstalledInfPathReportsTheMatchingDevice) {
    WriteFile(folder_.file("devices"),
              "/devices/virtual/video4linux/video3|video4linux\\Pelzora Video Source|video4linux|/etc/x.conf|"
              "video4linux\n");
    setenv("PELZORA_DEVICE_LIST", folder_.file("devices").c_str(), 1);
    EXPECT_EQ(Call("GetDriverInstalledInfPath", {"video4linux\\pelzora*"}), std::vector<std::string>{"/etc/x.conf"});
    EXPECT_EQ(Call("GetDriverInstalledInfPath", {"usb\\*"}), std::vector<std::string>{""});
    unsetenv("PELZORA_DEVICE_LIST");
}

TEST_F(Plugin, CodecCheckFindsTheReencodingElements) { EXPECT_EQ(host_.InstallIndeoCodec(), 0); }

TEST_F(Plugin, UninstallCodecConsumesOneValue) {
    EXPECT_EQ(Call("UninstallCodec", {"/usr/lib/codec.so", "below"}), std::vector<std::string>{"below"});
}

TEST_F(Plugin, FileListsRoundTripNamesWithSpacesAndNonAscii) {
    std::string root = folder_.file("install");
    fs::create_directories(root + "/data/Motifs été");
    fs::create_directories(root + "/Data");
    WriteFile(root + "/data/Motifs été/ünï code.png", "x");
    WriteFile(root + "/database.txt", "x");
    WriteFile(root + "/Data/kept.txt", "x");
    WriteFile(root + "/pelzora", "x");
    WriteFile(folder_.file("exclude"), UsString("data\r\nnot-terminated"));

    Call("CreateFilesList", {root, folder_.file("list"), folder_.file("exclude")});
    std::string expected = UsString("Data/kept.txt\r\nData\r\npelzora\r\n");
    EXPECT_EQ(ReadFile(folder_.file("list")), expected);

    // Without exclusions every entry is listed, contents before their folder.
    Call("CreateFilesList", {root, folder_.file("all"), folder_.file("missing")});
    EXPECT_EQ(Call("DeleteFilesInList", {root, folder_.file("all")}), std::vector<std::string>{"false"});
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(Call("DeleteFilesInList", {root, folder_.file("no-such-list")}), std::vector<std::string>{"success"});
}

TEST_F(Plugin, CreateFilesListKeepsTheCurrentFolder) {
    std::string before = fs::current_path();
    WriteFile(folder_.file("a.txt"), "x");
    Call("CreateFilesList", {folder_.path(), "list", "exclude"});
    EXPECT_EQ(fs::current_path().string(), before);
    EXPECT_EQ(ReadFile(folder_.file("list")), UsString("a.txt\r\n"));
}

TEST_F(Plugin, DeleteFilesInListNeverLeavesItsFolder) {
    std::string root = folder_.file("install"), outside = folder_.file("outside");
    fs::create_directories(root);
    fs::create_directories(outside);
    WriteFile(outside + "/precious", "x");
    WriteFile(root + "/ok", "x");
    fs::create_directory_symlink(outside, root + "/link");
    WriteFile(folder_.file("list"),
              UsString("../outside/precious\r\n" + outside + "/precious\r\nlink/precious\r\n..\\outside\\precious\r\n"
                       "ok\r\n"));
    EXPECT_EQ(Call("DeleteFilesInList", {root, folder_.file("list")}), std::vector<std::string>{"false"});
    EXPECT_TRUE(fs::exists(outside + "/precious"));
    EXPECT_FALSE(fs::exists(root + "/ok"));
}

TEST_F(Plugin, WhoUsesDllFindsThisProcessAndWritesThePage) {
    std::vector<std::string> after =
        Call("WhoUsesDLL", {"slot", folder_.path(), "/no/such/lib.so", fs::canonical(PluginPath()).string()});
    EXPECT_EQ(after[0], "MODULE_IN_USE");
    EXPECT_EQ(ReadFile(folder_.file("custom.ini")), whousesdll::PageHeader());
    EXPECT_EQ(whousesdll::PageHeader().substr(0, 21), "[Settings]\t\t\t\t\t\t\t  \r\n");
    EXPECT_NE(whousesdll::PageHeader().find("Type=ListBox" + std::string(30, ' ') + "\r\n"), std::string::npos);

    EXPECT_EQ(Call("WhoUsesDLL", {"a longer slot text", folder_.path()})[0], "NO_ONE_USES");
    EXPECT_EQ(Call("WhoUsesDLL", {"slot", folder_.file("missing-folder")})[0], "ERR_FILE_CREATE");
}

TEST_F(Plugin, QueriesAnswerFromTheirFiles) {
    WriteFile(folder_.file("country"), "de\nsecond\n");
    WriteFile(folder_.file("bare"), "fr");
    WriteFile(folder_.file("offers"), "toolbar x\nnewsearchbar2 \t param1 more\nsecuresuite a b\nlate securesuite\n");
    WriteFile(folder_.file("empty"), "");
    EXPECT_EQ(Call("GetCountryCode", {folder_.file("country")}), std::vector<std::string>{"de\n"});
    EXPECT_EQ(Call("GetCountryCode", {folder_.file("bare")}), std::vector<std::string>{"fr"});
    EXPECT_EQ(Call("GetCountryCode", {folder_.file("empty")}), std::vector<std::string>{"error"});
    EXPECT_EQ(Call("IsBundleOffered", {"NEWSEARCHBAR2", folder_.file("offers")}),
              (std::vector<std::string>{"1", "param1"}));
    EXPECT_EQ(Call("IsBundleOffered", {"securesuite", folder_.file("offers")}),
              (std::vector<std::string>{"1", "b", "a"}));
    EXPECT_EQ(Call("IsBundleOffered", {"toolbar", folder_.file("offers")}), std::vector<std::string>{"1"});
    EXPECT_EQ(Call("IsBundleOffered", {"late", folder_.file("offers")}), std::vector<std::string>{"1"});
    EXPECT_EQ(Call("IsBundleOffered", {"x", folder_.file("offers")}), std::vector<std::string>{"0"});
    EXPECT_EQ(Call("IsBundleOffered", {"x", folder_.file("none")}), std::vector<std::string>{"error"});
    EXPECT_EQ(Call("GetFileMD5", {folder_.file("empty")}),
              std::vector<std::string>{"d41d8cd98f00b204e9800998ecf8427e"});
    EXPECT_EQ(Call("GetFileMD5", {folder_.file("bare")}), std::vector<std::string>{"82a9e4d26595c87ab6e442391d8c5bba"});
    EXPECT_EQ(Call("GetFileMD5", {folder_.file("none")}), std::vector<std::string>{"error"});
}

TEST_F(Plugin, CloseApplicationWaitsForTheListenersExitMutex) {
    using Clock = std::chrono::steady_clock;
    auto elapsed = [](Clock::time_point start) { return Clock::now() - start; };

    auto start = Clock::now();
    Call("CloseApplication", {"kept"});
    EXPECT_LT(elapsed(start), std::chrono::milliseconds(500));  // nobody holds the mutex

    // A stand-in for the outside listener: it watches the event, holds the exit mutex and
    // lets go once it has seen the close signal.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t listener = fork();
    if (listener == 0) {
        platform::SharedEvent closeEvent;
        platform::SharedMutex exitMutex;
        closeEvent.Open("close_pelzora_asdzxcqwe", platform::SharedEvent::Reset::Manual, platform::IpcScope::System);
        exitMutex.Open("asdzxcqqwewersdfxcv", 0, platform::IpcScope::System);
        exitMutex.lock(std::chrono::seconds(5));
        (void)!write(ready[1], "x", 1);
        bool seen = closeEvent.wait(std::chrono::seconds(10));
        closeEvent.reset();
        exitMutex.unlock();
        _exit(seen ? 0 : 1);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    start = Clock::now();
    EXPECT_EQ(Call("CloseApplication", {"kept"}), std::vector<std::string>{"kept"});
    int status = 0;
    waitpid(listener, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(elapsed(start), std::chrono::seconds(5));

    // A listener that never lets go: the wait ends at its bound.
    setenv("PELZORA_CLOSE_TIMEOUT_MS", "300", 1);
    pid_t stuck = fork();
    if (stuck == 0) {
        platform::SharedMutex exitMutex;
        exitMutex.Open("asdzxcqqwewersdfxcv", 0, platform::IpcScope::System);
        exitMutex.lock(std::chrono::seconds(5));
        (void)!write(ready[1], "x", 1);
        sleep(5);
        _exit(0);
    }
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    start = Clock::now();
    Call("CloseApplication", {});
    EXPECT_LT(elapsed(start), std::chrono::seconds(3));
    kill(stuck, SIGKILL);
    waitpid(stuck, &status, 0);
    unsetenv("PELZORA_CLOSE_TIMEOUT_MS");
}
