#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "StackTestSupport.h"
#include "app/Frame.h"
#include "app/Messages.h"
#include "pipeline/EffectStack.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace std::chrono_literals;

class EffectStackTest : public ::testing::Test {
protected:
    TestEffect* Make(const std::string& name, int zOrder, const std::string& group = "Group") {
        TestEffect* effect = host.AddEffect(group, name, zOrder);
        effect->probe.log = &log;
        return effect;
    }
    static std::vector<CBaseVideoEffect*> Held(CEffectStack& of) {
        std::vector<CBaseVideoEffect*> held;
        for (int i = 0; i < of.GetEffectCount(); ++i) held.push_back(of.GetEffect(i));
        return held;
    }
    std::vector<CBaseVideoEffect*> Held() { return Held(stack); }
    using Selection = std::vector<std::pair<CBaseVideoEffect*, CBaseVideoEffect*>>;

    std::recursive_mutex ownerLock;
    FakeStackHost host;
    CEffectStack stack{ownerLock, host};
    CallLog log;
};

TEST_F(EffectStackTest, NewStackIsEmptyWithDefaultSizes) {
    int width = -1, height = -1;
    stack.GetFrameSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    stack.GetVideoWindowSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(stack.GetEffectCount(), 0);
    EXPECT_EQ(stack.GetEffect(0), nullptr);
    EXPECT_EQ(stack.GetEffect(-1), nullptr);
    EXPECT_EQ(stack.GetEffectIndex(nullptr), -1);
}

