#include "pipeline/PlayListItem.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "pipeline/PlayList.h"
#include "platform/image/CxImage.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

CPlayListItem::CPlayListItem(CPlayList& playList, int type, std::string name, int64_t duration)
    : playList_(playList), type_(type), name_(std::move(name)), duration_(duration) {}

CPlayListItem::~CPlayListItem() = default;

void CPlayListItem::AddRef() { references_.fetch_add(1); }

void CPlayListItem::Release() {
    // An intrusive count: the object deletes itself when the last holder lets go.
    if (references_.fetch_sub(1) - 1 <= 0) delete this;
}

void CPlayListItem::Share() { shared_.store(true, std::memory_order_release); }

std::unique_lock<std::recursive_mutex> CPlayListItem::LockPlayList() const {
    // An item being made is its maker's alone: a list's items are made side by side without
    // taking turns at the list's lock.
    if (!shared_.load(std::memory_order_acquire)) return {};
    return playList_.LockItems();
}

int CPlayListItem::GetStatus() {
    auto lock = LockPlayList();
    return status_;
}

std::string CPlayListItem::GetStatusMessage() {
    auto lock = LockPlayList();
    return statusMessage_;
}

std::shared_ptr<const CxImage> CPlayListItem::GetThumbnail() {
    auto lock = LockPlayList();
    if (thumbnail_) {
        playList_.NoteThumbnailShown(*this);
        return thumbnail_;
    }
    playList_.WantThumbnail(*this);
    return nullptr;
}

std::shared_ptr<const CxImage> CPlayListItem::HeldThumbnail() {
    auto lock = LockPlayList();
    return thumbnail_;
}

bool CPlayListItem::HasThumbnail() {
    auto lock = LockPlayList();
    return thumbnail_ || !storedThumbnail_.empty();
}

std::unique_ptr<CxImage> CPlayListItem::MakeThumbnail(int width, int height, int bytesPerLine, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || bytesPerLine < width * 3 || !pixels) return nullptr;
    // A very wide picture would round to no rows at all; one row keeps it a picture.
    const int thumbnailHeight = std::max(1, static_cast<int>(int64_t(height) * kThumbnailWidth / width));
    // Area averaging straight from the rows: each thumbnail pixel is the mean of the pixels it
    // covers, without a whole-size copy first (the first frame of a movie is made into one on
    // the frame pump's thread).
    const cv::Mat rows(height, width, CV_8UC3, const_cast<uint8_t*>(pixels), static_cast<size_t>(bytesPerLine));
    cv::Mat small;
    cv::resize(rows, small, cv::Size(kThumbnailWidth, thumbnailHeight), 0, 0, cv::INTER_AREA);
    auto picture = std::make_unique<CxImage>();
    if (!picture->CreateFromArray(small.data, kThumbnailWidth, static_cast<uint32_t>(thumbnailHeight), 24,
                                  static_cast<uint32_t>(small.step), false))
        return nullptr;
    return picture;
}

bool CPlayListItem::SetThumbnail(int width, int height, int bytesPerLine, const uint8_t* pixels) {
    if (HasThumbnail()) return false;
    // Scaled without the playlist's lock: the list stays free to change while a picture is made.
    std::shared_ptr<const CxImage> picture = MakeThumbnail(width, height, bytesPerLine, pixels);
    if (!picture) return false;
    auto lock = LockPlayList();
    if (thumbnail_ || !storedThumbnail_.empty()) return false;
    thumbnail_ = std::move(picture);
    playList_.NoteThumbnailMade(*this);
    WindowHandle window = playList_.GetNotifyWindow();
    if (isWindow(window))
        postMessage(window, WM_PLAYLIST_THUMBNAIL_READY, static_cast<WParam>(playList_.GetItemIndex(this)), 0);
    return true;
}

StoredThumbnail CPlayListItem::GetStoredThumbnail() {
    auto lock = LockPlayList();
    return storedThumbnail_;
}

void CPlayListItem::SetStoredThumbnail(StoredThumbnail stored) {
    auto lock = LockPlayList();
    storedThumbnail_ = std::move(stored);
}

void CPlayListItem::HoldThumbnail(std::shared_ptr<const CxImage> picture) {
    if (!picture || !picture->IsValid()) return;
    auto lock = LockPlayList();
    thumbnail_ = std::move(picture);
    playList_.NoteThumbnailHeld(*this);
    WindowHandle window = playList_.GetNotifyWindow();
    if (isWindow(window))
        postMessage(window, WM_PLAYLIST_THUMBNAIL_READY, static_cast<WParam>(playList_.GetItemIndex(this)), 0);
}

void CPlayListItem::DropThumbnail() {
    auto lock = LockPlayList();
    thumbnail_.reset();
}

void CPlayListItem::SetStatus(int status, const std::string& message) {
    auto lock = LockPlayList();
    status_ = status;
    statusMessage_ = message;
}

int CPlayListItem::Open() { return 1; }
int CPlayListItem::Close() { return 1; }

int64_t CPlayListItem::GetDuration() {
    auto lock = LockPlayList();
    return duration_;
}

int CPlayListItem::SetDuration(int64_t milliseconds) {
    auto lock = LockPlayList();
    duration_ = milliseconds;
    return 1;
}

int64_t CPlayListItem::GetPosition() {
    auto lock = LockPlayList();
    return position_;
}

int CPlayListItem::SetPosition(int64_t milliseconds) {
    auto lock = LockPlayList();
    position_ = milliseconds;
    return 1;
}

std::string FileNameOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileCannotBeOpenedMessage(const std::string& path) {
    return "File \"" + FileNameOfPath(path) + "\" can not be opened.\nThe file will be removed from the list.";
}
