#pragma once
// The screen notes as the capture engine's and the area page's follower: every new area goes
// to CNoteDlg::MoveNotesWithArea. Any thread (the capture loop calls it on its timer thread).
#include "recorder/capture/NotesFollower.h"

class NotesAreaFollower : public NotesFollower {
public:
    bool HasNotes() override;
    bool FollowArea(const RectLTRB& area, bool move) override;
};
