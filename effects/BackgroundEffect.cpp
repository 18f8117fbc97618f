#include "effects/BackgroundEffect.h"

#include <gst/gst.h>

#include <QImage>
#include <QPainter>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "app/Guarded.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Tick.h"
#include "app/CoverScale.h"
#include "app/Utilities.h"
#include "app/XmlProfile.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/EffectSubCategory.h"
#include "effects/FolderListing.h"
#include "effects/GlimmetLibrary.h"
#include "effects/UserResourcePackage.h"
#include "pipeline/IEffectStack.h"
#include "platform/SafeFile.h"

namespace {

constexpr const char* kProfileSection = "BackgroundProfile";
constexpr const char* kStatic = "Static";
constexpr const char* kDynamic = "Dynamic";

// What all background effects share.
std::atomic<int> g_snakeEnabled{0};
std::atomic<int> g_clipLine{0};
std::atomic<uint32_t> g_snakeColor{0};
std::atomic<int> g_lastReplacementFailed{0};
std::atomic<bool> g_firstPackageLoad{true};

// The empty-scene snapshot: set by the GUI thread, dropped by either thread. `held` lets the
// pump test for it without the lock; it is set once the library has the snapshot as its
// reference. The generation counts the snapshots handed over, so that a frame the library
// answered without a reference drops only the snapshot that was held when it began.
struct SnapshotState {
    Frame frame;  // as the library has it, at the output size
    Frame taken;  // as the user took it: every other size is made from this one
    OutputSize fitted;  // the picture `taken` shows between bars, 0 x 0 when it covers it
    // While the library has the bridge (the last size's snapshot cut to the new one, as the
    // source's last picture is until its next comes), the snapshot made from `taken`.
    Frame next;
    cv::Mat bridgeThumb, nextThumb;  // both small, to tell which one a frame is nearer
    int bridgedFrames = 0;
};
Guarded<SnapshotState> g_snapshot;
std::atomic<bool> g_snapshotHeld{false};
std::atomic<bool> g_snapshotBridged{false};  // `next` waits
std::atomic<uint64_t> g_snapshotGeneration{0};
// A bridge that still serves after this many frames is the source's own picture: kept.
constexpr int kMostBridgedFrames = 50;

void DropSnapshot() {
    auto snapshot = g_snapshot.lock();
    snapshot->frame = Frame();
    snapshot->taken = Frame();
    snapshot->next = Frame();
    g_snapshotBridged = false;
    g_snapshotHeld = false;
}

// Small enough to compare cheaply, large enough to tell a cut from another.
cv::Mat Thumb(const cv::Mat& picture) {
    cv::Mat thumb;
    cv::resize(picture, thumb, cv::Size(std::max(1, picture.cols / 8), std::max(1, picture.rows / 8)), 0, 0,
               cv::INTER_AREA);
    return thumb;
}

// The picture at another size as its source places it there: a movie's or an image's of
// `fitted`'s proportions between bars again, a camera's cut around its centre to the new shape.
Frame CutToSize(const Frame& picture, int width, int height, OutputSize fitted) {
    Frame cut(width, height);
    if (picture.width() == width && picture.height() == height)
        picture.view().mat().copyTo(cut.view().mat());
    else
        FitKeptPictureAgain(picture.view().mat(), fitted.width, fitted.height, cut.view().mat());
    return cut;
}

// The snapshot as it would have been taken at the new output size (the camera's picture is
// cut to the output's shape the same way, a movie's is fitted between bars), handed to the
// library just initialised for that size. Until the source's first picture at that size the
// layer shows its last one placed there, which only the last size's snapshot placed the same
// way matches: the library gets that bridge first, and the pump turns to the snapshot made
// from the one taken with the first frame nearer to that one. False without a snapshot or
// when the library refuses it.
bool FollowSnapshot(CGlimmetLibrary& library, int width, int height) {
    auto snapshot = g_snapshot.lock();
    if (snapshot->taken.empty()) return false;
    ++g_snapshotGeneration;
    const Frame last = std::move(snapshot->frame);
    snapshot->next = CutToSize(snapshot->taken, width, height, snapshot->fitted);
    const bool bridged = !last.empty() && (last.width() != width || last.height() != height);
    if (bridged) {
        snapshot->frame = CutToSize(last, width, height, snapshot->fitted);
        snapshot->bridgeThumb = Thumb(snapshot->frame.view().mat());
        snapshot->nextThumb = Thumb(snapshot->next.view().mat());
    } else {
        snapshot->frame = std::move(snapshot->next);
        snapshot->next = Frame();
    }
    snapshot->bridgedFrames = 0;
    g_snapshotBridged = bridged;
    g_snapshotHeld = library.GetBkgSnapshot(snapshot->frame.view()) == 1;
    return g_snapshotHeld;
}

// While the library has the bridge: a frame no nearer to it than to the snapshot made from
// the one taken is the source's own picture at the new size, and the library turns to that
// snapshot for good (unless a newer one came meanwhile). Past the limit the bridge stays.
void FollowSource(CGlimmetLibrary& library, const FrameView& frame, uint64_t generation) {
    auto snapshot = g_snapshot.lock();
    if (!g_snapshotBridged || g_snapshotGeneration != generation) return;
    const cv::Mat thumb = Thumb(frame.mat());
    if (cv::norm(thumb, snapshot->bridgeThumb, cv::NORM_L1) < cv::norm(thumb, snapshot->nextThumb, cv::NORM_L1)) {
        if (++snapshot->bridgedFrames < kMostBridgedFrames) return;
        snapshot->next = Frame();
    } else {
        snapshot->frame = std::move(snapshot->next);
        snapshot->next = Frame();
        g_snapshotHeld = library.GetBkgSnapshot(snapshot->frame.view()) == 1;
    }
    g_snapshotBridged = false;
}

// False when a newer snapshot than `generation` came meanwhile: that one is kept.
bool DropSnapshotOf(uint64_t generation) {
    auto snapshot = g_snapshot.lock();
    if (g_snapshotGeneration != generation) return false;
    snapshot->frame = Frame();
    snapshot->taken = Frame();
    snapshot->next = Frame();
    g_snapshotBridged = false;
    g_snapshotHeld = false;
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The picture flattened on white, at most 248 × 186, as "preview.jpg" of the folder. False,
// with the reason in *error, when it cannot be written.
bool SavePreview(const QImage& picture, const std::string& folder, std::string* error) {
    int width = 0, height = 0;
    FitPreviewSize(picture.width(), picture.height(), &width, &height);
    CxImage preview = userresource::FromQImage(FlattenOnWhite(picture));
    preview.AlphaDelete();
    if (!preview.Resample(width, height, CxImage::kResampleNearest)) {
        *error = "the preview could not be made: " + preview.GetLastError();
        return false;
    }
    return userresource::SaveFolderPicture(preview, folder, "preview.jpg", CxImage::kFormatJpeg, error);
}

// The still picture: flattened on white, 640 × 480, "background.jpg"; and its preview. Empty,
// or what failed.
std::string WriteStaticContent(const std::string& resourcePath, const std::string& folder) {
    CxImage picture;
    if (!picture.Load(resourcePath, CxImage::kFormatUnknown) || !picture.IsValid())
        return "the picture " + resourcePath + " cannot be read: " + picture.GetLastError();
    const QImage image = userresource::ToQImage(picture);
    CxImage background = userresource::FromQImage(FlattenOnWhite(image));
    background.AlphaDelete();
    background.Resample(640, 480, CxImage::kResampleNearest);
    std::string error;
    if (!userresource::SaveFolderPicture(background, folder, "background.jpg", CxImage::kFormatJpeg, &error) ||
        !SavePreview(image, folder, &error))
        return error;
    return {};
}

// The video copied as "background.avi" (whatever its format), with the poster as preview.
// Empty, or what failed.
std::string WriteDynamicContent(const std::string& resourcePath, const CxImage* poster, const std::string& folder) {
    std::string failure;
    if (poster != nullptr && poster->IsValid() && !SavePreview(userresource::ToQImage(*poster), folder, &failure))
        return failure;
    if (!platform::CopyFileSafely(resourcePath, folder + "/background.avi", &failure)) return failure;
    return {};
}

// The package's picture as packed B,G,R rows, top row first.
std::vector<uint8_t> PackedRows(const QImage& picture) {
    const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
    const size_t rowBytes = static_cast<size_t>(bgr.width()) * 3;
    std::vector<uint8_t> rows(rowBytes * bgr.height());
    for (int y = 0; y < bgr.height(); ++y) std::memcpy(&rows[rowBytes * y], bgr.constScanLine(y), rowBytes);
    return rows;
}

}  // namespace

CBackgroundEffect::CBackgroundEffect(const std::string& resourcePath, const std::string& subCategoryName,
                                     const CxImage* poster, CGlimmetLibrary* library)
    : CBasePZFEffect(nullptr, "", "", "", 0, "", 1, kZOrderBackground), library_(library), clock_(TickCount) {
    const std::string folder = MakePackageFolder();
    if (folder.empty()) return;
    std::string failure;
    int category = -1;
    if (subCategoryName == kStatic) {
        failure = WriteStaticContent(resourcePath, folder);
        category = 0;
    } else if (subCategoryName == kDynamic) {
        failure = WriteDynamicContent(resourcePath, poster, folder);
        category = 1;
    }
    char properties[260];
    std::snprintf(properties, sizeof properties,
                  "blocked=0\r\ntype_id=%d\r\ncategory_id=%d\r\ncreator_info=\r\nversion=%d\r\npreview=%s", 2,
                  category + 1, 200, "preview.jpg");
    if (failure.empty())
        userresource::WriteFolderFile(folder, CEffectPacker::kPropertiesFileName, properties, &failure);
    const std::string package = failure.empty() ? userresource::PackAndDeleteFolder(folder, &failure) : std::string();
    if (package.empty()) {
        // Nothing half-made stays, and no package of an earlier run is taken for this one.
        DeleteFolder(folder);
        SetBuildFailure(failure);
        return;
    }
    GetPackageFile()->Open(package);
    if (subCategoryName == kStatic) thumbnailFile_ = resourcePath;
}

CBackgroundEffect::CBackgroundEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                     std::string creator, int64_t creationTime, std::string packagePath,
                                     int userCreated, CGlimmetLibrary* library, Clock clock)
    : CBasePZFEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                     std::move(packagePath), userCreated, kZOrderBackground),
      library_(library),
      clock_(clock ? std::move(clock) : Clock(TickCount)) {
    if (g_firstPackageLoad.exchange(false)) {
        for (const FolderItem& item : ListFolderItems(ExtractionFolder()))
            if (item.isFolder) DeleteFolder(ExtractionFolder() + "/" + item.name);
    }
}

