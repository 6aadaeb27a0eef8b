// Drilling, Tapercut, bevel, fluting and texture settings: keys by version and
// the units of stored lengths.
#include "mcOperationParameterData.h"

#include <initializer_list>

#include "mcDefaultTolerance.h"
#include "mcRecordKeys.h"
#include "mcRecordLimits.h"
#include "mcRecordUnits.h"
#include "utAppShell.h"
#include "utParameterList.h"

namespace {

// The keys every record starts with.
struct RecordPrefix {
    // Key of the int that marks a list as holding this record. HasVersion looks it up, and
    // BeginSave writes the record's kVersion under it.
    const char* version;
    // Key of the bool saying which units the stored lengths are in: true for millimetres.
    const char* inMM;
    const char* name;
};
// These texts are the stored format: SaveParameters and Load both take them from here, so changing
// one makes lists saved earlier unreadable for that record.
constexpr RecordPrefix kDrill{"_dpdVersion", "_dpdInMM", "_dpdToolpathName"};
constexpr RecordPrefix kTapercut{"_tcpdVersion", "_tcpdInMM", "_tcpdToolpathName"};
constexpr RecordPrefix kBevel{"_bcpdVersion", "_bcpdInMM", "_bcpdToolpathName"};
constexpr RecordPrefix kFluting{"_mcfpdVersion", "_mcfpdInMM", "_mcfpdToolpathName"};
constexpr RecordPrefix kTexture{"_tpdVersion", "_tpdInMM", "_tpdToolpathName"};

// Looks only at presence and type, not at the number; the version itself is compared later,
// through BeginLoad. The list is const here, so asking never adds the key.
bool HasVersion(const utParameterList& list, const RecordPrefix& keys) {
    return list.ParameterExists(keys.version, UTP_INT);
}

// Runs first in each SaveParameters, so the fields written after it replace what the merge brought
// in under the same keys. The units key gets the job's units of this moment, and the callers write
// their lengths unconverted, so the fields must be in those units when saving.
void BeginSave(mcOperationParameterData& record, utParameterList& target, const RecordPrefix& keys,
               std::int32_t version) {
    BeginRecordSave(record, target, keys.version, version, keys.inMM, IsAppInMM(), keys.name, record.ToolpathName);
}

// The version, newer flag, merge and name; the factor for the stored lengths.
mcRecordKeyReader BeginLoad(mcOperationParameterData& record, utParameterList& source, const RecordPrefix& keys,
                            std::int32_t currentVersion, double& lengthFactor) {
    // Cleared before the list is looked at, so a record that is loaded again does not keep the
    // answer from an earlier list.
    record.NewerVersion = false;
    const std::int32_t version = BeginRecordLoad(record, source, keys.version, currentVersion, keys.name,
                                                 record.ToolpathName, record.NewerVersion);
    const bool jobInMM = IsAppInMM();
    // A list without a units key counts as stored in the job's units, and the true adds the key to
    // the list with that answer. The factor is only handed back here: the caller reads its fields
    // first and then passes the lengths to Scale.
    lengthFactor = StoredLengthFactor(source.GetBool(keys.inMM, jobInMM, true), jobInMM);
    return mcRecordKeyReader(source, version);
}

// Whether the record may take the list's doubles (ListValuesUsable), with the
// list's units looked up without adding the key.
bool ValuesUsable(utParameterList& source, const RecordPrefix& keys, std::initializer_list<const char*> lengths,
                  std::initializer_list<const char*> numbers = {}) {
    const bool jobInMM = IsAppInMM();
    // Uses the same default as BeginLoad, the job's units, so the check and the later load work
    // with the same factor. Leaving out the third argument keeps a refused list without a units
    // key it did not have.
    const double factor = StoredLengthFactor(source.GetBool(keys.inMM, jobInMM), jobInMM);
    return ListValuesUsable(source, factor, jobInMM, lengths, numbers);
}

// Multiplies in place, so a field must be named once per load, and only after it has been read.
// With a factor of 25.4 a stored 0.5 becomes 12.7; a second pass would give 322.58.
void Scale(double factor, std::initializer_list<double*> lengths) {
    for (double* length : lengths) *length *= factor;
}

// Stores one random value as three doubles whose keys are the prefix and a suffix: "_tpdLength"
// gives "_tpdLength_Value", "_tpdLength_MinRatio" and "_tpdLength_MaxRatio". ReadRandom and the
// list of checked numbers in the texture Load spell the same keys, so a new suffix has to go into
// all three places.
void WriteRandom(utParameterList& target, const std::string& prefix, const utRandomValue& value) {
    target.SetDouble(prefix + "_Value", value.GetValue());
    target.SetDouble(prefix + "_MinRatio", value.GetMinRatio());
    target.SetDouble(prefix + "_MaxRatio", value.GetMaxRatio());
}

void ReadRandom(utParameterList& source, const std::string& prefix, utRandomValue& value) {
    // The value's present numbers serve as defaults, so a missing key leaves that part as it was.
    // All three are fetched before Set, which replaces them together.
    const double v = source.GetDouble(prefix + "_Value", value.GetValue(), true);
    const double lo = source.GetDouble(prefix + "_MinRatio", value.GetMinRatio(), true);
    const double hi = source.GetDouble(prefix + "_MaxRatio", value.GetMaxRatio(), true);
    value.Set(v, lo, hi);
}

}  // namespace

