// The settings pages inside zorvex2: area and window selections asked for on the session bus
// and driven with xdotool, a recording of the picked window, and the compressor members.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "recorder/capture/CWaveInDevice.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/recorder/shell/BusCalls.h"
#include "tests/recorder/capture/BackgroundProgram.h"
#include "tests/recorder/capture/NullSinkServer.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/shell/ZorvexProcess.h"

#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using testsupport::RunCommand;

using buscalls::Call;
using buscalls::Get;
using buscalls::Set;

// A bus member that replies when the selection ends, called from another thread.
std::future<std::string> CallLater(const std::string& member) {
    return std::async(std::launch::async, [member] { return Call(member); });
}

void Xdo(const std::string& arguments) { RunCommand("xdotool " + arguments); }

bool DialogVisible() {
    std::string out;
    RunCommand("xdotool search --onlyvisible --name '^Zorvex2$' 2>/dev/null", &out);
    return !out.empty();
}

bool RecorderOnTheBus() {
    std::string out;
    RunCommand("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
               "org.freedesktop.DBus.NameHasOwner Zorvex2.Application 2>&1",
               &out);
    return out.find("true") != std::string::npos;
}

// No recorder of an earlier test may take the hand-over: each is asked to end.
bool NoRecorderRunning() {
    return testsupport::WaitUntil(
        [] {
            if (!RecorderOnTheBus()) return true;
            Call("Terminate");
            return false;
        },
        15s);
}

// Whether a selection's cover window is on the screen: a window of the screen's size that
// the window manager does not handle, mapped. Clicks from then on reach its loop.
bool CoverShown() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display)), height = DisplayHeight(display, DefaultScreen(display));
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes attributes;
            shown = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                    attributes.override_redirect && attributes.width == width && attributes.height == height;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

// Until the selection asked for has its cover window up.
bool SelectionRuns() { return testsupport::WaitUntil(CoverShown, 30s, 50ms); }

// Until the recording's file holds `seconds` of 16-bit stereo sound at `rate`.
bool SoundRecorded(const std::string& path, double seconds, int rate) {
    return testsupport::WaitUntil([&] { return double(DataChunksSoFar(path)["01wb"].bytes) >= seconds * rate * 4; }, 60s, 100ms);
}

// Fixes the first corner at (x1, y1) and takes the band to (x2, y2) of a running selection.
void Drag(int x1, int y1, int x2, int y2) {
    Xdo("mousemove " + std::to_string(x1) + " " + std::to_string(y1) + " click 1");
    std::this_thread::sleep_for(300ms);
    Xdo("mousemove " + std::to_string((x1 + x2) / 2) + " " + std::to_string((y1 + y2) / 2));
    std::this_thread::sleep_for(200ms);
    Xdo("mousemove " + std::to_string(x2) + " " + std::to_string(y2) + " click 1");
}

std::string Area() { return Get("StartX") + Get("StartY") + Get("Width") + Get("Height"); }

class EndToEndPages : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(picture_.shown());
        ASSERT_TRUE(NoRecorderRunning());
    }
    // Ends the recorder as a second start does.
    static void Exit(ZorvexProcess& recorder) {
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
        EXPECT_EQ(recorder.Wait(10s), 0);
    }
    testsupport::TempFolder folder_;
    PictureWindow picture_{200, 150, 320, 240};
};

TEST_F(EndToEndPages, SelectRegionOnTheBusTakesTheDraggedArea) {
    ZorvexProcess recorder({"-x0", "-y0", "-w320", "-h240", "-f10", "-a", folder_.file("region.avi"), "-i-", "-s-"});
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    Set("Compressor", "'DIB '");
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 5s));
    std::future<std::string> reply = CallLater("SelectRegion");
    ASSERT_TRUE(SelectionRuns()) << "the selection's cover window";
    EXPECT_FALSE(DialogVisible());  // out of the snapshot's way
    // A second selection while this one runs ends at once.
    EXPECT_EQ(Call("SelectWindow"), "()\n");
    Drag(100, 100, 179, 139);
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reply.get(), "()\n");
    EXPECT_EQ(Area(), "(<int16 100>,)\n(<int16 100>,)\n(<int16 80>,)\n(<int16 40>,)\n");
    EXPECT_TRUE(testsupport::WaitUntil(DialogVisible, 5s));

    // Cancelled with Escape: the area stays, and the hot keys are back.
    reply = CallLater("SelectRegion");
    ASSERT_TRUE(SelectionRuns()) << "the selection's cover window";
    Xdo("mousemove 10 10 click 1");
    std::this_thread::sleep_for(300ms);
    Xdo("key Escape");
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(Area(), "(<int16 100>,)\n(<int16 100>,)\n(<int16 80>,)\n(<int16 40>,)\n");
    Xdo("key F2");
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));
    Xdo("key F2");
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    Exit(recorder);
}

