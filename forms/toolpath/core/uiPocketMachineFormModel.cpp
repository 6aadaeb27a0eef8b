// The pocket form's model: records, the boundary's preparation (inlay or
// allowance), the single- and two-tool calculations and their registration,
// stored parameters, last-used values and default tools.
#include "uiPocketMachineFormModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "CorvaneCadDoc.h"
#include "apStartup.h"
#include "arArchive.h"
#include "mcCompositeToolpath.h"
#include "mcContourGroupToolpath.h"
#include "mcInlayBoundary.h"
#include "mcMaterialBlock.h"
#include "mcPocketCalculation.h"
#include "mcRampingData.h"
#include "mcRecordLimits.h"
#include "mcTapercutCalculation.h"
#include "mcTool.h"
#include "mcToolpathManager.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "uiDefaultToolFile.h"
#include "uiFormModelSteps.h"
#include "uiTapercutFormModel.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourTree.h"
#include "vdOffset.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"
#include "veEntityGroup.h"

namespace {

// The product's information box (102, 276, 690, 696, 723).
constexpr unsigned kInfoBox = 0x80;
// The depth question: OK and Cancel with Cancel the default.
constexpr unsigned kDepthQuestionStyle = 0x181;
// A pocket this little deeper than the material (job units) is rounding of the
// stored moves, not a question worth asking.
constexpr double kDepthSlack = 0.00099;
// The sequencing kind that asks for the groups in the order given.
constexpr std::int32_t kSequenceGivenOrder = 10;

// Whether the user lets a pocket deeper than the material stand (127). Only
// interactive calls ask; a diamond-drag tool rides the surface and never does.
bool DepthAccepted(bool interactive, mcToolpath* toolpath, mcToolpath* other,
                   const mcPocketParameterData& record, const mcTool& tool) {
    // Any one of the three conditions accepts the depth at once, so with rotary wrap on the
    // question is not asked either, whatever the tool.
    if (!interactive || IsRotaryWrapEnabled() || tool.GetType() == mcToolType::DIAMOND_DRAG) return true;
    geBox3 box = toolpath->GetBoundingBox();
    // With two toolpaths the boxes are merged, so the lower MinZ of the pair is measured and the
    // user is asked once at most. A box that stays invalid gives no depth to compare, and the
    // toolpath is accepted.
    if (other) box.Merge(other->GetBoundingBox());
    if (box.IsInvalid()) return true;
    double depth = GetAppMaterialBlock().GetDepthBelowSurface(box.MinZ);
    if (record.DoEngraving && record.UseNoseCone) depth = record.NoseConeDepth + record.StartDepth;
    const double thickness = GetMaterialThickness();
    // With a thickness of 18, a depth of 18.0005 exceeds it by 0.0005 and passes without a
    // question, while 18.002 exceeds it by 0.002 and asks.
    if (!(depth - thickness > kDepthSlack)) return true;
    // Every answer but OK refuses the toolpath. Both calculations ask before they register
    // anything, so a refusal leaves an edited toolpath in place.
    return ShowMessageBox(rsFormatString(127, thickness, depth), kDepthQuestionStyle) == utIDOK;
}

// Inlay mode: the boundary without features narrower than the tool at the
// cut depth, grown by |Allowance|. Null (690 shown) when nothing is left.
std::unique_ptr<vdContourGroup> InlayBoundary(bool interactive, vdContourGroup& contours,
                                              const mcPocketParameterData& record, const mcTool& tool, bool inMM,
                                              vdProgress* progress) {
    const double depth = std::fabs(record.CutDepth);
    // The smaller of the two radii counts, so a tapered tool is taken at its width at the cut
    // depth but no wider than its nominal radius. Radii of 2 at the depth and 6 nominal give 2; if
    // the height lookup gave 10, the result would be 6.
    const double r = std::min(static_cast<double>(tool.GetRadiusAtHeight(static_cast<float>(depth), inMM)),
                              static_cast<double>(tool.GetRadius(inMM)));
    bool warned = false;
    std::unique_ptr<vdContourGroup> boundary =
        PrepareInlayBoundary(&contours, r, std::fabs(record.Allowance), &warned, progress, inMM);
    // A missing group and an empty one are treated alike, so the caller only has to test for null.
    if (!boundary || boundary->IsEmpty()) {
        if (interactive) ShowMessageBoxId(690, kInfoBox);
        return nullptr;
    }
    // This warning is shown only when a boundary is left, so the user sees either 690 or 723 for
    // one calculation, not both.
    if (warned && interactive) ShowMessageBoxId(723, kInfoBox);
    return boundary;
}

// Normal mode with an allowance: the boundary moved in by it (out for a
// negative one). Null (696 shown) when nothing is left.
std::unique_ptr<vdContourGroup> AllowanceBoundary(bool interactive, vdContourGroup& contours, double allowance,
                                                  vdProgress* progress) {
    contours.NumberContours();
    // The sign is turned round for the offset: an allowance of 0.5 is passed as -0.5 and shrinks
    // the boundary, and -0.5 is passed as 0.5 and grows it.
    std::unique_ptr<vdContourGroup> moved =
        OffsetEx(contours, -allowance, 0.0, 1, true, false, nullptr, false, false, nullptr, progress);
    if (!moved || moved->IsEmpty()) {
        if (interactive) ShowMessageBoxId(696, kInfoBox);
        return nullptr;
    }
    // The offset makes a new group that replaces the one CreateToolpath flattened, so it is sorted
    // and set to Z 0 again here.
    moved->SortContours();
    moved->SetZHeight(0.0);
    return moved;
}

// Values a stored or typed record must have before they shape a toolpath.
bool UsableRecord(const mcPocketParameterData& r, bool inMM) {
    // The lengths are judged by the limits of the unit given, so inMM must match the unit the
    // record is in. Tolerance has to be above zero as well, because it goes on to the contour tree
    // of either calculation.
    return IsRecordLength(r.StartDepth, inMM) && IsRecordLength(r.CutDepth, inMM) &&
           IsRecordLength(r.Allowance, inMM) && IsRecordLength(r.Tolerance, inMM) && r.Tolerance > 0.0 &&
           IsRecordNumber(r.RasterAngle) && IsRecordLength(r.RasterAllowance, inMM) &&
           IsRecordLength(r.RampDistance, inMM) && IsRecordLength(r.NoseConeDepth, inMM);
}

// Registers a single-tool pocket: appended when new; otherwise it takes the
// edited UUID, replaces the edited toolpath and the rest of its group, and the
// preview made under its own UUID is re-keyed.
mcToolpath* RegisterPocket(std::unique_ptr<mcToolpath> toolpath, const utUuid& toolpathId) {
    mcToolpathManager& manager = GetToolpathManager();
    // The plain pointer is taken before the move, because the unique_ptr is empty afterwards and
    // the toolpath still has to be returned.
    mcToolpath* made = toolpath.get();
    if (IsNilUuid(toolpathId)) return manager.AppendToolpath(std::move(toolpath)) ? made : nullptr;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // The preview has to be looked up before SetId, while the toolpath still carries the id its
    // preview was filed under. After the change a preview under the earlier id would not be found.
    vcCadToolpathPreview* preview = doc ? doc->FindToolpathPreview(made->GetId()) : nullptr;
    made->SetId(toolpathId);
    if (!manager.AddToolpath(std::move(toolpath), true)) return nullptr;
    if (preview) preview->SetToolpathId(toolpathId);
    return made;
}

// Reads the flat keys of pocket toolpaths older than the record's own keys.
bool ReadFlatKeys(utParameterList& list, mcPocketParameterData& record) {
    const bool jobInMM = IsAppInMM();
    // The current record supplies the value for a missing key. The four lengths go through a local
    // array so that the record is written only after all of them have passed the check below.
    double v[4] = {list.GetDouble("StartDepth", record.StartDepth), list.GetDouble("CutDepth", record.CutDepth),
                   list.GetDouble("Allowance", record.Allowance), list.GetDouble("Tolerance", record.Tolerance)};
    // Scaling comes before the range check, because IsRecordLength applies the limits of the job's
    // unit and not those of the stored one.
    const double factor = StoredLengthFactor(list);
    for (double& x : v) x *= factor;
    for (double x : v)
        if (!IsRecordLength(x, jobInMM)) return false;
    record.StartDepth = v[0];
    record.CutDepth = v[1];
    record.Allowance = v[2];
    record.Tolerance = v[3];
    // A direction outside the two known values is pulled to the nearer one, so a stored 7 becomes
    // 1 and -1 becomes 0, and the load goes on.
    record.CutDirection = std::clamp(list.GetInt("CutDirection", record.CutDirection), 0, 1);
    return true;
}

}  // namespace

