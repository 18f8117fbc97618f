#include "recorder/vcheck/VersionInfoParser.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "recorder/text/TextTrim.h"

namespace {

bool StartsWith(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// The text after the first ": ", or nothing when there is none.
std::string AfterColon(std::string_view line) {
    const size_t colon = line.find(": ");
    return colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 2));
}

}  // namespace

void VersionInfoParser::Parse(std::string_view answer, VersionInfo& info) {
    answer = answer.substr(0, answer.find('\0'));
    while (!answer.empty()) {
        size_t end = answer.find('\n');
        size_t next = end == std::string_view::npos ? answer.size() : end + 1;
        if (end == std::string_view::npos) end = answer.size();
        if (end > kMaxLine) next = end = kMaxLine;
        std::string line(answer.substr(0, end));
        answer.remove_prefix(next);
        TextTrim::Trim(line);
        if (!line.empty() && line[0] != ';') ParseLine(line, info);
    }
}

void VersionInfoParser::ParseLine(std::string_view line, VersionInfo& info) {
    if (StartsWith(line, "Version: ")) {
        const std::string numbers(line.substr(9));
        unsigned long major = info.lvMajor, minor = info.lvMinor, fix = info.lvFix;
        std::sscanf(numbers.c_str(), "%lu %lu %lu", &major, &minor, &fix);
        info.lvMajor = static_cast<uint32_t>(major);
        info.lvMinor = static_cast<uint32_t>(minor);
        info.lvFix = static_cast<uint32_t>(fix);
    } else if (StartsWith(line, "AdEngine: ")) {
        info.AdEngine = AfterColon(line);
    } else if (StartsWith(line, "NewVerMsg: ")) {
        info.NewVerMsg = std::string(line.substr(11));
    } else if (StartsWith(line, "NewVerURL: ")) {
        info.NewVerURL = std::string(line.substr(11));
    } else if (StartsWith(line, "MessageURL: ")) {
        info.MessageURL = std::string(line.substr(12));
    } else if (StartsWith(line, "Message: ")) {
        info.Message = std::string(line.substr(9));
    } else {
        ParseAdvertLine(line, info);
    }
}

bool VersionInfoParser::ParseAdvertLine(std::string_view line, VersionInfo& info) {
    static constexpr std::string_view kKeys[] = {"AUrl", "AImg", "ATxt", "AExp"};
    int which = -1;
    for (int i = 0; i < 4; ++i)
        if (StartsWith(line, kKeys[i])) which = i;
    if (which < 0) return false;
    // The index is the decimal number right after the key (none reads as 0); the table holds
    // ten records, so any other index is ignored.
    long index = 0;
    for (size_t i = 4; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        index = index * 10 + (line[i] - '0');
        if (index >= VersionInfo::kMaxAdverts) return false;
    }
    if (line.find(": ") == std::string_view::npos) return false;
    AdvertRecord& record = info.adverts[static_cast<size_t>(index)];
    const std::string text = AfterColon(line);
    switch (which) {
        case 0:
            record.AUrl = text;
            info.advertCount = static_cast<int>(index) + 1;
            break;
        case 1: record.AImg = text; break;
        case 2: record.ATxt = text; break;
        default: record.AExp = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); break;
    }
    return true;
}
