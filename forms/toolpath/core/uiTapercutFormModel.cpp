// The V-carving form's model: records, the selection's groups, the toolpath pair
// and its registration, stored parameters, last-used values and default tools.
#include "uiTapercutFormModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "CorvaneCadDoc.h"
#include "apStartup.h"
#include "arArchive.h"
#include "dcDocumentShell.h"
#include "mcCompositeToolpath.h"
#include "mcEditingDialogRegistry.h"
#include "mcMaterialBlock.h"
#include "mcRecordLimits.h"
#include "mcTapercutCalculation.h"
#include "mcTool.h"
#include "mcToolpathManager.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "txtBlock.h"
#include "uiDefaultToolFile.h"
#include "uiFormModelSteps.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utPerfTimer.h"
#include "utProfile.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourTree.h"
#include "vdProgress.h"
#include "veEntityGroup.h"

namespace {

// The product's information box for the form's notes (270, 272, 262, 276, timings).
constexpr unsigned kInfoBox = 0x80;
// The depth question: OK and Cancel with Cancel the default.
constexpr unsigned kDepthQuestionStyle = 0x181;
// A carving this little deeper than the material (job units) is float noise of
// the stored moves, not a question worth asking.
constexpr double kDepthSlack = 1e-6;
// The clearance allowance: a tenth of the clearance tool's (flat) radius.
constexpr double kAllowanceShare = 0.1;
// The suffix older clearance toolpaths carried.
constexpr const char* kOldPocketSuffix = "(Pocket)";

// The depth below the material top of a Z in job units.
double DepthBelowTop(double z) { return GetAppMaterialBlock().GetDepthBelowSurface(z); }

std::string DepthText(double depth, bool inMM) {
    return FormatDouble(depth, 0, inMM ? 3 : 4, 1) + " " + GetAppUnitsText();
}

// Why a flat bottom cleared nothing: the flat depth lies below the carving (270)
// or the clearance tool found no room (272).
void ReportNothingCleared(mcToolpath& carving, const mcTapercutParameterData& record, bool inMM) {
    // The depth carved counts from the start depth, as the flat depth does: a lowest point 5 below
    // the top with a start depth of 2 has carved 3, so a flat depth of 4 was never reached and
    // gives message 270. An invalid box has no lowest point to compare, so nothing is shown.
    const geBox3 box = carving.GetBoundingBox();
    if (box.IsInvalid()) return;
    const double carved = DepthBelowTop(box.MinZ) - record.StartDepth;
    std::string text;
    if (record.FlatDepth > carved)
        text = rsFormatMessage(270, DepthText(record.FlatDepth, inMM), DepthText(carved, inMM));
    else
        text = rsGetString(272);
    if (!text.empty()) ShowMessageBox(text, kInfoBox);
}

// Whether the user lets a carving deeper than the material stand (127).
bool DepthAccepted(mcToolpath* carving, mcToolpath* clearance) {
    // A wrapped job skips the comparison with the block's thickness altogether.
    if (IsRotaryWrapEnabled()) return true;
    geBox3 box = carving->GetBoundingBox();
    // Either toolpath of the pair may reach deepest, so the question is asked once for the two
    // boxes together.
    if (clearance) box.Merge(clearance->GetBoundingBox());
    if (box.IsInvalid()) return true;
    const double depth = DepthBelowTop(box.MinZ);
    // With a block 18 thick, a depth of 18.0000005 passes unasked and 18.001 brings up the
    // question.
    if (GetAppMaterialBlock().GetThickness() + kDepthSlack >= depth) return true;
    return ShowMessageBox(rsFormatString(127, GetMaterialThickness(), depth), kDepthQuestionStyle) == utIDOK;
}

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf, not
// written past the buffer.
void ShowTiming(const char* format, double seconds) {
    if (!IsTimingOutputOn()) return;
    char text[64];
    std::snprintf(text, sizeof text, format, seconds);
    ShowMessageBox(text, kInfoBox);
}

// The selection's groups: text blocks as they deliver their line sets, other
// vectors through their nesting tree. Null after a nesting error.
struct Gathered {
    std::unique_ptr<vdContourGroupList> groups;
    // For text this is the number of groups delivered, for other vectors the number of outer
    // contours in the nesting tree. CreateToolpath hands it to the calculation and uses it to tell
    // whether a single diagram was made.
    int outerCount = 0;
};

Gathered GatherGroups(vdContourGroup* contours, double tolerance, vdProgress* progress) {
    Gathered g;
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        doc && doc->GetSelection()->HasObjectsOfClass(txtBlock::classInfo, true)) {
        // Text takes its groups straight from the document's selection; neither the contours
        // passed in nor the tolerance is used on this path. A null list leaves groups null, which
        // the caller treats like a nesting error.
        g.groups = GetTextBlockGroups();
        g.outerCount = g.groups ? g.groups->Count() : 0;
        return g;
    }
    vdContourTree tree(contours, false, true, true, tolerance, progress);
    if (tree.BuildFailed()) return g;
    g.groups = tree.BuildGroupList();
    g.outerCount = tree.CountOuterContours();
    return g;
}

