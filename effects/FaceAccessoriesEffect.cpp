#include "effects/FaceAccessoriesEffect.h"

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/Utilities.h"
#include "effects/EffectPacker.h"
#include "effects/GlimmetLibrary.h"
#include "effects/UserResourcePackage.h"

namespace {

constexpr int kMaskReaderVersion = 100;
constexpr int kFaceAccessoryTypeId = 4;

struct SubCategoryRow {
    const char* name;
    int categoryId;
    int maskType;
    int width, height;
    const char* previewFrame;
};

constexpr SubCategoryRow kSubCategories[] = {
    {"Eyebrow", 6, 4, 100, 90, "preview_eyebrow.png"},
    {"Eyeglasses", 7, 3, 100, 90, "preview_eyes.png"},
    {"Face", 8, 2, 200, 190, "preview_face.png"},
    {"Hair", 9, 8, 200, 190, "preview_face.png"},
    {"Hats", 10, 1, 200, 190, "preview_hats.png"},
};

const SubCategoryRow* FindRow(const std::string& name) {
    for (const SubCategoryRow& row : kSubCategories)
        if (name == row.name) return &row;
    return nullptr;
}

std::string PreviewFrameFolder() { return GetParentFolder(GetAppFolder()) + "data/images/addEffectDlg/"; }

// The picture drawn fitted and centred into `target`.
void DrawFitted(const CxImage& picture, QPainter* painter, EffectRect target) {
    const RectLTRB fitted = FitRectKeepAspect(int(picture.GetWidth()), int(picture.GetHeight()), target.width(),
                                              target.height(), true);
    picture.Draw(painter, target.left + fitted.left, target.top + fitted.top, fitted.width(), fitted.height());
}

}  // namespace

CFaceAccessoriesEffect::CFaceAccessoriesEffect(const std::string& resourcePath, const std::string& subCategoryName,
                                               CGlimmetLibrary* library)
    : CBasePZFEffect(nullptr, "", "", "", 0, "", 1, kZOrderDefault), library_(library) {
    const SubCategoryRow* row = FindRow(subCategoryName);
    previewFrame_.Load(PreviewFrameFolder() + (row ? row->previewFrame : ""), CxImage::kFormatUnknown);
    if (row == nullptr) return;
    CxImage picture;
    if (!picture.Load(resourcePath, CxImage::kFormatUnknown) || !picture.IsValid()) {
        SetBuildFailure("the picture " + resourcePath + " cannot be read: " + picture.GetLastError());
        return;
    }
    const std::string folder = MakePackageFolder();
    if (folder.empty()) return;
    std::string failure;
    picture.Resample(row->width, row->height, CxImage::kResampleNearest);
    picture.AlphaCreate();
    const std::string pictureName = "NewEffect.png";
    char properties[260], internalProperties[260];
    std::snprintf(properties, sizeof properties, "mask_reader_ver=%d\r\nmask_type=%d", kMaskReaderVersion,
                  row->maskType);
    std::snprintf(internalProperties, sizeof internalProperties,
                  "blocked=0\r\ntype_id=%d\r\ncategory_id=%d\r\ncreator_info=\r\npreview=%s", kFaceAccessoryTypeId,
                  row->categoryId, pictureName.c_str());
    const bool written =
        userresource::SaveFolderPicture(picture, folder, pictureName, CxImage::kFormatPng, &failure) &&
        userresource::WriteFolderFile(folder, "properties", properties, &failure) &&
        userresource::WriteFolderFile(folder, CEffectPacker::kPropertiesFileName, internalProperties, &failure);
    const std::string package = written ? userresource::PackAndDeleteFolder(folder, &failure) : std::string();
    if (package.empty()) {
        // Nothing half-made stays, and no package of an earlier run is taken for this one.
        DeleteFolder(folder);
        SetBuildFailure(failure);
        return;
    }
    GetPackageFile()->Open(package);
    // Not started by the program (the package is installed and loaded anew), but a start
    // would hand the library what the package says.
    maskType_ = row->maskType;
    maskReaderVersion_ = kMaskReaderVersion;
}

CFaceAccessoriesEffect::CFaceAccessoriesEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                               std::string creator, int64_t creationTime, std::string packagePath,
                                               int userCreated, CGlimmetLibrary* library)
    : CBasePZFEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                     std::move(packagePath), userCreated, kZOrderDefault),
      library_(library) {
    ReadProperties();
}

CFaceAccessoriesEffect::~CFaceAccessoriesEffect() = default;

CGlimmetLibrary& CFaceAccessoriesEffect::Library() { return library_ ? *library_ : CGlimmetLibrary::Instance(); }

void CFaceAccessoriesEffect::ReadProperties() {
    std::vector<uint8_t> data;
    if (!GetPackageFile()->GetEntryData("", "properties", data)) return;
    const std::string text(data.begin(), data.end());
    maskType_ = GetPropertyValue(text, "mask_type");
    maskReaderVersion_ = GetPropertyValue(text, "mask_reader_ver");
    obscureMode_ = GetPropertyValue(text, "anonymous_type");
}

int CFaceAccessoriesEffect::GetPropertyValue(const std::string& text, const std::string& key) {
    // The text ends at its first zero byte, as a C string would.
    const std::string visible = text.substr(0, text.find('\0'));
    const size_t found = visible.find(key + "=");
    if (found == std::string::npos) return 0;
    const long value = std::strtol(visible.c_str() + found + key.size() + 1, nullptr, 10);
    return static_cast<int>(value);
}

std::string CFaceAccessoriesEffect::ValidateResourceFile(const std::string& path) {
    return userresource::ValidatePicture(path);
}

int CFaceAccessoriesEffect::HasThumbnail() { return 1; }

bool CFaceAccessoriesEffect::LoadThumbnail() {
    QImage preview;
    GetPackageFile()->GetPreview(preview);
    thumbnail_ = userresource::FromQImage(preview);
    return thumbnail_.IsValid();
}

int CFaceAccessoriesEffect::DrawThumbnail(int still, int, QPainter* painter, EffectRect target, int*) {
    if (!LoadThumbnail()) return 0;
    if (still != 0) {
        DrawFitted(thumbnail_, painter, target);
        return 1;
    }
    if (previewFrame_.IsValid()) DrawFitted(previewFrame_, painter, target);
    else painter->fillRect(target.left, target.top, target.width(), target.height(), Qt::white);
    DrawFitted(thumbnail_, painter, target);
    return 0;
}

int CFaceAccessoriesEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CFaceAccessoriesEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

// The library takes the mask as top-down rows of B, G, R, A bytes, packed; the package reader
// gives the rows bottom first.
int CFaceAccessoriesEffect::Start() {
    cv::Mat rgba;
    if (!GetPackageFile()->GetImageRGBA("", "*.png", rgba) || rgba.empty()) return 0;
    cv::Mat bgra;
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    cv::flip(bgra, bgra, 0);
    return Library().SetMaskImage(bgra.data, bgra.cols, bgra.rows, maskType_, maskReaderVersion_) == 1 ? 1 : 0;
}

int CFaceAccessoriesEffect::Stop() { return 1; }

int CFaceAccessoriesEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBasePZFEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    int width = 0, height = 0;
    Library().GetFrameSize(&width, &height);
    if (newWidth == width && newHeight == height) return 1;
    Library().Init(newWidth, newHeight);
    Stop();
    Start();
    return 1;
}

int CFaceAccessoriesEffect::ProcessFrame(const FrameView& frame) {
    Library().ProcessMask(frame, obscureMode_);
    return 1;
}
