// The group box's frame and label, and the skinned track bar's layout.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/paint/SysColor.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CCustomGroupBox.h"
#include "ui/toolkit/CCustomTrackBarCtrl.h"

namespace {

using widgetrender::ColorAt;
constexpr COLORREF kBorder = 0xE1D5C3, kText = 0x6B4F2F, kFill = 0xF0F0FF, kParent = 0x123456;

class GroupBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogFont font;
        font.height = -11;
        font.weight = FW_BOLD;
        box_.SetColorsAndFont(kBorder, kText, kFill, font);
        box_.SetWindowText("Ab");  // " Ab ": 24 x 13, so h = 6 and the top line at 6
        box_.resize(120, 60);
    }
    QImage Render() { return widgetrender::Render(box_, kParent, &fixed_); }
    CCustomGroupBox box_;
    FixedTextMeasurer fixed_{6, 10, 3};
};

TEST_F(GroupBoxTest, FrameBandAndLabel) {
    const QImage image = Render();
    EXPECT_EQ(ColorAt(image, 0, 30), kBorder);
    EXPECT_EQ(ColorAt(image, 3, 30), kFill);
    EXPECT_EQ(ColorAt(image, 6, 30), kFill);
    EXPECT_EQ(ColorAt(image, 7, 30), kParent);    // the inside is the parent's
    EXPECT_EQ(ColorAt(image, 60, 12), kFill);     // the band under the top line
    EXPECT_EQ(ColorAt(image, 60, 13), kParent);
    EXPECT_EQ(ColorAt(image, 60, 6), kBorder);    // the top line
    EXPECT_EQ(ColorAt(image, 60, 2), kParent);    // above it
    EXPECT_EQ(ColorAt(image, 60, 59), kBorder);
    EXPECT_EQ(ColorAt(image, 60, 56), kFill);
    // The label from 20: an opaque space cuts the line, then "A" at 26.
    EXPECT_EQ(ColorAt(image, 21, 6), 0xFFFFFFu);
    EXPECT_EQ(ColorAt(image, 26, 2), kText);
    EXPECT_EQ(ColorAt(image, 45, 6), kBorder);
}

TEST_F(GroupBoxTest, LabelPlaces) {
    const struct {
        unsigned style;
        int width;
        int textLeft;  // where the "A" starts: the label's left + 6
    } cases[] = {{0, 120, 26}, {BS_LEFT, 120, 26}, {BS_RIGHT, 120, 120 - 20 - 24 + 6},
                 {BS_CENTER, 120, (120 - 24) / 2 + 6}, {BS_LEFT, 30, (30 - 24) / 2 + 6}};
    for (const auto& c : cases) {
        box_.SetStyle(c.style);
        box_.resize(c.width, 60);
        const QImage image = Render();
        EXPECT_EQ(ColorAt(image, c.textLeft, 2), kText) << c.style << " " << c.width;
        EXPECT_NE(ColorAt(image, c.textLeft - 1, 2), kText) << c.style << " " << c.width;
    }
}

TEST_F(GroupBoxTest, DisabledLabelIsEmbossedAtTheTop) {
    box_.setEnabled(false);
    const QImage image = Render();
    EXPECT_EQ(ColorAt(image, 26, 0), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(ColorAt(image, 31, 10), GetSysColor(COLOR_3DHILIGHT));  // one down and right
    EXPECT_EQ(ColorAt(image, 21, 6), kBorder);                         // no opaque cut
}

TEST(TrackBarTest, ThumbAndChannelAreCentredVertically) {
    skinfixture::ImagesFolder images;
    images.WritePicture("trackBar/thumb.png", 11, 17, 0x0000C0);
    images.WritePicture("trackBar/channel.png", 8, 4, 0x00C000);
    images.WritePicture("trackBar/back.png", 4, 4, 0xC0C0C0);
    for (int height : {21, 30, 41}) {
        CCustomTrackBarCtrl bar;
        bar.setRange(0, 100);
        bar.setValue(50);
        bar.resize(120, height);
        bar.LoadSkin("trackBar");
        const Rect thumb = bar.SkinThumbRect();
        const Rect channel = bar.SkinChannelRect();
        EXPECT_EQ(thumb.top, (height - 17) / 2);
        EXPECT_EQ(thumb.Height(), 17);
        EXPECT_EQ(channel.top, (height - 4) / 2);
        EXPECT_EQ(channel.left, bar.GetChannelRect().left + 2);
        EXPECT_EQ(channel.right, bar.GetChannelRect().right - 2);
        EXPECT_EQ(thumb.left, bar.GetThumbRect().left);
        const QImage image = widgetrender::Render(bar, kParent);
        EXPECT_EQ(ColorAt(image, 0, 0), 0xC0C0C0u);
        EXPECT_EQ(ColorAt(image, (thumb.left + thumb.right) / 2, thumb.top), 0x0000C0u);
        EXPECT_EQ(ColorAt(image, (thumb.left + thumb.right) / 2, thumb.top - 1), 0xC0C0C0u);
        EXPECT_EQ(ColorAt(image, channel.left, channel.top), 0x00C000u);
    }
}

}  // namespace
