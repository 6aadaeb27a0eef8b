// The drilling form's model: records, holes from the selection, the toolpath and
// its preview, stored parameters and last-used values.
#include "uiDrillFormModel.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "CorvaneCadDoc.h"
#include "rlfDrawableRelief.h"
#include "apStartup.h"
#include "dcDocumentShell.h"
#include "mcDrillingToolpath.h"
#include "mcEditingDialogRegistry.h"
#include "mcMaterialBlock.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "mcToolpathOrderer.h"
#include "rsStringTable.h"
#include "uiFormModelSteps.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vcCadToolpathPreview.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

// The depth question: OK and Cancel with Cancel the default, in the product's style.
constexpr unsigned kDepthQuestionStyle = 0x181;
// The preview draws every marker as kind 2 (a hole), without a line width of its own.
constexpr std::int32_t kDrillPreviewKind = 2;

// The value is tested as typed, before its sign is dropped, and the field is written only after it
// passes. With absolute set, -5 is stored as 5; without it the sign is kept, as for the retract
// gap, whose sign is dropped later in BuildDrillingToolpath.
bool SetLength(double& field, double value, bool absolute) {
    if (!IsRecordLength(value, IsAppInMM())) return false;
    field = absolute ? std::fabs(value) : value;
    return true;
}

// The filter's layer count must be backed by the layer names the list holds,
// or reading it would walk as far as a stray number says.
bool FilterLayersBacked(utParameterList& list) {
    if (!list.ParameterExists("_vcgfNumLayers", UTP_INT)) return true;
    const std::int32_t count = list.GetInt("_vcgfNumLayers", 0);
    // Each layer name is an entry of its own, so a count above the list's size cannot be backed.
    // Refusing it here also bounds the loop below: a count of 3 with names 0 and 1 only fails at i
    // = 2.
    if (count < 0 || static_cast<std::size_t>(count) > list.GetCount()) return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (!list.ParameterExists("_vcgfLayerName" + std::to_string(i), UTP_STRING)) return false;
    return true;
}

// The flat keys of toolpaths from before the record had its own keys.
bool ReadFlatKeys(utParameterList& list, mcDrillParameterData& params) {
    const bool jobInMM = IsAppInMM();
    double start = list.GetDouble("StartDepth", params.StartDepth);
    double cut = list.GetDouble("CutDepth", params.CutDepth);
    double gap = list.GetDouble("RetractGap", params.PeckRetractGap);
    const bool peck = list.GetBool("PeckDrill", params.DoPeckDrill);
    // Lengths are scaled to the job's units first and judged afterwards, since the usable range is
    // that of the job. With a factor of 25.4 a stored 0.5 is tested and kept as 12.7. The record
    // is assigned only when all three lengths pass.
    const double factor = StoredLengthFactor(list);
    start *= factor;
    cut *= factor;
    gap *= factor;
    if (!IsRecordLength(start, jobInMM) || !IsRecordLength(cut, jobInMM) || !IsRecordLength(gap, jobInMM))
        return false;
    params.StartDepth = start;
    params.CutDepth = cut;
    params.PeckRetractGap = gap;
    params.DoPeckDrill = peck;
    return true;
}

// Whether the user lets a toolpath deeper than the material stand (string 127).
bool DepthAccepted(mcToolpath& toolpath) {
    // With rotary wrap on, or without a valid bounding box, there is no depth to compare with the
    // block and the toolpath stands without a question.
    if (IsRotaryWrapEnabled()) return true;
    const geBox3 box = toolpath.GetBoundingBox();
    if (box.IsInvalid()) return true;
    const double depth = GetAppMaterialBlock().GetDepthBelowSurface(box.MinZ);
    const double thickness = GetMaterialThickness();
    // The slack keeps rounding from raising the question: with a thickness of 10, a depth of
    // 10.0005 passes silently, while 10.002 asks.
    if (depth - thickness <= uiDrillFormModel::kDepthWarningSlack) return true;
    return ShowMessageBox(rsFormatString(127, thickness, depth), kDepthQuestionStyle) == utIDOK;
}

}  // namespace

uiDrillFormModel::uiDrillFormModel() {
    sequencing.SetDefaults(4);
    // The job's position data is validated before it is copied, so the model starts from the
    // corrected values. LoadLastUsedValues keeps the same order.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    params.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::Drill, params.ToolpathName);
}

// Defined here and not in the header because the header only declares mcTool, and destroying the
// unique_ptr needs the complete type.
uiDrillFormModel::~uiDrillFormModel() = default;

void uiDrillFormModel::RebuildSequencing() { RebuildSelectionSequencing(sequencing, params.UseSelectionOrder); }

