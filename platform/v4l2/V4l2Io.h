#pragma once
// The ioctl calls a V4L2 device answers, behind a seam so that the control mapping can be
// exercised without a camera.
#include <memory>
#include <string>

class IV4l2Io {
public:
    virtual ~IV4l2Io() = default;
    // As ioctl(2): 0, or -1 with the reason in errno.
    virtual int Ioctl(unsigned long request, void* argument) = 0;
};

// Opens a device node for reading and setting controls. Null with `error` set when the node
// cannot be opened or is no video capture device.
std::unique_ptr<IV4l2Io> OpenV4l2Device(const std::string& path, std::string& error);
