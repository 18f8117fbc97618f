#include "recorder/notes/NoteMenu.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <map>

#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteMessages.h"
#include "recorder/notes/NoteSet.h"

std::string NoteMenu::Label(const std::string& rawText) {
    const QString text = QString::fromStdString(rawText);
    if (static_cast<size_t>(text.size()) <= kLabelChars) return rawText;
    return text.left(static_cast<qsizetype>(kLabelChars)).toStdString() + "...";
}

void BuildNotesMenu(QMenu* menu, int firstId) {
    const int count = CNoteDlg::Count();
    for (int i = 0; i < count; ++i) {
        CNoteDlg* note = CNoteDlg::GetAt(i);
        QAction* item = menu->addAction(QString::fromStdString(NoteMenu::Label(note->Text)));
        item->setData(firstId + i);
        item->setCheckable(true);
        item->setChecked(note->HasWindow());
    }
    menu->addSeparator();
    QAction* sort = menu->addAction(QString::fromStdString(CNoteDlg::Set().resources.String(notes::kStrSortItem)));
    sort->setData(firstId + count);
}

void NoteMenu::Build(QMenu& menu, const std::vector<NoteMenuItem>& items, int skip, bool greyByState) {
    const int count = CNoteDlg::Count(), shown = CNoteDlg::GetShownCount();
    size_t i = 0;
    while (i < items.size() && !(items[i].depth == 0 && items[i].popup)) ++i;
    std::map<int, QMenu*> parents{{1, &menu}};
    int innerPopups = 0, skipped = 0;
    bool previousWasNoteList = false;
    for (++i; i < items.size() && items[i].depth >= 1; ++i) {
        const NoteMenuItem& item = items[i];
        if (item.depth == 1 && skipped < skip) {
            ++skipped;
            while (i + 1 < items.size() && items[i + 1].depth > 1) ++i;
            continue;
        }
        QMenu* parent = parents.count(item.depth) ? parents[item.depth] : nullptr;
        if (!parent) continue;
        if (item.popup) {
            QMenu* sub = parent->addMenu(QString::fromStdString(item.text));
            parents[item.depth + 1] = sub;
            const bool first = item.depth == 1 && innerPopups == 0;
            const bool second = item.depth == 1 && innerPopups == 1 && previousWasNoteList;
            if (item.depth == 1) ++innerPopups;
            if (first || second) {
                BuildNotesMenu(sub, first ? notes::kCmdToggleFirst : notes::kCmdEditFirst);
                parents.erase(item.depth + 1);
                while (i + 1 < items.size() && items[i + 1].depth > item.depth) ++i;
                if (first && greyByState) sub->setEnabled(count != 0);
            }
            previousWasNoteList = first;
            continue;
        }
        previousWasNoteList = false;
        if (item.command == 0) {
            parent->addSeparator();
            continue;
        }
        QAction* action = parent->addAction(QString::fromStdString(item.text));
        action->setData(item.command);
        if (item.command == notes::kCmdNewNote) action->setEnabled(count < int(NoteSet::kMaxNotes));
        if (!greyByState) continue;
        if (item.command == notes::kCmdSaveSet || item.command == notes::kCmdDeleteAll) action->setEnabled(count != 0);
        if (item.command == notes::kCmdHideAll) action->setEnabled(shown != 0);
        if (item.command == notes::kCmdShowAll) action->setEnabled(shown < count);
    }
}

bool NoteMenu::RunSetCommand(int id, QWidget* owner) {
    using namespace notes;
    switch (id) {
        case kCmdHideAll: CNoteDlg::HideAll(); return true;
        case kCmdDeleteAll: CNoteDlg::DeleteAll(true); return true;
        case kCmdShowAll: CNoteDlg::ShowAll(); return true;
        case kCmdNewNote:
            if (CNoteDlg* note = CNoteDlg::Create()) note->Show();
            return true;
        case kCmdSaveSet: CNoteDlg::SaveCommand(owner); return true;
        case kCmdLoadSet: CNoteDlg::LoadCommand(owner); return true;
        default: break;
    }
    if (id >= kCmdToggleFirst && id <= kCmdToggleFirst + 256) {
        CNoteDlg::ToggleAt(id - kCmdToggleFirst);
        return true;
    }
    if (id >= kCmdEditFirst && id <= kCmdEditFirst + 256) {
        CNoteDlg::EditAt(id - kCmdEditFirst);
        return true;
    }
    return false;
}
