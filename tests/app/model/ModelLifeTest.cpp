// The model on the real channel, graph pool, processor and GStreamer: start-up, who watches
// (window and clients) decides whether the pipeline runs, the output size follows the
// clients, device notices, picture in picture, settings, poster frames.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <QImage>

#include "app/HeapPages.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/model/DeviceNotifier.h"
#include "app/model/PelzoraModel.h"
#include "effects/DrawEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "effects/ObjectEffect.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/LayerPlayList.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListFile.h"
#include "platform/Guarded.h"
#include "platform/SafeFile.h"
#include "pipeline/VideoLayer.h"
#include "tests/common/TestSupport.h"
#include "tests/pipeline/sources/SourcesTestSupport.h"

namespace {

using namespace std::chrono_literals;
using sourcestest::FakeDeviceSource;
using sourcestest::PumpUntil;

constexpr auto kWait = 20s;

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++found;
    return found;
}

class RecordingPreview : public IPreviewWindow {
public:
    void ShowFrame(const FrameView* frame) override {
        if (!frame) return;
        ++frames;
        width = frame->width();
        height = frame->height();
    }
    void SetMouseCapture(bool captured) override { captures.push_back(captured); }
    bool IsShown() const override { return shown; }
    bool shown = true;
    int frames = 0;
    std::vector<bool> captures;
    int width = 0;
    int height = 0;
};