// Reads the flat keys of toolpaths older than the records' own keys. Those
// toolpaths hold no clearance record: its depths and tolerance are taken from
// the carving's converted values, as for a list without pocket keys, so that a
// clearance record never keeps lengths of the other unit system (a pocket
// record left in millimetres in an inch job cuts 25.4 times too deep).
bool ReadFlatKeys(utParameterList& list, mcTapercutParameterData& record, mcPocketParameterData& clearance) {
    const bool jobInMM = IsAppInMM();
    double start = list.GetDouble("StartDepth", record.StartDepth);
    double flat = list.GetDouble("FlatDepth", record.FlatDepth);
    double tolerance = list.GetDouble("Tolerance", record.Tolerance);
    // The lengths are converted before they are checked, because IsRecordLength judges them in the
    // job's units. A factor of 25.4, for instance, turns a stored 0.25 into 6.35.
    const double factor = StoredLengthFactor(list);
    start *= factor;
    flat *= factor;
    tolerance *= factor;
    // All three are checked before the first one is written, so a false return leaves both records
    // as they were.
    if (!IsRecordLength(start, jobInMM) || !IsRecordLength(flat, jobInMM) || !IsRecordLength(tolerance, jobInMM))
        return false;
    record.StartDepth = start;
    record.FlatDepth = flat;
    record.Tolerance = tolerance;
    record.DoFlatBottom = list.GetBool("DoFlatBottom", record.DoFlatBottom);
    record.UseAreaClearTool = list.GetBool("UseAreaClearTool", record.UseAreaClearTool);
    clearance.StartDepth = start;
    clearance.CutDepth = flat;
    clearance.Tolerance = tolerance;
    return true;
}

}  // namespace

// ---- the model ---------------------------------------------------------------------------

uiTapercutFormModel::uiTapercutFormModel() {
    sequencing.SetDefaults(4);
    // The job's own position data is validated first, because the form's copy is then taken from
    // it.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    record.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::Tapercut, record.ToolpathName);
}

uiTapercutFormModel::~uiTapercutFormModel() = default;

// An id is made once and then kept, so repeated builds from one form stay in one group.
// ReadTemplate replaces it with the group of the toolpath being edited.
void uiTapercutFormModel::EnsureGroupId() {
    if (IsNilUuid(groupId)) CreateUuid(groupId);
}

void uiTapercutFormModel::RebuildSequencing() { RebuildSelectionSequencing(sequencing, record.UseSelectionOrder); }

void uiTapercutFormModel::SetCutDirection(int direction) { clearance.CutDirection = std::clamp(direction, 0, 1); }

