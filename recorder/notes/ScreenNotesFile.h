#pragma once
// The ".scn" text form of a note set: "BeginScreenNotes", the template block, one block per
// note, "EndScreenNotes" and an empty line, every line ended by CR LF (so a note text's own
// CR LF reaches the disk as CR CR LF). Texts are UTF-8; a byte-order mark before the first
// line is passed over. Any thread.
#include <string>
#include <string_view>

#include "recorder/notes/NoteSetData.h"

class ScreenNotesFile {
public:
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    static std::string Write(const NoteSetData& set);

    struct ReadOutcome {
        // True when "BeginScreenNotes" and a whole template block were read and nothing was
        // damaged: only then does `set` replace the current set.
        bool ok = false;
        std::string problem;  // why not, for the message
        NoteSetData set;
    };
    // Reads the first section; at most kMaxNotes notes (the rest of the section is left).
    static ReadOutcome Read(std::string_view fileBytes);

    // The file at `path`; files over kMaxFileBytes or that cannot be read are refused.
    static ReadOutcome ReadFile(const std::string& path);
    // Safely (temporary file, then rename); false with *error when it failed.
    static bool WriteFile(const std::string& path, const NoteSetData& set, std::string* error = nullptr);
};
