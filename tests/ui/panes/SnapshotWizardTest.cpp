#include "ui/dialogs/CSnapshotDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QPushButton>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "effects/BackgroundEffect.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/main/ShellFixture.h"

namespace {

// A background that counts its starts and stops and the frames it is given while stopped.
class CountingBackground : public CBaseVideoEffect {
public:
    CountingBackground() : CBaseVideoEffect(nullptr, "Backgrounds", "Counting", "", 0, kBuiltInEffect, 0, kZOrderBackground) {}
    int LoadPersistentSettings(CXmlProfile*) override { return 1; }
    int SavePersistentSettings(CXmlProfile*) override { return 1; }
    int Start() override {
        ++starts;
        running = true;
        return 1;
    }
    int Stop() override {
        running = false;
        ++stops;
        return 1;
    }
    int ProcessFrame(const FrameView&) override {
        ++frames;
        if (!running) ++framesWhileStopped;
        return 1;
    }
    std::atomic<int> starts{0}, stops{0}, frames{0}, framesWhileStopped{0};
    std::atomic<bool> running{false};
};

// The grey of a frame's pixel, (0, 0) at the top left.
int GreyAt(const Frame& frame, int x, int y) {
    const uint8_t* bgr = const_cast<Frame&>(frame).view().pixel(x, frame.height() - 1 - y);
    return (bgr[0] + bgr[1] + bgr[2]) / 3;
}

struct SnapshotWizardTest : shelltest::ShellFixture {
    // The window shown with the test camera on air, its bars in the output: light at the top,
    // dark at the bottom.
    void StartOnTestCam() {
        StartShell(CMainDlg::kSourcesTab);
        Click("Test Cam");
        window_->show();
        CVideoProcessor& processor = *real_->GetVideoProcessor();
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                ProcessEvents();
                const std::unique_ptr<Frame> frame = processor.TakeSnapshot(0, std::chrono::milliseconds(200));
                return frame && GreyAt(*frame, 5, 5) > 150 && GreyAt(*frame, 5, frame->height() - 6) < 100;
            },
            std::chrono::seconds(30)))
            << "the test camera's bars in the output";
    }
    void TearDown() override {
        CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0);
        ShellFixture::TearDown();
    }
};

TEST_F(SnapshotWizardTest, CountsDownTakesAtTheFourthTickAndAcceptsAnUprightFrame) {
    ASSERT_NO_FATAL_FAILURE(StartOnTestCam());
    CSnapshotDlg wizard(real_->GetVideoProcessor(), window_.get());
    wizard.UseManualTicks();
    EXPECT_FALSE(wizard.AcceptButton().isEnabled());
    wizard.OnTakeSnapshot();
    std::vector<int> shown{wizard.Countdown()};
    for (int tick = 0; tick < 3; ++tick) {
        wizard.Tick();
        shown.push_back(wizard.Countdown());
        EXPECT_EQ(wizard.TakenFrame(), nullptr);
    }
    EXPECT_EQ(shown, std::vector<int>({3, 2, 1, 0}));
    wizard.Tick();
    ASSERT_NE(wizard.TakenFrame(), nullptr);
    EXPECT_TRUE(wizard.AcceptButton().isEnabled());
    // The test camera's bars: light at the top, dark at the bottom, also in the preview.
    const QImage& preview = wizard.Preview();
    ASSERT_EQ(preview.size(), QSize(318, 238));
    EXPECT_GT(qGray(preview.pixel(5, 5)), 150);
    EXPECT_LT(qGray(preview.pixel(5, 232)), 100);
    wizard.OnAccept();
    EXPECT_EQ(wizard.result(), 1);
    EXPECT_TRUE(CBackgroundEffect::HasBackgroundSnapshot());
}

TEST_F(SnapshotWizardTest, NoFrameKeepsTheWizardOpenAndAnotherSizeEndsItWithZero) {
    ASSERT_NO_FATAL_FAILURE(StartOnTestCam());
    BoxAnswerer boxes;
    {
        CSnapshotDlg noPump(nullptr, window_.get());  // no frame comes within the bound
        noPump.UseManualTicks();
        noPump.OnTakeSnapshot();
        for (int tick = 0; tick < 4; ++tick) noPump.Tick();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.front().contains("could not take a snapshot"));
        EXPECT_FALSE(noPump.AcceptButton().isEnabled());
        EXPECT_FALSE(noPump.IsCounting());
    }
    CSnapshotDlg wizard(real_->GetVideoProcessor(), window_.get());
    wizard.UseManualTicks();
    wizard.OnTakeSnapshot();
    for (int tick = 0; tick < 4; ++tick) wizard.Tick();
    ASSERT_NE(wizard.TakenFrame(), nullptr);
    const int takenWidth = wizard.TakenFrame()->width();
    const int otherWidth = takenWidth == 640 ? 320 : 640;
    real_->SetForcedFrameSize(otherWidth, takenWidth == 640 ? 240 : 480);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            ProcessEvents();
            return real_->GetVideoProcessor()->GetFrameSize().width == otherWidth;
        },
        std::chrono::seconds(30)))
        << "the output at the other size";
    wizard.OnAccept();
    EXPECT_EQ(wizard.result(), 0);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts.back().contains("output size changed"));
    EXPECT_FALSE(CBackgroundEffect::HasBackgroundSnapshot());
}

