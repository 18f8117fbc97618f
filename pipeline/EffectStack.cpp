#include "pipeline/EffectStack.h"

#include <cassert>
#include <cstdio>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Utilities.h"
#include "app/XmlProfile.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/BaseVideoEffect.h"

namespace {

constexpr int kDefaultVideoWindowWidth = 320;
constexpr int kDefaultVideoWindowHeight = 240;
constexpr int kNoGroupLimit = -1;
// The longest saved text an entry may hold; a longer one reads as missing.
constexpr size_t kSavedTextBuffer = 1024;

uint64_t PackSize(int width, int height) { return (uint64_t(uint32_t(width)) << 32) | uint32_t(height); }

void UnpackSize(uint64_t packed, int* width, int* height) {
    if (width) *width = int(uint32_t(packed >> 32));
    if (height) *height = int(uint32_t(packed));
}

// Where a stack keeps its entries: the owner's section followed by "\EffectStack".
std::string StackSection(const std::string& ownerSection) { return ownerSection + "\\EffectStack"; }

std::string EntrySection(const std::string& stackSection, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "\\VideoEffect%d", index);
    return stackSection + name;
}

// The file name of a package effect's package, which saved selections keep to tell apart
// package effects of one name; empty for every other effect.
std::string PackageFileName(const CBaseVideoEffect& effect) {
    if (effect.GetStorageKind() != kPackageEffect) return {};
    const auto* package = dynamic_cast<const CBasePZFEffect*>(&effect);
    if (!package) return {};
    const std::string path = package->GetPackagePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadSavedText(CXmlProfile* profile, const std::string& section, const char* key) {
    return profile->GetFittingString(section, key, kSavedTextBuffer);
}

}  // namespace

CEffectStack::CEffectStack(std::recursive_mutex& ownerLock, IEffectStackHost& host)
    : ownerLock_(ownerLock),
      host_(host),
      videoWindowSize_(PackSize(kDefaultVideoWindowWidth, kDefaultVideoWindowHeight)) {}

CEffectStack::~CEffectStack() = default;

const CEffectStack::EffectList& CEffectStack::List(const Lock& held) const {
    assert(held.owns_lock() && (held.mutex() == &stackLock_ || held.mutex() == &ownerLock_));
    (void)held;
    return effects_;
}

CEffectStack::EffectList& CEffectStack::ListForChange(const Lock& stackHeld, const Lock& ownerHeld) {
    assert(stackHeld.owns_lock() && stackHeld.mutex() == &stackLock_);
    assert(ownerHeld.owns_lock() && ownerHeld.mutex() == &ownerLock_);
    (void)stackHeld;
    (void)ownerHeld;
    return effects_;
}

int CEffectStack::GetEffectCount() {
    Lock owner(ownerLock_);
    return int(List(owner).size());
}

CBaseVideoEffect* CEffectStack::GetEffect(int index) {
    Lock owner(ownerLock_);
    const EffectList& effects = List(owner);
    if (index < 0 || index >= int(effects.size())) return nullptr;
    return effects[size_t(index)];
}

int CEffectStack::GetEffectIndex(CBaseVideoEffect* effect) {
    Lock owner(ownerLock_);
    const EffectList& effects = List(owner);
    for (size_t i = 0; i < effects.size(); ++i)
        if (effects[i] == effect) return int(i);
    return -1;
}

void CEffectStack::GetFrameSize(int* width, int* height) const { UnpackSize(frameSize_.load(), width, height); }

void CEffectStack::SetFrameSize(int width, int height) { frameSize_.store(PackSize(width, height)); }

void CEffectStack::GetVideoWindowSize(int* width, int* height) {
    Lock owner(ownerLock_);
    UnpackSize(videoWindowSize_.load(), width, height);
}

int CEffectStack::SetVideoWindowSize(int width, int height) {
    CTraceScope trace(0, "CVideoProcessor::SetVideoWindowSize (%dx%d)", width, height);
    if (width <= 0 || height <= 0) return 0;
    Lock effectLock(effectLock_);
    videoWindowSize_.store(PackSize(width, height));
    return 1;
}

