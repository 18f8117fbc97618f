#include "platform/ui/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/stat.h>

#include <QLockFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/DiagnosticLog.h"
#include "platform/InvokingUser.h"
#include "platform/SpecialFolders.h"
#include "platform/Utf16.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string InstanceFile(const char* suffix) {
    const std::string folder = SingleInstanceFolder();
    return folder.empty() ? std::string() : folder + "/Pelzora." + suffix;
}

// True when `folder` is a folder (a link is not followed) of `user`'s, with no more than the
// permissions `mode` allows when one is given.
bool IsFolderOf(const std::string& folder, uid_t user, mode_t mode = 0) {
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) return false;
    return mode == 0 || (info.st_mode & 07777) == mode;
}

std::string TmpFolderName(const std::string& tmp, uid_t user) { return tmp + "/pelzora-" + std::to_string(user); }

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The socket address of `path`; false when the path does not fit.
bool LocalAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Connects within the deadline; -1 when nothing listens (yet) or the connect fails.
int ConnectOnce(const std::string& path, Clock::time_point deadline) {
    sockaddr_un address;
    if (!LocalAddress(path, address)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (errno == EINPROGRESS || errno == EAGAIN) {  // the server's backlog is full
        pollfd wait {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&wait, 1, RemainingMs(deadline)) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait {fd, POLLOUT, 0};
            int left = RemainingMs(deadline);
            if (left == 0 || ::poll(&wait, 1, left) != 1) return false;
            continue;
        }
        return false;
    }
    return true;
}

constexpr const char* kDone = "done";
constexpr const char* kRefused = "refused ";

// One answer off the connection within the deadline.
SingleInstanceClient::Answer ReadAnswer(int fd, Clock::time_point deadline) {
    using Result = SingleInstanceClient::Result;
    std::string bytes;
    char chunk[512];
    for (;;) {
        if (bytes.size() >= 4) {
            uint32_t length = 0;
            for (int b = 3; b >= 0; --b) length = (length << 8) | static_cast<unsigned char>(bytes[b]);
            if (length == 0 || length > kMaxInstanceMessageBytes)
                return {Result::NoAnswer, "the answer was not readable"};
            if (bytes.size() >= 4 + size_t(length)) {
                const std::string answer = bytes.substr(4, length);
                if (answer == kDone) return {Result::Taken, {}};
                if (answer.rfind(kRefused, 0) == 0) return {Result::Refused, answer.substr(std::strlen(kRefused))};
                return {Result::NoAnswer, "the answer was not readable"};
            }
        }
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            bytes.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait {fd, POLLIN, 0};
            int left = RemainingMs(deadline);
            if (left == 0 || ::poll(&wait, 1, left) != 1) return {Result::TimedOut, "no answer in time"};
            continue;
        }
        return {Result::NoAnswer, "the connection closed without an answer"};
    }
}

// The connection a message came on, held to answer it: a descriptor of its own, so that the
// answer still goes out after the connection was closed on this side (its sender stopped
// writing, or stayed idle).
class AnswerChannel {
public:
    explicit AnswerChannel(int fd) : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~AnswerChannel() {
        if (fd_ >= 0) ::close(fd_);
    }
    AnswerChannel(const AnswerChannel&) = delete;
    AnswerChannel& operator=(const AnswerChannel&) = delete;

