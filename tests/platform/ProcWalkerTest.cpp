#include "platform/ProcWalker.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/common/TestSupport.h"

using platform::ProcWalker;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool Contains(const std::vector<pid_t>& list, pid_t item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// A child that runs `sleep` with a file open on descriptor 7, until it is killed.
class SleepingChild {
public:
    explicit SleepingChild(const std::string& openFile) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(openFile.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 7) < 0) _exit(2);
            ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(3);
        }
    }
    ~SleepingChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

}  // namespace

TEST(ProcWalker, ThisProcess) {
    ProcWalker walker;
    pid_t self = ::getpid();
    EXPECT_TRUE(walker.exists(self));
    auto ids = walker.processIds();
    EXPECT_TRUE(Contains(ids, self));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(walker.parentPid(self), ::getppid());
    EXPECT_EQ(walker.executableName(self), "platform_tests");
    EXPECT_EQ(walker.executablePath(self), Canonical("/proc/self/exe"));

    TempFolder folder;
    std::string path = folder.file("open me.txt");
    WriteFile(path, "x");
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto files = walker.openFiles(self);
    ASSERT_TRUE(files);
    EXPECT_TRUE(Contains(*files, Canonical(path)));
    EXPECT_TRUE(Contains(walker.processesWithOpenFile(path), self));
    ::close(fd);
    EXPECT_FALSE(Contains(walker.processesWithOpenFile(path), self));

    auto mapped = walker.mappedFiles(self);
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(Contains(*mapped, walker.executablePath(self)));
    bool hasLibc = std::any_of(mapped->begin(), mapped->end(),
                               [](const std::string& file) { return file.find("/libc.so") != std::string::npos; });
    EXPECT_TRUE(hasLibc);
    std::set<std::string> unique(mapped->begin(), mapped->end());
    EXPECT_EQ(unique.size(), mapped->size());
}

TEST(ProcWalker, AChild) {
    TempFolder folder;
    std::string path = folder.file("held.dat");
    WriteFile(path, "held");
    SleepingChild child(path);
    ProcWalker walker;
    // Wait until the child runs `sleep` (after exec) with the file open.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return walker.executableName(child.pid()) == "sleep"; },
                                       std::chrono::seconds(5)));
    EXPECT_EQ(walker.parentPid(child.pid()), ::getpid());
    auto files = walker.openFiles(child.pid());
    ASSERT_TRUE(files);
    EXPECT_TRUE(Contains(*files, Canonical(path)));
    EXPECT_EQ(walker.processesWithOpenFile(path), std::vector<pid_t>{child.pid()});

    std::string sleepPath = walker.executablePath(child.pid());
    EXPECT_EQ(std::filesystem::path(sleepPath).filename(), "sleep");
    EXPECT_TRUE(Contains(walker.processesMapping(sleepPath), child.pid()));
    EXPECT_FALSE(Contains(walker.processesMapping(sleepPath), ::getpid()));
}

TEST(ProcWalker, GoneProcess) {
    ProcWalker walker;
    pid_t pid = ::fork();
    if (pid == 0) _exit(0);
    ::waitpid(pid, nullptr, 0);
    EXPECT_FALSE(walker.exists(pid));
    EXPECT_FALSE(walker.openFiles(pid));
    EXPECT_FALSE(walker.mappedFiles(pid));
    EXPECT_FALSE(walker.parentPid(pid));
    EXPECT_EQ(walker.executableName(pid), "");
}

// A process has ended once it is gone, and already while it is a zombie its parent has not
// reaped: its id still answers kill(pid, 0), but it holds nothing any more.
TEST(ProcWalker, AProcessHasEndedOnceItIsAZombie) {
    ProcWalker walker;
    EXPECT_FALSE(walker.hasEnded(::getpid()));
    pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        _exit(0);
    }
    EXPECT_FALSE(walker.hasEnded(pid));
    ::kill(pid, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // left unreaped
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_TRUE(walker.hasEnded(pid));
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(walker.hasEnded(pid));
}

TEST(ProcWalker, FakeTree) {
    TempFolder root;
    std::filesystem::create_directories(root.file("42/fd"));
    std::filesystem::create_directories(root.file("self"));
    std::filesystem::create_directories(root.file("7"));
    WriteFile(root.file("42/stat"), "42 (my (odd) name) S 17 42 42 0 -1\n");
    WriteFile(root.file("42/cmdline"), std::string("/opt/app/bin/worker\0--flag\0", 27));
    WriteFile(root.file("42/comm"), "worker\n");
    WriteFile(root.file("42/maps"),
              "55d0-55d1 r--p 00000000 08:01 1234   /opt/app/bin/worker\n"
              "55d1-55d2 r-xp 00001000 08:01 1234   /opt/app/bin/worker\n"
              "7f00-7f01 rw-p 00000000 00:00 0 \n"
              "7f01-7f02 r--p 00000000 08:01 99     /usr/lib/lib with space.so\n"
              "7f02-7f03 r--p 00000000 08:01 98     /tmp/old.so (deleted)\n"
              "7ffd-7ffe rw-p 00000000 00:00 0      [stack]\n"
              "garbage\n");
    std::filesystem::create_symlink("/dev/null", root.file("42/fd/10"));
    std::filesystem::create_symlink("socket:[99]", root.file("42/fd/2"));
    WriteFile(root.file("7/comm"), "kthreadd\n");

    ProcWalker walker(root.path());
    EXPECT_EQ(walker.processIds(), (std::vector<pid_t>{7, 42}));
    EXPECT_EQ(walker.parentPid(42), 17);
    EXPECT_FALSE(walker.hasEnded(42));
    EXPECT_EQ(walker.executableName(42), "worker");  // from the command line: no exe link
    EXPECT_EQ(walker.executableName(7), "kthreadd");  // from the short name
    EXPECT_EQ(walker.openFiles(42), (std::vector<std::string>{"socket:[99]", "/dev/null"}));
    EXPECT_EQ(walker.mappedFiles(42),
              (std::vector<std::string>{"/opt/app/bin/worker", "/usr/lib/lib with space.so", "/tmp/old.so (deleted)"}));
    EXPECT_EQ(walker.processesWithOpenFile("/dev/null"), std::vector<pid_t>{42});
    EXPECT_FALSE(walker.openFiles(7));
}
