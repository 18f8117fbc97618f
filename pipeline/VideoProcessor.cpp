#include "pipeline/VideoProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <opencv2/imgproc.hpp>

#include "app/CoverScale.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/XmlProfile.h"
#include "pipeline/FileMapping.h"
#include "pipeline/PreviewOverlay.h"
#include "pipeline/SampleGrabber.h"
#include "pipeline/VideoLayer.h"

namespace {

// Nearest integer, halves to even (the default rounding mode).
int RoundEven(float value) { return int(std::lrint(value)); }

// The part of `rect` inside a width x height picture.
RectLTRB ClipRect(const RectLTRB& rect, int width, int height) {
    RectLTRB clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                     std::min(rect.bottom, height)};
    if (clipped.right < clipped.left) clipped.right = clipped.left;
    if (clipped.bottom < clipped.top) clipped.bottom = clipped.top;
    return clipped;
}

cv::Rect ToCv(const RectLTRB& rect) { return cv::Rect(rect.left, rect.top, rect.width(), rect.height()); }

// The part of the preview that shows the frame, between the bars the window leaves round a
// frame of other proportions than its own.
FrameView ShownFrameArea(const FrameView& preview, int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0) return preview;
    const RectLTRB fit = FitRectKeepAspect(frameWidth, frameHeight, preview.width(), preview.height(), true);
    return FrameView(preview.pixel(fit.left, preview.height() - fit.bottom), fit.width(), fit.height(),
                     preview.stride());
}

void WriteSize(CXmlProfile& profile, const char* key, int width, int height) {
    const int32_t size[2] = {width, height};
    profile.SetBinary(CVideoProcessor::kSection, key, size, sizeof(size));
}

bool ReadSize(CXmlProfile& profile, const char* key, int& width, int& height) {
    int32_t size[2] = {0, 0};
    if (!profile.GetBinary(CVideoProcessor::kSection, key, size, sizeof(size))) return false;
    width = size[0];
    height = size[1];
    return true;
}

// The largest size of the same shape, with even sides, whose frame one channel slot holds.
OutputSize BoundBySlot(int width, int height) {
    if (FrameFitsSlot(width, height)) return {width, height};
    const double scale = std::sqrt(double(kFileMappingSlotSize) / (3.0 * width * height));
    int boundWidth = int(width * scale) & ~1;
    int boundHeight = int(height * scale) & ~1;
    while (boundWidth > 2 && !FrameFitsSlot(boundWidth, boundHeight)) {
        boundWidth -= 2;
        boundHeight = int(int64_t(boundWidth) * height / width) & ~1;
    }
    return {boundWidth, boundHeight};
}

}  // namespace

CVideoProcessor::CVideoProcessor(IVideoProcessorHost& host)
    : CEffectStack(listLock_, *this), host_(host), overlay_(std::make_unique<CPreviewOverlay>()) {
    CTraceScope trace(0, "CVideoProcessor::CVideoProcessor");
    CEffectStack::SetFrameSize(kDefaultWidth, kDefaultHeight);
    library_.SetOutputStack(this);
}

CVideoProcessor::~CVideoProcessor() {
    CTraceScope trace(0, "CVideoProcessor::~CVideoProcessor");
    if (initialized_.load()) Destroy();
}

int CVideoProcessor::Init() {
    CTraceScope trace(0, "CVideoProcessor::Init");
    initialized_.store(true);
    if (!library_.GetProfile()) library_.SetProfile(host_.GetProfile());
    SetFrameSize(kDefaultWidth, kDefaultHeight);
    SetVideoWindowSize(kDefaultWidth, kDefaultHeight);
    LoadPersistentSettings();
    GiveLayerZeroASource();
    LoadPausedImage();
    LoadLogoImage();
    return 1;
}

void CVideoProcessor::GiveLayerZeroASource() {
    CVideoLayer* layer = GetLayer(0);
    if (!layer || layer->GetSourceType() != VideoSourceDesc::kNone) return;
    VideoSourceDesc blank;
    blank.type = VideoSourceDesc::kBlank;
    const std::string camera = host_.GetCameraName(0);
    if (camera.empty()) {
        g_LogFile.PrintLevel(0, "Setting blank video source as there are no cameras.\n");
        layer->SetVideoSource(blank);
        return;
    }
    g_LogFile.PrintLevel(0, "Setting camera %s as video source.\n", camera.c_str());
    VideoSourceDesc desc;
    desc.type = VideoSourceDesc::kCamera;
    desc.name = camera;
    if (layer->SetVideoSource(desc)) return;
    g_LogFile.PrintLevel(0, "Error setting camera %s as video source; setting blank source.\n", camera.c_str());
    layer->SetVideoSource(blank);
}

