#include "pipeline/PelzoraGraphMgr.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Utilities.h"
#include "pipeline/FileMapping.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/SampleGrabber.h"

namespace {

constexpr int kSilence = -10000;
constexpr int64_t kUnitsPerMillisecond = 10000;  // the graph's 100-ns units
constexpr auto kPumpPeriod = std::chrono::milliseconds(40);
constexpr OutputSize kDefaultOutputSize{320, 240};

}  // namespace

CPelzoraGraphMgr::CPelzoraGraphMgr() { CTraceScope trace(1, "CPelzoraGraphMgr::CPelzoraGraphMgr"); }

CPelzoraGraphMgr::~CPelzoraGraphMgr() {
    CTraceScope trace(1, "CPelzoraGraphMgr::~CPelzoraGraphMgr");
    Destroy();
}

void CPelzoraGraphMgr::Init(IFrameComposer* composer, CFileMapping* channel, WindowHandle notifyWindow,
                            WindowHandle mainWindow) {
    links_ = {composer, channel, notifyWindow, mainWindow};
}

void CPelzoraGraphMgr::Destroy() {
    CTraceScope trace(1, "CPelzoraGraphMgr::Destroy");
    pool_.lock()->active = false;
    SuspendResume(false);  // nothing resumes it
    std::map<std::string, std::unique_ptr<CGraphMgr>> graphs;
    graphs.swap(pool_.lock()->graphs);
    graphs.clear();
    *output_.lock() = Output();
}

// ---- Building and tearing down graphs ---------------------------------------------------

std::unique_ptr<CGraphMgr> CPelzoraGraphMgr::CreateInputGraph(const std::string& key, const CameraInput* camera,
                                                              const FileInput* file) {
    auto graph = std::make_unique<CGraphMgr>();
    HResult result;
    // A built movie is prerolled without handing its picture over; a paused one hands over the
    // picture at its place only from a seek made once it is asked to pause.
    const bool pausedMovie = file && file->runState == kGraphPaused;
    auto returnToPosition = [&] {
        // No picture lies at or past the movie's end: a place there starts it from its beginning.
        const int64_t length = graph->GetDuration();
        const int64_t position = length > 0 && file->position >= length ? 0 : file->position;
        if ((position > 0 || pausedMovie) && !graph->SetCurrentPosition(position))
            g_LogFile.PrintLevel(0, "Couldn't return %s to its position.\n", key.c_str());
    };
    if (camera) {
        VideoInputDevice device{key, camera->moniker};
        result = graph->CreateFrameGrabbingGraph(&device, {}, kSilence, links_.notifyWindow, camera->width,
                                                 camera->height);
    } else {
        result = graph->CreateFrameGrabbingGraph(nullptr, file->path, file->volume, links_.notifyWindow, 0, 0);
        if (Succeeded(result) && !pausedMovie) returnToPosition();
    }
    if (Failed(result)) return nullptr;
    if (Failed(graph->SetFilterGraphState(camera ? camera->runState : file->runState))) return nullptr;
    if (pausedMovie) returnToPosition();
    return graph;
}

// A tick uses the grabbers it found in the pool after it lets the pool go, so a graph leaves
// the pool only between ticks; once out, no tick can find it, and it is torn down while the
// pump goes on.
std::unique_ptr<CGraphMgr> CPelzoraGraphMgr::TakeGraph(const std::string& key) {
    if (!pool_.lock()->graphs.count(key)) return nullptr;
    SuspendResume(false);
    std::unique_ptr<CGraphMgr> graph;
    {
        auto pool = pool_.lock();
        auto found = pool->graphs.find(key);
        graph = std::move(found->second);
        pool->graphs.erase(found);
    }
    SuspendResume(true);
    return graph;
}

bool CPelzoraGraphMgr::DestroyGraph(const std::string& key) { return TakeGraph(key) != nullptr; }

// The pump goes on while the old graph is torn down and the new one built (the longest part
// of a camera's new size): the camera's layers keep its last picture meanwhile.
bool CPelzoraGraphMgr::RebuildCamera(const std::string& name) {
    CameraInput input;
    {
        auto pool = pool_.lock();
        CameraInput& stored = pool->cameras.at(name);
        stored.runState = kGraphRunning;
        input = stored;
    }
    TakeGraph(name).reset();  // the device is free again before the new graph opens it
    std::unique_ptr<CGraphMgr> graph = CreateInputGraph(name, &input, nullptr);
    const bool built = graph != nullptr;
    auto pool = pool_.lock();
    if (graph) {
        CameraInput& stored = pool->cameras.at(name);
        graph->GetCameraResolution(stored.width, stored.height);
        pool->graphs[name] = std::move(graph);
        pool->failed.erase(name);
    } else {
        pool->failed.insert(name);
    }
    return built;
}

