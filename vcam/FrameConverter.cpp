#include "vcam/FrameConverter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/CpuFeatures.h"

namespace {

// Eight rows of ARGB (40 KB at 1280 pixels) stay in the second-level cache; a whole
// intermediate frame took twice as long at 1280 x 720.
constexpr int kStripRows = 8;

// Asks for the next strip's channel rows while this one is converted: the frame was written
// by another process a while ago, and a strip's conversion is too short for the processor to
// find the stream by itself (about a tenth less time at 1280 x 720).
void AskAhead(const uint8_t* rows, size_t bytes) {
    constexpr size_t kCacheLine = 64;
    for (size_t offset = 0; offset < bytes; offset += kCacheLine) __builtin_prefetch(rows + offset, 0, 3);
}

// Studio-range BT.601 samples of one pixel, or of the mean of a pair for the colour, with
// libyuv's arithmetic to the last bit: a same-size frame gets the very samples a scaled one
// would, which go through libyuv.
inline uint8_t Luma(int b, int g, int r) { return static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 0x1080) >> 8); }
inline uint8_t BlueDifference(int b, int g, int r) { return static_cast<uint8_t>(((112 * b - 74 * g - 38 * r) >> 8) + 128); }
inline uint8_t RedDifference(int b, int g, int r) { return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b) >> 8) + 128); }

// Where one output row goes: packed Y,U,Y,V, or the three planes' rows.
struct RowTarget {
    uint8_t* packed = nullptr;
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
};

// The pixel pairs [pair, pairs) of a B,G,R row.
void ConvertPairsScalar(const uint8_t* bgr, int pair, int pairs, const RowTarget& target) {
    for (; pair < pairs; ++pair) {
        const uint8_t* p = bgr + pair * 6;
        const int b = (p[0] + p[3] + 1) >> 1, g = (p[1] + p[4] + 1) >> 1, r = (p[2] + p[5] + 1) >> 1;
        const uint8_t first = Luma(p[0], p[1], p[2]), second = Luma(p[3], p[4], p[5]);
        const uint8_t u = BlueDifference(b, g, r), v = RedDifference(b, g, r);
        if (target.packed) {
            uint8_t* out = target.packed + pair * 4;
            out[0] = first, out[1] = u, out[2] = second, out[3] = v;
        } else {
            target.y[2 * pair] = first, target.y[2 * pair + 1] = second;
            target.u[pair] = u, target.v[pair] = v;
        }
    }
}

#if defined(__x86_64__)
// Byte shuffles that gather one colour of 16 pixels (48 bytes, in three 16-byte registers)
// into the pixels 0, 2, ..., 14 and then 1, 3, ..., 15: [colour][register], the same for
// both 128-bit halves.
struct GatherMasks {
    alignas(32) int8_t bytes[3][3][32];
};

constexpr GatherMasks MakeGatherMasks() {
    GatherMasks masks{};
    for (int colour = 0; colour < 3; ++colour)
        for (int reg = 0; reg < 3; ++reg)
            for (int lane = 0; lane < 16; ++lane) {
                const int pixel = lane < 8 ? 2 * lane : 2 * (lane - 8) + 1;
                const int byte = 3 * pixel + colour - 16 * reg;
                const int8_t pick = byte >= 0 && byte < 16 ? int8_t(byte) : int8_t(-128);  // -128: zero
                masks.bytes[colour][reg][lane] = masks.bytes[colour][reg][lane + 16] = pick;
            }
    return masks;
}

constexpr GatherMasks kGatherMasks = MakeGatherMasks();

// 32 pixels' samples in 16-bit lanes, pair by pair: both lumas and both colour differences.
struct PairSamples {
    __m256i first, second, u, v;
};

__attribute__((target("avx2"))) inline __m256i Gather(const __m256i* masks, __m256i r0, __m256i r1, __m256i r2) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r0, masks[0]), _mm256_shuffle_epi8(r1, masks[1])),
                           _mm256_shuffle_epi8(r2, masks[2]));
}

// a·ka + b·kb + c·kc + bias, shifted down by 8, in 16-bit lanes. Every result lies within
// 0..65535, so the sums may wrap on the way.
__attribute__((target("avx2"))) inline __m256i Weigh(__m256i a, short ka, __m256i b, short kb, __m256i c, short kc,
                                                     short bias) {
    __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_set1_epi16(ka)), _mm256_mullo_epi16(b, _mm256_set1_epi16(kb)));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(c, _mm256_set1_epi16(kc)));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(bias)), 8);
}

