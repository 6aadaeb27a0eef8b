/*
 * Connects toolpath forms with the open document, the default tool files and the profile. On the
 * way in, GatherFormSelection turns the selection into contours, while ReadFormTemplate takes
 * name, id and tool from an existing toolpath and re-selects its vectors. On the way out,
 * ProjectOntoDocumentModel takes over a toolpath and hands back either that one or its projection.
 * The functions keep no state of their own between calls; results travel through return values and
 * reference arguments.
 */
#include "uiFormModelSteps.h"

#include <algorithm>
#include <vector>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "mcDefaultTolerance.h"
#include "mcPocketParameterData.h"
#include "mcRecordLimits.h"
#include "mcSequencingData.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "rlfDrawableRelief.h"
#include "uiDefaultToolFile.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

// Clears first so that nothing from an earlier setting stays in the list; KeepOrder goes in ahead
// of the grid types in both cases.
void RebuildSelectionSequencing(mcSequencingData& sequencing, bool useSelectionOrder) {
    sequencing.Clear();
    sequencing.SetSequenceType(mcSequenceType::KeepOrder, true);
    if (useSelectionOrder) return;
    for (std::int32_t type : {mcSequenceType::GridByColumns, mcSequenceType::GridByRows,
                              mcSequenceType::GridNearestCell})
        sequencing.SetSequenceType(type, true);
}

void LoadClearingRows(const char* section, mcPocketParameterData& record) {
    // The record's own value is the fallback and is clamped as well: a stored 5 becomes 1, a
    // stored -2 becomes 0.
    record.CutDirection = std::clamp(ProfileGetInt(section, "CutDirection", record.CutDirection), 0, 1);
    record.DoRasterClearance = ProfileGetBool(section, "DoRaster", record.DoRasterClearance);
    const double angle = ProfileGetDouble(section, "RasterAngle", record.RasterAngle);
    if (IsRecordNumber(angle)) record.RasterAngle = angle;
}

void SaveClearingRows(const char* section, const mcPocketParameterData& record) {
    ProfileWriteInt(section, "CutDirection", record.CutDirection);
    ProfileWriteBool(section, "DoRaster", record.DoRasterClearance);
    ProfileWriteDouble(section, "RasterAngle", record.RasterAngle);
}

std::unique_ptr<mcTool> ReadFormDefaultTool(const char* file, std::int32_t version, std::int32_t count) {
    std::vector<std::unique_ptr<mcTool>> tools;
    if (!ReadDefaultToolFile(file, version, count, tools) || tools.empty()) return nullptr;
    return std::move(tools.front());
}

void WriteFormDefaultTool(const char* file, std::int32_t version, const mcTool* tool) {
    if (!tool) return;
    const mcTool* tools[] = {tool};
    WriteDefaultToolFile(file, version, tools);
}

std::unique_ptr<mcToolpath> ProjectOntoDocumentModel(std::unique_ptr<mcToolpath> toolpath, bool useTool,
                                                     int toleranceKind) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    CorvaneModelManager* models = doc ? doc->GetModelManager() : nullptr;
    cmMeshModel* composite = models ? models->GetCompositeModel() : nullptr;
    if (!composite || !toolpath) return toolpath;
    const double tolerance = GetDefaultTolerance(IsAppInMM(), toleranceKind);
    // Passes a plain pointer, so ownership stays here and the original can still be returned when
    // no projection comes back.
    std::unique_ptr<mcToolpath> projected =
        ProjectToolpathOntoModel(toolpath.get(), composite, tolerance, useTool, nullptr);
    return projected ? std::move(projected) : std::move(toolpath);
}

bool ReadFormTemplate(mcToolpath* toolpath, std::string& name, utUuid& toolpathId, std::unique_ptr<mcTool>& tool,
                      const vcGeometryFilter& filter, const std::function<bool(mcToolpath&)>& readParameters) {
    // A null toolpath leaves all outputs untouched. Later failures leave the tool null, but name
    // and id have been overwritten by then.
    if (!toolpath) return false;
    tool.reset();
    name = TrimmedText(toolpath->GetName());
    toolpathId = toolpath->GetId();
    const mcTool* own = toolpath->GetTool();
    if (!own) return false;
    tool = own->Clone(own->Data.InMM);
    if (!tool || !readParameters(*toolpath)) {
        tool.reset();
        return false;
    }
    // Comes last, so a toolpath whose parameters are refused never gets its vectors selected here.
    SelectToolpathVectors(filter, toolpath);
    return true;
}

uiFormSelection::uiFormSelection() = default;
uiFormSelection::~uiFormSelection() = default;

bool GatherFormSelection(bool interactive, bool dropOpen, uiFormSelection& out) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    out.entities = std::make_unique<veEntityGroup>(doc->GetSelection(), true);
    if (out.entities->GetCount() == 0) {
        if (interactive) ShowMessageBoxId(102);
        return false;
    }
    // Set again because a caller may reuse the struct; the call below receives its address.
    out.exact = true;
    out.contours = doc->GetSelectedContourGroup(out.entities.get(), &out.exact, interactive, dropOpen, true);
    // On false the entity group may already be filled, so rely on the return value before using
    // the contours.
    return out.contours && !out.contours->IsEmpty();
}
