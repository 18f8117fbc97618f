#include "tests/ui/road/RoadFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "pipeline/FileMapping.h"
#include "platform/ProcessRunner.h"
#include "tests/common/XdoScript.h"

extern char** environ;

using namespace std::chrono_literals;

namespace road {

namespace {

std::string Program(const char* name) { return testsupport::BuildDir() + "/bin/" + name; }

// What a shell command line prints; empty when it fails.
std::string Output(const std::string& commandLine) {
    std::string output;
    return testsupport::RunCommand("timeout 20 " + commandLine, &output) == 0 ? output : std::string();
}

const char* const kSourceRoots[] = {"Movies", "Still images", "Snapshot images", "Desktop", "Blank image", "Playlist"};
const char* const kTestCameras[] = {"Test Cam", "Cam B", "Dead"};

}  // namespace

QPoint InPane(int x, int y) { return QPoint(MainWindowLayout::kLowerSlotX + x, MainWindowLayout::kLowerSlotY + y); }

bool HasInputFocus(const std::string& window) {
    const std::string focused = Output("xdotool getwindowfocus");
    return focused.substr(0, focused.find('\n')) == window;
}

QPoint ColourCell(int cell) { return InPane(23 + (cell % 8) * 29 + 13, 94 + (cell / 8) * 29 + 13); }
QRect LogoCorner(int width, int height) {
    constexpr int kLogoWidth = 64, kLogoHeight = 24;
    const int logoWidth = (width * kLogoWidth + 160) / 320;
    const int logoHeight = (logoWidth * kLogoHeight + kLogoWidth / 2) / kLogoWidth;
    return QRect(width - 3 - logoWidth, height - logoHeight, logoWidth + 3, logoHeight);
}

void RoadFixture::SetUp() {
    static int count = 0;
    channel_ = "PelzoraRoad." + std::to_string(getpid()) + "." + std::to_string(++count);
    for (const char* sub : {"config", "data", "state", "run"}) std::filesystem::create_directories(File(sub));
    std::filesystem::permissions(File("run"), std::filesystem::perms::owner_all);
    const std::pair<const char*, std::string> environment[] = {
        {"HOME", temp_.path()},           {"XDG_CONFIG_HOME", File("config")},
        {"XDG_DATA_HOME", File("data")},  {"XDG_STATE_HOME", File("state")},
        {"XDG_RUNTIME_DIR", File("run")}, {"PELZORA_LOGGING_LEVEL", "1"},
        {"PELZORA_CHANNEL", channel_},    {"PELZORA_TEST_CAMERAS", kCameras}};
    for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
}

void RoadFixture::TearDown() {
    if (program_ > 0) {
        kill(program_, SIGKILL);
        waitpid(program_, nullptr, 0);
    }
    CFileMapping::RemoveObjects(channel_);
}

std::string RoadFixture::Log() const { return testsupport::ReadFile(File("state/Pelzora/error.log")); }

bool RoadFixture::StartProgram() {
    const std::string program = Program("pelzora");
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&program_, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    // A fresh home builds GStreamer's plug-in registry first, which takes long on a busy machine.
    const bool looping = testsupport::WaitUntil(
        [&] { return Log().find("Entering the message loop.") != std::string::npos; }, 120s, 50ms);
    if (!looping) return false;
    const std::string window = Output("xdotool search --sync --onlyvisible --name '^Pelzora Options$'");
    std::istringstream ids(window);
    std::string id;
    if (!(ids >> id)) return false;
    std::istringstream geometry(Output("xdotool getwindowgeometry --shell " + id));
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0) windowX_ = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0) windowY_ = std::stoi(line.substr(2));
    }
    // The first frames reach the output.
    return Record(1, "first").Decoded() == 1;
}

