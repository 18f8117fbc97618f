#include "ui/toolkit/SkinImages.h"

#include <vector>

#include "app/Utilities.h"
#include "platform/image/CxImage.h"

namespace {

std::string& FolderSetting() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string SkinImages::ImagesFolder() {
    const std::string& folder = FolderSetting();
    if (!folder.empty()) return folder;
    return GetParentFolder(GetAppFolder()) + "data/images/";
}

void SkinImages::SetImagesFolder(const std::string& folder) {
    FolderSetting() = folder;
    if (!folder.empty() && folder.back() != '/') FolderSetting() += '/';
}

QImage SkinImages::Load(const std::string& path) {
    if (path.empty()) return {};
    CxImage picture;
    if (!picture.Load(path, CxImage::kFormatUnknown) || !picture.IsValid()) return {};
    std::vector<uint8_t> rgba;
    if (!picture.Encode2RGBA(rgba, true)) return {};
    const int width = static_cast<int>(picture.GetWidth());
    const int height = static_cast<int>(picture.GetHeight());
    QImage wrapped(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
    return wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage SkinImages::LoadFromSkin(const std::string& skinFolder, const std::string& name) {
    return Load(ImagesFolder() + skinFolder + "/" + name + ".png");
}
