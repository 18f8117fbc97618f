#include "recorder/notes/NoteFont.h"

#include <cstring>

namespace {

void PutInt(uint8_t* out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetInt(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

}  // namespace

void NoteFont::SetFaceName(const std::string& name) {
    const std::string whole = name.substr(0, name.find('\0'));
    size_t cut = std::min(whole.size(), kFaceNameBytes - 1);
    // Step back over continuation bytes so the last character stays whole.
    if (cut < whole.size())
        while (cut > 0 && (static_cast<uint8_t>(whole[cut]) & 0xC0) == 0x80) --cut;
    faceName = whole.substr(0, cut);
    // Blanks and control bytes at the end would not survive the file's line reading.
    while (!faceName.empty() && static_cast<uint8_t>(faceName.back()) <= 32) faceName.pop_back();
}

std::array<uint8_t, NoteFont::kBytes> NoteFont::ToBytes() const {
    std::array<uint8_t, kBytes> out{};
    const int32_t numbers[] = {height, width, escapement, orientation, weight};
    for (int i = 0; i < 5; ++i) PutInt(out.data() + 4 * i, numbers[i]);
    const uint8_t flags[] = {italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily};
    std::memcpy(out.data() + 20, flags, sizeof flags);
    std::memcpy(out.data() + 28, faceName.data(), std::min(faceName.size(), kFaceNameBytes - 1));
    return out;
}

void NoteFont::FromBytes(const uint8_t* bytes, size_t size) {
    int32_t* numbers[] = {&height, &width, &escapement, &orientation, &weight};
    for (size_t i = 0; i < 5 && 4 * i + 4 <= size; ++i) *numbers[i] = GetInt(bytes + 4 * i);
    uint8_t* flags[] = {&italic, &underline, &strikeOut, &charSet, &outPrecision, &clipPrecision, &quality, &pitchAndFamily};
    for (size_t i = 0; i < 8 && 20 + i < size; ++i) *flags[i] = bytes[20 + i];
    if (size > 28) {
        const size_t room = std::min(size - 28, kFaceNameBytes);
        const auto* face = reinterpret_cast<const char*>(bytes + 28);
        SetFaceName(std::string(face, strnlen(face, room)));
    }
}

LogFont NoteFont::ToLogFont() const {
    LogFont font;
    font.height = height;
    font.width = width;
    font.escapement = escapement;
    font.orientation = orientation;
    font.weight = weight;
    font.italic = italic != 0;
    font.underline = underline != 0;
    font.strikeOut = strikeOut != 0;
    font.charSet = charSet;
    font.outPrecision = outPrecision;
    font.clipPrecision = clipPrecision;
    font.quality = quality;
    font.pitchAndFamily = pitchAndFamily;
    font.faceName = faceName;
    return font;
}

NoteFont NoteFont::FromLogFont(const LogFont& font) {
    NoteFont note;
    note.height = font.height;
    note.width = font.width;
    note.escapement = font.escapement;
    note.orientation = font.orientation;
    note.weight = font.weight;
    note.italic = font.italic;
    note.underline = font.underline;
    note.strikeOut = font.strikeOut;
    note.charSet = font.charSet;
    note.outPrecision = font.outPrecision;
    note.clipPrecision = font.clipPrecision;
    note.quality = font.quality;
    note.pitchAndFamily = font.pitchAndFamily;
    note.SetFaceName(font.faceName);
    return note;
}
