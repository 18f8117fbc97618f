// The capture loop's rules that need no screen: the timer's drift correction and chain, the
// pan clamps, which grabs read the screen, the drop rule's double count, the file names.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "recorder/capture/CaptureState.h"
#include "recorder/capture/CaptureTimer.h"
#include "recorder/capture/OutputNaming.h"
#include "tests/common/TestSupport.h"

TEST(CaptureTimerTest, DriftCorrectionAtTenFramesPerSecond) {
    struct Case {
        int late, delay;
    } cases[] = {{12, 90}, {6, 90}, {5, 100}, {0, 100}, {-5, 100}, {-8, 108}, {-40, 140}};
    for (const Case& c : cases) EXPECT_EQ(NextTimerDelay(c.late, 100), c.delay) << "late " << c.late;
}

// A clock that runs only as the sleeps ask it to.
class SteppingClock : public CaptureClock {
public:
    int64_t NowMs() override { return now_; }
    bool SleepUntil(int64_t deadline, const std::atomic<bool>& cancel) override {
        if (cancel) return false;
        if (deadline > now_) now_ = deadline;
        return true;
    }

private:
    std::atomic<int64_t> now_{1000};
};

TEST(CaptureTimerTest, ChainRunsWhileTicksRearmAndEndsWhenOneDoesNot) {
    SteppingClock clock;
    CaptureTimer timer(clock);
    std::atomic<int> ticks{0};
    std::atomic<int64_t> lastTick{0};
    std::atomic<bool> done{false};
    timer.Start(100, [&] {
        lastTick = clock.NowMs();
        if (++ticks < 5) timer.Arm(100);
        else done = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return done.load(); }, std::chrono::seconds(5))) << "the fifth tick";
    timer.Kill();
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(lastTick, 1500);
}

TEST(CaptureTimerTest, KillFromTheTickEndsTheChain) {
    SteppingClock clock;
    CaptureTimer timer(clock);
    std::atomic<int> ticks{0};
    timer.Start(10, [&] {
        ++ticks;
        timer.Arm(10);
        timer.Kill();  // as the drop rule does from the timer thread
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ticks > 0; }, std::chrono::seconds(5))) << "the first tick";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a wrongful second tick to show
    timer.Kill();
    EXPECT_EQ(ticks, 1);
}

TEST(CaptureStateTest, PanClampsToTheVirtualScreen) {
    // Virtual screen 0..1280; an area 320 wide.
    EXPECT_EQ(PanAxis(100, 320, 50, 0, 1280), 150);
    EXPECT_EQ(PanAxis(10, 320, -50, 0, 1280), 0);            // flush with the left edge
    EXPECT_EQ(PanAxis(900, 320, 100, 0, 1280), 1280 - 320 - 1);  // one pixel short of the right edge
    EXPECT_EQ(PanAxis(959, 320, 0, 0, 1280), 959);
    EXPECT_EQ(PanAxis(960, 320, 0, 0, 1280), 959);
    EXPECT_EQ(PanAxis(-100, 320, 10, -1280, 1280), -90);     // a monitor left of the primary
}

TEST(CaptureStateTest, EveryThirdGrabReadsTheScreenWithCursFrame3) {
    std::set<int> reads;
    for (int grab = 0; grab < 10; ++grab)
        if (GrabReadsScreen(grab, 3)) reads.insert(grab);
    EXPECT_EQ(reads, (std::set<int>{0, 3, 6, 9}));
    EXPECT_TRUE(GrabReadsScreen(7, 1));
}

TEST(CaptureStateTest, DropCountsTwiceAndStopsOnlyBeforeTheFirstFrame) {
    CaptureState stalled;  // stalled from the start: the first drop stops
    EXPECT_TRUE(stalled.CountDrop());
    EXPECT_EQ(stalled.framesWritten, 1);
    EXPECT_EQ(stalled.framesDropped, 1);
    EXPECT_EQ(stalled.pendingDrops, 0) << "a drop that stops the recording is not queued";

    // Lagging: each drop is queued for the writer and counted twice at once, however far
    // behind the writer is, so drops alone never pass half of the count once a frame is
    // taken.
    CaptureState lagging;
    lagging.CountWritten();
    for (int drop = 0; drop < 50; ++drop) EXPECT_FALSE(lagging.CountDrop()) << drop;
    EXPECT_EQ(lagging.framesWritten, 101);
    EXPECT_EQ(lagging.framesDropped, 50);
    EXPECT_EQ(lagging.pendingDrops, 50);
    // A missed tick counts and queues the same, without the rule: nothing taken yet or not.
    CaptureState missed;
    for (int tick = 0; tick < 3; ++tick) missed.CountMissedTick();
    EXPECT_EQ(missed.framesWritten, 6);
    EXPECT_EQ(missed.framesDropped, 3);
    EXPECT_EQ(missed.pendingDrops, 3);
    // Once the forced stop has marked the count, a frame taken meanwhile does not unmark it.
    lagging.framesWritten = -10;
    lagging.CountWritten();
    EXPECT_EQ(lagging.framesWritten, -10);
}

TEST(OutputNamingTest, AviAppendedUnlessTheEndHoldsIt) {
    EXPECT_EQ(OutputFileName(""), "capture.avi");
    EXPECT_EQ(OutputFileName("movie"), "movie.avi");
    EXPECT_EQ(OutputFileName("MOVIE.AVI"), "MOVIE.AVI");
    EXPECT_EQ(OutputFileName("a.b"), "a.b.avi");
    EXPECT_EQ(OutputFileName("x.avi1"), "x.avi1");  // ".avi" within the last five characters
}

TEST(OutputNamingTest, NextNumberedName) {
    std::set<std::string> existing;
    auto exists = [&](const std::string& name) { return existing.count(name) != 0; };
    EXPECT_EQ(NextNumberedFileName("/v/clip.avi", exists), "/v/clip0001.avi");
    existing = {"/v/clip0001.avi"};
    EXPECT_EQ(NextNumberedFileName("/v/clip.avi", exists), "/v/clip0002.avi");
    EXPECT_EQ(NextNumberedFileName("/v/clip0005.avi", exists), "/v/clip0005.avi");
    existing = {"/v/clip0005.avi"};
    EXPECT_EQ(NextNumberedFileName("/v/clip0005.avi", exists), "/v/clip0006.avi");
    EXPECT_EQ(NextNumberedFileName("/v/clip9500.avi", exists), "/v/clip9500_0001.avi");
    EXPECT_EQ(NextNumberedFileName("/v.d/clip", exists), "/v.d/clip0001");  // a dot in a folder is no extension
    EXPECT_EQ(NextNumberedFileName("/v/clip0000.avi", exists), "/v/clip0001.avi");
    // Every number taken: the last one is used.
    auto all = [](const std::string&) { return true; };
    EXPECT_EQ(NextNumberedFileName("/v/clip8000.avi", all), "/v/clip9999.avi");
}
