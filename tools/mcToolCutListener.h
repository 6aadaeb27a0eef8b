#pragma once
// Who hears of a tool's cuts while it cuts a height grid: the simulation's
// progress monitor, which redraws the part of the 3D view a cut changed and paces
// the redrawing. The tool calls it only after a cut lowered at least one cell.
//
// It lives here, below the toolpaths, because the tool calls it; the monitor of
// the simulation implements it and is handed to mcTool::PrepareCutting.
// Coordinates are those of the grid the tool is bound to, radii in the units the
// tool was bound in. User-interface thread only.
#include "gePoint.h"

class mcToolCutListener {
public:
    virtual ~mcToolCutListener() = default;
    // The tool was placed at `point` and cut a disc of `radius`.
    virtual bool CutAt(const gePoint3& point, double radius) = 0;
    // A level move from `from` to `to` was swept with `radius`.
    virtual bool CutAlong(const gePoint3& from, const gePoint3& to, double radius) = 0;
    // Cutting ended (the tool was unbound): show whatever is pending.
    virtual void Flush() = 0;

protected:
    mcToolCutListener() = default;
    mcToolCutListener(const mcToolCutListener&) = default;
    mcToolCutListener& operator=(const mcToolCutListener&) = default;
};
