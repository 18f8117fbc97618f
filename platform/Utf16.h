#pragma once
// Conversions between the core's UTF-8 text and UTF-16, for the files and memory formats
// that fix UTF-16. Invalid sequences become U+FFFD. Any thread.
#include <string>
#include <string_view>

namespace platform {

std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// UTF-16 little-endian bytes (no byte-order mark) and back; an odd last byte is ignored.
std::string ToUtf16LeBytes(const std::u16string& text);
std::u16string FromUtf16LeBytes(const std::string& bytes);

}  // namespace platform
