#include "pipeline/PlayList.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

#include "app/Frame.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/IPlaylistInputs.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayListFile.h"
#include "pipeline/PlayListRead.h"
#include "platform/OutsideFile.h"
#include "platform/image/CxImage.h"

namespace {

const char* ModeName(int mode) {
    switch (mode) {
    case CPlayList::kPlaying: return "Playing";
    case CPlayList::kPaused: return "Paused";
    default: return "Stopped";
    }
}

}  // namespace

int64_t CPlayList::MonotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CPlayList::CPlayList(Clock clock) : clock_(std::move(clock)) {
    CTraceScope trace(0, "CPlayList::CPlayList");
    state_.lock()->random.seed(static_cast<uint32_t>(std::time(nullptr)));
}

CPlayList::~CPlayList() { Destroy(); }

void CPlayList::Init() {
    if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { ThumbnailWorker(stop); });
}

void CPlayList::Destroy() {
    CTraceScope trace(0, "CPlayList::Destroy (%s)", GetName().c_str());
    SetNotifyWindow(0);
    DeleteAllItems();
    StopThumbnails();
}

void CPlayList::StopThumbnails() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    wake_.set();
    worker_.join();
}

void CPlayList::SetMakeSeamForTests(MakeSeam seam) { state_.lock()->makeSeam = std::move(seam); }

// ---- Accessors --------------------------------------------------------------------------------

void CPlayList::SetLayer(IPlaylistHost* layer) { state_.lock()->layer = layer; }
IPlaylistHost* CPlayList::GetLayer() { return state_.lock()->layer; }
void CPlayList::SetName(const std::string& name) { state_.lock()->name = name; }
std::string CPlayList::GetName() { return state_.lock()->name; }
void CPlayList::SetNotifyWindow(WindowHandle window) { state_.lock()->notifyWindow = window; }
WindowHandle CPlayList::GetNotifyWindow() { return state_.lock()->notifyWindow; }
void CPlayList::SeedRandom(uint32_t seed) { state_.lock()->random.seed(seed); }

std::unique_lock<std::recursive_mutex> CPlayList::LockItems() {
    auto state = state_.lock();
    return std::move(state.lock());
}

int CPlayList::GetItemCount() { return static_cast<int>(state_.lock()->items.size()); }

CPlayListItemRef CPlayList::GetItem(int position) {
    auto state = state_.lock();
    if (position < 0 || position >= static_cast<int>(state->items.size())) return {};
    return state->items[static_cast<size_t>(position)];
}

int CPlayList::GetItemIndex(const CPlayListItemRef& item) { return GetItemIndex(item.Get()); }

int CPlayList::GetItemIndex(const CPlayListItem* item) {
    auto state = state_.lock();
    return PositionOf(*state, item);
}

int CPlayList::GetActiveItemIndex() {
    auto state = state_.lock();
    return PositionOf(*state, state->active.Get());
}

CPlayListItemRef CPlayList::GetActiveItem() { return state_.lock()->active; }

int CPlayList::PositionOf(State& state, const CPlayListItem* item) {
    if (!item) return -1;
    if (state.positionsStale) RebuildPositions(state);
    auto found = state.positions.find(item);
    return found == state.positions.end() ? -1 : found->second;
}

void CPlayList::RebuildPositions(State& state) {
    state.positions.clear();
    state.positions.reserve(state.items.size());
    for (size_t i = 0; i < state.items.size(); ++i) state.positions[state.items[i].Get()] = static_cast<int>(i);
    state.positionsStale = false;
}

void CPlayList::NotePositionsFrom(State& state, int inserted) {
    if (state.positionsStale) return RebuildPositions(state);
    const CPlayListItem* item = state.items[static_cast<size_t>(inserted)].Get();
    // An item listed twice maps to its last place; only a full rebuild keeps that right.
    if (state.positions.count(item)) return RebuildPositions(state);
    for (size_t i = static_cast<size_t>(inserted); i < state.items.size(); ++i)
        state.positions[state.items[i].Get()] = static_cast<int>(i);
}

