#include "pipeline/PlayListFile.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/LogFile.h"
#include "pipeline/BlankPlayListItem.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/DesktopCapturePlayListItem.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListRead.h"
#include "pipeline/ThumbnailJournal.h"
#include "platform/OwnFolder.h"
#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"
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

// `path` spelled from `folder` ("<folder>/<name>") when it resolves (links followed) to a file
// inside `folder`; empty otherwise.
std::string ResolvedInside(const std::string& path, const std::string& folder) {
    std::error_code error;
    fs::path file = fs::weakly_canonical(fs::path(path), error);
    if (error) return {};
    fs::path base = fs::weakly_canonical(fs::path(folder), error);
    if (error) return {};
    auto [baseEnd, fileIt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (baseEnd != base.end() || fileIt == file.end()) return {};
    fs::path inside(folder);
    for (; fileIt != file.end(); ++fileIt) inside /= *fileIt;
    return inside.string();
}

// Where a list that was moved (a profile copied to another home or user) kept the thumbnail
// whose whole path an earlier version stored: a thumbnail's name in a folder named as the
// list's own is that name in the list's folder. Empty when `path` is no such name.
std::string MovedInto(const std::string& path, const std::string& folder) {
    const fs::path stored(path);
    if (!stored.is_absolute() || !StoredThumbnail::IsThumbnailName(stored.filename().string()) ||
        stored.parent_path().filename() != fs::path(folder).filename())
        return {};
    return folder + "/" + stored.filename().string();
}

bool IsSnapshotList(CPlayList& playList) {
    return playList.GetName() == CImagePlayListItem::kSnapshotPlayListName;
}

// A snapshot's file name: digits and ".png".
bool IsSnapshotName(const std::string& name) {
    const size_t digits = name.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos && name.substr(digits) == ".png";
}

// A custom area a screen can show: X places windows with 16-bit coordinates, so the area's
// edges lie in that range, and it has a width and a height. Nothing beyond it can be
// captured, and the grabber's sums over such edges stay far from overflowing.
bool IsCapturableArea(const RectLTRB& area) {
    auto onScreen = [](int coordinate) { return coordinate >= INT16_MIN && coordinate <= INT16_MAX; };
    return onScreen(area.left) && onScreen(area.top) && onScreen(area.right) && onScreen(area.bottom) &&
           area.left < area.right && area.top < area.bottom;
}

}  // namespace

// ---- Writing ----------------------------------------------------------------------------------

namespace {

std::function<void(const std::string&)>& FileSeam() {
    static std::function<void(const std::string&)> seam;
    return seam;
}

void AfterFile(const std::string& path) {
    if (FileSeam()) FileSeam()(path);
}

// Takes the attributes a save writes, as an element does, into a hash of the list's form:
// cheaper by far than the document, so a list of thousands is hashed as it is read.
class FormHash {
public:
    // Without `playState`, what playing changes (the active item, the playback mode, the
    // items' positions) is left out.
    explicit FormHash(bool playState = true) : playState_(playState) {}
    void SetAttribute(const char* name, const std::string& text) { Take(name, text); }
    void SetAttribute(const char* name, const char* text) { Take(name, text); }
    void SetAttribute(const char* name, int value) { Take(name, std::to_string(value)); }
    void Next() { Add("\n"); }
    // Another hash's value.
    void Take(uint64_t value) { Mix(value); }
    // 0 stands for no form at all.
    uint64_t Value() const { return std::max<uint64_t>(1, value_); }

private:
    void Take(std::string_view name, std::string_view text) {
        if (!playState_ && (name == "ActiveItemIndex" || name == "PlaybackMode" || name == "CurPos")) return;
        Add(name), Add(text);
    }
    // Eight bytes a step, each part's last step holding its length and a byte UTF-8 never
    // holds, so that no part runs into the next. Kept in memory for this run alone: any good
    // mix does.
    void Add(std::string_view text) {
        size_t at = 0;
        for (; at + 8 <= text.size(); at += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            Mix(word);
        }
        uint64_t last = text.size();
        for (; at < text.size(); ++at) last = last << 8 | static_cast<unsigned char>(text[at]);
        Mix(last ^ 0xFF00000000000000ull);
    }
    void Mix(uint64_t word) {
        value_ = (value_ ^ word) * 0x9E3779B97F4A7C15ull;
        value_ ^= value_ >> 29;
    }
    uint64_t value_ = 1469598103934665603ull;
    bool playState_;
};

// One description taken into both forms' hashes, each number printed once.
class FormHashes {
public:
    void SetAttribute(const char* name, const std::string& text) { named.SetAttribute(name, text), unplayed.SetAttribute(name, text); }
    void SetAttribute(const char* name, const char* text) { named.SetAttribute(name, text), unplayed.SetAttribute(name, text); }
    void SetAttribute(const char* name, int value) { SetAttribute(name, std::to_string(value)); }

