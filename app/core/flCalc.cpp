/*
 * Evaluates arithmetic typed into edit fields and reports what is wrong with a field's value. Text
 * passes through Substitute, which turns letters, feet marks and blanks into plain arithmetic,
 * then through Calculate, which checks, splits, orders and reduces it. Failures travel as
 * exceptions up to CFL_Calc, where Evaluate shows them as messages and EvaluateValue returns them
 * as codes without asking anything. A typed "=" reaches Evaluate through FL_ControlDisp, while
 * forms call flReadFieldValue, which uses the calculator only for text that is not a plain number.
 */
#include "flCalc.h"

#include "apToolpathServices.h"
#include "utFormat.h"
#include "utMessageBox.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>

void FLbase_Controller::Notify(int action, flEditWindow* window) {
    if (action == 0) DefaultAction(window);
}

void FLbase_Controller::DefaultAction(flEditWindow*) {}

void CFL_Calc::Notify(int action, flEditWindow* window) {
    // Action 0 is not handed on to the base class, so DefaultAction is not reached from here.
    if (window && action == kActionCalculate) CalculateWindowText(window);
}

void CFL_Calc::CalculateWindowText(flEditWindow* window) {
    const std::string answer = Evaluate(window->GetWindowText());
    // An empty answer stands for an error, a declined question or blank input; the typed text then
    // stays for the user to correct.
    if (!answer.empty()) window->SetWindowText(answer);
}

void FL_ControlDisp::AddController(FLbase_Controller* controller) {
    // Null is dropped here because Dispatch calls each entry without a test.
    if (controller) controllers_.push_back(controller);
}

void FL_ControlDisp::Dispatch(int controllerId, int action) {
    if (!window_) return;
    for (FLbase_Controller* c : controllers_) {
        // The first controller with the id takes the action; a later one with the same id is not
        // called.
        if (c->GetId() == controllerId) {
            c->Notify(action, window_);
            return;
        }
    }
}

void flOnCalcEditChar(FL_ControlDisp& dispatcher, char32_t typed, const std::string& textAfter) {
    // The text must also end in "=", so one typed in the middle of an expression calculates
    // nothing.
    if (typed == U'=' && !textAfter.empty() && textAfter.back() == '=')
        dispatcher.Dispatch(CFL_Calc::kControllerId, CFL_Calc::kActionCalculate);
}

// ---------------------------------------------------------------------------

namespace {

enum class Kind { Number, Plus, Minus, Times, Divide, Power, Factorial, Open, Close };

// One number, operator or bracket. The priority steers Orderer, which splits at the lowest first,
// and used marks the tokens it has already taken.
struct Token {
    Kind kind = Kind::Number;
    int priority = 0;
    bool used = false;
    double value = 0;
    std::string text;
};

// Thrown with string literals, so the pointer stays good after the throwing function has ended.
struct SyntaxError {
    const char* message;
};
struct DivisionByZero {};
struct Stopped {};  // the user declined

// Whether the evaluation may show messages and ask questions (typing "=") or
// must stay silent (a form reading its fields).
enum class Voice { Interactive, Quiet };

const char* const kErrorInExpression = "Error in expression!";

// Compares characters directly, so the locale plays no part and a negative char is no problem, as
// it would be for std::isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Erase(std::string& s, char c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); }

void Replace(std::string& s, char from, char to) { std::replace(s.begin(), s.end(), from, to); }

std::string TrimWhite(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// "1 1/2" reads as "1+1/2": a blank between numbers is a plus.
void BlanksBetweenNumbersToPlus(std::string& s) {
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != ' ') continue;
        const char before = s[i - 1], after = s[i + 1];
        // The point counts as the start of a number, so "1 .5" becomes "1+.5". In "1 + 2" each
        // blank touches the operator and stays, to be erased later.
        if ((IsDigit(before) || before == ' ') && (IsDigit(after) || after == ' ' || after == '.')) s[i] = '+';
    }
}

std::string SubstituteLetters(const std::string& s, const std::string& letters, const std::string& by) {
    std::string out;
    out.reserve(s.size());
    // Inserted text is not scanned again, so a replacement cannot be replaced in the same pass.
    for (char c : s) {
        if (letters.find(c) != std::string::npos)
            out += by;
        else
            out += c;
    }
    return out;
}