int CPlayList::LayerIndex() {
    IPlaylistHost* layer = GetLayer();
    return layer ? layer->GetLayerIndex() : -1;
}

IPlaylistInputs* CPlayList::Inputs() {
    IPlaylistHost* layer = GetLayer();
    return layer ? layer->GetInputs() : nullptr;
}

// ---- The list ---------------------------------------------------------------------------------

int CPlayList::InsertItem(const CPlayListItemRef& item, int position) {
    // A file's items are traced by its Load alone: lines for each would fill the log.
    // The thumbnail thread is woken once the whole file is read.
    const bool loading = state_.lock()->loading;
    std::optional<CTraceScope> trace;
    if (!loading) trace.emplace(0, "CPlayList::InsertItem (%s)", GetName().c_str());
    {
        auto state = state_.lock();
        if (!item || position < 0 || position > static_cast<int>(state->items.size())) return -1;
        item->Share();
        state->items.insert(state->items.begin() + position, item);
        // A file's items are placed once the first position is asked for.
        if (loading) state->positionsStale = true;
        else NotePositionsFrom(*state, position);
    }
    if (!loading) wake_.set();
    return position;
}

void CPlayList::AppendItems(std::vector<CPlayListItemRef> items) {
    bool loading = false;
    {
        auto state = state_.lock();
        loading = state->loading;
        for (const CPlayListItemRef& item : items) item->Share();
        if (state->items.empty()) state->items = std::move(items);
        else state->items.insert(state->items.end(), items.begin(), items.end());
        // Placed once the first position is asked for.
        state->positionsStale = true;
    }
    if (!loading) wake_.set();
}

bool CPlayList::DeleteItem(int position) {
    CTraceScope trace(2, "CPlayList::DeleteItem (%s)", GetName().c_str());
    int activateNext = -1;
    bool nowEmpty = false;
    {
        auto state = state_.lock();
        const int count = static_cast<int>(state->items.size());
        if (position < 0 || position >= count) return false;
        if (state->items[static_cast<size_t>(position)] == state->active && count > 1)
            activateNext = position == count - 1 ? position - 1 : position;
        state->items.erase(state->items.begin() + position);
        RebuildPositions(*state);
        nowEmpty = state->items.empty();
    }
    if (activateNext >= 0 || nowEmpty) ActivateItem(activateNext, true);
    return true;
}

void CPlayList::DeleteAllItems() {
    CTraceScope trace(2, "CPlayList::DeleteAllItems (%s)", GetName().c_str());
    ActivateItem(-1, true);
    auto state = state_.lock();
    state->items.clear();
    state->positions.clear();
    state->positionsStale = false;
    state->held.clear();
    state->wanted.clear();
    state->toStore.clear();
    for (const CPlayListItemRef& item : state->shownWithout) item->shownWithout_ = false;
    state->shownWithout.clear();
}

// ---- Play settings ----------------------------------------------------------------------------

int CPlayList::GetPlaybackMode() { return state_.lock()->mode; }

bool CPlayList::SetPlaybackMode(int mode) {
    CTraceScope trace(2, "CPlayList::SetPlaybackMode (%s)", GetName().c_str());
    if (mode < kPlaying || mode > kStopped) return false;
    int oldMode = 0;
    int graphState = -1;
    std::string graphKey;
    CPlayListItemRef active;
    WindowHandle window = 0;
    int activePosition = -1;
    {
        auto state = state_.lock();
        if (mode == state->mode) return true;
        oldMode = std::exchange(state->mode, mode);
        const int64_t now = Now();
        if (mode == kPlaying) state->playStart += now - state->pauseStart;
        if (mode == kPaused) state->pauseStart = now;
        active = state->active;
        window = state->notifyWindow;
        activePosition = PositionOf(*state, active.Get());
        if (auto* movie = state->live ? active.As<CMoviePlayListItem>() : nullptr) {
            graphKey = movie->GetGraphKey();
            graphState = mode == kPlaying ? 2 : mode == kPaused ? 1 : 0;
        }
    }
    if (graphState >= 0)
        if (IPlaylistInputs* inputs = Inputs()) inputs->SetInputState(graphKey, graphState);
    if (mode == kStopped && active) {
        active->SetPosition(0);
        SendProgress(activePosition);
    }
    if (isWindow(window)) sendMessage(window, WM_PLAYLIST_MODE_CHANGED, static_cast<WParam>(mode), oldMode);
    g_LogFile.PrintLevel(0, "Playback mode is now %s.\n", ModeName(mode));
    return true;
}

