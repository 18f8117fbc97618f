#include "recorder/settings/RecorderRegistry.h"

#include <cstring>
#include <vector>

#include "recorder/settings/RecorderStandIns.h"

std::string RecorderRegistry::GetAppProfileKeyPath() {
    static const std::string path = "SOFTWARE\\Marrowvinch\\Quorvane 2\\" + RecorderStandIns::ProfileName() + "\\";
    return path;
}

std::string RecorderRegistry::ReadRegistryString(registry::Root root, const std::string& subkey,
                                                 const std::string& name) {
    registry::RegistryKey key;
    if (key.open(root, subkey) != registry::kSuccess) return {};
    char buffer[260] = {};
    uint32_t type = 0;
    uint32_t size = sizeof buffer - 1;
    if (key.queryValue(name, &type, buffer, &size) != registry::kSuccess || type != registry::kTypeString) return {};
    return std::string(buffer, strnlen(buffer, size));
}

bool RecorderRegistry::WriteRegistryBinary(registry::Root root, const std::string& subkey, const std::string& name,
                                           const void* data, uint32_t length) {
    registry::RegistryKey key;
    if (key.create(root, subkey) != registry::kSuccess) return false;
    return key.setValue(name, registry::kTypeBinary, data, length) == registry::kSuccess;
}
