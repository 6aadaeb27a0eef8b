// The profile form's model: records, contours from the selection, offsets per
// mode, cut order, tabs, passes, the toolpath and its preview, stored
// parameters, last-used values and the round trip through the tabs form.
#include "uiProfileMachineFormModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CorvaneCadDoc.h"
#include "apStartup.h"
#include "mcCompositeToolpath.h"
#include "mcDefaultTolerance.h"
#include "mcEditingDialogRegistry.h"
#include "mcPocketCalculation.h"
#include "mcProfileToolpath.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "rlfDrawableRelief.h"
#include "mcToolpathOrderer.h"
#include "rsStringTable.h"
#include "uiFormModelSteps.h"
#include "uiToolpathDialogData.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vcCadContour.h"
#include "vdContourGroupSorter.h"
#include "vdContourGroup.h"
#include "vdOffset.h"
#include "veEntityGroup.h"

namespace {

// The depth question: OK and Cancel with Cancel the default.
constexpr unsigned kDepthQuestionStyle = 0x181;
// A pass may lie this far below the cut before the list counts as broken.
constexpr double kPassSlack = 0.0001;
// The corner-sharpening limit names the height at which the tool is this share of its width.
constexpr double kReachableShare = 0.99;
// The stepped inlay takes one ring more when the rest of the width exceeds this share of a stepover.
constexpr double kExtraRingShare = 0.2;
// The ring sorter samples at this many times the first contour's tolerance.
constexpr double kRingSortToleranceFactor = 10.0;
// The profile preview's kind on the reserved layer.
constexpr std::int32_t kProfilePreviewKind = 0;

// Resource ids that differ from one profile mode to the next: the dialog template, its caption and
// icon, and the string from which the default toolpath name is built.
struct ModeIds {
    unsigned dialog, caption, icon, pattern;
};
// Indexed directly by the ProfileMode value, so the rows must stay in the order of the PROFILE_
// mode constants. Lookups go through ModeInRange first, because a mode can come from stored data.
constexpr ModeIds kModeIds[] = {
    {276, 348, 276, 354}, {276, 688, 578, 694}, {563, 698, 578, 697}, {276, 689, 579, 695}};

// Relies on PROFILE_NORMAL being the lowest and PROFILE_FEMALE_INLAY the highest mode. A mode
// added outside that range would count as unknown, and one added inside it needs its own row in
// kModeIds.
bool ModeInRange(int mode) { return mode >= PROFILE_NORMAL && mode <= PROFILE_FEMALE_INLAY; }

// The radius the tool cuts with at a depth, capped at its full radius. The height lookup can
// answer with more than that below the tapered part: a full radius of 5 and an answer of 8 give 5.
// The sign of the depth does not matter.
double ToolRadiusAt(const mcTool& tool, double depth, bool inMM) {
    const double full = tool.GetRadius(inMM);
    const double r = tool.GetRadiusAtHeight(static_cast<float>(std::fabs(depth)), inMM);
    return std::min(r, full);
}

void Tell(bool interactive, unsigned id) {
    if (interactive) ShowMessageBoxId(id);
}

bool UsableLength(double v) { return IsRecordLength(v, IsAppInMM()); }

// ---- reading keys ---------------------------------------------------------------------------------

// Each reader keeps the current value for a missing key, a key of another type
// or (lengths) a value that is not a usable length after conversion.
void ReadLength(utParameterList& list, const char* key, double factor, double& field) {
    // The type is checked along with the name, so a key stored as something other than a double
    // leaves the field as it was.
    if (!list.ParameterExists(key, UTP_DOUBLE)) return;
    // The conversion comes before the test, so the limits are applied to the value in the job's
    // units and not to the number as stored.
    const double v = list.GetDouble(key, field) * factor;
    if (UsableLength(v)) field = v;
}
void ReadBool(utParameterList& list, const char* key, bool& field) { field = list.GetBool(key, field); }
void ReadInt(utParameterList& list, const char* key, std::int32_t& field, std::int32_t lo, std::int32_t hi) {
    const std::int32_t v = list.GetInt(key, field);
    // A value out of range is dropped rather than clamped: the field keeps what it had, which
    // callers use as the default.
    if (v >= lo && v <= hi) field = v;
}

// The keys the profile form shares with its dialog data and older toolpaths.
void ReadProfileKeys(utParameterList& list, mcProfileParameterData& r, bool withDialogKeys) {
    // One factor, taken from the list itself, converts every length read below into the job's
    // units.
    const double f = StoredLengthFactor(list);
    ReadLength(list, "StartDepth", f, r.StartDepth);
    ReadLength(list, "CutDepth", f, r.CutDepth);
    ReadLength(list, "Allowance", f, r.Allowance);
    // Tolerance is read through a local so that a stored zero or negative value cannot replace the
    // one in the record.
    double tol = r.Tolerance;
    ReadLength(list, "Tolerance", f, tol);
    if (tol > 0.0) r.Tolerance = tol;
    ReadBool(list, "KeepStartPoints", r.KeepStartPoints);
    ReadBool(list, "SquareCorners", r.CreateSquareCorners);
    ReadBool(list, "CornerSharpen", r.CornerSharpen);
    ReadBool(list, "UseTabs", r.UseTabs);
    ReadLength(list, "TabLength", f, r.TabLength);
    ReadLength(list, "TabThickness", f, r.TabThickness);
    ReadBool(list, "3dTabs", r.Use3dTabs);
    ReadInt(list, "CutDirection", r.CutDirection, CLIMB_DIRECTION, CONVENTIONAL_DIRECTION);
    // The side is reached through an accessor pair and not as a plain field, so it is copied out,
    // perhaps replaced by a stored value in range, and set again.
    std::int32_t side = r.ProfileSide();
    ReadInt(list, "ProfileType", side, PROFILE_OUTSIDE, PROFILE_ON);
    r.SetProfileSide(side);
    // The keys below are wanted when the record returns from the tabs form. ReadToolpathParameters
    // passes false, so for a toolpath without the record's own keys these fields keep their
    // current values.
    if (!withDialogKeys) return;
    ReadBool(list, "ProjectToolpath", r.ProjectToolpath);
    ReadBool(list, "DioFluting", r.DoFluting);
    ReadLength(list, "InlayStepDepth", f, r.InlayStepDepth);
    ReadLength(list, "InlayStepWidth", f, r.InlayStepWidth);
}

// ---- the phases of BuildProfileToolpath ------------------------------------------------------------

struct BuildContext {
    // Borrowed, like the record below: a context must not outlive the BuildProfileToolpath call
    // that fills it.
    const mcTool* tool;
    const mcProfileParameterData& record;
    bool inMM;
    int mode;
    int side;
    double radius;      // at the cut depth, at most the full radius
    double fullRadius;
    // Set after construction, since it depends on the mode, the tool's taper and the record
    // together. It selects the offset method and rules out tabs.
    bool sharpening;
    bool interactive;
};

std::unique_ptr<vdContourGroup> OffsetKeepingOpen(const vdContourGroup& group, double distance) {
    // Linked offsets carry the source's UUID, which tabs need; a group whose
    // offsets cannot be linked is still cut, without tabs.
    std::unique_ptr<vdContourGroup> out = OffsetWithOpenVectorsEx(group, distance, 0.0, 1, true, true, nullptr);
    if (!out) out = OffsetWithOpenVectors(group, distance, 0.0, 1, true);
    return out;
}

// Offsets for the normal mode by the tool radius plus the allowance, and reports that total in
// `distance` for the tab search. With radius 3 and allowance 1 the path stands 4 off the vectors,
// outwards for outside and inwards for inside; an allowance of -1 gives 2.
std::unique_ptr<vdContourGroup> OffsetNormal(const vdContourGroup& contours, const BuildContext& c,
                                             double& distance) {
    const double allowance = c.record.Allowance;
    const bool squareOutside = c.record.CreateSquareCorners && c.side == PROFILE_OUTSIDE;
    const vdContourGroup* source = &contours;
    std::unique_ptr<vdContourGroup> grown;
    distance = c.radius + allowance;  // from the vectors, however many steps it takes
    double step = distance;
    // Square outside corners with a positive allowance need two steps: the outline is grown by the
    // allowance and squared, then that squared outline is offset by the radius. With radius 3 and
    // allowance 1 the steps are 1 and 3, while `distance` stays 4.
    if (allowance > 0.0 && squareOutside) {
        grown = OffsetKeepingOpen(contours, allowance);
        if (!grown) return nullptr;
        grown->MakeOffsetsSquare(allowance, true, uiProfileMachineFormModel::kSquareCornerLimit * (std::fabs(allowance) + c.radius));
        source = grown.get();
        step = c.radius;
    }
    // Negative offsets run inwards. The two-step case is limited to the outside, so on the inside
    // `step` is still the whole distance.
    std::unique_ptr<vdContourGroup> out = OffsetKeepingOpen(*source, c.side == PROFILE_INSIDE ? -step : step);
    if (out && squareOutside) out->MakeOffsetsSquare(step, true, uiProfileMachineFormModel::kSquareCornerLimit * step);
    return out;
}

// The path for corner sharpening with a tapered tool. It uses the tool's radius at the cut depth,
// leaves the allowance out and hands the tool itself to the offset.
std::unique_ptr<vdContourGroup> OffsetSharpening(const vdContourGroup& contours, const BuildContext& c,
                                                 double& distance) {
    distance = c.radius;
    std::unique_ptr<vdContourGroup> out =
        OffsetEx(contours, c.side == PROFILE_INSIDE ? -distance : distance, 0.0, 1, true, true, nullptr, false,
                 false, c.tool, nullptr);
    if (!out) return nullptr;
    const double tol = c.record.Tolerance;
    // The fitted copy is an improvement only: if it cannot be made, the unfitted offset is cut.
    if (tol > 0.0) {
        if (std::unique_ptr<vdContourGroup> fitted = out->CreateTolerancedCopy(tol)) return fitted;
    }
    return out;
}

// Inwards then outwards (male) or outwards then inwards (female): the second
// offset rounds the corners the first made sharp to the tool's radius.
std::unique_ptr<vdContourGroup> OffsetTwice(const vdContourGroup& contours, double first, double second,
                                            const BuildContext& c) {
    // Offset signs are the caller's: a negative distance goes inwards. A failed first offset
    // leaves `out` null, so both steps share the failure message below.
    std::unique_ptr<vdContourGroup> mid = Offset(contours, first, 0.0, 1, true);
    std::unique_ptr<vdContourGroup> out = mid ? Offset(*mid, second, 0.0, 1, true) : nullptr;
    if (!out || out->IsEmpty()) {
        Tell(c.interactive, 690);
        return nullptr;
    }
    // Either offset may drop a hole or a stroke narrower than the tool, join two
    // shapes or cut one in two while the count stays the same: each is judged.
    if (!OffsetKeptEveryContour(contours, *mid, first) || !OffsetKeptEveryContour(*mid, *out, second))
        Tell(c.interactive, 723);
    // Lost or joined contours bring a warning but do not stop the calculation. What is returned
    // has at least one contour, which OffsetStepped relies on when it reads the head.
    return out;
}

// The stepped inlay's step part: the male outline and rings outwards across
// the step width, ordered by the ring sorter.
std::unique_ptr<vdContourGroup> OffsetStepped(const vdContourGroup& contours, const BuildContext& c,
                                              const mcSequencingData& sequencing) {
    // The allowance counts by its size alone here, so its sign makes no difference to an inlay.
    const double a = std::fabs(c.record.Allowance);
    // In by the radius, then out by twice the radius less the allowance. With radius 3 and
    // allowance 0.5 that is 3 in and 5.5 out, so the outline ends 2.5 outside the vectors.
    std::unique_ptr<vdContourGroup> out = OffsetTwice(contours, -c.radius, 2 * c.radius - a, c);
    if (!out || !(c.record.InlayStepWidth > 0.0)) return out;
    // The rings also cover the strip taken up by the allowance. A step width of 10 and an
    // allowance of 0.5 give 10.5; with a stepover of 2 that makes 6 rings spaced 1.75 apart.
    const double width = c.record.InlayStepWidth + a;
    const int rings = uiProfileMachineFormModel::InlayRingCount(width, c.tool->GetStepover(c.inMM));
    // A count of zero means that the width or the stepover was not a finite number; it must not
    // reach the division below.
    if (rings <= 0) return nullptr;
    // The rings are spread evenly over the width, so the last one lands on its edge. The spacing
    // can slightly exceed the stepover: 10.3 at a stepover of 2 gives 5 rings 2.06 apart.
    const double spacing = width / rings;
    // The rings are moved over one by one behind the outline, so `out` ends up owning them all and
    // the sorter sees one group.
    if (std::unique_ptr<vdContourGroup> more = Offset(*out, spacing, spacing, rings, true)) {
        while (!more->IsEmpty()) out->AddTail(more->RemoveHead());
    }
    const double tol = kRingSortToleranceFactor * out->GetHead()->Tolerance();
    vdContourGroupSorter sorter;
    const bool climb = c.record.CutDirection == CLIMB_DIRECTION;
    sorter.SortAndLinkRings(out.get(), tol, spacing, climb, nullptr);
    (void)sequencing;
    return out;
}

// Orders the contours starting from the home position, as the sequencing settings ask. False makes
// BuildProfileToolpath give up.
bool OrderContours(vdContourGroup& group, const mcSequencingData& sequencing, const mcToolpathPosData& pos) {
    vdContourGroupSorter sorter;
    const gePoint3 home{pos.HomeX, pos.HomeY, pos.HomeZ};
    return sorter.SortBySiblingOrder(&group, GetUnitsTolerance(), home, sequencing, nullptr);
}

// Puts the selection's tabs on the finished path. It reports trouble by message and returns
// nothing, so a path whose tabs cannot be placed is still cut.
void ApplyTabs(vdContourGroup& group, const BuildContext& c, double distance) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    if (!doc->SelectionHasTabs()) {
        ShowMessageBoxId(351);
        return;
    }
    const mcProfileParameterData& r = c.record;
    // The comparisons are written as negations so that a value that is not a number is refused
    // together with zero and negative ones.
    if (!(r.TabLength > 0.0) || !(r.TabThickness > 0.0) || !UsableLength(r.TabLength) ||
        !UsableLength(r.TabThickness)) {
        ShowMessageBoxId(350);
        return;
    }
    // The tabs are looked for around the path as far as it stands off the
    // vectors, whichever side it runs on.
    const double width = 2 * c.fullRadius + r.TabLength;
    std::vector<CorvaneCadDoc::UnplacedTab> unplaced;
    if (!doc->CreateTabsFromContours(&group, std::fabs(distance), width, r.TabThickness, r.Use3dTabs ? 1 : 0,
                                     &unplaced))
        ShowMessageBoxId(724);
    // One message for each reason, each naming its tabs' places.
    for (const bool open : {true, false}) {
        // Each place starts with a line break, so the list can follow straight after the message
        // text. A reason without tabs leaves this empty and shows nothing.
        std::string where;
        for (const CorvaneCadDoc::UnplacedTab& t : unplaced)
            if (t.onOpenVector == open)
                where += "\n" + FormatDimension(t.position.x) + ", " + FormatDimension(t.position.y) + " " +
                         GetAppUnitsText();
        if (where.empty()) continue;
        const unsigned text =
            open ? uiProfileMachineFormModel::kUnplacedTabsText : uiProfileMachineFormModel::kUnreachedTabsText;
        ShowMessageBox(rsFormatString(text, where), 0);
    }
}

