/*
 * Keeps one replaceable function pointer and forwards the minimum-depth question to it, answering
 * 0 itself while none is set.
 */
#include "mcBevelDepthHook.h"

#include "utMessageBox.h"

namespace {
mcMinimumBevelDepthHook currentHook = nullptr;
}  // namespace

void mcSetMinimumBevelDepthHook(mcMinimumBevelDepthHook hook) { currentHook = hook; }

double mcCalculateMinimumBevelDepth(const mcTool& tool, bool showErrors) {
    if (currentHook) return currentHook(tool, showErrors);
    if (showErrors) ShowMessageBox("Bevel carving is not part of this build.", utMB_OK);
    return 0.0;
}
