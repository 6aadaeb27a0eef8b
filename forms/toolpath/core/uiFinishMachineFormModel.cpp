// The 3D finishing form's model: an area-clearance pattern dropped onto the
// composite 3D model.
#include "uiFinishMachineFormModel.h"

#include <algorithm>
#include <cmath>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "mcContourGroupToolpath.h"
#include "mcDefaultTolerance.h"
#include "mcPocketCalculation.h"
#include "mcRampingData.h"
#include "mcRecordLimits.h"
#include "mcSequencingData.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "rlfDrawableRelief.h"
#include "uiFormModelSteps.h"
#include "uiRoughMachineFormModel.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroup.h"
#include "vdContourTree.h"
#include "vdVoronoiDiagram.h"
#include "veEntityGroup.h"

namespace {

// Builds a finishing toolpath in two stages: a flat pocket pattern is calculated inside a
// boundary, then projected onto the document's composite model. The member CreateToolpath hands
// the form's fields to the static one, which checks the record, obtains boundary and selection,
// leaves the geometry to FinishingPass and registers the result under the record's Id.
// SaveToolpathParameters and ReadTemplate form a round trip: what is written into a finished
// toolpath is what a later edit reads back. A stage that fails returns null, and the stages after
// it are skipped.
constexpr double kDefaultCutDepth = 1.0;
constexpr unsigned kInfoBox = 0x80;

// Runs before any geometry is made. Tolerance must also be above zero, because the contour tree is
// built with it; a value of 0 makes CreateToolpath return null. RampDistance is checked even when
// ramping is off.
bool UsableRecord(const mcPocketParameterData& r, bool inMM) {
    return IsRecordLength(r.CutDepth, inMM) && IsRecordLength(r.Allowance, inMM) &&
           IsRecordLength(r.Tolerance, inMM) && r.Tolerance > 0.0 && IsRecordNumber(r.RasterAngle) &&
           IsRecordLength(r.RasterAllowance, inMM) && IsRecordLength(r.RampDistance, inMM);
}

// The document's composite model, or null with message 669 (shown whether the
// call is interactive or not: a recalculation must say why nothing came).
rlfDrawableRelief* ModelToFinish() {
    // No open document, no model manager, no model and a blank model all end in the same message
    // and a null result.
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    CorvaneModelManager* models = doc ? doc->GetModelManager() : nullptr;
    rlfDrawableRelief* model = models ? models->GetCompositeModel() : nullptr;
    if (model && !model->IsBlank()) return model;
    ShowMessageBoxId(uiFinishMachineFormModel::kNoModelId, kInfoBox);
    return nullptr;
}

// The pattern inside the boundary, dropped onto the model.
std::unique_ptr<mcToolpath> FinishingPass(std::unique_ptr<vdContourGroup> boundary, const veEntityGroup* selection,
                                          const mcTool& tool, const mcPocketParameterData& record,
                                          const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                          utProgressBar* progress, std::unique_ptr<vdContourGroup>* preview) {
    // Tested before the model is looked up, so an empty boundary does not bring up the
    // missing-model message.
    if (!boundary || boundary->IsEmpty()) return nullptr;
    rlfDrawableRelief* model = ModelToFinish();
    if (!model) return nullptr;
    // The allowance must be applied first: the numbering, the tree and the diagram below all work
    // on the contours as they stand after it.
    OffsetReliefBoundary(boundary, record.Allowance);
    mcRampingData ramp;
    // Both the flag and a positive distance are needed. With DoRamping set and a distance of 0,
    // the ramp data stays as constructed.
    if (record.DoRamping && record.RampDistance > 0.0) {
        ramp.DoRamping = true;
        ramp.RampType = RAMP_ZIG_ZAG;
        ramp.RampConstraint = CONSTRAIN_DISTANCE;
        ramp.RampDistance = record.RampDistance;
    }
    boundary->NumberContours();
    // The tree is not passed to the pocket calculation; the result used here is whether the
    // contours could be nested at all.
    vdContourTree tree(boundary.get(), false, true, true, record.Tolerance, nullptr);
    if (tree.BuildFailed()) return nullptr;
    vdVoronoiDiagram diagram;
    // The pocket calculation receives this diagram and not the boundary, so every change to the
    // contours has to be made before this call.
    diagram.ComputeVoronoiDiagramForContours(boundary.get(), posData.InMM, false, false, nullptr);
    if (diagram.failed) return nullptr;
    mcSequencingData sequencing;
    sequencing.SetDefaults(4);
    std::unique_ptr<mcContourGroupToolpath> flat =
        CalculatePocketToolpath(&diagram, &tool, nullptr, record, ramp, sequencing, posData, preview, nullptr);
    if (!flat) return nullptr;
    // The drop uses the default 3D tolerance for the job's units, not record.Tolerance, which
    // served the contour tree.
    const double tolerance = GetDefaultTolerance(posData.InMM, mcDefaultToleranceKind::Tolerance3d);
    std::unique_ptr<mcToolpath> dropped = ProjectToolpathOntoModel(
        flat.get(), model, tolerance, true, progress);
    if (!dropped) return nullptr;
    // The projected toolpath is a separate object from the flat one, which is destroyed on return,
    // so source vectors and parameters are stored on this one. The selection is cloned because the
    // caller keeps ownership of its own.
    dropped->SetSourceVectors(selection ? selection->Clone() : nullptr);
    uiFinishMachineFormModel::SaveToolpathParameters(record, filter, *dropped);
    return dropped;
}

}  // namespace

