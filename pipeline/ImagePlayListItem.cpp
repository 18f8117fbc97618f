#include "pipeline/ImagePlayListItem.h"

#include <filesystem>
#include <system_error>

#include "app/LogFile.h"
#include "pipeline/AnimatedPicture.h"
#include "pipeline/PlayList.h"
#include "platform/SafeFile.h"

CImagePlayListItem::CImagePlayListItem(CPlayList& playList, std::string path, int64_t duration)
    : CPlayListItem(playList, kImage, std::move(path), duration) {}

CImagePlayListItem::~CImagePlayListItem() = default;

int CImagePlayListItem::Refuse(const std::string& message) {
    SetStatus(0, message);
    picture_.reset();
    numFrames_ = 0;
    return 0;
}

int CImagePlayListItem::Open() {
    auto lock = LockPlayList();
    const std::string& path = GetName();
    std::error_code error;
    // Only a plain file: a pipe or a device named here would block or never end.
    if (!std::filesystem::is_regular_file(path, error)) return Refuse(FileCannotBeOpenedMessage(path));
    auto size = std::filesystem::file_size(path, error);
    if (error) return Refuse(FileCannotBeOpenedMessage(path));
    // The program's own snapshots of a large output pass the user's limit; the picture's size
    // limit still holds for them.
    const bool snapshot = GetPlayList().GetName() == kSnapshotPlayListName;
    const int64_t limit = snapshot ? kMaxSnapshotBytes : kMaxFileBytes;
    if (size > static_cast<uintmax_t>(limit))
        return Refuse("You have selected a file with the size larger than 3Mb.\nThe file will be removed from the list.");
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes, static_cast<size_t>(limit))) return Refuse(FileCannotBeOpenedMessage(path));

    auto picture = std::make_unique<AnimatedPicture>();
    switch (picture->Open(std::move(bytes), kMaxWidth, kMaxHeight)) {
    case AnimatedPicture::Status::kUnreadable:
        return Refuse(FileCannotBeOpenedMessage(path));
    case AnimatedPicture::Status::kTooLarge:
        return Refuse("You have selected an image with the dimension larger than 3000x2000.\n"
                      "The file will be removed from the list.");
    case AnimatedPicture::Status::kOk:
        break;
    }
    picture_ = std::move(picture);
    frameIndex_ = 0;
    numFrames_ = picture_->GetFrameCount();
    nextChange_ = GetPlayList().Now() + int64_t(picture_->GetFrameDelay()) * 10;
    return 1;
}

int CImagePlayListItem::Close() {
    auto lock = LockPlayList();
    picture_.reset();
    numFrames_ = 0;
    frameIndex_ = 0;
    return 1;
}

CImagePlayListItem::LockedFrame CImagePlayListItem::GetFrame() {
    auto lock = LockPlayList();
    if (!picture_) return LockedFrame(std::move(lock), FrameView());
    const int64_t now = GetPlayList().Now();
    if (numFrames_ > 0 && nextChange_ < now) {
        int next = frameIndex_ < numFrames_ - 1 ? frameIndex_ + 1 : 0;
        if (picture_->SelectFrame(next)) {
            frameIndex_ = next;
            nextChange_ = now + int64_t(picture_->GetFrameDelay()) * 10;
        } else {
            g_LogFile.PrintLevel(0, "Frame %d of \"%s\" can not be decoded; the animation stops.\n", next,
                                 GetName().c_str());
            numFrames_ = 0;
        }
    }
    return LockedFrame(std::move(lock), picture_->GetCurrent());
}