// Everything before a feet mark is multiplied by 12: "1+2'+6" becomes "(1+2)*12+6".
std::string ExpandFeet(const std::string& s) {
    std::string out;
    std::size_t opens = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\'') {
            out += s[i];
            continue;
        }
        ++opens;
        out += ")*12";
        // The character right after the inserted text is taken as it stands.
        if (i + 1 < s.size()) out += s[++i];
    }
    // One opening bracket for each mark expanded keeps the brackets balanced for CheckCharacters.
    // A second mark straight after the first is copied unchanged, and CheckCharacters then refuses
    // it.
    return std::string(opens, '(') + out;
}

// Runs after every substitution, so a letter still present here has no meaning to the calculator.
void CheckCharacters(const std::string& s) {
    for (char c : s)
        if (!IsDigit(c) && std::string(".+-*/^!()").find(c) == std::string::npos) throw SyntaxError{kErrorInExpression};
    if (std::count(s.begin(), s.end(), '(') != std::count(s.begin(), s.end(), ')'))
        throw SyntaxError{"Brackets disbalanced!"};
}

// Takes whatever it does not know for a closing bracket, which holds only because CheckCharacters
// has run. Brackets get 10 and numbers 11, so an operator at the same level is split off before
// them.
Token Operator(char c) {
    Token t;
    switch (c) {
        case '+': t.kind = Kind::Plus; t.priority = 1; break;
        case '-': t.kind = Kind::Minus; t.priority = 1; break;
        case '*': t.kind = Kind::Times; t.priority = 2; break;
        case '/': t.kind = Kind::Divide; t.priority = 2; break;
        case '^': t.kind = Kind::Power; t.priority = 3; break;
        case '!': t.kind = Kind::Factorial; t.priority = 3; break;
        case '(': t.kind = Kind::Open; t.priority = 10; break;
        default: t.kind = Kind::Close; t.priority = 10; break;
    }
    t.text = std::string(1, c);
    return t;
}

std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> tokens;
    std::string pending;
    auto endNumber = [&] {
        if (pending.empty()) return;
        Token t;
        t.priority = 11;
        t.text = std::move(pending);
        // A moved-from string may hold anything, so it is emptied before the next number is
        // collected.
        pending.clear();
        tokens.push_back(std::move(t));
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A minus at the start, or right after an operator or "(", belongs to the number: "5-3"
        // gives 5, - and 3, while "5--3" gives 5, - and -3, so 8. The sign therefore binds before
        // a power, and "-2^2" is 4.
        const bool sign = c == '-' && (i == 0 || std::string("+-*/^!(").find(s[i - 1]) != std::string::npos);
        if (IsDigit(c) || c == '.' || sign) {
            pending += c;
        } else {
            endNumber();
            tokens.push_back(Operator(c));
        }
    }
    // The last number has no operator behind it to end it.
    endNumber();
    return tokens;
}

// Created once and kept for the program's life. It makes "." the decimal point whatever locale the
// program runs in.
locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

void ReadNumbers(std::vector<Token>& tokens) {
    for (Token& t : tokens) {
        if (t.kind != Kind::Number) continue;
        // Without this test strtod would stop at the second point and read "1.2.3" as 1.2.
        if (std::count(t.text.begin(), t.text.end(), '.') > 1) throw SyntaxError{"Multiple decimal dots!"};
        // A lone "-" or "." (as in "5*-=") has no value: an error in the expression.
        char* end = nullptr;
        t.value = ::strtod_l(t.text.c_str(), &end, CLocale());
        if (end == t.text.c_str()) throw SyntaxError{kErrorInExpression};
    }
}

// Puts the tokens of [begin, end) into evaluation order: each operator followed by
// its right operand's tokens, then its left operand's.
class Orderer {
public:
    explicit Orderer(std::vector<Token>& tokens) : tokens_(tokens) {}
    // Points into the caller's tokens, which must outlive it and must not be added to or removed
    // meanwhile.
    std::vector<const Token*> sequence;

