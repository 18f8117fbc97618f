#include "recorder/notes/NotesAreaFollower.h"

#include "recorder/notes/CNoteDlg.h"

// The notes' copy of the area is kept on every step, so a note made movable later moves
// from where the area then is.
bool NotesAreaFollower::HasNotes() { return true; }

bool NotesAreaFollower::FollowArea(const RectLTRB& area, bool move) {
    return CNoteDlg::MoveNotesWithArea(area, move) > 0;
}
