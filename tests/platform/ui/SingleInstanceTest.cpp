#include "platform/ui/SingleInstance.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/DiagnosticLog.h"
#include "tests/common/TestSupport.h"

using platform::SingleInstanceClient;
using platform::SingleInstanceGuard;
using testsupport::TempFolder;

namespace {

using namespace std::chrono_literals;

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    return testsupport::WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        },
        timeout, 1ms);
}

// The client on a thread of its own, while this thread runs the guard's event loop.
SingleInstanceClient::Answer AskPumping(const std::string& socket, const std::string& message,
                                        std::chrono::milliseconds timeout = 3000ms) {
    auto answer = std::async(std::launch::async,
                             [&] { return SingleInstanceClient(socket).ask(message, timeout, timeout); });
    PumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }, timeout + 2000ms);
    return answer.get();
}

SingleInstanceClient::Result SendPumping(const std::string& socket, const std::string& message) {
    return AskPumping(socket, message).result;
}

// A raw connection, to send what our client never would.
class RawConnection {
public:
    explicit RawConnection(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(); }
    bool connected() const { return connected_; }
    void write(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // The answers that came so far, without their length.
    std::vector<std::string> answers() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) received_.append(chunk, size_t(n));
        std::vector<std::string> answers;
        for (size_t at = 0; received_.size() - at >= 4;) {
            uint32_t length = 0;
            for (int b = 3; b >= 0; --b) length = (length << 8) | static_cast<unsigned char>(received_[at + b]);
            if (received_.size() - at - 4 < length) break;
            answers.push_back(received_.substr(at + 4, length));
            at += 4 + length;
        }
        return answers;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
};

std::string Header(uint32_t length) {
    std::string bytes(4, '\0');
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<char>(length >> (8 * b));
    return bytes;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        guard_.emplace(lockPath(), socketPath());
        guard_->setHandler(Recorder());
        guard_->setRejectHandler([this](const std::string& reason) { rejected_.push_back(reason); });
    }
    SingleInstanceGuard::Handler Recorder() {
        return [this](const std::string& message) {
            received_.push_back(message);
            return std::string();
        };
    }
    std::string lockPath() const { return folder_.file("Pelzora.lock"); }
    std::string socketPath() const { return folder_.file("Pelzora.instance"); }

    TempFolder folder_;
    std::optional<SingleInstanceGuard> guard_;
    std::vector<std::string> received_;
    std::vector<std::string> rejected_;
};

std::string ReadText(const std::string& path) { return testsupport::ReadFile(path); }

}  // namespace