// Brings the clearance record into line with the carving record before an interactive build and
// returns the clearance tool to use, or null when clearance is not in use or has no tool. It
// changes both records, so it must run before they are passed to the calculation.
const mcTool* uiTapercutFormModel::PrepareClearance() {
    const mcTool* handed = ClearanceInUse() ? clearanceTool.get() : nullptr;
    // Reset first, so that an allowance worked out for an earlier clearance tool does not survive
    // when none is handed over now.
    clearance.RasterAllowance = 0.0;
    if (handed) {
        double r = handed->GetFlatRadius(posData.InMM);
        // A flat radius of 3 gives an allowance of 0.3; a tool with a flat radius of 0 and a
        // radius of 2 falls back to the latter and gives 0.2.
        if (r == 0.0) r = handed->GetRadius(posData.InMM);  // exact: a tool without a flat
        clearance.RasterAllowance = kAllowanceShare * r;
    }
    // The clearance has no depths, tolerance or name of its own in the form; whatever the record
    // held before is overwritten by the carving's values.
    clearance.CutDepth = record.FlatDepth;
    clearance.Tolerance = record.Tolerance;
    clearance.StartDepth = record.StartDepth;
    clearance.ToolpathName = record.ToolpathName;
    // Arcs are given up only when both tools take part; a carving without a clearance tool keeps
    // the setting as it was.
    if (carvingTool && handed) record.PreserveArcs = false;
    return handed;
}

const mcTool* uiTapercutFormModel::GetTool(double* cutDepth) const {
    // Without a flat bottom the form knows no depth in advance, so 0 is reported.
    if (cutDepth) *cutDepth = record.DoFlatBottom ? record.FlatDepth : 0.0;
    return carvingTool.get();
}

bool uiTapercutFormModel::CheckValues() {
    if (!record.DoFlatBottom) return true;
    // Negated so that NaN is refused along with zero and negative depths. Without a flat bottom
    // the depth is not used, and the function has already returned true.
    if (!(record.FlatDepth > 0.0)) {
        ShowMessageBoxId(262, kInfoBox);
        return false;
    }
    return CheckClearanceTool(carvingTool.get(), clearanceTool.get(), record.UseAreaClearTool);
}

mcToolpath* uiTapercutFormModel::CreateToolpath(bool interactive, bool previews) {
    // The group id must exist before the build, since both toolpaths of the pair are given it.
    EnsureGroupId();
    // Only an interactive build derives the clearance values afresh. A recalculation uses the
    // record as it was loaded, including its stored allowance and PreserveArcs.
    const mcTool* handed = interactive ? PrepareClearance() : (ClearanceInUse() ? clearanceTool.get() : nullptr);
    std::unique_ptr<vdProgress> progress;
    if (interactive) progress = std::make_unique<vdProgress>(rsGetString(116));
    // The final 0 asks for the usual clearance suffix, kClearanceSuffix.
    return CreateToolpath(interactive, record, clearance, toolpathId, groupId, sequencing, posData, filter,
                          carvingTool.get(), handed, progress.get(), previews, 0);
}

void uiTapercutFormModel::LoadLastUsedValues(bool readTools) {
    const bool inMM = IsAppInMM();
    const double flat = ProfileGetDouble(kSection, "FlatDepth", kDefaultFlatDepth);
    // An unusable stored depth falls back to the default, whereas an unusable ramp distance below
    // leaves the record's present value in place.
    record.FlatDepth = IsRecordLength(flat, inMM) ? flat : kDefaultFlatDepth;
    record.DoFlatBottom = ProfileGetBool(kSection, "DoFlatBottom", false);
    record.UseAreaClearTool = ProfileGetBool(kSection, "UseAreaClearTool", false);
    LoadClearingRows(kSection, clearance);
    clearance.DoRamping = ProfileGetBool(kSection, "DoRamping", clearance.DoRamping);
    const double ramp = ProfileGetDouble(kSection, "RampDistance", clearance.RampDistance);
    if (IsRecordLength(ramp, inMM)) clearance.RampDistance = ramp;
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    posData.Validate();
    // LoadFromToolpath passes false because the tools then come from the toolpath's group, not
    // from the default file.
    if (!readTools) return;
    ReadTwoToolDefaultFile(kDefaultToolFile, &ParseTapercutDefaultTools, carvingTool, clearanceTool);
}

void uiTapercutFormModel::SaveLastUsedValues() {
    ProfileWriteDouble(kSection, "FlatDepth", record.FlatDepth);
    ProfileWriteBool(kSection, "DoFlatBottom", record.DoFlatBottom);
    ProfileWriteBool(kSection, "UseAreaClearTool", record.UseAreaClearTool);
    SaveClearingRows(kSection, clearance);
    ProfileWriteBool(kSection, "DoRamping", clearance.DoRamping);
    ProfileWriteDouble(kSection, "RampDistance", clearance.RampDistance);
    posData.SaveParameters("Material");
    // The order matters: ParseTapercutDefaultTools tells the tools apart only by position, carving
    // first and clearance second.
    const mcTool* tools[] = {carvingTool.get(), clearanceTool.get()};
    WriteDefaultToolFile(kDefaultToolFile, kDefaultToolVersion, tools);
}