TEST_F(EndToEndPages, APickedWindowIsRecordedAsItsPictureFromTheCommandLine) {
    const std::string file = folder_.file("picked.avi");
    ZorvexProcess recorder({"-hidden", "-f10", "-a", file, "-i-", "-s-"});
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    Set("Compressor", "'DIB '");
    std::future<std::string> reply = CallLater("SelectWindow");
    ASSERT_TRUE(SelectionRuns()) << "the selection's cover window";
    Xdo("mousemove 10 10");
    std::this_thread::sleep_for(200ms);
    Xdo("mousemove 300 250");
    std::this_thread::sleep_for(800ms);
    Xdo("click 1");
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(Area(), "(<int16 200>,)\n(<int16 150>,)\n(<int16 320>,)\n(<int16 240>,)\n");
    Exit(recorder);
    // A new start records the picked area it kept, from the command line.
    Xdo("mousemove 900 900");
    ZorvexProcess recording({"-hidden", "-rec", "-a", file, "-i-", "-s-"});
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recording.ErrorOutput();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 10s), 0);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    const std::vector<uint8_t> frame =
        FfmpegOutput("-v error -i " + file + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(frame.size(), size_t(320 * 240 * 3));
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}, {50, 200}}) {
        const uint32_t expected = PictureWindow::Colour(x, y, 320, 240);
        const uint8_t* pixel = &frame[size_t(y * 320 + x) * 3];
        EXPECT_EQ(uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2], expected) << x << "," << y;
    }
    Exit(recording);
}

TEST_F(EndToEndPages, CompressorMembers) {
    ZorvexProcess recorder({"-hidden"});
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    EXPECT_EQ(Call("ListCompressor", "1").rfind("('MJPG*", 0), 0u) << Call("ListCompressor", "1");
    EXPECT_EQ(Call("ListCompressor", "0"), "('',)\n");
    EXPECT_EQ(Call("ListCompressor", "1000"), "('',)\n");
    EXPECT_EQ(Call("ListCompressor", "-- -1"), "('',)\n");
    Set("Compressor", "'DIB '");
    EXPECT_EQ(Call("ConfigureCompressor", "0"), "(false,)\n");
    Set("Compressor", "'MJPG'");
    // An owner id that names no window: the dialog opens without owner, the program goes on.
    EXPECT_EQ(Call("ConfigureCompressor", "123456"), "(true,)\n");
    std::string found;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return RunCommand("xdotool search --onlyvisible --name 'mjpeg' 2>/dev/null", &found) == 0; }, 5s));
    EXPECT_EQ(Call("GetRecordState"), "(int16 0,)\n");
    Exit(recorder);
}

TEST_F(EndToEndPages, ASecondProcessGivesTheAreaOfAWindow) {
    ZorvexProcess recorder({"-hidden", "-x0", "-y0", "-w320", "-h240"});
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    std::string location;
    RunCommand("xdotool mousemove 300 250 getmouselocation --shell", &location);
    const size_t at = location.find("WINDOW=");
    ASSERT_NE(at, std::string::npos) << location;
    const std::string window = location.substr(at + 7, location.find('\n', at) - at - 7);
    const std::string command = "gdbus call --session --dest Zorvex2.Application --object-path /Control --method "
                                "Zorvex2.Control.Command 1005 ";
    // An id that names no window changes nothing, and the program goes on.
    RunCommand(command + "2147483000");
    EXPECT_EQ(Area(), "(<int16 0>,)\n(<int16 0>,)\n(<int16 320>,)\n(<int16 240>,)\n");
    RunCommand(command + window);
    EXPECT_EQ(Area(), "(<int16 200>,)\n(<int16 150>,)\n(<int16 320>,)\n(<int16 240>,)\n");
    Exit(recorder);
}

