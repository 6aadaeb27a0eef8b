// Profile settings: defaults, keys by version and the units of stored lengths.
#include "mcProfileParameterData.h"

#include "mcDefaultTolerance.h"
#include "mcRecordKeys.h"
#include "mcRecordLimits.h"
#include "mcRecordUnits.h"
#include "utAppShell.h"
#include "utParameterList.h"

namespace {
// Saving, loading and the presence test all go through this one constant, so the spelling they
// agree on is kept in a single place.
constexpr char kVersionKey[] = "_ppdVersion";
}  // namespace

// The tab sizes have no initialiser in the class, so they must be set here. The units are sampled
// once, at construction: a record built in an inch job keeps 0.5 and 0.125 even if the job's units
// change later.
mcProfileParameterData::mcProfileParameterData()
    : TabLength(IsAppInMM() ? 12.0 : 0.5), TabThickness(IsAppInMM() ? 3.0 : 0.125) {
    // Set in the body because Tolerance is a base member, which a derived initialiser list can't
    // name.
    Tolerance = GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::Tolerance2d);
}

// Fields are copied by hand, so a new profile field must be added here as well as to
// SaveParameters and Load. The side lives in the base's KindSpecific and is left to the base's
// copy.
void mcProfileParameterData::CopyFrom(const mcProfileParameterData& other) {
    if (&other == this) return;
    mcToolpathParameterData::CopyFrom(other);
    ProfileMode = other.ProfileMode;
    KeepStartPoints = other.KeepStartPoints;
    CreateSquareCorners = other.CreateSquareCorners;
    CornerSharpen = other.CornerSharpen;
    UseTabs = other.UseTabs;
    TabLength = other.TabLength;
    TabThickness = other.TabThickness;
    Use3dTabs = other.Use3dTabs;
    ProjectToolpath = other.ProjectToolpath;
    DoFluting = other.DoFluting;
    InlayStepDepth = other.InlayStepDepth;
    InlayStepWidth = other.InlayStepWidth;
}

bool HasProfileParameters(const utParameterList& list) {
    return list.ParameterExists(kVersionKey, UTP_INT);
}

// Lengths are written as they stand, with no conversion; "_ppdInMM" records the units they are in,
// and Load derives its factor from that flag.
bool mcProfileParameterData::SaveParameters(utParameterList& target) {
    BeginRecordSave(*this, target, kVersionKey, kVersion, "_ppdInMM", IsAppInMM(), "_ppdToolpathName", ToolpathName);
    target.SetDouble("_ppdStartDepth", StartDepth);
    target.SetDouble("_ppdCutDepth", CutDepth);
    target.SetInt("_ppdCutDirection", CutDirection);
    // This key holds the side (outside, inside or on); ProfileMode, the inlay choice, has its own
    // key further down.
    target.SetInt("_ppdProfileType", KindSpecific);
    target.SetDouble("_ppdAllowance", Allowance);
    target.SetDouble("_ppdTolerance", Tolerance);
    target.SetBool("_ppdPreserveArcs", PreserveArcs);
    // The key's spelling is part of the stored form. Load asks for the same characters, so
    // changing it would leave the value in existing lists unread.
    target.SetBool("_ppdKeepStatrPoints", KeepStartPoints);
    target.SetBool("_ppdSquareCorners", CreateSquareCorners);
    target.SetBool("_ppdCornerSharpen", CornerSharpen);
    target.SetBool("_ppdUseTabs", UseTabs);
    target.SetDouble("_ppdTabLength", TabLength);
    target.SetDouble("_ppdTabThickness", TabThickness);
    target.SetBool("_ppd3dTabs", Use3dTabs);
    target.SetBool("_ppdDoEngraving", DoEngraving);
    target.SetDouble("_ppdEngravingStepover", EngravingStepover);
    target.SetBool("_ppdUseNoseCone", UseNoseCone);
    target.SetInt("_ppdNumNoseConePasses", NumNoseConePasses);
    target.SetDouble("_ppdNoseConeDepth", NoseConeDepth);
    target.SetBool("_ppdProjectToolpath", ProjectToolpath);
    target.SetBool("_ppdDoFluting", DoFluting);
    target.SetInt("_ppdProfileMode", ProfileMode);
    target.SetDouble("_ppdInlayStepDepth", InlayStepDepth);
    target.SetDouble("_ppdInlayStepWidth", InlayStepWidth);
    return true;
}

