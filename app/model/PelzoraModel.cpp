#include "app/model/PelzoraModel.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include <QCoreApplication>
#include <QMetaObject>
#include <QUuid>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Utilities.h"
#include "app/model/DeviceNotifier.h"
#include "app/model/ModelHelperWindow.h"
#include "effects/EffectCategory.h"
#include "pipeline/BaseVideoEffect.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/LayerPlayList.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/SampleGrabber.h"
#include "pipeline/TestCameraSource.h"
#include "pipeline/VideoLayer.h"
#include "platform/Event.h"
#include "platform/ProcessRunner.h"
#include "platform/SafeFile.h"

WindowHandle g_hHelperWnd = 0;

namespace {

constexpr int kSilence = -10000;
constexpr int kProfileVersion = 1;
constexpr size_t kSettingTextSize = 1024;

Guarded<std::vector<std::string>>& RenameCommandOverride() {
    static Guarded<std::vector<std::string>> command;
    return command;
}

std::string ReadSettingText(CXmlProfile& profile, const char* key) {
    return profile.GetFittingString(CPelzoraModel::kSection, key, kSettingTextSize);
}

// Saves killed half-way left their temporary files beside the profiles: the program's own
// and each layer's (one folder down). Nothing saves yet, and no other copy runs.
void RemoveTemporaryFilesOfKilledSaves(const std::string& settingsFolder) {
    int removed = platform::RemoveStaleTemporaryFiles(settingsFolder);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(settingsFolder, error))
        if (entry.is_directory(error) && !entry.is_symlink(error))
            removed += platform::RemoveStaleTemporaryFiles(entry.path().string());
    if (removed > 0) g_LogFile.PrintLevel(0, "Removed %d temporary file(s) of interrupted saves.\n", removed);
}

}  // namespace

CPelzoraModel::CPelzoraModel() : processor_(*this) {}

CPelzoraModel::~CPelzoraModel() {
    // The layers' playlists call back into the graph pool, which goes before the processor:
    // a model deleted without Destroy is torn down in Destroy's order first.
    if (needsDestroy_) Destroy();
}

// ---- Life and settings ------------------------------------------------------------------

std::string CPelzoraModel::GetSettingsFolder() const { return GetSpecialFolder(false) + "/Pelzora/Settings"; }

HResult CPelzoraModel::Init(IPreviewWindow* preview, WindowHandle mainWindow) {
    CTraceScope trace(0, "CPelzoraModel::Init");
    needsDestroy_ = true;
    preview_ = preview;
    mainWindow_ = mainWindow;
    initFailure_.clear();
    settingsLoaded_ = StartUp() == kOk;
    if (!settingsLoaded_) profile_.Close();
    return settingsLoaded_ ? kOk : kFail;
}

