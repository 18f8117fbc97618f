// The recorder's settings store: the registry keys, the option file and the seam between them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/RegistryKey.h"
#include "recorder/settings/RecorderRegistry.h"
#include "recorder/settings/RecorderSettings.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/settings/SettingsTable.h"
#include "recorder/text/TextTrim.h"
#include "tests/common/TestSupport.h"

namespace {

using registry::RegistryKey;
using registry::Root;
using testsupport::TempFolder;

// Every test starts from an empty registry and keeps the store's complaints.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryKey::deleteKey(Root::CurrentUser, "SOFTWARE\\Marrowvinch");
        ::unlink(SettingsStore::UserOptionFile().c_str());  // an earlier case's export
    }

    std::unique_ptr<SettingsStore> MakeStore(RecorderSettings& settings) {
        auto store = std::make_unique<SettingsStore>(settings, programFolder.path());
        store->setLog([this](const std::string& line) { log.push_back(line); });
        return store;
    }

    std::string OptionFile() const { return programFolder.file(SettingsStore::kOptionFileName); }

    TempFolder programFolder;
    std::vector<std::string> log;
};

// A number other than the entry's default that it accepts when read back.
int64_t AwayFromDefault(const SettingDefinition& entry, int n) {
    const int64_t candidates[] = {-1000 - n, entry.defaultValue + 1, entry.maximum, entry.minimum};
    for (const int64_t value : candidates)
        if (value != entry.defaultValue && SettingsTable::Accepts(entry, value)) return value;
    for (const int32_t choice : entry.choices)
        if (choice != entry.defaultValue) return choice;
    return entry.defaultValue;
}

// A value for every entry that differs from its default and is accepted when read back.
void SetEverythingAwayFromDefaults(RecorderSettings& settings) {
    int n = 0;
    for (const SettingDefinition& entry : SettingsTable::All()) {
        ++n;
        switch (entry.kind) {
        case SettingKind::Number: settings.*entry.number = int32_t(AwayFromDefault(entry, n)); break;
        case SettingKind::Fps: settings.*entry.fps = entry.name == std::string("FPS") ? 29.97 : 7.5; break;
        case SettingKind::Text:
            settings.*entry.text = entry.maxChars > 100 ? "/home/u/Vidéos/my \"best\" clip.avi"
                                                        : std::string("Ctrl+") + entry.name;
            break;
        }
    }
}

std::vector<std::string> ValueTexts(const RecorderSettings& settings, bool savedOnly) {
    std::vector<std::string> texts;
    for (const SettingDefinition& entry : SettingsTable::All())
        if (entry.saved || !savedOnly) texts.push_back(std::string(entry.name) + "=" + SettingsTable::ValueText(settings, entry));
    return texts;
}

