// Shared state of the toolpath forms: the selecting flag, the naming counters
// and re-selecting vectors.
#include "uiToolpathFormCommon.h"

#include <array>
#include <memory>

#include "CorvaneCadDoc.h"
#include "cmMeshModel.h"
#include "mcContourGroupToolpath.h"
#include "mcDropCutter.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "vcGeometryFilter.h"
#include "veEntityGroup.h"

namespace {

bool formIsSelecting = false;

std::function<void()>& Show3dViewHook() {
    static std::function<void()> hook;
    return hook;
}

std::array<int, static_cast<std::size_t>(uiFormKind::Count)>& Counters() {
    static std::array<int, static_cast<std::size_t>(uiFormKind::Count)> counters = [] {
        std::array<int, static_cast<std::size_t>(uiFormKind::Count)> c{};
        c.fill(1);
        return c;
    }();
    return counters;
}

}  // namespace

bool FormIsSelecting() { return formIsSelecting; }
void SetFormIsSelecting(bool on) { formIsSelecting = on; }

void SetShow3dViewHook(std::function<void()> hook) { Show3dViewHook() = std::move(hook); }

void ShowFormsIn3dView() {
    if (Show3dViewHook()) Show3dViewHook()();
}

int& FormNameCounter(uiFormKind kind) { return Counters().at(static_cast<std::size_t>(kind)); }

void ResetFormNameCounters() { Counters().fill(1); }

std::string MakeDefaultToolpathName(unsigned patternId, uiFormKind kind, const std::string& fallback) {
    int& counter = FormNameCounter(kind);
    std::string name = fallback;
    const mcToolpathManager& manager = GetToolpathManager();
    while (counter < kLastCountedName) {
        name = rsFormatString(patternId, counter);
        if (!manager.NameExists(name)) break;
        ++counter;
    }
    return name;
}

bool SelectToolpathVectors(const vcGeometryFilter& filter, const mcToolpath* toolpath) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    uiScopedFormSelecting selecting;
    if (filter.filterUsed && filter.IsActive()) {
        int open = 0, closed = 0;
        const std::unique_ptr<veEntityGroup> group =
            filter.CreateEntityGroup(&doc->GetCadLayerManager(), open, closed);
        if (group) doc->SelectEntityGroup(group.get());
        else doc->ClearSelection();
    } else if (toolpath && toolpath->GetSourceVectors()) {
        doc->SelectEntityGroup(toolpath->GetSourceVectors());
    }
    return true;
}

std::unique_ptr<mcToolpath> ProjectToolpathOntoModel(mcToolpath* toolpath, cmMeshModel* model, double tolerance,
                                                     bool useTool, utProgressBar* progress) {
    if (!toolpath || !model) return nullptr;
    mcDropCutter sampler;
    SetupDropCutter(sampler, toolpath->GetTool(), model, true, false, -model->GetOriginZ(), IsAppInMM(), progress);
    std::unique_ptr<mcToolpath> projected = ProjectToolpathToModel(sampler, toolpath, tolerance, useTool,
                                                                   GetAppMaterialBlock());
    ReleaseDropCutter(sampler);
    if (projected) projected->CopySettingsFrom(toolpath, true, true, true, true);
    return projected;
}
