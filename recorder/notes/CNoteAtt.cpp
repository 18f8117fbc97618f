#include "recorder/notes/CNoteAtt.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/registry/RegistryKey.h"
#include "recorder/notes/ScnLineReader.h"

namespace {

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// Signed decimal the C way: blanks skipped, a sign, digits up to the first other byte, 0
// without digits. Nothing when the number leaves the 32-bit range.
std::optional<int64_t> ParseDecimal(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    int64_t number = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        number = number * 10 + (value[i] - '0');
        if (number > int64_t(1) << 32) return std::nullopt;
    }
    number = negative ? -number : number;
    if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
    return number;
}

// Hexadecimal with an optional "0x"; nothing past 32 bits.
std::optional<uint32_t> ParseHex(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    if (value.size() >= i + 2 && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) i += 2;
    uint64_t number = 0;
    for (; i < value.size() && std::isxdigit(static_cast<unsigned char>(value[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(value[i])));
        number = number * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (number > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(number);
}

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

bool RectInBounds(const RectLTRB& r) {
    const int m = CNoteAtt::kMaxCoordinate;
    return InRange(r.left, -m, m) && InRange(r.top, -m, m) && InRange(r.right, -m, m) && InRange(r.bottom, -m, m);
}

std::string Format(const char* format, long long value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

void CNoteAtt::RecomputeUsesKey() { UsesKey = Text.find("%key%") != std::string::npos ? 1 : 0; }

// ---- settings store ----

bool CNoteAtt::SaveToRegistry(registry::RegistryKey& key) const {
    if (key.setValue("Text", registry::kTypeString, Text.c_str(), static_cast<uint32_t>(Text.size() + 1)) !=
        registry::kSuccess)
        return false;
    key.setDword("BackColor", BackColor);
    key.setDword("FrameColor", FrameColor);
    key.setDword("FontColor", FontColor);
    key.setDword("FrameWidth", static_cast<uint32_t>(FrameWidth));
    key.setDword("Topmost", static_cast<uint32_t>(Topmost));
    key.setDword("Visible", static_cast<uint32_t>(Visible));
    key.setDword("Movable", static_cast<uint32_t>(Movable));
    const auto font = Font.ToBytes();
    key.setValue("Font", registry::kTypeBinary, font.data(), static_cast<uint32_t>(font.size()));
    uint8_t rect[16];
    const int32_t edges[] = {PosSize.left, PosSize.top, PosSize.right, PosSize.bottom};
    for (int i = 0; i < 16; ++i) rect[i] = static_cast<uint8_t>(static_cast<uint32_t>(edges[i / 4]) >> (8 * (i % 4)));
    key.setValue("PosSize", registry::kTypeBinary, rect, sizeof rect);
    key.setDword("HotKey", HotKey);
    key.setDword("HotKeyMod", HotKeyMod);
    key.setDword("PassKey", static_cast<uint32_t>(PassKey));
    key.setDword("TimeChk", static_cast<uint32_t>(TimeChk));
    key.setDword("Timeout", static_cast<uint32_t>(Timeout));
    return true;
}

bool CNoteAtt::LoadFromRegistry(const registry::RegistryKey& key, const std::function<void(const std::string&)>& log) {
    auto refuse = [&](const std::string& name) {
        if (log) log("screen note value \"" + name + "\" refused");
    };
    const auto text = key.getString("Text");
    if (!text) return false;
    if (text->size() > kMaxTextBytes) {
        refuse("Text");
        return false;
    }
    Text = *text;
    auto dword = [&](const char* name, auto& field, int64_t low, int64_t high) {
        const auto value = key.getDword(name);
        if (!value) return;
        const int64_t number = static_cast<int32_t>(*value);
        if (InRange(number, low, high))
            field = static_cast<std::remove_reference_t<decltype(field)>>(number);
        else
            refuse(name);
    };
    auto colour = [&](const char* name, COLORREF& field) {
        if (const auto value = key.getDword(name)) field = *value;
    };
    colour("BackColor", BackColor);
    colour("FrameColor", FrameColor);
    colour("FontColor", FontColor);
    dword("FrameWidth", FrameWidth, 0, kMaxFrameWidth);
    dword("Topmost", Topmost, INT32_MIN, INT32_MAX);
    dword("Visible", Visible, INT32_MIN, INT32_MAX);
    dword("Movable", Movable, INT32_MIN, INT32_MAX);
    uint8_t bytes[NoteFont::kBytes];
    uint32_t size = sizeof bytes, type = 0;
    if (key.queryValue("Font", &type, bytes, &size) == registry::kSuccess && type == registry::kTypeBinary) {
        NoteFont font = Font;
        font.FromBytes(bytes, size);
        if (InRange(font.height, -kMaxCoordinate, kMaxCoordinate)) Font = font;
        else refuse("Font");
    }
    uint8_t rect[16];
    size = sizeof rect;
    if (key.queryValue("PosSize", &type, rect, &size) == registry::kSuccess && type == registry::kTypeBinary &&
        size == sizeof rect) {
        int32_t edges[4];
        for (int i = 0; i < 4; ++i)
            edges[i] = static_cast<int32_t>(rect[4 * i] | rect[4 * i + 1] << 8 | rect[4 * i + 2] << 16 |
                                            static_cast<uint32_t>(rect[4 * i + 3]) << 24);
        const RectLTRB read{edges[0], edges[1], edges[2], edges[3]};
        if (RectInBounds(read)) PosSize = read;
        else refuse("PosSize");
    }
    dword("HotKey", HotKey, 0, UINT16_MAX);
    dword("HotKeyMod", HotKeyMod, 0, UINT16_MAX);
    dword("PassKey", PassKey, INT32_MIN, INT32_MAX);
    dword("TimeChk", TimeChk, INT32_MIN, INT32_MAX);
    dword("Timeout", Timeout, 0, kMaxTimeoutMs);
    RecomputeUsesKey();
    return true;
}

// ---- ".scn" block ----

void CNoteAtt::WriteText(std::string& out) const {
    out += "ScreenNote\nText=\n";
    out += Text.substr(0, Text.find('\0'));
    out += "\n=EndText\n";
    out += Format("BackColor=%llX\n", BackColor);
    out += Format("FrameColor=%llX\n", FrameColor);
    out += Format("FontColor=%llX\n", FontColor);
    const std::pair<const char*, long long> numbers[] = {
        {"FrameWidth=%lld\n", FrameWidth},   {"Topmost=%lld\n", Topmost},
        {"Visible=%lld\n", Visible},         {"Movable=%lld\n", Movable},
        {"FontHeight=%lld\n", Font.height},  {"FontWidth=%lld\n", Font.width},
        {"FontWeight=%lld\n", Font.weight},  {"FontItalic=%lld\n", Font.italic},
        {"FontUnderline=%lld\n", Font.underline}, {"FontStrikeOut=%lld\n", Font.strikeOut},
        {"FontCharSet=%lld\n", Font.charSet}, {"FontQuality=%lld\n", Font.quality},
        {"FontPitchAndFamily=%lld\n", Font.pitchAndFamily}};
    for (const auto& [format, value] : numbers) out += Format(format, value);
    out += "FontFaceName=" + Font.faceName + "\n";
    const std::pair<const char*, long long> rest[] = {
        {"PosSizeL=%lld\n", PosSize.left}, {"PosSizeT=%lld\n", PosSize.top},  {"PosSizeR=%lld\n", PosSize.right},
        {"PosSizeB=%lld\n", PosSize.bottom}, {"HotKey=%lld\n", HotKey},      {"HotKeyMod=%lld\n", HotKeyMod},
        {"TimeChk=%lld\n", TimeChk},       {"Timeout=%lld\n", Timeout},      {"PassKey=%lld\n", PassKey}};
    for (const auto& [format, value] : rest) out += Format(format, value);
    out += "EndScreenNote\n";
}

namespace {

// One "Key=value" line of a block into `att`; false (with the reason) when the value is out
// of its bounds. Lines matching no key are ignored.
bool ReadBlockValue(CNoteAtt& att, const std::string& line, std::string* reason) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return true;
    const std::string key = line.substr(0, equals + 1);
    const std::string value = line.substr(equals + 1);
    auto fail = [&] {
        if (reason) *reason = "the value of \"" + key + "\" is out of range";
        return false;
    };
    struct Colour {
        const char* key;
        COLORREF* field;
    };
    const Colour colours[] = {{"BackColor=", &att.BackColor}, {"FrameColor=", &att.FrameColor}, {"FontColor=", &att.FontColor}};
    for (const auto& c : colours)
        if (key == c.key) {
            const auto number = ParseHex(value);
            if (!number) return fail();
            *c.field = *number;
            return true;
        }
    if (key == "FontFaceName=") {
        att.Font.SetFaceName(value);
        return true;
    }
    struct Int {
        const char* key;
        int32_t* field;
        int64_t low, high;
    };
    const int m = CNoteAtt::kMaxCoordinate;
    const Int ints[] = {{"FrameWidth=", &att.FrameWidth, 0, CNoteAtt::kMaxFrameWidth},
                        {"Topmost=", &att.Topmost, INT32_MIN, INT32_MAX},
                        {"Visible=", &att.Visible, INT32_MIN, INT32_MAX},
                        {"Movable=", &att.Movable, INT32_MIN, INT32_MAX},
                        {"FontHeight=", &att.Font.height, -m, m},
                        {"FontWidth=", &att.Font.width, INT32_MIN, INT32_MAX},
                        {"FontWeight=", &att.Font.weight, INT32_MIN, INT32_MAX},
                        {"PosSizeL=", &att.PosSize.left, -m, m},
                        {"PosSizeT=", &att.PosSize.top, -m, m},
                        {"PosSizeR=", &att.PosSize.right, -m, m},
                        {"PosSizeB=", &att.PosSize.bottom, -m, m},
                        {"TimeChk=", &att.TimeChk, INT32_MIN, INT32_MAX},
                        {"Timeout=", &att.Timeout, 0, CNoteAtt::kMaxTimeoutMs},
                        {"PassKey=", &att.PassKey, INT32_MIN, INT32_MAX}};
    struct Byte {
        const char* key;
        uint8_t* field;
    };
    const Byte bytes[] = {{"FontItalic=", &att.Font.italic},       {"FontUnderline=", &att.Font.underline},
                          {"FontStrikeOut=", &att.Font.strikeOut}, {"FontCharSet=", &att.Font.charSet},
                          {"FontQuality=", &att.Font.quality},     {"FontPitchAndFamily=", &att.Font.pitchAndFamily}};
    struct Word {
        const char* key;
        uint16_t* field;
    };
    const Word words[] = {{"HotKey=", &att.HotKey}, {"HotKeyMod=", &att.HotKeyMod}};
    const auto number = ParseDecimal(value);
    for (const auto& i : ints)
        if (key == i.key) {
            if (!number || !InRange(*number, i.low, i.high)) return fail();
            *i.field = static_cast<int32_t>(*number);
            return true;
        }
    // The format writes a font byte and a key word as a 32-bit number and keeps its low 8 or
    // 16 bits (FontItalic=257 is 1, HotKey=-1 is 65535); only a number past 32 bits is refused.
    for (const auto& b : bytes)
        if (key == b.key) {
            if (!number) return fail();
            *b.field = static_cast<uint8_t>(*number);
            return true;
        }
    for (const auto& w : words)
        if (key == w.key) {
            if (!number) return fail();
            *w.field = static_cast<uint16_t>(*number);
            return true;
        }
    return true;
}

// The text lines after "Text=" up to "=EndText"; false when the text grows past the bound.
bool ReadNoteText(ScnLineReader& reader, std::string& text) {
    text.clear();
    while (auto raw = reader.ReadRawLine()) {
        if (raw->rfind("=EndText", 0) == 0) break;
        text += *raw;
        if (text.size() > CNoteAtt::kMaxTextBytes + 2) return false;
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text.size() <= CNoteAtt::kMaxTextBytes;
}

}  // namespace

CNoteAtt::ReadResult CNoteAtt::ReadText(ScnLineReader& reader, std::string* reason, bool* complete) {
    if (complete) *complete = false;
    for (;;) {
        const auto line = reader.ReadLine();
        if (!line || line->text == "EndScreenNotes") return ReadResult::SetEnded;
        if (line->text == "ScreenNote") break;
    }
    while (const auto line = reader.ReadLine()) {
        if (line->cut) {
            if (reason) *reason = "a line of a note is longer than 1023 bytes";
            return ReadResult::Damaged;
        }
        if (StartsWith(line->text, "EndScreenNote")) {
            if (complete) *complete = true;
            break;
        }
        if (StartsWith(line->text, "Text=")) {
            if (!ReadNoteText(reader, Text)) {
                if (reason) *reason = "a note's text is longer than 64 KiB";
                return ReadResult::Damaged;
            }
        } else if (!ReadBlockValue(*this, line->text, reason)) {
            return ReadResult::Damaged;
        }
    }
    RecomputeUsesKey();
    return ReadResult::Read;
}