// The times (seconds) where a run of values above `level` starts after `gap` seconds without.
std::vector<double> Onsets(const std::vector<double>& values, double rate, double level, double gap) {
    std::vector<double> onsets;
    double last = -1e9;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] <= level) continue;
        if (double(i) / rate - last > gap) onsets.push_back(double(i) / rate);
        last = double(i) / rate;
    }
    return onsets;
}

std::string Listed(const std::vector<double>& values) {
    std::string text;
    for (double value : values) text += std::to_string(value) + " ";
    return text;
}

// Clicks are heard in the recording where they are seen: the cursor page sets the mouse hook
// for a click volume, and each click's sound is mixed into the audio at the click's time on
// the frames' timeline. Each click is made with the pointer just moved into the area, so the
// first frame showing the cursor gives the click's time. The sound comes from the test's own
// PulseAudio, a null sink whose monitor gives silence (and starts delivering a second or more
// after the device is started, so the clicks wait until the file holds sound).
TEST_F(EndToEndPages, EachClickIsHeardWhereItIsSeen) {
    const NullSinkServer server("pages_test");
    ASSERT_TRUE(server.ready()) << "the test's PulseAudio";
    const std::string file = folder_.file("clicks.avi");
    // The frames follow the cursor only as drawn: no panning, no starburst, the screen read
    // on every frame, whatever earlier recorders kept.
    const std::string options = folder_.file("clicks.ini");
    testsupport::WriteFile(options, "\"Pan Locked\"  0\r\n\"RecordCursor\"  1\r\n\"CursFrame\"  1\r\n"
                                    "\"AddStarburst\"  0\r\n");
    ZorvexProcess recorder(
        {"-initfrom", options, "-hidden", "-x0", "-y0", "-w160", "-h120", "-f25", "-a", file, "-i-", "-s+"});
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    Set("Compressor", "'DIB '");
    Set("SoundSampRate", "22050");
    Set("SoundSampSize", "int16 16");
    Set("ClickVolume", "int16 50");
    Xdo("mousemove 900 700");
    Xdo("key F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));
    // A click before the sound comes would be mixed into its first block, wherever that lies.
    ASSERT_TRUE(SoundRecorded(file, 0.5, 22050)) << "half a second of sound in the file";
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(900ms);
        Xdo("mousemove 80 60 click 1");
        std::this_thread::sleep_for(300ms);
        Xdo("mousemove 900 700");
    }
    std::this_thread::sleep_for(1500ms);
    Xdo("key F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));

    const std::vector<uint8_t> bytes = FfmpegOutput("-v error -i " + file + " -map 0:a -ac 1 -f s16le -");
    std::vector<double> levels(bytes.size() / 2);
    for (size_t i = 0; i < levels.size(); ++i) {
        int16_t sample;
        std::memcpy(&sample, &bytes[2 * i], 2);
        levels[i] = std::abs(sample);
    }
    const std::vector<double> heard = Onsets(levels, 22050, 300, 0.4);
    constexpr size_t kFrameBytes = 160 * 120;
    const std::vector<uint8_t> frames =
        FfmpegOutput("-v error -i " + file + " -map 0:v -vsync cfr -r 25 -f rawvideo -pix_fmt gray -");
    ASSERT_GE(frames.size(), kFrameBytes * 50);
    // Pixels unlike the first frame's (the cursor was away), frame by frame: the cursor shown
    // for as long as the click's steps keep it there, however long a busy machine takes.
    std::vector<double> changed;
    for (size_t at = 0; at + kFrameBytes <= frames.size(); at += kFrameBytes) {
        int count = 0;
        for (size_t i = 0; i < kFrameBytes; ++i) count += std::abs(int(frames[at + i]) - int(frames[i])) > 40;
        changed.push_back(count);
    }
    // Each stretch that shows the cursor begins with its click. Frames a busy machine did not
    // take are empty chunks, which show the frame before: the cursor came after the last frame
    // taken without it.
    std::vector<bool> taken;
    for (const WalkedChunk& chunk : WalkAvi(file).allChunks())
        if (chunk.id.rfind("00d", 0) == 0) taken.push_back(chunk.size > 0);
    std::vector<double> seen, notYet;
    for (size_t i = 1; i < changed.size(); ++i)
        if (changed[i] > 20 && changed[i - 1] <= 20) {
            size_t before = i - 1;
            while (before > 0 && before < taken.size() && !taken[before]) --before;
            seen.push_back(double(i) / 25);
            notYet.push_back(double(before) / 25);
        }
    ASSERT_EQ(seen.size(), 3u) << "seen at " << Listed(seen) << "changes " << Listed(changed);
    ASSERT_EQ(heard.size(), 3u) << "heard at " << Listed(heard) << "of " << levels.size() / 22050.0
                                << " s, seen at " << Listed(seen);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(heard[i], notYet[i] - 0.2) << "heard at " << Listed(heard) << "of " << levels.size() / 22050.0
                                             << " s, not seen yet at " << Listed(notYet);
        EXPECT_LE(heard[i], seen[i] + 0.2) << "heard at " << Listed(heard) << "of " << levels.size() / 22050.0
                                           << " s, seen at " << Listed(seen) << "of " << changed.size() / 25.0 << " s";
    }
    Exit(recorder);
}

