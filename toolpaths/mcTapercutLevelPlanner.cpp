/*
 * Turns the two-tool pass schedule into level queries: Init checks its inputs and builds the
 * schedule, and GetLevel answers false until that has succeeded.
 */
#include "mcTapercutLevelPlanner.h"

#include <cmath>

#include "vdVoronoiDiagram.h"

bool TapercutLevelPlanner::Init(vdVoronoiDiagram* diagram, double flatDepth, const mcTool* carvingTool,
                                const mcTool* clearanceTool) {
    // Dropped before the checks, so that a refused Init leaves no levels instead of those of an
    // earlier diagram and its tools.
    schedule_.reset();
    if (diagram == nullptr || diagram->failed || carvingTool == nullptr) return false;
    if (!std::isfinite(flatDepth) || flatDepth < 0.0) return false;
    schedule_.emplace(diagram, flatDepth, carvingTool, clearanceTool);
    return true;
}

bool TapercutLevelPlanner::GetLevel(int index, double& height, double& offsetDistance, double& stepover,
                                    int& offsetPasses, double& remainderDistance, double& spare, bool& isLast) const {
    if (!schedule_) return false;
    return schedule_->GetProfilePass(index, height, offsetDistance, stepover, offsetPasses, remainderDistance, spare,
                                     isLast);
}
