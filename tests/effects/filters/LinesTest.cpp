// The eight line filters and "Gray Lines": flat frames, the wrap of the gradient's low byte,
// colours by kind, Canny kinds by their properties, sizes, and the grey lines' pixel rules.
#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "effects/LinesEffect.h"
#include "effects/NewLinesEffect.h"
#include "effects/Yuv420.h"

using namespace filtertest;

namespace {

// A vertical step: grey `left` in columns below `column`, grey `right` from it on.
Frame Step(int width, int height, int column, uint8_t left, uint8_t right) {
    return MakeFrame(width, height, [&](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = x < column ? left : right; });
}

std::array<uint8_t, 3> At(const Frame& frame, int x, int row) {
    const uint8_t* p = frame.view().pixel(x, row);
    return {p[0], p[1], p[2]};
}

using Bgr = std::array<uint8_t, 3>;

TEST(Lines, FlatFramesByKind) {
    for (int kind = 1; kind <= 8; ++kind) {
        CLinesEffect effect(nullptr, "Lines", "Lines", "", 0, kind);
        ASSERT_EQ(Insert(effect, 10, 6), 1);
        Frame frame = Uniform(10, 6, 90, 140, 30);
        EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
        const uint8_t ground = kind == 1 || kind == 5 ? 255 : 0;
        EXPECT_TRUE(SamePixels(frame, Uniform(10, 6, ground, ground, ground))) << kind;
    }
}

TEST(Lines, GradientLowByteWrapsAt256) {
    // m = int(0.8 × (|dx| + |dy|)); its low byte against 60.
    struct Case {
        int sum;
        uint8_t edge;
    } cases[] = {{74, 0}, {75, 255}, {320, 0}, {394, 0}, {400, 255}, {1000, 0}, {8160, 255}};
    for (const Case& c : cases) EXPECT_EQ(CLinesEffect::GradientEdge(c.sum, 0), c.edge) << c.sum;
    for (int sum = 0; sum <= 8 * 255 * 4; ++sum) {  // every sum a 3 x 3 Sobel of bytes can give
        const int m = int(0.8 * double(sum));
        ASSERT_EQ(CLinesEffect::GradientEdge(sum, 0), (m & 0xFF) >= 60 ? 255 : 0) << sum;
    }
    for (int sum = 320; sum <= 394; ++sum) EXPECT_EQ(CLinesEffect::GradientEdge(sum / 2, -(sum - sum / 2)), 0) << sum;
    // Through the filter: a step of d gives |dx| = 4d at the step. 20 → m 64: a line;
    // 80 → m 256: none; 100 → m 320: a line again.
    const std::pair<int, bool> steps[] = {{20, true}, {80, false}, {100, true}};
    for (auto [step, line] : steps) {
        CLinesEffect effect(nullptr, "Lines", "Black Gradient", "", 0, CLinesEffect::kBlackGradient);
        ASSERT_EQ(Insert(effect, 12, 5), 1);
        Frame frame = Step(12, 5, 6, 50, uint8_t(50 + step));
        effect.ProcessFrame(frame.view());
        EXPECT_EQ(At(frame, 6, 2), (line ? Bgr{0, 0, 0} : Bgr{255, 255, 255})) << step;
        EXPECT_EQ(At(frame, 2, 2), (Bgr{255, 255, 255})) << step;
    }
}

TEST(Lines, InkByKind) {
    const Bgr ink[] = {{0, 0, 0}, {255, 255, 255}, {0, 255, 0}, {0, 0, 255}};
    for (int kind = 1; kind <= 8; ++kind) {
        CLinesEffect effect(nullptr, "Lines", "Lines", "", 0, kind);
        ASSERT_EQ(Insert(effect, 24, 16), 1);
        Frame frame = MakeFrame(24, 16, [](int x, int row, uint8_t* p) {
            p[0] = p[1] = p[2] = x >= 8 && x < 16 && row >= 5 && row < 11 ? 240 : 10;
        });
        effect.ProcessFrame(frame.view());
        const Bgr ground = kind == 1 || kind == 5 ? Bgr{255, 255, 255} : Bgr{0, 0, 0};
        int lines = 0;
        for (int row = 0; row < 16; ++row) {
            for (int x = 0; x < 24; ++x) {
                const Bgr pixel = At(frame, x, row);
                if (pixel == ground) continue;
                EXPECT_EQ(pixel, ink[(kind - 1) % 4]) << kind;
                // Lines lie along the square's border, never far inside or outside it.
                EXPECT_TRUE(x >= 6 && x <= 17 && row >= 3 && row <= 12) << kind << " at " << x << "," << row;
                ++lines;
            }
        }
        EXPECT_GT(lines, 12) << kind;
        EXPECT_TRUE(PaddingIntact(frame));
    }
}

TEST(Lines, SizesThatAreRefusedOrKept) {
    CLinesEffect effect(nullptr, "Lines", "White Contours", "", 0, CLinesEffect::kWhiteContours);
    Frame before = Picture(16, 8);
    Frame frame = before.clone();
    effect.ProcessFrame(frame.view());  // no images yet
    EXPECT_TRUE(SamePixels(frame, before));
    ASSERT_EQ(Insert(effect, 16, 8), 1);
    EXPECT_EQ(effect.SetFrameSize(16, 8, 0, 8), 0);
    EXPECT_EQ(effect.SetFrameSize(16, 8, 16, 0), 0);
    EXPECT_EQ(effect.SetFrameSize(16, 8, 0, 0), 1);
    Frame other = Picture(12, 8);
    const Frame otherBefore = other.clone();
    effect.ProcessFrame(other.view());
    EXPECT_TRUE(SamePixels(other, otherBefore));
    effect.ProcessFrame(frame.view());  // the images of 16 x 8 are still there
    EXPECT_FALSE(SamePixels(frame, before));
    effect.Stop();
    frame = before.clone();
    effect.ProcessFrame(frame.view());
    EXPECT_TRUE(SamePixels(frame, before));
}

uint8_t GreyOf(int y) { return uint8_t(std::clamp((74 * (y - 16)) >> 6, 0, 255)); }

TEST(GrayLines, FlatFrameAndOneBrightPixel) {
    CNewLinesEffect effect(nullptr, "Lines", "Gray Lines", "", 0);
    ASSERT_EQ(Insert(effect, 9, 7), 1);
    Frame flat = Uniform(9, 7, 30, 200, 90);
    effect.ProcessFrame(flat.view());
    EXPECT_TRUE(SamePixels(flat, Uniform(9, 7, 129, 129, 129)));
    // Grey 64 has Y 70, grey 123 has Y 120: one pixel 50 brighter than its eight neighbours.
    ASSERT_EQ(LumaOf(64, 64, 64), 70);
    ASSERT_EQ(LumaOf(123, 123, 123), 120);
    Frame frame = MakeFrame(9, 7, [](int x, int row, uint8_t* p) { p[0] = p[1] = p[2] = x == 4 && row == 3 ? 123 : 64; });
    effect.ProcessFrame(frame.view());
    for (int row = 0; row < 7; ++row) {
        for (int x = 0; x < 9; ++x) {
            uint8_t expected = 129;
            if (x == 4 && row == 3) expected = 0;                                 // 128 − 8 × 50 < 0
            else if (std::abs(x - 4) <= 1 && std::abs(row - 3) <= 1) expected = GreyOf(78);  // 128 − 50
            EXPECT_EQ(At(frame, x, row), (Bgr{expected, expected, expected})) << x << "," << row;
        }
    }
    // Differences of 10 or less draw nothing.
    Frame faint = MakeFrame(9, 7, [](int x, int, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(64 + x * 11 / 10); });
    effect.ProcessFrame(faint.view());
    EXPECT_TRUE(SamePixels(faint, Uniform(9, 7, 129, 129, 129)));
}

TEST(GrayLines, OddSizesKeepTheirBorderGrey) {
    CNewLinesEffect effect(nullptr, "Lines", "Gray Lines", "", 0);
    ASSERT_EQ(Insert(effect, 7, 5), 1);
    Frame frame = Picture(7, 5, 4);
    effect.ProcessFrame(frame.view());
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(At(frame, x, 0), (Bgr{129, 129, 129}));
        EXPECT_EQ(At(frame, x, 4), (Bgr{129, 129, 129}));
    }
    for (int row = 0; row < 5; ++row) EXPECT_EQ(At(frame, 6, row), (Bgr{129, 129, 129}));
    EXPECT_TRUE(PaddingIntact(frame));
}

}  // namespace