// The passes, or false (after its message) when a pass lies below the cut.
bool MakeDepths(const BuildContext& c, const mcToolpathDepthData* form, mcToolpathDepths& out) {
    const mcProfileParameterData& r = c.record;
    const double stepdown = c.tool->GetStepdown(c.inMM);
    out = mcToolpathDepths();
    out.StartDepth = r.StartDepth;
    if (r.DoFluting) {
        if (stepdown > r.StartDepth + r.CutDepth) ShowMessageBoxId(686);
        // A flute is a single pass to the cut depth; the form's pass list is not used.
        out.Depths = {r.CutDepth};
        return true;
    }
    // The step part of a stepped inlay goes down only to the step depth. BuildInlayPart sets
    // InlayStepDepth to zero for the rest, so that part takes the pass list below instead.
    if (r.InlayStepDepth > 0.0) return CalculatePocketDepths(out, r, r.InlayStepDepth, c.tool, c.inMM);
    // Works on a copy: the form's own pass list must not change because a calculation ran.
    mcToolpathDepthData copy;
    if (form) copy.Copy(*form);
    copy.Depths.StartDepth = r.StartDepth;
    // A list that already has passes is kept, so passes edited by hand survive. Only an empty one
    // is worked out from the cut depth and the tool's stepdown.
    if (copy.Depths.GetNumDepths() == 0) copy.CalculatePassDepths(r.CutDepth, stepdown);
    if (copy.Depths.GetNumDepths() == 0) return false;
    for (int i = 0; i < copy.Depths.GetNumDepths(); ++i) {
        const double d = copy.Depths.GetDepth(i);
        // A depth that is not a finite number fails as well, since the comparison alone would let
        // it through. The small slack keeps rounding in the list from being refused.
        if (!std::isfinite(d) || d > r.CutDepth + r.StartDepth + kPassSlack) {
            ShowMessageBox(uiProfileMachineFormModel::kInvalidPassText, 0);
            return false;
        }
    }
    out = copy.Depths;
    return true;
}

}  // namespace

