// The thermal, night-vision and old-film filters: palette lookups with the colour bias, the
// refusal of foreign frames, the tint and contrast tables, jitter and dust from known draws of
// the generator, and missing data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FilterTestSupport.h"
#include "platform/Rand.h"
#include "effects/HeatVisionEffect.h"
#include "effects/NightVisionEffect.h"
#include "effects/OldMovieEffect.h"
#include "effects/Yuv420.h"

using namespace filtertest;

namespace {

using Bgr = std::array<uint8_t, 3>;

std::vector<uint8_t> ReadData(const std::string& relative) {
    std::ifstream file(DataFolder() + relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

Bgr Entry(const std::vector<uint8_t>& palette, int index) {
    return {palette[size_t(index) * 4], palette[size_t(index) * 4 + 1], palette[size_t(index) * 4 + 2]};
}

Bgr At(const Frame& frame, int x, int row) {
    const uint8_t* p = frame.view().pixel(x, row);
    return {p[0], p[1], p[2]};
}

TEST(PaletteVision, PalettesKeepTheGivenRows) {
    const auto thermal = ReadData(CHeatVisionEffect::kPaletteFile);
    const auto night = ReadData(CNightVisionEffect::kPaletteFile);
    ASSERT_EQ(thermal.size(), 1024u);
    ASSERT_EQ(night.size(), 1024u);
    EXPECT_EQ(Entry(thermal, 255), (Bgr{0x0F, 0xFF, 0x00}));
    EXPECT_EQ(Entry(thermal, 254), (Bgr{0x0E, 0xF9, 0xF6}));
    EXPECT_EQ(Entry(thermal, 128), (Bgr{0x69, 0x38, 0x23}));
    EXPECT_EQ(Entry(night, 255), (Bgr{0x26, 0xB3, 0x00}));
    EXPECT_EQ(Entry(night, 16), (Bgr{0x03, 0x0B, 0x03}));
    EXPECT_EQ(Entry(night, 8), (Bgr{0x01, 0x05, 0x01}));  // between two given rows
}

TEST(PaletteVision, IndexFromLumaAndBias) {
    const struct Case {
        int b, g, r, index;
    } cases[] = {
        {100, 100, 100, LumaOf(100, 100, 100)},  // grey: no bias
        {255, 0, 0, 255},                         // blue the strict maximum: +255, clamped
        {0, 0, 255, 0},                           // red over blue: −2550
        {120, 100, 80, LumaOf(120, 100, 80) + 40},
        {90, 120, 80, LumaOf(90, 120, 80)},     // G ≥ B ≥ R: no bias
        {100, 150, 100, LumaOf(100, 150, 100)},       // B = R < G
        {80, 150, 100, std::max(0, LumaOf(80, 150, 100) - 200)},
    };
    for (const Case& c : cases) EXPECT_EQ(CPaletteVisionEffect::PaletteIndex(c.b, c.g, c.r), c.index) << c.b << "," << c.g << "," << c.r;
}

TEST(PaletteVision, FramesThroughThePalettes) {
    const auto thermalPalette = ReadData(CHeatVisionEffect::kPaletteFile);
    CHeatVisionEffect thermal(nullptr, "Color", "Thermal Vision", "", 0, DataFolder());
    ASSERT_EQ(Insert(thermal, 7, 3), 1);  // odd sizes: the last row and column too
    Frame frame = MakeFrame(7, 3, [](int x, int row, uint8_t* p) {
        if (x == 0) p[0] = 255, p[1] = 0, p[2] = 0;
        else if (x == 1) p[0] = 0, p[1] = 0, p[2] = 255;
        else p[0] = p[1] = p[2] = uint8_t(x * 30 + row * 7);
    });
    const Frame source = frame.clone();
    EXPECT_EQ(thermal.ProcessFrame(frame.view()), 1);
    EXPECT_EQ(At(frame, 0, 1), (Bgr{0x0F, 0xFF, 0x00}));  // pure blue shows green
    EXPECT_EQ(At(frame, 1, 2), (Bgr{0, 0, 0}));            // pure red shows black
    for (int row = 0; row < 3; ++row)
        for (int x = 2; x < 7; ++x) {
            const int grey = source.view().pixel(x, row)[0];
            EXPECT_EQ(At(frame, x, row), Entry(thermalPalette, ((54 * grey + 32) >> 6) + 16)) << x << "," << row;
        }
    EXPECT_TRUE(PaddingIntact(frame));

    CNightVisionEffect night(nullptr, "Color", "Night Vision", "", 0, DataFolder());
    ASSERT_EQ(Insert(night, 8, 4), 1);
    Frame grey = Uniform(8, 4, 128, 128, 128);
    EXPECT_EQ(night.ProcessFrame(grey.view()), 1);
    EXPECT_EQ(At(grey, 3, 3), Entry(ReadData(CNightVisionEffect::kPaletteFile), LumaOf(128, 128, 128)));
    // A frame that is not of the effect's size is refused and left as it was.
    Frame other = Picture(8, 3);
    const Frame before = other.clone();
    EXPECT_EQ(night.ProcessFrame(other.view()), 0);
    EXPECT_TRUE(SamePixels(other, before));
}

TEST(OldMovie, ContrastAndTint) {
    EXPECT_EQ(COldMovieEffect::BrightnessContrast(0), 51);
    EXPECT_EQ(COldMovieEffect::BrightnessContrast(255), 179);
    EXPECT_EQ(COldMovieEffect::Tint(0, 115), 129);
    EXPECT_EQ(COldMovieEffect::Tint(1, 115), 115);
    EXPECT_EQ(COldMovieEffect::Tint(2, 115), 80);
    for (int x = 0; x < 256; ++x) EXPECT_EQ(COldMovieEffect::Tint(1, x), x) << x;  // no shadows on green
}

// The film grey of a pixel: lightness, brightness and contrast, tint.
Bgr Film(const uint8_t* p) {
    const int g = (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2;
    const int v = COldMovieEffect::BrightnessContrast(g);
    return {COldMovieEffect::Tint(0, v), COldMovieEffect::Tint(1, v), COldMovieEffect::Tint(2, v)};
}

TEST(OldMovie, JitterFollowsTheGenerator) {
    // Frames of 16 pixels or less get no dust: each frame draws only its jitter.
    for (int height : {12, 2, 1}) {
        COldMovieEffect effect(nullptr, "Color", "Old Movie", "", 0, DataFolder());
        ASSERT_EQ(Insert(effect, 6, height), 1);
        Rand expected;  // the effect's generator is never seeded
        for (int frameIndex = 0; frameIndex < 12; ++frameIndex) {
            const int shift = expected() % 5 - 2;
            const Frame source = MakeFrame(6, height, [&](int x, int row, uint8_t* p) {
                p[0] = uint8_t(row * 20 + x), p[1] = uint8_t(row * 9), p[2] = uint8_t(200 - row * 5);
            });
            Frame frame = source.clone();
            effect.ProcessFrame(frame.view());
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < 6; ++x)
                    ASSERT_EQ(At(frame, x, row), Film(source.view().pixel(x, std::clamp(row - shift, 0, height - 1))))
                        << "shift " << shift << " row " << row << " height " << height;
            EXPECT_TRUE(PaddingIntact(frame));
        }
    }
}

TEST(OldMovie, DustFromTheAtlas) {
    const auto atlas = ReadData(COldMovieEffect::kAtlasFile);
    ASSERT_EQ(atlas.size(), 128u * 128u);
    const int w = 41, h = 30;
    COldMovieEffect effect(nullptr, "Color", "Old Movie", "", 0, DataFolder());
    ASSERT_EQ(Insert(effect, w, h), 1);
    Rand expected;
    for (int frameIndex = 0; frameIndex < 6; ++frameIndex) {
        Frame frame = Uniform(w, h, 200, 200, 200);
        effect.ProcessFrame(frame.view());
        expected();  // the jitter (a uniform picture does not show it)
        Frame reference = Uniform(w, h, 0, 0, 0);
        const uint8_t white[3] = {200, 200, 200};
        const Bgr film = Film(white);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) std::copy(film.begin(), film.end(), reference.view().pixel(x, row));
        const int sprites = expected() % 5 + 1;
        for (int s = 0; s < sprites; ++s) {
            const int x = expected() % (w - 16), y = expected() % (h - 16);
            const int column = expected() % 8, tileRow = expected() % 8;
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j) {
                    uint8_t* p = reference.view().pixel(x + j, y + i);
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * atlas[size_t((tileRow * 16 + i) * 128 + column * 16 + j)] / 255);
                }
        }
        ASSERT_TRUE(SamePixels(frame, reference)) << frameIndex;
    }
}

