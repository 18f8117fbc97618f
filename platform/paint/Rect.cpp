#include "platform/paint/Rect.h"

#include <QRect>

#include <algorithm>
#include <utility>

void Rect::Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void Rect::Inflate(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
}

void Rect::Deflate(int l, int t, int r, int b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
}

void Rect::Normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

Rect Rect::Intersect(const Rect& a, const Rect& b) {
    Rect common(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
    return common.IsEmpty() ? Rect() : common;
}

Rect Rect::Union(const Rect& a, const Rect& b) {
    if (a.IsEmpty()) return b.IsEmpty() ? Rect() : b;
    if (b.IsEmpty()) return a;
    return Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
}

QRect ToQRect(const Rect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

Rect FromQRect(const QRect& rect) {
    return Rect::FromSize(rect.x(), rect.y(), rect.width(), rect.height());
}
