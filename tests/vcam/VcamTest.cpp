// pelzora-vcam end to end: the program reads a test server's frames and writes them to a Y4M
// file that FFmpeg decodes; the consumer scan registers the client only while someone else
// holds the output open.
#include <fcntl.h>
#include <unistd.h>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "app/Tick.h"
#include "pipeline/PreviewOverlay.h"
#include "platform/Utf16.h"
#include "platform/ipc/SharedMutex.h"
#include "vcam/CameraLogo.h"
#include "vcam/ConsumerWatch.h"
#include "vcam/FrameConverter.h"
#include "vcam/RegistrationKeeper.h"
#include "vcam/V4l2Output.h"
#include "vcam/VcamOptions.h"
#include "vcam/VcamOutput.h"
#include "vcam/VcamSession.h"
#include "tests/pipeline/channel/ChannelFixture.h"
#include "tests/pipeline/channel/Spawn.h"
#include "tests/pipeline/channel/TestPicture.h"
#include "tests/platform/ipc/ChildProcess.h"

using namespace std::chrono_literals;
using namespace channeltest;
using testsupport::ChildProcess;
using testsupport::PipeSignal;
using testsupport::RunCommand;
using testsupport::TempFolder;

namespace {

class VcamTest : public ChannelTest {};

std::vector<uint8_t> DecodeToRgb(const std::string& path) {
    std::string rgb;
    RunCommand("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -", &rgb);
    return std::vector<uint8_t>(rgb.begin(), rgb.end());
}

TEST_F(VcamTest, Y4mOutputShowsTheProgramsPictureUpright) {
    struct Case {
        int width, height;  // the output's size; the program's frame is 90 x 60
    };
    StartPublishing(MakeTestPicture());
    for (Case c : {Case{kPictureWidth, kPictureHeight}, Case{180, 100}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TempFolder folder;
        const std::string file = folder.file("out.y4m");
        const int frames = 12;
        Spawned vcam({VcamProgram(), "--output", file, "--frames", std::to_string(frames), "--size",
                      std::to_string(c.width) + "x" + std::to_string(c.height), "--channel", name_},
                     folder.file("log"));
        ASSERT_TRUE(vcam.started());
        ASSERT_EQ(vcam.Wait(20s), 0) << vcam.log();

        std::string probe;
        ASSERT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=width,height,nb_read_frames,pix_fmt -of csv=p=0 '" + file + "'",
                             &probe),
                  0);
        EXPECT_EQ(probe, std::to_string(c.width) + "," + std::to_string(c.height) + ",yuv422p," +
                             std::to_string(frames) + "\n");
        const std::vector<uint8_t> rgb = DecodeToRgb(file);
        const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 3;
        ASSERT_EQ(rgb.size(), frameBytes * frames);
        for (int i = 0; i < frames; ++i) {
            std::vector<uint8_t> picture(rgb.begin() + i * frameBytes, rgb.begin() + (i + 1) * frameBytes);
            EXPECT_LE(ColourDistance(picture, c.width, c.width / 4, c.height / 4, kTopLeft), 4) << "frame " << i;
            EXPECT_LE(ColourDistance(picture, c.width, c.width * 3 / 4, c.height * 3 / 4, kBottomRight), 4) << "frame " << i;
            EXPECT_LE(ColourDistance(picture, c.width, c.width * 3 / 4, c.height / 4, kElsewhere), 4) << "frame " << i;
        }
    }
}

TEST_F(VcamTest, WhileTheProgramDoesNotServeTheCameraShowsThePlaceholder) {
    TempFolder folder;
    const std::string file = folder.file("out.y4m");
    const int width = 320, height = 180, frames = 3;
    Spawned vcam({VcamProgram(), "--output", file, "--frames", std::to_string(frames), "--size",
                  std::to_string(width) + "x" + std::to_string(height), "--channel", name_},
                 folder.file("log"));
    ASSERT_TRUE(vcam.started());
    ASSERT_EQ(vcam.Wait(20s), 0) << vcam.log();
    const std::vector<uint8_t> rgb = DecodeToRgb(file);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    ASSERT_EQ(rgb.size(), frameBytes * frames);
    const std::vector<uint8_t> last(rgb.end() - frameBytes, rgb.end());
    // Black, with a line of light text across the middle.
    EXPECT_LE(ColourDistance(last, width, 2, 2, Rgb{0, 0, 0}), 4);
    EXPECT_LE(ColourDistance(last, width, width - 3, height - 3, Rgb{0, 0, 0}), 4);
    int lightPixels = 0;
    for (int x = 0; x < width; ++x)
        for (int y = height / 2 - 8; y < height / 2 + 4; ++y) lightPixels += last[(y * width + x) * 3 + 1] > 150;
    EXPECT_GT(lightPixels, 50);
    EXPECT_EQ(server_.GetClientCount(), 0);
}

TEST_F(VcamTest, AnIdleProgramThatWritesNoFrameIsToldThatSomeoneWaits) {
    TempFolder folder;
    Spawned vcam({VcamProgram(), "--output", folder.file("out.y4m"), "--size", "640x360", "--channel", name_},
                 folder.file("log"));
    ASSERT_TRUE(vcam.started());
    ASSERT_TRUE(WaitForCount(1, 10s)) << vcam.log();
    std::vector<ClientInfo> clients;
    server_.GetClientInfo(clients);
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].width, 640);
    EXPECT_EQ(clients[0].height, 360);
    // Dropped from the table while still waiting: it announces itself again.
    server_.NotifyServerAboutClientConnection(false, CFileMapping::ClientName(clients[0]), 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return server_.GetClientCount() == 1; }, 10s)) << vcam.log();
    vcam.Signal(SIGTERM);
    ASSERT_EQ(vcam.Wait(5s), 0) << vcam.log();
    EXPECT_TRUE(WaitForCount(0));
}

