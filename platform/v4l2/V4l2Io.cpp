#include "platform/v4l2/V4l2Io.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class V4l2DeviceIo final : public IV4l2Io {
public:
    explicit V4l2DeviceIo(int fd) : fd_(fd) {}
    ~V4l2DeviceIo() override { close(fd_); }
    V4l2DeviceIo(const V4l2DeviceIo&) = delete;
    V4l2DeviceIo& operator=(const V4l2DeviceIo&) = delete;

    int Ioctl(unsigned long request, void* argument) override { return V4l2Ioctl(fd_, request, argument); }

private:
    int fd_;
};

bool IsCaptureDevice(const v4l2_capability& capability) {
    return (NodeCapabilities(capability) & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

}  // namespace

int V4l2Ioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

uint32_t NodeCapabilities(const v4l2_capability& capability) {
    return (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
}

std::unique_ptr<IV4l2Io> OpenV4l2Device(const std::string& path, std::string& error) {
    // Non-blocking: a device that another program streams from still answers control calls.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "Couldn't open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto device = std::make_unique<V4l2DeviceIo>(fd);
    v4l2_capability capability{};
    if (device->Ioctl(VIDIOC_QUERYCAP, &capability) != 0 || !IsCaptureDevice(capability)) {
        error = path + " is no video capture device.";
        return nullptr;
    }
    return device;
}
