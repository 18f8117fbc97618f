// The plug-in as the installer engine uses it: loaded with dlopen, called through its
// exports with a string stack built by the host.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// The close signal's objects under names of the test's own (the plug-in appends the suffix),
// so a test never signals or holds the system-wide ones.
class CloseSignalNames {
public:
    CloseSignalNames() : suffix_(".test" + std::to_string(getpid())), env_("PELZORA_CLOSE_SIGNAL_SUFFIX", suffix_) {}
    ~CloseSignalNames() {
        platform::SharedMemory::Remove(Event(), platform::IpcScope::System);
        platform::SharedMemory::Remove(Mutex(), platform::IpcScope::System);
    }
    std::string Event() const { return "close_pelzora_asdzxcqwe" + suffix_; }
    std::string Mutex() const { return "asdzxcqqwewersdfxcv" + suffix_; }

private:
    std::string suffix_;
    testsupport::ScopedEnv env_;
};

}  // namespace

class Plugin : public ::testing::Test {
protected:
    CloseSignalNames closeNames_;  // every export that signals close uses the test's own objects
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
        {"GetFileMD5", {"error"}}, {"IsBundleOffered", {"error"}}, {"InstallDriver", {}},
        {"WhoUsesDLL", {}},       {"FinalUninstallRoutine", {}}, {"CloseApplication", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {}), c.after) << c.name;
    // Too few values: what was popped is gone, nothing is pushed, or only "error" for a query.
    EXPECT_EQ(Call("IsBundleOffered", {"key"}), std::vector<std::string>{"error"});
    EXPECT_EQ(Call("InstallDriver", {"HWID", "inf64", "inf32"}), std::vector<std::string>{});
    EXPECT_EQ(Call("CreateFilesList", {folder_.path(), "list"}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder_.file("list")));
    // The module-user query needs its result slot and its folder; with less it leaves the stack.
    EXPECT_EQ(Call("WhoUsesDLL", {"only"}), std::vector<std::string>{"only"});
    // No stack at all: nothing happens.
    host_.SetStack({});
    EXPECT_TRUE(host_.CallStackExport("GetFileMD5", /*nullStack=*/true));
    EXPECT_TRUE(host_.Stack().empty());
}

TEST_F(Plugin, ValuesLongerThanThePluginsBuffersAreTakenWhole) {
    // An engine with long strings hands over a path of more than 1023 characters.
    host_.SetStringSize(4096);
    std::string deep = folder_.path();
    while (deep.size() < 1500) deep += "/" + std::string(100, 'd');
    fs::create_directories(deep);
    WriteFile(deep + "/file", "fr");
    EXPECT_EQ(Call("GetFileMD5", {deep + "/file"}), std::vector<std::string>{"82a9e4d26595c87ab6e442391d8c5bba"});
    EXPECT_EQ(Call("GetCountryCode", {deep + "/file"}), std::vector<std::string>{"fr"});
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

TEST_F(DriverExports, RealDriverProgramReportsAModuleThatIsNotInstalled) {
    // Our driver program itself, on a machine without v4l2loopback (modinfo finds nothing).
    fs::copy_file(BuildDir() + "/bin/pelzora-vcam-driver", folder_.file("pelzora-vcam-driver"));
    fs::create_directories(folder_.file("tools"));
    WriteScript(folder_.file("tools/modinfo"), "exit 1\n");
    WriteScript(folder_.file("tools/modprobe"), "exit 1\n");
    std::string path = getenv("PATH");
    setenv("PATH", (folder_.file("tools") + ":" + path).c_str(), 1);
    setenv("PELZORA_ETC_DIR", folder_.file("etc").c_str(), 1);
    std::string inf = folder_.file("x.conf");
    std::vector<std::string> after = Call("InstallDriver", {"HWID", inf, inf, "x"});
    setenv("PATH", path.c_str(), 1);
    unsetenv("PELZORA_ETC_DIR");
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3], "3");
    EXPECT_FALSE(fs::exists(folder_.file("etc/modprobe.d/pelzora-v4l2loopback.conf")));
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
    // The machine's own devices through libudev: no such class, no such device.
    EXPECT_EQ(Call("GetDriverInstalledInfPath", {"=nosuchclass"}), std::vector<std::string>{""});
    EXPECT_EQ(Call("GetDriverInstalledInfPath", {"@/devices/virtual/no/such/device"}), std::vector<std::string>{""});
}