// The channel's record holds 63 characters of a client's name: cameras writing to long paths
// that start alike are still two clients, each finding its own record, and a camera that
// starts again on the same output is the same client.
TEST_F(VcamTest, CamerasWritingToLongPathsThatStartAlikeAreTwoClients) {
    const std::string folder = "/tmp/" + std::string(60, 'f') + "/";
    const std::string first = VcamSession::ClientNameFor(folder + "first.y4m");
    const std::string second = VcamSession::ClientNameFor(folder + "second.y4m");
    const std::string accented = VcamSession::ClientNameFor(folder + std::string(41, 'x') + "\xC3\xA9.y4m");
    EXPECT_EQ(VcamSession::ClientNameFor(folder + "first.y4m"), first);
    EXPECT_EQ(VcamSession::ClientNameFor("/dev/video4"), "pelzora-vcam /dev/video4");
    EXPECT_TRUE(platform::IsValidUtf8(accented)) << accented;
    server_.NotifyServerAboutClientConnection(true, first, 640, 480);
    server_.NotifyServerAboutClientConnection(true, second, 1280, 720);
    server_.NotifyServerAboutClientConnection(true, accented, 320, 240);
    std::vector<ClientInfo> records;
    server_.GetClientInfo(records);
    std::vector<std::string> names;
    for (const ClientInfo& record : records) names.push_back(CFileMapping::ClientName(record));
    for (const std::string& name : {first, second, accented})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " has a record of its own";
    for (const std::string& name : {first, second, accented})
        server_.NotifyServerAboutClientConnection(false, name, 0, 0);
}

TEST_F(VcamTest, StopSignalRemovesTheRegistration) {
    StartPublishing(MakeTestPicture());
    TempFolder folder;
    Spawned vcam({VcamProgram(), "--output", folder.file("out.y4m"), "--channel", name_}, folder.file("log"));
    ASSERT_TRUE(vcam.started());
    ASSERT_TRUE(WaitForCount(1, 5s)) << vcam.log();
    StopPublishing();  // no frame drops the client for staleness from here on
    vcam.Signal(SIGTERM);
    ASSERT_EQ(vcam.Wait(5s), 0) << vcam.log();
    EXPECT_EQ(server_.GetClientCount(), 0);
    EXPECT_TRUE(WaitForCount(0));
}

TEST_F(VcamTest, WithoutALoopbackDeviceItPrintsTheCommandThatLoadsOne) {
    TempFolder devices;
    testsupport::WriteFile(devices.file("video0"), "not a device");
    EXPECT_EQ(V4l2Output::FindLoopbackDevice(devices.path()), "");
    EXPECT_EQ(V4l2Output::LoadCommand(),
              "sudo modprobe v4l2loopback exclusive_caps=1 card_label='Pelzora Video Source'");
    if (!V4l2Output::FindLoopbackDevice().empty()) GTEST_SKIP() << "this machine has a loopback device";
    TempFolder folder;
    Spawned vcam({VcamProgram(), "--channel", name_}, folder.file("log"));
    EXPECT_EQ(vcam.Wait(10s), 1);
    EXPECT_NE(vcam.log().find(V4l2Output::LoadCommand()), std::string::npos) << vcam.log();

    Spawned notDevice({VcamProgram(), "--device", devices.file("video0"), "--channel", name_}, folder.file("log2"));
    EXPECT_EQ(notDevice.Wait(10s), 1);
    EXPECT_NE(notDevice.log().find("is not a v4l2loopback output device"), std::string::npos) << notDevice.log();
}

