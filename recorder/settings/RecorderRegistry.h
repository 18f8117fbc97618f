#pragma once
// Small registry utilities of the recorder. The user-interface thread only.
#include <cstdint>
#include <string>

#include "platform/registry/RegistryKey.h"

class RecorderRegistry {
public:
    // "SOFTWARE\Marrowvinch\Quorvane 2\" + the profile name + "\": where the application
    // profile's sections live.
    static std::string GetAppProfileKeyPath();
    // The text value, at most 259 characters; empty when the key or value is missing.
    static std::string ReadRegistryString(registry::Root root, const std::string& subkey, const std::string& name);
    // True when the subkey could be created or opened and the binary value written.
    static bool WriteRegistryBinary(registry::Root root, const std::string& subkey, const std::string& name,
                                    const void* data, uint32_t length);
};