bool uiTapercutFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    // The last-used values go in first as a base, and ReadTemplate then overlays what the toolpath
    // stores. If it returns false, those last-used values stay in the model.
    LoadLastUsedValues(false);
    return ReadTemplate(&toolpath, record, clearance, toolpathId, groupId, sequencing, filter, carvingTool,
                        clearanceTool);
}

// ---- the calculation's form side ---------------------------------------------------------

mcToolpath* uiTapercutFormModel::CreateToolpath(bool interactive, const mcTapercutParameterData& record,
                                                const mcPocketParameterData& clearance, const utUuid& toolpathId,
                                                const utUuid& groupId, const mcSequencingData& sequencing,
                                                const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                                const mcTool* carvingTool, const mcTool* clearanceTool,
                                                vdProgress* progress, bool previews, unsigned suffixId) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return nullptr;
    // This one copy of the selection serves both the contours and the job, so the two describe the
    // same objects.
    const veEntityGroup selection(doc->GetSelection(), true);
    if (selection.GetCount() == 0) {
        if (interactive) ShowMessageBoxId(102, kInfoBox);
        return nullptr;
    }
    // Every failure from here on returns null through this. The message is held back in a
    // recalculation and after the user cancelled, who needs no telling.
    auto failed = [&]() -> mcToolpath* {
        if (interactive && !(progress && progress->IsCancelled())) ShowMessageBoxId(285, kInfoBox);
        return nullptr;
    };
    bool exact = true;
    std::unique_ptr<vdContourGroup> contours = doc->GetSelectedContourGroup(&selection, &exact, interactive, true, true);
    if (!contours) return nullptr;
    contours->NumberContours();
    Gathered gathered = GatherGroups(contours.get(), record.Tolerance, progress);
    if (!gathered.groups) return failed();

    const bool inMM = posData.InMM;
    utPerfTimer timer;
    timer.Start(true);
    // The job borrows everything by plain pointer, so the groups, the contours and the selection
    // have to stay alive until the calculation returns.
    mcTapercutJob job;
    job.name = record.ToolpathName;
    job.groups = gathered.groups.get();
    job.outerGroupCount = gathered.outerCount;
    job.allContours = contours.get();
    job.selection = &selection;
    job.selectionFlag = exact;
    job.record = &record;
    job.clearanceRecord = &clearance;
    job.sequencing = &sequencing;
    job.posData = &posData;
    job.carvingTool = carvingTool;
    job.clearanceTool = clearanceTool;
    job.progress = progress;
    job.previews = previews;
    job.clearanceSuffix = rsGetString(suffixId != 0 ? suffixId : kClearanceSuffix);
    mcTapercutResult r = CalculateTapercutToolpath(job);
    // The diagram time is shown only when it stands for the whole carving: at most one outer
    // contour, no KeepOrder sequencing and exactly one diagram calculated.
    const bool oneDiagram = gathered.outerCount <= 1 && !sequencing.HasSequenceType(mcSequenceType::KeepOrder);
    if (oneDiagram && r.diagramCount == 1) ShowTiming("VD Time taken = %4.2f seconds\n", r.diagramSeconds);
    if (r.outcome != mcTapercutOutcome::Built) return failed();

    // An empty clearance is only a note to the user; the carving goes on and is registered alone.
    if (r.clearanceAsked && !r.clearance) ReportNothingCleared(*r.carving, record, inMM);
    ShowTiming(" Time taken = %4.2f seconds\n", timer.GetElapsedSeconds());
    if (!previews) {
        if (!doc->HasSimulation()) GetDocumentShell().SimulateToolpath(*doc);
        ShowFormsIn3dView();
    }
    // Asked before anything is registered or replaced, so declining leaves the toolpaths already
    // in the manager untouched.
    if (!DepthAccepted(r.carving.get(), r.clearance.get())) return failed();

    bool clearanceRegistered = false;
    // The clearance is registered ahead of the carving. It is the one that replaces the edited
    // toolpath's group, and the carving then joins it there.
    if (r.clearance) {
        mcToolpath& c = *r.clearance;
        c.SetGroupId(groupId);
        SaveToolpathParameters(kClearanceType, record, clearance, sequencing, filter, c);
        c.SetString("mcBaseToolpathName", record.ToolpathName);
        c.SetString("ToolpathNotes", clearance.Text);
        c.SetDouble("_2dToolpathTolerance", clearance.Tolerance);
        // The clearance uses the second pair of colour fields and the carving the first;
        // LoadTapercutParameters reads them back by the same split.
        c.SetPreviewColourMode(clearance.SimColourMode2);
        c.SetPreviewColour(static_cast<std::uint32_t>(clearance.SimColour2));
        clearanceRegistered = FinishTapercutToolpath(std::move(r.clearance), record, toolpathId, true, true,
                                                     std::move(r.clearancePreview), r.clearancePreviewWidth) != nullptr;
    }

    mcCompositeToolpath& carving = *r.carving;
    carving.OptimiseOrder(sequencing, true, false);
    // The carving takes over the edited toolpath's id, so the rebuilt one can still be found under
    // it.
    if (!IsNilUuid(toolpathId)) carving.SetId(toolpathId);
    carving.SetGroupId(groupId);
    if (r.carvingPreview) RefinePreviewContours(r.carvingPreview.get(), carvingTool);
    SaveToolpathParameters(kCarvingType, record, clearance, sequencing, filter, carving);
    carving.SetString("mcBaseToolpathName", record.ToolpathName);
    carving.SetDouble("_TapercutToolpathTolerance", record.Tolerance);
    carving.SetPreviewColourMode(clearance.SimColourMode);
    carving.SetPreviewColour(static_cast<std::uint32_t>(clearance.SimColour));
    // Replacing by id must happen once per build. After a registered clearance the carving passes
    // false and is inserted into the group; replacing again would be aimed at the pair just begun.
    // Without a clearance the carving does the replacing itself.
    mcToolpath* made = FinishTapercutToolpath(std::move(r.carving), record, toolpathId, !clearanceRegistered,
                                              !clearanceRegistered, std::move(r.carvingPreview), 0.0);
    doc->Refresh2DView(true);
    if (!made) return failed();
    return made;
}

