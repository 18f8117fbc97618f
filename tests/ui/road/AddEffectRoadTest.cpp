// A person making an effect of their own: the add-effect button, Browse, a star picture typed
// into the file dialog, a new category named with accented letters, a name, OK; the effect is in the library and the
// browser, and a click puts the star into the output. A second start hands a package over to
// the running program, which opens the dialog with its fields filled.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "tests/ui/road/RoadFixture.h"

using namespace std::chrono_literals;
using road::HasInputFocus;
using road::MainWindowLayout;
using road::RoadFixture;
using testsupport::Recording;
using testsupport::Rgb8;

namespace {

constexpr int kAddEffectX = 96, kAddEffectY = 490;
constexpr int kRedCell = 9;
// The add-effect dialog's controls, in its client area.
constexpr int kBrowseX = 62, kBrowseY = 56;
constexpr int kCategoryX = 366, kCategoryY = 138;
constexpr int kNameX = 366, kNameY = 173;
constexpr int kOkX = 328, kOkY = 271;
// The browser's first cell.
constexpr int kFirstCellX = MainWindowLayout::kLowerSlotX + 60, kFirstCellY = MainWindowLayout::kLowerSlotY + 40;

std::string Run(const std::string& commandLine) {
    std::string output;
    return testsupport::RunCommand("timeout 20 " + commandLine, &output) == 0 ? output : std::string();
}

// Puts é and É on a free key of the test's display. xdotool types a letter missing from the
// key map through a key it binds for that letter alone and unbinds at once: a program on a busy
// machine that read the key after the unbinding got no letter. Done before the program starts,
// so that it reads the map with the letters in it.
bool AddAccentedEToTheKeyMap() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int lowest = 0, highest = 0, perKey = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    KeySym* map = XGetKeyboardMapping(display, KeyCode(lowest), highest - lowest + 1, &perKey);
    int freeKey = -1;
    for (int key = highest; key >= lowest && freeKey < 0; --key) {
        const KeySym* symbols = map + (key - lowest) * perKey;
        if (std::all_of(symbols, symbols + perKey, [](KeySym symbol) { return symbol == NoSymbol; })) freeKey = key;
    }
    XFree(map);
    if (freeKey >= 0) {
        KeySym accented[] = {XK_eacute, XK_Eacute};
        XChangeKeyboardMapping(display, freeKey, 2, accented, 1);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return freeKey >= 0;
}

// The shown windows of that exact title now, an id a line.
std::string ShownWindows(const std::string& title) {
    return Run("xdotool search --onlyvisible --name '^" + title + "$'");
}

bool WindowShown(const std::string& title) { return !ShownWindows(title).empty(); }

// The window of that exact title; "" when none shows within the time-out.
std::string FindWindow(const std::string& title) {
    std::string id;
    testsupport::WaitUntil(
        [&] {
            id = ShownWindows(title);
            return !id.empty();
        },
        testsupport::Scaled(10s), 100ms);
    return id.substr(0, id.find('\n'));
}

// Without a window manager the program gives a dialog the input focus itself, which on a busy
// machine may come after the click: keys typed before it would go to the window closed last.
void ClickIn(const std::string& window, int x, int y) {
    Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    std::this_thread::sleep_for(500ms);
    testsupport::WaitUntil([&] { return HasInputFocus(window); }, testsupport::Scaled(10s), 100ms);
}

// Every folder and file under `folder`, a line each, to tell where a package went instead.
std::string LibraryListing(const std::string& folder) {
    std::string listing;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        listing += "\n  " + it->path().lexically_relative(folder).string();
    return error ? listing + "\n  (" + error.message() + ")" : listing;
}

// The text is UTF-8 whatever the user's locale: xdotool reads it by the locale's encoding, and
// under the plain POSIX one of a user without LANG stops at the first accented letter.
void Type(const std::string& text) {
    Run("env LC_ALL=C.UTF-8 xdotool type --delay 20 '" + text + "'");
    std::this_thread::sleep_for(300ms);
}

void Key(const std::string& key) {
    Run("xdotool key " + key);
    std::this_thread::sleep_for(700ms);
}

int YellowPixels(const Recording& recording, int frame) {
    int yellow = 0;
    for (int y = 0; y < recording.height; ++y)
        for (int x = 0; x < recording.width; ++x) {
            const Rgb8 p = recording.Pixel(frame, x, y);
            if (p.r > 180 && p.g > 150 && p.b < 100) ++yellow;
        }
    return yellow;
}

std::string DrawStar(const std::string& path) {
    QImage star(96, 96, QImage::Format_ARGB32);
    star.fill(Qt::transparent);
    QPainter painter(&star);
    painter.setBrush(QColor(255, 215, 0));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(48, 4), QPoint(60, 36), QPoint(94, 36), QPoint(66, 56), QPoint(78, 92),
                                  QPoint(48, 70), QPoint(18, 92), QPoint(30, 56), QPoint(2, 36), QPoint(36, 36)}));
    painter.end();
    star.save(QString::fromStdString(path), "PNG");
    return path;
}

}  // namespace

