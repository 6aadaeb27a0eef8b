// Pocket and roughing settings: keys by version and the units of stored lengths.
#include "mcPocketParameterData.h"

#include "mcDefaultTolerance.h"
#include "mcRecordKeys.h"
#include "mcRecordLimits.h"
#include "mcRecordUnits.h"
#include "utAppShell.h"
#include "utParameterList.h"

namespace {
// The pocket and the roughing record both write these three keys, so finding them in a list does
// not tell which of the two saved it.
constexpr char kVersionKey[] = "_pkpdVersion";
constexpr char kInMMKey[] = "_pkpdInMM";
constexpr char kNameKey[] = "_pkpdToolpathName";

// The version, newer-version flag, merge and name of a "_pkpd" list, and the
// factor that brings its lengths into the job's units.
mcRecordKeyReader BeginPocketLoad(mcToolpathParameterData& record, utParameterList& source,
                                  std::int32_t currentVersion, double& lengthFactor) {
    // Set by BeginRecordLoad and kept on the record as 0 or 1 in NewerVersion.
    bool newer = false;
    const std::int32_t version =
        BeginRecordLoad(record, source, kVersionKey, currentVersion, kNameKey, record.ToolpathName, newer);
    record.NewerVersion = newer ? 1 : 0;
    const bool jobInMM = IsAppInMM();
    // A list without the units key is taken to be in the job's units, which gives a factor of 1. A
    // list stored in inches and loaded into a millimetre job gives 25.4. The factor is only
    // returned here; each Load applies it to its own lengths.
    lengthFactor = StoredLengthFactor(source.GetBool(kInMMKey, jobInMM, true), jobInMM);
    return mcRecordKeyReader(source, version);
}

// Whether the record may take the list's doubles (ListValuesUsable), with the
// list's units looked up without adding the key.
bool ValuesUsable(utParameterList& source, std::initializer_list<const char*> lengths,
                  std::initializer_list<const char*> numbers) {
    // Uses the same default for missing units as BeginPocketLoad, so the check and the load work
    // with the same factor.
    const bool jobInMM = IsAppInMM();
    const double factor = StoredLengthFactor(source.GetBool(kInMMKey, jobInMM), jobInMM);
    return ListValuesUsable(source, factor, jobInMM, lengths, numbers);
}

}  // namespace

// Looks only for the version key, and only as an integer. It is the first test in both Load
// methods, so a list without it is refused before any value is looked at.
bool HasPocketParameters(const utParameterList& list) { return list.ParameterExists(kVersionKey, UTP_INT); }

// The defaults are chosen in the job's units at construction: a ramp distance of 25 in millimetres
// or 1 in inches, with a matching 2D tolerance.
mcPocketParameterData::mcPocketParameterData() : RampDistance(IsAppInMM() ? 25.0 : 1.0) {
    Tolerance = GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::Tolerance2d);
}

// Lengths are written as they stand, with the units flag beside them, and Load does the
// converting. A key added here also needs a read in Load, with the version that introduced it.
bool mcPocketParameterData::SaveParameters(utParameterList& target) {
    BeginRecordSave(*this, target, kVersionKey, kVersion, kInMMKey, IsAppInMM(), kNameKey, ToolpathName);
    target.SetDouble("_pkpdStartDepth", StartDepth);
    target.SetDouble("_pkpdCutDepth", CutDepth);
    target.SetInt("_pkpdCutDirection", CutDirection);
    target.SetDouble("_pkpdAllowance", Allowance);
    target.SetDouble("_pkpdTolerance", Tolerance);
    target.SetBool("_pkpdPreserveArcs", PreserveArcs);
    target.SetBool("_pkpdDoRaster", DoRasterClearance);
    target.SetDouble("_pkpdRasterAngle", RasterAngle);
    target.SetBool("_pkpdDo2ndRaster", Do2ndRaster);
    target.SetInt("_pkpdProfileType", ProfilePassType);
    target.SetDouble("_pkpdRasterAllowance", RasterAllowance);
    target.SetBool("_pkpdDoRamping", DoRamping);
    target.SetDouble("_pkpdRampDistance", RampDistance);
    target.SetBool("_pkpdDoEngraving", DoEngraving);
    target.SetDouble("_pkpdEngravingStepover", EngravingStepover);
    target.SetBool("_pkpdUseNoseCone", UseNoseCone);
    target.SetInt("_pkpdNumNoseConePasses", NumNoseConePasses);
    target.SetDouble("_pkpdNoseConeDepth", NoseConeDepth);
    target.SetBool("_pkpdProjectToolpath", ProjectToolpath);
    target.SetBool("_pkpdUseAreaClearTool", UseAreaClearTool);
    target.SetInt("_pkpdPocketMode", PocketMode);
    target.SetInt("_pkpdSimColourMode", SimColourMode);
    target.SetInt("_pkpdSimColour", SimColour);
    target.SetInt("_pkpd2ndSimColourMode", SimColourMode2);
    target.SetInt("_pkpd2ndSimColour", SimColour2);
    target.SetBool("_pkpdUseSelectionOrder", UseSelectionOrder);
    return true;
}

