#include "recorder/settings/SettingsTable.h"

#include <strings.h>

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
    entry.minimum = 1;  // a rate of 0 would divide by zero wherever frame times are worked out
    entry.maximum = INT32_MAX;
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

// Ranges are given where a stored value later divides or sizes something, so that a bad
// value read back cannot crash a recording.
const SettingDefinition kTable[] = {
    OnlyAtStart(Number(State, "ShowPanel", &S::ShowPanel, 0)),
    Number(State, "Compressor", &S::Compressor, 0),
    Number(State, "StartX", &S::StartX, 0, INT32_MIN, INT32_MAX),
    Number(State, "StartY", &S::StartY, 0, INT32_MIN, INT32_MAX),
    Number(State, "Width", &S::Width, 320, 1, 32767),
    Number(State, "Height", &S::Height, 240, 1, 32767),
    OnlyAtStart(Number(State, "MaxBpp", &S::MaxBpp, 0)),
    Number(State, "WinX", &S::WinX, -1000, INT32_MIN, INT32_MAX),
    Number(State, "WinY", &S::WinY, -1000, INT32_MIN, INT32_MAX),
    Number(State, "WndHide", &S::WndHide, 1048),
    Number(State, "IncFilename", &S::IncFilename, 1),
    Number(State, "RecSound", &S::RecSound, 1),
    Number(State, "ShowRect", &S::ShowRect, 1),
    Number(State, "BlinkRect", &S::BlinkRect, 0),
    Number(State, "UseLayeredCapture", &S::UseLayeredCapture, 1),
    Number(State, "SoundDevID", &S::SoundDevID, -1, INT32_MIN, INT32_MAX),
    Number(State, "SoundChannels", &S::SoundChannels, 2, 1, 2),
    Number(State, "SoundSampRate", &S::SoundSampRate, 22050, 1, 1000000),
    Number(State, "SoundSampSize", &S::SoundSampSize, 16, 8, 16),
    Fps("FPS", &S::FPS),
    Fps("FPSPlay", &S::FPSPlay),
    Number(State, "Compress", &S::Compress, 85),
    Number(State, "KeyFrames", &S::KeyFrames, 100),
    Number(State, "CursFrame", &S::CursFrame, 1, 1, 100),
    Text(State, "AVIFileName", &S::AVIFileName, nullptr, 259),
    Number(State, "RecordCursor", &S::RecordCursor, 1),
    Number(State, "AddStarburst", &S::AddStarburst, 0),
    Number(State, "StarSize", &S::StarSize, 6),
    Number(State, "LClickColor", &S::LClickColor, 0x0000FF),
    Number(State, "RClickColor", &S::RClickColor, 0xFF0000),
    Number(State, "ClickVolume", &S::ClickVolume, 0),
    NotSaved(Number(State, "SizeMult4", &S::SizeMult4, 1)),

    Number(Keys, "Start Key", &S::StartKey, 0x71),
    Number(Keys, "Start Mod", &S::StartMod, 0),
    Text(Keys, "Start Desc", &S::StartDesc, "F2", 59),
    Number(Keys, "Pause Key", &S::PauseKey, 0x72),
    Number(Keys, "Pause Mod", &S::PauseMod, 0),
    Text(Keys, "Pause Desc", &S::PauseDesc, "F3", 59),
    Number(Keys, "SingleShot Key", &S::SingleShotKey, 0x73),
    Number(Keys, "SingleShot Mod", &S::SingleShotMod, 0),
    Text(Keys, "SingleShot Desc", &S::SingleShotDesc, "F4", 59),
    Number(Keys, "LockPan Key", &S::LockPanKey, 0x72),
    Number(Keys, "LockPan Mod", &S::LockPanMod, 4),
    OnlyAtStart(Text(Keys, "LockPan Desc", &S::LockPanDesc, nullptr, 59)),
    Number(Keys, "Pan Modifiers", &S::PanModifiers, 6),
    Number(Keys, "Pan Locked", &S::PanLocked, 0),
};

}  // namespace

std::span<const SettingDefinition> SettingsTable::All() { return kTable; }

const SettingDefinition* SettingsTable::Find(const std::string& name) {
    for (const SettingDefinition& entry : kTable)
        if (::strcasecmp(entry.name, name.c_str()) == 0) return &entry;
    return nullptr;
}

std::string SettingsTable::ValueText(const RecorderSettings& settings, const SettingDefinition& entry) {
    switch (entry.kind) {
    case SettingKind::Number: return std::to_string((settings.*entry.number).load());
    case SettingKind::Fps: return std::to_string(int32_t(settings.*entry.fps * 1000 + 0.5));
    case SettingKind::Text: return settings.*entry.text;
    }
    return {};
}
