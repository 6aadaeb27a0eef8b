#pragma once
// The state of a profile form while the tabs form is open: the profile form is
// gone then, so everything it must come back with travels in here — its values
// as parameters (the keys below, plus those of its ramp, lead, depth and tab
// records), the UUID of the toolpath it edits, its name, its mode and its tool.
//
//     auto data = model.PackDialogData();          // the tool moves in
//     uiTabFormModel tabs(std::move(data));        // one owner at a time
//     ...                                          // Close:
//     uiProfileMachineFormModel back(tabs.TakeDialogData());
//
// Keys: "EditingDialog" = "uiProfileMachineForm"; doubles "StartDepth",
// "CutDepth", "Allowance", "Tolerance", "TabLength", "TabThickness",
// "InlayStepDepth", "InlayStepWidth"; bools "KeepStartPoints", "SquareCorners",
// "CornerSharpen", "UseTabs", "3dTabs", "InMM" (the job's units when packed),
// "ProjectToolpath", "DioFluting" (DoFluting, under its historical name); ints
// "CutDirection", "ProfileType". User-interface thread only.
#include <memory>
#include <string>

#include "utParameterList.h"
#include "utUuid.h"

class mcTool;

class uiToolpathDialogData : public utParameterObject {
public:
    uiToolpathDialogData(const utUuid& toolpathId, std::string name, std::unique_ptr<mcTool> tool, int mode);
    ~uiToolpathDialogData() override;
    uiToolpathDialogData(const uiToolpathDialogData&) = delete;
    uiToolpathDialogData& operator=(const uiToolpathDialogData&) = delete;

    const utUuid& ToolpathId() const { return toolpathId_; }
    const std::string& Name() const { return name_; }
    int Mode() const { return mode_; }
    const mcTool* Tool() const { return tool_.get(); }
    // Hands the tool to the next form; the data holds none afterwards.
    std::unique_ptr<mcTool> TakeTool();

private:
    utUuid toolpathId_;
    std::string name_;
    std::unique_ptr<mcTool> tool_;
    int mode_;
};
