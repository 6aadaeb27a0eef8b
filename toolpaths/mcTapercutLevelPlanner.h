#pragma once
// The carving levels of V-groove carving: at which depths the carving tool cuts,
// how far from the boundary its passes start there, how many side passes clear
// the level, and where the clearance tool's reach leaves corners to finish.
//
//     TapercutLevelPlanner planner;
//     if (!planner.Init(&diagram, flatDepth, &vbit, clearanceTool)) return nullptr;
//     for (int i = 0; i < planner.GetLevelCount(); ++i) planner.GetLevel(i, ...);
//
// The planner is the tool-profile pass schedule of the two-tool pocket
// (ToolProfilePassSchedule) seen level by level, so that the carving and the
// pocket's clearance agree on every depth and offset. Level i is profile pass i:
//
//   height           = its depth (positive below the start);
//   offset distance  = its offset: the carving tool's radius at that depth, where
//                      the tool's edge touches the boundary;
//   stepover         = its stepover (the clear stepover above the last level);
//   offset passes    = its count: side passes from the offset distance inward;
//   remainder        = its flat offset: with a clearance tool, the distance from
//                      the boundary beyond which the clearance tool's passes
//                      reach; the corners and channels between the offset
//                      distance and it are the carving tool's (0: none);
//   spare            = its flat step;
//   last             = its is-last mark: the deepest level, the one that carves.
//
// The flat depth is the schedule depth: 0 (no flat bottom) carves down to where
// the carving tool is as wide as the widest part of the shape. Lengths in the
// diagram's units. The planner borrows the diagram and both tools; they must
// outlive it. User-interface thread only.
#include <optional>

#include "mcPocketCalculation.h"

class mcTool;
class vdVoronoiDiagram;

class TapercutLevelPlanner {
public:
    // False (no levels) for a missing or failed diagram, no carving tool, or a
    // flat depth that is negative or not finite.
    bool Init(vdVoronoiDiagram* diagram, double flatDepth, const mcTool* carvingTool, const mcTool* clearanceTool);
    int GetLevelCount() const { return schedule_ ? schedule_->CountProfilePasses() : 0; }
    // False outside 0..GetLevelCount()-1 and for a level the schedule cannot give.
    bool GetLevel(int index, double& height, double& offsetDistance, double& stepover, int& offsetPasses,
                  double& remainderDistance, double& spare, bool& isLast) const;

private:
    std::optional<ToolProfilePassSchedule> schedule_;
};
