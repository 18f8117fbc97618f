#include "pipeline/YuvPlanes.h"

#include <libyuv/convert_argb.h>
#include <libyuv/row.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/CpuFeatures.h"

namespace {

// Two picture rows share a chroma row, so a band of two starts on one.
constexpr int kBandRows = 2;

// Rows written in descending memory order each start a stream of their own, which the
// processor's prefetcher does not follow: every row's first writes wait for memory. Asking
// for the next band's cache lines while this one is converted hides most of that wait.
void PrefetchRowsForWriting(const uint8_t* first, int rows, ptrdiff_t stride, size_t bytes) {
    constexpr size_t kCacheLine = 64;
    for (int row = 0; row < rows; ++row, first += stride)
        for (size_t offset = 0; offset < bytes; offset += kCacheLine) __builtin_prefetch(first + offset, 1, 3);
}

const libyuv::YuvConstants* ConstantsFor(const YuvPlanes& planes) {
    switch (planes.matrix) {
    case YuvPlanes::Matrix::kBt709: return planes.fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case YuvPlanes::Matrix::kBt2020: return planes.fullRange ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    default: return planes.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

#if defined(__x86_64__)
// One picture row into B,G,R with libyuv's own arithmetic, step for step as its AVX2
// 4:2:2-to-A,R,G,B row does it, but storing three bytes a pixel at once instead of going
// through a row of A,R,G,B and a second pass. The samples are libyuv's to the last bit.
__attribute__((target("avx2"))) void ConvertRowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                    uint8_t* bgr, int width, const libyuv::YuvConstants* constants) {
    const auto* table = reinterpret_cast<const uint8_t*>(constants);
    const __m256i toBlue = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + KUVTOB));
    const __m256i toGreen = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + KUVTOG));
    const __m256i toRed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + KUVTOR));
    const __m256i lumaGain = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + KYTORGB));
    const __m256i lumaBias = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + KYBIASTORGB));
    const __m256i half = _mm256_set1_epi8(static_cast<char>(0x80)), opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
    // Each 128-bit half holds four A,R,G,B pixels; this keeps their B,G,R in the first 12 bytes.
    const __m256i dropAlpha = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    int blocks = width / 16 * 16;
    // libyuv gives a row's last pixel, handed to it alone, other samples than when it follows
    // others: it gets the sixteen before it as well.
    if (width - blocks == 1 && blocks >= 16) blocks -= 16;
    int x = 0;
    for (; x < blocks; x += 16, y += 16, u += 8, v += 8, bgr += 48) {
        __m256i uv = _mm256_unpacklo_epi8(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u))),
                                          _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
        uv = _mm256_permute4x64_epi64(uv, 0xD8);
        uv = _mm256_sub_epi8(_mm256_unpacklo_epi16(uv, uv), half);  // each pair's U,V for both its pixels
        __m256i luma = _mm256_permute4x64_epi64(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))), 0xD8);
        luma = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(luma, luma), lumaGain), lumaBias);
        const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_maddubs_epi16(toBlue, uv), luma), 6);
        const __m256i g = _mm256_srai_epi16(_mm256_subs_epi16(luma, _mm256_maddubs_epi16(toGreen, uv)), 6);
        const __m256i r = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_maddubs_epi16(toRed, uv), luma), 6);
        const __m256i bg = _mm256_unpacklo_epi8(_mm256_packus_epi16(b, b), _mm256_packus_epi16(g, g));
        const __m256i ra = _mm256_unpacklo_epi8(_mm256_packus_epi16(r, r), opaque);
        const __m256i low = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(bg, ra), dropAlpha);   // pixels 0-3 | 8-11
        const __m256i high = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(bg, ra), dropAlpha);  // pixels 4-7 | 12-15
        // Each store carries four spare bytes the next one overwrites; the row's last one
        // stores only its twelve.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr), _mm256_castsi256_si128(low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 12), _mm256_castsi256_si128(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 24), _mm256_extracti128_si256(low, 1));
        const __m128i last = _mm256_extracti128_si256(high, 1);
        if (x + 16 < width) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 36), last);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(bgr + 36), last);
            const int32_t end = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
            std::memcpy(bgr + 44, &end, sizeof end);
        }
    }
    if (x < width) libyuv::I420ToRGB24Matrix(y, 0, u, 0, v, 0, bgr, 0, constants, width - x, 1);
}
#endif

}  // namespace

void YuvPlanes::ConvertInto(const FrameView& target, int left, int bottom) const {
    if (empty() || target.empty() || left < 0 || bottom < 0 || left + width > target.width() ||
        bottom + height > target.height())
        return;
    // libyuv's RGB24 is B,G,R in memory; a negative height writes a band's rows bottom-up (with
    // AVX2 each row goes to its place on its own). Picture row r lands on memory row
    // bottom + height - 1 - r, so the bands go down through the target, each one asking for the
    // next one's rows ahead of it.
    const libyuv::YuvConstants* constants = ConstantsFor(*this);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int first = 0; first < height; first += kBandRows) {
        const int rows = std::min(kBandRows, height - first);
        const int lowest = bottom + height - first - rows;
        const int nextRows = std::min(kBandRows, height - first - rows);
        if (nextRows > 0) PrefetchRowsForWriting(target.pixel(left, lowest - nextRows), nextRows, target.stride(), rowBytes);
        const int chromaRow = first / 2;
#if defined(__x86_64__)
        if (platform::HasAvx2()) {
            for (int row = first; row < first + rows; ++row)
                ConvertRowAvx2(y + static_cast<ptrdiff_t>(row) * strideY, u + static_cast<ptrdiff_t>(chromaRow) * strideU,
                               v + static_cast<ptrdiff_t>(chromaRow) * strideV,
                               target.pixel(left, bottom + height - 1 - row), width, constants);
            continue;
        }
#endif
        libyuv::I420ToRGB24Matrix(y + static_cast<ptrdiff_t>(first) * strideY, strideY,
                                  u + static_cast<ptrdiff_t>(chromaRow) * strideU, strideU,
                                  v + static_cast<ptrdiff_t>(chromaRow) * strideV, strideV, target.pixel(left, lowest),
                                  target.stride(), constants, width, -rows);
    }
}
