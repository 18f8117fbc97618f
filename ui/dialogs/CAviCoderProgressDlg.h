#pragma once
// Runs a re-encoding: starts the coder's graph, shows a moving bar and polls the coder every
// 40 ms. Ends with 1 once the coding completed (and the finishing work, when given, returned),
// 0 when the user cancelled, the graph did not start or the coding failed (FailedCoding tells
// the last two apart from a cancel). Without a coder it stays until the user cancels. The caller owns the coder and
// stops it afterwards. Run it modally through CModalController; GUI thread.
#include <functional>
#include <future>

#include <QTimer>

#include "ui/toolkit/Dialog.h"

class CAviCoder;
class QProgressBar;
class QPushButton;

class CAviCoderProgressDlg : public Dialog {
public:
    static constexpr int IDC_PROGRESS = 1182;
    static constexpr int kTickMilliseconds = 40;

    explicit CAviCoderProgressDlg(QWidget* parent = nullptr);
    ~CAviCoderProgressDlg() override;

    void SetCoder(CAviCoder* coder) { coder_ = coder; }
    // Work run on a worker thread once the coding completed, while the dialog stays up; the
    // dialog ends with 1 when it returns.
    void SetFinishingWork(std::function<void()> work) { finishingWork_ = std::move(work); }

    // True when the dialog ended because the coder reported a failure.
    bool FailedCoding() const { return failedCoding_; }
    QProgressBar* ProgressBar() const { return progress_; }
    QPushButton* CancelButton() const { return cancel_; }

    void accept() override {}
    void reject() override { EndDialog(0); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnTimer();

    CAviCoder* coder_ = nullptr;
    std::function<void()> finishingWork_;
    std::future<void> finishing_;
    bool started_ = false;
    bool failedCoding_ = false;
    QTimer timer_;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
