#pragma once
// The model's hidden helper window: the notification target of the channel (WM_FILEMAPPING),
// of every source graph (WM_GRAPHNOTIFY) and of device arrival and removal (WM_DEVICECHANGE),
// and the owner of the display timer, whose ticks arrive as WM_TIMER like every other message.
//
// Construct, use and destroy on the GUI thread (after the application object exists).
#include <chrono>
#include <functional>
#include <memory>

#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

class QTimer;

class CModelHelperWindow final : public MessageTarget {
public:
    using Handler = std::function<LResult(Message&)>;

    explicit CModelHelperWindow(Handler handler);
    ~CModelHelperWindow() override;

    // Starts the timer (or restarts it with the new period): WM_TIMER with wParam 0 each period.
    void SetTimer(std::chrono::milliseconds period);
    void KillTimer();
    bool IsTimerRunning() const;

    LResult onMessage(Message& message) override;

private:
    Handler handler_;
    std::unique_ptr<QTimer> timer_;
};
