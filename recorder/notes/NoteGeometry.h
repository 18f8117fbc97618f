#pragma once
// The rectangle arithmetic of a note window, as pure functions. Rectangles have exclusive
// right and bottom edges. Any thread.
#include "platform/RectLTRB.h"

class NoteGeometry {
public:
    enum class Hit { Caption, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

    // Where (x, y) lies on a note whose window is `window`: 8 × 8 corners, 4-pixel edges,
    // the rest moves the note.
    static Hit HitTest(const RectLTRB& window, int x, int y);
    // The rectangle the frame pen follows: the client rectangle shrunk by frameWidth / 2, one
    // more on the right and bottom for even widths. The pen covers the outer frameWidth pixels.
    static RectLTRB FrameRect(int width, int height, int frameWidth);
    // Where the text goes: the frame rectangle shrunk by 5 across and 2 down.
    static RectLTRB TextRect(int width, int height, int frameWidth);
    // Where the hidden text controls lie: shrunk by frameWidth + 1 on every side.
    static RectLTRB ControlRect(int width, int height, int frameWidth);
    // Left/right and top/bottom swapped where they are inverted.
    static RectLTRB Normalised(const RectLTRB& rect);
    static RectLTRB Offset(const RectLTRB& rect, int dx, int dy);
};
