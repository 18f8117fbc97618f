#pragma once
// The effect-name editor: a one-line edit that keeps only the characters an effect or
// category name may hold (ASCII letters, digits, underscore and space, no leading white
// space). Each change of the text is cleaned as it happens; a cleaned-out character shows a
// balloon at the caret.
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
    static constexpr const char* kBalloonText =
        "You are attempting to type an unacceptable character.\n"
        "This field accepts standart English characters only.";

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

    // The text without leading white space and without every character other than 0-9, a-z,
    // A-Z, underscore and space.
    static QString FilterText(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnUpdate();
    void OnEnter();
    void CloseEditor();
    void ShowBalloon();

    WindowHandle owner_ = 0;
    int itemIndex_ = 0;
    bool closed_ = false;
    bool filtering_ = false;
    int balloonsShown_ = 0;
};
