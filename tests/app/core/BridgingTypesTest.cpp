// The small types every part builds on: the 15-bit generator, the wrapping tick, frames and
// the lock-guarded state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/Frame.h"
#include "app/Guarded.h"
#include "platform/Rand.h"
#include "app/Tick.h"

namespace {

TEST(Rand, ClassicSequenceWithinFifteenBits) {
    Rand generator(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int value : expected) EXPECT_EQ(generator(), value);
    generator.seed(1);
    EXPECT_EQ(generator.next(), 16838);  // reseeding starts the sequence again
    for (int i = 0; i < 100000; ++i) {
        int value = generator();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, Rand::kMax);
    }
}

TEST(Tick, ComparisonsSurviveTheWrap) {
    struct Case {
        uint32_t earlier, later, elapsed;
    } cases[] = {{100, 350, 250}, {0xFFFFFFF0u, 0x10u, 0x20u}, {0xFFFFFFFFu, 0u, 1u}, {7, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.earlier << " -> " << c.later);
        EXPECT_EQ(TickElapsed(c.earlier, c.later), c.elapsed);
        EXPECT_EQ(TickBefore(c.earlier, c.later), c.elapsed != 0);
        EXPECT_FALSE(TickBefore(c.later, c.earlier));
    }
    uint32_t first = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(TickElapsed(first, TickCount()), 20u);  // monotonic milliseconds
}

TEST(Frame, RowsArePaddedToFourBytesAndTheMatrixSharesThePixels) {
    struct Case {
        int width, stride;
    } cases[] = {{1, 4}, {4, 12}, {5, 16}, {6, 20}, {320, 960}};
    for (const Case& c : cases) EXPECT_EQ(FrameStride(c.width), c.stride) << c.width;

    Frame frame(5, 3);
    ASSERT_EQ(frame.byteSize(), 16u * 3u);
    frame.fill(1, 2, 3);
    frame.view().pixel(4, 0)[2] = 200;  // the last pixel of the bottom row
    cv::Mat mat = frame.mat();
    EXPECT_EQ(mat.step, 16u);
    EXPECT_EQ(mat.data, frame.data());
    EXPECT_EQ(mat.at<cv::Vec3b>(0, 4)[2], 200);
    EXPECT_EQ(frame.data()[15], 0);  // padding stays untouched by fill
    Frame copy = frame.clone();
    EXPECT_NE(copy.data(), frame.data());
    EXPECT_EQ(copy.view().pixel(4, 0)[2], 200);
}

TEST(Guarded, EveryAccessHoldsTheLock) {
    Guarded<std::vector<int>> shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 10000; ++i) shared.lock()->push_back(t);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared.lock()->size(), 40000u);
}

}  // namespace
