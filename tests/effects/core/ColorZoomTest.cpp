// The colour and zoom effects: pixel values worked out by hand from the formulas, the fast
// colour path against a plain one-pixel-at-a-time evaluation of the same formulas, turns,
// flips and zoom windows on frames whose rows are padded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/Frame.h"
#include "app/XmlProfile.h"
#include "effects/ColorEffect.h"
#include "effects/ZoomEffect.h"
#include "tests/common/TestSupport.h"

namespace {

// The colour formulas written out one pixel at a time, in double precision, as a plain reading
// of the rules (rounding halves to even).
double Round(double x) { return std::nearbyint(x); }

double HueToRgb(double m1, double m2, double h) {
    if (h < 0) h += 240;
    if (h > 240) h -= 240;
    if (h < 40) return m1 + ((m2 - m1) * h + 20) / 40;
    if (h < 120) return m2;
    if (h < 160) return m1 + ((m2 - m1) * (160 - h) + 20) / 40;
    return m1;
}

void ReferencePixel(const ColorSettings& p, uint8_t* c) {
    const double a = p.brightness / 2;
    const double k = p.contrast / 100.0 + 1.001;
    double t[3] = {p.blueIntensity / 100.0 * 255, p.greenIntensity / 100.0 * 255, p.redIntensity / 100.0 * 255};
    int saturation = p.saturation;
    if (p.grayScale) t[0] = t[1] = t[2] = 0, saturation = 0;
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = std::clamp(c[i] * k + a + t[i], 0.0, 255.0);
    if (p.grayScale || saturation != 0) {
        double r = q[0], g = q[1], b = q[2];
        double mx = std::max({r, g, b}), mn = std::min({r, g, b});
        double l = Round(((mx + mn) * 240 + 255) / 510), s, h;
        if (mx == mn) {
            s = 0, h = 160;
        } else {
            s = l <= 120 ? Round(((mx - mn) * 240 + (mx + mn) / 2) / (mx + mn))
                         : Round(((mx - mn) * 240 + (510 - mx - mn) / 2) / (510 - mx - mn));
            double dr = ((mx - r) * 40 + (mx - mn) / 2) / (mx - mn);
            double dg = ((mx - g) * 40 + (mx - mn) / 2) / (mx - mn);
            double db = ((mx - b) * 40 + (mx - mn) / 2) / (mx - mn);
            if (mx == r) h = Round(db - dg);
            else if (mx == g) h = Round(80 + dr - db);
            else h = Round(160 + dg - dr);
            if (h < 0) h += 240;
            if (h > 240) h -= 240;
        }
        s = std::clamp(s, 0.0, 240.0);
        l = std::clamp(l, 0.0, 240.0);
        s = p.grayScale ? 0 : std::trunc(std::clamp(s + saturation, 0.0, 255.0));
        if (s == 0) {
            r = g = b = Round(l * 255 / 240);
        } else {
            double m2 = l <= 120 ? ((240 + s) * l + 120) / 240 : l + s - (l * s + 120) / 240;
            double m1 = 2 * l - m2;
            r = Round((HueToRgb(m1, m2, h + 80) * 255 + 120) / 240);
            g = Round((HueToRgb(m1, m2, h) * 255 + 120) / 240);
            b = Round((HueToRgb(m1, m2, h - 80) * 255 + 120) / 240);
        }
        q[0] = std::clamp(r, 0.0, 255.0), q[1] = std::clamp(g, 0.0, 255.0), q[2] = std::clamp(b, 0.0, 255.0);
    }
    for (int i = 0; i < 3; ++i) c[i] = uint8_t(q[i]);
}

void Configure(CColorEffect& effect, const ColorSettings& p) {
    effect.SetParameter(CColorEffect::kBrightness, p.brightness);
    effect.SetParameter(CColorEffect::kContrast, p.contrast);
    effect.SetParameter(CColorEffect::kSaturation, p.saturation);
    effect.SetParameter(CColorEffect::kRedIntensity, p.redIntensity);
    effect.SetParameter(CColorEffect::kGreenIntensity, p.greenIntensity);
    effect.SetParameter(CColorEffect::kBlueIntensity, p.blueIntensity);
    effect.SetParameter(CColorEffect::kGrayScale, p.grayScale);
}

constexpr uint8_t kPad = 0xAB;

// A frame of random pixels with its padding bytes set to a marker.
Frame RandomFrame(int width, int height, uint32_t seed) {
    Frame frame(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.view().row(y);
        for (int x = 0; x < width * 3; ++x) row[x] = uint8_t(random());
        std::fill(row + width * 3, row + frame.stride(), kPad);
    }
    return frame;
}

bool PaddingIntact(const Frame& frame) {
    for (int y = 0; y < frame.height(); ++y) {
        const uint8_t* row = frame.view().row(y);
        for (int x = frame.width() * 3; x < frame.stride(); ++x)
            if (row[x] != kPad) return false;
    }
    return true;
}

cv::Vec3b At(const Frame& frame, int x, int y) {
    const uint8_t* p = frame.view().pixel(x, y);
    return {p[0], p[1], p[2]};
}

CColorEffect MakeColor() { return CColorEffect(nullptr, "", "Color", "", 0); }
CZoomEffect MakeZoom() { return CZoomEffect(nullptr, "", "Zoom", "", 0); }

}  // namespace

