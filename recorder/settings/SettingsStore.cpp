#include "recorder/settings/SettingsStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"
#include "recorder/settings/HotKeyActions.h"
#include "recorder/settings/RecorderStandIns.h"

namespace {

constexpr size_t kMaxOptionFileBytes = 4 << 20;
constexpr uint32_t kMaxStoredText = 64 * 1024;
constexpr int32_t kInvalidData = 13;

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The documents folder: $XDG_DOCUMENTS_DIR, else ~/Documents when it exists, else home.
std::string DocumentsFolder() {
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents == '/') return documents;
    std::string candidate = platform::HomeFolder() + "/Documents";
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return candidate;
    return platform::HomeFolder();
}

// A signed or unsigned 32-bit decimal, optionally followed by blanks; nothing else.
std::optional<int64_t> ParseNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    if (begin < end && *begin == '+') ++begin;
    int64_t value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end) return std::nullopt;
    if (value < INT32_MIN || value > int64_t(UINT32_MAX)) return std::nullopt;
    return value;
}

// The number a stored DWORD stands for: signed where the setting takes negative values.
int64_t DwordValue(const SettingDefinition& entry, uint32_t raw) {
    return entry.minimum < 0 ? int64_t(int32_t(raw)) : int64_t(raw);
}

// A frame rate's stored form, frames per second × 1000. A rate no page or switch lets
// through (not finite, beyond the pages' limit) is saved as the nearest one that reads back.
int32_t FpsValue(const SettingDefinition& entry, double fps) {
    const double value = std::floor(fps * 1000 + 0.5);
    if (!(value >= double(entry.minimum))) return int32_t(entry.minimum);
    return value >= double(entry.maximum) ? int32_t(entry.maximum) : int32_t(value);
}

// The length of `text` cut to at most `bytes`, at the start of a UTF-8 character, so a
// description cut to its limit never ends in half a character.
size_t CutAtCharacter(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text.size();
    size_t cut = bytes;
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::string Refusal(const char* name, const std::string& why) { return std::string("refused \"") + name + "\": " + why; }

}  // namespace

std::string SettingsStore::DefaultProgramFolder() { return platform::ExecutableFolder(); }

SettingsStore::SettingsStore(RecorderSettings& settings, std::string programFolder)
    : settings_(settings), programFolder_(std::move(programFolder)) {
    SetDefaultSettings();
    if (settings_.LockPanDesc.empty()) settings_.LockPanDesc = RecorderStandIns::LockPanPrefix() + "F3";
}

void SettingsStore::Log(const std::string& line) const {
    if (log_)
        log_(line);
    else
        std::fprintf(stderr, "Zorvex2 settings: %s\n", line.c_str());
}

std::string SettingsStore::KeyPath(SettingKey key) {
    return "SOFTWARE\\Marrowvinch\\" + RecorderStandIns::ProductName() + (key == SettingKey::State ? "\\State" : "\\Keys");
}

void SettingsStore::SetDefaultSettings() {
    for (const SettingDefinition& entry : SettingsTable::All()) {
        if (entry.defaultedBy != DefaultedBy::Defaults) continue;
        switch (entry.kind) {
        case SettingKind::Number: (settings_.*entry.number) = int32_t(entry.defaultValue); break;
        case SettingKind::Fps: settings_.*entry.fps = double(entry.defaultValue) / 1000.0; break;
        case SettingKind::Text:
            if (entry.defaultText) settings_.*entry.text = entry.defaultText;
            break;
        }
    }
    // File dialogs and takes named without a folder start in the documents folder. It is kept,
    // not entered: the working folder is the whole process's, and recording threads may run.
    settings_.documentsFolder = DocumentsFolder();
    settings_.AVIFileName = settings_.documentsFolder + "/clip.avi";
}

// ---- loading and saving ----

void SettingsStore::Load(SettingKey which) {
    registry::RegistryKey key;
    const registry::RegistryKey* handle = nullptr;
    if (!UsingList()) {
        if (key.open(registry::Root::CurrentUser, KeyPath(which)) != registry::kSuccess) return;
        handle = &key;
    }
    const HotKeyActions::Held held = HotKeyActions::Take(settings_);
    for (const SettingDefinition& entry : SettingsTable::All()) {
        if (entry.key != which) continue;
        if (entry.kind == SettingKind::Text)
            LoadText(handle, entry);
        else
            LoadNumber(handle, entry);
    }
    // One key, one action, as on the hot-key page: a key read for one action that another
    // holds is refused.
    if (which == SettingKey::Keys)
        HotKeyActions::RefuseClashes(settings_, held, [this](const std::string& line) { Log(line); });
}

