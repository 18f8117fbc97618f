#pragma once
// The program's message box: every message and question of the program goes through
// ShowAppMessageBox. The box takes the system message box's style bits and its own
// (PPMessageBoxParams.h), remembers ticked answers (PPMessageBoxMemory) and runs through
// CModalController, so that it counts as an open modal window and ends with all others.
//
// Every operation: GUI thread.
#include <functional>

#include <QIcon>
#include <QString>

#include "ui/toolkit/PPMessageBoxParams.h"

class QWidget;

// 0 without showing anything when suppress is set and a modal window is open; otherwise
// PPMessageBox of the first five arguments.
int ShowAppMessageBox(QWidget* owner, const PPMessageBoxText& text, const PPMessageBoxText& caption,
                      unsigned style = MB_ICONEXCLAMATION, const PPMessageBoxParams* params = nullptr,
                      int suppress = 0);
// The record's initial values, overwritten by the given record, then by the arguments.
int PPMessageBox(QWidget* owner, const PPMessageBoxText& text, const PPMessageBoxText& caption,
                 unsigned style = MB_ICONEXCLAMATION, const PPMessageBoxParams* params = nullptr);
// Shows the box the record describes and returns the identifier of the button that ended
// it (with PPMB_DONOTASKAGAIN_CHECKED added when that bit is set and the box was ticked), or
// the remembered answer at once, without beep or window.
int PPMessageBoxIndirect(const PPMessageBoxParams& params);
// The same, telling in *endedByPerson whether a person ended the box (a button, a key, the
// close command) rather than its countdown or the program (CModalController's
// CloseAllModalWindows); false for a remembered answer, which shows nothing.
int PPMessageBoxIndirect(const PPMessageBoxParams& params, bool* endedByPerson);

// The sound of a box with those icon bits, without a box (0xFFFFFFFF: the simple beep); it
// goes through the same seam as the boxes' own.
void PlayMessageBeep(unsigned iconBits);

// Icons for MB_USERICON, named by the record's user icon key. Register them at start.
void RegisterUserIcon(const QString& key, const QIcon& icon);
// The registered icon of a key; a null icon for an unknown key.
QIcon UserIcon(const QString& key);

namespace ppmessagebox::testing {
// Replaces the beep (QApplication::beep) with a function given the icon bits; an empty
// function puts the beep back.
void SetBeep(std::function<void(unsigned iconBits)> beep);
}  // namespace ppmessagebox::testing
