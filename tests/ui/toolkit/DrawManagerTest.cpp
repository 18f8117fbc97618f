// The drawing manager against pixels computed from its formulas.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <vector>

#include "platform/Rand.h"
#include "ui/toolkit/CPPDrawManager.h"
#include "ui/toolkit/Icon.h"
#include "platform/paint/MemoryDc.h"

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kMagenta = 0xFF00FF;
using DM = CPPDrawManager;

QImage Solid(int width, int height, uint32_t pixel, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(pixel);
    return image;
}

// --- backgrounds

// The colour of the band covering pixel p (0-based along a length), from the band formula.
COLORREF BandColour(int p, int length, COLORREF from, COLORREF to) {
    for (int i = 0; i < 64; ++i) {
        if ((i * length) >> 6 <= p && p < ((i + 1) * length) >> 6) {
            auto channel = [&](int shift) { return ((((from >> shift) & 0xFF) * (64 - i) + ((to >> shift) & 0xFF) * i) >> 6); };
            return COLORREF(channel(0) | (channel(8) << 8) | (channel(16) << 16));
        }
    }
    return CLR_INVALID;
}

TEST(DrawManagerTest, HorizontalGradientOfTheBandsExample) {
    MemoryDc dc(100, 4);
    DM manager;
    manager.PaintBackground(dc, DM::EFFECT_HGRADIENT, Rect(0, 0, 100, 4), kBlack, kBlack, kWhite);
    EXPECT_EQ(dc.GetPixel(0, 2), kBlack);
    EXPECT_EQ(dc.GetPixel(50, 3), 0x7F7F7Fu);
    for (int x = 0; x < 100; ++x) ASSERT_EQ(dc.GetPixel(x, 1), BandColour(x, 100, kBlack, kWhite)) << x;
}

TEST(DrawManagerTest, EachGradientFollowsTheBandFormula) {
    const COLORREF colour = RGB(200, 10, 40);
    const COLORREF middle = RGB(5, 250, 128);
    const COLORREF end = RGB(30, 60, 240);
    const Rect rect(3, 2, 3 + 90, 2 + 70);
    struct Case {
        int effect;
        std::function<COLORREF(int x, int y)> expected;  // x, y inside the rectangle
    };
    const int w = rect.Width();
    const int h = rect.Height();
    const Case cases[] = {
        {DM::EFFECT_HGRADIENT, [&](int x, int) { return BandColour(x, w, colour, end); }},
        {DM::EFFECT_VGRADIENT, [&](int, int y) { return BandColour(y, h, colour, end); }},
        {DM::EFFECT_HCGRADIENT, [&](int x, int) {
             return x < w / 2 ? BandColour(x, w / 2, colour, end) : BandColour(x - w / 2, w - w / 2, end, colour); }},
        {DM::EFFECT_VCGRADIENT, [&](int, int y) {
             return y < h / 2 ? BandColour(y, h / 2, colour, end) : BandColour(y - h / 2, h - h / 2, end, colour); }},
        {DM::EFFECT_3HGRADIENT, [&](int x, int) {
             return x < w / 2 ? BandColour(x, w / 2, colour, middle) : BandColour(x - w / 2, w - w / 2, middle, end); }},
        {DM::EFFECT_3VGRADIENT, [&](int, int y) {
             return y < h / 2 ? BandColour(y, h / 2, colour, middle) : BandColour(y - h / 2, h - h / 2, middle, end); }},
    };
    for (const Case& c : cases) {
        MemoryDc dc(100, 80);
        DM manager;
        manager.PaintBackground(dc, c.effect, rect, colour, middle, end, 5, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(dc.GetPixel(rect.left + x, rect.top + y), c.expected(x, y)) << c.effect << " at " << x << "," << y;
        EXPECT_EQ(dc.GetPixel(rect.left - 1, rect.top), kBlack);  // nothing outside
        EXPECT_EQ(dc.GetPixel(rect.right, rect.bottom - 1), kBlack);
    }
}

TEST(DrawManagerTest, GradientsAreWholeUnderAClipAndPastTheImagesEdge) {
    struct Case {
        const char* name;
        Rect clip;    // empty: none
        Rect rect;
    };
    const Case cases[] = {
        {"top row clipped away", Rect(0, 2, 64, 8), Rect(0, 0, 64, 8)},
        {"starts above the image", Rect(), Rect(0, -5, 64, 8)},
        {"starts left of the image", Rect(), Rect(-3, 0, 61, 8)},
    };
    for (const Case& c : cases) {
        MemoryDc dc(64, 8);
        if (!c.clip.IsEmpty()) dc.SelectClipRect(c.clip);
        DM().PaintBackground(dc, DM::EFFECT_HGRADIENT, c.rect, kWhite, 0, kBlue);
        for (int y = std::max(0, c.clip.top); y < 8; ++y)
            for (int x = 0; x < 61; ++x)
                ASSERT_EQ(dc.GetPixel(x, y), BandColour(x - c.rect.left, c.rect.Width(), kWhite, kBlue))
                    << c.name << " at " << x << "," << y;
        if (!c.clip.IsEmpty()) {
            EXPECT_EQ(dc.GetPixel(5, 1), kBlack) << c.name;
        }
    }
}

TEST(DrawManagerTest, NarrowGradientsFillOnlyBandsThatCoverAPixelAndOtherEffectsAreSolid) {
    MemoryDc dc(10, 1);
    DM manager;
    manager.PaintBackground(dc, DM::EFFECT_HGRADIENT, Rect(0, 0, 10, 1), kBlack, kBlack, kWhite);
    // Pixel 0 belongs to band 6 (the first band that reaches pixel 1); bands 0-5 are empty.
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255 * 6 >> 6, 255 * 6 >> 6, 255 * 6 >> 6));
    for (int effect : {-1, 0, 16, 1000}) {
        MemoryDc solid(4, 4);
        manager.PaintBackground(solid, effect, Rect(1, 1, 3, 3), kRed, kGreen, kBlue);
        EXPECT_EQ(solid.GetPixel(1, 1), kRed) << effect;
        EXPECT_EQ(solid.GetPixel(2, 2), kRed) << effect;
        EXPECT_EQ(solid.GetPixel(3, 3), kBlack) << effect;
    }
}

