#pragma once
// The process-wide state of the screen notes: the note list (at most 256, in creation order
// or the order of the last sort), the template for new notes, the notes-changed flag, the
// main dialog to tell about the key hook, what the shell provides, and the copy of the
// recording area and of the movable notes' rectangles that the capture thread reads.
//
// Everything but `follow` belongs to the user-interface thread. `follow` is the one piece
// another thread reads; the user-interface thread refreshes it after every change.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Guarded.h"
#include "platform/RectLTRB.h"
#include "platform/ui/MessageTarget.h"
#include "recorder/notes/CNoteAtt.h"
#include "recorder/notes/NoteResources.h"

class CNoteDlg;

class NoteSet {
public:
    static constexpr size_t kMaxNotes = 256;

    struct MovableNote {
        uint64_t serial = 0;
        RectLTRB rect;
        bool hasWindow = false;
    };
    struct FollowCopy {
        RectLTRB area;
        std::vector<MovableNote> movable;
        int pendingMoves = 0;  // posted to the user-interface thread, not yet made
    };

    std::vector<std::unique_ptr<CNoteDlg>> list;
    CNoteAtt templ;
    bool changed = false;
    WindowHandle mainDialog = 0;
    NoteResources resources;
    // A message to the user and a yes/no question; message boxes unless a test sets them.
    std::function<void(const std::string&)> message;
    std::function<bool(const std::string&)> ask;
    Guarded<FollowCopy> follow;

    NoteSet();
    ~NoteSet();

    // Sets the notes-changed flag and refreshes the copy for the capture thread.
    void MarkChanged();
    void RefreshFollowCopy();
    void PostKeyHookUpdate(int wParam) const;
    uint64_t NextSerial() { return nextSerial_++; }

private:
    uint64_t nextSerial_ = 1;
};
