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

int COverlayDrag::HandleMouse(MessageId message, const FramePoint& point, RectLTRB& rect, int frameWidth,
                              int frameHeight, int* x, int* y) {
    constexpr int kReferenceWidth = 320, kReferenceHeight = 240;
    if (message == WM_LBUTTONDOWN) return Press(point, rect) ? kMouseCapture : kMouseDone;
    if (message == WM_LBUTTONUP) Release();
    if (message != WM_MOUSEMOVE || !dragging_) return kMouseDone;
    const FramePoint corner = MoveTo(point, rect.width(), rect.height(), frameWidth, frameHeight);
    rect = RectLTRB{corner.x, corner.y, corner.x + rect.width(), corner.y + rect.height()};
    if (frameWidth > 0 && frameHeight > 0) {
        *x = rect.left * kReferenceWidth / frameWidth;
        *y = rect.top * kReferenceHeight / frameHeight;
    }
    return kMouseDone;
}
