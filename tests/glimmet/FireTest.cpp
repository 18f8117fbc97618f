// The fire routine through the loaded library, against the documented arithmetic.
#include <gtest/gtest.h>

#include "tests/glimmet/GlimmetModel.h"
#include "tests/glimmet/LoadedGlimmet.h"

namespace {

TEST(GlimmetFire, FirstCallRunsAheadThenEachCallOneStep) {
    const int width = 64, height = 48;
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(width, height));
    model::Fire fire(width, height);
    for (int i = 0; i < 100; ++i) fire.Step();

    Pixels frame = NoiseFrame(width, height), expected = frame;
    for (uint8_t& byte : frame) byte /= 4;  // dark enough for the flames to show
    expected = frame;
    ASSERT_EQ(library.processFire(frame.data()), 1);
    fire.Render(expected);
    EXPECT_EQ(frame, expected);
    EXPECT_NE(frame, [&] { Pixels dark = NoiseFrame(width, height); for (uint8_t& b : dark) b /= 4; return dark; }());

    ASSERT_EQ(library.processFire(frame.data()), 1);
    fire.Render(expected);
    EXPECT_EQ(frame, expected);
}

TEST(GlimmetFire, PaletteRunsFromBlackThroughRedAndOrangeToWhite) {
    model::Fire fire(8, 8);
    auto rgb = [&](int entry) {
        uint32_t c = fire.palette[entry];
        return std::array<int, 3>{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    };
    for (int p = 0; p < 25; ++p) EXPECT_EQ(fire.palette[p], 0u) << p;
    for (int p = 25; p < 85; ++p) EXPECT_EQ(rgb(p)[1] + rgb(p)[2], 0) << p;
    EXPECT_GT(rgb(84)[0], 240);
    for (int p = 85; p < 170; ++p) EXPECT_EQ(rgb(p)[0], 255) << p;
    // Steps of a ramp longer than 85 that land on one entry leave the last of them there.
    EXPECT_EQ(rgb(85), (std::array<int, 3>{255, 2, 0}));
    EXPECT_EQ(rgb(170), (std::array<int, 3>{255, 205, 2}));
    EXPECT_GT(rgb(254)[2], 250);
    EXPECT_EQ(fire.palette[255], 0u);
}

TEST(GlimmetFire, NarrowOrLowFramesAreLeftAlone) {
    for (auto [width, height] : {std::pair{4, 40}, std::pair{40, 3}}) {
        LoadedGlimmet library;
        ASSERT_TRUE(library.InitReady(width, height));
        Pixels frame(width * height * 3, 0);
        EXPECT_EQ(library.processFire(frame.data()), 1);
        EXPECT_EQ(frame, Pixels(width * height * 3, 0)) << width << "x" << height;
    }
}

TEST(GlimmetFire, BrightPixelsStayAndDarkOnesRiseToSixtyPercent) {
    const int width = 64, height = 48;
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(width, height));
    Pixels black(width * height * 3, 0), bright(width * height * 3, 200);
    library.processFire(black.data());
    EXPECT_TRUE(std::any_of(black.begin(), black.end(), [](uint8_t b) { return b > 0; }));
    EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](uint8_t b) { return b <= 153; }));
    // Rows nearest the fed edge are never drawn.
    EXPECT_TRUE(std::all_of(black.end() - width * 9, black.end(), [](uint8_t b) { return b == 0; }));
    library.processFire(bright.data());
    EXPECT_EQ(bright, Pixels(width * height * 3, 200));
}

}  // namespace