int CEffectStack::InsertEffectToStack(CBaseVideoEffect* effect, int position) {
    CTraceScope trace(0, "CVideoProcessor::InsertEffectToStack");
    Lock stack(stackLock_);
    if (!effect) return 0;
    const int held = GetEffectIndex(effect);
    if (held >= 0) return held;  // one pointer twice would run and stop the effect twice
    if (position == -1) position = GetEffectCount();
    const CEffectSubCategory* subCategory = effect->GetSubCategory();
    const CEffectCategory* category = subCategory ? subCategory->GetCategory() : nullptr;
    if (category)
        g_LogFile.PrintLevel(0, "Inserting effect %s\\%s\\%s to stack at position %d.\n", category->GetName().c_str(),
                             subCategory->GetName().c_str(), effect->GetName().c_str(), position);
    else
        g_LogFile.PrintLevel(0, "Inserting effect %s to stack at position %d.\n", effect->GetName().c_str(), position);
    position = ClampIntoOrderRun(effect->GetZOrder(), position);
    int frameWidth = 0, frameHeight = 0;
    GetFrameSize(&frameWidth, &frameHeight);
    if (!effect->SetFrameSize(0, 0, frameWidth, frameHeight)) return -1;
    if (!effect->Start()) return -1;
    Lock owner(ownerLock_);
    EffectList& effects = ListForChange(stack, owner);
    effects.insert(effects.begin() + position, effect);
    return position;
}

int CEffectStack::ClampIntoOrderRun(int zOrder, int position) {
    int first = -1, last = -1;
    if (!GetOrderRange(zOrder, &first, &last)) return first + 1;
    if (position < first) return first;
    if (position > last + 1) return last + 1;
    return position;
}

int CEffectStack::DeleteEffectFromStack(int position) {
    CTraceScope trace(0, "CVideoProcessor::DeleteEffectFromStack (pos=%d)", position);
    Lock stack(stackLock_);
    Lock owner(ownerLock_);
    EffectList& effects = ListForChange(stack, owner);
    if (position < 0 || position >= int(effects.size())) return 0;
    CBaseVideoEffect* effect = effects[size_t(position)];
    effect->Stop();
    effects.erase(effects.begin() + position);
    return 1;
}

HResult CEffectStack::SelectEffect(CBaseVideoEffect* effect, int select) {
    CTraceScope trace(0, "CEffectStack::SelectEffect");
    if (!effect) {
        g_LogFile.PrintLevel(0, "Effect pointer is NULL.\n");
        return kFail;
    }
    CBaseVideoEffect* added = nullptr;
    CBaseVideoEffect* removed = nullptr;
    HResult result = kFalse;
    {
        Lock stack(stackLock_);
        if (!select) {
            const int index = GetEffectIndex(effect);
            if (index < 0) {
                g_LogFile.PrintLevel(0, "No such effect found in stack\n");
                return kFalse;
            }
            DeleteEffectFromStack(index);
            removed = effect;
            result = kOk;
        } else {
            result = AddUnderGroupLimit(effect, &added, &removed);
        }
    }
    // A replacement whose insert failed has still taken the old effect out: that is told too.
    if (result == kOk || removed) NotifyEffectSelected(added, removed);
    return result;
}

int CEffectStack::GroupLimitOf(const CBaseVideoEffect& effect) {
    CEffectLibrary* library = host_.GetEffectLibrary();
    return library ? library->GetGroupLimit(effect.GetGroup()) : kNoGroupLimit;
}

CEffectStack::GroupRoom CEffectStack::RoomInGroup(CBaseVideoEffect* effect, CBaseVideoEffect** lastOfGroup) {
    const int limit = GroupLimitOf(*effect);
    const int count = CountGroup(effect->GetGroup(), lastOfGroup);
    if (limit == 1 && count > 0) return GroupRoom::kTakesTheLastsPlace;
    return count >= limit ? GroupRoom::kFull : GroupRoom::kFree;
}

HResult CEffectStack::AddUnderGroupLimit(CBaseVideoEffect* effect, CBaseVideoEffect** added,
                                         CBaseVideoEffect** removed) {
    CBaseVideoEffect* lastOfGroup = nullptr;
    const GroupRoom room = RoomInGroup(effect, &lastOfGroup);
    if (room == GroupRoom::kTakesTheLastsPlace) {
        // Replacing also covers an effect chosen again: it gives way to itself.
        DeleteEffectFromStack(GetEffectIndex(lastOfGroup));
        *removed = lastOfGroup;
    } else if (room == GroupRoom::kFull || GetEffectIndex(effect) >= 0) {
        return kFalse;
    }
    if (InsertEffectToStack(effect, GetEffectCount()) < 0) return kFail;
    *added = effect;
    return kOk;
}