TEST(FrameConverterTest, EveryRowLandsUprightAtTheSameSize) {
    struct Case {
        int width, height;
    };
    // Odd heights leave a last strip of one row; a single row is all remainder.
    for (Case c : {Case{90, 61}, Case{2, 1}, Case{1280, 3}, Case{640, 480}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Frame frame(c.width, c.height);
        auto grey = [&](int memoryRow) { return static_cast<uint8_t>(memoryRow * 251 % 256); };
        for (int row = 0; row < c.height; ++row) std::memset(frame.view().row(row), grey(row), c.width * 3);
        std::vector<uint8_t> yuyv(FrameConverter::YuyvSize(c.width, c.height), 0);
        FrameConverter converter;
        ASSERT_TRUE(converter.Convert(frame.data(), c.width, c.height, frame.stride(), yuyv.data(), c.width, c.height));
        for (int top = 0; top < c.height; ++top) {
            // Studio-range luma of a grey level; the picture's top is the frame's last memory row.
            const int expected = 16 + grey(c.height - 1 - top) * 219 / 255;
            const uint8_t* line = yuyv.data() + static_cast<size_t>(top) * c.width * 2;
            ASSERT_NEAR(line[0], expected, 2) << "row " << top;
            ASSERT_NEAR(line[(c.width - 1) * 2], expected, 2) << "row " << top;
            ASSERT_NEAR(line[1], 128, 1) << "row " << top;  // grey has no colour
        }
    }
    FrameConverter converter;
    Frame frame(4, 4);
    std::vector<uint8_t> yuyv(FrameConverter::YuyvSize(4, 4));
    EXPECT_FALSE(converter.Convert(frame.data(), 4, 4, frame.stride(), yuyv.data(), 3, 4)) << "odd output width";
    EXPECT_FALSE(converter.Convert(frame.data(), 4, 4, 11, yuyv.data(), 4, 4)) << "stride shorter than a row";
}

// A same-size frame gets, to the last bit, the samples libyuv's conversion gives (the one that
// scaled frames go through): every colour, the pairs' colour means, the rows beyond the last
// 32 pixels, both layouts.
TEST(FrameConverterTest, SameSizeFramesGetLibyuvsSamples) {
    std::mt19937 random(7);
    for (auto [width, height] : {std::pair{2, 1}, std::pair{34, 9}, std::pair{62, 17}, std::pair{96, 8}, std::pair{1282, 3}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Frame frame(width, height);
        for (int row = 0; row < height; ++row)
            for (int byte = 0; byte < frame.stride(); ++byte) frame.view().row(row)[byte] = static_cast<uint8_t>(random());
        std::vector<uint8_t> argb(size_t(width) * 4 * height);
        libyuv::RGB24ToARGB(frame.data(), frame.stride(), argb.data(), width * 4, width, height);
        const size_t luma = size_t(width) * height;
        std::vector<uint8_t> packed(FrameConverter::YuyvSize(width, height)), planar(packed.size());
        libyuv::ARGBToYUY2(argb.data(), width * 4, packed.data(), width * 2, width, -height);
        libyuv::ARGBToI422(argb.data(), width * 4, planar.data(), width, planar.data() + luma, width / 2,
                           planar.data() + luma + luma / 2, width / 2, width, -height);
        for (auto [layout, expected] : {std::pair{FrameConverter::Layout::kYuyv, &packed},
                                        std::pair{FrameConverter::Layout::kI422, &planar}}) {
            std::vector<uint8_t> out(expected->size());
            FrameConverter converter;
            ASSERT_TRUE(converter.Convert(frame.data(), width, height, frame.stride(), out.data(), width, height, layout));
            const auto differs = std::mismatch(out.begin(), out.end(), expected->begin());
            EXPECT_EQ(differs.first, out.end()) << "layout " << int(layout) << ", first difference at byte "
                                                 << differs.first - out.begin();
        }
    }
}

// A frame scaled on the way keeps its top at the top: the upper half is white, the lower black.
TEST(FrameConverterTest, ScaledFramesStayUpright) {
    for (auto layout : {FrameConverter::Layout::kYuyv, FrameConverter::Layout::kI422}) {
        Frame frame(64, 48);
        for (int row = 0; row < 48; ++row) std::memset(frame.view().row(row), row < 24 ? 0 : 255, 64 * 3);
        const int width = 40, height = 30;
        std::vector<uint8_t> out(FrameConverter::YuyvSize(width, height));
        FrameConverter converter;
        ASSERT_TRUE(converter.Convert(frame.data(), 64, 48, frame.stride(), out.data(), width, height, layout));
        const size_t step = layout == FrameConverter::Layout::kYuyv ? 2 : 1;
        for (int top : {0, 5, 13}) {
            EXPECT_NEAR(out[top * width * step], 235, 2) << "row " << top;
            EXPECT_NEAR(out[(height - 1 - top) * width * step], 16, 2) << "row " << height - 1 - top;
        }
    }
}

// A frame of another shape than the output (the program still at its old size, or paused
// there) keeps its proportions: it is scaled whole into the middle, black bars beside or
// above and below it, never stretched.
TEST(FrameConverterTest, AFrameOfAnotherShapeKeepsItsProportionsBetweenBars) {
    struct Case {
        int width, height, outWidth, outHeight;
        int left, top, right, bottom;  // where the picture lands, rows from the top
    };
    for (const Case& c : {Case{320, 240, 1280, 720, 160, 0, 1120, 720}, Case{1280, 720, 640, 480, 0, 60, 640, 420}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " into " +
                     std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight));
        Frame frame(c.width, c.height);
        frame.fill(255, 255, 255);
        std::vector<uint8_t> yuyv(FrameConverter::YuyvSize(c.outWidth, c.outHeight));
        FrameConverter converter;
        ASSERT_TRUE(converter.Convert(frame.data(), c.width, c.height, frame.stride(), yuyv.data(), c.outWidth,
                                      c.outHeight));
        auto luma = [&](int x, int y) { return int(yuyv[(size_t(y) * c.outWidth + x) * 2]); };
        for (int y : {c.top, (c.top + c.bottom) / 2, c.bottom - 1}) {
            EXPECT_NEAR(luma(c.left, y), 235, 2) << y;
            EXPECT_NEAR(luma(c.right - 1, y), 235, 2) << y;
        }
        if (c.left > 0) {
            EXPECT_EQ(luma(c.left - 2, c.outHeight / 2), 16);
            EXPECT_EQ(luma(c.right + 1, c.outHeight / 2), 16);
        }
        if (c.top > 0) {
            EXPECT_EQ(luma(c.outWidth / 2, c.top - 2), 16);
            EXPECT_EQ(luma(c.outWidth / 2, c.bottom + 1), 16);
        }
    }
}

// While the program's frames keep another shape (paused at its old size) the bars are painted
// when the fit changes, not with every frame; through changes of the fit back and forth the
// bars stay black and the picture stays in its place.
TEST(FrameConverterTest, BarsArePaintedWhenTheFitChangesAndStayBlack) {
    const int outWidth = 640, outHeight = 360;
    struct Step {
        int width, height;
        uint8_t grey;
        int left, right;  // the picture's columns; it fills the height
        int fills;        // bar paintings so far
    } steps[] = {
        {320, 240, 200, 80, 560, 1},   // 4:3 between bars
        {320, 240, 120, 80, 560, 1},   // the same fit, another picture
        {320, 240, 200, 80, 560, 1},
        {240, 320, 200, 185, 455, 2},  // narrower: the old picture's edges become bar
        {640, 360, 90, 0, 640, 2},     // the output's size
        {1280, 720, 60, 0, 640, 2},    // its shape, scaled: the whole frame is picture
        {320, 240, 200, 80, 560, 3},   // bars again where the last picture lay
        {240, 320, 120, 185, 455, 4},
        {240, 320, 200, 185, 455, 4},
    };
    FrameConverter converter;
    std::vector<uint8_t> yuyv(FrameConverter::YuyvSize(outWidth, outHeight));
    int index = 0;
    for (const Step& c : steps) {
        SCOPED_TRACE("step " + std::to_string(index++) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height));
        Frame frame(c.width, c.height);
        frame.fill(c.grey, c.grey, c.grey);
        ASSERT_TRUE(converter.Convert(frame.data(), c.width, c.height, frame.stride(), yuyv.data(), outWidth, outHeight));
        EXPECT_EQ(converter.letterboxFills(), c.fills);
        auto luma = [&](int x, int y) { return int(yuyv[(size_t(y) * outWidth + x) * 2]); };
        const int expected = (220 * c.grey + 128) / 256 + 16;
        for (int y : {0, outHeight / 2, outHeight - 1}) {
            for (int x : {c.left, (c.left + c.right) / 2, c.right - 1}) EXPECT_NEAR(luma(x, y), expected, 2) << x << "," << y;
            for (int x : {0, c.left - 1, c.right, outWidth - 1}) {
                if (x >= 0 && x < outWidth && (x < c.left || x >= c.right)) {
                    EXPECT_EQ(luma(x, y), 16) << "bar at " << x << "," << y;
                }
            }
        }
    }
}

namespace {

// Every pair of pixels of a packed frame (Y, U, Y, V) holds the samples of the planar one.
void ExpectSamePairs(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& planar, int width, int height) {
    const size_t luma = size_t(width) * height;
    const uint8_t *y = planar.data(), *u = y + luma, *v = u + luma / 2;
    for (size_t pair = 0; pair < luma / 2; ++pair) {
        const uint8_t* p = packed.data() + pair * 4;
        ASSERT_EQ((std::array{p[0], p[1], p[2], p[3]}), (std::array{y[2 * pair], u[pair], y[2 * pair + 1], v[pair]}))
            << "pixel pair " << pair;
    }
}

}  // namespace

