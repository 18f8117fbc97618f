#pragma once
// A hidden file of a take beside its file, of one of two kinds: the reserve (room on the
// take's disk, given back when the file is finished so that a full disk still takes the
// index), and the take's own file while it has no frame and an earlier file holds its name
// (put in that name's place once the take has a frame of its own). Each is a locked temporary
// file (platform/LockedTemporaryFile) named ".<take's name>.reserve-XXXXXX" or
// ".<take's name>.take-XXXXXX", locked and marked as the program's own for as long as its take
// lives, so that the hidden files of a take that was killed can be told from a live take's and
// from a user's file of a look-alike name, and removed by a later take into the folder.
//
// The take's threads, one at a time (the user-interface thread makes it, the writer drops it).
#include <string>

#include "platform/LockedTemporaryFile.h"

class TakeSideFile {
public:
    enum class Kind { Reserve, Take };
    // The reserve's size: 3000 blocks of 260 bytes.
    static constexpr size_t kReserveBytes = 3000 * 260;

    TakeSideFile() = default;
    TakeSideFile(const TakeSideFile&) = delete;
    TakeSideFile& operator=(const TakeSideFile&) = delete;

    // Makes the file beside `takePath`, locked; a reserve is filled. A take's file gets the
    // mode a new file of the take's name gets (0644 less the umask), so a take that replaces an
    // earlier file is made as one that does not. 0, or the errno of the failure (a reserve's
    // part written stays until Remove).
    int Make(const std::string& takePath, Kind kind);
    // Renames the file over `target`: 0, or the errno of the failure. It is then the take's
    // and no longer removed.
    int MoveTo(const std::string& target) { return file_.MoveTo(target); }
    // Removes the file while it still has its hidden name, and closes it; a file whose name
    // cannot be removed is emptied and left to the next take's sweep.
    void Remove() { file_.Remove(); }
    // Its hidden name while it has one; empty before Make, after MoveTo or Remove.
    const std::string& path() const { return file_.path(); }

    // Removes the hidden files in `folder` that takes left behind (killed, or ended by a crash)
    // and no live take holds, by the rule of platform/LockedTemporaryFile. Links, other names,
    // other users' files and unmarked look-alikes are left alone. Any thread; the number
    // removed.
    static int RemoveLeftovers(const std::string& folder);

private:
    platform::LockedTemporaryFile file_;
};
