#pragma once
// One running copy of the main program per user, and the hand-over of a message from a
// second copy (or from pelzora-setup) to the first.
//
// The first copy takes the lock file (SingleInstanceLockPath) and listens on a local socket
// (SingleInstanceSocketPath, mode 0700). A message is UTF-8 text preceded by its length as
// 4 bytes little-endian, at most kMaxInstanceMessageBytes; one connection may carry several.
// The messages in use are "show", "effect <path>" and "shutdown"; this layer only carries
// them, the program's start-up acts on them. The first copy answers each message in the same
// framing once it acted on it: "done", or "refused <reason>".
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

constexpr uint32_t kMaxInstanceMessageBytes = 4096;

// Where the lock and the socket of the running copy lie; the program and every helper that
// talks to it (pelzora-setup) ask this one function, so that both find the same place.
// Normally $XDG_RUNTIME_DIR, or without a runtime folder the user's own folder under `tmp`
// (PrivateTmpFolder, made when missing). Under pkexec the copy is the invoking user's
// (PKEXEC_UID), whose environment pkexec did not pass on: the runtime folder a session gives
// that user (`runtimeRoot`/<uid>, which the user's programs have as $XDG_RUNTIME_DIR) when it
// exists, else that user's folder under `tmp`, each only when it is a folder (not a link) of
// that user's own, and never made here. Empty when there is no such folder.
std::string SingleInstanceFolder(const std::string& runtimeRoot = "/run/user", const std::string& tmp = "/tmp");
// SingleInstanceFolder()/Pelzora.instance; empty when there is no folder.
std::string SingleInstanceSocketPath();
// SingleInstanceFolder()/Pelzora.lock; empty when there is no folder.
std::string SingleInstanceLockPath();
// `tmp`/pelzora-<uid>, made with mode 0700 when missing. Empty when it cannot be made, or is
// not a folder (a link is not followed) owned by this user with mode 0700: another local user
// who made it first must not hold our lock or socket.
std::string PrivateTmpFolder(const std::string& tmp = "/tmp");

// The message as it goes over the socket: length (4 bytes, little-endian), then the text.
std::string EncodeInstanceMessage(const std::string& message);

// Sends messages to the running copy. Plain sockets: needs no Qt event loop, so any program
// (and any thread) may use it; on the thread of a guard it asks, it waits out its time-out,
// since the answer needs that thread's event loop.
class SingleInstanceClient {
public:
    enum class Result {
        Taken,       // the first copy answered that it acted on the message
        Refused,     // the first copy answered that it would not, saying why
        NoInstance,  // nothing accepted the connection before the time-out
        Invalid,     // empty, longer than kMaxInstanceMessageBytes, or not UTF-8
        Failed,      // connected, but the write failed or did not finish in time
        TimedOut,    // written, but the first copy did not answer in time
        NoAnswer,    // written, but the first copy closed without an answer, or one unreadable
    };
    struct Answer {
        Result result;
        std::string reason;  // for Refused the first copy's reason, else what went wrong
    };

    explicit SingleInstanceClient(std::string socketPath = SingleInstanceSocketPath());

    // Connects within `connectTimeout` (retrying while the first copy is still starting to
    // listen), writes the message and waits for its answer, all within `timeout`.
    Answer ask(const std::string& message, std::chrono::milliseconds connectTimeout,
               std::chrono::milliseconds timeout) const;
    // ask, connecting and answering within `timeout`.
    Result send(const std::string& message, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

    const std::string& socketPath() const { return socketPath_; }

private:
    std::string socketPath_;
};

// The first copy's side: the lock and the server. Lives on the GUI thread (a QCoreApplication
// must exist from listen on); messages are delivered there, whole and one at a time, to the
// handler.
class SingleInstanceGuard {
public:
    // Acts on the message and returns empty, or returns why it does not; the sender is answered
    // so once the handler returned.
    using Handler = std::function<std::string(const std::string& message)>;
    // Called for a connection that sent something this side refuses (too long, empty, not
    // UTF-8, cut off; the connection is closed), and for a message refused because 64 wait for
    // a handler already. Each is logged, and the sender answered with the refusal if it listens.
    using RejectHandler = std::function<void(const std::string& reason)>;

    explicit SingleInstanceGuard(std::string lockPath = SingleInstanceLockPath(),
                                 std::string socketPath = SingleInstanceSocketPath());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Messages that came while there was no handler (up to 64; later ones are refused) go to
    // the next one set, in order, from the event loop; they are answered then. Those still
    // waiting at release go unanswered: their senders see the connection close.
    void setHandler(Handler handler);
    void setRejectHandler(RejectHandler handler);
    // A connection that stays incomplete this long is closed (default 5 s).
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Takes the lock alone (a lock left by a copy that died is taken over). Needs no
    // QCoreApplication: a start learns before anything else whether it is the first copy.
    // False when another copy holds the lock.
    bool tryLock();
    // Starts listening once the lock is held (a second copy's client waits for it meanwhile).
    // False without the lock, or when the socket cannot be set up (then the lock is released
    // again).
    bool listen();
    // tryLock, then listen.
    bool tryAcquire();
    bool isPrimary() const;
    // Stops listening and releases the lock.
    void release();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
