// Colour and lens kinds through the loaded library, against the documented arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "tests/glimmet/GlimmetModel.h"
#include "tests/glimmet/LoadedGlimmet.h"

namespace {

// Largest difference between two pictures of the same size.
int MaxDifference(const Pixels& a, const Pixels& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

class GlimmetColorLens : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.InitReady(kWidth, kHeight)); }
    // Small and asymmetric: a centre row and column exist and width differs from height.
    static constexpr int kWidth = 36, kHeight = 22;
    LoadedGlimmet library;
};

TEST_F(GlimmetColorLens, PerPixelKindsMatchTheFormulas) {
    for (int kind : {16, 17, 25}) {
        Pixels frame = NoiseFrame(kWidth, kHeight, kind);
        Pixels expected = frame;
        model::ColorOp(expected.data(), kWidth * kHeight, kind);
        EXPECT_EQ(library.processColor(frame.data(), kind), 1) << kind;
        EXPECT_EQ(frame, expected) << kind;
    }
}

TEST_F(GlimmetColorLens, DocumentedColourExamples) {
    Pixels frame = {1, 2, 4, 0, 0, 0, 255, 255, 255};
    frame.resize(kWidth * kHeight * 3, 0);
    Pixels grey = frame;
    library.processColor(grey.data(), 17);
    EXPECT_EQ(Pixels(grey.begin(), grey.begin() + 3), (Pixels{2, 2, 2}));

    Pixels sepia = frame;
    library.processColor(sepia.data(), 25);
    EXPECT_EQ(Pixels(sepia.begin() + 3, sepia.begin() + 9), (Pixels{0, 0, 42, 205, 243, 255}));

    Pixels twice = frame;
    library.processColor(twice.data(), 16);
    EXPECT_NE(twice, frame);
    library.processColor(twice.data(), 16);
    EXPECT_EQ(twice, frame);
}

// Every one of the 2^24 colours once: the luma steps have no rounding slip anywhere.
TEST(GlimmetColorAllColours, SepiaMatchesTheFormulaForEveryColour) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(4096, 4096));
    Pixels frame = IndexFrame(4096, 4096);
    Pixels expected = frame;
    model::ColorOp(expected.data(), 4096 * 4096, 25);
    library.processColor(frame.data(), 25);
    EXPECT_TRUE(frame == expected);
}

TEST_F(GlimmetColorLens, BlurredKindsMatchTheFormulasWithinOne) {
    for (int kind : {18, 24}) {
        Pixels frame = NoiseFrame(kWidth, kHeight, kind);
        Pixels expected = frame;
        model::BlurredColorKind(expected, kWidth, kHeight, kind);
        EXPECT_EQ(library.processColor(frame.data(), kind), 1) << kind;
        EXPECT_LE(MaxDifference(frame, expected), 1) << kind;
        EXPECT_NE(frame, NoiseFrame(kWidth, kHeight, kind)) << kind;
    }
}

// Large frames are filtered in bands on several threads: the seams must not show.
TEST(GlimmetColorLarge, BlurredAndSmoothedKindsOfALargeFrameMatchTheFormulas) {
    const int width = 640, height = 482;
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(width, height));
    const Pixels original = NoiseFrame(width, height, 3);
    // The box filter sums integers: no rounding for the bands to disturb.
    for (auto [kind, tolerance] : {std::pair{18, 0}, std::pair{24, 1}}) {
        Pixels frame = original, expected = original;
        model::BlurredColorKind(expected, width, height, kind);
        library.processColor(frame.data(), kind);
        EXPECT_LE(MaxDifference(frame, expected), tolerance) << kind;
    }
    Pixels frame = original;
    Pixels expected = model::Gather(original, model::LensSources(width, height, 5));
    model::SmoothUpright(expected, width, height, 3, false);
    library.processLens(frame.data(), 5);
    EXPECT_LE(MaxDifference(frame, expected), 1);
}

