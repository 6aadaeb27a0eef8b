/*
 * Turns lines of text into a table of fields and stores it, along with the margins and sheet sizes
 * of a plate layout. Each line keeps its original text beside the fields cut from it, so a new
 * separator can be applied at any time. The archive holds text and fields, the parameter list
 * holds the text and splits it again on loading, and the profile holds the settings without the
 * lines. Lengths are stored as they are with a flag for their units and converted to the
 * application's units when loaded.
 */
#include "plTextData.h"

#include "rsStringTable.h"
#include "txtSupport.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utProfile.h"

AR_IMPLEMENT_SERIAL(plTextLine, arObject, 1)
AR_IMPLEMENT_SERIAL(plTextData, arObject, 1)

namespace {

// The separator as UTF-8; empty when the custom code is no character.
std::string SeparatorText(std::int32_t separator, std::int32_t custom) {
    // Codes 0 to 3 are fixed separators and ignore the custom code; other values use it. Custom
    // 0x7C gives "|", while 0, a surrogate such as 0xD800 or a value above 0xFFFF gives an empty
    // string, which leaves a line as one field.
    switch (separator) {
        case 0: return ",";
        case 1: return "\t";
        case 2: return ";";
        case 3: return " ";
        default: break;
    }
    if (custom < 1 || custom > 0xFFFF || (custom >= 0xD800 && custom <= 0xDFFF)) return {};
    std::string out;
    txtSupport::AppendUtf8(out, custom);
    return out;
}

// Matches ASCII bytes only, so the bytes of a multi-byte UTF-8 character are never trimmed away.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Smallest stored line: class back-reference, version, empty string, count.
constexpr std::size_t kMinLineBytes = 2 + 4 + 1 + 4;

}  // namespace

// ---- one line -------------------------------------------------------------------------------

plTextLine::plTextLine(std::string_view text, std::int32_t separator, std::int32_t customSeparator)
    : text_(text) {
    Split(separator, customSeparator);
}

// Rebuilds the fields from the kept text, so it can be repeated with other separators without
// loss. Separators in a row give empty fields, but one at the end adds none: "a,,b" gives "a", ""
// and "b", "a," gives just "a", and "," gives one empty field. Empty text gives no fields.
bool plTextLine::Split(std::int32_t separator, std::int32_t customSeparator) {
    fields_.clear();
    if (text_.empty()) return true;
    const std::string sep = SeparatorText(separator, customSeparator);
    std::string_view rest = text_;
    // An empty separator would be found at position 0 each time and remove nothing, so the loop
    // would never end.
    if (!sep.empty()) {
        for (std::size_t at; !rest.empty() && (at = rest.find(sep)) != std::string_view::npos;) {
            fields_.emplace_back(rest.substr(0, at));
            rest.remove_prefix(at + sep.size());
        }
    }
    if (!rest.empty()) fields_.emplace_back(rest);
    return true;
}

// An index out of range gives the same empty string as an empty field; GetFieldCount tells them
// apart.
std::string plTextLine::GetField(int index) const {
    if (index < 0 || index >= GetFieldCount()) return {};
    return fields_[static_cast<std::size_t>(index)];
}

// The fields are stored beside the text because a line does not know its separator: reading takes
// them as stored and does not split again. Both branches must keep the same order of values.
void plTextLine::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteString(text_);
        ar << static_cast<std::int32_t>(fields_.size());
        for (const std::string& f : fields_) ar.WriteString(f);
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("plTextLine::Serialize - wrong version");
    text_ = ar.ReadString();
    // 1 is the size of an empty string, the smallest field that can be stored, as counted in
    // kMinLineBytes.
    const std::int32_t count = txtSupport::ReadCount(ar, 1, "plTextLine::Serialize");
    fields_.clear();
    for (std::int32_t i = 0; i < count; ++i) fields_.push_back(ar.ReadString());
}

// ---- the table ----------------------------------------------------------------------------------

plTextData::~plTextData() = default;

bool plTextData::AddLine(std::string_view text) {
    auto line = std::make_unique<plTextLine>(text, separator_, customSeparator_);
    // Only empty text has no fields, so blank lines are refused, while a line holding just a
    // separator is kept.
    if (line->GetFieldCount() == 0) return false;
    lines_.push_back(std::move(line));
    return true;
}