CBackgroundEffect::~CBackgroundEffect() = default;

CGlimmetLibrary& CBackgroundEffect::Library() { return library_ ? *library_ : CGlimmetLibrary::Instance(); }

std::string CBackgroundEffect::ExtractionFolder() { return GetSpecialFolder(true) + "/Pelzora/BackgroundEffect"; }

int CBackgroundEffect::HasThumbnail() { return 1; }

bool CBackgroundEffect::LoadThumbnail() {
    if (thumbnail_.IsValid()) return true;
    if (!thumbnailFile_.empty()) return thumbnail_.Load(thumbnailFile_, CxImage::kFormatUnknown);
    QImage preview;
    if (!GetPackageFile()->GetPreview(preview) || preview.isNull()) GetPackageFile()->GetImage("", "*.png", preview);
    thumbnail_ = userresource::FromQImage(preview);
    return thumbnail_.IsValid();
}

// The still picture and the animated preview alike keep the picture's proportions: a picture
// stretched to the box it is shown in is not the picture it is.
int CBackgroundEffect::DrawThumbnail(int, int, QPainter* painter, EffectRect target, int*) {
    painter->fillRect(target.left, target.top, target.width(), target.height(), Qt::white);
    if (!LoadThumbnail()) return 0;
    const RectLTRB fitted = FitRectKeepAspect(int(thumbnail_.GetWidth()), int(thumbnail_.GetHeight()), target.width(),
                                              target.height(), true);
    thumbnail_.Draw(painter, target.left + fitted.left, target.top + fitted.top, fitted.width(), fitted.height());
    return 1;
}

int CBackgroundEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CBackgroundEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

int CBackgroundEffect::OnMouseMessage(MessageId, const FramePoint*, uintptr_t) { return 1; }

int CBackgroundEffect::Start() {
    CEffectSubCategory* subCategory = GetSubCategory();
    if (subCategory == nullptr) return 0;  // made from the user's file, not yet in the catalogue
    CEffectCategory* category = GetCategory();
    CEffectLibrary* catalogue = category ? category->GetLibrary() : nullptr;
    IEffectStack* output = catalogue ? catalogue->GetOutputStack() : nullptr;
    mainWindow_ = output ? output->GetMainWindow() : 0;
    const int started = subCategory->GetName() == kDynamic ? StartVideo() : StartPicture();
    if (!started) return 0;
    started_ = true;
    failurePending_ = false;
    failureDeadline_ = 0;
    return 1;
}

int CBackgroundEffect::StartVideo() {
    std::string folder = ExtractionFolder();
    DeleteFolder(folder);
    CreateFolderRecursive(GetParentFolder(folder));
    if (!GetPackageFile()->ExtractTo(folder)) return 0;
    std::string video;
    for (const FolderItem& item : ListFolderItems(folder)) {
        if (!item.isFolder && EndsWith(item.name, ".avi")) {
            video = folder + "/" + item.name;
            break;
        }
    }
    if (video.empty()) return 0;
    video_ = video;
    if (Library().SetBkg(video.c_str(), 1, 0, 0) == 0) {
        g_LogFile.Print("Can't set background\n");
        return 0;
    }
    return 1;
}

