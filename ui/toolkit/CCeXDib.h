#pragma once
// A small device-independent bitmap with a palette, the drawing manager's canvas for its
// generated textures. Pixels are kept as a DIB keeps them: rows bottom-up (row 0 in memory
// is the bottom of the picture), each row padded to 4 bytes. GUI thread.
#include <cstdint>
#include <vector>

#include <QImage>

#include "platform/paint/ColorRef.h"

class Dc;

class CCeXDib {
public:
    struct Header {  // the fields of a BITMAPINFOHEADER that describe the pixels
        uint32_t size = 0;
        int32_t width = 0;
        int32_t height = 0;  // positive: rows bottom-up
        uint16_t planes = 0;
        uint16_t bitCount = 0;
        uint32_t compression = 0;  // BI_RGB
        uint32_t sizeImage = 0;
    };

    CCeXDib() = default;
    virtual ~CCeXDib() = default;

    // Releases the previous image and makes a zeroed one; false (and no image) for a size
    // below 1, a bit count other than 1, 4, 8, 24 or 32, or more than 256 MiB of pixels.
    bool Allocate(int width, int height, int bitCount);
    void Release();
    // Ignored for an index beyond the palette.
    void SetPaletteEntry(int index, int red, int green, int blue);
    // Moves every palette entry toward the colour by percent (capped at 100).
    void TintPalette(COLORREF colour, int percent);
    // Sets every pixel byte.
    void FillIndices(uint8_t value);
    // Writes a palette index at (x, y), y counted from the top; ignored outside the image or
    // without a palette.
    void PutIndex(int x, int y, uint8_t index);
    // Copies the whole image to (x, y) of the context.
    void BlitTo(Dc& dc, int x, int y);

    int Width() const { return header_.width; }
    int Height() const { return header_.height; }
    int Stride() const { return stride_; }
    int PaletteSize() const { return paletteSize_; }
    COLORREF GetPaletteEntry(int index) const;
    const Header& GetHeader() const { return header_; }
    // Pixel bytes, bottom-up rows of Stride() bytes; empty without an image.
    uint8_t* Bits() { return pixels_.empty() ? nullptr : pixels_.data(); }
    const uint8_t* Bits() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    // The picture top-down as a 32-bit image (what BlitTo copies).
    QImage ToImage() const;

private:
    uint32_t PixelValue(int x, int memoryRow) const;

    Header header_;
    int stride_ = 0;
    int paletteSize_ = 0;
    std::vector<uint32_t> palette_;  // 0x00RRGGBB, as a DIB's blue, green, red, 0 entries
    std::vector<uint8_t> pixels_;
};
