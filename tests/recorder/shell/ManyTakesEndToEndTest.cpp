// Hundreds of short takes in one recorder, as a script makes them over the bus: the main
// dialog and its engine on the test's X server, each take started as StartRec starts it and
// stopped as StopRec stops it once its first frame is taken. Whatever a take makes goes with
// it: the heap in use (the allocator's own count, not the resident size) after the takes is
// where it was after the first few.
#include <malloc.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "recorder/capture/CaptureEngine.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/shell/CQuorvaneDlg.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/capture/NullSinkServer.h"
#include "tests/recorder/capture/RecordingChecks.h"

namespace {

using namespace std::chrono_literals;

// Bytes the program holds from malloc, from the heap or mapped on their own.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Handles the dialog's messages until `condition` holds; false after `timeout`.
bool ProcessEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return testsupport::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        timeout, 1ms);
}

struct TakesCase {
    const char* name;
    bool sound;
    int takes;
};

void PrintTo(const TakesCase& takes, std::ostream* out) { *out << takes.name; }

class ManyTakes : public testing::TestWithParam<TakesCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "the takes run on the test's X server";
        SetUncompressedArea(settings_, 0, 0, 64, 48, folder_.file("take.avi"));
        settings_.FPS = settings_.FPSPlay = 50;
        settings_.RecSound = GetParam().sound;
        dialog_.startHidden = true;  // as "-hidden" runs it
        dialog_.OnInitDialog({});
    }

    // One take as the bus makes it; false (and why) when it did not run or end.
    testing::AssertionResult Take() {
        const std::string failure = dialog_.StartForCaller(false);
        if (!failure.empty()) return testing::AssertionFailure() << "StartRec: " << failure;
        if (!ProcessEventsUntil([&] { return dialog_.engine().framesTaken() > 0; }, 10s))
            return testing::AssertionFailure() << "no first frame within 10 s";
        dialog_.OnStartStop();
        if (!ProcessEventsUntil([&] { return dialog_.recordState() == 0; }, 10s))
            return testing::AssertionFailure() << "the recorder not idle within 10 s of the stop";
        return testing::AssertionSuccess();
    }

    testsupport::TempFolder folder_;
    RecorderSettings settings_;
    SettingsStore store_{settings_, "/nonexistent"};
    CQuorvaneDlg dialog_{settings_, store_, testsupport::BuildDir() + "/data", "/help"};
};

TEST_P(ManyTakes, TheHeapStaysFlat) {
    std::optional<NullSinkServer> soundServer;
    if (GetParam().sound) {
        soundServer.emplace("takes_test");
        ASSERT_TRUE(soundServer->ready()) << "the test's PulseAudio";
    }
    // The first takes fill what lives as long as the program: caches, the sound library's
    // configuration, the allocator's own pools.
    for (int take = 0; take < 20; ++take) ASSERT_TRUE(Take()) << "warm-up take " << take;
    const size_t before = HeapInUse();
    for (int take = 0; take < GetParam().takes; ++take) ASSERT_TRUE(Take()) << "take " << take;
    const size_t after = HeapInUse();
    // Half a kilobyte a take for the allocator's noise: a take that kept even one small
    // picture's pixels would pass it many times over.
    const size_t allowed = size_t(GetParam().takes) * 512;
    EXPECT_LE(after, before + allowed) << GetParam().takes << " takes kept " << (after - before) / GetParam().takes
                                       << " bytes each";
    EXPECT_TRUE(dialog_.engine().soundFailure().empty()) << dialog_.engine().soundFailure();
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ManyTakes,
                         testing::Values(TakesCase{"Silent", false, 300}, TakesCase{"WithSound", true, 50}),
                         [](const testing::TestParamInfo<TakesCase>& info) { return std::string(info.param.name); });

}  // namespace
