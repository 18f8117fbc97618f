#include "platform/ui/MessageTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(Message message) : QEvent(kMessageEventType), message(std::move(message)) {}
    Message message;
};

// Handles of live targets. Posting happens under this lock, and a target leaves the table
// under it before its mailbox goes, so a post never reaches a deleted mailbox.
struct TargetTable {
    std::mutex mutex;
    std::unordered_map<WindowHandle, MessageTarget*> targets;
};

TargetTable& Table() {
    static TargetTable table;
    return table;
}

std::atomic<WindowHandle> g_nextHandle{1};

}  // namespace

class MessageTarget::Mailbox : public QObject {
public:
    explicit Mailbox(MessageTarget* owner) : owner_(owner) {}

    bool event(QEvent* event) override {
        if (event->type() != kMessageEventType) return QObject::event(event);
        owner_->onMessage(static_cast<MessageEvent*>(event)->message);
        return true;
    }

private:
    MessageTarget* owner_;
};

MessageTarget::MessageTarget()
    : handle_(g_nextHandle.fetch_add(1)), mailbox_(std::make_unique<Mailbox>(this)) {
    std::lock_guard lock(Table().mutex);
    Table().targets.emplace(handle_, this);
}

MessageTarget::~MessageTarget() {
    {
        std::lock_guard lock(Table().mutex);
        Table().targets.erase(handle_);
    }
    // Deleting the mailbox discards (and frees) the messages still queued for it.
    mailbox_.reset();
}

LResult MessageTarget::onMessage(Message&) { return 0; }

bool postMessage(WindowHandle target, MessageId id, WParam wParam, LParam lParam, std::any payload) {
    std::lock_guard lock(Table().mutex);
    auto found = Table().targets.find(target);
    if (found == Table().targets.end()) return false;
    QCoreApplication::postEvent(found->second->mailbox_.get(),
                                new MessageEvent(Message{id, wParam, lParam, std::move(payload)}));
    return true;
}

LResult sendMessage(WindowHandle target, MessageId id, WParam wParam, LParam lParam, std::any payload) {
    MessageTarget* receiver = nullptr;
    {
        std::lock_guard lock(Table().mutex);
        auto found = Table().targets.find(target);
        if (found == Table().targets.end()) return 0;
        receiver = found->second;
        if (receiver->mailbox_->thread() != QThread::currentThread()) {
            QCoreApplication::postEvent(receiver->mailbox_.get(),
                                        new MessageEvent(Message{id, wParam, lParam, std::move(payload)}));
            return 0;
        }
    }
    // On the target's own thread the target cannot go away while its handler runs.
    Message message{id, wParam, lParam, std::move(payload)};
    return receiver->onMessage(message);
}

bool isWindow(WindowHandle target) {
    std::lock_guard lock(Table().mutex);
    return Table().targets.count(target) != 0;
}