// Each value is read with its own length and checked for its type and size.
void SettingsStore::LoadNumber(const registry::RegistryKey* key, const SettingDefinition& entry) {
    uint32_t type = 0;
    uint32_t raw = 0;
    uint32_t length = sizeof raw;
    int32_t result = QuerySettingValue(key, entry.name, 0, &type, &raw, &length);
    if (result == registry::kFileNotFound || result == kNotInList) return;
    if (result == kInvalidData) {
        Log(Refusal(entry.name, "not a number, nor a text between double quotes"));
        return;
    }
    if (result != registry::kSuccess || type != registry::kTypeDword || length != sizeof raw) {
        Log(Refusal(entry.name, "not a 32-bit number"));
        return;
    }
    // An option file's number is checked as written: 4294967295 is no -1 there.
    const std::optional<int64_t> written = key ? std::nullopt : ListNumber(entry.name);
    const int64_t value = written ? *written : DwordValue(entry, raw);
    if (!SettingsTable::Accepts(entry, value)) {
        Log(std::string("refused \"") + entry.name + "\": " + std::to_string(value) + " is out of range");
        return;
    }
    if (entry.number == &RecorderSettings::Compressor && raw != 0 && compressorKnown_ && !compressorKnown_(raw)) {
        Log(std::string("refused \"") + entry.name + "\": " + std::to_string(int32_t(raw)) +
            " is no compressor this recorder has");
        return;
    }
    if (entry.kind == SettingKind::Fps)
        settings_.*entry.fps = int32_t(raw) / 1000.0;
    else
        settings_.*entry.number = int32_t(raw);
}

void SettingsStore::LoadText(const registry::RegistryKey* key, const SettingDefinition& entry) {
    uint32_t type = 0;
    uint32_t length = 0;
    int32_t result = QuerySettingValue(key, entry.name, 0, &type, nullptr, &length);
    if (result == registry::kFileNotFound || result == kNotInList) return;
    if (result == kInvalidData) {
        Log(Refusal(entry.name, "not a number, nor a text between double quotes"));
        return;
    }
    if (result != registry::kSuccess || type != registry::kTypeString || length > kMaxStoredText) {
        Log(std::string("refused \"") + entry.name + "\": not a text of at most 64 KiB");
        return;
    }
    std::vector<char> buffer(length + 1, '\0');
    if (QuerySettingValue(key, entry.name, 0, &type, buffer.data(), &length) != registry::kSuccess) {
        Log(std::string("refused \"") + entry.name + "\": changed while being read");
        return;
    }
    std::string text(buffer.data(), strnlen(buffer.data(), length));
    text.resize(CutAtCharacter(text, entry.maxChars));
    // The file name is replaced only by a non-empty text; descriptions also by an empty one.
    if (text.empty() && entry.text == &RecorderSettings::AVIFileName) return;
    settings_.*entry.text = text;
}

void SettingsStore::Save(SettingKey which) {
    registry::RegistryKey key;
    registry::RegistryKey* handle = nullptr;
    if (!UsingList()) {
        if (key.create(registry::Root::CurrentUser, KeyPath(which)) != registry::kSuccess) {
            Log("cannot create " + KeyPath(which) + "; settings not saved");
            return;
        }
        handle = &key;
    }
    for (const SettingDefinition& entry : SettingsTable::All()) {
        if (entry.key != which || !entry.saved) continue;
        int32_t result = 0;
        if (entry.kind == SettingKind::Text) {
            const std::string& text = settings_.*entry.text;
            result = SetSettingValue(handle, entry.name, 0, registry::kTypeString, text.c_str(), uint32_t(text.size() + 1));
        } else {
            int32_t value = entry.kind == SettingKind::Fps ? FpsValue(entry, settings_.*entry.fps)
                                                           : (settings_.*entry.number).load();
            result = SetSettingValue(handle, entry.name, 0, registry::kTypeDword, &value, sizeof value);
        }
        if (result != 0) Log(std::string("cannot save \"") + entry.name + "\" (" + std::to_string(result) + ")");
        // The key's unnamed value holds the program folder; the option file never does.
        if (handle && which == SettingKey::State && entry.number == &RecorderSettings::ShowPanel) {
            std::string folder = programFolder_ + "/";
            handle->setValue("", registry::kTypeString, folder.c_str(), uint32_t(folder.size() + 1));
        }
    }
}

