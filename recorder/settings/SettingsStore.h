#pragma once
// Keeps the recorder's settings between runs: in the registry store under
// "SOFTWARE\Marrowvinch\<product>\State" and "...\Keys", or in the option list read from and
// written to the option file "Zorvex2.ini". The option file is the user's own in
// $XDG_CONFIG_HOME/Zorvex2/, else one shipped in the program's folder; "-dumpopts" writes the
// user's own (an installed program's folder is not the user's to write).
//
// Every value read back is checked: a value of the wrong type or size, a number outside what
// the setting accepts, or an option-file line that breaks the format is refused with a log
// line and the setting keeps its value. All operations run on the user-interface thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/registry/RegistryKey.h"
#include "recorder/settings/OptionList.h"
#include "recorder/settings/RecorderSettings.h"
#include "recorder/settings/SettingsTable.h"

class SettingsStore {
public:
    static constexpr const char* kOptionFileName = "Zorvex2.ini";
    static constexpr size_t kMaxLineBytes = 1023;
    static constexpr int32_t kNotInList = -1;
    using LogSink = std::function<void(const std::string& line)>;

    // Applies the defaults (as the program's start does). `programFolder` is where the
    // program file lies; tests give their own.
    explicit SettingsStore(RecorderSettings& settings, std::string programFolder = DefaultProgramFolder());
    // Where refusals are reported; standard error until set.
    void setLog(LogSink sink) { log_ = std::move(sink); }
    // Which four-character codes "Compressor" may hold (0, by the depth, is always taken);
    // a stored code it refuses is logged and the setting keeps its value. Unset: any code.
    void setCompressorCheck(std::function<bool(uint32_t code)> known) { compressorKnown_ = std::move(known); }

    // The table's defaults; also names the documents folder, where a take named without a
    // folder goes (the process's working folder is left as it is).
    void SetDefaultSettings();
    void LoadStateSettings() { Load(SettingKey::State); }
    void LoadKeySettings() { Load(SettingKey::Keys); }
    void SaveStateSettings() { Save(SettingKey::State); }
    void SaveKeySettings() { Save(SettingKey::Keys); }

    // The one seam between registry and list: with a key it is the registry's query and set,
    // with a null key the option list's. Query: type out; `data` null asks for the length;
    // a short buffer gives 234 with the needed length; a missing name gives -1 in the list.
    int32_t QuerySettingValue(const registry::RegistryKey* key, const char* name, uint32_t reserved, uint32_t* type,
                              void* data, uint32_t* length);
    // Set: REG_SZ or REG_DWORD in the list (anything else -1); a value whose line would pass
    // the reader's limit, or that holds a line break, is refused with -1.
    int32_t SetSettingValue(registry::RegistryKey* key, const char* name, uint32_t reserved, uint32_t type,
                            const void* data, uint32_t length);

    // Reads the option file (empty path: the default one) into the list; false when it
    // cannot be read. Remembers the path for WriteOptionFile.
    bool ReadOptionFile(const std::string& path = {});
    // Writes the list (with `write`) to `path` or the remembered path, safely, then clears
    // the list. False only when writing was asked for and failed.
    bool WriteOptionFile(bool write, const std::string& path = {});
    // The reader's line rules, for text already in memory; the entries are appended.
    void ParseOptionText(const std::string& text);

    // "-dumpopts": the registry's settings into the user's option file (the other lines of
    // the option file read kept). The file's time becomes "IniReadTime", so the next start
    // does not import it as an edit.
    bool ExportOptions();
    // "-readopts": the option file's settings into memory and the registry; false when
    // there is no option file.
    bool ImportOptions();
    // At start: imports when the option file changed since the last import.
    bool ImportIfOptionFileChanged(uint32_t nowSecondsSince1970);
    // "-initfrom": the run works on `path` instead of the registry; false (and the registry
    // is used) when it cannot be read. Finish saves into it at the end of the run.
    bool StartRunOnOptionFile(const std::string& path);
    bool FinishRunOnOptionFile();

    static std::string KeyPath(SettingKey key);
    std::string DefaultOptionFileForReading() const;
    // $XDG_CONFIG_HOME/Zorvex2/Zorvex2.ini.
    static std::string UserOptionFile();
    static std::string DefaultProgramFolder();

    bool optionsFromList = false;
    std::optional<std::string> initFromPath;
    std::string optionFilePath;
    OptionList& optionList() { return optionList_; }

private:
    bool UsingList() const { return optionsFromList || initFromPath.has_value(); }
    void Load(SettingKey which);
    void Save(SettingKey which);
    void LoadNumber(const registry::RegistryKey* key, const SettingDefinition& entry);
    void LoadText(const registry::RegistryKey* key, const SettingDefinition& entry);
    int32_t QueryList(const char* name, uint32_t* type, void* data, uint32_t* length);
    // The option list's number for `name` as the file writes it; nothing when it holds none.
    std::optional<int64_t> ListNumber(const char* name) const;
    int32_t SetInList(const char* name, uint32_t type, const void* data, uint32_t length);
    void Log(const std::string& line) const;

    RecorderSettings& settings_;
    std::string programFolder_;
    OptionList optionList_;
    LogSink log_;
    std::function<bool(uint32_t)> compressorKnown_;
};
