#include "pipeline/StoredThumbnail.h"

#include <sys/stat.h>

#include "platform/OutsideFile.h"

StoredThumbnail StoredThumbnail::Note(const std::string& path) {
    StoredThumbnail noted;
    if (LookOf(path, noted.look_)) noted.path_ = path;
    return noted;
}

StoredThumbnail StoredThumbnail::Note(const std::string& path, const platform::OutsideFile& opened) {
    StoredThumbnail noted;
    if (!opened.IsOpen()) return noted;
    noted.path_ = path;
    noted.look_ = LookOf(opened.Status());
    return noted;
}

bool StoredThumbnail::IsUnchangedAt(const std::string& path) const {
    Look now;
    return !empty() && path == path_ && LookOf(path, now) && now == look_;
}

bool StoredThumbnail::LookOf(const std::string& path, Look& look) {
    struct stat status {};
    // Not followed: a link put in the folder later never leads the thread to another file.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    look = LookOf(status);
    return true;
}

StoredThumbnail::Look StoredThumbnail::LookOf(const struct stat& status) {
    // A safe write renames a new file over the old one, so a rewritten thumbnail has another
    // inode even when its size and time happen to match.
    Look look;
    look.device = static_cast<uint64_t>(status.st_dev);
    look.inode = static_cast<uint64_t>(status.st_ino);
    look.size = static_cast<int64_t>(status.st_size);
    look.modifiedNs = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return look;
}
