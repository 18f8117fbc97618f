#pragma once
// STAND-INS until the recorder's start-up lands: the texts it will take from the resource
// library and the "IniReadTime" it will keep in the application profile. The start-up code
// replaces this class; nothing else should grow on it. Any thread may call these.
#include <cstdint>
#include <optional>
#include <string>

class RecorderStandIns {
public:
    // Resource string 148: the product name in the settings key paths.
    static std::string ProductName() { return "Zorvex2"; }
    // Resource string 112: put before "F3" in the default LockPan description.
    static std::string LockPanPrefix() { return "Shift+"; }
    // The application's profile name (the program file's base name).
    static std::string ProfileName() { return "Zorvex2"; }
    // "IniReadTime" of section "Window" of the application profile: seconds since 1970,
    // 0 when missing.
    static uint32_t ReadIniReadTime();
    static void WriteIniReadTime(uint32_t secondsSince1970);
};