HResult CPelzoraModel::StartUp() {
    const std::string folder = GetSettingsFolder();
    if (!CreateFolderRecursive(folder)) {
        const int error = errno;
        g_LogFile.PrintLevel(0, "Couldn't create settings folder.\n");
        return InitFailed("The settings folder \"" + folder + "\" could not be made: " +
                      (error ? std::strerror(error) : "it is no folder") + ".");
    }
    RemoveTemporaryFilesOfKilledSaves(folder);
    profile_.Open(folder + "/Profile.xml", kProfileVersion);
    CEffectLibrary* library = processor_.GetEffectLibrary();
    library->SetProfile(&profile_);
    library->SetOutputStack(&processor_);
    if (library->Init() != 1) {
        g_LogFile.PrintLevel(0, "Couldn't enumerate effects.\n");
        return InitFailed("The effect catalogue could not be read.");
    }
    if (Failed(CreateHelperWindow())) return kFail;
    deviceNotifier_ = std::make_unique<CDeviceNotifier>();
    if (!deviceNotifier_->Start(g_hHelperWnd)) {
        g_LogFile.PrintLevel(0, "Couldn't register device notification.\n");
        return InitFailed("The cameras could not be watched: GStreamer's device monitor did not start.");
    }
    UpdateCamerasList();
    clientCount_ = 0;
    heapGiveBack_.Init();
    if (fileMapping_.Init(true, g_hHelperWnd, fileMappingName_) != 0) {
        g_LogFile.PrintLevel(0, "Couldn't initialize file mapping.\n");
        return InitFailed("The frame channel \"" + fileMappingName_ + "\" for the virtual camera could not be opened (" +
                      fileMapping_.GetInitFailure() + ").");
    }
    // The pool must know its windows before the processor's first source asks it for a graph.
    graphMgr_.Init(&processor_, &fileMapping_, g_hHelperWnd, mainWindow_);
    if (processor_.Init() != 1) {
        g_LogFile.PrintLevel(0, "Couldn't initialize video processor.\n");
        return InitFailed("The video processor could not start.");
    }
    pipMode_ = processor_.GetLayerCount() != 1 ? 1 : 0;
    LoadPersistentSettings();
    // A camera client already waiting gets its frames now rather than once the windows are
    // built: its notice, queued meanwhile, then finds the output running.
    if (fileMapping_.GetClientCount() > 0) OnClientCountChanged();
    updateChecker_.SetNotifyWindow(mainWindow_);
    updateChecker_.Start();
    return kOk;
}

HResult CPelzoraModel::InitFailed(const std::string& why) {
    initFailure_ = why;
    g_LogFile.PrintLevel(0, "%s\n", why.c_str());
    return kFail;
}

std::string CPelzoraModel::GetInitFailure() const { return initFailure_; }

std::vector<std::string> CPelzoraModel::GetUnreadPlayLists() {
    std::vector<std::string> paths;
    for (int index = 0; index < processor_.GetLayerCount(); ++index) {
        if (CVideoLayer* layer = processor_.GetLayer(index)) {
            const std::vector<std::string>& unread = layer->GetUnreadPlayLists();
            paths.insert(paths.end(), unread.begin(), unread.end());
        }
    }
    return paths;
}

HResult CPelzoraModel::Destroy() {
    CTraceScope trace(0, "CPelzoraModel::Destroy");
    if (helperWindow_) helperWindow_->KillTimer();
    heapGiveBack_.Destroy();
    processor_.Destroy();
    graphMgr_.Destroy();
    cameras_.Clear();
    fileMapping_.Destroy();
    deviceNotifier_.reset();
    DestroyHelperWindow();
    updateChecker_.Destroy();
    needsDestroy_ = false;
    return kOk;
}

HResult CPelzoraModel::LoadPersistentSettings() {
    CTraceScope trace(0, "CPelzoraModel::LoadPersistentSettings");
    // Exactly 8 bytes: the value fits 8 bytes but not 7.
    int32_t size[2] = {0, 0};
    char probe[7];
    if (profile_.GetBinary(kSection, "size", size, sizeof size) && !profile_.GetBinary(kSection, "size", probe, sizeof probe))
        SetForcedFrameSize(size[0], size[1]);
    customName_ = ReadSettingText(profile_, "CustomVideoSrcName");
    customClassId_ = ReadSettingText(profile_, "CustomVideoSrcCLSID");
    customEnabled_ = profile_.GetInt(kSection, "CustomVideoSrcEnabled", 0);
    return kOk;
}

HResult CPelzoraModel::SavePersistentSettings() {
    CTraceScope trace(0, "CPelzoraModel::SavePersistentSettings");
    if (!settingsLoaded_) {
        g_LogFile.PrintLevel(0, "The model did not start; the settings are left as they were.\n");
        return kFail;
    }
    failedSaves_.Clear();
    processor_.SavePersistentSettings(&failedSaves_);
    CFileMapping::FrameSize forced = fileMapping_.GetForcedFrameSize();
    int32_t size[2] = {forced.width, forced.height};
    profile_.SetBinary(kSection, "size", size, sizeof size);
    profile_.SetString(kSection, "CustomVideoSrcName", customName_);
    profile_.SetString(kSection, "CustomVideoSrcCLSID", customClassId_);
    profile_.SetInt(kSection, "CustomVideoSrcEnabled", customEnabled_);
    if (std::string reason; !profile_.Save(&reason)) failedSaves_.Add(profile_.GetPath(), reason);
    return kOk;
}

