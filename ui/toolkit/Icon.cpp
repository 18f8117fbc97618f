#include "ui/toolkit/Icon.h"

#include "ui/toolkit/PictureFile.h"

Icon Icon::FromImage(const QImage& image) {
    Icon icon;
    if (image.isNull()) return icon;
    const bool hasAlpha = image.hasAlphaChannel();
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    icon.colour_ = QImage(source.size(), QImage::Format_ARGB32);
    icon.mask_ = QImage(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        auto* colour = reinterpret_cast<uint32_t*>(icon.colour_.scanLine(y));
        auto* mask = reinterpret_cast<uint32_t*>(icon.mask_.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const bool transparent = hasAlpha && (in[x] >> 24) == 0;
            mask[x] = transparent ? 0xFFFFFFFFu : 0xFF000000u;
            colour[x] = transparent ? 0u : (hasAlpha ? in[x] : (in[x] & 0x00FFFFFFu));
        }
    }
    icon.hotSpot_ = Point{source.width() / 2, source.height() / 2};
    return icon;
}

Icon Icon::FromFile(const QString& path, Size requested) {
    const QImage image = PictureFile::Read(path);
    if (image.isNull()) return Icon();
    Icon icon = FromImage(image);
    if (requested.cx > 0 && requested.cy > 0 && icon.GetSize() != requested)
        return icon.Resized(requested.cx, requested.cy);
    return icon;
}

Icon Icon::Resized(int width, int height) const {
    Icon icon;
    if (IsNull() || width <= 0 || height <= 0) return icon;
    icon.colour_ = colour_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    icon.mask_ = mask_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    icon.hotSpot_ = Point{width / 2, height / 2};
    return icon;
}