// ---- the model ---------------------------------------------------------------------------

uiPocketMachineFormModel::uiPocketMachineFormModel(std::int32_t mode) {
    // A mode other than POCKET_INLAY falls back to the normal pocket, so the rest of the code has
    // just two modes to handle.
    record.PocketMode = mode == POCKET_INLAY ? POCKET_INLAY : POCKET_NORMAL;
    sequencing.SetDefaults(4);
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    // The name is made after PocketMode is set, because the mode decides which of the two name
    // patterns is used.
    record.ToolpathName = MakeDefaultToolpathName(InlayMode() ? kInlayNamePattern : kNamePattern,
                                                  uiFormKind::Pocket, record.ToolpathName);
}

// Defined here, where mcTool is a complete type, since destroying the unique_ptr members has to
// delete their tools.
uiPocketMachineFormModel::~uiPocketMachineFormModel() = default;

// An id is made only once and then kept, so later calculations stay in the same group.
// ReadTemplate relies on the shared id to find the pocket and its clearance toolpath together.
void uiPocketMachineFormModel::EnsureGroupId() {
    if (IsNilUuid(groupId)) CreateUuid(groupId);
}

void uiPocketMachineFormModel::RebuildSequencing() { RebuildSelectionSequencing(sequencing, record.UseSelectionOrder); }

