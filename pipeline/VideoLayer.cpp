#include "pipeline/VideoLayer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <opencv2/imgproc.hpp>
#include <strings.h>

#include "app/CoverScale.h"
#include "app/LogFile.h"
#include "app/SaveFailures.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListRead.h"
#include "pipeline/VideoProcessor.h"

namespace {

// Why `path` could not be written: `reason`, or that its folder could not be made (folderFault).
std::string SaveFault(const std::string& path, const std::string& reason, const std::string& folderFault) {
    return folderFault.empty() ? reason : "cannot write " + path + ": " + folderFault;
}

constexpr const char* kPlayListNames[CVideoLayer::kPlayListCount] = {
    "PlaylistCamera", "PlaylistDesktopCapture", "PlaylistBlank", "PlaylistMovies",
    "PlaylistImages", "PlaylistSnapshots", "Playlist"};

// The playlists kept in files; the others hold one item rebuilt from the source fields.
constexpr int kFirstFiledPlayList = VideoSourceDesc::kMovies;

bool IsSourceType(int type) { return type >= 0 && type < CVideoLayer::kPlayListCount; }

void WriteRect(CXmlProfile& profile, const char* key, const RectLTRB& rect) {
    const int32_t edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
    profile.SetBinary(CVideoLayer::kSection, key, edges, sizeof(edges));
}

// The stored values are held to what the program itself gives them: a file anybody may have
// edited must not carry the layer's arithmetic (edges minus edges, edges plus a frame's side)
// past int's range. Edges lie within a frame or a screen, far inside this bound.
constexpr int kMaxEdge = 1 << 16;
// The desktop pane's slider ends, in milliseconds between two pictures.
constexpr int kFastestDesktopUpdate = 20;
constexpr int kSlowestDesktopUpdate = 1000;

int HeldToRange(const std::string& layer, const char* key, int value, int lowest, int highest) {
    const int held = std::clamp(value, lowest, highest);
    if (held != value)
        g_LogFile.PrintLevel(0, "Layer %s: the stored %s %d lies outside %d..%d; %d is taken.\n", layer.c_str(), key,
                             value, lowest, highest, held);
    return held;
}

bool ReadRect(CXmlProfile& profile, const std::string& layer, const char* key, RectLTRB& rect) {
    int32_t edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
    if (!profile.GetBinary(CVideoLayer::kSection, key, edges, sizeof(edges))) return false;
    for (int32_t& edge : edges) edge = HeldToRange(layer, key, edge, -kMaxEdge, kMaxEdge);
    rect = {edges[0], edges[1], edges[2], edges[3]};
    return true;
}

std::string ItemCount(int count) { return std::to_string(count) + (count == 1 ? " item" : " items"); }

bool IsBlack(const Frame& picture) {
    const uint8_t* bytes = picture.data();
    return std::all_of(bytes, bytes + picture.byteSize(), [](uint8_t byte) { return byte == 0; });
}

// A new picture of the size holding the old one as its source will draw it there: a movie or
// an image of `fitted`'s proportions between bars again, a camera's picture cut around its
// centre to the new shape (never stretched: until the source's next picture comes, a client
// of another shape sees the same scene as it will then), or black (a black one has nothing to
// scale, as in every layer when the program starts).
void RescalePicture(Frame& picture, int width, int height, OutputSize fitted) {
    Frame resized(width, height);
    if (!picture.empty() && !IsBlack(picture))
        FitKeptPictureAgain(picture.mat(), fitted.width, fitted.height, resized.mat());
    picture = std::move(resized);
}

}  // namespace

CVideoLayer::CVideoLayer(CVideoProcessor& processor, const std::string& name)
    : CLayerEffectStack(listLock_, processor), processor_(processor), name_(name) {
    CTraceScope trace(0, "CVideoLayer::CVideoLayer (%s)", name.c_str());
    for (int type = 0; type < kPlayListCount; ++type)
        playlists_[type] = processor.Host().CreatePlayList(*this, type, kPlayListNames[type]);
    profile_.Open(FolderPath() + "/Profile.xml", 1);
}

