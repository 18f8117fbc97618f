#pragma once
// The ordered list of the effects that run on one picture: the video processor's output or a
// layer's own picture. It admits effects under the catalogue's group limits, keeps them sorted
// by z-order (lower first; inserted or moved order within one z-order), starts and stops them,
// passes frame-size changes on, runs them on every frame, routes preview mouse input to them
// with mouse capture, and saves and restores the selection in a settings profile.
//
// It holds effect pointers only: catalogue effects belong to their sub-category, a layer's
// colour and zoom effects to its CLayerEffectStack.
//
// Locks, all recursive:
// - the owner lock, lent by the embedding object (its list lock), guards the list for the
//   look-ups;
// - the stack lock serialises insertion, moving, resizing, the per-frame run and persistence;
// - the effect lock is held around each effect's SetFrameSize on a resize and each
//   OnMouseMessage.
// The list changes only with both the stack lock and the owner lock held, so either one is
// enough to read it. Order: stack lock, then owner lock or effect lock. WM_EFFECT_SELECTED is
// sent with no lock of the stack held.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/Messages.h"
#include "pipeline/IEffectStack.h"
#include "pipeline/IEffectStackHost.h"

class CBaseVideoEffect;
class CXmlProfile;
struct FramePoint;

class CEffectStack : public IEffectStack {
public:
    // Empty, frame size 0 x 0, video window size 320 x 240, no capturing effect. The owner
    // lock and the host must outlive the stack.
    CEffectStack(std::recursive_mutex& ownerLock, IEffectStackHost& host);
    // Neither stops nor deletes the effects it still holds.
    virtual ~CEffectStack();
    CEffectStack(const CEffectStack&) = delete;
    CEffectStack& operator=(const CEffectStack&) = delete;

    // ---- Look-ups: any thread, under the owner lock ----
    int GetEffectCount() override;
    // Null outside 0 .. count - 1.
    CBaseVideoEffect* GetEffect(int index);
    // -1 when the stack does not hold the effect.
    int GetEffectIndex(CBaseVideoEffect* effect) override;

    // ---- Sizes ----
    // Any thread, no lock: the size of the picture the stack works on.
    void GetFrameSize(int* width, int* height) const;
    // Stores the size and does nothing else (the embedding object resizes the effects).
    virtual void SetFrameSize(int width, int height);
    // Any thread: the preview window's picture size, for converting preview coordinates.
    void GetVideoWindowSize(int* width, int* height);
    // GUI thread. 0 when a dimension is not positive, else 1.
    int SetVideoWindowSize(int width, int height);

    // ---- Changes: GUI thread ----
    // Sets the frame size and starts the effect, then inserts it at `position` (-1: the end)
    // clamped into its z-order run. The position it now stands at; -1 when the effect refused
    // (it is then not held); 0 for a null effect. An effect already held stays where it is.
    int InsertEffectToStack(CBaseVideoEffect* effect, int position);
    // Stops the effect at the position and drops it: 1, or 0 for a position outside the list.
    int DeleteEffectFromStack(int position);
    // select != 0 adds an effect the stack does not hold, under its group's limit (a full
    // limit-1 group gives up its last effect for the new one; a group without a limit admits
    // nothing); 0 removes it. kOk when the stack changed (the main window then hears
    // WM_EFFECT_SELECTED (added, removed)), kFalse when there was nothing to do, kFail for a
    // null effect or a failed insertion (a replaced effect stays removed, and the main window
    // hears WM_EFFECT_SELECTED (0, removed)).
    HResult SelectEffect(CBaseVideoEffect* effect, int select) override;
    // GUI thread. The host's main window.
    WindowHandle GetMainWindow() override { return host_.GetMainWindow(); }
    // Moves an effect within its own z-order run: the index it ends at, -1 when `oldIndex`
    // is outside the list. A new index outside the list means the end.
    int SetEffectIndexInStack(int oldIndex, int newIndex) override;
    // The run of effects with z-order `zOrder`: true with its first and last index; false when
    // there is none, with both set to the index of the last lower effect, or -1.
    bool GetOrderRange(int zOrder, int* first, int* last);
    // Enters (flag != 0) or leaves (0) the stack lock; for callers that must keep the list
    // still across several calls. Balanced calls on one thread.
    void LockStack(int flag);
    // Tells every effect the new frame size (results ignored); the stack's own size stays. 1.
    int ResizeEffects(int oldWidth, int oldHeight, int newWidth, int newHeight);

