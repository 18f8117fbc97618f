#include "platform/paint/Dc.h"

#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QString>

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/paint/ScopedTextMeasurer.h"
#include "platform/paint/SysColor.h"
#include "platform/paint/TextMeasurer.h"

struct Dc::State {
    COLORREF textColour;
    COLORREF bkColour;
    int bkMode;
    LogFont font;
    Pen pen;
    Brush brush;
    Point origin;
    int justifyExtra;
    int justifyBreaks;
    int justifyBreaksUsed;
};

bool IsPixelImage(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

namespace {

// Dash patterns of one-pixel pens, as runs of painted and skipped pixels.
const std::vector<int>& DashPattern(int style) {
    static const std::vector<int> kDash{18, 6};
    static const std::vector<int> kDot{3, 3};
    static const std::vector<int> kDashDot{9, 6, 3, 6};
    static const std::vector<int> kDashDotDot{9, 3, 3, 3, 3, 3};
    static const std::vector<int> kSolid{};
    switch (style) {
        case PS_DASH: return kDash;
        case PS_DOT: return kDot;
        case PS_DASHDOT: return kDashDot;
        case PS_DASHDOTDOT: return kDashDotDot;
        default: return kSolid;
    }
}

bool PatternIsOn(const std::vector<int>& pattern, int index) {
    if (pattern.empty()) return true;
    int total = 0;
    for (int run : pattern) total += run;
    int position = index % total;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (position < pattern[i]) return i % 2 == 0;
        position -= pattern[i];
    }
    return true;
}

// The pixels of a line from `from` up to, but not including, `to`.
std::vector<QPoint> LinePixels(Point from, Point to) {
    std::vector<QPoint> pixels;
    const int dx = std::abs(to.x - from.x);
    const int dy = -std::abs(to.y - from.y);
    const int stepX = from.x < to.x ? 1 : -1;
    const int stepY = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    Point point = from;
    while (!(point == to)) {
        pixels.emplace_back(point.x, point.y);
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            point.x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            point.y += stepY;
        }
    }
    return pixels;
}

// The dash pattern of a pen for QPen, in pen widths: one-pixel pens dash in pixels as the
// lines above do, wide pens in dashes three widths long and dots and gaps one width long.
QList<qreal> QtDashPattern(int style, int width) {
    if (width <= 1) {
        QList<qreal> pixels;
        for (int run : DashPattern(style)) pixels << run;
        return pixels;
    }
    switch (style) {
        case PS_DASH: return {3, 1};
        case PS_DOT: return {1, 1};
        case PS_DASHDOT: return {3, 1, 1, 1};
        case PS_DASHDOTDOT: return {3, 1, 1, 1, 1, 1};
        default: return {};
    }
}

bool ApplyRop(uint32_t rop, uint32_t source, uint32_t& destination) {
    switch (rop) {
        case SRCCOPY: destination = source; return true;
        case SRCAND: destination &= source; return true;
        case SRCPAINT: destination |= source; return true;
        case SRCINVERT: destination ^= source; return true;
        case NOTSRCCOPY: destination = ~source; return true;
        case DSTINVERT: destination = ~destination; return true;
        case BLACKNESS: destination = 0; return true;
        case WHITENESS: destination = 0xFFFFFFFF; return true;
        default: return false;
    }
}

bool IsKnownRop(uint32_t rop) {
    uint32_t ignored = 0;
    return ApplyRop(rop, 0, ignored);
}

QPainter::CompositionMode CompositionFor(uint32_t rop) {
    switch (rop) {
        case SRCAND: return QPainter::RasterOp_SourceAndDestination;
        case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
        case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
        case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
        default: return QPainter::CompositionMode_Source;
    }
}

// Removes '&' prefixes: "&&" is one '&', "&x" underlines x. Returns the shown text and the
// index of the underlined character (-1 for none).
QString StripPrefix(const QString& text, int* underlineIndex) {
    QString shown;
    *underlineIndex = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&') *underlineIndex = shown.size();
        }
        shown += text[i];
    }
    return shown;
}

}  // namespace

Dc::Dc() = default;

