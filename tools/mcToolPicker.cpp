/*
 * Holds one process-wide picker function, empty until mcSetToolPicker fills it; mcPickTool
 * forwards to it or answers null.
 */
#include "mcToolPicker.h"

#include "mcTool.h"

namespace {
mcToolPicker currentPicker = nullptr;
}  // namespace

void mcSetToolPicker(mcToolPicker picker) { currentPicker = picker; }

std::unique_ptr<mcTool> mcPickTool(const mcTool* toolToEdit, const std::vector<int>& allowedKinds,
                                   const mcTool* preset) {
    return currentPicker ? currentPicker(toolToEdit, allowedKinds, preset) : nullptr;
}
