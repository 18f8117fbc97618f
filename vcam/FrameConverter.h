#pragma once
// Converts the channel's frames (B,G,R, rows bottom-up and padded to 4) into top-down 4:2:2
// of the output's size, packed YUYV or planar (Y, then U, then V), scaling when the sizes
// differ; a frame of another shape keeps its proportions between black bars, painted when
// the fit changes. Keeps its work buffers between frames. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

class FrameConverter {
public:
    enum class Layout { kYuyv, kI422 };

    // Bytes of a 4:2:2 frame in either layout; the width must be even.
    static size_t YuyvSize(int width, int height) { return static_cast<size_t>(width) * 2 * static_cast<size_t>(height); }

    // `out` holds YuyvSize(outWidth, outHeight) bytes; outWidth is even. False when a size
    // is not positive, outWidth is odd or the stride is shorter than a row.
    bool Convert(const uint8_t* bgr, int width, int height, int stride, uint8_t* out, int outWidth, int outHeight,
                 Layout layout = Layout::kYuyv);

    // How often the black bars beside a frame of another shape were painted.
    int letterboxFills() const { return letterboxFills_; }

private:
    // Where the picture in scaled_ lies (its left column and bottom row, its size) in an
    // output of outWidth × outHeight; the rest of scaled_ is black.
    struct ScaledFit {
        int outWidth = 0, outHeight = 0;
        int left = 0, bottom = 0, width = 0, height = 0;
        bool operator==(const ScaledFit&) const = default;
    };

    void ConvertInStrips(const uint8_t* bgr, int width, int height, int stride, uint8_t* out, Layout layout);
    // Bottom-up A,R,G,B rows into the output rows [top, top + rows) of a width × height
    // picture: the first of them is the output's row top + rows - 1.
    // One B,G,R row into the output row `top` of a width × height picture; needs AVX2.
    static void ConvertRow(const uint8_t* bgr, int width, int height, int top, uint8_t* out, Layout layout);
    static void StoreBottomUpRows(const uint8_t* argb, int width, int height, int top, int rows, uint8_t* out,
                                  Layout layout);

    std::vector<uint8_t> argb_;
    std::vector<uint8_t> scaled_;
    ScaledFit scaledFit_;
    int letterboxFills_ = 0;
};