Dc::Dc(QPaintDevice* device) {
    ownPainter_ = std::make_unique<QPainter>(device);
    painter_ = ownPainter_.get();
    if (device && device->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(device);
        if (IsPixelImage(*image)) image_ = image;
    }
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

Dc::Dc(QPainter& painter) : painter_(&painter) {
    QPaintDevice* device = painter.device();
    if (device && device->devType() == QInternal::Image && painter.transform().isIdentity()) {
        auto* image = static_cast<QImage*>(device);
        if (IsPixelImage(*image)) image_ = image;
    }
}

Dc::~Dc() = default;

void Dc::Begin(QImage* image) {
    ownPainter_ = std::make_unique<QPainter>(image);
    painter_ = ownPainter_.get();
    image_ = IsPixelImage(*image) ? image : nullptr;
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

void Dc::End() {
    ownPainter_.reset();
    painter_ = nullptr;
    image_ = nullptr;
}

// --- state

COLORREF Dc::SetTextColor(COLORREF colour) { return std::exchange(textColour_, colour); }
COLORREF Dc::SetBkColor(COLORREF colour) { return std::exchange(bkColour_, colour); }
int Dc::SetBkMode(int mode) { return std::exchange(bkMode_, mode == TRANSPARENT ? TRANSPARENT : OPAQUE); }

LogFont Dc::SelectFont(const LogFont& font) {
    if (font == font_) return font_;  // the QFont made for it stays
    LogFont previous = std::exchange(font_, font);
    qfont_.reset();
    return previous;
}

LogFont Dc::SelectFont(const LogFont& font, const QFont& converted) {
    LogFont previous = std::exchange(font_, font);
    qfont_ = std::make_unique<QFont>(converted);
    return previous;
}

const QFont& Dc::CurrentQFont() const {
    if (!qfont_) const_cast<Dc*>(this)->qfont_ = std::make_unique<QFont>(LogFontToQFont(font_));
    return *qfont_;
}

Pen Dc::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush Dc::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }

Point Dc::SetViewportOrg(Point origin) {
    const Point previous = std::exchange(origin_, origin);
    ApplyOrigin();
    return previous;
}

void Dc::ApplyOrigin() {
    painter_->setTransform(QTransform::fromTranslate(origin_.x, origin_.y));
}

void Dc::SaveDC() {
    saved_.push_back(State{textColour_, bkColour_, bkMode_, font_, pen_, brush_, origin_, justifyExtra_,
                           justifyBreaks_, justifyBreaksUsed_});
    painter_->save();
}

void Dc::RestoreDC() {
    if (saved_.empty()) return;
    const State& state = saved_.back();
    textColour_ = state.textColour;
    bkColour_ = state.bkColour;
    bkMode_ = state.bkMode;
    SelectFont(state.font);
    pen_ = state.pen;
    brush_ = state.brush;
    origin_ = state.origin;
    justifyExtra_ = state.justifyExtra;
    justifyBreaks_ = state.justifyBreaks;
    justifyBreaksUsed_ = state.justifyBreaksUsed;
    saved_.pop_back();
    painter_->restore();
}

void Dc::SetTextMeasurer(const TextMeasurer* measurer) { measurer_ = measurer; }

const TextMeasurer& Dc::Measurer() const { return measurer_ ? *measurer_ : DefaultTextMeasurer(); }

// --- clipping

void Dc::SelectClipRect(const Rect& rect) { painter_->setClipRect(ToQRect(rect), Qt::ReplaceClip); }
void Dc::IntersectClipRect(const Rect& rect) {
    if (painter_->hasClipping()) painter_->setClipRect(ToQRect(rect), Qt::IntersectClip);
    else painter_->setClipRect(ToQRect(rect), Qt::ReplaceClip);
}

void Dc::ExcludeClipRect(const Rect& rect) {
    QRegion current = painter_->hasClipping()
                          ? painter_->clipRegion()
                          : QRegion(-origin_.x, -origin_.y, painter_->device()->width(), painter_->device()->height());
    painter_->setClipRegion(current.subtracted(QRegion(ToQRect(rect))), Qt::ReplaceClip);
}

void Dc::RemoveClip() { painter_->setClipping(false); }

// --- fills, frames and shapes

void Dc::FillSolidRect(const Rect& rect, COLORREF colour) {
    if (rect.IsEmpty()) return;
    painter_->fillRect(ToQRect(rect), ColorRefToQColor(colour));
}

void Dc::FillRect(const Rect& rect, const Brush& brush) {
    if (brush.style == BS_SOLID) FillSolidRect(rect, brush.colour);
}

void Dc::FrameRect(const Rect& rect, COLORREF colour) {
    if (rect.IsEmpty()) return;
    FillSolidRect(Rect(rect.left, rect.top, rect.right, rect.top + 1), colour);
    FillSolidRect(Rect(rect.left, rect.bottom - 1, rect.right, rect.bottom), colour);
    FillSolidRect(Rect(rect.left, rect.top, rect.left + 1, rect.bottom), colour);
    FillSolidRect(Rect(rect.right - 1, rect.top, rect.right, rect.bottom), colour);
}

void Dc::DrawFocusRect(const Rect& rect) {
    if (rect.IsEmpty()) return;
    QPolygon points;
    // The checkerboard lies on device pixels, as a pattern brush does, whatever the origin.
    auto addIfOn = [&](int x, int y) {
        if (((x + origin_.x + y + origin_.y) & 1) == 0) points << QPoint(x, y);
    };
    for (int x = rect.left; x < rect.right; ++x) {
        addIfOn(x, rect.top);
        if (rect.bottom - 1 > rect.top) addIfOn(x, rect.bottom - 1);
    }
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
        addIfOn(rect.left, y);
        if (rect.right - 1 > rect.left) addIfOn(rect.right - 1, y);
    }
    if (image_) {
        const QRegion clip = painter_->hasClipping() ? painter_->clipRegion() : QRegion();
        for (const QPoint& point : points) {
            if (painter_->hasClipping() && !clip.contains(point)) continue;
            const QPoint device = point + QPoint(origin_.x, origin_.y);
            if (!image_->rect().contains(device)) continue;
            PixelRow(device.y())[device.x()] ^= 0x00FFFFFFu;
        }
        return;
    }
    painter_->save();
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->setPen(QPen(Qt::white, 1));
    painter_->drawPoints(points);
    painter_->restore();
}

