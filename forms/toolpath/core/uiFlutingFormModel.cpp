// The fluting form's model: records, flutes from the selection, the toolpath and
// its preview, stored parameters and last-used values.
#include "uiFlutingFormModel.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "mcContourGroupToolpath.h"
#include "mcFlutingCalculation.h"
#include "mcRampingData.h"
#include "mcRecordLimits.h"
#include "apStartup.h"
#include "mcTool.h"
#include "mcToolpathOrderer.h"
#include "rsStringTable.h"
#include "uiFormModelSteps.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

// The depth question: OK and Cancel with Cancel the default.
constexpr unsigned kDepthQuestionStyle = 0x181;
// Flute previews are drawn as cuts whose width follows the tool (kind 1).
constexpr std::int32_t kFlutePreviewKind = 1;

// Common body of the three setters below. The check comes before the assignment, so a refused
// value leaves the field untouched. With `absolute`, an accepted -5 is stored as 5.
bool SetLength(double& field, double value, bool absolute) {
    if (!IsRecordLength(value, IsAppInMM())) return false;
    field = absolute ? std::fabs(value) : value;
    return true;
}

// False (cancelled) when the flutes would cut below the material and the user
// does not keep them.
bool DepthAccepted(const mcFlutingParameterData& params, bool interactive) {
    // A recalculation must not stop for a question, and with rotary wrap on the thickness is not
    // compared at all.
    if (!interactive || IsRotaryWrapEnabled()) return true;
    const double thickness = GetMaterialThickness();
    const double depth = params.CutDepth + params.StartDepth;
    // Start depth and cut depth add up: with 18 of material, a start of 5 and a cut of 15 reach 20
    // and bring the question, while a cut of 13 reaches exactly 18 and passes.
    if (thickness >= depth) return true;
    return ShowMessageBox(rsFormatString(127, thickness, depth), kDepthQuestionStyle) == utIDOK;
}

}  // namespace

// A new form has a nil toolpathId and no tool; BuildFlutingToolpath returns null until a tool is
// present.
uiFlutingFormModel::uiFlutingFormModel() {
    sequencing.SetDefaults(4);
    // The job's values are validated before they are copied into posData.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    params.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::Fluting, params.ToolpathName);
}

// Defined here because the header only forward-declares mcTool, and destroying the unique_ptr
// needs the complete type.
uiFlutingFormModel::~uiFlutingFormModel() = default;

// Must be called after UseSelectionOrder changes; setting the flag alone leaves the sequencing as
// it was.
void uiFlutingFormModel::RebuildSequencing() { RebuildSelectionSequencing(sequencing, params.UseSelectionOrder); }

bool uiFlutingFormModel::SetStartDepth(double value) { return SetLength(params.StartDepth, value, true); }
bool uiFlutingFormModel::SetCutDepth(double value) { return SetLength(params.CutDepth, value, true); }
// Unlike the two depths, the ramp length keeps its sign.
bool uiFlutingFormModel::SetRampLength(double value) { return SetLength(params.RampLength, value, false); }

// The pointer is null without a tool, but the depth is filled in either way. The model keeps
// ownership of the tool.
const mcTool* uiFlutingFormModel::GetTool(double* cutDepth) const {
    if (cutDepth) *cutDepth = params.CutDepth;
    return tool.get();
}

// The ratio matters only for a ramped flute measured by ratio, so otherwise a bad one is let
// through. When it does matter, 0.25 and 1 pass, while 0 and 1.5 show the message and return
// false.
bool uiFlutingFormModel::CheckValues() {
    if (params.FluteType == 0 || !params.UseRampRatio) return true;
    if (params.RampRatio > 0.0 && params.RampRatio <= 1.0) return true;
    ShowMessageBoxId(kRampRatioMessage);
    return false;
}

// Passes toolpathId as it stands and does not store the new toolpath's id, so repeated calls on a
// new form go on passing nil.
mcToolpath* uiFlutingFormModel::CreateToolpath(bool interactive, bool previews) {
    return CreateToolpath(interactive, params, toolpathId, sequencing, posData, filter, tool.get(), previews);
}

// Each stored value is checked before it is used. A bad cut depth becomes the default, while the
// other checked fields keep their present value.
void uiFlutingFormModel::LoadLastUsedValues() {
    const bool inMM = IsAppInMM();
    const double cut = ProfileGetDouble(kSection, "CutDepth", kDefaultCutDepth);
    params.CutDepth = IsRecordLength(cut, inMM) ? std::fabs(cut) : kDefaultCutDepth;
    const int fluteType = ProfileGetInt(kSection, "FluteType", params.FluteType);
    // Values out of range are ignored, not clamped: a stored 5 leaves the type as it was.
    if (fluteType >= 0 && fluteType <= 2) params.FluteType = fluteType;
    const int rampType = ProfileGetInt(kSection, "RampType", params.RampType);
    if (rampType == 0 || rampType == 1) params.RampType = rampType;
    params.UseRampRatio = ProfileGetBool(kSection, "UseRampRatio", params.UseRampRatio);
    const double ratio = ProfileGetDouble(kSection, "RampRatio", params.RampRatio);
    // Only checked for being a usable number here; the range above 0 and up to 1 is enforced later
    // by CheckValues.
    if (IsRecordNumber(ratio)) params.RampRatio = ratio;
    const double length = ProfileGetDouble(kSection, "RampLength", params.RampLength);
    if (IsRecordLength(length, inMM)) params.RampLength = length;
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    // The present tool is replaced only when a default tool could be read.
    if (std::unique_ptr<mcTool> read = ReadFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, kDefaultToolCount))
        tool = std::move(read);
}