// A uniform frame passes both blurs unchanged, so one colour at a time shows the per-pixel
// arithmetic of the blurred kinds exactly, over a grid of colours (sixteen pixels: one
// vector group).
TEST(GlimmetColorUniform, BlurredKindsMatchTheFormulasExactlyOnUniformFrames) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(16, 1));
    std::vector<int> levels;
    for (int level = 0; level < 256; level += 7) levels.push_back(level);
    levels.push_back(255);
    std::vector<std::array<int, 3>> colours;  // R, G, B
    for (int red : levels) {
        for (int green : levels) {
            for (int blue : levels) colours.push_back({red, green, blue});
        }
    }
    // Where Alien's bright-pass flips: luma sums 299 R + 587 G + 114 B of 123744 and 123745.
    colours.insert(colours.end(), {{2, 196, 71}, {3, 165, 228}, {0, 191, 102}, {7, 202, 27}});
    int mismatches = 0;
    for (int kind : {18, 24}) {
        for (const auto& [red, green, blue] : colours) {
            Pixels frame;
            for (int i = 0; i < 16; ++i) frame.insert(frame.end(), {uint8_t(blue), uint8_t(green), uint8_t(red)});
            Pixels expected = frame;
            model::BlurredColorKind(expected, 16, 1, kind);
            library.processColor(frame.data(), kind);
            if (frame != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "kind " << kind << " colour " << red << "," << green << "," << blue;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(GlimmetColorLens, UnknownKindsAreRefusedAndChangeNothing) {
    const Pixels original = NoiseFrame(kWidth, kHeight);
    for (int kind : {0, 15, 19, 20, 21, 22, 23, 26, -1}) {
        Pixels frame = original;
        EXPECT_EQ(library.processColor(frame.data(), kind), -1) << kind;
        EXPECT_EQ(frame, original);
    }
    for (int kind : {0, 8, -1}) {
        Pixels frame = original;
        EXPECT_EQ(library.processLens(frame.data(), kind), -1) << kind;
        EXPECT_EQ(frame, original);
    }
}

TEST_F(GlimmetColorLens, DistortionKindsMatchTheirMapsAndSmoothing) {
    const Pixels original = NoiseFrame(kWidth, kHeight);
    for (int kind = 3; kind <= 7; ++kind) {
        Pixels expected = model::Gather(original, model::LensSources(kWidth, kHeight, kind));
        model::SmoothUpright(expected, kWidth, kHeight, 3, false);
        Pixels frame = original;
        EXPECT_EQ(library.processLens(frame.data(), kind), 1) << kind;
        EXPECT_LE(MaxDifference(frame, expected), 1) << kind;
    }
}

TEST_F(GlimmetColorLens, TablesAreRebuiltOnEveryChangeOfKindAndSize) {
    const Pixels original = NoiseFrame(kWidth, kHeight);
    Pixels first = original, mirrored = original, again = original;
    library.processLens(first.data(), 3);
    library.processLens(mirrored.data(), 2);
    library.processLens(again.data(), 3);
    EXPECT_EQ(again, first);

    // After an init with another size the next lens call works at that size.
    const int width = 20, height = 14;
    ASSERT_TRUE(library.InitReady(width, height));
    Pixels small = NoiseFrame(width, height);
    Pixels expected = model::Gather(small, model::LensSources(width, height, 3));
    model::SmoothUpright(expected, width, height, 3, false);
    library.processLens(small.data(), 3);
    EXPECT_LE(MaxDifference(small, expected), 1);
}

TEST(GlimmetLens, MirrorCopiesTheLeftHalfOntoTheRight) {
    for (int width : {320, 7}) {
        LoadedGlimmet library;
        ASSERT_TRUE(library.InitReady(width, 3));
        Pixels frame = IndexFrame(width, 3);
        ASSERT_EQ(library.processLens(frame.data(), 2), 1);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
                // Left to right in place: with an odd width the column after the middle
                // reads the middle column after it was overwritten, and so keeps itself.
                int source = x < width / 2 ? x : width - x;
                if (width % 2 == 1 && x == width / 2 + 1) source = x;
                EXPECT_EQ(PixelIndex(&frame[(y * width + x) * 3]), y * width + source) << width << " " << x;
            }
        }
    }
}

// The swirl stays inside its square and inscribed circle and turns pixels about the
// centre; a frame narrower than high gets a square as wide as the frame.
TEST(GlimmetLens, WarpTurnsTheCentredSquare) {
    for (auto [width, height] : {std::pair{320, 240}, std::pair{30, 50}, std::pair{41, 41}}) {
        LoadedGlimmet library;
        ASSERT_TRUE(library.InitReady(width, height));
        Pixels frame = IndexFrame(width, height);
        ASSERT_EQ(library.processLens(frame.data(), 1), 1);
        std::vector<int> expected = model::WarpSources(width, height);
        int moved = 0;
        for (int i = 0; i < width * height; ++i) {
            int source = PixelIndex(&frame[i * 3]);
            ASSERT_GE(source, 0);
            ASSERT_LT(source, width * height);
            // With an odd side the documented table may point one pixel past the square.
            if (std::min(width, height) % 2 == 0) {
                EXPECT_EQ(source, expected[i]) << width << "x" << height << " pixel " << i;
            }
            moved += source != i;
        }
        int n = std::min(width, height);
        EXPECT_GT(moved, n * n / 10);
        int centre = ((height - n) / 2 + n / 2) * width + (width - n) / 2 + n / 2;
        EXPECT_EQ(PixelIndex(&frame[centre * 3]), centre);
        EXPECT_EQ(PixelIndex(&frame[0]), 0);
    }
}

TEST(GlimmetLens, WarpOfAWideFrameChangesOnlyTheCircleOfTheSquare) {
    LoadedGlimmet library;
    ASSERT_TRUE(library.InitReady(320, 240));
    Pixels frame = IndexFrame(320, 240);
    library.processLens(frame.data(), 1);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            double a = y / 240.0 - 0.5, b = (x - 40) / 240.0 - 0.5;
            bool inCircle = x >= 40 && x < 280 && a * a + b * b < 0.25;
            if (!inCircle) {
                EXPECT_EQ(PixelIndex(&frame[(y * 320 + x) * 3]), y * 320 + x);
            }
        }
    }
}

}  // namespace
