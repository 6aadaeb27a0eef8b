/*
 * Holds a tool's cutting data and carries it between records, profile sections and archives. The
 * copy constructor and the assignment both go through CopyInUnits, so a field added to the record
 * must be added there as well, or copies lose it. Validate and CuttingRatesFault take their feed,
 * plunge and spindle lines from one helper, so a form and a toolpath apply the same rate rules.
 * Lengths are converted in CopyInUnits alone; loading takes them as stored.
 */
#include "mcToolData.h"

#include <cmath>
#include <new>

#include "arArchive.h"
#include "rsStringTable.h"
#include "tpEncoding.h"
#include "utMessageBox.h"
#include "utProfile.h"

AR_IMPLEMENT_SERIAL(mcToolData, arObject, 1)

namespace {
// The lock lives in the parameter list, not in a field, so it travels with CopyParameters and
// SerializeParameters. A record older than version 3 has no parameters and loads unlocked.
constexpr const char* kLockedKey = "ToolIsLocked";

void AppendLine(std::string& list, unsigned text) {
    list += rsGetString(text);
    list += '\n';
}

// The feed, plunge and spindle lines of Validate. A rate that is no number fails
// too: a machine file would carry it as "nan".
std::string RateProblems(const mcToolData& d) {
    std::string list;
    // Infinity is refused along with NaN. The spindle speed is an integer, so comparing it with 0
    // is enough.
    if (!(std::isfinite(d.FeedRate) && d.FeedRate > 0)) AppendLine(list, mcToolData::kTextBadFeedRate);
    if (!(std::isfinite(d.PlungeRate) && d.PlungeRate > 0)) AppendLine(list, mcToolData::kTextBadPlungeRate);
    if (d.SpindleSpeed <= 0) AppendLine(list, mcToolData::kTextBadSpindleSpeed);
    return list;
}
}  // namespace

mcToolData::mcToolData() = default;
mcToolData::~mcToolData() = default;

mcToolData::mcToolData(const mcToolData& other) : arObject(other), utParameterObject(other) {
    CopyInUnits(other, other.InMM);
}

mcToolData& mcToolData::operator=(const mcToolData& other) {
    if (this != &other) CopyInUnits(other, other.InMM);
    return *this;
}

void mcToolData::SetName(const char* name) {
    // An empty string counts as a set name: GetName then gives "" and not null.
    if (name) Name = name; else Name.reset();
}

bool mcToolData::IsLocked() const {
    const utParameter* p = parameters.Find(kLockedKey, UTP_BOOL);
    return p && p->GetBool();
}

void mcToolData::SetLocked(bool locked) { parameters.SetBool(kLockedKey, locked); }

void mcToolData::CopyInUnits(const mcToolData& source, bool inMM) {
    // Converting a record in place goes through a temporary, so CopyParameters is not handed its
    // own object. The temporary is a different object, so the inner call takes the ordinary path
    // and the recursion ends after one level.
    if (this == &source) {
        if (inMM == InMM) return;
        const mcToolData copy(source);
        CopyInUnits(copy, inMM);
        return;
    }
    InMM = source.InMM;
    ToolDia = source.ToolDia;
    Stepdown = source.Stepdown;
    Stepover = source.Stepover;
    ClearStepover = source.ClearStepover;
    FeedRate = source.FeedRate;
    PlungeRate = source.PlungeRate;
    RateUnits = source.RateUnits;
    SpindleSpeed = source.SpindleSpeed;
    ToolNumber = source.ToolNumber;
    Name = source.Name;
    Notes = source.Notes;
    GroupPath = source.GroupPath;
    CopyParameters(&source);
    // At this point InMM still tells the units the lengths were copied in. A 0.25 inch diameter
    // wanted in millimetres becomes 0.25 * 25.4 = 6.35. The inch factor is rounded (25.4 *
    // 0.03937007874 = 0.999999999996), so a length converted there and back may differ in its last
    // digits.
    if (inMM != InMM) {
        const double f = inMM ? 25.4 : kMcInchesPerMM;
        ToolDia *= f;
        Stepdown *= f;
        Stepover *= f;
        ClearStepover *= f;
        InMM = inMM;
    }
}

bool mcToolData::Validate(bool showMessage, bool checkStepover, bool checkClearStepover,
                          std::string* problems) const {
    std::string list;
    auto fail = [&](unsigned text) { AppendLine(list, text); };
    if (ToolDia <= 0) fail(kTextBadDiameter);
    if (Stepdown <= 0) fail(kTextBadStepdown);
    if (checkStepover) {
        // A stepover equal to the diameter passes. With ToolDia 6 and Stepover 7 only the stepover
        // line is added and ClearStepover is not looked at. Without checkStepover,
        // checkClearStepover has no effect.
        if (Stepover <= 0 || Stepover > ToolDia) {
            fail(kTextBadStepover);
        } else if (checkClearStepover && (ClearStepover <= 0 || ClearStepover > ToolDia)) {
            fail(kTextBadClearStepover);
        }
    }
    list += RateProblems(*this);
    // Assigned, not appended, and on success too: old text in the caller's string is replaced, by
    // nothing when all tests passed.
    if (problems) *problems = list;
    if (list.empty()) return true;
    if (showMessage) ShowMessageBox(rsGetString(kTextProblemsHeading) + "\n" + list, 0x80);
    return false;
}

