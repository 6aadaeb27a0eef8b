// The bevel carving form's model: records, the minimum depth, the regions'
// composite from the selection, its preview, stored parameters and last-used
// values.
#include "uiBevelCarveFormModel.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "apStartup.h"
#include "mcBevelCalculation.h"
#include "mcCompositeToolpath.h"
#include "mcFlutingCalculation.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "rsStringTable.h"
#include "uiFormModelSteps.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourTree.h"
#include "vdOffsetCreator.h"
#include "vdVoronoiDiagram.h"
#include "veEntityGroup.h"

namespace {

constexpr unsigned kDepthQuestionStyle = 0x181;  // OK and Cancel, Cancel the default
constexpr std::int32_t kBevelPreviewKind = 1;    // widths from the offsets' heights
// Previews reach a little past the widest place, so that the bevels show meeting.
constexpr double kPreviewReach = 1.1;
constexpr std::int32_t kSequenceGivenOrder = 10;
// Regions nest within ten times the units tolerance.
constexpr double kNestingTols = 10.0;

// A value IsRecordLength refuses leaves the field as it was and returns false, so the caller can
// tell that nothing changed. An accepted value is stored as its magnitude: -3 becomes 3.
bool SetLength(double& field, double value) {
    if (!IsRecordLength(value, IsAppInMM())) return false;
    field = std::fabs(value);
    return true;
}

// The largest clearance of the closed contours' diagram, or a negative value
// when the diagram failed.
double LargestClearance(vdContourGroup* contours, bool inMM, vdProgress* progress) {
    vdVoronoiDiagram diagram;
    diagram.ComputeVoronoiDiagramForContours(contours, inMM, true, false, progress);
    // The failure flag is tested before the clearance is read. Callers recognise a failed diagram
    // by testing for a result below zero.
    if (diagram.failed) return -1.0;
    return diagram.VoronoiMaxClearance();
}

// Whether the user goes on with a cut that stops short of where the bevels meet.
bool ShallowAccepted(double required, double depth, bool inMM) {
    const double margin = inMM ? uiBevelCarveFormModel::kShallowMarginMM : uiBevelCarveFormModel::kShallowMarginInch;
    // Phrased as a negated comparison, so a cut at or below the meeting depth passes unasked, as
    // does a NaN. In millimetres, with 5 required, a depth of 4.96 falls short by 0.04 and passes,
    // while 4.9 falls short by 0.1 and asks.
    if (!(required - depth > margin)) return true;
    return ShowMessageBox(rsFormatString(uiBevelCarveFormModel::kShallowQuestion, required, GetAppUnitsText().c_str()),
                          utMB_YESNO) == utIDYES;
}

}  // namespace

// The tool stays null here; LoadLastUsedValues or LoadFromToolpath supplies one. The job's
// position data is validated before it is copied into posData, the same order LoadLastUsedValues
// uses.
uiBevelCarveFormModel::uiBevelCarveFormModel() {
    sequencing.SetDefaults(4);
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    params.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::BevelCarve, params.ToolpathName);
}

uiBevelCarveFormModel::~uiBevelCarveFormModel() = default;

void uiBevelCarveFormModel::RebuildSequencing() { RebuildSelectionSequencing(sequencing, params.UseSelectionOrder); }
bool uiBevelCarveFormModel::SetStartDepth(double value) { return SetLength(params.StartDepth, value); }
bool uiBevelCarveFormModel::SetCutDepth(double value) { return SetLength(params.CutDepth, value); }

// The depth reported is the cut depth alone, without the start depth, and a null cutDepth is
// allowed. The returned tool still belongs to the model and is null when none is chosen.
const mcTool* uiBevelCarveFormModel::GetTool(double* cutDepth) const {
    if (cutDepth) *cutDepth = params.CutDepth;
    return tool.get();
}