void CPelzoraGraphMgr::BuildAllInputs() {
    std::map<std::string, CameraInput> cameras;
    std::map<std::string, FileInput> files;
    {
        auto pool = pool_.lock();
        cameras = pool->cameras;
        files = pool->files;
    }
    auto enter = [this](const std::string& key, std::unique_ptr<CGraphMgr> graph) {
        auto pool = pool_.lock();
        if (graph)
            pool->graphs[key] = std::move(graph);
        else
            pool->failed.insert(key);
    };
    for (const auto& [name, camera] : cameras) enter(name, CreateInputGraph(name, &camera, nullptr));
    for (const auto& [key, file] : files) enter(key, CreateInputGraph(key, nullptr, &file));
}

void CPelzoraGraphMgr::StoreAndDestroyAllGraphs() {
    std::map<std::string, std::unique_ptr<CGraphMgr>> graphs;
    {
        auto pool = pool_.lock();
        for (auto& [key, graph] : pool->graphs) {
            if (auto camera = pool->cameras.find(key); camera != pool->cameras.end()) {
                camera->second.runState = graph->GetFilterGraphState();
                int width = 0, height = 0;
                if (Succeeded(graph->GetCameraResolution(width, height))) {
                    camera->second.width = width;
                    camera->second.height = height;
                }
            } else if (auto file = pool->files.find(key); file != pool->files.end()) {
                file->second.runState = graph->GetFilterGraphState();
                file->second.volume = graph->GetVolume();
                file->second.position = graph->GetCurrentPosition();
            }
        }
        graphs.swap(pool->graphs);
    }
    graphs.clear();
}

// ---- Inputs -----------------------------------------------------------------------------

HResult CPelzoraGraphMgr::AddCameraInput(const std::string& name, std::shared_ptr<const IVideoDeviceMoniker> moniker,
                                         int width, int height) {
    CTraceScope trace(0, "CPelzoraGraphMgr::AddCameraInput");
    if (name.empty()) {
        g_LogFile.PrintLevel(0, "Error: camera name is empty.\n");
        return kFail;
    }
    if (!moniker) {
        g_LogFile.PrintLevel(0, "Moniker is NULL.\n");
        return kFail;
    }
    if (width <= 0 || height <= 0) {
        g_LogFile.PrintLevel(0, "Desired frame size is invalid.\n");
        return kFail;
    }
    bool active = false, existing = false;
    {
        auto pool = pool_.lock();
        active = pool->active;
        if (auto found = pool->cameras.find(name); found != pool->cameras.end()) {
            CameraInput& camera = found->second;
            ++camera.references;
            if (camera.width >= width && camera.height >= height) return 1;
            camera.width = width;
            camera.height = height;
            if (!active) return 1;
            existing = true;
        }
    }
    if (existing) return RebuildCamera(name) ? 1 : kFail;

    CameraInput camera{1, std::move(moniker), kGraphRunning, width, height};
    std::unique_ptr<CGraphMgr> graph;
    if (active) {
        graph = CreateInputGraph(name, &camera, nullptr);
        if (!graph) return kFail;
        graph->GetCameraResolution(camera.width, camera.height);
    }
    auto pool = pool_.lock();
    pool->cameras[name] = camera;
    if (graph) pool->graphs[name] = std::move(graph);
    return kOk;
}

HResult CPelzoraGraphMgr::ReleaseCameraInput(const std::string& name) {
    CTraceScope trace(1, "CPelzoraGraphMgr::ReleaseCameraInput");
    {
        auto pool = pool_.lock();
        auto found = pool->cameras.find(name);
        if (found == pool->cameras.end()) return kFail;
        if (--found->second.references > 0) return kOk;
        pool->cameras.erase(found);
        pool->failed.erase(name);
    }
    return DestroyGraph(name) ? kOk : kFail;
}

