// A take whose file refuses a write (a full disk, a quota, a failing device): the frames the
// writer had gathered and not stored are lost, and the result counts what the file holds.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "recorder/avi/SampleFileIO.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/settings/RecorderSettings.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/recorder/capture/RecordingChecks.h"
#include "tests/recorder/capture/RecordingHost.h"

using namespace std::chrono_literals;

TEST(RecordingWriteFailure, TheResultCountsTheFramesTheFileHolds) {
    testsupport::TempFolder folder;
    const std::string path = folder.file("refused.avi");
    RecorderSettings settings;
    SetUncompressedArea(settings, 0, 0, 64, 48, path);  // frames of 12 KiB, gathered five to a write
    RecordingHost host;
    CaptureEngine engine{settings, host, testsupport::BuildDir() + "/data"};
    // The header's write, one of gathered frames, and then the next one is refused.
    std::atomic<int> writes{0};
    SampleFileIO::SetFailureHookForTests([&writes](SampleFileIO::Call call, uint64_t, uint64_t) {
        return call == SampleFileIO::Call::Write && ++writes == 3 ? ENOSPC : 0;
    });
    ASSERT_EQ(engine.StartRecording(1), 1);
    const bool stopped = testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return host.states.back() == 0 && !engine.finishing();
        },
        30s);
    SampleFileIO::SetFailureHookForTests(nullptr);
    ASSERT_TRUE(stopped) << "the take stopped at the refused write";

    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages[0].text.find("No space left on device"), std::string::npos) << host.messages[0].text;
    CheckFile(path);
    const WalkedAvi walked = WalkAvi(path);
    const std::vector<std::vector<uint8_t>> chunks = VideoChunks(path);
    size_t pictures = 0;
    for (const auto& chunk : chunks) pictures += chunk.empty() ? 0 : 1;
    EXPECT_EQ(walked.idx1.size(), chunks.size());
    EXPECT_EQ(walked.dmlhTotalFrames, chunks.size());
    EXPECT_EQ(engine.picturesWritten(), int64_t(pictures));
    ASSERT_EQ(host.statusLines.size(), 1u);
    EXPECT_EQ(host.statusLines[0].arguments,
              (std::vector<std::string>{std::to_string(pictures), std::to_string(chunks.size() - pictures)}));
}