// A virtual-camera client on its own thread: registers, then reads slot 0 every 20 ms as
// the real client does (a client that stops reading is dropped by the server).
class ChannelClient {
public:
    ChannelClient(const std::string& channel, std::string name, int width, int height)
        : name_(std::move(name)), width_(width), height_(height) {
        channel_.Init(false, 0, channel);
        channel_.NotifyServerAboutClientConnection(true, name_, width_, height_);
        reader_ = std::jthread([this](std::stop_token stop) { ReadLoop(stop); });
    }
    ~ChannelClient() {
        reader_.request_stop();
        reader_.join();
        channel_.NotifyServerAboutClientConnection(false, name_, 0, 0);
        channel_.Destroy();
    }
    // The size of the last frame read; 0 x 0 before one.
    std::pair<int, int> LastFrameSize() {
        std::lock_guard lock(mutex_);
        return lastSize_;
    }
    // A copy of the last frame read; empty before one.
    Frame LastFrame() {
        std::lock_guard lock(mutex_);
        return lastFrame_.clone();
    }
    int FramesRead() {
        std::lock_guard lock(mutex_);
        return framesRead_;
    }

private:
    void ReadLoop(std::stop_token stop) {
        std::vector<uint8_t> buffer;
        int sinceRegistration = 0;
        while (!stop.stop_requested()) {
            MediaSampleDesc desc{};
            if (channel_.LockMediaSample(0, desc) == 0) {
                buffer.resize(static_cast<size_t>(desc.dataSize));
                if (channel_.GetMediaSampleData(0, buffer.data(), buffer.size(), name_, width_, height_) == 0) {
                    std::lock_guard lock(mutex_);
                    lastSize_ = {desc.width, desc.height};
                    ++framesRead_;
                    lastFrame_.resize(desc.width, desc.height);
                    if (lastFrame_.byteSize() == buffer.size())
                        std::copy(buffer.begin(), buffer.end(), lastFrame_.data());
                }
                channel_.UnlockMediaSample(0);
            } else if (++sinceRegistration % 10 == 0) {
                // No frame yet: stay registered until the pump writes one.
                channel_.NotifyServerAboutClientConnection(true, name_, width_, height_);
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    CFileMapping channel_;
    std::string name_;
    int width_, height_;
    std::mutex mutex_;
    std::pair<int, int> lastSize_{0, 0};
    Frame lastFrame_;
    int framesRead_ = 0;
    std::jthread reader_;
};

class ModelLifeTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test starts from empty settings: the layers keep theirs in the settings folder.
        dataHomeEnv_.emplace("XDG_DATA_HOME", dataHome_.path());
        static int counter = 0;
        channel_ = "PelzoraModelTest." + std::to_string(getpid()) + "." + std::to_string(++counter);
        CGraphMgr::SetVideoDeviceSource(std::make_shared<FakeDeviceSource>(std::vector<VideoDeviceEntry>{}));
        mainWindow_ = std::make_unique<FunctionMessageTarget>([this](Message& message) {
            if (message.id == WM_SOURCES_CHANGED) sourcesChanged_.push_back(static_cast<int>(message.wParam));
            return LResult{0};
        });
    }
    void TearDown() override {
        DestroyModel();
        CFileMapping::RemoveObjects(channel_);
        CGraphMgr::SetVideoDeviceSource(nullptr);
        dataHomeEnv_.reset();
    }
    CPelzoraModel& StartModel() {
        model_ = std::make_unique<CPelzoraModel>();
        model_->SetFileMappingName(channel_);
        EXPECT_EQ(model_->Init(&preview_, mainWindow_->handle()), kOk);
        return *model_;
    }
    void DestroyModel() {
        if (!model_) return;
        model_->Destroy();
        model_.reset();
    }
    OutputSize FrameSize() { return model_->GetVideoProcessor()->GetFrameSize(); }
    bool Reached(int width, int height) {
        OutputSize size = FrameSize();
        return size.width == width && size.height == height;
    }

    testsupport::TempFolder dataHome_;
    std::optional<testsupport::ScopedEnv> dataHomeEnv_;
    std::string channel_;
    std::unique_ptr<FunctionMessageTarget> mainWindow_;
    std::vector<int> sourcesChanged_;
    RecordingPreview preview_;
    std::unique_ptr<CPelzoraModel> model_;
};

TEST_F(ModelLifeTest, InitLeavesThePipelineIdleWithABlankLayer) {
    CPelzoraModel& model = StartModel();
    EXPECT_NE(model.GetHelperWindow(), 0u);
    EXPECT_EQ(g_hHelperWnd, model.GetHelperWindow());
    EXPECT_FALSE(model.IsActive());
    EXPECT_EQ(model.GetClientCount(), 0);
    EXPECT_EQ(model.GetPnPMode(), 0);
    CVideoProcessor* processor = model.GetVideoProcessor();
    ASSERT_EQ(processor->GetLayerCount(), 1);
    VideoSourceDesc source;
    processor->GetLayer(0)->GetVideoSource(source);
    EXPECT_EQ(source.type, VideoSourceDesc::kBlank);  // no camera on this machine
    EXPECT_TRUE(Reached(320, 240));

    model.Destroy();
    EXPECT_EQ(g_hHelperWnd, 0u);
    EXPECT_FALSE(model.IsActive());
}

TEST_F(ModelLifeTest, DraggingALayerHoldsThePreviewsMouseUntilTheButtonIsUpOrThePreviewGoes) {
    CPelzoraModel& model = StartModel();
    const WindowHandle previewHandle = 77;
    model.OnPreviewMouseMessage(previewHandle, WM_LBUTTONDOWN, 100, 100, 1);
    EXPECT_EQ(preview_.captures, std::vector<bool>{true});
    model.OnPreviewMouseMessage(previewHandle, WM_LBUTTONUP, 400, 300, 0);  // let go outside the preview
    EXPECT_EQ(preview_.captures, (std::vector<bool>{true, false}));

    model.OnPreviewMouseMessage(previewHandle, WM_LBUTTONDOWN, 100, 100, 1);
    model.SetPreviewWindow(nullptr);
    EXPECT_EQ(preview_.captures, (std::vector<bool>{true, false, true, false}));
    model.OnPreviewMouseMessage(previewHandle, WM_LBUTTONUP, 100, 100, 0);
    EXPECT_EQ(preview_.captures.size(), 4u) << "a preview that left is not touched";
}

TEST_F(ModelLifeTest, CloseDestroysTheHelperWindowAfterItsHandler) {
    CPelzoraModel& model = StartModel();
    WindowHandle helper = model.GetHelperWindow();
    sendMessage(helper, WM_CLOSE);
    EXPECT_EQ(g_hHelperWnd, 0u);
    EXPECT_TRUE(PumpUntil([&] { return !isWindow(helper); }, kWait));
    EXPECT_EQ(model.Active(true), 0);  // nothing to run without the window
    EXPECT_FALSE(model.IsActive());
}

TEST_F(ModelLifeTest, DeletingWithoutDestroyTearsDownInOrder) {
    StartModel();
    model_->SetPnPMode(1);
    model_->Active(true);
    model_.reset();
    EXPECT_EQ(g_hHelperWnd, 0u);
}

TEST_F(ModelLifeTest, InitStopsAtTheFirstFailureWithItsLogLine) {
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    testsupport::WriteFile(dataHome_.file("file"), "");
    struct Case {
        const char* line;
        const char* dataHome;  // relative to the test's data folder
        const char* channel;   // empty: the test's own
    };
    for (Case c : {Case{"Couldn't create settings folder.", "file/data", ""},
                   Case{"Couldn't initialize file mapping.", "data", "no/such/channel"}}) {
        setenv("XDG_DATA_HOME", dataHome_.file(c.dataHome).c_str(), 1);
        CPelzoraModel model;
        model.SetFileMappingName(*c.channel ? c.channel : channel_);
        EXPECT_EQ(model.Init(&preview_, mainWindow_->handle()), kFail) << c.line;
        EXPECT_FALSE(model.GetVideoProcessor()->IsInitialized()) << c.line;
        EXPECT_NE(testsupport::ReadFile(logFolder.file("error.log")).find(c.line), std::string::npos) << c.line;
        model.Destroy();
    }
    g_LogFile.Close();
}

TEST_F(ModelLifeTest, ActiveStartsAndStopsThePumpOnce) {
    CPelzoraModel& model = StartModel();
    EXPECT_EQ(model.Active(true), 0);
    EXPECT_EQ(model.Active(true), 1);
    EXPECT_TRUE(model.IsActive());
    // The pump composes and the display timer hands the output to the preview.
    EXPECT_TRUE(PumpUntil([&] { return preview_.frames > 0; }, kWait));
    EXPECT_EQ(preview_.width, 320);
    EXPECT_EQ(preview_.height, 240);

    EXPECT_EQ(model.Active(false), 0);
    EXPECT_EQ(model.Active(false), 1);
    EXPECT_FALSE(model.IsActive());
    int shown = preview_.frames;
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(preview_.frames, shown);  // the timer stopped with the pump
}

TEST_F(ModelLifeTest, AHiddenPreviewIsHandedNoFrames) {
    CPelzoraModel& model = StartModel();
    preview_.shown = false;
    model.Active(true);
    PumpUntil([] { return false; }, 300ms);  // the pump composes meanwhile
    EXPECT_EQ(preview_.frames, 0);
    preview_.shown = true;
    EXPECT_TRUE(PumpUntil([&] { return preview_.frames > 0; }, kWait));
    model.Active(false);
}

TEST_F(ModelLifeTest, ClientsStartThePumpAndSetTheOutputSize) {
    CPelzoraModel& model = StartModel();
    {
        ChannelClient chat(channel_, "Chat", 640, 480);
        ASSERT_TRUE(PumpUntil([&] { return model.GetClientCount() == 1 && model.IsActive(); }, kWait));
        EXPECT_TRUE(PumpUntil([&] { return chat.LastFrameSize() == std::make_pair(640, 480); }, kWait));
        {
            // 4:3 and 11:9: the height follows the mean ratio (640 / 1.2777778 = 500.9).
            ChannelClient meeting(channel_, "Meeting", 352, 288);
            EXPECT_TRUE(PumpUntil([&] { return model.GetClientCount() == 2 && Reached(640, 501); }, kWait));
        }
        EXPECT_TRUE(PumpUntil([&] { return model.GetClientCount() == 1 && Reached(640, 480); }, kWait));
    }
    // The last client left while the window is hidden: nobody watches, nothing runs.
    EXPECT_TRUE(PumpUntil([&] { return model.GetClientCount() == 0 && !model.IsActive(); }, kWait));
    ASSERT_FALSE(sourcesChanged_.empty());
    EXPECT_EQ(sourcesChanged_.back(), 2);
}

// A client's coming and its going each give the heaps' free pages back once the pump let the
// old size's pictures go, so a long call with clients of many sizes does not keep them all.
// The walk of the heaps takes up to hundreds of milliseconds on a loaded machine: it runs on a
// thread other than the window's, whose preview it held back.
TEST_F(ModelLifeTest, AClientComingAndGoingEachGiveTheHeapsFreePagesBack) {
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    g_LogFile.SetLevel(0);
    const std::string line = "Gave the heaps' free pages back: ";
    auto giveBacks = [&] { return Occurrences(testsupport::ReadFile(logFolder.file("error.log")), line); };
    Guarded<std::vector<std::thread::id>> threads;
    heappages::testing::OnGiveBack([&] { threads.lock()->push_back(std::this_thread::get_id()); });
    CPelzoraModel& model = StartModel();
    {
        ChannelClient chat(channel_, "Chat", 1280, 720);
        ASSERT_TRUE(PumpUntil([&] { return model.GetClientCount() == 1; }, kWait));
        EXPECT_TRUE(PumpUntil([&] { return giveBacks() == 1; }, kWait)) << "waited for the give-back after the client came";
    }
    ASSERT_TRUE(PumpUntil([&] { return model.GetClientCount() == 0; }, kWait));
    EXPECT_TRUE(PumpUntil([&] { return giveBacks() == 2; }, kWait)) << "waited for the give-back after the client went";
    DestroyModel();
    heappages::testing::OnGiveBack({});
    g_LogFile.Close();
    const std::vector<std::thread::id> seen = *threads.lock();
    EXPECT_EQ(seen.size(), 2u);
    for (const std::thread::id& thread : seen) EXPECT_NE(thread, std::this_thread::get_id()) << "on the window's thread";
}

// A notice of the channel is handled after the table may have changed again (a client that
// left and one that came, or a client dropped and registered again): the table as it is then
// decides, not the count the notice was sent with. A notice of none while a client reads
// stopped the pipeline under it.
TEST_F(ModelLifeTest, ANoticeOlderThanTheTableIsHandledAsTheTableIsNow) {
    CPelzoraModel& model = StartModel();
    ChannelClient chat(channel_, "Chat", 640, 480);
    ASSERT_TRUE(PumpUntil([&] { return model.IsActive() && chat.LastFrameSize() == std::make_pair(640, 480); }, kWait));
    sourcesChanged_.clear();
    postMessage(g_hHelperWnd, WM_FILEMAPPING, 0, 0);  // counted before the chat registered
    ASSERT_TRUE(PumpUntil([&] { return !sourcesChanged_.empty(); }, kWait)) << "the notice handled";
    EXPECT_TRUE(model.IsActive());
    EXPECT_EQ(model.GetClientCount(), 1);
    EXPECT_TRUE(Reached(640, 480));
}

// A client waiting before the start is served by Init itself, before any message is handled:
// the windows built after Init do not hold its first frame back. Its queued notice then
// changes nothing.
TEST_F(ModelLifeTest, AClientWaitingAtTheStartIsServedByInit) {
    ChannelClient chat(channel_, "Chat", 640, 480);
    CPelzoraModel& model = StartModel();
    EXPECT_EQ(model.GetClientCount(), 1);
    EXPECT_TRUE(model.IsActive());
    EXPECT_TRUE(Reached(640, 480));
    EXPECT_EQ(sourcesChanged_, std::vector<int>{2});
    EXPECT_TRUE(PumpUntil([&] { return chat.LastFrameSize() == std::make_pair(640, 480); }, kWait));
    EXPECT_TRUE(model.IsActive());
    EXPECT_EQ(model.GetClientCount(), 1);
}

// The lines of a client change end their lines, so the next entry starts a line of its own.
TEST_F(ModelLifeTest, ClientChangeLinesEndTheirLines) {
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    g_LogFile.SetLevel(0);
    CPelzoraModel& model = StartModel();
    {
        ChannelClient chat(channel_, "Chat", 640, 480);
        ASSERT_TRUE(PumpUntil([&] { return model.GetClientCount() == 1 && model.IsActive(); }, kWait));
    }
    ASSERT_TRUE(PumpUntil([&] { return model.GetClientCount() == 0 && !model.IsActive(); }, kWait));
    model.SetForcedFrameSize(800, 600);
    {
        ChannelClient chat(channel_, "Chat", 640, 480);
        ASSERT_TRUE(PumpUntil([&] { return model.GetClientCount() == 1 && Reached(800, 600); }, kWait));
    }
    DestroyModel();
    g_LogFile.Close();
    const std::string log = testsupport::ReadFile(logFolder.file("error.log"));
    for (const char* line : {"Setting frame size to 640x480\n", "Forcing frame size to 800x600\n",
                             "Resume streaming (a client connected or Pelzora Options is visible)\n",
                             "Suspend streaming (no one sees our video)\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ModelLifeTest, VisibleWindowKeepsThePipelineAndCountsAsAViewer) {
    CPelzoraModel& model = StartModel();
    model.NotifyWindowVisible(true);
    EXPECT_TRUE(model.IsActive());
    {
        // The preview is a 320 x 240 viewer of its own: with 352 x 288 the mean ratio applies.
        ChannelClient meeting(channel_, "Meeting", 352, 288);
        EXPECT_TRUE(PumpUntil([&] { return model.GetClientCount() == 1 && Reached(352, 275); }, kWait));
    }
    EXPECT_TRUE(PumpUntil([&] { return model.GetClientCount() == 0; }, kWait));
    EXPECT_TRUE(model.IsActive());
    model.NotifyWindowVisible(false);
    EXPECT_FALSE(model.IsActive());
}

TEST_F(ModelLifeTest, ForcedSizeOverridesTheClients) {
    CPelzoraModel& model = StartModel();
    model.SetForcedFrameSize(800, 600);
    EXPECT_TRUE(Reached(800, 600));
    {
        ChannelClient chat(channel_, "Chat", 640, 480);
        ASSERT_TRUE(PumpUntil([&] { return model.GetClientCount() == 1; }, kWait));
        EXPECT_TRUE(Reached(800, 600));
        EXPECT_TRUE(PumpUntil([&] { return chat.LastFrameSize() == std::make_pair(800, 600); }, kWait));
        // Back to the rule.
        model.SetForcedFrameSize(0, 0);
        EXPECT_TRUE(Reached(640, 480));
    }
}

TEST_F(ModelLifeTest, OnlyVideoCaptureDevicesChangeTheSources) {
    CPelzoraModel& model = StartModel();
    struct Case {
        const char* what;
        WParam event;
        int deviceType;
        const char* deviceClass;
        bool notifies;
    };
    for (Case c : {Case{"camera arrives", DBT_DEVICEARRIVAL, 5, "Video/Source", true},
                   Case{"camera leaves", DBT_DEVICEREMOVECOMPLETE, 5, "Video/Source", true},
                   Case{"microphone arrives", DBT_DEVICEARRIVAL, 5, "Audio/Source", false},
                   Case{"a screen", DBT_DEVICEARRIVAL, 5, "Video/Sink", false},
                   Case{"not a device interface", DBT_DEVICEARRIVAL, 2, "Video/Source", false},
                   Case{"another device event", 0x0007, 5, "Video/Source", false}}) {
        sourcesChanged_.clear();
        DeviceBroadcast broadcast;
        broadcast.deviceType = c.deviceType;
        broadcast.deviceClass = c.deviceClass;
        sendMessage(model.GetHelperWindow(), WM_DEVICECHANGE, c.event, 0, broadcast);
        EXPECT_EQ(sourcesChanged_, c.notifies ? std::vector<int>{0} : std::vector<int>{}) << c.what;
    }
    sourcesChanged_.clear();
    sendMessage(model.GetHelperWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_TRUE(sourcesChanged_.empty()) << "a notice without a device";
}

TEST_F(ModelLifeTest, PictureInPictureAddsAndRemovesTheSecondLayer) {
    CPelzoraModel& model = StartModel();
    CVideoProcessor* processor = model.GetVideoProcessor();
    model.SetPnPMode(1);
    ASSERT_EQ(processor->GetLayerCount(), 2);
    EXPECT_EQ(processor->GetLayer(1)->GetPosition(), (RectLTRB{0, 120, 160, 240}));
    EXPECT_EQ(processor->GetActiveLayerIndex(), 1);
    EXPECT_EQ(model.GetPnPMode(), 1);
    model.SetPnPMode(1);
    EXPECT_EQ(processor->GetLayerCount(), 2);

    model.SetPnPMode(0);
    EXPECT_EQ(processor->GetLayerCount(), 1);
    EXPECT_EQ(processor->GetActiveLayerIndex(), 0);
    EXPECT_EQ(model.GetPnPMode(), 0);
    model.SetPnPMode(0);
    EXPECT_EQ(processor->GetLayerCount(), 1);
}

TEST_F(ModelLifeTest, SettingsSurviveARestart) {
    StartModel();
    model_->SetForcedFrameSize(800, 600);
    model_->ChooseVideoSrcName(0, "Kept Name", 0);
    model_->SavePersistentSettings();
    DestroyModel();
    CFileMapping::RemoveObjects(channel_);  // the size must come from the profile

    CPelzoraModel& model = StartModel();
    CFileMapping::FrameSize forced = model.GetForcedFrameSize();
    EXPECT_EQ(forced.width, 800);
    EXPECT_EQ(forced.height, 600);
    EXPECT_TRUE(Reached(800, 600));
    std::string name;
    int enabled = -1;
    model.GetCustomVideoSrc(name, enabled);
    EXPECT_EQ(name, "Kept Name");
    EXPECT_EQ(enabled, 0);
}

// A save killed between writing its temporary file and the rename leaves ".tmp-XXXXXX" beside
// the profile; the next start removes what such saves left, and nothing else.
TEST_F(ModelLifeTest, TemporaryFilesOfKilledSavesGoAtTheNextStart) {
    std::string folder;
    {
        CPelzoraModel seed;
        folder = seed.GetSettingsFolder();
    }
    ASSERT_TRUE(CreateFolderRecursive(folder + "/Layer0"));
    ASSERT_TRUE(CreateFolderRecursive(folder + "/.tmp-Folder"));
    for (const char* left : {"/.tmp-Ab12Cd", "/Layer0/.tmp-Xy34Zw"}) testsupport::WriteFile(folder + left, "half");
    for (const char* kept : {"/.tmp-longer-name", "/notes.tmp-Ab12Cd"}) testsupport::WriteFile(folder + kept, "mine");
    StartModel();
    EXPECT_FALSE(std::filesystem::exists(folder + "/.tmp-Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Layer0/.tmp-Xy34Zw"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/.tmp-longer-name"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/notes.tmp-Ab12Cd"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/.tmp-Folder"));
}

// A still-images list of short items filling the reader's limit, in the writer's own form.
std::string ListAtTheLimit(size_t& count) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"-1\" "
                             "PlaybackMode=\"Stopped\" LoopEnabled=\"1\" ShuffleEnabled=\"0\" MuteVolume=\"0\" "
                             "VolumeLevel=\"0\">\n<PlayListItems>\n";
    const std::string tail = "</PlayListItems>\n</PlayList>\n";
    const size_t itemBytes = std::string("<PlayListItem Type=\"Image\" Name=\"/p/000000.png\" Duration=\"5000\" CurPos=\"0\" />\n").size();
    count = (PlayListFile::kMaxFileBytes - head.size() - tail.size()) / itemBytes;
    std::string text = head;
    text.reserve(PlayListFile::kMaxFileBytes);
    char item[128];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, "<PlayListItem Type=\"Image\" Name=\"/p/%06zu.png\" Duration=\"5000\" CurPos=\"0\" />\n", i);
        text += item;
    }
    return text + tail;
}

// What an end writes the next start reads, and a stored list the start refused is kept as it
// was: a still-images list at the reader's limit survives two starts and ends whole, and the
// movies list, larger than the reader takes, and the snapshots list, damaged, stay byte for
// byte, each refusal said in the log.
TEST_F(ModelLifeTest, StoredListsSurviveStartsAndEndsWhole) {
    std::string folder;
    {
        CPelzoraModel seed;
        folder = seed.GetSettingsFolder() + "/Layer0";
    }
    ASSERT_TRUE(CreateFolderRecursive(folder));
    size_t count = 0;
    testsupport::WriteFile(folder + "/PlaylistImages.pst", ListAtTheLimit(count));
    const std::string tooLarge =
        "<PlayList><PlayListItems>" + std::string(PlayListFile::kMaxFileBytes, ' ') + "</PlayListItems></PlayList>";
    const std::string damaged = "<PlayList><PlayListItems><PlayListItem Type=\"Image\" Name=\"/p/a.png\"";
    testsupport::WriteFile(folder + "/PlaylistMovies.pst", tooLarge);
    testsupport::WriteFile(folder + "/PlaylistSnapshots.pst", damaged);
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    for (int run = 0; run < 2; ++run) {
        StartModel();
        model_->SavePersistentSettings();
        DestroyModel();
    }
    g_LogFile.Close();
    EXPECT_TRUE(testsupport::ReadFile(folder + "/PlaylistMovies.pst") == tooLarge) << "the refused list was written over";
    EXPECT_EQ(testsupport::ReadFile(folder + "/PlaylistSnapshots.pst"), damaged);
    const std::string log = testsupport::ReadFile(logFolder.file("error.log"));
    for (const char* kept : {"/PlaylistMovies.pst", "/PlaylistSnapshots.pst"}) {
        const std::string path = folder + kept;
        EXPECT_EQ(Occurrences(log, "The playlist \"" + path + "\" is not read: "), 2u) << path;
        EXPECT_EQ(Occurrences(log, "The playlist \"" + path + "\" was not read at the start; it is kept as it was."), 2u)
            << path;
    }
    StartModel();
    CPlayList* images =
        model_->GetVideoProcessor()->GetLayer(0)->GetPlayList(VideoSourceDesc::kStillImages)->GetPlayList();
    EXPECT_EQ(images->GetItemCount(), int(count));
    EXPECT_LE(std::filesystem::file_size(folder + "/PlaylistImages.pst"), PlayListFile::kMaxFileBytes);
}

// A stored list of either kind read in part (a comment between the items, an item without
// Duration, and in one an item without Name) shows every item that can be read, and its file stays byte for byte
// through the end: the start names it for the window's box, and the end notes no failure
// while the list is as read (a thumbnail made meanwhile, or the show moving on, is no
// change), but does once the run changed it.
TEST_F(ModelLifeTest, AStoredListReadInPartShowsWhatCanBeReadAndIsKeptAsItWas) {
    std::string folder;
    {
        CPelzoraModel seed;
        folder = seed.GetSettingsFolder() + "/Layer0";
    }
    ASSERT_TRUE(CreateFolderRecursive(folder));
    struct Kind {
        const char* file;
        int type;
        const char* itemType;
    };
    const Kind kinds[] = {{"/PlaylistMovies.pst", VideoSourceDesc::kMovies, "Movie"},
                          {"/PlaylistImages.pst", VideoSourceDesc::kStillImages, "Image"}};
    testsupport::TempFolder pictures;
    const std::string picture = pictures.file("1.png");
    QImage plain(64, 48, QImage::Format_RGB32);
    plain.fill(Qt::darkCyan);
    ASSERT_TRUE(plain.save(QString::fromStdString(picture)));
    std::map<std::string, std::string> stored;
    for (const Kind& kind : kinds) {
        const std::string type = kind.itemType;
        const std::string first = type == "Image" ? picture : "/p/1";
        stored[kind.file] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList><PlayListItems>\n"
                            "<PlayListItem Type=\"" + type + "\" Name=\"" + first + "\" Duration=\"5000\"/>\n<!-- kept -->\n"
                            "<PlayListItem Type=\"" + type + "\" Name=\"/p/2\" Duration=\"5000\"/>\n"
                            "<PlayListItem Type=\"" + type + "\" Name=\"/p/3\"/>\n" +
                            (type == "Image" ? "<PlayListItem Type=\"" + type + "\" Duration=\"5000\"/>\n" : "") +
                            "<PlayListItem Type=\"" + type + "\" Name=\"/p/5\" Duration=\"5000\"/>\n"
                            "</PlayListItems></PlayList>\n";
        testsupport::WriteFile(folder + kind.file, stored[kind.file]);
    }
    auto list = [&](int type) { return model_->GetVideoProcessor()->GetLayer(0)->GetPlayList(type)->GetPlayList(); };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "left as read" : "changed");
        StartModel();
        EXPECT_EQ(model_->GetUnreadPlayLists(),
                  (std::vector<std::string>{folder + "/PlaylistMovies.pst (1 item could not be read)",
                                            folder + "/PlaylistImages.pst (2 items could not be read)"}));
        for (const Kind& kind : kinds) {
            CPlayList* read = list(kind.type);
            ASSERT_EQ(read->GetItemCount(), 3) << kind.file;
            EXPECT_EQ(read->GetItem(2)->GetName(), "/p/5");
            if (run == 1) read->DeleteItem(0);
        }
        CPlayList* images = list(VideoSourceDesc::kStillImages);
        if (run == 0) {
            ASSERT_TRUE(testsupport::WaitUntil([&] { return images->GetItem(0)->HasThumbnail(); }, kWait))
                << "the picture's thumbnail";
            // Where the show has got to is no change either.
            images->ActivateItem(0, true);
            images->GetItem(0)->SetPosition(1500);
        }
        model_->SavePersistentSettings();
        std::vector<std::string> failed;
        for (const FailedSave& failure : model_->GetFailedSaves()) failed.push_back(failure.path);
        if (run == 0)
            EXPECT_TRUE(failed.empty()) << failed.front();
        else
            EXPECT_EQ(failed, (std::vector<std::string>{folder + "/PlaylistMovies.pst", folder + "/PlaylistImages.pst"}));
        DestroyModel();
        for (const Kind& kind : kinds) EXPECT_EQ(testsupport::ReadFile(folder + kind.file), stored[kind.file]);
    }
}

// A folder that takes no more bytes (a full disk): each file the end could not write is
// logged and noted with the system's reason, and the stored files stay as they were: the
// settings, the lists (each changed first: one unchanged since it was written is not written
// again), the drawing over the video and the position of an object of the user's, which each
// end writes into its package.
TEST_F(ModelLifeTest, EachFileAFullFolderRefusesIsNotedWithTheSystemsReason) {
    testsupport::TempFolder pictures;
    QImage plain(64, 48, QImage::Format_RGB32);
    plain.fill(Qt::darkCyan);
    ASSERT_TRUE(plain.save(QString::fromStdString(pictures.file("object.png"))));
    { CObjectEffect maker(pictures.file("object.png"), "Mine"); }
    const std::string package = CEffectLibrary::GetUserLibraryFolder() + "/Mine.pzf";
    ASSERT_TRUE(CreateFolderRecursive(CEffectLibrary::GetUserLibraryFolder()));
    std::filesystem::copy_file(GetSpecialFolder(true) + "/Pelzora/NewEffect.pzf", package);
    StartModel();
    CVideoProcessor* processor = model_->GetVideoProcessor();
    auto* draw = dynamic_cast<CDrawEffect*>(processor->GetEffectLibrary()
                                                ->FindCategory("Drawing over video")
                                                ->FindSubCategory("Drawing over video")
                                                ->GetEffect(0));
    ASSERT_NE(draw, nullptr);
    ASSERT_GE(processor->InsertEffectToStack(draw, -1), 0);
    draw->EnableDrawing(1);
    const FramePoint dot{10, 10};
    ASSERT_EQ(draw->OnMouseMessage(WM_LBUTTONDOWN, &dot, 0), kMouseCapture);
    draw->OnMouseMessage(WM_LBUTTONUP, &dot, 0);
    model_->SavePersistentSettings();
    EXPECT_TRUE(model_->GetFailedSaves().empty());
    for (int type : {VideoSourceDesc::kMovies, VideoSourceDesc::kStillImages, VideoSourceDesc::kSnapshots,
                     VideoSourceDesc::kUserPlaylist}) {
        CPlayList* list = model_->GetVideoProcessor()->GetLayer(0)->GetPlayList(type)->GetPlayList();
        list->InsertItem(CPlayListItemRef::Make<CCameraPlayListItem>(*list, "Cam", -1), 0);
    }
    const std::string folder = model_->GetSettingsFolder();
    const std::vector<std::string> files = {
        folder + "/Profile.xml",           folder + "/Layer0/Profile.xml",         folder + "/Layer0/PlaylistMovies.pst",
        folder + "/Layer0/PlaylistImages.pst", folder + "/Layer0/PlaylistSnapshots.pst", folder + "/Layer0/Playlist.pst",
        CDrawEffect::StrokeFilePath(),     package};
    std::vector<std::string> stored;
    for (const std::string& file : files) stored.push_back(testsupport::ReadFile(file));

    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    platform::testing::FailNextSafeWrites(1000);
    model_->SavePersistentSettings();
    platform::testing::FailNextSafeWrites(0);
    g_LogFile.Close();
    const std::string log = testsupport::ReadFile(logFolder.file("error.log"));
    std::vector<std::string> noted;
    for (const FailedSave& failed : model_->GetFailedSaves()) {
        noted.push_back(failed.path);
        EXPECT_NE(failed.reason.find(std::strerror(ENOSPC)), std::string::npos) << failed.reason;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_NE(log.find("Couldn't save \"" + files[i] + "\": "), std::string::npos) << log;
        EXPECT_EQ(std::count(noted.begin(), noted.end(), files[i]), 1);
        EXPECT_EQ(testsupport::ReadFile(files[i]), stored[i]);
    }
}

// The end stops each list's thumbnail thread before it writes the list: a thumbnail the thread
// was making as the end began is named by the saved list, and no file the list does not name
// is written beside it afterwards. The thread is held just before it makes the thumbnail until
// the save is over (or it is asked to stop).
TEST_F(ModelLifeTest, TheEndsListNamesEveryThumbnailFileBesideIt) {
    StartModel();
    CPlayList* images =
        model_->GetVideoProcessor()->GetLayer(0)->GetPlayList(VideoSourceDesc::kStillImages)->GetPlayList();
    testsupport::TempFolder pictures;
    QImage plain(64, 48, QImage::Format_RGB32);
    plain.fill(Qt::darkCyan);
    ASSERT_TRUE(plain.save(QString::fromStdString(pictures.file("1.png"))));
    std::mutex mutex;
    std::condition_variable_any released;
    bool reached = false, saved = false;
    images->SetMakeSeamForTests([&](CPlayListItem&, std::stop_token stop) {
        std::unique_lock lock(mutex);
        reached = true;
        released.notify_all();
        released.wait_for(lock, stop, kWait, [&] { return saved; });
    });
    images->InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(*images, pictures.file("1.png"), 5000), 0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(released.wait_for(lock, kWait, [&] { return reached; })) << "the thread never made the thumbnail";
    }
    model_->SavePersistentSettings();
    {
        std::lock_guard lock(mutex);
        saved = true;
    }
    released.notify_all();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !images->GetItem(0)->GetStoredThumbnail().empty(); }, kWait))
        << "the thumbnail was never written";
    const std::string path = images->GetStoreFile();
    CPlayList stored;
    ASSERT_TRUE(stored.Load(path));
    std::set<std::string> named, there;
    for (int i = 0; i < stored.GetItemCount(); ++i) named.insert(stored.GetItem(i)->GetStoredThumbnail().path());
    for (const auto& entry : std::filesystem::directory_iterator(PlayListFile::ThumbnailFolder(path)))
        there.insert(entry.path().string());
    EXPECT_EQ(there.size(), 1u);
    EXPECT_EQ(named, there) << "a thumbnail file the saved list does not name";
    images->SetMakeSeamForTests({});
}

