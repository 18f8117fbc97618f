#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "app/AllocatorSettings.h"
#include "tests/common/TestSupport.h"

using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

// The anonymous memory the process holds resident, in bytes.
long long ResidentAnonymous() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::stoll(line.substr(8)) * 1024;
    return -1;
}

// A day of calls as the program lives it, in a process of its own from the settings on: each
// client's size makes the effects' images anew on the window's thread (as the effects engine
// does: seven colour pictures and six grey ones), with the small things that thread keeps
// made between them, and the frame pump's working pictures at that size on a thread of its
// own; when the client goes, the images are made again at the idle size and the free pages
// given back, as the model does. Gives how much more is resident after two rounds of ten
// sizes than before the first, or -1 when the allocator refused the settings.
long long ResidentGrowthOverCalls() {
    if (!AllocatorSettings::Apply()) return -1;
    const cv::Size idle(320, 240);
    const cv::Size clients[] = {{1280, 720}, {640, 480}, {1920, 1080}, {320, 240}, {1366, 768},
                                {352, 288},  {800, 600}, {1024, 576},  {480, 854}, {720, 720}};
    std::vector<cv::Mat> images(13);
    std::vector<std::unique_ptr<char[]>> kept;
    auto makeImages = [&](cv::Size size) {
        for (size_t i = 0; i < images.size(); ++i) {
            images[i].create(size, i < 7 ? CV_8UC3 : CV_8UC1);
            images[i].setTo(1);
            kept.push_back(std::make_unique<char[]>(200));
        }
    };
    makeImages(idle);
    const long long before = ResidentAnonymous();
    for (int round = 0; round < 2; ++round) {
        for (const cv::Size& size : clients) {
            makeImages(size);
            std::thread([size] {
                for (int frame = 0; frame < 3; ++frame) cv::Mat(size, CV_8UC3).setTo(2);
            }).join();
            makeImages(idle);
            AllocatorSettings::GiveBackFreePages();
        }
    }
    return ResidentAnonymous() - before;
}

// Runs the calls in a child (one thread at the fork, so the settings come before any other
// starts) and gives its result, or -2 when it did not end in time.
long long GrowthInChild() {
    int ends[2];
    if (::pipe(ends) != 0) return -2;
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
    long long growth = -2;
    if (!ended || ::read(ends[0], &growth, sizeof growth) != sizeof growth) growth = -2;
    ::close(ends[0]);
    return growth;
}

}  // namespace

// The pictures of every size a client chose go back once let go: after twenty calls at ten
// sizes the process holds less than one picture of the largest size more than before them.
TEST(AllocatorSettings, PicturesOfEachClientSizeGoBackOnceLetGo) {
    if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    const long long growth = GrowthInChild();
    ASSERT_NE(growth, -2) << "waited for the child making the calls to end";
    ASSERT_NE(growth, -1) << "the allocator refused the settings";
    EXPECT_LT(growth, 1920LL * 1080 * 3) << "bytes more resident after the calls";
}