TEST(FilterData, MissingOrShortTablesRefuseStart) {
    testsupport::TempFolder empty;
    const std::string folder = empty.path() + "/";
    CHeatVisionEffect thermal(nullptr, "Color", "Thermal Vision", "", 0, folder);
    CNightVisionEffect night(nullptr, "Color", "Night Vision", "", 0, folder);
    COldMovieEffect film(nullptr, "Color", "Old Movie", "", 0, folder);
    for (CBaseVideoEffect* effect : std::initializer_list<CBaseVideoEffect*>{&thermal, &night, &film}) {
        EXPECT_EQ(effect->SetFrameSize(0, 0, 32, 24), 1);
        EXPECT_EQ(effect->Start(), 0) << effect->GetName();
        Frame frame = Picture(32, 24);
        const Frame before = frame.clone();
        effect->ProcessFrame(frame.view());
        EXPECT_TRUE(SamePixels(frame, before)) << effect->GetName();
    }
    std::filesystem::create_directories(folder + "effect_data/color");
    testsupport::WriteFile(folder + CHeatVisionEffect::kPaletteFile, std::string(1023, '\x7f'));
    EXPECT_EQ(thermal.Start(), 0);
    testsupport::WriteFile(folder + CHeatVisionEffect::kPaletteFile, std::string(1024, '\x7f'));
    EXPECT_EQ(thermal.Start(), 1);
}

}  // namespace