TEST(ColorEffect, HandComputedPixels) {
    struct Case {
        const char* what;
        ColorSettings settings;
        cv::Vec3b in, out;  // bytes B, G, R
    } cases[] = {
        {"brightness 100 adds 50", {.brightness = 100}, {10, 20, 30}, {60, 70, 80}},
        {"brightness -1 adds nothing", {.brightness = -1}, {10, 20, 30}, {10, 20, 30}},
        {"brightness -101 takes 50", {.brightness = -101}, {10, 60, 255}, {0, 10, 205}},
        {"contrast -100 turns black", {.contrast = -100}, {255, 128, 7}, {0, 0, 0}},
        {"contrast 50", {.contrast = 50}, {100, 200, 10}, {150, 255, 15}},
        {"red intensity 10 adds 25.5 to byte 2", {.redIntensity = 10}, {10, 20, 30}, {10, 20, 55}},
        {"blue intensity -100", {.blueIntensity = -100}, {200, 20, 30}, {0, 20, 30}},
        {"green intensity 100", {.greenIntensity = 100}, {1, 2, 3}, {1, 255, 3}},
        {"grey pure red is L 120", {.grayScale = true}, {0, 0, 255}, {128, 128, 128}},
        {"grey ignores intensities", {.redIntensity = 50, .grayScale = true}, {0, 0, 255}, {128, 128, 128}},
        {"saturation 1", {.saturation = 1}, {40, 50, 201}, {39, 48, 204}},
        {"saturation 240 goes to the 255 limit", {.saturation = 240}, {40, 50, 201}, {0, 6, 251}},
        {"saturation -240 leaves grey", {.saturation = -240}, {40, 50, 201}, {121, 121, 121}},
        {"grey of equal channels", {.grayScale = true}, {90, 90, 90}, {90, 90, 90}},
    };
    for (const Case& c : cases) {
        CColorEffect effect = MakeColor();
        Configure(effect, c.settings);
        Frame frame(1, 1);
        std::copy_n(&c.in[0], 3, frame.data());
        effect.ProcessFrame(frame.view());
        EXPECT_EQ(At(frame, 0, 0), c.out) << c.what;
        uint8_t reference[3] = {c.in[0], c.in[1], c.in[2]};
        ReferencePixel(c.settings, reference);
        EXPECT_EQ(cv::Vec3b(reference[0], reference[1], reference[2]), c.out) << c.what << " (plain formulas)";
    }
}

// The fast path must give every pixel exactly as the formulas do.
TEST(ColorEffect, FastPathEqualsTheFormulasOnEveryPixel) {
    const ColorSettings sets[] = {
        {.saturation = 37},
        {.brightness = -33, .contrast = 17, .saturation = -12, .redIntensity = 13, .greenIntensity = -7, .blueIntensity = 3},
        {.brightness = 51, .contrast = -61, .saturation = 250},
        {.contrast = 300, .saturation = -5},
        {.brightness = 7, .contrast = 1, .greenIntensity = 9, .grayScale = true},
        {.brightness = 20, .contrast = 15, .redIntensity = 5, .greenIntensity = -5, .blueIntensity = 10},
    };
    for (const ColorSettings& settings : sets) {
        CColorTransform transform;
        transform.Configure(settings);
        Frame frame = RandomFrame(333, 301, uint32_t(settings.saturation * 31 + settings.contrast));
        Frame expected = frame.clone();
        transform.Apply(frame.view());
        int mismatches = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                uint8_t* p = expected.view().pixel(x, y);
                ReferencePixel(settings, p);
                mismatches += At(frame, x, y) != cv::Vec3b(p[0], p[1], p[2]);
            }
        EXPECT_EQ(mismatches, 0) << "saturation " << settings.saturation << " contrast " << settings.contrast;
        EXPECT_TRUE(PaddingIntact(frame));
    }
}

