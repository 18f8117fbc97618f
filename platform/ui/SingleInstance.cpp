#include "platform/ui/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/SpecialFolders.h"
#include "platform/Utf16.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string InstanceFile(const char* suffix) {
    std::string runtime = RuntimeFolder();
    if (!runtime.empty()) return runtime + "/Pelzora." + suffix;
    return "/tmp/Pelzora." + std::to_string(::getuid()) + "." + suffix;
}

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Connects within the deadline; -1 when nothing listens (yet) or the connect fails.
int ConnectOnce(const std::string& path, Clock::time_point deadline) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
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

}  // namespace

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

SingleInstanceClient::Result SingleInstanceClient::send(const std::string& message,
                                                       std::chrono::milliseconds timeout) const {
    if (message.empty() || message.size() > kMaxInstanceMessageBytes || !IsValidUtf8(message))
        return Result::Invalid;
    auto deadline = Clock::now() + timeout;
    int fd = -1;
    while ((fd = ConnectOnce(socketPath_, deadline)) < 0) {
        if (RemainingMs(deadline) == 0) return Result::NoInstance;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(25, RemainingMs(deadline))));
    }
    bool sent = WriteAll(fd, EncodeInstanceMessage(message), deadline);
    ::close(fd);
    return sent ? Result::Sent : Result::Failed;
}

// ---- Guard and server -------------------------------------------------------------------

class SingleInstanceGuard::Impl {
public:
    Impl(std::string lockPath, std::string socketPath)
        : lock_(QString::fromStdString(lockPath)), socketPath_(std::move(socketPath)) {
        lock_.setStaleLockTime(0);  // only a lock whose owner is gone is stale, never an old one
    }
    ~Impl() { release(); }

    bool tryAcquire() {
        if (server_) return true;
        if (!lock_.tryLock(0)) return false;
        // We hold the lock: a socket file left behind belongs to a copy that died.
        QLocalServer::removeServer(QString::fromStdString(socketPath_));
        auto server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);  // 0700
        server->setMaxPendingConnections(8);
        if (!server->listen(QString::fromStdString(socketPath_))) {
            lock_.unlock();
            return false;
        }
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { acceptPending(); });
        server_ = std::move(server);
        return true;
    }

    void release() {
        if (server_) {
            server_->close();  // removes the socket file
            server_.reset();   // its children, the open connections, go with it
        }
        if (lock_.isLocked()) lock_.unlock();
    }

    bool isPrimary() const { return server_ != nullptr; }

    Handler handler;
    RejectHandler rejectHandler;
    std::chrono::milliseconds idleTimeout{5000};

private:
    void acceptPending() {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(server_.get());
            QPointer<QLocalSocket> guarded(socket);
            auto* timer = new QTimer(socket);
            timer->setSingleShot(true);
            // A client that stops half-way through a message does not hold its connection.
            QObject::connect(timer, &QTimer::timeout, socket, [this, guarded] {
                if (!guarded) return;
                if (guarded->bytesAvailable() > 0) reject(guarded, "incomplete message (time-out)");
                else guarded->disconnectFromServer();
            });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, guarded, timer] {
                timer->start(idleTimeout);
                readMessages(guarded);
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, guarded] {
                if (!guarded) return;
                readMessages(guarded);
                if (guarded && guarded->bytesAvailable() > 0) reject(guarded, "connection closed inside a message");
                if (guarded) guarded->deleteLater();
            });
            timer->start(idleTimeout);
            readMessages(guarded);
        }
    }

    // Takes every whole message the socket has; a partial one waits for more bytes.
    void readMessages(const QPointer<QLocalSocket>& socket) {
        while (socket && socket->bytesAvailable() >= 4) {
            QByteArray header = socket->peek(4);
            uint32_t length = 0;
            for (int b = 3; b >= 0; --b) length = (length << 8) | static_cast<unsigned char>(header[b]);
            if (length == 0) return reject(socket, "empty message");
            if (length > kMaxInstanceMessageBytes) return reject(socket, "message longer than 4 KiB");
            if (socket->bytesAvailable() < 4 + static_cast<qint64>(length)) return;
            socket->read(4);
            QByteArray body = socket->read(length);
            if (!IsValidUtf8(std::string_view(body.constData(), static_cast<size_t>(body.size())))) return reject(socket, "message is not UTF-8");
            deliver(std::string(body.constData(), static_cast<size_t>(body.size())));
        }
    }

    // Handlers run from the event loop, not inside the socket's own signal, so that one may
    // release the guard (and with it every connection). Dropped if the server goes first.
    void deliver(std::string message) {
        QTimer::singleShot(0, server_.get(), [this, message = std::move(message)] {
            if (handler) handler(message);
        });
    }

    void reject(const QPointer<QLocalSocket>& socket, const char* reason) {
        if (!socket) return;
        socket->readAll();
        socket->abort();
        socket->deleteLater();
        std::string text = reason;
        QTimer::singleShot(0, server_.get(), [this, text] {
            if (rejectHandler) rejectHandler(text);
        });
    }

    QLockFile lock_;
    std::string socketPath_;
    std::unique_ptr<QLocalServer> server_;
};

SingleInstanceGuard::SingleInstanceGuard(std::string lockPath, std::string socketPath)
    : impl_(std::make_unique<Impl>(std::move(lockPath), std::move(socketPath))) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::setHandler(Handler handler) { impl_->handler = std::move(handler); }
void SingleInstanceGuard::setRejectHandler(RejectHandler handler) { impl_->rejectHandler = std::move(handler); }
void SingleInstanceGuard::setIdleTimeout(std::chrono::milliseconds timeout) { impl_->idleTimeout = timeout; }
bool SingleInstanceGuard::tryAcquire() { return impl_->tryAcquire(); }
bool SingleInstanceGuard::isPrimary() const { return impl_->isPrimary(); }
void SingleInstanceGuard::release() { impl_->release(); }

}  // namespace platform