// --- textures

int Cube(int a) { return ((a * a * a) / 128) / 128; }

struct TextureInputs {
    int W, H, g;
};

// The palette index at (c, r) (r from the bottom) for each effect, from the formulas, drawing
// from `rand` in the order the pixels are generated: rows from the bottom, columns from the left.
std::vector<uint8_t> ExpectedIndices(int effect, TextureInputs in, Rand& rand) {
    const int W = in.W, H = in.H, g = in.g;
    const int t = 32767 / std::max(2 * g, 1);
    std::vector<uint8_t> v(size_t(W) * H);
    auto N = [&] { return rand() / t - g; };
    auto pass = [&](const std::function<int(int r, int c, int old)>& f) {
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) v[size_t(r) * W + c] = uint8_t(f(r, c, v[size_t(r) * W + c]));
    };
    const int s = (255 - 2 * g) / 2;
    switch (effect) {
        case 7: pass([&](int, int, int) { return rand() / t + 128 - g; }); break;
        case 8: pass([&](int r, int c, int) { return g + s * r / H + s * (W - c) / W + N(); }); break;
        case 9: pass([&](int r, int, int) { return g + (255 - 2 * g) * r / H + N(); }); break;
        case 10: pass([&](int, int c, int) { return g + (255 - 2 * g) * (W - c) / W + N(); }); break;
        case 11: pass([&](int r, int, int) { return Cube(r * 255 / H - 127) * (128 - g) / 128 + 128 + N(); }); break;
        case 12: pass([&](int, int c, int) { return Cube((W - c) * 255 / W - 127) * (128 - g) / 128 + 128 + N(); }); break;
        case 13:
            pass([&](int r, int c, int) {
                int value = (Cube(r * 255 / H - 127) + Cube((W - c) * 255 / W - 127)) * (128 - g) / 128 + 128;
                value = value < g ? g : value > 255 - g ? 255 - g : value;
                return value + N();
            });
            break;
        case 14: {
            pass([&](int r, int, int) { return Cube(r * 255 / H - 127) * (128 - 2 * g) / 128 + 128 + N(); });
            const int w = std::min(W / 6, 16), q = H * H / 4;
            pass([&](int r, int c, int value) {
                const int dy = r - H / 2, dx = c - W / 2, e = W / 2 - w + dy * dy * w / q;
                if (dx > e) value = g + ((W - c) * 128) / w;
                if (dx + e < 0) value = (255 - g) - (c * 128) / w;
                return value;
            });
            pass([&](int, int, int value) { return value + N(); });
            break;
        }
        case 15: {
            auto put = [&](int x, int yFromTop, int value) {
                if (x >= 0 && x < W && yFromTop >= 0 && yFromTop < H) v[size_t(H - yFromTop - 1) * W + x] = uint8_t(value);
            };
            for (int i = 0; i < 200; ++i) {
                const int x = rand() / (32767 / W), y = rand() / (32767 / H);
                const int length = (rand() / (32767 / std::min(W, H))) / 2, value = rand() / (32767 / 40);
                for (int j = 0; j < length; ++j) {
                    if (x - j > 0 && y + j < H) put(x - j, y + j, value);
                    if (x + j < W && y - j > 0) put(W - x + j, y - j, value);
                }
            }
            const int sm = (255 - 2 * g - 40) / 2;
            pass([&](int r, int c, int value) { return value + sm * r / H + sm * (W - c) / W + rand() / t; });
            break;
        }
    }
    return v;
}