int plTextData::GetDataLineCount() const {
    const int n = GetLineCount();
    // The check for n keeps an empty table at 0 lines instead of -1 when headings are on.
    return (firstLineIsHeadings && n > 0) ? n - 1 : n;
}

// The heading line counts as well. The first line sets both values, since a smallest that started
// at 0 would stay there: lines of 3, 5 and 2 fields give 5 and 2.
void plTextData::GetFieldCountRange(int& largest, int& smallest) const {
    largest = smallest = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const int n = lines_[i]->GetFieldCount();
        largest = i == 0 ? n : std::max(largest, n);
        smallest = i == 0 ? n : std::min(smallest, n);
    }
}

std::string plTextData::GetField(int row, int column) const {
    if (row < 0 || row >= GetDataLineCount()) return {};
    return lines_[static_cast<std::size_t>(firstLineIsHeadings ? row + 1 : row)]->GetField(column);
}

// Uses the heading line's field without surrounding white space. When headings are off, the column
// lies outside that line or the field is blank, the text comes from the string table with the
// column number, counted from 0, put in.
std::string plTextData::GetColumnHeading(int column, unsigned stringId) const {
    if (firstLineIsHeadings && !lines_.empty() && column >= 0 && column < lines_.front()->GetFieldCount()) {
        const std::string field = lines_.front()->GetField(column);
        std::size_t first = 0, last = field.size();
        while (first < last && IsWhite(field[first])) ++first;
        while (last > first && IsWhite(field[last - 1])) --last;
        if (first < last) return field.substr(first, last - first);
    }
    return rsFormatString(stringId, column);
}

std::string plTextData::GetText() const {
    std::string out;
    // Gives the original text rather than the fields, with a line end after the last line too.
    for (const auto& l : lines_) out.append(l->GetText()).append("\r\n");
    return out;
}

bool plTextData::SetSeparator(std::int32_t separator, std::int32_t custom) {
    separator_ = separator;
    customSeparator_ = custom;
    // Splitting starts from each line's text, so going from comma to tab and back restores the
    // fields. A line with text keeps at least one field under any separator.
    for (const auto& l : lines_)
        if (!l->Split(separator_, customSeparator_)) return false;
    return true;
}

// The separator and the headings flag stay, so lines added later are split as before.
void plTextData::Clear() { lines_.clear(); }

void plTextData::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // The reading branch below takes the values in this same order, with the headings flag as
        // one byte.
        ar << kVersion << static_cast<std::uint8_t>(firstLineIsHeadings ? 1 : 0) << separator_ << customSeparator_
           << static_cast<std::int32_t>(lines_.size());
        for (const auto& l : lines_) ar.WriteObject(l.get());
        return;
    }
    std::int32_t version;
    ar >> version;
    if (version != kVersion) throw arException("plTextData::Serialize - wrong version");
    std::uint8_t headings;
    ar >> headings >> separator_ >> customSeparator_;
    firstLineIsHeadings = headings != 0;
    const std::int32_t count = txtSupport::ReadCount(ar, kMinLineBytes, "plTextData::Serialize");
    for (std::int32_t i = 0; i < count; ++i)
        if (auto l = ar.ReadObjectAs<plTextLine>()) lines_.push_back(std::move(l));
}

bool plTextData::Save(utParameterList* list) const {
    if (!list) return false;
    // This version key differs from the layout's "_plpldVersion", although the other keys share
    // its prefix. Both can therefore sit in one list and be recognised separately.
    list->SetInt("_pltdVersion", kVersion);
    list->SetBool("_plpldFirstLineIsHeadings", firstLineIsHeadings);
    list->SetInt("_plpldSeparator", separator_);
    list->SetInt("_plpldCustomSeparator", customSeparator_);
    std::string data;
    // Every line, the last included, ends in a newline, because Load takes only text that a
    // newline closes.
    for (const auto& l : lines_) data.append(l->GetText()).append("\n");
    list->SetString("_plpldData", data);
    return true;
}

