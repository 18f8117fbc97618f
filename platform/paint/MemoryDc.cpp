#include "platform/paint/MemoryDc.h"

#include <QPainter>

MemoryDc::MemoryDc(int width, int height, bool withAlpha) {
    const QImage::Format format = withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (width >= 1 && height >= 1) {
        image_ = QImage(width, height, format);
        image_.fill(withAlpha ? 0x00000000u : 0xFF000000u);
    }
    if (image_.isNull()) {
        scratch_ = QImage(1, 1, format);
        scratch_.fill(0u);
        Begin(&scratch_);
    } else {
        Begin(&image_);
    }
}

MemoryDc::MemoryDc(const QImage& image)
    : image_(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                     : image.convertToFormat(QImage::Format_RGB32)) {
    image_.detach();
    if (image_.isNull()) {
        scratch_ = QImage(1, 1, QImage::Format_RGB32);
        scratch_.fill(0u);
        Begin(&scratch_);
    } else {
        Begin(&image_);
    }
}

MemoryDc::~MemoryDc() { End(); }
