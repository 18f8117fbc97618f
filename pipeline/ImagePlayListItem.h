#pragma once
// A still or animated picture file in a playlist. Open reads and checks the file and decodes
// the first frame; GetFrame steps through the frames of an animation by their delays.
// Threads: as CPlayListItem; GetFrame is for the frame-pump thread.
#include <memory>
#include <mutex>

#include "app/Frame.h"
#include "pipeline/PlayListItem.h"

class AnimatedPicture;

class CImagePlayListItem : public CPlayListItem {
public:
    static constexpr int kType = kImage;
    static constexpr int64_t kMaxFileBytes = 3145728;
    // The snapshot playlist's pictures are the program's own PNGs of at most 3000 x 2000.
    static constexpr const char* kSnapshotPlayListName = "PlaylistSnapshots";
    static constexpr int64_t kMaxSnapshotBytes = int64_t(32) << 20;
    static constexpr int kMaxWidth = 3000;
    static constexpr int kMaxHeight = 2000;

    // The current frame, with the playlist's lock held until Release or destruction, so the
    // picture cannot be closed or replaced while it is read.
    class LockedFrame {
    public:
        LockedFrame() = default;
        LockedFrame(std::unique_lock<std::recursive_mutex> lock, FrameView frame)
            : lock_(std::move(lock)), frame_(frame) {}
        const FrameView& view() const { return frame_; }
        bool empty() const { return frame_.empty(); }
        void Release() {
            frame_ = FrameView();
            if (lock_.owns_lock()) lock_.unlock();
        }

    private:
        std::unique_lock<std::recursive_mutex> lock_;
        FrameView frame_;
    };

    CImagePlayListItem(CPlayList& playList, std::string path, int64_t duration);
    ~CImagePlayListItem() override;

    // 0, with the item failed and a message, for a missing or unreadable file, a file over
    // 3 MiB (32 MiB in the snapshot playlist) and a picture over 3000 x 2000; the picture's size is checked before decoding.
    int Open() override;
    int Close() override;
    // Advances an animation whose current frame's delay has passed, then gives the frame
    // (empty when the item is not open). A frame that cannot be decoded stops the animation
    // on the frame shown.
    LockedFrame GetFrame();

private:
    int Refuse(const std::string& message);

    std::unique_ptr<AnimatedPicture> picture_;
    int64_t nextChange_ = 0;
    int numFrames_ = 0;
    int frameIndex_ = 0;
};