void CVideoProcessor::Destroy() {
    CTraceScope trace(0, "CVideoProcessor::Destroy");
    host_.DestroyGraphPool();
    {
        Lock layersHeld(layersLock_);
        Lock listHeld(listLock_);
        for (auto& layer : layers_) layer->Destroy();
        activeLayer_ = nullptr;
        draggedLayer_ = nullptr;
        layers_.clear();
    }
    library_.Destroy();
    initialized_.store(false);
}

CVideoProcessor::LayerArray& CVideoProcessor::Layers(const Lock&) { return layers_; }

// ---- Settings -----------------------------------------------------------------------------

int CVideoProcessor::LoadPersistentSettings() {
    CTraceScope trace(0, "CVideoProcessor::LoadPersistentSettings");
    CXmlProfile* profile = host_.GetProfile();
    CXmlProfile unbound;
    if (!profile) profile = &unbound;
    int width = 0, height = 0;
    if (ReadSize(*profile, "FrameSize", width, height)) {
        g_LogFile.PrintLevel(0, "Setting frame size to %dx%d.\n", width, height);
        SetFrameSize(width, height);
    }
    if (ReadSize(*profile, "VideoWindowSize", width, height)) {
        g_LogFile.PrintLevel(0, "Setting video window size to %dx%d.\n", width, height);
        SetVideoWindowSize(width, height);
    }
    LoadLayers(*profile);
    CEffectStack::LoadPersistentSettings(profile, kSection);
    EnableLogo(profile->GetInt(kSection, "PelzoraLogoEnabled", 1));
    return 1;
}

void CVideoProcessor::LoadLayers(CXmlProfile& profile) {
    int count = profile.GetInt(kSection, "LayerCount", 0);
    if (count > kMaxLayers) {
        // Every layer starts seven playlists with a thread each: a damaged count must not
        // decide how many.
        g_LogFile.PrintLevel(0, "The settings hold %d layers; only the first %d are loaded.\n", count, kMaxLayers);
        count = kMaxLayers;
    }
    if (count <= 0) {
        g_LogFile.PrintLevel(0, "Inserting single video layer.\n");
        // Without a stored position the layer takes the whole frame.
        InsertLayer(0)->LoadPersistentSettings();
        SetActiveLayer(0);
        return;
    }
    g_LogFile.PrintLevel(0, "Loading video layers.\n");
    for (int index = 0; index < count; ++index) InsertLayer(index)->LoadPersistentSettings();
    // A window without an active layer shows and stops nothing, and its end would store that
    // again: a stored index that names no layer (missing, damaged) is held to one that does.
    const int stored = profile.GetInt(kSection, "ActiveLayer", -1);
    const int active = std::clamp(stored, 0, GetLayerCount() - 1);
    if (active != stored)
        g_LogFile.PrintLevel(0, "The stored active layer %d lies outside 0..%d; layer %d is made active.\n", stored,
                             GetLayerCount() - 1, active);
    SetActiveLayer(active);
}

int CVideoProcessor::SavePersistentSettings(SaveFailures* failures) {
    CTraceScope trace(0, "CVideoProcessor::SavePersistentSettings");
    CXmlProfile* profile = host_.GetProfile();
    if (!profile) return 1;
    const OutputSize frame = GetFrameSize();
    int windowWidth = 0, windowHeight = 0;
    GetVideoWindowSize(&windowWidth, &windowHeight);
    WriteSize(*profile, "FrameSize", frame.width, frame.height);
    WriteSize(*profile, "VideoWindowSize", windowWidth, windowHeight);
    library_.SavePersistentSettings(failures);
    {
        Lock layersHeld(layersLock_);
        profile->SetInt(kSection, "LayerCount", int(Layers(layersHeld).size()));
        for (auto& layer : Layers(layersHeld)) layer->SavePersistentSettings(failures);
    }
    profile->SetInt(kSection, "ActiveLayer", GetActiveLayerIndex());
    profile->SetInt(kSection, "PelzoraLogoEnabled", IsLogoEnabled());
    CEffectStack::SavePersistentSettings(profile, kSection);
    return 1;
}

// ---- Frame size ---------------------------------------------------------------------------

OutputSize CVideoProcessor::GetFrameSize() {
    OutputSize size;
    CEffectStack::GetFrameSize(&size.width, &size.height);
    return size;
}

