#pragma once
// The ioctl calls a V4L2 device answers, behind a seam so that the control mapping can be
// exercised without a camera.
#include <cstdint>
#include <memory>
#include <string>

struct v4l2_capability;

// ioctl(2) on a V4L2 descriptor, asked again while a signal interrupts it. Any thread.
int V4l2Ioctl(int fd, unsigned long request, void* argument);

// The capabilities of the opened node itself, where the driver tells them apart from those
// of the whole device. Any thread.
uint32_t NodeCapabilities(const v4l2_capability& capability);

class IV4l2Io {
public:
    virtual ~IV4l2Io() = default;
    // As ioctl(2): 0, or -1 with the reason in errno.
    virtual int Ioctl(unsigned long request, void* argument) = 0;
};

// Opens a device node for reading and setting controls. Null with `error` set when the node
// cannot be opened or is no video capture device.
std::unique_ptr<IV4l2Io> OpenV4l2Device(const std::string& path, std::string& error);