TEST(ColorEffect, FastPathEqualsTheFormulasOnTheWholeColourCube) {
    const ColorSettings settings{.brightness = 3, .contrast = 9, .saturation = 21, .redIntensity = 2};
    CColorTransform transform;
    transform.Configure(settings);
    Frame frame(4096, 4096);
    for (int i = 0; i < 4096 * 4096; ++i) {
        uint8_t* p = frame.view().pixel(i % 4096, i / 4096);
        p[0] = uint8_t(i), p[1] = uint8_t(i >> 8), p[2] = uint8_t(i >> 16);
    }
    transform.Apply(frame.view());
    int mismatches = 0;
    for (int i = 0; i < 4096 * 4096; ++i) {
        uint8_t expected[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        ReferencePixel(settings, expected);
        mismatches += std::memcmp(expected, frame.view().pixel(i % 4096, i / 4096), 3) != 0;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ColorEffect, NeutralParametersLeaveTheFrameUntouched) {
    CColorEffect effect = MakeColor();
    Frame frame = RandomFrame(13, 7, 1);
    Frame before = frame.clone();
    EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
    EXPECT_EQ(std::memcmp(frame.data(), before.data(), frame.byteSize()), 0);
    EXPECT_EQ(effect.ProcessFrame(FrameView()), 1);  // nothing to do, not even a frame needed
    effect.SetParameter(CColorEffect::kBrightness, 4);
    EXPECT_EQ(effect.ProcessFrame(FrameView()), 0);
}

TEST(ColorEffect, ParametersByIndex) {
    CColorEffect effect = MakeColor();
    EXPECT_EQ(effect.GetZOrder(), 0);
    EXPECT_EQ(effect.IsHiddenInBrowser(), 1);
    EXPECT_EQ(effect.GetStorageKind(), kBuiltInEffect);
    EXPECT_EQ(effect.GetCreationTime(), 0);
    for (int index = 0; index < CColorEffect::kParameterCount; ++index) {
        effect.SetParameter(index, -7);
        const bool flag = index >= 6 && index <= 8;
        EXPECT_EQ(effect.GetParameter(index), flag ? 1 : -7) << index;
    }
    effect.SetParameter(10, 5);
    effect.SetParameter(-1, 5);
    EXPECT_EQ(effect.GetParameter(10), 0);
    EXPECT_EQ(effect.GetParameter(-1), 0);
}

TEST(ColorEffect, RotatePictureMapsEveryPixel) {
    CColorEffect effect = MakeColor();
    Frame frame = RandomFrame(7, 5, 2);  // width not a multiple of 4: rows padded
    const cv::Mat source = frame.mat();
    const int w = 7, h = 5;
    struct Case {
        int degrees;
        int rows, cols;
        std::function<cv::Point(int i, int j)> target;  // (column, row) of source column i, row j
    } cases[] = {
        {90, w, h, [&](int i, int j) { return cv::Point(j, w - 1 - i); }},
        {180, h, w, [&](int i, int j) { return cv::Point(w - 1 - i, h - 1 - j); }},
        {270, w, h, [&](int i, int j) { return cv::Point(h - 1 - j, i); }},
    };
    for (const Case& c : cases) {
        const cv::Mat* turned = effect.RotatePicture(source, c.degrees);
        ASSERT_NE(turned, nullptr);
        ASSERT_EQ(turned->rows, c.rows);
        ASSERT_EQ(turned->cols, c.cols);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                EXPECT_EQ(turned->at<cv::Vec3b>(c.target(i, j)), source.at<cv::Vec3b>(j, i)) << c.degrees;
    }
    EXPECT_EQ(effect.RotatePicture(source, 45), nullptr);
}

TEST(ColorEffect, QuarterTurnIsFittedOnBlack) {
    struct Case {
        int width, height, degrees;
        cv::Rect placed;
    } cases[] = {
        {320, 240, 90, {70, 0, 180, 240}},
        {320, 240, 270, {70, 0, 180, 240}},
        {30, 50, 90, {0, 16, 30, 18}},   // taller than wide: width kept, height 900/50
        {14, 10, 270, {4, 0, 7, 10}},    // width round(100 / 14) = 7 at x = 7 - 3
    };
    for (const Case& c : cases) {
        CColorEffect effect = MakeColor();
        effect.SetParameter(CColorEffect::kRotateDegree, c.degrees);
        Frame frame = RandomFrame(c.width, c.height, 3);
        Frame original = frame.clone();
        effect.ProcessFrame(frame.view());
        CColorEffect turner = MakeColor();
        cv::Mat expected;
        cv::resize(*turner.RotatePicture(original.mat(), c.degrees), expected, c.placed.size(), 0, 0, cv::INTER_LINEAR);
        cv::Mat picture = frame.mat();
        cv::Mat outside = picture.clone();
        outside(c.placed).setTo(cv::Scalar::all(0));
        EXPECT_EQ(cv::countNonZero(outside.reshape(1)), 0) << c.width << "x" << c.height;
        cv::Mat difference;
        cv::absdiff(picture(c.placed), expected, difference);
        double worst;
        cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
        EXPECT_LE(worst, 1.0) << c.width << "x" << c.height << " " << c.degrees;
        EXPECT_TRUE(PaddingIntact(frame));
    }
}

TEST(ColorEffect, HalfTurnAndFlips) {
    const int w = 7, h = 5;
    struct Case {
        int rotate, flipH, flipV;
        std::function<cv::Point(int x, int y)> from;  // where output pixel (x, y) comes from
    } cases[] = {
        {180, 0, 0, [](int x, int y) { return cv::Point(w - 1 - x, h - 1 - y); }},
        {0, 1, 0, [](int x, int y) { return cv::Point(w - 1 - x, y); }},
        {0, 0, 1, [](int x, int y) { return cv::Point(x, h - 1 - y); }},
        {0, 1, 1, [](int x, int y) { return cv::Point(w - 1 - x, h - 1 - y); }},
        {180, 1, 1, [](int x, int y) { return cv::Point(x, y); }},
    };
    for (const Case& c : cases) {
        CColorEffect effect = MakeColor();
        effect.SetParameter(CColorEffect::kRotateDegree, c.rotate);
        effect.SetParameter(CColorEffect::kFlipHorz, c.flipH);
        effect.SetParameter(CColorEffect::kFlipVert, c.flipV);
        Frame frame = RandomFrame(w, h, 4);
        Frame original = frame.clone();
        effect.ProcessFrame(frame.view());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                cv::Point from = c.from(x, y);
                EXPECT_EQ(At(frame, x, y), At(original, from.x, from.y)) << c.rotate << c.flipH << c.flipV;
            }
        EXPECT_TRUE(PaddingIntact(frame));
    }
}

TEST(ColorEffect, OddAnglesAndTinyFramesAreSafe) {
    for (int degrees : {45, -90, 360, 100000}) {
        CColorEffect effect = MakeColor();
        effect.SetParameter(CColorEffect::kRotateDegree, degrees);
        Frame frame = RandomFrame(9, 4, 5);
        Frame before = frame.clone();
        EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
        EXPECT_EQ(std::memcmp(frame.data(), before.data(), frame.byteSize()), 0) << degrees;
    }
    for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 3}}) {
        CColorEffect effect = MakeColor();
        effect.SetParameter(CColorEffect::kRotateDegree, 90);
        effect.SetParameter(CColorEffect::kSaturation, 10);
        Frame frame = RandomFrame(w, h, 6);
        EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
        EXPECT_TRUE(PaddingIntact(frame));
    }
}

