// The version check's answer parser on arbitrary bytes: an answer comes from the network.
#include <cstdint>
#include <string_view>

#include "recorder/vcheck/VersionInfoParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VersionInfo info;
    VersionInfoParser::Parse(std::string_view(reinterpret_cast<const char*>(data), size), info);
    if (info.advertCount < 0 || info.advertCount > VersionInfo::kMaxAdverts) __builtin_trap();
    return 0;
}
