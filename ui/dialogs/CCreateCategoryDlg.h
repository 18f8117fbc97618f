#pragma once
// The new-category dialog: asks for the name of a new effect category in the name editor (no
// owner, at most 50 characters). It accepts any text, empty included: the caller judges it.
// Ends with 1 for OK (Enter), 0 for Cancel (Escape, the close box); the name stays readable
// until the object goes. Run it modally through CModalController; GUI thread.
#include <QString>

#include "ui/toolkit/Dialog.h"

class CEffectEditCtrl;
class QPushButton;

class CCreateCategoryDlg : public Dialog {
public:
    static constexpr int IDC_NAME = 1177;
    static constexpr int kMaxName = 50;

    explicit CCreateCategoryDlg(QWidget* parent = nullptr);

    // The name entered; empty until OK.
    const QString& Name() const { return name_; }
    CEffectEditCtrl* NameEdit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void accept() override { OnOK(); }
    void reject() override { EndDialog(0); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOK();

    QString name_;
    CEffectEditCtrl* edit_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
