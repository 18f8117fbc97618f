#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/SpecialFolders.h"
#include "platform/registry/RegistryKey.h"
#include "recorder/settings/RecorderRegistry.h"
#include "recorder/install/InstallManifest.h"
#include "recorder/install/InstalledFiles.h"
#include "recorder/install/SelfInstaller.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Answers and resource texts of a script; every string reads "S<id>" and keeps its "%s".
class ScriptUi : public InstallUi {
public:
    std::string String(int id) override {
        if (id == 148) return "Zorvex2";
        const bool folder = id == 163 || id == 164 || id == 176;
        if (id == 231 || id == 232) return "S" + std::to_string(id) + " %s %d.%d.%d%s";
        return "S" + std::to_string(id) + (id == 108 || id == 119 ? " %d.%d.%d%s" : folder ? " %s" : "");
    }
    bool AskYesNo(const std::string& text, const std::string&) override {
        questions.push_back(text);
        return yes;
    }
    bool RunAgreement(const std::string& path) override {
        agreement = ReadFile(path);
        return agree;
    }
    bool ChooseFolder(std::string& folder, bool& allUsers) override {
        chooserStart = folder;
        folder = chosen;
        allUsers = true;
        return !chosen.empty();
    }
    void ShowError(const std::string& text, const std::string&) override { errors.push_back(text); }

    bool yes = true, agree = true;
    std::string chosen, chooserStart, agreement;
    std::vector<std::string> questions, errors;
};

// A source tree shaped like the build tree; the program is a script noting its arguments in
// $STUB_LOG and ending with $STUB_EXIT.
struct SourceTree {
    TempFolder root;
    std::string bin = root.path() + "/bin";
    std::string log = root.file("stub.log");

    SourceTree() {
        fs::create_directories(bin);
        fs::create_directories(root.path() + "/Help/Zorvex2/html");
        fs::create_directories(root.path() + "/data");
        WriteFile(bin + "/zorvex2", "#!/bin/sh\necho \"$@\" >> \"$STUB_LOG\"\nexit ${STUB_EXIT:-0}\n");
        chmod((bin + "/zorvex2").c_str(), 0755);
        WriteFile(bin + "/libOrvalis2.so", "resources");
        WriteFile(bin + "/libTapmark2.so", "hooks");
        WriteFile(bin + "/readme.txt", "read me");
        WriteFile(bin + "/agreement.txt", "the agreement");
        WriteFile(bin + "/HomePage.url", "[InternetShortcut]\nURL=https://zorvex2.example.org/\n");
        WriteFile(bin + "/Zorvex2.Application.xml", "<node/>");
        WriteFile(root.path() + "/Help/Zorvex2/html/Screen_Area.html", "<p>help</p>");
        WriteFile(root.path() + "/data/8-11025d.wav", "RIFF");
        WriteFile(root.path() + "/data/skin.png", "not copied");
        fs::copy_file(testsupport::BuildDir() + "/bin/unzorvex2", bin + "/unzorvex2");
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        return calls;
    }
};

std::string Records(registry::Root root, const char* name) {
    return RecorderRegistry::ReadRegistryString(root, SelfInstaller::kRecordsKey, name);
}

std::string MenuFolder() { return platform::DataFolder() + "/applications"; }

bool Exists(const std::string& path) {
    struct stat info{};
    return lstat(path.c_str(), &info) == 0;
}

// Each case starts without an earlier installation: no records, links or menu entries.
class SelfInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(platform::HomeFolder() + "/.local");
        fs::remove_all(platform::DataFolder());
        fs::remove_all(platform::ConfigFolder() + "/registry");
        fs::remove_all(registry::RootFolder(registry::Root::LocalMachine));
    }

    // An unattended installation of the source into `folder` as a user, with no questions.
    static void Install(const SourceTree& source, const std::string& folder) {
        ScriptUi ui;
        SelfInstaller installer(ui, false);
        ASSERT_EQ(installer.SelfInstall(source.bin, folder), 1);
        ASSERT_TRUE(ui.errors.empty());
    }
};

}  // namespace