// These five differ only in the prefix they pass; the matching Load asks the same question before
// it touches the record.
bool HasDrillParameters(const utParameterList& list) { return HasVersion(list, kDrill); }
bool HasTapercutParameters(const utParameterList& list) { return HasVersion(list, kTapercut); }
bool HasBevelCarveParameters(const utParameterList& list) { return HasVersion(list, kBevel); }
bool HasFlutingParameters(const utParameterList& list) { return HasVersion(list, kFluting); }
bool HasTextureParameters(const utParameterList& list) { return HasVersion(list, kTexture); }

bool mcDrillParameterData::SaveParameters(utParameterList& target) {
    BeginSave(*this, target, kDrill, kVersion);
    target.SetDouble("_dpdStartDepth", StartDepth);
    target.SetDouble("_dpdCutDepth", CutDepth);
    target.SetDouble("_dpdRetractGap", PeckRetractGap);
    target.SetBool("_dpdPeckDrill", DoPeckDrill);
    target.SetBool("_dpdProjectToolpath", ProjectToolpath);
    target.SetBool("_dpdUseSelectionOrder", UseSelectionOrder);
    return true;
}

bool mcDrillParameterData::Load(utParameterList& source) {
    // Both tests come before BeginLoad, which is the first step to change the record, so a false
    // answer leaves the name, NewerVersion and the settings as they were. The version test stands
    // first, and the values are not examined when it fails. The names listed are the record's
    // doubles, the same three that Scale converts below; a new length belongs in both lists.
    if (!HasDrillParameters(source) ||
        !ValuesUsable(source, kDrill, {"_dpdStartDepth", "_dpdCutDepth", "_dpdRetractGap"}))
        return false;
    double f = 1.0;
    mcRecordKeyReader keys = BeginLoad(*this, source, kDrill, kVersion, f);
    keys.Read("_dpdStartDepth", StartDepth);
    keys.Read("_dpdCutDepth", CutDepth);
    keys.Read("_dpdRetractGap", PeckRetractGap);
    keys.Read("_dpdPeckDrill", DoPeckDrill);
    // The number goes with the key to the reader, which was built with the list's version. The
    // keys above are read without one.
    keys.Read("_dpdProjectToolpath", ProjectToolpath, 2);
    keys.Read("_dpdUseSelectionOrder", UseSelectionOrder, 3);
    Scale(f, {&StartDepth, &CutDepth, &PeckRetractGap});
    return true;
}

// The units are asked for once, at construction. Tolerance has no initializer in the class, so
// this is what gives it a first value.
mcTapercutParameterData::mcTapercutParameterData()
    : Tolerance(GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::ToleranceTapercut)) {}

bool mcTapercutParameterData::SaveParameters(utParameterList& target) {
    BeginSave(*this, target, kTapercut, kVersion);
    target.SetDouble("_tcpdStartDepth", StartDepth);
    target.SetDouble("_tcpdFlatDepth", FlatDepth);
    target.SetDouble("_tcpdTolerance", Tolerance);
    target.SetBool("_tcpdPreserveArcs", PreserveArcs);
    target.SetBool("_tcpdDoFlatBottom", DoFlatBottom);
    // The key's spelling differs from the field's name, and Load reads this same spelling. Lists
    // already saved carry it, so it has to stay as it is.
    target.SetBool("_tcpdUseAreClearTool", UseAreaClearTool);
    target.SetBool("_tcpdProjectToolpath", ProjectToolpath);
    target.SetBool("_tcpdUseSelectionOrder", UseSelectionOrder);
    return true;
}