// A named pipe as the settings profile kept the start from its window for good, and the end
// wrote defaults over a layer's profile it could not read. Both are refused at once, kept as
// they were, and each is among the failed saves the window tells once.
TEST_F(ModelLifeTest, RefusedProfilesAreKeptAndAmongTheFailedSaves) {
    std::string folder;
    {
        CPelzoraModel seed;
        folder = seed.GetSettingsFolder();
    }
    ASSERT_TRUE(CreateFolderRecursive(folder + "/Layer0"));
    const std::string settings = folder + "/Profile.xml", layer = folder + "/Layer0/Profile.xml";
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    const std::string doctype =
        "<!DOCTYPE Profile>\n<Profile version=\"1\"><Layer><ColorBlank val=\"255\"/></Layer></Profile>\n";
    testsupport::WriteFile(layer, doctype);
    std::vector<FailedSave> failed;
    EXPECT_TRUE(testsupport::ReturnsPromptly(
        [&] {
            StartModel();
            model_->SavePersistentSettings();
            failed = model_->GetFailedSaves();
            DestroyModel();
        },
        {settings}, 20s))
        << "the start or the end waited on a named pipe";
    EXPECT_TRUE(std::filesystem::is_fifo(settings));
    EXPECT_EQ(testsupport::ReadFile(layer), doctype);
    ASSERT_EQ(failed.size(), 2u);
    for (const FailedSave& save : failed) {
        EXPECT_TRUE(save.path == settings || save.path == layer) << save.path;
        EXPECT_NE(save.reason.find("could not be read at the start"), std::string::npos) << save.reason;
    }
}

