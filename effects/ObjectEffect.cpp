#include "effects/ObjectEffect.h"

#include <unistd.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/LogFile.h"
#include "app/Utilities.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/EffectSubCategory.h"
#include "effects/OverlayDrag.h"
#include "effects/OverlayScale.h"
#include "effects/UserResourcePackage.h"
#include "pipeline/IEffectStack.h"
#include "platform/image/CxImage.h"

namespace {

constexpr int kObjectTypeId = 1;

std::string PictureName(int index) { return std::to_string(index) + ".png"; }

// The size a sw x sh picture gets when fitted into tw x th keeping its aspect (the rectangle
// FitRectKeepAspect centres it in may be a pixel larger).
void FitSize(int sw, int sh, int tw, int th, int* width, int* height) {
    const double ratio = double(sw) / sh;
    *width = tw;
    *height = th;
    if (double(tw) / th >= ratio) *width = int(th * ratio);
    else *height = int(tw / ratio);
}

// Saves the picture, at most 352 x 288, with an alpha channel into "352x288", and the same
// scaled by 640/352 and 480/288 into "640x480". Empty, or what failed.
std::string SavePictureFiles(const std::string& folder, CxImage picture, int index) {
    const int width = int(picture.GetWidth()), height = int(picture.GetHeight());
    if (width > CObjectEffect::kReferenceWidth || height > CObjectEffect::kReferenceHeight) {
        int fittedWidth = 0, fittedHeight = 0;
        FitSize(width, height, CObjectEffect::kReferenceWidth, CObjectEffect::kReferenceHeight, &fittedWidth,
                &fittedHeight);
        picture.Resample(std::max(1, fittedWidth), std::max(1, fittedHeight), CxImage::kResampleNearest);
    }
    picture.AlphaCreate();
    const std::string name = PictureName(index);
    std::string error;
    if (!userresource::SaveFolderPicture(picture, folder + "/" + CObjectEffect::kPictureFolder, name,
                                         CxImage::kFormatPng, &error))
        return error;
    CxImage large;
    const int largeWidth = std::max(1, int(picture.GetWidth()) * 640 / CObjectEffect::kReferenceWidth);
    const int largeHeight = std::max(1, int(picture.GetHeight()) * 480 / CObjectEffect::kReferenceHeight);
    if (!picture.Resample(largeWidth, largeHeight, CxImage::kResampleNearest, &large))
        return "the picture " + name + " could not be scaled: " + picture.GetLastError();
    if (!userresource::SaveFolderPicture(large, folder + "/" + CObjectEffect::kLargePictureFolder, name,
                                         CxImage::kFormatPng, &error))
        return error;
    return {};
}

// The first picture flattened on white as "preview.jpg". Empty, or what failed.
std::string SavePreview(const std::string& folder, const CxImage& picture) {
    CxImage preview = userresource::FromQImage(FlattenOnWhite(userresource::ToQImage(picture)));
    int width = 0, height = 0;
    FitPreviewSize(int(preview.GetWidth()), int(preview.GetHeight()), &width, &height);
    preview.Resample(std::max(1, width), std::max(1, height), CxImage::kResampleNearest);
    std::string error;
    if (!userresource::SaveFolderPicture(preview, folder, "preview.jpg", CxImage::kFormatJpeg, &error)) return error;
    return {};
}

// Empty, or what failed.
std::string WriteProperties(const std::string& folder, const std::string& categoryName) {
    const std::string text = "blocked=0\r\ntype_id=" + std::to_string(kObjectTypeId) + "\r\ncategory_name=" +
                             categoryName + "\r\ncreator_info=\r\npreview=preview.jpg";
    std::string error;
    if (!userresource::WriteFolderFile(folder, CEffectPacker::kPropertiesFileName, text, &error)) return error;
    return {};
}

// The picture files of every frame (or of the one picture), the preview and the properties.
// Empty, or what failed first.
std::string WriteContent(const std::string& folder, CxImage& picture, const std::string& categoryName,
                         std::vector<int32_t>& delays) {
    std::string failure;
    const int frames = picture.GetKeptFrameCount();
    if (frames > 1) {
        for (int i = 0; i < frames && failure.empty(); ++i) {
            const CxImage& frame = *picture.GetFrame(i);
            delays.push_back(frame.GetFrameDelay() * 10);
            failure = SavePictureFiles(folder, frame, i);
        }
    } else {
        failure = SavePictureFiles(folder, picture, 0);
    }
    if (failure.empty()) failure = SavePreview(folder, frames > 1 ? *picture.GetFrame(0) : picture);
    if (failure.empty()) failure = WriteProperties(folder, categoryName);
    return failure;
}

}  // namespace

