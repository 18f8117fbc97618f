#include "effects/ColorTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/core/utility.hpp>

namespace {

// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to the nearest
// integer, halves to even, in the default rounding mode: rint() that every compiler vectorises.
constexpr double kRoundingShift = 6755399441055744.0;
inline double RoundHalfEven(double x) { return (x + kRoundingShift) - kRoundingShift; }

constexpr int kHlsMax = 240;
constexpr int kSaturationLimit = 255;  // the saturation may exceed 240 after the user's offset
constexpr int kBlock = 64;             // pixels per block of the vector code

// The second half of the HLS step (back to R, G, B) depends only on the integers L (0..240),
// S (0..255) and the channel's hue h (0..240). For one (L, S) the channel value is a ramp up
// for h < 40, M2 for 40 <= h < 120, a ramp down for 120 <= h < 160 and M1 above; the ramps
// share their 41 values (h, or 160 - h). So each (L, S) keeps 43 bytes: ramp 0..40, M2, M1.
constexpr int kRampValues = 41;
constexpr int kValueM2 = 41;
constexpr int kValueM1 = 42;
constexpr int kValuesPerPair = 43;

uint8_t ChannelByte(double value) {
    double rounded = RoundHalfEven((value * 255 + 120) / 240);
    return uint8_t(std::clamp(rounded, 0.0, 255.0));
}

struct HlsTable {
    std::vector<uint8_t> values;  // ((L * 256) + S) * 43 + slot

    HlsTable() : values(size_t(kHlsMax + 1) * 256 * kValuesPerPair) {
        for (int l = 0; l <= kHlsMax; ++l)
            for (int s = 0; s <= kSaturationLimit; ++s) FillPair(l, s, &values[(size_t(l) * 256 + s) * kValuesPerPair]);
    }

    static void FillPair(int lightness, int saturation, uint8_t* slots) {
        const double l = lightness, s = saturation;
        if (saturation == 0) {
            const uint8_t grey = uint8_t(std::clamp(RoundHalfEven(l * 255 / 240), 0.0, 255.0));
            std::fill_n(slots, kValuesPerPair, grey);
            return;
        }
        const double m2 = l <= 120 ? ((240 + s) * l + 120) / 240 : l + s - (l * s + 120) / 240;
        const double m1 = 2 * l - m2;
        for (int h = 0; h < kRampValues; ++h) slots[h] = ChannelByte(m1 + ((m2 - m1) * h + 20) / 40);
        slots[kValueM2] = ChannelByte(m2);
        slots[kValueM1] = ChannelByte(m1);
    }
};

const HlsTable& SharedHlsTable() {
    static const HlsTable table;
    return table;
}

// Eight doubles at a time in the compilers' vector extensions: one AVX-512 register, two AVX2
// or four SSE2 registers, whichever the running processor offers.
typedef double Doubles __attribute__((vector_size(64)));
typedef int64_t Mask __attribute__((vector_size(64)));
typedef int32_t Ints __attribute__((vector_size(32)));
constexpr int kLanes = 8;
// Inlined into each processor-specific copy of the loop: a call between copies would pass
// vectors by different conventions.
#define PZ_VECTOR_INLINE inline __attribute__((always_inline))

PZ_VECTOR_INLINE Doubles Select(Mask mask, Doubles yes, Doubles no) {
#if defined(__clang__)
    return (Doubles)(((Mask)yes & mask) | ((Mask)no & ~mask));
#else
    return mask ? yes : no;  // one blend instruction
#endif
}
PZ_VECTOR_INLINE Doubles Splat(double value) { return Doubles{} + value; }
PZ_VECTOR_INLINE Doubles RoundHalfEven(Doubles x) { return (x + kRoundingShift) - kRoundingShift; }
PZ_VECTOR_INLINE Doubles Limit(Doubles x, double low, double high) {
    x = Select(x < low, Splat(low), x);
    return Select(x > high, Splat(high), x);
}

// The slot of a hue (0..240) among the 43 values of its (L, S) pair.
PZ_VECTOR_INLINE Doubles Slot(Doubles h) {
    return Select(h < 40, h, Select(h < 120, Splat(kValueM2), Select(h < 160, 160 - h, Splat(kValueM1))));
}

PZ_VECTOR_INLINE void Store(int32_t* out, Doubles values) {
    const Ints integers = __builtin_convertvector(values, Ints);
    std::memcpy(out, &integers, sizeof integers);
}

// The HLS step for eight pixels up to the table look-up: the first half computes lightness,
// saturation (after the user's offset) and hue; the result is, per output channel, the index
// of its byte in the HLS table. Every branch of the formulas is computed and the applicable
// one selected; a divisor of a branch that does not apply is replaced by 1.
PZ_VECTOR_INLINE void HlsIndexes8(Doubles r, Doubles g, Doubles b, double saturation, bool grayScale, int32_t* redOut,
                        int32_t* greenOut, int32_t* blueOut) {
    const Doubles one = Splat(1.0);
    const Doubles rg = Select(r > g, r, g);
    const Doubles mx = Select(rg > b, rg, b);
    const Doubles rgMin = Select(r < g, r, g);
    const Doubles mn = Select(rgMin < b, rgMin, b);
    const Doubles sum = mx + mn;
    const Mask flat = mx == mn;
    Doubles l = RoundHalfEven((sum * 240 + 255) / 510);
    const Doubles diff = Select(flat, one, mx - mn);
    const Doubles divisor = Select(flat, one, Select(l <= 120, sum, 510 - mx - mn));
    Doubles s = RoundHalfEven((diff * 240 + divisor / 2) / divisor);
    const Mask maxIsRed = mx == r;
    const Mask maxIsGreen = ~maxIsRed & (mx == g);
    const Doubles base = Select(maxIsRed, Splat(0.0), Select(maxIsGreen, Splat(80.0), Splat(160.0)));
    const Doubles plus = Select(maxIsRed, b, Select(maxIsGreen, r, g));
    const Doubles minus = Select(maxIsRed, g, Select(maxIsGreen, b, r));
    const Doubles dPlus = ((mx - plus) * 40 + diff / 2) / diff;
    const Doubles dMinus = ((mx - minus) * 40 + diff / 2) / diff;
    Doubles h = RoundHalfEven((base + dPlus) - dMinus);
    h = Select(h < 0, h + 240, h);
    h = Select(h > 240, h - 240, h);
    h = Limit(Select(flat, Splat(160.0), h), 0, 240);
    s = Limit(Select(flat, Splat(0.0), s), 0, 240);
    l = Limit(l, 0, 240);
    s = grayScale ? Splat(0.0) : Limit(s + saturation, 0, 255);
    const Doubles pair = (l * 256 + s) * kValuesPerPair;
    const Doubles redHue = h + 80, blueHue = h - 80;
    Store(redOut, pair + Slot(Select(redHue > 240, redHue - 240, redHue)));
    Store(greenOut, pair + Slot(h));
    Store(blueOut, pair + Slot(Select(blueHue < 0, blueHue + 240, blueHue)));
}

#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void HlsIndexes(const double* red, const double* green, const double* blue, int count, int saturation,
                bool grayScale, int32_t* redOut, int32_t* greenOut, int32_t* blueOut) {
    for (int i = 0; i < count; i += kLanes) {
        Doubles r, g, b;
        std::memcpy(&r, red + i, sizeof r);
        std::memcpy(&g, green + i, sizeof g);
        std::memcpy(&b, blue + i, sizeof b);
        HlsIndexes8(r, g, b, saturation, grayScale, redOut + i, greenOut + i, blueOut + i);
    }
}

}  // namespace

