// The markup drawer's pictures: "bmp", "icon" and "ilst" (one frame of a strip) placed in the
// line like words and painted through the drawing manager.
#include <algorithm>

#include "platform/paint/Dc.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/PictureFile.h"
#include "ui/toolkit/SysColors.h"

namespace {

using ML = MarkupLanguage;

// Pictures drawn larger than this many pixels keep their place but are not painted: the
// drawing manager makes several full-size copies of each.
constexpr int64_t kMaxPaintedPixels = 4096 * 4096;

bool Paintable(int width, int height) {
    return width > 0 && height > 0 && int64_t(width) * height <= kMaxPaintedPixels;
}

}  // namespace

unsigned CPPHtmlDrawer::ImageStyleLetters(const QString& value) const {
    unsigned flags = 0;
    for (QChar c : value) {
        switch (c.unicode()) {
            case u'g': flags += CPPDrawManager::IMAGE_EFFECT_GRAYEN; break;
            case u'd': flags += CPPDrawManager::IMAGE_EFFECT_DARKEN; break;
            case u'l': flags += CPPDrawManager::IMAGE_EFFECT_LIGHTEN; break;
            case u's':
                if (shadowDx_ != 0 || shadowDy_ != 0)
                    flags += shadowBlurred_ ? CPPDrawManager::IMAGE_EFFECT_SOFTSHADOW : CPPDrawManager::IMAGE_EFFECT_SHADOW;
                break;
            default: break;
        }
    }
    return flags;
}

MarkupImage CPPHtmlDrawer::ReadImageAttributes(const QString& attributes) const {
    const ML::Context context = ValueContext();
    MarkupImage image;
    qsizetype pos = 0;
    QString name, value;
    auto size = [&](int current) { return ML::ClampPixels(ML::ReadLength(value, current, false, context)); };
    while (ML::ReadAttribute(attributes, pos, name, value)) {
        if (name == u"index") image.index = ML::ReadLength(value, image.index, false, context);
        else if (name == u"idres") image.idres = ML::ReadLength(value, image.idres, false, context);
        else if (name == u"iddll") image.iddll = ML::ReadLength(value, image.iddll, false, context);
        else if (name == u"handle") image.handle = ML::ReadLength(value, image.handle, false, context);
        else if (name == u"file") image.file = value;
        else if (name == u"srcdll") image.srcdll = value;
        else if (name == u"mask") {
            image.maskColour = language_.ReadColour(value, image.maskColour, context);
            image.useMask = 1;
        } else if (name == u"style") image.style = image.hotStyle = ImageStyleLetters(value);
        else if (name == u"hotstyle") image.hotStyle = ImageStyleLetters(value);
        else if (name == u"cx") image.cx = size(image.cx);
        else if (name == u"cy") image.cy = size(image.cy);
        else if (name == u"width") {
            image.widthIsPercent = value.endsWith(u'%');
            image.width = size(image.width);
        } else if (name == u"height") {
            image.heightIsPercent = value.endsWith(u'%');
            image.height = size(image.height);
        } else if (name == u"speed") image.speed = size(image.speed);
    }
    return image;
}

QImage CPPHtmlDrawer::LoadBitmap(const MarkupImage& image) const {
    auto registered = [&](int64_t key) {
        const auto found = images_.find(key);
        return found != images_.end() ? found->second : QImage();
    };
    if (image.idres != 0) return registered(image.idres);
    if (!image.file.isEmpty()) return PictureFile::Read(image.file);
    // "iddll" would name a library's picture: markup never loads a library.
    if (image.iddll != 0) return QImage();
    return registered(image.handle);
}

Icon CPPHtmlDrawer::LoadIcon(const MarkupImage& image, Size request) const {
    if (!Paintable(request.cx, request.cy)) return Icon();
    if (image.idres != 0) {
        const auto found = icons_.find(image.idres);
        if (found == icons_.end()) return Icon();
        const Icon& icon = found->second;
        return CPPDrawManager::IconExtent(&icon) == request ? icon : icon.Resized(request.cx, request.cy);
    }
    if (!image.file.isEmpty()) return Icon::FromFile(image.file, request);
    if (image.iddll != 0) return Icon();
    const auto found = icons_.find(image.handle);
    return found != icons_.end() ? found->second : Icon();
}

unsigned CPPHtmlDrawer::ImageFlags(const MarkupImage& image) const {
    unsigned flags = style_.linkKind != 0 && anchorCounter_ == hotLink_ ? image.hotStyle : image.style;
    if (!enabled_) {
        flags &= ~(CPPDrawManager::IMAGE_EFFECT_GRAYEN | CPPDrawManager::IMAGE_EFFECT_DARKEN |
                   CPPDrawManager::IMAGE_EFFECT_LIGHTEN);
        flags |= CPPDrawManager::IMAGE_EFFECT_MONOCHROME;
    }
    return flags;
}

