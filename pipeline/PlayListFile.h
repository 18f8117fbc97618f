#pragma once
// Playlist files (".pst" kept by the layers, ".pzl" saved by the user): an XML document of the
// items in order with their settings, the active item and the play settings, in UTF-8. Item
// thumbnails are PNG files in the folder "<file>_files" beside the playlist file (see
// StoredThumbnail): reading only names them to the items (the playlist's thumbnail thread
// reads them), and a save writes those not there yet, then the list, then removes the
// thumbnails no item names any more. A save cut short at any point leaves the old list with
// its thumbnails or the new one with its.
//
// A list names each thumbnail by its file name in that folder, so that a list moved with its
// folder (a profile copied to another home, a restored backup) keeps its thumbnails. Earlier
// versions named them by their whole path: such a path inside the folder is read as it is, and
// one in a folder of the list's own folder name elsewhere (where the list lay before it was
// moved) names the file of that name in the list's folder; the next save names them anew.
//
// The snapshot list ("PlaylistSnapshots") names its pictures in the snapshot folder by their
// file names in the same way; a whole path of an earlier version in a folder of that name
// elsewhere names the picture of that name in the snapshot folder, and is named anew.
//
// Threads: the GUI thread (it changes the playlist as the GUI does).
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "pipeline/PlayListItemRef.h"
#include "pipeline/StoredThumbnail.h"

class CPlayList;
class PlayListRead;
struct PlayListMadeItems;
class ThumbnailJournal;
class TiXmlDocument;
class TiXmlElement;

class PlayListFile {
public:
    // Files larger than this are refused unread, and Save never writes one.
    static constexpr size_t kMaxFileBytes = size_t(16) << 20;
    // Deeper nesting, or more attributes on one element, than any playlist has is refused
    // before parsing (logged): the parser recurses once per level and compares each attribute
    // with every earlier one of its element. A playlist element has at most a dozen.
    static constexpr int kMaxNesting = 64;
    static constexpr int kMaxAttributes = 64;
    // Items skipped by a read are named in the log up to this many, then counted.
    static constexpr int kMostSkipsNamed = 20;

    // A list as a file held it: the file as it looked, a hash of the list's form, and one of
    // the form without the thumbnails' names and what playing changes.
    struct Form {
        StoredThumbnail file;
        uint64_t hash = 0;
        uint64_t items = 0;
    };

    // Writes the file safely (one element a line, not indented), and the thumbnails. False,
    // with the reason logged and in *error when given, when the file could not be written or
    // would be larger than kMaxFileBytes; the stored file and its thumbnails are then kept,
    // and the thumbnails this save and earlier ones stopped short wrote for a list that never
    // came are removed (see ThumbnailJournal). With `form`: nothing is written when the file is still as *form says and the list has
    // the form it had then (true), and *form is the written one's after a save.
    static bool Save(CPlayList& playList, const std::string& path, std::string* error = nullptr, Form* form = nullptr);
    // A hash of the list's form as Save would write it to `path`, writing nothing; 0 when
    // Save would have a thumbnail to write. `notesFresh`: the items' stored thumbnails were
    // noted just now (by the read), and are not looked at again. Without `thumbnails`, of the
    // items and settings alone, without what playing changes (a thumbnail made meanwhile, the
    // active item, the playback mode and the items' positions are no change the user made).
    static uint64_t FormOf(CPlayList& playList, const std::string& path, bool notesFresh = false,
                           bool thumbnails = true);
    // The form of the list as Save would now find it at `path`.
    static Form FormAt(CPlayList& playList, const std::string& path, bool notesFresh = false);
    // Replaces the playlist's items and settings by the file's. False, leaving the playlist as
    // it was, when the file is missing, cannot be read, is not UTF-8 XML, is beyond the limits
    // above or has no PlayList root; each refusal of a file that is there is logged with its
    // reason. Takes time linear in the file's size. Comments between the items are passed
    // over; an item that cannot be read (without Type, Name or Duration, of an unknown type, a
    // name that is not UTF-8) is left out with a log line and counted in *skipped. A custom
    // desktop area that no screen could show keeps the item's default; a duration, position or
    // update interval beyond what an item takes is held at the nearest it takes (logged).
    static bool Load(CPlayList& playList, const std::string& path, int* skipped = nullptr);
    // Load from a file read ahead; the read's document is let go once the items are built.
    // With `form`: the form of the list as read (FormAt with its notes fresh).
    static bool Load(CPlayList& playList, PlayListRead& read, int* skipped = nullptr, Form* form = nullptr);
    // The items of a read that has a root, made for `playList` but not yet in it, with the
    // lines naming those left out; Load takes them. Any thread: made items are their maker's
    // alone until the list takes them. `items` may be a part of the read's, its first the
    // read's `firstOrdinal`-th (from 0).
    static std::unique_ptr<PlayListMadeItems> MakeItems(CPlayList& playList, const std::string& path,
                                                        std::span<const TiXmlElement* const> items,
                                                        int firstOrdinal = 0);
    // The parts of a read made side by side, in order, as one.
    static std::unique_ptr<PlayListMadeItems> Joined(std::vector<std::unique_ptr<PlayListMadeItems>> parts);
    // Load on a file's contents; `path` names the file (its thumbnail folder).
    static bool LoadFromText(CPlayList& playList, const std::string& path, const std::string& text,
                             int* skipped = nullptr);
    // The folder the snapshot list's pictures live in: "<data folder>/Pelzora/Snapshots".
    static std::string SnapshotFolder();
    // The folder the thumbnails of the playlist file `path` live in.
    static std::string ThumbnailFolder(const std::string& path) { return path + "_files"; }