TEST_F(Plugin, CodecCheckFindsTheReencodingElements) {
    EXPECT_EQ(host_.InstallIndeoCodec(), 0);
    // In a fresh process whose GStreamer has no plug-ins at all, through pelzora-setup.
    fs::create_directories(folder_.file("no-plugins"));
    std::string output;
    int status = testsupport::RunCommand("GST_REGISTRY_1_0='" + folder_.file("registry.bin") +
                                             "' GST_PLUGIN_SYSTEM_PATH_1_0='" + folder_.file("no-plugins") +
                                             "' GST_PLUGIN_PATH_1_0= " + BuildDir() +
                                             "/bin/pelzora-setup install_indeo_codec 2>/dev/null",
                                         &output);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "2\n");
}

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

// Only CreateFilesList makes the listed folder current; DeleteFilesInList reads a relative
// list path from the installer's own current folder.
TEST_F(Plugin, DeleteFilesInListReadsARelativeListFromTheCurrentFolder) {
    const std::string root = folder_.file("install"), work = folder_.file("work");
    fs::create_directories(root);
    fs::create_directories(work);
    WriteFile(root + "/named-here", "x");
    WriteFile(root + "/named-beside", "x");
    WriteFile(work + "/list", UsString("named-here\r\n"));
    WriteFile(root + "/list", UsString("named-beside\r\n"));
    const fs::path before = fs::current_path();
    fs::current_path(work);
    const std::vector<std::string> result = Call("DeleteFilesInList", {root, "list"});
    fs::current_path(before);
    EXPECT_EQ(result, std::vector<std::string>{"false"});
    EXPECT_FALSE(fs::exists(root + "/named-here"));
    EXPECT_TRUE(fs::exists(root + "/named-beside"));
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

// A program on the desktop: it maps the given files, shows a titled window carrying its
// process id and an untitled-for-the-user popup, and stays until it is killed. Returns its
// id once its windows are up.
pid_t StartDesktopProgram(const std::vector<std::string>& libraries, const std::string& title) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        for (const std::string& library : libraries) {
            int fd = open(library.c_str(), O_RDONLY);
            if (fd < 0 || mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0) == MAP_FAILED) _exit(1);
        }
        Display* display = XOpenDisplay(nullptr);
        if (!display) _exit(1);
        long pid = getpid();
        auto makeWindow = [&](const std::string& name, bool popup) {
            XSetWindowAttributes attributes {};
            attributes.override_redirect = popup;
            Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
            // The toolkits' UTF-8 name, and a plain old one as programs without it have.
            if (!name.empty()) {
                XStoreName(display, window, "plain name");
                XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                                XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
            }
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
            XMapWindow(display, window);
        };
        makeWindow(title, false);
        makeWindow("a menu", true);
        makeWindow("", false);  // a window without a title
        XSync(display, False);
        (void)!write(ready[1], "x", 1);
        for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    bool up = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!up && child > 0) waitpid(child, nullptr, 0);
    return up ? child : -1;
}

TEST_F(Plugin, WhoUsesDllListsTheWindowsOfAProgramOnTheDesktop) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    std::string known = folder_.file("libknown.so"), other = folder_.file("libother.so");
    fs::copy_file(PluginPath(), known);
    fs::copy_file(PluginPath(), other);
    fs::create_symlink(known, folder_.file("link.so"));
    // A title of more than 255 characters is cut after its 255th, not inside a character.
    std::string title = "Mischpult für Übertragungen – " + std::string(224, 'x') + "é tail";
    pid_t program = StartDesktopProgram({known, other}, title);
    ASSERT_GT(program, 0);

    // Named through a link and in other letters: still found, and listed once although it
    // maps both libraries.
    std::string otherInCapitals = other;
    for (char& c : otherInCapitals) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> after =
        Call("WhoUsesDLL", {"slot", folder_.path(), folder_.file("link.so"), otherInCapitals, "/no/such.so"});
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);

    EXPECT_EQ(after[0], "MODULE_IN_USE");
    EXPECT_EQ(after.size(), 5u);
    std::string shown = "Mischpult für Übertragungen – " + std::string(224, 'x') + "é";  // 255 characters
    // The window without a title is listed too, as its separator alone.
    EXPECT_EQ(ReadFile(folder_.file("custom.ini")), whousesdll::PageHeader() + shown + "|" + "|");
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