CVideoLayer::~CVideoLayer() { CTraceScope trace(0, "CVideoLayer::~CVideoLayer (%s)", name_.c_str()); }

void CVideoLayer::Destroy() {
    CTraceScope trace(0, "CVideoLayer::Destroy (%s)", name_.c_str());
    for (auto& playlist : playlists_)
        if (playlist) playlist->Destroy();
}

int CVideoLayer::GetIndex() { return processor_.GetLayerIndex(this); }

CVideoLayer::SourceFields& CVideoLayer::Fields(const Lock&) { return fields_; }

RectLTRB CVideoLayer::GetPosition() {
    Lock held(listLock_);
    return Fields(held).position;
}

int CVideoLayer::GetSourceType() {
    Lock held(listLock_);
    return Fields(held).sourceType;
}

RectLTRB CVideoLayer::FitIntoFrame(RectLTRB r) {
    const OutputSize frame = processor_.GetFrameSize();
    if (r.width() <= 0) r.right = r.left + 1;
    if (r.height() <= 0) r.bottom = r.top + 1;
    if (r.width() > frame.width) r.right = r.left + frame.width;
    if (r.height() > frame.height) r.bottom = r.top + frame.height;
    const int width = r.width(), height = r.height();
    if (r.left < 0) r.left = 0, r.right = width;
    if (r.right >= frame.width) r.left = frame.width - width, r.right = frame.width;
    if (r.top < 0) r.top = 0, r.bottom = height;
    if (r.bottom >= frame.height) r.top = frame.height - height, r.bottom = frame.height;
    return r;
}

RectLTRB CVideoLayer::SetPosition(const RectLTRB& rect) {
    RectLTRB stored;
    {
        Lock held(listLock_);
        stored = FitIntoFrame(rect);
        Fields(held).position = stored;
    }
    // The pictures change size only with the pump suspended or on a layer without a source;
    // the picture lock still keeps a composition from ever seeing them half replaced.
    ResizePictures(stored.width(), stored.height());
    desktopGrabber_.SetOutputSize(stored.width(), stored.height());
    CLayerEffectStack::SetFrameSize(stored.width(), stored.height());
    return stored;
}

void CVideoLayer::ResizePictures(int width, int height) {
    std::lock_guard held(pictureLock_);
    if (pictures_.layer.width() == width && pictures_.layer.height() == height) return;
    LeaveDesktop();  // the grabber's picture goes black at its new size; the layer's is scaled
    // A picture left in the output is not the layer's to scale: the layer starts black.
    if (pictures_.shown == Shown::kOutput) {
        pictures_.shown = Shown::kWorkPicture;
        pictures_.work.resize(0, 0);
        pictures_.input.clear();
    }
    // The layer's own picture is rewritten from the work picture before it is next shown;
    // it keeps its content only while it is the one shown.
    const OutputSize fitted = pictures_.fitted;
    if (pictures_.shown == Shown::kLayerPicture) RescalePicture(pictures_.layer, width, height, fitted);
    else pictures_.layer.resize(width, height);
    RescalePicture(pictures_.work, width, height, fitted);
}

int CVideoLayer::GetVideoSource(VideoSourceDesc& desc) { return GetVideoSourceByType(GetSourceType(), desc); }

int CVideoLayer::GetVideoSourceByType(int type, VideoSourceDesc& desc) {
    if (!IsSourceType(type)) return 0;
    Lock held(listLock_);
    const SourceFields& fields = Fields(held);
    desc.type = type;
    if (type == VideoSourceDesc::kCamera) {
        desc.name = fields.cameraName;
    } else if (type == VideoSourceDesc::kDesktop) {
        desc.captureMode = fields.captureMode;
        desc.refreshInterval = fields.refreshInterval;
        desc.captureArea = fields.captureArea;
    } else if (type == VideoSourceDesc::kBlank) {
        desc.blankColor = fields.blankColor;
    }
    return 1;
}