HResult CPelzoraModel::CreateHelperWindow() {
    helperWindow_ = std::make_unique<CModelHelperWindow>([this](Message& message) { return OnNotificationMessage(message); });
    g_hHelperWnd = helperWindow_->handle();
    return kOk;
}

void CPelzoraModel::DestroyHelperWindow() {
    if (!helperWindow_) return;
    helperWindow_->KillTimer();
    helperWindow_.reset();
    g_hHelperWnd = 0;
}

WindowHandle CPelzoraModel::GetHelperWindow() const { return helperWindow_ ? helperWindow_->handle() : 0; }

HResult CPelzoraModel::EnableRecording(int enable, const std::string& fileName) {
    CTraceScope trace(0, "CPelzoraModel::EnableRecording (bEnable=%d, %s)", enable, fileName.c_str());
    return kOk;
}

// ---- Cameras ----------------------------------------------------------------------------

HResult CPelzoraModel::UpdateCamerasList() {
    CTraceScope trace(0, "CPelzoraModel::UpdateCamerasList");
    std::vector<VideoInputDevice> devices;
    CGraphMgr::EnumerateVideoInputDevices(devices);
    cameras_.Assign(std::move(devices));
    cameras_.RemoveCameraName(customName_);
    cameras_.RemoveCameraName(CCameraList::kOwnDeviceName);
    return kOk;
}

HResult CPelzoraModel::ShowCameraProperties(const std::string& cameraName, WindowHandle parent) {
    return graphMgr_.ShowCameraProperties(cameraName, parent);
}

std::string CPelzoraModel::GetCameraName(int index) {
    std::string name;
    cameras_.GetCameraName(index, name);
    return name;
}

// ---- Pipeline control -------------------------------------------------------------------

bool CPelzoraModel::IsActive() { return graphMgr_.IsActive(); }

int CPelzoraModel::Active(bool active) {
    CTraceScope trace(0, "CPelzoraModel::Active (bActive=%d)", active ? 1 : 0);
    if (graphMgr_.IsActive() == active) return 1;
    // Before Init (or after Destroy) there is nothing to run.
    if (active && !helperWindow_) return 0;
    if (active) {
        helperWindow_->SetTimer(kDisplayPeriod);
        graphMgr_.SetActive(true);
    } else {
        if (helperWindow_) helperWindow_->KillTimer();
        graphMgr_.SetActive(false);
    }
    return 0;
}

HResult CPelzoraModel::NotifyWindowVisible(bool visible) {
    visible_ = visible ? 1 : 0;
    Active(visible_ != 0 || clientCount_ != 0);
    return kOk;
}

void CPelzoraModel::SetPnPMode(int mode) {
    CTraceScope trace(0, "CPelzoraModel::SetPnPMode (mode=%d)", mode);
    int layers = processor_.GetLayerCount();
    if (mode == 0 && layers != 1) {
        processor_.SetActiveLayer(0);
        processor_.DeleteLayer(1);
    } else if (mode == 1 && layers != 2) {
        OutputSize size = processor_.GetFrameSize();
        if (CVideoLayer* layer = processor_.InsertLayer(1)) {
            layer->SetPosition({0, size.height / 2, size.width / 2, size.height});
            processor_.SetActiveLayer(1);
            layer->EnableColorEffect(1);
        }
    }
    pipMode_ = mode;
}

