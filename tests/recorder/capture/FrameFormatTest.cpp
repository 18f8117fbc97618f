// Frames and compressors without a screen: the capture format's sizes, the flip and
// conversion of screen rows, the starburst, and the compressor table.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "recorder/capture/CaptureFormat.h"
#include "recorder/capture/DibCanvas.h"
#include "recorder/capture/VideoCompressor.h"

TEST(CaptureFormatTest, SizesAndBitCounts) {
    CaptureFormat format = BuildCaptureBitmapInfo(321, 10, 32, 0);
    EXPECT_EQ(format.bits(), 32);
    EXPECT_EQ(format.imageSize, 321u * 4 * 10);
    format = BuildCaptureBitmapInfo(321, 10, 32, 24);
    EXPECT_EQ(format.stride, 964u);  // 963 rounded up to 4
    EXPECT_EQ(format.header.biSizeImage, 9640u);
    format = BuildCaptureBitmapInfo(3, 2, 32, 8);
    EXPECT_EQ(format.colorTable.size(), 256u);
    EXPECT_EQ(format.Bytes().size(), 40u + 1024u);
    EXPECT_EQ(format.colorTable[0], 0u);
    EXPECT_EQ(format.colorTable[255], 0xFFFFFFu);
    // 64-bit sizes: the largest area the settings allow does not wrap.
    EXPECT_EQ(BuildCaptureBitmapInfo(32767, 32767, 32, 0).imageSize, 4294705156u);
}

