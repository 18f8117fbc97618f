#pragma once
// The compositor of the main program. It owns the video layers and the effect catalogue and
// is itself the effect stack that runs on the whole output. Once per tick the frame pump hands
// it the output and the newest frame of every source; Multiplex lets every layer's active
// item draw its work picture (cameras centre-cropped to the layer's aspect, movies and images
// letterboxed on black, desktop, blank), runs each layer's effects, copies the layers bottom
// to top into their rectangles, serves a pending snapshot and runs its own effects on the
// result. It also keeps the frame size, inserts, deletes and activates layers, saves and
// restores all of it, and serves the preview: coordinates, overlay and mouse dragging.
//
// Threads: Multiplex, ComposesQuickly, CaptureSnapshotFrame, GetFrameSize and IsVideoPaused on
// the frame pump; everything else on the GUI thread. Locks in the order taken: layers lock ->
// list lock -> a layer's picture lock -> that layer's stack. SetFrameSize and DeleteLayer
// change layers with the pump suspended.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/Messages.h"
#include "app/Utilities.h"
#include "effects/EffectLibrary.h"
#include "pipeline/BaseVideoEffect.h"
#include "pipeline/EffectStack.h"
#include "pipeline/IEffectStackHost.h"
#include "pipeline/IFrameComposer.h"
#include "pipeline/IVideoProcessorHost.h"

class CPreviewOverlay;
class CVideoLayer;
class SaveFailures;
struct PlayListItemInfo;
class ILayerPlaylist;

// The list lock sits in a base of its own so that it exists before the stack that borrows it.
struct VideoProcessorListLock {
    std::recursive_mutex listLock_;
};