// A recording from the sound page's item of the pulse plugin (the page writes the item's
// device number, item n being device n - 1, as SoundDevID) holds the 440 Hz tone played into
// the test's own null sink, whose monitor is the pulse plugin's source.
TEST_F(EndToEndPages, TheSoundPagesDeviceRecordsTheToneOfTheNullSink) {
    const NullSinkServer server("pages_tone");
    ASSERT_TRUE(server.ready()) << "the test's PulseAudio";
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=30 -ar 22050 -ac 2 '" +
                         folder_.file("tone.wav") + "'"),
              0);
    // A latency that does not run dry on a busy machine (the sink would fill the gaps with
    // silence).
    BackgroundProgram player({"paplay", "--latency-msec=200", folder_.file("tone.wav")});
    const std::vector<CaptureDeviceInfo> devices = CWaveInDevice::CaptureDevices();
    int device = 0;
    while (size_t(device) < devices.size() && devices[size_t(device)].name != "pulse") ++device;
    ASSERT_LT(size_t(device), devices.size()) << "the pulse plugin is not listed";
    const std::string options = folder_.file("sound.ini");
    testsupport::WriteFile(options, "\"SoundDevID\"  " + std::to_string(device) + "\r\n");
    const std::string file = folder_.file("tone.avi");
    ZorvexProcess recorder(
        {"-initfrom", options, "-hidden", "-x0", "-y0", "-w160", "-h120", "-f10", "-a", file, "-i-", "-s+"});
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    Set("Compressor", "'MJPG'");
    Set("SoundSampRate", "22050");
    Set("SoundSampSize", "int16 16");
    Xdo("key F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));
    ASSERT_TRUE(SoundRecorded(file, 2.5, 22050)) << "two and a half seconds of sound in the file";
    Xdo("key F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    Exit(recorder);
    EXPECT_NE(testsupport::ReadFile(options).find("\"SoundDevID\"  " + std::to_string(device)), std::string::npos);

    const std::vector<uint8_t> bytes = FfmpegOutput("-v error -i " + file + " -map 0:a -ac 1 -ar 22050 -f s16le -");
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    ASSERT_GE(samples.size(), 2u * 22050);
    // The second before the last quarter second (the stop's edge, which a busy machine may
    // leave silent): 880 sign changes of a 440 Hz tone.
    int crossings = 0, quiet = 0;
    const size_t end = samples.size() - 22050 / 4;
    for (size_t i = end - 22050; i < end; ++i) {
        if ((samples[i] >= 0) != (samples[i - 1] >= 0)) ++crossings;
        quiet += std::abs(samples[i]) < 50;
    }
    EXPECT_NEAR(crossings, 880, 20) << "of " << samples.size() << " samples; " << quiet << " of the second quiet";
}

}  // namespace