HResult CPelzoraGraphMgr::AddFileInput(const std::string& path, std::string& key, int volume, int runState,
                                       int64_t startMilliseconds) {
    CTraceScope trace(1, "CPelzoraGraphMgr::AddFileInput");
    int number = 0;
    bool active = false;
    {
        auto pool = pool_.lock();
        number = pool->fileCounter++;
        active = pool->active;
    }
    std::string newKey = "FILE" + std::to_string(number);
    FileInput file{path, volume, std::max<int64_t>(startMilliseconds, 0) * kUnitsPerMillisecond, runState};
    std::unique_ptr<CGraphMgr> graph;
    if (active) {
        graph = CreateInputGraph(newKey, nullptr, &file);
        if (!graph) return kFail;
    }
    {
        auto pool = pool_.lock();
        pool->files[newKey] = file;
        if (graph) pool->graphs[newKey] = std::move(graph);
    }
    key = newKey;
    return kOk;
}

HResult CPelzoraGraphMgr::DeleteFileInput(const std::string& key) {
    CTraceScope trace(1, "CPelzoraGraphMgr::DeleteFileInput");
    {
        auto pool = pool_.lock();
        if (!pool->files.erase(key)) return kFail;
        pool->failed.erase(key);
        pool->ended.erase(key);
    }
    return DestroyGraph(key) ? kOk : kFail;
}

bool CPelzoraGraphMgr::AdjustCameraInputResolution(const std::string& name, int width, int height) {
    CTraceScope trace(0, "CPelzoraGraphMgr::AdjustCameraInputResolution (CameraName=%s DesiredSize=%dx%d)",
                      name.c_str(), width, height);
    {
        auto pool = pool_.lock();
        auto found = pool->cameras.find(name);
        if (found == pool->cameras.end()) return false;
        found->second.width = width;
        found->second.height = height;
        if (!pool->active) return false;  // the size is used at the next activation
    }
    return RebuildCamera(name);
}

HResult CPelzoraGraphMgr::ShowCameraProperties(const std::string& name, WindowHandle parent) {
    CTraceScope trace(1, "CPelzoraGraphMgr::ShowCameraProperties");
    CGraphMgr* graph = nullptr;
    {
        auto pool = pool_.lock();
        auto found = pool->graphs.find(name);
        if (found != pool->graphs.end()) graph = found->second.get();
    }
    // The dialog runs without the pool lock, so the pump keeps the video going meanwhile.
    return graph && graph->ShowCameraProperties(parent) == 1 ? kOk : kFail;
}

// ---- Per graph key ------------------------------------------------------------------------

bool CPelzoraGraphMgr::SetInputState(const std::string& key, int state) {
    SuspendResume(false);
    bool done = false;
    {
        auto pool = pool_.lock();
        auto found = pool->graphs.find(key);
        done = found != pool->graphs.end() && Succeeded(found->second->SetFilterGraphState(state));
    }
    SuspendResume(true);
    return done;
}

bool CPelzoraGraphMgr::IsInputEnded(const std::string& key) { return pool_.lock()->ended.count(key) != 0; }

int CPelzoraGraphMgr::ResetInputEnded(const std::string& key) { return pool_.lock()->ended.erase(key) ? 1 : 0; }

bool CPelzoraGraphMgr::IsInputFailed(const std::string& key) { return pool_.lock()->failed.count(key) != 0; }

int64_t CPelzoraGraphMgr::GetInputDuration(const std::string& key) {
    auto pool = pool_.lock();
    auto found = pool->graphs.find(key);
    return found == pool->graphs.end() ? 0 : found->second->GetDuration() / kUnitsPerMillisecond;
}

int64_t CPelzoraGraphMgr::GetInputPosition(const std::string& key) {
    auto pool = pool_.lock();
    if (auto found = pool->graphs.find(key); found != pool->graphs.end())
        return found->second->GetCurrentPosition() / kUnitsPerMillisecond;
    // While nobody watches, a movie is where its graph will be built again.
    auto file = pool->files.find(key);
    return file == pool->files.end() ? 0 : file->second.position / kUnitsPerMillisecond;
}

int CPelzoraGraphMgr::SetInputPosition(const std::string& key, int64_t milliseconds) {
    SuspendResume(false);
    int result = 0;
    {
        auto pool = pool_.lock();
        auto found = pool->graphs.find(key);
        if (found != pool->graphs.end()) result = found->second->SetCurrentPosition(milliseconds * kUnitsPerMillisecond);
    }
    SuspendResume(true);
    return result;
}

int CPelzoraGraphMgr::GetInputVolume(const std::string& key, int& volume) {
    auto pool = pool_.lock();
    auto found = pool->graphs.find(key);
    if (found == pool->graphs.end()) {
        volume = kSilence;
        return 0;
    }
    volume = found->second->GetVolume();
    return 1;
}

