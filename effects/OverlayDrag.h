#pragma once
// Dragging an overlay with the mouse in the preview: a button press inside the overlay's
// rectangle starts a drag and keeps where in the rectangle it was grabbed; each move then
// places the rectangle's top-left corner at the cursor minus that offset, kept inside the
// frame (at least 0; a rectangle that would end beyond the right or bottom edge ends at it).
// Picture coordinates: x to the right, y down from the frame's top-left corner.
//
// Threads: one thread at a time (the GUI thread, under the owning effect's lock where the
// effect has one).
#include "pipeline/BaseVideoEffect.h"

class COverlayDrag {
public:
    // Starts a drag when the point lies inside the rectangle (left and top inclusive, right
    // and bottom exclusive). True when it did.
    bool Press(const FramePoint& point, const RectLTRB& rect);
    // Where the rectangle's top-left corner goes for the point, by the rules above.
    FramePoint MoveTo(const FramePoint& point, int width, int height, int frameWidth, int frameHeight) const;
    // The whole mouse handling of an overlay whose rectangle stays the same size: a press
    // inside starts a drag (kMouseCapture); a move while dragging moves the rectangle and sets
    // *x, *y to its corner in the 320 x 240 reference frame; a release ends the drag. Every
    // other case answers kMouseDone.
    int HandleMouse(MessageId message, const FramePoint& point, RectLTRB& rect, int frameWidth, int frameHeight,
                    int* x, int* y);
    bool IsDragging() const { return dragging_; }
    void Release() { dragging_ = false; }
    FramePoint Grab() const { return grab_; }

private:
    bool dragging_ = false;
    FramePoint grab_;
};
