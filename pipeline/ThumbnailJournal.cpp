#include "pipeline/ThumbnailJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "pipeline/StoredThumbnail.h"
#include "platform/OutsideFile.h"
#include "platform/OwnFolder.h"

namespace {

// Far more than any list's thumbnails take a line each: a larger record is none of ours.
constexpr size_t kMostRecordBytes = size_t(16) << 20;

}  // namespace

ThumbnailJournal::ThumbnailJournal(std::string folder, std::string listPath)
    : folder_(std::move(folder)), listPath_(std::move(listPath)), recordPath_(folder_ + "/" + kFileName) {
    std::string text;
    // A link in its place is none of ours: never read, nor written or removed below.
    platform::OutsideFile record(recordPath_, platform::OutsideFile::Links::kRefuse);
    if (!record.ReadAll(text, kMostRecordBytes)) return;
    std::istringstream lines(text);
    std::string look;
    if (!std::getline(lines, look) || lines.eof() || look != LookOfList()) return;
    holds_ = true;
    // A line cut short by a kill was never followed by its file.
    for (std::string name; std::getline(lines, name);)
        if (!lines.eof() && StoredThumbnail::IsThumbnailName(name)) recorded_.insert(folder_ + "/" + name);
}

ThumbnailJournal::~ThumbnailJournal() = default;

std::string ThumbnailJournal::LookOfList() const {
    struct stat status {};
    if (::lstat(listPath_.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return "none";
    return std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
           std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

bool ThumbnailJournal::Open(std::string* error) {
    if (file_) return true;
    // Not written safely: a record cut short by a kill still tells what came before the cut,
    // and one left out of date is taken for none. A new record is put in place as a file of
    // its own (a link planted in its place is replaced, never written through), then appended
    // to, as a record that holds is, only while it is a regular file of the user's.
    platform::OwnFolder folder(folder_);
    std::string reason;
    const bool begun = holds_ || folder.WriteFile(kFileName, LookOfList() + "\n", &reason, 0644, /*flush=*/false);
    const int fd = begun ? folder.OpenForWriting(kFileName, O_APPEND, &reason) : -1;
    if (fd >= 0) {
        file_.reset(::fdopen(fd, "a"));
        if (!file_) ::close(fd);
    }
    if (!file_) {
        if (error) *error = "cannot write the record of the thumbnails: " + (fd < 0 ? reason : std::strerror(errno));
        return false;
    }
    if (!holds_) {
        holds_ = true;
        recorded_.clear();
    }
    if (std::fflush(file_.get()) == 0) return true;
    if (error) *error = "cannot write \"" + recordPath_ + "\": " + std::strerror(errno);
    file_.reset();
    return false;
}

bool ThumbnailJournal::Record(const std::string& path, std::string* error) {
    if (!StoredThumbnail::NamesFileIn(path, folder_)) return true;
    if (!Open(error)) return false;
    // Flushed before the file is written: a kill leaves no file of the save's unrecorded.
    std::fprintf(file_.get(), "%s\n", path.substr(folder_.size() + 1).c_str());
    if (std::fflush(file_.get()) != 0) {
        if (error) *error = "cannot write \"" + recordPath_ + "\": " + std::strerror(errno);
        return false;
    }
    recorded_.insert(path);
    return true;
}

void ThumbnailJournal::Finish() {
    file_.reset();
    platform::OwnFolder(folder_).RemoveFile(kFileName);
    holds_ = false;
    recorded_.clear();
}

int ThumbnailJournal::RemoveRecorded(const std::set<std::string>& kept,
                                     const std::function<void(const std::string&)>& removed) {
    int count = 0;
    platform::OwnFolder folder(folder_);
    for (const std::string& path : recorded_) {
        if (kept.count(path) || !folder.RemoveFile(path.substr(folder_.size() + 1))) continue;
        ++count;
        if (removed) removed(path);
    }
    Finish();
    return count;
}