    // Tests: called after each file a save writes, renames into place or removes, with its
    // path; a call that throws stops the save there as a kill would. Empty for none.
    static void SetFileSeamForTests(std::function<void(const std::string&)> seam);

    // FormOf with the thumbnails' names (0 when Save would write a thumbnail) and without.
    struct Forms {
        uint64_t hash;
        uint64_t items;
    };
    // One item's part of its list's forms: with its thumbnail's name (unless Save would write
    // its thumbnail) and without what playing changes.
    struct ItemForm {
        uint64_t named = 0;
        uint64_t unplayed = 0;
        bool toWrite = false;
    };
    // What a read held to range, left out or took from elsewhere: each counted, and logged
    // in one line a kind, however many rows it concerns.
    struct Counts {
        int longDurations = 0;
        int negativeDurations = 0;
        int positions = 0;
        int intervals = 0;
        int uncapturableAreas = 0;
        // Thumbnails named outside the list's folder, not read; and those named where the list
        // lay before it was moved, read from its folder.
        int outsideThumbnails = 0;
        int movedThumbnails = 0;
        // Thumbnails named otherwise than a save names them (by a whole path).
        int thumbnailsNamedOtherwise = 0;
        // Snapshots named by a whole path; those of them named where the list lay before.
        int snapshotsNamedOtherwise = 0;
        int movedSnapshots = 0;
        Counts& operator+=(const Counts& other);
    };

private:
    // The items' part of a list's forms: each item's form mixed with its row and summed, so
    // that items hashed apart from their list, side by side, add up to its form.
    struct ItemsForms {
        uint64_t named = 0;
        uint64_t unplayed = 0;
        int toWrite = 0;
        int count = 0;
        void Add(int row, const ItemForm& item);
    };
    // Replaces the playlist's items and settings by those of a read that has a root; *form, when
    // given, is the list's form then.
    static void LoadDocument(CPlayList& playList, PlayListRead& read, int* skipped, Form* form = nullptr);
    static ItemForm FormOfItem(CPlayListItem& item, const std::string& folder, bool notesFresh);
    // The list's forms with the items' part given.
    static Forms WithSettings(CPlayList& playList, const ItemsForms& items);
    static Forms FormsOf(CPlayList& playList, const std::string& path, bool notesFresh);
    // One item's element and what its thumbnail is to be.
    struct Planned {
        TiXmlElement* element;
        CPlayListItemRef item;
        bool toWrite;
    };
    static std::string PrintCompact(const TiXmlDocument& document);
    // Builds the document; the thumbnails still to write get a name of the final length.
    static std::vector<Planned> Build(CPlayList& playList, TiXmlDocument& document, const std::string& folder);
    // Writes each planned thumbnail, taking its name away where its source changed, each new
    // file recorded in `journal` first; false at the first that `folder` refuses, with the
    // reason in *error.
    static bool WriteThumbnails(CPlayList& playList, const std::vector<Planned>& planned, const std::string& folder,
                                const std::string& path, ThumbnailJournal& journal, std::string* error);
    // After a failed save: removes what it and earlier saves stopped short wrote (see
    // ThumbnailJournal), but the files the items of a layer's list hold beside its file.
    static void RemoveRecorded(CPlayList& playList, ThumbnailJournal& journal, const std::string& folder);
    // Each removes the thumbnail files in `folder` that none of the planned elements names,
    // none of the stored thumbnails of a list unchanged since it was stored, or none of `used`.
    static void RemoveUnused(const std::vector<Planned>& planned, const std::string& folder);
    static void RemoveUnused(CPlayList& playList, const std::string& folder);
    static void RemoveUnused(const std::set<std::string>& used, const std::string& folder);
    // Replaces the playlist's items and settings by the items made from the read and its root's.
    static void LoadMade(CPlayList& playList, const std::string& path, const TiXmlElement& root, PlayListMadeItems& made,
                         int* skipped);
    // The item, not yet in the list; empty, with the reason in `why`, when it cannot be read.
    template <typename Element>
    static CPlayListItemRef LoadItem(CPlayList& playList, const Element& element, const std::string& folder, Counts& counts,
                         std::string& why);
    template <typename Element>
    static void ApplyRootSettings(CPlayList& playList, const Element& root);
    static void LoadThumbnail(CPlayListItem& item, const std::string& stored, const std::string& folder,
                              Counts& counts);
    // The picture a snapshot list's row names, as the list is read.
    static std::string SnapshotPath(const std::string& stored, const std::string& folder, Counts& counts);
    // The name a list gives a thumbnail file in `folder`.
    static std::string StoredName(const std::string& thumbnail, const std::string& folder);
};

struct PlayListMadeItems {
    const CPlayList* list = nullptr;
    std::vector<CPlayListItemRef> items;
    // The items left out, and the log lines naming the first of them.
    int left = 0;
    std::vector<std::string> leftOutLines;
    PlayListFile::Counts counts;
    // Each item's form with its notes fresh.
    std::vector<PlayListFile::ItemForm> itemForms;
};