void uiPocketMachineFormModel::SetCutDirection(int direction) { record.CutDirection = std::clamp(direction, 0, 1); }

// Settles the values that depend on the tools and returns the tool to pass on as clearance tool,
// or null for a single-tool pocket. It writes to the model's record, so it has to run before that
// record is calculated and saved with the toolpath.
const mcTool* uiPocketMachineFormModel::PrepareCalculate() {
    const mcTool* handed = record.UseAreaClearTool ? clearanceTool.get() : nullptr;
    // The allowance follows the tool that does the clearing: the clearance tool when one is handed
    // on, otherwise the pocket tool. With neither, RasterAllowance keeps its value.
    const mcTool* clearing = handed ? handed : pocketTool.get();
    if (clearing) record.RasterAllowance = kRasterAllowanceShare * clearing->GetStepover(posData.InMM);
    if (pocketTool && handed) record.PreserveArcs = false;
    return handed;
}

// The model keeps ownership of the tool, so the pointer holds only until pocketTool is replaced or
// reset. It is null when no tool is chosen; cutDepth may be null when the caller does not need the
// depth.
const mcTool* uiPocketMachineFormModel::GetTool(double* cutDepth) const {
    if (cutDepth) *cutDepth = record.CutDepth;
    return pocketTool.get();
}

bool uiPocketMachineFormModel::CheckValues() {
    return CheckClearanceTool(pocketTool.get(), clearanceTool.get(), record.UseAreaClearTool);
}

mcToolpath* uiPocketMachineFormModel::CreateToolpath(bool interactive, bool previews) {
    EnsureGroupId();
    // Only an interactive call adjusts the record through PrepareCalculate. A silent recalculation
    // uses RasterAllowance and PreserveArcs just as they are in the record.
    const mcTool* handed = interactive ? PrepareCalculate() : (record.UseAreaClearTool ? clearanceTool.get() : nullptr);
    std::unique_ptr<vdProgress> progress;
    if (interactive) progress = std::make_unique<vdProgress>(rsGetString(116));
    // Without a user there is no progress object, and the null passed here means that a cancel
    // cannot be seen further down.
    return CreateToolpath(interactive, record, toolpathId, groupId, sequencing, posData, filter, pocketTool.get(),
                          handed, progress.get(), previews);
}

void uiPocketMachineFormModel::LoadLastUsedValues(bool readTools) {
    const bool inMM = IsAppInMM();
    const double cut = ProfileGetDouble(kSection, "CutDepth", kDefaultCutDepth);
    // A stored depth outside the limits is replaced by the default. The allowance and ramp
    // distance below instead keep the value the record already has.
    record.CutDepth = IsRecordLength(cut, inMM) ? cut : kDefaultCutDepth;
    record.UseAreaClearTool = ProfileGetBool(kSection, "UseAreaClearTool", false);
    LoadClearingRows(kSection, record);
    const double allowance = ProfileGetDouble(kSection, "RasterAllowance", record.RasterAllowance);
    if (IsRecordLength(allowance, inMM)) record.RasterAllowance = allowance;
    const double ramp = ProfileGetDouble(kSection, "RampDistance", record.RampDistance);
    if (IsRecordLength(ramp, inMM)) record.RampDistance = ramp;
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    posData.Validate();
    // LoadFromToolpath stops here, because its tools come from the toolpath and not from the
    // default tool file.
    if (!readTools) return;
    ReadTwoToolDefaultFile(kDefaultToolFile, &ParsePocketDefaultTools, pocketTool, clearanceTool);
}

void uiPocketMachineFormModel::SaveLastUsedValues() {
    ProfileWriteDouble(kSection, "CutDepth", record.CutDepth);
    ProfileWriteBool(kSection, "UseAreaClearTool", record.UseAreaClearTool);
    SaveClearingRows(kSection, record);
    ProfileWriteDouble(kSection, "RasterAllowance", record.RasterAllowance);
    ProfileWriteDouble(kSection, "RampDistance", record.RampDistance);
    // Written for other readers; a new form starts with no allowance.
    ProfileWriteDouble(kSection, "PocketAllowance", record.Allowance);
    posData.SaveParameters("Material");
    // The order matters: ParsePocketDefaultTools takes the first tool in the file as the pocket
    // tool and the second as the clearance tool.
    const mcTool* tools[] = {pocketTool.get(), clearanceTool.get()};
    WriteDefaultToolFile(kDefaultToolFile, kDefaultToolVersion, tools);
}

bool uiPocketMachineFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    // The last-used values go in first as a base, and the toolpath's own values are then laid over
    // them. A setting the toolpath does not store therefore shows what was last used.
    LoadLastUsedValues(false);
    return ReadTemplate(&toolpath, record, toolpathId, groupId, sequencing, filter, pocketTool, clearanceTool);
}

