// The settings profile's loader on arbitrary file contents: no crash, no hang, and what a
// save writes reads back to the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/XmlProfile.h"

namespace {

const std::string& ProfilePath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/profile_fuzz." + std::to_string(::getpid()) + ".xml";
    }();
    return path;
}

struct Keys {
    const char* section;
    const char* key;
};
constexpr Keys kKeys[] = {{"", "a"}, {"model", "size"}, {"VideoProcessor\\EffectStack", "count"},
                          {"MainDlg", "title"}, {"a\\b\\c", "d"}};

std::string ReadAll(CXmlProfile& profile) {
    std::string seen;
    for (const Keys& keys : kKeys) {
        seen += std::to_string(profile.GetInt(keys.section, keys.key, -7)) + '|';
        seen += profile.GetString(keys.section, keys.key, "<none>") + '|';
        char buffer[16];
        seen += profile.GetString(keys.section, keys.key, "<long>", buffer, sizeof buffer);
        unsigned char bytes[48] = {};
        if (profile.GetBinary(keys.section, keys.key, bytes, sizeof bytes)) seen.append(reinterpret_cast<char*>(bytes), 48);
        seen += '\n';
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream file(ProfilePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string before;
    {
        CXmlProfile profile;
        profile.Open(ProfilePath(), 1);
        before = ReadAll(profile);
        profile.SetString("MainDlg", "note", std::string(reinterpret_cast<const char*>(data), size > 64 ? 64 : size));
    }
    CXmlProfile reloaded;
    reloaded.Open(ProfilePath(), 1);
    if (ReadAll(reloaded) != before) {
        std::fprintf(stderr, "values changed by a save and a reload\n");
        std::abort();
    }
    std::remove(ProfilePath().c_str());
    return 0;
}
