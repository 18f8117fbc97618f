#include "ui/toolkit/TextStyleParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/paint/Dc.h"

namespace {

constexpr char kUnspecified[] = "Unspecified error.";
constexpr char kSuccess[] = "Success.";

// The non-empty runs between separators (as strtok gives them).
std::vector<std::string> Tokens(std::string_view text, char separator) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) tokens.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

std::string Trim(const std::string& text, const char* characters) {
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

constexpr char kWhiteSpace[] = " \t\r\n\v\f";

// The leading hexadecimal number (wrapping past 64 bits); 0 when the text starts otherwise.
int64_t LeadingHex(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(value);
}

// The leading decimal integer after white space, with an optional sign, saturated to int; 0
// when there is none.
int LeadingInt(const std::string& text) {
    size_t i = text.find_first_not_of(kWhiteSpace);
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(std::numeric_limits<int>::max()) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int TextStyleParser::Fail(std::string message) {
    lastError_ = std::move(message);
    return 1;
}

int TextStyleParser::ParseStyle(const std::string& style, Items& items) {
    lastError_ = kUnspecified;
    items.clear();
    for (const std::string& item : Tokens(style, ';')) {
        const std::vector<std::string> parts = Tokens(item, ':');
        if (parts.empty()) continue;
        const std::string key = Trim(parts[0], kWhiteSpace);
        const std::string value = parts.size() > 1 ? Trim(Trim(parts[1], "'\""), kWhiteSpace) : std::string();
        items.emplace(key, value);
    }
    lastError_ = kSuccess;
    return 0;
}

int TextStyleParser::ParseColor(const std::string& text, StyleColor& colour) {
    lastError_ = kUnspecified;
    colour = StyleColor{};
    std::string compact = Trim(text, kWhiteSpace);
    std::erase(compact, ' ');
    if (compact.starts_with("#")) {
        if (compact.size() != 7) return Fail("Error parsing color field: wrong number of symbols after '#'");
        colour.red = LeadingHex(std::string_view(compact).substr(1, 2));
        colour.green = LeadingHex(std::string_view(compact).substr(3, 2));
        colour.blue = LeadingHex(std::string_view(compact).substr(5, 2));
        lastError_ = kSuccess;
        return 0;
    }
    if (compact.size() < 4 || strncasecmp(compact.c_str(), "rgb(", 4) != 0)
        return Fail("Error parsing color field: unexpected symbols '" + text + "'.");
    const std::vector<std::string> components = Tokens(std::string_view(compact).substr(4), ',');
    if (components.size() < 3) return Fail("Error parsing color field: one of color components is not specified");
    colour.red = LeadingHex(components[0]);
    colour.green = LeadingHex(components[1]);
    colour.blue = LeadingHex(components[2]);
    lastError_ = kSuccess;
    return 0;
}

int TextStyleParser::BuildFont(const Items& items, LogFont& font, COLORREF& colour, unsigned& alignment) {
    lastError_ = kUnspecified;
    font = LogFont{};
    colour = 0x000000;
    alignment = 0;
    for (const auto& [key, value] : items) {
        if (key == "font-family") {
            font.SetFaceName(value);
        } else if (key == "font-size") {
            font.height = LeadingInt(value);
        } else if (key == "font-weight") {
            font.weight = value == "normal" ? FW_NORMAL : value == "bold" ? FW_BOLD : LeadingInt(value);
        } else if (key == "color") {
            StyleColor parsed;
            ParseColor(value, parsed);
            colour = parsed.Value();
        } else if (key == "text-align") {
            if (value == "right") alignment |= DT_RIGHT;
            if (value == "center") alignment |= DT_CENTER;
        } else if (key == "vertical-align") {
            if (value == "bottom") alignment |= DT_BOTTOM;
            if (value == "middle") alignment |= DT_VCENTER;
        }
    }
    lastError_ = kSuccess;
    return 0;
}