    // ---- Frame-pump thread ----
    // Runs every effect on the frame, lowest z-order first. 1.
    int OverlaySelectedEffects(const FrameView& image);
    // Whether OverlaySelectedEffects would change a frame now: some effect in the stack does
    // not leave frames as they are.
    bool ChangesFrames();

    // ---- GUI thread ----
    // Offers a preview mouse message to the effects, the capturing one first and then all from
    // the top down; 1 when an effect took the mouse (capture for `window`), 0 otherwise.
    int DispatchMouseMessage(WindowHandle window, MessageId message, const FramePoint& point, uintptr_t keyFlags);

    // ---- Persistence: GUI thread. `section` is the owner's ("VideoProcessor", "Layer") ----
    // Saved entries beyond this many are not read: a longer saved stack is damage, and reading
    // every entry a damaged count claims would keep start-up busy for hours.
    static constexpr int kMaxSavedEffects = 256;
    // Adds the saved selection's effects from the catalogue, in their stored order, without
    // messages. The group limits hold as when effects are chosen: an entry that would break
    // its group's limit is left out with a log line, and the effects the stack holds already
    // stay (a group without a limit is loaded as stored). 1.
    virtual int LoadPersistentSettings(CXmlProfile* profile, const std::string& section);
    virtual int SavePersistentSettings(CXmlProfile* profile, const std::string& section);

protected:
    IEffectStackHost& Host() { return host_; }

private:
    using Lock = std::unique_lock<std::recursive_mutex>;
    using EffectList = std::vector<CBaseVideoEffect*>;

    // Reading needs either lock, changing needs both: the locks are the proof.
    const EffectList& List(const Lock& held) const;
    EffectList& ListForChange(const Lock& stackHeld, const Lock& ownerHeld);

    // Where an insertion at `position` lands, by the effect's z-order run.
    int ClampIntoOrderRun(int zOrder, int position);
    // Counts the held effects of the group and finds the last of them.
    int CountGroup(const std::string& group, CBaseVideoEffect** last);
    // What the group limit leaves for the effect joining the stack: room; only the place of
    // the group's last effect (a limit of 1 that is taken); or none (the limit is reached, or
    // the group has none). *lastOfGroup: the last held effect of its group, or unchanged.
    enum class GroupRoom { kFree, kTakesTheLastsPlace, kFull };
    // The catalogue's limit of the effect's group; -1 when it has none.
    int GroupLimitOf(const CBaseVideoEffect& effect);
    GroupRoom RoomInGroup(CBaseVideoEffect* effect, CBaseVideoEffect** lastOfGroup);
    HResult AddUnderGroupLimit(CBaseVideoEffect* effect, CBaseVideoEffect** added, CBaseVideoEffect** removed);
    void NotifyEffectSelected(CBaseVideoEffect* added, CBaseVideoEffect* removed);
    // The catalogue effect a saved entry names; null when it has none.
    CBaseVideoEffect* FindSavedEffect(CXmlProfile* profile, const std::string& entrySection);
    int OfferMouseMessage(CBaseVideoEffect* effect, MessageId message, const FramePoint& point, uintptr_t keyFlags);

    std::recursive_mutex& ownerLock_;
    IEffectStackHost& host_;
    // Width in the high, height in the low 32 bits, so a reader never sees half a change.
    std::atomic<uint64_t> frameSize_{0};
    std::atomic<uint64_t> videoWindowSize_;
    std::recursive_mutex stackLock_;
    std::recursive_mutex effectLock_;
    EffectList effects_;
    CBaseVideoEffect* capturingEffect_ = nullptr;  // GUI thread only
};
