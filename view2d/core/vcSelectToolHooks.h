#pragma once
// What the selection tool's clicks need of windows that live above the view
// library: the tiling window, which takes a click (or double click) on one of
// its panels before anything else sees it, and the toolpaths pane, brought
// forward before a toolpath preview's toolpath opens for editing. The program
// fills the table at start-up; tests fill it with recorders.
//
//     vcSetSelectToolHooks({.tilingClick = pickPanel, .showToolpathsPane = showPane});
//     click on a panel of the shown tiling window: the window picks it, no selection starts
//     double click on a toolpath preview: the pane shows, then the toolpath's form opens
//
// An unset entry does nothing (the tiling window then never takes the click).
// User-interface thread only.
#include <functional>

#include "gePoint.h"

class vcCadView;

struct vcSelectToolHooks {
    // The tiling window's share of a click at `world`: true when the window is
    // shown and the point lies in one of its panels (it picked it).
    std::function<bool(vcCadView* view, const gePoint2& world)> tilingClick;
    // Shows the toolpaths pane.
    std::function<void()> showToolpathsPane;
};

// Replaces the whole table; pass {} to clear it.
void vcSetSelectToolHooks(vcSelectToolHooks hooks);
const vcSelectToolHooks& vcGetSelectToolHooks();
