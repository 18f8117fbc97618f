#include "ui/toolkit/ShadowWeights.h"

#include <QImage>

#include <algorithm>
#include <bit>

#include "platform/paint/Dc.h"

namespace {

constexpr uint32_t kWhite = 255;
constexpr int kMagicInputBits = 30;  // products channel x numerator stay below 2^30

const uint32_t* PixelRow(const QImage& image, int row) {
    return reinterpret_cast<const uint32_t*>(image.constScanLine(row));
}

bool IsWhite(uint32_t pixel) { return (pixel & 0xFF) == kWhite; }

// The smallest rectangle holding every pixel whose blue is not 255; empty when there is none.
Rect NonWhiteBox(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    Rect box(width, height, 0, 0);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = PixelRow(image, y);
        uint32_t all = kWhite;  // a whole row at once first: most rows of a shadow are white
        for (int x = 0; x < width; ++x) all &= row[x];
        if (IsWhite(all)) continue;
        int first = 0;
        while (IsWhite(row[first])) ++first;
        int last = width - 1;
        while (IsWhite(row[last])) --last;
        box = Rect(std::min(box.left, first), std::min(box.top, y), std::max(box.right, last + 1), y + 1);
    }
    return box.IsEmpty() ? Rect() : box;
}

// Where each of `count` stretched pixels samples a source of `length` pixels.
std::vector<int> NearestSamples(int count, int length) {
    std::vector<int> samples(count);
    for (int i = 0; i < count; ++i) samples[i] = int(int64_t(i) * length / count);
    return samples;
}

// The stretched pixels [begin, end) whose samples fall in [first, last) of the source.
std::pair<int, int> SampledRange(const std::vector<int>& samples, int first, int last) {
    const auto begin = std::lower_bound(samples.begin(), samples.end(), first);
    const auto end = std::lower_bound(begin, samples.end(), last);
    return {int(begin - samples.begin()), int(end - samples.begin())};
}

}  // namespace

ShadowWeights::ShadowWeights(const QImage& shadow, int width, int height, bool blurred, int blurWidth,
                             int blurHeight)
    : width_(width), height_(height), blurred_(blurred) {
    if (width <= 0 || height <= 0 || shadow.isNull()) return;
    const QImage pixels = IsPixelImage(shadow) ? shadow : shadow.convertToFormat(QImage::Format_ARGB32);
    if (blurred) {
        blurWidth_ = std::max(blurWidth, 1);
        blurHeight_ = std::max(blurHeight, 1);
        // No room for the stretched image: every window sees white only, nothing darkens.
        if (blurWidth_ >= width || blurHeight_ >= height) return;
        const uint64_t area = uint64_t(kWhite) * uint64_t(blurWidth_) * uint64_t(blurHeight_);
        if (area > UINT32_MAX) return;
        area_ = static_cast<uint32_t>(area);
        StretchIntoCanvas(pixels);
        if (canvasBox_.IsEmpty()) return;
        const int halfWidth = blurWidth_ / 2;
        const int halfHeight = blurHeight_ / 2;
        affected_ = Rect::Intersect(Rect(canvasBox_.left - halfWidth, canvasBox_.top - halfHeight,
                                         canvasBox_.right + halfWidth, canvasBox_.bottom + halfHeight),
                                    Rect(0, 0, width, height));
        // Columns beside the canvas box are white all the way down; the others start with
        // the window around the row above the first affected one.
        columns_.assign(size_t(affected_.Width()) + 2 * halfWidth, kWhite * uint32_t(blurHeight_));
        std::fill_n(columns_.begin() + (canvasBox_.left - affected_.left + halfWidth), canvasBox_.Width(), 0u);
        for (int row = affected_.top - 1 - halfHeight; row < affected_.top + halfHeight; ++row) AddCanvasRow(row, +1);
    } else {
        CopyIntoCanvas(pixels);
        affected_ = Rect(0, 0, width, height);
    }
    // Division by multiplication: with s = 30 + ceil(log2 area) and magic = ceil(2^s / area),
    // (n * magic) >> s == n / area for every n < 2^30.
    if (uint64_t(kWhite) * area_ <= (uint64_t(1) << kMagicInputBits)) {
        shift_ = kMagicInputBits + std::bit_width(area_ - 1);
        magic_ = ((uint64_t(1) << shift_) + area_ - 1) / area_;
    }
    row_.assign(affected_.Width(), 0);
    nextRow_ = affected_.top;
}

void ShadowWeights::CopyIntoCanvas(const QImage& shadow) {
    canvasBox_ = Rect(0, 0, width_, height_);
    canvas_.assign(size_t(width_) * height_, 0);
    const int rows = std::min(height_, shadow.height());
    const int columns = std::min(width_, shadow.width());
    for (int y = 0; y < rows; ++y) {
        const uint32_t* in = PixelRow(shadow, y);
        uint8_t* out = canvas_.data() + size_t(y) * width_;
        for (int x = 0; x < columns; ++x) out[x] = uint8_t(in[x]);
    }
}