// ---- the model ------------------------------------------------------------------------------------

uiProfileMachineFormModel::uiProfileMachineFormModel(int mode) {
    // The mode goes first: both the forced values and the default name below depend on it. An
    // unknown mode falls back to the normal profile.
    record.ProfileMode = ModeInRange(mode) ? mode : PROFILE_NORMAL;
    filter.allowOpen = true;
    sequencing.SetDefaults(4);
    ApplyModeForcedValues();
    // The job's position data is validated before it is copied, so the model starts from values
    // that have been through that check. LoadLastUsedValues keeps the same order.
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    record.ToolpathName = MakeDefaultToolpathName(NamePatternId(Mode()), uiFormKind::Profile, record.ToolpathName);
}

uiProfileMachineFormModel::~uiProfileMachineFormModel() = default;

// This and the three lookups after it answer 0 for an unknown mode instead of reading past the
// table.
unsigned uiProfileMachineFormModel::DialogTemplateId(int mode) { return ModeInRange(mode) ? kModeIds[mode].dialog : 0; }
unsigned uiProfileMachineFormModel::CaptionId(int mode) { return ModeInRange(mode) ? kModeIds[mode].caption : 0; }
unsigned uiProfileMachineFormModel::IconId(int mode) { return ModeInRange(mode) ? kModeIds[mode].icon : 0; }
unsigned uiProfileMachineFormModel::NamePatternId(int mode) { return ModeInRange(mode) ? kModeIds[mode].pattern : 0; }

std::vector<int> uiProfileMachineFormModel::ToolKinds(int mode) {
    // Inlay modes offer the end mill alone. The other list holds mcToolType values as plain
    // integers too, so renumbering that enumeration would change which tools are offered.
    if (mode != PROFILE_NORMAL) return {static_cast<int>(mcToolType::END_MILL)};
    return {1, 2, 3, 0, 4, 5, 8};
}

// Has to run after anything that fills the record, since stored values may come from another mode.
// Without it a stored side "on" would make BuildProfileToolpath follow the vectors and never reach
// the inlay offsets.
void uiProfileMachineFormModel::ApplyModeForcedValues() {
    if (Mode() == PROFILE_NORMAL) return;
    record.SetProfileSide(Mode() == PROFILE_FEMALE_INLAY ? PROFILE_INSIDE : PROFILE_OUTSIDE);
    record.CreateSquareCorners = false;
    record.CornerSharpen = false;
}

void uiProfileMachineFormModel::InitialiseNewForm() {
    tabData.LoadFromProfile(kTabSection);
    rampData.LoadFromProfile(kSection);
    leadData.LoadFromProfile(kSection);
    sequencing.LoadFromProfile(kSection);
    LoadLastUsedValues();
    // These resets must follow the loading above. Ramps, leads, tabs and the allowance start
    // switched off in a new form, while their remembered lengths and types stay ready for use.
    rampData.DoRamping = false;
    leadData.DoLeadIn = false;
    record.UseTabs = false;
    record.Allowance = 0.0;
    if (tool && !depthData.Calculated) {
        // The start depth goes into the list first because RecalculatePasses passes on only the
        // cut depth and the stepdown.
        depthData.Depths.StartDepth = record.StartDepth;
        RecalculatePasses();
    }
}

void uiProfileMachineFormModel::RecalculatePasses() {
    // Without a tool the stepdown is passed as 0. The depth's sign is dropped, as passes are
    // counted downwards.
    depthData.CalculatePassDepths(std::fabs(record.CutDepth), tool ? tool->GetStepdown(IsAppInMM()) : 0.0);
}

// Swaps the tool but keeps the pass list when the stepdown stays the same, so passes edited by
// hand survive a change to a similar tool. No tool counts as a stepdown of 0.
void uiProfileMachineFormModel::ChangeTool(std::unique_ptr<mcTool> newTool) {
    const bool inMM = IsAppInMM();
    const double before = tool ? tool->GetStepdown(inMM) : 0.0;
    const double after = newTool ? newTool->GetStepdown(inMM) : 0.0;
    tool = std::move(newTool);
    // Written as a negation so that a difference that is not a number also leads to new passes.
    if (!(std::fabs(after - before) <= kSameStepdown)) RecalculatePasses();
}

