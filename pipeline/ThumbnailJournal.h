#pragma once
// What a save of a playlist file wrote into the list's thumbnail folder before its list was in
// place, kept in a small file there (".unsaved-thumbnails"): a save stopped short, killed or
// failed, leaves thumbnails that no list names (thousands for a list saved elsewhere), and
// the record tells the next save to the same place which files are such leftovers of its
// own. A save that fails removes them with its own; one that puts its list in place names
// those it uses and removes the rest with every thumbnail its list does not name.
//
// The record holds while the list file is as the save that began it found it (or still
// missing): a list renamed into place since makes it out of date, and its names are then
// no longer taken as left over. Only thumbnail names directly in the folder are ever taken
// from it, so no record leads a save to any other file.
//
// Threads: one save at a time (the playlist's store lock).
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

class ThumbnailJournal {
public:
    static constexpr const char* kFileName = ".unsaved-thumbnails";

    // Reads what an earlier save to `listPath` left recorded in `folder`, if it still holds.
    ThumbnailJournal(std::string folder, std::string listPath);
    ~ThumbnailJournal();
    ThumbnailJournal(const ThumbnailJournal&) = delete;
    ThumbnailJournal& operator=(const ThumbnailJournal&) = delete;

    // Records the thumbnail file `path` before the save writes it (it is not there yet). False,
    // with the reason in *error when given, when the record cannot be written: the save then
    // writes no file it could not account for.
    bool Record(const std::string& path, std::string* error);
    // The save's list is in place: the record goes.
    void Finish();
    // The save failed: removes the recorded files (this save's and earlier unfinished ones')
    // but those in `kept` (full paths), then the record, calling `removed` after each file.
    // Returns how many files were removed.
    int RemoveRecorded(const std::set<std::string>& kept, const std::function<void(const std::string&)>& removed);
    const std::string& ListPath() const { return listPath_; }

private:
    // The list file as it looks now, as text ("none" when there is no regular file).
    std::string LookOfList() const;
    // Opens the record for this save's names: appended to one that holds, else begun anew.
    bool Open(std::string* error);

    const std::string folder_;
    const std::string listPath_;
    const std::string recordPath_;
    // The record read holds for the list as it is now.
    bool holds_ = false;
    std::set<std::string> recorded_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
};
