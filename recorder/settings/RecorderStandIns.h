#pragma once
// The texts the settings store takes from the resource library, and the "IniReadTime" kept in
// the application profile. Once the program has bound its resource library (`BindStrings`,
// at start-up before any setting is touched) the texts come from it; unbound (the store's own
// tests, the capture harness) they are the library's own texts. Any thread may call these.
#include <cstdint>
#include <optional>
#include <string>

class RecorderStandIns {
public:
    // The resource library's string lookup (null when unbound). Start-up only.
    using StringLookup = const char* (*)(int id);
    static void BindStrings(StringLookup lookup);
    // Resource string 148: the product name in the settings key paths.
    static std::string ProductName() { return Text(148, "Zorvex2"); }
    // Resource string 112: put before "F3" in the default LockPan description.
    static std::string LockPanPrefix() { return Text(112, "Shift+"); }
    // The application's profile name (the program file's base name).
    static std::string ProfileName() { return "Zorvex2"; }
    // "IniReadTime" of section "Window" of the application profile: seconds since 1970,
    // 0 when missing.
    static uint32_t ReadIniReadTime();
    static void WriteIniReadTime(uint32_t secondsSince1970);

private:
    static std::string Text(int id, const char* unbound);
};