    // "done" for an empty refusal. A sender that no longer listens is not waited for.
    void answer(std::string refusal) {
        if (fd_ < 0) return;
        // At most one message long, cut at a character's start.
        const size_t room = kMaxInstanceMessageBytes - std::strlen(kRefused);
        if (refusal.size() > room) refusal.resize(room);
        while (!refusal.empty() && !IsValidUtf8(refusal)) refusal.pop_back();
        const std::string bytes = EncodeInstanceMessage(refusal.empty() ? kDone : kRefused + refusal);
        WriteAll(fd_, bytes, Clock::now() + std::chrono::milliseconds(100));
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

}  // namespace

std::string PrivateTmpFolder(const std::string& tmp) {
    const std::string folder = TmpFolderName(tmp, ::geteuid());
    if (::mkdir(folder.c_str(), 0700) == 0) {
        if (::chmod(folder.c_str(), 0700) != 0) return {};  // whatever the umask took away
    } else if (errno != EEXIST) {
        return {};
    }
    return IsFolderOf(folder, ::geteuid(), 0700) ? folder : std::string();
}

std::string SingleInstanceFolder(const std::string& runtimeRoot, const std::string& tmp) {
    if (const std::optional<InvokingUser> invoker = PkexecInvoker()) {
        // Looked for, never made: only a copy of that user's own can be listening there.
        const std::string runtime = runtimeRoot + "/" + std::to_string(invoker->uid);
        if (IsFolderOf(runtime, invoker->uid)) return runtime;
        const std::string own = TmpFolderName(tmp, invoker->uid);
        return IsFolderOf(own, invoker->uid, 0700) ? own : std::string();
    }
    const std::string runtime = RuntimeFolder();
    return runtime.empty() ? PrivateTmpFolder(tmp) : runtime;
}

std::string SingleInstanceSocketPath() { return InstanceFile("instance"); }
std::string SingleInstanceLockPath() { return InstanceFile("lock"); }

std::string EncodeInstanceMessage(const std::string& message) {
    uint32_t length = static_cast<uint32_t>(message.size());
    std::string bytes(4, '\0');
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<char>((length >> (8 * b)) & 0xFF);
    return bytes + message;
}

// ---- Client -----------------------------------------------------------------------------

SingleInstanceClient::SingleInstanceClient(std::string socketPath) : socketPath_(std::move(socketPath)) {}

SingleInstanceClient::Answer SingleInstanceClient::ask(const std::string& message,
                                                      std::chrono::milliseconds connectTimeout,
                                                      std::chrono::milliseconds timeout) const {
    if (message.empty() || message.size() > kMaxInstanceMessageBytes || !IsValidUtf8(message))
        return {Result::Invalid, "the message is empty, too long or not UTF-8"};
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    const auto connectDeadline = std::min(deadline, start + connectTimeout);
    int fd = -1;
    while ((fd = ConnectOnce(socketPath_, connectDeadline)) < 0) {
        if (RemainingMs(connectDeadline) == 0) return {Result::NoInstance, "nothing listens"};
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(25, RemainingMs(connectDeadline))));
    }
    Answer answer = WriteAll(fd, EncodeInstanceMessage(message), deadline)
                        ? ReadAnswer(fd, deadline)
                        : Answer{Result::Failed, "the message could not be written"};
    ::close(fd);
    return answer;
}

SingleInstanceClient::Result SingleInstanceClient::send(const std::string& message,
                                                       std::chrono::milliseconds timeout) const {
    return ask(message, timeout, timeout).result;
}

// ---- Guard and server -------------------------------------------------------------------

// The server is a plain listening socket watched by the GUI thread's event loop (Qt's local
// server would pull the whole network module, and its libraries, into every start).
class SingleInstanceGuard::Impl {
public:
    Impl(std::string lockPath, std::string socketPath)
        : lock_(QString::fromStdString(lockPath)), socketPath_(std::move(socketPath)) {
        lock_.setStaleLockTime(0);  // only a lock whose owner is gone is stale, never an old one
    }
    ~Impl() { release(); }

    bool tryLock() { return lock_.isLocked() || lock_.tryLock(0); }

    bool startListening() {
        if (context_) return true;
        if (!lock_.isLocked()) return false;
        if (!listen()) {
            lock_.unlock();
            return false;
        }
        return true;
    }

    void release() {
        if (context_) {
            context_.reset();  // the notifiers, timers and undelivered messages go with it
            for (auto& [fd, connection] : connections_) ::close(fd);
            connections_.clear();
            ::close(listenFd_);
            listenFd_ = -1;
            ::unlink(socketPath_.c_str());
        }
        held_.clear();
        if (lock_.isLocked()) lock_.unlock();
    }

    bool isPrimary() const { return context_ != nullptr; }

    Handler handler;
    RejectHandler rejectHandler;
    std::chrono::milliseconds idleTimeout{5000};

private:
    struct Connection {
        std::string pending;  // bytes of a message not yet complete
        QSocketNotifier* notifier = nullptr;
        QTimer* idle = nullptr;
    };

    bool listen() {
        sockaddr_un address;
        if (!LocalAddress(socketPath_, address)) return false;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        // We hold the lock: a socket file left behind belongs to a copy that died. Nobody can
        // connect before listen(), so the mode is private before anyone may.
        ::unlink(socketPath_.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(socketPath_.c_str(), 0700) != 0 || ::listen(fd, kBacklog) != 0) {
            ::close(fd);
            ::unlink(socketPath_.c_str());
            return false;
        }
        listenFd_ = fd;
        context_ = std::make_unique<QObject>();
        auto* acceptor = new QSocketNotifier(fd, QSocketNotifier::Read, context_.get());
        QObject::connect(acceptor, &QSocketNotifier::activated, context_.get(), [this] { acceptPending(); });
        return true;
    }

    void acceptPending() {
        int fd = -1;
        while ((fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
            Connection& connection = connections_[fd];
            connection.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context_.get());
            connection.idle = new QTimer(context_.get());
            connection.idle->setSingleShot(true);
            // A client that stops half-way through a message does not hold its connection.
            QObject::connect(connection.idle, &QTimer::timeout, context_.get(), [this, fd] { onIdle(fd); });
            QObject::connect(connection.notifier, &QSocketNotifier::activated, context_.get(), [this, fd] { onReadable(fd); });
            connection.idle->start(idleTimeout);
        }
    }

