#pragma once
// The custom video source name dialog: the name the virtual camera is listed under and
// whether that name is in use. The name takes only English letters, digits, spaces and
// underscores: anything else typed is taken out again at once, with a balloon on the field
// saying so. OK applies the name through the model (which runs the rename program and waits
// for it); a failure is reported and the dialog still closes. Run it modally through
// CModalController.
//
// Every operation: the GUI thread.
#include <string>

#include "app/IPelzoraModel.h"
#include "ui/toolkit/Dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CNameSelectionDlg : public Dialog {
public:
    static constexpr int IDC_NAME = 1185;
    static constexpr int IDC_ENABLE = 1089;
    static constexpr int kMaxName = 1024;
    static constexpr const char* kInvalidTitle = "Invalid Character";
    static constexpr const char* kInvalidText =
        "You are attempting to enter an unacceptable character. Only English letters, digits, spaces and "
        "underscores are accepted.";

    // Builds the controls and reads the stored name and flag from the model.
    CNameSelectionDlg(IPelzoraModel* model, QWidget* parent = nullptr);
    ~CNameSelectionDlg() override;

    // The text with every character but A-Z, a-z, 0-9, space and underscore left out.
    static QString FilterName(const QString& text);

    QLineEdit* NameField() const { return name_; }
    QCheckBox* EnableBox() const { return enable_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override { OnCloseCmd(IDOK); }
    void reject() override { OnCloseCmd(IDCANCEL); }

private:
    void OnInitDialog();
    void OnEnableCheck();
    void OnNameChange();
    void OnCloseCmd(int id);
    void ShowInvalidCharacterBalloon();

    IPelzoraModel* model_;
    std::string storedName_;
    int storedEnabled_ = 0;
    QLineEdit* name_ = nullptr;
    QCheckBox* enable_ = nullptr;
    QPushButton* ok_ = nullptr;
};