// Every stored double is checked before the record is changed, so a false return leaves the record
// as it was. The first group of keys is checked as lengths, the second as plain numbers; the first
// must match the list of members scaled at the end.
bool mcPocketParameterData::Load(utParameterList& source) {
    if (!HasPocketParameters(source) ||
        !ValuesUsable(source,
                      {"_pkpdStartDepth", "_pkpdCutDepth", "_pkpdAllowance", "_pkpdTolerance", "_pkpdRasterAllowance",
                       "_pkpdRampDistance", "_pkpdEngravingStepover", "_pkpdNoseConeDepth"},
                      {"_pkpdRasterAngle"}))
        return false;
    double f = 1.0;
    mcRecordKeyReader keys = BeginPocketLoad(*this, source, kVersion, f);
    keys.Read("_pkpdStartDepth", StartDepth);
    keys.Read("_pkpdCutDepth", CutDepth);
    keys.Read("_pkpdCutDirection", CutDirection);
    keys.Read("_pkpdAllowance", Allowance);
    keys.Read("_pkpdTolerance", Tolerance);
    keys.Read("_pkpdPreserveArcs", PreserveArcs);
    // The third argument is the list version that brought the key in. Keys without one are read
    // from a list of any version.
    keys.Read("_pkpdDoRaster", DoRasterClearance, 2);
    keys.Read("_pkpdRasterAngle", RasterAngle, 2);
    keys.Read("_pkpdDo2ndRaster", Do2ndRaster, 2);
    keys.Read("_pkpdProfileType", ProfilePassType, 2);
    keys.Read("_pkpdRasterAllowance", RasterAllowance, 2);
    keys.Read("_pkpdDoRamping", DoRamping, 2);
    keys.Read("_pkpdRampDistance", RampDistance, 2);
    keys.Read("_pkpdDoEngraving", DoEngraving, 3);
    keys.Read("_pkpdEngravingStepover", EngravingStepover, 3);
    keys.Read("_pkpdUseNoseCone", UseNoseCone, 3);
    keys.Read("_pkpdNumNoseConePasses", NumNoseConePasses, 3);
    keys.Read("_pkpdNoseConeDepth", NoseConeDepth, 3);
    keys.Read("_pkpdProjectToolpath", ProjectToolpath, 4);
    keys.Read("_pkpdUseAreaClearTool", UseAreaClearTool, 5);
    keys.Read("_pkpdPocketMode", PocketMode, 6);
    keys.Read("_pkpdSimColourMode", SimColourMode, 7);
    keys.Read("_pkpdSimColour", SimColour, 7);
    // A record whose second colour is still unset takes the stored one, with the
    // first colour as its default (lists before the second colour had one).
    if (keys.StoredVersion() >= 8 && SimColourMode2 == 0) {
        // The test looks at the mode the record held before this load, so a second colour that is
        // already set is not replaced. The first colour must be read before this point, or the
        // copy would take the record's old colour instead of the stored one.
        SimColourMode2 = SimColourMode;
        SimColour2 = SimColour;
        keys.Read("_pkpd2ndSimColourMode", SimColourMode2, 8);
        keys.Read("_pkpd2ndSimColour", SimColour2, 8);
    }
    keys.Read("_pkpdUseSelectionOrder", UseSelectionOrder, 9);

    // Scaling comes after the reads, once for each length, so 0.5 inch becomes 12.7 in a
    // millimetre job. The raster angle and the integer settings are left out because they carry no
    // units. A new length setting belongs both here and in the check at the top, or it would keep
    // its stored units.
    if (f != 1.0) {
        for (double* length : {&StartDepth, &CutDepth, &Allowance, &Tolerance, &RasterAllowance, &RampDistance,
                               &EngravingStepover, &NoseConeDepth})
            *length *= f;
    }
    return true;
}