TEST_F(SettingsStoreTest, EveryValueRoundTripsRegistryToOptionFileAndBack) {
    RecorderSettings original;
    auto store = MakeStore(original);
    SetEverythingAwayFromDefaults(original);
    store->SaveStateSettings();
    store->SaveKeySettings();

    // Both keys hold every saved value of the table; "\State" also the program folder.
    size_t saved = 0;
    for (const SettingDefinition& entry : SettingsTable::All()) saved += entry.saved ? 1 : 0;
    RegistryKey state, keys;
    ASSERT_EQ(state.open(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State)), registry::kSuccess);
    ASSERT_EQ(keys.open(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::Keys)), registry::kSuccess);
    EXPECT_EQ(state.valueNames().size() + keys.valueNames().size(), saved + 1);
    EXPECT_EQ(state.getString(""), programFolder.path() + "/");
    EXPECT_EQ(state.getDword("FPS"), 29970u);
    EXPECT_EQ(state.getDword("FPSPlay"), 7500u);

    ASSERT_TRUE(store->ExportOptions());
    const std::string text = testsupport::ReadFile(SettingsStore::UserOptionFile());
    EXPECT_NE(text.find("\"Width\"  321\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"StartX\"  -1003\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"SizeMult4\""), std::string::npos);  // read, never saved
    EXPECT_EQ(text.find("\"\"  "), std::string::npos);  // never the key's unnamed value

    // A fresh program on an empty registry imports the file and ends with the same values,
    // in memory and in the registry.
    RegistryKey::deleteKey(Root::CurrentUser, "SOFTWARE\\Marrowvinch");
    RecorderSettings imported;
    auto second = MakeStore(imported);
    ASSERT_TRUE(second->ImportOptions());
    EXPECT_EQ(ValueTexts(imported, true), ValueTexts(original, true));
    RecorderSettings reloaded;
    auto third = MakeStore(reloaded);
    third->LoadStateSettings();
    third->LoadKeySettings();
    EXPECT_EQ(ValueTexts(reloaded, true), ValueTexts(original, true));
    EXPECT_DOUBLE_EQ(reloaded.FPS, 29.97);
    EXPECT_DOUBLE_EQ(reloaded.FPSPlay, 7.5);
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(SettingsStoreTest, MalformedOptionLinesAreRefusedOneByOne) {
    // Each file holds one faulty line between two good ones; the faulty value keeps its
    // default, the good ones arrive, and the refusal is logged.
    struct Case {
        const char* what;
        std::string line;
        const char* name;      // the setting the faulty line aims at
        std::string expected;  // its value afterwards
        bool logged;
    };
    const std::string longText(1100, 'x');
    const Case cases[] = {
        {"text for a number", "\"Width\"  \"wide\"", "Width", "320", true},
        {"number for a text", "\"Start Desc\"  42", "Start Desc", "F2", true},
        {"trailing junk", "\"Width\"  12abc", "Width", "320", true},
        {"beyond 32 bits", "\"Width\"  99999999999", "Width", "320", true},
        {"out of range", "\"SoundChannels\"  7", "SoundChannels", "2", true},
        {"zero frame rate", "\"FPS\"  0", "FPS", "10000", true},
        {"empty value", "\"Width\"  ", "Width", "320", true},
        {"lone quote", "\"Start Desc\"  \"", "Start Desc", "F2", true},
        {"text not closed", "\"Start Desc\"  \"F9x", "Start Desc", "F2", true},
        {"name not closed", "\"Width  400", "Width", "320", true},
        {"empty name", "\"\"  400", "Width", "320", true},
        {"line over 1023 bytes", "\"Start Desc\"  \"" + longText + "\"", "Start Desc", "F2", true},
        {"zero byte", std::string("\"Width\"  4\0" "00", 12), "Width", "320", true},
        {"binary junk", std::string("\x01\xff\"\x80\x00 \"Width\"  5", 16), "Width", "320", false},
        {"comment", "; \"Width\"  5", "Width", "320", false},
        // Accepted: blanks and tabs before the value, a CR, any case, quotes inside a text.
        {"tabs and case", "\"width\"\t \t400\r", "Width", "400", false},
        {"negative", "\"StartX\"  -3", "StartX", "-3", false},
        {"quotes inside", "\"Start Desc\"  \"a\"b\"", "Start Desc", "a\"b", false},
    };
    for (const Case& c : cases) {
        log.clear();
        RecorderSettings settings;
        auto store = MakeStore(settings);
        testsupport::WriteFile(OptionFile(), "\"Height\"  111\r\n" + c.line + "\r\n\"Pause Desc\"  \"Alt+P\"\r\n");
        ASSERT_TRUE(store->ImportOptions()) << c.what;
        const SettingDefinition* entry = SettingsTable::Find(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(SettingsTable::ValueText(settings, *entry), c.expected) << c.what;
        EXPECT_EQ(settings.Height.load(), 111) << c.what;
        EXPECT_EQ(settings.PauseDesc, "Alt+P") << c.what;
        EXPECT_EQ(!log.empty(), c.logged) << c.what;
    }
}

// An option file's number is taken as written: one past a signed setting's 32 bits is refused
// with a log line naming the setting, never read as the negative number its bits would be.
TEST_F(SettingsStoreTest, OptionFileNumbersPastASettingsThirtyTwoBitsAreRefused) {
    struct Case {
        const char* name;
        const char* written;
        std::string expected;  // the setting's value afterwards (its default when refused)
        bool refused;
    };
    const Case cases[] = {
        {"StartX", "2147483648", "0", true},        {"StartY", "4294967295", "0", true},
        {"WinX", "3000000000", "-1000", true},      {"WinY", "4294967295", "-1000", true},
        {"SoundDevID", "4294967295", "-1", true},
        {"StartX", "2147483647", "2147483647", false}, {"StartY", "-2147483648", "-2147483648", false},
        {"WinX", "-1", "-1", false},                {"Width", "4294967295", "320", true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.name) + " " + c.written;
        log.clear();
        RecorderSettings settings;
        auto store = MakeStore(settings);
        const std::string path = programFolder.file("run.ini");
        testsupport::WriteFile(path, "\"" + std::string(c.name) + "\"  " + c.written + "\r\n");
        ASSERT_TRUE(store->StartRunOnOptionFile(path)) << what;
        store->LoadStateSettings();
        EXPECT_EQ(SettingsTable::ValueText(settings, *SettingsTable::Find(c.name)), c.expected) << what;
        if (!c.refused) {
            EXPECT_TRUE(log.empty()) << what << ": " << log.front();
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << what;
        EXPECT_NE(log[0].find(std::string("\"") + c.name + "\""), std::string::npos) << what << ": " << log[0];
        EXPECT_NE(log[0].find(std::string(c.written) + " is out of range"), std::string::npos) << what << ": " << log[0];
    }
}

// Every number read back keeps to what its page lets a user choose. A value beyond that, from a
// run on an option file (which writes the file back at its end) or from the registry, is
// refused with a log line naming it, and the setting keeps its value.
TEST_F(SettingsStoreTest, NumbersNoPageAllowsAreRefusedFromFilesAndTheRegistry) {
    struct Case {
        const char* name;
        int64_t stored;
        bool accepted;
    };
    const Case cases[] = {
        {"StarSize", 2147483647, false}, {"StarSize", 3, false}, {"StarSize", 33, false}, {"StarSize", 32, true},
        {"KeyFrames", -1, false}, {"KeyFrames", 32768, false}, {"KeyFrames", 0, true},
        {"Compress", -5, false}, {"Compress", 101, false}, {"Compress", 100, true},
        {"FPS", 2147483647, false}, {"FPS", 1000001, false}, {"FPSPlay", 0, false}, {"FPS", 1000000, true},
        {"CursFrame", 0, false}, {"ClickVolume", 101, false}, {"LClickColor", 0x1000000, false},
        {"Start Key", -1, false}, {"Pause Key", 256, false}, {"SingleShot Mod", 8, false},
        {"Pan Modifiers", -6, false}, {"Pan Locked", 2, false}, {"RecSound", -1, false},
        {"WndHide", 1046, false}, {"WndHide", 1050, true}, {"SoundDevID", -2, false},
        {"SoundSampRate", 48000, false}, {"SoundSampRate", 8000, true}, {"SoundSampSize", 12, false},
        {"MaxBpp", 16, false}, {"MaxBpp", 24, true},
    };
    for (const Case& c : cases) {
        const SettingDefinition* entry = SettingsTable::Find(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        for (const bool fromRegistry : {false, true}) {
            const std::string what = std::string(c.name) + " " + std::to_string(c.stored) +
                                     (fromRegistry ? " from the registry" : " from an option file");
            RegistryKey::deleteKey(Root::CurrentUser, "SOFTWARE\\Marrowvinch");
            log.clear();
            RecorderSettings settings;
            auto store = MakeStore(settings);
            const std::string kept = SettingsTable::ValueText(settings, *entry);
            const std::string path = programFolder.file("run.ini");
            if (fromRegistry) {
                RegistryKey key;
                ASSERT_EQ(key.create(Root::CurrentUser, SettingsStore::KeyPath(entry->key)), registry::kSuccess);
                key.setDword(c.name, uint32_t(int32_t(c.stored)));
            } else {
                testsupport::WriteFile(path, "\"" + std::string(c.name) + "\"  " + std::to_string(c.stored) + "\r\n");
                ASSERT_TRUE(store->StartRunOnOptionFile(path));
            }
            store->LoadStateSettings();
            store->LoadKeySettings();
            const std::string expected = c.accepted ? std::to_string(c.stored) : kept;
            EXPECT_EQ(SettingsTable::ValueText(settings, *entry), expected) << what;
            if (c.accepted) {
                EXPECT_TRUE(log.empty()) << what << ": " << log.front();
            } else {
                ASSERT_EQ(log.size(), 1u) << what;
                EXPECT_NE(log[0].find(c.name), std::string::npos) << what << ": " << log[0];
            }
            if (!fromRegistry) {
                ASSERT_TRUE(store->FinishRunOnOptionFile());
                EXPECT_NE(testsupport::ReadFile(path).find("\"" + std::string(c.name) + "\"  " + expected + "\r\n"),
                          std::string::npos)
                    << what << ": the value written back";
            }
        }
    }
}

// One key, one action, as on the hot-key page: a key and modifiers read for one action that
// another holds are refused with a line naming them, and the action keeps its key, its
// modifiers and its description (also in the option file a run on it writes back). Keys the
// actions trade, or a key with other modifiers, are no clash.
TEST_F(SettingsStoreTest, AHotKeyAnotherActionHoldsIsRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int64_t>> lines;
        int32_t start, pause, singleShot, lockPan;  // the keys after the read
        std::vector<const char*> refused;           // the key settings the log names, in order
    } cases[] = {
        {"pause given start's F2", {{"Pause Key", 113}, {"Pause Mod", 0}}, 0x71, 0x72, 0x73, 0x72, {"Pause Key"}},
        {"start given single frame's F4", {{"Start Key", 115}}, 0x71, 0x72, 0x73, 0x72, {"Start Key"}},
        {"panning given pause's F3 without its Shift", {{"LockPan Mod", 0}}, 0x71, 0x72, 0x73, 0x72,
         {"LockPan Key"}},
        {"pause given F2 with Ctrl", {{"Pause Key", 113}, {"Pause Mod", 2}}, 0x71, 0x71, 0x73, 0x72, {}},
        {"start and pause trade keys", {{"Start Key", 114}, {"Pause Key", 113}}, 0x72, 0x71, 0x73, 0x72, {}},
        {"the same new key twice: the first keeps it", {{"SingleShot Key", 118}, {"LockPan Key", 118}, {"LockPan Mod", 0}},
         0x71, 0x72, 0x76, 0x72, {"LockPan Key"}},
        {"a refused key's old one taken meanwhile", {{"Start Key", 115}, {"Pause Key", 113}}, 0x71, 0x72, 0x73, 0x72,
         {"Start Key", "Pause Key"}},
    };
    const char* const keys[] = {"Start Key", "Pause Key", "SingleShot Key", "LockPan Key"};
    for (const Case& c : cases) {
        for (const bool fromRegistry : {false, true}) {
            const std::string what = std::string(c.what) + (fromRegistry ? " in the registry" : " in an option file");
            RegistryKey::deleteKey(Root::CurrentUser, "SOFTWARE\\Marrowvinch");
            log.clear();
            RecorderSettings settings;
            auto store = MakeStore(settings);
            const std::string path = programFolder.file("keys.ini");
            std::string file;
            RegistryKey key;
            ASSERT_EQ(key.create(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::Keys)), registry::kSuccess);
            for (const auto& [name, value] : c.lines) {
                file += "\"" + std::string(name) + "\"  " + std::to_string(value) + "\r\n";
                if (fromRegistry) key.setDword(name, uint32_t(value));
            }
            // A description comes with its key, and goes back with it.
            const bool pauseRead = std::any_of(c.lines.begin(), c.lines.end(),
                                               [](const auto& line) { return line.first == std::string("Pause Key"); });
            const bool pauseRefused = std::count(c.refused.begin(), c.refused.end(), std::string("Pause Key")) != 0;
            if (pauseRead) {
                file += "\"Pause Desc\"  \"F2\"\r\n";
                if (fromRegistry) key.setString("Pause Desc", "F2");
            }
            if (!fromRegistry) {
                testsupport::WriteFile(path, file);
                ASSERT_TRUE(store->StartRunOnOptionFile(path));
            }
            store->LoadKeySettings();
            const int32_t read[] = {settings.StartKey, settings.PauseKey, settings.SingleShotKey, settings.LockPanKey};
            const int32_t expected[] = {c.start, c.pause, c.singleShot, c.lockPan};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(read[i], expected[i]) << what << ": " << keys[i];
            ASSERT_EQ(log.size(), c.refused.size()) << what << (log.empty() ? "" : ": " + log.front());
            for (size_t i = 0; i < log.size(); ++i)
                EXPECT_EQ(log[i].rfind(std::string("refused \"") + c.refused[i] + "\"", 0), 0u) << what << ": " << log[i];
            EXPECT_EQ(settings.PauseDesc, pauseRead && !pauseRefused ? "F2" : "F3") << what;
            if (!fromRegistry) {
                ASSERT_TRUE(store->FinishRunOnOptionFile());
                EXPECT_NE(testsupport::ReadFile(path).find("\"Pause Key\"  " + std::to_string(settings.PauseKey) + "\r\n"),
                          std::string::npos)
                    << what << ": the key written back";
            }
        }
    }
}

// A text longer than its setting reads back is cut before the first character that does not
// fit whole, from the registry and from an option file alike.
TEST_F(SettingsStoreTest, ATextCutToItsLimitEndsOnAWholeCharacter) {
    const std::string x56(56, 'x'), x57(57, 'x'), x58(58, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {x58 + "é", x58},                  // 2 bytes from the 59th
        {x57 + "€", x57},                  // 3 bytes from the 58th
        {x56 + "€", x56 + "€"},            // ends on the 59th byte: kept whole
        {x58 + "a" + "€", x58 + "a"},      // the cut falls between characters
        {x57 + "\xF0\x9F\x98\x80", x57},  // 4 bytes
    };
    for (const auto& [stored, expected] : cases) {
        for (const bool fromRegistry : {false, true}) {
            RegistryKey::deleteKey(Root::CurrentUser, "SOFTWARE\\Marrowvinch");
            RecorderSettings settings;
            auto store = MakeStore(settings);
            if (fromRegistry) {
                RegistryKey keys;
                ASSERT_EQ(keys.create(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::Keys)), registry::kSuccess);
                keys.setString("Start Desc", stored);
            } else {
                testsupport::WriteFile(OptionFile(), "\"Start Desc\"  \"" + stored + "\"\r\n");
                ASSERT_TRUE(store->StartRunOnOptionFile(OptionFile()));
            }
            store->LoadKeySettings();
            EXPECT_EQ(settings.StartDesc, expected) << stored << (fromRegistry ? " from the registry" : " from a file");
        }
    }
}

