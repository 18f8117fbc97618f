// The recorder's option file on arbitrary bytes: parsed, loaded into the settings, saved back
// into the list and written out as text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "recorder/settings/RecorderSettings.h"
#include "recorder/settings/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecorderSettings settings;
    static SettingsStore store = [] {
        // The store enters the documents folder, as the program's start does; the fuzzer
        // names its corpus and crash files relative to the folder it was started in.
        const int startFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        SettingsStore made(settings, "/nonexistent");
        made.setLog([](const std::string&) {});
        if (startFolder >= 0) {
            if (::fchdir(startFolder) != 0) std::abort();
            ::close(startFolder);
        }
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
