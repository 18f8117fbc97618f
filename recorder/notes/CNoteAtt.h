#pragma once
// The attributes of one screen note, and their two stored forms: a subkey of the settings
// store ("Text", the colours, flags, "Font" as the 60 LOGFONT bytes, "PosSize" as four
// little-endian 32-bit numbers, the key and timer values) and a block of a ".scn" file.
// Values read back are bounded: see the limits below. A ".scn" block's font bytes and key
// words keep the low 8 or 16 bits of their 32-bit numbers, as the format always did; the
// settings store refuses a key word its field cannot hold. Any thread; an object is used by one
// thread at a time (the notes themselves live on the user-interface thread).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/RectLTRB.h"
#include "platform/paint/ColorRef.h"
#include "recorder/notes/NoteFont.h"

namespace registry {
class RegistryKey;
}
class ScnLineReader;

class CNoteAtt {
public:
    static constexpr int kMaxFrameWidth = 16;
    static constexpr int kMaxTimeoutMs = 3'600'000;
    static constexpr int kMaxCoordinate = 32767;  // rectangles and font heights: within ±this
    static constexpr size_t kMaxTextBytes = 64 * 1024;

    std::string Text;  // raw, placeholders included, lines separated by CR LF
    COLORREF BackColor = 0xFFFFFF;
    COLORREF FrameColor = 0;
    COLORREF FontColor = 0;
    int32_t FrameWidth = 1;
    NoteFont Font;
    RectLTRB PosSize;
    int32_t Topmost = 1;
    int32_t Visible = 0;
    int32_t Movable = 0;
    int32_t TimeChk = 0;  // 0 none, 1 hide after Timeout, 2 refresh every Timeout
    int32_t Timeout = 2000;
    uint16_t HotKey = 0;
    uint16_t HotKeyMod = 0;  // Shift 1, Ctrl 2, Alt 4 (8: extended key, ignored when matching)
    int32_t PassKey = 0;     // bit 0: pass the key after showing, bit 1: after hiding
    int32_t UsesKey = 0;     // derived: Text holds "%key%"

    void SetDefaults() { *this = CNoteAtt(); }
    void RecomputeUsesKey();

    // Writes the values in the store's order; false when "Text" cannot be written.
    bool SaveToRegistry(registry::RegistryKey& key) const;
    // False when "Text" is missing or refused (nothing more is read). A value of the wrong
    // type or size or outside its bounds is refused: the field keeps its value and `log`
    // (when set) gets a line.
    bool LoadFromRegistry(const registry::RegistryKey& key, const std::function<void(const std::string&)>& log = {});

    // Appends the block, lines ended with LF (the file's writer turns them into CR LF).
    void WriteText(std::string& out) const;

    enum class ReadResult { Read, SetEnded, Damaged };
    // Skips to the next "ScreenNote" line and reads the block. SetEnded at "EndScreenNotes"
    // or the file's end before a block; Damaged (with *reason) for a value outside its bounds,
    // a block line cut into pieces or a text over kMaxTextBytes. `complete` tells whether the
    // block reached its "EndScreenNote" line.
    ReadResult ReadText(ScnLineReader& reader, std::string* reason, bool* complete = nullptr);
};
