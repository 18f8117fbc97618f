#include "effects/ProfileValues.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/XmlProfile.h"

bool ReadExactBinary(CXmlProfile& profile, const std::string& section, const std::string& key, void* buffer,
                     size_t size) {
    std::vector<unsigned char> bytes(size);
    size_t stored = 0;
    if (!profile.GetBinary(section, key, bytes.data(), size, &stored) || stored != size) return false;
    std::memcpy(buffer, bytes.data(), size);
    return true;
}

bool ReadFiniteFloat(CXmlProfile& profile, const std::string& section, const std::string& key, float* value) {
    float read = 0.0f;
    if (!ReadExactBinary(profile, section, key, &read, sizeof read) || !std::isfinite(read)) return false;
    *value = read;
    return true;
}