    FormHash named;
    FormHash unplayed{false};
};

// What a save writes of an item but its thumbnail, into an element or a FormHash.
template <typename Sink>
void DescribeItem(Sink& element, CPlayListItem& item) {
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
    } else if (IsSnapshotList(item.GetPlayList())) {
        // By its name in the snapshot folder, so that the list moves with the user's data.
        const std::string& name = item.GetName();
        const std::string folder = PlayListFile::SnapshotFolder();
        element.SetAttribute("Name", StoredThumbnail::NamesFileIn(name, folder) ? name.substr(folder.size() + 1) : name);
    } else {
        element.SetAttribute("Name", item.GetName());
    }
    element.SetAttribute("Duration", std::to_string(item.GetDuration()));
    element.SetAttribute("CurPos", std::to_string(item.GetPosition()));
}

template <typename Sink>
void DescribeSettings(Sink& root, CPlayList& playList) {
    root.SetAttribute("ActiveItemIndex", playList.GetActiveItemIndex());
    root.SetAttribute("PlaybackMode", TextOf(kModeWords, playList.GetPlaybackMode()));
    root.SetAttribute("LoopEnabled", playList.IsLoopEnabled() ? "1" : "0");
    root.SetAttribute("ShuffleEnabled", playList.IsShuffleEnabled() ? "1" : "0");
    root.SetAttribute("MuteVolume", playList.IsVolumeMuted() ? "1" : "0");
    root.SetAttribute("VolumeLevel", playList.GetVolumeLevel());
}

// How a save takes an item's stored thumbnail into `folder`.
enum class ThumbnailPlan { None, Named, ToWrite };

// `notesFresh`: the stored files were noted just now, and are taken as they were noted.
ThumbnailPlan PlanOf(CPlayListItem& item, const StoredThumbnail& stored, const std::string& folder, bool notesFresh) {
    // A stored file still as recorded holds the item's thumbnail: named as it is, also
    // while the thumbnail thread has not read it back, and never written again.
    const bool holds = notesFresh ? !stored.empty() : stored.IsUnchanged();
    if (holds && StoredThumbnail::NamesFileIn(stored.path(), folder)) return ThumbnailPlan::Named;
    return holds || item.HeldThumbnail() ? ThumbnailPlan::ToWrite : ThumbnailPlan::None;
}

}  // namespace

void PlayListFile::SetFileSeamForTests(std::function<void(const std::string&)> seam) { FileSeam() = std::move(seam); }

