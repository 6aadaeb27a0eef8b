#pragma once
// Steps the fluting, bevel carving and texture models share: the sequencing
// list from the selection-order box, the kind's default tool file, projecting
// onto the document's 3D model, and reading a toolpath back into a form.
//
//     RebuildSelectionSequencing(sequencing, params.UseSelectionOrder);
//     tool = ReadFormDefaultTool("Fluting.default", 1, 1);
//
// Job units. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mcDefaultTolerance.h"
#include "mcSequencingData.h"
#include "mcToolpath.h"
#include "utParameterList.h"
#include "utUuid.h"
#include "vcGeometryFilter.h"

class mcPocketParameterData;
class mcTool;
class vdContourGroup;
class veEntityGroup;

// {10} (keep the selected order) with `useSelectionOrder`, else {10, 0, 2, 6}.
void RebuildSelectionSequencing(mcSequencingData& sequencing, bool useSelectionOrder);

// The clearing rows the pocket and V-carving forms keep in their profile
// sections (the pocket record, or the V-carving form's clearance record):
// "CutDirection" (0 or 1, clamped), "DoRaster" and "RasterAngle". A stored angle
// that is no usable number leaves the record's.
void LoadClearingRows(const char* section, mcPocketParameterData& record);
void SaveClearingRows(const char* section, const mcPocketParameterData& record);

// The first tool of the default tool file, or null when there is none.
std::unique_ptr<mcTool> ReadFormDefaultTool(const char* file, std::int32_t version, std::int32_t count);
// Nothing without a tool.
void WriteFormDefaultTool(const char* file, std::int32_t version, const mcTool* tool);

// The document's selection as the forms take it: the entity group (bitmaps
// skipped) and the contours copied for a toolpath, duplicates dropped and open
// vectors too when asked (the document asks about them when interactive).
struct uiFormSelection {
    uiFormSelection();
    ~uiFormSelection();
    std::unique_ptr<veEntityGroup> entities;
    std::unique_ptr<vdContourGroup> contours;
    bool exact = true;
};
// False without a document, for an empty selection (102 when interactive) or
// when no usable contour results.
bool GatherFormSelection(bool interactive, bool dropOpen, uiFormSelection& out);

// The toolpath dropped onto the document's composite 3D model (the tool's shape
// touching it with `useTool`, else its tip), moves joined within the default
// tolerance of `toleranceKind`; the toolpath itself when there is no model or
// the projection gave nothing.
std::unique_ptr<mcToolpath> ProjectOntoDocumentModel(std::unique_ptr<mcToolpath> toolpath, bool useTool = true,
                                                     int toleranceKind = mcDefaultToleranceKind::Tolerance3d);

// A form's ReadTemplate: the name trimmed, the UUID, a clone of the toolpath's
// tool, then `readParameters`; false (tool null) without a tool or when the
// parameters are refused. Then the toolpath's vectors are selected.
bool ReadFormTemplate(mcToolpath* toolpath, std::string& name, utUuid& toolpathId, std::unique_ptr<mcTool>& tool,
                      const vcGeometryFilter& filter, const std::function<bool(mcToolpath&)>& readParameters);

// The record, the sequencing keys, "EditingDialog", "ToolpathType" (unless
// `kind` is null) and the filter's keys into the toolpath's parameter list.
template <class Record>
void SaveFormToolpathParameters(mcToolpath& toolpath, Record& record, const mcSequencingData& sequencing,
                                const vcGeometryFilter& filter, const char* editingDialog, const char* kind) {
    utParameterList& list = toolpath.GetParameters();
    record.SaveParameters(list);
    sequencing.SaveParameters(&list);
    list.SetString("EditingDialog", editingDialog);
    if (kind) list.SetString("ToolpathType", kind);
    filter.SaveToParameters(&list);
}

// The record back from the list (`hasRecord` tells that its keys are there),
// then the sequencing and the filter when stored. False, all unchanged, when the
// record's keys are missing or refused.
template <class Record>
bool ReadFormToolpathParameters(mcToolpath& toolpath, Record& record, mcSequencingData& sequencing,
                                vcGeometryFilter& filter, bool (*hasRecord)(const utParameterList&)) {
    utParameterList& list = toolpath.GetParameters();
    Record read = record;
    if (!hasRecord(list) || !read.Load(list)) return false;
    record = read;
    if (mcSequencingData::HasParameters(list)) sequencing.LoadParameters(&list);
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    return true;
}