std::string mcToolData::CuttingRatesFault() const {
    const std::string list = RateProblems(*this);
    return list.empty() ? list : rsGetString(kTextProblemsHeading) + "\n" + list;
}

void mcToolData::SaveToProfile(const std::string& section) const {
    // Name, notes, group path and parameters, and so the lock, are not kept in a profile section.
    ProfileWriteBool(section, "ToolInMM", InMM);
    ProfileWriteDouble(section, "ToolDia", ToolDia);
    ProfileWriteDouble(section, "Stepdown", Stepdown);
    ProfileWriteDouble(section, "Stepover", Stepover);
    ProfileWriteDouble(section, "ClearStepover", ClearStepover);
    ProfileWriteDouble(section, "FeedRate", FeedRate);
    ProfileWriteDouble(section, "PlungeRate", PlungeRate);
    ProfileWriteInt(section, "RateUnits", static_cast<int>(RateUnits));
    ProfileWriteInt(section, "SpindleSpeed", SpindleSpeed);
    ProfileWriteInt(section, "ToolNumber", ToolNumber);
}

void mcToolData::LoadFromProfile(const std::string& section) {
    InMM = ProfileGetBool(section, "ToolInMM", InMM);
    ToolDia = ProfileGetDouble(section, "ToolDia", ToolDia);
    Stepdown = ProfileGetDouble(section, "Stepdown", Stepdown);
    Stepover = ProfileGetDouble(section, "Stepover", Stepover);
    // Must follow the Stepover line: a section with Stepover 2 and no ClearStepover gives 2,
    // whatever clearance the record held before.
    ClearStepover = ProfileGetDouble(section, "ClearStepover", Stepover);
    FeedRate = ProfileGetDouble(section, "FeedRate", FeedRate);
    PlungeRate = ProfileGetDouble(section, "PlungeRate", PlungeRate);
    RateUnits = static_cast<mcFeedRateUnits>(ProfileGetInt(section, "RateUnits", static_cast<int>(RateUnits)));
    SpindleSpeed = ProfileGetInt(section, "SpindleSpeed", SpindleSpeed);
    ToolNumber = ProfileGetInt(section, "ToolNumber", ToolNumber);
}

std::string mcToolData::GetRateUnitsText() const {
    const auto code = static_cast<std::int32_t>(RateUnits);
    // Both loaders cast a stored integer to the enum, so other codes can arrive here; the test
    // keeps them from indexing past the six texts.
    if (code < 0 || code > 5) return "?";
    // Loaded once each: the table does not change while the program runs.
    static const std::string texts[6] = {
        rsGetString(kTextFirstRateUnits + 0), rsGetString(kTextFirstRateUnits + 1),
        rsGetString(kTextFirstRateUnits + 2), rsGetString(kTextFirstRateUnits + 3),
        rsGetString(kTextFirstRateUnits + 4), rsGetString(kTextFirstRateUnits + 5)};
    return texts[code];
}

void mcToolData::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // The order here is the file format, and the reading half below must match it item by
        // item.
        ar << kVersion << InMM << ToolDia << Stepdown << Stepover << FeedRate << PlungeRate
           << static_cast<std::int32_t>(RateUnits) << SpindleSpeed << ToolNumber;
        if (Name) {
            const std::string ansi = tp::enc::Utf8ToAnsi(*Name);
            // The terminating zero is counted, so "Ball" stores 5, an empty name 1 and no name 0.
            // That lets loading tell an empty name from a missing one.
            ar << static_cast<std::int32_t>(ansi.size() + 1);
            ar.Write(ansi.c_str(), ansi.size() + 1);
        } else {
            ar << std::int32_t{0};
        }
        ar << ClearStepover;
        SerializeParameters(ar);
        ar.WriteString(Notes);
        ar.WriteString(GroupPath);
        return;
    }

    std::int32_t version = 0;
    ar >> version;
    // Thrown before any field is touched. A bad name length is found later, when the numbers have
    // already been replaced.
    if (version > kVersion) throw arException("mcToolData::Serialize - wrong version");
    std::int32_t rateUnits = 0, nameLength = 0;
    ar >> InMM >> ToolDia >> Stepdown >> Stepover >> FeedRate >> PlungeRate >> rateUnits >> SpindleSpeed >>
        ToolNumber >> nameLength;
    RateUnits = static_cast<mcFeedRateUnits>(rateUnits);
    Name.reset();
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    // Comparing with the bytes left stops a damaged length from allocating a large string.
    if (nameLength < 0 || static_cast<std::size_t>(nameLength) > ar.Remaining())
        throw arException("mcToolData::Serialize - out of memory");
    if (nameLength > 0) {
        std::string bytes(static_cast<std::size_t>(nameLength), '\0');
        ar.Read(bytes.data(), bytes.size());
        // The stored length counts the terminating zero; a record without one
        // still gives every byte it holds.
        bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
        Name = tp::enc::AnsiToUtf8(bytes);
    }
    // A version 1 record keeps this value; from version 2 on the stored one replaces it.
    ClearStepover = Stepover;
    if (version >= 2) ar >> ClearStepover;
    // Cleared for every version, as are Notes and GroupPath below, so loading an old record into a
    // used object leaves nothing of its former contents.
    parameters.RemoveAll();
    if (version >= 3) SerializeParameters(ar);
    Notes.clear();
    GroupPath.clear();
    if (version >= 4) Notes = ar.ReadString();
    if (version >= 5) GroupPath = ar.ReadString();
}