TEST_F(EffectStackTest, SetVideoWindowSizeRefusesEmptySizes) {
    struct Case {
        int width, height, result, storedWidth, storedHeight;
    } cases[] = {{640, 480, 1, 640, 480}, {0, 100, 0, 640, 480}, {100, 0, 0, 640, 480},
                 {-5, 100, 0, 640, 480},  {1, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(stack.SetVideoWindowSize(c.width, c.height), c.result) << c.width << "x" << c.height;
        int width = 0, height = 0;
        stack.GetVideoWindowSize(&width, &height);
        EXPECT_EQ(width, c.storedWidth);
        EXPECT_EQ(height, c.storedHeight);
    }
}

TEST_F(EffectStackTest, InsertionSortsByZOrderAndStartsWithTheFrameSize) {
    stack.SetFrameSize(64, 48);
    TestEffect* z2 = Make("z2", 2);
    TestEffect* z0 = Make("z0", 0);
    TestEffect* z3 = Make("z3", 3);
    TestEffect* z1 = Make("z1", 1);
    EXPECT_EQ(stack.InsertEffectToStack(z2, -1), 0);
    EXPECT_EQ(stack.InsertEffectToStack(z0, -1), 0);
    EXPECT_EQ(stack.InsertEffectToStack(z3, -1), 2);
    EXPECT_EQ(stack.InsertEffectToStack(z1, -1), 1);
    EXPECT_EQ(Held(), (std::vector<CBaseVideoEffect*>{z0, z1, z2, z3}));

    // Within its run an effect goes where it is asked, clamped to the run's ends.
    TestEffect* before = Make("before", 2);
    TestEffect* after = Make("after", 2);
    EXPECT_EQ(stack.InsertEffectToStack(before, 0), 2);
    EXPECT_EQ(stack.InsertEffectToStack(after, 99), 4);
    EXPECT_EQ(Held(), (std::vector<CBaseVideoEffect*>{z0, z1, before, z2, after, z3}));

    EXPECT_EQ(z2->probe.frameSizes, (std::vector<std::vector<int>>{{0, 0, 64, 48}}));
    EXPECT_EQ(log[0], "z2:SetFrameSize");
    EXPECT_EQ(log[1], "z2:Start");
}

TEST_F(EffectStackTest, RefusedEffectsAreNotHeld) {
    struct Case {
        const char* what;
        int frameSizeResult, startResult, starts;
    } cases[] = {{"frame size refused", 0, 1, 0}, {"start refused", 1, 0, 1}};
    for (const Case& c : cases) {
        TestEffect* effect = Make(c.what, 2);
        effect->probe.frameSizeResult = c.frameSizeResult;
        effect->probe.startResult = c.startResult;
        EXPECT_EQ(stack.InsertEffectToStack(effect, -1), -1) << c.what;
        EXPECT_EQ(effect->probe.starts, c.starts) << c.what;
        EXPECT_EQ(stack.GetEffectIndex(effect), -1) << c.what;
    }
    EXPECT_EQ(stack.InsertEffectToStack(nullptr, -1), 0);
    EXPECT_EQ(stack.GetEffectCount(), 0);
}

TEST_F(EffectStackTest, AnEffectIsHeldOnce) {
    TestEffect* first = Make("first", 2);
    TestEffect* second = Make("second", 2);
    stack.InsertEffectToStack(first, -1);
    stack.InsertEffectToStack(second, -1);
    EXPECT_EQ(stack.InsertEffectToStack(first, -1), 0);
    EXPECT_EQ(stack.GetEffectCount(), 2);
    EXPECT_EQ(first->probe.starts, 1);
}

TEST_F(EffectStackTest, GetOrderRangeFindsRunsAndTheirNeighbours) {
    bool foundInEmpty = true;
    int first = 0, last = 0;
    foundInEmpty = stack.GetOrderRange(2, &first, &last);
    EXPECT_FALSE(foundInEmpty);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);

    for (int z : {0, 2, 2, 3}) stack.InsertEffectToStack(Make("z" + std::to_string(z), z), -1);
    struct Case {
        int zOrder;
        bool found;
        int first, last;
    } cases[] = {{-1, false, -1, -1}, {0, true, 0, 0}, {1, false, 0, 0},
                 {2, true, 1, 2},     {3, true, 3, 3}, {4, false, 3, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(stack.GetOrderRange(c.zOrder, &first, &last), c.found) << "z-order " << c.zOrder;
        EXPECT_EQ(first, c.first) << "z-order " << c.zOrder;
        EXPECT_EQ(last, c.last) << "z-order " << c.zOrder;
    }
}

TEST_F(EffectStackTest, MovingKeepsAnEffectInsideItsRun) {
    TestEffect* a = Make("a", 0);
    TestEffect* b = Make("b", 2);
    TestEffect* c = Make("c", 2);
    TestEffect* d = Make("d", 2);
    TestEffect* e = Make("e", 3);
    using Order = std::vector<CBaseVideoEffect*>;
    struct Case {
        int oldIndex, newIndex, result;
        Order order;
    } cases[] = {
        {1, 3, 3, {a, c, d, b, e}},   // to the end of its run
        {3, 1, 1, {a, d, b, c, e}},   // to the front of its run
        {1, 0, 1, {a, b, c, d, e}},   // into a lower run: the nearest end of its own
        {2, 4, 3, {a, b, d, c, e}},   // into a higher run
        {1, -5, 3, {a, c, d, b, e}},  // outside the list: the end, then its run's end
        {1, 99, 3, {a, c, d, b, e}},
        {2, 2, 2, {a, b, c, d, e}},  // nothing to do
        {5, 1, -1, {a, b, c, d, e}},
        {-1, 1, -1, {a, b, c, d, e}},
    };
    for (const Case& k : cases) {
        CEffectStack moved(ownerLock, host);
        for (TestEffect* effect : {a, b, c, d, e}) moved.InsertEffectToStack(effect, -1);
        EXPECT_EQ(moved.SetEffectIndexInStack(k.oldIndex, k.newIndex), k.result) << k.oldIndex << " -> " << k.newIndex;
        EXPECT_EQ(Held(moved), k.order) << k.oldIndex << " -> " << k.newIndex;
    }
}

TEST_F(EffectStackTest, DeleteStopsTheEffectAndRefusesPositionsOutside) {
    TestEffect* a = Make("a", 2);
    TestEffect* b = Make("b", 2);
    stack.InsertEffectToStack(a, -1);
    stack.InsertEffectToStack(b, -1);
    EXPECT_EQ(stack.DeleteEffectFromStack(-1), 0);
    EXPECT_EQ(stack.DeleteEffectFromStack(2), 0);
    EXPECT_EQ(stack.DeleteEffectFromStack(0), 1);
    EXPECT_EQ(a->probe.stops, 1);
    EXPECT_EQ(b->probe.stops, 0);
    EXPECT_EQ(Held(), std::vector<CBaseVideoEffect*>{b});
}

TEST_F(EffectStackTest, SelectionFollowsTheGroupLimit) {
    constexpr int kNoLimit = -2;  // the group gets no limit in the catalogue
    struct Case {
        const char* what;
        int limit;
        int heldBefore;            // effects of the group held before, "held0" ...
        const char* heldGroup;     // their group
        HResult result;
        std::vector<int> heldAfter;  // indexes into the held effects; -1 is the new one
        int removed;                 // index of the one replaced, -1 none
    } cases[] = {
        {"limit 1 replaces the last one held", 1, 1, "G", kOk, {-1}, 0},
        {"limit 3 with room", 3, 1, "G", kOk, {0, -1}, -1},
        {"limit 3 full", 3, 3, "G", kFalse, {0, 1, 2}, -1},
        {"no limit admits nothing", kNoLimit, 0, "G", kFalse, {}, -1},
        {"limit 0 admits nothing", 0, 0, "G", kFalse, {}, -1},
        {"groups compare case-sensitively", 1, 1, "g", kOk, {0, -1}, -1},
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string group = "G" + std::to_string(round++);
        if (c.limit != kNoLimit) host.library.SetGroupLimit(group, c.limit);
        const std::string heldGroup = c.heldGroup == std::string("G") ? group : "g" + group.substr(1);
        CEffectStack selecting(ownerLock, host);
        std::vector<TestEffect*> held;
        for (int i = 0; i < c.heldBefore; ++i) {
            held.push_back(Make(group + "held" + std::to_string(i), 2, heldGroup));
            selecting.InsertEffectToStack(held.back(), -1);
        }
        TestEffect* chosen = Make(group + "chosen", 2, group);
        host.selected.clear();

        EXPECT_EQ(selecting.SelectEffect(chosen, 1), c.result) << c.what;
        std::vector<CBaseVideoEffect*> expected;
        for (int index : c.heldAfter) expected.push_back(index < 0 ? chosen : held[size_t(index)]);
        EXPECT_EQ(Held(selecting), expected) << c.what;
        CBaseVideoEffect* removed = c.removed < 0 ? nullptr : held[size_t(c.removed)];
        const Selection told = c.result == kOk ? Selection{{chosen, removed}} : Selection{};
        EXPECT_EQ(host.selected, told) << c.what;
        if (removed) {
            EXPECT_EQ(held[size_t(c.removed)]->probe.stops, 1) << c.what;
        }
        EXPECT_EQ(chosen->probe.starts, c.result == kOk ? 1 : 0) << c.what;
    }
}

TEST_F(EffectStackTest, ChoosingAHeldEffectAgainChangesNothingUnderARoomyLimit) {
    host.library.SetGroupLimit("G", 3);
    TestEffect* effect = Make("e", 2, "G");
    ASSERT_EQ(stack.SelectEffect(effect, 1), kOk);
    EXPECT_EQ(stack.SelectEffect(effect, 1), kFalse);
    EXPECT_EQ(stack.GetEffectCount(), 1);
    EXPECT_EQ(effect->probe.starts, 1);
}

TEST_F(EffectStackTest, DeselectingRemovesAndTells) {
    host.library.SetGroupLimit("G", 2);
    TestEffect* effect = Make("e", 2, "G");
    TestEffect* stranger = Make("stranger", 2, "G");
    ASSERT_EQ(stack.SelectEffect(effect, 1), kOk);
    host.selected.clear();

    EXPECT_EQ(stack.SelectEffect(stranger, 0), kFalse);
    EXPECT_TRUE(host.selected.empty());
    EXPECT_EQ(stack.SelectEffect(effect, 0), kOk);
    EXPECT_EQ(host.selected, (Selection{{nullptr, effect}}));
    EXPECT_EQ(effect->probe.stops, 1);
    EXPECT_EQ(stack.GetEffectCount(), 0);
    EXPECT_EQ(stack.SelectEffect(nullptr, 0), kFail);
    EXPECT_EQ(stack.SelectEffect(nullptr, 1), kFail);
}

// The old effect is gone even though its replacement failed: the main window hears of the
// removal, so its marks do not show the old effect as still selected.
TEST_F(EffectStackTest, AFailedReplacementLeavesTheOldEffectRemovedAndTells) {
    host.library.SetGroupLimit("G", 1);
    TestEffect* old = Make("old", 2, "G");
    TestEffect* broken = Make("broken", 2, "G");
    broken->probe.startResult = 0;
    ASSERT_EQ(stack.SelectEffect(old, 1), kOk);
    host.selected.clear();

    EXPECT_EQ(stack.SelectEffect(broken, 1), kFail);
    EXPECT_EQ(stack.GetEffectCount(), 0);
    EXPECT_EQ(old->probe.stops, 1);
    EXPECT_EQ(host.selected, (Selection{{nullptr, old}}));
}

TEST_F(EffectStackTest, NothingIsSentWithoutAMainWindowOrCatalogue) {
    host.library.SetGroupLimit("G", 1);
    TestEffect* effect = Make("e", 2, "G");
    host.CloseMainWindow();
    EXPECT_EQ(stack.SelectEffect(effect, 1), kOk);
    EXPECT_EQ(stack.SelectEffect(effect, 0), kOk);
    EXPECT_TRUE(host.selected.empty());

    host.withLibrary = false;  // without a catalogue no group has a limit
    EXPECT_EQ(stack.SelectEffect(effect, 1), kFalse);
}

TEST_F(EffectStackTest, TheMainWindowHearsWithTheStackUnlocked) {
    host.library.SetGroupLimit("G", 1);
    TestEffect* effect = Make("e", 2, "G");
    bool pumpCouldRun = false;
    std::future<int> pump;
    host.onSelected = [&] {
        // The frame pump takes the stack lock; it must not wait for the window's handler.
        pump = std::async(std::launch::async, [&] { return stack.OverlaySelectedEffects(FrameView()); });
        pumpCouldRun = pump.wait_for(10s) == std::future_status::ready;
    };
    ASSERT_EQ(stack.SelectEffect(effect, 1), kOk);
    EXPECT_TRUE(pumpCouldRun);
    pump.wait();
}

TEST_F(EffectStackTest, OverlayRunsEveryEffectLowestZOrderFirst) {
    TestEffect* z3 = Make("z3", 3);
    TestEffect* z1 = Make("z1", 1);
    TestEffect* z2 = Make("z2", 2);
    for (TestEffect* effect : {z3, z1, z2}) stack.InsertEffectToStack(effect, -1);
    log.clear();
    Frame frame(4, 2);
    EXPECT_EQ(stack.OverlaySelectedEffects(frame.view()), 1);
    EXPECT_EQ(log, (CallLog{"z1:ProcessFrame", "z2:ProcessFrame", "z3:ProcessFrame"}));
    EXPECT_EQ(frame.data()[0], 123);  // ((0·10 + 1)·10 + 2)·10 + 3: each saw the one before
}

TEST_F(EffectStackTest, ResizeTellsEveryEffectAndKeepsTheStackSize) {
    stack.SetFrameSize(64, 48);
    TestEffect* refusing = Make("refusing", 2);
    TestEffect* other = Make("other", 2);
    stack.InsertEffectToStack(refusing, -1);
    stack.InsertEffectToStack(other, -1);
    refusing->probe.frameSizeResult = 0;

    EXPECT_EQ(stack.ResizeEffects(64, 48, 128, 96), 1);
    for (TestEffect* effect : {refusing, other})
        EXPECT_EQ(effect->probe.frameSizes.back(), (std::vector<int>{64, 48, 128, 96})) << effect->GetName();
    int width = 0, height = 0;
    stack.GetFrameSize(&width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
}

class MouseTest : public EffectStackTest {
protected:
    void SetUp() override {
        lower = Make("lower", 2);
        upper = Make("upper", 2);
        stack.InsertEffectToStack(lower, -1);
        stack.InsertEffectToStack(upper, -1);
        log.clear();
    }
    int Dispatch(MessageId message) { return stack.DispatchMouseMessage(kPreview, message, {5, 7}, 0); }
    static std::string Got(const char* effect, MessageId message) {
        return std::string(effect) + ":Mouse " + std::to_string(message) + " 5,7";
    }

    static constexpr WindowHandle kPreview = 77;
    TestEffect* lower = nullptr;
    TestEffect* upper = nullptr;
};

TEST_F(MouseTest, WithoutCaptureEveryEffectIsOfferedFromTheTop) {
    EXPECT_EQ(Dispatch(WM_MOUSEMOVE), 0);
    EXPECT_EQ(log, (CallLog{Got("upper", WM_MOUSEMOVE), Got("lower", WM_MOUSEMOVE)}));
    EXPECT_TRUE(host.captures.empty());
}

TEST_F(MouseTest, CaptureRoutesFirstToTheCapturingEffectUntilItIsDone) {
    upper->probe.mouseAnswers = {kMouseCapture, 0, 0, kMouseDone};
    EXPECT_EQ(Dispatch(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(log, CallLog{Got("upper", WM_LBUTTONDOWN)});
    EXPECT_EQ(host.captures, std::vector<std::string>{"capture 77"});

    // Not done: it gets the message first, then again in its turn with the others.
    log.clear();
    EXPECT_EQ(Dispatch(WM_MOUSEMOVE), 0);
    EXPECT_EQ(log, (CallLog{Got("upper", WM_MOUSEMOVE), Got("upper", WM_MOUSEMOVE), Got("lower", WM_MOUSEMOVE)}));

    // Done: the capture ends and nobody else hears of that message.
    log.clear();
    EXPECT_EQ(Dispatch(WM_LBUTTONUP), 0);
    EXPECT_EQ(log, CallLog{Got("upper", WM_LBUTTONUP)});
    EXPECT_EQ(host.captures, (std::vector<std::string>{"capture 77", "release"}));

    log.clear();
    Dispatch(WM_MOUSEMOVE);
    EXPECT_EQ(log, (CallLog{Got("upper", WM_MOUSEMOVE), Got("lower", WM_MOUSEMOVE)}));
}

TEST_F(MouseTest, ALowerEffectCapturesWhenTheUpperOneLetsItPass) {
    lower->probe.mouseAnswers = {kMouseCapture};
    EXPECT_EQ(Dispatch(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(log, (CallLog{Got("upper", WM_LBUTTONDOWN), Got("lower", WM_LBUTTONDOWN)}));
    log.clear();
    lower->probe.mouseAnswers = {kMouseDone};
    EXPECT_EQ(Dispatch(WM_LBUTTONUP), 0);
    EXPECT_EQ(log, CallLog{Got("lower", WM_LBUTTONUP)});
}

TEST_F(MouseTest, ACapturingEffectTakenOutOfTheStackLetsTheMouseGo) {
    upper->probe.mouseAnswers = {kMouseCapture};
    ASSERT_EQ(Dispatch(WM_LBUTTONDOWN), 1);
    ASSERT_EQ(stack.DeleteEffectFromStack(stack.GetEffectIndex(upper)), 1);
    log.clear();
    EXPECT_EQ(Dispatch(WM_MOUSEMOVE), 0);
    EXPECT_EQ(log, CallLog{Got("lower", WM_MOUSEMOVE)});
    EXPECT_EQ(host.captures, (std::vector<std::string>{"capture 77", "release"}));
}

TEST_F(EffectStackTest, TheFramePumpRunsWhileTheSelectionChanges) {
    host.library.SetGroupLimit("G", 2);
    host.library.SetGroupLimit("Solo", 1);
    std::vector<TestEffect*> effects;
    for (int i = 0; i < 3; ++i) effects.push_back(host.AddEffect(i == 2 ? "Solo" : "G", "e" + std::to_string(i), 1 + i));
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread pump([&] {
        Frame frame(16, 8);
        while (!stop.load()) {
            stack.OverlaySelectedEffects(frame.view());
            frames.fetch_add(1);
        }
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frames.load() > 0; }, 10s));
    for (int round = 0; round < 300; ++round) {
        TestEffect* effect = effects[size_t(round % 3)];
        stack.SelectEffect(effect, stack.GetEffectIndex(effect) < 0 ? 1 : 0);
        stack.SetEffectIndexInStack(0, stack.GetEffectCount());
    }
    const int seen = frames.load();
    testsupport::WaitUntil([&] { return frames.load() > seen; }, 10s);
    stop = true;
    pump.join();
    for (TestEffect* effect : effects)
        EXPECT_EQ(effect->probe.starts - effect->probe.stops, stack.GetEffectIndex(effect) >= 0 ? 1 : 0);
}

}  // namespace
