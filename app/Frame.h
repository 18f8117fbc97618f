#pragma once
// A video frame as the pipeline and the effects hold it: 8-bit B,G,R, rows padded to
// 4 bytes, row 0 in memory is the bottom row of the picture.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <opencv2/core/mat.hpp>

#include "platform/PageBuffer.h"

// Bytes of one row of a BGR frame of the given width: 3·width rounded up to 4.
constexpr int FrameStride(int width) { return (width * 3 + 3) & ~3; }

// A non-owning view of frame pixels. Copyable; the pixels belong to someone else.
class FrameView {
public:
    FrameView() = default;
    FrameView(uint8_t* data, int width, int height, int stride)
        : data_(data), width_(width), height_(height), stride_(stride) {}

    uint8_t* data() const { return data_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    size_t byteSize() const { return static_cast<size_t>(stride_) * static_cast<size_t>(height_); }
    bool empty() const { return data_ == nullptr || width_ <= 0 || height_ <= 0; }

    // Row y counted in memory order (0 = bottom row of the picture).
    uint8_t* row(int y) const { return data_ + static_cast<ptrdiff_t>(y) * stride_; }
    // Pixel (x, y) in memory order.
    uint8_t* pixel(int x, int y) const { return row(y) + x * 3; }

    // The same pixels as an OpenCV matrix, without copying. Row 0 is still the bottom row.
    cv::Mat mat() const { return cv::Mat(height_, width_, CV_8UC3, data_, static_cast<size_t>(stride_)); }

private:
    uint8_t* data_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
};

// An owning frame. Move-only so that a frame is never copied by accident on the frame path.
class Frame {
public:
    Frame() = default;
    Frame(int width, int height) { resize(width, height); }
    Frame(Frame&&) noexcept = default;
    Frame& operator=(Frame&&) noexcept = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Reallocates when the size changes; the contents are then zero (black). Throws
    // std::bad_alloc, leaving the frame empty, when there is no memory for the new size.
    void resize(int width, int height) {
        if (width < 0 || height < 0) width = height = 0;
        if (width == width_ && height == height_) return;
        pixels_ = platform::PageBuffer();  // the old pixels go before the new ones are taken
        width_ = height_ = 0;
        pixels_ = platform::PageBuffer(static_cast<size_t>(FrameStride(width)) * static_cast<size_t>(height));
        width_ = width;
        height_ = height;
    }
    Frame clone() const {
        Frame copy(width_, height_);
        if (byteSize() > 0) std::memcpy(copy.data(), data(), byteSize());
        return copy;
    }
    void fill(uint8_t b, uint8_t g, uint8_t r) {
        for (int y = 0; y < height_; ++y) {
            uint8_t* p = view().row(y);
            for (int x = 0; x < width_; ++x, p += 3) { p[0] = b; p[1] = g; p[2] = r; }
        }
    }

    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return FrameStride(width_); }
    size_t byteSize() const { return pixels_.size(); }
    bool empty() const { return width_ == 0 || height_ == 0; }

    FrameView view() { return FrameView(pixels_.data(), width_, height_, stride()); }
    // A view for reading; the caller promises not to write through it.
    FrameView view() const { return FrameView(const_cast<uint8_t*>(pixels_.data()), width_, height_, stride()); }
    cv::Mat mat() { return view().mat(); }

private:
    platform::PageBuffer pixels_;
    int width_ = 0;
    int height_ = 0;
};
