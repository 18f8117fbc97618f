#pragma once
// The overlays (objects, text, the clock) keep their places in a reference frame (320 x 240;
// 352 x 288 for objects), each coordinate scaled with its own side of the frame. Their sizes
// grow by one factor: how much the reference frame grows when it is fitted into the frame
// keeping its shape. An overlay then keeps its proportions at every output size, 4:3 or 16:9
// alike, as the preview shows it.
#include <algorithm>

inline constexpr int kOverlayReferenceWidth = 320;
inline constexpr int kOverlayReferenceHeight = 240;

inline float OverlayScale(int frameWidth, int frameHeight, int referenceWidth = kOverlayReferenceWidth,
                          int referenceHeight = kOverlayReferenceHeight) {
    return std::min(float(frameWidth) / float(referenceWidth), float(frameHeight) / float(referenceHeight));
}
