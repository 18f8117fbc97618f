#pragma once
// The font of a screen note as the note files and the settings store keep it: the 60 bytes
// of a narrow LOGFONT (five little-endian 32-bit numbers, eight bytes, a 32-byte face name
// ending in a zero byte). The face name is UTF-8 here. Any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/paint/LogFont.h"

struct NoteFont {
    static constexpr size_t kBytes = 60;
    static constexpr size_t kFaceNameBytes = 32;  // 31 bytes and the zero

    int32_t height = 0;  // 0: no font chosen yet
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;  // at most 31 bytes, cut at a character boundary

    // Keeps at most 31 bytes of `name`, never half a UTF-8 character, without trailing
    // blanks or control bytes.
    void SetFaceName(const std::string& name);

    std::array<uint8_t, kBytes> ToBytes() const;
    // Reads up to kBytes (fewer leave the remaining fields as they are).
    void FromBytes(const uint8_t* bytes, size_t size);

    LogFont ToLogFont() const;
    static NoteFont FromLogFont(const LogFont& font);

    friend bool operator==(const NoteFont&, const NoteFont&) = default;
};
