#pragma once
// Frames offered as a PipeWire camera (a Video/Source node named "Pelzora Video Source"),
// through GStreamer: appsrc ! pipewiresink mode=provide. Needs no kernel module. Its consumer
// is whoever streams from the node.
#include <memory>
#include <string>

#include "vcam/VcamOutput.h"

class PipeWireOutput : public VcamOutput {
public:
    static constexpr const char* kNodeName = "Pelzora Video Source";

    PipeWireOutput();
    ~PipeWireOutput() override;
    PipeWireOutput(const PipeWireOutput&) = delete;
    PipeWireOutput& operator=(const PipeWireOutput&) = delete;

    // Connects to PipeWire and offers the node. False with `error` set when it cannot (no
    // PipeWire running, no pipewiresink element).
    bool Open(int width, int height, std::string& error);

    int width() const override { return width_; }
    int height() const override { return height_; }
    std::string describe() const override { return "pipewire"; }
    bool WriteFrame(const uint8_t* yuyv, size_t bytes) override;
    bool HasConsumer() override;

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
    int width_ = 0;
    int height_ = 0;
};
