#pragma once
// The seam to the bevel carving form's minimum-depth calculation, which lives in
// the forms above this folder: the minimum depth a bevel carving needs for a
// tool, showing its own message when asked.
//
//     mcSetMinimumBevelDepthHook(&uiBevelCarveForm::CalculateMinimumBevelDepth);   // at start-up
//     double d = mcCalculateMinimumBevelDepth(tool, true);
//
// Unfilled, mcCalculateMinimumBevelDepth answers 0 and, when asked to show
// errors, says "Bevel carving is not part of this build.". User-interface thread.
class mcTool;

using mcMinimumBevelDepthHook = double (*)(const mcTool& tool, bool showErrors);

// Null empties the seam again.
void mcSetMinimumBevelDepthHook(mcMinimumBevelDepthHook hook);
double mcCalculateMinimumBevelDepth(const mcTool& tool, bool showErrors);
