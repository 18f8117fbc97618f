#pragma once
// The text-style language of skin class files: "key: value; key: value", with the keys
// font-family, font-size, font-weight, color ("#rrggbb" or "rgb(r, g, b)", components in
// hexadecimal in both forms), text-align and vertical-align. Other keys are ignored.
// One parser per use; GUI thread (or one thread at a time).
#include <cstdint>
#include <map>
#include <string>

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"

// A parsed colour; the components are not limited to 0..255 and spill into each other.
struct StyleColor {
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    COLORREF Value() const {
        return static_cast<COLORREF>(static_cast<uint64_t>(red) + static_cast<uint64_t>(green) * 256 +
                                     static_cast<uint64_t>(blue) * 65536);
    }
};

class TextStyleParser {
public:
    using Items = std::map<std::string, std::string>;

    // Clears the map and fills it with the style's items (a key keeps its first value). 0.
    int ParseStyle(const std::string& style, Items& items);
    // 0 read; 1 malformed, the colour then 0, 0, 0.
    int ParseColor(const std::string& text, StyleColor& colour);
    // The font description, colour and DT_* alignment flags of the items. 0.
    int BuildFont(const Items& items, LogFont& font, COLORREF& colour, unsigned& alignment);
    // "Success." after a successful step, the parse error otherwise.
    const std::string& GetLastError() const { return lastError_; }

private:
    int Fail(std::string message);

    std::string lastError_ = "Success.";
};
