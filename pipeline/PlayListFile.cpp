#include "pipeline/PlayListFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/LogFile.h"
#include "app/XmlParsingText.h"
#include "pipeline/BlankPlayListItem.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/DesktopCapturePlayListItem.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayList.h"
#include "platform/SafeFile.h"
#include "platform/Utf16.h"
#include "platform/image/CxImage.h"

namespace fs = std::filesystem;

namespace {

struct Word {
    int value;
    const char* text;
};
constexpr Word kTypeWords[] = {{CPlayListItem::kCamera, "Camera"},
                               {CPlayListItem::kMovie, "Movie"},
                               {CPlayListItem::kImage, "Image"},
                               {CPlayListItem::kDesktopCapture, "Desktop Capture"},
                               {CPlayListItem::kBlank, "Blank"}};
constexpr Word kCaptureModeWords[] = {{CDesktopCapturePlayListItem::kEntireDesktop, "EntireDesktop"},
                                      {CDesktopCapturePlayListItem::kAreaAroundCursor, "AreaAroundCursor"},
                                      {CDesktopCapturePlayListItem::kCustomArea, "CustomArea"}};
constexpr Word kModeWords[] = {
    {CPlayList::kPlaying, "Playing"}, {CPlayList::kPaused, "Paused"}, {CPlayList::kStopped, "Stopped"}};

template <size_t N>
const char* TextOf(const Word (&words)[N], int value) {
    for (const Word& word : words)
        if (word.value == value) return word.text;
    return "";
}

template <size_t N>
int ValueOf(const Word (&words)[N], const char* text, int otherwise) {
    for (const Word& word : words)
        if (text && std::strcmp(word.text, text) == 0) return word.value;
    return otherwise;
}

// The C runtime's reading of a decimal: leading blanks, a sign, digits, anything after them
// ignored; out-of-range values are held at the type's ends.
int64_t ParseInt64(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }
int ParseInt(const char* text) {
    return static_cast<int>(std::clamp<int64_t>(ParseInt64(text), INT_MIN, INT_MAX));
}

// Whether the parser can take the text safely and promptly; else logs why it is refused.
bool FitsTheParser(const std::string& path, const std::string& text) {
    // The parser reads up to the first NUL.
    const std::string_view parsed(text.c_str());
    const XmlTextCheck check =
        CheckXmlText(parsed, PlayListFile::kMaxNesting, PlayListFile::kMaxAttributes, /*utf8=*/true);
    switch (check.result) {
    case XmlTextCheck::Result::Fits:
        return true;
    case XmlTextCheck::Result::TooDeep:
        g_LogFile.PrintLevel(0, "The playlist \"%s\" is refused: its elements nest deeper than %d levels (at byte %zu).\n",
                             path.c_str(), PlayListFile::kMaxNesting, check.offset);
        return false;
    case XmlTextCheck::Result::TooManyAttributes:
        g_LogFile.PrintLevel(0, "The playlist \"%s\" is refused: an element has more than %d attributes (at byte %zu).\n",
                             path.c_str(), PlayListFile::kMaxAttributes, check.offset);
        return false;
    }
    return false;
}

bool LiesInside(const std::string& path, const std::string& folder) {
    std::error_code error;
    fs::path file = fs::weakly_canonical(fs::path(path), error);
    if (error) return false;
    fs::path base = fs::weakly_canonical(fs::path(folder), error);
    if (error) return false;
    auto [baseEnd, fileIt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    return baseEnd == base.end() && fileIt != file.end();
}

// A custom area a screen can show: X places windows with 16-bit coordinates, so the area's
// edges lie in that range, and it has a width and a height. Nothing beyond it can be
// captured, and the grabber's sums over such edges stay far from overflowing.
bool IsCapturableArea(const RectLTRB& area) {
    auto onScreen = [](int coordinate) { return coordinate >= INT16_MIN && coordinate <= INT16_MAX; };
    return onScreen(area.left) && onScreen(area.top) && onScreen(area.right) && onScreen(area.bottom) &&
           area.left < area.right && area.top < area.bottom;
}

void SetInt64Attribute(TiXmlElement& element, const char* name, int64_t value) {
    element.SetAttribute(name, std::to_string(value));
}

}  // namespace

// ---- Writing ----------------------------------------------------------------------------------

bool PlayListFile::Save(CPlayList& playList, const std::string& path, std::string* error) {
    CTraceScope trace(0, "CPlayList::Save (%s)", playList.GetName().c_str());
    const std::string folder = ThumbnailFolder(path);
    // The tree is built in place: an insertion copies the whole tree below it, which for a
    // list of thousands cost more than the rest of the save. Each item's element names its
    // thumbnail file before any is written, so that a list too large to write touches no
    // thumbnail of the stored one.
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement& root = *document.LinkEndChild(std::make_unique<TiXmlElement>("PlayList").release())->ToElement();
    TiXmlElement& items = *root.LinkEndChild(std::make_unique<TiXmlElement>("PlayListItems").release())->ToElement();
    std::vector<CPlayListItemRef> saved;
    for (int i = 0, count = playList.GetItemCount(); i < count; ++i) {
        if (CPlayListItemRef item = playList.GetItem(i)) {
            SaveItem(items, *item, i, folder);
            saved.push_back(std::move(item));
        }
    }
    root.SetAttribute("ActiveItemIndex", playList.GetActiveItemIndex());
    root.SetAttribute("PlaybackMode", TextOf(kModeWords, playList.GetPlaybackMode()));
    root.SetAttribute("LoopEnabled", playList.IsLoopEnabled() ? "1" : "0");
    root.SetAttribute("ShuffleEnabled", playList.IsShuffleEnabled() ? "1" : "0");
    root.SetAttribute("MuteVolume", playList.IsVolumeMuted() ? "1" : "0");
    root.SetAttribute("VolumeLevel", playList.GetVolumeLevel());

    std::string text = PrintCompact(document);
    std::string reason;
    if (text.size() > kMaxFileBytes) {
        // Load refuses such a file: the stored one stays, to be read whole at the next start.
        reason = "\"" + path + "\" would take " + std::to_string(text.size()) + " bytes, more than the " +
                 std::to_string(kMaxFileBytes) + " a playlist file may hold; the stored file is kept as it was";
    } else {
        std::error_code ignored;
        fs::create_directory(folder, ignored);
        if (SaveThumbnails(items, saved)) text = PrintCompact(document);
        if (platform::WriteFileSafely(path, text, &reason)) return true;
    }
    g_LogFile.PrintLevel(0, "Couldn't write the playlist \"%s\": %s\n", path.c_str(), reason.c_str());
    if (error) *error = reason;
    return false;
}

std::string PlayListFile::PrintCompact(const TiXmlDocument& document) {
    // One element a line, not indented: a long list's indentation alone would be megabytes.
    TiXmlPrinter printer;
    printer.SetIndent("");
    document.Accept(&printer);
    return printer.Str();
}

bool PlayListFile::SaveThumbnails(TiXmlElement& items, const std::vector<CPlayListItemRef>& saved) {
    bool anyLeftOut = false;
    size_t index = 0;
    for (TiXmlElement* element = items.FirstChildElement(); element && index < saved.size();
         element = element->NextSiblingElement(), ++index) {
        const char* file = element->Attribute("Thumbnail");
        if (!file || SaveThumbnail(*saved[index], file)) continue;
        element->RemoveAttribute("Thumbnail");
        anyLeftOut = true;
    }
    return anyLeftOut;
}

void PlayListFile::SaveItem(TiXmlElement& items, CPlayListItem& item, int position, const std::string& folder) {
    TiXmlElement& element = *items.LinkEndChild(std::make_unique<TiXmlElement>("PlayListItem").release())->ToElement();
    element.SetAttribute("Type", TextOf(kTypeWords, item.GetType()));
    if (auto* desktop = dynamic_cast<CDesktopCapturePlayListItem*>(&item)) {
        element.SetAttribute("Name", "Desktop Type");
        const int mode = desktop->GetCaptureMode();
        element.SetAttribute("CaptureMode", TextOf(kCaptureModeWords, mode));
        element.SetAttribute("UpdateInterval", desktop->GetUpdateInterval());
        if (mode == CDesktopCapturePlayListItem::kCustomArea) {
            const RectLTRB area = desktop->GetCaptureRect();
            element.SetAttribute("Left", area.left);
            element.SetAttribute("Top", area.top);
            element.SetAttribute("Right", area.right);
            element.SetAttribute("Bottom", area.bottom);
        }
    } else if (auto* blank = dynamic_cast<CBlankPlayListItem*>(&item)) {
        element.SetAttribute("Name", "Color");
        const uint32_t colour = blank->GetColor();
        element.SetAttribute("Red", static_cast<int>(colour & 0xFF));
        element.SetAttribute("Green", static_cast<int>((colour >> 8) & 0xFF));
        element.SetAttribute("Blue", static_cast<int>((colour >> 16) & 0xFF));
    } else {
        element.SetAttribute("Name", item.GetName());
    }
    SetInt64Attribute(element, "Duration", item.GetDuration());
    SetInt64Attribute(element, "CurPos", item.GetPosition());
    // The file is written by SaveThumbnails, and the attribute taken away again if it fails.
    if (item.GetThumbnail() || !item.GetStoredThumbnail().empty())
        element.SetAttribute("Thumbnail", folder + "/thumbail" + std::to_string(position) + ".png");
}

bool PlayListFile::SaveThumbnail(CPlayListItem& item, const std::string& file) {
    // The file holds this thumbnail already when the item was read from it, or last wrote it,
    // and nothing changed it since; this holds even while the thread has not read it back yet.
    const StoredThumbnail stored = item.GetStoredThumbnail();
    if (stored.IsUnchangedAt(file)) return true;
    const CxImage* thumbnail = item.GetThumbnail();
    // Not flushed one by one: a thumbnail lost to a crash is made again from its item's file.
    if (!thumbnail || !thumbnail->Save(file, CxImage::kFormatPng, true)) return false;
    // A copy saved elsewhere (a list the user saves) leaves the record of the layer's own file.
    if (!stored.IsUnchanged()) item.SetStoredThumbnail(StoredThumbnail::Note(file));
    return true;
}

// ---- Reading ----------------------------------------------------------------------------------

bool PlayListFile::Load(CPlayList& playList, const std::string& path) {
    CTraceScope trace(0, "CPlayList::Load (%s)", playList.GetName().c_str());
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return false;  // nothing stored yet
    // Every refusal of a file that is there says why: the caller keeps such a file as it is.
    auto refuse = [&](const std::string& why) {
        g_LogFile.PrintLevel(0, "The playlist \"%s\" is not read: %s.\n", path.c_str(), why.c_str());
        return false;
    };
    if (!fs::is_regular_file(status)) return refuse("it is not a regular file");
    const uintmax_t size = fs::file_size(path, error);
    if (!error && size > kMaxFileBytes)
        return refuse("it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxFileBytes) +
                      " a playlist file may hold");
    std::string text;
    errno = 0;
    if (!platform::ReadWholeFile(path, text, kMaxFileBytes))
        return refuse(std::string("it could not be read (") + (errno ? std::strerror(errno) : "it changed while read") +
                      ")");
    if (!LoadFromText(playList, path, text))
        return refuse("it is not UTF-8 XML with a PlayList root within the reader's limits");
    return true;
}

bool PlayListFile::LoadFromText(CPlayList& playList, const std::string& path, const std::string& text) {
    // The parser trusts the lengths that UTF-8 lead bytes announce and reads past the end of a
    // text whose last character is cut short; a text that is not UTF-8 is refused whole.
    if (!platform::IsValidUtf8(text) || !FitsTheParser(path, text)) return false;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return false;
    const TiXmlElement* root = document.FirstChildElement("PlayList");
    if (!root) return false;

    playList.DeleteAllItems();
    const std::string folder = ThumbnailFolder(path);
    const TiXmlElement* items = root->FirstChildElement("PlayListItems");
    int durationsHeld = 0;
    for (const TiXmlNode* node = items ? items->FirstChildElement("PlayListItem") : nullptr; node && node->ToElement();
         node = node->NextSibling()) {
        if (!LoadItem(playList, *node->ToElement(), folder, durationsHeld)) break;
    }
    g_LogFile.PrintLevel(0, "Read %d items.\n", playList.GetItemCount());
    if (durationsHeld > 0) {
        g_LogFile.PrintLevel(0, "%d of the items lasted longer than 99:59:59; each is held at 99:59:59.\n",
                             durationsHeld);
    }
    ApplyRootSettings(playList, *root);
    return true;
}

void PlayListFile::ApplyRootSettings(CPlayList& playList, const TiXmlElement& root) {
    if (const char* active = root.Attribute("ActiveItemIndex")) playList.ActivateItem(ParseInt(active), false);
    if (const char* mode = root.Attribute("PlaybackMode")) {
        const int value = ValueOf(kModeWords, mode, -1);
        if (value >= 0) playList.SetPlaybackMode(value);
    }
    if (const char* loop = root.Attribute("LoopEnabled"); loop && std::strcmp(loop, "1") == 0) playList.EnableLoop(true);
    if (const char* shuffle = root.Attribute("ShuffleEnabled"); shuffle && std::strcmp(shuffle, "1") == 0)
        playList.EnableShuffle(true);
    if (const char* mute = root.Attribute("MuteVolume")) playList.MuteVolume(std::strcmp(mute, "1") == 0);
    if (const char* level = root.Attribute("VolumeLevel")) playList.SetVolumeLevel(ParseInt(level));
}

bool PlayListFile::LoadItem(CPlayList& playList, const TiXmlElement& element, const std::string& folder,
                            int& durationsHeld) {
    const char* type = element.Attribute("Type");
    const char* name = element.Attribute("Name");
    const char* durationText = element.Attribute("Duration");
    if (!type || !name || !durationText) return false;
    const int kind = ValueOf(kTypeWords, type, -1);
    const bool named = kind == CPlayListItem::kCamera || kind == CPlayListItem::kMovie || kind == CPlayListItem::kImage;
    if (named && !platform::IsValidUtf8(name)) {
        g_LogFile.PrintLevel(0, "A playlist item whose name is not UTF-8 is skipped.\n");
        return true;
    }
    int64_t duration = ParseInt64(durationText);
    if (duration > CPlayListItem::kLongestStoredDuration) {
        duration = CPlayListItem::kLongestStoredDuration;  // the item is kept, its duration shown whole
        ++durationsHeld;
    }

    CPlayListItemRef item;
    switch (kind) {
    case CPlayListItem::kCamera:
        item = CPlayListItemRef::Make<CCameraPlayListItem>(playList, name, duration);
        break;
    case CPlayListItem::kMovie:
        item = CPlayListItemRef::Make<CMoviePlayListItem>(playList, name, duration);
        break;
    case CPlayListItem::kImage:
        item = CPlayListItemRef::Make<CImagePlayListItem>(playList, name, duration);
        break;
    case CPlayListItem::kDesktopCapture: {
        const int mode = ValueOf(kCaptureModeWords, element.Attribute("CaptureMode"),
                                 CDesktopCapturePlayListItem::kAreaAroundCursor);
        item = CPlayListItemRef::Make<CDesktopCapturePlayListItem>(playList, mode, duration);
        auto* desktop = item.As<CDesktopCapturePlayListItem>();
        if (const char* interval = element.Attribute("UpdateInterval")) desktop->SetUpdateInterval(ParseInt(interval));
        const char* edges[] = {element.Attribute("Left"), element.Attribute("Top"), element.Attribute("Right"),
                               element.Attribute("Bottom")};
        if (mode == CDesktopCapturePlayListItem::kCustomArea && edges[0] && edges[1] && edges[2] && edges[3]) {
            const RectLTRB area{ParseInt(edges[0]), ParseInt(edges[1]), ParseInt(edges[2]), ParseInt(edges[3])};
            if (IsCapturableArea(area))
                desktop->SetCaptureRect(area);
            else
                g_LogFile.PrintLevel(0, "The custom area %d, %d, %d, %d can not be captured; the default is kept.\n",
                                     area.left, area.top, area.right, area.bottom);
        }
        break;
    }
    case CPlayListItem::kBlank: {
        const char* red = element.Attribute("Red");
        const char* green = element.Attribute("Green");
        const char* blue = element.Attribute("Blue");
        uint32_t colour = 0;
        if (red && green && blue)
            colour = (ParseInt(red) & 0xFF) | (ParseInt(green) & 0xFF) << 8 | (ParseInt(blue) & 0xFF) << 16;
        item = CPlayListItemRef::Make<CBlankPlayListItem>(playList, colour, duration);
        break;
    }
    default:
        return true;  // an unknown kind is skipped
    }
    if (const char* position = element.Attribute("CurPos")) item->SetPosition(ParseInt64(position));
    if (const char* thumbnail = element.Attribute("Thumbnail")) LoadThumbnail(*item, thumbnail, folder);
    playList.InsertItem(item, playList.GetItemCount());
    return true;
}

void PlayListFile::LoadThumbnail(CPlayListItem& item, const std::string& thumbnailPath, const std::string& folder) {
    if (!platform::IsValidUtf8(thumbnailPath) || !LiesInside(thumbnailPath, folder)) {
        g_LogFile.PrintLevel(0, "The thumbnail \"%s\" lies outside \"%s\"; it is not read.\n", thumbnailPath.c_str(),
                             folder.c_str());
        return;
    }
    // Only named here: the playlist's thumbnail thread reads it, so a list of thousands is
    // not decoded on the window's thread.
    item.SetStoredThumbnail(StoredThumbnail::Note(thumbnailPath));
}
