#pragma once
// Reading the fixed-size binary settings of the overlays (positions, colours, fonts,
// transparencies) from a profile: a stored value of any other length than the one expected,
// like a damaged one, is not taken, so the caller's default stays and nothing is read past.
// GUI thread, like the profile.
#include <cstddef>
#include <string>

class CXmlProfile;

// True, with the bytes in `buffer`, only when the stored value has exactly `size` bytes.
bool ReadExactBinary(CXmlProfile& profile, const std::string& section, const std::string& key, void* buffer,
                     size_t size);
// A 4-byte float that is a finite number; otherwise false and *value unchanged.
bool ReadFiniteFloat(CXmlProfile& profile, const std::string& section, const std::string& key, float* value);
