// The main dialog's version bar and advert panel as a person meets them: zorvex2 under Xvfb in
// a private session bus, its window focused and left through X, the bar's close button and the
// advert picture clicked through XTEST, the pages it opens noted by a stand-in xdg-open, the
// automatic check answered by a server of the test's own on 127.0.0.1.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/registry/RegistryKey.h"
#include "recorder/vcheck/VersionCheckState.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/GifTestFiles.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/shell/ZorvexProcess.h"
#include "tests/common/LocalHttpServer.h"

#include <X11/Xlib.h>  // last: its macros clash with other headers' names

namespace {

using namespace std::chrono_literals;
using testsupport::RunCommand;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

std::string DialogWindow() {
    std::string out;
    RunCommand("xdotool search --onlyvisible --name '^Zorvex2( - .*)?$' 2>/dev/null | head -1", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

Geometry WindowGeometry(const std::string& window) {
    std::string out;
    RunCommand("xdotool getwindowgeometry --shell " + window, &out);
    Geometry geometry;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        else if (name == "Y") geometry.y = value;
        else if (name == "WIDTH") geometry.width = value;
        else if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

// The screen has no window manager: activation is the X input focus, which Qt follows.
void Activate(const std::string& window) {
    if (RunCommand("xdotool windowactivate --sync " + window + " 2>/dev/null") != 0)
        RunCommand("xdotool windowfocus --sync " + window);
}

void Deactivate() {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XCloseDisplay(display);
    std::this_thread::sleep_for(300ms);
}

// The known newest version, the user's answer to the bar and one advert.
struct StoredCheck {
    uint32_t major, minor, fix;
    int asked = 0;
    std::string advertPage = {};
};

void Store(const StoredCheck& stored) {
    VersionCheckState state;
    state.Load();
    state.info.lvMajor = stored.major;
    state.info.lvMinor = stored.minor;
    state.info.lvFix = stored.fix;
    state.lvAsked = stored.asked;
    state.info.advertCount = stored.advertPage.empty() ? 0 : 1;
    state.info.adverts[0].AUrl = stored.advertPage;
    state.info.adverts[0].ATxt = "An advert";
    state.Store();
    GifRecipe recipe;
    recipe.width = 200;
    recipe.height = 40;
    for (uint32_t i = 0; i < recipe.width * recipe.height; ++i)
        recipe.pixels.push_back(uint8_t((i % recipe.width) / 25 * 30));  // eight stripes
    if (!stored.advertPage.empty()) VersionCheckState::StorePicture(0, MakeGif(recipe));
}

uint32_t StoredDword(const char* name) {
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, VersionCheckState::KeyPath()) != registry::kSuccess) return 0xFFFFFFFF;
    return key.getDword(name).value_or(0xFFFFFFFF);
}

void Screenshot(const std::string& name) {
    const std::string folder = testsupport::BuildDir() + "/screenshots";
    std::filesystem::create_directories(folder);
    RunCommand("import -window root '" + folder + "/" + name + ".png'");
}

class EndToEndVersionBar : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pointer_.shown());
        // The version-check key is the user's: each case starts without it.
        registry::RegistryKey::deleteKey(registry::Root::CurrentUser, VersionCheckState::KeyPath());
        // The desktop's opener, in front on the path: it only notes what it was given.
        const std::string tools = folder_.file("tools");
        std::filesystem::create_directories(tools);
        testsupport::WriteFile(tools + "/xdg-open", "#!/bin/sh\necho \"$1\" >> " + opened_ + "\n");
        chmod((tools + "/xdg-open").c_str(), 0755);
        path_ = std::make_unique<testsupport::ScopedEnv>("PATH", tools + ":" + getenv("PATH"));
    }
    // zorvex2 with the panel open or closed; its dialog's window once it is shown.
    std::string Start(std::unique_ptr<ZorvexProcess>& recorder, bool panel = false) {
        testsupport::WriteFile(folder_.file("panel.ini"), std::string("\"ShowPanel\"  ") + (panel ? "1" : "0") + "\r\n");
        recorder = std::make_unique<ZorvexProcess>(std::vector<std::string>{
            "-initfrom", folder_.file("panel.ini"), "-x0", "-y0", "-w320", "-h240", "-f10", "-a",
            folder_.file("out.avi"), "-i-", "-s-"});
        std::string window;
        testsupport::WaitUntil([&] { return !(window = DialogWindow()).empty(); }, 10s);
        return window;
    }
    // The height after an activation, once it settled.
    int HeightAfterActivation(const std::string& window) {
        Activate(window);
        std::this_thread::sleep_for(1s);
        return WindowGeometry(window).height;
    }
    void Click(int x, int y) {
        pointer_.MovePointer(x, y);
        pointer_.PressButton(1, true);
        pointer_.PressButton(1, false);
        std::this_thread::sleep_for(500ms);
    }
    std::string Opened() const { return access(opened_.c_str(), F_OK) == 0 ? testsupport::ReadFile(opened_) : ""; }
    void End(ZorvexProcess& recorder) {
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
        EXPECT_EQ(recorder.Wait(10s), 0);
    }

    testsupport::TempFolder folder_;
    std::string opened_ = folder_.file("opened");
    std::unique_ptr<testsupport::ScopedEnv> path_;
    PictureWindow pointer_{700, 0, 40, 40};
};