// The extracted video or the package's picture again, to a library that forgot it.
bool CBackgroundEffect::HandBackground() {
    if (GetSubCategory() != nullptr && GetSubCategory()->GetName() == kDynamic)
        return !video_.empty() && Library().SetBkg(video_.c_str(), 1, 0, 0) != 0;
    return StartPicture() != 0;
}

// The library takes the picture as packed rows, top row first.
int CBackgroundEffect::StartPicture() {
    QImage picture;
    if (!GetPackageFile()->GetImage("", "*.jpg", picture) || picture.isNull()) {
        picture = QImage();
        GetPackageFile()->GetImage("", "*.png", picture);
    }
    if (picture.isNull()) return 0;
    std::vector<uint8_t> rows = PackedRows(picture);
    return Library().SetBkg(rows.data(), 2, picture.width(), picture.height()) == 0 ? 0 : 1;
}

int CBackgroundEffect::Stop() {
    started_ = false;
    video_.clear();
    Post(0);
    Library().SetBkg("", 1, 0, 0);
    DeleteFolder(ExtractionFolder());
    return 1;
}

int CBackgroundEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBasePZFEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    if (newWidth == 0 || newHeight == 0) return 1;
    int width = 0, height = 0;
    Library().GetFrameSize(&width, &height);
    if (newWidth == width && newHeight == height) return 1;
    Library().Init(newWidth, newHeight);
    // Another output size (a client came or left) is the same scene: the snapshot follows it,
    // and the library, which forgot both, gets it and the running background back.
    if (FollowSnapshot(Library(), newWidth, newHeight) && (!started_ || HandBackground())) return 1;
    DropSnapshot();
    g_lastReplacementFailed = 1;
    Post(1);
    return 1;
}

int CBackgroundEffect::ProcessFrame(const FrameView& frame) {
    // Read before `held`: a snapshot handed over after this read is newer than the frame.
    const uint64_t generation = g_snapshotGeneration;
    if (!g_snapshotHeld) return 1;
    const int result = ReplaceBackground(frame, generation);
    if (result == -2) {
        // The library lost its reference (re-initialised for another size): the snapshot is
        // of no use any more, unless it is a new one handed over while this frame waited.
        if (!DropSnapshotOf(generation)) return 1;
        g_lastReplacementFailed = 1;
        failurePending_ = false;
        Post(1);
        return 1;
    }
    g_lastReplacementFailed = result == 0 ? 1 : 0;
    if (result != 0) {
        Post(0);
        failurePending_ = false;
    } else {
        OnFailedReplacement();
    }
    return 1;
}

