#include "effects/UserResourcePackage.h"

#include <sys/stat.h>

#include <QImage>

#include <cerrno>
#include <cstring>

#include "app/Utilities.h"
#include "effects/EffectPacker.h"
#include "platform/OutsideFile.h"
#include "platform/SafeFile.h"
#include "platform/image/CxImage.h"

namespace userresource {
namespace {

// The file's size, or nothing when it is no regular file or cannot be opened for reading (it
// is closed again).
bool ReadableSize(const std::string& path, uint64_t& size) {
    const platform::OutsideFile file(path);
    if (!file.IsOpen()) return false;
    size = static_cast<uint64_t>(file.Status().st_size);
    return true;
}

}  // namespace

std::string ValidatePicture(const std::string& path) {
    uint64_t size = 0;
    if (!ReadableSize(path, size)) return kCorruptedMessage;
    if (size > kMaxPictureBytes) return kPictureTooLargeMessage;
    CxImage picture;
    if (!picture.Load(path, CxImage::kFormatUnknown) || !picture.IsValid()) return kCorruptedMessage;
    if (picture.GetWidth() > uint32_t(kMaxPictureWidth) || picture.GetHeight() > uint32_t(kMaxPictureHeight))
        return kPictureDimensionMessage;
    return "";
}

std::string ValidateVideo(const std::string& path) {
    uint64_t size = 0;
    if (!ReadableSize(path, size)) return kCorruptedMessage;
    if (size > kMaxVideoBytes) return kVideoTooLargeMessage;
    return "";
}

std::string MakeNewEffectFolder(std::string* error) {
    const std::string base = GetSpecialFolder(true) + "/Pelzora";
    const std::string folder = base + "/NewEffect";
    DeleteFolder(folder);
    for (const std::string& path : {base, folder}) {
        if (CreateFolderRecursive(path)) continue;
        if (error) *error = "cannot make the folder " + path + ": " + std::strerror(errno);
        return {};
    }
    return folder;
}

bool MakeSubFolder(const std::string& folder, const std::string& name, std::string* error) {
    const std::string path = folder + "/" + name;
    if (CreateFolderRecursive(path)) return true;
    if (error) *error = "cannot make the folder " + path + ": " + std::strerror(errno);
    return false;
}

bool WriteFolderFile(const std::string& folder, const std::string& name, const std::string& text,
                     std::string* error) {
    return platform::WriteFileSafely(folder + "/" + name, text, error);
}

bool SaveFolderPicture(const CxImage& picture, const std::string& folder, const std::string& name, uint32_t format,
                       std::string* error) {
    if (picture.Save(folder + "/" + name, format)) return true;
    if (error) *error = picture.GetLastError();
    return false;
}

std::string PackAndDeleteFolder(const std::string& folder, std::string* error) {
    CEffectPacker packer;
    const int packed = packer.WritePackage(folder, 1, error);
    DeleteFolder(folder);
    return packed ? folder + ".pzf" : std::string();
}

QImage ToQImage(const CxImage& picture) {
    std::vector<uint8_t> rgba;
    if (!picture.IsValid() || !picture.Encode2RGBA(rgba, true)) return QImage();
    const QImage wrapped(rgba.data(), int(picture.GetWidth()), int(picture.GetHeight()), int(picture.GetWidth()) * 4,
                         QImage::Format_RGBA8888);
    return wrapped.convertToFormat(QImage::Format_ARGB32);
}

CxImage FromQImage(const QImage& image) {
    CxImage picture;
    if (image.isNull()) return picture;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // ARGB32 lies in memory as B, G, R, A; its first row is the top one.
    picture.CreateFromArray(argb.constBits(), uint32_t(argb.width()), uint32_t(argb.height()), 32,
                            uint32_t(argb.bytesPerLine()), true);
    return picture;
}

}  // namespace userresource
