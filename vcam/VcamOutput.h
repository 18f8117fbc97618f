#pragma once
// Where pelzora-vcam delivers its frames: a v4l2loopback device, a PipeWire camera or a Y4M
// file. Frames are top-down 4:2:2 of the output's size, two bytes a pixel: packed YUYV, or
// planar for an output that stores planes (a Y4M file).
// All operations: the thread that runs the session.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vcam/FrameConverter.h"

class VcamOutput {
public:
    virtual ~VcamOutput() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Names the output in messages and in the client name ("/dev/video4", "pipewire").
    virtual std::string describe() const = 0;
    // How the frames handed to WriteFrame are laid out.
    virtual FrameConverter::Layout layout() const { return FrameConverter::Layout::kYuyv; }
    // Writes one frame of width() x height() x 2 bytes. False when the output failed.
    virtual bool WriteFrame(const uint8_t* yuyv, size_t bytes) = 0;
    // True while someone takes the frames; only then does the client register with the
    // channel, so that the program can idle when nobody watches.
    virtual bool HasConsumer() = 0;
};