// ---- the calculation ---------------------------------------------------------------------

mcToolpath* uiPocketMachineFormModel::CreateToolpath(bool interactive, const mcPocketParameterData& record,
                                                     const utUuid& toolpathId, const utUuid& groupId,
                                                     const mcSequencingData& sequencing,
                                                     const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                                     const mcTool* pocketTool, const mcTool* clearanceTool,
                                                     vdProgress* progress, bool previews) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // Without a tool or an open document the result is null with no message, even for an
    // interactive call.
    if (!pocketTool || !doc) return nullptr;
    // Owned here and freed on every way out; the calculations only borrow them.
    const auto selection = std::make_unique<veEntityGroup>(doc->GetSelection(), true);
    if (selection->GetCount() == 0) {
        if (interactive) ShowMessageBoxId(102, kInfoBox);
        return nullptr;
    }
    // The record is checked before any geometry is built, since typed and stored values both
    // arrive here and the depths, tolerance and allowance shape everything that follows.
    if (!UsableRecord(record, posData.InMM)) {
        ReportCalculateFailure(interactive);
        return nullptr;
    }
    // GetSelectedContourGroup may change this flag. It travels on as selectionFlag, and the
    // single-tool calculation marks its toolpath with calc flag 1 when it is true.
    bool exact = true;
    std::unique_ptr<vdContourGroup> contours =
        doc->GetSelectedContourGroup(selection.get(), &exact, interactive, true, true);
    if (!contours) return nullptr;
    contours->SetZHeight(0.0);

    if (record.PocketMode == POCKET_INLAY) {
        // The old group is read through the reference during the call and freed only when the
        // result is assigned, so replacing the pointer by its own product is in order. Inlay mode
        // uses up the allowance here, which is why the branch below is for normal pockets only.
        contours = InlayBoundary(interactive, *contours, record, *pocketTool, posData.InMM, progress);
        if (!contours) return nullptr;
    } else if (record.Allowance != 0.0) {  // exact: no allowance asked for
        contours = AllowanceBoundary(interactive, *contours, record.Allowance, progress);
        if (!contours) return nullptr;
    }

    // The clearance tool pointer alone decides between the two calculations; UseAreaClearTool is
    // not looked at here. The caller must pass null when one tool is to do all the work.
    mcToolpath* made =
        clearanceTool
            ? CalculateTwoToolPocket(interactive, contours.get(), selection.get(), exact, pocketTool, clearanceTool,
                                     record, toolpathId, groupId, sequencing, posData, filter, progress, previews)
            : CalculateSingleToolPocket(interactive, contours.get(), selection.get(), exact, pocketTool, record,
                                        toolpathId, groupId, sequencing, posData, filter, progress, previews);
    if (made) return made;
    // The edited toolpath (or pair) stays: the user's earlier result is worth more
    // than an empty list entry.
    ReportCalculateFailure(interactive);
    return nullptr;
}