// The 32 pixels from `bgr`; the halves of each result hold pairs 0-7 and 8-15.
__attribute__((target("avx2"))) inline PairSamples Samples32(const uint8_t* bgr, const __m256i (*masks)[3]) {
    const __m128i* in = reinterpret_cast<const __m128i*>(bgr);
    // Pixels 0-15 in the low halves, 16-31 in the high ones.
    const __m256i r0 = _mm256_loadu2_m128i(in + 3, in), r1 = _mm256_loadu2_m128i(in + 4, in + 1);
    const __m256i r2 = _mm256_loadu2_m128i(in + 5, in + 2), zero = _mm256_setzero_si256();
    const __m256i b = Gather(masks[0], r0, r1, r2), g = Gather(masks[1], r0, r1, r2), r = Gather(masks[2], r0, r1, r2);
    const __m256i b0 = _mm256_unpacklo_epi8(b, zero), b1 = _mm256_unpackhi_epi8(b, zero);
    const __m256i g0 = _mm256_unpacklo_epi8(g, zero), g1 = _mm256_unpackhi_epi8(g, zero);
    const __m256i r0w = _mm256_unpacklo_epi8(r, zero), r1w = _mm256_unpackhi_epi8(r, zero);
    const __m256i bMean = _mm256_avg_epu16(b0, b1), gMean = _mm256_avg_epu16(g0, g1), rMean = _mm256_avg_epu16(r0w, r1w);
    // 0x8000 is the colour differences' 128, and it leaves them truncated as libyuv does.
    return {Weigh(r0w, 66, g0, 129, b0, 25, 0x1080), Weigh(r1w, 66, g1, 129, b1, 25, 0x1080),
            Weigh(bMean, 112, gMean, -74, rMean, -38, short(0x8000)),
            Weigh(rMean, 112, gMean, -94, bMean, -18, short(0x8000))};
}

__attribute__((target("avx2"))) void ConvertRowAvx2(const uint8_t* bgr, int width, const RowTarget& target) {
    __m256i masks[3][3];
    for (int colour = 0; colour < 3; ++colour)
        for (int reg = 0; reg < 3; ++reg)
            masks[colour][reg] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGatherMasks.bytes[colour][reg]));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const PairSamples s = Samples32(bgr + x * 3, masks);
        if (target.packed) {
            // Y,U and Y,V as 16-bit words, interleaved into Y,U,Y,V, halves put back in order.
            const __m256i yu = _mm256_or_si256(s.first, _mm256_slli_epi16(s.u, 8));
            const __m256i yv = _mm256_or_si256(s.second, _mm256_slli_epi16(s.v, 8));
            const __m256i low = _mm256_unpacklo_epi16(yu, yv), high = _mm256_unpackhi_epi16(yu, yv);
            uint8_t* out = target.packed + x * 2;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(low, high, 0x31));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target.y + x),
                                _mm256_or_si256(s.first, _mm256_slli_epi16(s.second, 8)));
            const __m256i uv = _mm256_permute4x64_epi64(_mm256_packus_epi16(s.u, s.v), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target.u + x / 2), _mm256_castsi256_si128(uv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target.v + x / 2), _mm256_extracti128_si256(uv, 1));
        }
    }
    ConvertPairsScalar(bgr, x / 2, width / 2, target);
}
#endif

// Where a width × height frame goes in the output, centred and as large as its shape allows;
// `bottom` is its first row counted from the output's bottom, as the scaled rows are held.
struct Placement {
    int left, bottom, width, height;
};

Placement FitKeepingShape(int width, int height, int outWidth, int outHeight) {
    int fitWidth = outWidth, fitHeight = outHeight;
    if (int64_t(outWidth) * height > int64_t(outHeight) * width)
        fitWidth = std::clamp(int((int64_t(outHeight) * width + height / 2) / height), 1, outWidth);
    else
        fitHeight = std::clamp(int((int64_t(outWidth) * height + width / 2) / width), 1, outHeight);
    return {(outWidth - fitWidth) / 2, (outHeight - fitHeight) / 2, fitWidth, fitHeight};
}

}  // namespace

