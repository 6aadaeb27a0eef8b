#pragma once
// The seam through which headless code lets the user pick or edit a tool in the
// tool database dialog (scripts' ToolDatabase:SelectTool, for one).
//
//     std::unique_ptr<mcTool> t = mcPickTool(nullptr, {1, 2, 3, 0}, nullptr);   // null: cancelled
//
// forms/production fills it at start-up (beside its tool database services) with
// the dialog: `toolToEdit` (may be null) opens the dialog on that tool, otherwise
// it offers the database's tools of the allowed kinds with `preset` chosen (may be
// null). The answer is a copy of the chosen tool in its own units, or null for
// Cancel. Unfilled (headless programs, tests): always null.
//
// User-interface thread only.
#include <memory>
#include <vector>

class mcTool;

using mcToolPicker = std::unique_ptr<mcTool> (*)(const mcTool* toolToEdit, const std::vector<int>& allowedKinds,
                                                 const mcTool* preset);

// Null restores the headless answer.
void mcSetToolPicker(mcToolPicker picker);
std::unique_ptr<mcTool> mcPickTool(const mcTool* toolToEdit, const std::vector<int>& allowedKinds,
                                   const mcTool* preset);