bool mcProfileParameterData::Load(utParameterList& source) {
    const bool jobInMM = IsAppInMM();
    // A list without the units flag is taken to be in the job's units.
    const bool storedInMM = source.GetBool("_ppdInMM", jobInMM);
    const double f = StoredLengthFactor(storedInMM, jobInMM);
    // Runs before any field is assigned, so a refused list leaves the record as it was. The names
    // match the ten lengths converted at the end; a new length belongs in both places.
    if (!ListValuesUsable(source, f, jobInMM,
                          {"_ppdStartDepth", "_ppdCutDepth", "_ppdAllowance", "_ppdTolerance", "_ppdTabLength",
                           "_ppdTabThickness", "_ppdEngravingStepover", "_ppdNoseConeDepth", "_ppdInlayStepDepth",
                           "_ppdInlayStepWidth"}))
        return false;
    // Unlike the other records, a profile list without its version is still
    // read, but the record is flagged as unusable.
    bool newer = !HasProfileParameters(source);
    const std::int32_t version =
        BeginRecordLoad(*this, source, kVersionKey, kVersion, "_ppdToolpathName", ToolpathName, newer);
    NewerVersion = newer ? 1 : 0;

    source.GetBool("_ppdInMM", jobInMM, true);  // a list read once holds every key
    // The optional third argument of Read is the version that introduced the key. A version 3 list
    // thus supplies "_ppdProjectToolpath" but not the fluting, mode or inlay step keys, whose
    // fields keep the values they had before the call.
    mcRecordKeyReader keys(source, version);
    keys.Read("_ppdStartDepth", StartDepth);
    keys.Read("_ppdCutDepth", CutDepth);
    keys.Read("_ppdCutDirection", CutDirection);
    keys.Read("_ppdProfileType", KindSpecific);
    keys.Read("_ppdAllowance", Allowance);
    keys.Read("_ppdTolerance", Tolerance);
    keys.Read("_ppdPreserveArcs", PreserveArcs);
    keys.Read("_ppdKeepStatrPoints", KeepStartPoints);
    keys.Read("_ppdSquareCorners", CreateSquareCorners);
    keys.Read("_ppdCornerSharpen", CornerSharpen);
    keys.Read("_ppdUseTabs", UseTabs);
    keys.Read("_ppdTabLength", TabLength);
    keys.Read("_ppdTabThickness", TabThickness);
    keys.Read("_ppd3dTabs", Use3dTabs);
    keys.Read("_ppdDoEngraving", DoEngraving, 2);
    keys.Read("_ppdEngravingStepover", EngravingStepover, 2);
    keys.Read("_ppdUseNoseCone", UseNoseCone, 2);
    keys.Read("_ppdNumNoseConePasses", NumNoseConePasses, 2);
    keys.Read("_ppdNoseConeDepth", NoseConeDepth, 2);
    keys.Read("_ppdProjectToolpath", ProjectToolpath, 3);
    keys.Read("_ppdDoFluting", DoFluting, 4);
    keys.Read("_ppdProfileMode", ProfileMode, 5);
    keys.Read("_ppdInlayStepDepth", InlayStepDepth, 6);
    keys.Read("_ppdInlayStepWidth", InlayStepWidth, 6);

    if (f != 1.0) {
        // With an inch list in a millimetre job, a stored tab length of 0.5 becomes 12.7. Angles,
        // counts and flags must stay out of this list.
        for (double* length : {&StartDepth, &CutDepth, &Allowance, &Tolerance, &TabLength, &TabThickness,
                               &EngravingStepover, &NoseConeDepth, &InlayStepDepth, &InlayStepWidth})
            *length *= f;
    }
    // True is also returned when NewerVersion was set to 1, so a caller has to look at that flag
    // as well as the result.
    return true;
}