    // Each call either returns or marks one more token as used, so the recursion ends. "8-3-2"
    // splits at its last minus and gives - 2 - 3 8, which reduces to 5 and then 3.
    void Order(std::size_t begin, std::size_t end) {
        if (begin >= end) return;
        // Only a pair that encloses the whole range is stripped. In "(1+2)*(3+4)" the first
        // bracket closes early, so both pairs stay for now.
        if (tokens_[begin].kind == Kind::Open && MatchingClose(begin, end) == end - 1) {
            ++begin;
            --end;
        }
        const std::size_t taken = LowestAtTopLevel(begin, end);
        if (taken == end) return;
        Token& t = tokens_[taken];
        t.used = true;
        // A bracket is taken but not written out. Taking "(" makes the next call start at it,
        // where the pair can be stripped.
        if (t.kind != Kind::Open && t.kind != Kind::Close) sequence.push_back(&t);
        // The range still includes the token just taken; its used mark keeps it from being picked
        // again.
        Order(taken, end);
        Order(begin, taken);
    }

private:
    std::size_t MatchingClose(std::size_t open, std::size_t end) const {
        int depth = 0;
        for (std::size_t i = open; i < end; ++i) {
            if (tokens_[i].kind == Kind::Open) ++depth;
            if (tokens_[i].kind == Kind::Close && --depth == 0) return i;
        }
        // No match gives end, which cannot equal the end - 1 that Order compares with.
        return end;
    }

    // A token stands at the top level when as many "(" as ")" lie from it to the
    // range's end; of those not yet used, the lowest priority, rightmost wins.
    std::size_t LowestAtTopLevel(std::size_t begin, std::size_t end) const {
        std::size_t best = end;
        int balance = 0;
        for (std::size_t i = end; i-- > begin;) {
            if (tokens_[i].kind == Kind::Open) ++balance;
            if (tokens_[i].kind == Kind::Close) --balance;
            const Token& t = tokens_[i];
            if (balance != 0 || t.used) continue;
            // Scanning from the right with a strict comparison keeps the rightmost of equals,
            // which makes operators group from the left: "2^3^2" is 8^2, so 64.
            if (best == end || t.priority < tokens_[best].priority) best = i;
        }
        return best;
    }

    std::vector<Token>& tokens_;
};

struct Value {
    bool isNumber;
    Kind kind;
    double number;
};

double Factorial(double n, Voice voice) {
    // Quietly there is no one to ask; the product is infinite by then anyway.
    if (n >= 1000 && voice == Voice::Interactive) {
        const int answer = ShowMessageBox("This operation can take long time.\nAre You sure You want to continue?",
                                          utMB_YESNO | utMB_ICONINFORMATION, "Confirm operation");
        if (answer != utIDYES) throw Stopped{};
    }
    // Fractions are cut off, so 3.7 gives 3! = 6. Below 2 the loop does not run and the result is
    // 1.
    double product = 1;
    // Past 170! the product is infinite and stays so: stop there, whatever n is.
    for (double k = 2; k <= std::trunc(n) && !std::isinf(product); ++k) product *= k;
    return product;
}

double Apply(Kind kind, double l, double r) {
    switch (kind) {
        case Kind::Plus: return l + r;
        case Kind::Minus: return l - r;
        case Kind::Times: return l * r;
        case Kind::Divide:
            if (r == 0.0) throw DivisionByZero{};  // exactly zero, as intended
            return l / r;
        // Only powers may arrive here, as Reduce calls this just for the kinds IsBinary accepts.
        default: return std::pow(l, r);
    }
}

bool IsBinary(Kind k) {
    return k == Kind::Plus || k == Kind::Minus || k == Kind::Times || k == Kind::Divide || k == Kind::Power;
}

// Folds the ordered sequence in passes until one value is left. "2+3*4" arrives as + * 4 3 2; the
// first pass makes it + 12 2 and the second 14.
double Reduce(std::vector<Value> seq, Voice voice) {
    while (seq.size() > 1) {
        std::vector<Value> next;
        next.reserve(seq.size());
        for (std::size_t i = 0; i < seq.size(); ++i) {
            const Value& v = seq[i];
            if (!v.isNumber && IsBinary(v.kind) && i + 2 < seq.size() && seq[i + 1].isNumber && seq[i + 2].isNumber) {
                // The right operand comes first in the sequence, so the left one is at i + 2.
                // Swapping them would break minus, division and powers.
                next.push_back({true, Kind::Number, Apply(v.kind, seq[i + 2].number, seq[i + 1].number)});
                i += 2;
            } else if (!v.isNumber && v.kind == Kind::Factorial && i + 1 < seq.size() && seq[i + 1].isNumber) {
                next.push_back({true, Kind::Number, Factorial(seq[i + 1].number, voice)});
                i += 1;
            } else {
                next.push_back(v);
            }
        }
        // A pass that folds nothing means an operand is missing, as in "5+". Stopping here also
        // keeps the loop from running forever.
        if (next.size() == seq.size()) throw SyntaxError{kErrorInExpression};
        seq = std::move(next);
    }
    if (seq.empty() || !seq[0].isNumber) return 0;
    return seq[0].number;
}

