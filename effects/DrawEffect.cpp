#include "effects/DrawEffect.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/LogFile.h"
#include "app/Utilities.h"
#include "app/XmlProfile.h"
#include "effects/ProfileValues.h"
#include "platform/SafeFile.h"

namespace {

constexpr const char* kSection = "DrawEffect";
constexpr int kReferenceWidth = 320;
constexpr int kReferenceHeight = 240;
constexpr int kMaxStrokeWidth = 15;
constexpr int kMaxCoordinate = 32767;
constexpr size_t kMaxStrokeFileBytes = size_t(256) << 20;

int PenWidthOfSize(int size) {
    static constexpr int kWidths[] = {6, 10, 15};
    return size >= 0 && size <= 2 ? kWidths[size] : 0;
}

int ToReference(int value, int size, int reference) { return size > 0 ? reference * value / size : 0; }

int FromReference(int value, int size, int reference) { return int(int64_t(size) * value / reference); }

// A record a damaged file may hold: a width whose conversion overflows, or coordinates far
// beyond any frame. Skipped like a hidden one.
bool IsDrawable(const CDrawEffect::StrokeRecord& record) {
    auto inRange = [](int32_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    return record.hidden == 0 && record.width >= 0 && record.width <= kMaxStrokeWidth && inRange(record.x0) &&
           inRange(record.y0) && inRange(record.x1) && inRange(record.y1);
}

bool SameColour(const uchar* pixel, COLORREF colour) {
    return pixel[0] == GetBValue(colour) && pixel[1] == GetGValue(colour) && pixel[2] == GetRValue(colour);
}

// A 4-connected fill of the region of the seed's colour, with an explicit stack. Pixels are
// compared and painted on their 24 bits, so a colour differing only in its top byte is the
// seed's colour: painting it would leave the region as it was and the fill would never end.
void FloodFill(QImage& canvas, int seedX, int seedY, COLORREF colour) {
    const uchar* seed = canvas.constScanLine(seedY) + 3 * seedX;
    if (SameColour(seed, colour)) return;
    const COLORREF target = RGB(seed[2], seed[1], seed[0]);
    std::vector<int> xs{seedX}, ys{seedY};
    while (!xs.empty()) {
        const int x = xs.back(), y = ys.back();
        xs.pop_back();
        ys.pop_back();
        uchar* pixel = canvas.scanLine(y) + 3 * x;
        if (!SameColour(pixel, target)) continue;
        pixel[0] = uchar(GetBValue(colour));
        pixel[1] = uchar(GetGValue(colour));
        pixel[2] = uchar(GetRValue(colour));
        const int neighbours[4][2] = {{x - 1, y}, {x, y - 1}, {x + 1, y}, {x, y + 1}};
        for (const auto& n : neighbours) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= canvas.width() || n[1] >= canvas.height()) continue;
            if (!SameColour(canvas.constScanLine(n[1]) + 3 * n[0], target)) continue;
            xs.push_back(n[0]);
            ys.push_back(n[1]);
        }
    }
}

}  // namespace

CDrawEffect::CDrawEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t creationTime)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderDefault) {}

CDrawEffect::~CDrawEffect() = default;

std::string CDrawEffect::StrokeFilePath() { return GetSpecialFolder(false) + "/Pelzora/DrawOverVideo"; }

// ---- Settings and the stroke file -------------------------------------------------------------

int CDrawEffect::LoadPersistentSettings(CXmlProfile* profile) {
    if (profile) {
        SetToolType(profile->GetInt(kSection, "ToolType", kBrush));
        SetBrushSize(profile->GetInt(kSection, "BrushSize", 1));
        COLORREF colour = kDefaultColor;
        ReadExactBinary(*profile, kSection, "Color", &colour, sizeof colour);
        SetColor(colour);
    }
    std::string contents;
    if (!platform::ReadWholeFile(StrokeFilePath(), contents, kMaxStrokeFileBytes) || contents.size() < 4) return 1;
    uint32_t count = 0;
    std::memcpy(&count, contents.data(), sizeof count);
    // Only the whole records the file holds, whatever its count says.
    const size_t held = std::min<size_t>(count, (contents.size() - 4) / sizeof(StrokeRecord));
    StateAccess state = state_.lock();
    for (size_t i = 0; i < held; ++i) {
        StrokeRecord record;
        std::memcpy(&record, contents.data() + 4 + i * sizeof record, sizeof record);
        record.colour &= kColourBits;
        state->strokes.push_back(record);
    }
    return 1;
}