bool PlayListFile::Save(CPlayList& playList, const std::string& path, std::string* error, Form* form) {
    CTraceScope trace(0, "CPlayList::Save (%s)", playList.GetName().c_str());
    if (form && form->file.IsUnchangedAt(path) && form->hash != 0 && FormOf(playList, path) == form->hash) {
        g_LogFile.PrintLevel(0, "The playlist \"%s\" holds this list already; it is not written again.\n", path.c_str());
        // The files a save stopped short left (thumbnails written before its list, or no
        // longer named by it) go now: no later save would find them.
        RemoveUnused(playList, ThumbnailFolder(path));
        ThumbnailJournal(ThumbnailFolder(path), path).Finish();
        return true;
    }
    const std::string folder = ThumbnailFolder(path);
    TiXmlDocument document;
    const std::vector<Planned> planned = Build(playList, document, folder);
    const bool anyToWrite =
        std::any_of(planned.begin(), planned.end(), [](const Planned& item) { return item.toWrite; });
    std::string text = PrintCompact(document);
    std::string reason;
    ThumbnailJournal journal(folder, path);
    if (text.size() > kMaxFileBytes) {
        // Load refuses such a file: the stored one stays, to be read whole at the next start.
        reason = "\"" + path + "\" would take " + std::to_string(text.size()) + " bytes, more than the " +
                 std::to_string(kMaxFileBytes) + " a playlist file may hold; the stored file is kept as it was";
    } else {
        std::error_code made;
        fs::create_directory(folder, made);
        // A folder that is a link (anyone who may write where a list is saved can plant one)
        // is not written into nor cleaned: each write and removal below refuses it.
        if (const platform::OwnFolder own(folder); !own.IsOpen() && !own.Missing())
            g_LogFile.PrintLevel(0, "The thumbnails of \"%s\" are neither written nor removed: %s.\n", path.c_str(),
                                 own.Reason().c_str());
        // New thumbnails first, under names no stored list uses for another picture; then the
        // list, renamed into place; then the files it no longer names.
        if (anyToWrite && made)
            reason = "cannot make the folder \"" + folder + "\": " + made.message() +
                     "; the stored list is kept as it was";
        else if (anyToWrite && WriteThumbnails(playList, planned, folder, path, journal, &reason))
            text = PrintCompact(document);
        if (reason.empty() && platform::WriteFileSafely(path, text, &reason)) {
            AfterFile(path);
            if (form) *form = FormAt(playList, path);
            RemoveUnused(planned, folder);
            journal.Finish();
            return true;
        }
    }
    RemoveRecorded(playList, journal, folder);
    g_LogFile.PrintLevel(0, "Couldn't write the playlist \"%s\": %s\n", path.c_str(), reason.c_str());
    if (error) *error = reason;
    return false;
}

PlayListFile::Form PlayListFile::FormAt(CPlayList& playList, const std::string& path, bool notesFresh) {
    const Forms forms = FormsOf(playList, path, notesFresh);
    return Form{StoredThumbnail::Note(path), forms.hash, forms.items};
}

uint64_t PlayListFile::FormOf(CPlayList& playList, const std::string& path, bool notesFresh, bool thumbnails) {
    const Forms forms = FormsOf(playList, path, notesFresh);
    return thumbnails ? forms.hash : forms.items;
}