int CEffectStack::CountGroup(const std::string& group, CBaseVideoEffect** last) {
    Lock owner(ownerLock_);
    int count = 0;
    for (CBaseVideoEffect* effect : List(owner)) {
        if (effect->GetGroup() != group) continue;
        ++count;
        *last = effect;
    }
    return count;
}

void CEffectStack::NotifyEffectSelected(CBaseVideoEffect* added, CBaseVideoEffect* removed) {
    const WindowHandle mainWindow = host_.GetMainWindow();
    if (!isWindow(mainWindow)) return;
    sendMessage(mainWindow, WM_EFFECT_SELECTED, WParam(added), LParam(removed));
}

int CEffectStack::SetEffectIndexInStack(int oldIndex, int newIndex) {
    CTraceScope trace(0, "CEffectStack::SetEffectIndexInStack (OldIndex=%d NewIndex=%d)", oldIndex, newIndex);
    Lock stack(stackLock_);
    Lock owner(ownerLock_);
    if (oldIndex == newIndex) return newIndex;
    EffectList& effects = ListForChange(stack, owner);
    const int count = int(effects.size());
    if (oldIndex < 0 || oldIndex >= count) return -1;
    if (newIndex < 0 || newIndex > count) newIndex = count;
    CBaseVideoEffect* effect = effects[size_t(oldIndex)];
    int first = -1, last = -1;
    GetOrderRange(effect->GetZOrder(), &first, &last);
    if (newIndex < first) newIndex = first;
    if (newIndex > last) newIndex = last;
    effects.erase(effects.begin() + oldIndex);
    effects.insert(effects.begin() + newIndex, effect);
    return newIndex;
}

bool CEffectStack::GetOrderRange(int zOrder, int* first, int* last) {
    Lock stack(stackLock_);
    int runFirst = -1, runLast = -1;
    bool found = false;
    const EffectList& effects = List(stack);
    for (size_t i = 0; i < effects.size(); ++i) {
        const int order = effects[i]->GetZOrder();
        if (order > zOrder) break;
        if (order < zOrder || !found) runFirst = int(i);
        runLast = int(i);
        if (order == zOrder) found = true;
    }
    if (first) *first = runFirst;
    if (last) *last = runLast;
    return found;
}

void CEffectStack::LockStack(int flag) {
    if (flag)
        stackLock_.lock();
    else
        stackLock_.unlock();
}

int CEffectStack::ResizeEffects(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    CTraceScope trace(0, "CVideoProcessor::ResizeEffects (OldFrameSize=%dx%d, NewFrameSize=%dx%d)", oldWidth,
                      oldHeight, newWidth, newHeight);
    Lock stack(stackLock_);
    for (CBaseVideoEffect* effect : List(stack)) {
        Lock effectLock(effectLock_);
        effect->SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
    }
    return 1;
}

int CEffectStack::OverlaySelectedEffects(const FrameView& image) {
    CTraceScope trace(2, "CEffectStack::OverlaySelectedEffects");
    Lock stack(stackLock_);
    for (CBaseVideoEffect* effect : List(stack)) effect->ProcessFrame(image);
    return 1;
}

bool CEffectStack::ChangesFrames() {
    Lock stack(stackLock_);
    for (const CBaseVideoEffect* effect : List(stack))
        if (!effect->LeavesFramesUnchanged()) return true;
    return false;
}

int CEffectStack::OfferMouseMessage(CBaseVideoEffect* effect, MessageId message, const FramePoint& point,
                                    uintptr_t keyFlags) {
    Lock effectLock(effectLock_);
    return effect->OnMouseMessage(message, &point, keyFlags);
}

int CEffectStack::DispatchMouseMessage(WindowHandle window, MessageId message, const FramePoint& point,
                                       uintptr_t keyFlags) {
    if (capturingEffect_) {
        if (GetEffectIndex(capturingEffect_) < 0) {
            // Taken out of the stack while it held the mouse: nobody would ever let it go.
            capturingEffect_ = nullptr;
            host_.ReleaseMouseCapture();
        } else if (OfferMouseMessage(capturingEffect_, message, point, keyFlags) & kMouseDone) {
            capturingEffect_ = nullptr;
            host_.ReleaseMouseCapture();
            return 0;
        }
    }
    // The capturing effect is offered the message again in its turn.
    for (int index = GetEffectCount() - 1; index >= 0; --index) {
        CBaseVideoEffect* effect = GetEffect(index);
        if (!effect) continue;
        if (OfferMouseMessage(effect, message, point, keyFlags) & kMouseCapture) {
            capturingEffect_ = effect;
            host_.CaptureMouse(window);
            return 1;
        }
    }
    return 0;
}