TEST_F(SettingsStoreTest, RegistryValuesOfTheWrongTypeOrSizeAreRefused) {
    {
        RegistryKey state;
        ASSERT_EQ(state.create(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State)), registry::kSuccess);
        state.setString("Width", "a text long enough to run past a 32-bit number");  // the old overflow
        const uint8_t two[2] = {1, 2};
        state.setValue("Height", registry::kTypeBinary, two, sizeof two);
        const uint64_t wide = 77;
        state.setValue("StarSize", registry::kTypeQword, &wide, sizeof wide);
        state.setDword("AVIFileName", 5);
        state.setDword("SizeMult4", 0);  // read though never saved
        state.setDword("ClickVolume", 40);
    }
    RecorderSettings settings;
    auto store = MakeStore(settings);
    const std::string file = settings.AVIFileName;
    store->LoadStateSettings();
    EXPECT_EQ(settings.Width.load(), 320);
    EXPECT_EQ(settings.Height.load(), 240);
    EXPECT_EQ(settings.StarSize.load(), 6);
    EXPECT_EQ(settings.AVIFileName, file);
    EXPECT_EQ(settings.SizeMult4.load(), 0);
    EXPECT_EQ(settings.ClickVolume.load(), 40);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(SettingsStoreTest, QueryThroughTheListKeepsTheRegistrysSemantics) {
    RecorderSettings settings;
    auto store = MakeStore(settings);
    store->ParseOptionText("\"AVIFileName\"  \"/tmp/a.avi\"\n\"Width\"  -2\n");
    uint32_t type = 0, length = 0;
    char buffer[16] = {};
    // Length only, then a short buffer, then a fitting one.
    EXPECT_EQ(store->QuerySettingValue(nullptr, "avifilename", 0, &type, nullptr, &length), 0);
    EXPECT_EQ(type, uint32_t(registry::kTypeString));
    EXPECT_EQ(length, 11u);
    length = 4;
    EXPECT_EQ(store->QuerySettingValue(nullptr, "AVIFileName", 0, &type, buffer, &length), registry::kMoreData);
    EXPECT_EQ(length, 11u);
    length = sizeof buffer;
    EXPECT_EQ(store->QuerySettingValue(nullptr, "AVIFileName", 0, &type, buffer, &length), 0);
    EXPECT_STREQ(buffer, "/tmp/a.avi");
    int32_t number = 0;
    length = 2;
    EXPECT_EQ(store->QuerySettingValue(nullptr, "Width", 0, &type, &number, &length), registry::kMoreData);
    length = 4;
    EXPECT_EQ(store->QuerySettingValue(nullptr, "Width", 0, &type, &number, &length), 0);
    EXPECT_EQ(type, uint32_t(registry::kTypeDword));
    EXPECT_EQ(number, -2);
    EXPECT_EQ(store->QuerySettingValue(nullptr, "Height", 0, &type, &number, &length), -1);

    // Setting: texts quoted, numbers signed decimal, other types refused, lines kept short.
    const uint8_t binary[4] = {};
    EXPECT_EQ(store->SetSettingValue(nullptr, "Blob", 0, registry::kTypeBinary, binary, 4), -1);
    const std::string huge(1100, 'y');
    EXPECT_EQ(store->SetSettingValue(nullptr, "Huge", 0, registry::kTypeString, huge.c_str(), uint32_t(huge.size() + 1)), -1);
    int32_t minus = -7;
    EXPECT_EQ(store->SetSettingValue(nullptr, "WIDTH", 0, registry::kTypeDword, &minus, 4), 0);
    std::vector<std::string> lines;
    for (const auto& entry : store->optionList().entries()) lines.push_back(entry.name + "=" + entry.value);
    EXPECT_EQ(lines, (std::vector<std::string>{"AVIFileName=\"/tmp/a.avi\"", "Width=-7"}));
}