bool CPlayList::IsLoopEnabled() { return state_.lock()->loop; }

void CPlayList::EnableLoop(bool enable) {
    CTraceScope trace(2, "CPlayList::EnableLoop (%s)", GetName().c_str());
    state_.lock()->loop = enable;
}

bool CPlayList::IsShuffleEnabled() { return state_.lock()->shuffle; }

void CPlayList::EnableShuffle(bool enable) {
    CTraceScope trace(2, "CPlayList::EnableShuffle (%s)", GetName().c_str());
    state_.lock()->shuffle = enable;
}

int CPlayList::GetVolumeLevel() { return state_.lock()->volume; }
bool CPlayList::IsVolumeMuted() { return state_.lock()->mute; }

int CPlayList::ApplyVolume() {
    std::string key;
    int level = 0;
    {
        auto state = state_.lock();
        auto* movie = state->active.As<CMoviePlayListItem>();
        if (!movie) return -1;
        key = movie->GetGraphKey();
        level = state->mute ? kSilentVolume : state->volume;
    }
    IPlaylistInputs* inputs = Inputs();
    return inputs ? inputs->SetInputVolume(key, level) : 0;
}

bool CPlayList::SetVolumeLevel(int level) {
    if (level < kSilentVolume || level > 0) return false;
    state_.lock()->volume = level;
    const int answer = ApplyVolume();
    return answer == -1 || answer != 0;
}

void CPlayList::MuteVolume(bool mute) {
    CTraceScope trace(0, "CPlayList::MuteVolume (%s)", GetName().c_str());
    state_.lock()->mute = mute;
    ApplyVolume();
}

// ---- Activation -------------------------------------------------------------------------------

bool CPlayList::IsLive() { return state_.lock()->live; }

bool CPlayList::ActivatePlayList(bool live) {
    CTraceScope trace(2, "CPlayList::ActivatePlayList (%s)", GetName().c_str());
    CPlayListItemRef active;
    IPlaylistHost* layer = nullptr;
    {
        auto state = state_.lock();
        if (live == state->live) return true;
        if (!state->active) {
            state->live = live;
            return true;
        }
        active = state->active;
        layer = state->layer;
    }
    if (!live) {
        bool swapped = !layer || layer->UpdateGraphTopologyOnSourceChange(active.Get(), nullptr) >= 0;
        active->Close();
        state_.lock()->live = false;
        return swapped;
    }
    if (!active->Open()) return false;
    bool swapped = !layer || layer->UpdateGraphTopologyOnSourceChange(nullptr, active.Get()) >= 0;
    if (!swapped) active->SetStatus(0, "Couldn't activate item.");
    state_.lock()->live = true;
    return swapped;
}

bool CPlayList::ActivateItem(int position, bool reset) {
    CTraceScope trace(2, "CPlayList::ActivateItem (%s) pos=%d reset=%d", GetName().c_str(), position, int(reset));
    CPlayListItemRef item = GetItem(position);
    CPlayListItemRef old;
    bool live = false;
    IPlaylistHost* layer = nullptr;
    {
        auto state = state_.lock();
        old = state->active;
        live = state->live;
        layer = state->layer;
    }
    // Positions are set without the lock: a movie's seek waits for the frame pump.
    if (item && reset) item->SetPosition(0);
    if (item == old) {
        if (item && reset) state_.lock()->playStart = Now();
        return true;
    }
    bool failed = false;
    if (live && layer && layer->UpdateGraphTopologyOnSourceChange(old.Get(), item.Get()) < 0 && item) {
        item->SetStatus(0, "Couldn't activate item.");
        failed = true;
    }
    if (old) {
        auto lock = LockItems();
        old->Close();
    }
    if (item && !item->Open()) {
        // Kinds that say why they failed have marked themselves; any other is marked here, so
        // the next tick moves on from it.
        if (item->GetStatus() != 0) item->SetStatus(0, "Couldn't activate item.");
        failed = true;
    }
    int oldPosition = -1;
    WindowHandle window = 0;
    {
        auto state = state_.lock();
        oldPosition = PositionOf(*state, old.Get());
        state->active = item;
        state->playStart = state->pauseStart = Now();
        window = state->notifyWindow;
    }
    if (isWindow(window)) postMessage(window, WM_PLAYLIST_ITEM_ACTIVATED, static_cast<WParam>(position), oldPosition);
    if (!failed) return true;
    SendFailed(item);
    return false;
}

