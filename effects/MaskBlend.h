#pragma once
// Blending into frames: a colour through a grey mask, as the text overlay does with its box
// and its text (white mask pixels give the colour at its transparency, grey anti-aliased ones
// fade it faster, black ones leave the frame alone), and a picture with alpha, as the clock is
// laid over the video. Any thread; the caller owns both.
#include <QImage>

#include "app/Frame.h"
#include "platform/RectLTRB.h"
#include "platform/paint/ColorRef.h"

// An 8-bit grey mask (Format_Grayscale8) from the first byte (blue) of each pixel of a 32-bit
// picture painted white on black.
QImage MaskOf(const QImage& painted);

// Mask pixel (mx, my) lies on picture pixel (maskX + mx, maskY + my), picture rows counted
// from the top (the frame's stored row is height - 1 - y). Only picture pixels inside `area`
// (right and bottom exclusive), the frame and the mask change: with m the mask value and t the
// transparency, a = t - 1 + 255 / m kept within 0..1 (0 for a value that is no number), and
// each byte becomes colour × (1 - a) + byte × a, truncated; m = 0 leaves the pixel.
void BlendMask(const QImage& mask, int maskX, int maskY, RectLTRB area, const FrameView& frame, COLORREF colour,
               float transparency);

// Lays a picture with premultiplied alpha (Format_ARGB32_Premultiplied) over the frame with
// its top-left corner on picture pixel (x, y): each byte becomes picture + byte × (255 − a) /
// 255, rounded. Parts outside the frame are left out.
void BlendPicture(const QImage& picture, int x, int y, const FrameView& frame);
