#pragma once
// The one table of the recorder's stored settings: key, name, kind, default and the values
// that are accepted when read back: what the pages let a user choose, so that a value read
// from the registry or an option file can never be one no page allows. "\State" entries come in the order they are saved,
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
    std::span<const int32_t> choices = {};  // when not empty, the only numbers accepted
};

class SettingsTable {
public:
    static std::span<const SettingDefinition> All();
    static const SettingDefinition* Find(const std::string& name);
    // Whether `value` (a number, or a frame rate's stored form) is one the setting accepts.
    static bool Accepts(const SettingDefinition& entry, int64_t value);

    // The stored form of a value (numbers and frame rates as their DWORD, texts as they are).
    static std::string ValueText(const RecorderSettings& settings, const SettingDefinition& entry);
};
