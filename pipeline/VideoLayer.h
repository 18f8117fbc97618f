#pragma once
// One picture of the output: the full-frame layer 0 or the smaller picture-in-picture layer.
// It keeps where it stands in the frame, its source and that source's settings, one playlist
// per kind of source, its two working pictures (the source draws into the work picture; the
// layer picture is that after the layer's own effects), a desktop grabber and its own
// settings profile. Its effect stack runs on the layer picture before composition.
//
// Threads: the GUI thread calls everything except the frame-pump section below, which the
// pump calls while composing, together with the look-ups GetPosition, GetSourceType and
// GetActivePlayList. Locks: the list lock (owner lock of the
// stack) guards the position and the source fields; the picture lock guards the pictures. The
// pump takes the list lock inside the picture lock (its look-ups while composing); nothing
// here takes them the other way round.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/Utilities.h"
#include "app/VideoSourceDesc.h"
#include "app/XmlProfile.h"
#include "pipeline/DesktopGrabber.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/LayerEffectStack.h"

class CVideoProcessor;
class SaveFailures;

// The list lock sits in a base of its own so that it exists before the stack that borrows it.
struct VideoLayerListLock {
    std::recursive_mutex listLock_;
};

class CVideoLayer : private VideoLayerListLock, public CLayerEffectStack {
public:
    static constexpr int kPlayListCount = 7;
    static constexpr const char* kSection = "Layer";

    // GUI thread. Creates the playlists through the processor's host and opens the profile
    // "<settings folder>/<name>/Profile.xml".
    CVideoLayer(CVideoProcessor& processor, const std::string& name);
    // Writes the profile.
    ~CVideoLayer() override;

    // Stops the playlists' threads; before the layer is deleted.
    void Destroy();
    const std::string& GetName() const { return name_; }
    // The index in the processor's array, -1 when absent.
    int GetIndex();

    RectLTRB GetPosition();
    // Keeps the rectangle at least 1 x 1, at most the frame, and inside the frame (moving it),
    // then makes pictures of its size when the size changed. The stored rectangle.
    RectLTRB SetPosition(const RectLTRB& rect);
    int GetSourceType();

    // 1 with the fields the type uses; 0 for a type outside 0 .. 6, leaving `desc` as it is.
    int GetVideoSource(VideoSourceDesc& desc);
    int GetVideoSourceByType(int type, VideoSourceDesc& desc);
    // 1, or 0 when the processor is not initialised, the type is outside -1 .. 6 (nothing
    // changes) or the source's item fails to start.
    int SetVideoSource(const VideoSourceDesc& desc);

    // Null for a type outside 0 .. 6 (or when the host gave no playlist of that type).
    ILayerPlaylist* GetPlayList(int type);
    ILayerPlaylist* GetActivePlayList();

    int GetDesktopCaptureRect(RectLTRB& area);
    int SetDesktopCaptureRect(const RectLTRB& area);
    int GetDesktopUpdateInterval(int& milliseconds);
    int SetDesktopUpdateInterval(int milliseconds);
    CDesktopGrabber* GetDesktopGrabber() { return &desktopGrabber_; }

    // ---- Frame-pump thread ----
    // What the layer shows: its layer picture (the work picture after effects that change
    // it), the work picture itself (its effects leave it as it is, so the layer picture would
    // be a plain copy), or the desktop grabber's latest picture (a desktop item whose effects
    // leave it as it is: the grabber's picture goes straight into the output), or the output
    // itself (the layer alone makes the whole output and its movie was converted straight
    // into it; the work picture is out of date until TakeBackFromOutput).
    enum class Shown { kLayerPicture, kWorkPicture, kDesktop, kOutput };