TEST(SingleInstancePaths, RuntimeFolderOrTmpWithTheUserId) {
    {
        testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(platform::SingleInstanceSocketPath(), "/run/user/4242/Pelzora.instance");
        EXPECT_EQ(platform::SingleInstanceLockPath(), "/run/user/4242/Pelzora.lock");
    }
    // Without a runtime folder: a folder of the user's own under /tmp, never /tmp itself,
    // where another local user could make the lock or the socket first.
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    for (const std::string& path : {platform::SingleInstanceSocketPath(), platform::SingleInstanceLockPath()}) {
        const std::string folder = path.substr(0, path.rfind('/'));
        EXPECT_EQ(folder, "/tmp/pelzora-" + std::to_string(::geteuid())) << path;
        struct stat info;
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
}

TEST(SingleInstancePaths, TheTmpFolderIsUsedOnlyWhenItIsOursAlone) {
    TempFolder tmp;
    const std::string ours = tmp.file("pelzora-" + std::to_string(::geteuid()));
    const mode_t previous = ::umask(0022);
    EXPECT_EQ(platform::PrivateTmpFolder(tmp.path()), ours);  // made
    ::umask(previous);
    struct stat info;
    ASSERT_EQ(::stat(ours.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(platform::PrivateTmpFolder(tmp.path()), ours);  // found again

    ::chmod(ours.c_str(), 0755);
    EXPECT_EQ(platform::PrivateTmpFolder(tmp.path()), "");  // others may look in
    ::chmod(ours.c_str(), 0700);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
        EXPECT_EQ(platform::PrivateTmpFolder(tmp.path()), "");  // another user's
        ASSERT_EQ(::chown(ours.c_str(), 0, 0), 0);
    }
    ::rename(ours.c_str(), tmp.file("real").c_str());
    ASSERT_EQ(::symlink(tmp.file("real").c_str(), ours.c_str()), 0);
    EXPECT_EQ(platform::PrivateTmpFolder(tmp.path()), "");  // a link to a folder elsewhere
    ::unlink(ours.c_str());
    testsupport::WriteFile(ours, "x");
    EXPECT_EQ(platform::PrivateTmpFolder(tmp.path()), "");  // not a folder
}

// Under pkexec the copy to reach is the invoking user's, whose environment pkexec did not pass
// on (XDG_RUNTIME_DIR, if any, is root's): its session's runtime folder, else its own folder
// under /tmp, each only when it is that user's own folder; nothing is made for it.
TEST(SingleInstancePaths, UnderPkexecTheInvokingUsersFolderIsFoundAndNeverMade) {
    const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
    const std::string uid = std::to_string(user);
    TempFolder runRoot, tmp;
    const std::string runtime = runRoot.file(uid), own = tmp.file("pelzora-" + uid);
    const testsupport::ScopedEnv invoker("PKEXEC_UID", uid);
    const testsupport::ScopedEnv rootsRuntime("XDG_RUNTIME_DIR", runRoot.path());
    const auto folder = [&] { return platform::SingleInstanceFolder(runRoot.path(), tmp.path()); };
    const auto makeFolder = [&](const std::string& path, mode_t mode) {
        ASSERT_EQ(::mkdir(path.c_str(), mode), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(::chown(path.c_str(), user, user), 0);
    };
    EXPECT_EQ(folder(), "");
    EXPECT_FALSE(std::filesystem::exists(own)) << "made a folder for the invoking user";
    makeFolder(own, 0700);
    EXPECT_EQ(folder(), own);
    makeFolder(runtime, 0700);
    EXPECT_EQ(folder(), runtime);  // where the user's session puts it comes first
    ASSERT_EQ(::rename(runtime.c_str(), runRoot.file("real").c_str()), 0);
    ASSERT_EQ(::symlink(runRoot.file("real").c_str(), runtime.c_str()), 0);
    EXPECT_EQ(folder(), own);  // a link is not the user's folder
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    EXPECT_EQ(folder(), "");  // others may look in
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
        ASSERT_EQ(::chown(own.c_str(), 0, 0), 0);
        EXPECT_EQ(folder(), "");  // another user's
    }
}

TEST(SingleInstancePaths, EncodingIsLengthLittleEndianThenText) {
    EXPECT_EQ(platform::EncodeInstanceMessage("show"), std::string("\x04\x00\x00\x00show", 8));
    std::string big(0x0102, 'x');
    EXPECT_EQ(platform::EncodeInstanceMessage(big).substr(0, 4), std::string("\x02\x01\x00\x00", 4));
}

TEST_F(SingleInstanceTest, FirstCopyListensOnAPrivateSocketAndASecondGuardIsRefused) {
    ASSERT_TRUE(guard_->tryAcquire());
    EXPECT_TRUE(guard_->isPrimary());
    struct stat info {};
    ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SingleInstanceGuard second(lockPath(), socketPath());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_FALSE(second.isPrimary());

    guard_->release();
    EXPECT_NE(::access(socketPath().c_str(), F_OK), 0);  // the socket goes with the guard
    EXPECT_TRUE(second.tryAcquire());
}

// The lock alone already makes a second start the second copy; the socket comes with listen.
TEST_F(SingleInstanceTest, TheLockAloneRefusesASecondGuardAndListeningFollows) {
    SingleInstanceGuard unlocked(lockPath(), socketPath());
    EXPECT_FALSE(unlocked.listen());  // not without the lock
    ASSERT_TRUE(guard_->tryLock());
    EXPECT_TRUE(guard_->tryLock());  // held already
    EXPECT_FALSE(guard_->isPrimary());
    EXPECT_NE(::access(socketPath().c_str(), F_OK), 0);
    SingleInstanceGuard second(lockPath(), socketPath());
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.tryAcquire());

    ASSERT_TRUE(guard_->listen());
    EXPECT_TRUE(guard_->isPrimary());
    EXPECT_EQ(SendPumping(socketPath(), "show"), SingleInstanceClient::Result::Taken);
    EXPECT_EQ(received_, std::vector<std::string>{"show"}) << "the message over the socket that listen opened";
}

TEST_F(SingleInstanceTest, MessagesArriveWholeAndInOrder) {
    ASSERT_TRUE(guard_->tryAcquire());
    EXPECT_EQ(SendPumping(socketPath(), "show"), SingleInstanceClient::Result::Taken);
    EXPECT_EQ(SendPumping(socketPath(), "effect /home/u/My Effects/Hüte.pzf"), SingleInstanceClient::Result::Taken);
    EXPECT_EQ(SendPumping(socketPath(), "shutdown"), SingleInstanceClient::Result::Taken);
    EXPECT_EQ(received_, (std::vector<std::string>{"show", "effect /home/u/My Effects/Hüte.pzf", "shutdown"}));
    EXPECT_TRUE(rejected_.empty());
}

// The program listens before its window exists: what a second start sends meanwhile waits
// for the handler, even when the event loop runs before it is set.
TEST_F(SingleInstanceTest, MessagesBeforeTheHandlerWaitForIt) {
    guard_->setHandler(nullptr);
    ASSERT_TRUE(guard_->tryAcquire());
    // The refusal that follows the two messages on their connection comes after them.
    RawConnection raw(socketPath());
    ASSERT_TRUE(raw.connected());
    raw.write(platform::EncodeInstanceMessage("show") + platform::EncodeInstanceMessage("effect /x.pzf") + Header(5000));
    ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 1; })) << "the refusal after the two messages";
    EXPECT_TRUE(received_.empty());
    EXPECT_TRUE(raw.answers().empty()) << "answered once acted on, not while held";
    guard_->setHandler(Recorder());
    EXPECT_TRUE(received_.empty()) << "delivered from the event loop, not inside setHandler";
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 2; })) << "the held messages";
    EXPECT_EQ(received_, (std::vector<std::string>{"show", "effect /x.pzf"}));
    EXPECT_TRUE(PumpUntil([&] { return raw.answers() == std::vector<std::string>{"done", "done"}; }))
        << "the held messages' answers, after their connection was closed on the refusal";
}