TEST(InstallPaths, PathFoldersStemsAndFormats) {
    struct Case {
        std::string path, folder;
    } cases[] = {{"/opt/zorvex2/bin/zorvex2", "/opt/zorvex2/bin"}, {"/opt/zorvex2/", "/opt"}, {"zorvex2", ""},
                 {"/zorvex2", ""},                                   {"a/b/", "a"}};
    for (const Case& c : cases) EXPECT_EQ(InstallPaths::GetPathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(InstallPaths::FileStem("Zorvex2 (64 bit)"), "zorvex2-64-bit");
    EXPECT_EQ(SelfInstaller::Format("V %d.%d.%d%s in %s 100%%", {"2", "23", "2", "", "/x"}), "V 2.23.2 in /x 100%");
    EXPECT_EQ(SelfInstaller::Format("%s %s %s", {"only"}), "only  ");
    EXPECT_EQ(InstallManifest::VersionText(2, 23, 2, 0), "2.23.02.00");
}

TEST_F(SelfInstallerTest, UnattendedInstallIntoAFolderWithABlankAndPercent) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    TempFolder target;
    const std::string folder = target.path() + "/my inst%";
    ScriptUi ui;
    SelfInstaller installer(ui, false);
    ASSERT_EQ(installer.SelfInstall(source.bin, folder), 1);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(ui.questions.empty());  // unattended: no question

    InstallManifest manifest;
    ASSERT_TRUE(manifest.Read(folder));
    EXPECT_EQ(manifest.title, "Zorvex2 (64 bit)");
    EXPECT_EQ(manifest.version, "2.23.02.00");
    const std::vector<std::string> expected = {
        "bin/readme.txt", "bin/agreement.txt", "bin/unzorvex2", "bin/HomePage.url", "bin/zorvex2",
        "Help/Zorvex2/html/Screen_Area.html", "bin/libOrvalis2.so", "bin/libTapmark2.so", "bin/Zorvex2.Application.xml",
        "data/8-11025d.wav"};
    EXPECT_EQ(manifest.files, expected);
    for (const std::string& file : expected) EXPECT_TRUE(Exists(folder + "/" + file)) << file;
    EXPECT_FALSE(Exists(folder + "/data/skin.png"));
    EXPECT_EQ(InstallManifest::GetFileVersionText(folder + "/bin/zorvex2"), "2.23.02.00");

    // Registered: the installed program ran with "-regonly"; the records name the folder.
    EXPECT_EQ(source.Calls(), std::vector<std::string>{"-regonly"});
    EXPECT_EQ(Records(registry::Root::CurrentUser, ""), folder);
    EXPECT_EQ(Records(registry::Root::CurrentUser, "ExePath"), folder + "/bin/zorvex2");

    // The link starts the installed copy.
    const std::string link = platform::HomeFolder() + "/.local/bin/zorvex2";
    EXPECT_EQ(fs::read_symlink(link), folder + "/bin/zorvex2");
    EXPECT_EQ(RunCommand("'" + link + "' -fromlink"), 0);
    EXPECT_EQ(source.Calls().back(), "-fromlink");

    // The menu entries are valid and start the installed copy.
    const std::string program = MenuFolder() + "/zorvex2-64-bit.desktop";
    for (const char* suffix : {"", "-help", "-readme", "-uninstall"}) {
        const std::string entry = MenuFolder() + "/zorvex2-64-bit" + suffix + ".desktop";
        ASSERT_TRUE(Exists(entry)) << entry;
        std::string output;
        EXPECT_EQ(RunCommand("desktop-file-validate '" + entry + "' 2>&1", &output), 0) << output;
    }
    EXPECT_NE(ReadFile(program).find("Exec=\"" + link + "\"\n"), std::string::npos) << ReadFile(program);
    EXPECT_NE(ReadFile(MenuFolder() + "/zorvex2-64-bit-uninstall.desktop")
                  .find("Exec=\"" + target.path() + "/my inst%%/bin/unzorvex2\"\n"),
              std::string::npos);
    std::string output;
    EXPECT_EQ(RunCommand("gio launch '" + program + "' 2>&1", &output), 0) << output;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return source.Calls().size() == 3; }, std::chrono::seconds(10)));
}

TEST_F(SelfInstallerTest, ShortOrSwitchTargetsUseThePreviousOrDefaultFolder) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    for (const char* target : {"-x", "ab"}) {
        ScriptUi ui;
        SelfInstaller installer(ui, false);
        ASSERT_EQ(installer.SelfInstall(source.bin, std::string(target)), 1) << target;
        EXPECT_EQ(installer.installFolder(), platform::HomeFolder() + "/.local/lib/zorvex2");
        EXPECT_TRUE(Exists(platform::HomeFolder() + "/.local/lib/zorvex2/bin/zorvex2"));
    }
}

