#pragma once
// Frames written to a YUV4MPEG2 file (planar 4:2:2, "C422", 25 frames a second). The file is
// written in place; a reader sees whole frames only after Close. Its consumer is the file.
#include <cstdio>
#include <memory>
#include <string>

#include "vcam/VcamOutput.h"

class Y4mOutput : public VcamOutput {
public:
    bool Open(const std::string& path, int width, int height, std::string& error);
    // Flushes and closes; false when a write failed.
    bool Close();

    int width() const override { return width_; }
    int height() const override { return height_; }
    std::string describe() const override { return path_; }
    // The file stores planes: frames come planar, with nothing to rearrange.
    FrameConverter::Layout layout() const override { return FrameConverter::Layout::kI422; }
    bool WriteFrame(const uint8_t* planes, size_t bytes) override;
    bool HasConsumer() override { return file_ != nullptr; }

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, FileCloser> file_;
    int width_ = 0;
    int height_ = 0;
    std::string path_;
};
