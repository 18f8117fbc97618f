#include "recorder/notes/NotesRegistry.h"

#include <cstdio>

#include "recorder/settings/RecorderStandIns.h"

std::string NotesRegistry::NotesKeyPath() {
    return "SOFTWARE\\Marrowvinch\\" + RecorderStandIns::ProductName() + "\\Notes";
}

std::string NotesRegistry::SubkeyName(size_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "Note%03zu", index);
    return name;
}

bool NotesRegistry::Save(registry::Root root, const std::string& keyPath, const NoteSetData& set) {
    const size_t count = set.notes.size();
    for (size_t i = 0; i <= count; ++i) {
        registry::RegistryKey key;
        if (key.create(root, keyPath + "\\" + SubkeyName(i)) != registry::kSuccess || !key.isWritable()) return false;
        if (!(i == 0 ? set.templ : set.notes[i - 1]).SaveToRegistry(key)) return false;
    }
    for (size_t i = count + 1; i <= 255; ++i) registry::RegistryKey::deleteKey(root, keyPath + "\\" + SubkeyName(i));
    return true;
}

NoteSetData NotesRegistry::Load(registry::Root root, const std::string& keyPath, const CNoteAtt& templ,
                                const std::function<void(const std::string&)>& log) {
    NoteSetData set;
    set.templ = templ;
    for (size_t i = 0; i <= NoteSetData::kMaxNotes; ++i) {
        registry::RegistryKey key;
        if (key.open(root, keyPath + "\\" + SubkeyName(i)) != registry::kSuccess) break;
        if (i == 0) {
            set.templ.LoadFromRegistry(key, log);
            continue;
        }
        CNoteAtt note = set.templ;
        note.Visible = 0;
        note.LoadFromRegistry(key, log);
        set.notes.push_back(std::move(note));
    }
    return set;
}