TEST_F(SelfInstallerTest, MissingEssentialFileKeepsTheEarlierInstallation) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    TempFolder target;
    const std::string folder = target.path() + "/zx";
    Install(source, folder);
    registry::RegistryKey::deleteKey(registry::Root::CurrentUser, SelfInstaller::kRecordsKey);
    WriteFile(source.bin + "/readme.txt", "a newer read me");
    fs::remove(source.bin + "/libOrvalis2.so");
    ScriptUi ui;
    SelfInstaller installer(ui, false);
    EXPECT_EQ(installer.SelfInstall(source.bin, folder), 0);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"S165\n" + source.bin + "/libOrvalis2.so"});
    EXPECT_EQ(ReadFile(folder + "/bin/readme.txt"), "read me");  // nothing replaced
    EXPECT_EQ(ReadFile(folder + "/bin/libOrvalis2.so"), "resources");
    EXPECT_EQ(Records(registry::Root::CurrentUser, ""), "");  // nothing registered
    EXPECT_EQ(source.Calls().size(), 1u);                      // no second "-regonly"
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".zx-"), std::string::npos) << entry.path();
}

// A file that cannot be staged, one that cannot be put into place and a manifest that cannot
// be written each fail the installation, naming the file; nothing is registered and no
// copy is left behind.
TEST_F(SelfInstallerTest, AnyFailedStepFailsTheInstallNamingTheFile) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    struct Case {
        const char* inTheWay;   // made a folder (with a file in it) or, ending in "!", a file
        const char* named;
    } cases[] = {
        {"data!", "data/8-11025d.wav"},              // a non-essential file cannot be staged
        {"bin/readme.txt", "bin/readme.txt"},        // its rename fails: a folder holds the name
        {"Zorvex2.manifest", "Zorvex2.manifest"},    // the manifest cannot be written
    };
    for (const Case& c : cases) {
        TempFolder target;
        const std::string folder = target.path() + "/zx";
        std::string inTheWay = c.inTheWay;
        fs::create_directories(folder);
        if (inTheWay.back() == '!') {
            inTheWay.pop_back();
            WriteFile(folder + "/" + inTheWay, "in the way");
        } else {
            fs::create_directories(folder + "/" + inTheWay);
            WriteFile(folder + "/" + inTheWay + "/keep", "x");
        }
        ScriptUi ui;
        SelfInstaller installer(ui, false);
        EXPECT_EQ(installer.SelfInstall(source.bin, folder), 0) << c.named;
        EXPECT_EQ(ui.errors, std::vector<std::string>{"S165\n" + folder + "/" + c.named});
        EXPECT_EQ(Records(registry::Root::CurrentUser, ""), "") << c.named;
        EXPECT_TRUE(source.Calls().empty()) << c.named;
        EXPECT_FALSE(Exists(folder + "/bin/zorvex2")) << c.named;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".zx-"), std::string::npos) << entry.path();
    }
}

TEST_F(SelfInstallerTest, UncreatableFolderStopsTheUnattendedInstall) {
    SourceTree source;
    TempFolder target;
    WriteFile(target.file("file"), "x");
    for (const std::string& folder : {target.file("file") + "/sub", target.path() + "/new\nline"}) {
        ScriptUi ui;
        SelfInstaller installer(ui, false);
        EXPECT_EQ(installer.SelfInstall(source.bin, folder), 0);
        EXPECT_EQ(ui.errors, std::vector<std::string>{"S176 " + folder});
    }
}

TEST_F(SelfInstallerTest, InstallingWhereTheProgramLiesCopiesNothing) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    ScriptUi ui;
    SelfInstaller installer(ui, false);
    ASSERT_EQ(installer.SelfInstall(source.bin, source.root.path()), 1);
    EXPECT_EQ(source.Calls(), std::vector<std::string>{"-regonly"});
    EXPECT_TRUE(Exists(MenuFolder() + "/zorvex2-64-bit.desktop"));
    EXPECT_FALSE(Exists(MenuFolder() + "/zorvex2-64-bit-readme.desktop"));
    InstallManifest manifest;
    ASSERT_TRUE(manifest.Read(source.root.path()));
    EXPECT_EQ(manifest.files.size(), 10u);
}