bool mcTapercutParameterData::Load(utParameterList& source) {
    if (!HasTapercutParameters(source) ||
        !ValuesUsable(source, kTapercut, {"_tcpdStartDepth", "_tcpdFlatDepth", "_tcpdTolerance"}))
        return false;
    double f = 1.0;
    mcRecordKeyReader keys = BeginLoad(*this, source, kTapercut, kVersion, f);
    keys.Read("_tcpdStartDepth", StartDepth);
    keys.Read("_tcpdFlatDepth", FlatDepth);
    keys.Read("_tcpdTolerance", Tolerance);
    keys.Read("_tcpdPreserveArcs", PreserveArcs);
    keys.Read("_tcpdDoFlatBottom", DoFlatBottom);
    keys.Read("_tcpdUseAreClearTool", UseAreaClearTool);
    keys.Read("_tcpdProjectToolpath", ProjectToolpath, 2);
    keys.Read("_tcpdUseSelectionOrder", UseSelectionOrder, 3);
    // Tolerance is a length too, so it is converted along with the depths.
    Scale(f, {&StartDepth, &FlatDepth, &Tolerance});
    return true;
}

bool mcBevelCarveParameterData::SaveParameters(utParameterList& target) {
    BeginSave(*this, target, kBevel, kVersion);
    target.SetDouble("_bcpdStartDepth", StartDepth);
    target.SetDouble("_bcpdCutDepth", CutDepth);
    target.SetInt("_bcpdCutDirection", CutDirection);
    target.SetBool("_bcpdUseSelectionOrder", UseSelectionOrder);
    return true;
}

bool mcBevelCarveParameterData::Load(utParameterList& source) {
    // Only the two doubles are checked; CutDirection is an int and takes no part in the check or
    // in the unit conversion.
    if (!HasBevelCarveParameters(source) || !ValuesUsable(source, kBevel, {"_bcpdStartDepth", "_bcpdCutDepth"}))
        return false;
    double f = 1.0;
    mcRecordKeyReader keys = BeginLoad(*this, source, kBevel, kVersion, f);
    keys.Read("_bcpdStartDepth", StartDepth);
    keys.Read("_bcpdCutDepth", CutDepth);
    keys.Read("_bcpdCutDirection", CutDirection);
    keys.Read("_bcpdUseSelectionOrder", UseSelectionOrder, 2);
    Scale(f, {&StartDepth, &CutDepth});
    return true;
}

bool mcFlutingParameterData::SaveParameters(utParameterList& target) {
    BeginSave(*this, target, kFluting, kVersion);
    target.SetDouble("_mcfpdStartDepth", StartDepth);
    target.SetDouble("_mcfpdCutDepth", CutDepth);
    target.SetInt("_mcfpdFluteType", FluteType);
    target.SetInt("_mcfpdRampType", RampType);
    // The ratio and the length are both stored whichever one UseRampRatio selects, so the setting
    // not in use survives a save and a load.
    target.SetBool("_mcfpdUseRampRatio", UseRampRatio);
    target.SetDouble("_mcfpdRampRatio", RampRatio);
    target.SetDouble("_mcfpdRampLength", RampLength);
    target.SetBool("_mcfpdProjectToolpath", ProjectToolpath);
    target.SetBool("_mcfpdUseSelectionOrder", UseSelectionOrder);
    return true;
}

bool mcFlutingParameterData::Load(utParameterList& source) {
    // RampRatio is passed in the second list, as a plain number: it has no units, so it is checked
    // apart from the lengths and left out of Scale below.
    if (!HasFlutingParameters(source) ||
        !ValuesUsable(source, kFluting, {"_mcfpdStartDepth", "_mcfpdCutDepth", "_mcfpdRampLength"},
                      {"_mcfpdRampRatio"}))
        return false;
    double f = 1.0;
    mcRecordKeyReader keys = BeginLoad(*this, source, kFluting, kVersion, f);
    keys.Read("_mcfpdStartDepth", StartDepth);
    keys.Read("_mcfpdCutDepth", CutDepth);
    keys.Read("_mcfpdFluteType", FluteType);
    keys.Read("_mcfpdRampType", RampType);
    keys.Read("_mcfpdUseRampRatio", UseRampRatio);
    keys.Read("_mcfpdRampRatio", RampRatio);
    keys.Read("_mcfpdRampLength", RampLength);
    keys.Read("_mcfpdProjectToolpath", ProjectToolpath);
    keys.Read("_mcfpdUseSelectionOrder", UseSelectionOrder, 2);
    Scale(f, {&StartDepth, &CutDepth, &RampLength});
    return true;
}