HResult CPelzoraModel::UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem,
                                                         CVideoLayer* layer) {
    CTraceScope trace(0, "CPelzoraModel::UpdateGraphTopologyOnSourceChange");
    if (!helperWindow_) return kFail;
    if (oldItem && oldItem->GetType() == CPlayListItem::kCamera) graphMgr_.ReleaseCameraInput(oldItem->GetName());
    if (oldItem && oldItem->GetType() == CPlayListItem::kMovie)
        graphMgr_.DeleteFileInput(static_cast<CMoviePlayListItem*>(oldItem)->GetGraphKey());
    if (newItem && newItem->GetType() == CPlayListItem::kCamera) {
        int index = -1;
        if (Failed(cameras_.FindCamera(newItem->GetName(), index))) return kFail;
        const VideoInputDevice* camera = cameras_.GetDevice(index);
        RectLTRB position = layer ? layer->GetPosition() : RectLTRB{};  // 0 x 0: the camera's own size
        if (Failed(graphMgr_.AddCameraInput(camera->name, camera->moniker, position.width(), position.height())))
            return kFail;
    }
    if (newItem && newItem->GetType() == CPlayListItem::kMovie) {
        CPlayList& playList = newItem->GetPlayList();
        int volume = playList.IsVolumeMuted() ? kSilence : playList.GetVolumeLevel();
        // The movie starts as its list plays, where the item was (a saved list's place): a list
        // paused (stored so, or paused as the item comes) shows the picture there, and does not
        // run it unseen.
        const int mode = playList.GetPlaybackMode();
        const int state = mode == CPlayList::kPlaying ? kGraphRunning : mode == CPlayList::kPaused ? kGraphPaused
                                                                                                  : kGraphStopped;
        auto* movie = static_cast<CMoviePlayListItem*>(newItem);
        std::string key;
        if (Failed(graphMgr_.AddFileInput(movie->GetName(), key, volume, state, movie->GetPosition()))) return kFail;
        movie->SetGraphKey(key);
    }
    return kOk;
}

int CPelzoraModel::UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) {
    CPlayListItem* owned = newItem ? newItem : oldItem;
    return UpdateGraphTopologyOnSourceChange(oldItem, newItem, owned ? FindLayerOf(owned->GetPlayList()) : nullptr);
}

CVideoLayer* CPelzoraModel::FindLayerOf(const CPlayList& playList) {
    for (int index = 0; index < processor_.GetLayerCount(); ++index) {
        CVideoLayer* layer = processor_.GetLayer(index);
        for (int type = 0; layer && type < CVideoLayer::kPlayListCount; ++type) {
            ILayerPlaylist* owned = layer->GetPlayList(type);
            if (owned && owned->GetPlayList() == &playList) return layer;
        }
    }
    return nullptr;
}

bool CPelzoraModel::GetPosterFrame(const std::string& path, Frame& frame) {
    return GetPosterThumbnail(path, 0, frame);
}

bool CPelzoraModel::GetPosterThumbnail(const std::string& path, int width, Frame& frame) {
    std::unique_ptr<Frame> poster = GetPosterFrame(path, width);
    if (!poster) return false;
    frame = std::move(*poster);
    return true;
}

std::unique_ptr<Frame> CPelzoraModel::GetPosterFrame(const std::string& path, int width) {
    CTraceScope trace(0, "CPelzoraModel::GetPosterFrame");
    Event sampleArrived(Event::Reset::Auto);  // outlives the graph, which signals it
    CGraphMgr graph;
    if (Failed(graph.CreateFrameGrabbingGraph(nullptr, path, kSilence, 0, std::max(width, 0), 0))) return nullptr;
    IMySampleGrabber* grabber = graph.GetSampleGrabber();
    if (!grabber) return nullptr;
    grabber->SetNotifyEvent(&sampleArrived);
    if (Succeeded(graph.SetFilterGraphState(kGraphRunning))) {
        // Wait for the first sample, but not past the end of a file that has none.
        auto deadline = std::chrono::steady_clock::now() + kPosterFrameTimeout;
        bool ended = false;
        while (!ended && !sampleArrived.wait(std::chrono::milliseconds(100)) &&
               std::chrono::steady_clock::now() < deadline) {
            for (GraphEvent event; graph.GetEvent(event);)
                ended = ended || event.code == EC_COMPLETE || event.code == EC_ERRORABORT || event.code == EC_USERABORT;
        }
    }
    std::unique_ptr<Frame> copy;
    if (Frame* image = grabber->LockImage()) {
        if (!image->empty()) copy = std::make_unique<Frame>(image->clone());
        grabber->UnlockImage();
    }
    graph.Destroy();
    return copy;
}

