// The quick engrave dialog's model: the engraving record, the outline and fill
// calculations through the profile and pocket forms' static calculations, the
// stored form, last-used values and the default tool.
#include "uiQuickEngraveModel.h"

#include <algorithm>
#include <cmath>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "mcLeadInOutData.h"
#include "mcMaterialBlock.h"
#include "mcProfileParameterData.h"
#include "mcRampingData.h"
#include "mcRecordLimits.h"
#include "mcSequencingData.h"
#include "mcTabFormData.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathDepths.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiDefaultToolFile.h"
#include "uiFormModelSteps.h"
#include "uiPocketMachineFormModel.h"
#include "uiProfileMachineFormModel.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "utWorkingFlag.h"
#include "vcCadToolpathPreview.h"
#include "vdProgress.h"

namespace {

// A new dialog's nose-cone depth (job units).
constexpr double kNoseConeDepthMM = 0.5;
constexpr double kNoseConeDepthInch = 0.02;
// A diamond drag whose profile has no height at half its line width rides this
// far into the surface for the simulation.
constexpr double kDragDepthMM = 0.1;
constexpr double kDragDepthInch = 0.004;
// The tool profile's answer for "no height here".
constexpr float kUnsetHeight = 9999999.0f;
// The fill's preview is drawn without tool width (the engraving is its lines) and
// without its start marks.
constexpr std::int32_t kFillPreviewKind = vcCadToolpathPreview::kNoWidth;

// Pocket-record lengths the dialog stores as their absolute values.
void NormaliseRecord(mcPocketParameterData& r) {
    // Signs are dropped here, so a depth of -1.5 is kept as 1.5. RasterAngle is not touched,
    // because its sign is part of the direction.
    r.CutDepth = std::fabs(r.CutDepth);
    r.EngravingStepover = std::fabs(r.EngravingStepover);
    r.NoseConeDepth = std::fabs(r.NoseConeDepth);
    // Held to 1..100: a count of 0 becomes 1 and 250 becomes 100, the same limits the spin keeps.
    r.NumNoseConePasses = std::clamp<std::int32_t>(r.NumNoseConePasses, 1, uiQuickEngraveModel::kMaxNoseConePasses);
}

// Turns the pocket record into a profile on the vectors and runs the profile form's calculation.
// The lead, ramp and tab records go in as constructed. The bundle holds plain pointers, several of
// them to locals of this function, so it must not be kept beyond the call.
mcToolpath* CreateOutline(bool interactive, const mcPocketParameterData& record, const mcToolpathPosData& posData,
                          const vcGeometryFilter& filter, const mcTool& tool, bool previews) {
    mcLeadInOutData leads;
    mcRampingData ramps;
    mcTabFormData tabs;
    mcSequencingData sequencing;
    sequencing.SetDefaults(4);
    mcProfileParameterData profile;
    // The copy is named through the base class, so it takes over what the two kinds of record
    // share. The side is set after it, so the copy cannot overwrite it.
    profile.mcToolpathParameterData::CopyFrom(record);
    profile.SetProfileSide(PROFILE_ON);
    mcToolpathDepthData depths;
    depths.Depths.StartDepth = record.StartDepth;
    // The stepdown is asked for in job units, the same units as CutDepth, so that the passes are
    // worked out from like values.
    depths.CalculatePassDepths(record.CutDepth, tool.GetStepdown(IsAppInMM()));
    uiProfileRecords records;
    records.record = &profile;
    records.tabs = &tabs;
    records.ramp = &ramps;
    records.leads = &leads;
    records.sequencing = &sequencing;
    records.posData = &posData;
    records.filter = &filter;
    records.depths = &depths;
    return uiProfileMachineFormModel::CreateToolpath(interactive, records, record.Id, &tool, previews);
}

mcToolpath* CreateFill(bool interactive, const mcPocketParameterData& record, const mcToolpathPosData& posData,
                       const vcGeometryFilter& filter, const mcTool& tool, vdProgress* progress, bool previews) {
    std::unique_ptr<vdProgress> own;
    // The owner is declared outside the if, so a bar made here lives until the calculation has
    // returned. A bar given by the caller is used as it is and stays the caller's.
    if (!progress) progress = (own = std::make_unique<vdProgress>(rsGetString(116))).get();
    mcSequencingData sequencing;
    sequencing.SetDefaults(4);
    return uiPocketMachineFormModel::CreateToolpath(interactive, record, record.Id, utUuid{}, sequencing, posData,
                                                    filter, &tool, nullptr, progress, previews);
}

}  // namespace