namespace {

uint64_t SplitMix(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// An item's hash at its row: moved or swapped items change the sum.
uint64_t AtRow(int row, uint64_t hash) { return SplitMix(hash ^ SplitMix(uint64_t(row) + 1)); }

}  // namespace

void PlayListFile::ItemsForms::Add(int row, const ItemForm& item) {
    named += AtRow(row, item.named);
    unplayed += AtRow(row, item.unplayed);
    toWrite += item.toWrite ? 1 : 0;
    ++count;
}

PlayListFile::ItemForm PlayListFile::FormOfItem(CPlayListItem& item, const std::string& folder, bool notesFresh) {
    FormHashes described;
    DescribeItem(described, item);
    ItemForm form;
    form.unplayed = described.unplayed.Value();
    const StoredThumbnail stored = item.GetStoredThumbnail();
    switch (PlanOf(item, stored, folder, notesFresh)) {
    case ThumbnailPlan::Named: described.named.SetAttribute("Thumbnail", StoredName(stored.path(), folder)); break;
    case ThumbnailPlan::ToWrite: form.toWrite = true; break;
    case ThumbnailPlan::None: break;
    }
    form.named = described.named.Value();
    return form;
}

PlayListFile::Forms PlayListFile::WithSettings(CPlayList& playList, const ItemsForms& items) {
    // The items' form leaves out where playing has got to; the named form holds it.
    FormHash named, unplayed(false);
    DescribeSettings(named, playList);
    DescribeSettings(unplayed, playList);
    for (FormHash* form : {&named, &unplayed}) form->Take(uint64_t(items.count));
    named.Take(items.named);
    unplayed.Take(items.unplayed);
    return Forms{items.toWrite > 0 ? 0 : named.Value(), unplayed.Value()};
}

PlayListFile::Forms PlayListFile::FormsOf(CPlayList& playList, const std::string& path, bool notesFresh) {
    const std::string folder = ThumbnailFolder(path);
    ItemsForms items;
    for (int i = 0, count = playList.GetItemCount(); i < count; ++i)
        if (CPlayListItemRef item = playList.GetItem(i)) items.Add(i, FormOfItem(*item, folder, notesFresh));
    return WithSettings(playList, items);
}

std::string PlayListFile::PrintCompact(const TiXmlDocument& document) {
    // One element a line, not indented: a long list's indentation alone would be megabytes.
    TiXmlPrinter printer;
    printer.SetIndent("");
    document.Accept(&printer);
    return printer.Str();
}

std::vector<PlayListFile::Planned> PlayListFile::Build(CPlayList& playList, TiXmlDocument& document,
                                                       const std::string& folder) {
    // The tree is built in place: an insertion copies the whole tree below it, which for a
    // list of thousands cost more than the rest of the save.
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement& root = *document.LinkEndChild(std::make_unique<TiXmlElement>("PlayList").release())->ToElement();
    TiXmlElement& items = *root.LinkEndChild(std::make_unique<TiXmlElement>("PlayListItems").release())->ToElement();
    std::vector<Planned> planned;
    for (int i = 0, count = playList.GetItemCount(); i < count; ++i) {
        CPlayListItemRef item = playList.GetItem(i);
        if (!item) continue;
        TiXmlElement& element =
            *items.LinkEndChild(std::make_unique<TiXmlElement>("PlayListItem").release())->ToElement();
        DescribeItem(element, *item);
        const StoredThumbnail stored = item->GetStoredThumbnail();
        const ThumbnailPlan plan = PlanOf(*item, stored, folder, false);
        if (plan == ThumbnailPlan::Named) element.SetAttribute("Thumbnail", StoredName(stored.path(), folder));
        // Named once written; a name of the same length meanwhile, so that the size is known.
        if (plan == ThumbnailPlan::ToWrite)
            element.SetAttribute("Thumbnail", std::string(StoredThumbnail::WrittenNameLength(), '-'));
        planned.push_back({&element, std::move(item), plan == ThumbnailPlan::ToWrite});
    }
    DescribeSettings(root, playList);
    return planned;
}

bool PlayListFile::WriteThumbnails(CPlayList& playList, const std::vector<Planned>& planned, const std::string& folder,
                                   const std::string& path, ThumbnailJournal& journal, std::string* error) {
    const bool ownFolder = playList.GetStoreFile() == path;
    const StoredThumbnail::BeforeNewFile record = [&](const std::string& file, std::string* reason) {
        return journal.Record(file, reason);
    };
    for (const Planned& one : planned) {
        if (!one.toWrite) continue;
        const StoredThumbnail stored = one.item->GetStoredThumbnail();
        const std::shared_ptr<const CxImage> picture = one.item->HeldThumbnail();
        std::string reason;
        StoredThumbnail written = picture ? StoredThumbnail::Write(*picture, folder, &reason, record)
                                          : StoredThumbnail::CopyInto(stored, folder, &reason, record);
        // A copy whose source changed meanwhile goes without its thumbnail, made again from
        // the item's file. A folder that refuses a file (a full disk) refuses the rest too:
        // the save stops there rather than trying each of thousands.
        if (written.empty() && !picture && !stored.IsUnchanged()) {
            one.element->RemoveAttribute("Thumbnail");
            continue;
        }
        if (written.empty()) {
            *error = reason + "; the stored list is kept as it was";
            return false;
        }
        one.element->SetAttribute("Thumbnail", StoredName(written.path(), folder));
        AfterFile(written.path());
        // A copy saved elsewhere (a list the user saves) leaves the record of the list's own.
        if (ownFolder || !stored.IsUnchanged()) one.item->SetStoredThumbnail(std::move(written));
    }
    return true;
}

void PlayListFile::RemoveUnused(const std::vector<Planned>& planned, const std::string& folder) {
    std::set<std::string> used;
    for (const Planned& one : planned)
        if (const char* thumbnail = one.element->Attribute("Thumbnail")) used.insert(folder + "/" + thumbnail);
    RemoveUnused(used, folder);
}

void PlayListFile::RemoveUnused(CPlayList& playList, const std::string& folder) {
    // The list as stored: each item's stored thumbnail is the one its file names.
    std::set<std::string> used;
    for (int i = 0, count = playList.GetItemCount(); i < count; ++i)
        if (CPlayListItemRef item = playList.GetItem(i)) used.insert(item->GetStoredThumbnail().path());
    RemoveUnused(used, folder);
}

void PlayListFile::RemoveRecorded(CPlayList& playList, ThumbnailJournal& journal, const std::string& folder) {
    // Beside the file a layer keeps its list in, the files its items hold stay: its thread
    // writes them there. Elsewhere an item that took a file removed here reads it no more and
    // has its thumbnail made again.
    std::set<std::string> held;
    if (playList.GetStoreFile() == journal.ListPath())
        for (int i = 0, count = playList.GetItemCount(); i < count; ++i)
            if (CPlayListItemRef item = playList.GetItem(i)) held.insert(item->GetStoredThumbnail().path());
    const int removed = journal.RemoveRecorded(held, AfterFile);
    if (removed > 0)
        g_LogFile.PrintLevel(0, "Removed %d thumbnails that saves which did not end wrote into \"%s\".\n", removed,
                             folder.c_str());
}

void PlayListFile::RemoveUnused(const std::set<std::string>& used, const std::string& folder) {
    const int removed = StoredThumbnail::RemoveUnused(folder, used, AfterFile);
    if (removed > 0)
        g_LogFile.PrintLevel(1, "Removed %d thumbnails no item uses from \"%s\".\n", removed, folder.c_str());
}

// ---- Reading ----------------------------------------------------------------------------------

bool PlayListFile::Load(CPlayList& playList, const std::string& path, int* skipped) {
    PlayListRead read(path);
    return Load(playList, read, skipped);
}

bool PlayListFile::Load(CPlayList& playList, PlayListRead& read, int* skipped, Form* form) {
    CTraceScope trace(0, "CPlayList::Load (%s)", playList.GetName().c_str());
    if (read.Missing()) return false;  // nothing stored yet
    if (!read.Root()) {
        // Every refusal of a file that is there says why: the caller keeps such a file as it is.
        if (!read.CheckLine().empty()) g_LogFile.PrintLevel(0, "%s", read.CheckLine().c_str());
        g_LogFile.PrintLevel(0, "The playlist \"%s\" is not read: %s.\n", read.Path().c_str(), read.Refusal().c_str());
        return false;
    }
    // A long list read for another list holds no elements to make this one's items from.
    if (!read.HoldsItemsFor(playList)) {
        PlayListRead again(read.Path());
        return Load(playList, again, skipped, form);
    }
    LoadDocument(playList, read, skipped, form);
    return true;
}

bool PlayListFile::LoadFromText(CPlayList& playList, const std::string& path, const std::string& text, int* skipped) {
    PlayListRead read(path, text);
    if (!read.Root()) {
        if (!read.CheckLine().empty()) g_LogFile.PrintLevel(0, "%s", read.CheckLine().c_str());
        return false;
    }
    LoadDocument(playList, read, skipped);
    return true;
}

void PlayListFile::LoadDocument(CPlayList& playList, PlayListRead& read, int* skipped, Form* form) {
    std::unique_ptr<PlayListMadeItems> made = read.TakeMadeItems(playList);
    if (!made) made = MakeItems(playList, read.Path(), read.Items());
    LoadMade(playList, read.Path(), *read.Root(), *made, skipped);
    read.Release();
    if (!form) return;
    // The items were hashed as they were made; the settings may have opened the active one.
    const int active = playList.GetActiveItemIndex();
    const CPlayListItemRef activeItem = playList.GetItem(active);
    ItemsForms items;
    for (int row = 0; row < int(made->itemForms.size()); ++row)
        items.Add(row, row == active && activeItem
                           ? FormOfItem(*activeItem, ThumbnailFolder(read.Path()), /*notesFresh=*/true)
                           : made->itemForms[size_t(row)]);
    Forms forms = WithSettings(playList, items);
    // A file naming thumbnails otherwise than a save does is not in the list's form: the next
    // save names them anew, so that the list moves with its folder from then on.
    const bool namedOtherwise = made->counts.thumbnailsNamedOtherwise > 0 || made->counts.snapshotsNamedOtherwise > 0;
    if (namedOtherwise && forms.hash != 0) forms.hash = std::max<uint64_t>(1, ~forms.hash);
    *form = Form{StoredThumbnail::Note(read.Path()), forms.hash, forms.items};
}

namespace {

// An item element's attributes that a read looks at, taken in one pass over the element's:
// each of an item's dozen lookups then compares a name or two held here, where TinyXML's
// would walk the element's attributes again. TinyXML refuses an element naming one twice.
class ItemAttributes {
public:
    explicit ItemAttributes(const TiXmlElement& element) {
        for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next())
            if (const int at = IndexOf(attribute->Name()); at >= 0) values_[at] = attribute->Value();
    }
    // As TiXmlElement::Attribute, for the names above.
    const char* Attribute(const char* name) const {
        const int at = IndexOf(name);
        return at >= 0 ? values_[at] : nullptr;
    }

private:
    static constexpr const char* kNames[] = {"Type",  "Name", "Duration", "CurPos", "Thumbnail", "CaptureMode",
                                             "UpdateInterval", "Left", "Top", "Right", "Bottom", "Red", "Green",
                                             "Blue"};
    static int IndexOf(const char* name) {
        for (int at = 0; at < int(std::size(kNames)); ++at)
            if (kNames[at][0] == name[0] && std::strcmp(kNames[at], name) == 0) return at;
        return -1;
    }
    const char* values_[std::size(kNames)] = {};
};

}  // namespace

