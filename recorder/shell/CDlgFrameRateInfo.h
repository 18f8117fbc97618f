#pragma once
// Shown after a recording that was stopped because too many frames were dropped: explains
// that the frame rate or the area was too large for this computer. Modal. The
// user-interface thread.
#include <QDialog>

class CDlgFrameRateInfo : public QDialog {
public:
    explicit CDlgFrameRateInfo(QWidget* parent);
};