// ---- Moving on --------------------------------------------------------------------------------

double CPlayList::NextRandomFraction(State& state) { return state.random.next() / 32768.0; }

int CPlayList::StepIndexLocked(State& state, int step) {
    const int count = static_cast<int>(state.items.size());
    if (count == 0) return -1;
    if (!state.active) return state.shuffle ? static_cast<int>((count - 1) * NextRandomFraction(state)) : 0;
    const int position = PositionOf(state, state.active.Get());
    if (position < 0) return -1;
    if (state.shuffle) return static_cast<int>(count * NextRandomFraction(state));
    const int stepped = position + step;
    if (stepped >= 0 && stepped < count) return stepped;
    if (step > 0) return state.loop ? 0 : position;
    return state.loop ? count - 1 : 0;
}

int CPlayList::GetNextItemIndex() {
    CTraceScope trace(2, "CPlayList::GetNextItemIndex (%s)", GetName().c_str());
    auto state = state_.lock();
    return StepIndexLocked(*state, +1);
}

int CPlayList::GetPrevItemIndex() {
    CTraceScope trace(2, "CPlayList::GetPrevItemIndex (%s)", GetName().c_str());
    auto state = state_.lock();
    return StepIndexLocked(*state, -1);
}

void CPlayList::SendFailed(const CPlayListItemRef& item) {
    sendMessage(GetNotifyWindow(), WM_PLAYLIST_ITEM_FAILED, static_cast<WParam>(GetItemIndex(item)), LayerIndex());
}

void CPlayList::SendProgress(int position) {
    sendMessage(GetNotifyWindow(), WM_PLAYLIST_ITEM_PROGRESS, static_cast<WParam>(position), 0);
}

bool CPlayList::Tick() {
    CPlayListItemRef active;
    {
        auto state = state_.lock();
        if (state->mode != kPlaying) return true;
        active = state->active;
    }
    if (!active || active->GetStatus() == 0) {
        int next = GetNextItemIndex();
        if (next >= 0) ActivateItem(next, true);
        return true;
    }
    IPlaylistInputs* inputs = Inputs();
    if (active->GetType() == CPlayListItem::kCamera && inputs &&
        (inputs->IsInputEnded(active->GetName()) || inputs->IsInputFailed(active->GetName()))) {
        active->SetStatus(0, "Couldn't connect to camera.");
        SendFailed(active);
        ActivateItem(GetNextItemIndex(), true);
        return true;
    }
    if (auto* movie = active.As<CMoviePlayListItem>(); movie && inputs) {
        const std::string key = movie->GetGraphKey();
        if (inputs->IsInputFailed(key)) {
            active->SetStatus(0, "File format is invalid.");
            SendFailed(active);
            FinishMovie(active);
            return true;
        }
        if (inputs->IsInputEnded(key)) {
            inputs->ResetInputEnded(key);
            FinishMovie(active);
            return true;
        }
    }
    AdvanceTimedItem(active);
    return true;
}

void CPlayList::FinishMovie(const CPlayListItemRef& item) {
    bool stopHere = false;
    {
        auto state = state_.lock();
        stopHere = PositionOf(*state, item.Get()) >= static_cast<int>(state->items.size()) - 1 && !state->loop;
    }
    if (stopHere) {
        item->SetPosition(0);
        SetPlaybackMode(kStopped);
    } else {
        ActivateItem(GetNextItemIndex(), true);
    }
}

