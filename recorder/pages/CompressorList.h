#pragma once
// The compressors the AVI-file page offers for a capture format: the resource string for
// "by colour depth" (code 0), each encoder of the capture engine's table that opens for the
// format and compresses a test frame of it, and the resource string for no compression
// ("DIB "). Also what the configuration dialog needs of an encoder's private options.
// The user-interface thread.
#include <cstdint>
#include <string>
#include <vector>

class PageHost;

struct CompressorEntry {
    std::string text;
    uint32_t code = 0;
};

class CompressorList {
public:
    static std::vector<CompressorEntry> Build(PageHost& host, int width, int height, int maxBpp);
    // Whether the encoder for `code` has private options to configure.
    static bool HasOptions(uint32_t code);
    // An entry as the page lists it: an encoder's with its code after its name, since two
    // codes may share one encoder; the two resource strings as they are.
    static std::string ListText(const CompressorEntry& entry);
    // The automation's form of an entry: the code's bytes up to the first zero, "*", the
    // text; empty for code 0.
    static std::string AutomationText(const CompressorEntry& entry);
};