// Tells whether corner sharpening can apply, which takes more than the tool's type: a path on the
// line has no offset to sharpen, and a cut depth of zero gives a tapered tool nothing to work
// with.
bool uiProfileMachineFormModel::IsTaperedTool(const mcTool* t, const mcProfileParameterData& r) {
    if (!t || r.ProfileSide() == PROFILE_ON || !(std::fabs(r.CutDepth) > 0.0)) return false;
    switch (t->GetType()) {
        case mcToolType::VBIT:
        case mcToolType::ENGRAVING:
        case mcToolType::RADIUSED_ENGRAVING:
        case mcToolType::RADIUSED_FLAT_ENGRAVING:
            return true;
        default:
            return false;
    }
}

bool uiProfileMachineFormModel::IsTaperedTool() const { return IsTaperedTool(tool.get(), record); }

std::unique_ptr<uiToolpathDialogData> uiProfileMachineFormModel::PackDialogData() {
    // The tool is moved into the data, not copied. Until RestoreFromDialogData takes it back the
    // model has no tool, so nothing may calculate in between.
    auto data = std::make_unique<uiToolpathDialogData>(toolpathId, record.ToolpathName, std::move(tool), Mode());
    utParameterList& l = data->GetParameters();
    l.SetString("EditingDialog", kEditingDialog);
    l.SetDouble("StartDepth", record.StartDepth);
    l.SetDouble("CutDepth", record.CutDepth);
    l.SetDouble("Allowance", record.Allowance);
    l.SetDouble("Tolerance", record.Tolerance);
    l.SetBool("KeepStartPoints", record.KeepStartPoints);
    l.SetBool("SquareCorners", record.CreateSquareCorners);
    l.SetBool("CornerSharpen", record.CornerSharpen);
    l.SetBool("UseTabs", record.UseTabs);
    l.SetDouble("TabLength", record.TabLength);
    l.SetDouble("TabThickness", record.TabThickness);
    l.SetBool("3dTabs", record.Use3dTabs);
    // The lengths above are in the job's units at this moment. Storing which units those are lets
    // a reader convert them.
    l.SetBool("InMM", IsAppInMM());
    l.SetInt("CutDirection", record.CutDirection);
    l.SetInt("ProfileType", record.ProfileSide());
    l.SetBool("ProjectToolpath", record.ProjectToolpath);
    l.SetBool("DioFluting", record.DoFluting);
    l.SetDouble("InlayStepDepth", record.InlayStepDepth);
    l.SetDouble("InlayStepWidth", record.InlayStepWidth);
    // These four records share the one list with the keys above. Sequencing, filter and position
    // data are not packed; they stay in the model during the round trip.
    rampData.SaveParameters(&l);
    leadData.SaveParameters(&l);
    depthData.SaveParameters(l);
    tabData.SaveParameters(&l);
    return data;
}

void uiProfileMachineFormModel::RestoreFromDialogData(uiToolpathDialogData& data) {
    // Data that comes back without a tool leaves the model's current one alone.
    if (std::unique_ptr<mcTool> t = data.TakeTool()) tool = std::move(t);
    utParameterList& l = data.GetParameters();
    tabData.LoadParameters(&l);
    rampData.LoadParameters(&l);
    leadData.LoadParameters(&l);
    // Loaded into a copy first, so a list that fails to load part of the way leaves the current
    // passes intact.
    mcToolpathDepthData depths = depthData;
    if (depths.LoadParameters(l)) depthData = depths;
    toolpathId = data.ToolpathId();
    record.ToolpathName = data.Name();
    ReadProfileKeys(l, record, true);
    if (ModeInRange(data.Mode())) record.ProfileMode = data.Mode();
    // Comes last because the keys just read may hold a side or corner options that the mode does
    // not allow, and the mode itself may just have changed.
    ApplyModeForcedValues();
}

const mcTool* uiProfileMachineFormModel::GetTool(double* cutDepth) const {
    if (cutDepth) *cutDepth = record.CutDepth;
    return tool.get();
}

bool uiProfileMachineFormModel::CheckValues() {
    // The step has to end above the cut depth because BuildInlayPart cuts the remainder: a cut of
    // 10 with a step of 4 leaves 6, while a step of 10 would leave nothing. The negated tests also
    // refuse values that are not numbers.
    if (Mode() == PROFILE_STEPPED_MALE_INLAY) {
        if (!(record.InlayStepDepth < record.CutDepth)) return ShowMessageBoxId(699), false;
        if (!(record.InlayStepDepth > 0.0)) return ShowMessageBoxId(701), false;
        if (!(record.InlayStepWidth > 0.0)) return ShowMessageBoxId(700), false;
    } else {
        // Step values remembered from a stepped inlay are cleared for the other modes. Left in
        // place, the depth would redirect MakeDepths to the step passes and the width would push a
        // male inlay's path outwards.
        record.InlayStepDepth = 0.0;
        record.InlayStepWidth = 0.0;
    }
    if (depthData.Depths.GetNumDepths() == 0) RecalculatePasses();
    return true;
}

mcToolpath* uiProfileMachineFormModel::CreateToolpath(bool interactive, bool previews) {
    // Only a bundle of pointers to this model's members, valid for the call below and not to be
    // kept.
    uiProfileRecords r{&record, &tabData, &rampData, &leadData, &sequencing, &posData, &filter, &depthData};
    return CreateToolpath(interactive, r, toolpathId, tool.get(), previews);
}

void uiProfileMachineFormModel::LoadLastUsedValues() {
    const bool inMM = IsAppInMM();
    const double cut = ProfileGetDouble(kSection, "CutDepth", kDefaultCutDepth);
    // A remembered depth is taken by its size; one that is not a usable length gives way to the
    // default.
    record.CutDepth = IsRecordLength(cut, inMM) ? std::fabs(cut) : kDefaultCutDepth;
    const std::int32_t dir = ProfileGetInt(kSection, "CutDirection", 0);
    // Anything except the conventional direction, including an unknown number, becomes climb.
    record.CutDirection = dir == CONVENTIONAL_DIRECTION ? dir : CLIMB_DIRECTION;
    const std::int32_t side = ProfileGetInt(kSection, "ProfileType", Mode() == PROFILE_FEMALE_INLAY ? 1 : 0);
    if (side >= PROFILE_OUTSIDE && side <= PROFILE_ON) record.SetProfileSide(side);
    record.KeepStartPoints = ProfileGetBool(kSection, "KeepStartPoints", false);
    record.CreateSquareCorners = ProfileGetBool(kSection, "SquareCorners", false);
    record.CornerSharpen = ProfileGetBool(kSection, "CornerSharpen", false);
    record.UseTabs = ProfileGetBool(kSection, "UseTabs", false);
    // Lengths share one rule: the field's current value is the default, and a stored value
    // replaces it only if it is a usable length in the job's units.
    for (auto [key, field] : {std::pair{"TabLength", &record.TabLength}, {"TabThickness", &record.TabThickness},
                              {"InlayStepDepth", &record.InlayStepDepth}, {"InlayStepWidth", &record.InlayStepWidth}}) {
        const double v = ProfileGetDouble(kSection, key, *field);
        if (IsRecordLength(v, inMM)) *field = v;
    }
    record.Use3dTabs = ProfileGetBool(kSection, "3dTabs", false);
    ApplyModeForcedValues();
    ValidateJobToolpathPosData();
    GetJobToolpathPosData(posData);
    // When no default tool can be read, the tool already in the model stays.
    if (std::unique_ptr<mcTool> read = ReadFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, kDefaultToolCount))
        tool = std::move(read);
}

