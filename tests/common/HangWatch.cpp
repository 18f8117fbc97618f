#include "tests/common/HangWatch.h"

#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include "tests/common/TestSupport.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaxFrames = 64;
constexpr std::chrono::milliseconds kAnswerTime{2000};

// What the signal handler fills in: one thread's return addresses. One thread is asked at a
// time, so one record serves them all.
struct StackRecord {
    void* frames[kMaxFrames];
    int count = 0;
    std::atomic<bool> taken{false};
};
StackRecord g_record;

int StackSignal() { return SIGRTMIN + 7; }

void OnStackSignal(int) {
    g_record.count = backtrace(g_record.frames, kMaxFrames);
    g_record.taken.store(true, std::memory_order_release);
}

std::vector<pid_t> ThreadIds() {
    std::vector<pid_t> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        closedir(tasks);
    }
    return ids;
}

std::string ThreadName(pid_t id) {
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

void PrintStack(void* const* frames, int count) {
    backward::TraceResolver resolver;
    resolver.load_addresses(frames, count);
    // The first frames are the handler's and the signal's own.
    for (int i = 0; i < count; ++i) {
        const backward::ResolvedTrace trace = resolver.resolve(backward::ResolvedTrace(backward::Trace(frames[i], i)));
        std::fprintf(stderr, "  #%-2d %p %s", i, frames[i],
                     trace.object_function.empty() ? "??" : trace.object_function.c_str());
        if (!trace.source.filename.empty())
            std::fprintf(stderr, " at %s:%u", trace.source.filename.c_str(), trace.source.line);
        std::fprintf(stderr, "\n");
    }
}

void PrintEveryStack() {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    for (pid_t id : ThreadIds()) {
        if (id == self) continue;
        std::fprintf(stderr, "Thread %d (%s):\n", id, ThreadName(id).c_str());
        g_record.taken.store(false);
        if (syscall(SYS_tgkill, getpid(), id, StackSignal()) != 0) continue;
        if (WaitUntil([] { return g_record.taken.load(std::memory_order_acquire); }, kAnswerTime,
                      std::chrono::milliseconds(1)))
            PrintStack(g_record.frames, g_record.count);
        else
            std::fprintf(stderr, "  (no answer)\n");
    }
}

class Watch : public testing::EmptyTestEventListener {
public:
    explicit Watch(std::chrono::seconds limit) : limit_(limit) {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }

    void OnTestStart(const testing::TestInfo& test) override {
        std::lock_guard lock(mutex_);
        current_ = std::string(test.test_suite_name()) + "." + test.name();
        started_ = Clock::now();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard lock(mutex_);
        started_.reset();
    }

private:
    void Run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            wake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
            if (!started_ || Clock::now() - *started_ < limit_) continue;
            std::fprintf(stderr, "\n%s has run for more than %lld s: stuck. Stacks of every thread:\n",
                         current_.c_str(), static_cast<long long>(limit_.count()));
            PrintEveryStack();
            std::fflush(stderr);
            _exit(1);
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::string current_;
    std::optional<Clock::time_point> started_;
    std::jthread thread_;  // last: it ends before the members it reads
};

}  // namespace

void HangWatch::Install() {
    Install(std::chrono::ceil<std::chrono::seconds>(Scaled(kDefaultLimit)));
}

void HangWatch::Install(std::chrono::seconds limit) {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The first backtrace loads the unwinder; done here, the handler's call only walks.
    void* warmUp[1];
    backtrace(warmUp, 1);
    struct sigaction action {};
    action.sa_handler = &OnStackSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(StackSignal(), &action, nullptr);
    // gtest owns and deletes its listeners.
    testing::UnitTest::GetInstance()->listeners().Append(new Watch(limit));
}

}  // namespace testsupport
