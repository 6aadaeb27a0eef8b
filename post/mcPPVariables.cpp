/*
 * Turns the values of a machine file into text, item by item. A line hands the same line number to
 * its items in order; each fetches its text through GetString, which in a master variable also
 * clears the change flag, and is then printed, skipped or reported as a fault. Numbers are
 * formatted through a bracketed format parsed beforehand, while texts are substituted and split as
 * soon as they are assigned. Instances and the registry hold plain pointers to the masters, so the
 * masters must outlive them.
 */
#include "mcPPVariables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "tpEncoding.h"

bool mcPP_SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // toupper takes only values that fit an unsigned char, so a byte above 0x7F, negative in a
    // signed char, has to be cast first.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void mcPP_Registry::Add(mcPP_MasterVariable* variable) {
    // The first variable of a long name wins: a later one still works for whoever holds it, but no
    // lookup finds it.
    if (!variable || FindMasterVariableByName(variable->GetLongName())) return;
    variables_.push_back(variable);
}

mcPP_MasterVariable* mcPP_Registry::FindMasterVariableByName(const std::string& longName) const {
    for (mcPP_MasterVariable* v : variables_)
        if (mcPP_SameName(v->GetLongName(), longName)) return v;
    return nullptr;
}

// Short names are compared as they stand at the time of the lookup, since SetFormat can rename a
// number after it was added. Nothing keeps them unique; of two alike, the one added first is
// returned.
mcPP_MasterVariable* mcPP_Registry::FindMasterVariable(const std::string& shortName) const {
    for (mcPP_MasterVariable* v : variables_)
        if (mcPP_SameName(v->GetShortName(), shortName)) return v;
    return nullptr;
}

namespace {

// The spelling of a Windows-1252 character above 0x7F, by its code point.
const char* AsciiSpelling(char32_t c) {
    // U+00C0..U+00FF, the accented letters and the two signs among them.
    static const char* const kLatin1Letters[64] = {
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
        "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y"};
    // The table starts at 0xC0, so 0xE9 gives index 41, which holds "e".
    if (c >= 0xC0 && c <= 0xFF) return kLatin1Letters[c - 0xC0];
    switch (c) {
        case 0xA0: return " ";
        case 0xA9: return "C";
        case 0xAE: return "R";
        case 0xAB: return "<<";
        case 0xBB: return ">>";
        case 0xB0: return "deg";
        case 0xB1: return "+/-";
        case 0xB2: return "2";
        case 0xB3: return "3";
        case 0xB9: return "1";
        case 0xB5: return "u";
        case 0xB7: return ".";
        case 0xBC: return "1/4";
        case 0xBD: return "1/2";
        case 0xBE: return "3/4";
        case 0x152: return "OE";
        case 0x153: return "oe";
        case 0x160: return "S";
        case 0x161: return "s";
        case 0x17D: return "Z";
        case 0x17E: return "z";
        case 0x178: return "Y";
        case 0x192: return "f";
        case 0x2013: case 0x2014: return "-";
        case 0x2018: case 0x2019: case 0x201A: return "'";
        case 0x201C: case 0x201D: case 0x201E: return "\"";
        case 0x2022: return "*";
        case 0x2026: return "...";
        case 0x2039: return "<";
        case 0x203A: return ">";
        case 0x20AC: return "EUR";
        case 0x2122: return "TM";
        default: return "?";
    }
}

}  // namespace

std::string mcPP_AsciiText(const std::string& ansi) {
    std::string out;
    // Only a first guess, as one byte can become several characters: the euro sign turns into
    // "EUR".
    out.reserve(ansi.size());
    for (const char c : ansi) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
            continue;
        }
        const std::u16string wide = tp::enc::AnsiToUtf16(std::string(1, c));
        out += AsciiSpelling(wide.empty() ? U'?' : static_cast<char32_t>(wide[0]));
    }
    return out;
}

// --- items ---------------------------------------------------------------------

const std::string& mcPP_Variable::GetString() {
    // On a master this read uses up the change: a number that prints only when changed is then
    // skipped by the next Write, unless that is forced or the number changes again.
    bool changed = false;
    return GetString(&changed, 0);
}

const std::string* mcPP_Variable::TextToPrint(bool force, int line) {
    bool changed = false;
    // Called even when `force` already decides the outcome, because it brings the text up to date
    // and clears the flag.
    const std::string& text = GetString(&changed, line);
    if (changed || force || IsOutputAlways()) return &text;
    return nullptr;
}

