#include "recorder/keys/KeyTable.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

std::vector<KeyEntry> BuildTable() {
    std::vector<KeyEntry> table = {
        {0x08, XK_BackSpace, "Backspace", false}, {0x09, XK_Tab, "Tab", false},
        {0x0D, XK_Return, "Enter", false},        {0x10, XK_Shift_L, "Shift", false},
        {0x11, XK_Control_L, "Ctrl", false},      {0x12, XK_Alt_L, "Alt", false},
        {0x13, XK_Pause, "Pause", false},         {0x14, XK_Caps_Lock, "Caps Lock", false},
        {0x1B, XK_Escape, "Esc", false},          {0x20, XK_space, "Space", false},
        {0x21, XK_Prior, "Page Up", true},        {0x22, XK_Next, "Page Down", true},
        {0x23, XK_End, "End", true},              {0x24, XK_Home, "Home", true},
        {0x25, XK_Left, "Left", true},            {0x26, XK_Up, "Up", true},
        {0x27, XK_Right, "Right", true},          {0x28, XK_Down, "Down", true},
        {0x2C, XK_Print, "Print Screen", true},   {0x2D, XK_Insert, "Insert", true},
        {0x2E, XK_Delete, "Delete", true},        {0x5B, XK_Super_L, "Left Windows", true},
        {0x5C, XK_Super_R, "Right Windows", true}, {0x5D, XK_Menu, "Application", true},
        {0x6A, XK_KP_Multiply, "Num *", false},   {0x6B, XK_KP_Add, "Num +", false},
        {0x6D, XK_KP_Subtract, "Num -", false},   {0x6E, XK_KP_Decimal, "Num Del", false},
        {0x6F, XK_KP_Divide, "Num /", true},      {0x90, XK_Num_Lock, "Num Lock", true},
        {0x91, XK_Scroll_Lock, "Scroll Lock", false}, {0xA0, XK_Shift_L, "Left Shift", false},
        {0xA1, XK_Shift_R, "Right Shift", false}, {0xA2, XK_Control_L, "Left Ctrl", false},
        {0xA3, XK_Control_R, "Right Ctrl", true}, {0xA4, XK_Alt_L, "Left Alt", false},
        {0xA5, XK_Alt_R, "Right Alt", true},      {0xBA, XK_semicolon, ";", false},
        {0xBB, XK_equal, "=", false},             {0xBC, XK_comma, ",", false},
        {0xBD, XK_minus, "-", false},             {0xBE, XK_period, ".", false},
        {0xBF, XK_slash, "/", false},             {0xC0, XK_grave, "`", false},
        {0xDB, XK_bracketleft, "[", false},       {0xDC, XK_backslash, "\\", false},
        {0xDD, XK_bracketright, "]", false},      {0xDE, XK_apostrophe, "'", false},
    };
    static const std::array<const char*, 10> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const std::array<const char*, 10> pad = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                                    "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
    static const std::array<const char*, 26> letters = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                        "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                        "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const std::array<const char*, 24> functions = {
        "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
        "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    for (int i = 0; i < 10; ++i) table.push_back({0x30 + i, XK_0 + unsigned(i), digits[i], false});
    for (int i = 0; i < 26; ++i) table.push_back({0x41 + i, XK_a + unsigned(i), letters[i], false});
    for (int i = 0; i < 10; ++i) table.push_back({0x60 + i, XK_KP_0 + unsigned(i), pad[i], false});
    for (int i = 0; i < 24; ++i) table.push_back({0x70 + i, XK_F1 + unsigned(i), functions[i], false});
    std::stable_sort(table.begin(), table.end(), [](const KeyEntry& a, const KeyEntry& b) { return a.vk < b.vk; });
    return table;
}

const std::vector<KeyEntry>& Table() {
    static const std::vector<KeyEntry> table = BuildTable();
    return table;
}

}  // namespace

std::span<const KeyEntry> KeyTable::All() { return Table(); }

const KeyEntry* KeyTable::FindByVk(int vk) {
    for (const KeyEntry& entry : Table())
        if (entry.vk == vk) return &entry;
    return nullptr;
}

const KeyEntry* KeyTable::FindByKeySym(unsigned long keysym) {
    // Letters arrive as upper-case keysyms with Shift held.
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    // The generic modifiers (0x10-0x12) come before the left/right ones; the sided ones win.
    const KeyEntry* found = nullptr;
    for (const KeyEntry& entry : Table())
        if (entry.keysym == keysym) found = &entry;
    return found;
}

unsigned KeyTable::HotKeyModifiersToX(int modifiers) {
    return ((modifiers & 1) ? Mod1Mask : 0u) | ((modifiers & 2) ? ControlMask : 0u) | ((modifiers & 4) ? ShiftMask : 0u);
}

int KeyTable::XToHotKeyModifiers(unsigned state) {
    return ((state & Mod1Mask) ? 1 : 0) | ((state & ControlMask) ? 2 : 0) | ((state & ShiftMask) ? 4 : 0);
}

uint32_t KeyTable::KeyData(unsigned keycode, bool extended, bool release) {
    const uint32_t scan = keycode >= 8 ? (keycode - 8) & 0xFF : 0;
    return 1u | (scan << 16) | (extended ? 1u << 24 : 0u) | (release ? 0xC0000000u : 0u);
}
