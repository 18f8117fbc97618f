// The GUI thread drags, draws, resizes and sets values while a frame pump runs the overlays in
// the processor's stack for five seconds, as the program does. Every frame must come out at
// the stack's size and every overlay must end with what the GUI thread set last. Run under
// the sanitizers, this also catches a frame that reads what the GUI thread frees or moves, and
// lock-order deadlocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "app/Messages.h"
#include "effects/DateTimeEffect.h"
#include "effects/DrawEffect.h"
#include "effects/EffectSubCategory.h"
#include "effects/ObjectEffect.h"
#include "effects/TextEffect.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/overlays/OverlayTestSupport.h"

using namespace overlaytest;

namespace {

constexpr auto kRaceLength = std::chrono::seconds(5);
constexpr int kMinimumRounds = 60;

// The frame the pump draws, resized by the GUI thread with the stack lock held, as the
// processor does.
struct Output {
    std::mutex mutex;
    Frame frame{320, 240};
};

TEST(OverlayRaceTest, GuiThreadChangesEverythingWhileFramesRun) {
    testsupport::TempFolder folder;
    WritePicture(folder.file("object.png"), 120, 80, QColor(255, 0, 0, 128));
    { CObjectEffect maker(folder.file("object.png"), "Mine"); }
    TakeNewPackage(folder.file("object.pzf"));

    StackHost host;
    CEffectSubCategory* objects = host.library.AddSubCategory("Objects", "Mine", 1, "", 0);
    CEffectSubCategory* other = host.library.AddSubCategory("Effects", "Overlays", 0, "", 0);
    CObjectEffect object(objects, "Objects", "object", "", 0, folder.file("object.pzf"), 1);
    CTextEffect text(other, "Text", "text", "", 0);
    CDateTimeEffect clock(other, "Clock", "clock", "", 0);
    CDrawEffect drawing(other, "Drawing", "drawing", "", 0);
    ScratchProfile profile;
    text.LoadPersistentSettings(&profile);
    clock.LoadPersistentSettings(&profile);
    drawing.LoadPersistentSettings(&profile);
    text.SetText("Racing text\nover video");
    clock.SetClockType(1);
    drawing.EnableDrawing(1);

    CEffectStack& stack = *host.stack;
    stack.SetFrameSize(320, 240);
    for (CBaseVideoEffect* effect : std::initializer_list<CBaseVideoEffect*>{&object, &text, &clock, &drawing})
        ASSERT_GE(stack.InsertEffectToStack(effect, -1), 0);

    Output output;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> misfitFrames{0};  // frames whose size was not the stack's after the overlays
    int taken = 0;  // presses an overlay took
    std::thread pump([&] {
        while (!stop.load()) {
            stack.LockStack(1);
            output.frame.fill(50, 50, 50);
            stack.OverlaySelectedEffects(output.frame.view());
            int width = 0, height = 0;
            stack.GetFrameSize(&width, &height);
            if (output.frame.width() != width || output.frame.height() != height) misfitFrames.fetch_add(1);
            stack.LockStack(0);
            frames.fetch_add(1);
        }
    });

    // The race runs its full length and at least a few hundred rounds and frames, however slow
    // the build (a sanitised one is many times slower), within a bound.
    const auto start = std::chrono::steady_clock::now();
    const WindowHandle preview = host.window.handle();
    int round = 0;
    std::string lastText = "Racing text\nover video";
    auto raceGoesOn = [&] {
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent >= 12 * kRaceLength) return false;
        return spent < kRaceLength || round < kMinimumRounds || frames.load() < kMinimumRounds;
    };
    while (raceGoesOn()) {
        ++round;
        int width = 0, height = 0;
        stack.GetFrameSize(&width, &height);
        // In turn, each overlay is brought to the top and dragged (or draws) from a point of
        // its own.
        CBaseVideoEffect* const targets[] = {&object, &text, &clock, &drawing};
        CBaseVideoEffect* target = targets[round % 4];
        stack.SetEffectIndexInStack(stack.GetEffectIndex(target), stack.GetEffectCount() - 1);
        drawing.EnableDrawing(target == &drawing);
        FramePoint press{5 + round % 40, 5 + round % 30};
        if (target == &object) {
            const RectLTRB placed = object.GetPlacement();  // stored rows: the picture's top is height - bottom
            press = FramePoint{placed.left + 1, height - placed.bottom + 1};
        } else if (target == &text) {
            press = FramePoint{text.GetBox().left + 1, text.GetBox().top + 1};
        } else if (target == &clock) {
            press = FramePoint{clock.GetClockRect().left + 2, clock.GetClockRect().top + 2};
        }
        taken += stack.DispatchMouseMessage(preview, WM_LBUTTONDOWN, press, 0);
        for (int step = 0; step < 5; ++step) {
            const FramePoint move{(round * 13 + step * 31) % (width + 40) - 20, (round * 7 + step * 17) % (height + 40) - 20};
            stack.DispatchMouseMessage(preview, WM_MOUSEMOVE, move, 0);
        }
        stack.DispatchMouseMessage(preview, WM_LBUTTONUP, press, 0);

        const std::string shown = round % 10 == 0 ? "" : "Another text";
        text.SetTextColor(RGB(round % 255, 0, 0));
        text.SetTextTransparency(float(round % 10) / 10.0f);
        text.SetBackgroundTransparency(float(round % 7) / 7.0f);
        text.SetScrolling(round % 3 != 0, round % 2);
        if (round % 5 == 0) text.SetText(shown);
        clock.SetDateType(round % 5);
        clock.SetBackground(round % 9);
        drawing.SetToolType(round % 8 < 4 ? CDrawEffect::kBrush : round % 4);
        drawing.SetColor(RGB(0, round % 255, 0));
        lastText = round % 5 == 0 ? shown : lastText;
        if (round % 50 == 0) {
            // A resize, as the processor does it: the stack lock around the new frame.
            const int newWidth = width == 320 ? 352 : 320, newHeight = height == 240 ? 288 : 240;
            stack.LockStack(1);
            output.frame.resize(newWidth, newHeight);
            stack.SetFrameSize(newWidth, newHeight);
            stack.ResizeEffects(width, height, newWidth, newHeight);
            stack.LockStack(0);
        }
        if (round % 200 == 0) drawing.Stop();  // the drawing dropped while frames run
    }
    stop.store(true);
    pump.join();
    EXPECT_GE(frames.load(), kMinimumRounds);
    EXPECT_GE(round, kMinimumRounds);
    EXPECT_GT(taken, round / 2);
    EXPECT_EQ(misfitFrames.load(), 0);