// The steps every picture shares: its box (grown by the shadow offset), breaking before it,
// the line's width and alignment, the vertical place (by the box or by the picture), the
// link area and painting when it has a size; x moves past the box.
void CPPHtmlDrawer::PlaceImage(const MarkupImage& image, bool placeByBox, const PaintPicture& paint) {
    const bool grows = image.HasShadow() && image.width != 0 && image.height != 0;
    const int boxWidth = image.width + (grows ? shadowDx_ : 0);
    const int boxHeight = image.height + (grows ? shadowDy_ : 0);
    const int available = run_.rect.right - run_.x;
    if (maxWidth_ != 0 && int64_t(available) - boxWidth < 0 && run_.width != 0) {
        EndLine(1, 1);
        if (stopped_) return;
    }
    run_.remainingWidth -= boxWidth;
    if (mode_ == Mode::Measuring) line_.alignment = style_.horizontalAlignment;
    const int top = PlaceBox(placeByBox ? boxHeight : image.height);
    if (mode_ == Mode::Drawing && image.width != 0 && image.height != 0) {
        AddLinkArea(run_.x, top, run_.x + boxWidth, top + boxHeight);
        if (Paintable(image.width, image.height)) paint(run_.x, top, ImageFlags(image));
    }
    run_.x = ML::ClampCoordinate(int64_t(run_.x) + boxWidth);
}

void CPPHtmlDrawer::Bitmap(const QString& attributes) {
    MarkupImage image = ReadImageAttributes(attributes);
    if (!image.HasSource()) return;
    const QImage bitmap = LoadBitmap(image);
    if (bitmap.isNull()) return;
    if (image.widthIsPercent) image.width = ML::ClampPixels(ML::MulDiv(bitmap.width(), image.width, 100));
    if (image.heightIsPercent) image.height = ML::ClampPixels(ML::MulDiv(bitmap.height(), image.height, 100));
    PlaceImage(image, false, [&](int x, int top, unsigned flags) {
        drawManager_.PaintBitmapImage(*dc_, x, top, image.width, image.height, bitmap, image.useMask != 0,
                                      image.maskColour, flags, image.HasShadow(), shadowDx_, shadowDy_, blurWidth_,
                                      blurHeight_, run_.imageColour);
    });
}

void CPPHtmlDrawer::IconImage(const QString& attributes) {
    MarkupImage image = ReadImageAttributes(attributes);
    if (!image.HasSource()) return;
    auto percentOf = [](int metric, int value) { return ML::ClampPixels(ML::MulDiv(SysColors::GetSystemMetrics(metric), value, 100)); };
    const Size request{image.widthIsPercent ? percentOf(SM_CXICON, image.width) : image.width,
                       image.heightIsPercent ? percentOf(SM_CYICON, image.height) : image.height};
    const Icon icon = LoadIcon(image, request);
    if (icon.IsNull()) return;
    const Size extent = CPPDrawManager::IconExtent(&icon);
    image.width = extent.cx;
    image.height = extent.cy;
    PlaceImage(image, false, [&](int x, int top, unsigned flags) {
        drawManager_.PaintIconImage(*dc_, x, top, image.width, image.height, &icon, flags, image.HasShadow(),
                                    shadowDx_, shadowDy_, blurWidth_, blurHeight_, run_.imageColour);
    });
}

void CPPHtmlDrawer::ImageStrip(const QString& attributes) {
    MarkupImage image = ReadImageAttributes(attributes);
    const bool shadow = image.HasShadow();
    if (!image.HasSource()) return;
    const QImage strip = LoadBitmap(image);
    if (strip.isNull()) return;
    if (image.cx <= 0 && image.cy <= 0) image.cx = image.cy = std::min(strip.width(), strip.height());
    else if (image.cx <= 0) image.cx = image.cy;
    else if (image.cy <= 0) image.cy = image.cx;
    if (image.widthIsPercent) image.width = ML::ClampPixels(ML::MulDiv(image.cx, image.width, 100));
    if (image.heightIsPercent) image.height = ML::ClampPixels(ML::MulDiv(image.cy, image.height, 100));
    const int64_t frames = int64_t(strip.width() / image.cx) * (strip.height() / image.cy);
    if (image.speed != 0) {
        if (mode_ == Mode::Measuring) {
            animations_.push_back(AnimationRecord{image.index, frames, 0, image.speed});
        } else if (++animationCounter_ >= 0 && static_cast<size_t>(animationCounter_) < animations_.size()) {
            image.index = animations_[static_cast<size_t>(animationCounter_)].currentFrame;
        }
    }
    if (image.index < 0 || image.index >= frames || image.width == 0 || image.height == 0) return;
    PlaceImage(image, true, [&](int x, int top, unsigned flags) {
        drawManager_.PaintStripFrame(*dc_, x, top, image.width, image.height, strip, static_cast<int>(image.index),
                                     image.cx, image.cy, image.useMask != 0, image.maskColour, flags, shadow, shadowDx_,
                                     shadowDy_, blurWidth_, blurHeight_, run_.imageColour);
    });
}