// The planar layout holds the same samples as the packed one, at the same size and scaled.
TEST(FrameConverterTest, PlanarFramesHoldThePackedSamples) {
    const Frame picture = MakeTestPicture();
    for (auto [width, height] : {std::pair{kPictureWidth, kPictureHeight}, std::pair{128, 72}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        FrameConverter converter;
        std::vector<uint8_t> packed(FrameConverter::YuyvSize(width, height)), planar(packed.size());
        ASSERT_TRUE(converter.Convert(picture.data(), picture.width(), picture.height(), picture.stride(),
                                      packed.data(), width, height));
        ASSERT_TRUE(converter.Convert(picture.data(), picture.width(), picture.height(), picture.stride(),
                                      planar.data(), width, height, FrameConverter::Layout::kI422));
        ExpectSamePairs(packed, planar, width, height);
    }
}

namespace {

std::string LogoPath() { return testsupport::BuildDir() + "/data/effect_data/logo/logo.png"; }

int Luma(const uint8_t* rgb) { return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000; }

// Pixels of two top-down pictures whose brightness differs by more than `tolerance`. The
// brightness, because the camera's 4:2:2 frames share one colour between two pixels.
int PixelsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    int apart = 0;
    for (size_t i = 0; i + 2 < std::min(a.size(), b.size()); i += 3) apart += std::abs(Luma(&a[i]) - Luma(&b[i])) > tolerance;
    return apart;
}

// A channel frame (B,G,R, bottom-up) as top-down R,G,B.
std::vector<uint8_t> TopDownRgb(const Frame& frame) {
    std::vector<uint8_t> rgb;
    for (int top = 0; top < frame.height(); ++top)
        for (int x = 0; x < frame.width(); ++x) {
            const uint8_t* p = frame.view().pixel(x, frame.height() - 1 - top);
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    return rgb;
}

}  // namespace

// The program's logo flag reaches the camera: on, the frames carry the logo the preview draws
// at the frame's size (the same picture, size and corner); off, they carry none.
TEST_F(VcamTest, TheLogoFlagPutsThePreviewsLogoIntoTheFrames) {
    ASSERT_TRUE(std::filesystem::exists(LogoPath()));
    const int width = 640, height = 360;
    Frame plain(width, height);
    plain.fill(160, 90, 40);
    Frame withLogo = plain.clone();
    CPreviewOverlay preview;
    preview.StartLoadingLogo(LogoPath());
    preview.DrawLogo(withLogo.view());
    const std::vector<uint8_t> plainRgb = TopDownRgb(plain), logoRgb = TopDownRgb(withLogo);
    ASSERT_GT(PixelsApart(plainRgb, logoRgb, 30), 500) << "the preview draws a logo";

    StartPublishing(plain.clone());
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        ASSERT_TRUE(server_.SetLogoFlag(flag));
        TempFolder folder;
        const std::string file = folder.file("out.y4m");
        Spawned vcam({VcamProgram(), "--output", file, "--frames", "5", "--size",
                      std::to_string(width) + "x" + std::to_string(height), "--channel", name_},
                     folder.file("log"));
        ASSERT_TRUE(vcam.started());
        ASSERT_EQ(vcam.Wait(20s), 0) << vcam.log();
        const std::vector<uint8_t> rgb = DecodeToRgb(file);
        const size_t frameBytes = size_t(width) * height * 3;
        ASSERT_EQ(rgb.size(), frameBytes * 5);
        const std::vector<uint8_t> last(rgb.end() - frameBytes, rgb.end());
        EXPECT_LE(PixelsApart(last, flag ? logoRgb : plainRgb, 6), 20);
    }
}

namespace {

// An output someone always watches; it keeps each frame and how often the session's thread
// had taken a channel mutex when the frame was written (the registration keeper's refreshes
// on its own thread do not count).
class RecordingOutput : public VcamOutput {
public:
    RecordingOutput(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::string describe() const override { return "recording"; }
    bool WriteFrame(const uint8_t* yuyv, size_t bytes) override {
        acquisitions.push_back(platform::SharedMutex::timesTakenOnThisThread());
        if (acquisitions.size() == 1) first.assign(yuyv, yuyv + bytes);
        last.assign(yuyv, yuyv + bytes);
        ++written;
        return true;
    }
    bool HasConsumer() override { return true; }

    std::atomic<int> written{0};  // the one field to watch while the camera runs
    std::vector<uint64_t> acquisitions;
    std::vector<uint8_t> first, last;

private:
    int width_, height_;
};

}  // namespace

// Every process that uses the channel waits for its mutex: a frame of the camera takes it for
// the lock, the read and the unlock of the frame, and reads the logo flag under the read's
// hold, with the flag on as with it off.
TEST_F(VcamTest, AFrameTakesTheChannelsMutexOnlyForItsRead) {
    ASSERT_TRUE(std::filesystem::exists(LogoPath()));
    const int width = 320, height = 180;
    Frame plain(width, height);
    plain.fill(160, 90, 40);
    std::vector<uint8_t> plainYuyv(FrameConverter::YuyvSize(width, height));
    FrameConverter reference;
    ASSERT_TRUE(reference.Convert(plain.data(), width, height, plain.stride(), plainYuyv.data(), width, height));
    StartPublishing(plain.clone());
    for (int flag : {1, 0}) {
        SCOPED_TRACE("logo flag " + std::to_string(flag));
        ASSERT_TRUE(server_.SetLogoFlag(flag));
        CFileMapping channel;
        ASSERT_EQ(channel.Init(false, 0, name_), 0);
        RecordingOutput output(width, height);
        VcamSession::Settings settings;
        settings.clientName = "pelzora-vcam mutex test";
        settings.frameLimit = 12;
        settings.frameInterval = 1ms;
        settings.logoPath = LogoPath();
        VcamSession session(channel, output, settings);
        std::atomic<bool> stop{false};
        ASSERT_EQ(session.Run(stop), 0);
        ASSERT_EQ(session.framesFromChannel(), 12);
        ASSERT_EQ(output.acquisitions.size(), 12u);
        // The first read also registers the client.
        for (size_t frame = 2; frame < output.acquisitions.size(); ++frame)
            EXPECT_EQ(output.acquisitions[frame] - output.acquisitions[frame - 1], 3u) << "frame " << frame;
        EXPECT_EQ(output.last != plainYuyv, flag == 1) << "the logo follows the flag";
    }
}

// A camera that finds the channel's mutex held by a process stopped in the middle of its hold
// keeps showing the program's last picture while it waits: the program is serving, and the
// camera neither freezes for the holder's time nor shows the picture saying it is not running.
TEST_F(VcamTest, ACameraThatFindsTheChannelHeldKeepsTheProgramsPicture) {
    const int width = 320, height = 180;
    Frame plain(width, height);
    plain.fill(160, 90, 40);
    std::vector<uint8_t> plainYuyv(FrameConverter::YuyvSize(width, height));
    FrameConverter reference;
    ASSERT_TRUE(reference.Convert(plain.data(), width, height, plain.stride(), plainYuyv.data(), width, height));
    StartPublishing(plain.clone());
    CFileMapping channel;
    ASSERT_EQ(channel.Init(false, 0, name_), 0);
    RecordingOutput output(width, height);
    VcamSession::Settings settings;
    settings.clientName = "pelzora-vcam busy test";
    settings.frameInterval = 1ms;
    VcamSession session(channel, output, settings);
    std::atomic<bool> stop{false};
    std::thread running([&] { session.Run(stop); });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return output.written >= 5; }, 10s)) << "the program's frames";

    testsupport::PipeSignal holding;
    ChildProcess holder([&] {
        platform::SharedMutex mutex;
        if (!mutex.Open(name_ + "_AccessMutex") || mutex.lock(1s) != platform::SharedMutex::LockResult::Locked)
            return 1;
        holding.notify();
        raise(SIGSTOP);
        mutex.unlock();
        return 0;
    });
    EXPECT_TRUE(holding.wait(5s));
    const int before = output.written;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return output.written >= before + 3; }, 10s))
        << "frames written while the channel is held";
    stop = true;
    running.join();
    kill(holder.pid(), SIGCONT);
    EXPECT_EQ(holder.Wait(5s), 0);
    EXPECT_TRUE(output.last == plainYuyv) << "the program's picture, not the placeholder";
}