CObjectEffect::CObjectEffect(const std::string& resourcePath, const std::string& categoryName, Clock clock)
    : CBasePZFEffect(nullptr, "", "", "", 0, "", 1, kZOrderDefault), clock_(std::move(clock)) {
    MakePackage(resourcePath, categoryName);
}

CObjectEffect::CObjectEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                             std::string creator, int64_t creationTime, std::string packagePath, int userCreated,
                             Clock clock)
    : CBasePZFEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                     std::move(packagePath), userCreated, kZOrderDefault),
      clock_(std::move(clock)) {
    PZFPackageInfo info;
    GetPackageFile()->GetInfo(info);
    StateAccess state = state_.lock();
    state->x = int(info.effect_word_1 >> 16);
    state->y = int(info.effect_word_1 & 0xFFFF);
}

CObjectEffect::~CObjectEffect() { Stop(); }

// ---- Making a package from the user's picture ------------------------------------------

void CObjectEffect::MakePackage(const std::string& resourcePath, const std::string& categoryName) {
    CxImage picture;
    picture.SetRetreiveAllFrames(true);
    picture.SetFrame(0);
    if (!picture.Load(resourcePath, CxImage::kFormatUnknown)) {
        SetBuildFailure("the picture " + resourcePath + " cannot be read: " + picture.GetLastError());
        return;
    }
    const std::string folder = MakePackageFolder();
    if (folder.empty()) return;
    std::string failure;
    std::vector<int32_t> delays;
    if (userresource::MakeSubFolder(folder, kLargePictureFolder, &failure) &&
        userresource::MakeSubFolder(folder, kPictureFolder, &failure))
        failure = WriteContent(folder, picture, categoryName, delays);
    const std::string packagePath =
        failure.empty() ? userresource::PackAndDeleteFolder(folder, &failure) : std::string();
    if (packagePath.empty()) {
        // Nothing half-made stays, and no package of an earlier run is taken for this one.
        DeleteFolder(folder);
        SetBuildFailure(failure);
        return;
    }
    if (!GetPackageFile()->Open(packagePath) ||
        (!delays.empty() &&
         !GetPackageFile()->WriteUserBlock(delays.data(), delays.size() * sizeof(int32_t), &failure))) {
        // A package without its hold times would play another animation than the user's.
        ::unlink(packagePath.c_str());
        GetPackageFile()->Open("");  // bound to no file: the effect has no package
        SetBuildFailure(failure.empty() ? packagePath + ": the package just made cannot be read" : failure);
        return;
    }
    Start();
}

std::string CObjectEffect::ValidateResourceFile(const std::string& path) {
    return userresource::ValidatePicture(path);
}

// ---- Placement ----------------------------------------------------------------------------

void CObjectEffect::ClampPlacement(RectLTRB& rect, int width, int height) {
    if (rect.top < 0) rect.bottom -= rect.top, rect.top = 0;
    if (rect.left < 0) rect.right -= rect.left, rect.left = 0;
    if (rect.right > width) rect.left -= rect.right - (width - 1), rect.right = width - 1;
    if (rect.bottom > height) rect.top -= rect.bottom - (height - 1), rect.bottom = height - 1;
}

void CObjectEffect::Place(State& state) {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    const cv::Mat* first = !state.scaled.empty() && state.scaled[0] ? &*state.scaled[0] : nullptr;
    const int w = first ? first->cols : 0, h = first ? first->rows : 0;
    RectLTRB& rect = state.placement;
    rect.left = int(double(int64_t(state.x) * width) / kReferenceWidth);
    rect.top = height - h - int(double(int64_t(state.y) * height) / kReferenceHeight);
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
    ClampPlacement(rect, width, height);
    state.objectWidth = rect.width();
    state.objectHeight = rect.height();
}

// ---- Pictures -------------------------------------------------------------------------------

std::vector<int> CObjectEffect::LoadDelays(int count) {
    std::vector<uint8_t> block;
    GetPackageFile()->ReadUserBlock(block);
    std::vector<int> delays;
    const size_t stored = block.empty() ? 0 : block.size() / sizeof(int32_t);
    for (int i = 0; i < count; ++i) {
        int32_t delay = kDefaultDelay;  // also for pictures beyond a short block
        if (size_t(i) < stored) std::memcpy(&delay, block.data() + size_t(i) * sizeof delay, sizeof delay);
        delays.push_back(delay);
    }
    return delays;
}

// The package reader gives the rows bottom first, as the frames hold them.
CObjectEffect::Picture CObjectEffect::LoadPicture(int index) {
    cv::Mat bottomUp;
    if (!GetPackageFile()->GetImageRGBA(kPictureFolder, PictureName(index), bottomUp) || bottomUp.empty())
        return std::nullopt;
    return bottomUp;
}

