#pragma once
// A note set as it is stored: the template for new notes and the notes in list order. Any
// thread.
#include <vector>

#include "recorder/notes/CNoteAtt.h"

struct NoteSetData {
    static constexpr size_t kMaxNotes = 256;
    CNoteAtt templ;
    std::vector<CNoteAtt> notes;
};
