#include "pipeline/StoredThumbnail.h"

#include <sys/stat.h>

StoredThumbnail StoredThumbnail::Note(const std::string& path) {
    StoredThumbnail noted;
    if (LookOf(path, noted.look_)) noted.path_ = path;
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
    // A safe write renames a new file over the old one, so a rewritten thumbnail has another
    // inode even when its size and time happen to match.
    look.device = static_cast<uint64_t>(status.st_dev);
    look.inode = static_cast<uint64_t>(status.st_ino);
    look.size = static_cast<int64_t>(status.st_size);
    look.modifiedNs = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}
