#include "pipeline/StoredThumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "platform/Fnv1a.h"
#include "platform/OutsideFile.h"
#include "platform/OwnFolder.h"
#include "platform/SafeFile.h"
#include "platform/image/CxImage.h"

namespace {

constexpr size_t kHashDigits = 16;
// A thumbnail of 160 pixels' width is some tens of kilobytes; a larger file is none of ours.
constexpr size_t kMostThumbnailBytes = size_t(4) << 20;

bool AllOf(std::string_view text, bool (*test)(char)) {
    for (char c : text)
        if (!test(c)) return false;
    return !text.empty();
}

}  // namespace

StoredThumbnail StoredThumbnail::Note(const std::string& path) {
    StoredThumbnail noted;
    if (LookOf(path, noted.look_)) noted.path_ = path;
    return noted;
}

StoredThumbnail StoredThumbnail::Named(std::string path) {
    StoredThumbnail named;
    named.path_ = std::move(path);
    return named;
}

StoredThumbnail StoredThumbnail::Note(const std::string& path, const platform::OutsideFile& opened) {
    StoredThumbnail noted;
    if (!opened.IsOpen()) return noted;
    noted.path_ = path;
    noted.look_ = LookOf(opened.Status());
    return noted;
}

std::string StoredThumbnail::NameOf(std::string_view bytes) {
    char name[kHashDigits + 8];
    std::snprintf(name, sizeof name, "t%016llx.png", static_cast<unsigned long long>(platform::Fnv1a(bytes)));
    return name;
}

size_t StoredThumbnail::WrittenNameLength() { return NameOf("").size(); }

StoredThumbnail StoredThumbnail::Write(const CxImage& picture, const std::string& folder, std::string* error,
                                       const BeforeNewFile& beforeNew) {
    std::string bytes;
    if (!picture.Encode(bytes, CxImage::kFormatPng)) {
        if (error) *error = "the thumbnail could not be encoded";
        return {};
    }
    return WriteBytes(bytes, folder, error, beforeNew);
}

StoredThumbnail StoredThumbnail::CopyInto(const StoredThumbnail& from, const std::string& folder, std::string* error,
                                          const BeforeNewFile& beforeNew) {
    std::string bytes;
    if (!from.IsUnchanged() || !platform::ReadWholeFile(from.path(), bytes, kMostThumbnailBytes) ||
        !from.IsUnchanged()) {
        if (error) *error = "\"" + from.path() + "\" changed or could not be read";
        return {};
    }
    return WriteBytes(bytes, folder, error, beforeNew);
}

StoredThumbnail StoredThumbnail::WriteBytes(std::string_view bytes, const std::string& folder, std::string* error,
                                            const BeforeNewFile& beforeNew) {
    // Written only into a folder that is no link, and only by its descriptor.
    platform::OwnFolder own(folder);
    if (!own.IsOpen()) {
        if (error) *error = own.Reason();
        return {};
    }
    const std::string name = NameOf(bytes);
    const std::string path = own.PathOf(name);
    struct stat status {};
    if (beforeNew && ::fstatat(own.Descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
        !beforeNew(path, error))
        return {};
    // A file of the name holding these bytes (another item's) is left as it is; one that
    // holds others (cut short by a crash of the system, changed from outside, a link) gets
    // them back. Not flushed one by one: a thumbnail lost to a crash is made again from its
    // item's file.
    if (!own.WriteFile(name, bytes, error, 0644, /*flush=*/false)) return {};
    return Note(path);
}

bool StoredThumbnail::NamesFileIn(const std::string& path, const std::string& folder) {
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return false;
    const std::string_view name = std::string_view(path).substr(folder.size() + 1);
    return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

bool StoredThumbnail::IsThumbnailName(std::string_view text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    constexpr std::string_view kOld = "thumbail", kPng = ".png";
    if (text.size() <= kPng.size() || text.substr(text.size() - kPng.size()) != kPng) return false;
    const std::string_view stem = text.substr(0, text.size() - kPng.size());
    if (stem.substr(0, kOld.size()) == kOld) return AllOf(stem.substr(kOld.size()), digit);
    return stem.size() == 1 + kHashDigits && stem[0] == 't' && AllOf(stem.substr(1), hex);
}

int StoredThumbnail::RemoveUnused(const std::string& folder, const std::set<std::string>& used,
                                  const std::function<void(const std::string&)>& removed) {
    // Nothing is removed from a folder that is a link, nor anything that is no file of ours.
    platform::OwnFolder own(folder);
    int count = own.RemoveStaleTemporaryFiles();
    for (const std::string& name : own.OwnFiles()) {
        const std::string path = own.PathOf(name);
        if (!IsThumbnailName(name) || used.count(path) || !own.RemoveFile(name)) continue;
        ++count;
        if (removed) removed(path);
    }
    return count;
}

bool StoredThumbnail::IsUnchangedAt(const std::string& path) const {
    Look now;
    return !empty() && path == path_ && LookOf(path, now) && (IsLookPending() || now == look_);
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
