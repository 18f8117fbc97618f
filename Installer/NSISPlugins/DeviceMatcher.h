#pragma once
// Finding devices by id patterns, the way the installer script names them:
//   "=class" first    only devices of that setup class (udev subsystem)
//   "*"               every device
//   "@id"             the device with that instance id (even when not present)
//   "'text"           matched literally: "*" is an ordinary character
//   text with "*"     each "*" stands for any run of characters; case is ignored
#include <optional>
#include <string>
#include <vector>

#include "Installer/NSISPlugins/DeviceList.h"

struct IdPattern {
    std::string text;
    std::optional<size_t> wildcard;  // position of the first "*" in text
    bool instanceId = false;
};

struct DeviceValueQuery {
    std::string valueName = "InfPath";
    std::optional<std::string> value;  // the last matching device's value
};

IdPattern ParseIdPattern(const std::string& pattern);
bool MatchIdPattern(const std::string& identifier, const IdPattern& pattern);
// 0 on success (with or without a match), 2 when a matching device's value cannot be read.
int FindDevicesByHardwareId(const std::vector<std::string>& patterns, DeviceValueQuery& query, DeviceList& devices);