std::size_t mcPP_Variable::Write(std::FILE* file, bool force, int line, bool* failed, std::string* fault) {
    const std::string* text = TextToPrint(force, line);
    if (!text) return 0;
    // Asked only after TextToPrint, because formatting a number is what sets or clears its fault.
    // An item skipped as unchanged reports none.
    if (const std::string* why = GetValueFault()) {
        if (failed) *failed = true;
        if (fault && fault->empty()) *fault = *why;
        return 0;
    }
    if (text->empty() || !file) return 0;
    // Plain ASCII goes out from the item's own string; only text with a high byte needs the
    // converted copy. The result counts converted bytes, so 0xC6, spelled "AE", counts as two.
    const bool ascii = std::all_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string converted = ascii ? std::string() : mcPP_AsciiText(*text);
    const std::string& bytes = ascii ? *text : converted;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        if (failed) *failed = true;
        return 0;
    }
    return bytes.size();
}

std::size_t mcPP_Variable::Render(std::string& out, std::size_t size, bool force, int line) {
    const std::string* text = TextToPrint(force, line);
    // The room test also keeps the unsigned subtraction below from wrapping around. With size 10
    // and 7 characters in `out`, 10 - 1 - 7 leaves room for 2; with 9 nothing is added.
    if (!text || size == 0 || out.size() + 1 >= size) return 0;
    std::size_t n = std::min(text->size(), size - 1 - out.size());
    out.append(*text, 0, n);
    return n;
}

// Only the item's own text is upper-cased, so `text` must arrive in capitals: "TOOL" is found in
// "Tool 1", "tool" is not.
bool mcPP_ConstantVariable::ContainsText(const std::string& text) const {
    if (text.empty() || text_.empty()) return false;
    std::string upper = text_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(text) != std::string::npos;
}

mcPP_MasterVariable::mcPP_MasterVariable(mcPP_Registry* registry, std::string longName, std::string shortName,
                                         bool numeric)
    : longName_(std::move(longName)), shortName_(std::move(shortName)), numeric_(numeric) {
    // Add compares long names, so longName_ must be set by now. The short name of a number is
    // still empty here and comes with its format.
    if (registry) registry->Add(this);
}

const std::string& mcPP_InstanceVariable::GetString(bool* changed, int line) {
    static const std::string empty;
    if (!master_) {
        if (changed) *changed = false;
        return empty;
    }
    // Instances share the master's flag: of two unforced instances of a changed-only number on one
    // line, the first prints the change and the second prints nothing.
    return master_->GetString(changed, line);
}

// --- numbers ---------------------------------------------------------------------

mcPP_MasterNumericVariable::mcPP_MasterNumericVariable(mcPP_Registry* registry, const std::string& longName,
                                                       const char* defaultFormat)
    : mcPP_MasterVariable(registry, longName, std::string(), true) {
    if (SetFormat(defaultFormat ? defaultFormat : "")) Invalid = true;
}

namespace {

// Only flags, a width of up to two digits and a precision of up to two digits
// may reach printf: the number format comes from a user-edited file.
bool IsSafeNumberFormat(const std::string& n) {
    std::size_t i = 0;
    while (i < n.size() && (n[i] == '-' || n[i] == '+' || n[i] == ' ' || n[i] == '0' || n[i] == '#')) ++i;
    // Counting stops at three digits, enough to tell a number that is too long: "123" ends with 3
    // and is refused.
    std::size_t digits = 0;
    while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])) && digits < 3) ++i, ++digits;
    if (digits > 2) return false;
    if (i < n.size() && (n[i] == '.' || n[i] == ',')) {
        ++i;
        digits = 0;
        while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])) && digits < 3) ++i, ++digits;
        if (digits > 2) return false;
    }
    // Anything left over, such as a '*', a second '%' or a conversion letter, refuses the format,
    // so the later printf call takes exactly one double.
    return i == n.size();
}

}  // namespace