TEST_F(SettingsStoreTest, ImportTakesOnlyWhatTheFileNames) {
    RecorderSettings settings;
    auto store = MakeStore(settings);
    settings.Height = 500;
    store->SaveStateSettings();
    testsupport::WriteFile(OptionFile(), "\"Width\"  400\r\n");
    ASSERT_TRUE(store->ImportOptions());
    EXPECT_EQ(settings.Width.load(), 400);
    EXPECT_EQ(settings.Height.load(), 500);
    RegistryKey state;
    ASSERT_EQ(state.open(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State)), registry::kSuccess);
    EXPECT_EQ(state.getDword("Width"), 400u);
    EXPECT_EQ(state.getDword("Height"), 500u);
    EXPECT_TRUE(store->optionList().empty());

    ::unlink(OptionFile().c_str());
    EXPECT_FALSE(store->ImportOptions());
}

TEST_F(SettingsStoreTest, ExportKeepsTheFilesOrderAndDropsItsComments) {
    RecorderSettings settings;
    auto store = MakeStore(settings);
    settings.Width = 640;
    settings.StartDesc = std::string(80, 'd');  // stored whole, read back as 59 characters
    store->SaveStateSettings();
    store->SaveKeySettings();
    testsupport::WriteFile(OptionFile(), "; my settings\r\n\"Pan Locked\"  1\r\n\"Mine\"  \"kept\"\r\n\r\n\"width\"  1\r\n");
    ASSERT_TRUE(store->ExportOptions());

    const std::string text = testsupport::ReadFile(SettingsStore::UserOptionFile());
    EXPECT_EQ(text.rfind("\"Pan Locked\"  0\r\n\"Mine\"  \"kept\"\r\n\"width\"  640\r\n\"ShowPanel\"  0\r\n", 0), 0u)
        << text;
    EXPECT_EQ(text.find("my settings"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(OptionFile()).rfind("; my settings", 0), 0u) << "the shipped file is left alone";
    RegistryKey keys;
    ASSERT_EQ(keys.open(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::Keys)), registry::kSuccess);
    EXPECT_EQ(keys.getString("Start Desc"), std::string(80, 'd'));

    RecorderSettings later;
    auto next = MakeStore(later);
    next->LoadKeySettings();
    EXPECT_EQ(later.StartDesc, std::string(59, 'd'));

    RecorderSettings reread;
    ASSERT_TRUE(MakeStore(reread)->ImportOptions());
    EXPECT_EQ(reread.Width.load(), 640) << "the user's export is read before the shipped file";
}

