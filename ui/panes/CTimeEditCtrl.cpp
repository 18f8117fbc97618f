#include "ui/panes/CTimeEditCtrl.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>

#include "ui/toolkit/PPMessageBox.h"

namespace {

constexpr int kLength = 8;

bool IsDigitPlace(int position) {
    return position >= 0 && position < kLength && CTimeEditCtrl::kPattern[position] == 'x';
}

}  // namespace

CTimeEditCtrl::CTimeEditCtrl(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

CTimeEditCtrl::~CTimeEditCtrl() = default;

int CTimeEditCtrl::SelectionStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void CTimeEditCtrl::SelectFrom(int start, bool towardsLeft) {
    // Past the pattern (a longer text or its end) the last digit is the nearest.
    if (start >= kLength) start = kLength - 1;
    if (start < 0) start = 0;
    if (!IsDigitPlace(start)) start = towardsLeft || start == kLength ? start - 1 : start + 1;
    setSelection(start, 1);
}

void CTimeEditCtrl::SnapSelection(bool towardsLeft) { SelectFrom(SelectionStart(), towardsLeft); }

void CTimeEditCtrl::MoveBy(int step) {
    const int start = SelectionStart();
    if (step < 0) SelectFrom(start == 0 ? 0 : start - 1, true);
    else SelectFrom(start + 1 == kLength ? start : start + 1, false);
}

void CTimeEditCtrl::TypeDigit(QChar digit) {
    const int start = SelectionStart();
    QString copy = text();
    if (copy.size() != kLength || !IsDigitPlace(start)) {
        SnapSelection(false);
        return;
    }
    copy[start] = digit;
    const QStringList parts = copy.split(':');
    const int hours = parts.value(0).toInt(), minutes = parts.value(1).toInt(), seconds = parts.value(2).toInt();
    if (hours == 0 && minutes == 0 && seconds == 0) {
        setText(kShortest);
        SelectFrom(start + 1, false);
    } else if (hours > 23 || minutes > 59 || seconds > 59) {
        PlayMessageBeep(kSimpleBeep);
        SelectFrom(start, false);
    } else {
        setText(copy);
        SelectFrom(start + 1, false);
    }
}

void CTimeEditCtrl::keyPressEvent(QKeyEvent* event) {
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
        return;
    case Qt::Key_Left: MoveBy(-1); return;
    case Qt::Key_Right: MoveBy(1); return;
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down: return;
    default: break;
    }
    const QString typed = event->text();
    if (typed.isEmpty()) return;
    if (typed.size() == 1 && typed[0] >= '0' && typed[0] <= '9') TypeDigit(typed[0]);
    else PlayMessageBeep(kSimpleBeep);
}

// Only the left button reaches the line edit, to place the selection: the middle one would
// paste the X selection on its release.
void CTimeEditCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) QLineEdit::mousePressEvent(event);
    SnapSelection(true);
}

void CTimeEditCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) QLineEdit::mouseReleaseEvent(event);
    SnapSelection(true);
}

void CTimeEditCtrl::mouseMoveEvent(QMouseEvent* event) {
    QLineEdit::mouseMoveEvent(event);
    SnapSelection(true);
}

void CTimeEditCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) QLineEdit::mouseDoubleClickEvent(event);
    SnapSelection(true);
}

void CTimeEditCtrl::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
void CTimeEditCtrl::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }
void CTimeEditCtrl::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }
void CTimeEditCtrl::dropEvent(QDropEvent* event) { event->ignore(); }
void CTimeEditCtrl::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }
