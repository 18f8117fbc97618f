#pragma once
// A hidden file of a take beside its file, of one of two kinds: the reserve (room on the
// take's disk, given back when the file is finished so that a full disk still takes the
// index), and the take's own file while it has no frame and an earlier file holds its name
// (put in that name's place once the take has a frame of its own). Each is made new under a
// name of its own, ".<take's name>.reserve-XXXXXX" or ".<take's name>.take-XXXXXX" (never a
// file or a link that was there: a user's "take.avi.bak" stays as it is), and locked (flock)
// from before its first byte for as long as its take lives, so that the hidden files of a take
// that was killed can be told from a live take's and removed by a later take into the folder.
//
// The take's threads, one at a time (the user-interface thread makes it, the writer drops it).
#include <string>

class TakeSideFile {
public:
    enum class Kind { Reserve, Take };
    // The reserve's size: 3000 blocks of 260 bytes.
    static constexpr size_t kReserveBytes = 3000 * 260;

    TakeSideFile() = default;
    // Removes the file (unless it was moved into its take's place) and lets its lock go.
    ~TakeSideFile() { Remove(); }
    TakeSideFile(const TakeSideFile&) = delete;
    TakeSideFile& operator=(const TakeSideFile&) = delete;

    // Makes the file beside `takePath`, locked; a reserve is filled. 0, or the errno of the
    // failure (a reserve's part written stays until Remove).
    int Make(const std::string& takePath, Kind kind);
    // Renames the file over `target`: 0, or the errno of the failure. It is then the take's
    // and no longer removed.
    int MoveTo(const std::string& target);
    // Removes the file while it still has its hidden name, and closes it.
    void Remove();
    // Its hidden name while it has one; empty before Make, after MoveTo or Remove.
    const std::string& path() const { return path_; }

    // Removes the hidden files in `folder` that takes left behind (killed, or ended by a crash)
    // and no live take holds: files of this user named as above that hold what such a file holds
    // (a reserve's filler, or the start of an AVI file), unlocked. Links, other names and
    // other contents are left alone. Any thread; the number removed.
    static int RemoveLeftovers(const std::string& folder);

private:
    int fd_ = -1;
    std::string path_;
};