int CPelzoraGraphMgr::SetInputVolume(const std::string& key, int volume) {
    auto pool = pool_.lock();
    auto found = pool->graphs.find(key);
    if (volume < kSilence || volume > 0 || found == pool->graphs.end()) return 0;
    int result = found->second->SetVolume(volume);
    if (auto file = pool->files.find(key); result == 1 && file != pool->files.end()) file->second.volume = volume;
    return result;
}

// ---- Activation and the pump ----------------------------------------------------------------

bool CPelzoraGraphMgr::IsActive() { return pool_.lock()->active; }

// Activating twice in a row would unbalance the suspend count and leave a pump that no
// suspension stops, so a call that changes nothing does nothing.
int CPelzoraGraphMgr::SetActive(bool active) {
    {
        auto pool = pool_.lock();
        if (pool->active == active) return 1;
        pool->active = active;
    }
    if (active) {
        BuildAllInputs();
        SuspendResume(true);
    } else {
        SuspendResume(false);
        StoreAndDestroyAllGraphs();
    }
    return 1;
}

void CPelzoraGraphMgr::SuspendResume(bool resume) {
    auto pump = pump_.lock();
    if (!resume) {
        ++pump->suspendCount;
        if (pump->thread.joinable()) {
            pump->thread.request_stop();
            pump->thread.join();
            pump->thread = std::jthread();
        }
        return;
    }
    --pump->suspendCount;
    if (pump->suspendCount <= 0 && IsActive() && !pump->thread.joinable())
        pump->thread = std::jthread([this](std::stop_token stop) { PumpLoop(stop); });
}

// The period is 40 ms plus the tick's own time; a stop request ends the sleep at once. A
// pump that starts (or resumes) composes at once: a viewer who just arrived, or an output
// that just changed size, does not wait a whole period for its first frame.
void CPelzoraGraphMgr::PumpLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        Tick();
        std::unique_lock<std::mutex> lock(sleepMutex_);
        wake_.wait_for(lock, stop, kPumpPeriod, [] { return false; });
    }
}

void CPelzoraGraphMgr::LockGrabbers(InputFrames& frames, std::vector<IMySampleGrabber*>& locked) {
    auto pool = pool_.lock();
    for (auto& [key, graph] : pool->graphs) {
        IMySampleGrabber* grabber = graph->GetSampleGrabber();
        InputFrame input;
        if (!grabber || !grabber->LockInput(input)) continue;
        frames[key] = input;
        locked.push_back(grabber);
    }
}

void CPelzoraGraphMgr::Tick() {
    IFrameComposer* composer = links_.composer;
    const OutputSize size = composer ? composer->GetFrameSize() : kDefaultOutputSize;
    if (size.width <= 0 || size.height <= 0) return;
    // A frame (re)made black: the slot's picture of the old size is not taken back into it.
    output_.lock()->frame.resize(size.width, size.height);

    InputFrames frames;
    std::vector<IMySampleGrabber*> locked;
    LockGrabbers(frames, locked);
    bool madeInSlot = false;
    {
        auto output = output_.lock();
        if (composer) madeInSlot = ComposeInChannel(*composer, *output, frames);
        if (!madeInSlot) {
            if (output->inSlot) TakeBackFromChannel(*output);
            if (composer) composer->Multiplex(output->frame.view(), frames);
        }
    }
    const bool paused = !madeInSlot && composer && composer->IsVideoPaused();
    // The graphs are replaced or destroyed only while the pump is stopped, so the grabbers
    // locked above are still there.
    for (IMySampleGrabber* grabber : locked) grabber->UnlockImage();
    if (madeInSlot) return;
    auto output = output_.lock();
    if (paused) {
        HoldPausedPicture(*output);
        return;
    }
    output->held = Frame();
    output->heldInSlot = false;
    const Frame& frame = output->frame;
    const bool copied = links_.channel && links_.channel->SetMediaSample(0, frame.width(), frame.height(),
                                                                         frame.data(), frame.byteSize()) == 0;
    output->copied = copied ? OutputSize{frame.width(), frame.height()} : OutputSize{};
}

// Made over the last composition, which the slot holds too, so a composition that leaves
// parts of the output as they were finds them there as it would in the output.
bool CPelzoraGraphMgr::ComposeInChannel(IFrameComposer& composer, Output& output, const InputFrames& frames) {
    const Frame& frame = output.frame;
    if (!links_.channel || outputWatched_.load() || output.copied.width != frame.width() ||
        output.copied.height != frame.height() || composer.IsVideoPaused() || !composer.ComposesQuickly())
        return false;
    const int written =
        links_.channel->WriteMediaSample(0, frame.width(), frame.height(), frame.byteSize(), [&](uint8_t* slot) {
            composer.Multiplex(FrameView(slot, frame.width(), frame.height(), frame.stride()), frames);
        });
    if (written != 0) return false;
    output.inSlot = true;
    return true;
}