std::unique_ptr<PlayListMadeItems> PlayListFile::MakeItems(CPlayList& playList, const std::string& path,
                                                           std::span<const TiXmlElement* const> items,
                                                           int firstOrdinal) {
    auto made = std::make_unique<PlayListMadeItems>();
    made->list = &playList;
    const std::string folder = ThumbnailFolder(path);
    int ordinal = firstOrdinal;
    made->items.reserve(items.size());
    made->itemForms.reserve(items.size());
    for (const TiXmlElement* each : items) {
        const ItemAttributes element(*each);
        ++ordinal;
        std::string why;
        if (CPlayListItemRef item = LoadItem(playList, element, folder, made->counts, why)) {
            made->itemForms.push_back(FormOfItem(*item, folder, /*notesFresh=*/true));
            made->items.push_back(std::move(item));
            continue;
        }
        if (++made->left > kMostSkipsNamed) continue;
        const char* name = element.Attribute("Name");
        const bool showName = name && std::strlen(name) <= 256 && platform::IsValidUtf8(name);
        made->leftOutLines.push_back("Item " + std::to_string(ordinal) + (showName ? " (\"" : "") +
                                     (showName ? name : "") + (showName ? "\")" : "") + " of the playlist \"" + path +
                                     "\" is left out: " + why + ".\n");
    }
    return made;
}

