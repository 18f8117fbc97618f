#include "pipeline/ThumbnailJournal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "pipeline/StoredThumbnail.h"
#include "platform/SafeFile.h"

namespace {

// Far more than any list's thumbnails take a line each: a larger record is none of ours.
constexpr size_t kMostRecordBytes = size_t(16) << 20;

}  // namespace

ThumbnailJournal::ThumbnailJournal(std::string folder, std::string listPath)
    : folder_(std::move(folder)), listPath_(std::move(listPath)), recordPath_(folder_ + "/" + kFileName) {
    std::string text;
    if (!platform::ReadWholeFile(recordPath_, text, kMostRecordBytes)) return;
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
    // and one left out of date is taken for none.
    file_.reset(std::fopen(recordPath_.c_str(), holds_ ? "a" : "w"));
    if (file_ && !holds_) {
        holds_ = true;
        recorded_.clear();
        std::fprintf(file_.get(), "%s\n", LookOfList().c_str());
    }
    if (file_ && std::fflush(file_.get()) == 0) return true;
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
    if (holds_ || ::access(recordPath_.c_str(), F_OK) == 0) ::unlink(recordPath_.c_str());
    holds_ = false;
    recorded_.clear();
}

int ThumbnailJournal::RemoveRecorded(const std::set<std::string>& kept,
                                     const std::function<void(const std::string&)>& removed) {
    int count = 0;
    for (const std::string& path : recorded_) {
        struct stat status {};
        if (kept.count(path) || ::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            ::unlink(path.c_str()) != 0)
            continue;
        ++count;
        if (removed) removed(path);
    }
    Finish();
    return count;
}