// Stored edges at int's extremes made the layer's fit into the frame overflow: right - left of
// INT_MAX and INT_MIN is past int's range, and a sanitizer build aborted at every start (a
// plain build wraps around, and the fit happens to land inside the frame). The capture area
// went unchecked into the grabber's shift onto the screen the same way, and the desktop's
// interval, mode and the blank colour unchecked into their users. Each stored value comes back
// held to its range, the position's edges to ±2^16, so every sum and difference the fit takes
// stays below 2^18; the log names each value held, and a save writes what was taken.
TEST_F(ModelLifeTest, StoredLayerValuesAreHeldToTheirRange) {
    using Edges = std::array<int32_t, 4>;
    struct Case {
        Edges edges;  // the position's and the capture area's
        int interval, mode, colour;
    } cases[] = {{{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, INT_MIN, INT_MIN, INT_MIN},
                 {{INT_MAX, INT_MAX, INT_MIN, INT_MIN}, INT_MAX, INT_MAX, INT_MAX},
                 {{INT_MIN, 0, 5, 10}, 0, -1, -1},
                 {{0, INT_MAX - 1, 10, INT_MAX}, 1001, 3, 0x1000000}};
    for (const Case& c : cases) {
        const Edges& edges = c.edges;
        SCOPED_TRACE(::testing::PrintToString(edges));
        std::string folder;
        {
            CPelzoraModel seed;
            folder = seed.GetSettingsFolder() + "/Layer0";
            ASSERT_TRUE(CreateFolderRecursive(folder));
            CXmlProfile profile;
            profile.Open(folder + "/Profile.xml", 1);
            profile.SetBinary(CVideoLayer::kSection, "Position", edges.data(), sizeof edges);
            profile.SetBinary(CVideoLayer::kSection, "CaptureRect", edges.data(), sizeof edges);
            profile.SetInt(CVideoLayer::kSection, "DesktopUpdateInterval", c.interval);
            profile.SetInt(CVideoLayer::kSection, "DesktopCaptureMode", c.mode);
            profile.SetInt(CVideoLayer::kSection, "ColorBlank", c.colour);
            ASSERT_TRUE(profile.Save());
        }
        CFileMapping::RemoveObjects(channel_);
        testsupport::TempFolder logFolder;
        ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
        CVideoLayer* layer = StartModel().GetVideoProcessor()->GetLayer(0);
        const OutputSize frame = FrameSize();
        const RectLTRB position = layer->GetPosition();
        EXPECT_TRUE(0 <= position.left && position.left < position.right && position.right <= frame.width &&
                    0 <= position.top && position.top < position.bottom && position.bottom <= frame.height)
            << position.left << ", " << position.top << ", " << position.right << ", " << position.bottom;
        VideoSourceDesc desktop, blank;
        layer->GetVideoSourceByType(VideoSourceDesc::kDesktop, desktop);
        layer->GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
        for (int edge : {desktop.captureArea.left, desktop.captureArea.top, desktop.captureArea.right,
                         desktop.captureArea.bottom})
            EXPECT_LE(std::abs(edge), 1 << 16);
        EXPECT_TRUE(desktop.refreshInterval >= 20 && desktop.refreshInterval <= 1000) << desktop.refreshInterval;
        EXPECT_TRUE(desktop.captureMode >= VideoSourceDesc::kEntireDesktop &&
                    desktop.captureMode <= VideoSourceDesc::kCustomArea)
            << desktop.captureMode;
        EXPECT_LE(blank.blankColor, 0xFFFFFFu);
        model_->SavePersistentSettings();
        DestroyModel();
        g_LogFile.Close();
        const std::string log = testsupport::ReadFile(logFolder.file("error.log"));
        for (const char* key : {"Position", "CaptureRect", "DesktopUpdateInterval", "DesktopCaptureMode", "ColorBlank"})
            EXPECT_NE(log.find(std::string("Layer Layer0: the stored ") + key + " "), std::string::npos) << key;
        CXmlProfile saved;
        saved.Open(folder + "/Profile.xml", 1);
        Edges stored{};
        ASSERT_TRUE(saved.GetBinary(CVideoLayer::kSection, "Position", stored.data(), sizeof stored));
        EXPECT_EQ(stored, (Edges{position.left, position.top, position.right, position.bottom}));
        saved.Close();
        std::filesystem::remove_all(folder);
    }
}

TEST_F(ModelLifeTest, StoredForcedSizesThatNoClientCouldTakeAreIgnored) {
    struct Case {
        int32_t width, height;
        int forcedWidth, forcedHeight;
    };
    for (Case c : {Case{0, 0, 0, 0}, Case{-5, 100, 0, 0}, Case{100000, 100000, 0, 0}, Case{640, 480, 640, 480}}) {
        {
            CPelzoraModel seed;
            std::string folder = seed.GetSettingsFolder();
            ASSERT_TRUE(CreateFolderRecursive(folder));
            CXmlProfile profile;
            profile.Open(folder + "/Profile.xml", 1);
            int32_t size[2] = {c.width, c.height};
            profile.SetBinary(CPelzoraModel::kSection, "size", size, sizeof size);
            ASSERT_TRUE(profile.Save());
        }
        CFileMapping::RemoveObjects(channel_);
        CPelzoraModel& model = StartModel();
        CFileMapping::FrameSize forced = model.GetForcedFrameSize();
        EXPECT_EQ(forced.width, c.forcedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(forced.height, c.forcedHeight) << c.width << "x" << c.height;
        EXPECT_TRUE(c.forcedWidth ? Reached(c.forcedWidth, c.forcedHeight) : Reached(320, 240));
        DestroyModel();
    }
}

TEST_F(ModelLifeTest, SourceChangeNeedsAListedCameraAndAHelperWindow) {
    CPlayList playList;
    CPlayListItemRef camera = CPlayListItemRef::Make<CCameraPlayListItem>(playList, "Not Here", -1);
    CPelzoraModel& model = StartModel();
    CVideoLayer* layer = model.GetVideoProcessor()->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(model.UpdateGraphTopologyOnSourceChange(nullptr, camera.Get(), layer), kFail);
    EXPECT_EQ(model.UpdateGraphTopologyOnSourceChange(nullptr, nullptr, layer), kOk);
    model.Destroy();
    EXPECT_EQ(model.UpdateGraphTopologyOnSourceChange(nullptr, nullptr, nullptr), kFail);
}

TEST_F(ModelLifeTest, FirstCameraFeedsLayerZero) {
    CGraphMgr::SetVideoDeviceSource(std::make_shared<FakeDeviceSource>(std::vector<VideoDeviceEntry>{
        {"Test Cam", "/dev/video9",
         std::make_shared<sourcestest::TestPatternMoniker>(std::vector<VideoCaptureFormat>{{"video/x-raw", 320, 240}})}}));
    CPelzoraModel& model = StartModel();
    VideoSourceDesc source;
    model.GetVideoProcessor()->GetLayer(0)->GetVideoSource(source);
    EXPECT_EQ(source.type, VideoSourceDesc::kCamera);
    EXPECT_EQ(source.name, "Test Cam");
    model.Active(true);
    // The colour bars reach the output: the top-left bar is not black.
    bool coloured = PumpUntil(
        [&] {
            Frame* output = model.GetPelzoraGraphMgr()->LockOutputFrame();
            if (!output) return false;
            sourcestest::Bgr pixel = sourcestest::PixelFromTop(output->view(), 10, 10);
            model.GetPelzoraGraphMgr()->UnlockOutputFrame();
            return pixel.r + pixel.g + pixel.b > 300;
        },
        kWait);
    EXPECT_TRUE(coloured);
    EXPECT_FALSE(model.GetPelzoraGraphMgr()->IsInputFailed("Test Cam"));
}

TEST_F(ModelLifeTest, MovieWithABlankPictureInPictureReachesTheClient) {
    testsupport::TempFolder folder;
    // Red in the top quarter, blue below.
    std::string movie = sourcestest::MakeMovie(folder.path(), "clip.mp4", 6.0, false);
    CPelzoraModel& model = StartModel();
    CVideoProcessor* processor = model.GetVideoProcessor();

    CVideoLayer* background = processor->GetLayer(0);
    auto* movies = dynamic_cast<CLayerPlayList*>(background->GetPlayList(VideoSourceDesc::kMovies));
    ASSERT_NE(movies, nullptr);
    CPlayList& playList = *movies->GetPlayList();
    ASSERT_EQ(playList.InsertItem(CPlayListItemRef::Make<CMoviePlayListItem>(playList, movie), 0), 0);
    VideoSourceDesc moviesSource;
    moviesSource.type = VideoSourceDesc::kMovies;
    ASSERT_EQ(background->SetVideoSource(moviesSource), 1);
    ASSERT_TRUE(playList.ActivateItem(0, true));
    playList.SetPlaybackMode(CPlayList::kPlaying);

    model.SetPnPMode(1);
    VideoSourceDesc green;
    green.type = VideoSourceDesc::kBlank;
    green.blankColor = 0x0000FF00;
    ASSERT_EQ(processor->GetLayer(1)->SetVideoSource(green), 1);

    ChannelClient chat(channel_, "Chat", 320, 240);
    ASSERT_TRUE(PumpUntil([&] { return model.IsActive() && chat.LastFrameSize() == std::make_pair(320, 240); }, kWait));
    PumpUntil([] { return false; }, 2s);  // let the pipeline run
    EXPECT_GT(chat.FramesRead(), 5);
    Frame frame = chat.LastFrame();
    ASSERT_EQ(frame.width(), 320);
    ASSERT_EQ(frame.height(), 240);
    using sourcestest::PixelFromTop;
    EXPECT_TRUE(sourcestest::IsRed(PixelFromTop(frame.view(), 240, 20)));   // movie, top quarter
    EXPECT_TRUE(sourcestest::IsBlue(PixelFromTop(frame.view(), 240, 200)));  // movie, below
    EXPECT_TRUE(sourcestest::IsBlue(PixelFromTop(frame.view(), 80, 100)));   // movie, above the inset
    sourcestest::Bgr inset = PixelFromTop(frame.view(), 80, 180);           // the lower-left quarter
    EXPECT_TRUE(inset.g > 200 && inset.r < 60 && inset.b < 60) << inset.b << "," << inset.g << "," << inset.r;
    EXPECT_FALSE(model.GetPelzoraGraphMgr()->IsInputFailed("FILE0"));
}

// A movie list saved paused (as a list starts) shows the movie's picture at the next start,
// on the camera from its first frames, and its movie stays where it was instead of running
// unseen.
TEST_F(ModelLifeTest, AMovieListStoredPausedStartsWithItsPicture) {
    testsupport::TempFolder folder;
    // Red in the top quarter, blue below.
    const std::string movie = sourcestest::MakeMovie(folder.path(), "clip.mp4", 6.0, false);
    auto moviesOf = [](CPelzoraModel& model) -> CPlayList& {
        return *model.GetVideoProcessor()->GetLayer(0)->GetPlayList(VideoSourceDesc::kMovies)->GetPlayList();
    };
    {
        CPelzoraModel& model = StartModel();
        CPlayList& playList = moviesOf(model);
        ASSERT_EQ(playList.InsertItem(CPlayListItemRef::Make<CMoviePlayListItem>(playList, movie), 0), 0);
        VideoSourceDesc movies;
        movies.type = VideoSourceDesc::kMovies;
        ASSERT_EQ(model.GetVideoProcessor()->GetLayer(0)->SetVideoSource(movies), 1);
        ASSERT_TRUE(playList.ActivateItem(0, true));
        ASSERT_EQ(playList.GetPlaybackMode(), CPlayList::kPaused);
        model.SavePersistentSettings();
        DestroyModel();
    }
    CPelzoraModel& model = StartModel();
    ChannelClient chat(channel_, "Chat", 320, 240);
    using sourcestest::PixelFromTop;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const Frame frame = chat.LastFrame();
            return frame.width() == 320 && sourcestest::IsRed(PixelFromTop(frame.view(), 160, 20)) &&
                   sourcestest::IsBlue(PixelFromTop(frame.view(), 160, 200));
        },
        kWait))
        << "the paused movie's picture, not black";
    auto* active = moviesOf(model).GetActiveItem().As<CMoviePlayListItem>();
    ASSERT_NE(active, nullptr);
    const int64_t position = model.GetPelzoraGraphMgr()->GetInputPosition(active->GetGraphKey());
    PumpUntil([] { return false; }, 1s);
    EXPECT_LT(model.GetPelzoraGraphMgr()->GetInputPosition(active->GetGraphKey()) - position, 200)
        << "the paused movie stays where it was";
}