// Writes the keys LoadLastUsedValues reads, so the two must be changed together. StartDepth is not
// among them and does not carry over to the next form.
void uiFlutingFormModel::SaveLastUsedValues() {
    ProfileWriteDouble(kSection, "CutDepth", params.CutDepth);
    ProfileWriteInt(kSection, "FluteType", params.FluteType);
    ProfileWriteInt(kSection, "RampType", params.RampType);
    ProfileWriteBool(kSection, "UseRampRatio", params.UseRampRatio);
    ProfileWriteDouble(kSection, "RampRatio", params.RampRatio);
    ProfileWriteDouble(kSection, "RampLength", params.RampLength);
    posData.SaveParameters("Material");
    // Written with the same version constant the load asks for.
    WriteFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, tool.get());
}

// Also fills toolpathId, which is what makes a later CreateToolpath refer to this toolpath instead
// of a new one.
bool uiFlutingFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    return ReadTemplate(&toolpath, params, toolpathId, sequencing, filter, tool);
}

mcToolpath* uiFlutingFormModel::CreateToolpath(bool interactive, const mcFlutingParameterData& params,
                                               const utUuid& toolpathId, const mcSequencingData& sequencing,
                                               const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                               const mcTool* tool, bool previews) {
    uiFormSelection selected;
    // Open vectors are flutes too; duplicates would cut the same flute twice.
    if (!GatherFormSelection(interactive, false, selected)) return nullptr;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // A null group tells the build that no preview is wanted.
    std::unique_ptr<vdContourGroup> preview = previews ? std::make_unique<vdContourGroup>() : nullptr;
    // Tells a user's Cancel apart from a real failure, since both come back as a null toolpath.
    bool cancelled = false;
    std::unique_ptr<mcToolpath> built = BuildFlutingToolpath(selected.contours.get(), selected.entities.get(), params, sequencing, posData,
                                                             filter, tool, preview.get(), interactive, &cancelled);
    // Projection replaces the toolpath and may leave it null, in which case it is handled like a
    // failed build.
    if (built && params.ProjectToolpath) built = ProjectOntoDocumentModel(std::move(built));
    // May be reached with a null toolpath, so that failures in building, projecting and
    // registering are all caught by the single test on `made`.
    mcToolpath* made = RegisterFormToolpath(std::move(built), toolpathId);
    if (!made) {
        // A Cancel was the user's own choice and is not reported as an error.
        if (!cancelled) ReportCalculateFailure(interactive);
        return nullptr;
    }
    if (preview && !preview->IsEmpty()) {
        // Has to come before the preview group is moved into the document.
        RefinePreviewContours(preview.get(), tool);
        doc->AddToolpathPreview(std::move(preview), made->GetId(), kFlutePreviewKind, 0.0, IsAppInMM(), true);
    } else {
        doc->Refresh2DView(true);
    }
    return made;
}

