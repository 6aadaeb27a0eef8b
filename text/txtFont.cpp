/*
 * Holds what the font kinds share: metrics, kerning pairs, their archive form and the description
 * text that ties a character to its font. GetSharedDescription writes the fields with commas
 * between them and ReadFontDescription takes them back purely by position, so a change of order
 * must be made in both. The helpers that read numbers report no errors: a missing or unreadable
 * field counts as 0. Damaged archives are treated more strictly and raise an arException.
 */
#include "txtFont.h"

#include <charconv>
#include <new>
#include <system_error>

#include "arArchive.h"
#include "txtLine.h"
#include "txtSupport.h"

AR_IMPLEMENT_SERIAL(txtKerningPairs, arObject, 1)

namespace {
// Bytes of one stored kerning pair.
constexpr std::size_t kPairBytes = 8;

// printf's "%<precision>f" in the "C" form, whatever the process locale.
void AppendFixed(std::string& out, double value, int precision) {
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // it takes 317 characters.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    out.append(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

// Takes the text before the first comma as the field and leaves what follows
// it; without a comma the field is empty and the text unchanged.
std::string_view NextField(std::string_view& rest) {
    const std::size_t comma = rest.find(',');
    // In a truncated text each later call ends here too, so the remaining fields read as 0. A last
    // field counts only if a comma follows it.
    if (comma == std::string_view::npos) return {};
    const std::string_view field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return field;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading characters of a field that form a decimal number (sign, digits,
// and for reals a point and an exponent); 0 when there are none.
double LeadingReal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digitsFrom = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i;
    }
    // Texts without a digit, such as "", "-" or ".", end here, which also keeps front() below from
    // meeting an empty view. Both ".5" and "5." go on.
    if (i == digitsFrom || (i == digitsFrom + 1 && s[digitsFrom] == '.')) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // An exponent counts only when it has a digit: "2e+" reads as 2.
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    std::string_view number = s.substr(0, i);
    // from_chars accepts a minus sign but no plus sign.
    if (number.front() == '+') number.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

long long LeadingInteger(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digitsFrom = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == digitsFrom) return 0;
    std::string_view number = s.substr(0, i);
    if (number.front() == '+') number.remove_prefix(1);
    long long v = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    // A number too large for long long gives 0, not the nearest limit.
    return r.ec == std::errc() ? v : 0;
}
}  // namespace

// ---- kerning pairs ------------------------------------------------------------------

void txtKerningPairs::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::int32_t>(pairs_.size()) << factor_;
        for (const Pair& p : pairs_) ar << p.first << p.second << p.amount;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtKerningPairs::Serialize - wrong version");
    const std::int32_t count = txtSupport::ReadCount(ar, 0, "txtKerningPairs::Serialize");
    factor_ = txtSupport::ReadValue(ar, "txtKerningPairs::Serialize");
    // Refuses a count that the archive's bytes cannot hold before memory is taken for it: 1000
    // pairs need 8000 bytes.
    ar.CheckCount(static_cast<std::uint64_t>(count), kPairBytes, "txtKerningPairs::Serialize");
    pairs_.clear();
    try {
        pairs_.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw arException("txtKerningPairs::Serialize - out of memory");
    }
    for (Pair& p : pairs_) ar >> p.first >> p.second >> p.amount;
}

// Searches in stored order, so the first of two entries for the same pair wins, and an unlisted
// pair gives 0. A factor of 0.5 and an amount of -40 give -20.
double txtKerningPairs::GetKerning(int first, int second) const {
    for (const Pair& p : pairs_)
        if (p.first == first && p.second == second) return factor_ * p.amount;
    return 0.0;
}

// ---- font -----------------------------------------------------------------------------

txtFont::txtFont(std::int32_t kind) : kind_(kind) {}
txtFont::~txtFont() = default;

bool txtFont::SetTextHeight(double height) {
    // A height of 0 passes and makes the scale 0, for which txtCorvaneChar::MakeChar returns null.
    // A refused height changes neither the height nor the scale.
    if (!std::isfinite(height) || height < 0.0 || !(referenceHeight_ > 0.0)) return false;
    textHeight_ = height;
    scale_ = height / referenceHeight_;
    return true;
}

