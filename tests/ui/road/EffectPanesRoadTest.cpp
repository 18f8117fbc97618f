// The Effects tab on the road, over a red blank: a colour effect clicked on and off, text
// typed, the clock shown and a stroke drawn over the preview, each read back from the frames
// the virtual camera gets; a background package through the snapshot wizard and its clip line,
// and kept while a client of another size comes and goes.
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "tests/common/XdoScript.h"
#include "tests/ui/road/RoadFixture.h"

using namespace std::chrono_literals;
using road::MainWindowLayout;
using road::RoadFixture;
using testsupport::Recording;
using testsupport::Rgb8;

namespace {

constexpr int kTolerance = 40;
constexpr int kRedCell = 9;
constexpr Rgb8 kRed{255, 0, 0};

// The Effects tree's rows (client centre y): the categories of a fresh profile, all collapsed
// but the one expanded by the clicks.
constexpr int kTreeX = MainWindowLayout::kTreeLeft + MainWindowLayout::kTreeWidth / 2;
constexpr int kRoot = MainWindowLayout::kRootHeight, kChild = MainWindowLayout::kChildHeight;
// Root `index` with `childrenAbove` rows of expanded categories above it.
constexpr int RootY(int index, int childrenAbove = 0) {
    return MainWindowLayout::kTreeTop + index * kRoot + childrenAbove * kChild + kRoot / 2;
}
// Child `index` of root `root`, the roots above it collapsed.
constexpr int ChildY(int root, int index) { return MainWindowLayout::kTreeTop + (root + 1) * kRoot + index * kChild + kChild / 2; }
// Objects, Backgrounds (Dynamic, Static), Effects (Color, Dynamic, Lens, Lines), Face
// accessories, Text over video, Date & Time, Drawing over video.
constexpr int kBackgroundsRoot = 1, kEffectsRoot = 2, kTextRoot = 4, kDateTimeRoot = 5, kDrawingRoot = 6;
constexpr int kEffectsChildren = 4;
// The browser's cell `index`, in client coordinates.
QPoint Cell(int index) {
    return {MainWindowLayout::kLowerSlotX + 8 + (index % 4) * 114 + 57, MainWindowLayout::kLowerSlotY + 7 + (index / 4) * 78 + 35};
}
constexpr int kNegativeCell = 3;  // Alien, Black&White, Ghost, Negative
// The panes' controls, in client coordinates.
constexpr QPoint kTextBox(MainWindowLayout::kLowerSlotX + 14 + 160, MainWindowLayout::kLowerSlotY + 28 + 50);
constexpr QPoint kShowClock(MainWindowLayout::kLowerSlotX + 17 + 30, MainWindowLayout::kLowerSlotY + 10 + 8);
constexpr QPoint kPreview(MainWindowLayout::kPreviewX, MainWindowLayout::kPreviewY);
// The text pane's logo box.
constexpr QPoint kLogoBox(MainWindowLayout::kLowerSlotX + 161 + 8, MainWindowLayout::kLowerSlotY + 7 + 8);
constexpr QPoint kClipQuarter(525 + 35 + 20, 46 + 114 + 8);
// The wizard's buttons, in its client area.
constexpr QPoint kWizardTake(141 + 82, 378 + 16);
constexpr QPoint kWizardAccept(179 + 57, 422 + 14);

int Difference(Rgb8 a, Rgb8 b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// Pixels of the last frame of `a` for which `pick` holds, counted inside `area` (frame
// coordinates, top-down).
int Count(const Recording& a, const QRect& area, const std::function<bool(Rgb8 pixel, Rgb8 before)>& pick,
          const Recording* before = nullptr) {
    int count = 0;
    const int last = a.Decoded() - 1;
    for (int y = std::max(0, area.top()); y <= std::min(a.height - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(a.width - 1, area.right()); ++x)
            if (pick(a.Pixel(last, x, y), before ? before->Pixel(before->Decoded() - 1, x, y) : kRed)) ++count;
    return count;
}

// The same, the logo's corner left out.
int CountOutsideLogo(const Recording& a, const QRect& area, const std::function<bool(Rgb8 pixel, Rgb8 before)>& pick,
                     const Recording* before = nullptr) {
    return Count(a, area, pick, before) - Count(a, area & road::LogoCorner(a.width, a.height), pick, before);
}

bool Changed(Rgb8 pixel, Rgb8 before) { return Difference(pixel, before) > kTolerance; }
bool NotBlue(Rgb8 pixel, Rgb8) { return Difference(pixel, Rgb8{0, 0, 250}) > kTolerance; }

std::string Shell(const std::string& commandLine) {
    std::string output;
    return testsupport::RunCommand("timeout 20 " + commandLine, &output) == 0 ? output : std::string();
}

std::string PngBytes(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

struct EffectPanesRoadTest : RoadFixture {
    void Click(QPoint at) { RoadFixture::Click(at.x(), at.y()); }
    void StartOnRedBlank() {
        ASSERT_TRUE(StartProgram()) << Log();
        ClickSourcesTab();
        ClickSourceItem("Blank image");
        RoadFixture::Click(MainWindowLayout::kLowerSlotX + 23 + (kRedCell % 8) * 29 + 13,
                           MainWindowLayout::kLowerSlotY + 94 + (kRedCell / 8) * 29 + 13);
        ClickEffectsTab();
    }
    // A row of the Effects tree at that client y.
    void ClickTreeAt(int y) { RoadFixture::Click(kTreeX, y); }
    void AcceptBlueBackgroundOverRedBlank();
};

namespace {

// The visible top-level window of that client size; "" when none shows within the time-out.
std::string FindWindowOfSize(int width, int height, std::chrono::seconds wait = 10s) {
    std::string found;
    testsupport::WaitUntil(
        [&] {
            std::istringstream ids(Shell("xdotool search --onlyvisible --name '.*'"));
            for (std::string id; ids >> id;) {
                const std::string geometry = Shell("xdotool getwindowgeometry --shell " + id);
                if (geometry.find("WIDTH=" + std::to_string(width) + "\n") != std::string::npos &&
                    geometry.find("HEIGHT=" + std::to_string(height) + "\n") != std::string::npos) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        wait, 200ms);
    return found;
}

void ClickIn(const std::string& window, QPoint at) {
    Shell("xdotool mousemove --window " + window + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
}

// A part of a window as on the screen, in its client coordinates.
QImage WindowPart(const std::string& window, const QRect& part, const std::string& path) {
    Shell("import -window " + window + " -crop " + std::to_string(part.width()) + "x" + std::to_string(part.height()) +
          "+" + std::to_string(part.x()) + "+" + std::to_string(part.y()) + " +repage " + path);
    return QImage(QString::fromStdString(path));
}

}  // namespace

// A blue still background package in the user's library, put over the red blank through the
// snapshot wizard: Take, the countdown, Accept.
void EffectPanesRoadTest::AcceptBlueBackgroundOverRedBlank() {
    const std::string folder = File("data/Pelzora/Effects/Sky");
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(folder + "/InternalProperties", "type_id=2\ncategory_id=1\n");
    testsupport::WriteFile(folder + "/sky.png", PngBytes(64, 48, QColor(0, 0, 250)));
    ASSERT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
    std::filesystem::remove_all(folder);

    StartOnRedBlank();
    ClickTreeAt(RootY(kBackgroundsRoot));
    ClickTreeAt(ChildY(kBackgroundsRoot, 1));  // Dynamic, Static
    Screenshot("background_browser");
    Click(Cell(0));
    const std::string wizard = FindWindowOfSize(444, 458);
    ASSERT_FALSE(wizard.empty()) << Log();
    Screenshot("snapshot_wizard");
    // Accept stays greyed until a take succeeds.
    const QRect accept(kWizardAccept.x() - 50, kWizardAccept.y() - 10, 100, 20);
    const QImage greyed = WindowPart(wizard, accept, File("accept_greyed.png"));
    ASSERT_FALSE(greyed.isNull());
    ClickIn(wizard, kWizardTake);
    Screenshot("snapshot_wizard_counting");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WindowPart(wizard, accept, File("accept.png")) != greyed; }, 60s,
                                       200ms))
        << "Accept to be enabled by the take";
    Screenshot("snapshot_wizard_taken");
    ClickIn(wizard, kWizardAccept);
    ASSERT_TRUE(testsupport::WaitUntil([] { return FindWindowOfSize(444, 458, 0s).empty(); }, 30s, 200ms))
        << "the wizard to close";
    Screenshot("background_pane");
}

TEST_F(EffectPanesRoadTest, ColourTextClockAndDrawingEachChangeTheirPartOfTheOutput) {
    StartOnRedBlank();
    ClickTreeAt(RootY(kEffectsRoot));
    ClickTreeAt(ChildY(kEffectsRoot, 0));
    Screenshot("effect_browser_color");
    Click(Cell(kNegativeCell));
    Screenshot("effect_browser_negative");
    const auto notCyan = [](Rgb8 p, Rgb8) { return Difference(p, Rgb8{0, 255, 255}) > kTolerance; };
    const auto everywhere = [](const Recording& r) { return QRect(0, 0, r.width, r.height); };
    const Recording negative =
        RecordUntil(3, "negative", [&](const Recording& r) { return CountOutsideLogo(r, everywhere(r), notCyan) == 0; });
    ASSERT_EQ(negative.Decoded(), 3);
    const QRect all(0, 0, negative.width, negative.height);
    EXPECT_EQ(CountOutsideLogo(negative, all, notCyan), 0) << "every pixel cyan";
    Click(Cell(kNegativeCell));
    const Recording red =
        RecordUntil(3, "red", [&](const Recording& r) { return CountOutsideLogo(r, everywhere(r), Changed) == 0; });
    ASSERT_EQ(red.Decoded(), 3);
    EXPECT_EQ(CountOutsideLogo(red, all, Changed), 0) << "red again";
    const int pixels = red.width * red.height;

    ClickTreeAt(RootY(kTextRoot, kEffectsChildren));
    Click(kTextBox);
    Shell("xdotool type --delay 30 Hello");
    const Recording text =
        RecordUntil(3, "text", [&](const Recording& r) { return Count(r, everywhere(r), Changed, &red) > 100; });
    Screenshot("text_pane");
    ASSERT_EQ(text.Decoded(), 3);
    const int textPixels = Count(text, all, Changed, &red);
    EXPECT_GT(textPixels, 100);
    EXPECT_LT(textPixels, pixels / 2);

    ClickTreeAt(RootY(kDateTimeRoot, kEffectsChildren));
    Click(kShowClock);
    const Recording clock =
        RecordUntil(3, "clock", [&](const Recording& r) { return Count(r, everywhere(r), Changed, &text) > 100; });
    Screenshot("date_time_pane");
    ASSERT_EQ(clock.Decoded(), 3);
    const int clockPixels = Count(clock, all, Changed, &text);
    EXPECT_GT(clockPixels, 100);
    EXPECT_LT(clockPixels, pixels / 2);

    // A stroke across the preview's upper-left quarter; the frames change there only.
    ClickTreeAt(RootY(kDrawingRoot, kEffectsChildren));
    Screenshot("drawing_pane");
    {
        const int x = windowX_ + kPreview.x(), y = windowY_ + kPreview.y();
        XdoScript drag({{0, {"mousemove", std::to_string(x + 30), std::to_string(y + 40)}},
                        {200, {"mousedown", "1"}},
                        {100, {"mousemove", std::to_string(x + 70), std::to_string(y + 45)}},
                        {100, {"mousemove", std::to_string(x + 110), std::to_string(y + 50)}},
                        {200, {"mouseup", "1"}}});
    }
    const Recording drawn = RecordUntil(
        3, "drawn", [&](const Recording& r) { return Count(r, QRect(0, 0, r.width / 2, r.height / 2), Changed, &clock) > 20; });
    Screenshot("drawing_pane_stroke");
    ASSERT_EQ(drawn.Decoded(), 3);
    const int w = drawn.width, h = drawn.height;
    const QRect stroke(0, 0, w / 2, h / 2);
    EXPECT_GT(Count(drawn, stroke, Changed, &clock), 20);
    EXPECT_EQ(Count(drawn, QRect(w / 2, h / 2, w - w / 2, h - h / 2), Changed, &clock), 0);
    EXPECT_EQ(StopProgram(), 0) << Log();
}

// The logo flag, on in a fresh profile, puts the preview's logo into the camera's frames: its
// own size in the bottom-right corner of a 320-pixel frame; switched off in the text pane, the
// frames carry none.
TEST_F(EffectPanesRoadTest, TheLogoFlagShowsTheLogoInTheCamerasFramesAndOffHidesIt) {
    StartOnRedBlank();
    ClickTreeAt(RootY(kTextRoot));
    Screenshot("logo_on");
    const Recording on = Record(3, "logo_on");
    ASSERT_EQ(on.Decoded(), 3);
    const QRect all(0, 0, on.width, on.height);
    const QRect corner = road::LogoCorner(on.width, on.height);
    EXPECT_GT(Count(on, corner, Changed), corner.width() * corner.height() / 8);
    EXPECT_EQ(CountOutsideLogo(on, all, Changed), 0) << "the logo stays in its corner";

    Click(kLogoBox);
    const Recording off = RecordUntil(
        3, "logo_off", [](const Recording& r) { return Count(r, QRect(0, 0, r.width, r.height), Changed) == 0; });
    Screenshot("logo_off");
    ASSERT_EQ(off.Decoded(), 3);
    EXPECT_EQ(Count(off, all, Changed), 0) << "red everywhere";
    EXPECT_EQ(StopProgram(), 0) << Log();
}

TEST_F(EffectPanesRoadTest, ABackgroundReplacesTheSnapshotSceneAndItsClipLineGivesTheBottomBack) {
    ASSERT_NO_FATAL_FAILURE(AcceptBlueBackgroundOverRedBlank());
    const Recording background = RecordUntil(3, "background", [](const Recording& r) {
        return CountOutsideLogo(r, QRect(0, 0, r.width, r.height), NotBlue) == 0;
    });
    ASSERT_EQ(background.Decoded(), 3);
    const int w = background.width, h = background.height;
    const QRect all(0, 0, w, h);
    EXPECT_EQ(CountOutsideLogo(background, all, NotBlue), 0) << "the scene is the snapshot: the background shows everywhere";

    Click(kClipQuarter);
    const Recording clipped = RecordUntil(3, "clipped", [](const Recording& r) {
        const int line = r.height * 3 / 4, margin = 6;
        return CountOutsideLogo(r, QRect(0, line + margin, r.width, r.height - line - margin), Changed) == 0;
    });
    ASSERT_EQ(clipped.Decoded(), 3);
    // A margin either side of the line: the output is scaled to the recording's size and its
    // colours are subsampled.
    const int line = h * 3 / 4, margin = 6;
    const QRect top(0, 0, w, line - margin), bottom(0, line + margin, w, h - line - margin);
    EXPECT_EQ(Count(clipped, top, NotBlue), 0);
    EXPECT_EQ(CountOutsideLogo(clipped, bottom, Changed), 0) << "the bottom quarter is the scene's red";
    EXPECT_EQ(StopProgram(), 0) << Log();
}

// A chat program opening the camera makes the output 1280 x 720, and closing it makes it
// 320 x 240 again: the scene is the same, so the background stays in the frames throughout.
TEST_F(EffectPanesRoadTest, ABackgroundStaysWhileAClientComesAndGoes) {
    ASSERT_NO_FATAL_FAILURE(AcceptBlueBackgroundOverRedBlank());
    // The first frames are the old size's, between bars, until the program follows the client:
    // within 40 frames on a quiet machine, more on a busy one. Each client that comes makes the
    // program follow anew, so a recording that ended too soon is taken again.
    const int frames = int(40 * testsupport::TimeScale());
    const Recording wide = RecordUntil(
        frames, "background_wide",
        [](const Recording& r) { return CountOutsideLogo(r, QRect(0, 0, r.width, r.height), NotBlue) == 0; },
        "1280x720");
    ASSERT_EQ(wide.Decoded(), frames);
    EXPECT_EQ(CountOutsideLogo(wide, QRect(0, 0, wide.width, wide.height), NotBlue), 0) << "replaced at 1280 x 720";
    // The client has gone; the output is small again.
    const Recording after = RecordUntil(5, "background_after_client", [](const Recording& r) {
        return CountOutsideLogo(r, QRect(0, 0, r.width, r.height), NotBlue) == 0;
    });
    ASSERT_EQ(after.Decoded(), 5);
    EXPECT_EQ(CountOutsideLogo(after, QRect(0, 0, after.width, after.height), NotBlue), 0) << "replaced after the client left";
    EXPECT_EQ(StopProgram(), 0) << Log();
}