// Sets the starting values over the record's own defaults. The tool stays null, so Calculate
// returns null until one is loaded or chosen.
uiQuickEngraveModel::uiQuickEngraveModel() {
    const bool inMM = IsAppInMM();
    record.CutDepth = 0.0;
    record.EngravingStepover = 0.0;
    record.DoRasterClearance = false;
    record.RasterAngle = 0.0;
    record.Do2ndRaster = false;
    record.UseNoseCone = false;
    record.NoseConeDepth = inMM ? kNoseConeDepthMM : kNoseConeDepthInch;
    record.NumNoseConePasses = 1;
    // Puts the pocket calculation in engraving mode; SimulationDepth also tests this flag before
    // it counts the nose-cone depth.
    record.DoEngraving = true;
    record.PreserveArcs = false;
    // The job's settings are validated before they are copied, so the model starts from the
    // checked values.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    record.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::QuickEngrave, record.ToolpathName);
}

uiQuickEngraveModel::~uiQuickEngraveModel() = default;

// The model keeps ownership: the pointer is good until the tool member is replaced, which loading
// last-used values or a toolpath can do. The depth argument may be null.
const mcTool* uiQuickEngraveModel::GetTool(double* cutDepth) const {
    if (cutDepth) *cutDepth = record.CutDepth;
    return tool.get();
}

// Each field's present value is passed as the fallback for its read, so the values set before this
// call matter when a key is absent.
void uiQuickEngraveModel::LoadLastUsedValues() {
    const bool inMM = IsAppInMM();
    // A stored length that fails the check for the job's units is ignored and the field keeps its
    // value; one that passes loses its sign.
    auto length = [&](const char* key, double& value) {
        const double v = ProfileGetDouble(kSection, key, value);
        if (IsRecordLength(v, inMM)) value = std::fabs(v);
    };
    length("Depth", record.CutDepth);
    length("FillStepover", record.EngravingStepover);
    record.DoRasterClearance = ProfileGetBool(kSection, "UseRasterFill", record.DoRasterClearance);
    const double angle = ProfileGetDouble(kSection, "RasterAngle", record.RasterAngle);
    // The angle has to be a usable number but is no length, so it is neither tested against the
    // length limits nor stripped of its sign.
    if (IsRecordNumber(angle)) record.RasterAngle = angle;
    record.Do2ndRaster = ProfileGetBool(kSection, "RasterCrossHatch", record.Do2ndRaster);
    doOutline = ProfileGetBool(kSection, "DoOutline", doOutline);
    record.UseNoseCone = ProfileGetBool(kSection, "UseNoseCone", record.UseNoseCone);
    length("NoseConeDepth", record.NoseConeDepth);
    record.NumNoseConePasses = ProfileGetInt(kSection, "NoseConeNumPasses", record.NumNoseConePasses);
    // The pass count above is read without a check of its own; this brings it into range before it
    // is used.
    NormaliseRecord(record);
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    posData.Validate();
    // When no tool can be read, the tool already held stays; it is not cleared.
    if (std::unique_ptr<mcTool> read = ReadFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, kDefaultToolCount))
        tool = std::move(read);
}

void uiQuickEngraveModel::SaveLastUsedValues() {
    ProfileWriteDouble(kSection, "Depth", record.CutDepth);
    ProfileWriteDouble(kSection, "FillStepover", record.EngravingStepover);
    ProfileWriteBool(kSection, "UseRasterFill", record.DoRasterClearance);
    ProfileWriteDouble(kSection, "RasterAngle", record.RasterAngle);
    ProfileWriteBool(kSection, "RasterCrossHatch", record.Do2ndRaster);
    ProfileWriteBool(kSection, "DoOutline", doOutline);
    ProfileWriteBool(kSection, "UseNoseCone", record.UseNoseCone);
    ProfileWriteDouble(kSection, "NoseConeDepth", record.NoseConeDepth);
    ProfileWriteInt(kSection, "NoseConeNumPasses", record.NumNoseConePasses);
    // The positions are saved under "Material" rather than in this dialog's section;
    // LoadLastUsedValues asks the job for them instead of reading the section.
    posData.SaveParameters("Material");
    // The array has one entry even without a tool, and that entry is then null. Its length matches
    // kDefaultToolCount, which the read passes.
    const mcTool* tools[] = {tool.get()};
    WriteDefaultToolFile(kDefaultToolFile, kDefaultToolVersion, tools);
}

