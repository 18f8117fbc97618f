#include "ui/dialogs/CEffectEditCtrl.h"

#include <algorithm>

#include <QKeyEvent>
#include <QToolTip>

#include "app/Messages.h"

namespace {

constexpr int kLineChars = 256;

// What no part of a name may be: a file name cannot hold it, or it hides the name's start.
QString TypingRefusal(const QString& text) {
    if (text.contains(QChar(u'/')) || text.contains(QChar(u'\0'))) return "A name cannot hold \"/\".";
    if (!text.isEmpty() && text[0].isSpace()) return "A name cannot start with a space.";
    return {};
}

}  // namespace

CEffectEditCtrl::CEffectEditCtrl(QWidget* parent) : BasicWindow<QLineEdit>(parent) {
    // The check runs on every change, typed, pasted or set, as the change happens.
    connect(this, &QLineEdit::textChanged, this, [this] { OnUpdate(); });
}

void CEffectEditCtrl::SetOwner(WindowHandle owner, int itemIndex) {
    owner_ = owner;
    itemIndex_ = itemIndex;
}

QString CEffectEditCtrl::NameRefusal(const QString& text) {
    if (QString typing = TypingRefusal(text); !typing.isEmpty()) return typing;
    if (text == "." || text == "..") return "A name cannot be \".\" or \"..\".";
    return {};
}

void CEffectEditCtrl::OnUpdate() {
    if (filtering_) return;
    const QString line = text().left(kLineChars);
    const QString refusal = TypingRefusal(line);
    if (refusal.isEmpty()) {
        accepted_ = line;
        return;
    }
    // The caret goes back to where the refused text went in.
    const int caret = cursorPosition() - static_cast<int>(line.size() - accepted_.size());
    ShowBalloon(refusal);
    filtering_ = true;
    setText(accepted_);
    filtering_ = false;
    setCursorPosition(std::clamp(caret, 0, static_cast<int>(accepted_.size())));
}

void CEffectEditCtrl::ShowBalloon(const QString& reason) {
    ++balloonsShown_;
    lastRefusal_ = reason;
    const QPoint caret = mapToGlobal(cursorRect().bottomLeft());
    QToolTip::showText(caret,
                       QString::fromUtf8(kBalloonTitle) + "\n\n" + QString::fromUtf8(kBalloonText) + "\n" + reason, this);
}

void CEffectEditCtrl::keyPressEvent(QKeyEvent* event) {
    if (owner_ != 0 && !closed_) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            OnEnter();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            CloseEditor();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
    // A key the line does not use (Shift, a function key) would go on to the list below,
    // which takes the focus and acts on it: an in-place editor keeps every key.
    if (owner_ != 0) event->accept();
}

bool CEffectEditCtrl::event(QEvent* event) {
    // Before the window's shortcuts: while an in-place editor is open, its keys are its own.
    if (owner_ != 0 && !closed_ && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void CEffectEditCtrl::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (owner_ != 0) CloseEditor();
}

void CEffectEditCtrl::OnEnter() {
    if (::isWindow(owner_) && ::sendMessage(owner_, WM_EDIT_COMMIT, reinterpret_cast<WParam>(this), 0) == 0) return;
    CloseEditor();
}

void CEffectEditCtrl::CloseEditor() {
    if (closed_) return;
    closed_ = true;
    hide();
}