std::string FormatResult(double value) {
    std::string s = utFormatC("%f", value);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point has stopped the removal of zeros, so 100.000000 ends as "100" and 2.500000 as
    // "2.5".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Turns typed text into digits, points, operators and brackets. The order of the steps matters,
// and the result may be empty, which callers must test before Calculate.
std::string Substitute(std::string s) {
    Erase(s, '=');
    Erase(s, '"');
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    if (s.empty()) return s;
    // Comes before the blanks are read, since that step knows only "." as the start of a decimal.
    Replace(s, ',', '.');
    BlanksBetweenNumbersToPlus(s);
    // Blanks may go only now; erased earlier, "1 1/2" would read as 11/2.
    Erase(s, ' ');
    s = TrimWhite(s);
    s = SubstituteLetters(s, "Pp", "3.1415927");
    s = SubstituteLetters(s, "Mm", "25.4");
    s = SubstituteLetters(s, "Ii", "0.03937");
    // Lengths only grow from here on: refusing early is the same as refusing at the end.
    if (s.size() > CFL_Calc::kMaxExpressionLength) throw SyntaxError{kErrorInExpression};
    s = ExpandFeet(s);
    if (s.size() > CFL_Calc::kMaxExpressionLength) throw SyntaxError{kErrorInExpression};
    // Asked for at each evaluation, so the letters follow the current block. With a width of 300,
    // "W/2" becomes "300.000000/2", so 150. Without a defined block the sizes are 0, and "10/W"
    // divides by zero.
    const apMaterialSize m = GetAppMaterialSize();
    s = SubstituteLetters(s, "WwXx", utFormatC("%0.6f", m.width));
    s = SubstituteLetters(s, "HhYy", utFormatC("%0.6f", m.height));
    s = SubstituteLetters(s, "TtZz", utFormatC("%0.6f", m.thickness));
    // Repeated after the last insertion. The limit also bounds how deep Orderer can recurse, since
    // there are no more tokens than characters.
    if (s.size() > CFL_Calc::kMaxExpressionLength) throw SyntaxError{kErrorInExpression};
    Replace(s, ',', '.');
    return s;
}

// The value of a substituted, non-empty expression; throws SyntaxError,
// DivisionByZero or Stopped.
double Calculate(const std::string& s, Voice voice) {
    CheckCharacters(s);
    std::vector<Token> tokens = Tokenize(s);
    ReadNumbers(tokens);
    Orderer orderer(tokens);
    orderer.Order(0, tokens.size());
    std::vector<Value> seq;
    seq.reserve(orderer.sequence.size());
    for (const Token* t : orderer.sequence) seq.push_back({t->kind == Kind::Number, t->kind, t->value});
    return Reduce(std::move(seq), voice);
}

}  // namespace

std::string CFL_Calc::Evaluate(const std::string& text) const {
    // A lone "=" comes back as it is, without a message.
    if (text.empty() || text == "=") return text;
    try {
        const std::string s = Substitute(text);
        // Text with nothing but blanks, quotes and "=" gives an empty answer, also without a
        // message.
        if (s.empty()) return s;
        return FormatResult(Calculate(s, Voice::Interactive));
    } catch (const SyntaxError& e) {
        ShowMessageBox(e.message, utMB_OK | utMB_ICONWARNING, "Syntax error");
    } catch (const DivisionByZero&) {
        ShowMessageBox("Divizion by zero!", utMB_OK | utMB_ICONERROR, "Calculation error");
    } catch (const Stopped&) {
    }
    return std::string();
}

// Sets value only when it returns None; on any problem the caller's value is untouched.
flValueProblem CFL_Calc::EvaluateValue(const std::string& text, double& value) const {
    try {
        const std::string s = Substitute(text);
        if (s.empty()) return flValueProblem::Empty;
        const double v = Calculate(s, Voice::Quiet);
        // Overflow ends here: "200!" reduces to infinity and is reported as NotFinite.
        if (!std::isfinite(v)) return flValueProblem::NotFinite;
        value = v;
        return flValueProblem::None;
    } catch (const SyntaxError&) {
        return flValueProblem::NotAnExpression;
    } catch (const DivisionByZero&) {
        return flValueProblem::DivisionByZero;
    } catch (const Stopped&) {
        return flValueProblem::NotAnExpression;  // not reached: a quiet evaluation asks nothing
    }
}