int RoadFixture::StopProgram() {
    if (program_ <= 0) return -1;
    kill(program_, SIGTERM);
    int status = 0;
    const bool ended = testsupport::WaitUntil([&] { return waitpid(program_, &status, WNOHANG) == program_; }, 30s, 20ms);
    if (!ended) return -1;
    program_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RoadFixture::Click(int x, int y, std::chrono::milliseconds settle) {
    {
        XdoScript script(ClickAt(0, windowX_ + x, windowY_ + y));
    }
    // Away from the window's rows, so that no hover highlight stays in the screenshots.
    XdoScript away({{0, {"mousemove", std::to_string(windowX_ + 700), std::to_string(windowY_ + 560)}}});
    std::this_thread::sleep_for(settle);
}

void RoadFixture::ClickSourcesTab() { Click(MainWindowLayout::kSourcesTabX, MainWindowLayout::kTabY); }

void RoadFixture::ClickEffectsTab() { Click(MainWindowLayout::kEffectsTabX, MainWindowLayout::kTabY); }

int RoadFixture::SourceRowY(const std::string& text) {
    using L = MainWindowLayout;
    int top = L::kTreeTop;
    if (text == "Cameras") return top + L::kRootHeight / 2;
    top += L::kRootHeight;
    for (const char* camera : kTestCameras) {
        if (text == camera) return top + L::kChildHeight / 2;
        top += L::kChildHeight;
    }
    for (const char* root : kSourceRoots) {
        if (text == root) return top + L::kRootHeight / 2;
        top += L::kRootHeight;
    }
    ADD_FAILURE() << "no Sources row " << text;
    return 0;
}

void RoadFixture::ClickSourceItem(const std::string& text) {
    Click(MainWindowLayout::kTreeLeft + MainWindowLayout::kTreeWidth / 2, SourceRowY(text));
}

namespace {

// The visible windows, by id.
std::set<std::string> VisibleWindows() {
    std::istringstream ids(Output("xdotool search --onlyvisible --name '.*'"));
    std::set<std::string> found;
    for (std::string id; ids >> id;) found.insert(id);
    return found;
}

// A visible window of dialog size that was not there `before`; "" when none.
std::string NewDialog(const std::set<std::string>& before) {
    for (const std::string& id : VisibleWindows()) {
        if (before.count(id)) continue;
        const std::string geometry = Output("xdotool getwindowgeometry --shell " + id);
        const size_t width = geometry.find("WIDTH="), height = geometry.find("HEIGHT=");
        if (width != std::string::npos && height != std::string::npos && std::stoi(geometry.substr(width + 6)) >= 300 &&
            std::stoi(geometry.substr(height + 7)) >= 200)
            return id;
    }
    return {};
}

// Types the path into the file dialog once it shows and opens it; true when the dialog has
// gone again. A dialog that does not come or go within a time-out fails the test.
bool TypeIntoFileDialog(const std::set<std::string>& before, std::vector<XdoScript::Step> steps, const std::string& path) {
    std::string dialog;
    steps.push_back(AwaitState("the file dialog", [&] { return !(dialog = NewDialog(before)).empty(); }));
    // Keys typed before the dialog has the input focus go elsewhere, the path's first ones lost
    // on a slow machine or build.
    steps.push_back(AwaitState("the file dialog to have the input focus", [&] { return HasInputFocus(dialog); }));
    steps.push_back({0, {"type", "--delay", "20", path}});
    steps.push_back({0, {"key", "Return"}});
    { XdoScript script(steps); }
    return !dialog.empty() && testsupport::WaitUntil([&] { return !VisibleWindows().count(dialog); }, 30s, 100ms);
}

}  // namespace

void RoadFixture::OpenThroughMenu(QPoint button, int entry, const std::string& path) {
    const std::set<std::string> before = VisibleWindows();
    Click(button.x(), button.y(), 0ms);
    std::vector<XdoScript::Step> steps;
    for (int i = 0; i <= entry; ++i) steps.push_back({400, {"key", "Down"}});
    steps.push_back({200, {"key", "Return"}});
    EXPECT_TRUE(TypeIntoFileDialog(before, steps, path)) << "the file dialog to open " << path << " and close";
}

void RoadFixture::OpenThroughDialog(QPoint button, const std::string& path) {
    const std::set<std::string> before = VisibleWindows();
    Click(button.x(), button.y(), 0ms);
    EXPECT_TRUE(TypeIntoFileDialog(before, {}, path)) << "the file dialog to open " << path << " and close";
}

void RoadFixture::OpenThroughButtonOf(const std::string& window, QPoint button, const std::string& path) {
    const std::set<std::string> before = VisibleWindows();
    const std::vector<XdoScript::Step> click = {
        {0, {"mousemove", "--window", window, std::to_string(button.x()), std::to_string(button.y()), "click", "1"}}};
    EXPECT_TRUE(TypeIntoFileDialog(before, click, path)) << "the file dialog to open " << path << " and close";
}

testsupport::Recording RoadFixture::Record(int frames, const std::string& name, const std::string& size) {
    const std::string path = File(name + ".y4m");
    const auto result = platform::RunProgram({Program("pelzora-vcam"), "--output", path, "--frames",
                                              std::to_string(frames), "--size", size, "--channel", channel_},
                                             testsupport::Scaled(60s));
    EXPECT_EQ(result.exitCode, 0) << name;
    return testsupport::Recording(path);
}

testsupport::Recording RoadFixture::RecordUntil(int frames, const std::string& name,
                                                const std::function<bool(const testsupport::Recording&)>& holds,
                                                const std::string& size) {
    const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(60s);
    for (;;) {
        testsupport::Recording recording = Record(frames, name, size);
        if ((recording.Decoded() == frames && holds(recording)) || std::chrono::steady_clock::now() >= end)
            return recording;
    }
}

QImage RoadFixture::Screenshot(const std::string& name) {
    const std::string path = File(name + ".png");
    platform::RunProgram({"import", "-window", "root", "-crop",
                          "712x557+" + std::to_string(windowX_) + "+" + std::to_string(windowY_), "+repage", path},
                         20s, true);
    if (const char* folder = std::getenv("PELZORA_SHOT_DIR"); folder && *folder) {
        std::error_code ignored;
        std::filesystem::copy_file(path, std::string(folder) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    return QImage(QString::fromStdString(path));
}

}  // namespace road
