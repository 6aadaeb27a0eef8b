// Cutting-order options: the list, its text form, parameter lists and profile.
#include "mcSequencingData.h"

#include <algorithm>
#include <cstdio>

#include "utAppShell.h"
#include "utParameter.h"
#include "utParameterList.h"
#include "utProfile.h"
#include "vdContour.h"

namespace {

// Used for the text form, the parameter list and the profile alike. FromText accepts exactly this
// number, so raising it makes texts written before unreadable unless FromText learns the old form
// too.
constexpr std::int32_t kVersion = 1;
// Written by a version that knows no more than these entries.
constexpr char kParamVersion[] = "_mcsdVersion";
constexpr char kParamInMM[] = "_mcsdInMM";
constexpr char kParamOptions[] = "_mcsdSequenceOptions";
constexpr char kParamContour[] = "_mcsdSequenceContourUUID";
constexpr char kProfileVersion[] = "sequencingVersion";
constexpr char kProfileInMM[] = "sequencingInMM";
constexpr char kProfileOptions[] = "sequencingSequenceOptions";
// What the profile read answers for a missing version entry.
constexpr int kProfileMissing = 999;

// A token of digits only, as a value saturated just above the highest option, so
// that no text of digits can overflow. False for an empty token or any other
// character.
bool ReadDigits(std::string_view token, std::int32_t& value) {
    if (token.empty()) return false;
    std::int32_t v = 0;
    for (char ch : token) {
        if (ch < '0' || ch > '9') return false;
        // Clamping at every digit keeps v * 10 small however long the token is. A long run such as
        // 99999999999 ends as Highest + 1, which FromText then rejects as out of range.
        v = std::min<std::int32_t>(v * 10 + (ch - '0'), mcSequenceType::Highest + 1);
    }
    value = v;
    return true;
}

// The next "|"-separated token of text from `at`; at moves past the separator
// (to npos after the last token).
std::string_view NextToken(std::string_view text, std::size_t& at) {
    if (at == std::string_view::npos) return {};
    const std::size_t bar = text.find('|', at);
    // After a closing bar, at equals the text's length, which substr allows and answers with an
    // empty token. "V1|2|5|" thus gives "V1", "2", "5" and one empty token.
    const std::string_view token = text.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at);
    at = bar == std::string_view::npos ? std::string_view::npos : bar + 1;
    return token;
}

}  // namespace

mcSequencingData::mcSequencingData() = default;

// Written out because the attached contour is held by a unique_ptr, which cannot be copied; Copy
// clones it.
mcSequencingData::mcSequencingData(const mcSequencingData& other) { Copy(other); }

mcSequencingData& mcSequencingData::operator=(const mcSequencingData& other) {
    if (this != &other) Copy(other);
    return *this;
}

mcSequencingData::~mcSequencingData() = default;

void mcSequencingData::Clear() {
    types_.clear();
    attachedContour_.reset();
    CreateNilUuid(sequenceContourUuid_);
}

bool mcSequencingData::HasSequenceType(std::int32_t value) const {
    return std::find(types_.begin(), types_.end(), value) != types_.end();
}

// Keeps the list free of duplicates and in the order in which options were switched on. Switching
// on a present option or off an absent one changes nothing.
void mcSequencingData::SetSequenceType(std::int32_t value, bool on) {
    const auto it = std::find(types_.begin(), types_.end(), value);
    if (on && it == types_.end()) types_.push_back(value);
    if (!on && it != types_.end()) types_.erase(it);
}

// Clears everything first, the attached contour and its UUID included. Kinds 0 to 2 give one
// option, 4 gives all three in that order, and other values, 3 among them, leave the list empty.
void mcSequencingData::SetDefaults(int kind) {
    Clear();
    switch (kind) {
        case 0: types_ = {mcSequenceType::GridByColumns}; break;
        case 1: types_ = {mcSequenceType::GridByRows}; break;
        case 2: types_ = {mcSequenceType::GridNearestCell}; break;
        case 4:
            types_ = {mcSequenceType::GridByColumns, mcSequenceType::GridByRows, mcSequenceType::GridNearestCell};
            break;
        default: break;
    }
}