void Dc::InvertRect(const Rect& rect) {
    if (rect.IsEmpty()) return;
    if (image_) {
        Blit(rect, QImage(), Rect(), DSTINVERT);
        return;
    }
    painter_->save();
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->fillRect(ToQRect(rect), Qt::white);
    painter_->restore();
}

void Dc::ApplyPen() {
    if (pen_.style == PS_NULL) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen pen(ColorRefToQColor(pen_.colour), std::max(1, pen_.width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QList<qreal> dashes = QtDashPattern(pen_.style, pen_.width);
    if (!dashes.isEmpty()) {
        // Round caps would grow every dash by a pen width and close the gaps.
        pen.setDashPattern(dashes);
        pen.setCapStyle(Qt::FlatCap);
    }
    painter_->setPen(pen);
}

void Dc::ApplyBrush() {
    if (brush_.style == BS_NULL) painter_->setBrush(Qt::NoBrush);
    else painter_->setBrush(ColorRefToQColor(brush_.colour));
}

void Dc::Rectangle(const Rect& rect) {
    if (rect.Width() < 1 || rect.Height() < 1) return;
    ApplyPen();
    ApplyBrush();
    painter_->drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void Dc::RoundRect(const Rect& rect, int ellipseWidth, int ellipseHeight) {
    if (rect.Width() < 1 || rect.Height() < 1) return;
    ApplyPen();
    ApplyBrush();
    painter_->drawRoundedRect(QRectF(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1), ellipseWidth / 2.0,
                              ellipseHeight / 2.0, Qt::AbsoluteSize);
}

void Dc::Ellipse(const Rect& rect) {
    if (rect.Width() < 1 || rect.Height() < 1) return;
    ApplyPen();
    ApplyBrush();
    painter_->drawEllipse(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

void Dc::MoveTo(int x, int y) { position_ = Point{x, y}; }

void Dc::LineTo(int x, int y) {
    DrawLine(position_, Point{x, y});
    position_ = Point{x, y};
}

void Dc::DrawLine(Point from, Point to) {
    if (pen_.style == PS_NULL || from == to) return;
    if (pen_.width > 1) {
        ApplyPen();
        painter_->drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
        return;
    }
    const std::vector<int>& pattern = DashPattern(pen_.style);
    if (pattern.empty() && (from.x == to.x || from.y == to.y)) {
        // A straight solid line is one fill, end point excluded.
        Rect span(std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1);
        if (from.x == to.x) (to.y > from.y ? span.bottom : span.top) = to.y + (to.y > from.y ? 0 : 1);
        else (to.x > from.x ? span.right : span.left) = to.x + (to.x > from.x ? 0 : 1);
        FillSolidRect(span, pen_.colour);
        return;
    }
    QPolygon on;
    QPolygon off;
    const std::vector<QPoint> pixels = LinePixels(from, to);
    for (size_t i = 0; i < pixels.size(); ++i) (PatternIsOn(pattern, static_cast<int>(i)) ? on : off) << pixels[i];
    painter_->save();
    painter_->setPen(QPen(ColorRefToQColor(pen_.colour), 1));
    painter_->drawPoints(on);
    if (bkMode_ == OPAQUE && !off.isEmpty()) {
        painter_->setPen(QPen(ColorRefToQColor(bkColour_), 1));
        painter_->drawPoints(off);
    }
    painter_->restore();
}

void Dc::SetPixel(int x, int y, COLORREF colour) { FillSolidRect(Rect(x, y, x + 1, y + 1), colour); }

COLORREF Dc::GetPixel(int x, int y) const {
    if (!image_) return CLR_INVALID;
    const QPoint device(x + origin_.x, y + origin_.y);
    if (!image_->rect().contains(device)) return CLR_INVALID;
    return PixelToColorRef(image_->pixel(device));
}

void Dc::DrawEdge(const Rect& rect, unsigned edge, unsigned sides) {
    struct Border {
        unsigned raisedBit;
        unsigned sunkenBit;
        int raisedTopLeft, raisedBottomRight, sunkenTopLeft, sunkenBottomRight;
    };
    static const Border kBorders[] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DSHADOW, COLOR_3DHILIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_3DHILIGHT, COLOR_3DSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
    };
    Rect r = rect;
    for (const Border& border : kBorders) {
        int topLeft = -1;
        int bottomRight = -1;
        if (edge & border.raisedBit) {
            topLeft = border.raisedTopLeft;
            bottomRight = border.raisedBottomRight;
        } else if (edge & border.sunkenBit) {
            topLeft = border.sunkenTopLeft;
            bottomRight = border.sunkenBottomRight;
        }
        if (topLeft < 0 || r.IsEmpty()) continue;
        const COLORREF light = GetSysColor(topLeft);
        const COLORREF dark = GetSysColor(bottomRight);
        // The bottom and right lines go last and so own the two corners the sides share.
        if (sides & BF_TOP) FillSolidRect(Rect(r.left, r.top, r.right, r.top + 1), light);
        if (sides & BF_LEFT) FillSolidRect(Rect(r.left, r.top, r.left + 1, r.bottom), light);
        if (sides & BF_BOTTOM) FillSolidRect(Rect(r.left, r.bottom - 1, r.right, r.bottom), dark);
        if (sides & BF_RIGHT) FillSolidRect(Rect(r.right - 1, r.top, r.right, r.bottom), dark);
        r.Deflate((sides & BF_LEFT) ? 1 : 0, (sides & BF_TOP) ? 1 : 0, (sides & BF_RIGHT) ? 1 : 0,
                  (sides & BF_BOTTOM) ? 1 : 0);
    }
}

// --- text

int Dc::PixelsPerInch() const {
    const QPaintDevice* device = painter_ ? painter_->device() : nullptr;
    const int dpi = device ? device->logicalDpiY() : 0;
    return dpi > 0 ? dpi : 96;
}

TextMetrics Dc::GetTextMetrics() const { return Measurer().Metrics(CurrentQFont()); }

int Dc::JustifiedWidth(const QString& text, int breaksUsed) const {
    int width = Measurer().Width(CurrentQFont(), text);
    if (justifyBreaks_ <= 0) return width;
    for (QChar character : text) {
        if (character != u' ' || breaksUsed >= justifyBreaks_) continue;
        width += justifyExtra_ / justifyBreaks_ + (breaksUsed < justifyExtra_ % justifyBreaks_ ? 1 : 0);
        ++breaksUsed;
    }
    return width;
}

Size Dc::GetTextExtent(const QString& text) const {
    return Size{JustifiedWidth(text, justifyBreaksUsed_), GetTextMetrics().height};
}

void Dc::SetTextJustification(int extra, int breakCount) {
    justifyExtra_ = breakCount > 0 ? extra : 0;
    justifyBreaks_ = std::max(0, breakCount);
    justifyBreaksUsed_ = 0;
}

void Dc::TextOut(int x, int y, const QString& text) { WriteText(x, y, text, true); }

void Dc::WriteText(int x, int y, const QString& text, bool consumeBreaks) {
    if (text.isEmpty()) return;
    const QFont& font = CurrentQFont();
    const TextMeasurer& measurer = Measurer();
    if (bkMode_ == OPAQUE) {
        const Size extent = GetTextExtent(text);
        FillSolidRect(Rect::FromSize(x, y, extent.cx, extent.cy), bkColour_);
    }
    painter_->save();
    painter_->setPen(ColorRefToQColor(textColour_));
    if (justifyBreaks_ <= 0) {
        measurer.Draw(*painter_, font, x, y, text);
    } else {
        // Each space carries its share of the extra width; the runs between are written whole.
        int breaksUsed = justifyBreaksUsed_;
        int runStart = 0;
        for (int i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u' ') continue;
            const QString run = text.mid(runStart, i - runStart);
            if (!run.isEmpty()) measurer.Draw(*painter_, font, x, y, run);
            x += measurer.Width(font, run);
            if (i < text.size()) {
                x += JustifiedWidth(QStringLiteral(" "), breaksUsed);
                if (breaksUsed < justifyBreaks_) ++breaksUsed;
            }
            runStart = i + 1;
        }
        if (consumeBreaks) justifyBreaksUsed_ = breaksUsed;
    }
    painter_->restore();
}

namespace {

struct LaidLine {
    QString text;
    int underlineIndex = -1;
    int width = -1;  // measured once where the layout needs it; -1 until then
};

// Greedy breaking at spaces; a word wider than the width stays whole on its own line.
std::vector<LaidLine> WrapLine(const LaidLine& line, int width, const std::function<int(const QString&)>& measure) {
    std::vector<LaidLine> lines;
    const QString& text = line.text;
    int start = 0;
    while (start < text.size()) {
        int end = start;
        int lastFit = -1;
        while (end <= text.size()) {
            const int next = text.indexOf(u' ', end) < 0 ? text.size() : text.indexOf(u' ', end);
            if (measure(text.mid(start, next - start)) > width && lastFit >= 0) break;
            lastFit = next;
            if (next >= text.size()) break;
            end = next + 1;
        }
        LaidLine piece{text.mid(start, lastFit - start), -1};
        if (line.underlineIndex >= start && line.underlineIndex < lastFit) piece.underlineIndex = line.underlineIndex - start;
        lines.push_back(piece);
        start = lastFit;
        while (start < text.size() && text[start] == u' ') ++start;
    }
    if (lines.empty()) lines.push_back(LaidLine{});
    return lines;
}

}  // namespace

int Dc::DrawText(const QString& text, Rect& rect, unsigned format) {
    const TextMetrics metrics = GetTextMetrics();
    const QFont& font = CurrentQFont();
    auto measure = [&](const QString& s) { return Measurer().Width(font, s); };

    QString prepared = text;
    if (format & DT_EXPANDTABS) prepared.replace(u'\t', QString(8, u' '));
    QStringList paragraphs;
    if (format & DT_SINGLELINE) paragraphs << QString(prepared).remove(u'\r').remove(u'\n');
    else paragraphs = prepared.split(u'\n');

    std::vector<LaidLine> lines;
    for (QString paragraph : paragraphs) {
        if (paragraph.endsWith(u'\r')) paragraph.chop(1);
        LaidLine line;
        line.text = (format & DT_NOPREFIX) ? paragraph : StripPrefix(paragraph, &line.underlineIndex);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            for (const LaidLine& piece : WrapLine(line, rect.Width(), measure)) lines.push_back(piece);
        } else {
            lines.push_back(line);
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        for (LaidLine& line : lines) {
            line.width = measure(line.text);
            if (line.width <= rect.Width()) continue;
            // The longest start that fits with the dots; widths grow with the length, so a
            // binary search finds it in few measurements even for long names.
            int fits = 0;
            int tooLong = static_cast<int>(line.text.size());
            while (tooLong - fits > 1) {
                const int middle = (fits + tooLong) / 2;
                (measure(line.text.left(middle) + QStringLiteral("...")) <= rect.Width() ? fits : tooLong) = middle;
            }
            if (line.underlineIndex >= fits) line.underlineIndex = -1;
            line.text = line.text.left(fits) + QStringLiteral("...");
            line.width = -1;
        }
    }

    const int totalHeight = static_cast<int>(lines.size()) * metrics.height;
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const LaidLine& line : lines) widest = std::max(widest, measure(line.text));
        if (!(format & DT_WORDBREAK) || widest > rect.Width()) rect.right = rect.left + widest;
        rect.bottom = rect.top + totalHeight;
        return totalHeight;
    }

    int y = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rect.top + (rect.Height() - metrics.height) / 2;
        else if (format & DT_BOTTOM) y = rect.bottom - metrics.height;
    }
    const int firstY = y;
    SaveDC();
    if (!(format & DT_NOCLIP)) IntersectClipRect(rect);
    for (const LaidLine& line : lines) {
        if ((format & DT_EDITCONTROL) && y + metrics.height > rect.bottom && y > rect.top) break;
        const int width = line.width >= 0 ? line.width : measure(line.text);
        int x = rect.left;
        if (format & DT_CENTER) x = rect.left + (rect.Width() - width) / 2;
        else if (format & DT_RIGHT) x = rect.right - width;
        DrawTextLine(line.text, x, y, line.underlineIndex >= 0, line.underlineIndex);
        y += metrics.height;
    }
    RestoreDC();
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return firstY + metrics.height - rect.top;
    return totalHeight;
}

