#include "ui/dialogs/CEffectEditCtrl.h"

#include <algorithm>

#include <QKeyEvent>
#include <QToolTip>

#include "app/Messages.h"

namespace {

constexpr int kLineChars = 256;

bool IsNameCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' ||
           u == u' ';
}

}  // namespace

CEffectEditCtrl::CEffectEditCtrl(QWidget* parent) : BasicWindow<QLineEdit>(parent) {
    // The filter runs on every change, typed, pasted or set, as the change happens; a
    // validator would refuse a pasted "a+b" whole instead of keeping "ab".
    connect(this, &QLineEdit::textChanged, this, [this] { OnUpdate(); });
}

void CEffectEditCtrl::SetOwner(WindowHandle owner, int itemIndex) {
    owner_ = owner;
    itemIndex_ = itemIndex;
}

QString CEffectEditCtrl::FilterText(const QString& text) {
    int start = 0;
    while (start < text.size() && text[start].isSpace()) ++start;
    QString cleaned;
    cleaned.reserve(text.size() - start);
    for (int i = start; i < text.size(); ++i)
        if (IsNameCharacter(text[i])) cleaned += text[i];
    return cleaned;
}

void CEffectEditCtrl::OnUpdate() {
    if (filtering_) return;
    const int caret = cursorPosition();
    const QString line = text().left(kLineChars);
    const QString cleaned = FilterText(line);
    if (cleaned.size() == line.size()) return;
    ShowBalloon();
    filtering_ = true;
    setText(cleaned);
    filtering_ = false;
    setCursorPosition(std::clamp(caret - 1, 0, static_cast<int>(cleaned.size())));
}

void CEffectEditCtrl::ShowBalloon() {
    ++balloonsShown_;
    const QPoint caret = mapToGlobal(cursorRect().bottomLeft());
    QToolTip::showText(caret, QString::fromUtf8(kBalloonTitle) + "\n\n" + QString::fromUtf8(kBalloonText), this);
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
