#pragma once
// Where pelzora-vcam delivers its frames: a v4l2loopback device, a PipeWire camera or a Y4M
// file. Frames are top-down YUYV (4:2:2, two bytes a pixel) of the output's size.
// All operations: the thread that runs the session.
#include <cstddef>
#include <cstdint>
#include <string>

class VcamOutput {
public:
    virtual ~VcamOutput() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Names the output in messages and in the client name ("/dev/video4", "pipewire").
    virtual std::string describe() const = 0;
    // Writes one frame of width() x height() x 2 bytes. False when the output failed.
    virtual bool WriteFrame(const uint8_t* yuyv, size_t bytes) = 0;
    // True while someone takes the frames; only then does the client register with the
    // channel, so that the program can idle when nobody watches.
    virtual bool HasConsumer() = 0;
};
