// Background replacement: the result codes, the empty-scene comparison, still and video
// backgrounds, the clip line and the snake outline, on the program's bottom-up frames.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/glimmet/LoadedGlimmet.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
const Pixels kScene = NoiseFrame(kWidth, kHeight, 3);

// A packed picture of one colour.
Pixels Solid(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    Pixels pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r;
    return pixels;
}

// Buffer row `row` of a packed frame.
const uint8_t* Row(const Pixels& frame, int row) { return frame.data() + static_cast<size_t>(row) * kWidth * 3; }
bool RowsEqual(const Pixels& a, const Pixels& b, int row) { return std::equal(Row(a, row), Row(a, row + 1), Row(b, row)); }

class Background : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.InitReady(kWidth, kHeight)); }
    // The scene as reference; the frame is not touched.
    void Snapshot() {
        Pixels reference = kScene;
        ASSERT_EQ(library.getBkgSnapshot(reference.data(), kWidth, kHeight, 0), 1);
        ASSERT_EQ(reference, kScene);
    }
    int Process(Pixels& frame, int snake = 0, uint32_t colour = 0, int clipLine = 0) {
        return library.processBkg(frame.data(), snake, colour, clipLine, 0);
    }
    LoadedGlimmet library;
};

TEST_F(Background, CodesBeforeTheSnapshotAndBeforeTheBackground) {
    Pixels frame = kScene;
    EXPECT_EQ(Process(frame), -2);
    Pixels still = Solid(kWidth, kHeight, 1, 2, 3);
    EXPECT_EQ(library.setBkg(still.data(), 2, kWidth, kHeight, 0), 0);
    Snapshot();
    EXPECT_EQ(Process(frame), -1);
    EXPECT_EQ(frame, kScene);
    EXPECT_EQ(library.setBkg(still.data(), 2, 0, kHeight, 0), 0);
    EXPECT_EQ(library.setBkg(nullptr, 2, kWidth, kHeight, 0), 0);
    EXPECT_EQ(library.setBkg(still.data(), 3, kWidth, kHeight, 0), 0);
    // A snapshot of another size forgets the reference.
    EXPECT_EQ(library.getBkgSnapshot(frame.data(), kWidth, kHeight + 2, 0), 0);
    EXPECT_EQ(Process(frame), -2);
}

// The unchanged scene is replaced everywhere: a picture of the frame's size lands upright
// (its first row at the top, the frame's last buffer row), one of another size is scaled.
TEST_F(Background, AnUnchangedSceneShowsTheBackgroundEverywhere) {
    Snapshot();
    const Pixels upright = IndexFrame(kWidth, kHeight);
    ASSERT_EQ(library.setBkg(upright.data(), 2, kWidth, kHeight, 0), 1);
    Pixels frame = kScene;
    EXPECT_EQ(Process(frame), 1);
    for (int row = 0; row < kHeight; ++row) ASSERT_TRUE(std::equal(Row(frame, row), Row(frame, row + 1), Row(upright, kHeight - 1 - row))) << row;

    const Pixels small = Solid(40, 10, 10, 200, 30);
    ASSERT_EQ(library.setBkg(small.data(), 2, 40, 10, 0), 1);
    frame = kScene;
    EXPECT_EQ(Process(frame), 1);
    EXPECT_EQ(frame, Solid(kWidth, kHeight, 10, 200, 30));
}

TEST_F(Background, AFrameDifferentEverywhereFails) {
    Snapshot();
    const Pixels still = Solid(kWidth, kHeight, 0, 0, 0);
    ASSERT_EQ(library.setBkg(still.data(), 2, kWidth, kHeight, 0), 1);
    Pixels lit = kScene;
    for (uint8_t& byte : lit) byte = static_cast<uint8_t>(std::min(255, byte + 80));
    EXPECT_EQ(Process(lit), 0);
}

// With bottom-up frames the clip line is that share of the height from the bottom, which is
// the start of the buffer: those rows always show the camera.
TEST_F(Background, BelowTheClipLineTheCameraStays) {
    Snapshot();
    const Pixels still = Solid(kWidth, kHeight, 0, 0, 0);
    ASSERT_EQ(library.setBkg(still.data(), 2, kWidth, kHeight, 0), 1);
    Pixels frame = kScene;
    EXPECT_EQ(Process(frame, 0, 0, 25), 1);
    const int line = kHeight / 4, soft = 8;
    for (int row = 0; row < line - soft; ++row) EXPECT_TRUE(RowsEqual(frame, kScene, row)) << row;
    for (int row = line + soft; row < kHeight; ++row) EXPECT_TRUE(RowsEqual(frame, still, row)) << row;
}

// A person-sized block that differs from the scene keeps the camera; with the snake in pure
// red a band is drawn round it, fully red in its middle, and nowhere far from its edge.
TEST_F(Background, TheSnakeOutlinesTheForeground) {
    Snapshot();
    const Pixels still = Solid(kWidth, kHeight, 0, 0, 0);
    ASSERT_EQ(library.setBkg(still.data(), 2, kWidth, kHeight, 0), 1);
    const cv::Rect person(50, 30, 60, 90);  // buffer coordinates, down to the bottom
    Pixels frame = kScene;
    cv::Mat image(kHeight, kWidth, CV_8UC3, frame.data());
    image(person).setTo(cv::Scalar(30, 220, 90));
    const Pixels camera = frame;
    ASSERT_EQ(Process(frame), 1);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 3, Solid(1, 1, 0, 0, 0).begin()));
    int red = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* pixel = Row(frame, y) + x * 3;
            if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 255) ++red;
        }
    }
    EXPECT_EQ(red, 0);  // no snake yet

    frame = camera;
    ASSERT_EQ(Process(frame, 1, 0x0000FF), 1);
    const cv::Rect inner(person.x + 12, person.y + 12, person.width - 24, person.height - 24);
    const cv::Rect outer(person.x - 12, person.y - 12, person.width + 24, person.height + 24);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* pixel = Row(frame, y) + x * 3;
            if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 255) continue;
            ++red;
            EXPECT_TRUE(outer.contains({x, y}) && !inner.contains({x, y})) << x << "," << y;
        }
    }
    EXPECT_GT(red, 40);
}

