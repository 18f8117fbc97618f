// A person's road through the main window: choose a camera, a blank colour, look at both
// tabs; the output the virtual camera gets follows every choice.
#include <gtest/gtest.h>

#include "tests/ui/road/RoadFixture.h"
#include "ui/toolkit/CCustomTreeCtrl.h"

using road::ColourCell;
using road::MainWindowLayout;
using road::RoadFixture;
using testsupport::Recording;
using testsupport::Rgb8;

namespace {

constexpr int kRedCell = 9;
constexpr int kBlueCell = 12;
constexpr int kTolerance = 12;  // the camera's YUV 4:2:0 round trip

// How many pixels of the frame are further than the tolerance from the colour.
// Pixels of another colour, the logo's corner left out.
int PixelsOff(const Recording& recording, int frame, Rgb8 colour) {
    const QRect logo = road::LogoCorner(recording.width, recording.height);
    int off = 0;
    for (int y = 0; y < recording.height; ++y)
        for (int x = 0; x < recording.width; ++x)
            if (!logo.contains(x, y) && recording.Distance(frame, x, y, colour) > kTolerance) ++off;
    return off;
}

int BrightPixels(const Recording& recording, int frame) {
    int bright = 0;
    for (int y = 0; y < recording.height; ++y)
        for (int x = 0; x < recording.width; ++x) {
            const Rgb8 p = recording.Pixel(frame, x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++bright;
        }
    return bright;
}

QRgb TreeRowColour(const QImage& shot, int rowY) {
    return shot.pixel(MainWindowLayout::kTreeLeft + MainWindowLayout::kTreeWidth - 20, rowY);
}

QRgb Rgb(COLORREF colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

}  // namespace

TEST_F(RoadFixture, ACameraAndBlankColoursReachTheVirtualCamera) {
    ASSERT_TRUE(StartProgram()) << Log();
    Screenshot("effects_tab");

    ClickSourcesTab();
    ClickSourceItem("Cam B");
    const Recording ball = Record(10, "ball");
    ASSERT_EQ(ball.Decoded(), 10);
    const int last = ball.Decoded() - 1;
    // Black with a white ball that moves.
    EXPECT_LE(ball.Distance(0, 2, 2, Rgb8{0, 0, 0}), kTolerance);
    EXPECT_GT(BrightPixels(ball, 0), 50);
    EXPECT_LT(BrightPixels(ball, 0), ball.width * ball.height / 10);
    bool moved = false;
    for (int y = 0; y < ball.height && !moved; ++y)
        for (int x = 0; x < ball.width && !moved; ++x)
            moved = ball.Distance(0, x, y, ball.Pixel(last, x, y)) > 100;
    EXPECT_TRUE(moved);
    const QImage sources = Screenshot("sources_tab_camera");
    ASSERT_FALSE(sources.isNull());
    // The tree marks the camera in use.
    EXPECT_EQ(TreeRowColour(sources, SourceRowY("Cam B")), Rgb(CCustomTreeCtrl::kEntryHighlight));
    EXPECT_EQ(TreeRowColour(sources, SourceRowY("Test Cam")), Rgb(CCustomTreeCtrl::kEntryBackground));

    ClickSourceItem("Blank image");
    const struct {
        int cell;
        Rgb8 colour;
        const char* name;
    } colours[] = {{kRedCell, {255, 0, 0}, "red"}, {kBlueCell, {0, 0, 255}, "blue"}};
    for (const auto& c : colours) {
        const QPoint cell = ColourCell(c.cell);
        Click(cell.x(), cell.y());
        const Recording output = RecordUntil(3, c.name, [&](const Recording& r) {
            for (int frame = 0; frame < r.Decoded(); ++frame)
                if (PixelsOff(r, frame, c.colour) != 0) return false;
            return true;
        });
        ASSERT_EQ(output.Decoded(), 3) << c.name;
        for (int frame = 0; frame < output.Decoded(); ++frame) EXPECT_EQ(PixelsOff(output, frame, c.colour), 0) << c.name;
        Screenshot(std::string("sources_tab_blank_") + c.name);
    }

    ClickEffectsTab();
    Screenshot("effects_tab_again");
    EXPECT_EQ(StopProgram(), 0) << Log();
    EXPECT_NE(testsupport::ReadFile(File("data/Pelzora/Settings/Profile.xml")).find("<ActiveTab val=\"0\""),
              std::string::npos);
}