void uiProfileMachineFormModel::SaveLastUsedValues() {
    ProfileWriteDouble(kSection, "CutDepth", record.CutDepth);
    ProfileWriteInt(kSection, "CutDirection", record.CutDirection);
    ProfileWriteInt(kSection, "ProfileType", record.ProfileSide());
    ProfileWriteBool(kSection, "KeepStartPoints", record.KeepStartPoints);
    ProfileWriteBool(kSection, "SquareCorners", record.CreateSquareCorners);
    ProfileWriteBool(kSection, "CornerSharpen", record.CornerSharpen);
    ProfileWriteBool(kSection, "UseTabs", record.UseTabs);
    ProfileWriteDouble(kSection, "TabLength", record.TabLength);
    ProfileWriteDouble(kSection, "TabThickness", record.TabThickness);
    ProfileWriteBool(kSection, "3dTabs", record.Use3dTabs);
    // CheckValues sets the step values to zero in the other modes. Writing them from there would
    // wipe the ones remembered from the last stepped inlay.
    if (Mode() == PROFILE_STEPPED_MALE_INLAY) {
        ProfileWriteDouble(kSection, "InlayStepDepth", record.InlayStepDepth);
        ProfileWriteDouble(kSection, "InlayStepWidth", record.InlayStepWidth);
    }
    rampData.SaveToProfile(kSection);
    leadData.SaveToProfile(kSection);
    sequencing.SaveToProfile(kSection);
    // Position data goes to the "Material" section, not this form's own, because it belongs to the
    // job and not to the profile form.
    posData.SaveParameters("Material");
    WriteFormDefaultTool(kDefaultToolFile, kDefaultToolVersion, tool.get());
}

bool uiProfileMachineFormModel::LoadFromToolpath(mcToolpath& toolpath) {
    const mcTool* own = toolpath.GetTool();
    if (!own) return false;
    // Cloned in the tool's own units, so its sizes are not converted. The toolpath keeps its tool
    // and the model owns the copy.
    std::unique_ptr<mcTool> copy = own->Clone(own->Data.InMM);
    // Both steps that can fail come before the model's tool, name and id change, so a false result
    // leaves the model as it was.
    if (!copy || !ReadToolpathParameters(toolpath)) return false;
    tool = std::move(copy);
    std::string name = toolpath.GetName();
    // Spaces, tabs and line breaks around the name are cut off: "  Cut 1 " becomes "Cut 1", and a
    // name of nothing but blanks becomes empty.
    const auto first = name.find_first_not_of(" \t\r\n");
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    record.ToolpathName = name;
    toolpathId = toolpath.GetId();
    // Comes after the parameters because the selection uses the filter they may have just
    // replaced.
    SelectToolpathVectors(filter, &toolpath);
    return true;
}

bool uiProfileMachineFormModel::ReadToolpathParameters(mcToolpath& toolpath) {
    utParameterList& list = toolpath.GetParameters();
    mcProfileParameterData read;
    // Starting from the current record means that keys the toolpath does not hold keep their
    // present values.
    read.CopyFrom(record);
    // Toolpaths come with one of two sets of keys: the record's own, which must load completely,
    // or the shared plain keys, where each unusable value is simply passed over.
    if (HasProfileParameters(list)) {
        if (!read.Load(list)) return false;
    } else {
        ReadProfileKeys(list, read, false);
    }
    mcToolpathDepthData depths = depthData;
    // Missing depth data is accepted and keeps the current passes; depth data that is present but
    // cannot be read fails the whole load.
    if (mcToolpathDepthData::HasDepthData(list) && !depths.LoadParameters(list)) return false;
    // Nothing in the model has changed up to here. Any new step that can fail belongs above this
    // line.
    record.CopyFrom(read);
    depthData = depths;
    tabData.LoadParameters(&list);
    rampData.LoadParameters(&list);
    leadData.LoadParameters(&list);
    // Sequencing and filter are replaced only when the toolpath stored them; otherwise the
    // settings in the model remain.
    if (mcSequencingData::HasParameters(list)) sequencing.LoadParameters(&list);
    if (vcGeometryFilter::HasStoredSettings(&list)) filter.LoadFromParameters(&list);
    ApplyModeForcedValues();
    return true;
}

void uiProfileMachineFormModel::SaveToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                                       const uiProfileRecords& records) {
    utParameterList& list = toolpath.GetParameters();
    records.tabs->SaveParameters(&list);
    records.ramp->SaveParameters(&list);
    records.leads->SaveParameters(&list);
    records.sequencing->SaveParameters(&list);
    list.SetString("EditingDialog", kEditingDialog);
    list.SetString("ToolpathType", kind);
    list.SetDouble("_2dToolpathTolerance", records.record->Tolerance);
    mcProfileParameterData stored;
    stored.CopyFrom(*records.record);
    stored.SaveParameters(list);
    records.filter->SaveToParameters(&list);
    records.depths->SaveParameters(list);
}

// Rings needed to cover a width. At a stepover of 2, a width of 10.5 holds 5 and leaves 0.5, more
// than a fifth of a stepover (0.4), so it takes 6. A width of 10.3 leaves 0.3 and stays at 5.
int uiProfileMachineFormModel::InlayRingCount(double width, double stepover) {
    if (!std::isfinite(width) || !std::isfinite(stepover)) return 0;
    // With no stepover to divide by, a single ring covers the width.
    if (!(stepover > 0.0)) return 1;
    const double whole = std::floor(width / stepover);
    double n = whole;
    if (width - whole * stepover > kExtraRingShare * stepover) n += 1;
    // Clamped while still a double, since a tiny stepover can give a quotient too large for an
    // int. The lower bound gives one ring to a width that holds no whole stepover.
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxRings)));
}

// ---- the calculation ----------------------------------------------------------------------------------