void mcSequencingData::Copy(const mcSequencingData& other) {
    // Without this test, Clear would empty the source before it is read.
    if (this == &other) return;
    Clear();
    sequenceContourUuid_ = other.sequenceContourUuid_;
    // Each object owns its own clone, so changing or destroying one leaves the other's contour
    // alone.
    if (other.attachedContour_) attachedContour_ = other.attachedContour_->Clone();
    types_ = other.types_;
}

// Takes ownership and destroys the contour held before; null just detaches it. The stored UUID is
// not changed.
void mcSequencingData::SetAttachedContour(std::unique_ptr<vdContour> contour) { attachedContour_ = std::move(contour); }

// Writes the version, the number of options and then the options, each closed by a bar: options 2
// and 5 give "V1|2|2|5|".
std::string mcSequencingData::ToText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "V%d|%d|", static_cast<int>(kVersion), static_cast<int>(types_.size()));
    std::string text = buf;
    for (std::int32_t v : types_) {
        std::snprintf(buf, sizeof buf, "%d|", static_cast<int>(v));
        text += buf;
    }
    return text;
}

// Adds the options it reads to the list as it stands, which is why both loaders call Clear first.
// False means an empty text, a different version or an option that is out of range.
bool mcSequencingData::FromText(std::string_view text) {
    if (text.empty()) return false;
    std::size_t at = 0;
    const std::string_view version = NextToken(text, at);
    std::int32_t v = 0;
    if (version.empty() || version[0] != 'V' || !ReadDigits(version.substr(1), v) || v != kVersion) return false;
    NextToken(text, at);  // the count: the values themselves say how many there are
    while (at != std::string_view::npos) {
        // The empty token after the closing bar normally ends the loop here. Another token that is
        // not a number ends it too, and the options read so far are kept.
        if (!ReadDigits(NextToken(text, at), v)) break;
        if (v > mcSequenceType::Highest) {
            // One option out of range drops the whole list, so that no partly read order remains.
            types_.clear();
            return false;
        }
        SetSequenceType(v, true);
    }
    return true;
}

bool mcSequencingData::HasParameters(const utParameterList& list) { return list.ParameterExists(kParamVersion, UTP_INT); }

void mcSequencingData::SaveParameters(utParameterList* list) const {
    if (!list) return;
    list->SetInt(kParamVersion, kVersion);
    list->SetBool(kParamInMM, IsAppInMM());
    list->SetString(kParamOptions, ToText());
    list->SetUuid(kParamContour, sequenceContourUuid_);
}

// If the version entry is missing, the object is left untouched. True means that the parameters
// were present; the answer of FromText is not passed on.
bool mcSequencingData::LoadParameters(utParameterList* list) {
    if (!list || !HasParameters(*list)) return false;
    Clear();
    newerVersion_ = list->GetInt(kParamVersion, kVersion) > kVersion;
    list->GetBool(kParamInMM, IsAppInMM());  // read for completeness: options carry no units
    FromText(list->GetString(kParamOptions, ""));
    // The fallback is the nil UUID that Clear has just set.
    sequenceContourUuid_ = list->GetUuid(kParamContour, sequenceContourUuid_);
    return true;
}

// The profile holds the options but not the contour's UUID, unlike the parameter list.
void mcSequencingData::SaveToProfile(const std::string& section) const {
    if (section.empty()) return;
    ProfileWriteInt(section, kProfileVersion, kVersion);
    ProfileWriteBool(section, kProfileInMM, IsAppInMM());
    ProfileWriteString(section, kProfileOptions, ToText());
}

void mcSequencingData::LoadFromProfile(const std::string& section) {
    // A section without a version entry keeps the current options instead of clearing them.
    if (section.empty() || ProfileGetInt(section, kProfileVersion, kProfileMissing) == kProfileMissing) return;
    Clear();
    FromText(ProfileGetString(section, kProfileOptions, ""));
}
