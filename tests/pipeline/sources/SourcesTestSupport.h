#pragma once
// Shared pieces of the video-source tests: a stand-in camera on videotestsrc, a device list
// of such cameras, movies made with ffmpeg, and waiting while Qt delivers posted messages.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "pipeline/VideoInputDevice.h"

namespace sourcestest {

// A camera that offers the given formats and produces a live SMPTE colour-bar picture.
class TestPatternMoniker : public IVideoDeviceMoniker {
public:
    explicit TestPatternMoniker(std::vector<VideoCaptureFormat> formats, std::string devicePath = {})
        : formats_(std::move(formats)), devicePath_(std::move(devicePath)) {}
    std::vector<VideoCaptureFormat> GetCaptureFormats() const override { return formats_; }
    GstElement* CreateSourceElement() const override;
    std::string GetDevicePath() const override { return devicePath_; }

private:
    std::vector<VideoCaptureFormat> formats_;
    std::string devicePath_;
};

class FakeDeviceSource : public IVideoDeviceSource {
public:
    explicit FakeDeviceSource(std::vector<VideoDeviceEntry> entries) : entries_(std::move(entries)) {}
    std::vector<VideoDeviceEntry> ListVideoDevices() override { return entries_; }

private:
    std::vector<VideoDeviceEntry> entries_;
};

VideoInputDevice MakeTestCamera(const std::string& name, std::vector<VideoCaptureFormat> formats);

// A movie of `seconds` at 25 frames a second, 320x240 unless told: red in the top quarter,
// blue below; with a 440 Hz tone when `withSound`; MPEG-4 unless ffmpeg is given another
// video encoder (with its options). Made with ffmpeg; fails the test if not.
std::string MakeMovie(const std::string& folder, const std::string& name, double seconds, bool withSound,
                      int width = 320, int height = 240, const std::string& videoEncoder = "mpeg4 -q:v 3");

// What work done over and over holds between two rounds: the process's open descriptors and
// the graphs GStreamer has not released.
struct HeldResources {
    size_t descriptors = 0;
    int graphs = 0;
};
HeldResources CurrentlyHeld();
// "" once no more graphs are alive than at `base` and at most `slack` more descriptors are
// open (waiting a few seconds for both); otherwise what grew, to be shown by the test.
std::string GrowthSince(const HeldResources& base, size_t slack);

// Waits until `condition` holds, letting Qt deliver posted messages meanwhile.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// The B,G,R of the picture's pixel (x, y), y counted from the top of the picture.
struct Bgr {
    int b, g, r;
};
Bgr PixelFromTop(const FrameView& frame, int x, int y);
bool IsRed(Bgr pixel);
bool IsBlue(Bgr pixel);
bool IsGreen(Bgr pixel);

}  // namespace sourcestest
