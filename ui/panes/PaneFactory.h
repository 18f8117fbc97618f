#pragma once
// Makes the main window's panes by id. Every pane class adds its line to Create; an id
// without one gets a stand-in: a pane with the background of its slot and nothing else.
// GUI thread.
#include <memory>

#include "ui/panes/PaneId.h"

class Pane;

class PaneFactory {
public:
    // The pane of that id, not yet created (Pane::Create); a stand-in for one not built yet.
    static std::unique_ptr<Pane> Create(PaneId id);
    // The stand-in alone.
    static std::unique_ptr<Pane> CreateStandIn(PaneId id);
};