void CPlayList::AdvanceTimedItem(const CPlayListItemRef& item) {
    // A movie ends with its graph, not by a duration, which asking its graph for every
    // tick would cost the display timer a query through the whole graph.
    const bool movie = item->GetType() == CPlayListItem::kMovie;
    const int64_t duration = movie ? 0 : item->GetDuration();
    if (duration == -1) return;
    int64_t elapsed = 0;
    int position = -1;
    bool lastWithoutLoop = false;
    WindowHandle window = 0;
    {
        auto state = state_.lock();
        elapsed = Now() - state->playStart;
        position = PositionOf(*state, item.Get());
        lastWithoutLoop = position == static_cast<int>(state->items.size()) - 1 && !state->loop;
        window = state->notifyWindow;
    }
    if (!movie) item->SetPosition(elapsed);
    if (isWindow(window)) SendProgress(position);
    if (movie || elapsed < duration || lastWithoutLoop) return;  // compared, not subtracted: any duration a file holds
    ActivateItem(GetNextItemIndex(), true);
}

// ---- Thumbnails -------------------------------------------------------------------------------

void CPlayList::ThumbnailWorker(std::stop_token stop) {
    // Names whose thumbnail failed are not tried again while the worker lives.
    std::set<std::string> failed;
    DrawnWaits waits;
    bool looksDeferred = false;
    constexpr std::chrono::milliseconds kWaitCheck{250};
    while (true) {
        if (waits.empty() && !looksDeferred) wake_.waitForever();
        else wake_.wait(kWaitCheck);
        if (stop.stop_requested() || !ServeQueues(stop) || !NotePendingLooks(stop, looksDeferred)) return;
        // Each pass takes the items still waiting under one short lock and makes their
        // thumbnails with the lock free; items added meanwhile come in the next pass. Rows
        // asked for, and thumbnails to store, come first between any two; then the rows shown
        // without a thumbnail and those near them, then the list in its order. While the store
        // file's folder refuses writes, a thumbnail made would be held in memory or made again
        // for nothing: the rest of the list waits for a write that succeeds.
        bool shownOnly = false;
        for (auto waiting = ItemsWithoutThumbnail(failed, waits, shownOnly); !waiting.empty();
             waiting = ItemsWithoutThumbnail(failed, waits, shownOnly)) {
            for (size_t next = 0; next < waiting.size();) {
                if (stop.stop_requested() || !ServeQueues(stop)) return;
                CPlayListItemRef item = TakeShownWithout(waits);
                if (!item && !shownOnly && state_.lock()->storeRefused) break;
                if (!item) item = waiting[next++];
                // Removed, made or failed (under the same name) since the pass began.
                if (GetItemIndex(item) < 0 || item->HasThumbnail() || failed.count(item->GetName())) continue;
                if (MakeSeam seam = state_.lock()->makeSeam) seam(*item, stop);
                // An item that still has no thumbnail afterwards would be picked again at once.
                if (!MakeThumbnail(*item) || !item->HasThumbnail()) failed.insert(item->GetName());
            }
        }
        if (!ServeQueues(stop)) return;
    }
}

bool CPlayList::ServeQueues(std::stop_token stop) {
    while (true) {
        CPlayListItemRef wanted, made;
        {
            auto state = state_.lock();
            if (!state->wanted.empty()) {
                wanted = std::move(state->wanted.front());
                state->wanted.erase(state->wanted.begin());
                wanted->wanted_ = false;
                // Read back meanwhile, or removed.
                if (wanted->thumbnail_ || PositionOf(*state, wanted.Get()) < 0) wanted.Reset();
            } else if (!state->toStore.empty()) {
                made = std::move(state->toStore.back());
                state->toStore.pop_back();
            } else {
                return true;
            }
        }
        if (stop.stop_requested()) return false;
        if (wanted) ReadStoredThumbnail(*wanted);
        if (made) StoreThumbnail(made);
    }
}

