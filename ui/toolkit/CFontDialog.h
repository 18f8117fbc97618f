#pragma once
// The font dialog: Qt's own (non-native) font dialog; on IDOK the chosen font is taken over
// as a LogFont. GUI thread.

#include "platform/paint/LogFont.h"

class QFontDialog;
class QWidget;

class CFontDialog {
public:
    explicit CFontDialog(const LogFont& initial = LogFont(), QWidget* owner = nullptr);

    int Run(QWidget* parent);
    void End();
    const LogFont& GetLogFont() const { return logFont_; }
    QFontDialog* RunningDialog() const { return running_; }

private:
    LogFont logFont_;
    QWidget* owner_;
    QFontDialog* running_ = nullptr;  // the dialog of the run in progress
};