// Whatever the playback rate the pages allow, the stream's rate and scale play it (to within
// 0.05%), and neither is 0.
TEST(CaptureFormatTest, TheVideoStreamPlaysAtThePlaybackRate) {
    struct Case {
        double fps;
        uint32_t rate, scale;
    } cases[] = {{1000, 1'000'000, 1000}, {300, 300'000, 1000}, {29.97, 29'970, 1000}, {10, 10'000, 1000},
                 {1, 1000, 1000},         {0.5, 5000, 10'000},  {0.1, 1000, 10'000},   {0.0001234, 1234, 10'000'000},
                 {1e-12, 1, 1'000'000'000}};
    for (const Case& c : cases) {
        const StreamRate playback = VideoStreamRate(c.fps);
        EXPECT_EQ(playback.rate, c.rate) << c.fps;
        EXPECT_EQ(playback.scale, c.scale) << c.fps;
    }
}

TEST(DibCanvasTest, ScreenRowsAreTurnedBottomUpAndConverted) {
    // A 2 × 2 screen picture: top row red, green; bottom row blue, white.
    uint8_t screen[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    const BgrxImage image{screen, 2, 2, 8};
    for (int bits : {32, 24, 16, 8}) {
        CaptureFormat format = BuildCaptureBitmapInfo(2, 2, 32, bits);
        std::vector<uint8_t> frame(format.imageSize);
        DibCanvas canvas(frame.data(), format);
        canvas.StoreScreenRows(image, 0, 0);
        EXPECT_EQ(canvas.Pixel(0, 0), 0xFF0000u) << bits;
        EXPECT_EQ(canvas.Pixel(1, 0), 0x00FF00u) << bits;
        EXPECT_EQ(canvas.Pixel(0, 1), 0x0000FFu) << bits;
        EXPECT_EQ(canvas.Pixel(1, 1), 0xFFFFFFu) << bits;
        if (bits == 24) {
            EXPECT_EQ(frame[0], 255) << "the first bytes in memory are the bottom row's blue";
        }
    }
}

TEST(DibCanvasTest, StarburstLinesLeaveTheirEndPoints) {
    CaptureFormat format = BuildCaptureBitmapInfo(40, 40, 32, 24);
    std::vector<uint8_t> frame(format.imageSize, 0);
    DibCanvas canvas(frame.data(), format);
    canvas.DrawStarburst(20, 20, 6, 0x0000FF);  // COLORREF red
    EXPECT_EQ(canvas.Pixel(14, 20), 0xFF0000u);  // the horizontal line's start
    EXPECT_EQ(canvas.Pixel(25, 20), 0xFF0000u);
    EXPECT_EQ(canvas.Pixel(27, 19), 0u);         // beyond its end (26 and the pen's width)
    EXPECT_EQ(canvas.Pixel(20, 26), 0xFF0000u);  // the vertical line starts below
    EXPECT_EQ(canvas.Pixel(16, 16), 0xFF0000u);  // a diagonal: D = 4
    EXPECT_EQ(canvas.Pixel(30, 30), 0u);
}

// A mark of any size draws what lies inside the frame and only that: the lines cross the whole
// frame, nothing else is touched, and the size's arithmetic does not overflow.
TEST(DibCanvasTest, AMarkOfAnySizeIsClippedToTheFrame) {
    const CaptureFormat format = BuildCaptureBitmapInfo(40, 30, 32, 24);
    for (const int size : {INT32_MAX, 1000000, -INT32_MAX}) {
        std::vector<uint8_t> frame(format.imageSize, 0);
        DibCanvas canvas(frame.data(), format);
        canvas.DrawStarburst(20, 10, size, 0x0000FF);
        for (const auto& [x, y] : {std::pair{0, 10}, {39, 10}, {20, 0}, {20, 29}, {10, 0}, {30, 0}, {1, 29}, {39, 29}})
            EXPECT_EQ(canvas.Pixel(x, y), 0xFF0000u) << size << " at " << x << "," << y;
        for (const auto& [x, y] : {std::pair{0, 0}, {39, 0}, {5, 5}, {35, 20}})
            EXPECT_EQ(canvas.Pixel(x, y), 0u) << size << " at " << x << "," << y;
    }
}

// A line that starts far outside the frame draws, inside it, the pixels of its part that lies
// inside.
TEST(DibCanvasTest, ALineClippedToTheFrameDrawsItsPartInside) {
    const CaptureFormat format = BuildCaptureBitmapInfo(40, 30, 32, 24);
    std::vector<uint8_t> inside(format.imageSize, 0), clipped(format.imageSize, 0);
    DibCanvas(inside.data(), format).DrawLine(0, 0, 40, 20, 3, 0xFFFFFF);
    DibCanvas(clipped.data(), format).DrawLine(-4000000000, -2000000000, 40, 20, 3, 0xFFFFFF);
    EXPECT_EQ(inside, clipped);
    EXPECT_NE(inside, std::vector<uint8_t>(format.imageSize, 0));
}

TEST(VideoCompressorTest, QualityAndTable) {
    EXPECT_EQ(QualityToQscale(8500), 6);
    EXPECT_EQ(QualityToQscale(10000), 2);
    EXPECT_EQ(QualityToQscale(0), 31);
    EXPECT_FALSE(VideoCompressor::Open(avi::FourCC("MRLE")));  // no encoder here
    EXPECT_FALSE(VideoCompressor::Open(avi::FourCC("DIB ")));
    EXPECT_EQ(VideoCompressor::InputBits(avi::FourCC("MSVC"), 32), 24);
    EXPECT_EQ(VideoCompressor::InputBits(avi::FourCC("MJPG"), 32), 32);
    for (const char* code : {"MJPG", "MSVC", "XVID", "H264", "FFV1", "HFYU"}) {
        uint32_t fourcc;
        std::memcpy(&fourcc, code, 4);
        std::unique_ptr<VideoCompressor> compressor = VideoCompressor::Open(fourcc);
        ASSERT_TRUE(compressor) << code;
        CaptureFormat format = BuildCaptureBitmapInfo(64, 48, 32, 0);
        format.SetBits(VideoCompressor::InputBits(fourcc, 32));
        ASSERT_TRUE(compressor->Start(format, 8500, 100)) << code;
        std::vector<uint8_t> frame(format.imageSize, 0x80);
        const VideoCompressor::Packet packet = compressor->Compress(frame.data());
        EXPECT_TRUE(packet.data && packet.size > 0) << code << ": every encoder gives its packet at once";
        EXPECT_TRUE(packet.keyFrame) << code;
    }
}