TEST_F(SnapshotWizardTest, AcceptRestartsEachBackgroundOnceWhileFramesRun) {
    ASSERT_NO_FATAL_FAILURE(StartOnTestCam());
    CVideoProcessor& processor = *real_->GetVideoProcessor();
    CountingBackground first, second;
    struct TakeOut {
        CVideoProcessor& processor;
        std::vector<CBaseVideoEffect*> effects;
        ~TakeOut() {
            for (CBaseVideoEffect* effect : effects)
                if (const int index = processor.GetEffectIndex(effect); index >= 0) processor.DeleteEffectFromStack(index);
        }
    } takeOut{processor, {&first, &second}};
    ASSERT_GE(processor.InsertEffectToStack(&first, -1), 0);
    ASSERT_GE(processor.InsertEffectToStack(&second, -1), 0);
    CSnapshotDlg wizard(&processor, window_.get());
    wizard.UseManualTicks();
    wizard.OnTakeSnapshot();
    for (int tick = 0; tick < 4; ++tick) wizard.Tick();
    ASSERT_NE(wizard.TakenFrame(), nullptr);
    // A pump of its own beside the program's, as fast as it can go.
    std::atomic<bool> pumping{true};
    std::thread pump([&] {
        const OutputSize size = processor.GetFrameSize();
        Frame frame(size.width, size.height);
        while (pumping) processor.OverlaySelectedEffects(frame.view());
    });
    const auto framesGo = [&](std::atomic<int>& frames) {
        const int before = frames;
        return testsupport::WaitUntil([&] { return frames > before; }, std::chrono::seconds(30));
    };
    EXPECT_TRUE(framesGo(first.frames)) << "frames before the accept";
    wizard.OnAccept();
    EXPECT_TRUE(framesGo(first.frames) && framesGo(second.frames)) << "frames after the accept";
    pumping = false;
    pump.join();
    EXPECT_EQ(wizard.result(), 1);
    for (CountingBackground* effect : {&first, &second}) {
        EXPECT_EQ(effect->starts, 2) << "the insert's start and the restart";
        EXPECT_EQ(effect->stops, 1);
        EXPECT_EQ(effect->framesWhileStopped, 0);
    }
}

// A take that fails after one that worked leaves nothing to accept: not the older scene.
TEST_F(SnapshotWizardTest, AFailedTakeClearsTheFrameBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(StartOnTestCam());
    BoxAnswerer boxes;
    CSnapshotDlg wizard(real_->GetVideoProcessor(), window_.get());
    wizard.UseManualTicks();
    auto take = [&] {
        wizard.OnTakeSnapshot();
        for (int tick = 0; tick < 4; ++tick) wizard.Tick();
    };
    take();
    ASSERT_NE(wizard.TakenFrame(), nullptr);
    real_->Active(false);  // no frame comes within the bound
    take();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(wizard.TakenFrame(), nullptr);
    EXPECT_TRUE(wizard.Preview().isNull());
    EXPECT_FALSE(wizard.AcceptButton().isEnabled());
}

// A click on a background that needs a new snapshot, with an older one stored: only Accept
// puts the background into the output; every other way out of the wizard leaves it out.
TEST_F(SnapshotWizardTest, OnlyAcceptPutsTheClickedBackgroundIntoTheOutput) {
    ASSERT_NO_FATAL_FAILURE(StartOnTestCam());
    CVideoProcessor& processor = *real_->GetVideoProcessor();
    std::unique_ptr<Frame> older = processor.TakeSnapshot(0, std::chrono::seconds(5));
    ASSERT_TRUE(older);
    CountingBackground background;
    const struct {
        const char* way;
        std::function<void(CSnapshotDlg&)> leave;
        int result;
    } cases[] = {
        {"Cancel", [](CSnapshotDlg& w) { w.CancelButton().click(); }, 0},
        {"Escape", [](CSnapshotDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 0},
        {"close box", [](CSnapshotDlg& w) { w.close(); }, 0},
        {"Escape after a take",
         [](CSnapshotDlg& w) {
             w.OnTakeSnapshot();
             for (int tick = 0; tick < 4; ++tick) w.Tick();
             QTest::keyClick(&w, Qt::Key_Escape);
         },
         0},
        {"Accept",
         [](CSnapshotDlg& w) {
             w.OnTakeSnapshot();
             for (int tick = 0; tick < 4; ++tick) w.Tick();
             w.AcceptButton().click();
         },
         1},
    };
    for (const auto& c : cases) {
        const int width = older->width(), height = older->height();
        CBackgroundEffect::SetBackgroundSnapshot(older->clone(), width, height);
        dialogs_.leaveWizard = c.leave;
        EXPECT_EQ(window_->ShowSnapshotWizard(&background), kOk) << c.way;
        EXPECT_EQ(dialogs_.wizardResult, c.result) << c.way;
        EXPECT_EQ(processor.GetEffectIndex(&background) >= 0, c.result == 1) << c.way;
    }
    if (const int index = processor.GetEffectIndex(&background); index >= 0) processor.DeleteEffectFromStack(index);
}

}  // namespace
