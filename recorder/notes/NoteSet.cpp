#include "recorder/notes/NoteSet.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>

#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteMessages.h"
#include "recorder/notes/NoteWindow.h"

NoteSet::NoteSet()
    : message([](const std::string& text) {
          QMessageBox::warning(nullptr, QString(), QString::fromStdString(text));
      }),
      ask([](const std::string& text) {
          return QMessageBox::question(nullptr, QString(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No) == QMessageBox::Yes;
      }) {}

NoteSet::~NoteSet() = default;

void NoteSet::MarkChanged() {
    changed = true;
    RefreshFollowCopy();
}

void NoteSet::RefreshFollowCopy() {
    auto copy = follow.lock();
    std::vector<MovableNote> movable;
    for (const auto& note : list) {
        if (!note->Movable) continue;
        MovableNote entry{note->Serial(), note->HasWindow() ? note->Window()->WindowRect() : note->PosSize,
                          note->HasWindow()};
        // While moves the capture thread posted are on their way, its rectangle is ahead.
        if (copy->pendingMoves > 0) {
            const auto old = std::find_if(copy->movable.begin(), copy->movable.end(),
                                          [&](const MovableNote& m) { return m.serial == entry.serial; });
            if (old != copy->movable.end()) entry.rect = old->rect;
        }
        movable.push_back(entry);
    }
    copy->movable = std::move(movable);
}

void NoteSet::PostKeyHookUpdate(int wParam) const {
    if (mainDialog) postMessage(mainDialog, notes::kWmUpdateKeyHook, static_cast<WParam>(wParam), 0);
}
