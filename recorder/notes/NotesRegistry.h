#pragma once
// The settings-store form of a note set: under the notes key, subkey "Note000" holds the
// template and "Note001" .. the notes in list order. The user-interface thread (the note set
// lives there); the functions themselves touch only the store.
#include <functional>
#include <string>

#include "platform/registry/RegistryKey.h"
#include "recorder/notes/NoteSetData.h"

class NotesRegistry {
public:
    // "SOFTWARE\Marrowvinch\<product>\Notes".
    static std::string NotesKeyPath();
    static std::string SubkeyName(size_t index);  // "Note%03d"

    // Writes the template and the notes, then deletes the subkeys a larger set left
    // (numbers count + 1 .. 255). False when a subkey cannot be created or written.
    static bool Save(registry::Root root, const std::string& keyPath, const NoteSetData& set);
    // Reads subkeys from "Note000" on until one is missing (at most the template and 256
    // notes), starting from `templ` (kept when "Note000" is missing). A note whose subkey
    // lacks "Text" keeps the template's values.
    static NoteSetData Load(registry::Root root, const std::string& keyPath, const CNoteAtt& templ,
                            const std::function<void(const std::string&)>& log = {});
};
