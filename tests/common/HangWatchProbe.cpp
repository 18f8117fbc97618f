// A program whose only test never ends, watched with a limit of one second: the hang watch's
// test runs it and reads how a stuck test is reported.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/common/HangWatch.h"

namespace {

[[gnu::noinline]] void WaitForANoticeThatNeverComes() {
    std::mutex mutex;
    std::condition_variable notice;
    std::unique_lock lock(mutex);
    notice.wait(lock, [] { return false; });
}

TEST(Probe, NeverEnds) {
    std::jthread helper([] { WaitForANoticeThatNeverComes(); });
    WaitForANoticeThatNeverComes();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::HangWatch::Install(std::chrono::seconds(1));
    return RUN_ALL_TESTS();
}