void Dc::DrawTextLine(const QString& line, int x, int y, bool underlinePrefix, int prefixIndex) {
    const int savedBreaks = justifyBreaks_;
    justifyBreaks_ = 0;  // DrawText lays out without the justification of TextOut
    WriteText(x, y, line, false);
    justifyBreaks_ = savedBreaks;
    if (!underlinePrefix || prefixIndex < 0 || prefixIndex >= line.size()) return;
    const QFont& font = CurrentQFont();
    const int underlineX = x + Measurer().Width(font, line.left(prefixIndex));
    const int underlineWidth = Measurer().Width(font, line.mid(prefixIndex, 1));
    FillSolidRect(Rect::FromSize(underlineX, y + GetTextMetrics().ascent + 1, underlineWidth, 1), textColour_);
}

void Dc::DrawState(const QString& text, int x, int y, int cx, int cy, unsigned flags) {
    const bool prefix = (flags & DST_PREFIXTEXT) != 0;
    unsigned format = DT_LEFT | DT_TOP | DT_SINGLELINE | (prefix ? 0u : DT_NOPREFIX);
    if (cx <= 0 || cy <= 0) {
        Rect measured(x, y, x, y);
        DrawText(text, measured, format | DT_CALCRECT);
        if (cx <= 0) cx = measured.Width();
        if (cy <= 0) cy = measured.Height();
    }
    const COLORREF savedText = textColour_;
    const int savedMode = SetBkMode(TRANSPARENT);
    if (flags & DSS_DISABLED) {
        Rect shifted = Rect::FromSize(x + 1, y + 1, cx, cy);
        textColour_ = GetSysColor(COLOR_3DHILIGHT);
        DrawText(text, shifted, format);
        textColour_ = GetSysColor(COLOR_3DSHADOW);
    }
    Rect box = Rect::FromSize(x, y, cx, cy);
    DrawText(text, box, format);
    textColour_ = savedText;
    SetBkMode(savedMode);
}