TEST_F(SettingsStoreTest, RunOnAnOptionFileLeavesTheRegistryAlone) {
    const std::string path = programFolder.file("run.ini");
    testsupport::WriteFile(path, "\"Width\"  800\r\n");
    RecorderSettings settings;
    auto store = MakeStore(settings);
    EXPECT_FALSE(store->StartRunOnOptionFile(programFolder.file("missing.ini")));
    EXPECT_FALSE(store->initFromPath.has_value());

    ASSERT_TRUE(store->StartRunOnOptionFile(path));
    store->LoadStateSettings();
    store->LoadKeySettings();
    EXPECT_EQ(settings.Width.load(), 800);
    settings.Height = 123;
    ASSERT_TRUE(store->FinishRunOnOptionFile());

    RegistryKey state;
    EXPECT_NE(state.open(Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State)), registry::kSuccess);
    const std::string text = testsupport::ReadFile(path);
    EXPECT_EQ(text.rfind("\"Width\"  800\r\n", 0), 0u);
    EXPECT_NE(text.find("\"Height\"  123\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Pan Modifiers\"  6\r\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, EditedOptionFileIsImportedOnceAtStart) {
    RecorderSettings settings;
    auto store = MakeStore(settings);
    const auto now = uint32_t(std::time(nullptr));
    EXPECT_FALSE(store->ImportIfOptionFileChanged(now));  // no file

    testsupport::WriteFile(OptionFile(), "\"Width\"  400\r\n");
    const timeval past[2] = {{time_t(now) - 100, 0}, {time_t(now) - 100, 0}};
    ASSERT_EQ(::utimes(OptionFile().c_str(), past), 0);
    EXPECT_TRUE(store->ImportIfOptionFileChanged(now));
    EXPECT_EQ(settings.Width.load(), 400);
    settings.Width = 320;
    EXPECT_FALSE(store->ImportIfOptionFileChanged(now));
    EXPECT_EQ(settings.Width.load(), 320);

    const timeval edited[2] = {{time_t(now) + 50, 0}, {time_t(now) + 50, 0}};
    ASSERT_EQ(::utimes(OptionFile().c_str(), edited), 0);
    EXPECT_TRUE(store->ImportIfOptionFileChanged(now + 60));
    EXPECT_EQ(settings.Width.load(), 400);
}

// A named pipe (or a link to one) as the option file kept the recorder waiting in open() for a
// writer for good. It is refused at once, and the log says what it is.
TEST_F(SettingsStoreTest, AnOptionFileThatIsANamedPipeIsRefusedAtOnce) {
    const std::string pipe = programFolder.file("pipe.ini"), link = programFolder.file("link.ini");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
    for (const std::string& path : {pipe, link}) {
        SCOPED_TRACE(path);
        RecorderSettings settings;
        auto store = MakeStore(settings);
        log.clear();
        bool started = true;
        EXPECT_TRUE(testsupport::ReturnsPromptly([&] { started = store->StartRunOnOptionFile(path); }, {pipe}))
            << "the option file was waited on";
        EXPECT_FALSE(started);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("is a named pipe"), std::string::npos) << log[0];
    }
}

