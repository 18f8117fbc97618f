#pragma once
// One lens or colour effect of the effects library: kinds 1..7 distort the frame through the
// library's lens call, kinds 16, 17, 18, 24 and 25 recolour it through its colour call. The
// effect has no settings; besides handing frames to the library it only draws its thumbnail,
// a picture of the data folder "effect_data/GMdata/images" named after the effect.
//
// Threads: ProcessFrame on the frame pump; SetFrameSize on the thread that changes the stack's
// size; DrawThumbnail and the rest on the GUI thread. The library's own state is guarded by
// the binding; the thumbnail is touched by the GUI thread only.
#include <string>

#include "effects/BuiltInThumbnail.h"
#include "pipeline/BaseVideoEffect.h"

class CGlimmetLibrary;

class CGlimmetEffect : public CBaseVideoEffect {
public:
    // The library's kinds, as the catalogue creates them.
    static constexpr int kWarp = 1, kMirror = 2, kSqueeze = 3, kBulge = 4, kRoundDistort = 5, kSquareDistort = 6,
                         kShrink = 7;
    static constexpr int kNegative = 16, kBlackAndWhite = 17, kAlien = 18, kGhost = 24, kSepia = 25;

    // `library` is the binding the effect calls; null means the process's one binding, which is
    // then built on the first frame-size change or frame.
    CGlimmetEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                   int64_t creationTime, int kind, CGlimmetLibrary* library = nullptr);
    ~CGlimmetEffect() override;

    // Any thread. Whether `kind` is one of the library's lens (1..7) or colour kinds.
    static bool IsLensKind(int kind);
    static bool IsKnownKind(int kind);
    // Any thread. The thumbnail's file name of a kind ("Warp.png"); empty for an unknown kind.
    static std::string ThumbnailFileName(int kind);
    // Any thread. The folder of the thumbnails, with its trailing '/'.
    static std::string ThumbnailFolder();

    int GetKind() const { return kind_; }
    // 1 for the lens call, 0 for the colour call.
    int GetMode() const { return mode_; }

    int HasThumbnail() override;
    // Loads the thumbnail on first use (and again after a failed load); still == 0, or no
    // thumbnail, draws nothing and returns 0. *displayTime is left as it is.
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    int Stop() override;
    // Re-initialises the library for a new size that is not 0 × 0.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // Hands the frame to the library; a missing library leaves it unchanged. Always 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    CGlimmetLibrary& Library();

    CBuiltInThumbnail thumbnail_;  // GUI thread
    const int mode_;
    const int kind_;
    CGlimmetLibrary* library_;
};
