// The real recorder installs itself: "zorvex2 -install FOLDER" from a copy of the build tree,
// in the test's HOME (and, as root, its system prefix), under Xvfb and a session bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/SpecialFolders.h"
#include "platform/registry/RegistryKey.h"
#include "recorder/install/InstallManifest.h"
#include "recorder/install/InstallPaths.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool NameHasOwner() {
    std::string output;
    RunCommand("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
               "--method org.freedesktop.DBus.NameHasOwner Zorvex2.Application 2>&1",
               &output);
    return output.find("true") != std::string::npos;
}

bool WaitForName(bool owned) {
    return testsupport::WaitUntil([&] { return NameHasOwner() == owned; }, std::chrono::seconds(20),
                                  std::chrono::milliseconds(200));
}

// Asks the running recorder to exit and waits for its name to go.
void ExitRecorder() {
    RunCommand("timeout 10 gdbus call --session --dest Zorvex2.Application --object-path /Control "
               "--method Zorvex2.Control.Command 1113 0 >/dev/null 2>&1");
    EXPECT_TRUE(WaitForName(false));
}

// A copy of the build tree's recorder: bin/, the help pages and an option file.
std::string MakeSource(const std::string& root) {
    const std::string build = testsupport::BuildDir();
    fs::create_directories(root + "/bin");
    for (const char* file : {"zorvex2", "libOrvalis2.so", "libTapmark2.so", "unzorvex2", "Zorvex2.Application.xml",
                             "readme.txt", "agreement.txt", "file_id.diz", "HomePage.url"})
        fs::copy_file(build + "/bin/" + file, root + "/bin/" + file);
    // The recorder's own help tree: the main program's page beside it is not the recorder's.
    fs::create_directories(root + "/Help");
    fs::copy(build + "/Help/Zorvex2", root + "/Help/Zorvex2", fs::copy_options::recursive);
    testsupport::WriteFile(root + "/bin/Zorvex2.ini", "\"Height\"  111\r\n");
    return root + "/bin";
}

// Presses Return in the window titled "Zorvex2" once it shows; false when none came.
bool AnswerQuestion() {
    std::string window;
    if (RunCommand("timeout 20 xdotool search --sync --onlyvisible --name '^Zorvex2$' | head -n 1", &window) != 0)
        return false;
    window = window.substr(0, window.find('\n'));
    // The key once the window has the focus.
    return RunCommand("timeout 20 xdotool windowfocus --sync " + window + " key Return") == 0;
}

bool WaitForFile(const std::string& path) {
    return testsupport::WaitUntil(
        [&] {
            std::error_code error;
            return fs::file_size(path, error) > 0 && !error;
        },
        std::chrono::seconds(20));
}

}  // namespace

TEST(InstallProgram, UnattendedInstallStartsFromLinkMenuAndBus) {
    testsupport::TempFolder temp;
    const std::string bin = MakeSource(temp.path() + "/src");
    const std::string folder = temp.path() + "/my inst%";
    ASSERT_EQ(RunCommand("timeout 60 " + Quoted(bin + "/zorvex2") + " -install " + Quoted(folder)), 0);

    InstallManifest manifest;
    ASSERT_TRUE(manifest.Read(folder));
    EXPECT_EQ(manifest.files.size(), 15u);  // with the option file
    for (const std::string& file : manifest.files) EXPECT_TRUE(fs::exists(folder + "/" + file)) << file;

    // The option file beside the source went into the settings and is gone.
    EXPECT_FALSE(fs::exists(bin + "/Zorvex2.ini"));
    registry::RegistryKey state;
    ASSERT_EQ(state.open(registry::Root::CurrentUser, "SOFTWARE\\Marrowvinch\\Zorvex2\\State"), registry::kSuccess);
    EXPECT_EQ(state.getDword("Height").value_or(0), 111u);

    const InstallPaths paths(InstallPaths::IsRoot());
    const std::string link = paths.LinkFolder() + "/zorvex2";
    EXPECT_EQ(fs::read_symlink(link), folder + "/bin/zorvex2");
    for (const auto& entry : fs::directory_iterator(paths.MenuFolder())) {
        std::string output;
        EXPECT_EQ(RunCommand("desktop-file-validate " + Quoted(entry.path()) + " 2>&1", &output), 0) << output;
    }
    const std::string service = platform::DataFolder() + "/dbus-1/services/Zorvex2.Application.service";
    ASSERT_TRUE(fs::exists(service));
    EXPECT_NE(testsupport::ReadFile(service).find(folder + "/bin/zorvex2"), std::string::npos);

    // The bus starts the installed copy when it is asked for.
    std::string captions;
    EXPECT_EQ(RunCommand("timeout 20 gdbus call --session --dest Zorvex2.Application --object-path /Control "
                         "--method Zorvex2.Control.Captions 2>&1",
                         &captions),
              0)
        << captions;
    EXPECT_NE(captions.find("Start"), std::string::npos);
    ExitRecorder();

    // So do the link and the menu entry.
    RunCommand(Quoted(link) + " >/dev/null 2>&1 &");
    EXPECT_TRUE(WaitForName(true));
    ExitRecorder();
    // (The launched copy keeps gio's output open: nothing is read from it.)
    EXPECT_EQ(RunCommand("gio launch " + Quoted(paths.MenuFolder() + "/zorvex2-64-bit.desktop") + " >/dev/null 2>&1"), 0);
    EXPECT_TRUE(WaitForName(true));

    // Installing again ends the running copy first.
    EXPECT_EQ(RunCommand("timeout 60 " + Quoted(bin + "/zorvex2") + " -install " + Quoted(folder)), 0);
    EXPECT_FALSE(NameHasOwner());
}