// A compressor chosen after "-dumpopts" stays: the export is not an edit of the file.
TEST_F(SettingsStoreTest, AnExportIsNotImportedAtTheNextStart) {
    RecorderSettings settings;
    auto store = MakeStore(settings);
    settings.Compressor = 0x47504A4D;  // MJPG
    store->SaveStateSettings();
    ASSERT_TRUE(store->ExportOptions());
    settings.Compressor = 0x31564646;  // FFV1, chosen later
    store->SaveStateSettings();

    RecorderSettings next;
    auto started = MakeStore(next);
    EXPECT_FALSE(started->ImportIfOptionFileChanged(uint32_t(std::time(nullptr)) + 5));
    started->LoadStateSettings();
    EXPECT_EQ(next.Compressor.load(), 0x31564646);
}

// Stored values the recorder cannot use are refused when read, and a rate far beyond any
// page's limit is still saved as a value that reads back.
TEST_F(SettingsStoreTest, UnknownCompressorsAreRefusedAndHugeRatesSaveReadably) {
    testsupport::WriteFile(OptionFile(), "\"Compressor\"  1515870810\r\n");  // "ZZZZ"
    RecorderSettings settings;
    auto store = MakeStore(settings);
    store->setCompressorCheck([](uint32_t code) { return code == 0x47504A4D; });
    settings.Compressor = 0x47504A4D;
    ASSERT_TRUE(store->ImportOptions());
    EXPECT_EQ(settings.Compressor.load(), 0x47504A4D);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Compressor"), std::string::npos);

    for (const double rate : {1e300, 2147483.0, 0.0001}) {
        settings.FPS = rate;
        store->SaveStateSettings();
        RecorderSettings back;
        auto reader = MakeStore(back);
        log.clear();
        reader->LoadStateSettings();
        EXPECT_TRUE(log.empty()) << rate << ": " << (log.empty() ? "" : log[0]);
        EXPECT_GT(back.FPS, 0) << rate;
    }
}