// A stand-in for the outside listener, in a child process: it opens the close event, holds
// the exit mutex and reports that it is ready; then `behaviour` runs. Returns its id.
template <typename Behaviour>
pid_t StartListener(const CloseSignalNames& names, Behaviour behaviour) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t listener = fork();
    if (listener == 0) {
        platform::SharedEvent closeEvent;
        platform::SharedMutex exitMutex;
        closeEvent.Open(names.Event(), platform::SharedEvent::Reset::Manual, platform::IpcScope::System);
        exitMutex.Open(names.Mutex(), 0, platform::IpcScope::System);
        auto taken = exitMutex.lock(std::chrono::seconds(5));
        if (taken != platform::SharedMutex::LockResult::Locked && taken != platform::SharedMutex::LockResult::Recovered)
            _exit(3);
        (void)!write(ready[1], "x", 1);
        _exit(behaviour(closeEvent, exitMutex));
    }
    close(ready[1]);
    char byte = 0;
    bool up = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return up ? listener : -1;
}

int ExitStatus(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Plugin, CloseApplicationWaitsForTheListenersExitMutex) {
    const CloseSignalNames& names = closeNames_;
    using Clock = std::chrono::steady_clock;
    // The bound is far away, so a call that returns well before it did not wait for it.
    setenv("PELZORA_CLOSE_TIMEOUT_MS", "60000", 1);
    auto elapsed = [](Clock::time_point start) { return Clock::now() - start; };

    auto start = Clock::now();
    EXPECT_EQ(Call("CloseApplication", {"kept"}), std::vector<std::string>{"kept"});
    EXPECT_LT(elapsed(start), std::chrono::seconds(30));  // nobody holds the mutex

    // A listener that lets go once it has seen the close signal.
    pid_t listener = StartListener(names, [](platform::SharedEvent& closeEvent, platform::SharedMutex& exitMutex) {
        bool seen = closeEvent.wait(std::chrono::seconds(20));
        closeEvent.reset();
        exitMutex.unlock();
        return seen ? 0 : 1;
    });
    ASSERT_GT(listener, 0);
    start = Clock::now();
    EXPECT_EQ(Call("CloseApplication", {"kept"}), std::vector<std::string>{"kept"});
    EXPECT_LT(elapsed(start), std::chrono::seconds(30));
    EXPECT_EQ(ExitStatus(listener), 0);

    // A listener that ends while it still holds the mutex: its end frees the wait.
    listener = StartListener(names, [](platform::SharedEvent& closeEvent, platform::SharedMutex&) {
        return closeEvent.wait(std::chrono::seconds(20)) ? 0 : 1;
    });
    ASSERT_GT(listener, 0);
    start = Clock::now();
    Call("CloseApplication", {});
    EXPECT_LT(elapsed(start), std::chrono::seconds(30));
    EXPECT_EQ(ExitStatus(listener), 0);

    // A listener that never lets go: the wait ends at its bound.
    setenv("PELZORA_CLOSE_TIMEOUT_MS", "300", 1);
    pid_t stuck = StartListener(names, [](platform::SharedEvent&, platform::SharedMutex&) {
        sleep(30);
        return 0;
    });
    ASSERT_GT(stuck, 0);
    start = Clock::now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Call("CloseApplication", {"kept"}), std::vector<std::string>{"kept"});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_GE(elapsed(start), std::chrono::milliseconds(300));
    kill(stuck, SIGKILL);
    waitpid(stuck, nullptr, 0);
    unsetenv("PELZORA_CLOSE_TIMEOUT_MS");
    // The wait that ran out is told, not passed over.
    const char* told = "The exit mutex was not released within 300 ms";
    EXPECT_NE(errors.find(told), std::string::npos) << errors;
    const std::string log = ReadFile(std::string(getenv("XDG_STATE_HOME")) + "/Pelzora/instdrv.log");
    EXPECT_NE(log.find(told), std::string::npos) << log;
}

