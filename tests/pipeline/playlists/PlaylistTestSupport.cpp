#include "PlaylistTestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "pipeline/MoviePlayListItem.h"

namespace playlisttest {

int FakeHost::UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) {
    swaps.push_back({oldItem, newItem});
    if (swapResult >= 0 && newItem && newItem->GetType() == CPlayListItem::kMovie)
        static_cast<CMoviePlayListItem*>(newItem)->SetGraphKey("FILE" + std::to_string(nextKey_++));
    return swapResult;
}

bool FakeHost::GetPosterFrame(const std::string& path, Frame& frame) {
    ++posterCalls;
    std::lock_guard lock(posterMutex_);
    auto found = posters.find(path);
    if (found == posters.end()) return false;
    frame.resize(found->second.first, found->second.second);
    frame.fill(0, 0, 255);
    return true;
}

bool FakeHost::SetInputState(const std::string& key, int state) {
    states.emplace_back(key, state);
    return true;
}

int FakeHost::SetInputVolume(const std::string& key, int level) {
    volumes.emplace_back(key, level);
    return 1;
}

int64_t FakeHost::GetInputDuration(const std::string& key) {
    auto found = durations.find(key);
    return found == durations.end() ? 0 : found->second;
}

int64_t FakeHost::GetInputPosition(const std::string& key) {
    auto found = positions.find(key);
    return found == positions.end() ? 0 : found->second;
}

int FakeHost::SetInputPosition(const std::string& key, int64_t milliseconds) {
    if (!durations.count(key)) return 0;
    positions[key] = milliseconds;
    return 1;
}

std::vector<RecordedMessage> MessageRecorder::Drain() {
    QCoreApplication::processEvents();
    return std::exchange(received_, {});
}

std::vector<RecordedMessage> MessageRecorder::Drain(MessageId id) {
    std::vector<RecordedMessage> matching;
    for (const RecordedMessage& message : Drain())
        if (message.id == id) matching.push_back(message);
    return matching;
}

std::string LabelOf(const CPlayListItemRef& item) {
    auto* probe = dynamic_cast<ProbeItem*>(item.Get());
    return probe ? probe->label : "";
}

void WritePicture(const std::string& path, int width, int height, uint32_t rgb) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    ASSERT_TRUE(image.save(QString::fromStdString(path))) << path;
}

}  // namespace playlisttest
