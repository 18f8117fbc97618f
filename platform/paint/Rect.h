#pragma once
// A rectangle whose right and bottom edges are exclusive: it covers the pixels
// left <= x < right, top <= y < bottom, so its width is right - left. Qt's QRect keeps
// inclusive edges (right() == left + width - 1); convert only through ToQRect/FromQRect.
// Any thread.
#include "platform/paint/Point.h"
#include "platform/paint/Size.h"

class QRect;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    static constexpr Rect FromSize(int x, int y, int width, int height) {
        return Rect(x, y, x + width, y + height);
    }

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr Size GetSize() const { return Size{Width(), Height()}; }
    constexpr Point TopLeft() const { return Point{left, top}; }
    constexpr Point BottomRight() const { return Point{right, bottom}; }
    // Empty when it covers no pixel (also when inverted).
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(Point point) const {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }

    void Offset(int dx, int dy);
    // Grows each side outward by dx, dy (negative values shrink).
    void Inflate(int dx, int dy);
    void Deflate(int dx, int dy) { Inflate(-dx, -dy); }
    void Deflate(int l, int t, int r, int b);
    // Swaps edges so that left <= right and top <= bottom.
    void Normalize();

    // The common part, or an empty rectangle at 0 when there is none.
    static Rect Intersect(const Rect& a, const Rect& b);
    // The smallest rectangle holding both; an empty one does not count.
    static Rect Union(const Rect& a, const Rect& b);

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Conversions that keep the covered pixels: Rect(0, 0, 10, 5) <-> QRect(0, 0, 10, 5),
// whose right() is 9. Any thread.
QRect ToQRect(const Rect& rect);
Rect FromQRect(const QRect& rect);
