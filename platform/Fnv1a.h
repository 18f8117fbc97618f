#pragma once
// FNV-1a over bytes, 64 bits: a short name for some contents, not a defence; a collision only
// gives two contents one name. Any thread.
#include <cstdint>
#include <string_view>

namespace platform {

inline uint64_t Fnv1a(std::string_view bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace platform