// A movie list comes back where its movie was left, paused on the picture there or playing on
// from there: the first picture of the next start is the saved place's. The place is kept while
// nobody watches (no graph exists), so a list saved then keeps it, and the movie pane shows it
// before the graph is built.
TEST_F(ModelLifeTest, AMovieListStartsWhereItsMovieWasLeft) {
    testsupport::TempFolder folder;
    // Two seconds each of red, green and blue.
    const std::string movie = folder.file("colours.mp4");
    std::string input;
    for (const char* colour : {"red", "0x00FF00", "blue"})
        input += std::string(" -f lavfi -i color=c=") + colour + ":s=320x240:r=25:d=2";
    std::string output;
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -v error -y" + input +
                                          " -filter_complex concat=n=3 -c:v mpeg4 -q:v 3 -pix_fmt yuv420p '" + movie +
                                          "' 2>&1",
                                      &output),
              0)
        << output;
    constexpr int64_t kLeftAt = 3000;
    for (const int mode : {CPlayList::kPaused, CPlayList::kPlaying}) {
        SCOPED_TRACE(mode == CPlayList::kPaused ? "left paused" : "left playing");
        testsupport::TempFolder dataHome;
        testsupport::ScopedEnv dataHomeEnv("XDG_DATA_HOME", dataHome.path());
        auto moviesOf = [](CPelzoraModel& model) -> CPlayList& {
            return *model.GetVideoProcessor()->GetLayer(0)->GetPlayList(VideoSourceDesc::kMovies)->GetPlayList();
        };
        auto positionOf = [&](CPelzoraModel& model) {
            auto* active = moviesOf(model).GetActiveItem().As<CMoviePlayListItem>();
            return active ? model.GetPelzoraGraphMgr()->GetInputPosition(active->GetGraphKey()) : int64_t(-1);
        };
        {
            CPelzoraModel& model = StartModel();
            CPlayList& playList = moviesOf(model);
            {
                ChannelClient chat(channel_, "Chat", 320, 240);
                ASSERT_TRUE(PumpUntil([&] { return model.IsActive(); }, kWait));
                ASSERT_EQ(playList.InsertItem(CPlayListItemRef::Make<CMoviePlayListItem>(playList, movie), 0), 0);
                VideoSourceDesc movies;
                movies.type = VideoSourceDesc::kMovies;
                ASSERT_EQ(model.GetVideoProcessor()->GetLayer(0)->SetVideoSource(movies), 1);
                ASSERT_TRUE(playList.ActivateItem(0, true));
                ASSERT_TRUE(playList.SetPlaybackMode(CPlayList::kPaused));
                ASSERT_EQ(playList.GetActiveItem()->SetPosition(kLeftAt), 1);
                ASSERT_TRUE(playList.SetPlaybackMode(mode));
            }
            ASSERT_TRUE(PumpUntil([&] { return !model.IsActive(); }, kWait)) << "nobody watching once the client left";
            model.SavePersistentSettings();
            DestroyModel();
        }
        CPelzoraModel& model = StartModel();
        ASSERT_FALSE(model.IsActive());
        EXPECT_GE(positionOf(model), kLeftAt - 100) << "the saved place, before anyone watches";
        ChannelClient chat(channel_, "Chat", 320, 240);
        int64_t firstGreenAt = -1;
        EXPECT_TRUE(PumpUntil(
            [&] {
                const Frame frame = chat.LastFrame();
                if (frame.width() != 320 || !sourcestest::IsGreen(sourcestest::PixelFromTop(frame.view(), 160, 120)))
                    return false;
                firstGreenAt = positionOf(model);
                return true;
            },
            kWait))
            << "the saved place's green picture";
        EXPECT_GE(firstGreenAt, kLeftAt - 100) << "the first picture is the saved place's, not the movie's start";
        if (mode == CPlayList::kPaused) {
            PumpUntil([] { return false; }, 1s);
            EXPECT_NEAR(double(positionOf(model)), double(firstGreenAt), 200) << "the paused movie stays there";
        } else {
            EXPECT_TRUE(PumpUntil([&] { return positionOf(model) > firstGreenAt + 300; }, kWait))
                << "the movie plays on from there";
        }
        DestroyModel();
    }
}

