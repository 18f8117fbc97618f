#pragma once
// The source pane shown while no source is chosen in the tree: only its background, two
// bands, "playback_pane" over "blank_pane". GUI thread.
#include "ui/panes/Pane.h"

class CNoSourceDlg : public Pane {
public:
    explicit CNoSourceDlg(QWidget* parent = nullptr) : Pane(parent) { UseTwoBands("playback_pane", "blank_pane"); }
};
