#include "platform/ui/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>

namespace {

int g_writeEnd = -1;

void OnTerminationSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    (void)!write(g_writeEnd, &byte, 1);  // a full pipe already holds a pending request
    errno = savedErrno;
}

}  // namespace

class TerminationSignals::Impl {
public:
    explicit Impl(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        g_writeEnd = fds_[1];
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        active_ = sigaction(SIGTERM, &action, &oldTerm_) == 0 && sigaction(SIGINT, &action, &oldInt_) == 0 &&
                  TakeHangUp(action);
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });
    }
    ~Impl() {
        if (fds_[0] < 0) return;
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
        if (hangUpTaken_) sigaction(SIGHUP, &oldHup_, nullptr);
        notifier_.reset();
        g_writeEnd = -1;
        close(fds_[0]);
        close(fds_[1]);
    }
    bool active_ = false;

private:
    // A closed terminal ends the run as SIGTERM does, but a run started to outlive its terminal
    // (its hang-up ignored, as nohup leaves it) keeps it ignored.
    bool TakeHangUp(const struct sigaction& action) {
        if (sigaction(SIGHUP, nullptr, &oldHup_) != 0) return false;
        if (oldHup_.sa_handler == SIG_IGN) return true;
        hangUpTaken_ = sigaction(SIGHUP, &action, nullptr) == 0;
        return hangUpTaken_;
    }

    void Drain() {
        char bytes[64];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {}
        if (onSignal_) onSignal_();
    }

    std::function<void()> onSignal_;
    int fds_[2] = {-1, -1};
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
    struct sigaction oldHup_ {};
    bool hangUpTaken_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : impl_(std::make_unique<Impl>(std::move(onSignal))) {}

TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::IsActive() const { return impl_->active_; }