    struct Held {
        std::string message;
        std::shared_ptr<AnswerChannel> channel;
    };

    void onIdle(int fd) {
        auto found = connections_.find(fd);
        if (found == connections_.end()) return;
        if (found->second.pending.empty()) close(fd);
        else reject(fd, "incomplete message (time-out)");
    }

    void onReadable(int fd) {
        auto found = connections_.find(fd);
        if (found == connections_.end()) return;
        found->second.idle->start(idleTimeout);
        char chunk[8192];
        for (;;) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                found->second.pending.append(chunk, static_cast<size_t>(n));
                if (!readMessages(fd, found->second.pending)) return;  // refused and closed
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // The client is gone (or the connection failed).
            if (!found->second.pending.empty()) return reject(fd, "connection closed inside a message");
            return close(fd);
        }
    }

    // Takes every whole message the bytes hold; a partial one waits for more. False when the
    // connection was refused (and closed).
    bool readMessages(int fd, std::string& pending) {
        size_t used = 0;
        while (pending.size() - used >= 4) {
            uint32_t length = 0;
            for (int b = 3; b >= 0; --b) length = (length << 8) | static_cast<unsigned char>(pending[used + b]);
            if (length == 0) return reject(fd, "empty message"), false;
            if (length > kMaxInstanceMessageBytes) return reject(fd, "message longer than 4 KiB"), false;
            if (pending.size() - used < 4 + size_t(length)) break;
            std::string body = pending.substr(used + 4, length);
            used += 4 + size_t(length);
            if (!IsValidUtf8(body)) return reject(fd, "message is not UTF-8"), false;
            deliver({std::move(body), std::make_shared<AnswerChannel>(fd)});
        }
        pending.erase(0, used);
        return true;
    }

    // Handlers run from the event loop, not inside the notifier's own signal, so that one may
    // release the guard (and with it every connection). Dropped if the guard is released first;
    // held while there is no handler (the program listens before its window can act on them).
    void deliver(Held held) {
        QTimer::singleShot(0, context_.get(), [this, held = std::move(held)] {
            // Ours, not the call's: a handler that releases the guard ends the call's captures.
            const std::shared_ptr<AnswerChannel> channel = held.channel;
            if (handler) channel->answer(handler(std::string(held.message)));
            else if (held_.size() < kMaxHeldMessages) held_.push_back(held);
            else refuse(*channel, "64 messages wait for the start already");
        });
    }

public:
    void setHandler(Handler newHandler) {
        handler = std::move(newHandler);
        if (!handler || !context_) return;
        for (Held& held : held_) deliver(std::move(held));
        held_.clear();
    }

private:

    void refuse(AnswerChannel& channel, const std::string& reason) {
        channel.answer(reason);
        tellRefusal(reason);
    }

    void reject(int fd, const char* reason) {
        close(fd);
        tellRefusal(reason);
    }

    void tellRefusal(const std::string& reason) {
        LogLine(0, "Refused a message from another start: %s\n", reason.c_str());
        QTimer::singleShot(0, context_.get(), [this, reason] {
            if (rejectHandler) rejectHandler(reason);
        });
    }

    // Called from the connection's own notifier or timer: they are disabled now and deleted
    // once the event loop is back.
    void close(int fd) {
        auto found = connections_.find(fd);
        if (found == connections_.end()) return;
        found->second.notifier->setEnabled(false);
        found->second.notifier->deleteLater();
        found->second.idle->stop();
        found->second.idle->deleteLater();
        connections_.erase(found);
        ::close(fd);
    }

    static constexpr int kBacklog = 8;
    static constexpr size_t kMaxHeldMessages = 64;

    QLockFile lock_;
    std::string socketPath_;
    int listenFd_ = -1;
    std::unique_ptr<QObject> context_;  // parent of the notifiers and timers; set while listening
    std::map<int, Connection> connections_;
    std::vector<Held> held_;  // delivered while there was no handler
};

SingleInstanceGuard::SingleInstanceGuard(std::string lockPath, std::string socketPath)
    : impl_(std::make_unique<Impl>(std::move(lockPath), std::move(socketPath))) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::setHandler(Handler handler) { impl_->setHandler(std::move(handler)); }
void SingleInstanceGuard::setRejectHandler(RejectHandler handler) { impl_->rejectHandler = std::move(handler); }
void SingleInstanceGuard::setIdleTimeout(std::chrono::milliseconds timeout) { impl_->idleTimeout = timeout; }
bool SingleInstanceGuard::tryLock() { return impl_->tryLock(); }
bool SingleInstanceGuard::listen() { return impl_->startListening(); }
bool SingleInstanceGuard::tryAcquire() { return tryLock() && listen(); }
bool SingleInstanceGuard::isPrimary() const { return impl_->isPrimary(); }
void SingleInstanceGuard::release() { impl_->release(); }

}  // namespace platform