TEST(InstallProgram, MissingEssentialFileEndsWithOne) {
    testsupport::TempFolder temp;
    const std::string bin = MakeSource(temp.path() + "/src");
    fs::remove_all(temp.path() + "/src/Help");
    const std::string folder = temp.path() + "/inst";
    const std::string exitFile = temp.path() + "/exit";
    RunCommand("(timeout 60 " + Quoted(bin + "/zorvex2") + " -install " + Quoted(folder) + "; echo $? > " +
               Quoted(exitFile) + ") >/dev/null 2>&1 &");
    // String 165 in a message box with the product name as its caption; Return closes it.
    fs::create_directories(testsupport::BuildDir() + "/screenshots");
    ASSERT_EQ(RunCommand("timeout 20 xdotool search --sync --name '^Zorvex2$' >/dev/null"), 0);
    RunCommand("import -window root " + Quoted(testsupport::BuildDir() + "/screenshots/install-165.png") +
               " 2>/dev/null");
    ASSERT_TRUE(AnswerQuestion());
    ASSERT_TRUE(WaitForFile(exitFile));
    EXPECT_EQ(testsupport::ReadFile(exitFile), "1\n");
    EXPECT_FALSE(fs::exists(folder + "/bin/zorvex2"));
    EXPECT_FALSE(fs::exists(folder + "/" + InstallManifest::kFileName));
}

TEST(InstallProgram, UninstallerRemovesEverythingAfterYes) {
    testsupport::TempFolder temp;
    const std::string bin = MakeSource(temp.path() + "/src");
    const std::string folder = temp.path() + "/inst";
    ASSERT_EQ(RunCommand("timeout 60 " + Quoted(bin + "/zorvex2") + " -install " + Quoted(folder)), 0);
    const InstallPaths paths(InstallPaths::IsRoot());
    ASSERT_TRUE(fs::is_symlink(paths.LinkFolder() + "/zorvex2"));

    const std::string exitFile = temp.path() + "/exit";
    RunCommand("(timeout 60 " + Quoted(folder + "/bin/unzorvex2") + "; echo $? > " + Quoted(exitFile) +
               ") >/dev/null 2>&1 &");
    ASSERT_TRUE(AnswerQuestion());  // string 129, Yes
    ASSERT_TRUE(WaitForFile(exitFile));
    EXPECT_EQ(testsupport::ReadFile(exitFile), "0\n");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::is_symlink(paths.LinkFolder() + "/zorvex2"));
    EXPECT_FALSE(fs::exists(paths.MenuFolder() + "/zorvex2-64-bit.desktop"));
    EXPECT_FALSE(fs::exists(platform::DataFolder() + "/dbus-1/services/Zorvex2.Application.service"));
    registry::RegistryKey records;
    EXPECT_NE(records.open(registry::Root::LocalMachine, "SOFTWARE\\Marrowvinch\\Zorvex2"), registry::kSuccess);
    EXPECT_NE(records.open(registry::Root::CurrentUser, "SOFTWARE\\Marrowvinch\\Zorvex2"), registry::kSuccess);
}
