// The 3D roughing form's model, and the boundary both 3D forms machine within.
#include "uiRoughMachineFormModel.h"

#include <algorithm>
#include <cmath>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "mcDefaultTolerance.h"
#include "mcMaterialBlock.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "rlfDrawableRelief.h"
#include "triMachiningRecords.h"
#include "triReliefMachiningData.h"
#include "uiFormModelSteps.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdOffset.h"
#include "veEntityGroup.h"

namespace {

// Below this block size (both ways) the roughing works at a fifth of the
// tolerance: small reliefs would otherwise lose their detail to it.
constexpr double kSmallBlockMM = 75.0;
constexpr double kSmallBlockInch = 3.0;
constexpr double kSmallBlockToleranceShare = 0.2;
// A new form's roughing allowance when the record has none (job units).
constexpr double kDefaultAllowanceMM = 1.0;
constexpr double kDefaultAllowanceInch = 0.04;
// The direction combo: angles up to here run along X.
constexpr double kAlongXLimit = 45.0;

// The block's outline as one closed contour, used when nothing is selected; null when the block
// has no valid box.
std::unique_ptr<vdContourGroup> BlockRectangle() {
    const geBox3& box = GetAppMaterialBlock().Box;
    if (box.IsInvalid()) return nullptr;
    auto rect = std::make_unique<vdContour>(0.001);
    // The first call gives both ends of the bottom edge; each later one continues from the last
    // point, and the fourth side returns to the first corner to close the contour.
    rect->AppendLine({box.MinX, box.MinY}, {box.MaxX, box.MinY});
    rect->LineTo({box.MaxX, box.MaxY});
    rect->LineTo({box.MinX, box.MaxY});
    rect->LineTo({box.MinX, box.MinY});
    auto group = std::make_unique<vdContourGroup>();
    group->AddTail(std::move(rect));
    return group;
}

// Guards the static CreateToolpath, which can be given a record that never went through
// NormaliseRoughingRecord. Lengths are tested against the limits of the given units, the angle
// just for being a number.
bool UsableRecord(const mcRoughMachineData& r, bool inMM) {
    return IsRecordLength(r.RoughingAllowance, inMM) && IsRecordLength(r.Allowance, inMM) &&
           IsRecordNumber(r.RoughingRasterAngle) && IsRecordLength(r.StartDepth, inMM);
}

}  // namespace

// Gives the area to machine and, through the second argument, the selection it came from, which
// CreateToolpath later attaches to the toolpath. That argument can be set even when the result is
// null.
std::unique_ptr<vdContourGroup> ReliefFormBoundary(bool interactive, std::unique_ptr<veEntityGroup>& selection) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return nullptr;
    selection = std::make_unique<veEntityGroup>(doc->GetSelection(), true);
    std::unique_ptr<vdContourGroup> boundary;
    if (selection->GetCount() > 0) {
        bool exact = true;
        boundary = doc->GetSelectedContourGroup(selection.get(), &exact, interactive, true, true);
        // A selection that yields no contours is a failure. Falling back to the block here would
        // machine the whole surface instead of the area the user picked.
        if (!boundary || boundary->IsEmpty()) return nullptr;
    } else {
        boundary = BlockRectangle();
        if (!boundary) return nullptr;
    }
    // Both kinds of boundary are flattened to Z 0, so the selected vectors' own heights play no
    // part.
    boundary->SetZHeight(0.0);
    return boundary;
}

void OffsetReliefBoundary(std::unique_ptr<vdContourGroup>& boundary, double allowance) {
    // The finite test also catches a NaN, which would pass the comparison with zero.
    if (!boundary || allowance == 0.0 || !std::isfinite(allowance)) return;  // exact: no offset asked for
    boundary->NumberContours();
    std::unique_ptr<vdContourGroup> moved = Offset(*boundary, allowance, 0.0, 1, true);
    // When the offset leaves nothing, the boundary stays as it was rather than becoming empty.
    if (!moved || moved->IsEmpty()) return;
    moved->SetZHeight(0.0);
    boundary = std::move(moved);
}

// Both sides must be under the limit. With a tolerance of 0.01 mm, a 50 x 60 block works at 0.002,
// while 50 x 200 stays at 0.01; a side of exactly 75 is not small.
double RoughingTolerance(double tolerance, double blockWidth, double blockHeight, bool inMM) {
    const double small = inMM ? kSmallBlockMM : kSmallBlockInch;
    return blockWidth < small && blockHeight < small ? tolerance * kSmallBlockToleranceShare : tolerance;
}