class CVideoProcessor : private VideoProcessorListLock,
                        public CEffectStack,
                        public IFrameComposer,
                        public IEffectStackHost {
public:
    static constexpr int kDefaultWidth = 320;
    static constexpr int kDefaultHeight = 240;
    // Larger stored sizes are taken as damage and give the default size.
    static constexpr int kMaxFrameSide = 4096;
    static constexpr const char* kSection = "VideoProcessor";
    // One full-frame layer, or two in picture in picture; a larger saved count is damage.
    static constexpr int kMaxLayers = 2;
    static constexpr std::chrono::milliseconds kSnapshotTimeout{5000};

    explicit CVideoProcessor(IVideoProcessorHost& host);
    ~CVideoProcessor() override;

    // GUI thread. Frame size 320 x 240, the settings, a source for layer 0 (the first camera,
    // else blank), the preview pictures. 1.
    int Init();
    void Destroy();
    bool IsInitialized() const { return initialized_.load(); }
    int LoadPersistentSettings();
    // Each layer file, and each effect's own file, that could not be written is noted in
    // `failures` (when given).
    int SavePersistentSettings(SaveFailures* failures = nullptr);
    IVideoProcessorHost& Host() { return host_; }

    // ---- Frame size ----
    using CEffectStack::GetFrameSize;
    // Any thread.
    OutputSize GetFrameSize() override;
    // GUI thread; nothing before Init. A size that is not positive or above kMaxFrameSide
    // gives 320 x 240; one whose frame no channel slot holds is scaled down, keeping its
    // shape, until one does. Resizes the layers and every effect with the pump suspended, then,
    // with the pump going on, asks the cameras shown for their layers' new sizes.
    void SetFrameSize(int width, int height) override;
    // Scales the layers' positions (and so their pictures) from the old frame size to the new.
    int ResizeLayers(int oldWidth, int oldHeight, int newWidth, int newHeight);
    // Asks each camera a layer shows for the size of the largest layer showing it.
    void AdjustResolutionOfCamerasBeingUsed();

    // ---- Layers: GUI thread; null, 0 or -1 before Init ----
    int GetLayerCount();
    CVideoLayer* GetLayer(int index);
    // -1 when the layer is not in the array.
    int GetLayerIndex(const CVideoLayer* layer);
    CVideoLayer* InsertLayer(int index);
    void DeleteLayer(int index);
    // Sends WM_ACTIVE_LAYER_CHANGED (index, previous) to the main window. 0 for a bad index.
    int SetActiveLayer(int index);
    int GetActiveLayerIndex();
    // The top-most layer containing the frame point, -1 when none.
    int GetLayerAtPoint(int x, int y);
    void LockLayers(int flag);

    // ---- Composition: frame-pump thread ----
    void Multiplex(const FrameView& output, const InputFrames& frames) override;
    void Multiplex(Frame& output, const InputFrames& frames) { Multiplex(output.view(), frames); }
    bool ComposesQuickly() override;
    bool IsVideoPaused() override { return paused_.load(); }
    // While paused, every layer keeps the picture its source gave last, and the output's effects
    // go on drawing over the layers: a composition at a new size has its looks drawn whole.
    void PauseVideo(int flag);
    // A copy of the composition for a pending snapshot, with the proportions of the movie or
    // image fitted between bars over the whole of it (0 x 0 when none is).
    void CaptureSnapshotFrame(const FrameView& image, OutputSize fitted);
    // Mode 0 asks the next composition for a copy, waiting at most `timeout`; mode 1 reads the
    // frame the channel holds. Null on failure, time-out or another mode. `fitted`, when given,
    // gets the proportions of the picture the copy shows fitted between bars, 0 x 0 when it
    // covers the frame or is read from the channel.
    std::unique_ptr<Frame> TakeSnapshot(int mode, std::chrono::milliseconds timeout = kSnapshotTimeout,
                                        OutputSize* fitted = nullptr);

    // The crop of a sw x sh camera frame that has the target's aspect, centred (memory rows).
    static RectLTRB CameraCropRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
    // Scales the centred crop of `camera` over the whole of `target`.
    static void CropInto(const FrameView& camera, const FrameView& target);
    // Scales `picture` to fit into `target` keeping its aspect, centred on black.
    static void LetterboxInto(const FrameView& picture, const FrameView& target);
    // Paints black what of `target` lies outside `inside` (memory rows).
    static void FillOutside(const FrameView& target, const RectLTRB& inside);

    // The rectangle with its top measured from the other end of a picture `height` tall.
    static RectLTRB FlipRect(const RectLTRB& rect, int height);

    // ---- Preview: GUI thread ----
    // direction 0: preview point to frame point; 1: frame point to preview point.
    FramePoint MapPoint(int x, int y, int direction);
    RectLTRB MapRect(const RectLTRB& rect, int direction);
    void OnPreviewMouseMessage(WindowHandle window, MessageId message, FramePoint point, uintptr_t keyFlags);
    // Draws onto the preview picture (rows bottom-up), clipped to it whatever its size.
    void DrawPreviewOverlay(const FrameView& preview);
    int IsLogoEnabled();
    void EnableLogo(int flag);
    int LoadPausedImage();
    int LoadLogoImage();

    // ---- IEffectStackHost: GUI thread ----
    CEffectLibrary* GetEffectLibrary() override { return &library_; }
    WindowHandle GetMainWindow() override { return host_.GetMainWindow(); }
    void CaptureMouse(WindowHandle window) override { host_.CaptureMouse(window); }
    void ReleaseMouseCapture() override { host_.ReleaseMouseCapture(); }

private:
    using Lock = std::unique_lock<std::recursive_mutex>;
    using LayerArray = std::vector<std::unique_ptr<CVideoLayer>>;
    struct Snapshot {
        bool requested = false;
        std::unique_ptr<Frame> image;
        OutputSize fitted;
    };

    // The layers lock is the proof of access.
    LayerArray& Layers(const Lock& held);
    void GiveLayerZeroASource();
    void LoadLayers(CXmlProfile& profile);
    // `alone`: the layer is the only one and the output's effects leave its picture as it is.
    // `frozen`: the output is paused, and the layer keeps the picture its source last gave.
    void ComposeLayer(CVideoLayer& layer, const InputFrames& frames, const FrameView& output, bool alone,
                      bool frozen);
    // A playlist's mode, active item and that item's input frame, read once per composition.
    struct ActiveItem;
    static ActiveItem FindActiveItem(ILayerPlaylist& playlist, const InputFrames& frames);
    // Converts a playing movie straight into the output when the layer makes all of it, its
    // effects leaving it as it is; false, drawing nothing, otherwise.
    bool DrawMovieIntoOutput(CVideoLayer& layer, const Frame& work, ILayerPlaylist& playlist, const ActiveItem& active,
                             const FrameView& output);
    // Where the active item's picture is: kept as the layer showed it (a paused playlist), in
    // the work picture, or in the layer's desktop grabber.
    enum class Drawn { kKept, kWork, kDesktop };
    Drawn DrawActiveItem(CVideoLayer& layer, ILayerPlaylist& playlist, const ActiveItem& active, Frame& work);
    void CopyLayerIntoOutput(CVideoLayer& layer, const FrameView& output);
    // The proportions of the movie or image fitted between bars over the whole output: the
    // only layer's when it fills the output, 0 x 0 otherwise (covered, or several layers).
    static OutputSize OutputPicture(const LayerArray& layers, const FrameView& output);
    // Letterboxes a movie's picture into `target` in the shape it was decoded in, and asks
    // its graph for pictures of the size it takes there; returns that shape, which the layer
    // notes. Frame-pump thread.
    OutputSize DrawMovie(const InputFrame& movie, const FrameView& target);
    std::unique_ptr<Frame> ReadChannelFrame();

    IVideoProcessorHost& host_;
    std::atomic<bool> initialized_{false};
    CEffectLibrary library_;
    std::recursive_mutex layersLock_;
    LayerArray layers_;
    CVideoLayer* activeLayer_ = nullptr;  // under the list lock
    CVideoLayer* draggedLayer_ = nullptr;  // GUI thread only
    FramePoint dragOffset_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> logoEnabled_{true};
    Guarded<Snapshot> snapshot_;
    std::condition_variable_any snapshotReady_;
    std::unique_ptr<CPreviewOverlay> overlay_;
    // A movie picture of another size converted before it is scaled; frame-pump thread only.
    Frame movieScratch_;
};