// A listener that keeps the event open does not leave it set: a product that starts after the
// installation does not find "close" waiting for it.
TEST_F(Plugin, CloseEventIsClearedAfterTheWait) {
    const CloseSignalNames& names = closeNames_;
    setenv("PELZORA_CLOSE_TIMEOUT_MS", "20000", 1);
    pid_t listener = StartListener(names, [](platform::SharedEvent& closeEvent, platform::SharedMutex& exitMutex) {
        bool seen = closeEvent.wait(std::chrono::seconds(20));
        exitMutex.unlock();
        sleep(2);  // still holds the event, as a running product does
        return seen ? 0 : 1;
    });
    ASSERT_GT(listener, 0);
    Call("CloseApplication", {});
    unsetenv("PELZORA_CLOSE_TIMEOUT_MS");
    platform::SharedEvent later;
    ASSERT_TRUE(later.Open(names.Event(), platform::SharedEvent::Reset::Manual, platform::IpcScope::System));
    EXPECT_FALSE(later.isSet());
    EXPECT_EQ(ExitStatus(listener), 0);
}

namespace {

// Mounts an empty tmpfs over `mountPoint`; the build tree, when it lies under it (a clone
// tried out in /tmp), is mounted again at its own path in the fresh folder, so that the
// programs under test are still there. False when either fails.
bool FreshMountKeeping(const std::string& mountPoint, const char* options, const std::string& buildDir) {
    const bool under = buildDir.rfind(mountPoint + "/", 0) == 0;
    const int kept = under ? ::open(buildDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (under && kept < 0) return false;
    bool mounted = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options) == 0;
    if (mounted && under) {
        std::error_code error;
        std::filesystem::create_directories(buildDir, error);
        const std::string keptPath = "/proc/self/fd/" + std::to_string(kept);
        mounted = !error && ::mount(keptPath.c_str(), buildDir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    }
    if (kept >= 0) ::close(kept);
    return mounted;
}

// What pelzora-setup's "close" meets under pkexec: root, with PKEXEC_UID and without the
// invoking user's XDG_RUNTIME_DIR. In a mount namespace of its own (fresh /run/user and /tmp),
// a stand-in for that user's running copy listens where the copy would: in the runtime folder
// its session gives it, or without one in its own folder under /tmp. It answers "shutdown"
// with "done". The exit code of this child: 0 when pelzora-setup asked there and ended with 0.
int CloseUnderPkexecInOwnMounts(bool runtimeFolder, uid_t user, const std::string& setup) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 10;
    if (!FreshMountKeeping("/run/user", "mode=0755", BuildDir())) return 11;
    if (!FreshMountKeeping("/tmp", "mode=1777", BuildDir())) return 12;
    const std::string folder = runtimeFolder ? "/run/user/" + std::to_string(user) : "/tmp/pelzora-" + std::to_string(user);
    if (::mkdir(folder.c_str(), 0700) != 0 || ::chown(folder.c_str(), user, user) != 0) return 13;
    const std::string socketPath = folder + "/Pelzora.instance";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening, 4) != 0)
        return 14;
    const pid_t closer = ::fork();
    if (closer == 0) {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("PKEXEC_UID", std::to_string(user).c_str(), 1);
        ::execl(setup.c_str(), setup.c_str(), "close", static_cast<char*>(nullptr));
        _exit(127);
    }
    pollfd waiting{listening, POLLIN, 0};
    const int waitMs = int(testsupport::Scaled(std::chrono::seconds(10)).count());
    int result = 15;  // nothing asked
    if (::poll(&waiting, 1, waitMs) == 1) {
        const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        std::string received;
        char chunk[64];
        for (ssize_t n; received.size() < 12 && (n = ::recv(connection, chunk, sizeof chunk, 0)) > 0;)
            received.append(chunk, size_t(n));
        const std::string expected = std::string("\x08\0\0\0", 4) + "shutdown";
        const std::string done = std::string("\x04\0\0\0", 4) + "done";
        result = received == expected ? 0 : 16;
        (void)!::send(connection, done.data(), done.size(), MSG_NOSIGNAL);
        ::close(connection);
    }
    int status = -1;
    ::waitpid(closer, &status, 0);
    if (result == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) result = 17;
    return result;
}

}  // namespace

TEST(SetupClose, UnderPkexecReachesTheInvokingUsersCopyWhereItListens) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as under pkexec, for a mount namespace of its own";
    const uid_t user = 65534;
    const std::string setup = BuildDir() + "/bin/pelzora-setup";
    for (const bool runtimeFolder : {true, false}) {
        SCOPED_TRACE(runtimeFolder ? "in the session's runtime folder" : "in the user's folder under /tmp");
        const pid_t child = ::fork();
        if (child == 0) _exit(CloseUnderPkexecInOwnMounts(runtimeFolder, user, setup));
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // 15: pelzora-setup did not ask where the copy listens; 17: it did not end with 0.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