mcToolpath* CalculateSingleToolPocket(bool interactive, vdContourGroup* contours, const veEntityGroup* selection,
                                      bool selectionFlag, const mcTool* tool, const mcPocketParameterData& record,
                                      const utUuid& toolpathId, const utUuid& groupId,
                                      const mcSequencingData& sequencing, const mcToolpathPosData& posData,
                                      const vcGeometryFilter& filter, vdProgress* progress, bool previews) {
    // An empty boundary ends here with null, and CreateToolpath does the reporting. All the
    // failures up to the registration at the end return null in the same way and leave the
    // toolpath list as it was.
    if (!contours || contours->IsEmpty() || !tool) return nullptr;
    contours->NumberContours();
    mcRampingData ramp;
    // Both the switch and a positive distance are needed. With ramping on and a distance of 0 the
    // default ramping data is passed on.
    if (record.DoRamping && record.RampDistance > 0.0) {
        ramp.DoRamping = true;
        ramp.RampType = RAMP_ZIG_ZAG;
        ramp.RampConstraint = CONSTRAIN_DISTANCE;
        ramp.RampDistance = record.RampDistance;
    }
    vdContourTree tree(contours, false, true, true, record.Tolerance, nullptr);
    if (tree.BuildFailed()) return nullptr;
    std::unique_ptr<vdContourGroupList> list = tree.BuildGroupList();
    if (!list) return nullptr;
    // This sequencing kind has two effects: the groups are sorted here, and further down each
    // group gets its own diagram even if there is only one outer contour.
    const bool givenOrder = sequencing.HasSequenceType(kSequenceGivenOrder);
    if (givenOrder) list->Sort();

    // The composite owns this copy, while the calculation below goes on reading the caller's tool.
    // The selection is cloned for the same reason, because CreateToolpath frees its own when it
    // returns.
    std::unique_ptr<mcTool> clone = CloneFormTool(tool);
    if (!clone) return nullptr;
    auto composite = std::make_unique<mcCompositeToolpath>(record.ToolpathName, std::move(clone), posData,
                                                           selection ? selection->Clone() : nullptr);
    std::unique_ptr<vdContourGroup> preview;
    const bool inMM = posData.InMM;
    // One diagram's passes as a child; false after a failed diagram or a cancel.
    auto pocketOne = [&](vdContourGroup* group) {
        vdVoronoiDiagram diagram;
        diagram.ComputeVoronoiDiagramForContours(group, inMM, record.PreserveArcs, false, nullptr);
        if (diagram.failed) return false;
        std::unique_ptr<mcContourGroupToolpath> child = CalculatePocketToolpath(
            &diagram, tool, nullptr, record, ramp, sequencing, posData, previews ? &preview : nullptr, nullptr);
        // A child the composite does not accept counts as a failure and ends the whole
        // calculation.
        if (child) return composite->AddToolpath(std::unique_ptr<mcToolpath>(std::move(child)));
        // No child without a cancel means that this group gave no passes, which is not an error,
        // so the other groups still get their turn. A cancel looks the same from the result alone
        // and has to be asked for.
        return !(progress && progress->IsCancelled());
    };
    // Three separate circles have three outer contours, so each is calculated on its own and the
    // order is optimised afterwards. A single outer contour goes through one diagram with the
    // whole boundary, and there is nothing to order unless the given order was asked for.
    if (tree.CountOuterContours() > 1 || givenOrder) {
        for (int i = 0; i < list->Count(); ++i)
            if (!pocketOne(list->GetAt(i))) return nullptr;
        composite->OptimiseOrder(sequencing, false, false);
    } else if (!pocketOne(contours)) {
        return nullptr;
    }
    // Groups without passes were let through one by one, so this catches the case where none of
    // them produced anything.
    if (composite->HasNoChildren()) return nullptr;
    if (selectionFlag) composite->SetCalcFlag(1);
    if (!DepthAccepted(interactive, composite.get(), nullptr, record, *tool)) return nullptr;

    // An edited toolpath takes its old id before projection and preview, so what is derived from
    // the composite starts from that id.
    if (!IsNilUuid(toolpathId)) composite->SetId(toolpathId);
    uiPocketMachineFormModel::SaveToolpathParameters(uiPocketMachineFormModel::kPocketType, record, sequencing,
                                                     filter, *composite);
    composite->SetGroupId(groupId);
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    std::unique_ptr<mcToolpath> toolpath = std::move(composite);
    // Projection may hand back a different object, so the preview below reads the id from the
    // toolpath that is really registered. The parameters are saved before this step, on the
    // composite.
    if (record.ProjectToolpath) toolpath = ProjectOntoDocumentModel(std::move(toolpath));
    if (preview && doc) {
        const double atDepth = tool->GetRadiusAtHeight(static_cast<float>(record.CutDepth), inMM);
        // The preview is as wide as the cut at full depth: a radius of 2 at the depth and 3
        // nominal give a width of 4. The smaller radius is used as in InlayBoundary.
        const double width = 2.0 * std::min(atDepth, static_cast<double>(tool->GetRadius(inMM)));
        doc->AddToolpathPreview(std::move(preview), toolpath->GetId(), vcCadToolpathPreview::kFixedWidth, width,
                                inMM, true);
    }
    return RegisterPocket(std::move(toolpath), toolpathId);
}