void CVideoProcessor::SetFrameSize(int width, int height) {
    CTraceScope trace(0, "CVideoProcessor::SetFrameSize (%dx%d)", width, height);
    if (!initialized_.load()) return;
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
        g_LogFile.PrintLevel(0, "Frame size %dx%d is not usable; using %dx%d.\n", width, height, kDefaultWidth,
                             kDefaultHeight);
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    if (const OutputSize bound = BoundBySlot(width, height); bound.width != width || bound.height != height) {
        g_LogFile.PrintLevel(0, "Frame size %dx%d does not fit the channel; using %dx%d.\n", width, height,
                             bound.width, bound.height);
        width = bound.width;
        height = bound.height;
    }
    // The channel keeps the last picture of the old size until the pump composes one at the
    // new size: a client waits for its own size rather than get the old composition, its text
    // and clock cut, fitted into the new shape. Nobody gets a frame meanwhile, so only the
    // layers' and the effects' own pictures change size with the pump suspended.
    host_.SuspendFramePump(false);
    bool layersScaled = false;
    {
        // The layers' lock before the list's, as everywhere (the frame pump's composition too).
        Lock layersHeld(layersLock_);
        Lock listHeld(listLock_);
        const OutputSize old = GetFrameSize();
        CEffectStack::SetFrameSize(width, height);
        layersScaled = old.width > 0 && old.height > 0;
        ResizeLayers(old.width, old.height, width, height);
        ResizeEffects(old.width, old.height, width, height);
    }
    host_.SuspendFramePump(true);
    // A camera's graph is built again for its layer's new size while the pump goes on: until
    // the new graph delivers, its layers show the camera's last picture cut to their new shape,
    // or its frames of the old size scaled, and the clients get frames at their size meanwhile.
    if (layersScaled) AdjustResolutionOfCamerasBeingUsed();
}

int CVideoProcessor::ResizeLayers(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    CTraceScope trace(0, "CVideoProcessor::ResizeLayers (FrameSize=%dx%d, NewFrameSize=%dx%d)", oldWidth, oldHeight,
                      newWidth, newHeight);
    if (oldWidth <= 0 || oldHeight <= 0) return 1;
    const float sx = float(newWidth) / float(oldWidth);
    const float sy = float(newHeight) / float(oldHeight);
    Lock layersHeld(layersLock_);
    for (auto& layer : Layers(layersHeld)) {
        const RectLTRB r = layer->GetPosition();
        layer->SetPosition({RoundEven(float(r.left) * sx), RoundEven(float(r.top) * sy),
                            RoundEven(float(r.right) * sx), RoundEven(float(r.bottom) * sy)});
    }
    return 1;
}

void CVideoProcessor::AdjustResolutionOfCamerasBeingUsed() {
    CTraceScope trace(0, "CVideoProcessor::AdjustResolutionOfCamerasBeingUsed");
    std::map<std::string, std::pair<int, int>> sizes;
    {
        Lock listHeld(listLock_);
        for (auto& layer : Layers(listHeld)) {
            ILayerPlaylist* playlist = layer->GetActivePlayList();
            PlayListItemInfo item;
            if (!playlist || !playlist->GetItemInfo(playlist->GetActiveItemIndex(), item)) continue;
            if (item.kind != PlayListItemKind::kCamera) continue;
            const RectLTRB r = layer->GetPosition();
            auto [entry, inserted] = sizes.try_emplace(item.key, r.width(), r.height());
            if (!inserted && (r.width() > entry->second.first || r.height() > entry->second.second))
                entry->second = {r.width(), r.height()};
        }
    }
    for (const auto& [name, size] : sizes) host_.AdjustCameraInputResolution(name, size.first, size.second);
}

// ---- Layers -------------------------------------------------------------------------------

int CVideoProcessor::GetLayerCount() {
    Lock listHeld(listLock_);
    return int(Layers(listHeld).size());
}

CVideoLayer* CVideoProcessor::GetLayer(int index) {
    if (!initialized_.load()) return nullptr;
    Lock listHeld(listLock_);
    const LayerArray& layers = Layers(listHeld);
    return index >= 0 && index < int(layers.size()) ? layers[index].get() : nullptr;
}

int CVideoProcessor::GetLayerIndex(const CVideoLayer* layer) {
    Lock listHeld(listLock_);
    const LayerArray& layers = Layers(listHeld);
    for (size_t index = 0; index < layers.size(); ++index)
        if (layers[index].get() == layer) return int(index);
    return -1;
}

CVideoLayer* CVideoProcessor::InsertLayer(int index) {
    CTraceScope trace(0, "CVideoProcessor::InsertLayer (nInsertAfter=%d)", index);
    if (!initialized_.load()) return nullptr;
    auto layer = std::make_unique<CVideoLayer>(*this, "Layer" + std::to_string(index));
    CVideoLayer* inserted = layer.get();
    Lock layersHeld(layersLock_);
    Lock listHeld(listLock_);
    LayerArray& layers = Layers(listHeld);
    const size_t position = std::clamp<size_t>(size_t(std::max(index, 0)), 0, layers.size());
    layers.insert(layers.begin() + ptrdiff_t(position), std::move(layer));
    return inserted;
}

