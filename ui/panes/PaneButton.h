#pragma once
// The skinned buttons of the source, colour and picture-in-picture panes, made from one row
// of a pane's table: skin, tooltip, place, check style. A click sends WM_COMMAND with the
// button's id to the pane, as a dialog's button tells its dialog. GUI thread.
#include <QRect>

#include "ui/toolkit/Window.h"

class CCustomButton;

struct PaneButton {
    int id = 0;
    const char* skin = "";        // under the images folder
    const char* toolTip = nullptr;  // null: none
    QRect place;
    bool check = false;           // a check button: clicks toggle its check
    const char* text = "";        // the window text it keeps
};

// A child of `pane`, skinned, placed and wired.
CCustomButton* MakePaneButton(Window& pane, const PaneButton& button);