// ---- Output size and the virtual camera -------------------------------------------------

OutputSize CPelzoraModel::GetAppropriateFrameSizeOnClientConnection(uint32_t* tableChange, int* clientCount) {
    std::vector<ClientInfo> records;
    fileMapping_.GetClientInfo(records, tableChange);
    if (clientCount) *clientCount = static_cast<int>(records.size());
    std::vector<ClientFrameRequest> clients;
    for (const ClientInfo& record : records)
        clients.push_back({CFileMapping::ClientName(record), record.width, record.height});
    if (visible_) clients.push_back({kOptionsClientName, 320, 240});
    return ChooseOutputFrameSize(clients);
}

void CPelzoraModel::GetForcedFrameSize(int& width, int& height) {
    const CFileMapping::FrameSize size = fileMapping_.GetForcedFrameSize();
    width = size.width;
    height = size.height;
}

void CPelzoraModel::SetForcedFrameSize(int width, int height) {
    if ((width != 0 || height != 0) && !IsUsableClientSize(width, height)) {
        g_LogFile.PrintLevel(0, "Ignoring forced frame size %dx%d.\n", width, height);
        width = height = 0;
    }
    if (width == 0 && height == 0) {
        OutputSize size = GetAppropriateFrameSizeOnClientConnection();
        processor_.SetFrameSize(size.width, size.height);
    } else {
        processor_.SetFrameSize(width, height);
    }
    fileMapping_.SetForcedFrameSize(width, height);
}

HResult CPelzoraModel::GetCustomVideoSrc(std::string& name, int& enabled) const {
    name = customName_;
    enabled = customEnabled_;
    return kOk;
}

void CPelzoraModel::SetVideoSrcRenameCommand(std::vector<std::string> command) {
    *RenameCommandOverride().lock() = std::move(command);
}

std::vector<std::string> CPelzoraModel::RenameCommand() const {
    std::vector<std::string> command = *RenameCommandOverride().lock();
    if (!command.empty()) return command;
    std::string program = GetAppFolder() + "pelzora-vcam-rename";
    if (geteuid() == 0) return {program};
    return {"pkexec", program};
}

HResult CPelzoraModel::ChooseVideoSrcName(WindowHandle, const std::string& newName, int newEnabled) {
    CTraceScope trace(0, "CPelzoraModel::ChooseVideoSrcName");
    bool changed = (customEnabled_ && newName != customName_) || newEnabled != customEnabled_;
    if (!changed) {
        customName_ = newName;
        customEnabled_ = newEnabled;
        return kOk;
    }
    std::vector<std::string> argv = RenameCommand();
    g_LogFile.PrintLevel(0, "IsVista = %d\n", argv.front() == "pkexec" ? 1 : 0);
    std::string newClassId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    argv.insert(argv.end(), {std::to_string(newEnabled), customName_, customClassId_, newName, newClassId});
    auto timeout = platform::TimeoutFromEnvironment("PELZORA_RENAME_TIMEOUT_MS", kRenameTimeout);
    platform::ProcessResult result = platform::RunProgram(argv, timeout, true);
    if (!result.started) {
        g_LogFile.PrintLevel(0, "ShellExecute failed\n");
        return kFail;
    }
    if (result.timedOut) g_LogFile.PrintLevel(0, "The rename program did not finish in time.\n");
    if (result.timedOut || result.exitCode != 0) {
        g_LogFile.PrintLevel(0, "The rename program failed with exit code %d.\n", result.exitCode);
        return kFail;
    }
    customName_ = newName;
    customClassId_ = newClassId;
    customEnabled_ = newEnabled;
    return kOk;
}

