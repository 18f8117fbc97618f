#pragma once
// One item of a menu of the resource library: depth 0 is the top level, a popup's items
// follow it with depth + 1; command 0 with no popup is a separator.
#include <string>

struct NoteMenuItem {
    int depth = 0;
    int command = 0;
    bool popup = false;
    std::string text;
};