void CVideoProcessor::DeleteLayer(int index) {
    CTraceScope trace(0, "CVideoProcessor::DeleteLayer (%d)", index);
    if (!initialized_.load()) return;
    if (index < 0 || index >= GetLayerCount()) {
        g_LogFile.PrintLevel(0, "Error: No layer found with index %d\n", index);
        return;
    }
    host_.SuspendFramePump(false);
    std::unique_ptr<CVideoLayer> removed;
    {
        Lock layersHeld(layersLock_);
        Lock listHeld(listLock_);
        LayerArray& layers = Layers(listHeld);
        CVideoLayer* layer = layers[index].get();
        if (activeLayer_ == layer) {
            activeLayer_ = nullptr;
            for (auto& other : layers)
                if (other.get() != layer) {
                    activeLayer_ = other.get();
                    break;
                }
        }
        if (draggedLayer_ == layer) draggedLayer_ = nullptr;
        layer->Destroy();
        removed = std::move(layers[index]);
        layers.erase(layers.begin() + index);
    }
    removed.reset();
    host_.SuspendFramePump(true);
}

int CVideoProcessor::SetActiveLayer(int index) {
    CTraceScope trace(0, "CVideoProcessor::SetActiveLayer (%d)", index);
    Lock listHeld(listLock_);
    if (!initialized_.load()) return 0;
    CVideoLayer* layer = GetLayer(index);
    if (!layer) {
        g_LogFile.PrintLevel(0, "Error: no such layer %d\n", index);
        return 0;
    }
    const int previous = activeLayer_ ? GetLayerIndex(activeLayer_) : -1;
    activeLayer_ = layer;
    const WindowHandle mainWindow = host_.GetMainWindow();
    if (isWindow(mainWindow)) sendMessage(mainWindow, WM_ACTIVE_LAYER_CHANGED, WParam(index), LParam(previous));
    return 1;
}

int CVideoProcessor::GetActiveLayerIndex() {
    Lock listHeld(listLock_);
    return activeLayer_ ? GetLayerIndex(activeLayer_) : -1;
}

int CVideoProcessor::GetLayerAtPoint(int x, int y) {
    CTraceScope trace(3, "CVideoProcessor::GetLayerAtPoint (%d, %d)", x, y);
    Lock listHeld(listLock_);
    const OutputSize frame = GetFrameSize();
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return -1;
    const LayerArray& layers = Layers(listHeld);
    for (int index = int(layers.size()) - 1; index >= 0; --index) {
        const RectLTRB r = layers[index]->GetPosition();
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return index;
    }
    return -1;
}

void CVideoProcessor::LockLayers(int flag) {
    if (flag)
        layersLock_.lock();
    else
        layersLock_.unlock();
}

// ---- Composition --------------------------------------------------------------------------

RectLTRB CVideoProcessor::FlipRect(const RectLTRB& rect, int height) {
    const int top = height - rect.top - rect.height();
    return {rect.left, top, rect.right, top + rect.height()};
}

RectLTRB CVideoProcessor::CameraCropRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
    return CoverCropRect(sourceWidth, sourceHeight, targetWidth, targetHeight);
}

void CVideoProcessor::CropInto(const FrameView& camera, const FrameView& target) {
    if (camera.empty() || target.empty()) return;
    const RectLTRB crop = ClipRect(CameraCropRect(camera.width(), camera.height(), target.width(), target.height()),
                                   camera.width(), camera.height());
    cv::Mat destination = target.mat();
    cv::resize(camera.mat()(ToCv(crop)), destination, destination.size(), 0, 0, cv::INTER_LINEAR_EXACT);
}

void CVideoProcessor::LetterboxInto(const FrameView& picture, const FrameView& target) {
    if (target.empty()) return;
    if (picture.empty()) {
        target.mat().setTo(cv::Scalar::all(0));
        return;
    }
    // Filling, the fitted rectangle always lies inside the target. Only the bars around it
    // are painted black: the picture covers the rest.
    const RectLTRB fit = FitRectKeepAspect(picture.width(), picture.height(), target.width(), target.height(), true);
    FillOutside(target, fit);
    PasteImage(picture, target, fit.left, fit.top, fit.width(), fit.height());
}