// ---- the seam ----

int32_t SettingsStore::QuerySettingValue(const registry::RegistryKey* key, const char* name, uint32_t, uint32_t* type,
                                         void* data, uint32_t* length) {
    if (!name) return registry::kInvalidParameter;
    if (key) return key->queryValue(name, type, data, length);
    return QueryList(name, type, data, length);
}

int32_t SettingsStore::QueryList(const char* name, uint32_t* type, void* data, uint32_t* length) {
    const OptionFileEntry* entry = optionList_.Find(name);
    if (!entry) return kNotInList;
    if (data && !length) return registry::kInvalidParameter;
    const std::string& value = entry->value;
    std::string text;
    uint32_t valueType = 0;
    uint32_t number = 0;
    if (!value.empty() && value[0] == '"') {
        // A text without its closing quote is refused whole, not cut by a character.
        if (value.size() < 2 || value.back() != '"') return kInvalidData;
        text = value.substr(1, value.size() - 2);
        valueType = registry::kTypeString;
    } else {
        std::optional<int64_t> parsed = ParseNumber(value);
        if (!parsed) return kInvalidData;
        number = uint32_t(*parsed);
        valueType = registry::kTypeDword;
    }
    if (type) *type = valueType;
    const uint32_t needed = valueType == registry::kTypeString ? uint32_t(text.size() + 1) : 4;
    if (!length) return registry::kSuccess;
    if (*length < needed || !data) {
        *length = needed;
        return data ? registry::kMoreData : registry::kSuccess;
    }
    if (valueType == registry::kTypeString)
        std::memcpy(data, text.c_str(), needed);
    else
        std::memcpy(data, &number, 4);
    *length = needed;
    return registry::kSuccess;
}

std::optional<int64_t> SettingsStore::ListNumber(const char* name) const {
    const OptionFileEntry* entry = optionList_.Find(name);
    return entry ? ParseNumber(entry->value) : std::nullopt;
}

int32_t SettingsStore::SetSettingValue(registry::RegistryKey* key, const char* name, uint32_t, uint32_t type,
                                       const void* data, uint32_t length) {
    if (!name) return registry::kInvalidParameter;
    if (key) return key->setValue(name, type, data, length);
    return SetInList(name, type, data, length);
}

int32_t SettingsStore::SetInList(const char* name, uint32_t type, const void* data, uint32_t length) {
    std::string formatted;
    if (type == registry::kTypeString) {
        auto text = static_cast<const char*>(data);
        std::string value(text, text ? strnlen(text, length) : 0);
        if (value.find_first_of("\r\n") != std::string::npos) {
            Log(std::string("refused \"") + name + "\": a line break cannot be kept in the option file");
            return kNotInList;
        }
        formatted = "\"" + value + "\"";
    } else if (type == registry::kTypeDword) {
        if (!data || length < 4) return kNotInList;
        int32_t value = 0;
        std::memcpy(&value, data, 4);
        formatted = std::to_string(value);
    } else {
        return kNotInList;
    }
    std::string nameText = name;
    if (nameText.empty() || nameText.find_first_of("\"\r\n") != std::string::npos) return kNotInList;
    if (nameText.size() + 4 + formatted.size() + 2 > kMaxLineBytes) {
        Log("refused \"" + nameText + "\": its line would pass " + std::to_string(kMaxLineBytes) + " bytes");
        return kNotInList;
    }
    if (OptionFileEntry* entry = optionList_.Find(nameText))
        optionList_.SetValue(*entry, formatted);
    else
        optionList_.Add(nameText, formatted);
    return 0;
}

// ---- the option file ----

std::string SettingsStore::UserOptionFile() { return platform::ConfigFolder() + "/Zorvex2/" + kOptionFileName; }