// The sender learns what became of its message: taken once the handler acted on it, or the
// handler's refusal with its reason.
TEST_F(SingleInstanceTest, EachMessageIsAnsweredOnceTheHandlerActedOnIt) {
    ASSERT_TRUE(guard_->tryAcquire());
    guard_->setHandler([this](const std::string& message) {
        received_.push_back(message);
        return message == "show" ? std::string() : "no package at " + message.substr(7);
    });
    const SingleInstanceClient::Answer taken = AskPumping(socketPath(), "show");
    EXPECT_EQ(taken.result, SingleInstanceClient::Result::Taken);
    EXPECT_EQ(received_, std::vector<std::string>{"show"}) << "acted on before the answer";
    const SingleInstanceClient::Answer refused = AskPumping(socketPath(), "effect /nowhere/x.pzf");
    EXPECT_EQ(refused.result, SingleInstanceClient::Result::Refused);
    EXPECT_EQ(refused.reason, "no package at /nowhere/x.pzf");
}

// A first copy that accepts but never acts (stopped, or stuck): the bytes lie in the socket,
// yet the sender is not told they were taken, and is told so within its time-out.
TEST_F(SingleInstanceTest, AFirstCopyThatDoesNotActLeavesTheSenderUnanswered) {
    ASSERT_TRUE(guard_->tryAcquire());
    constexpr auto kWait = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const SingleInstanceClient::Answer answer = SingleInstanceClient(socketPath()).ask("show", kWait, kWait);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.result, SingleInstanceClient::Result::TimedOut);
    EXPECT_GE(spent, kWait - 10ms);
    EXPECT_LT(spent, testsupport::Scaled(2000ms));
}

namespace {
std::vector<std::string> g_logLines;
void CollectLog(int, const char* line) { g_logLines.emplace_back(line); }
}  // namespace

