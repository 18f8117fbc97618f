#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ipc/SharedEvent.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/SharedMutex.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/ipc/ChildProcess.h"

using namespace std::chrono_literals;
using platform::SharedEvent;
using platform::SharedMemory;
using platform::SharedMutex;
using testsupport::ChildProcess;
using testsupport::PipeSignal;

namespace {

// Each test uses names of its own and removes them afterwards.
class SharedObjectsTest : public testing::Test {
protected:
    std::string Name(const std::string& what) {
        std::string name = "PzIpcTest" + std::to_string(getpid()) + "_" + what;
        names_.push_back(name);
        return name;
    }
    void TearDown() override {
        for (const std::string& name : names_) SharedMemory::Remove(name);
    }

private:
    std::vector<std::string> names_;
};

TEST_F(SharedObjectsTest, ObjectIsPrivateToTheUserAndKeepsItsContentsAfterClose) {
    const std::string name = Name("memory");
    EXPECT_EQ(SharedMemory::ObjectName(name), "/" + name + "." + std::to_string(geteuid()));
    {
        SharedMemory memory;
        ASSERT_TRUE(memory.Open(name, 4096)) << memory.error();
        EXPECT_TRUE(memory.createdNew());
        std::strcpy(static_cast<char*>(memory.data()), "kept");
    }
    struct stat info{};
    ASSERT_EQ(stat(("/dev/shm" + SharedMemory::ObjectName(name)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    SharedMemory again;
    ASSERT_TRUE(again.Open(name, 4096));
    EXPECT_FALSE(again.createdNew());
    EXPECT_STREQ(static_cast<const char*>(again.data()), "kept");
}

TEST_F(SharedObjectsTest, RefusesAnObjectOthersMayOpenOrOneTooSmall) {
    const std::string name = Name("open");
    {
        SharedMemory memory;
        ASSERT_TRUE(memory.Open(name, 4096));
    }
    SharedMemory tooBig;
    EXPECT_FALSE(tooBig.Open(name, 8192));
    {
        // A later build that keeps more behind the same start grows the object when it asks to.
        SharedMemory small;
        ASSERT_TRUE(small.Open(name, 4096));
        std::strcpy(static_cast<char*>(small.data()), "start");
        SharedMemory grown;
        ASSERT_TRUE(grown.Open(name, 8192, {}, platform::IpcScope::User, platform::Smaller::Grow)) << grown.error();
        EXPECT_STREQ(static_cast<const char*>(grown.data()), "start");
        EXPECT_EQ(static_cast<const char*>(grown.data())[8191], 0);
        EXPECT_STREQ(static_cast<const char*>(small.data()), "start") << "the smaller mapping still reads";
    }
    ASSERT_EQ(chmod(("/dev/shm" + SharedMemory::ObjectName(name)).c_str(), 0644), 0);
    SharedMemory opened;
    EXPECT_FALSE(opened.Open(name, 4096));
    EXPECT_FALSE(opened.error().empty());
}

TEST_F(SharedObjectsTest, EventsWakeWaitersInOtherProcesses) {
    struct Case {
        SharedEvent::Reset reset;
        bool setAfterWait;  // the second wait still sees the event
    };
    for (Case c : {Case{SharedEvent::Reset::Manual, true}, Case{SharedEvent::Reset::Auto, false}}) {
        const std::string name = Name(c.reset == SharedEvent::Reset::Manual ? "manual" : "auto");
        SharedEvent event;
        ASSERT_TRUE(event.Open(name, c.reset));
        EXPECT_FALSE(event.wait(20ms));
        PipeSignal ready;
        ChildProcess child([&] {
            SharedEvent theirs;
            if (!theirs.Open(name, SharedEvent::Reset::Manual)) return 2;  // the creator's kind wins
            ready.notify();
            if (!theirs.wait(5s)) return 3;
            return theirs.wait(0ms) == c.setAfterWait ? 0 : 4;
        });
        ASSERT_TRUE(ready.wait(5s));
        std::this_thread::sleep_for(50ms);
        event.set();
        EXPECT_EQ(child.Wait(5s), 0);
        EXPECT_EQ(event.isSet(), c.setAfterWait);
        event.reset();
        EXPECT_FALSE(event.isSet());
    }
}

TEST_F(SharedObjectsTest, AutoResetEventWakesOneWaiter) {
    const std::string name = Name("one");
    SharedEvent event;
    ASSERT_TRUE(event.Open(name, SharedEvent::Reset::Auto));
    std::atomic<int> woken{0};
    // Waits far longer than the test needs: a stalled test thread must not let both time out.
    std::thread first([&] { woken += event.wait(20s); });
    std::thread second([&] { woken += event.wait(20s); });
    std::this_thread::sleep_for(50ms);
    event.set();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return woken.load() >= 1; }, 20s));
    std::this_thread::sleep_for(200ms);  // time for a wrongly released second waiter to show
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(event.isSet());
    event.set();  // each set releases one waiter
    first.join();
    second.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST_F(SharedObjectsTest, MutexIsRecursiveExcludesOtherProcessesAndTimesOut) {
    const std::string name = Name("mutex");
    SharedMutex mutex;
    ASSERT_TRUE(mutex.Open(name, sizeof(int)));
    ASSERT_EQ(mutex.lock(100ms), SharedMutex::LockResult::Locked);
    ASSERT_EQ(mutex.lock(100ms), SharedMutex::LockResult::Locked);  // recursive
    *static_cast<int*>(mutex.userData()) = 42;

    PipeSignal tried;
    ChildProcess child([&] {
        SharedMutex theirs;
        if (!theirs.Open(name, sizeof(int))) return 2;
        if (theirs.lock(50ms) != SharedMutex::LockResult::TimedOut) return 3;
        tried.notify();
        if (theirs.lock(5s) != SharedMutex::LockResult::Locked) return 4;
        int seen = *static_cast<int*>(theirs.userData());
        theirs.unlock();
        return seen == 43 ? 0 : 5;
    });
    ASSERT_TRUE(tried.wait(5s));
    *static_cast<int*>(mutex.userData()) = 43;
    mutex.unlock();
    mutex.unlock();
    EXPECT_EQ(child.Wait(5s), 0);
}

TEST_F(SharedObjectsTest, MutexOfAKilledHolderIsRecovered) {
    const std::string name = Name("killed");
    SharedMutex mutex;
    ASSERT_TRUE(mutex.Open(name));
    PipeSignal holding;
    ChildProcess child([&] {
        SharedMutex theirs;
        if (!theirs.Open(name) || theirs.lock(1s) != SharedMutex::LockResult::Locked) return 2;
        holding.notify();
        pause();
        return 0;
    });
    ASSERT_TRUE(holding.wait(5s));
    EXPECT_EQ(mutex.lock(50ms), SharedMutex::LockResult::TimedOut);
    child.Kill();
    EXPECT_EQ(mutex.lock(1s), SharedMutex::LockResult::Recovered);
    mutex.unlock();
    EXPECT_EQ(mutex.lock(100ms), SharedMutex::LockResult::Locked);
    mutex.unlock();
}

}  // namespace