// Brings a record to the choices the form can show. An angle of 30 becomes 0 and 60 becomes 90,
// and any negative angle becomes 0. A strategy of 5 falls back to 0, and a profile of 7 to 1.
void NormaliseRoughingRecord(mcRoughMachineData& r) {
    r.RoughingRasterAngle = r.RoughingRasterAngle <= kAlongXLimit ? 0.0 : 90.0;
    if (r.RoughingAllowance < 0.0) r.RoughingAllowance = 0.0;
    if (r.ZLevelStrategy != 1 && r.ZLevelStrategy != 2) r.ZLevelStrategy = 0;
    if (r.ZLevelProfile != 0 && r.ZLevelProfile != 2) r.ZLevelProfile = 1;
}

uiRoughMachineFormModel::uiRoughMachineFormModel() {
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    record.ToolpathName = MakeDefaultToolpathName(kNamePattern, uiFormKind::RoughMachine, record.ToolpathName);
}

uiRoughMachineFormModel::~uiRoughMachineFormModel() = default;

const mcTool* uiRoughMachineFormModel::GetTool(double* cutDepth) const {
    // The form has no single cut depth to report, so the caller gets 0 rather than an unset
    // variable.
    if (cutDepth) *cutDepth = 0.0;
    return tool.get();
}

// The previews flag is unnamed because the roughing calculation has no use for it.
mcToolpath* uiRoughMachineFormModel::CreateToolpath(bool interactive, bool) {
    return CreateToolpath(interactive, record, posData, filter, tool.get(), nullptr);
}

void uiRoughMachineFormModel::LoadLastUsedValues() {
    const bool inMM = IsAppInMM();
    const double angle = ProfileGetDouble(kSection, "RoughingRasterAngle", record.RoughingRasterAngle);
    if (IsRecordNumber(angle)) record.RoughingRasterAngle = angle;
    // Comes before the read, which uses the field as its fallback. Written as a negated test so
    // that a NaN is replaced too.
    if (!(record.RoughingAllowance > 0.0)) record.RoughingAllowance = inMM ? kDefaultAllowanceMM : kDefaultAllowanceInch;
    const double allowance =
        ProfileGetDouble(kSection, inMM ? "RoughingAllowanceMM" : "RoughingAllowanceInches", record.RoughingAllowance);
    if (IsRecordLength(allowance, inMM)) record.RoughingAllowance = allowance;
    record.DoZLevelRoughing = ProfileGetBool(kSection, "RoughingDoZlevelRoughing", record.DoZLevelRoughing);
    record.ZLevelStrategy = ProfileGetInt(kSection, "RoughingZlevelStrategy", record.ZLevelStrategy);
    record.ZLevelProfile = ProfileGetInt(kSection, "RoughingZLevelProfile", record.ZLevelProfile);
    // The tool already held is kept when none can be read.
    if (std::unique_ptr<mcTool> read = ReadFormDefaultTool(kDefaultToolFile, 1, 1)) tool = std::move(read);
}

bool uiRoughMachineFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    return ReadTemplate(&toolpath, record, filter, tool);
}