// Uses the same key names as the pocket record for the settings they share, but has no cut depth,
// raster or engraving keys, so a list saved here gives a pocket record no values for those.
bool mcRoughMachineData::SaveParameters(utParameterList& target) {
    BeginRecordSave(*this, target, kVersionKey, kVersion, kInMMKey, IsAppInMM(), kNameKey, ToolpathName);
    target.SetDouble("_pkpdStartDepth", StartDepth);
    target.SetDouble("_pkpdAllowance", Allowance);
    target.SetDouble("_pkpdTolerance", Tolerance);
    target.SetBool("_pkpdPreserveArcs", PreserveArcs);
    target.SetBool("_pkpdDoRamping", DoRamping);
    target.SetDouble("_pkpdRampDistance", RampDistance);
    // This is a different setting from the allowance above: it is a length and is converted on
    // loading, while the other is not.
    target.SetDouble("_pkpdRoughingAllowance", RoughingAllowance);
    target.SetBool("_pkpdDoZLevelRoughing", DoZLevelRoughing);
    target.SetInt("_pkpdZLevelStrategy", ZLevelStrategy);
    target.SetInt("_pkpdZLevelProfile", ZLevelProfile);
    target.SetDouble("_pkpdRoughingRasterAngle", RoughingRasterAngle);
    return true;
}

bool mcRoughMachineData::Load(utParameterList& source) {
    // The allowance is not converted: a number, not a length, to the check.
    if (!HasPocketParameters(source) ||
        !ValuesUsable(source,
                      {"_pkpdStartDepth", "_pkpdTolerance", "_pkpdRampDistance", "_pkpdRoughingAllowance"},
                      {"_pkpdAllowance", "_pkpdRoughingRasterAngle"}))
        return false;
    double f = 1.0;
    // Unlike in the pocket record, none of the reads below names a version, so each key is looked
    // for in a list of any version.
    mcRecordKeyReader keys = BeginPocketLoad(*this, source, kVersion, f);
    keys.Read("_pkpdStartDepth", StartDepth);
    keys.Read("_pkpdAllowance", Allowance);
    keys.Read("_pkpdTolerance", Tolerance);
    keys.Read("_pkpdPreserveArcs", PreserveArcs);
    keys.Read("_pkpdDoRamping", DoRamping);
    keys.Read("_pkpdRampDistance", RampDistance);
    keys.Read("_pkpdRoughingAllowance", RoughingAllowance);
    keys.Read("_pkpdDoZLevelRoughing", DoZLevelRoughing);
    keys.Read("_pkpdZLevelStrategy", ZLevelStrategy);
    keys.Read("_pkpdZLevelProfile", ZLevelProfile);
    keys.Read("_pkpdRoughingRasterAngle", RoughingRasterAngle);
    // The allowance is stored as entered and not converted.
    StartDepth *= f;
    // No test of the factor is needed, as multiplying by 1 changes nothing. The members scaled
    // here are the ones checked as lengths at the top of the method, and the two must change
    // together.
    Tolerance *= f;
    RampDistance *= f;
    RoughingAllowance *= f;
    return true;
}
