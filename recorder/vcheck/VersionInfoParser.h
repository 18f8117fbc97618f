#pragma once
// The version-information file: plain text, one setting a line. Lines longer than 254 bytes
// are cut into pieces of 254, each taken as a line of its own; blanks and control characters
// (bytes 1 to 32) are trimmed from both ends; a line starting with ";" is a comment; lines
// that start with no known key are ignored. Advert lines whose index is not 0 to 9 are
// ignored. The answer ends at its first zero byte. Any thread.
#include <string_view>

#include "recorder/vcheck/VersionInfo.h"

class VersionInfoParser {
public:
    static constexpr size_t kMaxLine = 254;

    // Applies the answer's lines to `info`; what the answer does not name keeps its value.
    static void Parse(std::string_view answer, VersionInfo& info);

private:
    static void ParseLine(std::string_view line, VersionInfo& info);
    static bool ParseAdvertLine(std::string_view line, VersionInfo& info);
};
