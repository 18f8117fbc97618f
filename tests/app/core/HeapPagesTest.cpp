// The heaps' free pages given back after calls at many client sizes, in a process of its own,
// and the thread that gives them back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/HeapGiveBack.h"
#include "app/HeapPages.h"
#include "platform/AddressSanitizer.h"
#include "tests/common/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// A day of calls as the program lives it: each client's size makes the effects' images anew
// on one thread (seven colour pictures and six grey ones, as the effects engine does), with
// the small things that thread keeps made between them, and the frame pump's working pictures
// at that size on a thread of its own; when the client goes, the images are made again at the
// idle size and the free pages given back, as the model does. Gives how many bytes more are
// resident after two rounds of ten sizes than before the first.
long long ResidentGrowthOverCalls() {
    using Size = std::pair<size_t, size_t>;
    auto picture = [](Size size, size_t channels) {  // every page touched, as a drawn picture's
        return std::vector<unsigned char>(size.first * size.second * channels, 1);
    };
    const Size idle(320, 240);
    const Size clients[] = {{1280, 720}, {640, 480}, {1920, 1080}, {320, 240}, {1366, 768},
                            {352, 288},  {800, 600}, {1024, 576},  {480, 854}, {720, 720}};
    std::vector<std::vector<unsigned char>> images(13);
    std::vector<std::unique_ptr<char[]>> kept;
    auto makeImages = [&](Size size) {
        for (size_t i = 0; i < images.size(); ++i) {
            images[i] = picture(size, i < 7 ? 3 : 1);
            kept.push_back(std::make_unique<char[]>(200));
        }
    };
    makeImages(idle);
    HeapGiveBack giveBack(0ms);
    if (!giveBack.Init()) return -1;
    const long long before = HeapPages::Resident();
    for (int round = 0; round < 2; ++round) {
        for (const Size& size : clients) {
            makeImages(size);
            std::thread([&] {
                for (int frame = 0; frame < 3; ++frame) picture(size, 3);
            }).join();
            makeImages(idle);
            const int done = giveBack.Done();
            giveBack.Schedule();
            if (!testsupport::WaitUntil([&] { return giveBack.Done() > done; }, testsupport::Scaled(10s))) return -1;
        }
    }
    return HeapPages::Resident() - before;
}

// Runs the calls in a child (one thread at the fork) and gives its result, or -1 when it did
// not end in time.
long long GrowthInChild() {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const long long growth = ResidentGrowthOverCalls();
        const bool written = ::write(ends[1], &growth, sizeof growth) == sizeof growth;
        _exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    int status = 0;
    const bool ended = testsupport::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                              testsupport::Scaled(60s), 20ms);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    long long growth = -1;
    if (!ended || ::read(ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(ends[0]);
    return growth;
}

}  // namespace

// The pictures of every size a client chose go back once let go, whichever thread made them:
// after twenty calls at ten sizes the process holds less than two pictures of the largest size
// more than before them (the pages at the end of the pump's heap, up to one such picture, stay
// until that heap's end outgrows glibc's trim threshold). Kept, they came to over three.
TEST(HeapPages, PicturesOfEachClientSizeGoBackOnceLetGo) {
    if (platform::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    const long long growth = GrowthInChild();
    ASSERT_NE(growth, -1) << "waited for the child making the calls to end";
    EXPECT_LT(growth, 2 * 1920LL * 1080 * 3) << "bytes more resident after the calls";
}

namespace {

// A give-back that waits at a gate until the test opens it, counting its starts.
class GatedWork {
public:
    HeapGiveBack::Work Work() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_; });
        };
    }
    bool WaitStarted(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, testsupport::Scaled(5s), [&] { return started_ >= count; });
    }
    int Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool open_ = false;
};

}  // namespace

// Requests while one give-back waits for its time make that one; requests while one runs
// make one more after it, not one each.
TEST(HeapGiveBack, RequestsAreCoalescedIntoOneGiveBackEach) {
    auto gate = std::make_shared<GatedWork>();
    HeapGiveBack giveBack(50ms, gate->Work());
    ASSERT_TRUE(giveBack.Init());
    for (int i = 0; i < 5; ++i) giveBack.Schedule();
    ASSERT_TRUE(gate->WaitStarted(1)) << "waited for the first give-back";
    for (int i = 0; i < 5; ++i) giveBack.Schedule();
    gate->Open();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return giveBack.Done() == 2; }, testsupport::Scaled(5s)))
        << "waited for the give-back asked for while the first ran";
    EXPECT_EQ(gate->Started(), 2);
    EXPECT_TRUE(giveBack.Destroy());
}

// The end waits for a give-back that runs, but not for ever: one that has not ended in the
// time given is let go, and it ends later by itself without touching what is gone.
TEST(HeapGiveBack, DestroyWaitsForARunningGiveBackUpToItsTimeOut) {
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "ends within the wait" : "outlasts the wait");
        auto gate = std::make_shared<GatedWork>();
        std::atomic<bool> ended{false};
        auto giveBack = std::make_unique<HeapGiveBack>(0ms, [gate, &ended, work = gate->Work()] {
            work();
            ended = true;
        });
        ASSERT_TRUE(giveBack->Init());
        giveBack->Schedule();
        ASSERT_TRUE(gate->WaitStarted(1)) << "waited for the give-back to start";
        std::thread opener;
        if (opens) opener = std::thread([&] {
            // Most likely after the end has begun to wait; opened earlier, the end has less to wait for.
            std::this_thread::sleep_for(100ms);
            gate->Open();
        });
        const std::chrono::milliseconds wait = opens ? testsupport::Scaled(5s) : 200ms;
        const auto started = std::chrono::steady_clock::now();
        const bool waited = giveBack->Destroy(wait);
        const auto took = std::chrono::steady_clock::now() - started;
        if (opener.joinable()) opener.join();
        EXPECT_EQ(waited, opens);
        EXPECT_EQ(ended.load(), opens) << "Destroy returned before the give-back it waited for ended";
        EXPECT_LT(took, wait + testsupport::Scaled(2s)) << "the end's wait is bounded";
        giveBack.reset();
        if (!opens) {
            gate->Open();
            EXPECT_TRUE(testsupport::WaitUntil([&] { return ended.load(); }, testsupport::Scaled(5s)))
                << "waited for the give-back that was let go";
        }
    }
}
