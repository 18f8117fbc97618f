#pragma once
// A dialog window of the program: a BasicWindow over QDialog whose end codes are the
// program's (IDOK, IDCANCEL, ...): Enter/OK end it with IDOK, Escape/close with IDCANCEL,
// EndDialog with any code. Run it through CModalController. GUI thread.
#include "ui/toolkit/DialogIds.h"
#include "ui/toolkit/Window.h"

class Dialog : public BasicWindow<QDialog> {
public:
    explicit Dialog(QWidget* parent = nullptr);

    void EndDialog(int code) { done(code); }
    // Centres the window over its parent's window, or on the primary screen without one.
    void CenterWindow();
    void accept() override { done(IDOK); }
    void reject() override { done(IDCANCEL); }
};
