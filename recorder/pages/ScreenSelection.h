#pragma once
// Picking the recording area on screen with a cover window: a region (first corner under a
// crosshair, then a rubber band) or a window. Only one selection runs at a time: asked for
// while one runs, a selection returns at once as cancelled.
// The user-interface thread only.
#include "platform/RectLTRB.h"
#include "recorder/pages/CTxCoverWin.h"

namespace selection {

// A region in screen coordinates, right and bottom exclusive, into `area`. Returns a window
// (the one at the top-left corner, else the root) on success, 0 when the user cancelled;
// `area` is then untouched. The size label reads the sides through `takenSize` when given:
// the size the caller will take of the region.
unsigned long SelectRegion(RectLTRB& area, bool showLabel, CTxCoverWin::SizeRule takenSize = {});
// The window picked (its client area, or its framed rectangle when picked on the frame), or
// 0 when cancelled.
unsigned long SelectWindow(RectLTRB& area);
// Whether a selection runs now.
bool SelectionRunning();

}  // namespace selection