bool uiQuickEngraveModel::LoadFromToolpath(mcToolpath& toolpath) {
    // The members go in by reference and ReadTemplate assigns them after its last check, so a
    // refusal leaves the form as it was. The positions are not read from the toolpath.
    return ReadTemplate(&toolpath, doOutline, record, filter, tool);
}

mcToolpath* uiQuickEngraveModel::CreateToolpath(bool interactive, bool previews) {
    return CreateToolpath(interactive, doOutline, record, posData, filter, tool.get(), nullptr, previews);
}

mcToolpath* uiQuickEngraveModel::Calculate(bool previews) {
    // A missing tool or a failed tool check returns before anything is changed: the record stays
    // bound to its toolpath and no values are saved.
    if (!tool || !tool->Data.Validate(true, false, false)) return nullptr;
    // Done before the save and the calculation, so that both see the same values.
    NormaliseRecord(record);
    utWorkingFlag working;
    // Saved before the calculation, so the entries are remembered even when it fails.
    SaveLastUsedValues();
    GetToolpathManager().RedrawToolpaths();
    mcToolpath* made = CreateToolpath(true, previews);
    if (!made) {
        // Unbound: the next Calculate adds a toolpath; the earlier one stays listed.
        record.Id = utUuid{};
        return nullptr;
    }
    record.Id = made->GetId();
    // With 2D previews the result can be judged in the plan view. Without them a simulation is
    // made if the open document has none, an existing one is kept, and the 3D view is shown.
    if (!previews) {
        if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen(); doc && !doc->HasSimulation())
            GetDocumentShell().SimulateToolpath(*doc);
        // Cancelled by hand, ahead of the end of the scope, so the working state is over before
        // the view changes.
        working.Cancel();
        ShowFormsIn3dView();
    }
    return made;
}

void uiQuickEngraveModel::StepNoseConePasses(int delta) {
    // Only the sign of the step counts, and it is reversed: from 5 passes, -3 gives 6 and +3 gives
    // 4. At 1 a positive step gives 0, which the clamp returns to 1.
    const int passes = record.NumNoseConePasses + (delta <= 0 ? 1 : -1);
    record.NumNoseConePasses = std::clamp(passes, 1, kMaxNoseConePasses);
}

// Shared by the dialog and by callers without one, so it takes all its input as arguments. The
// calculation of the chosen kind makes the toolpath first; this dialog's parameters, the
// simulation depth and the preview settings are then added to the result.
mcToolpath* uiQuickEngraveModel::CreateToolpath(bool interactive, bool doOutline, const mcPocketParameterData& record,
                                                const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                                const mcTool* tool, vdProgress* progress, bool previews) {
    if (!tool) return nullptr;
    mcToolpath* made = doOutline ? CreateOutline(interactive, record, posData, filter, *tool, previews)
                                 : CreateFill(interactive, record, posData, filter, *tool, progress, previews);
    if (!made) return nullptr;
    // Must follow the calculation: the profile or pocket form stores its own "EditingDialog", and
    // this replaces it, so that re-editing opens the quick engrave dialog.
    SaveToolpathParameters(doOutline, record, filter, *made);
    double depth = 0.0;
    // The depth is measured down from the surface and the stored value is a Z height, hence the
    // conversion through the material block. The key is not written when no depth is needed.
    if (SimulationDepth(*tool, record, depth))
        made->GetParameters().SetDouble("_SimulationMinZ", GetAppMaterialBlock().GetZBelowSurface(depth));
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doOutline && doc) {
        // An outline keeps the preview look its calculation gave it. For a fill there may be no
        // preview for this toolpath, so the lookup can give null.
        if (vcCadToolpathPreview* preview = doc->FindToolpathPreview(made->GetId())) {
            preview->SetKind(kFillPreviewKind);
            preview->SetShowStart(false);
        }
    }
    return made;
}

