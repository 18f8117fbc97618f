#include "tests/pipeline/compose/ComposeTestSupport.h"

#include <QCoreApplication>

#include "pipeline/LayerPlayList.h"

namespace composetest {

bool FakePlayList::StartSourceItem(const VideoSourceDesc& source) {
    calls.push_back("Start" + std::to_string(source.type));
    if (!startResult) return false;
    static constexpr int kKindOfSource[] = {PlayListItemKind::kCamera, PlayListItemKind::kDesktop,
                                            PlayListItemKind::kBlank};
    items = {PlayListItemInfo{kKindOfSource[source.type], source.name, source.blankColor}};
    activeIndex = 0;
    return true;
}

bool FakePlayList::GetItemInfo(int index, PlayListItemInfo& info) {
    if (index < 0 || index >= int(items.size())) return false;
    info = items[index];
    return true;
}

bool FakePlayList::LockItemFrame(int, FrameView& picture) {
    if (!image) return false;
    picture = image->view();
    return true;
}

void FakePlayList::Show(const PlayListItemInfo& item, int playbackMode) {
    items = {item};
    activeIndex = 0;
    mode = playbackMode;
}

FakeHost::FakeHost()
    : window_(std::make_unique<FunctionMessageTarget>([this](Message& message) -> LResult {
          messages.push_back({message.id, (long long)message.wParam, (long long)message.lParam});
          return 0;
      })) {
    dataFolder = folder.path() + "/data/";
}

FakeHost::~FakeHost() = default;

WindowHandle FakeHost::GetMainWindow() { return window_->handle(); }

std::unique_ptr<ILayerPlaylist> FakeHost::CreatePlayList(CVideoLayer& layer, int sourceType, const std::string& name) {
    if (realPlaylists) return std::make_unique<CLayerPlayList>(layer, *realPlaylists, name, 0);
    auto playlist = std::make_unique<FakePlayList>();
    playlists[layer.GetName() + "/" + std::to_string(sourceType)] = playlist.get();
    return playlist;
}

void FakeHost::Pump() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

int InvertEffect::ProcessFrame(const FrameView& frame) {
    for (int y = 0; y < frame.height(); ++y) {
        uint8_t* p = frame.row(y);
        for (int x = 0; x < frame.width() * 3; ++x) p[x] = uint8_t(255 - p[x]);
    }
    return 1;
}

Frame Pattern(int width, int height, int tag) {
    Frame frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.view().pixel(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(200 + tag);
        }
    return frame;
}

std::vector<int> PixelAt(const FrameView& frame, int x, int memoryRow) {
    const uint8_t* p = frame.pixel(x, memoryRow);
    return {p[0], p[1], p[2]};
}

bool RegionEquals(const FrameView& frame, const RectLTRB& region, const FrameView& source, int sx, int sy) {
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (PixelAt(frame, x, y) != PixelAt(source, sx + x - region.left, sy + y - region.top)) return false;
    return true;
}

bool RegionIs(const FrameView& frame, const RectLTRB& region, uint8_t b, uint8_t g, uint8_t r) {
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (PixelAt(frame, x, y) != std::vector<int>{b, g, r}) return false;
    return true;
}

}  // namespace composetest
