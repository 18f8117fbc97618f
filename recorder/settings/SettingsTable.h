#pragma once
// The one table of the recorder's stored settings: key, name, kind, default and the values
// that are accepted when read back. "\State" entries come in the order they are saved,
// then SizeMult4 (read, never saved); then "\Keys".
#include <cstdint>
#include <span>
#include <string>

#include "recorder/settings/RecorderSettings.h"

enum class SettingKey { State, Keys };
enum class SettingKind {
    Number,  // REG_DWORD, a signed 32-bit value
    Fps,     // REG_DWORD, frames per second × 1000
    Text,    // REG_SZ
};
enum class DefaultedBy {
    Defaults,      // SetDefaultSettings (the Defaults button) sets it
    Construction,  // only the program's start sets it
};

struct SettingDefinition {
    SettingKey key;
    const char* name;
    SettingKind kind;
    std::atomic<int32_t> RecorderSettings::* number = nullptr;
    double RecorderSettings::* fps = nullptr;
    std::string RecorderSettings::* text = nullptr;
    int64_t defaultValue = 0;          // numbers; frame rates × 1000
    const char* defaultText = nullptr; // texts; null: worked out by the store
    DefaultedBy defaultedBy = DefaultedBy::Defaults;
    bool saved = true;
    uint32_t maxChars = 0;             // texts: how much of a stored text is read back
    int64_t minimum = INT32_MIN;       // numbers read back outside this range are refused
    int64_t maximum = UINT32_MAX;
};

class SettingsTable {
public:
    static std::span<const SettingDefinition> All();
    static const SettingDefinition* Find(const std::string& name);

    // The stored form of a value (numbers and frame rates as their DWORD, texts as they are).
    static std::string ValueText(const RecorderSettings& settings, const SettingDefinition& entry);
};
