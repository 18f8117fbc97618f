#pragma once
// One entry of the capture-device list, and the seam the list comes from. The system's list
// comes from GStreamer's device monitor; tests put a list of their own in its place.
#include <memory>
#include <string>
#include <vector>

typedef struct _GstElement GstElement;

// A capture format a device offers: its media type ("video/x-raw", "image/jpeg") and size.
struct VideoCaptureFormat {
    std::string mediaType;
    int width = 0;
    int height = 0;
};

// What stands behind one device: how to make its source element and what it offers.
class IVideoDeviceMoniker {
public:
    virtual ~IVideoDeviceMoniker() = default;
    // The formats with a fixed size, in the order the device lists them.
    virtual std::vector<VideoCaptureFormat> GetCaptureFormats() const = 0;
    // A new source element for the device (a floating reference), or null.
    virtual GstElement* CreateSourceElement() const = 0;
    // The V4L2 device node ("/dev/video0") whose controls the property dialog shows;
    // empty when the device has none.
    virtual std::string GetDevicePath() const = 0;
};

struct VideoInputDevice {
    std::string name;  // display name: the friendly name, "%s #%d" for the second and later
    std::shared_ptr<const IVideoDeviceMoniker> moniker;
};

// One device as a device source reports it.
struct VideoDeviceEntry {
    std::string friendlyName;  // empty when the device has none (it is then left out)
    // Identifies the hardware ("/dev/video0"), so that a device that two providers report
    // is listed once; empty when unknown.
    std::string deviceKey;
    std::shared_ptr<const IVideoDeviceMoniker> moniker;
};

class IVideoDeviceSource {
public:
    virtual ~IVideoDeviceSource() = default;
    // Every video capture device, in enumeration order.
    virtual std::vector<VideoDeviceEntry> ListVideoDevices() = 0;
};