// Parses "[name|rule|prefix|number|scale]", where the scale may be missing. The pieces stay in
// locals until the last check has passed, so a refused format changes no member. "[X|A|X|1.3]" has
// the body "X|A|X|1.3": bar is 1, the rule is at 2, the prefix starts at 4 and ends before the bar
// at 5, and "1.3" becomes "%1.3f".
const char* mcPP_MasterNumericVariable::SetFormat(const std::string& f) {
    if (f.empty() || f.front() != '[') return "Format Error: No opening [";
    if (f.back() != ']' || f.size() < 2) return "Format Error: No closing ]";
    const std::string body = f.substr(1, f.size() - 2);
    std::size_t bar = body.find('|');
    if (bar == std::string::npos) return "Format Error: No | found";
    std::string name = body.substr(0, bar);
    if (name.empty()) return "Format Error: Invalid name for variable";
    char rule = bar + 1 < body.size() ? body[bar + 1] : '\0';
    bool always;
    if (rule == 'A' || rule == 'a' || rule == '@') always = true;
    else if (rule == 'C' || rule == 'c' || rule == '#') always = false;
    else return "Format Error: Output Always/Changed flag should be A or C";
    if (bar + 2 >= body.size() || body[bar + 2] != '|')
        return "Format Error: | does not immediately follow Output Always/Changed flag";
    std::size_t prefixStart = bar + 3;
    std::size_t prefixEnd = body.find('|', prefixStart);
    if (prefixEnd == std::string::npos) return "Format Error: no | found to terminate prefix";
    std::string prefix = body.substr(prefixStart, prefixEnd - prefixStart);
    std::size_t numberEnd = body.find('|', prefixEnd + 1);
    std::string number = body.substr(prefixEnd + 1, numberEnd == std::string::npos ? std::string::npos
                                                                                     : numberEnd - prefixEnd - 1);
    double scale = 1.0;
    if (numberEnd != std::string::npos) {
        std::string s = body.substr(numberEnd + 1);
        if (!s.empty()) {
            // strtod returns 0 for text that is no number, so the zero test refuses that as well;
            // a factor too large for a double comes back infinite.
            scale = std::strtod(s.c_str(), nullptr);
            if (scale == 0.0 || !std::isfinite(scale)) return "Format Error: invalid scale factor";
        }
    }
    if (number.empty() || !IsSafeNumberFormat(number)) return "Format Error: invalid number format";

    std::string printfFormat = "%" + number + "f";
    bool comma = false;
    // A format such as "1,3" asks for a decimal comma, but printf needs "%1.3f", so the wish is
    // kept in a flag that Format applies to the finished text.
    if (std::size_t c = printfFormat.find(','); c != std::string::npos) {
        printfFormat[c] = '.';
        comma = true;
    }
    shortName_ = name;
    outputAlways_ = always;
    prefix_ = prefix;
    hasPrefix_ = true;
    printfFormat_ = printfFormat;
    decimalComma_ = comma;
    scale_ = scale;
    // Makes the next GetText rebuild the text. changed_ stays as it is, so a new format alone does
    // not make a changed-only number print.
    formatted_ = false;
    return nullptr;
}

void mcPP_MasterNumericVariable::SetPrefix(const char* prefix) {
    hasPrefix_ = prefix && *prefix;
    prefix_ = hasPrefix_ ? prefix : "";
    formatted_ = false;
}