mcToolpath* CalculateTwoToolPocket(bool interactive, vdContourGroup* contours, const veEntityGroup* selection,
                                   bool selectionFlag, const mcTool* tool, const mcTool* clearanceTool,
                                   const mcPocketParameterData& record, const utUuid& toolpathId,
                                   const utUuid& groupId, const mcSequencingData& sequencing,
                                   const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                   vdProgress* progress, bool previews) {
    if (!tool || !clearanceTool || !contours) return nullptr;
    // The two-tool pocket is worked out by the tapercut calculation in pocket mode. The pocket's
    // settings are copied to a tapercut record with a flat bottom at the cut depth, the pocket
    // tool does the carving and the clearance tool the area clearing.
    mcTapercutParameterData tc;
    tc.ToolpathName = record.ToolpathName;
    tc.DoFlatBottom = true;
    tc.FlatDepth = record.CutDepth;
    tc.UseAreaClearTool = true;
    tc.Tolerance = record.Tolerance;
    tc.StartDepth = record.StartDepth;
    tc.PreserveArcs = record.PreserveArcs;
    tc.ProjectToolpath = record.ProjectToolpath;
    tc.UseSelectionOrder = false;

    vdContourTree tree(contours, false, true, true, record.Tolerance, progress);
    if (tree.BuildFailed()) return nullptr;
    std::unique_ptr<vdContourGroupList> list = tree.BuildGroupList();
    if (!list) return nullptr;
    mcTapercutJob job;
    job.name = record.ToolpathName;
    // The job holds plain pointers to the list, the records and the other inputs, so these have to
    // live until CalculateTapercutToolpath has returned.
    job.groups = list.get();
    job.outerGroupCount = tree.CountOuterContours();
    job.allContours = contours;
    job.selection = selection;
    job.selectionFlag = selectionFlag;
    job.record = &tc;
    // The clearing settings are read from the pocket record itself, and the tapercut record serves
    // the carving part.
    job.clearanceRecord = &record;
    job.sequencing = &sequencing;
    job.posData = &posData;
    job.carvingTool = tool;
    job.clearanceTool = clearanceTool;
    job.progress = progress;
    job.previews = previews;
    job.pocketMode = true;
    // The same string is taken off the name again in ReadTemplate, so both places must use the
    // same id.
    job.clearanceSuffix = rsGetString(uiPocketMachineFormModel::kClearanceSuffix);
    mcTapercutResult r = CalculateTapercutToolpath(job);
    // A carving toolpath is required, but the clearance one may be missing. The code below then
    // registers the pocket alone.
    if (r.outcome != mcTapercutOutcome::Built || !r.carving) return nullptr;
    // Both toolpaths are judged together before either is registered, so a refusal cannot leave
    // half a pair in the list.
    if (!DepthAccepted(interactive, r.carving.get(), r.clearance.get(), record, *tool)) return nullptr;

    const bool reEdit = !IsNilUuid(toolpathId);
    bool clearanceRegistered = false;
    if (r.clearance) {
        // This reference points into r.clearance and must not be used once the toolpath has been
        // moved to FinishTapercutToolpath.
        mcToolpath& c = *r.clearance;
        c.SetGroupId(groupId);
        uiPocketMachineFormModel::SaveToolpathParameters(uiPocketMachineFormModel::kClearanceType, record,
                                                         sequencing, filter, c);
        // ReadTemplate reads this key back into the record's Text when the pair is opened again.
        c.SetString("ToolpathNotes", record.Text);
        // The stored colours are put back only on an edit; a new toolpath keeps the colours it was
        // made with. The clearance toolpath uses the second pair of colour fields and the pocket
        // the first.
        if (reEdit) {
            c.SetPreviewColourMode(record.SimColourMode2);
            c.SetPreviewColour(static_cast<std::uint32_t>(record.SimColour2));
        }
        // The result is remembered because it decides the two flags passed for the pocket below. A
        // missing or unregistered clearance toolpath leaves it false.
        clearanceRegistered = FinishTapercutToolpath(std::move(r.clearance), tc, toolpathId, true, true,
                                                     std::move(r.clearancePreview), r.clearancePreviewWidth) != nullptr;
    }
    mcCompositeToolpath& pocket = *r.carving;
    pocket.OptimiseOrder(sequencing, true, false);
    pocket.SetGroupId(groupId);
    if (reEdit) {
        // On an edit the pocket takes over the id of the toolpath that was opened, even when that
        // was the clearance one, because ReadTemplate returns the id of whichever was opened.
        pocket.SetId(toolpathId);
        pocket.SetPreviewColourMode(record.SimColourMode);
        pocket.SetPreviewColour(static_cast<std::uint32_t>(record.SimColour));
    }
    if (r.carvingPreview) RefinePreviewContours(r.carvingPreview.get(), tool);
    uiPocketMachineFormModel::SaveToolpathParameters(uiPocketMachineFormModel::kPocketType, record, sequencing, filter,
                                                     pocket);
    // Whichever toolpath is registered first passes both flags as true. Once the clearance
    // toolpath is in the list, the pocket passes them as false; without it the pocket is the first
    // and passes true.
    mcToolpath* made = FinishTapercutToolpath(std::move(r.carving), tc, toolpathId, !clearanceRegistered,
                                              !clearanceRegistered, std::move(r.carvingPreview), 0.0);
    // The view is refreshed even when the pocket was not registered, since the clearance toolpath
    // may already have changed the list.
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
    return made;
}

// ---- stored parameters -------------------------------------------------------------------

void uiPocketMachineFormModel::SaveToolpathParameters(const char* type, mcPocketParameterData record,
                                                      const mcSequencingData& sequencing,
                                                      const vcGeometryFilter& filter, mcToolpath& toolpath) {
    // The record arrives by value, so saving works on a copy and the caller's record is untouched.
    // These keys are what LoadPocketParameters and ReadTemplate read when the toolpath is edited.
    utParameterList& list = toolpath.GetParameters();
    record.SaveParameters(list);
    sequencing.SaveParameters(&list);
    filter.SaveToParameters(&list);
    list.SetString("EditingDialog", kEditingDialog);
    // The type tells the two toolpaths of a group apart. ReadTemplate takes a member with
    // kClearanceType as the clearance one and any other as the pocket.
    list.SetString("ToolpathType", type);
    list.SetDouble("_2dToolpathTolerance", record.Tolerance);
}