TEST(ZoomEffect, CentreIsKeptInsideTheFrame) {
    struct Case {
        float zoom, x, y;
        float expectedZoom, expectedX, expectedY;
    } cases[] = {
        {200, 0.9f, 0.9f, 200, 0.75f, 0.75f},
        {200, 0.1f, 0.6f, 200, 0.25f, 0.6f},
        {100, 0.9f, 0.1f, 100, 0.5f, 0.5f},
        {400, 0.5f, 0.99f, 400, 0.5f, 0.875f},
        {50, 0.2f, 0.2f, 100, 0.5f, 0.5f},         // below 100: no zoom
        {1e9f, 0.0f, 0.0f, 1000, 0.05f, 0.05f},     // held at the maximum
        {NAN, NAN, 0.3f, 100, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        CZoomEffect effect = MakeZoom();
        effect.SetZoom(c.zoom);
        effect.SetCenter(c.x, c.y);
        float x, y;
        effect.GetCenter(&x, &y);
        EXPECT_FLOAT_EQ(effect.GetZoom(), c.expectedZoom) << c.zoom;
        EXPECT_NEAR(x, c.expectedX, 1e-6) << c.zoom;
        EXPECT_NEAR(y, c.expectedY, 1e-6) << c.zoom;
    }
    CZoomEffect effect = MakeZoom();
    EXPECT_FLOAT_EQ(effect.GetZoom(), 100);
    effect.SetZoom(400);
    effect.SetCenter(0.85f, 0.5f);
    effect.SetZoom(200);  // the zoom setter moves the centre as well
    float x, y;
    effect.GetCenter(&x, &y);
    EXPECT_FLOAT_EQ(x, 0.75f);
}

TEST(ZoomEffect, ShowsTheChosenQuarter) {
    // Quadrants in stored rows: rows 0..h/2 are the bottom of the picture.
    const int w = 22, h = 14;
    Frame frame(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = frame.view().pixel(x, y);
            p[0] = x < w / 2 ? 10 : 200;   // left / right
            p[1] = y < h / 2 ? 20 : 150;   // bottom / top
            p[2] = 77;
        }
    CZoomEffect effect = MakeZoom();
    effect.SetZoom(200);
    effect.SetCenter(0.9f, 0.9f);
    EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(At(frame, x, y), cv::Vec3b(200, 150, 77)) << x << "," << y;
}

TEST(ZoomEffect, NoZoomLeavesTheFrameAndTinyFramesAreSafe) {
    CZoomEffect effect = MakeZoom();
    effect.SetCenter(0.9f, 0.1f);
    Frame frame = RandomFrame(9, 5, 7);
    Frame before = frame.clone();
    EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
    EXPECT_EQ(std::memcmp(frame.data(), before.data(), frame.byteSize()), 0);
    effect.SetZoom(1000);
    for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {3, 2}, {641, 481}}) {
        effect.SetCenter(1.0f, 0.0f);
        Frame small = RandomFrame(w, h, 8);
        EXPECT_EQ(effect.ProcessFrame(small.view()), 1);
        EXPECT_TRUE(PaddingIntact(small));
    }
    EXPECT_EQ(effect.ProcessFrame(FrameView()), 0);
    EXPECT_EQ(effect.SetFrameSize(0, 0, 320, 240), 1);
    int fw, fh;
    effect.GetFrameSize(&fw, &fh);
    EXPECT_EQ(fw, 320);
    EXPECT_EQ(fh, 240);
}