bool FrameConverter::Convert(const uint8_t* bgr, int width, int height, int stride, uint8_t* out, int outWidth,
                             int outHeight, Layout layout) {
    if (!bgr || !out || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0 || (outWidth & 1) ||
        stride < width * 3)
        return false;
    if (width == outWidth && height == outHeight) {
        ConvertInStrips(bgr, width, height, stride, out, layout);
        return true;
    }
    // libyuv's RGB24 is B,G,R in memory. The rows stay bottom-up until they are stored.
    argb_.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    libyuv::RGB24ToARGB(bgr, stride, argb_.data(), width * 4, width, height);
    // A frame of another shape (the program has not followed a new size yet, or its video is
    // paused at the old one) keeps its proportions between black bars.
    const Placement fit = FitKeepingShape(width, height, outWidth, outHeight);
    scaled_.resize(static_cast<size_t>(outWidth) * 4 * static_cast<size_t>(outHeight));
    // The scaled picture covers the same rectangle every time: the bars beside it stay black
    // from the frame that painted them until the fit changes.
    const ScaledFit scaledFit{outWidth, outHeight, fit.left, fit.bottom, fit.width, fit.height};
    if (scaledFit != scaledFit_) {
        if (fit.width != outWidth || fit.height != outHeight) {
            libyuv::ARGBRect(scaled_.data(), outWidth * 4, 0, 0, outWidth, outHeight, 0xFF000000u);
            ++letterboxFills_;
        }
        scaledFit_ = scaledFit;
    }
    uint8_t* target = scaled_.data() + (static_cast<ptrdiff_t>(fit.bottom) * outWidth + fit.left) * 4;
    libyuv::ARGBScale(argb_.data(), width * 4, width, height, target, outWidth * 4, fit.width, fit.height,
                      libyuv::kFilterBilinear);
    for (int first = 0; first < outHeight; first += kStripRows) {
        const int rows = std::min(kStripRows, outHeight - first);
        StoreBottomUpRows(scaled_.data() + static_cast<ptrdiff_t>(first) * outWidth * 4, outWidth, outHeight,
                          outHeight - first - rows, rows, out, layout);
    }
    return true;
}

void FrameConverter::StoreBottomUpRows(const uint8_t* argb, int width, int height, int top, int rows, uint8_t* out,
                                       Layout layout) {
    // A negative height reads the A,R,G,B rows from the last, turning them over.
    if (layout == Layout::kYuyv) {
        libyuv::ARGBToYUY2(argb, width * 4, out + static_cast<ptrdiff_t>(top) * width * 2, width * 2, width, -rows);
        return;
    }
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* y = out + static_cast<ptrdiff_t>(top) * width;
    uint8_t* u = out + lumaBytes + static_cast<ptrdiff_t>(top) * (width / 2);
    uint8_t* v = u + lumaBytes / 2;
    libyuv::ARGBToI422(argb, width * 4, y, width, u, width / 2, v, width / 2, width, -rows);
}

// With AVX2 each row goes straight from B,G,R to 4:2:2, reading the frame as one stream the
// processor follows by itself (a fifth less time than through libyuv's A,R,G,B rows at
// 1280 x 720; asking for rows ahead only slowed it). Without it, eight rows at a time, so
// the intermediate A,R,G,B rows stay in the cache instead of making a round trip through
// memory. The frame is read in the order of its memory, first row first, and the output
// filled from its bottom: memory read backwards row by row costs about half again as much
// as the whole conversion.
void FrameConverter::ConvertInStrips(const uint8_t* bgr, int width, int height, int stride, uint8_t* out,
                                     Layout layout) {
#if defined(__x86_64__)
    if (platform::HasAvx2()) {
        for (int row = 0; row < height; ++row)
            ConvertRow(bgr + static_cast<ptrdiff_t>(row) * stride, width, height, height - 1 - row, out, layout);
        return;
    }
#endif
    argb_.resize(static_cast<size_t>(width) * 4 * kStripRows);
    for (int first = 0; first < height; first += kStripRows) {
        const int rows = std::min(kStripRows, height - first);
        const int nextRows = std::min(kStripRows, height - first - rows);
        if (nextRows > 0) AskAhead(bgr + static_cast<ptrdiff_t>(first + rows) * stride, static_cast<size_t>(nextRows) * stride);
        libyuv::RGB24ToARGB(bgr + static_cast<ptrdiff_t>(first) * stride, stride, argb_.data(), width * 4, width, rows);
        StoreBottomUpRows(argb_.data(), width, height, height - first - rows, rows, out, layout);
    }
}

void FrameConverter::ConvertRow(const uint8_t* bgr, int width, int height, int top, uint8_t* out, Layout layout) {
    RowTarget target;
    if (layout == Layout::kYuyv) {
        target.packed = out + static_cast<ptrdiff_t>(top) * width * 2;
    } else {
        const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
        target.y = out + static_cast<ptrdiff_t>(top) * width;
        target.u = out + lumaBytes + static_cast<ptrdiff_t>(top) * (width / 2);
        target.v = target.u + lumaBytes / 2;
    }
#if defined(__x86_64__)
    ConvertRowAvx2(bgr, width, target);
#endif
}
