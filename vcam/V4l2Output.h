#pragma once
// A v4l2loopback device opened as its producer: YUYV at a fixed size, 25 frames a second,
// frames written with write(). With exclusive_caps=1 the device is listed as a camera only
// while a producer holds it, so the device stays open for the life of the object.
// Consumers are the other processes that have the device open.
#include <memory>
#include <string>

#include "vcam/ConsumerWatch.h"
#include "vcam/VcamOutput.h"

class V4l2Output : public VcamOutput {
public:
    // The label the camera carries unless the user renamed it.
    static constexpr const char* kCardLabel = "Pelzora Video Source";
    // The command that loads a loopback device, for the message shown when there is none.
    static std::string LoadCommand();

    // The first loopback output device among /dev/video* (in number order) under `devRoot`,
    // or "" when there is none.
    static std::string FindLoopbackDevice(const std::string& devRoot = "/dev");

    V4l2Output() = default;
    ~V4l2Output() override;
    V4l2Output(const V4l2Output&) = delete;
    V4l2Output& operator=(const V4l2Output&) = delete;

    // Opens `path`, checks that it is a loopback output and sets its format. False with
    // `error` set when it cannot.
    bool Open(const std::string& path, int width, int height, std::string& error);

    int width() const override { return width_; }
    int height() const override { return height_; }
    std::string describe() const override { return path_; }
    bool WriteFrame(const uint8_t* yuyv, size_t bytes) override;
    bool HasConsumer() override;

private:
    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    std::string path_;
    std::unique_ptr<ConsumerWatch> consumers_;
};