namespace {

// A plain decimal number: an optional sign, digits with at most one point, and
// nothing else. These read as strtod reads them, as they always have; "+5", which
// the calculator has no use for, among them.
bool IsPlainNumber(const std::string& s) {
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) digit = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    // At least one digit is needed, so "-" and "." are not numbers while "-.5" is. "1e5" fails at
    // the letter and goes to the calculator, which refuses it.
    return digit;
}

}  // namespace

// Like EvaluateValue, it writes value only on success. "1,5" is not plain because of its comma, so
// the calculator reads it, as 1.5.
flValueProblem flReadFieldValue(const std::string& text, flValueBound bound, double& value) {
    const std::string trimmed = TrimWhite(text);
    double v = 0;
    if (trimmed.empty()) return flValueProblem::Empty;
    if (IsPlainNumber(trimmed)) {
        v = ::strtod_l(trimmed.c_str(), nullptr, CLocale());
        // A long enough row of digits overflows to infinity, so plain numbers need this test too.
        if (!std::isfinite(v)) return flValueProblem::NotFinite;
    } else {
        const flValueProblem p = CFL_Calc().EvaluateValue(trimmed, v);
        if (p != flValueProblem::None) return p;
    }
    if (bound == flValueBound::NotNegative && v < 0) return flValueProblem::Negative;
    value = v;
    return flValueProblem::None;
}

std::string flValueProblemText(flValueProblem problem, const std::string& field, const std::string& text) {
    const std::string typed = "\"" + TrimWhite(text) + "\"";
    switch (problem) {
        case flValueProblem::None: return std::string();
        case flValueProblem::Empty: return field + ": a value is needed.";
        case flValueProblem::NotAnExpression: return field + ": " + typed + " is not a number.";
        case flValueProblem::DivisionByZero: return field + ": " + typed + " divides by zero.";
        case flValueProblem::NotFinite: return field + ": " + typed + " is too large.";
        case flValueProblem::Negative: return field + ": the value must not be negative (" + TrimWhite(text) + ").";
        case flValueProblem::OutOfRange: return field + ": " + typed + " is outside the allowed range.";
        case flValueProblem::NotWhole: return field + ": " + typed + " is not a whole number.";
    }
    // Reached only when problem holds a number outside the listed values.
    return std::string();
}

flValueProblem flCheckFieldRange(double value, const flFieldRange& range) {
    // Both limits are allowed values. The negated form also turns away NaN, for which every
    // comparison is false.
    if (!(value >= range.min && value <= range.max)) return flValueProblem::OutOfRange;
    // Tested after the range, so 12.5 in a whole range of 1 to 10 is reported as out of range, not
    // as a fraction.
    if (range.whole && value != std::floor(value)) return flValueProblem::NotWhole;
    return flValueProblem::None;
}

flValueProblem flReadFieldValue(const std::string& text, const flFieldRange& range, double& value) {
    double v = 0;
    // Read without a bound, because the range judges the sign: a negative value below the minimum
    // comes back as OutOfRange, not Negative.
    const flValueProblem p = flReadFieldValue(text, flValueBound::Any, v);
    if (p != flValueProblem::None) return p;
    const flValueProblem r = flCheckFieldRange(v, range);
    if (r == flValueProblem::None) value = v;
    return r;
}

std::string flValueProblemText(flValueProblem problem, const std::string& field, const std::string& text,
                               const flFieldRange& range) {
    const std::string typed = "\"" + TrimWhite(text) + "\"";
    // %.10g: the limits read as typed (0.001, 100000), never as 1e+05.
    const std::string limits = utFormatC("%.10g to %.10g", range.min, range.max);
    switch (problem) {
        case flValueProblem::OutOfRange: return field + ": " + typed + " is not within " + limits + ".";
        case flValueProblem::NotWhole: return field + ": " + typed + " is not a whole number from " + limits + ".";
        // The other problems do not depend on the limits and keep the wording of the general
        // overload.
        default: return flValueProblemText(problem, field, text);
    }
}