// ---- The helper window's messages -------------------------------------------------------

LResult CPelzoraModel::OnNotificationMessage(Message& message) {
    switch (message.id) {
    case WM_TIMER:
        OnDisplayTimer();
        return 0;
    case WM_DEVICECHANGE:
        OnDeviceChange(message);
        return 0;
    case WM_GRAPHNOTIFY:
        graphMgr_.OnGraphNotify();
        return 0;
    case WM_FILEMAPPING:
        // The notice's count may be older than the table by now: the table read here decides.
        OnClientCountChanged();
        return 0;
    case WM_CLOSE:
        // The window cannot go while its own handler runs: it goes right after.
        if (helperWindow_) {
            helperWindow_->KillTimer();
            g_hHelperWnd = 0;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [window = std::shared_ptr<CModelHelperWindow>(std::move(helperWindow_))] {},
                Qt::QueuedConnection);
        }
        return 0;
    default:
        return 0;
    }
}

void CPelzoraModel::OnDisplayTimer() {
    // Scaling the output for a preview nobody sees (the window hidden, a camera client
    // watching) would cost the pump's own time again; the pump then composes for the channel
    // alone.
    const bool shown = preview_ && preview_->IsShown();
    graphMgr_.WatchOutput(shown);
    if (Frame* output = shown ? graphMgr_.LockOutputFrame() : nullptr) {
        FrameView view = output->view();
        preview_->ShowFrame(&view);
        graphMgr_.UnlockOutputFrame();
    }
    for (int index = 0; index < processor_.GetLayerCount(); ++index) {
        CVideoLayer* layer = processor_.GetLayer(index);
        ILayerPlaylist* active = layer ? layer->GetActivePlayList() : nullptr;
        if (CPlayList* playList = active ? active->GetPlayList() : nullptr) playList->Tick();
    }
}

void CPelzoraModel::OnDeviceChange(const Message& message) {
    if (message.wParam != DBT_DEVICEARRIVAL && message.wParam != DBT_DEVICEREMOVECOMPLETE) return;
    const auto* broadcast = std::any_cast<DeviceBroadcast>(&message.payload);
    if (broadcast && broadcast->IsVideoCapture()) sendMessage(mainWindow_, WM_SOURCES_CHANGED, 0, 0);
}

void CPelzoraModel::OnClientCountChanged() {
    CTraceScope trace(0, "CPelzoraModel::OnNotificationMessage(WM_FILEMAPPING)");
    uint32_t tableChange = 0;
    int clientCount = 0;
    OutputSize size = GetAppropriateFrameSizeOnClientConnection(&tableChange, &clientCount);
    g_LogFile.PrintLevel(0, "GetAppropriateFrameSizeOnClientConnection returned size %dx%d.\n", size.width, size.height);
    CFileMapping::FrameSize forced = fileMapping_.GetForcedFrameSize();
    if (forced.width != 0 || forced.height != 0) {
        g_LogFile.PrintLevel(0, "Forcing frame size to %dx%d\n", forced.width, forced.height);
        processor_.SetFrameSize(forced.width, forced.height);
    } else {
        g_LogFile.PrintLevel(0, "Setting frame size to %dx%d\n", size.width, size.height);
        processor_.SetFrameSize(size.width, size.height);
    }
    if (clientCount == 0 && !visible_) {
        g_LogFile.PrintLevel(0, "Suspend streaming (no one sees our video)\n");
        Active(false);
    } else if (clientCount_ == 0 && clientCount > 0) {
        g_LogFile.PrintLevel(0, "Resume streaming (a client connected or Pelzora Options is visible)\n");
        Active(true);
    }
    // The pump composes at the new size from here on: a camera that has just registered takes
    // the frames written from now on as made for it, whatever their size.
    fileMapping_.SetTableHeard(tableChange);
    LogClientConnection(size);
    clientCount_ = clientCount;
    sendMessage(mainWindow_, WM_SOURCES_CHANGED, 2, 0);
    heapGiveBack_.Schedule();  // once the old size's pictures are let go
}

