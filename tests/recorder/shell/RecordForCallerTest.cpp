// The main dialog of this process recording the test's screen for a caller that waits for the
// take's first picture ("-rec"): it runs with the end-to-end cases, under Xvfb, so that a write
// of the take can be made to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "recorder/avi/SampleFileIO.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/shell/CQuorvaneDlg.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/capture/RecordingChecks.h"

namespace {

using namespace std::chrono_literals;

// A take over an earlier file of its name stores its header once its first picture is in the
// file, before it takes that file's place; that write fails as a full disk makes it fail. The
// caller waiting for the first picture learns the failure, as the next stop tells it, not that
// the take ended before its first picture; the file is the take's one picture, which plays.
TEST(EndToEndDialog, ARecWhoseFirstPictureCannotBeStoredSaysWhy) {
    testsupport::TempFolder folder;
    const std::string path = folder.file("take.avi");
    testsupport::WriteFile(path, "an earlier take");
    RecorderSettings settings;
    SettingsStore store{settings, "/nonexistent"};
    CQuorvaneDlg dialog(settings, store, testsupport::BuildDir() + "/data", "/help");
    dialog.startHidden = true;  // no box waits for a click
    dialog.OnInitDialog({});
    SetUncompressedArea(settings, 0, 0, 64, 48, path);
    // The take's header is written at its start, and again once the first picture is in.
    std::atomic<int> headerWrites{0};
    SampleFileIO::SetFailureHookForTests([&headerWrites](SampleFileIO::Call call, uint64_t position, uint64_t) {
        return call == SampleFileIO::Call::Write && position == 0 && ++headerWrites == 2 ? ENOSPC : 0;
    });
    struct HookReset {
        ~HookReset() { SampleFileIO::SetFailureHookForTests(nullptr); }
    } hookReset;
    std::optional<std::string> answer;
    dialog.RecordForCaller([&answer](const std::string& problem) { answer = problem; });
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return answer.has_value() && dialog.engine().recordState() == 0 && !dialog.finishing();
        },
        30s))
        << "the caller answered and the take ended";
    EXPECT_GE(headerWrites, 2) << "the header's write after the first picture refused";

    std::optional<std::string> told;
    dialog.StopForCaller([&told](const std::string& problem) { told = problem; });
    ASSERT_TRUE(told.has_value()) << "the stop of an idle recorder answers at once";
    EXPECT_NE(told->find("No space left on device"), std::string::npos) << *told;
    EXPECT_EQ(*answer, *told);
    CheckFile(path);
    const std::vector<std::vector<uint8_t>> chunks = VideoChunks(path);
    EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](auto& chunk) { return !chunk.empty(); }), 1)
        << "the take's one picture";
    dialog.OnExit();
}

}  // namespace
