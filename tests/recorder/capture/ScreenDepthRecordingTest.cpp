// Recordings of X screens of other depths than the shared test server's 24 bits: each case
// starts its own Xvfb. 16- and 15-bit screens are recorded in 24-bit frames that show their
// colours; a screen of 8 bits is refused with its depth named.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "recorder/capture/CaptureEngine.h"
#include "recorder/settings/RecorderSettings.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/capture/OwnXServer.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/capture/RecordingChecks.h"
#include "tests/recorder/capture/RecordingHost.h"

namespace {

constexpr int kAreaX = 40, kAreaY = 30, kWidth = 320, kHeight = 240;

class RecordingScreenDepth : public testing::Test {
protected:
    void SetUp() override {
        SetUncompressedArea(settings_, kAreaX, kAreaY, kWidth, kHeight, path_);
        settings_.RecordCursor = 0;
    }

    testsupport::TempFolder folder_;
    std::string path_ = folder_.file("depth.avi");
    RecorderSettings settings_;
    RecordingHost host_;
};

// The largest difference of one channel between a 24-bit bottom-up frame's pixel and the
// picture's colour, over the whole area.
int LargestChannelError(const std::vector<uint8_t>& frame) {
    const size_t stride = size_t(kWidth) * 3;
    int largest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* pixel = frame.data() + size_t(kHeight - 1 - y) * stride + size_t(x) * 3;
            const uint32_t colour = PictureWindow::Colour(x, y, kWidth, kHeight);
            for (int channel = 0; channel < 3; ++channel)
                largest = std::max(largest, std::abs(int(pixel[channel]) - int(colour >> (8 * channel) & 0xFF)));
        }
    return largest;
}

}  // namespace

TEST_F(RecordingScreenDepth, SixteenAndFifteenBitsAreRecordedInTwentyFourBitFrames) {
    for (const int depth : {16, 15}) {
        SCOPED_TRACE(depth);
        host_.messages.clear();
        OwnXServer server(640, 480, depth);
        ASSERT_TRUE(server.running());
        PictureWindow picture(kAreaX, kAreaY, kWidth, kHeight);
        ASSERT_TRUE(picture.shown());
        CaptureEngine engine(settings_, host_, testsupport::BuildDir() + "/data");  // gone before the server
        ASSERT_EQ(engine.StartRecording(1), 1) << (host_.messages.empty() ? "" : host_.messages[0].text);
        RunEventsFor(1000);
        engine.StopRecording();
        EXPECT_TRUE(host_.messages.empty());
        CheckFile(path_);
        int pictures = 0;
        for (const std::vector<uint8_t>& frame : VideoChunks(path_)) {
            if (frame.empty()) continue;  // a tick a loaded machine made late
            ++pictures;
            ASSERT_EQ(frame.size(), size_t(kWidth) * 3 * kHeight);
            // 5 or 6 bits a channel on the screen: each is within 7 of the colour drawn.
            EXPECT_LE(LargestChannelError(frame), 7);
        }
        EXPECT_GE(pictures, 5);
    }
}

TEST_F(RecordingScreenDepth, EightBitsAreRefusedWithTheDepthNamed) {
    OwnXServer server(640, 480, 8);
    ASSERT_TRUE(server.running());
    CaptureEngine engine(settings_, host_, testsupport::BuildDir() + "/data");
    EXPECT_EQ(engine.StartRecording(1), 0);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].text.find("depth is 8 bits"), std::string::npos) << host_.messages[0].text;
    EXPECT_EQ(engine.recordState(), 0);
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}
