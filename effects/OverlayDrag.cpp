#include "effects/OverlayDrag.h"

#include <algorithm>

bool COverlayDrag::Press(const FramePoint& point, const RectLTRB& rect) {
    if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom) return false;
    dragging_ = true;
    grab_ = FramePoint{point.x - rect.left, point.y - rect.top};
    return true;
}

FramePoint COverlayDrag::MoveTo(const FramePoint& point, int width, int height, int frameWidth,
                                int frameHeight) const {
    FramePoint corner{std::max(0, point.x - grab_.x), std::max(0, point.y - grab_.y)};
    if (corner.x + width > frameWidth) corner.x = frameWidth - width;
    if (corner.y + height > frameHeight) corner.y = frameHeight - height;
    return corner;
}