int CVideoLayer::SetVideoSource(const VideoSourceDesc& desc) {
    CTraceScope trace(0, "CVideoLayer::SetVideoSource (%s)", name_.c_str());
    if (!processor_.IsInitialized()) return 0;
    g_LogFile.PrintLevel(0, "Changing source to type=%d, name=%s\n", desc.type, desc.name.c_str());
    if (desc.type != VideoSourceDesc::kNone && !IsSourceType(desc.type)) {
        // A damaged setting: a layer of no known type would be composed from no playlist.
        g_LogFile.PrintLevel(0, "Unknown source type %d; the source stays as it was.\n", desc.type);
        return 0;
    }
    ILayerPlaylist* previous = GetActivePlayList();
    ILayerPlaylist* next = GetPlayList(desc.type);
    if (previous != next) {
        if (previous) previous->ActivatePlayList(0);
        if (next) next->ActivatePlayList(1);
    }
    int status = 1;
    const bool liveItem = desc.type == VideoSourceDesc::kCamera || desc.type == VideoSourceDesc::kDesktop ||
                          desc.type == VideoSourceDesc::kBlank;
    if (liveItem) {
        status = StartSourceItem(desc, next);
    } else {
        Lock held(listLock_);
        Fields(held).sourceType = desc.type;
    }
    g_LogFile.PrintLevel(0, "SetVideoSource completed with bStatus = %d.\n", status);
    return status;
}

int CVideoLayer::StartSourceItem(const VideoSourceDesc& desc, ILayerPlaylist* playlist) {
    if (desc.type == VideoSourceDesc::kCamera) {
        Lock held(listLock_);
        const SourceFields& fields = Fields(held);
        if (fields.sourceType == VideoSourceDesc::kCamera && strcasecmp(fields.cameraName.c_str(), desc.name.c_str()) == 0)
            return 1;
    }
    if (!playlist) return 0;
    playlist->DeleteAllItems();
    if (!playlist->StartSourceItem(desc)) {
        playlist->DeleteAllItems();
        return 0;
    }
    playlist->SetPlaybackMode(PlaybackMode::kPlaying);
    StoreSource(desc);
    return 1;
}

void CVideoLayer::StoreSource(const VideoSourceDesc& desc) {
    Lock held(listLock_);
    SourceFields& fields = Fields(held);
    fields.sourceType = desc.type;
    if (desc.type == VideoSourceDesc::kCamera) fields.cameraName = desc.name;
    if (desc.type == VideoSourceDesc::kDesktop) {
        fields.captureMode = desc.captureMode;
        fields.refreshInterval = desc.refreshInterval;
        fields.captureArea = desc.captureArea;
    }
    if (desc.type == VideoSourceDesc::kBlank) fields.blankColor = desc.blankColor;
}

ILayerPlaylist* CVideoLayer::GetPlayList(int type) {
    if (!IsSourceType(type)) return nullptr;
    return playlists_[type].get();
}

ILayerPlaylist* CVideoLayer::GetActivePlayList() { return GetPlayList(GetSourceType()); }

int CVideoLayer::GetDesktopCaptureRect(RectLTRB& area) {
    Lock held(listLock_);
    if (Fields(held).sourceType != VideoSourceDesc::kDesktop) return 0;
    area = Fields(held).captureArea;
    return 1;
}

int CVideoLayer::SetDesktopCaptureRect(const RectLTRB& area) {
    {
        Lock held(listLock_);
        if (Fields(held).sourceType != VideoSourceDesc::kDesktop) return 0;
        Fields(held).captureArea = area;
    }
    ILayerPlaylist* playlist = GetActivePlayList();
    return playlist ? playlist->SetDesktopCaptureRect(area) : 0;
}

int CVideoLayer::GetDesktopUpdateInterval(int& milliseconds) {
    Lock held(listLock_);
    milliseconds = Fields(held).refreshInterval;
    return 1;
}