std::unique_ptr<PlayListMadeItems> PlayListFile::Joined(std::vector<std::unique_ptr<PlayListMadeItems>> parts) {
    std::unique_ptr<PlayListMadeItems> whole = std::move(parts.front());
    for (size_t at = 1; at < parts.size(); ++at) {
        PlayListMadeItems& part = *parts[at];
        whole->items.insert(whole->items.end(), std::make_move_iterator(part.items.begin()),
                            std::make_move_iterator(part.items.end()));
        whole->itemForms.insert(whole->itemForms.end(), part.itemForms.begin(), part.itemForms.end());
        whole->left += part.left;
        for (std::string& line : part.leftOutLines)
            if (whole->leftOutLines.size() < size_t(kMostSkipsNamed)) whole->leftOutLines.push_back(std::move(line));
        whole->counts += part.counts;
    }
    return whole;
}

void PlayListFile::LoadMade(CPlayList& playList, const std::string& path, const TiXmlElement& root,
                            PlayListMadeItems& made, int* skipped) {
    playList.DeleteAllItems();
    for (const std::string& line : made.leftOutLines) g_LogFile.PrintLevel(0, "%s", line.c_str());
    playList.AppendItems(std::move(made.items));
    const int count = playList.GetItemCount();
    g_LogFile.PrintLevel(0, "Read %d %s.\n", count, count == 1 ? "item" : "items");
    const int left = made.left;
    const Counts& counts = made.counts;
    if (left > 0)
        g_LogFile.PrintLevel(0, "%d %s of the playlist \"%s\" could not be read and %s left out.\n", left,
                             left == 1 ? "item" : "items", path.c_str(), left == 1 ? "is" : "are");
    if (counts.longDurations > 0)
        g_LogFile.PrintLevel(0, "%d of the items lasted longer than 99:59:59; each is held at 99:59:59.\n",
                             counts.longDurations);
    if (counts.negativeDurations > 0)
        g_LogFile.PrintLevel(0, "%d of the items had a negative duration; each is held at -1, without limit.\n",
                             counts.negativeDurations);
    if (counts.positions > 0)
        g_LogFile.PrintLevel(0, "%d of the items had a position outside 0 .. 99:59:59; each is held at the nearest.\n",
                             counts.positions);
    if (counts.intervals > 0)
        g_LogFile.PrintLevel(0, "%d of the desktop items had an update interval outside %d .. %d ms; each is held at "
                                "the nearest.\n",
                             counts.intervals, CDesktopCapturePlayListItem::kShortestUpdateInterval,
                             CDesktopCapturePlayListItem::kLongestUpdateInterval);
    if (counts.uncapturableAreas > 0)
        g_LogFile.PrintLevel(0, "%d of the desktop items had a custom area no screen could show; each keeps the "
                                "default.\n",
                             counts.uncapturableAreas);
    const std::string folder = ThumbnailFolder(path);
    if (counts.movedThumbnails > 0)
        g_LogFile.PrintLevel(0, "%d thumbnails of the playlist \"%s\" were named where the list lay before it was "
                                "moved; each is read from \"%s\".\n",
                             counts.movedThumbnails, path.c_str(), folder.c_str());
    if (counts.movedSnapshots > 0)
        g_LogFile.PrintLevel(0, "%d snapshots of the playlist \"%s\" were named where they lay before the data "
                                "folder was moved; each is read from \"%s\".\n",
                             counts.movedSnapshots, path.c_str(), SnapshotFolder().c_str());
    if (counts.outsideThumbnails > 0)
        g_LogFile.PrintLevel(0, "%d thumbnails of the playlist \"%s\" lie outside \"%s\"; they are not read, and "
                                "are made again from their items.\n",
                             counts.outsideThumbnails, path.c_str(), folder.c_str());
    ApplyRootSettings(playList, root);
    if (skipped) *skipped = left;
}

