// Profile settings: defaults, keys by version and the units of stored lengths.
#include "mcProfileParameterData.h"

#include "mcDefaultTolerance.h"
#include "mcRecordUnits.h"
#include "utAppShell.h"
#include "utParameterList.h"

namespace {
constexpr char kVersionKey[] = "_ppdVersion";
constexpr std::int32_t kMissingVersion = 999;  // a missing version reads as newer
}  // namespace

mcProfileParameterData::mcProfileParameterData()
    : TabLength(IsAppInMM() ? 12.0 : 0.5), TabThickness(IsAppInMM() ? 3.0 : 0.125) {
    Tolerance = GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::Tolerance2d);
}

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

bool mcProfileParameterData::SaveParameters(utParameterList& target) {
    target.Merge(&GetParameters(), true, false);
    target.SetInt(kVersionKey, kVersion);
    target.SetBool("_ppdInMM", IsAppInMM());
    target.SetString("_ppdToolpathName", ToolpathName);
    target.SetDouble("_ppdStartDepth", StartDepth);
    target.SetDouble("_ppdCutDepth", CutDepth);
    target.SetInt("_ppdCutDirection", CutDirection);
    target.SetInt("_ppdProfileType", KindSpecific);
    target.SetDouble("_ppdAllowance", Allowance);
    target.SetDouble("_ppdTolerance", Tolerance);
    target.SetBool("_ppdPreserveArcs", PreserveArcs);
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
    NewerVersion = 0;
    if (!HasProfileParameters(source)) NewerVersion = 1;
    const std::int32_t version = source.GetInt(kVersionKey, kMissingVersion);
    if (version > kVersion) NewerVersion = 1;
    MergeParameters(&source, true, false);
    if (ToolpathName.empty()) ToolpathName = source.GetString("_ppdToolpathName", "", true);

    const bool jobInMM = IsAppInMM();
    const bool storedInMM = source.GetBool("_ppdInMM", jobInMM, true);
    StartDepth = source.GetDouble("_ppdStartDepth", StartDepth, true);
    CutDepth = source.GetDouble("_ppdCutDepth", CutDepth, true);
    CutDirection = source.GetInt("_ppdCutDirection", CutDirection, true);
    KindSpecific = source.GetInt("_ppdProfileType", KindSpecific, true);
    Allowance = source.GetDouble("_ppdAllowance", Allowance, true);
    Tolerance = source.GetDouble("_ppdTolerance", Tolerance, true);
    PreserveArcs = source.GetBool("_ppdPreserveArcs", PreserveArcs, true);
    KeepStartPoints = source.GetBool("_ppdKeepStatrPoints", KeepStartPoints, true);
    CreateSquareCorners = source.GetBool("_ppdSquareCorners", CreateSquareCorners, true);
    CornerSharpen = source.GetBool("_ppdCornerSharpen", CornerSharpen, true);
    UseTabs = source.GetBool("_ppdUseTabs", UseTabs, true);
    TabLength = source.GetDouble("_ppdTabLength", TabLength, true);
    TabThickness = source.GetDouble("_ppdTabThickness", TabThickness, true);
    Use3dTabs = source.GetBool("_ppd3dTabs", Use3dTabs, true);
    // Keys of versions after the stored one keep the record's value and are
    // added to the list, so that the list is complete when saved again.
    const auto readDouble = [&](std::int32_t since, const char* key, double& field) {
        if (version >= since) field = source.GetDouble(key, field, true);
        else if (!source.ParameterExists(key, UTP_DOUBLE)) source.SetDouble(key, field);
    };
    const auto readInt = [&](std::int32_t since, const char* key, std::int32_t& field) {
        if (version >= since) field = source.GetInt(key, field, true);
        else if (!source.ParameterExists(key, UTP_INT)) source.SetInt(key, field);
    };
    const auto readBool = [&](std::int32_t since, const char* key, bool& field) {
        if (version >= since) field = source.GetBool(key, field, true);
        else if (!source.ParameterExists(key, UTP_BOOL)) source.SetBool(key, field);
    };
    readBool(2, "_ppdDoEngraving", DoEngraving);
    readDouble(2, "_ppdEngravingStepover", EngravingStepover);
    readBool(2, "_ppdUseNoseCone", UseNoseCone);
    readInt(2, "_ppdNumNoseConePasses", NumNoseConePasses);
    readDouble(2, "_ppdNoseConeDepth", NoseConeDepth);
    readBool(3, "_ppdProjectToolpath", ProjectToolpath);
    readBool(4, "_ppdDoFluting", DoFluting);
    readInt(5, "_ppdProfileMode", ProfileMode);
    readDouble(6, "_ppdInlayStepDepth", InlayStepDepth);
    readDouble(6, "_ppdInlayStepWidth", InlayStepWidth);

    const double f = StoredLengthFactor(storedInMM, jobInMM);
    if (f != 1.0) {
        for (double* length : {&StartDepth, &CutDepth, &Allowance, &Tolerance, &TabLength, &TabThickness,
                               &EngravingStepover, &NoseConeDepth, &InlayStepDepth, &InlayStepWidth})
            *length *= f;
    }
    return true;
}