OutputSize CVideoProcessor::DrawMovie(const InputFrame& movie, const FrameView& target) {
    const SampleSize decoded = movie.source ? movie.source->GetSourceSize() : SampleSize{};
    const bool known = decoded.width > 0 && decoded.height > 0;
    // The shape is the decoded picture's: one scaled to the fitted size may round otherwise.
    const RectLTRB fit = FitRectKeepAspect(known ? decoded.width : movie.width(), known ? decoded.height : movie.height(),
                                           target.width(), target.height(), true);
    const OutputSize proportions =
        known ? OutputSize{decoded.width, decoded.height} : OutputSize{movie.width(), movie.height()};
    if (movie.source) movie.source->RequestSize(fit.width(), fit.height());
    FillOutside(target, fit);
    const YuvPlanes* planes = movie.planes;
    if (planes && planes->width == fit.width() && planes->height == fit.height()) {
        // Decoded at its place's size: converted straight into it.
        planes->ConvertInto(target, fit.left, fit.top);
        return proportions;
    }
    // Until the graph delivers the fitted size (a frame or two after a layer changes size),
    // the picture is scaled into place here.
    FrameView picture = movie.frame ? movie.frame->view() : FrameView();
    if (planes) {
        movieScratch_.resize(planes->width, planes->height);
        planes->ConvertInto(movieScratch_.view(), 0, 0);
        picture = movieScratch_.view();
    }
    PasteImage(picture, target, fit.left, fit.top, fit.width(), fit.height());
    return proportions;
}

void CVideoProcessor::FillOutside(const FrameView& target, const RectLTRB& inside) {
    const RectLTRB keep = ClipRect(inside, target.width(), target.height());
    const cv::Scalar black = cv::Scalar::all(0);
    cv::Mat all = target.mat();
    const int width = target.width(), height = target.height();
    for (const RectLTRB bar : {RectLTRB{0, 0, width, keep.top}, RectLTRB{0, keep.bottom, width, height},
                               RectLTRB{0, keep.top, keep.left, keep.bottom},
                               RectLTRB{keep.right, keep.top, width, keep.bottom}}) {
        if (bar.width() > 0 && bar.height() > 0) all(ToCv(bar)).setTo(black);
    }
}

struct CVideoProcessor::ActiveItem {
    int mode = PlaybackMode::kStopped;
    int index = -1;
    bool known = false;  // the index names an item, described by `item`
    PlayListItemInfo item;
    const InputFrame* source = nullptr;  // the item's frame from its grabber, when there is one
};

void CVideoProcessor::Multiplex(const FrameView& out, const InputFrames& frames) {
    CTraceScope trace(2, "CVideoProcessor::Multiplex");
    if (!initialized_.load()) return;
    g_LogFile.PrintLevel(2, "Input frame count = %d\n", int(frames.size()));
    OutputSize fitted;
    {
        Lock layersHeld(layersLock_);
        // Asked before any picture lock is taken: the stack's lock comes first.
        const bool alone = Layers(layersHeld).size() == 1 && !ChangesFrames();
        // Read once, so a composition keeps all its layers' pictures or none.
        const bool frozen = paused_.load();
        for (auto& layer : Layers(layersHeld)) ComposeLayer(*layer, frames, out, alone, frozen);
        g_LogFile.PrintLevel(3, "Multiplex all layers into single image!\n");
        for (auto& layer : Layers(layersHeld)) CopyLayerIntoOutput(*layer, out);
        fitted = OutputPicture(Layers(layersHeld), out);
    }
    CaptureSnapshotFrame(out, fitted);
    OverlaySelectedEffects(out);
}

bool CVideoProcessor::ComposesQuickly() {
    Lock layersHeld(layersLock_);
    // Asked before any picture lock is taken: the stack's lock comes first.
    if (ChangesFrames()) return false;
    for (auto& layer : Layers(layersHeld))
        if (layer->ChangesFrames()) return false;
    return true;
}

