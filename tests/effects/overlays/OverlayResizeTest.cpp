// A scene of overlays (a picture object, text, a digital clock) composed at 320 x 240 and
// again after a client has made the output 1280 x 720: every overlay keeps its place and its
// proportions relative to the frame, as the preview showed them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "effects/DateTimeEffect.h"
#include "effects/ObjectEffect.h"
#include "effects/PZFPackageFile.h"
#include "effects/TextEffect.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/overlays/OverlayTestSupport.h"

using namespace overlaytest;

namespace {

const Bgr kBlack{0, 0, 0};

// The rectangle of the pixels the overlay changed on a black frame.
RectLTRB DrawnBox(CBaseVideoEffect& effect, int width, int height) {
    Frame frame = FilledFrame(width, height, kBlack);
    effect.ProcessFrame(frame.view());
    RectLTRB box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (PixelAt(frame, x, y) != kBlack) {
                box.left = std::min(box.left, x), box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

std::string Describe(const RectLTRB& box) {
    return std::to_string(box.left) + "," + std::to_string(box.top) + " " + std::to_string(box.width()) + "x" +
           std::to_string(box.height());
}

class OverlayResizeTest : public ::testing::Test {
protected:
    static constexpr int kSmallWidth = 320, kSmallHeight = 240, kClientWidth = 1280, kClientHeight = 720;

    // An object of a solid red 80 x 60 picture at (100, 100) of its reference frame.
    std::unique_ptr<CBaseVideoEffect> MakeObject() {
        const std::string source = folder.file("red.png");
        WritePicture(source, 80, 60, Qt::red);
        { CObjectEffect maker(source, "Mine"); }
        const std::string path = folder.file("red.pzf");
        TakeNewPackage(path);
        CPZFPackageFile package(path);
        package.SetEffectWords((uint32_t(100) << 16) | uint32_t(100), 0);
        EXPECT_TRUE(package.SaveHeader());
        return std::make_unique<CObjectEffect>(nullptr, "Objects", "object", "", 0, path, 1);
    }
    std::unique_ptr<CBaseVideoEffect> MakeText() {
        auto text = std::make_unique<CTextEffect>(nullptr, "Text over video", "Text over video", "", 0);
        const int32_t drawRect[4] = {60, 150, 0, 0};
        profile.SetBinary("TextEffect", "DrawRect", drawRect, sizeof drawRect);
        text->LoadPersistentSettings(&profile);
        text->SetText("Pelzora live");
        text->SetBackgroundColor(0x0000FF);
        text->SetBackgroundTransparency(0.0f);
        text->SetTextTransparency(0.0f);
        return text;
    }
    std::unique_ptr<CBaseVideoEffect> MakeClock() {
        auto clock = std::make_unique<CDateTimeEffect>(nullptr, "Date & Time", "Date & Time", "", 0, [] {
            std::tm time{};
            time.tm_year = 126, time.tm_mon = 2, time.tm_mday = 4, time.tm_hour = 13, time.tm_min = 5;
            return std::optional<std::tm>(time);
        });
        const int32_t position[4] = {150, 20, 0, 0};
        profile.SetBinary("DateTimeEffect", "Position", position, sizeof position);
        clock->LoadPersistentSettings(&profile);
        clock->SetClockType(0);
        clock->SetDateType(0);
        clock->SetTimeType(2);
        clock->SetFontSize(2);
        clock->SetBackground(0);
        return clock;
    }

    testsupport::TempFolder folder;
    ScratchProfile profile;
};

TEST_F(OverlayResizeTest, OverlaysKeepPlaceAndProportionsWhenAClientChangesTheOutputSize) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CBaseVideoEffect>()> make;
        double sizeTolerance;
    };
    // The text's font is scaled by the one factor exactly (its margins too), but a font's
    // hinted line height and advances at 72 pixels are not three times those at 24 to the
    // pixel: its box may differ by a few per cent more.
    const Case cases[] = {{"object", [this] { return MakeObject(); }, 0.02},
                          {"text", [this] { return MakeText(); }, 0.07},
                          {"clock", [this] { return MakeClock(); }, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBaseVideoEffect> effect = c.make();
        ASSERT_EQ(effect->SetFrameSize(0, 0, kSmallWidth, kSmallHeight), 1);
        ASSERT_EQ(effect->Start(), 1);
        const RectLTRB small = DrawnBox(*effect, kSmallWidth, kSmallHeight);
        ASSERT_GT(small.width(), 20) << Describe(small);
        ASSERT_GT(small.height(), 20) << Describe(small);
        // As the processor's stack resizes its effects when a client connects.
        ASSERT_EQ(effect->SetFrameSize(kSmallWidth, kSmallHeight, kClientWidth, kClientHeight), 1);
        const RectLTRB large = DrawnBox(*effect, kClientWidth, kClientHeight);
        SCOPED_TRACE(Describe(small) + " at 320x240, " + Describe(large) + " at 1280x720");
        EXPECT_NEAR(double(large.left) / kClientWidth, double(small.left) / kSmallWidth, 0.02) << "place";
        EXPECT_NEAR(double(large.top) / kClientHeight, double(small.top) / kSmallHeight, 0.02) << "place";
        const double smallHeight = double(small.height()) / kSmallHeight;
        EXPECT_NEAR(double(large.height()) / kClientHeight / smallHeight, 1.0, c.sizeTolerance) << "size";
        const double smallShape = double(small.width()) / small.height();
        EXPECT_NEAR(double(large.width()) / large.height() / smallShape, 1.0, c.sizeTolerance) << "proportions";
    }
}

}  // namespace
