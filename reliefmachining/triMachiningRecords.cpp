/*
 * Reads and writes the small machining records through an archive, each behind its own version
 * number. Storing writes the newest form; reading goes through ReadVersion, and a member an older
 * form lacks gets a substitute value. Stored counts are checked against the bytes left before any
 * loop runs. Side data nests a hint list's form and its parameters ahead of its own fields, so the
 * order of calls in each Serialize is the archive format.
 */
#include "triMachiningRecords.h"

#include <algorithm>

#include "arArchive.h"

AR_IMPLEMENT_SERIAL(triMC_HintList, arObject, 1)
AR_IMPLEMENT_SERIAL(triMC_SideData, triMC_HintList, 1)
AR_IMPLEMENT_SERIAL(triMC_SideDataArray, arObject, 1)
AR_IMPLEMENT_SERIAL(triModelMargins, arObject, 1)
AR_IMPLEMENT_SERIAL(triMachiningDepths, arObject, 1)

namespace {

// Raising one of these also needs a read branch for the forms stored before it.
constexpr std::int32_t kHintListVersion = 1;
constexpr std::int32_t kSideDataVersion = 2;
constexpr std::int32_t kSideDataArrayVersion = 1;
constexpr std::int32_t kMarginsVersion = 2;
constexpr std::int32_t kDepthsVersion = 2;

// A hint pair in the archive: int32 key, double value.
constexpr std::size_t kHintBytes = 12;
// The smallest archive form of an object reference: a null object tag.
constexpr std::size_t kMinObjectBytes = 2;

// Reads the version and refuses one this program does not know.
std::int32_t ReadVersion(arArchive& ar, std::int32_t newest, const char* wrongVersion) {
    std::int32_t version = 0;
    ar >> version;
    if (version < 1 || version > newest) throw arException(wrongVersion);
    return version;
}

}  // namespace

// ---- hints ---------------------------------------------------------------------

void triMC_HintList::Set(std::int32_t key, double value) {
    // The linear search keeps keys unique, and a replaced key holds its place in the list. The
    // key's range is not checked here.
    auto it = std::find_if(hints_.begin(), hints_.end(), [key](const Hint& h) { return h.key == key; });
    if (it != hints_.end())
        it->value = value;
    else
        hints_.push_back({key, value});
}

// A missing key leaves value untouched, so a caller can preset a default.
bool triMC_HintList::Get(std::int32_t key, double& value) const {
    for (const Hint& h : hints_) {
        if (h.key != key) continue;
        value = h.value;
        return true;
    }
    return false;
}

bool triMC_HintList::Has(std::int32_t key) const {
    double unused = 0.0;
    return Get(key, unused);
}

// On a shared key the other list wins: {1: 2.0} merged with {1: 3.0, 4: 0.0} becomes {1: 3.0, 4:
// 0.0}.
void triMC_HintList::Merge(const triMC_HintList& other) {
    if (&other == this) return;
    for (const Hint& h : other.hints_) Set(h.key, h.value);
}

void triMC_HintList::Serialize(arArchive& ar) {
    constexpr const char* kWrongVersion = "triMC_HintList::Serialize - wrong version";
    if (ar.IsStoring()) {
        ar << kHintListVersion << static_cast<std::int32_t>(hints_.size());
        for (const Hint& h : hints_) ar << h.key << h.value;
        return;
    }
    ReadVersion(ar, kHintListVersion, kWrongVersion);
    std::int32_t count = 0;
    ar >> count;
    // Dividing the bytes left avoids overflow: with 30 left, 30 / 12 gives 2, so a count of 3 is
    // refused. The old pairs are still intact at this point.
    if (count < 0 || static_cast<std::uint64_t>(count) > ar.Remaining() / kHintBytes) throw arException(kWrongVersion);
    hints_.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        Hint h;
        ar >> h.key >> h.value;
        // The pair is already consumed, so skipping it keeps the archive in step. Going through
        // Set makes the last of any duplicate keys win.
        if (h.key >= kLowestKey && h.key <= kHighestKey) Set(h.key, h.value);
    }
}

// ---- side data -----------------------------------------------------------------

void triMC_SideData::Serialize(arArchive& ar) {
    triMC_HintList::Serialize(ar);
    SerializeParameters(ar);
    if (ar.IsStoring()) {
        ar << kSideDataVersion << Side << SideValue1 << SideValue2;
        return;
    }
    const std::int32_t version =
        ReadVersion(ar, kSideDataVersion, "triMC_SideData::Serialize - wrong version");
    ar >> Side >> SideValue1;
    if (version >= 2)
        ar >> SideValue2;
    else
        SideValue2 = SideValue1;
}

void triMC_SideDataArray::Serialize(arArchive& ar) {
    constexpr const char* kWrongVersion = "triMC_SideDataArray::Serialize - wrong version";
    if (ar.IsStoring()) {
        ar << kSideDataArrayVersion << static_cast<std::int32_t>(Items.size());
        for (const auto& item : Items) ar.WriteObject(item.get());
        return;
    }
    // Emptied before the checks, so a refused read leaves no items, whereas a hint list refused at
    // its header keeps its pairs.
    Items.clear();
    ReadVersion(ar, kSideDataArrayVersion, kWrongVersion);
    std::int32_t count = 0;
    ar >> count;
    if (count < 0 || static_cast<std::uint64_t>(count) > ar.Remaining() / kMinObjectBytes)
        throw arException(kWrongVersion);
    // Null references use up a count but add nothing: three stored with a null in the middle give
    // two items, and later indices shift down.
    for (std::int32_t i = 0; i < count; ++i)
        if (auto item = ar.ReadObjectAs<triMC_SideData>()) Items.push_back(std::move(item));
}

// ---- margins and depths --------------------------------------------------------

bool triModelMargins::HasMargins() const {
    if (Uniform) return UniformMargin != 0.0;  // exact: 0 is the stored "none"
    return Left != 0.0 || Right != 0.0 || Bottom != 0.0 || Top != 0.0;
}

void triModelMargins::Serialize(arArchive& ar) {
    // Starts at the newest version so that storing also takes the branch that writes Flag2.
    std::int32_t version = kMarginsVersion;
    if (ar.IsStoring())
        ar << version;
    else
        version = ReadVersion(ar, kMarginsVersion, "triModelMargins::Serialize - wrong version");
    for (double* d : {&Left, &Right, &Bottom, &Top, &Extra1, &Extra2}) ar.Sync(*d);
    ar.Sync(Uniform);
    ar.Sync(UniformMargin);
    ar.Sync(Flag1);
    if (version >= 2)
        ar.Sync(Flag2);
    else
        Flag2 = true;
}

void triMachiningDepths::Serialize(arArchive& ar) {
    std::int32_t version = kDepthsVersion;
    if (ar.IsStoring())
        ar << version;
    else
        version = ReadVersion(ar, kDepthsVersion, "triMachiningDepths::Serialize - wrong version");
    ar.Sync(Value);
    // No count is stored, so changing the array's length would change the archive form.
    for (double& d : Depths) ar.Sync(d);
    if (version >= 2)
        ar.Sync(Flag);
    else
        Flag = true;
}