int CVideoLayer::SetDesktopUpdateInterval(int milliseconds) {
    {
        Lock held(listLock_);
        Fields(held).refreshInterval = milliseconds;
        if (Fields(held).sourceType != VideoSourceDesc::kDesktop) return 1;
    }
    ILayerPlaylist* playlist = GetActivePlayList();
    return playlist ? playlist->SetDesktopUpdateInterval(milliseconds) : 0;
}

void CVideoLayer::LockImages(Frame** work, Frame** layer) {
    pictureLock_.lock();
    *work = pictures_.work.empty() ? nullptr : &pictures_.work;
    *layer = pictures_.layer.empty()                       ? nullptr
             : pictures_.shown == Shown::kLayerPicture ? &pictures_.layer
                                                       : &pictures_.work;
}

Frame* CVideoLayer::ShowPicture(Shown shown) {
    std::lock_guard held(pictureLock_);
    pictures_.shown = shown;
    return &pictures_.layer;
}

bool CVideoLayer::ShowsOutput() {
    std::lock_guard held(pictureLock_);
    return pictures_.shown == Shown::kOutput;
}

void CVideoLayer::TakeBackFromOutput(const FrameView& output) {
    std::lock_guard held(pictureLock_);
    if (pictures_.shown != Shown::kOutput) return;
    Frame& work = pictures_.work;
    if (work.width() == output.width() && work.height() == output.height() && work.byteSize() == output.byteSize())
        std::memcpy(work.data(), output.data(), work.byteSize());
    pictures_.shown = Shown::kWorkPicture;
}

void CVideoLayer::NoteFittedPicture(OutputSize proportions) {
    std::lock_guard held(pictureLock_);
    pictures_.fitted = proportions;
}

OutputSize CVideoLayer::FittedPicture() {
    std::lock_guard held(pictureLock_);
    return pictures_.fitted;
}

void CVideoLayer::NoteShownInput(std::string key) {
    std::lock_guard held(pictureLock_);
    pictures_.input = std::move(key);
}

bool CVideoLayer::ShowsInput(const std::string& key) {
    std::lock_guard held(pictureLock_);
    return pictures_.input == key;
}

void CVideoLayer::LeaveDesktop() {
    std::lock_guard held(pictureLock_);
    if (pictures_.shown != Shown::kDesktop) return;
    DesktopIntoWork();
    pictures_.shown = Shown::kWorkPicture;
}

void CVideoLayer::DesktopIntoWork() {
    std::lock_guard held(pictureLock_);
    Frame& work = pictures_.work;
    desktopGrabber_.CopyArea({work.width(), work.height()}, {0, 0, work.width(), work.height()}, work.data(),
                             work.stride());
}

bool CVideoLayer::CopyDesktopArea(const RectLTRB& area, uint8_t* target, int stride) {
    std::lock_guard held(pictureLock_);
    const Frame& work = pictures_.work;
    return pictures_.shown == Shown::kDesktop &&
           desktopGrabber_.CopyArea({work.width(), work.height()}, area, target, stride);
}

void CVideoLayer::UnlockImages() { pictureLock_.unlock(); }

