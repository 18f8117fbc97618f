#include "ui/toolkit/CCeXDib.h"

#include <algorithm>

#include "platform/paint/Dc.h"

namespace {

constexpr int64_t kMaxPixelBytes = 256LL * 1024 * 1024;

int TintChannel(int channel, int colourChannel, int percent) {
    return (channel * (100 - percent) + colourChannel * percent) / 100;
}

}  // namespace

bool CCeXDib::Allocate(int width, int height, int bitCount) {
    Release();
    if (width < 1 || height < 1) return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
    const int64_t stride = ((int64_t(width) * bitCount + 31) / 32) * 4;
    if (stride * height > kMaxPixelBytes) return false;
    stride_ = static_cast<int>(stride);
    paletteSize_ = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    header_ = Header{40, width, height, 1, static_cast<uint16_t>(bitCount), 0, static_cast<uint32_t>(stride * height)};
    palette_.assign(paletteSize_, 0);
    pixels_.assign(static_cast<size_t>(stride * height), 0);
    return true;
}

void CCeXDib::Release() {
    header_ = Header{};
    stride_ = 0;
    paletteSize_ = 0;
    palette_.clear();
    pixels_.clear();
}

void CCeXDib::SetPaletteEntry(int index, int red, int green, int blue) {
    if (index < 0 || index >= paletteSize_) return;
    palette_[index] = (uint32_t(red & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) | uint32_t(blue & 0xFF);
}

COLORREF CCeXDib::GetPaletteEntry(int index) const {
    if (index < 0 || index >= paletteSize_) return 0;
    return PixelToColorRef(palette_[index]);
}

void CCeXDib::TintPalette(COLORREF colour, int percent) {
    percent = std::clamp(percent, 0, 100);
    for (int i = 0; i < paletteSize_; ++i) {
        const COLORREF entry = GetPaletteEntry(i);
        SetPaletteEntry(i, TintChannel(GetRValue(entry), GetRValue(colour), percent),
                        TintChannel(GetGValue(entry), GetGValue(colour), percent),
                        TintChannel(GetBValue(entry), GetBValue(colour), percent));
    }
}

void CCeXDib::FillIndices(uint8_t value) { std::fill(pixels_.begin(), pixels_.end(), value); }

void CCeXDib::PutIndex(int x, int y, uint8_t index) {
    if (paletteSize_ == 0 || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    const int memoryRow = Height() - y - 1;
    uint8_t* row = pixels_.data() + static_cast<size_t>(memoryRow) * stride_;
    switch (header_.bitCount) {
        case 8: row[x] = index; break;
        case 4: {
            const int shift = (x & 1) ? 0 : 4;
            row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0xF << shift)) | ((index & 0xF) << shift));
            break;
        }
        case 1: {
            const int bit = 7 - (x & 7);
            row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(1 << bit)) | ((index & 1) << bit));
            break;
        }
        default: break;
    }
}

uint32_t CCeXDib::PixelValue(int x, int memoryRow) const {
    const uint8_t* row = pixels_.data() + static_cast<size_t>(memoryRow) * stride_;
    switch (header_.bitCount) {
        case 8: return palette_[row[x]];
        case 4: return palette_[(x & 1) ? (row[x / 2] & 0xF) : (row[x / 2] >> 4)];
        case 1: return palette_[(row[x / 8] >> (7 - (x & 7))) & 1];
        case 24: return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
        case 32: return (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
        default: return 0;
    }
}

QImage CCeXDib::ToImage() const {
    if (pixels_.empty()) return QImage();
    QImage image(Width(), Height(), QImage::Format_RGB32);
    for (int y = 0; y < Height(); ++y) {
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const int memoryRow = Height() - 1 - y;
        if (header_.bitCount == 8) {
            const uint8_t* row = pixels_.data() + static_cast<size_t>(memoryRow) * stride_;
            for (int x = 0; x < Width(); ++x) out[x] = 0xFF000000u | palette_[row[x]];
        } else {
            for (int x = 0; x < Width(); ++x) out[x] = 0xFF000000u | PixelValue(x, memoryRow);
        }
    }
    return image;
}

void CCeXDib::BlitTo(Dc& dc, int x, int y) {
    if (pixels_.empty()) return;
    dc.BitBlt(x, y, Width(), Height(), ToImage(), 0, 0, SRCCOPY);
}
