#pragma once
// The note lists of the menus: note i as item first + i, labelled with the first 40
// characters of its raw text (then "..."), checked while shown; a separator; the sort item
// (string 191) as first + count. User-interface thread.
#include <string>
#include <vector>

#include "recorder/notes/NoteMenuItem.h"

class QMenu;
class QWidget;

class NoteMenu {
public:
    static constexpr size_t kLabelChars = 40;
    static std::string Label(const std::string& rawText);

    // Fills `menu` from the first popup of a resource menu (155), less its first `skip`
    // items: the first inner popup gets the notes to show or hide (from 32777), the popup
    // right after it those to edit (from 33034). With `greyByState`, what cannot apply is
    // greyed: the show-or-hide list, save and delete all without notes, hide all without a
    // shown note, show all when all are shown. New note is greyed at 256 notes.
    static void Build(QMenu& menu, const std::vector<NoteMenuItem>& items, int skip, bool greyByState);
    // A command of the notes menu of a page or the system menu; `owner` owns the file dialogs.
    // False when `id` is no note-set command.
    static bool RunSetCommand(int id, QWidget* owner);
};

void BuildNotesMenu(QMenu* menu, int firstId);
