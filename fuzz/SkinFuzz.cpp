// Skin class files and text styles on arbitrary bytes: the bytes are the class file of a skin
// (whose base classes may name itself), and each line is also read as a text style and a
// colour. No crash, no hang, and a failed load leaves no properties.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ui/toolkit/SkinClassReader.h"
#include "ui/toolkit/TextStyleParser.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* temp = std::getenv("TMPDIR");
        std::string path = std::string(temp && *temp ? temp : "/tmp") + "/skin_fuzz." + std::to_string(::getpid()) + "/";
        std::error_code error;
        std::filesystem::create_directories(path, error);
        return path;
    }();
    return folder;
}

void ParseStyles(const std::string& text) {
    TextStyleParser parser;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        TextStyleParser::Items items;
        parser.ParseStyle(line, items);
        LogFont font;
        COLORREF colour = 0;
        unsigned alignment = 0;
        parser.BuildFont(items, font, colour, alignment);
        StyleColor parsed;
        if (parser.ParseColor(line, parsed) != 0 && parsed.Value() != 0) std::abort();
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(Folder() + "class.xml", std::ios::binary | std::ios::trunc);
        file << text;
    }
    SkinClassReader reader;
    const int result = reader.Load(Folder() + "class.xml", Folder());
    if (result != 0 && !reader.Properties().empty()) std::abort();
    for (const auto& [name, value] : reader.Properties()) ParseStyles(name + "\n" + value);
    ParseStyles(text);
    return 0;
}
