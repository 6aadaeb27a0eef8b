// The Calculate road shared by the toolpath forms, and registering their results.
#include "uiToolpathFormModel.h"

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "utMessageBox.h"
#include "utWorkingFlag.h"
#include "vcCadContour.h"
#include "vcCadToolpathPreview.h"

namespace {

bool ToolPassesChecks(const uiToolpathFormModel& model) {
    const mcTool* tool = model.GetTool(nullptr);
    return tool && tool->Data.Validate(true, true, false);
}

void EnsureSimulation(CorvaneCadDoc& doc) {
    if (!doc.HasSimulation()) GetDocumentShell().SimulateToolpath(doc);
}

}  // namespace

mcToolpath* RegisterFormToolpath(std::unique_ptr<mcToolpath> toolpath, const utUuid& editedId) {
    if (!toolpath) return nullptr;
    mcToolpathManager& manager = GetToolpathManager();
    mcToolpath* made = toolpath.get();
    if (IsNilUuid(editedId)) return manager.AppendToolpath(std::move(toolpath)) ? made : nullptr;

    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadToolpathPreview* preview = doc ? doc->FindToolpathPreview(made->GetId()) : nullptr;
    made->SetId(editedId);
    if (!manager.AddToolpath(std::move(toolpath), false)) return nullptr;
    if (preview) preview->SetToolpathId(editedId);
    return made;
}

void ReportCalculateFailure(bool interactive) {
    if (interactive) ShowMessageBoxId(285);
}

uiCalculateResult RunCalculate(uiToolpathFormModel& model, const uiCalculateInputs& inputs, uiCalculateHost& host) {
    if (!ToolPassesChecks(model) || !model.CheckValues()) return uiCalculateResult::Refused;

    utWorkingFlag working;
    mcToolpath* made = model.CreateToolpath(true, inputs.createPreviews);
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (made && !doc) {
        GetToolpathManager().DeleteToolpath(made->GetId());
        return uiCalculateResult::Failed;
    }
    // A failed calculation keeps the toolpath being edited and its preview: the
    // user's earlier result is worth more than an empty list entry.
    if (!made) return uiCalculateResult::Failed;

    model.SaveLastUsedValues();
    if (model.SimulatesBeforeSwap()) EnsureSimulation(*doc);
    if (inputs.ctrlHeld || !inputs.swapTo3d) {
        if (IsNilUuid(model.EditedToolpathId())) model.SetEditedToolpathId(made->GetId());
        return uiCalculateResult::StayedOpen;
    }
    EnsureSimulation(*doc);
    host.Show3dView();
    working.Cancel();  // the toolbox refuses to remove a form while the program is working
    vcContourDisplay::ShowStartPoints(false);
    host.ShowToolpathPreviewForm();
    return uiCalculateResult::SwappedTo3d;
}