bool plTextData::Load(utParameterList* list) {
    // The version key shows that a table was saved in this list; without it nothing is changed.
    if (!list || !list->ParameterExists("_pltdVersion", UTP_INT)) return false;
    list->GetInt("_pltdVersion", 999);
    firstLineIsHeadings = list->GetBool("_plpldFirstLineIsHeadings", firstLineIsHeadings, true);
    // Both separator values must be set before the lines are read, because AddLine splits with
    // them. The current values are passed as defaults.
    separator_ = list->GetInt("_plpldSeparator", separator_, true);
    customSeparator_ = list->GetInt("_plpldCustomSeparator", customSeparator_, true);
    const std::string data = list->GetString("_plpldData", "", true);
    std::string_view rest = data;
    // "a,b\nc\n" gives the lines "a,b" and "c"; the loop stops when no newline is left.
    for (std::size_t at; (at = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(at + 1))
        AddLine(rest.substr(0, at));
    return true;
}

// Stores how to read a table, not its lines.
void plTextData::SaveToProfile(const std::string& section) const {
    if (section.empty()) return;
    ProfileWriteInt(section, "pltdVersion", kVersion);
    ProfileWriteBool(section, "pltdFirstLineIsHeadings", firstLineIsHeadings);
    ProfileWriteInt(section, "pltdSeparator", separator_);
    ProfileWriteInt(section, "pltdCustomSeparator", customSeparator_);
}

// Call it before adding lines: it sets the separator but does not split lines already held, which
// is what SetSeparator does.
void plTextData::LoadFromProfile(const std::string& section) {
    if (section.empty()) return;
    ProfileGetInt(section, "pltdVersion", 999);
    firstLineIsHeadings = ProfileGetBool(section, "pltdFirstLineIsHeadings", firstLineIsHeadings);
    separator_ = ProfileGetInt(section, "pltdSeparator", separator_);
    customSeparator_ = ProfileGetInt(section, "pltdCustomSeparator", customSeparator_);
}

// ---- margins ------------------------------------------------------------------------------------

namespace {

// Ties a stored key to the member it fills, so saving, loading and unit conversion walk the same
// table and a new length needs only a new row.
struct LengthKey {
    const char* name;
    double plMarginData::*field;
};
// These names are what saved lists and profiles are searched by, so renaming one loses the values
// stored under it.
constexpr LengthKey kMarginKeys[] = {
    {"plmMarginLeft", &plMarginData::left},         {"plmMarginRight", &plMarginData::right},
    {"plmMarginTop", &plMarginData::top},           {"plmMarginBottom", &plMarginData::bottom},
    {"plmMarginXSpacing", &plMarginData::xSpacing}, {"plmMarginYSpacing", &plMarginData::ySpacing},
};

// Separate from LengthKey because a pointer to member belongs to one class.
struct SizeKey {
    const char* name;
    double plPlateLayoutData::*field;
};
// Only lengths belong here, since loading scales every row; the plate counts are stored separately
// as integers.
constexpr SizeKey kSizeKeys[] = {
    {"plpldSheetWidth", &plPlateLayoutData::sheetWidth},
    {"plpldSheetHeight", &plPlateLayoutData::sheetHeight},
    {"plpldPlateWidth", &plPlateLayoutData::plateWidth},
    {"plpldPlateHeight", &plPlateLayoutData::plateHeight},
};

// Parameter-list keys are the profile keys with a leading underscore.
std::string Hidden(const char* key) { return std::string("_") + key; }

}  // namespace

// Run once, right after the stored values are read, as a second run would scale them again. With a
// factor of 25.4, a margin of 0.5 becomes 12.7.
void plMarginData::ConvertUnits(bool storedInMM) {
    const double f = txtSupport::UnitsFactor(storedInMM, IsAppInMM());
    if (f == 1.0) return;
    for (const LengthKey& k : kMarginKeys) this->*k.field *= f;
}

bool plMarginData::Save(utParameterList* list) const {
    if (!list) return false;
    list->SetInt("_plmVersion", 1);
    // The lengths are written unconverted, so this flag must record the units the application uses
    // at this moment.
    list->SetBool("_plmInMM", IsAppInMM());
    for (const LengthKey& k : kMarginKeys) list->SetDouble(Hidden(k.name), this->*k.field);
    return true;
}

bool plMarginData::Load(utParameterList* list) {
    if (!list || !list->ParameterExists("_plmVersion", UTP_INT)) return false;
    list->GetInt("_plmVersion", 999);
    // Without the flag, the stored lengths are taken to be in the application's current units.
    const bool storedInMM = list->GetBool("_plmInMM", IsAppInMM(), true);
    for (const LengthKey& k : kMarginKeys) this->*k.field = list->GetDouble(Hidden(k.name), this->*k.field, true);
    ConvertUnits(storedInMM);
    return true;
}

void plMarginData::SaveToProfile(const std::string& section) const {
    if (section.empty()) return;
    ProfileWriteInt(section, "plmVersion", 1);
    ProfileWriteBool(section, "plmInMM", IsAppInMM());
    for (const LengthKey& k : kMarginKeys) ProfileWriteDouble(section, k.name, this->*k.field);
}

// Unlike Load it does not ask whether anything was stored: the current values serve as defaults.
void plMarginData::LoadFromProfile(const std::string& section) {
    if (section.empty()) return;
    ProfileGetInt(section, "plmVersion", 999);
    const bool storedInMM = ProfileGetBool(section, "plmInMM", IsAppInMM());
    for (const LengthKey& k : kMarginKeys) this->*k.field = ProfileGetDouble(section, k.name, this->*k.field);
    ConvertUnits(storedInMM);
}

// ---- plate layout ---------------------------------------------------------------------------------

bool plPlateLayoutData::Save(utParameterList* list) const {
    if (!list) return false;
    list->SetInt("_plpldVersion", 1);
    list->SetBool("_plpldInMM", IsAppInMM());
    // The margins write their own version and units flag, so they can be loaded without the rest
    // of the layout.
    margins.Save(list);
    for (const SizeKey& k : kSizeKeys) list->SetDouble(Hidden(k.name), this->*k.field);
    list->SetInt("_plpldNumPlatesX", numPlatesX);
    list->SetInt("_plpldNumPlatesY", numPlatesY);
    return true;
}

bool plPlateLayoutData::Load(utParameterList* list) {
    if (!list || !list->ParameterExists("_plpldVersion", UTP_INT)) return false;
    list->GetInt("_plpldVersion", 999);
    const bool storedInMM = list->GetBool("_plpldInMM", IsAppInMM(), true);
    // The margins convert their own units here, so the factor below must not touch them. The
    // result is not needed: a list without margins leaves them unchanged and the layout still
    // loads.
    margins.Load(list);
    for (const SizeKey& k : kSizeKeys) this->*k.field = list->GetDouble(Hidden(k.name), this->*k.field, true);
    numPlatesX = list->GetInt("_plpldNumPlatesX", numPlatesX, true);
    numPlatesY = list->GetInt("_plpldNumPlatesY", numPlatesY, true);
    const double f = txtSupport::UnitsFactor(storedInMM, IsAppInMM());
    // Scaled only after every size has been read; the plate counts have no units and are left out.
    for (const SizeKey& k : kSizeKeys) this->*k.field *= f;
    return true;
}

void plPlateLayoutData::SaveToProfile(const std::string& section) const {
    if (section.empty()) return;
    ProfileWriteInt(section, "plpldVersion", 1);
    ProfileWriteBool(section, "plpldInMM", IsAppInMM());
    margins.SaveToProfile(section);
    for (const SizeKey& k : kSizeKeys) ProfileWriteDouble(section, k.name, this->*k.field);
    ProfileWriteInt(section, "plpldNumPlatesX", numPlatesX);
    ProfileWriteInt(section, "plpldNumPlatesY", numPlatesY);
}

// Follows the same steps as Load with the profile's keys, which lack the underscore; an empty
// section name changes nothing.
void plPlateLayoutData::LoadFromProfile(const std::string& section) {
    if (section.empty()) return;
    ProfileGetInt(section, "plpldVersion", 999);
    const bool storedInMM = ProfileGetBool(section, "plpldInMM", IsAppInMM());
    // Already in the application's units afterwards, so only the sheet and plate sizes are scaled
    // at the end.
    margins.LoadFromProfile(section);
    for (const SizeKey& k : kSizeKeys) this->*k.field = ProfileGetDouble(section, k.name, this->*k.field);
    numPlatesX = ProfileGetInt(section, "plpldNumPlatesX", numPlatesX);
    numPlatesY = ProfileGetInt(section, "plpldNumPlatesY", numPlatesY);
    const double f = txtSupport::UnitsFactor(storedInMM, IsAppInMM());
    for (const SizeKey& k : kSizeKeys) this->*k.field *= f;
}