bool uiBevelCarveFormModel::CheckValues() {
    // With rotary wrapping on, the depth is not compared with the material thickness at all.
    if (IsRotaryWrapEnabled()) return true;
    const double thickness = GetMaterialThickness();
    // The cut begins at the start depth, so the two add up: start 4 and cut 10 reach 14, which
    // asks in material 12 thick. A total equal to the thickness passes without a question.
    const double depth = params.CutDepth + params.StartDepth;
    if (!(thickness < depth)) return true;
    return ShowMessageBox(rsFormatString(127, thickness, depth), kDepthQuestionStyle) == utIDOK;
}

// Hands the model's own fields to the static overload, which does the work. A nil toolpathId makes
// a new toolpath; any other id makes the result take that toolpath's place.
mcToolpath* uiBevelCarveFormModel::CreateToolpath(bool interactive, bool previews) {
    return CreateToolpath(interactive, params, toolpathId, sequencing, posData, filter, tool.get(), previews);
}

void uiBevelCarveFormModel::LoadLastUsedValues() {
    const double cut = ProfileGetDouble(kSection, "CutDepth", kDefaultCutDepth);
    // The profile may hold any number, so it goes through the same limit check as a typed value. A
    // refused one falls back to the default instead of leaving the previous depth.
    params.CutDepth = IsRecordLength(cut, IsAppInMM()) ? std::fabs(cut) : kDefaultCutDepth;
    // A new form climbs unless the profile says otherwise, whatever the record's default.
    const int direction = ProfileGetInt(kSection, "CutDirection", 0);
    // Only a stored 1 is kept; any other number is read as 0.
    params.CutDirection = direction == 1 ? 1 : 0;
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    // The current tool is replaced only when the default file gives one, so a failed read keeps
    // whatever the model already had.
    if (std::unique_ptr<mcTool> read = ReadFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, kDefaultToolCount))
        tool = std::move(read);
}

// The start depth, the sequencing and the name are not among the values kept here.
void uiBevelCarveFormModel::SaveLastUsedValues() {
    ProfileWriteDouble(kSection, "CutDepth", params.CutDepth);
    ProfileWriteInt(kSection, "CutDirection", params.CutDirection);
    posData.SaveParameters("Material");
    WriteFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, tool.get());
}

// Fills the model's own fields from the toolpath. The position data is not passed on, so it keeps
// the values it had.
bool uiBevelCarveFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    return ReadTemplate(&toolpath, params, toolpathId, sequencing, filter, tool);
}

double uiBevelCarveFormModel::CalculateMinimumBevelDepth(const mcTool* tool, bool showMessages) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!tool || !doc) return 0.0;
    const veEntityGroup selection(doc->GetSelection(), true);
    if (selection.GetCount() == 0) {
        ShowMessageBoxId(102);
        return 0.0;
    }
    bool exact = true;
    std::unique_ptr<vdContourGroup> contours =
        doc->GetSelectedContourGroup(&selection, &exact, showMessages, true, true);
    if (!contours || contours->IsEmpty()) return 0.0;
    const bool inMM = IsAppInMM();
    const double clearance = LargestClearance(contours.get(), inMM, nullptr);
    if (clearance < 0.0) return 0.0;
    // The clearance is the distance from the deepest inside point to the nearest edge, half the
    // local width, so it serves as a radius on the bit. For a pointed 90-degree bit height equals
    // radius: a clearance of 3 gives a depth of 3.
    return tool->GetProfileHeight(static_cast<float>(clearance), inMM);
}