bool ColorSettings::IsIdentity() const {
    return brightness == 0 && contrast == 0 && saturation == 0 && redIntensity == 0 && greenIntensity == 0 &&
           blueIntensity == 0 && !grayScale;
}

void CColorTransform::Configure(const ColorSettings& settings) {
    if (configured_ && settings == settings_) return;
    settings_ = settings;
    configured_ = true;
    const double offset = settings.brightness / 2;  // halved toward zero
    const double factor = settings.contrast / 100.0 + 1.001;
    const double intensity[3] = {
        settings.grayScale ? 0.0 : settings.blueIntensity / 100.0 * 255,
        settings.grayScale ? 0.0 : settings.greenIntensity / 100.0 * 255,
        settings.grayScale ? 0.0 : settings.redIntensity / 100.0 * 255,
    };
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 256; ++c) {
            const double q = std::clamp(c * factor + offset + intensity[k], 0.0, 255.0);
            linear_[k][c] = q;
            linearBytes_[k * 256 + c] = uint8_t(q);
        }
    }
    if (UsesHls()) SharedHlsTable();
}

void CColorTransform::Apply(const FrameView& frame) const {
    if (frame.empty()) return;
    const int rowsPerStripe = std::max(1, (1 << 16) / std::max(1, frame.width()));
    const int stripes = (frame.height() + rowsPerStripe - 1) / rowsPerStripe;
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        ApplyRows(frame, range.start * rowsPerStripe, std::min(frame.height(), range.end * rowsPerStripe));
    });
}

void CColorTransform::ApplyRows(const FrameView& frame, int firstRow, int endRow) const {
    for (int y = firstRow; y < endRow; ++y) {
        uint8_t* row = frame.row(y);
        if (UsesHls()) {
            ApplyHlsRow(row, frame.width());
            continue;
        }
        const uint8_t* table = linearBytes_.data();
        for (int x = 0; x < frame.width(); ++x, row += 3) {
            row[0] = table[row[0]];
            row[1] = table[256 + row[1]];
            row[2] = table[512 + row[2]];
        }
    }
}

void CColorTransform::ApplyHlsRow(uint8_t* row, int width) const {
    const uint8_t* values = SharedHlsTable().values.data();
    alignas(64) double red[kBlock], green[kBlock], blue[kBlock];
    alignas(64) int32_t redIndex[kBlock], greenIndex[kBlock], blueIndex[kBlock];
    for (int start = 0; start < width; start += kBlock) {
        const int count = std::min(kBlock, width - start);
        uint8_t* pixels = row + start * 3;
        // Byte 0 plays red throughout the step, byte 2 blue.
        for (int i = 0; i < count; ++i) {
            red[i] = linear_[0][pixels[3 * i]];
            green[i] = linear_[1][pixels[3 * i + 1]];
            blue[i] = linear_[2][pixels[3 * i + 2]];
        }
        const int lanes = (count + kLanes - 1) / kLanes * kLanes;  // the last vector's spare lanes
        std::fill(red + count, red + lanes, 0.0);
        std::fill(green + count, green + lanes, 0.0);
        std::fill(blue + count, blue + lanes, 0.0);
        HlsIndexes(red, green, blue, lanes, settings_.saturation, settings_.grayScale, redIndex, greenIndex, blueIndex);
        for (int i = 0; i < count; ++i) {
            pixels[3 * i] = values[redIndex[i]];
            pixels[3 * i + 1] = values[greenIndex[i]];
            pixels[3 * i + 2] = values[blueIndex[i]];
        }
    }
}

void CColorTransform::ApplyPixel(uint8_t* pixel) const {
    ApplyRows(FrameView(pixel, 1, 1, 4), 0, 1);
}