void ShadowWeights::StretchIntoCanvas(const QImage& shadow) {
    const Rect source = NonWhiteBox(shadow);
    if (source.IsEmpty()) return;
    const std::vector<int> columnOf = NearestSamples(width_ - blurWidth_, shadow.width());
    const std::vector<int> rowOf = NearestSamples(height_ - blurHeight_, shadow.height());
    const auto [firstColumn, endColumn] = SampledRange(columnOf, source.left, source.right);
    const auto [firstRow, endRow] = SampledRange(rowOf, source.top, source.bottom);
    // The stretched picture starts at (blurWidth / 2, blurHeight / 2).
    canvasBox_ = Rect(firstColumn, firstRow, endColumn, endRow);
    if (canvasBox_.IsEmpty()) return;  // every non-white pixel fell between the samples
    canvasBox_.Offset(blurWidth_ / 2, blurHeight_ / 2);
    const int boxWidth = canvasBox_.Width();
    canvas_.resize(size_t(boxWidth) * canvasBox_.Height());
    for (int y = firstRow; y < endRow; ++y) {
        const uint32_t* in = PixelRow(shadow, rowOf[y]);
        uint8_t* out = canvas_.data() + size_t(y - firstRow) * boxWidth;
        for (int x = 0; x < boxWidth; ++x) out[x] = uint8_t(in[columnOf[firstColumn + x]]);
    }
}

// Adds (sign > 0) or removes one canvas row from the running sums of the canvas box's
// columns; rows beyond the box are white.
void ShadowWeights::AddCanvasRow(int row, int sign) {
    // Locals throughout: the sums are uint32_t, which may alias the int members, and the
    // compiler would reload those at every step instead of vectorising.
    const int width = canvasBox_.Width();
    uint32_t* sums = columns_.data() + (canvasBox_.left - affected_.left + blurWidth_ / 2);
    if (row < canvasBox_.top || row >= canvasBox_.bottom) {
        const uint32_t white = sign > 0 ? kWhite : uint32_t(0) - kWhite;
        for (int x = 0; x < width; ++x) sums[x] += white;
        return;
    }
    const uint8_t* blue = canvas_.data() + size_t(row - canvasBox_.top) * width;
    if (sign > 0) {
        for (int x = 0; x < width; ++x) sums[x] += blue[x];
    } else {
        for (int x = 0; x < width; ++x) sums[x] -= blue[x];
    }
}

const uint32_t* ShadowWeights::NextRow() {
    const int row = nextRow_++;
    if (row < affected_.top || row >= affected_.bottom) {  // past the end: weight 1, nothing changes
        std::fill(row_.begin(), row_.end(), area_);
        return row_.data();
    }
    if (blurred_) return NextBlurredRow(row);
    const uint8_t* blue = canvas_.data() + size_t(row) * width_;
    std::copy_n(blue, width_, row_.data());
    return row_.data();
}

const uint32_t* ShadowWeights::NextBlurredRow(int row) {
    // Move the column window down one row, then slide the row window along it. The sums
    // wrap as unsigned numbers in between and are exact at the end.
    AddCanvasRow(row - 1 - blurHeight_ / 2, -1);
    AddCanvasRow(row + blurHeight_ / 2, +1);
    const int width = affected_.Width();
    const int window = blurWidth_;
    const uint32_t* sums = columns_.data();
    uint32_t* out = row_.data();
    uint32_t sum = 0;
    for (int k = 0; k < window; ++k) sum += sums[k];
    out[0] = sum;
    for (int x = 1; x < width; ++x) {
        sum += sums[x - 1 + window] - sums[x - 1];
        out[x] = sum;
    }
    return out;
}

namespace {

// Scales R, G and B of every pixel whose numerator is below the area; divide(n) is n / area.
// Many pixels of a shadowed area keep their value, so they are skipped rather than computed.
template <class Divide>
void ScalePixels(uint32_t* pixels, const uint32_t* numerators, int width, uint32_t area, Divide divide) {
    for (int x = 0; x < width; ++x) {
        const uint32_t weight = numerators[x];
        if (weight >= area) continue;
        const uint32_t pixel = pixels[x];
        pixels[x] = (pixel & 0xFF000000u) | (divide(((pixel >> 16) & 0xFF) * uint64_t(weight)) << 16) |
                    (divide(((pixel >> 8) & 0xFF) * uint64_t(weight)) << 8) | divide((pixel & 0xFF) * uint64_t(weight));
    }
}

}  // namespace

void ShadowWeights::ScaleRow(uint32_t* pixels, const uint32_t* numerators) const {
    const uint32_t area = area_;
    if (magic_ != 0) {
        const uint64_t magic = magic_;
        const int shift = shift_;
        ScalePixels(pixels, numerators, affected_.Width(), area,
                    [magic, shift](uint64_t n) { return uint32_t((n * magic) >> shift); });
    } else {
        ScalePixels(pixels, numerators, affected_.Width(), area, [area](uint64_t n) { return uint32_t(n / area); });
    }
}