TEST_F(RoadFixture, AStarPictureBecomesAnEffectOfItsOwnCategory) {
    const std::string star = DrawStar(File("star.png"));
    ASSERT_TRUE(AddAccentedEToTheKeyMap()) << "a free key for the accented letters";
    ASSERT_TRUE(StartProgram()) << Log();
    ClickSourcesTab();
    ClickSourceItem("Blank image");
    Click(MainWindowLayout::kLowerSlotX + 23 + (kRedCell % 8) * 29 + 13,
          MainWindowLayout::kLowerSlotY + 94 + (kRedCell / 8) * 29 + 13);
    ClickEffectsTab();

    Click(kAddEffectX, kAddEffectY);
    const std::string dialog = FindWindow("Add New Effect");
    ASSERT_FALSE(dialog.empty()) << Log();
    OpenThroughButtonOf(dialog, QPoint(kBrowseX, kBrowseY), star);
    // "New category...", the only item of a library without categories. On a busy machine the
    // list may open after the key went by, which then leaves it open: the click and the key are
    // given again, the list's own click closing it first.
    std::string createCategory;
    for (int attempt = 0; attempt < 3 && createCategory.empty(); ++attempt) {
        ClickIn(dialog, kCategoryX, kCategoryY);
        Key("Return");
        createCategory = FindWindow("Create Category");
    }
    ASSERT_FALSE(createCategory.empty()) << Log();
    // The box takes the input focus itself; on a busy machine after it is mapped.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return HasInputFocus(createCategory); }, testsupport::Scaled(10s), 100ms))
        << "the new category's box to have the input focus";
    // A name in the user's own language is kept as typed, in the catalogue and the folder
    // (accented capitals are left out: xdotool types them small on this server's key map).
    Type("Mes Effets \u00e9t\u00e9");
    Screenshot("create_category_typed");
    Key("Return");
    // The box lies over the name's field until it is gone: on a busy machine a click and keys
    // made before would go to it.
    EXPECT_TRUE(testsupport::WaitUntil([] { return !WindowShown("Create Category"); }, 10s, 100ms))
        << "the Create Category box to close";
    ClickIn(dialog, kNameX, kNameY);
    Type("Star");
    Screenshot("add_effect_filled");
    ClickIn(dialog, kOkX, kOkY);

    const std::string installed = File("data/Pelzora/Effects/Objects/Mes Effets \u00e9t\u00e9/Star.pzf");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(installed); }, 30s, 100ms))
        << "the package installed; the library holds:" << LibraryListing(File("data/Pelzora/Effects")) << "\n" << Log();
    Screenshot("add_effect_installed");
    Click(kFirstCellX, kFirstCellY);
    const Recording output = RecordUntil(3, "star", [](const Recording& r) { return YellowPixels(r, 2) > 100; });
    ASSERT_EQ(output.Decoded(), 3);
    EXPECT_GT(YellowPixels(output, 2), 100);
    EXPECT_EQ(StopProgram(), 0) << Log();

    // After a restart the package is read from the library; handed over, it fills the dialog.
    ASSERT_TRUE(StartProgram()) << Log();
    const std::string program = testsupport::BuildDir() + "/bin/pelzora";
    EXPECT_EQ(testsupport::RunCommand("timeout 20 '" + program + "' --effect '" + installed + "'"), 0);
    const std::string handedOver = FindWindow("Add New Effect");
    EXPECT_FALSE(handedOver.empty()) << Log();
    Screenshot("add_effect_handed_over");
    EXPECT_NE(Log().find("Effect package to add: " + installed), std::string::npos);
    Key("Escape");
    EXPECT_EQ(StopProgram(), 0) << Log();
}