void CPlayList::StoreThumbnail(const CPlayListItemRef& item) {
    std::lock_guard store(storeMutex_);
    std::string folder;
    std::shared_ptr<const CxImage> picture;
    {
        auto state = state_.lock();
        if (state->storeFile.empty() || PositionOf(*state, item.Get()) < 0 || !item->storedThumbnail_.empty()) return;
        folder = PlayListFile::ThumbnailFolder(state->storeFile);
        picture = item->thumbnail_;
    }
    if (!picture) return;
    // The settings' folders too on a first run: thumbnails are not held until the end.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string error;
    StoredThumbnail written = StoredThumbnail::Write(*picture, folder, &error);
    auto state = state_.lock();
    state->storeRefused = written.empty();
    if (written.empty()) {
        // Held as a stored one is, while its row is shown lately (a save writes it then), and
        // made again from its picture when shown after it was let go: a full disk holds no
        // more in memory than a list that stores them. Told once a list: a folder that takes
        // none refuses every one.
        if (!std::exchange(state->storeFailureTold, true))
            g_LogFile.PrintLevel(0,
                                 "Thumbnails could not be written into \"%s\" (%s); until one can be, only the rows "
                                 "shown get theirs.\n",
                                 folder.c_str(), error.c_str());
        if (item->thumbnail_ == picture && item->storedThumbnail_.empty()) NoteThumbnailHeld(*item);
        return;
    }
    if (item->thumbnail_ != picture || !item->storedThumbnail_.empty()) return;
    item->storedThumbnail_ = std::move(written);
    NoteThumbnailHeld(*item);
}

bool CPlayList::NotePendingLooks(std::stop_token stop, bool& deferred) {
    // Looked at in batches, the lock taken twice a batch: the window's thread reads the list
    // meanwhile.
    constexpr size_t kLooksABatch = 256;
    std::vector<CPlayListItemRef> pending;
    {
        auto state = state_.lock();
        deferred = false;
        if (state->loading) return true;
        const bool due = Now() - state->readAt >= kLookDelayMs;
        for (const CPlayListItemRef& item : state->items) {
            if (!item->storedThumbnail_.IsLookPending()) continue;
            if (!due) {
                deferred = true;
                return true;
            }
            pending.push_back(item);
        }
    }
    std::vector<std::string> paths;
    std::vector<StoredThumbnail> noted;
    for (size_t from = 0; from < pending.size(); from += kLooksABatch) {
        // Rows asked for meanwhile come first.
        if (stop.stop_requested() || !ServeQueues(stop)) return false;
        const size_t to = std::min(pending.size(), from + kLooksABatch);
        paths.clear();
        noted.clear();
        {
            auto state = state_.lock();
            for (size_t i = from; i < to; ++i) {
                const StoredThumbnail& stored = pending[i]->storedThumbnail_;
                paths.push_back(stored.IsLookPending() ? stored.path() : std::string());
            }
        }
        for (const std::string& path : paths)
            noted.push_back(path.empty() ? StoredThumbnail() : StoredThumbnail::Note(path));
        auto state = state_.lock();
        for (size_t i = from; i < to; ++i) {
            StoredThumbnail& stored = pending[i]->storedThumbnail_;
            // Read back, replaced or forgotten meanwhile.
            if (paths[i - from].empty() || !stored.IsLookPending() || stored.path() != paths[i - from]) continue;
            stored = std::move(noted[i - from]);
        }
    }
    return true;
}

