#include "effects/BuiltInThumbnail.h"

#include <utility>

#include "app/Utilities.h"

CBuiltInThumbnail::CBuiltInThumbnail(std::string path) : path_(std::move(path)) {}

int CBuiltInThumbnail::Draw(int still, QPainter* painter, EffectRect target) {
    if (!image_.IsValid() && !path_.empty()) image_.Load(path_, CxImage::kFormatUnknown);
    if (still == 0 || !image_.IsValid()) return 0;
    const RectLTRB fitted = FitRectKeepAspect(int(image_.GetWidth()), int(image_.GetHeight()), target.width(),
                                              target.height(), true);
    image_.Draw(painter, target.left + fitted.left, target.top + fitted.top, fitted.width(), fitted.height());
    return 1;
}