bool uiDrillFormModel::SetStartDepth(double value) { return SetLength(params.StartDepth, value, true); }
bool uiDrillFormModel::SetCutDepth(double value) { return SetLength(params.CutDepth, value, true); }
bool uiDrillFormModel::SetRetractGap(double value) { return SetLength(params.PeckRetractGap, value, false); }

// The returned tool stays owned by the model and is valid only until the model's tool is replaced
// or reset. Callers that want only the tool may pass null for cutDepth.
const mcTool* uiDrillFormModel::GetTool(double* cutDepth) const {
    if (cutDepth) *cutDepth = params.CutDepth;
    return tool.get();
}

mcToolpath* uiDrillFormModel::CreateToolpath(bool interactive, bool previews) {
    return CreateToolpath(interactive, params, toolpathId, sequencing, posData, filter, tool.get(), previews);
}

void uiDrillFormModel::LoadLastUsedValues() {
    const bool inMM = IsAppInMM();
    const double cut = ProfileGetDouble(kSection, "CutDepth", kDefaultCutDepth);
    // An unusable stored cut depth falls back to the fixed default, whereas an unusable retract
    // gap leaves the model's present value alone.
    params.CutDepth = IsRecordLength(cut, inMM) ? std::fabs(cut) : kDefaultCutDepth;
    params.DoPeckDrill = ProfileGetBool(kSection, "PeckDrill", params.DoPeckDrill);
    const double gap = ProfileGetDouble(kSection, "RetractGap", params.PeckRetractGap);
    if (IsRecordLength(gap, inMM)) params.PeckRetractGap = gap;
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    // Without a tool from the default file the model keeps the one it already has, so this call
    // never empties the tool.
    if (std::unique_ptr<mcTool> read = ReadFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, kDefaultToolCount))
        tool = std::move(read);
}

void uiDrillFormModel::SaveLastUsedValues() {
    ProfileWriteDouble(kSection, "CutDepth", params.CutDepth);
    ProfileWriteBool(kSection, "PeckDrill", params.DoPeckDrill);
    ProfileWriteDouble(kSection, "RetractGap", params.PeckRetractGap);
    posData.SaveParameters("Material");
    WriteFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, tool.get());
}

bool uiDrillFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    return ReadTemplate(&toolpath, params, toolpathId, sequencing, filter, tool);
}

// Works from the arguments alone, so it can run without a model instance. A missing document, an
// empty selection or missing contours return early, before the view is refreshed; once building
// has been tried, the 2D view is refreshed whether or not it succeeded.
mcToolpath* uiDrillFormModel::CreateToolpath(bool interactive, const mcDrillParameterData& params,
                                             const utUuid& toolpathId, const mcSequencingData& sequencing,
                                             const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                             const mcTool* tool, bool previews) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return nullptr;
    const veEntityGroup selection(doc->GetSelection(), true);
    if (selection.GetCount() == 0) {
        if (interactive) ShowMessageBoxId(102);
        return nullptr;
    }
    bool exact = true;
    std::unique_ptr<vdContourGroup> contours = doc->GetSelectedContourGroup(&selection, &exact, interactive, true, true);
    if (!contours) return nullptr;

    std::unique_ptr<mcToolpath> built = BuildDrillingToolpath(contours.get(), &selection, exact, params, toolpathId,
                                                              sequencing, posData, filter, tool, previews);
    mcToolpath* made = RegisterFormToolpath(std::move(built), toolpathId);
    if (!made) ReportCalculateFailure(interactive);
    doc->Refresh2DView(true);
    return made;
}