// Leaves tool null, and CreateToolpath returns null for as long as it is.
uiFinishMachineFormModel::uiFinishMachineFormModel() {
    record.PreserveArcs = false;
    record.ProfilePassType = PROFILE_NONE;
    // Validation comes before the read, so that posData is filled from job values that have been
    // checked.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    record.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::FinishMachine, record.ToolpathName);
}

// Defined here because the header only forward-declares mcTool, and destroying the unique_ptr
// needs the complete type.
uiFinishMachineFormModel::~uiFinishMachineFormModel() = default;

// Reports a depth of 0 whatever record.CutDepth holds. The model keeps ownership, so the pointer
// must not be used after tool is replaced.
const mcTool* uiFinishMachineFormModel::GetTool(double* cutDepth) const {
    if (cutDepth) *cutDepth = 0.0;
    return tool.get();
}

mcToolpath* uiFinishMachineFormModel::CreateToolpath(bool interactive, bool previews) {
    return CreateToolpath(interactive, record, posData, filter, tool.get(), nullptr, previews);
}

// A stored value that fails its check never reaches the record: CutDepth and Allowance fall back
// to fixed defaults, while RampDistance keeps what it had.
void uiFinishMachineFormModel::LoadLastUsedValues() {
    const bool inMM = IsAppInMM();
    const double cut = ProfileGetDouble(kSection, "CutDepth", kDefaultCutDepth);
    record.CutDepth = IsRecordLength(cut, inMM) ? cut : kDefaultCutDepth;
    const double allowance = ProfileGetDouble(kSection, "Allowance", 0.0);
    record.Allowance = IsRecordLength(allowance, inMM) ? allowance : 0.0;
    // Only 0 and 1 are valid directions, so a stored 7 becomes 1 and a stored -3 becomes 0.
    record.CutDirection = std::clamp(ProfileGetInt(kSection, "CutDirection", record.CutDirection), 0, 1);
    record.DoRasterClearance = ProfileGetBool(kSection, "DoRaster", record.DoRasterClearance);
    const double ramp = ProfileGetDouble(kSection, "RampDistance", record.RampDistance);
    if (IsRecordLength(ramp, inMM)) record.RampDistance = ramp;
    record.PreserveArcs = false;
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    posData.Validate();
    // When no default tool can be read, the present tool stays.
    if (std::unique_ptr<mcTool> read = ReadFormDefaultTool(kDefaultToolFile, 1, 1)) tool = std::move(read);
}

bool uiFinishMachineFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    return ReadTemplate(&toolpath, record, filter, tool);
}