int CEffectStack::SavePersistentSettings(CXmlProfile* profile, const std::string& section) {
    CTraceScope trace(0, "CEffectStack::LoadPersistentSettings (Section=%s)", section.c_str());
    if (!profile) return 1;
    const std::string stackSection = StackSection(section);
    Lock stack(stackLock_);
    // An effect outside the catalogue (a layer's own) has no name to be found by again.
    EffectList saved;
    for (CBaseVideoEffect* effect : List(stack))
        if (effect->GetCategory()) saved.push_back(effect);
    profile->SetInt(stackSection, "EffectStackSize", int(saved.size()));
    for (size_t i = 0; i < saved.size(); ++i) {
        const CBaseVideoEffect& effect = *saved[i];
        const std::string entry = EntrySection(stackSection, int(i));
        profile->SetString(entry, "Category", effect.GetCategory()->GetName());
        profile->SetString(entry, "SubCategory", effect.GetSubCategory()->GetName());
        profile->SetString(entry, "Name", effect.GetName());
        if (effect.GetStorageKind() == kPackageEffect) profile->SetString(entry, "FileName", PackageFileName(effect));
    }
    return 1;
}

int CEffectStack::LoadPersistentSettings(CXmlProfile* profile, const std::string& section) {
    CTraceScope trace(0, "CEffectStack::LoadPersistentSettings (Section=%s)", section.c_str());
    if (!profile) return 1;
    const std::string stackSection = StackSection(section);
    Lock stack(stackLock_);
    int count = profile->GetInt(stackSection, "EffectStackSize", 0);
    if (count > kMaxSavedEffects) {
        g_LogFile.PrintLevel(0, "The saved stack claims %d effects; only the first %d are read.\n", count,
                             kMaxSavedEffects);
        count = kMaxSavedEffects;
    }
    for (int i = 0; i < count; ++i) {
        CBaseVideoEffect* effect = FindSavedEffect(profile, EntrySection(stackSection, i));
        if (!effect) continue;
        if (GetEffectIndex(effect) >= 0) {
            g_LogFile.PrintLevel(0, "Effect %s is already in the stack.\n", effect->GetName().c_str());
            continue;
        }
        // The limits the window keeps when effects are chosen: a stored stack that breaks one
        // (edited, or saved by an older version) ran effects that take turns on the same face.
        // What the stack holds already wins; the later entry is left out. A group without a
        // limit is loaded as stored.
        CBaseVideoEffect* lastOfGroup = nullptr;
        if (GroupLimitOf(*effect) >= 0 && RoomInGroup(effect, &lastOfGroup) != GroupRoom::kFree) {
            g_LogFile.PrintLevel(0,
                                 "The stored effect %s is left out: its group \"%s\" holds at most %d, and %s is in.\n",
                                 effect->GetName().c_str(), effect->GetGroup().c_str(), GroupLimitOf(*effect),
                                 lastOfGroup ? lastOfGroup->GetName().c_str() : "nothing");
            continue;
        }
        InsertEffectToStack(effect, GetEffectCount());
    }
    return 1;
}

CBaseVideoEffect* CEffectStack::FindSavedEffect(CXmlProfile* profile, const std::string& entrySection) {
    const std::string categoryName = ReadSavedText(profile, entrySection, "Category");
    const std::string subCategoryName = ReadSavedText(profile, entrySection, "SubCategory");
    const std::string name = ReadSavedText(profile, entrySection, "Name");
    const std::string fileName = ReadSavedText(profile, entrySection, "FileName");
    CEffectLibrary* library = host_.GetEffectLibrary();
    CEffectCategory* category = library ? library->FindCategory(categoryName) : nullptr;
    CEffectSubCategory* subCategory = category ? category->FindSubCategory(subCategoryName) : nullptr;
    if (!subCategory) return nullptr;
    for (int index = 0; index < subCategory->GetEffectCount(); ++index) {
        CBaseVideoEffect* effect = subCategory->GetEffect(index);
        if (!SameTextIgnoringCase(effect->GetName(), name)) continue;
        if (effect->GetStorageKind() != kPackageEffect || PackageFileName(*effect) == fileName) return effect;
    }
    return nullptr;
}
