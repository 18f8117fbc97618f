#pragma once
// The screen notes' side of auto-pan: notes that follow the recorded area are moved with it.
// Called by the capture loop on whichever thread captures (the timer thread mostly).
#include "platform/RectLTRB.h"

class NotesFollower {
public:
    virtual ~NotesFollower() = default;
    virtual bool HasNotes() = 0;
    // The area moved to `area`; true when notes were moved.
    virtual bool FollowArea(const RectLTRB& area, bool move) = 0;
};