void CVideoProcessor::ComposeLayer(CVideoLayer& layer, const InputFrames& frames, const FrameView& output,
                                   bool alone, bool frozen) {
    if (layer.GetSourceType() == VideoSourceDesc::kNone) return;
    Frame* work = nullptr;
    Frame* picture = nullptr;
    layer.LockImages(&work, &picture);
    struct Unlock {
        CVideoLayer& layer;
        ~Unlock() { layer.UnlockImages(); }
    } unlock{layer};
    if (!work || !picture) return;
    ILayerPlaylist* playlist = layer.GetActivePlayList();
    const ActiveItem active = playlist ? FindActiveItem(*playlist, frames) : ActiveItem{};
    if (alone && !frozen && playlist && DrawMovieIntoOutput(layer, *work, *playlist, active, output)) return;
    layer.TakeBackFromOutput(output);
    if (frozen) {
        // As a paused playlist does: the picture shown stays, fitted again at a new size by the
        // layer; the output's looks are drawn over it afterwards.
        layer.LeaveDesktop();
        return;
    }
    Drawn drawn = Drawn::kWork;
    if (playlist) {
        if (active.mode == PlaybackMode::kStopped) {
            work->fill(0, 0, 0);
            layer.NoteShownInput({});
        } else if ((drawn = DrawActiveItem(layer, *playlist, active, *work)) == Drawn::kKept) {
            return;
        }
    } else {
        layer.LeaveDesktop();
    }
    // When its effects leave it as it is, the layer shows the picture drawn (the work
    // picture or the desktop grabber's) itself instead of a copy of it.
    using Shown = CVideoLayer::Shown;
    if (!layer.ChangesFrames()) {
        layer.ShowPicture(drawn == Drawn::kDesktop ? Shown::kDesktop : Shown::kWorkPicture);
        return;
    }
    if (drawn == Drawn::kDesktop) layer.DesktopIntoWork();
    Frame* own = layer.ShowPicture(Shown::kLayerPicture);
    if (own->byteSize() == work->byteSize()) std::memcpy(own->data(), work->data(), work->byteSize());
    layer.OverlaySelectedEffects(own->view());
}

CVideoProcessor::ActiveItem CVideoProcessor::FindActiveItem(ILayerPlaylist& playlist, const InputFrames& frames) {
    ActiveItem active;
    active.mode = playlist.GetPlaybackMode();
    if (active.mode == PlaybackMode::kStopped) return active;  // drawn black, whatever the item
    active.index = playlist.GetActiveItemIndex();
    active.known = active.index >= 0 && playlist.GetItemInfo(active.index, active.item);
    if (!active.known) return active;
    auto found = frames.find(active.item.key);
    if (found != frames.end() && !found->second.empty()) active.source = &found->second;
    return active;
}

// A playing movie that alone makes the whole output, unchanged by any effect, is converted
// straight into the output: the layer's picture would be a plain copy of it.
bool CVideoProcessor::DrawMovieIntoOutput(CVideoLayer& layer, const Frame& work, ILayerPlaylist& playlist,
                                          const ActiveItem& active, const FrameView& output) {
    const RectLTRB position = layer.GetPosition();
    if (position.left != 0 || position.top != 0 || position.width() != output.width() ||
        position.height() != output.height() || work.width() != output.width() || work.height() != output.height() ||
        layer.ChangesFrames())
        return false;
    if (active.mode != PlaybackMode::kPlaying || active.item.kind != PlayListItemKind::kMovie || !active.source)
        return false;
    layer.NoteFittedPicture(DrawMovie(*active.source, output));
    layer.NoteShownInput(active.item.key);
    playlist.SetItemThumbnail(active.index, output);
    layer.ShowPicture(CVideoLayer::Shown::kOutput);
    return true;
}

CVideoProcessor::Drawn CVideoProcessor::DrawActiveItem(CVideoLayer& layer, ILayerPlaylist& playlist,
                                                       const ActiveItem& active, Frame& work) {
    g_LogFile.PrintLevel(2, "Active item index = %d\n", active.index);
    const PlayListItemInfo& item = active.item;
    const int index = active.index;
    // Whatever else the layer shows is drawn into, or kept in, the work picture.
    if (!active.known || item.kind != PlayListItemKind::kDesktop) layer.LeaveDesktop();
    if (!active.known) return Drawn::kWork;
    const bool playing = active.mode == PlaybackMode::kPlaying;
    const InputFrame* source = active.source;
    auto input = [&]() -> const Frame* { return source && source->frame && !source->frame->empty() ? source->frame : nullptr; };
    switch (item.kind) {
    case PlayListItemKind::kCamera:
        if (!playing) return Drawn::kKept;
        if (const Frame* camera = input()) {
            g_LogFile.PrintLevel(3, "Multiplexing frame from %s\n", item.key.c_str());
            layer.NoteFittedPicture({});
            layer.NoteShownInput(item.key);
            // The crop has the work picture's aspect, so the scaled crop covers it whole and
            // the black fill that would come first never shows.
            CropInto(camera->view(), work.view());
        }
        return Drawn::kWork;
    case PlayListItemKind::kMovie:
        // A paused movie keeps the picture shown, once the layer has shown one of it: a list
        // that starts paused, or a movie chosen while paused, shows the picture its paused
        // graph gives.
        if (!playing && (!source || layer.ShowsInput(item.key))) return Drawn::kKept;
        if (source) {
            layer.NoteFittedPicture(DrawMovie(*source, work.view()));
            layer.NoteShownInput(item.key);
            playlist.SetItemThumbnail(index, work.view());
        }
        return Drawn::kWork;
    case PlayListItemKind::kImage: {
        FrameView picture;
        if (playlist.LockItemFrame(index, picture) && !picture.empty()) {
            LetterboxInto(picture, work.view());
            layer.NoteFittedPicture({picture.width(), picture.height()});
            layer.NoteShownInput({});
            playlist.SetItemThumbnail(index, work.view());
        }
        playlist.ReleaseItemFrame(index);
        return Drawn::kWork;
    }
    case PlayListItemKind::kDesktop:
    case PlayListItemKind::kBlank:
        if (!playing) return Drawn::kKept;
        layer.NoteFittedPicture({});
        layer.NoteShownInput({});
        layer.RenderDesktopOrBlank(item);
        return item.kind == PlayListItemKind::kDesktop ? Drawn::kDesktop : Drawn::kWork;
    default:
        return Drawn::kWork;
    }
}