int CDrawEffect::SavePersistentSettings(CXmlProfile* profile) {
    if (profile) {
        profile->SetInt(kSection, "ToolType", GetToolType());
        profile->SetInt(kSection, "BrushSize", GetBrushSize());
        const COLORREF colour = GetColor();
        profile->SetBinary(kSection, "Color", &colour, sizeof colour);
    }
    NoteFailedSave({});
    StateAccess state = state_.lock();
    if (state->strokes.empty()) {
        std::remove(StrokeFilePath().c_str());
        return 1;
    }
    const uint32_t count = uint32_t(state->strokes.size());
    std::string contents(reinterpret_cast<const char*>(&count), sizeof count);
    contents.append(reinterpret_cast<const char*>(state->strokes.data()), state->strokes.size() * sizeof(StrokeRecord));
    CreateFolderRecursive(GetSpecialFolder(false) + "/Pelzora");
    std::string reason;
    if (platform::WriteFileSafely(StrokeFilePath(), contents, &reason)) return 1;
    g_LogFile.PrintLevel(0, "Couldn't save the drawing over the video: %s\n", reason.c_str());
    NoteFailedSave({StrokeFilePath(), reason});
    return 0;
}

// ---- Life -------------------------------------------------------------------------------------

int CDrawEffect::Start() { return 1; }

int CDrawEffect::Stop() {
    StateAccess state = state_.lock();
    state->canvas = QImage();
    state->strokes.clear();
    state->drawing = false;
    return 1;
}

int CDrawEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    if (newWidth <= 0 || newHeight <= 0) return 1;
    StateAccess state = state_.lock();
    if (!state->canvas.isNull() && oldWidth == newWidth && oldHeight == newHeight) return 1;
    state->canvas = CreateCanvas();
    RedrawStrokes(state->strokes, state->canvas);
    return 1;
}

// ---- Painting ---------------------------------------------------------------------------------

QImage CDrawEffect::CreateCanvas() const {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return QImage();
    QImage canvas(width, height, QImage::Format_BGR888);
    canvas.fill(QColor(GetRValue(kKeyColor), GetGValue(kKeyColor), GetBValue(kKeyColor)));
    return canvas;
}

