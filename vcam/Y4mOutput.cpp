#include "vcam/Y4mOutput.h"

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

bool Y4mOutput::WriteFrame(const uint8_t* planes, size_t bytes) {
    if (!file_ || bytes != FrameConverter::YuyvSize(width_, height_)) return false;
    return std::fputs("FRAME\n", file_.get()) >= 0 && std::fwrite(planes, 1, bytes, file_.get()) == bytes;
}

bool Y4mOutput::Close() {
    if (!file_) return true;
    FILE* file = file_.release();
    bool written = std::fflush(file) == 0 && !std::ferror(file);
    return std::fclose(file) == 0 && written;
}