template <typename Element>
void PlayListFile::ApplyRootSettings(CPlayList& playList, const Element& root) {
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

namespace {

// `value` held to low .. high, counted in `held` when it was outside.
template <typename T>
T HeldTo(T value, T low, T high, int& held) {
    if (value >= low && value <= high) return value;
    ++held;
    return value < low ? low : high;
}

}  // namespace

template <typename Element>
CPlayListItemRef PlayListFile::LoadItem(CPlayList& playList, const Element& element, const std::string& folder,
                                        Counts& counts, std::string& why) {
    const char* type = element.Attribute("Type");
    const char* name = element.Attribute("Name");
    const char* durationText = element.Attribute("Duration");
    if (!type || !name || !durationText) {
        why = std::string("it has no ") + (!type ? "Type" : !name ? "Name" : "Duration");
        return {};
    }
    const int kind = ValueOf(kTypeWords, type, -1);
    if (kind < 0) {
        why = "its Type is none this version knows";
        return {};
    }
    const bool named = kind == CPlayListItem::kCamera || kind == CPlayListItem::kMovie || kind == CPlayListItem::kImage;
    if (named && !platform::IsValidUtf8(name)) {
        why = "its name is not UTF-8";
        return {};
    }
    int64_t duration = ParseInt64(durationText);
    // -1 is without limit; the item is kept, its duration shown whole.
    if (duration > CPlayListItem::kLongestStoredDuration) {
        duration = CPlayListItem::kLongestStoredDuration;
        ++counts.longDurations;
    } else if (duration < -1) {
        duration = -1;
        ++counts.negativeDurations;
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
        item = CPlayListItemRef::Make<CImagePlayListItem>(
            playList, IsSnapshotList(playList) ? SnapshotPath(name, SnapshotFolder(), counts) : std::string(name),
            duration);
        break;
    case CPlayListItem::kDesktopCapture: {
        const int mode = ValueOf(kCaptureModeWords, element.Attribute("CaptureMode"),
                                 CDesktopCapturePlayListItem::kAreaAroundCursor);
        item = CPlayListItemRef::Make<CDesktopCapturePlayListItem>(playList, mode, duration);
        auto* desktop = item.As<CDesktopCapturePlayListItem>();
        if (const char* interval = element.Attribute("UpdateInterval"))
            desktop->SetUpdateInterval(HeldTo(ParseInt(interval), CDesktopCapturePlayListItem::kShortestUpdateInterval,
                                              CDesktopCapturePlayListItem::kLongestUpdateInterval, counts.intervals));
        const char* edges[] = {element.Attribute("Left"), element.Attribute("Top"), element.Attribute("Right"),
                               element.Attribute("Bottom")};
        if (mode == CDesktopCapturePlayListItem::kCustomArea && edges[0] && edges[1] && edges[2] && edges[3]) {
            const RectLTRB area{ParseInt(edges[0]), ParseInt(edges[1]), ParseInt(edges[2]), ParseInt(edges[3])};
            if (IsCapturableArea(area))
                desktop->SetCaptureRect(area);
            else
                ++counts.uncapturableAreas;
        }
        break;
    }
    default: {
        const char* red = element.Attribute("Red");
        const char* green = element.Attribute("Green");
        const char* blue = element.Attribute("Blue");
        uint32_t colour = 0;
        if (red && green && blue)
            colour = (ParseInt(red) & 0xFF) | (ParseInt(green) & 0xFF) << 8 | (ParseInt(blue) & 0xFF) << 16;
        item = CPlayListItemRef::Make<CBlankPlayListItem>(playList, colour, duration);
        break;
    }
    }
    if (const char* position = element.Attribute("CurPos"))
        item->SetPosition(
            HeldTo<int64_t>(ParseInt64(position), 0, CPlayListItem::kLongestStoredDuration, counts.positions));
    if (const char* thumbnail = element.Attribute("Thumbnail")) LoadThumbnail(*item, thumbnail, folder, counts);
    return item;
}

PlayListFile::Counts& PlayListFile::Counts::operator+=(const Counts& other) {
    longDurations += other.longDurations;
    negativeDurations += other.negativeDurations;
    positions += other.positions;
    intervals += other.intervals;
    uncapturableAreas += other.uncapturableAreas;
    outsideThumbnails += other.outsideThumbnails;
    movedThumbnails += other.movedThumbnails;
    thumbnailsNamedOtherwise += other.thumbnailsNamedOtherwise;
    snapshotsNamedOtherwise += other.snapshotsNamedOtherwise;
    movedSnapshots += other.movedSnapshots;
    return *this;
}

std::string PlayListFile::SnapshotFolder() { return platform::DataFolder() + "/Pelzora/Snapshots"; }

std::string PlayListFile::SnapshotPath(const std::string& stored, const std::string& folder, Counts& counts) {
    if (platform::IsPlainFileName(stored)) return folder + "/" + stored;
    const fs::path whole(stored);
    if (!whole.is_absolute()) return stored;
    // A whole path into the folder is named by its name in the folder from the next save on.
    if (StoredThumbnail::NamesFileIn(stored, folder)) {
        ++counts.snapshotsNamedOtherwise;
        return stored;
    }
    // Where the list lay before it was moved (another home, another user): a snapshot in a
    // folder named as the snapshot folder is the one of that name in the snapshot folder.
    const fs::path home(folder);
    if (!IsSnapshotName(whole.filename().string()) || whole.parent_path().filename() != home.filename() ||
        whole.parent_path().parent_path().filename() != home.parent_path().filename())
        return stored;
    ++counts.movedSnapshots;
    ++counts.snapshotsNamedOtherwise;
    return folder + "/" + whole.filename().string();
}

std::string PlayListFile::StoredName(const std::string& thumbnail, const std::string& folder) {
    return StoredThumbnail::NamesFileIn(thumbnail, folder) ? thumbnail.substr(folder.size() + 1) : thumbnail;
}

void PlayListFile::LoadThumbnail(CPlayListItem& item, const std::string& stored, const std::string& folder,
                                 Counts& counts) {
    if (!platform::IsValidUtf8(stored)) {
        ++counts.outsideThumbnails;
        return;
    }
    // A name is of a file in the folder, taken as it is (Note refuses a link); any other
    // spelling is resolved first, which a list of thousands could not afford for each.
    const bool whole = !stored.empty() && stored.front() == '/';
    std::string path = whole ? stored : folder + "/" + stored;
    if (!StoredThumbnail::NamesFileIn(path, folder)) path = ResolvedInside(path, folder);
    if (path.empty() && whole && !(path = MovedInto(stored, folder)).empty()) ++counts.movedThumbnails;
    if (path.empty()) {
        ++counts.outsideThumbnails;
        return;
    }
    if (StoredName(path, folder) != stored) ++counts.thumbnailsNamedOtherwise;
    // Only named here: the playlist's thumbnail thread looks at the file once the list is read
    // (a file named where a moved list lay and not in its folder is made again then) and reads
    // it when its row is shown, so a list of thousands is neither looked at nor decoded on the
    // window's thread, nor held in memory whole.
    item.SetStoredThumbnail(StoredThumbnail::Named(std::move(path)));
}