// Paused, the channel keeps the picture it had when the pause began, and the preview shows
// that one while the compositions go on. A new output size (a client that connects) gets the
// first composition made at that size, which the compositor makes from its sources as the
// pause found them with every look drawn at the new size; the older picture is never scaled.
void CPelzoraGraphMgr::HoldPausedPicture(Output& output) {
    const Frame& frame = output.frame;
    Frame& held = output.held;
    // The slot holds what this pump last wrote, when that was of the output's size.
    if (held.empty())
        output.heldInSlot = output.copied.width == frame.width() && output.copied.height == frame.height() &&
                            ReadChannel(held);
    if (held.width() != frame.width() || held.height() != frame.height()) {
        held = frame.clone();
        output.heldInSlot = false;
    }
    if (!output.heldInSlot && links_.channel)
        output.heldInSlot = links_.channel->SetMediaSample(0, held.width(), held.height(), held.data(),
                                                           held.byteSize()) == 0;
    // The slot does not hold the last composition: the next one goes through the output.
    output.copied = OutputSize{};
}

bool CPelzoraGraphMgr::ReadChannel(Frame& picture) {
    MediaSampleDesc desc{};
    if (!links_.channel || links_.channel->LockMediaSample(0, desc) != 0) return false;
    bool read = false;
    if (desc.ready && desc.width > 0 && desc.height > 0 && FrameFitsSlot(desc.width, desc.height)) {
        picture.resize(desc.width, desc.height);
        read = size_t(desc.dataSize) == picture.byteSize() &&
               links_.channel->GetMediaSampleData(0, picture.data(), picture.byteSize(), "", 0, 0) == 0;
    }
    links_.channel->UnlockMediaSample(0);
    if (!read) picture = Frame();
    return read;
}

// The output holds the last composition again, for the preview and for the next composition.
void CPelzoraGraphMgr::TakeBackFromChannel(Output& output) {
    output.inSlot = false;
    MediaSampleDesc desc{};
    if (!links_.channel || links_.channel->LockMediaSample(0, desc) != 0) return;
    Frame& frame = output.frame;
    if (desc.width == frame.width() && desc.height == frame.height() && size_t(desc.dataSize) == frame.byteSize())
        links_.channel->GetMediaSampleData(0, frame.data(), frame.byteSize(), "", 0, 0);
    links_.channel->UnlockMediaSample(0);
}

Frame* CPelzoraGraphMgr::LockOutputFrame() {
    auto output = output_.lock();
    // Composed in the channel, the output holds an older picture.
    if (output->frame.empty() || output->inSlot) return nullptr;
    Frame* frame = output->held.empty() ? &output->frame : &output->held;
    lentOutput_.emplace(std::move(output));
    return frame;
}

void CPelzoraGraphMgr::UnlockOutputFrame() { lentOutput_.reset(); }

void CPelzoraGraphMgr::WatchOutput(bool watched) { outputWatched_.store(watched); }

// ---- Events and logging -------------------------------------------------------------------

void CPelzoraGraphMgr::OnGraphNotify() {
    int camerasLost = 0;
    {
        auto pool = pool_.lock();
        for (auto& [key, graph] : pool->graphs) {
            GraphEvent event;
            while (graph->GetEvent(event)) {
                if (event.code == EC_COMPLETE || event.code == EC_USERABORT)
                    pool->ended.insert(key);
                else if (event.code == EC_ERRORABORT)
                    pool->failed.insert(key);
                else if (event.code == EC_DEVICE_LOST && event.param1 == 0)
                    ++camerasLost;
            }
        }
    }
    // Sent without the pool lock: the main window answers by releasing inputs, which
    // suspends the pump, which must not wait for a tick that waits for this lock.
    for (int i = 0; i < camerasLost && links_.mainWindow; ++i) sendMessage(links_.mainWindow, WM_SOURCES_CHANGED, 1, 0);
}

void CPelzoraGraphMgr::LogCameraInputs() {
    auto pool = pool_.lock();
    g_LogFile.PrintLevel(0, "Currently %d cameras in use.\n", int(pool->cameras.size()));
    for (const auto& [name, camera] : pool->cameras)
        g_LogFile.PrintLevel(0, "CameraName = %s FrameSize = %dx%d.\n", name.c_str(), camera.width, camera.height);
}
