#pragma once
// Shared pieces of the playlist tests: a clock the test moves, a fake of the layer, model and
// graph pool behind a playlist, a window that records the playlist's messages, and items.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "pipeline/BlankPlayListItem.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/IPlaylistInputs.h"
#include "pipeline/PlayList.h"
#include "platform/ui/MessageTarget.h"

namespace playlisttest {

struct ManualClock {
    std::atomic<int64_t> now{100000};
    CPlayList::Clock clock() {
        return [this] { return now.load(); };
    }
    void advance(int64_t milliseconds) { now += milliseconds; }
};

// The layer, the model and the graph pool as a playlist sees them. Movies get the graph key
// "FILE<n>" when they are swapped in; every call is recorded.
class FakeHost : public IPlaylistHost, public IPlaylistInputs {
public:
    struct Swap {
        CPlayListItem* oldItem;
        CPlayListItem* newItem;
    };

    int UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) override;
    bool GetPosterFrame(const std::string& path, Frame& frame) override;
    int GetLayerIndex() override { return kLayerIndex; }
    CDesktopGrabber* GetDesktopGrabber() override { return nullptr; }
    IPlaylistInputs* GetInputs() override { return this; }

    bool SetInputState(const std::string& key, int state) override;
    int SetInputVolume(const std::string& key, int level) override;
    bool IsInputEnded(const std::string& key) override { return ended.count(key) > 0; }
    int ResetInputEnded(const std::string& key) override { return static_cast<int>(ended.erase(key)); }
    bool IsInputFailed(const std::string& key) override { return failed.count(key) > 0; }
    int64_t GetInputDuration(const std::string& key) override;
    int64_t GetInputPosition(const std::string& key) override;
    int SetInputPosition(const std::string& key, int64_t milliseconds) override;

    static constexpr int kLayerIndex = 3;

    int swapResult = 0;
    std::vector<Swap> swaps;
    std::set<std::string> ended, failed;
    std::map<std::string, int64_t> durations, positions;
    std::vector<std::pair<std::string, int>> states, volumes;
    // Movie path -> the poster frame's size; read on the thumbnail thread.
    std::map<std::string, std::pair<int, int>> posters;
    std::atomic<int> posterCalls{0};

private:
    int nextKey_ = 1;
    std::mutex posterMutex_;
};

struct RecordedMessage {
    MessageId id;
    long long wParam;
    long long lParam;
    bool operator==(const RecordedMessage&) const = default;
};

// A notification window that records what it receives (sent at once, posted once Qt delivers
// them: call Drain).
class MessageRecorder {
public:
    WindowHandle handle() const { return window_.handle(); }
    // Delivers the posted messages, then gives and forgets everything received.
    std::vector<RecordedMessage> Drain();
    // Only the messages with this id, from Drain.
    std::vector<RecordedMessage> Drain(MessageId id);

private:
    std::vector<RecordedMessage> received_;
    FunctionMessageTarget window_{[this](Message& message) {
        received_.push_back({message.id, static_cast<long long>(static_cast<intptr_t>(message.wParam)),
                             static_cast<long long>(message.lParam)});
        return LResult(0);
    }};
};

// A plain colour item whose Open can be made to fail, counting Open and Close.
class ProbeItem : public CBlankPlayListItem {
public:
    ProbeItem(CPlayList& playList, std::string label, int64_t duration)
        : CBlankPlayListItem(playList, 0, duration), label(std::move(label)) {}
    int Open() override {
        ++opened;
        return openFails ? 0 : 1;
    }
    int Close() override {
        ++closed;
        return 1;
    }
    std::string label;
    bool openFails = false;
    int opened = 0;
    int closed = 0;
};

// The label of a probe item, "" for none or another kind.
std::string LabelOf(const CPlayListItemRef& item);

// Writes a picture of one colour (0x00RRGGBB) in the format the name's extension says.
void WritePicture(const std::string& path, int width, int height, uint32_t rgb);

}  // namespace playlisttest
