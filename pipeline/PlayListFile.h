#pragma once
// Playlist files (".pst" kept by the layers, ".pzl" saved by the user): an XML document of the
// items in order with their settings, the active item and the play settings, in UTF-8. Item
// thumbnails are PNG files in the folder "<file>_files" beside the playlist file: reading
// only names them to the items (the playlist's thumbnail thread reads them), and a save
// writes only those that are not there unchanged.
//
// Threads: the GUI thread (it changes the playlist as the GUI does).
#include <string>

class CPlayList;
class CPlayListItem;
class TiXmlElement;

class PlayListFile {
public:
    // Files larger than this are refused unread.
    static constexpr size_t kMaxFileBytes = size_t(16) << 20;
    // Deeper nesting, or more attributes on one element, than any playlist has is refused
    // before parsing (logged): the parser recurses once per level and compares each attribute
    // with every earlier one of its element. A playlist element has at most a dozen.
    static constexpr int kMaxNesting = 64;
    static constexpr int kMaxAttributes = 64;

    // Writes the file safely, and the thumbnails. False when the file could not be written.
    static bool Save(CPlayList& playList, const std::string& path);
    // Replaces the playlist's items and settings by the file's. False, leaving the playlist as
    // it was, when the file cannot be read, is not UTF-8 XML, is beyond the limits above or has
    // no PlayList root. Takes time linear in the file's size. A custom
    // desktop area that no screen could show keeps the item's default; a duration longer than
    // a row shows is held at the longest it shows (logged).
    static bool Load(CPlayList& playList, const std::string& path);
    // Load on a file's contents; `path` names the file (its thumbnail folder).
    static bool LoadFromText(CPlayList& playList, const std::string& path, const std::string& text);
    // The folder the thumbnails of the playlist file `path` live in.
    static std::string ThumbnailFolder(const std::string& path) { return path + "_files"; }

private:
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