std::unique_ptr<mcToolpath> uiProfileMachineFormModel::BuildProfileToolpath(
    vdContourGroup* contours, const veEntityGroup* selection, bool exact, const mcTool* tool,
    const uiProfileRecords& records, bool* warning, std::unique_ptr<vdContourGroup>* preview, std::string* kind,
    bool interactive) {
    if (warning) *warning = false;
    if (!contours || contours->IsEmpty() || !tool || !CorvaneCadDoc::GetOpen()) return nullptr;
    const mcProfileParameterData& r = *records.record;
    const bool inMM = IsAppInMM();
    // Every length and the tool's sizes must be numbers before they shape a path.
    for (double v : {r.StartDepth, r.CutDepth, r.Allowance, r.Tolerance, r.TabLength, r.TabThickness,
                     r.InlayStepDepth, r.InlayStepWidth})
        if (!UsableLength(v)) return nullptr;
    if (!std::isfinite(tool->GetRadius(inMM)) || !std::isfinite(tool->GetStepdown(inMM)) ||
        !std::isfinite(tool->GetStepover(inMM)))
        return nullptr;
    contours->NumberContours();

    const int mode = ModeInRange(r.ProfileMode) ? r.ProfileMode : PROFILE_NORMAL;
    BuildContext c{tool, r, inMM, mode, r.ProfileSide(), ToolRadiusAt(*tool, r.CutDepth, inMM),
                   tool->GetRadius(inMM), false, interactive};
    c.sharpening = mode == PROFILE_NORMAL && IsTaperedTool(tool, r) && r.CornerSharpen;
    // The context's radius is already capped, so the uncapped one is asked for again: beyond the
    // full radius the taper has ended and the corners cannot be sharpened. This test is silent;
    // SharpeningReachable gives the message beforehand.
    if (c.sharpening && tool->GetRadiusAtHeight(static_cast<float>(std::fabs(r.CutDepth)), inMM) > c.fullRadius)
        return nullptr;

    // A copy, because fluting on the line forces a spiral ramp for this calculation and the form's
    // own ramp settings must not change with it.
    mcRampingData ramp;
    ramp.CopyFrom(*records.ramp);
    if (r.DoFluting && c.side == PROFILE_ON && mode == PROFILE_NORMAL) {
        ramp.DoRamping = true;
        ramp.RampType = RAMP_SPIRAL;
    }

    // The path's contours: the vectors themselves on the line, offsets otherwise.
    std::unique_ptr<vdContourGroup> path;
    // Stays 0 for a path on the line, which does not stand off its vectors.
    double distance = 0.0;
    bool useSorter = true;
    mcProfileToolpathData pass;
    if (c.side == PROFILE_ON) {
        if (kind) *kind = "Profile On";
        // This converts the caller's contours themselves, not a copy, so they may no longer hold
        // their Bezier spans afterwards.
        if (contours->ContainsBeziers() && !contours->Smash(r.Tolerance, true)) return nullptr;
        // The path is a separate group because it may be reversed, sorted and refitted below.
        path = contours->Clone();
        if (!path) return nullptr;
        // One open vector is enough to skip the contour sorter. The finished toolpath's moves are
        // reordered near the end of this function instead.
        useSorter = path->OpenCount() == 0;
        if (!useSorter && r.CutDirection == CLIMB_DIRECTION) path->Reverse();
    } else {
        if (kind) *kind = c.side == PROFILE_INSIDE ? "Profile Inside" : "Profile Outside";
        const double a = std::fabs(r.Allowance);
        switch (mode) {
            case PROFILE_MALE_INLAY:
                // With radius 3 and allowance 0.5 the path ends 2.5 outside the vectors, so the
                // part comes out 0.5 smaller all round. CheckValues clears the step width for a
                // plain male inlay; it adds to the offset for the lower part of a stepped one.
                path = OffsetTwice(*contours, -c.radius, 2 * c.radius - a + r.InlayStepWidth, c);
                break;
            case PROFILE_STEPPED_MALE_INLAY:
                path = OffsetStepped(*contours, c, *records.sequencing);
                pass.ContoursAnticlockwise = false;  // the ring sorter set the directions
                break;
            case PROFILE_FEMALE_INLAY:
                // The mirror of the male case: out by 3 and in by 5.5 puts the path 2.5 inside,
                // and a tool of radius 3 opens the recess 0.5 beyond the vectors. Together the two
                // leave room for the inlay.
                path = OffsetTwice(*contours, c.radius, -(2 * c.radius - a), c);
                break;
            default:
                path = c.sharpening ? OffsetSharpening(*contours, c, distance) : OffsetNormal(*contours, c, distance);
                break;
        }
        if (!path || path->IsEmpty()) return nullptr;
    }

    // Cut order.
    if (records.sequencing->HasSequenceType(10)) path->SortContours();
    // Only a tolerance that differs from the default calls for a refit. If the fitted copy cannot
    // be made, the path goes on as it is.
    if (DiffersFromDefaultTolerance(r.Tolerance, inMM) && r.Tolerance > 0.0) {
        if (std::unique_ptr<vdContourGroup> fitted = path->CreateTolerancedCopy(r.Tolerance)) path = std::move(fitted);
    }
    if (useSorter && !OrderContours(*path, *records.sequencing, *records.posData)) return nullptr;

    // Tabs come after the refit and the ordering, which may replace or rearrange the contours. The
    // step part of a stepped inlay gets none; BuildInlayPart switches to the male mode, so its
    // lower part can carry them.
    if (r.UseTabs && !c.sharpening && !r.DoFluting && mode != PROFILE_STEPPED_MALE_INLAY)
        ApplyTabs(*path, c, distance);

    mcToolpathDepths depths;
    if (!MakeDepths(c, records.depths, depths)) return nullptr;
    pass.Side = c.side;
    pass.Direction = r.CutDirection;
    pass.SetDepths(depths);

    // The start of a contour may be moved only if nothing depends on where it lies: the user's
    // kept start points, a lead-in and a flute each fix it.
    const bool moveStart = !r.KeepStartPoints && !records.leads->DoLeadIn && !r.DoFluting;
    // The toolpath gets a tool of its own; the caller's stays untouched and remains the caller's.
    std::unique_ptr<mcTool> toolCopy = tool->Clone(tool->Data.InMM);
    if (!toolCopy) return nullptr;
    bool leadsSkipped = false;
    auto made = std::make_unique<mcProfileToolpath>(r.ToolpathName, std::move(toolCopy), pass, ramp, *records.leads,
                                                    *records.posData, path.get(),
                                                    selection ? selection->Clone() : nullptr, moveStart,
                                                    GetUnitsTolerance(), &leadsSkipped, r.DoFluting, preview);
    if (made->IsEmpty()) return nullptr;
    if (warning) *warning = leadsSkipped;
    std::unique_ptr<mcToolpath> toolpath = std::move(made);
    // The counterpart of the skipped sorter: with open vectors in the path, the sequencing is
    // applied to the finished moves.
    if (!useSorter) {
        std::unique_ptr<mcToolpathOrderer> orderer = BuildToolpathOrderer(toolpath.get(), *records.sequencing);
        ReorderToolpathMoves(orderer.get(), toolpath.get());
    }
    toolpath->SetCalcFlag(exact ? 1 : 0);
    SaveToolpathParameters(kind ? *kind : std::string(), *toolpath, records);
    return toolpath;
}