TEST(ColorZoomSettings, MissingKeysGiveTheDefaultsAndSavedOnesComeBack) {
    testsupport::TempFolder temp;
    CXmlProfile profile;
    profile.Open(temp.file("Profile.xml"), 1);
    CZoomEffect zoom = MakeZoom();
    zoom.SetZoom(300);
    ASSERT_EQ(zoom.LoadPersistentSettings(&profile), 1);
    float x, y;
    zoom.GetCenter(&x, &y);
    EXPECT_FLOAT_EQ(zoom.GetZoom(), 100);  // no "Zoom": none
    EXPECT_FLOAT_EQ(x, 0.5f);              // no "Center": (0, 0), moved into the frame
    EXPECT_FLOAT_EQ(y, 0.5f);

    CColorEffect color = MakeColor();
    color.LoadPersistentSettings(&profile);
    for (int index = 0; index < CColorEffect::kParameterCount; ++index) EXPECT_EQ(color.GetParameter(index), 0);

    zoom.SetZoom(200);
    zoom.SetCenter(0.3f, 0.7f);
    const int values[CColorEffect::kParameterCount] = {-40, 25, 240, 3, -4, 5, 9, 0, 1, 270};
    for (int index = 0; index < CColorEffect::kParameterCount; ++index) color.SetParameter(index, values[index]);
    ASSERT_EQ(zoom.SavePersistentSettings(&profile), 1);
    ASSERT_EQ(color.SavePersistentSettings(&profile), 1);
    EXPECT_EQ(profile.GetInt("ColorEffect", "GrayScale", -1), 1);  // flags are stored as 0 or 1

    CZoomEffect zoomAgain = MakeZoom();
    CColorEffect colorAgain = MakeColor();
    zoomAgain.LoadPersistentSettings(&profile);
    colorAgain.LoadPersistentSettings(&profile);
    zoomAgain.GetCenter(&x, &y);
    EXPECT_FLOAT_EQ(zoomAgain.GetZoom(), 200);
    EXPECT_FLOAT_EQ(x, 0.3f);
    EXPECT_FLOAT_EQ(y, 0.7f);
    for (int index = 0; index < CColorEffect::kParameterCount; ++index)
        EXPECT_EQ(colorAgain.GetParameter(index), color.GetParameter(index)) << index;
}