// The frame replaced against the library's reference, the nearer one while a bridge waits.
int CBackgroundEffect::ReplaceBackground(const FrameView& frame, uint64_t generation) {
    if (g_snapshotBridged) FollowSource(Library(), frame, generation);
    return Library().ProcessBkg(frame, g_snakeEnabled, g_snakeColor, g_clipLine);
}

// A failure arms the deadline; once it is reached a snapshot is asked for, again every 5000 ms.
void CBackgroundEffect::OnFailedReplacement() {
    const uint32_t now = clock_();
    if (!failurePending_) {
        failurePending_ = true;
        failureDeadline_ = now + kSnapshotRequestMs;
    } else if (!TickBefore(now, failureDeadline_)) {
        Post(1);
        failureDeadline_ = now + kSnapshotRequestMs;
    }
}

void CBackgroundEffect::Post(int wParam) { PostSnapshotNeeded(mainWindow_.load(), wParam); }

// ---- Shared settings and the snapshot ------------------------------------------------------

int CBackgroundEffect::GetClipLine() { return g_clipLine; }
void CBackgroundEffect::SetClipLine(int percent) { g_clipLine = percent; }
int CBackgroundEffect::IsSnakeEnabled() { return g_snakeEnabled; }
void CBackgroundEffect::EnableSnake(int enabled) { g_snakeEnabled = enabled; }
uint32_t CBackgroundEffect::GetSnakeColor() { return g_snakeColor; }
void CBackgroundEffect::SetSnakeColor(uint32_t colour) { g_snakeColor = colour; }

void CBackgroundEffect::LoadBackgroundProfile(CXmlProfile* profile) {
    if (profile == nullptr) return;
    g_snakeEnabled = profile->GetInt(kProfileSection, "SnakeEnabled", 0);
    g_clipLine = profile->GetInt(kProfileSection, "ClipLine", 0);
    uint32_t colour = 0;  // stays 0 when missing or longer than 4 bytes
    profile->GetBinary(kProfileSection, "SnakeColor", &colour, sizeof colour);
    g_snakeColor = colour;
}

void CBackgroundEffect::SaveBackgroundProfile(CXmlProfile* profile) {
    if (profile == nullptr) return;
    profile->SetInt(kProfileSection, "SnakeEnabled", g_snakeEnabled);
    profile->SetInt(kProfileSection, "ClipLine", g_clipLine);
    const uint32_t colour = g_snakeColor;
    profile->SetBinary(kProfileSection, "SnakeColor", &colour, sizeof colour);
}

bool CBackgroundEffect::HasBackgroundSnapshot() { return g_snapshotHeld; }

Frame CBackgroundEffect::GetBackgroundSnapshot() {
    auto snapshot = g_snapshot.lock();
    return (snapshot->next.empty() ? snapshot->frame : snapshot->next).clone();
}

void CBackgroundEffect::SetBackgroundSnapshot(Frame snapshot, int outputWidth, int outputHeight,
                                              CGlimmetLibrary* library, OutputSize fitted) {
    auto state = g_snapshot.lock();
    // Not held until the library has it: a frame meanwhile would find no reference and drop it.
    g_snapshotHeld = false;
    ++g_snapshotGeneration;
    state->frame = std::move(snapshot);
    state->taken = state->frame.clone();
    state->fitted = fitted;
    state->next = Frame();
    g_snapshotBridged = false;
    if (state->frame.empty()) return;
    if (outputWidth > 0 && outputHeight > 0) {
        CGlimmetLibrary& binding = library ? *library : CGlimmetLibrary::Instance();
        binding.Init(outputWidth, outputHeight);
        binding.GetBkgSnapshot(state->frame.view());
    }
    g_snapshotHeld = true;
}

int CBackgroundEffect::IsSnapshotNeeded() { return !g_snapshotHeld || g_lastReplacementFailed ? 1 : 0; }

std::string CBackgroundEffect::ValidateResourceFile(const std::string& path, const std::string& subCategoryName) {
    return subCategoryName == kDynamic ? userresource::ValidateVideo(path) : userresource::ValidatePicture(path);
}

int CBackgroundEffect::IsIndeoCodecInstalled() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    for (const char* name : {"avidemux", "avdec_indeo4", "avdec_indeo5"}) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (factory == nullptr) return 0;
        gst_object_unref(factory);
    }
    return 1;
}
