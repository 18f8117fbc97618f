#include "Installer/NSISPlugins/DeviceList.h"

#include <libudev.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/VcamModule.h"
#include "platform/VcamModuleConfig.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Devices described in a text file; the seam tests use in place of the machine's devices.
class FileDeviceList : public DeviceList {
public:
    explicit FileDeviceList(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::stringstream stream(line);
            std::string field;
            while (std::getline(stream, field, '|')) fields.push_back(field);
            if (fields.size() < 5) continue;
            DeviceRecord device{fields[0], fields[4], Split(fields[1], ';'), Split(fields[2], ';'), std::nullopt};
            if (fields[3] != "!") device.infPath = fields[3];
            devices_.push_back(device);
        }
    }
    bool ClassExists(const std::string& setupClass) override {
        for (const DeviceRecord& device : devices_)
            if (device.setupClass == setupClass) return true;
        return false;
    }
    std::vector<DeviceRecord> PresentDevices(const std::string& setupClass) override {
        std::vector<DeviceRecord> present;
        for (const DeviceRecord& device : devices_)
            if (setupClass.empty() || device.setupClass == setupClass) present.push_back(device);
        return present;
    }
    std::optional<DeviceRecord> DeviceByInstanceId(const std::string& instanceId) override {
        for (const DeviceRecord& device : devices_)
            if (device.instanceId == instanceId) return device;
        return std::nullopt;
    }

private:
    std::vector<DeviceRecord> devices_;
};

struct UdevDeleter {
    void operator()(udev* handle) const { udev_unref(handle); }
    void operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }
    void operator()(udev_device* handle) const { udev_device_unref(handle); }
};

std::string Text(const char* value) { return value ? std::string(value) : std::string(); }

class UdevDeviceList : public DeviceList {
public:
    UdevDeviceList() : udev_(udev_new()) {}

    bool ClassExists(const std::string& setupClass) override {
        if (setupClass.find('/') != std::string::npos || setupClass == "." || setupClass == "..") return false;
        return ::access(("/sys/class/" + setupClass).c_str(), F_OK) == 0 ||
               ::access(("/sys/bus/" + setupClass).c_str(), F_OK) == 0;
    }

    std::vector<DeviceRecord> PresentDevices(const std::string& setupClass) override {
        std::vector<DeviceRecord> devices;
        if (!udev_) return devices;
        std::unique_ptr<udev_enumerate, UdevDeleter> enumerate(udev_enumerate_new(udev_.get()));
        if (!enumerate) return devices;
        if (!setupClass.empty()) udev_enumerate_add_match_subsystem(enumerate.get(), setupClass.c_str());
        udev_enumerate_scan_devices(enumerate.get());
        for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate.get()); entry;
             entry = udev_list_entry_get_next(entry)) {
            std::unique_ptr<udev_device, UdevDeleter> device(
                udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
            if (device) devices.push_back(Describe(device.get()));
        }
        return devices;
    }

    std::optional<DeviceRecord> DeviceByInstanceId(const std::string& instanceId) override {
        if (!udev_ || instanceId.find("..") != std::string::npos) return std::nullopt;
        std::unique_ptr<udev_device, UdevDeleter> device(
            udev_device_new_from_syspath(udev_.get(), ("/sys" + instanceId).c_str()));
        if (!device) return std::nullopt;
        return Describe(device.get());
    }

private:
    static DeviceRecord Describe(udev_device* device) {
        DeviceRecord record;
        record.instanceId = Text(udev_device_get_devpath(device));
        record.setupClass = Text(udev_device_get_subsystem(device));
        std::string name = Text(udev_device_get_sysattr_value(device, "name"));
        if (!name.empty()) record.hardwareIds.push_back(record.setupClass + "\\" + name);
        std::string modalias = Text(udev_device_get_property_value(device, "MODALIAS"));
        if (!modalias.empty()) record.hardwareIds.push_back(modalias);
        record.compatibleIds.push_back(record.setupClass);
        record.infPath = InfPathOf(record);
        return record;
    }

    // Only the virtual camera's module has a configuration file of ours.
    static std::optional<std::string> InfPathOf(const DeviceRecord& record) {
        bool loopback = record.instanceId.rfind("/devices/virtual/video4linux/", 0) == 0 &&
                        platform::VcamModule::IsLoaded();
        platform::VcamModuleConfig config;
        if (loopback && config.Exists()) return config.OptionsPath();
        return std::nullopt;
    }

    std::unique_ptr<udev, UdevDeleter> udev_;
};

}  // namespace

std::unique_ptr<DeviceList> MakeDeviceList() {
    const char* fake = std::getenv("PELZORA_DEVICE_LIST");
    if (fake && *fake) return std::make_unique<FileDeviceList>(fake);
    return std::make_unique<UdevDeviceList>();
}
