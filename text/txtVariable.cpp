/*
 * Holds the replaceable fields of a template text and turns their numbers into the text that gets
 * printed. FormatValue is the one place where a number becomes text, and the setters and counter
 * steps end there. A counter keeps its number in currentValue, and valueText is only its printed
 * form, so counting goes on from the number and not from the text. The list stores plain pointers,
 * and its owns_ flag decides whether they are deleted with it. Each Serialize writes and reads the
 * same fields in the same order, so both branches have to change together.
 */
#include "txtVariable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "txtSupport.h"
#include "utFormat.h"

AR_IMPLEMENT_SERIAL(txtVariable, arObject, 1)
AR_IMPLEMENT_SERIAL(txtVariableList, arObject, 1)

namespace {

// The leading number of the text in the "C" locale, 0 when there is none: the
// user's locale must not turn "3.5" from a data file into 3.
double ReadNumber(std::string_view text) {
    // Made once, on the first call, and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // A string_view need not end in a NUL, which strtod_l relies on, so the text is copied first.
    const std::string s(text);
    return strtod_l(s.c_str(), nullptr, cLocale);
}

// Smallest bytes of a stored variable: version, two empty strings, type, UUID,
// two positions, the ints and doubles.
constexpr std::size_t kMinVariableBytes = 4 + 1 + 4 + 1 + 16 + 2 * 16 + 4 + 4 + 3 * 8 + 4;

}  // namespace

// ---- variable ---------------------------------------------------------------------------

txtVariable::txtVariable() = default;

txtVariable::txtVariable(std::string_view name_, const utUuid& id, const txtPosition& first,
                         const txtPosition& last, std::int32_t type_)
    : name(name_), type(type_), textId(id), start(first), end(last) {}

// Replaces valueText and leaves currentValue alone. With decimals 0 and width 3, 7.9 is cut to 7
// and becomes "007".
void txtVariable::FormatValue(double value) {
    if (decimals > 0) {
        valueText = FormatDouble(value, 0, decimals, decimals);
        return;
    }
    // Truncating NaN or a value outside int32 is undefined; show it as the
    // shared formatter shows what it cannot print.
    const double whole = std::trunc(value);
    // The range is tested on the double, before the cast. NaN and infinities fail isfinite and
    // become 0.
    const int n = (std::isfinite(whole) && whole >= INT_MIN && whole <= INT_MAX) ? static_cast<int>(whole) : 0;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", n);
    const std::size_t len = std::char_traits<char>::length(digits);
    // The clamp turns a negative width into 0, meaning no padding. A number already longer than
    // the width is kept whole.
    const std::size_t target = static_cast<std::size_t>(std::clamp(width, 0, kMaxWidth));
    valueText.assign(target > len ? target - len : 0, '0');
    valueText += digits;
}

// For a counter this changes the shown text only. The next Increment counts on from currentValue
// and replaces what was set here.
void txtVariable::SetValueText(std::string_view text) {
    if (type == kText)
        valueText = text;
    else
        FormatValue(ReadNumber(text));
}

// With start 5 and increment 5, Reset shows "5" and the next Increment shows "10".
void txtVariable::Increment() {
    if (type != kCounter) return;
    currentValue += increment;
    FormatValue(currentValue);
}

void txtVariable::Reset() {
    if (type != kCounter) return;
    currentValue = startValue;
    FormatValue(currentValue);
}

void txtVariable::SetStartAndIncrement(double first, double step) {
    startValue = first;
    increment = step;
    FormatValue(currentValue);
}

void txtVariable::SetDecimals(std::int32_t n) {
    decimals = n;
    if (type == kCounter) FormatValue(currentValue);
}

void txtVariable::SetWidth(std::int32_t n) {
    width = n;
    if (type == kCounter) FormatValue(currentValue);
}

void txtVariable::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteString(name);
        ar << type;
        ar.WriteString(valueText);
        ar.Write(textId.bytes, sizeof textId.bytes);
        start.Serialize(ar);
        end.Serialize(ar);
        ar << width << decimals << startValue << increment << currentValue << column;
        return;
    }
    std::int32_t version;
    ar >> version;
    // Checked before any member is assigned, so a wrong version leaves the variable as it was.
    if (version != kVersion) throw arException("txtVariable::Serialize - wrong version");
    name = ar.ReadString();
    ar >> type;
    valueText = ar.ReadString();
    ar.Read(textId.bytes, sizeof textId.bytes);
    start.Serialize(ar);
    end.Serialize(ar);
    ar >> width >> decimals >> startValue >> increment >> currentValue >> column;
}

// ---- list ---------------------------------------------------------------------------------

txtVariableList::txtVariableList(bool owns) : owns_(owns) {}

txtVariableList::~txtVariableList() { Release(); }

// Borrowed variables are only forgotten, while owned ones are deleted before their pointers go.
void txtVariableList::Release() {
    if (owns_)
        for (txtVariable* v : variables_) delete v;
    variables_.clear();
}

bool txtVariableList::Add(std::unique_ptr<txtVariable> variable) {
    // A list that does not own would keep a pointer to what is freed on return.
    if (!variable || !owns_) return false;
    // From here on the list deletes the variable, in Release.
    variables_.push_back(variable.release());
    return true;
}

bool txtVariableList::Add(txtVariable* borrowed) {
    // An owning list must refuse a borrowed pointer, because Release would delete an object that
    // belongs to the caller.
    if (!borrowed || owns_) return false;
    variables_.push_back(borrowed);
    return true;
}

txtVariable* txtVariableList::FindByName(std::string_view name) const {
    // A variable made by the default constructor has an empty name, so without this test an empty
    // search would find it.
    if (name.empty()) return nullptr;
    for (txtVariable* v : variables_)
        if (v->name == name) return v;
    return nullptr;
}

// The pointer stays the list's or the lender's, so the caller must not delete it.
txtVariable* txtVariableList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return variables_[static_cast<std::size_t>(index)];
}

void txtVariableList::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << static_cast<std::uint8_t>(owns_ ? 1 : 0) << static_cast<std::int32_t>(variables_.size());
        for (const txtVariable* v : variables_) ar.WriteObject(v);
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("txtVariableList::Serialize - wrong version");
    std::uint8_t storedOwns;
    ar >> storedOwns;
    // What the reader makes, it owns, whatever the writer's list did.
    if (!owns_) variables_.clear();
    // Set only after borrowed pointers were dropped, or Release would later delete variables of
    // another owner. It also comes before the first object is added, so a throw halfway leaves the
    // new ones owned.
    owns_ = true;
    const std::int32_t count = txtSupport::ReadCount(ar, kMinVariableBytes, "txtVariableList::Serialize");
    // An entry that yields no variable is skipped, so the list may grow by fewer than count.
    for (std::int32_t i = 0; i < count; ++i)
        if (auto v = ar.ReadObjectAs<txtVariable>()) variables_.push_back(v.release());
}