    // Each overlay holds what the GUI thread set last.
    int scrollType = -1;
    EXPECT_EQ(text.GetTextColor(), RGB(round % 255, 0, 0));
    EXPECT_EQ(text.GetTextTransparency(), float(round % 10) / 10.0f);
    EXPECT_EQ(text.GetBackgroundTransparency(), float(round % 7) / 7.0f);
    EXPECT_EQ(text.GetScrolling(&scrollType), round % 3 != 0 ? 1 : 0);
    EXPECT_EQ(scrollType, round % 2);
    EXPECT_EQ(text.GetText(), lastText);
    EXPECT_EQ(clock.GetDateType(), round % 5);
    EXPECT_EQ(clock.GetBackground(), round % 9);
    EXPECT_EQ(drawing.GetToolType(), round % 8 < 4 ? CDrawEffect::kBrush : round % 4);
    EXPECT_EQ(drawing.GetColor(), RGB(0, round % 255, 0));
    int width = 0, height = 0;
    stack.GetFrameSize(&width, &height);
    EXPECT_EQ(output.frame.width(), width);
    EXPECT_EQ(output.frame.height(), height);
    for (int i = stack.GetEffectCount() - 1; i >= 0; --i) stack.DeleteEffectFromStack(i);
}

}  // namespace