// Videos are made by ffmpeg: 0.4 s red, then 0.4 s blue.
class VideoBackground : public Background {
protected:
    std::string MakeClip(const std::string& name) {
        const std::string path = folder.file(name);
        const std::string command =
            "ffmpeg -loglevel error -f lavfi -i color=c=red:s=64x48:r=25:d=0.4 -f lavfi -i "
            "color=c=blue:s=64x48:r=25:d=0.4 -filter_complex '[0:v][1:v]concat=n=2:v=1[v]' -map '[v]' "
            "-c:v mjpeg -q:v 2 -y " + path;
        EXPECT_EQ(testsupport::RunCommand(command), 0);
        return path;
    }
    // The colour in the middle of the frame after an unchanged scene was replaced.
    char ColourOfFrame() {
        Pixels frame = kScene;
        if (Process(frame) != 1) return '?';
        const uint8_t* pixel = Row(frame, kHeight / 2) + kWidth / 2 * 3;
        if (pixel[2] > 200 && pixel[0] < 60) return 'r';
        if (pixel[0] > 200 && pixel[2] < 60) return 'b';
        return '?';
    }
    testsupport::TempFolder folder;
};

// The warnings and criticals GLib reports while it lives (GStreamer's misuse checks among
// them), from any thread.
class GLibComplaints {
public:
    GLibComplaints() { g_log_set_default_handler(&GLibComplaints::Note, this); }
    ~GLibComplaints() { g_log_set_default_handler(g_log_default_handler, nullptr); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    static void Note(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
        if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
        auto* complaints = static_cast<GLibComplaints*>(self);
        std::lock_guard<std::mutex> guard(complaints->lock_);
        complaints->lines_.push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// The video starts again at its end, round after round, without a complaint; stopped, it
// leaves its last picture as the background.
TEST_F(VideoBackground, AVideoPlaysAndStartsAgainAtItsEnd) {
    GLibComplaints complaints;
    Snapshot();
    ASSERT_EQ(library.setBkg(MakeClip("clip.avi").c_str(), 1, 0, 0, 0), 1);
    std::string seen;
    char last = '?';
    const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(std::chrono::seconds(6));
    while (std::chrono::steady_clock::now() < end && seen.find("rbrbr") == std::string::npos) {
        last = ColourOfFrame();
        if (seen.empty() || seen.back() != last) seen += last;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(seen.find("rbrbr"), std::string::npos) << seen;
    EXPECT_EQ(complaints.Lines(), std::vector<std::string>{});

    // An empty path stops the video: the background stays its last picture.
    ASSERT_NE(last, '?');
    EXPECT_EQ(library.setBkg("", 1, 0, 0, 0), 1);
    EXPECT_EQ(ColourOfFrame(), last);
    EXPECT_EQ(ColourOfFrame(), last);
}

// A video whose rows are not a multiple of 4 bytes (62 pixels) arrives with padded rows: read
// row by row, every row of the background keeps green on the left and blue on the right.
TEST_F(VideoBackground, AVideoOfAnOddWidthKeepsItsRows) {
    Snapshot();
    const std::string path = folder.file("odd.avi");
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -loglevel error -f lavfi -i "
                                      "color=c=0x00FF00:s=62x46:r=25:d=1,drawbox=x=31:y=0:w=31:h=46:color=0x0000FF:t=fill "
                                      "-c:v mjpeg -q:v 2 -y " + path),
              0);
    ASSERT_EQ(library.setBkg(path.c_str(), 1, 0, 0, 0), 1);
    Pixels frame = kScene;
    ASSERT_EQ(Process(frame), 1);
    for (int row : {2, kHeight / 2, kHeight - 3}) {
        const uint8_t* left = Row(frame, row) + 20 * 3;
        const uint8_t* right = Row(frame, row) + (kWidth - 20) * 3;
        EXPECT_TRUE(left[1] > 200 && left[0] < 60) << row;
        EXPECT_TRUE(right[0] > 200 && right[1] < 60) << row;
    }
}

// A video that cannot be played is refused; a still background set before stays.
TEST_F(VideoBackground, AnUnreadableVideoIsRefused) {
    Snapshot();
    EXPECT_EQ(library.setBkg("", 1, 0, 0, 0), 1);  // nothing to stop
    const Pixels still = Solid(kWidth, kHeight, 5, 6, 7);
    ASSERT_EQ(library.setBkg(still.data(), 2, kWidth, kHeight, 0), 1);
    testsupport::WriteFile(folder.file("text.avi"), "not a video at all");
    for (std::string path : {folder.file("missing.avi"), folder.file("text.avi")}) {
        EXPECT_EQ(library.setBkg(path.c_str(), 1, 0, 0, 0), 0) << path;
        Pixels frame = kScene;
        EXPECT_EQ(Process(frame), 1);
        EXPECT_EQ(frame, still);
    }
    // After a video, a failed one leaves no frames to show.
    ASSERT_EQ(library.setBkg(MakeClip("clip.avi").c_str(), 1, 0, 0, 0), 1);
    EXPECT_EQ(library.setBkg(folder.file("text.avi").c_str(), 1, 0, 0, 0), 0);
    Pixels frame = kScene;
    EXPECT_EQ(Process(frame), -1);
    EXPECT_EQ(frame, kScene);
}

}  // namespace