bool uiPocketMachineFormModel::LoadPocketParameters(mcToolpath& toolpath, mcPocketParameterData& record,
                                                    mcSequencingData& sequencing, vcGeometryFilter& filter) {
    utParameterList& list = toolpath.GetParameters();
    // Reading goes into a copy that replaces the record only after all checks, so a false result
    // leaves the caller's record unchanged. Settings missing from the toolpath start from what the
    // caller passed in.
    mcPocketParameterData read = record;
    if (HasPocketParameters(list)) {
        if (!read.Load(list) || !UsableRecord(read, IsAppInMM())) return false;
        // The colours come from the toolpath itself and not from its stored list, so a colour set
        // on it since the calculation is kept. The type decides which of the two pairs of fields
        // receives it.
        const bool second = list.GetString("ToolpathType", "Undefined") == kClearanceType;
        (second ? read.SimColourMode2 : read.SimColourMode) = toolpath.GetPreviewColourMode();
        (second ? read.SimColour2 : read.SimColour) = static_cast<std::int32_t>(toolpath.GetPreviewColour());
    } else if (!ReadFlatKeys(list, read)) {
        return false;
    }
    // A stored drop-down index outside the list leaves the one shown unchanged.
    if (read.ProfilePassType < PROFILE_NONE || read.ProfilePassType > PROFILE_LAST)
        read.ProfilePassType = record.ProfilePassType;
    record = read;
    // A toolpath without stored filter or sequencing settings leaves the caller's in place.
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    if (mcSequencingData::HasParameters(list)) sequencing.LoadParameters(&list);
    return true;
}

bool uiPocketMachineFormModel::ReadTemplate(mcToolpath* toolpath, mcPocketParameterData& record,
                                            utUuid& toolpathId, utUuid& groupId, mcSequencingData& sequencing,
                                            vcGeometryFilter& filter, std::unique_ptr<mcTool>& pocketTool,
                                            std::unique_ptr<mcTool>& clearanceTool) {
    // The tools are cleared before anything can fail, so each false result leaves the form without
    // tools instead of with those of an earlier toolpath.
    pocketTool.reset();
    clearanceTool.reset();
    if (!toolpath) return false;
    std::string name = TrimmedText(toolpath->GetName());
    // Opening either toolpath of a pair should give the same base name, so the clearance suffix is
    // taken off. The calculation adds it again for the clearance toolpath.
    StripNameSuffix(name, TrimmedText(rsGetString(kClearanceSuffix)));

    // The record, sequencing and tools are collected in locals and handed over at the end, so a
    // second member that cannot be read does not leave the caller with half of a pair.
    mcPocketParameterData read = record;
    mcSequencingData readSequencing = sequencing;
    std::unique_ptr<mcTool> pocket, clear;
    const mcToolpathManager& manager = GetToolpathManager();
    const utUuid group = toolpath->HasGroupId() ? toolpath->GetGroupId() : utUuid{};
    const int count = toolpath->HasGroupId() ? manager.CountToolpathsInGroup(group) : 0;
    // A group of one or two is read as a whole, so opening either toolpath of a pair brings back
    // both tools. A toolpath without a group, or in a group of another size, is read alone and its
    // tool becomes the pocket tool.
    if (count == 1 || count == 2) {
        for (int i = 0; i < count; ++i) {
            mcToolpath* member = manager.GetToolpathInGroup(group, i);
            if (!member) return false;
            utParameterList& list = member->GetParameters();
            // The type has to be present to sort the member into one of the two roles, so a member
            // without it ends the load.
            if (!list.ParameterExists("ToolpathType", UTP_STRING) || !member->GetTool()) return false;
            if (list.GetString("ToolpathType", "Undefined") == kClearanceType) {
                if (!(clear = CloneFormTool(member->GetTool()))) return false;
                if (list.ParameterExists("ToolpathNotes", UTP_STRING)) read.Text = list.GetString("ToolpathNotes", "");
            } else if (!(pocket = CloneFormTool(member->GetTool()))) {
                return false;
            }
            // Both members load into the same record, so where they store different values the
            // second one read wins.
            if (!LoadPocketParameters(*member, read, readSequencing, filter)) return false;
        }
    } else {
        if (!toolpath->GetTool() || !(pocket = CloneFormTool(toolpath->GetTool()))) return false;
        if (!LoadPocketParameters(*toolpath, read, readSequencing, filter)) return false;
    }
    // Set after the loads, so the cleaned name replaces whatever name came in with the stored
    // record.
    read.ToolpathName = name;
    record = read;
    sequencing = readSequencing;
    toolpathId = toolpath->GetId();
    groupId = group;
    pocketTool = std::move(pocket);
    clearanceTool = std::move(clear);
    // The document's selection is changed only at this point, when everything has been read and
    // the result is certain to be true.
    SelectToolpathVectors(filter, toolpath);
    return true;
}

// ---- default tools -----------------------------------------------------------------------

