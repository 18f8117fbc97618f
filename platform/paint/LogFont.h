#pragma once
// A logical font description with the fields and meanings of a Windows LOGFONT, and its
// conversions to and from QFont (the font dialog hands a QFont back).
//
// Height: negative = character height in pixels (QFont pixel size), positive = cell height
// (ascent + descent) in pixels, 0 = the default size. Weight 0 means normal (400); other
// weights use QFont's 1..1000 scale, which is the same. A QFont converts back with a negative
// height, so LogFont -> QFont -> LogFont keeps every negative height exactly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class QFont;

struct LogFont {
    static constexpr int kFaceNameMax = 31;  // characters kept of a face name

    int height = 0;
    int width = 0;
    int escapement = 0;   // tenths of a degree; QFont has no counterpart
    int orientation = 0;
    int weight = 0;       // 0 default, 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = 1;  // DEFAULT_CHARSET; text is Unicode, so only kept
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;  // 3 = not antialiased
    uint8_t pitchAndFamily = 0;
    std::string faceName = "Tahoma";  // UTF-8

    // Sets the face name, keeping at most kFaceNameMax characters.
    void SetFaceName(const std::string& name);

    friend bool operator==(const LogFont&, const LogFont&) = default;
};

constexpr uint8_t NONANTIALIASED_QUALITY = 3;
constexpr uint8_t ANTIALIASED_QUALITY = 4;
constexpr uint8_t FIXED_PITCH = 1;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

// The 92 bytes of a Windows LOGFONTW as files and profiles keep it: five little-endian
// 32-bit numbers (height, width, escapement, orientation, weight), eight bytes (italic,
// underline, strike-out, character set, output and clip precision, quality, pitch and
// family), and the face name as 32 UTF-16LE units ending in a 0 unit. Any thread.
constexpr size_t kLogFontWSize = 92;
std::array<uint8_t, kLogFontWSize> LogFontToLogFontW(const LogFont& font);
// Reads exactly kLogFontWSize bytes; a face name without its 0 unit ends at the field's end.
LogFont LogFontFromLogFontW(const uint8_t* bytes);

// GUI thread (QFont needs the application's font database).
QFont LogFontToQFont(const LogFont& logFont);
LogFont QFontToLogFont(const QFont& font);

// Maps the face names the program asks for (Tahoma, Verdana, Arial, Courier, ...) to the
// DejaVu and Liberation fonts installed with it. GUI thread, once after the QApplication.
void InstallFontSubstitutions();