// Takes ownership of the toolpath and its preview, places the toolpath in the manager in one of
// three ways and shows it. The returned pointer is borrowed from the manager; null means that
// there was no toolpath or that the manager did not add it.
mcToolpath* FinishTapercutToolpath(std::unique_ptr<mcToolpath> toolpath, const mcTapercutParameterData& record,
                                   const utUuid& toolpathId, bool replaceById, bool keepGroup,
                                   std::unique_ptr<vdContourGroup> preview, double previewWidth) {
    if (!toolpath) return nullptr;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    const bool inMM = IsAppInMM();
    // Projection may hand back a different object, so the raw pointer below is taken only
    // afterwards.
    if (record.ProjectToolpath) toolpath = ProjectOntoDocumentModel(std::move(toolpath));
    mcToolpathManager& manager = GetToolpathManager();
    // Kept because the unique_ptr is moved into the manager; it may be used for the result only
    // once added is true.
    mcToolpath* made = toolpath.get();
    bool added = false;
    if (replaceById && !IsNilUuid(toolpathId)) {
        if (doc) doc->RemoveToolpathPreview(toolpathId, preview == nullptr);
        added = manager.AddToolpath(std::move(toolpath), keepGroup);
    } else if (made->HasGroupId()) {
        // Going in behind the group's last member keeps the carving and its clearance next to each
        // other in the list.
        added = manager.InsertToolpath(std::move(toolpath), manager.FindLastInGroup(made->GetGroupId()));
    } else {
        added = manager.AppendToolpath(std::move(toolpath));
    }
    if (!added) return nullptr;
    if (doc && !doc->HasSimulation()) GetDocumentShell().SimulateToolpath(*doc);
    if (preview && doc) {
        // The clearance passes the width its calculation gave, while the carving passes 0.0 and so
        // gets the variable-width preview.
        const bool fixed = previewWidth > 0.0;
        doc->AddToolpathPreview(std::move(preview), made->GetId(),
                                fixed ? vcCadToolpathPreview::kFixedWidth : vcCadToolpathPreview::kVariableWidth,
                                previewWidth, inMM, true);
    } else if (!preview) {
        ShowFormsIn3dView();
    }
    return made;
}

