#pragma once
// The two forms of hot-key modifier flags: the settings hold RegisterHotKey's (MOD_ALT 1,
// MOD_CONTROL 2, MOD_SHIFT 4), the hot-key control HOTKEYF's (SHIFT 1, CONTROL 2, ALT 4).
// Alt and Shift swap places, Ctrl stays. Any thread.
#include <cstdint>

namespace hotkeys {

constexpr uint32_t kModAlt = 1, kModControl = 2, kModShift = 4;
constexpr uint32_t kHotkeyfShift = 1, kHotkeyfControl = 2, kHotkeyfAlt = 4;

constexpr uint32_t ModToHotkeyf(uint32_t mod) {
    return ((mod & kModAlt) ? kHotkeyfAlt : 0) | ((mod & kModControl) ? kHotkeyfControl : 0) |
           ((mod & kModShift) ? kHotkeyfShift : 0);
}
constexpr uint32_t HotkeyfToMod(uint32_t hotkeyf) {
    return ((hotkeyf & kHotkeyfAlt) ? kModAlt : 0) | ((hotkeyf & kHotkeyfControl) ? kModControl : 0) |
           ((hotkeyf & kHotkeyfShift) ? kModShift : 0);
}

}  // namespace hotkeys
