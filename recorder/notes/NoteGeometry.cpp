#include "recorder/notes/NoteGeometry.h"

#include <utility>

namespace {

bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

}  // namespace

NoteGeometry::Hit NoteGeometry::HitTest(const RectLTRB& w, int x, int y) {
    if (Inside(x, y, w.right - 8, w.bottom - 8, w.right, w.bottom)) return Hit::BottomRight;
    if (Inside(x, y, w.right - 8, w.top, w.right, w.top + 8)) return Hit::TopRight;
    if (Inside(x, y, w.left, w.top, w.left + 8, w.top + 8)) return Hit::TopLeft;
    if (Inside(x, y, w.left, w.bottom - 8, w.left + 8, w.bottom)) return Hit::BottomLeft;
    if (Inside(x, y, w.left, w.top, w.right, w.top + 4)) return Hit::Top;
    if (Inside(x, y, w.left, w.bottom - 4, w.right, w.bottom)) return Hit::Bottom;
    if (Inside(x, y, w.left, w.top, w.left + 4, w.bottom)) return Hit::Left;
    if (Inside(x, y, w.right - 4, w.top, w.right, w.bottom)) return Hit::Right;
    return Hit::Caption;
}

RectLTRB NoteGeometry::FrameRect(int width, int height, int frameWidth) {
    const int half = frameWidth / 2;
    RectLTRB r{half, half, width - half, height - half};
    if (frameWidth % 2 == 0) {
        ++r.right;
        ++r.bottom;
    }
    return r;
}

RectLTRB NoteGeometry::TextRect(int width, int height, int frameWidth) {
    const RectLTRB r = FrameRect(width, height, frameWidth);
    return {r.left + 5, r.top + 2, r.right - 5, r.bottom - 2};
}

RectLTRB NoteGeometry::ControlRect(int width, int height, int frameWidth) {
    const int inset = frameWidth + 1;
    return {inset, inset, width - inset, height - inset};
}

RectLTRB NoteGeometry::Normalised(const RectLTRB& rect) {
    RectLTRB r = rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

RectLTRB NoteGeometry::Offset(const RectLTRB& r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
