#include "recorder/settings/SettingsTable.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

namespace {

using S = RecorderSettings;
constexpr auto State = SettingKey::State;
constexpr auto Keys = SettingKey::Keys;

SettingDefinition Number(SettingKey key, const char* name, std::atomic<int32_t> S::* field, int64_t value,
                         int64_t minimum = INT32_MIN, int64_t maximum = UINT32_MAX) {
    SettingDefinition entry{key, name, SettingKind::Number};
    entry.number = field;
    entry.defaultValue = value;
    entry.minimum = minimum;
    entry.maximum = maximum;
    return entry;
}

SettingDefinition Choice(SettingKey key, const char* name, std::atomic<int32_t> S::* field, int64_t value,
                         std::span<const int32_t> choices) {
    SettingDefinition entry = Number(key, name, field, value);
    entry.choices = choices;
    return entry;
}

SettingDefinition Switch(SettingKey key, const char* name, std::atomic<int32_t> S::* field, int64_t value) {
    return Number(key, name, field, value, 0, 1);
}

SettingDefinition Text(SettingKey key, const char* name, std::string S::* field, const char* value, uint32_t maxChars) {
    SettingDefinition entry{key, name, SettingKind::Text};
    entry.text = field;
    entry.defaultText = value;
    entry.maxChars = maxChars;
    return entry;
}

SettingDefinition Fps(const char* name, double S::* field) {
    SettingDefinition entry{State, name, SettingKind::Fps};
    entry.fps = field;
    entry.defaultValue = 10000;
    // As the file page: above 0 (a rate of 0 would divide by zero wherever frame times are
    // worked out) and at most 1000 frames a second.
    entry.minimum = 1;
    entry.maximum = 1000 * 1000;
    return entry;
}

SettingDefinition OnlyAtStart(SettingDefinition entry) {
    entry.defaultedBy = DefaultedBy::Construction;
    return entry;
}

SettingDefinition NotSaved(SettingDefinition entry) {
    entry.saved = false;
    return entry;
}

constexpr int32_t kDepths[] = {0, 24};
constexpr int32_t kSampleRates[] = {8000, 11025, 22050, 44100};
constexpr int32_t kSampleSizes[] = {8, 16};
constexpr int64_t kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;
constexpr int64_t kLastVirtualKey = 0xFF;  // a virtual-key code is one byte
constexpr int64_t kAllModifiers = 7;       // Alt 1, Ctrl 2, Shift 4
constexpr int64_t kLastColour = 0xFFFFFF;  // a COLORREF of red, green and blue

// Each number keeps to what its page lets a user choose (the limits the pages check, the
// items of their lists, 0 and 1 for a check box).
const SettingDefinition kTable[] = {
    OnlyAtStart(Switch(State, "ShowPanel", &S::ShowPanel, 0)),
    Number(State, "Compressor", &S::Compressor, 0),
    Number(State, "StartX", &S::StartX, 0, kInt32Min, kInt32Max),
    Number(State, "StartY", &S::StartY, 0, kInt32Min, kInt32Max),
    Number(State, "Width", &S::Width, 320, 1, 32767),
    Number(State, "Height", &S::Height, 240, 1, 32767),
    OnlyAtStart(Choice(State, "MaxBpp", &S::MaxBpp, 0, kDepths)),
    Number(State, "WinX", &S::WinX, -1000, kInt32Min, kInt32Max),
    Number(State, "WinY", &S::WinY, -1000, kInt32Min, kInt32Max),
    Number(State, "WndHide", &S::WndHide, 1048, 1047, 1050),
    Switch(State, "IncFilename", &S::IncFilename, 1),
    Switch(State, "RecSound", &S::RecSound, 1),
    Switch(State, "ShowRect", &S::ShowRect, 1),
    Switch(State, "BlinkRect", &S::BlinkRect, 0),
    Switch(State, "UseLayeredCapture", &S::UseLayeredCapture, 1),
    Number(State, "SoundDevID", &S::SoundDevID, -1, -1, kInt32Max),
    Number(State, "SoundChannels", &S::SoundChannels, 2, 1, 2),
    Choice(State, "SoundSampRate", &S::SoundSampRate, 22050, kSampleRates),
    Choice(State, "SoundSampSize", &S::SoundSampSize, 16, kSampleSizes),
    Fps("FPS", &S::FPS),
    Fps("FPSPlay", &S::FPSPlay),
    Number(State, "Compress", &S::Compress, 85, 0, 100),
    Number(State, "KeyFrames", &S::KeyFrames, 100, 0, 32767),
    Number(State, "CursFrame", &S::CursFrame, 1, 1, 100),
    Text(State, "AVIFileName", &S::AVIFileName, nullptr, 259),
    Switch(State, "RecordCursor", &S::RecordCursor, 1),
    Switch(State, "AddStarburst", &S::AddStarburst, 0),
    Number(State, "StarSize", &S::StarSize, 6, 4, 32),
    Number(State, "LClickColor", &S::LClickColor, 0x0000FF, 0, kLastColour),
    Number(State, "RClickColor", &S::RClickColor, 0xFF0000, 0, kLastColour),
    Number(State, "ClickVolume", &S::ClickVolume, 0, 0, 100),
    NotSaved(Switch(State, "SizeMult4", &S::SizeMult4, 1)),

    Number(Keys, "Start Key", &S::StartKey, 0x71, 0, kLastVirtualKey),
    Number(Keys, "Start Mod", &S::StartMod, 0, 0, kAllModifiers),
    Text(Keys, "Start Desc", &S::StartDesc, "F2", 59),
    Number(Keys, "Pause Key", &S::PauseKey, 0x72, 0, kLastVirtualKey),
    Number(Keys, "Pause Mod", &S::PauseMod, 0, 0, kAllModifiers),
    Text(Keys, "Pause Desc", &S::PauseDesc, "F3", 59),
    Number(Keys, "SingleShot Key", &S::SingleShotKey, 0x73, 0, kLastVirtualKey),
    Number(Keys, "SingleShot Mod", &S::SingleShotMod, 0, 0, kAllModifiers),
    Text(Keys, "SingleShot Desc", &S::SingleShotDesc, "F4", 59),
    Number(Keys, "LockPan Key", &S::LockPanKey, 0x72, 0, kLastVirtualKey),
    Number(Keys, "LockPan Mod", &S::LockPanMod, 4, 0, kAllModifiers),
    OnlyAtStart(Text(Keys, "LockPan Desc", &S::LockPanDesc, nullptr, 59)),
    Number(Keys, "Pan Modifiers", &S::PanModifiers, 6, 0, kAllModifiers),
    Switch(Keys, "Pan Locked", &S::PanLocked, 0),
};

}  // namespace

std::span<const SettingDefinition> SettingsTable::All() { return kTable; }

const SettingDefinition* SettingsTable::Find(const std::string& name) {
    for (const SettingDefinition& entry : kTable)
        if (::strcasecmp(entry.name, name.c_str()) == 0) return &entry;
    return nullptr;
}

bool SettingsTable::Accepts(const SettingDefinition& entry, int64_t value) {
    if (!entry.choices.empty()) return std::find(entry.choices.begin(), entry.choices.end(), value) != entry.choices.end();
    return value >= entry.minimum && value <= entry.maximum;
}

std::string SettingsTable::ValueText(const RecorderSettings& settings, const SettingDefinition& entry) {
    switch (entry.kind) {
    case SettingKind::Number: return std::to_string((settings.*entry.number).load());
    case SettingKind::Fps: return std::to_string(int32_t(settings.*entry.fps * 1000 + 0.5));
    case SettingKind::Text: return settings.*entry.text;
    }
    return {};
}
