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
        if (step.kind != Kind::kHold) {
            EXPECT_EQ(step.until, e.until) << "from " << e.frame;
        }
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
    cuts.End(850);  // the stop while paused: the rest is left out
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

// The take's sound at the stop: its time from the start less what pauses left out (the ticks
// they left out; none before tick 1), and the single frames' silence; a pause open at the stop
// ends the take where it began.
TEST(PauseCutsTest, TheSoundToTheStopLeavesOutThePausesAndKeepsTheSingleFrames) {
    struct Case {
        const char* what;
        bool startPaused;
        std::initializer_list<int> pauses;  // ticks taken before each pause and each resume, in turn
        uint32_t silence;                   // of a single frame in the last pause
        double stopMs;
        int64_t frames;
    } cases[] = {
        {"no pause", false, {}, 0, 1250, 1250},
        {"a pause resumed", false, {5, 9}, 0, 1500, 1100},
        {"paused at the stop, a single frame in it", false, {5}, 50, 900, 650},
        {"stopped before the pause's first tick", false, {5}, 0, 550, 550},
        {"stopped before tick 1", false, {}, 0, 50, 50},
        {"started paused, never resumed, a single frame", true, {}, 10, 900, 10},
        {"started paused, resumed at tick 4", true, {3}, 0, 1000, 700},
    };
    for (const Case& c : cases) {
        PauseCuts cuts;
        cuts.Reset(100, c.startPaused);
        bool paused = c.startPaused;
        for (const int tick : c.pauses) {
            cuts.TickTaken(tick);
            if (paused) cuts.Resume();
            else cuts.Pause();
            paused = !paused;
        }
        if (paused) cuts.AddSilence(c.silence);
        cuts.End(c.stopMs);
        EXPECT_EQ(cuts.FramesToTheEnd(1), c.frames) << c.what;
    }
}

TEST(PauseCutsTest, TheStopLeavesOutTheSoundTakenFromItOn) {
    PauseCuts cuts;
    cuts.Reset(100, false);
    cuts.TickTaken(3);
    cuts.Pause();
    cuts.TickTaken(5);
    cuts.Resume();
    cuts.End(850);
    ExpectSteps(cuts, {{0, Kind::kWrite, 400, 0}, {400, Kind::kDrop, 600, 0}, {600, Kind::kWrite, 850, 0},
                       {850, Kind::kDrop, kEnd, 0}});
}
