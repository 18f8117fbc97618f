#pragma once
// The placeholders of a note text: "%key%" the key text given (empty without one), "%uname%"
// the account's name, "%date%" and "%time%" the system locale's short forms, "%file%" the
// current AVI file's base name without extension, "%path%" that name as it stands. They are
// replaced in one pass over the raw text, so text put in by one is never read as another.
// Case-sensitive. User-interface thread (the locale and the AVI name live there).
#include <optional>
#include <string>

struct NoteResources;

class NotePlaceholders {
public:
    static std::string Expand(const std::string& raw, const std::optional<std::string>& keyText,
                              const NoteResources& resources);
    static std::string UserName();
};

// The name the notes' callers use.
inline std::string ExpandNotePlaceholders(const std::string& raw, const std::optional<std::string>& keyText,
                                          const NoteResources& resources) {
    return NotePlaceholders::Expand(raw, keyText, resources);
}
