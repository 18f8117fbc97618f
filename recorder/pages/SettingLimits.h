#pragma once
// The values the settings pages and the automation service accept for the numbers a user
// types, one row a setting: both refuse anything else with the row's message. Sizes keep to
// what the stored settings read back and what a frame's header holds; rates are above 0
// and at most 1000 frames a second. Any thread (constant data).
#include <cstdint>
#include <string>

struct SettingLimit {
    const char* setting;   // the setting's stored name
    double minimum;
    double maximum;
    bool aboveMinimum;     // the minimum itself is refused (rates)
    const char* message;   // the refusal, as the page shows it and the bus answers it
};

class SettingLimits {
public:
    // The row of `setting`; null for a setting without limits.
    static const SettingLimit* Of(const std::string& setting);
    // True when `value` is a finite number inside the row's range (a setting without a row
    // takes anything finite).
    static bool Accepts(const std::string& setting, double value);
    // The row's message, empty for a setting without a row.
    static std::string Message(const std::string& setting);
    // Whether "Compressor" may hold `code`: 0 (by the capture depth), "DIB " (none) or a
    // code of the capture engine's compressor table.
    static bool CompressorKnown(uint32_t code);
};
