// The date and time overlay with fixed text metrics and the generated skins: the clock's text,
// its layout in the 320 x 240 reference, drawing, the hands and dragging.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "app/Messages.h"
#include "app/XmlProfile.h"
#include "effects/DateTimeEffect.h"
#include "platform/paint/ScopedTextMeasurer.h"
#include "tests/effects/overlays/OverlayTestSupport.h"
#include "tests/platform/paint/FixedTextMeasurer.h"

using namespace overlaytest;

namespace {

const Bgr kBlack{0, 0, 0};

std::tm Time(int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = 126;  // 2026
    time.tm_mon = 2;     // March
    time.tm_mday = 4;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

class DateTimeEffectTest : public ::testing::Test {
protected:
    DateTimeEffectTest() : effect(nullptr, "Date & Time", "Date & Time", "", 0, [this] { return now; }) {
        ScratchProfile empty;
        effect.LoadPersistentSettings(&empty);
    }
    void Insert(int width, int height) {
        ASSERT_EQ(effect.SetFrameSize(0, 0, width, height), 1);
        ASSERT_EQ(effect.Start(), 1);
    }
    // Reloads the settings as they are, with the position (x, y).
    void PlaceAt(int x, int y) {
        ScratchProfile profile;
        effect.SavePersistentSettings(&profile);
        const int32_t position[4] = {x, y, 0, 0};
        profile.SetBinary("DateTimeEffect", "Position", position, sizeof position);
        effect.LoadPersistentSettings(&profile);
    }

    FixedTextMeasurer measurer;
    ScopedTextMeasurer fixedMetrics{measurer};
    std::optional<std::tm> now = Time(13, 5, 9);
    CDateTimeEffect effect;
};

TEST_F(DateTimeEffectTest, TextHoldsTheDateAndOnTheDigitalClockTheTime) {
    struct Case {
        int clockType, dateType, timeType;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, 1, "03/04/26 01:05 PM"},
        {0, 2, 2, "04/03/26 13:05"},
        {0, 0, 2, "13:05"},
        {0, 4, 0, "2026/03/04"},
        {0, 0, 0, ""},
        {1, 3, 1, "04/03/2026 "},  // analog: the date alone, the space kept
        {1, 0, 2, ""},
    };
    for (const Case& c : cases) {
        effect.SetClockType(c.clockType);
        effect.SetDateType(c.dateType);
        effect.SetTimeType(c.timeType);
        EXPECT_EQ(effect.ComposeClockText(now), c.text) << c.clockType << c.dateType << c.timeType;
    }
}

TEST_F(DateTimeEffectTest, LayoutFollowsTheReferencePositionAndStaysInside) {
    effect.SetClockType(1);
    PlaceAt(160, 120);
    Insert(640, 480);
    EXPECT_EQ(effect.GetClockRect(), (RectLTRB{320, 240, 536, 456}));  // 45 % of the height, square
    effect.SetFontSize(2);
    EXPECT_EQ(effect.GetClockRect(), (RectLTRB{320, 240, 536, 456}));  // the analog size ignores it

    PlaceAt(300, 230);
    effect.SetFrameSize(640, 480, 640, 480);
    EXPECT_EQ(effect.GetClockRect(), (RectLTRB{424, 264, 640, 480}));
    int x = 0, y = 0;
    effect.GetPosition(&x, &y);
    EXPECT_EQ(x, 212);
    EXPECT_EQ(y, 132);

    // Digital with neither date nor time: the skin alone, sized from the empty text's extent
    // (0 x 13) plus 16 x 10.
    effect.SetClockType(0);
    effect.SetFontSize(0);
    effect.SetTimeType(0);
    PlaceAt(160, 120);
    effect.SetFrameSize(640, 480, 640, 480);
    EXPECT_EQ(effect.GetClockRect(), (RectLTRB{320, 240, 320 + int(640 * 0.10f * (16.0f / 23.0f)), 288}));
}

TEST_F(DateTimeEffectTest, ClockIsDrawnIntoItsRectangleOnlyWithASkin) {
    effect.SetClockType(1);
    PlaceAt(100, 100);
    Insert(321, 240);
    ASSERT_TRUE(effect.HasSkin());
    Frame frame = FilledFrame(321, 240, kBlack);
    EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
    const RectLTRB rect = effect.GetClockRect();
    EXPECT_NE(PixelAt(frame, rect.left + rect.width() / 4, rect.top + rect.height() / 2), kBlack);
    EXPECT_EQ(PixelAt(frame, rect.left - 1, rect.top + rect.height() / 2), kBlack);
    EXPECT_EQ(PixelAt(frame, rect.right, rect.top + rect.height() / 2), kBlack);

    effect.SetBackground(8);  // no such skin
    EXPECT_FALSE(effect.HasSkin());
    Frame untouched = FilledFrame(321, 240, kBlack);
    EXPECT_EQ(effect.ProcessFrame(untouched.view()), 0);
    EXPECT_EQ(PixelAt(untouched, rect.left + rect.width() / 4, rect.top + rect.height() / 2), kBlack);
}

TEST_F(DateTimeEffectTest, HourThirteenPointsWhereHourOneDoes) {
    effect.SetClockType(1);
    Insert(320, 240);
    Frame frame = FilledFrame(320, 240, kBlack);
    auto clockAt = [&](int hour) {
        now = Time(hour, 0, 0);
        effect.ProcessFrame(frame.view());
        return effect.GetClockImage();
    };
    const QImage one = clockAt(1);
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(clockAt(13), one);
    EXPECT_NE(clockAt(2), one);
    now.reset();  // the time cannot be read: no hands, no failure
    EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
}

TEST_F(DateTimeEffectTest, DragStopsAtTheEdges) {
    effect.SetClockType(1);
    Insert(320, 240);
    const RectLTRB start = effect.GetClockRect();  // 108 x 108 at the top-left corner
    const FramePoint grab{10, 10};
    EXPECT_EQ(effect.OnMouseMessage(WM_LBUTTONDOWN, &grab, 0), kMouseCapture);
    const FramePoint far{2000, 2000};
    effect.OnMouseMessage(WM_MOUSEMOVE, &far, 0);
    EXPECT_EQ(effect.GetClockRect(), (RectLTRB{320 - start.width(), 240 - start.height(), 320, 240}));
    const FramePoint negative{-50, -50};
    effect.OnMouseMessage(WM_MOUSEMOVE, &negative, 0);
    EXPECT_EQ(effect.GetClockRect(), start);
    const FramePoint middle{110, 70};
    effect.OnMouseMessage(WM_MOUSEMOVE, &middle, 0);
    EXPECT_EQ(effect.OnMouseMessage(WM_LBUTTONUP, &middle, 0), kMouseDone);
    effect.OnMouseMessage(WM_MOUSEMOVE, &far, 0);  // released: no longer follows
    int x = 0, y = 0;
    effect.GetPosition(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 60);

    ScratchProfile profile;
    effect.SavePersistentSettings(&profile);
    CDateTimeEffect reloaded(nullptr, "Date & Time", "Date & Time", "", 0, [this] { return now; });
    reloaded.LoadPersistentSettings(&profile);
    reloaded.SetFrameSize(0, 0, 320, 240);
    reloaded.Start();
    EXPECT_EQ(reloaded.GetClockRect(), effect.GetClockRect());
    EXPECT_EQ(reloaded.GetClockType(), 1);
}

}  // namespace