std::vector<CPlayListItemRef> CPlayList::ItemsWithoutThumbnail(const std::set<std::string>& failed,
                                                               DrawnWaits& waits, bool& shownOnly) {
    std::vector<CPlayListItemRef> waiting;
    DrawnWaits stillWaiting;
    const int64_t now = Now();
    auto state = state_.lock();
    if (state->loading) return waiting;
    shownOnly = state->storeRefused;
    std::vector<CPlayListItemRef> shown;
    if (shownOnly) {
        shown.assign(state->shownWithout.begin(), state->shownWithout.end());
        for (const CPlayListItemRef& item : shown) item->shownWithout_ = false;
        state->shownWithout.clear();
    }
    for (const CPlayListItemRef& item : shownOnly ? shown : state->items) {
        if (shownOnly && PositionOf(*state, item.Get()) < 0) continue;
        const int type = item->GetType();
        if ((type != CPlayListItem::kMovie && type != CPlayListItem::kImage) || item->HasThumbnail() ||
            failed.count(item->GetName()))
            continue;
        if (type == CPlayListItem::kMovie && item == state->active && state->mode == kPlaying) {
            const int64_t since = waits.emplace(item->GetName(), now).first->second;
            if (now - since < kDrawnThumbnailWaitMs) {
                stillWaiting.emplace(item->GetName(), since);
                continue;
            }
        }
        waiting.push_back(item);
    }
    waits = std::move(stillWaiting);
    if (waiting.empty()) {
        for (const CPlayListItemRef& item : state->shownWithout) item->shownWithout_ = false;
        state->shownWithout.clear();
    }
    return waiting;
}

CPlayListItemRef CPlayList::TakeShownWithout(const DrawnWaits& waits) {
    auto state = state_.lock();
    while (!state->shownWithout.empty()) {
        CPlayListItemRef item = std::move(state->shownWithout.front());
        state->shownWithout.pop_front();
        item->shownWithout_ = false;
        if (!waits.count(item->GetName())) return item;
    }
    return {};
}

bool CPlayList::ReadStoredThumbnail(CPlayListItem& item) {
    const StoredThumbnail stored = item.GetStoredThumbnail();
    if (stored.empty()) return false;
    // Opened once, links refused, and decoded from the descriptor that was checked; noted again
    // as read: a file changed since the list was read is what the item now shows.
    const platform::OutsideFile file(stored.path(), platform::OutsideFile::Links::kRefuse);
    const StoredThumbnail reading = StoredThumbnail::Note(stored.path(), file);
    auto picture = std::make_shared<CxImage>();
    if (reading.empty() || !picture->Load(file, CxImage::kFormatUnknown) || !picture->IsValid()) {
        // Gone or unreadable (cut short, say): made again from the item's own file, and
        // written anew.
        item.SetStoredThumbnail({});
        wake_.set();
        return false;
    }
    item.SetStoredThumbnail(reading);
    item.HoldThumbnail(std::move(picture));
    return true;
}

bool CPlayList::MakeThumbnail(CPlayListItem& item) {
    if (ReadStoredThumbnail(item)) return true;
    // A movie's poster comes from a graph, which opens plain files only.
    if (item.GetType() == CPlayListItem::kMovie) {
        IPlaylistHost* layer = GetLayer();
        Frame poster;
        if (!layer || !layer->GetPosterThumbnail(item.GetName(), CPlayListItem::kThumbnailWidth, poster) ||
            poster.empty())
            return false;
        return item.SetThumbnail(poster.width(), poster.height(), poster.stride(), poster.data());
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(item.GetName(), error)) return false;
    CxImage picture;
    // Decoded at the thumbnail's width: a large picture is never held whole for its thumbnail.
    picture.SetDecodeWidth(CPlayListItem::kThumbnailWidth);
    if (!picture.Load(item.GetName(), CxImage::kFormatUnknown) || !picture.IsValid()) return false;
    return item.SetThumbnail(static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight()),
                             static_cast<int>(picture.GetEffWidth()), picture.GetBits(0));
}

// ---- Holding thumbnails -----------------------------------------------------------------------

void CPlayList::NoteThumbnailShown(CPlayListItem& item) {
    auto state = state_.lock();
    item.lastShown_ = ++state->shownCount;
}

