#include "glimmet/ColorOps.h"

#include <algorithm>
#include <array>

#include <opencv2/core/hal/intrin.hpp>

#include "glimmet/Stripes.h"

namespace glimmet {
namespace {

// The recolouring operations turn one luma value Y = 0.299 R + 0.587 G + 0.114 B (single
// precision) into channel values trunc(Y + offset), clamped to 0..255. With S = 299 R +
// 587 G + 114 B, Y lies within 2e-5 of S / 1000 and no offset comes closer than that to a
// whole number, so each channel is an integer step function of S:
// channel = clamp(floor((S + k) / 1000)), with k the offset's rounded-up threshold.
constexpr int kRedOffset = 42503;     // Y + 42.66149868 − 0.15835501
constexpr int kGreenOffset = -11974;  // Y − 12.13800066 + 0.16498502
constexpr int kBlueOffset = -49745;   // Y − 49.31062585 − 0.43401005

// Luminance weights of operations 19 and 20: entry v is trunc(3v × weight), 3v taken in
// single precision first. None of the products lies within 1e-4 of a whole number except
// exact ones, so single precision gives the same entries.
constexpr float kRedWeight = 0.2125f, kGreenWeight = 0.7154f, kBlueWeight = 0.0721f;
constexpr int kLuminanceThreshold = 484;

struct Bgr {
    int blue, green, red;
};

inline int LumaSum(const uint8_t* p) { return 299 * p[2] + 587 * p[1] + 114 * p[0]; }

inline int LumaChannel(int lumaSum, int offset) { return std::clamp(lumaSum + offset, 0, 255999) / 1000; }

inline int LuminanceEntry(int value, float weight) { return static_cast<int>(static_cast<float>(3 * value) * weight); }

inline int Luminance(const Bgr& p) {
    return LuminanceEntry(p.red, kRedWeight) + LuminanceEntry(p.green, kGreenWeight) +
           LuminanceEntry(p.blue, kBlueWeight);
}

inline Bgr Alien(const uint8_t* p) {
    int sum = LumaSum(p);
    int inverseBlue = 255 - LumaChannel(sum, kBlueOffset);
    return {inverseBlue, inverseBlue, 255 - LumaChannel(sum, kRedOffset)};
}

inline Bgr BrightPass(const Bgr& p, int operation) {
    int excess = Luminance(p) - kLuminanceThreshold;
    if (operation == 19) return excess > 0 ? p : Bgr{0, 0, 0};
    int value = std::clamp(excess, 0, 255);
    return {value, value, value};
}

inline void Store(uint8_t* p, const Bgr& value) {
    p[0] = static_cast<uint8_t>(value.blue);
    p[1] = static_cast<uint8_t>(value.green);
    p[2] = static_cast<uint8_t>(value.red);
}

void ScalarOp(uint8_t* p, int operation) {
    switch (operation) {
        case 17: {
            uint8_t grey = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
            p[0] = p[1] = p[2] = grey;
            break;
        }
        case 18: Store(p, Alien(p)); break;
        case 19: case 20: Store(p, BrightPass({p[0], p[1], p[2]}, operation)); break;
        case 25: {
            int sum = LumaSum(p);
            Store(p, {LumaChannel(sum, kBlueOffset), LumaChannel(sum, kGreenOffset), LumaChannel(sum, kRedOffset)});
            break;
        }
    }
}

#if CV_SIMD128
// Sixteen pixels at a time. Everything is computed in single precision on whole numbers
// below 2^24 (exact), and each floor is taken half a step away from any boundary.
using cv::v_float32x4;
using cv::v_int32x4;
using cv::v_uint16x8;
using cv::v_uint32x4;
using cv::v_uint8x16;

constexpr int kLanes = 16;

struct Wide {  // sixteen values as four vectors of four floats
    v_float32x4 part[4];
};

CV_ALWAYS_INLINE Wide Widen(const v_uint8x16& bytes) {
    v_uint16x8 low, high;
    v_expand(bytes, low, high);
    v_uint32x4 a, b, c, d;
    v_expand(low, a, b);
    v_expand(high, c, d);
    return {{cv::v_cvt_f32(cv::v_reinterpret_as_s32(a)), cv::v_cvt_f32(cv::v_reinterpret_as_s32(b)),
             cv::v_cvt_f32(cv::v_reinterpret_as_s32(c)), cv::v_cvt_f32(cv::v_reinterpret_as_s32(d))}};
}

// Saturating pack of four vectors of whole-number floats into sixteen bytes.
CV_ALWAYS_INLINE v_uint8x16 Narrow(const v_int32x4 (&v)[4]) { return cv::v_pack_u(cv::v_pack(v[0], v[1]), cv::v_pack(v[2], v[3])); }

// Y, scaled so that one step of a channel is 1, within 1e-4 of S / 1000.
CV_ALWAYS_INLINE Wide LumaSums(const v_uint8x16& b, const v_uint8x16& g, const v_uint8x16& r) {
    Wide blue = Widen(b), green = Widen(g), red = Widen(r), sum;
    for (int i = 0; i < 4; ++i) {
        sum.part[i] = red.part[i] * cv::v_setall_f32(0.299f) + green.part[i] * cv::v_setall_f32(0.587f) +
                      blue.part[i] * cv::v_setall_f32(0.114f);
    }
    return sum;
}

// floor((S + offset + 0.5) / 1000), which lies at least 5e-4 from any whole number, taken
// as the nearest whole number to that minus one half.
CV_ALWAYS_INLINE v_uint8x16 LumaChannels(const Wide& luma, int offset) {
    const v_float32x4 shift = cv::v_setall_f32((static_cast<float>(offset) + 0.5f) * 0.001f - 0.5f);
    v_int32x4 out[4];
    for (int i = 0; i < 4; ++i) out[i] = cv::v_round(luma.part[i] + shift);
    return Narrow(out);
}

CV_ALWAYS_INLINE v_uint8x16 GreyAverage(const v_uint8x16& b, const v_uint8x16& g, const v_uint8x16& r) {
    v_uint16x8 b0, b1, g0, g1, r0, r1;
    v_expand(b, b0, b1);
    v_expand(g, g0, g1);
    v_expand(r, r0, r1);
    // (sum × 21846) >> 16 is sum / 3 for every sum up to 765.
    const v_uint16x8 third = cv::v_setall_u16(21846);
    return cv::v_pack(cv::v_mul_hi(b0 + g0 + r0, third), cv::v_mul_hi(b1 + g1 + r1, third));
}

// The channel values of a luma recolour as whole numbers, clamped to 0..255.
CV_ALWAYS_INLINE void LumaValues(const Wide& luma, int offset, v_int32x4 (&out)[4]) {
    const v_float32x4 shift = cv::v_setall_f32((static_cast<float>(offset) + 0.5f) * 0.001f - 0.5f);
    for (int i = 0; i < 4; ++i) {
        out[i] = cv::v_min(cv::v_max(cv::v_round(luma.part[i] + shift), cv::v_setzero_s32()), cv::v_setall_s32(255));
    }
}

CV_ALWAYS_INLINE v_int32x4 LuminanceEntry(const v_int32x4& value, float weight) {
    return cv::v_trunc(cv::v_cvt_f32(value) * cv::v_setall_f32(3) * cv::v_setall_f32(weight));
}

// Operation 18 and then 20 on sixteen pixels; `b`, `g`, `r` receive the result of operation
// 18 and `grey` that of operation 20.
CV_ALWAYS_INLINE void AlienGreyLanes(v_uint8x16& b, v_uint8x16& g, v_uint8x16& r, v_uint8x16& grey) {
    Wide luma = LumaSums(b, g, r);
    v_int32x4 red[4], blue[4], excess[4];
    LumaValues(luma, kRedOffset, red);
    LumaValues(luma, kBlueOffset, blue);
    const v_int32x4 white = cv::v_setall_s32(255);
    for (int i = 0; i < 4; ++i) {
        red[i] = white - red[i];
        blue[i] = white - blue[i];
        v_int32x4 luminance = LuminanceEntry(red[i], kRedWeight) + LuminanceEntry(blue[i], kGreenWeight) +
                              LuminanceEntry(blue[i], kBlueWeight);
        excess[i] = cv::v_max(luminance - cv::v_setall_s32(kLuminanceThreshold), cv::v_setzero_s32());
    }
    b = g = Narrow(blue);
    r = Narrow(red);
    grey = Narrow(excess);
}

// Operation 19 keeps a pixel of operation 18 when its luminance passes the threshold. Both
// channels of the recolour fall as the luma sum S rises, so that luminance falls with it; it
// passes the threshold between S = 123744 and S = 123745, and the keep mask is one comparison
// of the luma (which lies within 1e-4 of S / 1000).
constexpr float kAlienKeepLumaLimit = 123.7445f;

// Operation 18 and then 19 on sixteen pixels; `b`, `g`, `r` receive the result of operation
// 18 and `keep` all ones where operation 19 keeps the pixel, zero where it blackens it.
CV_ALWAYS_INLINE void AlienKeepLanes(v_uint8x16& b, v_uint8x16& g, v_uint8x16& r, v_uint8x16& keep) {
    Wide luma = LumaSums(b, g, r);
    const v_uint8x16 white = cv::v_setall_u8(255);
    b = g = white - LumaChannels(luma, kBlueOffset);
    r = white - LumaChannels(luma, kRedOffset);
    v_int32x4 lanes[4];
    for (int i = 0; i < 4; ++i) {
        lanes[i] = cv::v_reinterpret_as_s32(luma.part[i] < cv::v_setall_f32(kAlienKeepLumaLimit));
    }
    keep = cv::v_reinterpret_as_u8(cv::v_pack(cv::v_pack(lanes[0], lanes[1]), cv::v_pack(lanes[2], lanes[3])));
}

CV_ALWAYS_INLINE void AlienLanes(v_uint8x16& b, v_uint8x16& g, v_uint8x16& r) {
    Wide sum = LumaSums(b, g, r);
    const v_uint8x16 white = cv::v_setall_u8(255);
    b = g = white - LumaChannels(sum, kBlueOffset);
    r = white - LumaChannels(sum, kRedOffset);
}

// Runs `lanes` on the whole sixteen-pixel groups; returns how many pixels it did.
template <typename Lanes>
int ForEachGroup(uint8_t* pixels, int pixelCount, Lanes lanes) {
    int done = 0;
    for (; done + kLanes <= pixelCount; done += kLanes) {
        v_uint8x16 b, g, r;
        v_load_deinterleave(pixels + done * 3, b, g, r);
        lanes(b, g, r, done);
        v_store_interleave(pixels + done * 3, b, g, r);
    }
    return done;
}

int VectorOp(uint8_t* pixels, int pixelCount, int operation) {
    switch (operation) {
        case 17:
            return ForEachGroup(pixels, pixelCount, [](v_uint8x16& b, v_uint8x16& g, v_uint8x16& r, int) {
                b = g = r = GreyAverage(b, g, r);
            });
        case 18:
            return ForEachGroup(pixels, pixelCount, [](v_uint8x16& b, v_uint8x16& g, v_uint8x16& r, int) {
                AlienLanes(b, g, r);
            });
        case 25:
            return ForEachGroup(pixels, pixelCount, [](v_uint8x16& b, v_uint8x16& g, v_uint8x16& r, int) {
                Wide sum = LumaSums(b, g, r);
                b = LumaChannels(sum, kBlueOffset);
                g = LumaChannels(sum, kGreenOffset);
                r = LumaChannels(sum, kRedOffset);
            });
        default:
            return 0;
    }
}

int VectorAlienBrightPass(uint8_t* pixels, BrightPlanes bright, int pixelCount, int brightPass, bool recolourInPlace) {
    int done = 0;
    for (; done + kLanes <= pixelCount; done += kLanes) {
        v_uint8x16 b, g, r, mask;
        v_load_deinterleave(pixels + done * 3, b, g, r);
        if (brightPass == 20) {
            AlienGreyLanes(b, g, r, mask);
            cv::v_store(bright.blueAndGreen + done, mask);
        } else {
            AlienKeepLanes(b, g, r, mask);
            cv::v_store(bright.blueAndGreen + done, b & mask);
            cv::v_store(bright.red + done, r & mask);
        }
        if (recolourInPlace) v_store_interleave(pixels + done * 3, b, g, r);
    }
    return done;
}

// 255 − ((255 − d)(255 − s) >> 8); the 16-bit product is exact (at most 65025).
CV_ALWAYS_INLINE v_uint8x16 ScreenLanes(const v_uint8x16& d, const v_uint8x16& s) {
    const v_uint8x16 white = cv::v_setall_u8(255);
    v_uint16x8 d0, d1, s0, s1;
    v_expand(white - d, d0, d1);
    v_expand(white - s, s0, s1);
    return white - cv::v_pack((d0 * s0) >> 8, (d1 * s1) >> 8);
}

int VectorScreenBlend(uint8_t* destination, ConstBrightPlanes source, int pixelCount) {
    int done = 0;
    for (; done + kLanes <= pixelCount; done += kLanes) {
        v_uint8x16 b, g, r;
        v_load_deinterleave(destination + done * 3, b, g, r);
        const v_uint8x16 blueAndGreen = cv::v_load(source.blueAndGreen + done), red = cv::v_load(source.red + done);
        v_store_interleave(destination + done * 3, ScreenLanes(b, blueAndGreen), ScreenLanes(g, blueAndGreen),
                           ScreenLanes(r, red));
    }
    return done;
}
#else
int VectorScreenBlend(uint8_t*, ConstBrightPlanes, int) { return 0; }
int VectorOp(uint8_t*, int, int) { return 0; }
int VectorAlienBrightPass(uint8_t*, BrightPlanes, int, int, bool) { return 0; }
#endif

void SerialColorOp(uint8_t* pixels, int pixelCount, int operation) {
    if (operation == 16) {
        for (int i = 0; i < pixelCount * 3; ++i) pixels[i] = static_cast<uint8_t>(255 - pixels[i]);
        return;
    }
    for (int i = VectorOp(pixels, pixelCount, operation); i < pixelCount; ++i) ScalarOp(pixels + i * 3, operation);
}

inline uint8_t Screen(int d, int s) { return static_cast<uint8_t>(255 - (((255 - d) * (255 - s)) >> 8)); }

void SerialScreenBlend(uint8_t* destination, ConstBrightPlanes source, int pixelCount) {
    for (int i = VectorScreenBlend(destination, source, pixelCount); i < pixelCount; ++i) {
        uint8_t* d = destination + i * 3;
        d[0] = Screen(d[0], source.blueAndGreen[i]);
        d[1] = Screen(d[1], source.blueAndGreen[i]);
        d[2] = Screen(d[2], source.red[i]);
    }
}

void SerialAlienBrightPass(uint8_t* pixels, BrightPlanes bright, int pixelCount, int brightPass, bool recolourInPlace) {
    for (int i = VectorAlienBrightPass(pixels, bright, pixelCount, brightPass, recolourInPlace); i < pixelCount; ++i) {
        uint8_t* p = pixels + i * 3;
        uint8_t out[3] = {p[0], p[1], p[2]};
        ScalarOp(out, 18);
        if (recolourInPlace) std::copy_n(out, 3, p);
        ScalarOp(out, brightPass);
        bright.blueAndGreen[i] = out[0];
        if (brightPass == 19) bright.red[i] = out[2];
    }
}

BrightPlanes Offset(BrightPlanes planes, int pixels) {
    return {planes.blueAndGreen + pixels, planes.red ? planes.red + pixels : nullptr};
}

}  // namespace

void ApplyColorOp(uint8_t* pixels, int pixelCount, int operation) {
    ForEachStripe(pixelCount, kStripePixels, [&](int begin, int end) {
        SerialColorOp(pixels + static_cast<size_t>(begin) * 3, end - begin, operation);
    });
}

void AlienBrightPass(uint8_t* pixels, BrightPlanes bright, int pixelCount, int brightPass, bool recolourInPlace) {
    ForEachStripe(pixelCount, kStripePixels, [&](int begin, int end) {
        SerialAlienBrightPass(pixels + static_cast<size_t>(begin) * 3, Offset(bright, begin), end - begin, brightPass,
                              recolourInPlace);
    });
}

void ScreenBlend(uint8_t* destination, ConstBrightPlanes source, int pixelCount) {
    ForEachStripe(pixelCount, kStripePixels, [&](int begin, int end) {
        SerialScreenBlend(destination + static_cast<size_t>(begin) * 3,
                          {source.blueAndGreen + begin, source.red + begin}, end - begin);
    });
}

}  // namespace glimmet
