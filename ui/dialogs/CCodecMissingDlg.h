#pragma once
// Tells the user that the video codec a feature needs is missing, with a link to the codec
// help page. Always 529 pixels wide. Ends with 1 for OK, 2 for Escape or the close box. Run it
// modally through CModalController; GUI thread.
#include "ui/toolkit/Dialog.h"

class CHyperLink;
class QPushButton;

class CCodecMissingDlg : public Dialog {
public:
    static constexpr int kWidth = 529;
    static constexpr int kClientHeight = 133;
    static constexpr int kIconId = 135;
    static constexpr const char* kHelpPath = "/codec";

    explicit CCodecMissingDlg(QWidget* parent = nullptr);

    CHyperLink* Link() const { return link_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override { EndDialog(IDOK); }
    void reject() override { EndDialog(IDCANCEL); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CHyperLink* link_ = nullptr;
    QPushButton* ok_ = nullptr;
};
