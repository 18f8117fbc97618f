// The heaps' free pages given back after calls at many client sizes, in a process of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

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
    const long long before = HeapPages::Resident();
    for (int round = 0; round < 2; ++round) {
        for (const Size& size : clients) {
            makeImages(size);
            std::thread([&] {
                for (int frame = 0; frame < 3; ++frame) picture(size, 3);
            }).join();
            makeImages(idle);
            HeapPages::GiveBackFree();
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
