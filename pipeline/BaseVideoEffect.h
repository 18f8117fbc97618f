#pragma once
// The interface every video effect implements. The catalogue creates and owns the catalogue's
// effects and loads and saves their settings; the effect stacks order them, start and stop
// them, tell them the frame size, hand them every composed frame and route preview mouse input
// to them; the panes show their names, groups, creators and thumbnails.
//
// Threads: ProcessFrame runs on the frame-pump thread under the lock of the stack holding the
// effect. Start, Stop, SetFrameSize, the settings, OnMouseMessage and the accessors run on the
// GUI thread. OnMouseMessage and SetFrameSize run under the stack's effect lock, ProcessFrame
// does not: an effect guards the state that both touch itself. Parameters that the GUI thread
// writes and the frame pump reads are atomic in the derived classes.
#include <atomic>
#include <cstdint>
#include <string>

#include "app/Frame.h"
#include "app/Messages.h"
#include "app/SaveFailures.h"
#include "app/Utilities.h"

class CXmlProfile;
class CEffectCategory;
class CEffectSubCategory;
class QPainter;

// Where an effect's content comes from.
constexpr int kBuiltInEffect = 0;
constexpr int kPackageEffect = 1;

// Position classes inside an effect stack (lower runs first).
constexpr int kZOrderLayerEffect = 0;   // a layer's colour and zoom effects
constexpr int kZOrderBackground = 1;    // background replacement
constexpr int kZOrderDefault = 2;       // every other effect
constexpr int kZOrderLogo = 3;          // the logo overlay

// Bits of OnMouseMessage's result.
constexpr int kMouseDone = 1;      // the effect is done with the mouse (ends a capture it holds)
constexpr int kMouseCapture = 2;   // capture the mouse for this effect

// A rectangle in device coordinates; right and bottom are exclusive.
using EffectRect = RectLTRB;

// A cursor position in frame coordinates: x to the right, y downwards from the top-left corner.
struct FramePoint {
    int x = 0;
    int y = 0;
};

class CBaseVideoEffect {
public:
    // Texts are UTF-8. creationTime is seconds since 1970 (0 for built-in effects).
    CBaseVideoEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                     std::string creator, int64_t creationTime, int storageKind, int hidden, int zOrder);
    virtual ~CBaseVideoEffect();
    CBaseVideoEffect(const CBaseVideoEffect&) = delete;
    CBaseVideoEffect& operator=(const CBaseVideoEffect&) = delete;

    // GUI thread.
    virtual std::string GetName() const;
    // GUI thread. 1 when the name was taken.
    virtual int SetName(const std::string& name);
    virtual int GetStorageKind() const;
    virtual std::string GetGroup() const;
    virtual std::string GetCreator() const;
    virtual int64_t GetCreationTime() const;
    // GUI thread. The number of thumbnail pictures the effect can draw: 0 none, 1 a still
    // picture, more for an animated thumbnail.
    virtual int HasThumbnail();
    // GUI thread. still != 0: draws the still picture fitted and centred into `target` and
    // stores 0 in *displayTime; still == 0: draws animation picture `pictureIndex` and stores
    // its display time in milliseconds. Non-zero when it drew. The base draws nothing.
    virtual int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target,
                              int* displayTime);
    // GUI thread. Read or write the effect's own section of `profile`. A catalogue sub-category
    // takes an effect only when loading returns non-zero.
    virtual int LoadPersistentSettings(CXmlProfile* profile) = 0;
    virtual int SavePersistentSettings(CXmlProfile* profile) = 0;
    // GUI thread. The file of its own that the last SavePersistentSettings could not write,
    // with the system's reason; an empty path when there was none.
    const FailedSave& GetFailedSave() const { return failedSave_; }
    // GUI thread, after SetFrameSize when a stack inserts the effect; 0 refuses the insertion.
    virtual int Start() = 0;
    // GUI thread, when a stack removes the effect. The result is ignored.
    virtual int Stop() = 0;
    // Any thread. The size last given to SetFrameSize; 0 x 0 for a new effect.
    virtual void GetFrameSize(int* width, int* height) const;
    // GUI thread, under the stack's effect lock: (0, 0, w, h) on insertion, then on every
    // change. Overriders run the base first, then re-create their buffers; 0 when they cannot.
    virtual int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight);
    // Frame-pump thread. Changes the frame in place; rows are stepped by frame.stride().
    // The result is ignored by the stacks.
    virtual int ProcessFrame(const FrameView& frame) = 0;
    // Frame-pump thread. Whether ProcessFrame would leave the frame as it is with the settings
    // of this moment (a colour effect at its neutral settings), so the caller may skip work for
    // it. False unless the effect knows better.
    virtual bool LeavesFramesUnchanged() const { return false; }
    // GUI thread, under the stack's effect lock. A set of kMouseDone / kMouseCapture bits.
    virtual int OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t keyFlags);

    // GUI thread, no lock.
    CEffectSubCategory* GetSubCategory() const { return subCategory_; }
    // The owning sub-category's category; null for an effect that no sub-category holds.
    CEffectCategory* GetCategory() const;
    int GetZOrder() const { return zOrder_; }
    int IsHiddenInBrowser() const { return hidden_; }

protected:
    // For SavePersistentSettings: the file it could not write (an empty path for none).
    void NoteFailedSave(FailedSave failed) { failedSave_ = std::move(failed); }

private:
    CEffectSubCategory* subCategory_;
    int storageKind_;
    std::string group_;
    std::string name_;
    int zOrder_;
    int hidden_;
    std::string creator_;
    int64_t creationTime_;
    std::atomic<int> frameWidth_{0};
    std::atomic<int> frameHeight_{0};
    FailedSave failedSave_;
};