mcToolpath* uiBevelCarveFormModel::CreateToolpath(bool interactive, const mcBevelCarveParameterData& params,
                                                  const utUuid& toolpathId, const mcSequencingData& sequencing,
                                                  const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                                  const mcTool* tool, bool previews) {
    uiFormSelection selected;
    if (!GatherFormSelection(interactive, true, selected)) return nullptr;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vdContourGroup* contours = selected.contours.get();
    // Numbered before the build, which regroups the contours into regions and may sort them.
    contours->NumberContours();

    // A null result can mean a failure or the user's No to the shallow cut. This flag separates
    // them, so that No ends quietly without the failure message.
    bool cancelled = false;
    std::unique_ptr<mcCompositeToolpath> built = BuildBevelToolpath(
        contours, selected.entities.get(), selected.exact, params, sequencing, posData, filter, tool, interactive, &cancelled);
    if (!built) {
        // The edited toolpath and its preview stay as they were.
        if (!cancelled) ReportCalculateFailure(interactive);
        return nullptr;
    }
    // Keyed as the edited toolpath before its preview is made, so that the new
    // preview takes the old one's place.
    if (!IsNilUuid(toolpathId)) built->SetId(toolpathId);
    // Ownership passes to the registration here, so from now on the toolpath is reached only
    // through the returned pointer, which does not own it.
    mcToolpath* made = RegisterFormToolpath(std::move(built), toolpathId);
    if (!made) {
        ReportCalculateFailure(interactive);
        return nullptr;
    }
    // The preview is optional: if it is not wanted or cannot be made, the view is refreshed and
    // the toolpath is still returned.
    if (!previews || !MakeBevelPreview(contours, made, tool)) doc->Refresh2DView(true);
    return made;
}

std::unique_ptr<mcCompositeToolpath> uiBevelCarveFormModel::BuildBevelToolpath(
    vdContourGroup* contours, const veEntityGroup* selection, bool selectionFlag,
    const mcBevelCarveParameterData& params, const mcSequencingData& sequencing, const mcToolpathPosData& posData,
    const vcGeometryFilter& filter, const mcTool* tool, bool interactive, bool* cancelled) {
    // Cleared first, so each early return below reads as a failure unless the question itself was
    // answered No.
    if (cancelled) *cancelled = false;
    if (!contours || contours->IsEmpty() || !tool) return nullptr;
    const bool inMM = IsAppInMM();
    // The record may come from storage instead of SetCutDepth, so the sign is dropped again here.
    const double depth = std::fabs(params.CutDepth);
    const double clearance = LargestClearance(contours, inMM, nullptr);
    if (clearance < 0.0) return nullptr;
    // Asked before the nesting and the passes are worked out, so a No costs only the diagram.
    // Without interaction a shallow cut goes ahead unasked.
    if (interactive && !ShallowAccepted(tool->GetProfileHeight(static_cast<float>(clearance), inMM), depth, inMM)) {
        if (cancelled) *cancelled = true;
        return nullptr;
    }
    // The stepdown only Calculate validates: recalculation may bring any value.
    mcBevelJob job;
    job.passes = FlutePassCount(depth, tool->GetStepdown(inMM));
    if (job.passes < 1) return nullptr;

    const double unitsTol = GetUnitsTolerance();
    vdContourTree tree(contours, false, false, true, kNestingTols * unitsTol, nullptr);
    if (tree.BuildFailed()) return nullptr;
    std::unique_ptr<vdContourGroupList> regions = tree.BuildGroupList();
    if (!regions) return nullptr;
    // Regions are sorted only when the sequencing includes the given order; otherwise they stay as
    // the tree listed them until OptimiseOrder runs.
    if (sequencing.HasSequenceType(kSequenceGivenOrder)) regions->Sort();

    job.name = params.ToolpathName;
    // The job borrows the tool, position data and selection as plain pointers, so they must
    // outlive the BuildBevelRegions call.
    job.tool = tool;
    job.posData = &posData;
    job.startDepth = std::fabs(params.StartDepth);
    job.cutDepth = depth;
    job.cutDirection = params.CutDirection;
    job.unitsTolerance = unitsTol;
    job.sourceVectors = selection;
    std::unique_ptr<mcCompositeToolpath> result = BuildBevelRegions(*regions, job);
    if (!result || result->HasNoChildren()) return nullptr;
    if (selectionFlag) result->SetCalcFlag(1);
    result->OptimiseOrder(sequencing, false, false);
    // Flattening follows the ordering, which works on the composite as the regions built it. The
    // children are checked again afterwards because an empty composite must not be returned.
    result->Flatten();
    if (result->HasNoChildren()) return nullptr;
    // Saving takes a changeable record, so it works on a copy and the caller's parameters stay
    // untouched.
    mcBevelCarveParameterData stored = params;
    SaveToolpathParameters(kToolpathType, *result, stored, sequencing, filter);
    return result;
}

