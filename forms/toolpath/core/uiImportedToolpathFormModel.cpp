// The imported toolpath form's model: reading a toolpath's imported values,
// applying a new start depth, tool, name and the job's position data.
#include "uiImportedToolpathFormModel.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "mcEditingDialogRegistry.h"
#include "mcMaterialBlock.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utMessageBox.h"

namespace {

// Position data that differ by less than this (job units) are the same.
constexpr double kSamePositionMM = 0.001;
constexpr double kSamePositionInch = 0.00004;
// The depth question: OK and Cancel with Cancel the default.
constexpr unsigned kDepthQuestionStyle = 0x181;
constexpr unsigned kDepthQuestionId = 127;

}  // namespace

uiImportedToolpathFormModel::uiImportedToolpathFormModel() {
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(jobPosData);
    jobPosData.Validate();
    posData = jobPosData;
}

uiImportedToolpathFormModel::~uiImportedToolpathFormModel() = default;

bool uiImportedToolpathFormModel::LoadFromToolpath(mcToolpath* toolpath) {
    if (!toolpath) return false;
    name = TrimmedText(toolpath->GetName());
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    if (toolpath->GetSourceVectors()) {
        uiScopedFormSelecting selecting;
        doc->SelectEntityGroup(toolpath->GetSourceVectors());
    }
    toolpathId = toolpath->GetId();
    tool = CloneFormTool(toolpath->GetTool());
    // Read without a tool too: the form opens without one and still shows the
    // toolpath's depths and position data.
    ReadImportedParameters(*toolpath);
    const bool inMM = IsAppInMM();
    posDataDiffers = !toolpath->GetPosData().IsEqual(jobPosData, inMM ? kSamePositionMM : kSamePositionInch);
    return tool != nullptr;
}

void uiImportedToolpathFormModel::ReadImportedParameters(mcToolpath& toolpath) {
    utParameterList& list = toolpath.GetParameters();
    double s = list.GetDouble("StartDepth", 0.0);
    if (!std::isfinite(s)) s = 0.0;
    s *= StoredLengthFactor(list);
    startDepth = initialStartDepth = s;
    const geBox3 box = toolpath.GetBoundingBox();
    if (!box.IsInvalid()) {
        const double depth = GetAppMaterialBlock().GetDepthBelowSurface(box.MinZ);
        if (depth > 0.0) cutDepth = depth - s;
    }
    posData = toolpath.GetPosData();
}

void uiImportedToolpathFormModel::SaveImportedParameters(const char* kind, mcToolpath& toolpath) const {
    utParameterList& list = toolpath.GetParameters();
    list.SetString("EditingDialog", kEditingDialog);
    list.SetString("ToolpathType", kind);
    list.SetDouble("StartDepth", startDepth);
    list.SetBool("InMM", IsAppInMM());
}

bool uiImportedToolpathFormModel::ApplyEnabled() const {
    return (tool && toolChanged) || startDepthEdited || nameEdited || posDataDiffers;
}

double uiImportedToolpathFormModel::DepthShift() const {
    const double dz = initialStartDepth - startDepth;
    if (!std::isfinite(dz)) return 0.0;
    const double threshold = IsAppInMM() ? kShiftThresholdMM : kShiftThresholdInch;
    return std::fabs(dz) > threshold ? dz : 0.0;
}

uiImportedApplyResult uiImportedToolpathFormModel::Apply() {
    if (!tool || !tool->Data.Validate(true, true, false) || !CorvaneCadDoc::GetOpen())
        return uiImportedApplyResult::Refused;
    const double thickness = GetMaterialThickness();
    if (thickness < cutDepth + startDepth &&
        ShowMessageBox(rsFormatString(kDepthQuestionId, thickness, cutDepth + startDepth), kDepthQuestionStyle) !=
            utIDOK)
        return uiImportedApplyResult::Cancelled;
    if (IsNilUuid(toolpathId)) return uiImportedApplyResult::Applied;
    mcToolpath* toolpath = GetToolpathManager().FindToolpath(toolpathId);
    if (!toolpath) return uiImportedApplyResult::Gone;
    if (toolChanged) toolpath->ReplaceTool(tool.get());
    const double dz = DepthShift();
    toolpath->OffsetZ(jobPosData, dz);
    // The depth the moves now have: a change within the threshold moved nothing,
    // so storing it would let "StartDepth" drift away from the moves edit by edit.
    if (dz == 0.0) startDepth = initialStartDepth;  // exact: DepthShift answers 0 itself
    initialStartDepth = startDepth;
    SaveImportedParameters(kKind, *toolpath);
    posData = toolpath->GetPosData();
    posDataDiffers = false;
    toolpath->Redraw();
    // An empty name keeps the old one; the list hears of the change either way.
    const std::string newName = TrimmedText(name);
    GetToolpathManager().SetToolpathName(toolpathId, nameEdited && !newName.empty() ? newName : toolpath->GetName());
    return uiImportedApplyResult::Applied;
}

void RegisterImportedFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    mcEditingDialogEntry entry;
    entry.edit = std::move(edit);
    RegisterEditingDialog(uiImportedToolpathFormModel::kEditingDialog, std::move(entry));
}