std::string txtFont::GetSharedDescription() const {
    std::string d = std::to_string(kDescriptionVersion);
    // Kind and name share one field, and an empty field follows: kind 1 with the name Roman
    // Simplex gives "1Roman Simplex,,". ReadFontDescription skips both.
    d += ',' + std::to_string(kind_);
    // A comma inside the name would shift every later field of the description.
    for (const char c : name_) d += c == ',' ? ' ' : c;
    d += ',';
    d += ',';
    AppendFixed(d, textHeight_, 4);
    for (const double v : {scale_, ascent_, descent_, referenceHeight_}) {
        d += ',';
        AppendFixed(d, v, 6);
    }
    d += ',';
    AppendFixed(d, spareFactor_, 4);
    d += ',' + std::to_string(styleFlag_ != 0 ? 1 : 0);
    d += ',' + std::to_string(weight_);
    d += ',' + std::to_string(vertical_ ? 1 : 0);
    d += ',';
    return d;
}

void txtFont::ApplyKerning(txtChar* previous, std::int32_t code, const std::string& description) const {
    if (!previous || !kerning_ || previous->GetFontDescription() != description) return;
    // Sets the amount without the font scale, unlike txtCorvaneFont::GetChar, so factor and amount
    // must already give text units. A pair that is not listed sets the spacing to 0.
    previous->SetExtraSpacing(kerning_->GetKerning(previous->GetCode(), code));
}

void txtFont::SerializeVersionInfo(arArchive& ar) {
    constexpr const char* kWhere = "txtFont::SerializeVersionInfo";
    if (ar.IsStoring()) {
        ar << kVersionInfo << kind_;
        ar.WriteString(name_);
        ar << textHeight_ << scale_ << ascent_ << descent_ << referenceHeight_ << spareFactor_;
        ar.WriteObject(kerning_.get());
        ar << styleFlag_ << weight_ << vertical_;
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version > kVersionInfo || version < 1) throw arException("txtFont::SerializeVersionInfo - wrong version");
    ar >> kind_;
    name_ = ar.ReadString();
    // Values go straight into the members, so an exception leaves the font half read and the
    // caller must treat it as invalid.
    for (double* v : {&textHeight_, &scale_, &ascent_, &descent_, &referenceHeight_, &spareFactor_})
        *v = txtSupport::ReadValue(ar, kWhere);
    kerning_ = ar.ReadObjectAs<txtKerningPairs>();
    // Version 1 ends before the style flag and weight, version 2 before the vertical flag; members
    // without a stored value keep what they had. A new field belongs at the end, behind a higher
    // version.
    if (version > 1) ar >> styleFlag_ >> weight_;
    if (version > 2) ar >> vertical_;
}

bool ReadFontDescription(std::string_view description, double& height, double& ascent, double& descent,
                         bool* vertical) {
    std::string_view rest = description;
    const long long version = LeadingInteger(NextField(rest));
    // A newer version is refused before an output is touched. Text without a leading number reads
    // as version 0 and is accepted.
    if (version > txtFont::kDescriptionVersion) return false;
    NextField(rest);  // kind glued to the name
    NextField(rest);  // name: empty in every description written
    const double textHeight = LeadingReal(NextField(rest));
    // Taken only to step over the field; the value is dropped.
    LeadingReal(NextField(rest));  // scale
    const double a = LeadingReal(NextField(rest));
    const double d = LeadingReal(NextField(rest));
    LeadingReal(NextField(rest));  // reference height
    LeadingReal(NextField(rest));  // spare factor
    bool isVertical = false;
    if (version > 1) {
        NextField(rest);  // style flag
        NextField(rest);  // weight
    }
    if (version > 2) isVertical = LeadingInteger(NextField(rest)) != 0;
    if (vertical) *vertical = isVertical;
    height = textHeight;
    ascent = a;
    descent = d;
    return true;
}