TEST_F(SelfInstallerTest, InteractiveInstallAsksAgreesAndChooses) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    TempFolder target;
    ScriptUi ui;
    ui.chosen = target.path() + "/chosen";
    {
        ScriptUi declining;
        declining.agree = false;
        SelfInstaller installer(declining, false);
        EXPECT_EQ(installer.SelfInstall(source.bin, std::nullopt), 0);
        EXPECT_EQ(declining.questions, std::vector<std::string>{"S108 2.23.2"});
        EXPECT_EQ(declining.agreement, "the agreement");
    }
    SelfInstaller installer(ui, false);
    ASSERT_EQ(installer.SelfInstall(source.bin, std::nullopt), 1);
    EXPECT_EQ(ui.chooserStart, platform::HomeFolder() + "/.local/lib/zorvex2");
    EXPECT_TRUE(Exists(ui.chosen + "/bin/zorvex2"));
    EXPECT_TRUE(Exists(platform::HomeFolder() + "/.local/bin/zorvex2"));  // all users only as root
    ScriptUi again;
    again.yes = false;
    SelfInstaller second(again, false);
    EXPECT_EQ(second.SelfInstall(source.bin, std::nullopt), 0);
    EXPECT_EQ(again.questions, std::vector<std::string>{"S119 2.23.2"});  // the same version is installed
}

// The first question says what is installed where the installation goes: nothing, this
// version, an older or a newer one (a beta comes before its release), or one whose version
// cannot be read.
TEST_F(SelfInstallerTest, TheInstallQuestionSaysWhatIsInstalled) {
    SourceTree source;
    const std::string folder = platform::HomeFolder() + "/.local/lib/zorvex2";
    struct Case {
        std::optional<std::string> installed;  // the manifest's version; none: no installation
        std::string question;
    } cases[] = {
        {std::nullopt, "S108 2.23.2"},
        {"2.23.02.00", "S119 2.23.2"},
        {"2.22.05.00", "S231 2.22.5 2.23.2"},
        {"2.23.02.01", "S231 2.23.2 Beta 1 2.23.2"},
        {"1.99.99.00", "S231 1.99.99 2.23.2"},
        {"2.23.03.00", "S232 2.23.3 2.23.2"},
        {"3.00.00.02", "S232 3.0.0 Beta 2 2.23.2"},
        {"two", "S231 two 2.23.2"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder + "/bin");
        if (c.installed) ASSERT_TRUE((InstallManifest{"Zorvex2 (64 bit)", *c.installed, {"bin/zorvex2"}}.Write(folder)));
        ScriptUi ui;
        ui.yes = false;
        SelfInstaller installer(ui, false);
        EXPECT_EQ(installer.SelfInstall(source.bin, std::nullopt), 0);
        EXPECT_EQ(ui.questions, std::vector<std::string>{c.question}) << c.installed.value_or("none");
    }
}

TEST_F(SelfInstallerTest, AsRootForAllUsersUnderTheSystemPrefix) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    TempFolder prefix;
    ScopedEnv system("PELZORA_SYSTEM_PREFIX", prefix.path());
    ScriptUi ui;
    SelfInstaller installer(ui, true);
    ASSERT_EQ(installer.SelfInstall(source.bin, std::string("-x")), 1);
    const std::string folder = prefix.path() + "/opt/zorvex2";
    EXPECT_TRUE(Exists(folder + "/bin/zorvex2"));
    EXPECT_EQ(fs::read_symlink(prefix.path() + "/usr/local/bin/zorvex2"), folder + "/bin/zorvex2");
    EXPECT_TRUE(Exists(prefix.path() + "/usr/share/applications/zorvex2-64-bit.desktop"));
    EXPECT_EQ(Records(registry::Root::LocalMachine, ""), folder);
    EXPECT_EQ(Records(registry::Root::CurrentUser, ""), "");
    EXPECT_EQ(installer.SelfUninstall(), 1);
    EXPECT_FALSE(Exists(prefix.path() + "/usr/local/bin/zorvex2"));
    EXPECT_FALSE(Exists(prefix.path() + "/usr/share/applications/zorvex2-64-bit.desktop"));
    EXPECT_EQ(Records(registry::Root::LocalMachine, ""), "");
}