TEST(PosterFrame, IsTheMovieFirstFrameOrNothing) {
    testsupport::TempFolder folder;
    std::string movie = sourcestest::MakeMovie(folder.path(), "poster.mp4", 1.0, false);
    CPelzoraModel model;
    std::unique_ptr<Frame> poster = model.GetPosterFrame(movie);
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->width(), 320);
    EXPECT_EQ(poster->height(), 240);
    EXPECT_TRUE(sourcestest::IsRed(sourcestest::PixelFromTop(poster->view(), 160, 10)));
    EXPECT_TRUE(sourcestest::IsBlue(sourcestest::PixelFromTop(poster->view(), 160, 200)));

    testsupport::WriteFile(folder.file("broken.mp4"), "not a movie at all");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(model.GetPosterFrame(folder.file("broken.mp4")), nullptr);
    EXPECT_EQ(model.GetPosterFrame(folder.file("missing.mp4")), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// A playlist's thumbnail is the poster at the thumbnail's width, as tall as the movie's shape
// makes it.
TEST(PosterFrame, AtTheThumbnailsWidthKeepsTheMoviesProportions) {
    testsupport::TempFolder folder;
    CPelzoraModel model;
    const struct {
        int width, height, thumbnailHeight;
    } cases[] = {{1280, 720, 90}, {640, 480, 120}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".mp4";
        const std::string movie = sourcestest::MakeMovie(folder.path(), name, 1.0, false, c.width, c.height);
        Frame poster;
        ASSERT_TRUE(model.GetPosterThumbnail(movie, CPlayListItem::kThumbnailWidth, poster)) << name;
        EXPECT_EQ(poster.width(), CPlayListItem::kThumbnailWidth) << name;
        EXPECT_NEAR(poster.height(), c.thumbnailHeight, 1) << name;
        // Red in the top quarter only.
        EXPECT_TRUE(sourcestest::IsRed(sourcestest::PixelFromTop(poster.view(), 80, c.thumbnailHeight / 8))) << name;
        EXPECT_TRUE(sourcestest::IsBlue(sourcestest::PixelFromTop(poster.view(), 80, c.thumbnailHeight / 2))) << name;
    }
}

}  // namespace
