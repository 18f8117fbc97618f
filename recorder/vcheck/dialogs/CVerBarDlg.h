#pragma once
// The version bar: a strip at the bottom of the main dialog telling of a newer version
// (static 1101, "Version %u.%u.%u is available", and 1102), with a close button 1100. A click
// on either text opens the download page (or the product page); closing sets `lvAsked`,
// stores the state and calls `closeVersionBar`. Control object names are their numbers.
// The user-interface thread.
#include <QWidget>

#include <functional>

#include "recorder/vcheck/VersionCheckState.h"

class QLabel;

class CVerBarDlg : public QWidget {
public:
    CVerBarDlg(VersionCheckState& state, QWidget* mainDialog, std::function<void()> closeVersionBar);

    // Makes room at the bottom of the main dialog (moving it up when it has room above)
    // and places the bar there.
    void OnInitDialog();
    void OnClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VersionCheckState& state_;
    QWidget* mainDialog_;
    std::function<void()> closeVersionBar_;
    QLabel* version_ = nullptr;
    QLabel* download_ = nullptr;
};