// --- pictures

void Dc::DrawImage(const QImage& image, int x, int y) {
    if (!image.isNull()) painter_->drawImage(QPoint(x, y), image);
}

void Dc::DrawImage(const QImage& image, const Rect& dest) {
    if (!image.isNull() && !dest.IsEmpty()) painter_->drawImage(ToQRect(dest), image);
}

bool Dc::BitBlt(int x, int y, int width, int height, const Dc& source, int sourceX, int sourceY, uint32_t rop) {
    if (!source.image_) return false;
    return Blit(Rect::FromSize(x, y, width, height), *source.image_,
                Rect::FromSize(sourceX + source.origin_.x, sourceY + source.origin_.y, width, height), rop);
}

bool Dc::BitBlt(int x, int y, int width, int height, const QImage& source, int sourceX, int sourceY, uint32_t rop) {
    return Blit(Rect::FromSize(x, y, width, height), source, Rect::FromSize(sourceX, sourceY, width, height), rop);
}

bool Dc::StretchBlt(const Rect& dest, const Dc& source, const Rect& sourceRect, uint32_t rop) {
    if (!source.image_) return false;
    Rect deviceSource = sourceRect;
    deviceSource.Offset(source.origin_.x, source.origin_.y);
    return Blit(dest, *source.image_, deviceSource, rop);
}