void CVideoLayer::RenderDesktopOrBlank(const PlayListItemInfo& item) {
    std::lock_guard held(pictureLock_);
    Frame& work = pictures_.work;
    if (work.empty()) return;
    if (item.kind == PlayListItemKind::kDesktop) {
        desktopGrabber_.Refresh();
    } else if (item.kind == PlayListItemKind::kBlank) {
        const uint32_t color = item.blankColor;
        work.fill(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
    }
}

std::string CVideoLayer::FolderPath() const { return processor_.Host().GetSettingsFolder() + "/" + name_; }

std::string CVideoLayer::PlayListPath(int type) const {
    return FolderPath() + "/" + kPlayListNames[type] + ".pst";
}

void CVideoLayer::SavePlayList(int type, SaveFailures& failures, const std::string& folderFault) {
    ILayerPlaylist* playlist = playlists_[type].get();
    if (!playlist) return;
    const std::string path = PlayListPath(type);
    // The end's save: the thumbnail thread writes nothing beside the list after it, so the
    // list and the thumbnail files there are one set.
    CPlayList* list = playlist->GetPlayList();
    if (list) list->StopThumbnails();
    KeptFile& kept = keptFiles_[type];
    // A list read in part that the user emptied: there is nothing the file holds that the
    // user still wants, and keeping it would bring every item back at the next start.
    const bool emptied = kept.kept && kept.itemsShown > 0 && list && list->GetItemCount() == 0;
    if (emptied)
        g_LogFile.PrintLevel(0, "The playlist \"%s\", read in part at the start (%s left out), was emptied; the empty "
                             "list is saved over it.\n", path.c_str(), ItemCount(kept.itemsLeftOut).c_str());
    if (kept.kept && !emptied) {
        g_LogFile.PrintLevel(0, "The playlist \"%s\" was not read at the start; it is kept as it was.\n", path.c_str());
        // A change made meanwhile has no file to go to: that is a failed save. A list that
        // still is what was read of the file (empty when nothing was) loses nothing.
        if (list && list->GetItemCount() > 0 && !list->IsStoredAt(path))
            failures.Add(path, "\"" + path + "\" was not read at the start and is kept as it was; this run's " +
                                   std::to_string(list->GetItemCount()) + " items are not saved over it");
        return;
    }
    if (std::string reason; !playlist->Save(path, &reason)) {
        failures.Add(path, SaveFault(path, reason, folderFault));
        return;
    }
    kept = {};  // the file holds the user's list now
}

VideoSourceDesc CVideoLayer::ReadSourceDesc() {
    VideoSourceDesc desc;
    desc.type = profile_.GetInt(kSection, "VideoSrcType", VideoSourceDesc::kNone);
    desc.name = profile_.GetFittingString(kSection, "VideoSrcName", 1024);
    desc.captureMode = HeldToRange(name_, "DesktopCaptureMode",
                                   profile_.GetInt(kSection, "DesktopCaptureMode", VideoSourceDesc::kAroundCursor),
                                   VideoSourceDesc::kEntireDesktop, VideoSourceDesc::kCustomArea);
    desc.captureArea = RectLTRB{0, 0, 320, 240};
    ReadRect(profile_, name_, "CaptureRect", desc.captureArea);
    const int interval = profile_.GetInt(kSection, "DesktopUpdateInterval", 40);
    desc.refreshInterval =
        HeldToRange(name_, "DesktopUpdateInterval", interval, kFastestDesktopUpdate, kSlowestDesktopUpdate);
    // 0x00BBGGRR: a colour of 24 bits.
    const int colour = profile_.GetInt(kSection, "ColorBlank", 0);
    desc.blankColor = uint32_t(HeldToRange(name_, "ColorBlank", colour, 0, 0xFFFFFF));
    return desc;
}

int CVideoLayer::LoadPersistentSettings() {
    CTraceScope trace(0, "CVideoLayer::LoadPersistentSettings (%s)", name_.c_str());
    unreadPlayLists_.clear();
    // All the lists' files are read and parsed at once, each on its own thread, which makes
    // its list's items too; they are put in the lists here in order as each is done.
    for (int type = kFirstFiledPlayList; type < kPlayListCount; ++type) {
        CPlayList* list = playlists_[type] ? playlists_[type]->GetPlayList() : nullptr;
        if (list) list->SetStoreFile(PlayListPath(type));
        reads_[type] = playlists_[type] ? std::make_unique<PlayListRead>(PlayListPath(type), list) : nullptr;
    }
    for (int type = kFirstFiledPlayList; type < kPlayListCount; ++type) {
        if (!playlists_[type]) continue;
        const std::string path = PlayListPath(type);
        std::error_code error;
        CPlayList* list = playlists_[type]->GetPlayList();
        const bool read = playlists_[type]->Load(*reads_[type]);
        const int skipped = read && list ? list->ItemsSkippedByLoad() : 0;
        KeptFile& kept = keptFiles_[type];
        kept.kept = (!read && std::filesystem::exists(std::filesystem::symlink_status(path, error))) || skipped > 0;
        kept.itemsShown = kept.kept && list ? list->GetItemCount() : 0;
        kept.itemsLeftOut = skipped;
        if (!kept.kept) continue;
        if (skipped > 0) {
            const std::string items = ItemCount(skipped);
            g_LogFile.PrintLevel(0, "The stored playlist %s was read in part (%s left out); it is kept as it was.\n",
                                 path.c_str(), items.c_str());
            unreadPlayLists_.push_back(path + " (" + items + " could not be read)");
            continue;
        }
        g_LogFile.PrintLevel(0, "The stored playlist %s could not be read; it is kept as it was.\n", path.c_str());
        unreadPlayLists_.push_back(path);
    }
    RectLTRB position;
    if (!ReadRect(profile_, name_, "Position", position)) {
        // Settings without this layer's position (lost, or never written): the whole frame.
        const OutputSize frame = processor_.GetFrameSize();
        position = {0, 0, frame.width, frame.height};
    }
    SetPosition(position);
    const VideoSourceDesc desc = ReadSourceDesc();
    CLayerEffectStack::LoadPersistentSettings(&profile_, kSection);
    SetVideoSource(desc);
    // A source keeps only its own kind's settings; the desktop's and the plain colour belong
    // to the layer whatever is on air, and are chosen again and saved back from here.
    Lock held(listLock_);
    SourceFields& fields = Fields(held);
    fields.refreshInterval = desc.refreshInterval;
    fields.captureMode = desc.captureMode;
    fields.captureArea = desc.captureArea;
    fields.blankColor = desc.blankColor;
    return 1;
}

int CVideoLayer::SavePersistentSettings(SaveFailures* failures) {
    CTraceScope trace(0, "CVideoLayer::SavePersistentSettings (%s)", name_.c_str());
    // A folder that cannot be made is why none of its files can be written: that is told for
    // each of them, not the missing folder that the write itself meets.
    std::error_code error;
    std::filesystem::create_directory(FolderPath(), error);
    const std::string folderFault =
        error ? "its folder \"" + FolderPath() + "\" could not be made: " + error.message() : std::string();
    SourceFields fields;
    {
        Lock held(listLock_);
        fields = Fields(held);
    }
    WriteRect(profile_, "Position", fields.position);
    profile_.SetInt(kSection, "VideoSrcType", fields.sourceType);
    profile_.SetString(kSection, "VideoSrcName", fields.cameraName);
    profile_.SetInt(kSection, "DesktopCaptureMode", fields.captureMode);
    WriteRect(profile_, "CaptureRect", fields.captureArea);
    profile_.SetInt(kSection, "DesktopUpdateInterval", fields.refreshInterval);
    profile_.SetInt(kSection, "ColorBlank", int(fields.blankColor));
    SaveFailures noted;
    if (!failures) failures = &noted;
    // No list's thread makes thumbnails while the end writes the first lists: an end writes
    // what the lists hold, and a row not made yet is made when it is shown in a later run.
    for (auto& playlist : playlists_)
        if (CPlayList* list = playlist ? playlist->GetPlayList() : nullptr) list->StopThumbnails();
    for (int type = kFirstFiledPlayList; type < kPlayListCount; ++type) SavePlayList(type, *failures, folderFault);
    CLayerEffectStack::SavePersistentSettings(&profile_, kSection);
    // Written here, not only when the layer goes, so that a failure is told with the others.
    if (std::string reason; !profile_.Save(&reason))
        failures->Add(profile_.GetPath(), SaveFault(profile_.GetPath(), reason, folderFault));
    return 1;
}