mcTextureParameterData::mcTextureParameterData() {
    // Inches per millimetre, for jobs in inches: the length of 10 becomes 0.3937007874, the depth
    // of 4 about 0.1575 and the stepover of 3 about 0.1181.
    const double u = IsAppInMM() ? 1.0 : 0.03937007874;
    // The arguments are value, lowest ratio and highest ratio, in the order ReadRandom passes
    // them. Only the value is multiplied by u, since a ratio is the same in both units.
    Length.Set(10 * u, 0.2, 1);
    Depth.Set(4 * u, 0.1, 1);
    // The lowest ratio is negative here, so code using these ratios cannot assume they are above
    // zero.
    Stepover.Set(3 * u, -0.4, 0.4);
    // Overlap and Angle are not lengths, so their values do not depend on the job's units.
    Overlap.Set(0.3, 0.5, 1);
    Angle.Set(0, 1, 1);
}

bool mcTextureParameterData::SaveParameters(utParameterList& target) {
    BeginSave(*this, target, kTexture, kVersion);
    target.SetDouble("_tpdStartDepth", StartDepth);
    WriteRandom(target, "_tpdLength", Length);
    WriteRandom(target, "_tpdDepth", Depth);
    WriteRandom(target, "_tpdStepover", Stepover);
    WriteRandom(target, "_tpdOverlap", Overlap);
    WriteRandom(target, "_tpdAngle", Angle);
    target.SetInt("_tpdLengthSlider", LengthSlider);
    // This key and the stepover one below are spelled unlike the other slider keys. Load uses the
    // same spellings, and a change on one side alone would lose the stored positions.
    target.SetInt("_tpdDepthlider", DepthSlider);
    target.SetInt("_tpdStepoverlider", StepoverSlider);
    target.SetInt("_tpdOverlapSlider", OverlapSlider);
    target.SetBool("_tpdProjectToolpath", ProjectToolpath);
    target.SetBool("_tpdSelectionIsPattern", SelectionIsPattern);
    target.SetDouble("_tpdBoundaryOffsetDist", BoundaryOffsetDistance);
    return true;
}

bool mcTextureParameterData::Load(utParameterList& source) {
    // The fifteen random numbers are written out in full because ReadRandom builds its keys from a
    // prefix, and they must match what it builds. They stand in the list of plain numbers, in line
    // with their absence from Scale. A further random value needs its three keys added here.
    if (!HasTextureParameters(source) ||
        !ValuesUsable(source, kTexture, {"_tpdStartDepth", "_tpdBoundaryOffsetDist"},
                      {"_tpdLength_Value", "_tpdLength_MinRatio", "_tpdLength_MaxRatio", "_tpdDepth_Value",
                       "_tpdDepth_MinRatio", "_tpdDepth_MaxRatio", "_tpdStepover_Value", "_tpdStepover_MinRatio",
                       "_tpdStepover_MaxRatio", "_tpdOverlap_Value", "_tpdOverlap_MinRatio", "_tpdOverlap_MaxRatio",
                       "_tpdAngle_Value", "_tpdAngle_MinRatio", "_tpdAngle_MaxRatio"}))
        return false;
    double f = 1.0;
    mcRecordKeyReader keys = BeginLoad(*this, source, kTexture, kVersion, f);
    keys.Read("_tpdStartDepth", StartDepth);
    // The random values are read straight from the list, without the versioned reader, so no
    // version number goes with them.
    ReadRandom(source, "_tpdLength", Length);
    ReadRandom(source, "_tpdDepth", Depth);
    ReadRandom(source, "_tpdStepover", Stepover);
    ReadRandom(source, "_tpdOverlap", Overlap);
    ReadRandom(source, "_tpdAngle", Angle);
    keys.Read("_tpdLengthSlider", LengthSlider);
    keys.Read("_tpdDepthlider", DepthSlider);
    keys.Read("_tpdStepoverlider", StepoverSlider);
    keys.Read("_tpdOverlapSlider", OverlapSlider);
    keys.Read("_tpdProjectToolpath", ProjectToolpath);
    keys.Read("_tpdSelectionIsPattern", SelectionIsPattern);
    keys.Read("_tpdBoundaryOffsetDist", BoundaryOffsetDistance, 3);
    Scale(f, {&StartDepth, &BoundaryOffsetDistance});
    return true;
}
