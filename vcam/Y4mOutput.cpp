#include "vcam/Y4mOutput.h"

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include <cerrno>
#include <cstring>

#include "vcam/FrameConverter.h"

bool Y4mOutput::Open(const std::string& path, int width, int height, std::string& error) {
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    width_ = width;
    height_ = height;
    path_ = path;
    if (std::fprintf(file_.get(), "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C422\n", width, height) < 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool Y4mOutput::WriteFrame(const uint8_t* yuyv, size_t bytes) {
    if (!file_ || bytes != FrameConverter::YuyvSize(width_, height_)) return false;
    const size_t lumaBytes = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    const size_t chromaBytes = lumaBytes / 2;
    planes_.resize(lumaBytes + 2 * chromaBytes);
    uint8_t* y = planes_.data();
    uint8_t* u = y + lumaBytes;
    uint8_t* v = u + chromaBytes;
    libyuv::YUY2ToI422(yuyv, width_ * 2, y, width_, u, width_ / 2, v, width_ / 2, width_, height_);
    return std::fputs("FRAME\n", file_.get()) >= 0 &&
           std::fwrite(planes_.data(), 1, planes_.size(), file_.get()) == planes_.size();
}

bool Y4mOutput::Close() {
    if (!file_) return true;
    FILE* file = file_.release();
    bool written = std::fflush(file) == 0 && !std::ferror(file);
    return std::fclose(file) == 0 && written;
}
