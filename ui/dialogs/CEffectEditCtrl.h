#pragma once
// The effect-name editor: a one-line edit for an effect or category name, which holds any
// text a file name can ("Mes Effets Été"), but no "/" or NUL and no leading white space. A
// change that would bring one in (typed, pasted or set) is refused whole as it happens: the
// text stays as it was and a balloon at the caret says why. Nothing typed is ever changed.
//
// Without an owner it is a plain field of a dialog: Enter and Escape go to the dialog.
// With an owner (SetOwner) it is an in-place editor: Enter sends WM_EDIT_COMMIT (wParam = the
// editor, lParam 0) to the owner, whose non-zero answer closes it; Escape and focus loss close
// it without a commit. Closing hides the window; the owner keeps and deletes the object.
// Keys typed into an in-place editor stay there: none reaches the owner or a window shortcut.
//
// Construct, use and destroy on the GUI thread.
#include <QLineEdit>
#include <QString>

#include "ui/toolkit/Window.h"

class CEffectEditCtrl : public BasicWindow<QLineEdit> {
public:
    static constexpr const char* kBalloonTitle = "Unacceptable character";
    static constexpr const char* kBalloonText = "You are attempting to type an unacceptable character.";

    explicit CEffectEditCtrl(QWidget* parent = nullptr);

    // Makes the editor an in-place editor working for the owner's item.
    void SetOwner(WindowHandle owner, int itemIndex);
    WindowHandle Owner() const { return owner_; }
    // The owner's item; 0 until set.
    int ItemIndex() const { return itemIndex_; }
    // True once Enter (accepted), Escape or focus loss closed an in-place editor.
    bool IsClosed() const { return closed_; }
    // How many balloons the filter has shown.
    int BalloonsShown() const { return balloonsShown_; }
    // The reason the last balloon gave (below kBalloonText).
    const QString& LastRefusal() const { return lastRefusal_; }

    // Why the text cannot be a name as a whole, empty when it can (an empty text too: the
    // dialogs ask for a name themselves): it holds "/" or NUL, starts with white space, or is
    // "." or "..". What the editor refuses while typing is the same less the last, which the
    // start of a longer name may be.
    static QString NameRefusal(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnUpdate();
    void OnEnter();
    void CloseEditor();
    void ShowBalloon(const QString& reason);

    WindowHandle owner_ = 0;
    int itemIndex_ = 0;
    bool closed_ = false;
    bool filtering_ = false;
    QString accepted_;  // the text before the change being checked
    int balloonsShown_ = 0;
    QString lastRefusal_;
};
