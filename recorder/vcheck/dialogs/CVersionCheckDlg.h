#pragma once
// The version-check dialog: the own version (27315), the product (27328), the newest
// version after a check (27316) with its message (edit 27317), the go button 27318, the
// check-now button 27320 and the interval in days (edit 27319, 0 to 365; with labels 27329
// and 27330, all hidden when `VerCheckDays` is negative). Check now runs the check on the
// checker's worker while the dialog keeps answering (wait cursor). Control object names are
// their numbers. The user-interface thread.
#include <QDialog>

#include <functional>
#include <string>

#include "recorder/vcheck/VersionCheckState.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class VersionChecker;

class CVersionCheckDlg : public QDialog {
public:
    using StringSource = std::function<std::string(int)>;
    CVersionCheckDlg(VersionCheckState& state, VersionChecker& checker, StringSource strings,
                     QWidget* parent = nullptr);

    void OnCheckNow();
    void OnGo();
    void accept() override;

private:
    void ShowAnswer();

    VersionCheckState& state_;
    VersionChecker& checker_;
    StringSource strings_;
    QLabel* newest_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QPushButton* go_ = nullptr;
    QLineEdit* interval_ = nullptr;
};