TEST(DrawManagerTest, TexturesFollowTheirFormulasWithKnownRandomNumbers) {
    const COLORREF colour = RGB(220, 180, 40), middle = RGB(90, 90, 200), end = RGB(10, 30, 60);
    const TextureInputs sizes[] = {{37, 23, 5}, {64, 48, 0}, {13, 50, 20}};
    for (int effect = DM::EFFECT_NOISE; effect <= DM::EFFECT_METAL; ++effect) {
        for (const TextureInputs& in : sizes) {
            DM manager;
            manager.Random().seed(77);
            MemoryDc dc(in.W + 4, in.H + 4);
            manager.PaintBackground(dc, effect, Rect(2, 3, 2 + in.W, 3 + in.H), colour, middle, end, in.g, 0);
            Rand reference(77);
            const std::vector<uint8_t> indices = ExpectedIndices(effect, in, reference);
            const CCeXDib& dib = manager.TextureDib();
            for (int r = 0; r < in.H; ++r)
                for (int c = 0; c < in.W; ++c)
                    ASSERT_EQ(dc.GetPixel(2 + c, 3 + in.H - 1 - r), dib.GetPaletteEntry(indices[size_t(r) * in.W + c]))
                        << "effect " << effect << " " << in.W << "x" << in.H << " at column " << c << " row " << r;
            EXPECT_EQ(dc.GetPixel(1, 3), kBlack);
        }
    }
}

TEST(DrawManagerTest, TexturePaletteRunsFromEndOverMiddleToColourAndIsTinted) {
    const COLORREF colour = RGB(255, 0, 0), middle = RGB(0, 255, 0), end = RGB(0, 0, 255);
    DM manager;
    MemoryDc dc(8, 8);
    manager.PaintBackground(dc, DM::EFFECT_NOISE, Rect(0, 0, 8, 8), colour, middle, end, 0, 0);
    const CCeXDib& dib = manager.TextureDib();
    EXPECT_EQ(dib.GetPaletteEntry(0), end);
    EXPECT_EQ(dib.GetPaletteEntry(255), colour);
    EXPECT_EQ(dib.GetPaletteEntry(64), RGB(0, 64 * 255 / 128, 64 * 255 / 128));
    EXPECT_EQ(dib.GetPaletteEntry(128), RGB(255 / 128, 127 * 255 / 128, 0));
    // Granularity 0: index 128 everywhere (rand() / 32767 is 0 but for 32767), the colour
    // 1/128 of the way from the middle colour to the colour.
    EXPECT_EQ(dc.GetPixel(3, 3), dib.GetPaletteEntry(128));

    manager.PaintBackground(dc, DM::EFFECT_NOISE, Rect(0, 0, 8, 8), colour, middle, end, 0, 150);  // capped at 100
    EXPECT_EQ(manager.TextureDib().GetPaletteEntry(0), colour);
    manager.PaintBackground(dc, DM::EFFECT_NOISE, Rect(0, 0, 8, 8), colour, middle, end, 0, 50);
    EXPECT_EQ(manager.TextureDib().GetPaletteEntry(0), RGB(127, 0, 127));
}

TEST(DrawManagerTest, TexturesOutsideTheirBoundsPaintNothingAndTinyBumpsDoNotDivideByZero) {
    DM manager;
    MemoryDc dc(6, 6);
    dc.FillSolidRect(Rect(0, 0, 6, 6), kWhite);
    for (int effect = DM::EFFECT_NOISE; effect <= DM::EFFECT_METAL; ++effect) {
        manager.PaintBackground(dc, effect, Rect(0, 0, 0, 5), kRed, kGreen, kBlue, 5, 0);   // empty
        manager.PaintBackground(dc, effect, Rect(0, 0, 40000, 1), kRed, kGreen, kBlue, 5, 0);  // too wide
    }
    EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
    // The hard bump's bevels divide by W / 6 and H * H / 4; a 5 x 1 rectangle has neither.
    manager.PaintBackground(dc, DM::EFFECT_HARDBUMP, Rect(0, 0, 5, 1), kRed, kGreen, kBlue, 5, 0);
    manager.PaintBackground(dc, DM::EFFECT_METAL, Rect(0, 0, 1, 1), kRed, kGreen, kBlue, 5, 0);
}

// --- lines and frames

TEST(DrawManagerTest, LinesWithPenTypesAndDoubleLines) {
    DM manager;
    MemoryDc dc(40, 40);
    manager.PaintLine(dc, 0, 0, 30, 0, kRed, DM::PEN_NULL, 1);
    manager.PaintLine(dc, 0, 0, 30, 0, kRed, DM::PEN_SOLID, 0);
    EXPECT_EQ(dc.GetPixel(5, 0), kBlack);
    manager.PaintLine(dc, 0, 1, 30, 1, kRed, DM::PEN_DOUBLE, 1);  // horizontal: a second line 2 below
    EXPECT_EQ(dc.GetPixel(5, 1), kRed);
    EXPECT_EQ(dc.GetPixel(5, 2), kBlack);
    EXPECT_EQ(dc.GetPixel(5, 3), kRed);
    manager.PaintLine(dc, 10, 10, 10, 30, kGreen, DM::PEN_DOUBLE, 2);  // vertical: one 4 to the right
    EXPECT_EQ(dc.GetPixel(10, 20), kGreen);
    EXPECT_EQ(dc.GetPixel(14, 20), kGreen);
    EXPECT_EQ(dc.GetPixel(12, 20), kBlack);
    manager.PaintLine(dc, 20, 5, 38, 5, kBlue, DM::PEN_DOT, 1);
    EXPECT_EQ(dc.GetPixel(20, 5), kBlue);
    EXPECT_EQ(dc.GetPixel(23, 5), kWhite);  // gaps in the background colour (opaque mode)
    dc.SetBkMode(TRANSPARENT);
    manager.PaintLine(dc, 20, 6, 38, 6, kBlue, DM::PEN_DOT, 1);
    EXPECT_EQ(dc.GetPixel(23, 6), kBlack);
    manager.PaintLine(dc, 20, 8, 38, 8, kBlue, 99, 1);  // unknown types are solid
    EXPECT_EQ(dc.GetPixel(23, 8), kBlue);
}

