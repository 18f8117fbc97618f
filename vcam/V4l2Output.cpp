#include "vcam/V4l2Output.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/SafeFile.h"
#include "platform/v4l2/V4l2Io.h"

namespace {

constexpr const char* kLoopbackDriver = "v4l2 loopback";

bool IsLoopbackOutput(int fd) {
    v4l2_capability capability{};
    if (V4l2Ioctl(fd, VIDIOC_QUERYCAP, &capability) != 0) return false;
    if (std::strncmp(reinterpret_cast<const char*>(capability.driver), kLoopbackDriver, sizeof capability.driver) != 0)
        return false;
    return (NodeCapabilities(capability) & V4L2_CAP_VIDEO_OUTPUT) != 0;
}

// /dev/video10 sorts after /dev/video9.
std::vector<std::pair<int, std::string>> VideoDevices(const std::string& devRoot) {
    std::vector<std::pair<int, std::string>> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devRoot, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
        const std::string number = name.substr(5);
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (number.size() > 6) continue;
        devices.emplace_back(std::stoi(number), entry.path().string());
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}

}  // namespace

std::string V4l2Output::LoadCommand() {
    return std::string("sudo modprobe v4l2loopback exclusive_caps=1 card_label='") + kCardLabel + "'";
}

std::string V4l2Output::FindLoopbackDevice(const std::string& devRoot) {
    for (const auto& [number, path] : VideoDevices(devRoot)) {
        int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        const bool loopback = IsLoopbackOutput(fd);
        close(fd);
        if (loopback) return path;
    }
    return {};
}

V4l2Output::~V4l2Output() {
    if (fd_ >= 0) close(fd_);
}

bool V4l2Output::Open(const std::string& path, int width, int height, std::string& error) {
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!IsLoopbackOutput(fd_)) {
        error = path + " is not a v4l2loopback output device";
        return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    format.fmt.pix.bytesperline = static_cast<uint32_t>(width) * 2;
    format.fmt.pix.sizeimage = static_cast<uint32_t>(width) * 2 * static_cast<uint32_t>(height);
    format.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    if (V4l2Ioctl(fd_, VIDIOC_S_FMT, &format) != 0) {
        error = "cannot set the format of " + path + ": " + std::strerror(errno);
        return false;
    }
    if (format.fmt.pix.width != static_cast<uint32_t>(width) || format.fmt.pix.height != static_cast<uint32_t>(height)) {
        error = path + " does not take " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    parameters.parm.output.timeperframe.numerator = 1;
    parameters.parm.output.timeperframe.denominator = 25;
    V4l2Ioctl(fd_, VIDIOC_S_PARM, &parameters);  // a device that keeps its own rate still works
    width_ = width;
    height_ = height;
    path_ = path;
    consumers_ = std::make_unique<ConsumerWatch>(path);
    return true;
}

bool V4l2Output::WriteFrame(const uint8_t* yuyv, size_t bytes) {
    return platform::WriteAll(fd_, yuyv, bytes);
}

bool V4l2Output::HasConsumer() { return consumers_ && consumers_->HasConsumer(); }