void CPelzoraModel::LogClientConnection(const OutputSize& size) {
    CTraceScope trace(0, "ClientConnection");
    std::vector<ClientInfo> clients;
    fileMapping_.GetClientInfo(clients);
    g_LogFile.PrintLevel(0, "Currently %d clients connected.\n", static_cast<int>(clients.size()));
    for (const ClientInfo& client : clients)
        g_LogFile.PrintLevel(0, "  ID = %s FrameWidth=%d FrameHeight=%d.\n", CFileMapping::ClientName(client).c_str(),
                             client.width, client.height);
    g_LogFile.PrintLevel(0, "Current Pelzora output resolution is %dx%d\n", size.width, size.height);
    graphMgr_.LogCameraInputs();
}

// ---- The preview and the processor's host -----------------------------------------------

void CPelzoraModel::DrawPreviewOverlay(FrameView& preview) { processor_.DrawPreviewOverlay(preview); }

void CPelzoraModel::OnPreviewMouseMessage(WindowHandle preview, MessageId message, int x, int y, WParam keys) {
    processor_.OnPreviewMouseMessage(preview, message, FramePoint{x, y}, keys);
}

void CPelzoraModel::RemoveOutputEffectOfCategory(const std::string& category) {
    for (int index = 0; index < processor_.GetEffectCount(); ++index) {
        CBaseVideoEffect* effect = processor_.GetEffect(index);
        if (effect && effect->GetCategory() && effect->GetCategory()->GetName() == category) {
            processor_.SelectEffect(effect, 0);
            return;
        }
    }
}

void CPelzoraModel::SetPreviewWindow(IPreviewWindow* preview) {
    if (preview == preview_) return;
    ReleaseMouseCapture();
    preview_ = preview;
}

void CPelzoraModel::CaptureMouse(WindowHandle window) {
    mouseCapture_ = window;
    if (preview_) preview_->SetMouseCapture(true);
}

void CPelzoraModel::ReleaseMouseCapture() {
    if (mouseCapture_ != 0 && preview_) preview_->SetMouseCapture(false);
    mouseCapture_ = 0;
}

std::string CPelzoraModel::GetDataFolder() { return GetParentFolder(GetAppFolder()) + "data/"; }

void CPelzoraModel::AdjustCameraInputResolution(const std::string& name, int width, int height) {
    graphMgr_.AdjustCameraInputResolution(name, width, height);
}

std::unique_ptr<ILayerPlaylist> CPelzoraModel::CreatePlayList(CVideoLayer& layer, int, const std::string& name) {
    return std::make_unique<CLayerPlayList>(layer, *this, name, mainWindow_);
}

std::unique_ptr<IPelzoraModel> CreatePelzoraModel() {
    auto model = std::make_unique<CPelzoraModel>();
    // Copies started side by side (the end-to-end tests) keep their frames apart this way.
    if (const char* channel = std::getenv("PELZORA_CHANNEL"); channel && *channel) model->SetFileMappingName(channel);
    // End-to-end runs on machines without cameras.
    if (const char* cameras = std::getenv("PELZORA_TEST_CAMERAS"); cameras && *cameras)
        CGraphMgr::SetVideoDeviceSource(std::make_shared<CTestCameraSource>(cameras));
    return model;
}
