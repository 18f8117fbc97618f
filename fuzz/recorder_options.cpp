// The recorder's option file on arbitrary bytes: parsed, loaded into the settings, saved back
// into the list and written out as text.
#include <cstdint>
#include <string>

#include "recorder/RecorderSettings.h"
#include "recorder/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecorderSettings settings;
    static SettingsStore store = [] {
        SettingsStore made(settings, "/nonexistent");
        made.setLog([](const std::string&) {});
        return made;
    }();
    store.optionList().Clear();
    store.ParseOptionText(std::string(reinterpret_cast<const char*>(data), size));
    store.optionsFromList = true;
    store.LoadStateSettings();
    store.LoadKeySettings();
    for (const auto& entry : store.optionList().entries()) {
        uint32_t type = 0;
        char small[3];
        uint32_t length = sizeof small;
        store.QuerySettingValue(nullptr, entry.name.c_str(), 0, &type, small, &length);
    }
    store.SaveStateSettings();
    store.SaveKeySettings();
    store.optionsFromList = false;
    store.optionList().Clear();
    return 0;
}