// 64 messages wait for a handler at most; the next is refused, logged and answered so, and the
// held ones are still answered once acted on.
TEST_F(SingleInstanceTest, AMessagePastTheHeldOnesIsRefusedLoggedAndAnswered) {
    guard_->setHandler(nullptr);
    ASSERT_TRUE(guard_->tryAcquire());
    g_logLines.clear();
    platform::SetLogSink(&CollectLog);
    RawConnection raw(socketPath());
    ASSERT_TRUE(raw.connected());
    std::string bytes;
    for (int i = 0; i < 65; ++i) bytes += platform::EncodeInstanceMessage("effect " + std::to_string(i));
    raw.write(bytes);
    const bool refused = PumpUntil([&] { return rejected_.size() == 1; });
    platform::SetLogSink(nullptr);
    ASSERT_TRUE(refused) << "the 65th message's refusal";
    const std::string refusal = "64 messages wait for the start already";
    EXPECT_EQ(raw.answers(), std::vector<std::string>{"refused " + refusal});
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find(refusal), std::string::npos) << g_logLines[0];

    guard_->setHandler(Recorder());
    ASSERT_TRUE(PumpUntil([&] { return raw.answers().size() == 65; })) << "the held messages' answers";
    ASSERT_EQ(received_.size(), 64u);
    EXPECT_EQ(received_.back(), "effect 63");
}

TEST_F(SingleInstanceTest, ClientsOnOtherThreads) {
    ASSERT_TRUE(guard_->tryAcquire());
    std::vector<std::thread> threads;
    std::atomic<int> sent{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            if (SingleInstanceClient(socketPath()).send("effect " + std::to_string(t)) ==
                SingleInstanceClient::Result::Taken)
                ++sent;
        });
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 8; }));
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(sent.load(), 8);
}

TEST_F(SingleInstanceTest, ClientRefusesWhatTheServerWouldRefuse) {
    SingleInstanceClient client(socketPath());
    EXPECT_EQ(client.send(""), SingleInstanceClient::Result::Invalid);
    EXPECT_EQ(client.send(std::string(4097, 'x')), SingleInstanceClient::Result::Invalid);
    EXPECT_EQ(client.send("bad \xC3\x28 text"), SingleInstanceClient::Result::Invalid);
    EXPECT_EQ(client.send("\xED\xA0\x80"), SingleInstanceClient::Result::Invalid);  // a surrogate
}

TEST_F(SingleInstanceTest, NoInstanceAfterTheTimeOut) {
    SingleInstanceClient client(socketPath());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.send("show", 200ms), SingleInstanceClient::Result::NoInstance);
    auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, 190ms);
    EXPECT_LT(spent, 2000ms);
}

TEST_F(SingleInstanceTest, LargestMessageAndSplitWritesOnOneConnection) {
    ASSERT_TRUE(guard_->tryAcquire());
    std::string largest = "effect " + std::string(4096 - 7, 'p');
    EXPECT_EQ(SendPumping(socketPath(), largest), SingleInstanceClient::Result::Taken);

    RawConnection raw(socketPath());
    ASSERT_TRUE(raw.connected());
    std::string two = platform::EncodeInstanceMessage("show") + platform::EncodeInstanceMessage("shutdown");
    raw.write(two.substr(0, 2));
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 1; }));
    raw.write(two.substr(2, 7));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    raw.write(two.substr(9));
    ASSERT_TRUE(PumpUntil([&] { return received_.size() == 3; }));
    EXPECT_EQ(received_[0], largest);
    EXPECT_EQ(received_[1], "show");
    EXPECT_EQ(received_[2], "shutdown");
    EXPECT_TRUE(rejected_.empty());
}

TEST_F(SingleInstanceTest, OversizedAndMalformedMessagesAreRefusedWithoutHarm) {
    ASSERT_TRUE(guard_->tryAcquire());
    guard_->setIdleTimeout(300ms);
    {
        RawConnection raw(socketPath());
        raw.write(Header(4097) + std::string(100, 'x'));
        ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 1; }));
    }
    {
        RawConnection raw(socketPath());
        raw.write(Header(0xFFFFFFFFu));
        ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 2; }));
    }
    {
        RawConnection raw(socketPath());
        raw.write(Header(0));
        ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 3; }));
    }
    {
        RawConnection raw(socketPath());
        raw.write(Header(3) + "\xFF\xFE\xFD");
        ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 4; }));
    }
    {
        RawConnection raw(socketPath());
        raw.write(Header(10) + "shut");  // cut off
        raw.close();
        ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 5; }));
    }
    {
        RawConnection raw(socketPath());
        raw.write(Header(10) + "shut");  // stalls
        ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 6; }));
    }
    {
        RawConnection raw(socketPath());
        raw.write("\x01\x00");  // not even a whole header
        raw.close();
        ASSERT_TRUE(PumpUntil([&] { return rejected_.size() == 7; }));
    }
    EXPECT_TRUE(received_.empty());
    // The server still serves.
    EXPECT_EQ(SendPumping(socketPath(), "show"), SingleInstanceClient::Result::Taken);
    EXPECT_EQ(received_, std::vector<std::string>{"show"});
}