void CDrawEffect::PaintStroke(QImage& canvas, int tool, FramePoint from, FramePoint to, COLORREF colour,
                              int width) const {
    if (canvas.isNull()) return;
    if (tool == kFill) {
        if (from.x >= 0 && from.y >= 0 && from.x < canvas.width() && from.y < canvas.height())
            FloodFill(canvas, from.x, from.y, colour);
        return;
    }
    QPainter painter(&canvas);
    QPen pen(ColorRefToQColor(colour));
    pen.setWidth(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // A line of no length is a round dot of the pen's width, as a wide pen leaves it.
    if (from.x == to.x && from.y == to.y) painter.drawPoint(QPoint(from.x, from.y));
    else painter.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void CDrawEffect::AddStroke(State& state, FramePoint from, FramePoint to) {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    const int penWidth = PenWidthOfSize(GetBrushSize());
    if (state.canvas.isNull()) state.canvas = CreateCanvas();
    const int tool = GetToolType();
    const COLORREF colour = GetColor();
    state.strokes.push_back(StrokeRecord{0, ToReference(from.x, width, kReferenceWidth),
                                         ToReference(from.y, height, kReferenceHeight),
                                         ToReference(to.x, width, kReferenceWidth),
                                         ToReference(to.y, height, kReferenceHeight), tool, penWidth, colour});
    const int drawn = int(float(penWidth) * (float(width) / kReferenceWidth / 2 + float(height) / kReferenceHeight / 2));
    const bool dot = from.x == to.x && from.y == to.y;
    if (tool == kPen) PaintStroke(state.canvas, kPen, from, to, colour, dot ? 2 : 1);
    else if (tool == kEraser) PaintStroke(state.canvas, kEraser, from, to, kKeyColor, drawn);
    else if (tool == kFill) PaintStroke(state.canvas, kFill, from, to, colour, 0);
    else PaintStroke(state.canvas, kBrush, from, to, colour, drawn);
}

void CDrawEffect::RedrawStrokes(const std::vector<StrokeRecord>& strokes, QImage& canvas) const {
    const int width = canvas.width(), height = canvas.height();
    const float scale = float(width) / kReferenceWidth / 2 + float(height) / kReferenceHeight / 2;
    for (const StrokeRecord& record : strokes) {
        if (!IsDrawable(record)) continue;
        const int drawn = int(float(record.width) * scale);
        const FramePoint from{FromReference(record.x0, width, kReferenceWidth),
                              FromReference(record.y0, height, kReferenceHeight)};
        const FramePoint to{FromReference(record.x1, width, kReferenceWidth),
                            FromReference(record.y1, height, kReferenceHeight)};
        const bool dot = from.x == to.x && from.y == to.y;
        switch (record.tool) {
            case kBrush: PaintStroke(canvas, kBrush, from, to, record.colour, drawn); break;
            case kEraser: PaintStroke(canvas, kEraser, from, to, kKeyColor, drawn); break;
            case kFill: PaintStroke(canvas, kFill, from, to, record.colour, 0); break;
            default: PaintStroke(canvas, kPen, from, to, record.colour, dot ? 2 : 1); break;
        }
    }
}

int CDrawEffect::ProcessFrame(const FrameView& frame) {
    StateAccess state = state_.lock();
    const QImage& canvas = state->canvas;
    if (canvas.isNull() || frame.empty()) return 1;
    const int width = std::min(canvas.width(), frame.width()), height = std::min(canvas.height(), frame.height());
    std::vector<uchar> keyRow(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        keyRow[size_t(x) * 3] = uchar(GetBValue(kKeyColor));
        keyRow[size_t(x) * 3 + 1] = uchar(GetGValue(kKeyColor));
        keyRow[size_t(x) * 3 + 2] = uchar(GetRValue(kKeyColor));
    }
    for (int y = 0; y < height; ++y) {
        const uchar* source = canvas.constScanLine(y);
        if (std::memcmp(source, keyRow.data(), keyRow.size()) == 0) continue;  // nothing drawn in this row
        uint8_t* target = frame.row(frame.height() - 1 - y);
        for (int x = 0; x < width; ++x, source += 3, target += 3)
            if (!SameColour(source, kKeyColor)) std::memcpy(target, source, 3);
    }
    return 1;
}

// ---- The mouse ----------------------------------------------------------------------------------

int CDrawEffect::OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t) {
    if (!enabled_.load() || !point) return kMouseDone;
    StateAccess state = state_.lock();
    if (message == WM_LBUTTONDOWN) {
        if (state->canvas.isNull() && GetToolType() != kEraser) state->canvas = CreateCanvas();
        if (state->canvas.isNull()) return kMouseDone;
        state->last = *point;
        AddStroke(*state, *point, *point);
        state->drawing = true;
        return kMouseCapture;
    }
    if (message == WM_MOUSEMOVE && state->drawing) {
        AddStroke(*state, state->last, *point);
        state->last = *point;
        return 0;
    }
    if (message == WM_LBUTTONUP && state->drawing) state->drawing = false;
    return kMouseDone;
}

// ---- Accessors --------------------------------------------------------------------------------

std::vector<uint8_t> CDrawEffect::GetCanvasBits() {
    StateAccess state = state_.lock();
    if (state->canvas.isNull()) return {};
    QImage canvas = CreateCanvas();
    RedrawStrokes(state->strokes, canvas);
    const size_t row = size_t(canvas.width()) * 3;
    std::vector<uint8_t> bits(row * size_t(canvas.height()));
    for (int y = 0; y < canvas.height(); ++y)
        std::memcpy(bits.data() + size_t(canvas.height() - 1 - y) * row, canvas.constScanLine(y), row);
    return bits;
}

std::vector<CDrawEffect::StrokeRecord> CDrawEffect::GetStrokes() { return state_.lock()->strokes; }

bool CDrawEffect::HasCanvas() { return !state_.lock()->canvas.isNull(); }
