#pragma once
// Makes the main window's panes by id. GUI thread.
#include <memory>

#include "ui/panes/PaneId.h"

class Pane;

class PaneFactory {
public:
    // The pane of that id, not yet created (Pane::Create).
    static std::unique_ptr<Pane> Create(PaneId id);
};