void CPlayList::WantThumbnail(CPlayListItem& item) {
    bool wake = false;
    {
        auto state = state_.lock();
        const int position = PositionOf(*state, &item);
        if (position < 0) return;
        // The rows either side come with it: a list scrolled shows them next. A stored
        // thumbnail is read back; one not made yet is made before the rest of the list's (the
        // thread takes those between two items of its pass, so they need not wake it unless it
        // makes only these).
        const int count = static_cast<int>(state->items.size());
        const int first = std::max(0, position - kNearRows), last = std::min(count - 1, position + kNearRows);
        auto want = [&](const CPlayListItemRef& near) {
            if (near->thumbnail_) return;
            if (!near->storedThumbnail_.empty()) {
                if (near->wanted_) return;
                near->wanted_ = wake = true;
                state->wanted.push_back(near);
                return;
            }
            const int type = near->GetType();
            if (near->shownWithout_ || (type != CPlayListItem::kMovie && type != CPlayListItem::kImage)) return;
            near->shownWithout_ = true;
            state->shownWithout.push_back(near);
            wake = wake || state->storeRefused;
        };
        want(state->items[static_cast<size_t>(position)]);
        for (int i = first; i <= last; ++i) want(state->items[static_cast<size_t>(i)]);
    }
    if (wake) wake_.set();
}

void CPlayList::NoteThumbnailMade(CPlayListItem& item) {
    {
        auto state = state_.lock();
        if (state->storeFile.empty()) return;
        // Not let go before it is written (held again if its write fails).
        std::erase(state->held, CPlayListItemRef(&item));
        state->toStore.emplace_back(&item);
    }
    wake_.set();
}

void CPlayList::NoteThumbnailHeld(CPlayListItem& item) {
    auto state = state_.lock();
    item.lastShown_ = ++state->shownCount;
    if (std::find(state->held.begin(), state->held.end(), CPlayListItemRef(&item)) == state->held.end())
        state->held.emplace_back(&item);
    DropLeastShown(*state);
}

void CPlayList::DropLeastShown(State& state) {
    while (state.held.size() > kHeldThumbnails) {
        auto least = std::min_element(state.held.begin(), state.held.end(),
                                      [](const CPlayListItemRef& a, const CPlayListItemRef& b) {
                                          return a->lastShown_ < b->lastShown_;
                                      });
        (*least)->DropThumbnail();
        state.held.erase(least);
    }
}

// ---- Files ------------------------------------------------------------------------------------

void CPlayList::SetStoreFile(const std::string& path) { state_.lock()->storeFile = path; }
std::string CPlayList::GetStoreFile() { return state_.lock()->storeFile; }

// The thumbnail thread looks at the list once it is whole: the items come before the active
// one and the playback mode, and a playing movie makes its own thumbnail.
bool CPlayList::Load(const std::string& path) {
    PlayListRead read(path);
    return Load(read);
}

bool CPlayList::Load(PlayListRead& read) {
    const std::string& path = read.Path();
    state_.lock()->loading = true;
    struct Loaded {
        CPlayList& list;
        ~Loaded() {
            {
                auto state = list.state_.lock();
                state->loading = false;
                state->readAt = list.Now();
            }
            list.wake_.set();
        }
    } loaded{*this};
    skippedByLoad_ = 0;
    int skipped = 0;
    PlayListFile::Form form;
    if (!PlayListFile::Load(*this, read, &skipped, &form)) return false;
    skippedByLoad_ = skipped;
    auto state = state_.lock();
    // A list the user opens in a layer's list is not the layer's file.
    if (state->storeFile.empty() || state->storeFile == path) state->storedForm = form;
    return true;
}

bool CPlayList::IsStoredAt(const std::string& path) {
    const uint64_t items = PlayListFile::FormOf(*this, path, /*notesFresh=*/true, /*thumbnails=*/false);
    auto state = state_.lock();
    return items != 0 && items == state->storedForm.items && state->storedForm.file.IsUnchangedAt(path);
}

bool CPlayList::Save(const std::string& path, std::string* error) {
    std::lock_guard store(storeMutex_);
    PlayListFile::Form form = state_.lock()->storedForm;
    if (!PlayListFile::Save(*this, path, error, &form)) return false;
    auto state = state_.lock();
    if (state->storeFile.empty() || state->storeFile == path) state->storedForm = form;
    return true;
}