bool uiBevelCarveFormModel::MakeBevelPreview(vdContourGroup* contours, const mcToolpath* toolpath,
                                             const mcTool* tool) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!contours || contours->IsEmpty() || !toolpath || !tool || !doc) return false;
    const bool inMM = IsAppInMM();
    // The diagram is computed again because the one used for the clearance ended with
    // LargestClearance, and the offsets need the diagram itself.
    vdVoronoiDiagram diagram;
    diagram.ComputeVoronoiDiagramForContours(contours, inMM, true, false, nullptr);
    if (diagram.failed) return false;
    vdOffsetCreator creator(inMM, GetUnitsTolerance());
    std::unique_ptr<vdContourGroup> offsets =
        creator.CreateToolOffsets(kPreviewReach * diagram.VoronoiMaxClearance(), true, diagram, tool);
    if (!offsets || offsets->IsEmpty()) return false;
    // The preview is keyed by the toolpath's id at this moment, so the id must be final before
    // this call.
    doc->AddToolpathPreview(std::move(offsets), toolpath->GetId(), kBevelPreviewKind, 0.0, inMM, false);
    return true;
}

void uiBevelCarveFormModel::SaveToolpathParameters(const char* kind, mcToolpath& toolpath,
                                                   mcBevelCarveParameterData& params,
                                                   const mcSequencingData& sequencing,
                                                   const vcGeometryFilter& filter) {
    SaveFormToolpathParameters(toolpath, params, sequencing, filter, kEditingDialog, kind);
}

bool uiBevelCarveFormModel::ReadToolpathParameters(mcToolpath& toolpath, mcBevelCarveParameterData& params,
                                                   mcSequencingData& sequencing, vcGeometryFilter& filter) {
    return ReadFormToolpathParameters(toolpath, params, sequencing, filter, &HasBevelCarveParameters);
}

// The shared reader handles the name, id, tool and filter, and calls back for the part only this
// kind knows: its own record and sequencing.
bool uiBevelCarveFormModel::ReadTemplate(mcToolpath* toolpath, mcBevelCarveParameterData& params,
                                         utUuid& toolpathId, mcSequencingData& sequencing, vcGeometryFilter& filter,
                                         std::unique_ptr<mcTool>& tool) {
    return ReadFormTemplate(toolpath, params.ToolpathName, toolpathId, tool, filter, [&](mcToolpath& t) {
        return ReadToolpathParameters(t, params, sequencing, filter);
    });
}

// Builds the whole view afresh from the model and changes nothing in it. Without a tool the name
// falls back to a string and all three enabling flags go false together.
uiBevelCarveFormView BevelCarveFormRefresh(const uiBevelCarveFormModel& model) {
    uiBevelCarveFormView v;
    const mcTool* tool = model.tool.get();
    v.toolName = tool ? tool->GetName() : rsGetString(258);
    v.toolNameEnabled = v.editToolEnabled = v.calculateEnabled = tool != nullptr;
    v.unitsText = rsGetString(IsAppInMM() ? 125 : 126);
    v.safeZText = FormSafeZText(model.posData);
    v.homeText = FormHomeText(model.posData);
    return v;
}

void RegisterBevelCarveFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiBevelCarveFormModel>(uiBevelCarveFormModel::kEditingDialog, std::move(edit));
}

namespace {
// The constant exists only for its initialiser, which registers the dialog with an empty callback
// as the program loads; the comma expression then yields true. A later call to the same function
// can supply a real callback.
const bool registeredAtLoad = (RegisterBevelCarveFormEditingDialog(nullptr), true);
}  // namespace