QImage CObjectEffect::LoadThumbnailPicture(int index) {
    QImage picture;
    GetPackageFile()->GetImage(kPictureFolder, PictureName(index), picture);
    return picture;
}

CObjectEffect::Picture CObjectEffect::ScalePicture(const Picture& picture, int width, int height) {
    if (!picture) return std::nullopt;
    if (width == 0) width = kReferenceWidth;
    if (height == 0) height = kReferenceHeight;
    const double scale = OverlayScale(width, height, kReferenceWidth, kReferenceHeight);
    const int scaledWidth = int(std::lround(double(picture->cols) * scale));
    const int scaledHeight = int(std::lround(double(picture->rows) * scale));
    if (scaledWidth <= 0 || scaledHeight <= 0) return cv::Mat();  // too small to draw: nothing
    cv::Mat scaled;
    cv::resize(*picture, scaled, cv::Size(scaledWidth, scaledHeight), 0, 0, cv::INTER_LINEAR_EXACT);
    return scaled;
}

void CObjectEffect::LoadUpToCurrent(State& state, int width, int height) {
    while (size_t(state.current) >= state.scaled.size()) {
        const size_t i = state.scaled.size();
        if (i >= state.loaded.size()) state.loaded.push_back(LoadPicture(int(i)));
        state.scaled.push_back(ScalePicture(state.loaded[i], width, height));
    }
}

// ---- The effect interface -------------------------------------------------------------------

int CObjectEffect::SetName(const std::string& name) {
    StateAccess state = state_.lock();  // the frame pump reads the package under this lock
    return CBasePZFEffect::SetName(name);
}

int CObjectEffect::HasThumbnail() {
    StateAccess state = state_.lock();
    return state->started ? state->pictureCount : GetPackageFile()->CountEntries(kPictureFolder, "png");
}

int CObjectEffect::DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target,
                                 int* displayTime) {
    StateAccess state = state_.lock();
    if (thumbnail_.isNull()) GetPackageFile()->GetPreview(thumbnail_);
    if (thumbnail_.isNull() || !painter) return 0;
    const QImage* picture = &thumbnail_;
    int delay = 0;
    if (!still) {
        painter->fillRect(QRect(target.left, target.top, target.width(), target.height()), Qt::white);
        const int count = GetPackageFile()->CountEntries(kPictureFolder, "png");
        if (pictureIndex < 0 || pictureIndex >= count) return 0;
        while (size_t(pictureIndex) >= thumbnailPictures_.size())
            thumbnailPictures_.push_back(LoadThumbnailPicture(int(thumbnailPictures_.size())));
        picture = &thumbnailPictures_[size_t(pictureIndex)];
        if (picture->isNull()) return 0;
        delay = size_t(pictureIndex) < state->delays.size() ? state->delays[size_t(pictureIndex)] : kDefaultDelay;
    }
    const RectLTRB fitted = FitRectKeepAspect(picture->width(), picture->height(), target.width(), target.height(), false);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(target.left + fitted.left, target.top + fitted.top, fitted.width(), fitted.height()),
                       *picture);
    painter->restore();
    if (displayTime) *displayTime = delay;
    return 1;
}

int CObjectEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CObjectEffect::SavePersistentSettings(CXmlProfile*) {
    NoteFailedSave({});
    StateAccess state = state_.lock();
    const uint32_t word1 = (uint32_t(state->x & 0xFFFF) << 16) | uint32_t(state->y & 0xFFFF);
    CPZFPackageFile* package = GetPackageFile();
    package->SetEffectWords(word1, package->GetHeader().effect_word_2);
    std::string reason;
    if (package->SaveHeader(&reason)) return 1;
    g_LogFile.PrintLevel(0, "Couldn't save the position of the effect \"%s\": %s\n", GetName().c_str(), reason.c_str());
    NoteFailedSave({GetPackagePath(), reason});
    return 0;
}

int CObjectEffect::Start() {
    StateAccess state = state_.lock();
    const int count = GetPackageFile()->CountEntries(kPictureFolder, "png");
    state->started = false;
    if (count <= 0) return 0;
    state->pictureCount = count;
    state->current = 0;
    state->switchAtNextFrame = true;
    state->nextSwitch = 0;
    state->delays = LoadDelays(count);
    state->loaded.clear();
    state->scaled.clear();
    Picture first = LoadPicture(0);
    if (!first) return 0;
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    state->loaded.push_back(std::move(first));
    state->scaled.push_back(ScalePicture(state->loaded[0], width, height));
    Place(*state);
    state->started = true;
    return 1;
}