std::string SettingsStore::DefaultOptionFileForReading() const {
    const std::string own = UserOptionFile();
    if (Exists(own)) return own;
    const std::string shipped = programFolder_ + "/" + kOptionFileName;
    return Exists(shipped) ? shipped : own;
}

bool SettingsStore::ReadOptionFile(const std::string& path) {
    optionList_.Clear();
    const std::string file = path.empty() ? DefaultOptionFileForReading() : path;
    optionFilePath = file;
    std::string text, reason;
    if (!platform::ReadWholeFile(file, text, kMaxOptionFileBytes, &reason)) {
        if (Exists(file)) Log(reason);
        return false;
    }
    ParseOptionText(text);
    return true;
}

void SettingsStore::ParseOptionText(const std::string& text) {
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t newline = text.find('\n', start);
        size_t next = newline == std::string::npos ? text.size() : newline + 1;
        std::string line = text.substr(start, next - start);
        start = next;
        ++lineNumber;
        if (line.empty() || line[0] != '"') continue;  // comments and blank lines
        const std::string where = "line " + std::to_string(lineNumber);
        if (line.size() > kMaxLineBytes) {
            Log(where + " refused: longer than " + std::to_string(kMaxLineBytes) + " bytes");
            continue;
        }
        if (line.find('\0') != std::string::npos) {
            Log(where + " refused: it holds a zero byte");
            continue;
        }
        size_t closing = line.find('"', 1);
        if (closing == std::string::npos || closing == 1) {
            Log(where + " refused: no quoted name");
            continue;
        }
        size_t valueStart = line.find_first_not_of(" \t", closing + 1);
        size_t valueEnd = line.find_last_not_of("\r\n");
        std::string value;
        if (valueStart != std::string::npos && valueEnd != std::string::npos && valueEnd >= valueStart)
            value = line.substr(valueStart, valueEnd - valueStart + 1);
        optionList_.Add(line.substr(1, closing - 1), value);
    }
}

bool SettingsStore::WriteOptionFile(bool write, const std::string& path) {
    bool written = true;
    if (write) {
        std::string target = path.empty() ? optionFilePath : path;
        if (target.empty()) target = UserOptionFile();
        std::string text;
        for (const OptionFileEntry& entry : optionList_.entries())
            text += "\"" + entry.name + "\"  " + entry.value + "\r\n";
        std::string error;
        platform::CreateFolders(FolderOf(target));
        written = platform::WriteFileSafely(target, text, &error);
        if (!written) Log("cannot write the option file: " + error);
    }
    optionList_.Clear();
    return written;
}

// ---- export, import and runs on an option file ----

bool SettingsStore::ExportOptions() {
    LoadStateSettings();
    LoadKeySettings();
    ReadOptionFile();
    optionsFromList = true;
    SaveStateSettings();
    SaveKeySettings();
    const bool written = WriteOptionFile(true, UserOptionFile());
    optionsFromList = false;
    // The file now holds what the registry holds: it is news only once it changes again.
    struct stat info {};
    if (written && ::stat(DefaultOptionFileForReading().c_str(), &info) == 0)
        RecorderStandIns::WriteIniReadTime(uint32_t(info.st_mtime));
    return written;
}

bool SettingsStore::ImportOptions() {
    if (!ReadOptionFile()) return false;
    optionsFromList = true;
    LoadStateSettings();
    LoadKeySettings();
    WriteOptionFile(false);
    optionsFromList = false;
    SaveStateSettings();
    SaveKeySettings();
    return true;
}

bool SettingsStore::ImportIfOptionFileChanged(uint32_t nowSecondsSince1970) {
    if (initFromPath) return false;
    const std::string file = DefaultOptionFileForReading();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    if (int64_t(RecorderStandIns::ReadIniReadTime()) >= int64_t(info.st_mtime)) return false;
    if (!ImportOptions()) return false;
    RecorderStandIns::WriteIniReadTime(nowSecondsSince1970);
    return true;
}

bool SettingsStore::StartRunOnOptionFile(const std::string& path) {
    initFromPath = path;
    if (ReadOptionFile(path)) return true;
    initFromPath.reset();
    return false;
}

bool SettingsStore::FinishRunOnOptionFile() {
    if (!initFromPath) return false;
    SaveStateSettings();
    SaveKeySettings();
    bool written = WriteOptionFile(true, *initFromPath);
    initFromPath.reset();
    return written;
}
