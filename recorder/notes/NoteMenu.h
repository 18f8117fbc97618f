#pragma once
// The note lists of the menus: note i as item first + i, labelled with the first 40
// characters of its raw text (then "..."), checked while shown; a separator; the sort item
// (string 191) as first + count. User-interface thread.
#include <string>

class QMenu;

class NoteMenu {
public:
    static constexpr size_t kLabelChars = 40;
    static std::string Label(const std::string& rawText);
};

void BuildNotesMenu(QMenu* menu, int firstId);
