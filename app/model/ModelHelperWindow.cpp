#include "app/model/ModelHelperWindow.h"

#include <QTimer>
#include "app/Messages.h"

CModelHelperWindow::CModelHelperWindow(Handler handler)
    : handler_(std::move(handler)), timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        Message tick{WM_TIMER, 0, 0, {}};
        onMessage(tick);
    });
}

CModelHelperWindow::~CModelHelperWindow() { timer_->stop(); }

void CModelHelperWindow::SetTimer(std::chrono::milliseconds period) { timer_->start(period); }

void CModelHelperWindow::KillTimer() { timer_->stop(); }

bool CModelHelperWindow::IsTimerRunning() const { return timer_->isActive(); }

LResult CModelHelperWindow::onMessage(Message& message) { return handler_ ? handler_(message) : 0; }