namespace {

// The contours to cut: open vectors dropped for outside and inside when a closed one exists.
std::unique_ptr<vdContourGroup> GatherContours(CorvaneCadDoc& doc, const veEntityGroup& selection, int side,
                                               bool interactive, bool& exact) {
    bool dropOpen = false;
    if (side != PROFILE_ON) {
        bool scratchExact = true;
        // A trial run just to count. It is not interactive and writes to a scratch flag, so the
        // user is asked nothing twice and the caller's `exact` reflects the real gathering alone.
        std::unique_ptr<vdContourGroup> probe = doc.GetSelectedContourGroup(&selection, &scratchExact, false, false, false);
        // True when at least one contour is closed: 3 contours with 1 open drop the open one. If
        // all are open they are kept, so a selection of lines can still be cut to one side.
        dropOpen = probe && probe->Count() > probe->OpenCount();
    }
    std::unique_ptr<vdContourGroup> group = doc.GetSelectedContourGroup(&selection, &exact, interactive, dropOpen, true);
    // The vectors are flattened to height zero; the cutting depths come from the passes.
    if (group) group->SetZHeight(0.0);
    return group;
}

// 359: corner sharpening deeper than the tool's tapered part.
bool SharpeningReachable(const mcTool& tool, const mcProfileParameterData& r, bool interactive) {
    if (!uiProfileMachineFormModel::IsTaperedTool(&tool, r) || !r.CornerSharpen) return true;
    const bool inMM = IsAppInMM();
    const double full = tool.GetRadius(inMM);
    if (!(tool.GetRadiusAtHeight(static_cast<float>(std::fabs(r.CutDepth)), inMM) > full)) return true;
    if (interactive) {
        // The depth named to the user is where the tool reaches 99% of its radius, just short of
        // the end of the taper. For a radius of 5 that is the height at 4.95.
        const double reach = tool.GetHeightAtRadius(static_cast<float>(kReachableShare * full), inMM);
        ShowMessageBox(rsFormatString(359, reach, GetAppUnitsText()), 0);
    }
    return false;
}

// 127: the cut goes deeper than the material; only OK goes on.
bool MaterialDepthAccepted(const mcTool& tool, const mcProfileParameterData& r, bool interactive) {
    // With engraving and a nose cone, the cone's depth takes the place of the cut depth in the
    // total.
    const double total = r.StartDepth + ((r.DoEngraving && r.UseNoseCone) ? r.NoseConeDepth : r.CutDepth);
    // No question is asked without a user, for a drag tool or on a rotary job; the depth is
    // accepted as it stands.
    if (!interactive || tool.GetType() == mcToolType::DIAMOND_DRAG || IsRotaryWrapEnabled()) return true;
    const double thickness = GetMaterialThickness();
    // Cutting exactly through is accepted: a start of 2 and a cut of 10 in material 12 thick pass
    // without a question.
    if (!(thickness < total)) return true;
    return ShowMessageBox(rsFormatString(127, thickness, total), kDepthQuestionStyle) == utIDOK;
}

// Mode 2's second part: a male inlay from the step depth down to the cut depth.
std::unique_ptr<mcToolpath> BuildInlayPart(vdContourGroup* contours, const veEntityGroup* selection, bool exact,
                                           const mcTool* tool, const uiProfileRecords& records,
                                           std::unique_ptr<vdContourGroup>* preview, bool interactive) {
    mcProfileParameterData second;
    second.CopyFrom(*records.record);
    second.ProfileMode = PROFILE_MALE_INLAY;
    // The start moves down by as much as the cut shrinks, so the bottom stays put. Start 0, cut 10
    // and step 4 become start 4 and cut 6, still ending at 10. Reversing the order of clearing the
    // step depth and these two lines would lose the step.
    second.StartDepth += second.InlayStepDepth;
    second.CutDepth -= second.InlayStepDepth;
    // Cleared so that MakeDepths uses the pass list. The step width is kept on purpose: the male
    // inlay's offset adds it.
    second.InlayStepDepth = 0.0;
    // The form's passes cover the whole cut from the old start, so this part gets a list of its
    // own for its new start and depth.
    mcToolpathDepthData depths;
    depths.Copy(*records.depths);
    depths.Depths.StartDepth = second.StartDepth;
    depths.CalculatePassDepths(second.CutDepth, tool->GetStepdown(IsAppInMM()));
    // Copies the pointers and redirects two of them to locals. The rest still refer to the
    // caller's records, and the bundle must not be used after this function returns.
    uiProfileRecords r = records;
    r.record = &second;
    r.depths = &depths;
    bool warning = false;
    std::string kind;
    return uiProfileMachineFormModel::BuildProfileToolpath(contours, selection, exact, tool, r, &warning, preview,
                                                           &kind, interactive);
}

}  // namespace

mcToolpath* uiProfileMachineFormModel::CreateToolpath(bool interactive, const uiProfileRecords& records,
                                                      const utUuid& toolpathId, const mcTool* tool, bool previews) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!tool || !doc) return nullptr;
    const veEntityGroup selection(doc->GetSelection(), true);
    if (selection.GetCount() == 0) {
        Tell(interactive, 102);
        return nullptr;
    }
    const mcProfileParameterData& r = *records.record;
    bool exact = true;
    std::unique_ptr<vdContourGroup> contours = GatherContours(*doc, selection, r.ProfileSide(), interactive, exact);
    if (!contours) return nullptr;
    if (!SharpeningReachable(*tool, r, interactive)) return nullptr;
    if (!MaterialDepthAccepted(*tool, r, interactive)) return nullptr;

    const bool stepped = r.ProfileMode == PROFILE_STEPPED_MALE_INLAY;
    // Cloned before the first build, which works on the contours it is given. The second part has
    // to start from the vectors as they were gathered.
    std::unique_ptr<vdContourGroup> kept = stepped ? contours->Clone() : nullptr;
    bool warning = false;
    std::string kind;
    std::unique_ptr<vdContourGroup> preview;
    std::unique_ptr<mcToolpath> result = BuildProfileToolpath(
        contours.get(), &selection, exact, tool, records, &warning, previews ? &preview : nullptr, &kind, interactive);

    if (result && stepped && kept) {
        std::unique_ptr<vdContourGroup> secondPreview;
        std::unique_ptr<mcToolpath> second = BuildInlayPart(kept.get(), &selection, exact, tool, records,
                                                            previews ? &secondPreview : nullptr, interactive);
        if (second) {
            // The step part's preview takes over the contours of the lower part, so both appear as
            // one preview under one toolpath.
            if (preview && secondPreview)
                while (!secondPreview->IsEmpty()) preview->AddTail(secondPreview->RemoveHead());
            std::unique_ptr<mcTool> toolCopy = tool->Clone(tool->Data.InMM);
            auto composite = std::make_unique<mcCompositeToolpath>(r.ToolpathName, std::move(toolCopy),
                                                                   *records.posData, selection.Clone());
            if (composite->AddToolpath(std::move(result)) && composite->AddToolpath(std::move(second))) {
                // The composite stores the form's full record, stepped mode and whole cut depth
                // included, so re-editing shows the entered values and not those derived for the
                // lower part.
                SaveToolpathParameters(kind, *composite, records);
                result = std::move(composite);
            }
        }
    }
    // Projection comes after the two parts are joined, so a stepped inlay is projected as a whole.
    if (result && r.ProjectToolpath)
        result = ProjectOntoDocumentModel(std::move(result), true, mcDefaultToleranceKind::Tolerance2d);

    // Registration receives the edited toolpath's id. An empty result goes through it as well, so
    // failures of the build, the projection and the registration all end in the one report below.
    mcToolpath* made = RegisterFormToolpath(std::move(result), toolpathId);
    if (!made) {
        ReportCalculateFailure(interactive);
        doc->Refresh2DView(true);
        return nullptr;
    }
    if (warning && interactive) ShowMessageBoxId(440);
    // The preview waits until the toolpath is registered because it is filed under that toolpath's
    // id. It is drawn twice as wide as the tool's radius at the cut depth, not at its full width.
    if (preview && !preview->IsEmpty()) {
        const bool inMM = IsAppInMM();
        const double width = 2 * ToolRadiusAt(*tool, r.CutDepth, inMM);
        doc->AddToolpathPreview(std::move(preview), made->GetId(), kProfilePreviewKind, width, inMM, true);
    }
    doc->Refresh2DView(true);
    return made;
}