TEST(DrawManagerTest, FramesTakeTheFirstColourTopLeftAndTheSecondBottomRight) {
    DM manager;
    MemoryDc dc(30, 30);
    manager.PaintFrameLines(dc, Rect(2, 2, 20, 20), kRed, kBlue, DM::PEN_SOLID, 1);
    EXPECT_EQ(dc.GetPixel(2, 10), kRed);   // left
    EXPECT_EQ(dc.GetPixel(10, 2), kRed);   // top
    EXPECT_EQ(dc.GetPixel(20, 10), kBlue); // right, at right - 0
    EXPECT_EQ(dc.GetPixel(10, 20), kBlue); // bottom
    EXPECT_EQ(dc.GetPixel(10, 10), kBlack);

    MemoryDc thick(40, 40);
    manager.PaintFrameLines(thick, Rect(5, 5, 35, 35), kGreen, kGreen, DM::PEN_DOT, 3);
    // A dotted frame of width 3 is drawn 3 pixels wide around x = 5 + 1.
    int widest = 0;
    for (int y = 8; y < 30; ++y) {
        int run = 0;
        for (int x = 3; x < 10; ++x) run += thick.GetPixel(x, y) == kGreen;
        widest = std::max(widest, run);
    }
    EXPECT_EQ(widest, 3);
}

// --- filters

QImage OnePixel(uint32_t pixel, QImage::Format format = QImage::Format_RGB32) { return Solid(1, 1, pixel, format); }

TEST(DrawManagerTest, FiltersChangeEachPixelAsTheFlagsSay) {
    struct Case {
        uint32_t in;
        unsigned flags;
        uint32_t out;  // 0xAARRGGBB
    };
    const Case cases[] = {
        {0xFFFF0000, DM::IMAGE_EFFECT_GRAYEN, 0x004C4C4C},          // pure red: 76
        {0xFF804020, DM::IMAGE_EFFECT_DARKEN, 0x00603018},
        {0xFFF08040, DM::IMAGE_EFFECT_LIGHTEN, 0x00FFA050},         // capped at 255
        {0xFF123456, DM::IMAGE_EFFECT_MONOCHROME, 0x000000FF},      // the colour (blue here)
        {0xFF123456, DM::IMAGE_EFFECT_INVERT, 0x00EDCBA9},
        {0xFFFF0000, DM::IMAGE_EFFECT_GRAYEN | DM::IMAGE_EFFECT_DARKEN, 0x00393939},
    };
    for (const Case& c : cases) {
        DM manager;
        const QImage out = manager.MakeFilteredImage(OnePixel(c.in), 1, 1, c.flags, false, 0, kBlue);
        EXPECT_EQ(out.pixel(0, 0), c.out) << std::hex << c.in << " flags " << c.flags;
        EXPECT_FALSE(manager.HasAlpha());  // an image without alpha channel has alpha 0
    }
}

TEST(DrawManagerTest, MaskColourAlphaAndSizes) {
    DM manager;
    // The mask colour becomes 0 before inversion, so a mask image is white where transparent.
    QImage picture = Solid(2, 1, 0xFFFF00FF);
    picture.setPixel(1, 0, 0xFF00FF00);
    QImage mask = manager.MakeFilteredImage(picture, 2, 1, DM::IMAGE_EFFECT_MASK, true, kMagenta, kWhite);
    EXPECT_EQ(mask.pixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(mask.pixel(1, 0), 0x00000000u);

    // Alpha is set aside and put back; any non-zero alpha sets the flag; a pixel with alpha
    // never equals the mask colour.
    const QImage translucent = OnePixel(0x80FF00FF, QImage::Format_ARGB32);
    const QImage out = manager.MakeFilteredImage(translucent, 1, 1, DM::IMAGE_EFFECT_INVERT, true, kMagenta, 0);
    EXPECT_EQ(out.pixel(0, 0), 0x8000FF00u);
    EXPECT_TRUE(manager.HasAlpha());

    // Copied from the top-left corner without scaling; beyond the bitmap stays 0.
    const QImage larger = manager.MakeFilteredImage(OnePixel(0xFF102030), 2, 2, 0, false, 0, 0);
    EXPECT_EQ(larger.pixel(0, 0), 0x00102030u);
    EXPECT_EQ(larger.pixel(1, 1), 0u);
    EXPECT_TRUE(manager.MakeFilteredImage(QImage(), 2, 2, 0, false, 0, 0).isNull());
}

// --- shadow and blending

TEST(DrawManagerTest, SharpShadowScalesByTheShadowImagesBlue) {
    DM manager;
    MemoryDc dc(4, 1);
    dc.FillSolidRect(Rect(0, 0, 4, 1), RGB(200, 100, 51));
    QImage shadow(3, 1, QImage::Format_RGB32);
    shadow.setPixel(0, 0, 0xFF000080);  // blue 128
    shadow.setPixel(1, 0, 0xFFFFFF00);  // blue 0: black
    shadow.setPixel(2, 0, 0xFF0000FF);  // blue 255: unchanged
    manager.PaintSoftShadow(dc, 1, 0, 3, 1, shadow, false, 0, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(200, 100, 51));
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(200 * 128 / 255, 100 * 128 / 255, 51 * 128 / 255));
    EXPECT_EQ(dc.GetPixel(2, 0), kBlack);
    EXPECT_EQ(dc.GetPixel(3, 0), RGB(200, 100, 51));
}