void CVideoProcessor::CopyLayerIntoOutput(CVideoLayer& layer, const FrameView& output) {
    const RectLTRB target = FlipRect(layer.GetPosition(), output.height());
    Frame* work = nullptr;
    Frame* picture = nullptr;
    layer.LockImages(&work, &picture);
    if (work && picture && layer.GetSourceType() != VideoSourceDesc::kNone && !layer.ShowsOutput()) {
        // Only the part that lies inside both the output and the layer picture is copied.
        RectLTRB clipped = ClipRect(target, output.width(), output.height());
        clipped.right = std::min(clipped.right, target.left + picture->width());
        clipped.bottom = std::min(clipped.bottom, target.top + picture->height());
        if (clipped.width() > 0 && clipped.height() > 0) {
            const RectLTRB source{clipped.left - target.left, clipped.top - target.top, clipped.right - target.left,
                                  clipped.bottom - target.top};
            // A layer showing the desktop has its picture converted straight into the output.
            if (!layer.CopyDesktopArea(source, output.pixel(clipped.left, clipped.top), output.stride())) {
                cv::Mat destination = output.mat()(ToCv(clipped));
                picture->mat()(ToCv(source)).copyTo(destination);
            }
        }
    }
    layer.UnlockImages();
}

OutputSize CVideoProcessor::OutputPicture(const LayerArray& layers, const FrameView& output) {
    if (layers.size() != 1) return {};
    CVideoLayer& layer = *layers.front();
    const RectLTRB position = layer.GetPosition();
    if (position.left != 0 || position.top != 0 || position.width() != output.width() ||
        position.height() != output.height())
        return {};
    return layer.FittedPicture();
}

// ---- Pause and snapshots ------------------------------------------------------------------

void CVideoProcessor::PauseVideo(int flag) {
    CTraceScope trace(0, "CVideoProcessor::PauseVideo (%d)", flag);
    paused_.store(flag != 0);
}

void CVideoProcessor::CaptureSnapshotFrame(const FrameView& image, OutputSize fitted) {
    if (image.empty()) return;
    auto snapshot = snapshot_.lock();
    if (!snapshot->requested) return;
    auto copy = std::make_unique<Frame>(image.width(), image.height());
    cv::Mat destination = copy->mat();
    image.mat().copyTo(destination);
    snapshot->image = std::move(copy);
    snapshot->fitted = fitted;
    snapshot->requested = false;
    snapshotReady_.notify_all();
}

std::unique_ptr<Frame> CVideoProcessor::TakeSnapshot(int mode, std::chrono::milliseconds timeout,
                                                     OutputSize* fitted) {
    if (fitted) *fitted = {};
    if (mode == 1) return ReadChannelFrame();
    if (mode != 0) return nullptr;
    auto snapshot = snapshot_.lock();
    snapshot->image.reset();
    snapshot->requested = true;
    snapshotReady_.wait_for(snapshot.lock(), timeout, [&] { return snapshot->image != nullptr; });
    snapshot->requested = false;
    if (fitted && snapshot->image) *fitted = snapshot->fitted;
    return std::move(snapshot->image);
}

std::unique_ptr<Frame> CVideoProcessor::ReadChannelFrame() {
    CFileMapping* channel = host_.GetFileMapping();
    if (!channel) return nullptr;
    MediaSampleDesc desc{};
    if (channel->LockMediaSample(0, desc) != 0) return nullptr;
    struct Unlock {
        CFileMapping* channel;
        ~Unlock() { channel->UnlockMediaSample(0); }
    } unlock{channel};
    if (!desc.ready || desc.width <= 0 || desc.height <= 0 || desc.width > kMaxFrameSide ||
        desc.height > kMaxFrameSide)
        return nullptr;
    auto frame = std::make_unique<Frame>(desc.width, desc.height);
    // A slot whose size does not match its picture is not read: the copy would overrun.
    if (desc.dataSize != int(frame->byteSize())) return nullptr;
    if (channel->GetMediaSampleData(0, frame->data(), frame->byteSize(), "", 0, 0) != 0) return nullptr;
    return frame;
}