TEST_F(SettingsStoreTest, DefaultsLeaveTheStartOnlyValues) {
    RecorderSettings settings;
    auto store = MakeStore(settings);
    SetEverythingAwayFromDefaults(settings);
    store->SetDefaultSettings();
    for (const SettingDefinition& entry : SettingsTable::All()) {
        const std::string value = SettingsTable::ValueText(settings, entry);
        if (entry.defaultedBy == DefaultedBy::Construction) {
            EXPECT_NE(value, entry.defaultText ? entry.defaultText : std::to_string(entry.defaultValue)) << entry.name;
        } else if (entry.kind != SettingKind::Text) {
            EXPECT_EQ(value, std::to_string(entry.defaultValue)) << entry.name;
        }
    }
    EXPECT_EQ(settings.StartDesc, "F2");
    EXPECT_EQ(settings.AVIFileName.substr(settings.AVIFileName.size() - 9), "/clip.avi");
}

// The defaults (at the start, and from the Defaults button while a take may be recording)
// name the documents folder and leave the process's working folder alone.
TEST_F(SettingsStoreTest, DefaultsNameTheDocumentsFolderWithoutEnteringIt) {
    TempFolder documents;
    testsupport::ScopedEnv documentsFolder("XDG_DOCUMENTS_DIR", documents.path());
    const testsupport::ScopedWorkingFolder workingFolder;
    const std::filesystem::path& before = workingFolder.start();
    RecorderSettings settings;
    auto store = MakeStore(settings);
    EXPECT_EQ(std::filesystem::current_path(), before) << "after the store's start";
    settings.AVIFileName = "elsewhere.avi";
    store->SetDefaultSettings();
    EXPECT_EQ(std::filesystem::current_path(), before) << "after the Defaults button";
    EXPECT_EQ(settings.AVIFileName, documents.file("clip.avi"));
    EXPECT_TRUE(log.empty()) << log[0];
}