// Works only from its arguments and the open document, so it can run without a form. Ownership of
// the toolpath passes to RegisterFormToolpath, and the caller gets a plain pointer.
mcToolpath* uiFinishMachineFormModel::CreateToolpath(bool interactive, const mcPocketParameterData& record,
                                                     const mcToolpathPosData& posData,
                                                     const vcGeometryFilter& filter, const mcTool* tool,
                                                     utProgressBar* progress, bool previews) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !tool || !UsableRecord(record, posData.InMM)) return nullptr;
    // Arcs never survive the drop onto the model: the pattern is made without them.
    mcPocketParameterData used = record;
    // Changed on a copy, which is also what FinishingPass stores in the toolpath, so the saved
    // parameters agree with the pattern that was cut.
    used.PreserveArcs = false;
    std::unique_ptr<veEntityGroup> selection;
    std::unique_ptr<vdContourGroup> boundary = ReliefFormBoundary(interactive, selection);
    if (!boundary) return nullptr;
    std::unique_ptr<vdContourGroup> preview;
    // The boundary is given away, but the selection is only lent and must live until the call
    // returns.
    std::unique_ptr<mcToolpath> toolpath = FinishingPass(std::move(boundary), selection.get(), *tool, used, posData,
                                                         filter, progress, previews ? &preview : nullptr);
    if (!toolpath) return nullptr;
    // Read now because the toolpath is moved away at the end, and the preview needs the id to be
    // tied to it.
    const utUuid madeId = toolpath->GetId();
    if (preview) {
        const bool inMM = posData.InMM;
        // The preview is as wide as the tool at the cut depth, but never wider than the tool
        // itself. With a radius of 3, a radius at depth of 2.5 gives a width of 5, and one of 4 is
        // capped to give 6.
        const double atDepth = tool->GetRadiusAtHeight(static_cast<float>(used.CutDepth), inMM);
        const double width = 2.0 * std::min(atDepth, static_cast<double>(tool->GetRadius(inMM)));
        doc->AddToolpathPreview(std::move(preview), madeId, vcCadToolpathPreview::kFixedWidth, width, inMM, true);
    }
    return RegisterFormToolpath(std::move(toolpath), record.Id);
}

// The record is taken by value, so saving cannot alter the caller's. EditingDialog holds the same
// constant the dialog is registered under below.
void uiFinishMachineFormModel::SaveToolpathParameters(mcPocketParameterData record, const vcGeometryFilter& filter,
                                                      mcToolpath& toolpath) {
    utParameterList& list = toolpath.GetParameters();
    record.SaveParameters(list);
    list.SetString("EditingDialog", kEditingDialog);
    list.SetString("ToolpathType", kToolpathType);
    filter.SaveToParameters(&list);
}

// All checks that can fail run on local copies, so a false result leaves the caller's record,
// filter and tool as they were.
bool uiFinishMachineFormModel::ReadTemplate(mcToolpath* toolpath, mcPocketParameterData& record,
                                            vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool) {
    if (!toolpath || !toolpath->GetTool()) return false;
    std::unique_ptr<mcTool> clone = CloneFormTool(toolpath->GetTool());
    if (!clone) return false;
    mcPocketParameterData read = record;
    utParameterList& list = toolpath->GetParameters();
    // A toolpath without pocket parameters is accepted and the caller's values are kept; one that
    // has them but cannot be loaded is refused.
    if (HasPocketParameters(list) && !read.Load(list)) return false;
    // Name and id are taken from the toolpath after the load, so they win over anything the stored
    // parameters held.
    read.ToolpathName = TrimmedText(toolpath->GetName());
    read.Id = toolpath->GetId();
    read.PreserveArcs = false;
    read.CutDirection = std::clamp<std::int32_t>(read.CutDirection, 0, 1);
    record = read;
    tool = std::move(clone);
    // Without stored settings the caller's filter is kept, and the vectors are then selected with
    // it.
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    SelectToolpathVectors(filter, toolpath);
    return true;
}

void RegisterFinishMachineEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiFinishMachineFormModel>(uiFinishMachineFormModel::kEditingDialog, std::move(edit));
}

namespace {
// Exists for its initialiser: the comma expression registers the dialog with an empty callback
// during static initialisation and then yields true.
const bool registeredAtLoad = (RegisterFinishMachineEditingDialog(nullptr), true);
}  // namespace

// The tests run from general to specific. Raster without a profile pass gives 439 for either
// direction; raster with a profile pass, an allowance of 0.5 and direction 1 gives 442, and the
// same with no allowance gives 440.
int FinishFormPicture(const mcPocketParameterData& r) {
    const bool conventional = r.CutDirection == 1;
    if (!r.DoRasterClearance) return conventional ? 291 : 292;
    if (r.ProfilePassType == PROFILE_NONE) return 439;
    if (r.RasterAllowance != 0.0) return conventional ? 442 : 443;
    return conventional ? 440 : 441;
}

// False in exactly the case where FinishFormPicture gives 439, the one picture that does not
// depend on direction.
bool FinishFormDirectionEnabled(const mcPocketParameterData& r) {
    return !r.DoRasterClearance || r.ProfilePassType != PROFILE_NONE;
}