std::vector<std::uint8_t> PocketDefaultToolBytes(const mcTool* pocket, const mcTool* clearance) {
    // The same object given for both roles is written once, with null in the second place. The
    // comparison is by pointer, so two equal copies are still written as two tools.
    const mcTool* tools[] = {pocket, clearance == pocket ? nullptr : clearance};
    return DefaultToolFileBytes(uiPocketMachineFormModel::kDefaultToolVersion, tools);
}

void ParsePocketDefaultTools(std::span<const std::uint8_t> bytes, std::unique_ptr<mcTool>& pocket,
                             std::unique_ptr<mcTool>& clearance) {
    arArchive ar(bytes);
    std::int32_t version = 0, count = 0;
    ar >> version;
    // Both results are cleared before the version test and filled only on the last lines. A newer
    // version or an exception therefore leaves the form without tools.
    pocket.reset();
    clearance.reset();
    // A newer file is not ours to guess at: the form goes on without tools.
    if (version > uiPocketMachineFormModel::kDefaultToolVersion) return;
    ar >> count;
    bool isNew = false;
    arObject* read = ar.ReadObjectOrReference(&mcTool::classInfo, isNew);
    // The first object cannot refer back to an earlier one, so a reference here means a damaged
    // file. The test also guards the ownership taken on the next line, which is right only for an
    // object newly made by the archive.
    if (read && !isNew) throw arException("Default tool file - bad object reference");
    std::unique_ptr<mcTool> first(static_cast<mcTool*>(read));
    std::unique_ptr<mcTool> second;
    // A file of version 1 holds the pocket tool only, so a second object is looked for from
    // version 2 on.
    if (version > 1 && count > 1) {
        arObject* other = ar.ReadObjectOrReference(&mcTool::classInfo, isNew);
        // Only a newly made object is owned here. A reference back to the first tool is accepted
        // but leaves the clearance tool null, as two unique_ptrs on one object would delete it
        // twice; a reference to anything else is an error.
        if (other && isNew) second.reset(static_cast<mcTool*>(other));
        else if (other && other != first.get()) throw arException("Default tool file - bad object reference");
    }
    pocket = std::move(first);
    clearance = std::move(second);
}

void RegisterPocketFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiPocketMachineFormModel>(uiPocketMachineFormModel::kEditingDialog, std::move(edit));
}

namespace {
// The initialiser runs while the program's statics are set up and registers the dialog's name with
// an empty edit function. The comma operator only gives the constant a value.
const bool registeredAtLoad = (RegisterPocketFormEditingDialog(nullptr), true);
}  // namespace

// ---- the refresh -------------------------------------------------------------------------

uiPocketFormView PocketFormRefresh(const uiPocketMachineFormModel& model) {
    // The view is worked out afresh from the model and the model is not changed, so the form can
    // call this after each change without regard to what was shown before.
    const mcPocketParameterData& rec = model.record;
    uiPocketFormView v;
    const mcTool* pocket = model.pocketTool.get();
    v.pocketName = pocket ? pocket->GetName() : rsGetString(258);
    v.pocketNameEnabled = v.editPocketEnabled = pocket != nullptr;
    // Calculation needs the pocket tool, and with area clearing on the clearance tool too.
    // Switching the option on without choosing a second tool therefore disables the button.
    bool may = pocket != nullptr;
    if (rec.UseAreaClearTool) {
        const mcTool* clear = model.clearanceTool.get();
        v.selectClearanceEnabled = true;
        v.clearanceName = clear ? clear->GetName() : rsGetString(258);
        v.clearanceNameEnabled = v.editClearanceEnabled = clear != nullptr;
        may = may && clear != nullptr;
    } else {
        // With the option off the name shows text 257, while 258 stands for a tool that is wanted
        // but not chosen. The clearance buttons keep the view's default state.
        v.clearanceName = rsGetString(257);
    }
    const bool conventional = rec.CutDirection == 1;
    if (!rec.DoRasterClearance)
        v.strategyImage = conventional ? 291 : 292;
    else if (rec.ProfilePassType == PROFILE_NONE)
        v.strategyImage = 439;
    else
        v.strategyImage = conventional ? 442 : 443;
    // Raster clearing without a profile pass shows image 439 for either direction, so the
    // direction control is enabled only where it makes a difference to the image.
    v.directionEnabled = !rec.DoRasterClearance || rec.ProfilePassType != PROFILE_NONE;
    v.rasterEnabled = rec.DoRasterClearance;
    v.rampEnabled = rec.DoRamping;
    v.calculateEnabled = may;
    v.unitsText = rsGetString(IsAppInMM() ? 125 : 126);
    v.safeZText = FormSafeZText(model.posData);
    v.homeText = FormHomeText(model.posData);
    return v;
}

// The position in this list is the drop-down index kept in ProfilePassType, so changing the order
// would give stored records another meaning.
std::vector<std::string> PocketProfilePassTexts() { return {rsGetString(490), rsGetString(491), rsGetString(492)}; }
