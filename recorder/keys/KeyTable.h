#pragma once
// The one table of keys: the virtual-key number the settings store, its X KeySym, its name
// as the hot-key descriptions show it, and whether it is an extended key (bit 24 of a key
// event's key data). Also the modifier conversions between the hot-key flags (1 Alt, 2 Ctrl,
// 4 Shift) and X's modifier masks. Any thread.
#include <cstdint>
#include <span>
#include <string>

struct KeyEntry {
    int vk;
    unsigned long keysym;
    const char* name;
    bool extended;
};

class KeyTable {
public:
    static std::span<const KeyEntry> All();
    static const KeyEntry* FindByVk(int vk);
    static const KeyEntry* FindByKeySym(unsigned long keysym);

    // Hot-key flags (1 Alt, 2 Ctrl, 4 Shift) to X's masks (Mod1, Control, Shift) and back;
    // other bits of either are dropped.
    static unsigned HotKeyModifiersToX(int modifiers);
    static int XToHotKeyModifiers(unsigned state);

    // The key data of a key event: repeat count 1, the scan code (X keycode − 8) in bits
    // 16-23, bit 24 for an extended key, bit 31 on release.
    static uint32_t KeyData(unsigned keycode, bool extended, bool release);
};
