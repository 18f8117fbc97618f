#include "ui/dialogs/CAviCoderProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "pipeline/AviCoder.h"
#include "ui/dialogs/DialogUnits.h"

CAviCoderProgressDlg::CAviCoderProgressDlg(QWidget* parent) : Dialog(parent) {
    setWindowTitle("Add New Effect");
    const DialogUnits units("Sans Serif", 8);
    setFixedSize(units.X(162), units.Y(81));
    auto* wait = new QLabel("Please wait...", this);
    wait->setGeometry(units.Rect(10, 14, 149, 19));
    wait->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    progress_ = new QProgressBar(this);
    progress_->setGeometry(units.Rect(8, 35, 146, 14));
    progress_->setTextVisible(false);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setGeometry(units.Rect(56, 60, 50, 14));
    connect(cancel_, &QPushButton::clicked, this, [this] { EndDialog(0); });
    timer_.setInterval(kTickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CAviCoderProgressDlg::~CAviCoderProgressDlg() {
    // The finishing work is bounded by its own time-outs; the dialog waits for it to return.
    if (finishing_.valid()) finishing_.wait();
}

void CAviCoderProgressDlg::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    if (!started_) {
        started_ = true;
        OnInitDialog();
    }
}

void CAviCoderProgressDlg::OnInitDialog() {
    CenterWindow();
    if (coder_) {
        if (Failed(coder_->SetFilterGraphState(kGraphRunning))) {
            failedCoding_ = true;
            // Posted: the modal loop is not running yet and would not see an end made now.
            QMetaObject::invokeMethod(this, [this] { EndDialog(0); }, Qt::QueuedConnection);
        }
        timer_.start();
    }
    progress_->setRange(0, 0);  // a moving bar, no fraction done
}

void CAviCoderProgressDlg::OnTimer() {
    if (finishing_.valid()) {
        if (finishing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        finishing_.get();
        timer_.stop();
        EndDialog(1);
        return;
    }
    if (coder_->IsCodingFailed()) {
        timer_.stop();
        failedCoding_ = true;
        EndDialog(0);
        return;
    }
    if (!coder_->IsCodingComplete()) return;
    if (finishingWork_) {
        finishing_ = std::async(std::launch::async, finishingWork_);
        return;
    }
    timer_.stop();
    EndDialog(1);
}