    // Takes the picture lock (waiting as long as it takes) and hands out the work picture and
    // the picture the layer shows (the work picture while it shows the desktop), which stay
    // valid until UnlockImages; either may be null before the first position.
    void LockImages(Frame** work, Frame** layer);
    void UnlockImages();
    // The following between LockImages and UnlockImages.
    // Sets what the layer shows; returns its layer picture.
    Frame* ShowPicture(Shown shown);
    bool ShowsOutput();
    // A layer that shows the output takes its picture back into the work picture from
    // `output`, which still holds the last composition, and shows that; before its work
    // picture is drawn or kept by anything but a movie converted straight into the output.
    void TakeBackFromOutput(const FrameView& output);
    // The proportions of the movie or image last fitted between bars into the layer's
    // picture, 0 x 0 when it was covered (a camera, the desktop, a colour): a change of size
    // fits the kept picture again as its source will draw it.
    void NoteFittedPicture(OutputSize proportions);
    // Those proportions (the picture lock is taken when not held).
    OutputSize FittedPicture();
    // The input (a graph key) whose picture the work picture holds, empty for any other
    // picture: a paused movie shows the first picture of its paused graph until then.
    void NoteShownInput(std::string key);
    bool ShowsInput(const std::string& key);
    // Before the work picture is drawn by anything but the desktop: a layer that shows the
    // desktop takes the grabber's picture into the work picture and shows that, so a work
    // picture kept as it is still shows what the layer showed.
    void LeaveDesktop();
    // The grabber's latest picture into the work picture.
    void DesktopIntoWork();
    // While the layer shows the desktop, converts `area` (memory rows) of the grabber's
    // picture to `target` (CDesktopGrabber::CopyArea); otherwise false, writing nothing.
    bool CopyDesktopArea(const RectLTRB& area, uint8_t* target, int stride);
    // A blank item fills the work picture with its colour; a desktop item reads the screen
    // when due, its picture staying in the grabber (DesktopIntoWork, CopyDesktopArea).
    void RenderDesktopOrBlank(const PlayListItemInfo& item);

    // GUI thread. 1. A stored playlist file that is there but was not read is kept as it is:
    // the saves of this run never write over it.
    int LoadPersistentSettings();
    // The end's save: writes the playlists and the profile; each file that could not be
    // written, and each kept unread list that now holds items, is noted in `failures` (when
    // given) and logged. A list read in part that the user emptied is saved empty over its
    // file, with a log line. Each playlist's thumbnail thread is stopped before its list is
    // written.
    int SavePersistentSettings(SaveFailures* failures = nullptr);
    // The stored playlist files the last LoadPersistentSettings could not read, or read in
    // part (the path, then how many items were left out). GUI thread.
    const std::vector<std::string>& GetUnreadPlayLists() const { return unreadPlayLists_; }
    // Whether the stored file of the playlist of `type` (VideoSourceDesc) is kept as it was:
    // there at the start but not read, or read in part. GUI thread.
    bool IsPlayListFileKept(int type) const { return type >= 0 && type < kPlayListCount && keptFiles_[type].kept; }

private:
    using Lock = std::unique_lock<std::recursive_mutex>;
    struct SourceFields {
        RectLTRB position;
        int sourceType = VideoSourceDesc::kNone;
        std::string cameraName;
        int captureMode = VideoSourceDesc::kAroundCursor;
        RectLTRB captureArea{0, 0, 320, 240};
        int refreshInterval = 40;
        uint32_t blankColor = 0;
    };
    struct Pictures {
        Frame work;
        Frame layer;
        Shown shown = Shown::kLayerPicture;
        OutputSize fitted;  // NoteFittedPicture
        std::string input;  // NoteShownInput
    };

    // The list lock is the proof of access.
    SourceFields& Fields(const Lock& held);
    RectLTRB FitIntoFrame(RectLTRB rect);
    void ResizePictures(int width, int height);
    int StartSourceItem(const VideoSourceDesc& desc, ILayerPlaylist* playlist);
    void StoreSource(const VideoSourceDesc& desc);
    std::string FolderPath() const;
    std::string PlayListPath(int type) const;
    VideoSourceDesc ReadSourceDesc();
    // Writes the list of `type` to its file; a failure is noted with folderFault when that is set.
    void SavePlayList(int type, SaveFailures& failures, const std::string& folderFault);

    CVideoProcessor& processor_;
    std::string name_;
    SourceFields fields_;
    std::recursive_mutex pictureLock_;
    Pictures pictures_;
    std::array<std::unique_ptr<ILayerPlaylist>, kPlayListCount> playlists_;
    // A playlist's stored file that was there at the start but was refused, or read in part:
    // kept as it was unless the user empties the list that showed what was read of it.
    struct KeptFile {
        bool kept = false;
        int itemsShown = 0;    // what the list showed of it at the start
        int itemsLeftOut = 0;  // the items that could not be read
    };
    std::array<KeptFile, kPlayListCount> keptFiles_{};
    // The last reads of the lists' files: each lets its document go on its own thread once its
    // items are built, and is joined when a later read takes its place or the layer goes.
    std::array<std::unique_ptr<PlayListRead>, kPlayListCount> reads_;
    CDesktopGrabber desktopGrabber_;
    CXmlProfile profile_;
    std::vector<std::string> unreadPlayLists_;
};
