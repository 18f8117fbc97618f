#include "recorder/notes/NoteMenu.h"

#include <QAction>
#include <QMenu>
#include <QString>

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