TEST_F(SingleInstanceTest, HandlerMayReleaseTheGuard) {
    ASSERT_TRUE(guard_->tryAcquire());
    guard_->setHandler([this](const std::string& message) {
        received_.push_back(message);
        guard_->release();
        return std::string();
    });
    RawConnection raw(socketPath());
    raw.write(platform::EncodeInstanceMessage("shutdown") + platform::EncodeInstanceMessage("show"));
    ASSERT_TRUE(PumpUntil([&] { return !guard_->isPrimary(); }));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(received_, std::vector<std::string>{"shutdown"});
    EXPECT_EQ(raw.answers(), std::vector<std::string>{"done"}) << "answered after the guard went";
}

// ---- Across processes: a copy of this test program plays the first instance ----

// Not run by itself: started by the tests below in a child process.
TEST(SingleInstanceHelper, DISABLED_FirstInstance) {
    const char* out = std::getenv("PZ_HELPER_OUT");
    ASSERT_NE(out, nullptr);
    SingleInstanceGuard guard(std::getenv("PZ_HELPER_LOCK"), std::getenv("PZ_HELPER_SOCKET"));
    std::ofstream log(out, std::ios::app);
    if (!guard.tryAcquire()) {
        log << "refused\n";
        return;
    }
    QEventLoop loop;
    guard.setHandler([&](const std::string& message) {
        log << message << "\n" << std::flush;
        if (message == "shutdown") loop.quit();
        return std::string();
    });
    log << "ready\n" << std::flush;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

pid_t StartHelper(const TempFolder& folder, const std::string& out) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("PZ_HELPER_OUT", out.c_str(), 1);
        ::setenv("PZ_HELPER_LOCK", folder.file("Pelzora.lock").c_str(), 1);
        ::setenv("PZ_HELPER_SOCKET", folder.file("Pelzora.instance").c_str(), 1);
        ::execl("/proc/self/exe", "platform_ui_tests", "--gtest_also_run_disabled_tests",
                "--gtest_filter=SingleInstanceHelper.DISABLED_FirstInstance", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace

TEST(SingleInstanceProcesses, SecondCopyHandsOverAndFirstShutsDown) {
    TempFolder folder;
    std::string out = folder.file("helper.out");
    pid_t helper = StartHelper(folder, out);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ReadText(out).find("ready") != std::string::npos; }, 10s));

    SingleInstanceGuard second(folder.file("Pelzora.lock"), folder.file("Pelzora.instance"));
    EXPECT_FALSE(second.tryAcquire());
    SingleInstanceClient client(folder.file("Pelzora.instance"));
    EXPECT_EQ(client.send("effect /tmp/a b.pzf"), SingleInstanceClient::Result::Taken);
    EXPECT_EQ(client.send("shutdown"), SingleInstanceClient::Result::Taken);

    int status = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ::waitpid(helper, &status, WNOHANG) == helper; }, 10s));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadText(out), "ready\neffect /tmp/a b.pzf\nshutdown\n");
    EXPECT_TRUE(second.tryAcquire());  // the first copy is gone
}

TEST(SingleInstanceProcesses, LockOfACopyThatDiedIsTakenOver) {
    TempFolder folder;
    std::string out = folder.file("helper.out");
    pid_t helper = StartHelper(folder, out);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ReadText(out).find("ready") != std::string::npos; }, 10s));
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    // Lock file and socket are left behind.
    EXPECT_EQ(::access(folder.file("Pelzora.lock").c_str(), F_OK), 0);
    EXPECT_EQ(SingleInstanceClient(folder.file("Pelzora.instance")).send("show", 100ms),
              SingleInstanceClient::Result::NoInstance);

    SingleInstanceGuard guard(folder.file("Pelzora.lock"), folder.file("Pelzora.instance"));
    ASSERT_TRUE(guard.tryAcquire());
    std::vector<std::string> received;
    guard.setHandler([&](const std::string& message) {
        received.push_back(message);
        return std::string();
    });
    EXPECT_EQ(SendPumping(folder.file("Pelzora.instance"), "show"), SingleInstanceClient::Result::Taken);
    EXPECT_EQ(received.size(), 1u);
}