// The record is taken by value, so saving works on a copy and the caller's record is not changed.
// ReadTemplate reads back what is written here.
void uiQuickEngraveModel::SaveToolpathParameters(bool doOutline, mcPocketParameterData record,
                                                 const vcGeometryFilter& filter, mcToolpath& toolpath) {
    utParameterList& list = toolpath.GetParameters();
    record.SaveParameters(list);
    list.SetString("EditingDialog", kEditingDialog);
    list.SetBool("DoOutline", doOutline);
    filter.SaveToParameters(&list);
}

bool uiQuickEngraveModel::SimulationDepth(const mcTool& tool, const mcPocketParameterData& record, double& depth) {
    const bool inMM = IsAppInMM();
    // The diamond drag is tested first, so its depth wins even if nose-cone passes are switched
    // on.
    if (const auto* drag = dynamic_cast<const mcDiamondDragTool*>(&tool)) {
        const float height = drag->GetHeightAtRadius(static_cast<float>(drag->GetLineWidth(inMM) / 2), inMM);
        // A line width of 0.2 asks for the height at radius 0.1. The unset mark, an infinity or a
        // NaN there gives the fixed drag depth instead; the finite test is needed because a NaN
        // compares false with the mark.
        depth = height >= kUnsetHeight || !std::isfinite(height) ? (inMM ? kDragDepthMM : kDragDepthInch) : height;
        return true;
    }
    if (record.DoEngraving && record.UseNoseCone) {
        depth = record.NoseConeDepth;
        return true;
    }
    // The depth argument is left unassigned here, so callers must test the result before using it.
    return false;
}

// Fills the form from a toolpath, all or nothing: what can fail is read into locals, and the
// caller's arguments are assigned after the last check.
bool uiQuickEngraveModel::ReadTemplate(mcToolpath* toolpath, bool& doOutline, mcPocketParameterData& record,
                                       vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool) {
    if (!toolpath) return false;
    const std::string name = TrimmedText(toolpath->GetName());
    if (!toolpath->GetTool()) return false;
    std::unique_ptr<mcTool> clone = CloneFormTool(toolpath->GetTool());
    if (!clone) return false;
    utParameterList& list = toolpath->GetParameters();
    // Starts from the caller's record, so a toolpath without stored pocket values keeps the form's
    // settings and gives just its name and Id.
    mcPocketParameterData read = record;
    if (HasPocketParameters(list)) {
        if (!read.Load(list)) return false;
        NormaliseRecord(read);
    }
    // Set after Load, so the toolpath's present name and Id win over whatever the stored record
    // held, for instance after a rename or a copy.
    read.ToolpathName = name;
    read.Id = toolpath->GetId();
    // Nothing from here on returns false.
    record = read;
    tool = std::move(clone);
    doOutline = list.GetBool("DoOutline", doOutline);
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    // Comes after the filter has been loaded, because it is given that filter to work with.
    SelectToolpathVectors(filter, toolpath);
    return true;
}

void RegisterQuickEngraveEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiQuickEngraveModel>(uiQuickEngraveModel::kEditingDialog, std::move(edit));
}

namespace {
// Runs during static initialisation; the comma expression exists to give the constant a value. No
// edit function is passed, so recalculation can work without the dialog's window.
const bool registeredAtLoad = (RegisterQuickEngraveEditingDialog(nullptr), true);
}  // namespace

uiQuickEngraveView QuickEngraveRefresh(const uiQuickEngraveModel& model) {
    const mcPocketParameterData& rec = model.record;
    uiQuickEngraveView v;
    // The outline is tested first, so raster settings left over from a fill do not affect the
    // picture.
    if (model.doOutline) v.picture = 450;
    else if (rec.DoRasterClearance) v.picture = rec.Do2ndRaster ? 448 : 449;
    else v.picture = 452;
    v.fillEnabled = !model.doOutline;
    // Needs both a fill and the raster choice; switching to outline disables these controls
    // without clearing the stored flags.
    v.rasterEnabled = v.fillEnabled && rec.DoRasterClearance;
    v.noseConeEnabled = rec.UseNoseCone;
    const mcTool* tool = model.tool.get();
    v.toolName = tool ? tool->GetName() : rsGetString(258);
    // Name, edit and calculate share one condition, the presence of a tool, which agrees with
    // Calculate returning null without one.
    v.toolNameEnabled = v.editToolEnabled = v.calculateEnabled = tool != nullptr;
    v.unitsText = GetAppUnitsText();
    v.safeZText = FormSafeZText(model.posData);
    v.homeText = FormHomeText(model.posData);
    return v;
}
