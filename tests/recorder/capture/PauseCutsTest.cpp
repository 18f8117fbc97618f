// Where pauses cut the sound: on the ticks' schedule (100 ms a tick here), one sample frame a
// millisecond, the first sample frame taken at the start.
#include <gtest/gtest.h>

#include <limits>

#include "recorder/capture/PauseCuts.h"

namespace {

constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
using Kind = PauseCuts::Step::Kind;

struct Expected {
    int64_t frame;
    Kind kind;
    int64_t until;
    uint32_t silence;
};

void ExpectSteps(PauseCuts& cuts, std::initializer_list<Expected> steps) {
    for (const Expected& e : steps) {
        const PauseCuts::Step step = cuts.Next(e.frame, 0, 1);
        EXPECT_EQ(step.kind, e.kind) << "from " << e.frame;
        if (step.kind != Kind::kHold) EXPECT_EQ(step.until, e.until) << "from " << e.frame;
        EXPECT_EQ(step.silence, e.silence) << "from " << e.frame;
    }
}

}  // namespace

TEST(PauseCutsTest, APauseCutsFromTheFirstTickLeftOutToTheFirstTickKeptAgain) {
    PauseCuts cuts;
    cuts.Reset(100, false);
    cuts.TickTaken(5);
    cuts.Pause();  // tick 6 (600 ms) is the first left out
    cuts.TickTaken(9);
    cuts.Resume();  // tick 10 (1000 ms) is the first kept again
    ExpectSteps(cuts, {{0, Kind::kWrite, 600, 0}, {600, Kind::kDrop, 1000, 0}, {1000, Kind::kWrite, kEnd, 0}});
    EXPECT_DOUBLE_EQ(cuts.FileMs(1500), 1000);  // less tick 1's time and the 400 ms cut
}

TEST(PauseCutsTest, WhilePausedTheSoundBeforeTheNextTickIsDroppedAndTheRestHeld) {
    PauseCuts cuts;
    cuts.Reset(100, false);
    cuts.TickTaken(5);
    cuts.Pause();
    cuts.TickTaken(7);
    cuts.AddSilence(30);  // a single frame
    ExpectSteps(cuts, {{600, Kind::kDrop, 800, 30}, {800, Kind::kHold, 0, 0}});
    cuts.AddSilence(20);
    cuts.TickTaken(8);
    ExpectSteps(cuts, {{800, Kind::kDrop, 900, 20}});
    cuts.End();  // the stop while paused: the rest is left out
    ExpectSteps(cuts, {{900, Kind::kDrop, kEnd, 0}});
}

TEST(PauseCutsTest, APauseWithoutATickKeepsItsSingleFramesSilence) {
    PauseCuts cuts;
    cuts.Reset(100, false);
    cuts.TickTaken(5);
    cuts.Pause();
    cuts.AddSilence(40);
    cuts.Resume();
    ExpectSteps(cuts, {{0, Kind::kWrite, 600, 0}, {600, Kind::kWrite, kEnd, 40}});
}

TEST(PauseCutsTest, AStartPausedLeavesOutAllBeforeTheFirstTickKept) {
    PauseCuts cuts;
    cuts.Reset(100, true);
    cuts.AddSilence(10);
    cuts.TickTaken(3);
    cuts.Resume();
    ExpectSteps(cuts, {{0, Kind::kDrop, 400, 10}, {400, Kind::kWrite, kEnd, 0}});
    EXPECT_DOUBLE_EQ(cuts.FileMs(400), 0);
    EXPECT_EQ(cuts.TakeAllSilence(), 0u);
}
