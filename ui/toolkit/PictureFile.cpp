#include "ui/toolkit/PictureFile.h"

#include <QFileInfo>
#include <QImageReader>

#include <cstdint>

#include "platform/image/CxImage.h"

namespace {

bool WithinLimits(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= CxImage::kMaxSide &&
           size.height() <= CxImage::kMaxSide && int64_t(size.width()) * size.height() <= CxImage::kMaxPixels;
}

}  // namespace

QImage PictureFile::Read(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(0)) || !QFileInfo(path).isFile()) return QImage();
    QImageReader reader(path);
    reader.setAllocationLimit(CxImage::kDecoderLimitMegabytes);
    // A format that does not announce its size is bounded by the allocation limit instead.
    const QSize announced = reader.size();
    if (announced.isValid() && !WithinLimits(announced)) return QImage();
    QImage image = reader.read();
    if (image.isNull() || !WithinLimits(image.size())) return QImage();
    return image;
}