TEST(DrawManagerTest, BlurredShadowAveragesAWindowOverTheStretchedImage) {
    // A black 1 x 1 shadow image over 32 x 32 with a 7 x 7 window (6 x 6 grows to 7 x 7):
    // stretched to 25 x 25 at (3, 3) inside white, then averaged, outside counting white.
    const int size = 32;
    std::vector<int> blue(size * size, 255);
    for (int y = 3; y < 28; ++y)
        for (int x = 3; x < 28; ++x) blue[y * size + x] = 0;
    const COLORREF background = RGB(250, 120, 33);
    DM manager;
    MemoryDc dc(size + 10, size + 10);
    dc.FillSolidRect(Rect(0, 0, size + 10, size + 10), background);
    manager.PaintSoftShadow(dc, 5, 5, size, size, OnePixel(0xFF000000), true, 6, 6);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int sum = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    sum += (sx < 0 || sy < 0 || sx >= size || sy >= size) ? 255 : blue[sy * size + sx];
                }
            const int area = 49 * 255;
            const COLORREF expected = sum >= area ? background
                                                  : RGB(250 * sum / area, 120 * sum / area, 33 * sum / area);
            ASSERT_EQ(dc.GetPixel(5 + x, 5 + y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(dc.GetPixel(4, 4), background);
}

// A shadow image: white, with random pixels (red and green random too) inside `blob`.
QImage ShadowImage(int width, int height, const Rect& blob, Rand& rand) {
    QImage image = Solid(width, height, 0xFFFFFFFF);
    for (int y = blob.top; y < blob.bottom; ++y)
        for (int x = blob.left; x < blob.right; ++x)
            image.setPixel(x, y, 0xFF000000u | uint32_t(rand() & 0xFF) << 16 | uint32_t(rand() & 0xFF) << 8 |
                                     uint32_t(rand() % 256));
    return image;
}

// The soft shadow's weights straight from the steps: the canvas A, then the window sums from
// a table of prefix sums over A widened by the window (outside A counting as 255). Returns
// sums over `area`.
std::vector<int64_t> ReferenceShadowSums(const QImage& shadow, int w, int h, bool blurred, int bw, int bh,
                                         int64_t* area) {
    std::vector<int> a(size_t(w) * h, blurred ? 255 : 0);
    if (blurred) {
        bw += bw % 2 == 0;
        bh += bh % 2 == 0;
        const int innerW = w - bw, innerH = h - bh;
        for (int y = 0; y < innerH; ++y)
            for (int x = 0; x < innerW; ++x)
                a[size_t(y + bh / 2) * w + x + bw / 2] =
                    int(shadow.pixel(int(int64_t(x) * shadow.width() / innerW), int(int64_t(y) * shadow.height() / innerH)) & 0xFF);
    } else {
        for (int y = 0; y < std::min(h, shadow.height()); ++y)
            for (int x = 0; x < std::min(w, shadow.width()); ++x) a[size_t(y) * w + x] = int(shadow.pixel(x, y) & 0xFF);
        bw = bh = 1;
    }
    *area = int64_t(255) * bw * bh;
    const int hw = bw / 2, hh = bh / 2, pw = w + 2 * hw + 1, ph = h + 2 * hh + 1;
    std::vector<int64_t> prefix(size_t(pw) * ph, 0);  // prefix[Y][X]: the sum above and left of (X, Y)
    for (int y = 1; y < ph; ++y)
        for (int x = 1; x < pw; ++x) {
            const int ax = x - 1 - hw, ay = y - 1 - hh;
            const int value = (ax < 0 || ay < 0 || ax >= w || ay >= h) ? 255 : a[size_t(ay) * w + ax];
            prefix[size_t(y) * pw + x] = value + prefix[size_t(y - 1) * pw + x] + prefix[size_t(y) * pw + x - 1] -
                                         prefix[size_t(y - 1) * pw + x - 1];
        }
    std::vector<int64_t> sums(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sums[size_t(y) * w + x] = prefix[size_t(y + bh) * pw + x + bw] - prefix[size_t(y) * pw + x + bw] -
                                      prefix[size_t(y + bh) * pw + x] + prefix[size_t(y) * pw + x];
    return sums;
}

TEST(DrawManagerTest, ShadowsMatchTheirStepsPixelForPixel) {
    struct Case {
        const char* name;
        bool blurred;
        int bw, bh;
        int w, h;           // the shadowed area
        int sw, sh;         // the shadow image
        Rect blob;          // its non-white part
    };
    const Case cases[] = {
        {"7 x 7 over a picture", true, 7, 7, 40, 30, 40, 30, Rect(8, 6, 30, 22)},
        {"even window, image stretched up", true, 4, 2, 23, 17, 9, 5, Rect(0, 0, 9, 5)},
        {"blob at the edge", true, 5, 5, 30, 20, 30, 20, Rect(25, 0, 30, 4)},
        {"1 x 1 window", true, 1, 1, 12, 10, 12, 10, Rect(2, 2, 7, 9)},
        {"wide window", true, 31, 3, 40, 12, 40, 12, Rect(10, 3, 12, 5)},
        {"window as wide as the area", true, 20, 3, 20, 12, 20, 12, Rect(0, 0, 20, 12)},
        {"window too large for 30-bit products", true, 151, 121, 160, 130, 160, 130, Rect(40, 30, 120, 100)},
        {"nothing but white", true, 3, 3, 20, 12, 20, 12, Rect()},
        {"sharp, image smaller than the area", false, 0, 0, 16, 12, 10, 7, Rect(1, 1, 10, 7)},
    };
    for (const Case& c : cases) {
        Rand rand(11);
        const QImage shadow = ShadowImage(c.sw, c.sh, c.blob, rand);
        MemoryDc dc(c.w + 6, c.h + 5, true);
        for (int y = 0; y < dc.Height(); ++y)
            for (int x = 0; x < dc.Width(); ++x) dc.Pixels().setPixel(x, y, 0x40000000u | uint32_t(rand()) << 9 | uint32_t(rand()));
        const QImage before = dc.GetImage().copy();
        DM manager;
        manager.PaintSoftShadow(dc, 3, 2, c.w, c.h, shadow, c.blurred, c.bw, c.bh);
        int64_t area = 0;
        const std::vector<int64_t> sums = ReferenceShadowSums(shadow, c.w, c.h, c.blurred, c.bw, c.bh, &area);
        for (int y = 0; y < dc.Height(); ++y) {
            for (int x = 0; x < dc.Width(); ++x) {
                const uint32_t old = before.pixel(x, y);
                uint32_t expected = old;
                const bool inside = x >= 3 && y >= 2 && x < 3 + c.w && y < 2 + c.h;
                const int64_t sum = inside ? sums[size_t(y - 2) * c.w + x - 3] : area;
                if (sum < area) {
                    expected = old & 0xFF000000u;
                    for (int shift : {0, 8, 16}) expected |= uint32_t(((old >> shift) & 0xFF) * sum / area) << shift;
                }
                ASSERT_EQ(dc.GetImage().pixel(x, y), expected) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(DrawManagerTest, ShadowsOverAPainterWithoutPixelsMultiplyByTheWeights) {
    // A Dc over a 24-bit image cannot read its pixels back: the painter composes the shadow.
    QImage target(12, 10, QImage::Format_RGB888);
    target.fill(QColor(200, 100, 40));
    QImage shadow = Solid(6, 4, 0xFFFFFFFF);
    shadow.setPixel(2, 1, 0xFF000080);  // blue 128: half as bright
    shadow.setPixel(3, 1, 0xFF000000);  // black
    {
        Dc dc(&target);
        ASSERT_FALSE(dc.IsOverImage());
        DM().PaintSoftShadow(dc, 3, 4, 6, 4, shadow, false, 0, 0);
    }
    EXPECT_EQ(target.pixelColor(3 + 1, 4 + 1), QColor(200, 100, 40));  // white: unchanged
    EXPECT_EQ(target.pixelColor(2, 5), QColor(200, 100, 40));          // outside
    const QColor darkened = target.pixelColor(3 + 2, 4 + 1);
    EXPECT_NEAR(darkened.red(), 100, 2);
    EXPECT_NEAR(darkened.green(), 50, 2);
    EXPECT_EQ(target.pixelColor(3 + 3, 4 + 1), QColor(0, 0, 0));
    EXPECT_EQ(target.pixelColor(3 + 4, 4 + 1), QColor(200, 100, 40));
}

TEST(DrawManagerTest, AlphaBlendingMixesPictureAndDestination) {
    DM manager;
    MemoryDc dc(3, 1);
    dc.FillSolidRect(Rect(0, 0, 3, 1), RGB(10, 200, 100));
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, 0x00FFFFFF);  // alpha 0: the destination
    picture.setPixel(1, 0, 0xFFFF0000);  // alpha 255: the picture
    picture.setPixel(2, 0, 0x80FF0000);  // alpha 128
    manager.BlendByAlpha(dc, 0, 0, 3, 1, picture);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(10, 200, 100));
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(2, 0), RGB((255 * 128 + 10 * 127) / 255, (200 * 127) / 255, (100 * 127) / 255));
}

// --- pictures

TEST(DrawManagerTest, BitmapsKeepTheBackgroundUnderTheMaskColour) {
    DM manager;
    QImage bitmap = Solid(4, 4, 0xFFFF00FF);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) bitmap.setPixel(x, y, 0xFF00FF00);
    MemoryDc dc(20, 20);
    dc.FillSolidRect(Rect(0, 0, 20, 20), kBlue);
    manager.PaintBitmapImage(dc, 2, 2, 8, 8, bitmap, true, kMagenta, 0, false, 0, 0, 0, 0, 0);  // stretched twice
    EXPECT_EQ(dc.GetPixel(2, 2), kBlue);
    EXPECT_EQ(dc.GetPixel(4, 4), kGreen);
    EXPECT_EQ(dc.GetPixel(7, 7), kGreen);
    EXPECT_EQ(dc.GetPixel(8, 8), kBlue);

    // Has shadow without a shadow flag: the picture alone, moved by the offset.
    dc.FillSolidRect(Rect(0, 0, 20, 20), kBlue);
    manager.PaintBitmapImage(dc, 2, 2, 4, 4, bitmap, true, kMagenta, 0, true, 4, 4, 7, 7, 0x808080);
    EXPECT_EQ(dc.GetPixel(3, 3), kBlue);
    EXPECT_EQ(dc.GetPixel(7, 7), kGreen);
    for (int x = 0; x < 20; ++x) EXPECT_NE(dc.GetPixel(x, 12), kBlack);

    // A sharp shadow in grey under the picture.
    dc.FillSolidRect(Rect(0, 0, 20, 20), kWhite);
    manager.PaintBitmapImage(dc, 2, 2, 4, 4, bitmap, true, kMagenta, DM::IMAGE_EFFECT_SHADOW, true, 2, 2, 0, 0, 0x808080);
    EXPECT_EQ(dc.GetPixel(3, 3), kGreen);
    EXPECT_EQ(dc.GetPixel(5, 5), 0x808080u);  // shadow of the opaque middle, not covered
    EXPECT_EQ(dc.GetPixel(3, 6), kWhite);     // shadow of a transparent pixel
}

TEST(DrawManagerTest, BitmapsWithAlphaAreBlended) {
    DM manager;
    const QImage bitmap = Solid(2, 2, 0x80FF0000, QImage::Format_ARGB32);
    MemoryDc dc(4, 4);
    manager.PaintBitmapImage(dc, 1, 1, 2, 2, bitmap, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_TRUE(manager.HasAlpha());
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(255 * 128 / 255, 0, 0));
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
    manager.PaintBitmapImage(dc, 1, 1, 2, 2, QImage(), false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_FALSE(manager.HasAlpha());  // cleared at the start of every painting
}

TEST(DrawManagerTest, IconsKeepTheirHotSpotAndPaintThroughTheirMask) {
    QImage picture(33, 20, QImage::Format_ARGB32);
    picture.fill(0x00000000);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) picture.setPixel(x, y, 0xFFFF0000);
    const Icon icon = Icon::FromImage(picture);
    EXPECT_EQ(icon.HotSpot(), (Point{16, 10}));
    EXPECT_EQ(DM::IconExtent(&icon), (Size{32, 20}));
    EXPECT_EQ(DM::IconExtent(nullptr), (Size{}));
    EXPECT_EQ(DM::BitmapExtent(QImage()), (Size{}));
    EXPECT_EQ(icon.Resized(16, 10).HotSpot(), (Point{8, 5}));

    DM manager;
    MemoryDc dc(40, 40);
    dc.FillSolidRect(Rect(0, 0, 40, 40), kGreen);
    manager.PaintIconImage(dc, 0, 0, 33, 20, &icon, 0, false, 0, 0, 0, 0, 0);  // resized to 33 x 20
    EXPECT_TRUE(manager.HasAlpha());  // an icon with an alpha channel is blended
    EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(4, 5), kGreen);
    // An icon without alpha goes through its mask and picture.
    const Icon opaque = Icon::FromImage(Solid(8, 8, 0xFF0000FF));
    manager.PaintIconImage(dc, 30, 30, 8, 8, &opaque, 0, false, 0, 0, 0, 0, 0);
    EXPECT_FALSE(manager.HasAlpha());
    EXPECT_EQ(dc.GetPixel(30, 30), kBlue);
    EXPECT_EQ(dc.GetPixel(29, 30), kGreen);
    // Colourised silhouette (flag 8) in the colour, from the mask bitmap.
    manager.PaintIconImage(dc, 0, 20, 33, 20, &icon, DM::IMAGE_EFFECT_MONOCHROME, false, 0, 0, 0, 0, kBlue);
    EXPECT_EQ(dc.GetPixel(7, 27), kBlue);
    EXPECT_EQ(dc.GetPixel(3, 27), kGreen);
    manager.PaintIconImage(dc, 0, 0, 10, 10, nullptr, 0, false, 0, 0, 0, 0, 0);
}

TEST(DrawManagerTest, IconShadowsComeFromTheMaskAndLieUnderTheIcon) {
    const Icon icon = Icon::FromImage(Solid(4, 4, 0xFF0000FF));  // opaque blue, no alpha
    struct Case {
        unsigned flags;
        Point iconAt;        // where the blue icon lands
        COLORREF shadowOnly; // the pixel at (6, 6): under the shadow, outside the icon
    };
    const Case cases[] = {
        {DM::IMAGE_EFFECT_SHADOW, {1, 1}, 0x808080},
        {0, {4, 4}, kBlue},  // no shadow flag: the icon itself at the shadow's place
    };
    for (const Case& c : cases) {
        DM manager;
        MemoryDc dc(10, 10);
        dc.FillSolidRect(Rect(0, 0, 10, 10), kWhite);
        manager.PaintIconImage(dc, 1, 1, 4, 4, &icon, c.flags, true, 3, 3, 0, 0, 0x808080);
        EXPECT_EQ(dc.GetPixel(c.iconAt.x, c.iconAt.y), kBlue) << c.flags;
        EXPECT_EQ(dc.GetPixel(c.iconAt.x + 3, c.iconAt.y + 3), kBlue) << c.flags;
        EXPECT_EQ(dc.GetPixel(6, 6), c.shadowOnly) << c.flags;
        EXPECT_EQ(dc.GetPixel(8, 8), kWhite) << c.flags;
    }
}

TEST(DrawManagerTest, StripFramesAreTakenByColumnAndRow) {
    // An 80 x 16 strip of five 16 x 16 frames in red, green, blue, white, black.
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
    QImage strip(80, 16, QImage::Format_RGB32);
    for (int frame = 0; frame < 5; ++frame)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) strip.setPixel(frame * 16 + x, y, colours[frame]);
    DM manager;
    MemoryDc dc(16, 16);
    dc.FillSolidRect(Rect(0, 0, 16, 16), 0x123456);
    manager.PaintStripFrame(dc, 0, 0, 16, 16, strip, 2, 16, 16, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(dc.GetPixel(8, 8), kBlue);
    for (int frame : {5, -1}) {
        manager.PaintStripFrame(dc, 0, 0, 16, 16, strip, frame, 16, 16, false, 0, 0, false, 0, 0, 0, 0, 0);
        EXPECT_EQ(dc.GetPixel(8, 8), kBlue) << frame;
    }
    manager.PaintStripFrame(dc, 0, 0, 16, 16, strip, 0, 0, 16, false, 0, 0, false, 0, 0, 0, 0, 0);
    EXPECT_EQ(dc.GetPixel(8, 8), kBlue);
}

TEST(DrawManagerTest, TilesRepeatFromTheTopLeftAndAreCutAtTheEdges) {
    MemoryDc tile(3, 2);
    tile.SetPixel(0, 0, kRed);
    DM manager;
    MemoryDc dc(10, 6);
    dc.FillSolidRect(Rect(0, 0, 10, 6), kWhite);
    manager.TileImage(dc, 1, 1, 7, 4, tile, 3, 2);
    std::string row;
    for (int x = 0; x < 10; ++x) row += dc.GetPixel(x, 1) == kRed ? 'R' : dc.GetPixel(x, 1) == kWhite ? '.' : 'k';
    EXPECT_EQ(row, ".RkkRkkR..");
    EXPECT_EQ(dc.GetPixel(1, 3), kRed);
    EXPECT_EQ(dc.GetPixel(1, 5), kWhite);
    manager.TileImage(dc, 0, 0, 10, 6, tile, 0, 2);  // no tile size: nothing, and no endless loop
}

TEST(CCeXDibTest, IndicesRowsAndPalette) {
    CCeXDib dib;
    EXPECT_FALSE(dib.Allocate(0, 5, 8));
    EXPECT_FALSE(dib.Allocate(5, 5, 7));
    ASSERT_TRUE(dib.Allocate(5, 3, 8));
    EXPECT_EQ(dib.Stride(), 8);
    EXPECT_EQ(dib.PaletteSize(), 256);
    EXPECT_EQ(dib.GetHeader().sizeImage, 24u);
    dib.SetPaletteEntry(7, 1, 2, 3);
    dib.SetPaletteEntry(300, 9, 9, 9);  // beyond the palette: ignored
    EXPECT_EQ(dib.GetPaletteEntry(7), RGB(1, 2, 3));
    dib.PutIndex(1, 0, 7);  // y from the top: the last row in memory
    dib.PutIndex(9, 0, 7);  // outside: ignored
    EXPECT_EQ(dib.Bits()[2 * 8 + 1], 7);
    MemoryDc dc(6, 4);
    dib.BlitTo(dc, 1, 1);
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(2, 2), 0u);
    ASSERT_TRUE(dib.Allocate(9, 2, 1));
    EXPECT_EQ(dib.Stride(), 4);
    EXPECT_EQ(dib.PaletteSize(), 2);
    ASSERT_TRUE(dib.Allocate(2, 2, 24));
    dib.PutIndex(0, 0, 1);  // no palette: ignored
    EXPECT_EQ(dib.Bits()[0], 0);
    dib.Release();
    EXPECT_EQ(dib.Bits(), nullptr);
}

}  // namespace
