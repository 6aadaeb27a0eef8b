/*
 * Turns a cut depth and a stepdown into a list of pass depths, and stores that list in a binary
 * archive or as named parameters. The list holds depths measured from StartDepth; GetDepth and
 * GetLastDepth add it, while searching, editing and calculating work on the bare values.
 * CalculatePassDepths applies the last-pass and keep-stepdown settings and leaves the division
 * into passes to CalculateDepths. Lengths are tested with IsUsableDepth in the job's current
 * units, so loaded parameters are scaled to those units before the test.
 */
#include "mcToolpathDepths.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "arArchive.h"
#include "mcRecordLimits.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utParameterList.h"

namespace {

constexpr std::int32_t kArchiveVersion = 2;
constexpr std::int32_t kParameterVersion = 1;
// Two depths closer than this are the same pass (job units).
constexpr double kSameDepth = 1e-5;
constexpr double kMMToInch = 0.03937007874;
constexpr double kInchToMM = 25.4;

// A depth (or start depth, thickness) in the job's units that may shape passes.
bool IsUsableDepth(double v) { return IsRecordLength(v, IsAppInMM()); }

// A number at the start of the text, as C's atof reads one: leading white space,
// an optional sign, as much of a number as there is; 0 when there is none.
// Locale-free. False for a number that is not finite (or out of range).
bool ReadNumber(std::string_view text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    // from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
    if (i < text.size() && text[i] == '+') ++i;
    value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Text without a number counts as 0 and succeeds; an out-of-range number has a different error
    // code and fails at the final return.
    if (ec == std::errc::invalid_argument) {
        value = 0.0;
        return true;
    }
    (void)ptr;
    // from_chars also parses "inf" and "nan" without an error, hence the separate finite test.
    return ec == std::errc() && std::isfinite(value);
}

}  // namespace

// ---- mcToolpathDepths ---------------------------------------------------------

void mcToolpathDepths::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // A list that could never be read back fails the save instead.
        if (!IsUsableDepth(StartDepth) || !std::all_of(Depths.begin(), Depths.end(), IsUsableDepth))
            throw arException("mcToolpathDepths::Serialize - value out of range");
        ar << kArchiveVersion << static_cast<std::int32_t>(Depths.size());
        for (const double d : Depths) ar << d;
        ar << StartDepth;
        return;
    }
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version > kArchiveVersion) throw arException("mcToolpathDepths::Serialize - wrong version");
    ar >> count;
    if (count < 0) throw arException("mcToolpathDepths::Serialize - negative depth count");
    // Must come before the vector is sized, so that a damaged count cannot ask for a huge
    // allocation.
    ar.CheckCount(static_cast<std::uint64_t>(count), sizeof(double), "depth count");
    // Read into a local list, so an exception part-way leaves the members untouched.
    std::vector<double> read(static_cast<std::size_t>(count));
    for (double& d : read) ar >> d;
    // A version 1 record carries no start depth; the present one then stays.
    double startDepth = StartDepth;
    if (version >= 2) ar >> startDepth;
    if (!IsUsableDepth(startDepth) || !std::all_of(read.begin(), read.end(), IsUsableDepth))
        throw arException("mcToolpathDepths::Serialize - wrong version");
    // Appends without sorting or looking for duplicates; a caller wanting just the stored list
    // clears first.
    Depths.insert(Depths.end(), read.begin(), read.end());
    StartDepth = startDepth;
}

// A negative index becomes a huge unsigned one, so at() throws std::out_of_range for it as well.
double mcToolpathDepths::GetDepth(int index) const { return Depths.at(static_cast<std::size_t>(index)) + StartDepth; }

// Last by position, which is the deepest only while the list is in ascending order.
double mcToolpathDepths::GetLastDepth() const { return Depths.empty() ? 0.0 : Depths.back() + StartDepth; }

bool mcToolpathDepths::ContainsDepth(double value, double tol) const {
    return std::any_of(Depths.begin(), Depths.end(), [&](double d) { return std::fabs(d - value) < tol; });
}

bool mcToolpathDepths::AddDepth(double depth) {
    if (!IsUsableDepth(depth) || ContainsDepth(depth, kSameDepth)) return false;
    Depths.push_back(depth);
    return true;
}

// The duplicate test includes the pass being replaced, so setting a pass to its present value also
// returns false. The list is not re-sorted afterwards.
bool mcToolpathDepths::SetPassDepth(int index, double depth) {
    if (index < 0 || index >= GetNumDepths() || !IsUsableDepth(depth) || depth < 0.0 ||
        ContainsDepth(depth, kSameDepth))
        return false;
    Depths[static_cast<std::size_t>(index)] = depth;
    return true;
}

int mcToolpathDepths::FindNearestDepth(double value) const {
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < GetNumDepths(); ++i) {
        const double distance = std::fabs(Depths[static_cast<std::size_t>(i)] - value);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void mcToolpathDepths::Sort() { std::sort(Depths.begin(), Depths.end()); }

bool mcToolpathDepths::CalculateDepths(double total, double step, bool keepStepdown) {
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0.0) || !IsUsableDepth(step) || !IsUsableDepth(total)) return false;
    // Tested before the list is cleared, and as a double, so the later conversion of the quotient
    // to int cannot overflow.
    if (total > 0.0 && total / step > kMaxPasses) return false;
    Depths.clear();
    if (total <= 0.0) {
        Depths.push_back(0.0);
        return true;
    }
    if (total <= 1.01 * step) {
        Depths.push_back(total);
        return true;
    }
    int n = static_cast<int>(std::floor(total / step));
    const double remainder = total - n * step;
    // Total 10 with step 3 leaves 1, more than 0.3, so four passes of 2.5. Total 9.2 leaves 0.2,
    // so three passes of about 3.067, slightly over the step.
    if (remainder > 0.1 * step) ++n;
    // Total 10 with step 3 gives 3, 6, 9, 10. A remainder of at most 1 % of a step, as with 9.02,
    // falls through to equal passes instead of adding a sliver.
    if (keepStepdown && remainder > 0.01 * step) {
        for (int i = 1; i * step < total; ++i) Depths.push_back(i * step);
        Depths.push_back(total);
        return true;
    }
    n = std::max(n, 1);
    const double pass = total / n;
    // Multiplying rather than summing keeps rounding errors from building up over many passes.
    for (int i = 1; i <= n; ++i) Depths.push_back(pass * i);
    return true;
}