// The logo lands on the same samples in the packed layout as in the planar one.
TEST(CameraLogoTest, BothLayoutsCarryTheSameLogo) {
    const int width = 322, height = 120;  // the logo's left edge falls inside a pair of pixels
    Frame picture(width, height);
    picture.fill(30, 200, 90);
    std::vector<uint8_t> packed(FrameConverter::YuyvSize(width, height)), planar(packed.size());
    FrameConverter converter;
    ASSERT_TRUE(converter.Convert(picture.data(), width, height, picture.stride(), packed.data(), width, height));
    ASSERT_TRUE(converter.Convert(picture.data(), width, height, picture.stride(), planar.data(), width, height,
                                  FrameConverter::Layout::kI422));
    const std::vector<uint8_t> before = packed;
    CameraLogo logo(LogoPath());
    logo.Draw(packed.data(), width, height, FrameConverter::Layout::kYuyv);
    logo.Draw(planar.data(), width, height, FrameConverter::Layout::kI422);
    EXPECT_NE(packed, before);
    ExpectSamePairs(packed, planar, width, height);
}

TEST(VcamOptionsTest, ParsesTheCommandLineAndRefusesBadInput) {
    std::string error;
    auto defaults = VcamOptions::Parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->target, VcamOptions::Target::Loopback);
    EXPECT_EQ(defaults->width, 1280);
    EXPECT_EQ(defaults->height, 720);
    EXPECT_EQ(defaults->channel, kFileMappingName);
    auto file = VcamOptions::Parse({"--output", "a.y4m", "--frames", "5", "--size", "640x480"}, error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->target, VcamOptions::Target::File);
    EXPECT_EQ(file->frames, 5);
    EXPECT_EQ(file->width, 640);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--size", "641x480"}, {"--size", "640x"}, {"--size", "0x0"}, {"--size", "9000x480"},
             {"--frames", "3"}, {"--output", "a.y4m", "--frames", "-1"}, {"--pipewire", "--device", "/dev/video0"},
             {"--device"}, {"--bogus"}, {"--channel", "a/b"}}) {
        error.clear();
        EXPECT_FALSE(VcamOptions::Parse(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

// Stands in for the loopback device, which a test machine cannot load: frames go to a plain
// file, and its consumers are found by the same /proc scan.
class FileDeviceOutput : public VcamOutput {
public:
    FileDeviceOutput(std::string path, int width, int height)
        : path_(std::move(path)), width_(width), height_(height), consumers_(path_, 100ms) {
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~FileDeviceOutput() override { close(fd_); }
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::string describe() const override { return path_; }
    bool WriteFrame(const uint8_t* yuyv, size_t bytes) override {
        return pwrite(fd_, yuyv, bytes, 0) == static_cast<ssize_t>(bytes);
    }
    bool HasConsumer() override { return consumers_.HasConsumer(); }

private:
    std::string path_;
    int width_, height_;
    int fd_ = -1;
    ConsumerWatch consumers_;
};

TEST_F(VcamTest, ClientIsRegisteredOnlyWhileAnotherProcessHoldsTheDeviceOpen) {
    StartPublishing(MakeTestPicture());
    TempFolder folder;
    const std::string device = folder.file("video");
    FileDeviceOutput output(device, 90, 60);
    CFileMapping channel;
    ASSERT_EQ(channel.Init(false, 0, name_), 0);
    VcamSession::Settings settings;
    settings.clientName = "pelzora-vcam test";
    VcamSession session(channel, output, settings);
    std::atomic<bool> stop{false};
    std::thread runner([&] { session.Run(stop); });

    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server_.GetClientCount(), 0);  // nobody watches: the client idles
    {
        PipeSignal opened;
        ChildProcess viewer([&] {
            int fd = open(device.c_str(), O_RDONLY);
            opened.notify();
            pause();
            return fd >= 0 ? 0 : 1;
        });
        ASSERT_TRUE(opened.wait(5s));
        EXPECT_TRUE(WaitForCount(1, 3s));
        std::vector<ClientInfo> clients;
        server_.GetClientInfo(clients);
        ASSERT_EQ(clients.size(), 1u);
        EXPECT_EQ(clients[0].width, 90);
        EXPECT_EQ(clients[0].height, 60);
    }
    EXPECT_TRUE(WaitForCount(0, 3s));
    stop = true;
    runner.join();
    EXPECT_GT(session.framesFromChannel(), 0);
    // What the device got is the program's picture: the top-left pixel pair is red.
    std::string written = testsupport::ReadFile(device);
    ASSERT_EQ(written.size(), FrameConverter::YuyvSize(90, 60));
    const auto y = static_cast<uint8_t>(written[0]), v = static_cast<uint8_t>(written[3]);
    EXPECT_NEAR(y, 0.257 * 220 + 0.504 * 40 + 0.098 * 40 + 16, 3);
    EXPECT_GT(v, 200);
}

// An output whose writes stall once for longer than the program waits for a client that
// does not read (a file on a busy disk, a device whose reader is slow).
class StallingOutput : public VcamOutput {
public:
    int width() const override { return 128; }
    int height() const override { return 72; }
    std::string describe() const override { return "stalling"; }
    bool WriteFrame(const uint8_t*, size_t) override {
        if (stall.exchange(false)) {
            stalled = true;
            std::this_thread::sleep_for(1500ms);
            stalled = false;
        }
        return true;
    }
    bool HasConsumer() override { return true; }
    std::atomic<bool> stall{false}, stalled{false};
};

// The client stays in the program's table for as long as it runs, however long a frame takes
// to write: the program keeps its size (and its preview the client's picture) throughout.
TEST_F(VcamTest, AClientWhoseOutputStallsStaysRegistered) {
    StartPublishing(MakeTestPicture());
    CFileMapping channel;
    ASSERT_EQ(channel.Init(false, 0, name_), 0);
    StallingOutput output;
    VcamSession::Settings settings;
    settings.clientName = "pelzora-vcam stalling";
    VcamSession session(channel, output, settings);
    std::atomic<bool> stop{false};
    std::thread runner([&] { session.Run(stop); });
    ASSERT_TRUE(WaitForCount(1, 5s));
    output.stall = true;
    ASSERT_TRUE(PumpUntil([&] { return output.stalled.load(); }, 5s));
    int lowest = 1;
    while (output.stalled) {
        lowest = std::min(lowest, server_.GetClientCount());
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(lowest, 1) << "dropped while its output stalled";
    stop = true;
    runner.join();
    EXPECT_EQ(server_.GetClientCount(), 0) << "the stop still removes it";
}

// A grey picture of `pictureWidth` x `pictureHeight` fitted into a frame of width x height
// between black bars, as the program letterboxes a movie.
Frame BarredPicture(int width, int height, int pictureWidth, int pictureHeight) {
    Frame frame(width, height);
    frame.fill(0, 0, 0);
    const int left = (width - pictureWidth) / 2, bottom = (height - pictureHeight) / 2;
    frame.mat()(cv::Rect(left, bottom, pictureWidth, pictureHeight)).setTo(cv::Scalar(128, 128, 128));
    return frame;
}

struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1 when all black
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom << ")";
}

// The rows and columns of a top-down YUYV frame that are not black.
Box ContentBox(const std::vector<uint8_t>& yuyv, int width, int height) {
    Box box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (yuyv[(static_cast<size_t>(y) * width + x) * 2] <= 40) continue;
            if (box.left < 0 || x < box.left) box.left = x;
            if (box.top < 0) box.top = y;
            box.right = std::max(box.right, x);
            box.bottom = y;
        }
    return box;
}

// A camera that connects while the program serves another size (its idle 4:3 output holding
// a 16:9 movie between bars, or a 16:9 output holding a 4:3 one) waits for the program to serve
// its own size: its first frame already shows the picture as the program makes it at that
// size, not the old frame barred once more. A program that never serves its size gets the
// old frame, fitted between bars, once the wait is over; the count of frames holds either way.
TEST_F(VcamTest, AClientsFirstFrameWaitsForTheProgramToServeItsSize) {
    struct Case {
        const char* what;
        Frame old;                   // what the program serves before it hears of the client
        int width, height;           // the client's size
        bool served;                 // whether the program then serves the client's size
    };
    const Case cases[] = {
        {"16:9 picture, 4:3 output", BarredPicture(160, 120, 160, 90), 320, 180, true},
        {"4:3 picture, 16:9 output", BarredPicture(320, 180, 240, 180), 160, 120, true},
        {"size never served", BarredPicture(160, 120, 160, 90), 320, 180, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box expected{0, 0, c.width - 1, c.height - 1};
        if (!c.served) {
            std::vector<uint8_t> fitted(FrameConverter::YuyvSize(c.width, c.height));
            FrameConverter reference;
            ASSERT_TRUE(reference.Convert(c.old.data(), c.old.width(), c.old.height(), c.old.stride(), fitted.data(),
                                          c.width, c.height));
            expected = ContentBox(fitted, c.width, c.height);
            ASSERT_GT(expected.left, 0) << "the old frame lies between bars";
        }
        StartPublishing(c.old.clone());
        counts_.clear();
        CFileMapping channel;
        ASSERT_EQ(channel.Init(false, 0, name_), 0);
        RecordingOutput output(c.width, c.height);
        VcamSession::Settings settings;
        settings.clientName = "pelzora-vcam first frame";
        settings.frameLimit = 5;
        settings.frameInterval = 1ms;
        settings.ownSizeWait = c.served ? 10s : 200ms;
        VcamSession session(channel, output, settings);
        std::atomic<bool> stop{false};
        std::jthread runner([&] { EXPECT_EQ(session.Run(stop), 0); });
        ASSERT_TRUE(PumpUntil([&] { return std::ranges::count(counts_, 1) > 0; }, 10s)) << "the client's registration";
        if (c.served) StartPublishing(BarredPicture(c.width, c.height, c.width, c.height));
        runner.join();
        EXPECT_EQ(output.acquisitions.size(), 5u);
        EXPECT_EQ(ContentBox(output.first, c.width, c.height), expected);
        EXPECT_EQ(ContentBox(output.last, c.width, c.height), expected);
        channel.Destroy();
    }
}


// The program says with every frame whether it had heard of the camera when it made it. Until it
// has, the camera holds back the frames of another size however long the program takes on a busy
// machine (the short wait kept for a program that does not say so is over at once here); once
// it has, the camera shows what the program makes for it at once: of its own size, or fitted
// between bars when the program serves another (a larger client, a forced size, its window's).
// A program that never hears of it gets the old frames fitted once the long wait is over.
TEST_F(VcamTest, TheCameraWaitsAsLongAsTheProgramTakesToHearOfIt) {
    const int width = 320, height = 180;
    const Frame idle = BarredPicture(160, 120, 160, 90);  // the 4:3 output before it hears
    struct Case {
        const char* what;
        bool hears;  // once the camera registered
        Frame then;  // what the program publishes once it heard (or the idle frame still)
        std::chrono::milliseconds unheardWait;
    };
    const Case cases[] = {
        {"hears late, serves its size", true, BarredPicture(width, height, width, height), 1h},
        {"hears, serves another size", true, BarredPicture(160, 120, 160, 120), 1h},
        {"never hears", false, idle.clone(), 300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> fitted(FrameConverter::YuyvSize(width, height));
        FrameConverter reference;
        ASSERT_TRUE(reference.Convert(c.then.data(), c.then.width(), c.then.height(), c.then.stride(), fitted.data(),
                                      width, height));
        const Box expected = ContentBox(fitted, width, height);
        StartPublishing(idle.clone());
        std::vector<ClientInfo> records;
        uint32_t table = 0;
        server_.GetClientInfo(records, &table);
        server_.SetTableHeard(table);  // everyone so far: nobody
        counts_.clear();
        CFileMapping channel;
        ASSERT_EQ(channel.Init(false, 0, name_), 0);
        RecordingOutput output(width, height);
        VcamSession::Settings settings;
        settings.clientName = "pelzora-vcam heard of";
        settings.frameLimit = 5;
        settings.frameInterval = 1ms;
        settings.ownSizeWait = 0ms;  // a program slower than the short wait
        settings.unheardWait = c.unheardWait;
        VcamSession session(channel, output, settings);
        std::atomic<bool> stop{false};
        std::jthread runner([&] { EXPECT_EQ(session.Run(stop), 0); });
        ASSERT_TRUE(PumpUntil([&] { return std::ranges::count(counts_, 1) > 0; }, 10s)) << "the registration";
        if (c.hears) {
            // As the program does: no frame of the old size is written once it has heard.
            StopPublishing();
            server_.GetClientInfo(records, &table);
            server_.SetTableHeard(table);
            StartPublishing(c.then.clone());
        }
        const bool shown = PumpUntil([&] { return output.written >= 5; }, 10s);
        stop = true;
        runner.join();
        ASSERT_TRUE(shown) << "five frames";
        EXPECT_EQ(ContentBox(output.first, width, height), expected);
        EXPECT_EQ(ContentBox(output.last, width, height), expected);
        channel.Destroy();
    }
}

// An output the test can hold still, as a stopped process would stand: the frames written
// after it goes on are kept.
class HaltingOutput : public VcamOutput {
public:
    HaltingOutput(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    std::string describe() const override { return "halting"; }
    bool WriteFrame(const uint8_t* yuyv, size_t bytes) override {
        if (halt) {
            halted = true;
            while (halt) std::this_thread::sleep_for(1ms);
            std::lock_guard held(mutex);
            keep = true;
        }
        std::lock_guard held(mutex);
        ++written;
        if (keep) after.push_back(ContentBox(std::vector<uint8_t>(yuyv, yuyv + bytes), width_, height_));
        return true;
    }
    bool HasConsumer() override { return true; }
    std::vector<Box> After() {
        std::lock_guard held(mutex);
        return after;
    }

    std::atomic<bool> halt{false}, halted{false};
    std::atomic<int> written{0};
    std::mutex mutex;
    bool keep = false;
    std::vector<Box> after;

private:
    int width_, height_;
};

// A camera reading the test's channel on a thread of its own, a frame every 5 ms, with a long
// wait for its size; it stops when asked or when it goes.
class CameraOnAThread {
public:
    CameraOnAThread(const std::string& channelName, const std::string& clientName, int width, int height,
                    bool keep, std::chrono::milliseconds dropAfter = {})
        : output(width, height) {
        opened = channel_.Init(false, 0, channelName) == 0;
        output.keep = keep;
        VcamSession::Settings settings;
        settings.clientName = clientName;
        settings.frameInterval = 5ms;
        settings.ownSizeWait = 10s;
        if (dropAfter.count() > 0) settings.dropAfter = dropAfter;
        session_ = std::make_unique<VcamSession>(channel_, output, settings);
        if (opened) runner_ = std::jthread([this] { session_->Run(stop_); });
    }
    ~CameraOnAThread() { Stop(); }
    CameraOnAThread(const CameraOnAThread&) = delete;
    CameraOnAThread& operator=(const CameraOnAThread&) = delete;

    void Stop() {
        stop_ = true;
        if (runner_.joinable()) runner_.join();
    }

    HaltingOutput output;
    bool opened = false;

private:
    CFileMapping channel_;
    std::unique_ptr<VcamSession> session_;
    std::atomic<bool> stop_{false};
    std::jthread runner_;
};

// A camera whose loop stood still longer than the program keeps a silent client (its process
// stopped for a while) finds the program back at another size: until the program serves its
// size again it shows its last frame again, not the other size between bars.
TEST_F(VcamTest, AfterStandingStillTheCameraWaitsForItsSizeAgain) {
    const int width = 320, height = 180;
    StartPublishing(BarredPicture(width, height, width, height));
    const auto dropAfter = 100ms;
    CameraOnAThread camera(name_, "pelzora-vcam halting", width, height, false, dropAfter);
    ASSERT_TRUE(camera.opened);
    HaltingOutput& output = camera.output;
    ASSERT_TRUE(PumpUntil([&] { return output.written >= 3; }, 10s)) << "frames of its own size";
    output.halt = true;
    ASSERT_TRUE(PumpUntil([&] { return output.halted.load(); }, 10s));
    StartPublishing(BarredPicture(160, 120, 160, 120));  // the program's own 4:3 size again
    std::this_thread::sleep_for(dropAfter * 2);  // the stand-still itself
    output.halt = false;
    ASSERT_TRUE(PumpUntil([&] { return output.After().size() >= 10; }, 10s));
    camera.Stop();
    const Box whole{0, 0, width - 1, height - 1};
    for (const Box& box : output.After()) EXPECT_EQ(box, whole) << "a frame of another size shown between bars";
}

// A camera opened again at the size of one that has just left first reads that one's last
// frame, of its own size, and then the frames the program composes at its idle 4:3 size, with
// nobody registered, until it hears of the new camera: those are not shown between bars
// either; the last frame is written again until the program serves the size again.
TEST_F(VcamTest, ACameraOpenedAgainAtItsSizeShowsNoIdleFrameInBetween) {
    const int width = 320, height = 180;
    const Frame own = BarredPicture(width, height, width, height);
    StartPublishing(own.clone());  // the last frame composed for the camera that left
    // Every frame kept, from the first.
    CameraOnAThread camera(name_, "pelzora-vcam opened again", width, height, true);
    ASSERT_TRUE(camera.opened);
    HaltingOutput& output = camera.output;
    ASSERT_TRUE(PumpUntil([&] { return output.written >= 1; }, 10s)) << "the old camera's last frame";
    StartPublishing(BarredPicture(160, 120, 160, 120));
    const int idleFrom = output.written;
    ASSERT_TRUE(PumpUntil([&] { return output.written >= idleFrom + 5; }, 10s)) << "frames read while idle";
    StartPublishing(own.clone());
    const int servedFrom = output.written;
    ASSERT_TRUE(PumpUntil([&] { return output.written >= servedFrom + 5; }, 10s)) << "frames of its size again";
    camera.Stop();
    const Box whole{0, 0, width - 1, height - 1};
    const std::vector<Box> frames = output.After();
    for (size_t frame = 0; frame < frames.size(); ++frame)
        EXPECT_EQ(frames[frame], whole) << "frame " << frame << " is the idle frame between bars";
}

// A camera that registers beside a larger client does not get its own size: the program serves
// the larger one's, which the camera shows fitted, keeping its shape, from the first such frame
// on, as the program's idle frame of its own size gave way to it, instead of its first picture
// again for the whole wait. The size it shows is the one the program serves for the clients in
// the table, or the forced one: a smaller client's size is not, and stays held back.
TEST_F(VcamTest, BesideALargerClientTheCameraShowsTheServedSizeAtOnce) {
    struct Case {
        const char* what;
        int otherWidth, otherHeight;    // another client in the table; 0 x 0: none
        int forcedWidth, forcedHeight;  // 0 x 0: not forced
        Frame served;                   // what the program publishes after its idle frame
        bool shown;                     // whether the camera shows it within its wait
    };
    const int width = 320, height = 240;
    const Case cases[] = {
        {"a larger 16:9 client", 640, 360, 0, 0, BarredPicture(640, 360, 640, 360), true},
        {"a forced 16:9 size", 0, 0, 640, 360, BarredPicture(640, 360, 640, 360), true},
        {"a smaller client's size", 160, 90, 0, 0, BarredPicture(160, 90, 160, 90), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Box whole{0, 0, width - 1, height - 1};
        Box expected = whole;
        if (c.shown) {
            std::vector<uint8_t> fitted(FrameConverter::YuyvSize(width, height));
            FrameConverter reference;
            ASSERT_TRUE(reference.Convert(c.served.data(), c.served.width(), c.served.height(), c.served.stride(),
                                          fitted.data(), width, height));
            expected = ContentBox(fitted, width, height);
            ASSERT_GT(expected.top, 0) << "the fitted frame lies between bars";
        }
        StartPublishing(BarredPicture(width, height, width, height));  // the idle frame, of its size
        server_.SetForcedFrameSize(c.forcedWidth, c.forcedHeight);
        CFileMapping other;
        ASSERT_EQ(other.Init(false, 0, name_), 0);
        RegistrationKeeper otherKeeper(other, "pelzora-vcam other", c.otherWidth, c.otherHeight);
        if (c.otherWidth > 0) {
            other.NotifyServerAboutClientConnection(true, "pelzora-vcam other", c.otherWidth, c.otherHeight);
            otherKeeper.Keep(true);
        }
        CameraOnAThread camera(name_, "pelzora-vcam beside another", width, height, true);
        ASSERT_TRUE(camera.opened);
        HaltingOutput& output = camera.output;
        ASSERT_TRUE(PumpUntil([&] { return output.written >= 1; }, 10s)) << "the idle frame";
        StartPublishing(c.served.clone());
        const int servedFrom = output.written;
        ASSERT_TRUE(PumpUntil([&] { return output.written >= servedFrom + 10; }, 10s)) << "frames after it";
        camera.Stop();
        otherKeeper.Keep(false);
        const std::vector<Box> frames = output.After();
        // The frame in hand when the program changed may still be the idle one.
        for (size_t frame = servedFrom + 1; frame < frames.size(); ++frame)
            EXPECT_EQ(frames[frame], expected) << "frame " << frame << " of " << frames.size();
        server_.SetForcedFrameSize(0, 0);
        other.NotifyServerAboutClientConnection(false, "pelzora-vcam other", 0, 0);
    }
}

// A client that went without saying so stays in the table until the program's next frame
// after half a second drops it, and the program may go on serving its size until then: a
// camera that registers meanwhile does not take that size for its own, but holds it back.
TEST_F(VcamTest, ARecordThatWentQuietIsNoClientToShareTheSizeWith) {
    const int width = 320, height = 240;
    StartPublishing(BarredPicture(width, height, width, height));
    CameraOnAThread camera(name_, "pelzora-vcam beside a quiet one", width, height, true);
    ASSERT_TRUE(camera.opened);
    HaltingOutput& output = camera.output;
    ASSERT_TRUE(PumpUntil([&] { return output.written >= 1; }, 10s)) << "the idle frame";
    // No frame is published while the record ages, so nothing drops it; the one published
    // next drops it only once it is half a second old.
    StopPublishing();
    server_.NotifyServerAboutClientConnection(true, "pelzora-vcam gone", 640, 360);
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::vector<ClientInfo> records;
            server_.GetClientInfo(records);
            for (const ClientInfo& record : records)
                if (CFileMapping::ClientName(record) == "pelzora-vcam gone")
                    return TickElapsed(record.lastSeen, TickCount()) > 300;
            return false;
        },
        10s))
        << "the quiet client's record a while old";
    const Frame gone = BarredPicture(640, 360, 640, 360);
    ASSERT_EQ(server_.SetMediaSample(0, gone.width(), gone.height(), gone.data(), gone.byteSize()), 0);
    const int goneFrom = output.written;
    ASSERT_TRUE(PumpUntil([&] { return output.written >= goneFrom + 10; }, 10s)) << "frames after it";
    camera.Stop();
    const Box whole{0, 0, width - 1, height - 1};
    const std::vector<Box> frames = output.After();
    for (size_t frame = goneFrom; frame < frames.size(); ++frame)
        EXPECT_EQ(frames[frame], whole) << "frame " << frame << " shows the quiet client's size";
}

}  // namespace