mcToolpath* uiRoughMachineFormModel::CreateToolpath(bool interactive, const mcRoughMachineData& record,
                                                    const mcToolpathPosData& posData, const vcGeometryFilter& filter,
                                                    const mcTool* tool, utProgressBar* progress) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    CorvaneModelManager* models = doc ? doc->GetModelManager() : nullptr;
    // Units come from the position data passed in, not from the application, so the checks and the
    // tolerance agree with the Home and safe Z values used below.
    const bool inMM = posData.InMM;
    if (!models || !tool || !UsableRecord(record, inMM)) return nullptr;
    std::unique_ptr<veEntityGroup> selection;
    std::unique_ptr<vdContourGroup> boundary = ReliefFormBoundary(interactive, selection);
    if (!boundary) return nullptr;
    // This allowance moves the boundary sideways; RoughingAllowance, handled further down, is the
    // separate value given to the roughing itself.
    OffsetReliefBoundary(boundary, record.Allowance);

    const mcMaterialBlock& block = GetAppMaterialBlock();
    const double t = RoughingTolerance(GetDefaultTolerance(inMM, mcDefaultToleranceKind::Tolerance3d),
                                       block.GetWidth(), block.GetHeight(), inMM);
    // The allowance is never less than twice the tolerance: with a tolerance of 0.01, a record
    // value of 0 becomes 0.02, while 1.0 stays 1.0.
    const double allowance = std::max(record.RoughingAllowance, 2.0 * t);
    const rlfDrawableRelief* model = models->GetCompositeModel();
    if (!model || model->IsBlank()) return nullptr;
    // The higher of the two floors wins: with the model base at -10 and the block's bottom at -12,
    // the lowest Z is -10.
    const double lowestZ = std::max(models->GetBaseZ(), block.Box.MinZ);

    // Declared before the manager, which is given its address, so it is destroyed after the
    // manager.
    triMC_HintList hints;
    hints.Set(triMC_HintList::kFillNoDataOnly, 0.0);
    triReliefMachiningManager manager(model, block.Box, kMachiningKind, boundary.get(), lowestZ, nullptr, nullptr, {},
                                      &hints, progress);
    manager.Home = {posData.HomeX, posData.HomeY, posData.HomeZ};
    boundary.reset();
    if (!manager.GenerateToolpaths(tool, allowance, record.RoughingRasterAngle, posData.SafeZGap, t,
                                   record.DoZLevelRoughing, record.ZLevelStrategy, record.ZLevelProfile, progress))
        return nullptr;
    std::unique_ptr<mcToolpath> toolpath = manager.TakeToolpath(0);
    if (!toolpath) return nullptr;
    toolpath->SetName(record.ToolpathName);
    // Attached when vectors were selected; a toolpath bounded by the block has no source vectors.
    // The selection is moved away here and must not be used afterwards.
    if (selection && selection->GetCount() > 0) toolpath->SetSourceVectors(std::move(selection));
    // Has to come before the registration, which takes the toolpath over and leaves the local
    // pointer empty.
    SaveToolpathParameters(record, filter, *toolpath);
    // The record's Id tells the registration which toolpath is being edited. From here on the
    // returned plain pointer is the one to use, and it can be null.
    mcToolpath* made = RegisterFormToolpath(std::move(toolpath), record.Id);
    if (made) made->SetVisible(true, true);
    return made;
}

// The record is a copy, so saving cannot change the caller's. The two strings are written after
// the record's own keys, so these values stand.
void uiRoughMachineFormModel::SaveToolpathParameters(mcRoughMachineData record, const vcGeometryFilter& filter,
                                                     mcToolpath& toolpath) {
    utParameterList& list = toolpath.GetParameters();
    record.SaveParameters(list);
    list.SetString("EditingDialog", kEditingDialog);
    list.SetString("ToolpathType", kToolpathType);
    filter.SaveToParameters(&list);
}

// Reads into locals and assigns the caller's arguments after the last check, so a false result
// leaves the form unchanged.
bool uiRoughMachineFormModel::ReadTemplate(mcToolpath* toolpath, mcRoughMachineData& record,
                                           vcGeometryFilter& filter, std::unique_ptr<mcTool>& tool) {
    if (!toolpath) return false;
    mcRoughMachineData read = record;
    read.ToolpathName = TrimmedText(toolpath->GetName());
    read.Id = toolpath->GetId();
    if (!toolpath->GetTool()) return false;
    std::unique_ptr<mcTool> clone = CloneFormTool(toolpath->GetTool());
    if (!clone) return false;
    utParameterList& list = toolpath->GetParameters();
    if (HasPocketParameters(list)) {
        // Loaded into a second copy, so the name and Id already taken from the toolpath can be put
        // back over the stored ones.
        mcRoughMachineData stored = read;
        // A record with values that are no usable numbers is refused whole.
        if (!stored.Load(list)) return false;
        stored.ToolpathName = read.ToolpathName;
        stored.Id = read.Id;
        read = stored;
    }
    // Applies to the caller's values as well when the toolpath has no stored parameters, so the
    // form receives a record within its choices either way.
    NormaliseRoughingRecord(read);
    record = read;
    tool = std::move(clone);
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    // Runs after the filter's stored settings are in place, since it works with that filter.
    SelectToolpathVectors(filter, toolpath);
    return true;
}

void RegisterRoughMachineEditingDialog(std::function<bool(mcToolpath&)> edit) {
    RegisterFormEditingDialog<uiRoughMachineFormModel>(uiRoughMachineFormModel::kEditingDialog, std::move(edit));
}

namespace {
// Registers during static initialisation with no edit function; the comma expression just gives
// the constant its value.
const bool registeredAtLoad = (RegisterRoughMachineEditingDialog(nullptr), true);
}  // namespace