TEST_F(SettingsStoreTest, RegistryUtilitiesOfTheOtherParts) {
    EXPECT_EQ(RecorderRegistry::GetAppProfileKeyPath(), "SOFTWARE\\Marrowvinch\\Quorvane 2\\Zorvex2\\");
    const std::string key = "SOFTWARE\\Marrowvinch\\Quorvane 2\\Zorvex2\\Vcheck";
    const uint8_t bytes[3] = {0, 0xFF, 7};
    ASSERT_TRUE(RecorderRegistry::WriteRegistryBinary(Root::CurrentUser, key, "Shown", bytes, sizeof bytes));
    RegistryKey vcheck;
    ASSERT_EQ(vcheck.open(Root::CurrentUser, key), registry::kSuccess);
    uint32_t type = 0, length = 8;
    uint8_t back[8] = {};
    ASSERT_EQ(vcheck.queryValue("Shown", &type, back, &length), registry::kSuccess);
    EXPECT_EQ(type, uint32_t(registry::kTypeBinary));
    EXPECT_EQ(std::vector<uint8_t>(back, back + length), std::vector<uint8_t>(bytes, bytes + 3));

    vcheck.close();
    ASSERT_EQ(vcheck.create(Root::CurrentUser, key), registry::kSuccess);
    vcheck.setString("Url", "https://example.invalid/a b");
    EXPECT_EQ(RecorderRegistry::ReadRegistryString(Root::CurrentUser, key, "Url"), "https://example.invalid/a b");
    EXPECT_EQ(RecorderRegistry::ReadRegistryString(Root::CurrentUser, key, "Shown"), "");  // not a text
    EXPECT_EQ(RecorderRegistry::ReadRegistryString(Root::CurrentUser, key, "Missing"), "");
    EXPECT_EQ(RecorderRegistry::ReadRegistryString(Root::CurrentUser, key + "\\Nope", "Url"), "");
}

TEST(TextTrim, BlanksAreBytesOneToThirtyTwo) {
    struct Case { std::string text, left, right, both; };
    const Case cases[] = {
        {" \t\x01" "a b\x1f ", "a b\x1f ", " \t\x01" "a b", "a b"},
        {"\xa0x\x80", "\xa0x\x80", "\xa0x\x80", "\xa0x\x80"},  // bytes of 128 and above stay
        {std::string("\0 a", 3), std::string("\0 a", 3), std::string("\0 a", 3), std::string("\0 a", 3)},
        {"  \r\n", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string left = c.text, right = c.text, both = c.text;
        TextTrim::TrimLeft(left);
        TextTrim::TrimRight(right);
        TextTrim::Trim(both);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(both, c.both);
    }
}

}  // namespace