TEST_F(SelfInstallerTest, UninstallRemovesEntriesLinkRecordsAndSettings) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    TempFolder target;
    Install(source, target.path() + "/zx");
    registry::RegistryKey settings;
    ASSERT_EQ(settings.create(registry::Root::CurrentUser, "SOFTWARE\\Marrowvinch\\Zorvex2\\State"), 0);
    settings.setDword("FPS", 10);
    fs::create_directories(platform::DataFolder() + "/dbus-1/services");
    WriteFile(platform::DataFolder() + "/dbus-1/services/Zorvex2.Application.service", "[D-BUS Service]\n");
    ScriptUi ui;
    EXPECT_EQ(SelfInstaller(ui, false).SelfUninstall(), 1);
    for (const char* suffix : {"", "-help", "-readme", "-uninstall"})
        EXPECT_FALSE(Exists(MenuFolder() + "/zorvex2-64-bit" + suffix + ".desktop")) << suffix;
    EXPECT_FALSE(Exists(platform::HomeFolder() + "/.local/bin/zorvex2"));
    EXPECT_FALSE(Exists(platform::DataFolder() + "/dbus-1/services/Zorvex2.Application.service"));
    registry::RegistryKey gone;
    EXPECT_NE(gone.open(registry::Root::CurrentUser, "SOFTWARE\\Marrowvinch\\Zorvex2"), registry::kSuccess);
    EXPECT_TRUE(Exists(target.path() + "/zx/bin/zorvex2"));  // the files are unzorvex2's
}

TEST_F(SelfInstallerTest, FolderProbe) {
    TempFolder target;
    WriteFile(target.file("file"), "x");
    EXPECT_EQ(SelfInstaller::ProbeFolder(target.path() + "/new/deeper"), 0);
    EXPECT_EQ(SelfInstaller::ProbeFolder(target.file("file") + "/sub"), 163);
    EXPECT_EQ(SelfInstaller::ProbeFolder(target.path() + "/bad\x01name"), 163);
    fs::create_directories(target.path() + "/locked");
    chmod((target.path() + "/locked").c_str(), 0555);
    if (geteuid() != 0) {
        EXPECT_EQ(SelfInstaller::ProbeFolder(target.path() + "/locked"), 164);
    }
    chmod((target.path() + "/locked").c_str(), 0755);
    EXPECT_TRUE(fs::is_empty(target.path() + "/new/deeper"));  // the probe file is gone
}

TEST_F(SelfInstallerTest, Unzorvex2RemovesExactlyTheManifestsFiles) {
    SourceTree source;
    ScopedEnv log("STUB_LOG", source.log);
    TempFolder target;
    const std::string folder = target.path() + "/zx";
    Install(source, folder);
    WriteFile(folder + "/data/mine.avi", "the user's");

    {
        ScopedEnv declined("STUB_EXIT", "1");
        EXPECT_NE(RunCommand("'" + folder + "/bin/unzorvex2'"), 0);
        EXPECT_TRUE(Exists(folder + "/bin/zorvex2"));
    }
    EXPECT_EQ(RunCommand("'" + folder + "/bin/unzorvex2'"), 0);
    EXPECT_EQ(source.Calls().back(), "-uninstall");
    EXPECT_FALSE(Exists(folder + "/bin"));
    EXPECT_FALSE(Exists(folder + "/Help"));
    EXPECT_FALSE(Exists(folder + "/" + InstallManifest::kFileName));
    EXPECT_EQ(ReadFile(folder + "/data/mine.avi"), "the user's");
}

TEST(InstalledFiles, RefusesLinesLeadingOutside) {
    TempFolder root;
    const std::string folder = root.path() + "/inst";
    fs::create_directories(folder + "/bin");
    fs::create_directories(root.path() + "/elsewhere");
    WriteFile(root.file("x"), "outside");
    WriteFile(root.path() + "/elsewhere/y", "outside too");
    WriteFile(folder + "/bin/z", "inside");
    fs::create_directory_symlink(root.path() + "/elsewhere", folder + "/linked");
    InstallManifest manifest{"T", "1", {"../x", root.file("x"), "linked/y", "bin/../../x", "bin/z"}};
    ASSERT_TRUE(manifest.Write(folder));
    EXPECT_EQ(InstalledFiles::Remove(folder), 1);
    EXPECT_EQ(ReadFile(root.file("x")), "outside");
    EXPECT_EQ(ReadFile(root.path() + "/elsewhere/y"), "outside too");
    EXPECT_FALSE(Exists(folder + "/bin/z"));
    EXPECT_TRUE(Exists(folder + "/linked"));  // not listed, so not removed
}