TEST_F(EndToEndVersionBar, ComesForANewerVersionOnlyAndStaysAwayOnceClosed) {
    struct Case {
        uint32_t major, minor, fix;
        bool bar;
    };
    for (const Case& c : {Case{2, 23, 2, false}, Case{2, 24, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.fix));
        Store({c.major, c.minor, c.fix});
        std::unique_ptr<ZorvexProcess> recorder;
        const std::string window = Start(recorder);
        ASSERT_FALSE(window.empty()) << recorder->ErrorOutput();
        Deactivate();
        const Geometry before = WindowGeometry(window);
        const int withBar = HeightAfterActivation(window);
        if (!c.bar) {
            EXPECT_EQ(withBar, before.height);
            End(*recorder);
            continue;
        }
        // The bar grows the dialog by its own height and 4; its close button is at its right end.
        const int barHeight = withBar - before.height - 4;
        ASSERT_GT(barHeight, 10);
        const Geometry shown = WindowGeometry(window);
        Screenshot("zorvex2-version-bar");
        Click(shown.x + shown.width - 12, shown.y + shown.height - 2 - barHeight / 2);
        EXPECT_TRUE(testsupport::WaitUntil([] { return StoredDword("lvAsked") == 1; }, 5s));
        const int closed = WindowGeometry(window).height;
        EXPECT_LT(closed, shown.height);
        Deactivate();
        EXPECT_EQ(HeightAfterActivation(window), closed);
        End(*recorder);
    }
}

TEST_F(EndToEndVersionBar, AClosedBarComesBackAfterTheNextSuccessfulCheck) {
    LocalHttpServer server;
    server.Serve("/zv.txt", "Version: 2 24 0\n");
    Store({2, 24, 0, 1});
    {
        registry::RegistryKey key;
        ASSERT_EQ(key.create(registry::Root::CurrentUser, VersionCheckState::KeyPath()), registry::kSuccess);
        key.setString("VersionInfoBase", server.Url("/zv"));
        key.setDword("VerCheckDays", 1);
    }
    std::unique_ptr<ZorvexProcess> recorder;
    const std::string window = Start(recorder);
    ASSERT_FALSE(window.empty()) << recorder->ErrorOutput();
    const int closed = HeightAfterActivation(window);
    EXPECT_EQ(WindowGeometry(window).height, closed);
    // Leaving the dialog while idle starts the check that is due.
    Deactivate();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Connections() > 0; }, 10s));
    ASSERT_TRUE(testsupport::WaitUntil([] { return StoredDword("lvAsked") == 0; }, 25s));
    EXPECT_GT(HeightAfterActivation(window), closed);
    End(*recorder);
}

TEST_F(EndToEndVersionBar, AnAdvertClickOpensItsPageButNotWhileRecording) {
    Store({2, 23, 2, 0, "http://advert.invalid/page"});
    std::unique_ptr<ZorvexProcess> recorder;
    const std::string window = Start(recorder, true);
    ASSERT_FALSE(window.empty()) << recorder->ErrorOutput();
    Activate(window);
    std::this_thread::sleep_for(500ms);
    Screenshot("zorvex2-advert-panel");
    // The picture fills the bottom of the dialog, above the layout's margin.
    const Geometry dialog = WindowGeometry(window);
    const int pictureX = dialog.x + dialog.width / 2, pictureY = dialog.y + dialog.height - 11 - 30;
    ASSERT_EQ(RunCommand("gdbus call --session --dest Zorvex2.Application --object-path /Application --method "
                         "Zorvex2.Application.StartRec >/dev/null"),
              0);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));
    Click(pictureX, pictureY);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Opened(), "");
    ASSERT_EQ(RunCommand("gdbus call --session --dest Zorvex2.Application --object-path /Application --method "
                         "Zorvex2.Application.StopRec >/dev/null"),
              0);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    std::this_thread::sleep_for(500ms);
    const Geometry idle = WindowGeometry(window);
    Click(idle.x + idle.width / 2, idle.y + idle.height - 11 - 30);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !Opened().empty(); }, 5s));
    EXPECT_EQ(Opened(), "http://advert.invalid/page\n");
    End(*recorder);
}

}  // namespace