std::unique_ptr<vdContourGroupList> GetTextBlockGroups() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return nullptr;
    vcSelectionList* selection = doc->GetSelection();
    if (!selection->HasObjectsOfClass(txtBlock::classInfo, true)) return nullptr;
    auto list = std::make_unique<vdContourGroupList>(true);
    bool ok = true;
    selection->ForEach([&](vcCadObject* object) {
        // After the first block that fails, the rest are skipped and the partly filled list is
        // dropped below, so a caller never gets only some of the text.
        if (ok) ok = static_cast<const txtBlock*>(object)->GetContours(list.get());
    });
    if (!ok || list->Count() == 0) return nullptr;
    return list;
}

// ---- stored parameters -------------------------------------------------------------------

void uiTapercutFormModel::SaveToolpathParameters(const char* type, mcTapercutParameterData record,
                                                 mcPocketParameterData clearance, const mcSequencingData& sequencing,
                                                 const vcGeometryFilter& filter, mcToolpath& toolpath) {
    // Both toolpaths of a pair receive both records, the sequencing and the filter; the type
    // string is what tells them apart when they are read again. The lengths are stored as they
    // are, with InMM naming their unit system.
    utParameterList& list = toolpath.GetParameters();
    record.SaveParameters(list);
    clearance.SaveParameters(list);
    sequencing.SaveParameters(&list);
    filter.SaveToParameters(&list);
    list.SetString("EditingDialog", kEditingDialog);
    list.SetString("ToolpathType", type);
    list.SetBool("InMM", IsAppInMM());
}

bool uiTapercutFormModel::LoadTapercutParameters(mcToolpath& toolpath, mcTapercutParameterData& record,
                                                 mcPocketParameterData& clearance, mcSequencingData& sequencing,
                                                 vcGeometryFilter& filter) {
    utParameterList& list = toolpath.GetParameters();
    // Reading goes into copies, so a failed load leaves the caller's records unchanged. Values
    // that are not stored keep what the caller passed in.
    mcTapercutParameterData readRecord = record;
    mcPocketParameterData readClearance = clearance;
    if (HasTapercutParameters(list)) {
        if (!readRecord.Load(list)) return false;
        if (HasPocketParameters(list)) {
            if (!readClearance.Load(list)) return false;
            // The preview colours come from the toolpath itself, not from the stored record, and
            // go into the fields that belong to its half of the pair.
            const bool second = list.GetString("ToolpathType", "Undefined") == kClearanceType;
            std::int32_t& mode = second ? readClearance.SimColourMode2 : readClearance.SimColourMode;
            std::int32_t& colour = second ? readClearance.SimColour2 : readClearance.SimColour;
            mode = toolpath.GetPreviewColourMode();
            colour = static_cast<std::int32_t>(toolpath.GetPreviewColour());
        } else {
            // Without pocket keys the clearance follows the carving: a start depth of 1 and a flat
            // depth of 4 become a start depth of 1 and a cut depth of 4.
            readClearance.StartDepth = readRecord.StartDepth;
            readClearance.CutDepth = readRecord.FlatDepth;
            readClearance.ToolpathName = readRecord.ToolpathName;
        }
    } else if (!ReadFlatKeys(list, readRecord, readClearance)) {
        return false;
    }
    record = readRecord;
    clearance = readClearance;
    // The filter and the sequencing are replaced only if the toolpath stores them; otherwise the
    // caller's settings stand.
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    if (mcSequencingData::HasParameters(list)) sequencing.LoadParameters(&list);
    return true;
}

