// The profile form's state while the tabs form is open.
#include "uiToolpathDialogData.h"

#include "mcTool.h"

uiToolpathDialogData::uiToolpathDialogData(const utUuid& toolpathId, std::string name, std::unique_ptr<mcTool> tool,
                                           int mode)
    : toolpathId_(toolpathId), name_(std::move(name)), tool_(std::move(tool)), mode_(mode) {}

uiToolpathDialogData::~uiToolpathDialogData() = default;

std::unique_ptr<mcTool> uiToolpathDialogData::TakeTool() { return std::move(tool_); }