// Runs in a fixed order: depths, hole centres, moves, ordering, stored parameters, projection, id,
// depth question, and only then the preview or simulation. Each early return frees what was built
// so far, and the caller's tool is only read, because the toolpath gets its own clone.
std::unique_ptr<mcToolpath> uiDrillFormModel::BuildDrillingToolpath(
    vdContourGroup* contours, const veEntityGroup* selection, bool exact, const mcDrillParameterData& params,
    const utUuid& toolpathId, const mcSequencingData& sequencing, const mcToolpathPosData& posData,
    const vcGeometryFilter& filter, const mcTool* tool, bool previews) {
    if (!contours || contours->IsEmpty() || !tool) return nullptr;
    contours->NumberContours();

    const bool inMM = IsAppInMM();
    const mcMaterialBlock& block = GetAppMaterialBlock();
    const double startDepth = std::fabs(params.StartDepth);
    // The depths are added before the sign is dropped. With StartDepth 2 and CutDepth 10, and Z
    // zero on the surface, startZ is -2 and bottomZ is -12.
    const double bottomZ = block.GetZAboveSurface(-std::fabs(params.StartDepth + params.CutDepth));
    const double startZ = block.GetZAboveSurface(-startDepth);
    double retractZ = posData.GetSafeZ();
    double peckStep = tool->GetStepdown(inMM);
    if (params.DoPeckDrill) {
        // Between pecks the tool needs to rise only the gap above the start level, but never
        // higher than the safe Z. With startZ -2, a gap of 1 and a safe Z of 5, retractZ becomes
        // -1; a safe Z already below that level is kept.
        const double level = startZ + std::fabs(params.PeckRetractGap);
        if (retractZ > level) retractZ = level;
    } else {
        peckStep = kNoPeckStep;
    }

    std::vector<gePoint3> holes;
    for (vdContourGroup::Position pos = contours->GetHeadPosition(); pos;) {
        // GetNext moves pos on before the centre is tested, so skipping a contour without a centre
        // cannot stall the loop.
        const gePoint2 centre = vdContourGroup::GetNext(pos)->CentreOfGravity();
        if (centre.x == DBL_MAX || centre.y == DBL_MAX) continue;  // exact: the "no centre" marker
        holes.push_back({centre.x, centre.y, bottomZ});
    }
    if (holes.empty()) {
        ShowMessageBoxId(435);
        return nullptr;
    }

    std::unique_ptr<mcTool> toolCopy = tool->Clone(tool->Data.InMM);
    if (!toolCopy) return nullptr;
    auto drill = std::make_unique<mcDrillingToolpath>(params.ToolpathName, std::move(toolCopy), holes, posData, startZ,
                                                      peckStep, retractZ, selection ? selection->Clone() : nullptr);
    if (drill->IsEmpty()) return nullptr;
    std::unique_ptr<mcToolpath> toolpath = std::move(drill);

    std::unique_ptr<mcToolpathOrderer> orderer = BuildToolpathOrderer(toolpath.get(), sequencing);
    ReorderToolpathMoves(orderer.get(), toolpath.get());
    // The orderer was built on the raw toolpath pointer, so it is released while that object still
    // exists; the projection below takes the toolpath over and may hand back another.
    orderer.reset();
    toolpath->SetCalcFlag(exact ? 1 : 0);
    // SaveToolpathParameters takes the record by non-const reference, so it works on a copy and
    // the caller's record stays untouched.
    mcDrillParameterData stored = params;
    SaveToolpathParameters(kToolpathType, *toolpath, stored, sequencing, filter);
    // Drilling drops each hole's tip, not the tool's shape.
    if (params.ProjectToolpath) toolpath = ProjectOntoDocumentModel(std::move(toolpath), false);
    // The id is set after the projection, so it lands on the object that is returned, and before
    // the preview, which is keyed by it. A nil id means a new toolpath, which keeps the id it was
    // made with.
    if (!IsNilUuid(toolpathId)) toolpath->SetId(toolpathId);

    // Asked before the preview is made, so that a refused toolpath leaves the
    // edited toolpath's preview as it was.
    if (!DepthAccepted(*toolpath)) return nullptr;

    if (previews) {
        // Markers measure the tool from the level where the toolpath starts, so a
        // hole that starts below the surface shows the width it really cuts.
        MakeDrillingPreview(holes, toolpath.get(), startZ, tool);
    } else if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) {
        // An existing simulation is left as it is; only a document without one is simulated here.
        if (!doc->HasSimulation()) GetDocumentShell().SimulateToolpath(*doc);
        ShowFormsIn3dView();
    }
    return toolpath;
}

// The group is handed to the document only after every marker has been made, so one failed marker
// means no preview at all and not a partial one.
bool uiDrillFormModel::MakeDrillingPreview(const std::vector<gePoint3>& holes, const mcToolpath* toolpath,
                                           double referenceZ, const mcTool* tool) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!toolpath || holes.empty() || !tool || !doc) return false;
    const bool inMM = IsAppInMM();
    const double fullRadius = tool->GetRadius(inMM);
    auto group = std::make_unique<vdContourGroup>();
    for (const gePoint3& hole : holes) {
        // The height is the distance from the reference level to the hole's bottom: -12 against -2
        // gives 10. If the tool's radius there is 2, the marker is 4 wide; a radius of 5 on a tool
        // with full radius 3 is cut to 3, giving 6.
        double r = tool->GetRadiusAtHeight(static_cast<float>(std::fabs(hole.z - referenceZ)), inMM);
        if (r > fullRadius) r = fullRadius;
        std::unique_ptr<vdContour> marker = MakeHoleMarkerContour({hole.x, hole.y}, 2.0 * r);
        if (!marker) return false;
        group->AddTail(std::move(marker));
    }
    doc->AddToolpathPreview(std::move(group), toolpath->GetId(), kDrillPreviewKind, 0.0, inMM, true);
    return true;
}