int CObjectEffect::Stop() {
    StateAccess state = state_.lock();
    state->loaded.clear();
    state->scaled.clear();
    thumbnailPictures_.clear();
    state->started = false;
    drag_.Release();
    return 1;
}

int CObjectEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    StateAccess state = state_.lock();
    if (!state->started || oldWidth == 0 || oldHeight == 0 || state->scaled.empty()) return 1;
    state->scaled.clear();
    state->scaled.push_back(ScalePicture(state->loaded[0], newWidth, newHeight));
    Place(*state);
    return 1;
}

int CObjectEffect::ProcessFrame(const FrameView& frame) {
    StateAccess state = state_.lock();
    if (!state->started) return 0;
    const uint32_t now = clock_();
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    LoadUpToCurrent(*state, width, height);
    const Picture& picture = state->scaled[size_t(state->current)];
    if (!picture) return 0;  // a picture that cannot be read stops the object
    if (!picture->empty()) {
        const RectLTRB& rect = state->placement;
        const RgbaImageView view{picture->data, picture->cols, picture->rows, int(picture->step[0])};
        PasteImage(view, frame, rect.left, rect.top, rect.width(), rect.height());
    }
    if (state->switchAtNextFrame || TickBefore(state->nextSwitch, now)) {
        state->switchAtNextFrame = false;
        state->nextSwitch = now + uint32_t(state->delays[size_t(state->current)]);
        state->current = (state->current + 1) % state->pictureCount;
    }
    return 1;
}

// ---- Dragging ---------------------------------------------------------------------------------

bool CObjectEffect::TakesTheMouse() const {
    const CEffectSubCategory* subCategory = GetSubCategory();
    if (!subCategory) return false;
    const CEffectCategory* category = subCategory->GetCategory();
    return (category && SameTextIgnoringCase(category->GetName(), "Objects")) ||
           SameTextIgnoringCase(subCategory->GetName(), "Avatars");
}

int CObjectEffect::OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t) {
    if (!point || !IsStarted() || !TakesTheMouse()) return kMouseDone;
    if (message == WM_MOUSEMOVE && drag_.IsDragging()) {
        int width = 0, height = 0;
        GetFrameSize(&width, &height);
        StateAccess state = state_.lock();
        RectLTRB& rect = state->placement;
        const int h = state->objectHeight;
        const FramePoint corner = drag_.MoveTo(*point, rect.width(), h, width, height);
        const int storedHeight = rect.bottom - rect.top;
        rect.right = corner.x + rect.width();
        rect.left = corner.x;
        rect.top = height - h - corner.y;
        rect.bottom = rect.top + storedHeight;
        state->x = width > 0 ? int(int64_t(rect.left) * kReferenceWidth / width) : 0;
        state->y = height > 0 ? int(int64_t(height - rect.top - h) * kReferenceHeight / height) : 0;
        return kMouseDone;
    }
    if (message == WM_LBUTTONDOWN) return StartDrag(*point);
    if (message == WM_LBUTTONUP) drag_.Release();
    return kMouseDone;
}

int CObjectEffect::StartDrag(const FramePoint& point) {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    RectLTRB picture;
    {
        StateAccess state = state_.lock();
        const RectLTRB& rect = state->placement;
        picture = RectLTRB{rect.left, height - state->objectHeight - rect.top, rect.right,
                           height + state->objectHeight - rect.bottom};
    }
    if (!drag_.Press(point, picture)) return kMouseDone;
    BringToFront();  // with no lock of the effect held: the stack waits for the frame pump
    return kMouseCapture;
}

void CObjectEffect::BringToFront() {
    CEffectCategory* category = GetCategory();
    CEffectLibrary* library = category ? category->GetLibrary() : nullptr;
    IEffectStack* stack = library ? library->GetOutputStack() : nullptr;
    if (!stack) return;
    const int index = stack->GetEffectIndex(this);
    const int last = stack->GetEffectCount() - 1;
    if (index < 0 || index == last) return;
    stack->SetEffectIndexInStack(index, last);
    const WindowHandle mainWindow = stack->GetMainWindow();
    if (isWindow(mainWindow)) sendMessage(mainWindow, WM_EFFECT_SELECTED, 0, LParam(this));
}

// ---- Accessors --------------------------------------------------------------------------------

void CObjectEffect::GetPosition(int* x, int* y) {
    StateAccess state = state_.lock();
    *x = state->x;
    *y = state->y;
}

RectLTRB CObjectEffect::GetPlacement() { return state_.lock()->placement; }

std::vector<int> CObjectEffect::GetDelays() { return state_.lock()->delays; }

int CObjectEffect::GetCurrentPicture() { return state_.lock()->current; }

bool CObjectEffect::IsStarted() { return state_.lock()->started; }