std::string mcToolpathDepths::DepthsToText() const {
    std::string text;
    // Four decimals are kept, so 3.33333 comes back as 3.3333.
    for (const double d : Depths) text += utFormatC("%4.4f;", d);
    return text;
}

bool mcToolpathDepths::DepthsFromText(int count, std::string_view text, double factor) {
    if (count < 1) return true;
    Depths.clear();
    // An empty item ends the loop, and text after the last semicolon is ignored; the count
    // comparison below then decides.
    for (std::size_t end = text.find(';'); end != std::string_view::npos && end != 0; end = text.find(';')) {
        double value = 0.0;
        if (!ReadNumber(text.substr(0, end), value) || !IsUsableDepth(value * factor)) return false;
        Depths.push_back(value * factor);
        text.remove_prefix(end + 1);
    }
    return Depths.size() == static_cast<std::size_t>(count);
}

// ---- mcToolpathDepthData ------------------------------------------------------

bool mcToolpathDepthData::CalculatePassDepths(double depth, double stepdown) {
    Depths.Clear();
    if (!IsUsableDepth(depth)) return false;  // no pass at a depth no job means
    if (!(stepdown > 0.0)) {
        Depths.Depths.push_back(depth);
        return false;
    }
    if (UseLastPassThickness && LastPassThickness > 0.0) {
        // Depth 10, thickness 1 and stepdown 3 divide the upper 9 into 3, 6, 9, and 10 follows as
        // the last pass. KeepToolStepdown has no effect on this branch.
        const double upper = depth - LastPassThickness;
        if (upper < 0.0 || !Depths.CalculateDepths(upper, stepdown, false)) {
            Depths.Clear();
            Depths.Depths.push_back(depth);
            return false;
        }
        // Adds nothing when the thickness is below the same-depth tolerance, since the upper
        // passes already end there.
        Depths.AddDepth(depth);
    } else if (!Depths.CalculateDepths(depth, stepdown, KeepToolStepdown)) {
        return false;
    }
    Calculated = true;
    return true;
}

bool mcToolpathDepthData::SaveParameters(utParameterList& list) const {
    list.SetInt("_mctddVersion", kParameterVersion);
    // Lengths are written unconverted; this flag tells LoadParameters which units they are in.
    list.SetBool("_mctddInMM", IsAppInMM());
    list.SetBool("_mctddUseLastPassThickness", UseLastPassThickness);
    list.SetDouble("_mctddLastPassThickness", LastPassThickness);
    list.SetBool("_mctddKeepToolStepdown", KeepToolStepdown);
    list.SetDouble("_mctddStartDepth", Depths.StartDepth);
    list.SetInt("_mctddNumPasses", Depths.GetNumDepths());
    list.SetString("_mctddDepthValues", Depths.DepthsToText());
    return true;
}

bool mcToolpathDepthData::LoadParameters(utParameterList& list) {
    Invalid = false;
    if (!HasDepthData(list)) {
        Invalid = true;
        return false;
    }
    // Settings records read with addIfMissing set, so that a list read once holds
    // every key afterwards.
    const bool jobInMM = IsAppInMM();
    const bool storedInMM = list.GetBool("_mctddInMM", jobInMM, true);
    // A thickness of 0.5 stored in inches becomes 12.7 in a millimetre job.
    const double scale = storedInMM == jobInMM ? 1.0 : (jobInMM ? kInchToMM : kMMToInch);
    const double lastPass = list.GetDouble("_mctddLastPassThickness", LastPassThickness, true) * scale;
    const double startDepth = list.GetDouble("_mctddStartDepth", 0.0, true) * scale;
    if (!IsUsableDepth(lastPass) || !IsUsableDepth(startDepth)) {
        Invalid = true;
        return false;
    }
    UseLastPassThickness = list.GetBool("_mctddUseLastPassThickness", UseLastPassThickness, true);
    LastPassThickness = lastPass;
    KeepToolStepdown = list.GetBool("_mctddKeepToolStepdown", KeepToolStepdown, true);
    Depths.StartDepth = startDepth;
    const int count = list.GetInt("_mctddNumPasses", 0, true);
    const std::string text = list.GetString("_mctddDepthValues", "", true);
    // Needed because DepthsFromText leaves the list alone for a count below 1. A record with no
    // passes thus loads successfully as an empty list, which LacksPassDepths in the toolpath
    // manager relies on.
    Depths.Clear();
    if (Depths.DepthsFromText(count, text, scale)) {
        Calculated = true;
    } else {
        Invalid = true;
    }
    return !Invalid;
}

bool mcToolpathDepthData::HasDepthData(const utParameterList& list) {
    return list.ParameterExists("_mctddVersion", UTP_INT);
}

void mcToolpathDepthData::Copy(const mcToolpathDepthData& other) {
    // The assignment overwrites the flag, so it is saved first and put back.
    const bool invalid = Invalid;
    *this = other;
    Invalid = invalid;
}