// ---- Preview ------------------------------------------------------------------------------

FramePoint CVideoProcessor::MapPoint(int x, int y, int direction) {
    int windowWidth = 0, windowHeight = 0;
    GetVideoWindowSize(&windowWidth, &windowHeight);
    const OutputSize frame = GetFrameSize();
    if (windowWidth <= 0 || windowHeight <= 0 || frame.width <= 0 || frame.height <= 0) return {x, y};
    // The preview shows the output with its own proportions, centred between bars: one scale.
    const float sx = std::min(float(windowWidth) / float(frame.width), float(windowHeight) / float(frame.height));
    const float sy = sx;
    if (direction == 0)
        return {RoundEven(float(x - windowWidth / 2) / sx + float(frame.width / 2)),
                RoundEven(float(y - windowHeight / 2) / sy + float(frame.height / 2))};
    return {RoundEven(float(x - frame.width / 2) * sx + float(windowWidth / 2)),
            RoundEven(float(y - frame.height / 2) * sy + float(windowHeight / 2))};
}

RectLTRB CVideoProcessor::MapRect(const RectLTRB& rect, int direction) {
    const FramePoint topLeft = MapPoint(rect.left, rect.top, direction);
    const FramePoint bottomRight = MapPoint(rect.right, rect.bottom, direction);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CVideoProcessor::OnPreviewMouseMessage(WindowHandle window, MessageId message, FramePoint point,
                                            uintptr_t keyFlags) {
    if (!initialized_.load()) return;
    const FramePoint p = MapPoint(point.x, point.y, 0);
    if (!draggedLayer_ && DispatchMouseMessage(window, message, p, keyFlags)) return;
    if (message == WM_MOUSEMOVE) {
        if (!draggedLayer_) return;
        const RectLTRB r = draggedLayer_->GetPosition();
        const int left = p.x - dragOffset_.x, top = p.y - dragOffset_.y;
        draggedLayer_->SetPosition({left, top, left + r.width(), top + r.height()});
    } else if (message == WM_LBUTTONDOWN) {
        const int index = GetLayerAtPoint(p.x, p.y);
        CVideoLayer* layer = GetLayer(index);
        if (!layer) return;
        SetActiveLayer(index);
        const RectLTRB r = layer->GetPosition();
        dragOffset_ = {p.x - r.left, p.y - r.top};
        host_.CaptureMouse(window);
        draggedLayer_ = layer;
    } else if (message == WM_LBUTTONUP) {
        if (draggedLayer_ && draggedLayer_->GetSourceType() == VideoSourceDesc::kNone)
            postMessage(host_.GetMainWindow(), WM_SHOW_SOURCES_TAB, 0, 0);
        host_.ReleaseMouseCapture();
        draggedLayer_ = nullptr;
    }
}

void CVideoProcessor::DrawPreviewOverlay(const FrameView& preview) {
    if (!initialized_.load() || preview.empty()) return;
    const OutputSize frame = GetFrameSize();
    CVideoLayer* active = nullptr;
    std::vector<RectLTRB> unsourced;
    {
        Lock listHeld(listLock_);
        active = activeLayer_;
        for (auto& layer : Layers(listHeld))
            if (layer->GetSourceType() == VideoSourceDesc::kNone) unsourced.push_back(layer->GetPosition());
    }
    for (const RectLTRB& position : unsourced) {
        const RectLTRB r = MapRect(position, 1);
        CPreviewOverlay::Dim(preview, r);
        CPreviewOverlay::Label(preview, r);
    }
    if (active) CPreviewOverlay::Outline(preview, MapRect(FlipRect(active->GetPosition(), frame.height), 1));
    if (IsVideoPaused()) overlay_->DrawPaused(preview);
    if (IsLogoEnabled()) overlay_->DrawLogo(ShownFrameArea(preview, frame.width, frame.height));
}

int CVideoProcessor::IsLogoEnabled() { return logoEnabled_.load() ? 1 : 0; }

void CVideoProcessor::EnableLogo(int flag) {
    logoEnabled_.store(flag != 0);
    if (CFileMapping* channel = host_.GetFileMapping()) channel->SetLogoFlag(flag != 0 ? 1 : 0);
}

int CVideoProcessor::LoadPausedImage() {
    overlay_->StartLoadingPaused(host_.GetDataFolder() + "images/maindlg/paused_bg.png");
    return 1;
}

int CVideoProcessor::LoadLogoImage() {
    overlay_->StartLoadingLogo(host_.GetDataFolder() + "effect_data/logo/logo.png");
    return 1;
}
