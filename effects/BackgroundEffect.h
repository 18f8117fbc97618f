#pragma once
// Background replacement: the scene behind the user becomes a still picture ("Static") or a
// looping video ("Dynamic") from an effect package, through the effects library. The class
// also keeps what all background effects share: the snake outline and clip-line settings
// ("BackgroundProfile" in the application profile), the empty-scene snapshot, and whether a
// new snapshot is needed; it asks the main window for one (WM_SNAPSHOT_NEEDED) while the
// replacement keeps failing.
//
// Threads: ProcessFrame on the frame pump; SetFrameSize on the thread that changes the
// stack's size; the constructors, Start, Stop, DrawThumbnail, the snapshot and the settings
// on the GUI thread. The shared settings are atomics the pump reads; the snapshot lives under
// its own lock (the pump drops it when the library has lost its reference).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "effects/BasePZFEffect.h"
#include "pipeline/OutputSizeRule.h"
#include "platform/image/CxImage.h"
#include "platform/ui/MessageTarget.h"

class CGlimmetLibrary;

class CBackgroundEffect : public CBasePZFEffect {
public:
    using Clock = std::function<uint32_t()>;
    // A replacement that keeps failing asks for a new snapshot this often.
    static constexpr uint32_t kSnapshotRequestMs = 5000;

    // The user-resource constructor: packs the picture ("Static") or the video with its
    // `poster` ("Dynamic") at `resourcePath` into <local data>/Pelzora/NewEffect.pzf and opens
    // it. A picture that does not decode, or another sub-category, leaves the effect without a
    // package. `library` null means the process's one binding.
    CBackgroundEffect(const std::string& resourcePath, const std::string& subCategoryName, const CxImage* poster,
                      CGlimmetLibrary* library = nullptr);
    // The catalogue's constructor. The first one in the process empties the extraction folder.
    CBackgroundEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                      int64_t creationTime, std::string packagePath, int userCreated,
                      CGlimmetLibrary* library = nullptr, Clock clock = nullptr);
    ~CBackgroundEffect() override;

    int HasThumbnail() override;
    // Fills `target` white and draws the thumbnail fitted into it with its proportions, still
    // or not; 0 without a thumbnail.
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    // Hands the package's picture or video to the library; 0 when it refuses, when the
    // package holds none, or for an effect without a catalogue sub-category.
    int Start() override;
    // Stops a video and deletes the extraction folder.
    int Stop() override;
    // A new size re-initialises the library, which forgets its reference and background:
    // the snapshot follows the size (placed as its source's picture is: a camera's cut to the
    // new shape and scaled, a movie's fitted between bars) and both are handed over again.
    // Only without a snapshot, or when the library refuses one, is a new one asked for.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;
    int OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t keyFlags) override;

    // ---- Shared by all background effects (any thread; the setters on the GUI thread) ----
    static int GetClipLine();
    static void SetClipLine(int percent);
    static int IsSnakeEnabled();
    static void EnableSnake(int enabled);
    static uint32_t GetSnakeColor();  // 0x00BBGGRR
    static void SetSnakeColor(uint32_t colour);
    // "BackgroundProfile" of the profile; nothing without one.
    static void LoadBackgroundProfile(CXmlProfile* profile);
    static void SaveBackgroundProfile(CXmlProfile* profile);
    // GUI thread. Whether a snapshot is held, and a copy of it (empty when none).
    static bool HasBackgroundSnapshot();
    static Frame GetBackgroundSnapshot();
    // GUI thread. Takes the new snapshot (an empty frame drops it). With an output size, the
    // library is initialised for it and handed the snapshot; its answer is not examined. The
    // frames see the snapshot only once the library has it. `fitted`: the proportions of the
    // picture the snapshot shows fitted between bars (a movie, a still image), 0 x 0 when it
    // covers the frame (a camera's crop, the desktop, several layers); at every other size the
    // snapshot is placed as that source's picture is.
    static void SetBackgroundSnapshot(Frame snapshot, int outputWidth, int outputHeight,
                                      CGlimmetLibrary* library = nullptr, OutputSize fitted = {});
    // 1 when there is no snapshot or the last replacement failed.
    static int IsSnapshotNeeded();
    // The empty message when the file may become a background of the sub-category.
    static std::string ValidateResourceFile(const std::string& path, const std::string& subCategoryName);
    // Whether GStreamer can play the "Dynamic" backgrounds' videos (AVI with Indeo video).
    static int IsIndeoCodecInstalled();
    // <local data>/Pelzora/BackgroundEffect, where a video background's package is extracted.
    static std::string ExtractionFolder();

private:
    CGlimmetLibrary& Library();
    int StartVideo();
    int StartPicture();
    bool HandBackground();
    bool LoadThumbnail();
    int ReplaceBackground(const FrameView& frame, uint64_t generation);
    void OnFailedReplacement();
    void Post(int wParam);

    CGlimmetLibrary* library_;
    Clock clock_;
    std::atomic<WindowHandle> mainWindow_{0};  // read at Start
    // The failure deadline: cleared by Start, run by the pump.
    std::atomic<uint32_t> failureDeadline_{0};
    std::atomic<bool> failurePending_{false};
    // GUI thread only.
    bool started_ = false;
    std::string video_;  // the extracted video a running "Dynamic" background plays
    CxImage thumbnail_;
    std::string thumbnailFile_;
};
