#pragma once
// Playlist files (".pst" kept by the layers, ".pzl" saved by the user): an XML document of the
// items in order with their settings, the active item and the play settings, in UTF-8. Item
// thumbnails are PNG files in the folder "<file>_files" beside the playlist file: reading
// only names them to the items (the playlist's thumbnail thread reads them), and a save
// writes only those that are not there unchanged.
//
// Threads: the GUI thread (it changes the playlist as the GUI does).
#include <string>
#include <vector>

#include "pipeline/PlayListItemRef.h"

class CPlayList;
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

    // Writes the file safely (one element a line, not indented), and the thumbnails. False,
    // with the reason logged and in *error when given, when the file could not be written or
    // would be larger than kMaxFileBytes; the stored file and its thumbnails are then kept.
    static bool Save(CPlayList& playList, const std::string& path, std::string* error = nullptr);
    // Replaces the playlist's items and settings by the file's. False, leaving the playlist as
    // it was, when the file is missing, cannot be read, is not UTF-8 XML, is beyond the limits
    // above or has no PlayList root; each refusal of a file that is there is logged with its
    // reason. Takes time linear in the file's size. A custom
    // desktop area that no screen could show keeps the item's default; a duration longer than
    // a row shows is held at the longest it shows (logged).
    static bool Load(CPlayList& playList, const std::string& path);
    // Load on a file's contents; `path` names the file (its thumbnail folder).
    static bool LoadFromText(CPlayList& playList, const std::string& path, const std::string& text);
    // The folder the thumbnails of the playlist file `path` live in.
    static std::string ThumbnailFolder(const std::string& path) { return path + "_files"; }

private:
    static std::string PrintCompact(const TiXmlDocument& document);
    // Writes the thumbnail file each element names, taking the name away where that fails;
    // true when any was taken away.
    static bool SaveThumbnails(TiXmlElement& items, const std::vector<CPlayListItemRef>& saved);
    static void SaveItem(TiXmlElement& items, CPlayListItem& item, int position, const std::string& folder);
    // Writes the item's thumbnail as `file` unless that file holds it already, unchanged. True
    // when `file` holds it afterwards.
    static bool SaveThumbnail(CPlayListItem& item, const std::string& file);
    // False, adding nothing, when Type, Name or Duration is missing. A duration above
    // CPlayListItem::kLongestStoredDuration is held there and counted in `durationsHeld`.
    static bool LoadItem(CPlayList& playList, const TiXmlElement& element, const std::string& folder,
                         int& durationsHeld);
    static void ApplyRootSettings(CPlayList& playList, const TiXmlElement& root);
    static void LoadThumbnail(CPlayListItem& item, const std::string& thumbnailPath, const std::string& folder);
};