// Turns each source vector into a flute, puts the flutes in machining order and wraps them in one
// toolpath that carries its own parameters. The contours, selection and preview stay the caller's;
// the result is not yet registered.
std::unique_ptr<mcToolpath> uiFlutingFormModel::BuildFlutingToolpath(
    vdContourGroup* contours, const veEntityGroup* selection, const mcFlutingParameterData& params,
    const mcSequencingData& sequencing, const mcToolpathPosData& posData, const vcGeometryFilter& filter,
    const mcTool* tool, vdContourGroup* preview, bool interactive, bool* cancelled) {
    // Reset at once, so that every null return other than the Cancel below leaves it false.
    if (cancelled) *cancelled = false;
    if (!contours || contours->IsEmpty() || !tool) return nullptr;
    // Asked before any geometry is made, so a Cancel leaves the preview group untouched.
    if (!DepthAccepted(params, interactive)) {
        if (cancelled) *cancelled = true;
        return nullptr;
    }
    const bool inMM = IsAppInMM();
    const double tol = GetUnitsTolerance();
    // The stepdown only Calculate validates: recalculation may bring any value.
    const int passes = FlutePassCount(params.CutDepth, tool->GetStepdown(inMM));
    if (passes < 1) return nullptr;
    // The ramp shape does not depend on the vector, so one profile is made and shared by all
    // flutes.
    const std::unique_ptr<vdContour> profile = MakeRampProfile(params, tol);
    if (!profile) return nullptr;

    auto flutes = std::make_unique<vdContourGroup>();
    // GetNext returns the current contour and moves `pos` on, so the body must not advance it
    // again.
    for (vdContourGroup::Position pos = contours->GetHeadPosition(); pos;) {
        const vdContour* vector = vdContourGroup::GetNext(pos);
        // A vector that gives no flute is skipped and the others still go on; only a result with
        // no flutes at all fails.
        if (std::unique_ptr<vdContour> flute = MakeFluteContour(vector, params, passes, *profile, preview, tol))
            flutes->AddTail(std::move(flute));
    }
    if (flutes->IsEmpty()) return nullptr;
    const gePoint3 home{posData.HomeX, posData.HomeY, posData.HomeZ};
    // Done once the group is complete, because the order concerns all the flutes together; the
    // job's home position is handed in with the sequencing.
    OrderContoursForMachining(*flutes, sequencing, home);

    mcToolpathDepths depths;
    // The sign is dropped again because parameters can arrive here without passing through
    // SetStartDepth.
    depths.StartDepth = std::fabs(params.StartDepth);
    // A single depth of 0, because the cut depth and the pass count have already gone into the
    // flute contours. Listing the passes here as well would apply the depth twice.
    depths.Depths = {0.0};
    // Left at its defaults, since the ramp comes from the profile built into each flute.
    const mcRampingData ramp;
    // Cloned in the tool's own units; the toolpath takes ownership of the copy and the caller's
    // tool is not touched.
    std::unique_ptr<mcTool> toolCopy = tool->Clone(tool->Data.InMM);
    if (!toolCopy) return nullptr;
    auto toolpath = std::make_unique<mcContourGroupToolpath>(params.ToolpathName, std::move(toolCopy), depths, false,
                                                             true, posData, ramp, flutes.get(),
                                                             selection ? selection->Clone() : nullptr);
    if (toolpath->IsEmpty()) return nullptr;
    // SaveToolpathParameters takes a reference it may change, so it gets a copy of the const
    // record.
    mcFlutingParameterData stored = params;
    SaveToolpathParameters(kToolpathType, *toolpath, stored, sequencing, filter);
    return toolpath;
}

// The caller chooses the toolpath type, but the editing dialog is fixed, so any kind saved through
// here names the fluting form.
void uiFlutingFormModel::SaveToolpathParameters(const char* kind, mcToolpath& toolpath,
                                                mcFlutingParameterData& params, const mcSequencingData& sequencing,
                                                const vcGeometryFilter& filter) {
    SaveFormToolpathParameters(toolpath, params, sequencing, filter, kEditingDialog, kind);
}

bool uiFlutingFormModel::ReadToolpathParameters(mcToolpath& toolpath, mcFlutingParameterData& params,
                                                mcSequencingData& sequencing, vcGeometryFilter& filter) {
    return ReadFormToolpathParameters(toolpath, params, sequencing, filter, &HasFlutingParameters);
}

// The shared reader is given the name, id, tool and filter directly, and calls back into
// ReadToolpathParameters for the fluting values. The lambda captures by reference, so those values
// land in the caller's objects.
bool uiFlutingFormModel::ReadTemplate(mcToolpath* toolpath, mcFlutingParameterData& params, utUuid& toolpathId,
                                      mcSequencingData& sequencing, vcGeometryFilter& filter,
                                      std::unique_ptr<mcTool>& tool) {
    return ReadFormTemplate(toolpath, params.ToolpathName, toolpathId, tool, filter, [&](mcToolpath& t) {
        return ReadToolpathParameters(t, params, sequencing, filter);
    });
}

// Computes the whole view from the model and changes nothing in it, so it can be called after any
// edit.
uiFlutingFormView FlutingFormRefresh(const uiFlutingFormModel& model) {
    const bool inMM = IsAppInMM();
    uiFlutingFormView v;
    const mcTool* tool = model.tool.get();
    v.toolName = tool ? tool->GetName() : rsGetString(258);
    v.toolNameEnabled = v.editToolEnabled = v.calculateEnabled = tool != nullptr;
    // At most one of the two ramp inputs is enabled: type 1 with UseRampRatio enables the ratio,
    // type 1 without it the length, and type 0 neither.
    const bool ramped = model.params.FluteType == 1 || model.params.FluteType == 2;
    v.rampModeEnabled = ramped;
    v.rampLengthEnabled = ramped && !model.params.UseRampRatio;
    v.rampRatioEnabled = ramped && model.params.UseRampRatio;
    v.unitsText = rsGetString(inMM ? 125 : 126);
    v.safeZText = FormSafeZText(model.posData);
    v.homeText = FormHomeText(model.posData);
    return v;
}

// The direction is reversed: from 25, a delta of -1 gives 26 and a delta of 1 gives 24. The size
// of delta is ignored. At 100 a delta of 0 would give 101, so the value stays and false is
// returned.
bool StepRampRatioPercent(int& percent, int delta) {
    const int next = delta <= 0 ? percent + 1 : percent - 1;
    if (next < 1 || next > 100) return false;
    percent = next;
    return true;
}

void RegisterFlutingFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiFlutingFormModel>(uiFlutingFormModel::kEditingDialog, std::move(edit));
}

namespace {
// Its initialiser registers the editing dialog with an empty callback during static
// initialisation; the value itself is only a carrier for that call.
const bool registeredAtLoad = (RegisterFlutingFormEditingDialog(nullptr), true);
}  // namespace