// Rebuilds the form's state from a whole group, given either of its members. The records,
// sequencing, ids and tools are handed over only after each member has been read, so a false
// return leaves those as they were.
bool uiTapercutFormModel::ReadTemplate(mcToolpath* toolpath, mcTapercutParameterData& record,
                                       mcPocketParameterData& clearance, utUuid& toolpathId, utUuid& groupId,
                                       mcSequencingData& sequencing, vcGeometryFilter& filter,
                                       std::unique_ptr<mcTool>& carvingTool, std::unique_ptr<mcTool>& clearanceTool) {
    if (!toolpath || !toolpath->HasGroupId()) return false;
    // The base name is sought in three steps: the present suffix taken off, else the stored base
    // name, else the older suffix taken off, as in "Sign (Pocket)". Without this a rebuild would
    // add a suffix to a name that already has one.
    std::string name = TrimmedText(toolpath->GetName());
    const std::string suffix = TrimmedText(rsGetString(kClearanceSuffix));
    if (!suffix.empty() && name.find(suffix) != std::string::npos) {
        StripNameSuffix(name, suffix);  // an occurrence elsewhere leaves the name as it is
    } else if (toolpath->GetParameters().ParameterExists("mcBaseToolpathName", UTP_STRING)) {
        name = toolpath->GetParameters().GetString("mcBaseToolpathName", name);
    } else {
        StripNameSuffix(name, kOldPocketSuffix);
    }

    const mcToolpathManager& manager = GetToolpathManager();
    const utUuid group = toolpath->GetGroupId();
    const int count = manager.CountToolpathsInGroup(group);
    // A group is a carving, a clearance or the two together; a larger one was not made by this
    // form and is refused.
    if (count < 1 || count > 2) return false;
    std::unique_ptr<mcTool> carving, clear;
    mcTapercutParameterData readRecord = record;
    mcPocketParameterData readClearance = clearance;
    mcSequencingData readSequencing = sequencing;
    for (int i = 0; i < count; ++i) {
        mcToolpath* member = manager.GetToolpathInGroup(group, i);
        if (!member) return false;
        utParameterList& list = member->GetParameters();
        if (!list.ParameterExists("ToolpathType", UTP_STRING)) return false;
        const std::string type = list.GetString("ToolpathType", "Undefined");
        const mcTool* own = member->GetTool();
        if (type == kCarvingType) {
            // The form gets its own clone, because the member's tool stays with the toolpath in
            // the manager. A member without a tool makes the whole read fail.
            if (!own || !(carving = CloneFormTool(own))) return false;
        } else if (type == kClearanceType) {
            if (!own || !(clear = CloneFormTool(own))) return false;
            if (list.ParameterExists("ToolpathNotes", UTP_STRING)) readClearance.Text = list.GetString("ToolpathNotes", "");
        } else {
            return false;
        }
        if (!LoadTapercutParameters(*member, readRecord, readClearance, readSequencing, filter)) return false;
    }
    // Set after the loop, so that the name worked out above wins over any name the stored records
    // brought in.
    readRecord.ToolpathName = name;
    record = readRecord;
    clearance = readClearance;
    sequencing = readSequencing;
    // This is the id of the toolpath handed in, whichever half of the pair it is.
    toolpathId = toolpath->GetId();
    groupId = group;
    carvingTool = std::move(carving);
    clearanceTool = std::move(clear);
    // Comes last because it selects with the filter that the loop may just have loaded.
    SelectToolpathVectors(filter, toolpath);
    return true;
}

// ---- default tools -----------------------------------------------------------------------

std::vector<std::uint8_t> TapercutDefaultToolBytes(const mcTool* carving, const mcTool* clearance) {
    // One tool object used for both purposes is written as a carving tool with an empty clearance
    // slot, which the parser reads back as no separate clearance tool.
    const mcTool* tools[] = {carving, clearance == carving ? nullptr : clearance};
    return DefaultToolFileBytes(uiTapercutFormModel::kDefaultToolVersion, tools);
}

