// zorvex2 on X screens of other depths than the shared test server's 24 bits, each case on an
// Xvfb of its own: a 16-bit screen is recorded with the default compressor in its colours; on
// an 8-bit one the recording command ends with one message naming the depth.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <map>

#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/recorder/capture/OwnXServer.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/shell/ZorvexProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 320, kHeight = 240, kBlock = 16;

std::vector<std::string> RecordArea(const testsupport::TempFolder& folder, std::initializer_list<const char*> how) {
    std::vector<std::string> args = {"-x0", "-y0", "-w320", "-h240", "-f10", "-a", folder.file("take.avi"),
                                     "-i-", "-s-", "-nocursor"};
    args.insert(args.end(), how.begin(), how.end());
    return args;
}

// The largest difference of one channel between the mean of a 16 × 16 block of a decoded
// frame (R,G,B rows top-down) and the mean of the picture's block, and where it is.
struct BlockError {
    int error = 0;
    int left = 0, top = 0, channel = 0, decoded = 0, drawn = 0;
};

std::ostream& operator<<(std::ostream& out, const BlockError& e) {
    return out << "block (" << e.left << ", " << e.top << ") channel " << e.channel << ": " << e.decoded
               << " decoded, " << e.drawn << " drawn";
}

BlockError LargestBlockError(const uint8_t* frame) {
    BlockError largest;
    for (int top = 0; top < kHeight; top += kBlock)
        for (int left = 0; left < kWidth; left += kBlock)
            for (int channel = 0; channel < 3; ++channel) {
                int decoded = 0, drawn = 0;
                for (int y = top; y < top + kBlock; ++y)
                    for (int x = left; x < left + kBlock; ++x) {
                        decoded += frame[(size_t(y) * kWidth + x) * 3 + channel];
                        drawn += int(PictureWindow::Colour(x, y, kWidth, kHeight) >> (16 - 8 * channel) & 0xFF);
                    }
                decoded /= kBlock * kBlock;
                drawn /= kBlock * kBlock;
                if (std::abs(decoded - drawn) > largest.error)
                    largest = {std::abs(decoded - drawn), left, top, channel, decoded, drawn};
            }
    return largest;
}

// A user of its own: the recorder starts as it does the first time, whatever earlier
// recorders kept (settings, the version check's state).
class EndToEndScreenDepth : public testing::Test {
protected:
    testsupport::TempFolder folder;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", folder.file("config")};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", folder.file("data")};
    testsupport::ScopedEnv state{"XDG_STATE_HOME", folder.file("state")};
};

}  // namespace

TEST_F(EndToEndScreenDepth, SixteenBitScreenIsRecordedInItsColours) {
    OwnXServer server(640, 480, 16);
    ASSERT_TRUE(server.running());
    PictureWindow picture(0, 0, kWidth, kHeight);
    ASSERT_TRUE(picture.shown());
    const std::string path = folder.file("take.avi");
    ZorvexProcess recorder(RecordArea(folder, {"-recx", "-hidden"}));  // the dialog would cover the area
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    // Three seconds of frames in the file, compressed or not.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::map<std::string, ChunksSoFar> chunks = DataChunksSoFar(path);
            return chunks["00dc"].count + chunks["00db"].count >= 30;
        },
        60s, 100ms))
        << "30 frames in the file";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 10s), 0);
    ASSERT_EQ(recorder.Wait(10s), 0) << recorder.ErrorOutput();
    const std::vector<uint8_t> frames = FfmpegOutput("-i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_EQ(frames.size() % frameBytes, 0u);
    ASSERT_GE(frames.size() / frameBytes, 25u);
    const BlockError error = LargestBlockError(frames.data() + frames.size() - frameBytes);
    EXPECT_LE(error.error, 12) << error << " in the last of " << frames.size() / frameBytes << " frames";
}

TEST_F(EndToEndScreenDepth, EightBitScreenEndsTheRecordingCommandWithOneMessage) {
    OwnXServer server(640, 480, 8);
    ASSERT_TRUE(server.running());
    const std::string path = folder.file("take.avi");
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd(RecordArea(folder, {"-rec"}), 20s, &errors), 1) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("depth is 8 bits"), std::string::npos) << errors;
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}
