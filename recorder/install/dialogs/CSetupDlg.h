#pragma once
// The agreement dialog: the text of "agreement.txt" in edit 1036, the choices 1116 (not
// accepted, chosen at the start) and 1117 (accepted); OK is enabled only with 1117. Control
// object names are their numbers. The user-interface thread.
#include <QDialog>

#include <string>

class QPushButton;
class QRadioButton;

class CSetupDlg : public QDialog {
public:
    CSetupDlg(const std::string& agreementPath, const QString& title, QWidget* parent = nullptr);

private:
    QRadioButton* accepted_ = nullptr;
    QPushButton* ok_ = nullptr;
};