void mcPP_MasterNumericVariable::Format() {
    const double v = value_ * scale_;
    char buffer[256];
    formatted_ = true;
    // The limit also keeps the number inside the buffer: near 1e30 with a precision of 99 it takes
    // a sign, 31 digits, the point and 99 decimals, 132 characters in all.
    if (!std::isfinite(v) || std::fabs(v) > kPPLargestPrintable) {
        std::snprintf(buffer, sizeof buffer, "%g", v);
        text_ = prefix_ + buffer;
        fault_ = "the value of " + longName_ + " (" + buffer + ") " +
                 (std::isfinite(v) ? "is too large to print" : "is not a finite number");
        return;
    }
    fault_.clear();
    int n = std::snprintf(buffer, sizeof buffer, printfFormat_.c_str(), v);
    std::string number(buffer, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
    // A negative value that rounds to zero prints without its sign.
    if (number.size() > 3 && number.compare(0, 3, "-0.") == 0 &&
        number.find_first_not_of('0', 3) == std::string::npos)
        number.erase(0, 1);
    // Comes after the sign step, which looks for a point: "-0.000" first becomes "0.000" and then
    // "0,000".
    if (decimalComma_)
        for (char& c : number)
            if (c == '.') c = ',';
    text_ = prefix_ + number;
}

void mcPP_MasterNumericVariable::SetValue(double value) {
    // The unrounded values are compared, so going from 1.0001 to 1.0002 is a change even if both
    // print as "1.000". NaN differs from itself, so setting it is a change each time.
    changed_ = value != value_;
    value_ = value;
    if (outputAlways_ && !formatted_) Format();
}

void mcPP_MasterNumericVariable::MarkChanged() {
    changed_ = true;
    Format();
}

const std::string& mcPP_MasterNumericVariable::GetText(bool* changed) {
    if (changed) *changed = changed_;
    // SetValue does not reset formatted_, so a pending change must force new text here; formatted_
    // covers a new format or prefix.
    if (changed_ || !formatted_) Format();
    return text_;
}

const std::string& mcPP_MasterNumericVariable::GetString(bool* changed, int) {
    GetText(changed);
    changed_ = false;
    return text_;
}

const std::string& mcPP_MasterNumericVariable::ScriptPeekStringValue() { return GetText(nullptr); }

// --- texts -----------------------------------------------------------------------

mcPP_MasterStringVariable::mcPP_MasterStringVariable(mcPP_Registry* registry, const std::string& longName,
                                                     const std::string& shortName, bool multiLine)
    : mcPP_MasterVariable(registry, longName, shortName, false), multiLine_(multiLine) {}

void mcPP_MasterStringVariable::SetValue(const char* text) { Assign(text, false); }

void mcPP_MasterStringVariable::Assign(const char* text, bool programText) {
    programText_ = programText;
    // Kept as it was before substitution, so that SetSubstitution can apply new pairs to the
    // original text.
    raw_ = text ? text : "";
    std::string value = raw_;
    // The pairs run one after the other over the whole text and so chain: with "abbc" an 'a'
    // becomes 'b' and then 'c'. Running before the split and the control character step, a pair
    // cannot bring a control character into program text.
    for (std::size_t p = 0; p + 1 < pairs_.size(); p += 2)
        for (char& c : value)
            if (c == pairs_[p]) c = pairs_[p + 1];
    lines_.clear();
    if (!multiLine_) {
        lines_.push_back(value);
        if (programText_) ReplaceControlCharacters(lines_.back());
        return;
    }
    std::size_t start = 0;
    // "a\r\n\nb" gives "a" and "b": the carriage return is cut off and the empty piece dropped.
    // The last piece ends at value.size(), which puts start one past it and ends the loop.
    while (start <= value.size()) {
        std::size_t end = value.find('\n', start);
        if (end == std::string::npos) end = value.size();
        std::string piece = value.substr(start, end - start);
        if (!piece.empty()) {
            if (std::size_t cr = piece.find('\r'); cr != std::string::npos) piece.resize(cr);
            if (programText_) ReplaceControlCharacters(piece);
            lines_.push_back(piece);
        }
        start = end + 1;
    }
    if (lines_.empty()) lines_.emplace_back();
    changed_ = true;
}

void mcPP_MasterStringVariable::SetValueFromCString(const std::string& utf8) {
    Assign(tp::enc::Utf8ToAnsi(utf8).c_str(), true);
}

// Names, notes and paths come from the user and the file system and go into a
// file a machine runs: a line break or other control character in them would
// end the template's line (and its comment) and start a line of its own.
void mcPP_MasterStringVariable::ReplaceControlCharacters(std::string& line) {
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
}

bool mcPP_MasterStringVariable::SetSubstitution(const char* pairs) {
    std::string p = pairs ? pairs : "";
    if (p.size() % 2 != 0) return false;
    pairs_ = p;
    if (!p.empty() || !lines_.empty()) {
        // Assign overwrites raw_, so it gets a copy to read from.
        std::string raw = raw_;
        Assign(raw.c_str(), programText_);
    }
    return true;
}

const std::string& mcPP_MasterStringVariable::GetString(bool* changed, int line) {
    static const std::string empty;
    // `changed` is left alone here, so callers set it to false first, as TextToPrint does. A text
    // with fewer lines than its neighbours adds nothing to the extra output lines.
    if (line < 0 || line >= static_cast<int>(lines_.size())) return empty;
    if (changed) *changed = changed_;
    changed_ = false;
    return lines_[static_cast<std::size_t>(line)];
}

// --- lines -----------------------------------------------------------------------

void mcPP_Line::AddVariable(std::unique_ptr<mcPP_Variable> item) {
    if (item) items_.push_back(std::move(item));
    numLines_ = -1;
}

std::size_t mcPP_Line::Write(std::FILE* file, bool force, int line, bool* failed, std::string* fault) {
    std::size_t total = 0;
    // Constant text and numbers ignore `line` and so can appear on each output line. An item that
    // fails does not stop those after it.
    for (auto& item : items_) total += item->Write(file, force, line, failed, fault);
    return total;
}

std::size_t mcPP_Line::Render(std::string& out, std::size_t size, bool force, int line) {
    std::size_t total = 0;
    for (auto& item : items_) total += item->Render(out, size, force, line);
    return total;
}

int mcPP_Line::GetNumLines() {
    if (numLines_ >= 0) return numLines_;
    int n = 1;
    bool multi = false;
    for (auto& item : items_) {
        n = std::max(n, item->GetNumLines());
        multi = multi || item->IsMultiLine();
    }
    // A multi-line text can change its count with each assignment, so a line holding one is
    // counted anew on every call.
    if (!multi) numLines_ = n;
    return n;
}

const char* mcPP_Line::GetScriptCommand() const {
    if (items_.empty() || !items_.front()->IsConstant()) return nullptr;
    // The cast relies on mcPP_ConstantVariable being the one class whose IsConstant is true. The
    // returned pointer leads into the item's text and is valid only while the item lives.
    const std::string& text = static_cast<const mcPP_ConstantVariable&>(*items_.front()).Text();
    if (text.compare(0, 3, "<!>") != 0) return nullptr;
    return text.c_str() + 3;
}