bool Dc::StretchBlt(const Rect& dest, const QImage& source, const Rect& sourceRect, uint32_t rop) {
    return Blit(dest, source, sourceRect, rop);
}

namespace {

// Combines one row: dst[i] = op(src[columns[i]], dst[i]) | orMask, skipping columns < 0.
// When the columns run on one by one from columns[0], the loop reads the source directly.
template <class Op>
void CombineRow(uint32_t* dst, const uint32_t* src, const int* columns, int count, bool contiguous, uint32_t orMask,
                Op op) {
    if (contiguous && src) {
        const uint32_t* in = src + columns[0];
        for (int i = 0; i < count; ++i) dst[i] = op(in[i], dst[i]) | orMask;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int column = columns[i];
        if (column < 0) continue;
        dst[i] = op(src ? src[column] : 0u, dst[i]) | orMask;
    }
}

void CombineRow(uint32_t rop, uint32_t* dst, const uint32_t* src, const int* columns, int count, bool contiguous,
                uint32_t orMask) {
    switch (rop) {
        case SRCCOPY:
            CombineRow(dst, src, columns, count, contiguous, orMask, [](uint32_t s, uint32_t) { return s; });
            break;
        case SRCAND:
            CombineRow(dst, src, columns, count, contiguous, orMask, [](uint32_t s, uint32_t d) { return s & d; });
            break;
        case SRCPAINT:
            CombineRow(dst, src, columns, count, contiguous, orMask, [](uint32_t s, uint32_t d) { return s | d; });
            break;
        default:
            CombineRow(dst, src, columns, count, contiguous, orMask, [rop](uint32_t s, uint32_t d) {
                ApplyRop(rop, s, d);
                return d;
            });
            break;
    }
}

}  // namespace