// ---- what the form shows ------------------------------------------------------------------------------

uiProfileFormView ProfileFormRefresh(const uiProfileMachineFormModel& m) {
    const bool inMM = IsAppInMM();
    const mcTool* tool = m.tool.get();
    const int side = m.record.ProfileSide();
    uiProfileFormView v;
    static constexpr unsigned kPictures[3][2] = {{296, 295}, {298, 297}, {294, 293}};  // [side][direction]
    // The side is clamped because it serves as an array index; any direction other than
    // conventional shows the climb picture.
    v.picture = kPictures[std::clamp(side, 0, 2)][m.record.CutDirection == CONVENTIONAL_DIRECTION ? 1 : 0];
    // The allowance has no effect on a path along the line or on a sharpened one, as
    // OffsetSharpening leaves it out.
    v.allowanceEnabled = side != PROFILE_ON && !m.CornerSharpeningApplies();
    const bool stepped = m.Mode() == PROFILE_STEPPED_MALE_INLAY;
    v.passControlsVisible = !stepped;
    v.stepControlsVisible = stepped;
    v.passesEnabled = tool && !stepped;
    // Without a tool the count shows 0, even if the pass list still holds passes.
    v.passCountText = std::to_string(tool ? m.depthData.Depths.GetNumDepths() : 0);
    v.toolName = tool ? tool->GetName() : rsGetString(258);
    v.toolNameEnabled = v.editToolEnabled = v.calculateEnabled = tool != nullptr;
    v.sideVisible = m.Mode() == PROFILE_NORMAL;
    v.unitsText = rsGetString(inMM ? 125 : 126);
    v.safeZText = FormSafeZText(m.posData);
    v.homeText = FormHomeText(m.posData);
    return v;
}

unsigned LeadPicture(int code) {
    static constexpr unsigned kLeadPictures[] = {0, 402, 401, 400, 399, 397, 405, 404, 403};
    // The code is the one ProfilePagesRefresh works out; 0, for no lead, and anything outside 1 to
    // 8 show no picture.
    return code >= 1 && code <= 8 ? kLeadPictures[code] : 0;
}

// Keeps ramp and lead settings compatible. The order matters: a spiral together with a lead-in
// first becomes a zigzag, and the second rule then sees the new type, so ramping on the lead-in
// survives the change.
void ApplyRampRules(mcRampingData& ramp, const mcLeadInOutData& leads) {
    if (leads.DoLeadIn && ramp.RampType == RAMP_SPIRAL) ramp.RampType = RAMP_ZIG_ZAG;
    if (!leads.DoLeadIn || ramp.RampType == RAMP_SPIRAL) ramp.RampOnLeadIn = false;
}

uiProfilePagesView ProfilePagesRefresh(const uiProfileMachineFormModel& m) {
    uiProfilePagesView v;
    // Corner sharpening shuts off the tab controls, in line with BuildProfileToolpath, which
    // places no tabs on a sharpened path.
    const bool locked = m.CornerSharpeningApplies();
    v.tabsCheckEnabled = !locked;
    v.tabValuesEnabled = m.record.UseTabs && !locked;
    v.showTabs = v.tabValuesEnabled;

    const mcLeadInOutData& l = m.leadData;
    v.leadControlsEnabled = l.DoLeadIn;
    v.leadAngleEnabled = l.DoLeadIn && l.LeadType == LINEAR_LEAD;
    v.leadRadiusEnabled = l.DoLeadIn && l.LeadType == CIRCULAR_LEAD;
    // A lead of zero length leaves the code at 0 and so shows no picture, though its controls
    // remain enabled.
    if (l.DoLeadIn && l.LeadLength > 0.0) {
        const bool overcut = l.OvercutDistance > 0.0;
        const int variant = (overcut ? 2 : 0) + (l.DoLeadOut ? 1 : 0);  // plain, out, overcut, both
        // Linear leads take codes 1 to 4 and the others 5 to 8. A circular lead with both a
        // lead-out and an overcut gives 5 + 2 + 1 = 8.
        v.leadCode = (l.LeadType == LINEAR_LEAD ? 1 : 5) + variant;
    }

    v.rampControlsEnabled = m.rampData.DoRamping;
    v.spiralEnabled = m.rampData.DoRamping && !l.DoLeadIn;

    v.squareEnabled = m.record.ProfileSide() != PROFILE_ON;
    v.sharpenEnabled = m.IsTaperedTool();
    const bool sharpened = m.IsTaperedTool() && m.record.CornerSharpen;
    const bool square = m.record.CreateSquareCorners;
    // Sharpening is tested again with the tool's taper, so a ticked option that cannot apply does
    // not change the picture.
    v.cornerPicture = sharpened ? (square ? 339 : 338) : (square ? 336 : 337);
    return v;
}

// ---- registration ----------------------------------------------------------------------------------------

void RegisterProfileFormEditingDialog(std::function<bool(mcToolpath&)> edit) {
    // One fresh model per recalculation: nothing of an earlier run leaks into the next.
    auto loaded = std::make_shared<std::unique_ptr<uiProfileMachineFormModel>>();
    mcEditingDialogEntry entry;
    entry.edit = std::move(edit);
    entry.load = [loaded](mcToolpath& toolpath) {
        // The mode is read ahead of the rest because the constructor needs it to set up the forced
        // values and the name; a toolpath without the key is taken as a normal profile.
        const std::int32_t mode = toolpath.GetParameters().GetInt("_ppdProfileMode", PROFILE_NORMAL);
        *loaded = std::make_unique<uiProfileMachineFormModel>(mode);
        if ((*loaded)->LoadFromToolpath(toolpath)) return true;
        // A model that failed to load is discarded, so a calculation started after it finds none
        // and returns false.
        loaded->reset();
        return false;
    };
    entry.calculate = [loaded](const mcToolpathPosData& position, utProgressBar*) {
        // Takes the model out of the shared slot, so each successful load serves one calculation;
        // a second call without a new load returns false.
        std::unique_ptr<uiProfileMachineFormModel> model = std::move(*loaded);
        if (!model) return false;
        // The position passed in replaces the job data that the model's constructor had filled in.
        model->posData = position;
        // Runs without questions but with previews. The model dies at the end of the call, and the
        // result reports only whether a toolpath was registered.
        return model->CreateToolpath(false, true) != nullptr;
    };
    RegisterEditingDialog(uiProfileMachineFormModel::kEditingDialog, std::move(entry));
}

namespace {
// Registers recalculation during static initialisation, with no edit function, so it does not
// depend on a form having been opened. The comma expression only supplies a value for the
// constant.
const bool registeredAtLoad = (RegisterProfileFormEditingDialog(nullptr), true);
}  // namespace
