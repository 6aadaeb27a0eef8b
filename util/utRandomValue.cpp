/*
 * Holds a base value with a minimum and maximum ratio, and draws pseudo-random numbers between the
 * two products. The same three numbers can be kept in the user profile, in a parameter list or in
 * an archive. The profile and parameter forms share key suffixes appended to a caller's prefix, so
 * one prefix names one random value.
 */
#include "utRandomValue.h"

#include <cstdint>

#include "arArchive.h"
#include "utParameterList.h"
#include "utProfile.h"

AR_IMPLEMENT_SERIAL(utRandomValue, arObject, 1)

namespace {

// Written into the data itself, apart from the schema number given to AR_IMPLEMENT_SERIAL.
constexpr std::int32_t kArchiveVersion = 1;

// Each thread has its own state starting at 1, so unseeded threads draw identical sequences and
// utSeedRandom affects only the calling thread.
thread_local std::uint32_t g_randomState = 1;

// Part of the stored names: with the prefix "Depth" the value is kept as "Depth_Value". Changing a
// suffix would orphan settings already saved.
const char* const kValueKey = "_Value";
const char* const kMinRatioKey = "_MinRatio";
const char* const kMaxRatioKey = "_MaxRatio";

}  // namespace

int utRand() {
    // Unsigned arithmetic wraps modulo 2^32, as the generator needs. From state 1 the next state
    // is 2745024, whose bits above the low 16 give 41; results lie in 0..32767.
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int>((g_randomState >> 16) & 0x7FFFu);
}

void utSeedRandom(unsigned seed) { g_randomState = static_cast<std::uint32_t>(seed); }

void utRandomValue::SetRatios(double minimumRatio, double maximumRatio) {
    // A minimum above the maximum is lowered to it: 1.5 and 1.2 are kept as 1.2 and 1.2.
    minRatio = minimumRatio < maximumRatio ? minimumRatio : maximumRatio;
    maxRatio = maximumRatio;
}

void utRandomValue::Set(double v, double minimumRatio, double maximumRatio) {
    value = v;
    SetRatios(minimumRatio, maximumRatio);
}

double utRandomValue::GetRandomValue() const {
    // Returns without drawing, so a zero value does not advance the thread's sequence.
    if (value == 0.0) return 0.0;
    const double low = value * minRatio;
    const double high = value * maxRatio;
    // Equal limits also return without a draw. For value 10 with ratios 0.8 and 1.2 the range is 8
    // to 12, and a draw of 0 gives 8.
    if (!(high > low)) return low;
    return low + (static_cast<double>(utRand()) / utRandMax) * (high - low);
}

void utRandomValue::WriteProfile(const std::string& section, const std::string& prefix) const {
    if (section.empty() || prefix.empty()) return;
    ProfileWriteDouble(section, prefix + kValueKey, value);
    ProfileWriteDouble(section, prefix + kMinRatioKey, minRatio);
    ProfileWriteDouble(section, prefix + kMaxRatioKey, maxRatio);
}

void utRandomValue::ReadProfile(const std::string& section, const std::string& prefix) {
    if (section.empty() || prefix.empty()) return;
    // The profile's default comes back printed to six decimals: a missing entry
    // is left alone instead, so that it keeps the number exactly.
    auto read = [&](const char* key, double& v) {
        if (ProfileHasDouble(section, prefix + key)) v = ProfileGetDouble(section, prefix + key, v);
    };
    read(kValueKey, value);
    read(kMinRatioKey, minRatio);
    read(kMaxRatioKey, maxRatio);
}

void utRandomValue::WriteParameters(utParameterObject* parameters, const std::string& prefix) const {
    if (!parameters || prefix.empty()) return;
    parameters->SetDouble(prefix + kValueKey, value);
    parameters->SetDouble(prefix + kMinRatioKey, minRatio);
    parameters->SetDouble(prefix + kMaxRatioKey, maxRatio);
}

void utRandomValue::ReadParameters(utParameterObject* parameters, const std::string& prefix) {
    if (!parameters || prefix.empty()) return;
    // Reading with addIfMissing also fills the list: an absent parameter is appended with this
    // object's current number, which stays unchanged.
    value = parameters->GetDouble(prefix + kValueKey, value, true);
    minRatio = parameters->GetDouble(prefix + kMinRatioKey, minRatio, true);
    maxRatio = parameters->GetDouble(prefix + kMaxRatioKey, maxRatio, true);
}

void utRandomValue::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kArchiveVersion << value << minRatio << maxRatio;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // Version 0 is accepted too and read with the same layout of three doubles.
    if (version < 0 || version > kArchiveVersion) throw arException("utRandomValue::Serialize - wrong version");
    // A short archive throws before anything is changed.
    double v = 0.0, lo = 0.0, hi = 0.0;
    ar >> v >> lo >> hi;
    value = v;
    minRatio = lo;
    maxRatio = hi;
}