uint32_t* Dc::PixelRow(int deviceY) {
    // Written through the image's own buffer without detaching it, so that the painter and
    // these writes always share one buffer.
    return reinterpret_cast<uint32_t*>(const_cast<uchar*>(image_->constBits()) +
                                       static_cast<qsizetype>(deviceY) * image_->bytesPerLine());
}

// Copies sourceRect of the source into dest (logical), nearest pixel when the sizes differ,
// combining each 32-bit pixel with the raster operation. Over an image the pixels are
// combined directly (GDI's bitwise semantics, alpha byte included); over other devices the
// painter's raster-operation modes do it.
bool Dc::Blit(const Rect& dest, const QImage& sourceImage, const Rect& requestedSource, uint32_t rop) {
    if (dest.IsEmpty() || !IsKnownRop(rop)) return false;
    const bool needsSource = rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS;
    if (needsSource && (sourceImage.isNull() || requestedSource.IsEmpty())) return false;
    Rect sourceRect = requestedSource;
    QImage converted;
    if (needsSource && !IsPixelImage(sourceImage)) {
        converted = sourceImage.convertToFormat(QImage::Format_ARGB32);
    } else if (needsSource && image_ && sourceImage.constBits() == image_->constBits()) {
        // A copy within one image reads what it has not yet overwritten, as if the source
        // were taken first (areas may overlap, as when scrolling).
        const QRect part = ToQRect(sourceRect) & sourceImage.rect();
        converted = sourceImage.copy(part.isEmpty() ? QRect(0, 0, 1, 1) : part);  // an empty part is never read
        sourceRect.Offset(-part.left(), -part.top());
    }
    const QImage& source = converted.isNull() ? sourceImage : converted;

    // Source column of each destination column and source row of each destination row
    // (-1 where the source has no pixel).
    std::vector<int> columnOf(dest.Width());
    std::vector<int> rowOf(dest.Height());
    for (int dx = 0; dx < dest.Width(); ++dx) {
        const int sx = sourceRect.left + static_cast<int>(int64_t(dx) * sourceRect.Width() / dest.Width());
        columnOf[dx] = !needsSource ? 0 : (sx < 0 || sx >= source.width()) ? -1 : sx;
    }
    for (int dy = 0; dy < dest.Height(); ++dy) {
        const int sy = sourceRect.top + static_cast<int>(int64_t(dy) * sourceRect.Height() / dest.Height());
        rowOf[dy] = !needsSource ? 0 : (sy < 0 || sy >= source.height()) ? -1 : sy;
    }

    // Whether source columns follow destination columns one to one everywhere.
    bool contiguous = needsSource && sourceRect.Width() == dest.Width();
    for (int dx = 0; contiguous && dx < dest.Width(); ++dx) contiguous = columnOf[dx] >= 0;

    if (image_) {
        QRegion area(ToQRect(dest));
        if (painter_->hasClipping()) area &= painter_->clipRegion();
        area.translate(origin_.x, origin_.y);
        area &= QRegion(image_->rect());
        const uint32_t orMask = image_->format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
        for (const QRect& part : area) {
            const int firstColumn = part.left() - origin_.x - dest.left;
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const int sy = rowOf[y - origin_.y - dest.top];
                if (sy < 0) continue;
                const auto* sourceRow = needsSource ? reinterpret_cast<const uint32_t*>(source.constScanLine(sy)) : nullptr;
                CombineRow(rop, PixelRow(y) + part.left(), sourceRow, columnOf.data() + firstColumn, part.width(),
                           contiguous, orMask);
            }
        }
        return true;
    }

    // Not over an image: build the source block at the destination size, opaque, and let the
    // painter combine it.
    QImage block(dest.Width(), dest.Height(), QImage::Format_RGB32);
    block.fill(rop == WHITENESS || rop == DSTINVERT ? 0xFFFFFFFFu : 0xFF000000u);
    for (int y = 0; y < block.height() && needsSource; ++y) {
        if (rowOf[y] < 0) continue;
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(rowOf[y]));
        auto* out = reinterpret_cast<uint32_t*>(block.scanLine(y));
        for (int x = 0; x < block.width(); ++x)
            if (columnOf[x] >= 0) out[x] = in[columnOf[x]] | 0xFF000000u;
    }
    painter_->save();
    if (rop == DSTINVERT) painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    else if (rop != BLACKNESS && rop != WHITENESS) painter_->setCompositionMode(CompositionFor(rop));
    painter_->drawImage(QPoint(dest.left, dest.top), block);
    painter_->restore();
    return true;
}

QImage Dc::GrabArea(const Rect& rect) const {
    if (!image_) return QImage();
    QRect device = ToQRect(rect).translated(origin_.x, origin_.y);
    return image_->copy(device);
}