void ParseTapercutDefaultTools(std::span<const std::uint8_t> bytes, std::unique_ptr<mcTool>& carving,
                               std::unique_ptr<mcTool>& clearance) {
    arArchive ar(bytes);
    std::int32_t version = 0, count = 0;
    ar >> version >> count;
    // Version and count are checked before any object is read, since the layout that follows can
    // be relied on only if both match.
    if (version != uiTapercutFormModel::kDefaultToolVersion) throw arException("Default tool file - wrong version");
    if (count != uiTapercutFormModel::kDefaultToolCount) throw arException("Default tool file - wrong tool count");
    bool isNew = false;
    arObject* read = ar.ReadObjectOrReference(&mcTool::classInfo, isNew);
    // Nothing was read before the first tool that it could refer to; a reference
    // here is not ours to own.
    if (read && !isNew) throw arException("Default tool file - bad object reference");
    // Owned before the second read, so an exception from there on still frees the first tool.
    std::unique_ptr<mcTool> first(static_cast<mcTool*>(read));
    arObject* second = ar.ReadObjectOrReference(&mcTool::classInfo, isNew);
    std::unique_ptr<mcTool> secondOwned;
    // Three outcomes: a new object becomes the clearance tool, while null or a reference back to
    // the carving tool leaves the clearance empty. Taking ownership of that reference would delete
    // the same tool twice.
    if (second && isNew) {
        secondOwned.reset(static_cast<mcTool*>(second));
    } else if (second && second != first.get()) {
        // Only the carving tool itself may be referred back to.
        throw arException("Default tool file - bad object reference");
    }
    // The caller's tools are replaced only here, after the whole file has parsed; any exception
    // above leaves them as they were.
    carving = std::move(first);
    clearance = std::move(secondOwned);
}

// ---- messages and the refresh ---------------------------------------------------------------

uiTapercutFormView TapercutFormRefresh(const uiTapercutFormModel& model) {
    const bool inMM = IsAppInMM();
    const mcTapercutParameterData& rec = model.record;
    const mcPocketParameterData& clr = model.clearance;
    uiTapercutFormView v;
    v.flatControlsEnabled = rec.DoFlatBottom;
    v.flatImage = rec.DoFlatBottom ? 276 : 277;
    const mcTool* carving = model.carvingTool.get();
    v.carvingName = carving ? carving->GetName() : rsGetString(258);
    v.carvingNameEnabled = v.editCarvingEnabled = carving != nullptr;
    // Calculation needs a carving tool and, when clearance is in use, a clearance tool as well.
    bool may = carving != nullptr;
    bool clearanceShown = false;
    if (model.ClearanceInUse()) {
        const mcTool* clear = model.clearanceTool.get();
        v.selectClearanceEnabled = true;
        v.clearanceName = clear ? clear->GetName() : rsGetString(258);
        v.clearanceNameEnabled = v.editClearanceEnabled = clearanceShown = clear != nullptr;
        may = may && clear != nullptr;
    } else {
        v.clearanceName = rsGetString(257);
    }
    // With raster clearance and profile pass type 0 the cut direction makes no difference: the
    // picture is 439 either way, and the direction control is disabled below.
    const bool conventional = clr.CutDirection == 1;
    if (!clr.DoRasterClearance)
        v.strategyImage = conventional ? 291 : 292;
    else if (clr.ProfilePassType == 0)
        v.strategyImage = 439;
    else
        v.strategyImage = conventional ? 442 : 443;
    // The clearing controls need both the flat bottom and an actual clearance tool; the direction,
    // raster angle and ramp controls build on this and narrow it further.
    v.strategyEnabled = rec.DoFlatBottom && clearanceShown;
    v.directionEnabled = v.strategyEnabled && (!clr.DoRasterClearance || clr.ProfilePassType != 0);
    v.rasterAngleEnabled = v.strategyEnabled && clr.DoRasterClearance;
    v.rampEnabled = v.strategyEnabled && clr.DoRamping;
    v.calculateEnabled = may;
    v.unitsText = rsGetString(inMM ? 125 : 126);
    v.safeZText = FormSafeZText(model.posData);
    v.homeText = FormHomeText(model.posData);
    return v;
}

void RegisterTapercutFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiTapercutFormModel>(uiTapercutFormModel::kEditingDialog, std::move(edit));
}

namespace {
// Runs during static initialisation, with no edit function yet. The order relative to other files'
// initialisers is not fixed, so the registration must not count on another file's global being
// ready.
const bool registeredAtLoad = (RegisterTapercutFormEditingDialog(nullptr), true);
}  // namespace
