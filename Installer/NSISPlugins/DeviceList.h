#pragma once
// The devices the installer can match by id. On Linux a device is a udev device: its
// "instance id" is its sys path below /sys (for example /devices/virtual/video4linux/video0),
// its "setup class" its udev subsystem, its hardware ids "<subsystem>\<name attribute>" and
// its MODALIAS, its compatible id the subsystem itself, and its "InfPath" the configuration
// file of the module that drives it (for the virtual camera, the v4l2loopback options file).
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DeviceRecord {
    std::string instanceId;
    std::string setupClass;
    std::vector<std::string> hardwareIds;
    std::vector<std::string> compatibleIds;
    std::optional<std::string> infPath;  // none when the driver's value cannot be read
};

class DeviceList {
public:
    virtual ~DeviceList() = default;
    virtual bool ClassExists(const std::string& setupClass) = 0;
    // The present devices of the class, or of every class when `setupClass` is empty.
    virtual std::vector<DeviceRecord> PresentDevices(const std::string& setupClass) = 0;
    virtual std::optional<DeviceRecord> DeviceByInstanceId(const std::string& instanceId) = 0;
};

// The system's devices through libudev; or, when PELZORA_DEVICE_LIST names a file, the
// devices described there (for tests: one device a line,
// "instance id|hw id;hw id|compatible id;...|inf path or !|class").
std::unique_ptr<DeviceList> MakeDeviceList();