// Writes straight into the toolpath's own list, which GetParameters returns by reference. The
// EditingDialog value is the name RegisterDrillFormEditingDialog registers under, so changing it
// would cut stored toolpaths off from this form.
void uiDrillFormModel::SaveToolpathParameters(const char* kind, mcToolpath& toolpath, mcDrillParameterData& params,
                                              const mcSequencingData& sequencing, const vcGeometryFilter& filter) {
    utParameterList& list = toolpath.GetParameters();
    params.SaveParameters(list);
    sequencing.SaveParameters(&list);
    list.SetString("EditingDialog", kEditingDialog);
    list.SetString("ToolpathType", kind);
    filter.SaveToParameters(&list);
}

bool uiDrillFormModel::ReadToolpathParameters(mcToolpath& toolpath, mcDrillParameterData& params,
                                              mcSequencingData& sequencing, vcGeometryFilter& filter) {
    utParameterList& list = toolpath.GetParameters();
    const bool hasFilter = vcGeometryFilter::HasStoredSettings(&list);
    // The filter's values are checked before anything is assigned, although they are loaded last,
    // so that a bad filter cannot leave the drilling record already replaced.
    if (hasFilter && (!FilterLayersBacked(list) ||
                      !ListValuesUsable(list, 1.0, true, {}, {"_vcgfCircDia", "_vcgfToolDia", "_vcgfCircTol"})))
        return false;
    // Loading goes into a copy that starts from the present values; params is replaced only once
    // the whole record has been accepted. Flat keys are tried only when the list has no drilling
    // record of its own.
    mcDrillParameterData read = params;
    if (HasDrillParameters(list)) {
        if (!read.Load(list)) return false;
    } else if (!ReadFlatKeys(list, read)) {
        return false;
    }
    params = read;
    // A list without sequencing keys leaves the caller's sequencing as it was, and the same holds
    // for a list without filter settings.
    if (mcSequencingData::HasParameters(list)) sequencing.LoadParameters(&list);
    if (hasFilter) filter.LoadFromParameters(&list);
    return true;
}

// The name and id are taken over before the tool and parameters are checked, so after a false
// answer they already belong to the toolpath while the tool is empty. Callers must look at the
// result before using the records.
bool uiDrillFormModel::ReadTemplate(mcToolpath* toolpath, mcDrillParameterData& params, utUuid& toolpathId,
                                    mcSequencingData& sequencing, vcGeometryFilter& filter,
                                    std::unique_ptr<mcTool>& tool) {
    if (!toolpath) return false;
    tool.reset();
    params.ToolpathName = TrimmedText(toolpath->GetName());
    toolpathId = toolpath->GetId();
    const mcTool* own = toolpath->GetTool();
    if (!own) return false;
    tool = own->Clone(own->Data.InMM);
    if (!tool || !ReadToolpathParameters(*toolpath, params, sequencing, filter)) {
        tool.reset();
        return false;
    }
    // Selecting the vectors comes last because it uses the filter just loaded and changes the
    // selection, which a refused toolpath must not do.
    SelectToolpathVectors(filter, toolpath);
    return true;
}

// Computes the whole view from the model and the application's units without changing either, so
// it can be called after any edit. The fields it does not set, selectToolEnabled and
// projectVisible, keep their defaults of true and false.
uiDrillFormView DrillFormRefresh(const uiDrillFormModel& model) {
    const bool inMM = IsAppInMM();
    const int decimals = inMM ? 3 : 4;
    const std::string units = GetAppUnitsText();
    uiDrillFormView v;
    const mcTool* tool = model.tool.get();
    v.toolName = tool ? tool->GetName() : rsGetString(258);
    v.toolNameEnabled = v.editToolEnabled = v.calculateEnabled = tool != nullptr;
    v.peckControlsEnabled = model.params.DoPeckDrill;
    v.peckStepText = tool ? FormatDouble(tool->GetStepdown(inMM), 0, decimals, 1) + " " + units : " ";
    v.unitsText = rsGetString(inMM ? 125 : 126);
    v.safeZText = FormSafeZText(model.posData);
    v.homeText = FormHomeText(model.posData);
    return v;
}

// Registering with a null edit still ties the dialog name to this model type; a later call
// supplies the hook that opens a window.
void RegisterDrillFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiDrillFormModel>(uiDrillFormModel::kEditingDialog, std::move(edit));
}

namespace {
// The drilling entries are there as soon as the library is loaded; the Qt
// library registers again with its edit hook.
const bool registeredAtLoad = (RegisterDrillFormEditingDialog(nullptr), true);
}  // namespace
