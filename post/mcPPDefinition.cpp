/*
 * Parses a user-edited post-processor definition into settings, per-section template lines and an
 * optional Lua script. Construction fills the registry with the built-in master variables, which
 * have to exist before parsing because templates and VAR statements look them up by name.
 * ReadDefinition vets the file, then feeds tokenizer lines to Statement, which stores a setting or
 * hands over to ReadSection or ReadScript; a pending flag carries the BEGIN line that closed one
 * section back to the loop. Errors pass through ReportDefinitionError to the sink. The wrap text
 * and the substitution are applied once at the end, when the whole file is known.
 */
#include "mcPPDefinition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "rsStringTable.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utTokenizer.h"

// Indexed by mcPPSection, so the order must match the enum. Statement compares these with an
// upper-cased token, so an entry with a lower-case letter could not be matched.
const char* const kPPSectionNames[ppSectionCount] = {
    "HEADER", "FOOTER", "TOOLCHANGE", "NEW_SEGMENT", "ROTARY_A_INDEX", "INITIAL_RAPID_MOVE", "FIRST_RAPID_MOVE",
    "RAPID_MOVE", "FIRST_PLUNGE_MOVE", "PLUNGE_MOVE", "FIRST_FEED_MOVE", "FEED_MOVE", "RETRACT_MOVE",
    "FEED_RATE_CHANGE", "FIRST_CW_ARC_MOVE", "CW_ARC_MOVE", "FIRST_CCW_ARC_MOVE", "CCW_ARC_MOVE"};

// Reads the file once through a descriptor that never blocks on opening, so a FIFO or a device
// in the folder cannot hold the scan up.
std::string mcPPCheckDefinitionFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY stops a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "The post-processor file\n" + path + "\ncannot be read (" + std::strerror(errno) + ").";
    // Closes the descriptor on every return below. The returned message is built before the
    // destructor runs, so close cannot change the errno that it reports.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // fstat asks about the open descriptor, not the path, so the file tested here is the one read
    // below even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "The post-processor file\n" + path + "\nis not a regular file.";
    // A file of exactly kMaxDefinitionBytes (1048576) still passes; one byte more is refused
    // before any content is read.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxDefinitionBytes)
        return "The post-processor file\n" + path + "\nis larger than 1 MB and is not read.";
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal can interrupt the read before any data arrives; that is not a failure, so
            // the read is repeated.
            if (errno == EINTR) continue;
            return "The post-processor file\n" + path + "\ncannot be read (" + std::strerror(errno) + ").";
        }
        // The end was reached without a NUL byte. The empty string means acceptance, and an empty
        // file gets it too.
        if (n == 0) return {};
        // Searches just the n bytes delivered by this read, since the rest of the buffer is stale
        // or uninitialized.
        if (std::memchr(buffer, 0, static_cast<std::size_t>(n)))
            return "The post-processor file\n" + path + "\nis not a text file.";
    }
}

// Uses d.text alone, so ReportDefinitionError has to put the title, line number and path into that
// string.
void mcPPShowDiagnostic(const mcPPDiagnostic& d) {
    HideSplashScreen();
    ShowMessageBox(d.text, 0x80);
}

namespace {

// One row of the built-in variable table. The kind selects the class in BuildVariables: 'n' makes
// a numeric variable, the other two a string variable that differs in its multi-line argument.
struct VariableSpec {
    const char* longName;
    const char* shortOrFormat;  // the short name of a text, the default format of a number
    char kind;                  // 'n' number, 't' text, 'm' multi-line text
};

// The long names are lookup keys used elsewhere in this code. LINE_ENDING, SUBSTITUTE, POST_NAME,
// UNITS and the X/Y position and home rows are dereferenced without a null check, so renaming or
// removing one of them would crash the reader.
const VariableSpec kVariables[] = {
    {"LINE_ENDING", "LINE_ENDING", 't'}, {"SUBSTITUTE", "SUBSTITUTE", 't'},
    {"SPINDLE_SPEED", "[S|A||1.0]", 'n'}, {"PLUNGE_RATE", "[FP|A||1.0]", 'n'}, {"FEED_RATE", "[F|A||1.0]", 'n'},
    {"CUT_RATE", "[FC|A||1.0]", 'n'}, {"LINE_NUMBER", "[N|A||1.0]", 'n'},
    {"X_POSITION", "[X|A||1.3]", 'n'}, {"Y_POSITION", "[Y|A||1.3]", 'n'}, {"Z_POSITION", "[Z|A||1.3]", 'n'},
    {"X_HOME_POSITION", "[XH|A||1.3]", 'n'}, {"Y_HOME_POSITION", "[YH|A||1.3]", 'n'},
    {"Z_HOME_POSITION", "[ZH|A||1.3]", 'n'}, {"SAFE_Z_HEIGHT", "[SAFEZ|A||1.3]", 'n'},
    {"X_MIN", "[XMIN|A||1.3]", 'n'}, {"Y_MIN", "[YMIN|A||1.3]", 'n'}, {"Z_MIN", "[ZMIN|A||1.3]", 'n'},
    {"X_MAX", "[XMAX|A||1.3]", 'n'}, {"Y_MAX", "[YMAX|A||1.3]", 'n'}, {"Z_MAX", "[ZMAX|A||1.3]", 'n'},
    {"X_LENGTH", "[XLENGTH|A||1.3]", 'n'}, {"Y_LENGTH", "[YLENGTH|A||1.3]", 'n'},
    {"Z_LENGTH", "[ZLENGTH|A||1.3]", 'n'}, {"WRAP_DIAMETER", "[WRAP_DIA|A||1.3]", 'n'},
    {"Z_ORIGIN", "Z_ORIGIN", 't'}, {"XY_ORIGIN", "XY_ORIGIN", 't'},
    {"X_ORIGIN_POS", "[X_ORIGIN_POS|A||1.3]", 'n'}, {"Y_ORIGIN_POS", "[Y_ORIGIN_POS|A||1.3]", 'n'},
    {"TOOL_NUMBER", "[T|A||1.0]", 'n'}, {"PREVIOUS_TOOL_NUMBER", "[TP|A||1.0]", 'n'},
    {"TOOL_NAME", "TOOLNAME", 't'}, {"TOOLPATH_NAME", "TOOLPATH_NAME", 't'},
    {"TOOLPATH_PATHNAME", "PATHNAME", 't'}, {"TOOLPATH_FILENAME", "TP_FILENAME", 't'},
    {"TOOLPATH_DIR", "TP_DIR", 't'}, {"TOOLPATH_EXTENSION", "TP_EXT", 't'},
    {"FILE_NAME", "FILE_NAME", 't'}, {"FILE_PATHNAME", "FILE_PATHNAME", 't'},
    {"FILE_NOTES", "FILE_NOTES", 'm'}, {"TOOLPATH_NOTES", "TOOLPATH_NOTES", 'm'},
    {"TOOL_NOTES", "TOOL_NOTES", 'm'}, {"TOOLS_USED", "TOOLS_USED", 'm'},
    {"TOOLPATHS_OUTPUT", "TOOLPATHS_OUTPUT", 'm'}, {"TIME", "TIME", 't'}, {"DATE", "DATE", 't'},
    {"POST_NAME", "POST_NAME", 't'}, {"UNITS", "UNITS", 't'},
    {"ARC_START_X_POSITION", "[ArcStartX|A||1.3]", 'n'}, {"ARC_START_Y_POSITION", "[ArcStartY|A||1.3]", 'n'},
    {"ARC_MID_X_POSITION", "[ArcMidX|A||1.3]", 'n'}, {"ARC_MID_Y_POSITION", "[ArcMidY|A||1.3]", 'n'},
    {"ARC_MID_X_INC_POSITION", "[ArcMidXI|A||1.3]", 'n'}, {"ARC_MID_Y_INC_POSITION", "[ArcMidYI|A||1.3]", 'n'},
    {"ARC_CENTRE_I_INC_POSITION", "[I|A||1.3]", 'n'}, {"ARC_CENTRE_J_INC_POSITION", "[J|A||1.3]", 'n'},
    {"ARC_CENTRE_I_ABS_POSITION", "[IA|A||1.3]", 'n'}, {"ARC_CENTRE_J_ABS_POSITION", "[JA|A||1.3]", 'n'},
    {"ARC_RADIUS", "[Radius|A||1.3]", 'n'}, {"ARC_ANGLE", "[Angle|A||1.3]", 'n'},
    {"A_POSITION", "[A|A||1.3]", 'n'}, {"A_HOME_POSITION", "[AH|A||1.3]", 'n'},
};

// The cast to unsigned char matters: toupper is undefined for negative values, which 8-bit code
// page characters give where char is signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A number of decimal digits only (empty is 0); false on anything else or overflow.
bool ParseDigits(const std::string& s, int& out) {
    // The range is tested after each digit, so v cannot outgrow long long however long the text
    // is. "2147483647" is accepted, "2147483648" fails on its last digit, and "-5" fails on its
    // first character. On failure out keeps its old value.
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Leading decimal integer as C's atoi reads it, held to the int range.
int LenientInt(const std::string& s) {
    // Text without a leading number gives 0 and trailing text is ignored: "600x" is 600, "abc" is
    // 0. strtoll saturates on overflow and the clamps below narrow that further, so "3000000000"
    // becomes 2147483647.
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A split file's name format: literal text (no control character), "%%", one
// plain "%s" and after it one "%d" with at most flags, a width and a precision
// of two digits each. Anything else could hide the name, print the number as a
// character (a "/" leaves the folder) or print without end.
bool IsTapeNameFormat(const std::string& format) {
    // Counts the conversions accepted so far and thereby fixes their order: at 0 the next must be
    // %s, at 1 it must be %d, at 2 another is refused. "%s-%d" ends at 2 and passes; "%d-%s" fails
    // at its first conversion.
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(format[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if (c != '%') continue;
        // Steps onto the character after the percent sign. With a lone "%" at the end, i equals
        // the size, and the bounds tests below then refuse the format.
        if (++i < format.size() && format[i] == '%') continue;
        if (conversions == 0) {
            // The name takes no flags, width or precision, so "%5s" is refused.
            if (i >= format.size() || format[i] != 's') return false;
            ++conversions;
            continue;
        }
        if (conversions != 1) return false;
        while (i < format.size() && std::strchr("-+ 0", format[i])) ++i;
        // The first pass reads the width, the second a precision if a dot follows. In "%03d" the
        // flag loop takes the 0 and this pass the 3; "%123d" is refused for its three width
        // digits.
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (i >= format.size() || format[i] != '.') break;
                ++i;
            }
            int digits = 0;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i, ++digits;
            if (digits > 2) return false;
        }
        // What is left must be a bare d, which rules out length modifiers and "*": "%ld" and "%*d"
        // both fail here.
        if (i >= format.size() || format[i] != 'd') return false;
        ++conversions;
    }
    return conversions == 2;
}

// The token count includes the keyword and the "=" sign: "UNITS = MM" is 3, "BEGIN HEADER" is 2,
// and TAPE_SPLITTING with its five values is 7.
struct StatementSpec {
    const char* name;
    int tokens;
};
// A new row also needs a branch in Statement; without one the statement would be accepted and
// silently have no effect. SCRIPT is absent because Statement handles it before the lookup.
const StatementSpec kStatements[] = {
    {"POST_NAME", 3}, {"FILE_EXTENSION", 3}, {"UNITS", 3}, {"LINE_ENDING", 3}, {"LINE_NUMBER_START", 3},
    {"LINE_NUMBER_INCREMENT", 3}, {"LINE_NUMBER_MAXIMUM", 3}, {"VAR", 4}, {"BEGIN", 2},
    {"PRINT_DIRECT", 3}, {"RAPID_PLUNGE_TO_STARTZ", 3}, {"ROTARY_SUPPORT", 3}, {"SPINDLE_SPEED_RANGE", 6},
    {"ROTARY_WRAP_X", 3}, {"ROTARY_WRAP_Y", 3}, {"DIRECT_OUTPUT", 3}, {"RUN_EXE_AFTER", 3},
    {"RUN_SCRIPT_AFTER", 3}, {"TAPE_SPLITTING", 7}, {"SUBSTITUTE", 3},
};

}  // namespace

mcPPDefinition::mcPPDefinition(mcPPDiagnosticSink sink) : sink_(std::move(sink)) {
    // Calling an empty std::function throws, so a caller that gives no sink gets the message box
    // and ReportDefinitionError can call sink_ without testing it.
    if (!sink_) sink_ = mcPPShowDiagnostic;
    BuildVariables();
}

// variables_ is declared after registry_ and is therefore destroyed first. Clearing here runs
// ahead of both, while the registered variables still exist.
mcPPDefinition::~mcPPDefinition() { registry_.Clear(); }

// variables_ owns the objects, while the registry pointer passed to each constructor makes them
// findable by name. Lookups work only after this has run.
void mcPPDefinition::BuildVariables() {
    for (const VariableSpec& v : kVariables) {
        if (v.kind == 'n')
            variables_.push_back(std::make_unique<mcPP_MasterNumericVariable>(&registry_, v.longName, v.shortOrFormat));
        else
            variables_.push_back(
                std::make_unique<mcPP_MasterStringVariable>(&registry_, v.longName, v.shortOrFormat, v.kind == 'm'));
    }
    // This is the character form of the default LineEnding template "[13][10]"; change the two
    // together.
    Text("LINE_ENDING")->SetValue("\r\n");
}

// Returns null both for an unknown name and for a text variable, so the cast is made only on a
// variable that says it is numeric.
mcPP_MasterNumericVariable* mcPPDefinition::Numeric(const char* longName) const {
    mcPP_MasterVariable* v = registry_.FindMasterVariableByName(longName);
    return v && v->IsNumeric() ? static_cast<mcPP_MasterNumericVariable*>(v) : nullptr;
}

// Mirror of Numeric: a numeric variable gives null here, as an unknown name does.
mcPP_MasterStringVariable* mcPPDefinition::Text(const char* longName) const {
    mcPP_MasterVariable* v = registry_.FindMasterVariableByName(longName);
    return v && !v->IsNumeric() ? static_cast<mcPP_MasterStringVariable*>(v) : nullptr;
}

// Builds the diagnostic and passes it to the sink; stopping is left to the caller, which returns
// false itself. With a null state there is no current line, so the line number stays 0 and the
// path comes from path_.
void mcPPDefinition::ReportDefinitionError(const char* title, const std::string& message, const utTokenizer* state) {
    mcPPDiagnostic d;
    d.title = title ? title : "";
    // A message of 1001 bytes or more is replaced as a whole, not shortened.
    d.message = message.size() >= 1001 ? std::string("Error message too long") : message;
    if (state) {
        d.line = state->GetLineNumber();
        d.path = state->GetPathText();
        d.lineText = state->GetLineText();
    } else {
        d.path = path_;
    }
    if (d.lineText.size() > 256) d.lineText = "Text on line is too long - is file in correct format?";
    d.text = d.title + "\n" + d.message + "\nOn line " + std::to_string(d.line) + " of file\n" + d.path + "\n" +
             d.lineText;
    // Only the combined text is cut to 1999 bytes; a sink that reads the separate fields still
    // gets the full path.
    if (d.text.size() > 1999) d.text.resize(1999);
    sink_(d);
}

// Splits the text into literal runs, character constants such as [13], and variable references.
// With the default ending, "M30" becomes the constant "M30" followed by characters 13 and 10. The
// ending in force at this moment is used, so a later LINE_ENDING does not alter lines already
// parsed.
bool mcPPDefinition::ParseTemplateLine(mcPP_Paragraph* paragraph, const std::string& text, const utTokenizer* state) {
    const std::string all = text + LineEnding;
    auto line = std::make_unique<mcPP_Line>();
    std::size_t i = 0;
    while (i < all.size()) {
        std::size_t open = all.find('[', i);
        // Literal text stands before the next bracket, or up to the end when there is none. A "]"
        // met outside brackets is part of such a run.
        if (open != i) {
            std::size_t end = open == std::string::npos ? all.size() : open;
            line->AddVariable(std::make_unique<mcPP_ConstantVariable>(all.substr(i, end - i)));
            i = end;
            continue;
        }
        std::size_t close = all.find(']', open);
        if (close == std::string::npos) {
            if (state) ReportDefinitionError("line", "No closing ] for variable instance", state);
            return false;
        }
        std::string item = all.substr(open + 1, close - open - 1);
        // A leading digit marks a character code, so a variable whose name starts with a digit
        // could not be referenced. An empty "[]" goes to the name lookup instead.
        if (!item.empty() && std::isdigit(static_cast<unsigned char>(item[0]))) {
            long value = 0;
            for (std::size_t k = 0; k < item.size() && std::isdigit(static_cast<unsigned char>(item[k])); ++k) {
                value = value * 10 + (item[k] - '0');
                // Stops a long run of digits before it can overflow; any value past 1000 is
                // refused by the range test anyway.
                if (value > 1000) break;
            }
            // Code 0 is refused, and 255 is the largest value the cast to unsigned char keeps
            // intact.
            if (value < 1 || value > 255) {
                if (state) ReportDefinitionError("line", "Invalid value for character constant", state);
                return false;
            }
            line->AddVariable(std::make_unique<mcPP_CharVariable>(static_cast<unsigned char>(value)));
        } else {
            mcPP_MasterVariable* master = registry_.FindMasterVariable(item);
            if (!master) {
                if (state) ReportDefinitionError(item.c_str(), "Unknown variable name", state);
                return false;
            }
            // The instance is given a pointer to the shared master. sections_ is declared after
            // variables_, so the stored lines are destroyed before the masters.
            line->AddVariable(std::make_unique<mcPP_InstanceVariable>(master));
        }
        i = close + 1;
    }
    // The line is added only once the whole text has parsed, so a failure leaves the paragraph as
    // it was. With a null paragraph the call merely checks the text.
    if (paragraph) paragraph->AddLine(std::move(line));
    return true;
}

// Always returns false, so that a caller can report a bad line and leave in one statement.
bool mcPPDefinition::TokenizerError(utTokenizer& t) {
    const char* text = "Unknown parsing error";
    switch (t.GetStatus()) {
        case utTOKEN_OPEN_QUOTE: text = "No closing quote found on line"; break;
        case utTOKEN_OPEN_BRACKET: text = "No closing bracket found on line"; break;
        case utTOKEN_TOO_MANY: text = "Too many tokens on line"; break;
        default: break;
    }
    ReportDefinitionError("Config File", text, &t);
    return false;
}

// Reads the value from token 2 in any letter case, so the token count must have been checked
// first. On a bad value out keeps its former setting.
bool mcPPDefinition::YesNo(utTokenizer& t, const char* message, bool& out) {
    const std::string v = Upper(t.GetLineToken(2));
    if (v == "YES") out = true;
    else if (v == "NO") out = false;
    else {
        ReportDefinitionError(Upper(t.GetLineToken(0)).c_str(), message, &t);
        return false;
    }
    return true;
}

// Stricter than LenientInt: signs, decimals and trailing text are errors, while an empty token
// counts as 0.
bool mcPPDefinition::Integer(utTokenizer& t, const std::string& token, const char* title, int& out) {
    if (ParseDigits(token, out)) return true;
    ReportDefinitionError(title, "Invalid integer", &t);
    return false;
}

bool mcPPDefinition::ReadDefinition(const std::string& path) {
    // Set before anything can fail, because reports made without a tokenizer take their path from
    // here.
    path_ = path;
    // Every reader of a definition (the scanner, the saver, a script) passes
    // here, so none reads an oversized or binary file. A file that cannot be
    // opened at all is left to the tokenizer's own message.
    if (std::string why = mcPPCheckDefinitionFile(path); !why.empty() && ::access(path.c_str(), R_OK) == 0) {
        ReportDefinitionError("Configurable PP", why, nullptr);
        return false;
    }
    utTokenizer t;
    if (t.OpenTokenFile(path, "|+#") != utTOKEN_OK) {
        ReportDefinitionError("Configurable PP", "Failed to open file", &t);
        return false;
    }
    // True while the tokenizer still holds a BEGIN line that ended the previous section. That line
    // has to be handled before another is read, or its section would be lost.
    bool pending = false;
    for (;;) {
        if (!pending) {
            int status = t.ReadTokenLine(true, true);
            if (status == utTOKEN_END_OF_FILE) break;
            if (status != utTOKEN_OK) return TokenizerError(t);
        }
        // Cleared before the call, since Statement sets it only when a section ends at a BEGIN; a
        // stale true would process the same line again.
        pending = false;
        if (!Statement(t, pending)) return false;
        // A section may be closed by the end of the file. The status still says so here, and the
        // loop ends without reading further.
        if (!pending && t.GetStatus() == utTOKEN_END_OF_FILE) break;
    }
    // Reports just the first absence, in this order. FEED_MOVE needs only to be present: a section
    // without lines is stored as well and satisfies the test.
    const char* missing = !hasUnits_ ? "No UNITS = directive found in file"
                          : !hasName_ ? "No POST_NAME = directive found in file"
                          : !hasExtension_ ? "No FILE_EXTENSION = directive found in file"
                          : !sections_[ppFEED_MOVE] ? "No FEED_MOVE section found in file"
                                                    : nullptr;
    if (missing) {
        ReportDefinitionError("Config File", missing, &t);
        return false;
    }
    // Runs after all VAR statements, so the wrap prefix and sign are set on the final formats
    // wherever ROTARY_WRAP_X or ROTARY_WRAP_Y stood among the settings.
    ApplyWrapText();
    for (mcPP_MasterVariable* v : registry_.Variables()) {
        // The numeric test also protects the cast below, which is valid only for string variables.
        // LINE_ENDING and SUBSTITUTE keep their values untranslated.
        if (v->IsNumeric() || v->GetLongName() == "LINE_ENDING" || v->GetLongName() == "SUBSTITUTE") continue;
        static_cast<mcPP_MasterStringVariable*>(v)->SetSubstitution(Substitution.c_str());
    }
    return true;
}

// Gives the wrapped axis another prefix and, for a leading minus, the opposite sign. With WrapAxis
// 1 and the text "-A", X_POSITION and X_HOME_POSITION get the prefix "A" and a negated scale; "+A"
// or "A" changes the prefix only.
void mcPPDefinition::ApplyWrapText() {
    if (!HasWrapText || WrapAxis == 0) return;
    std::string prefix = WrapText;
    bool negate = false;
    if (!prefix.empty() && (prefix[0] == '-' || prefix[0] == '+')) {
        negate = prefix[0] == '-';
        prefix.erase(0, 1);
    }
    const char* names[2] = {WrapAxis == 1 ? "X_POSITION" : "Y_POSITION",
                            WrapAxis == 1 ? "X_HOME_POSITION" : "Y_HOME_POSITION"};
    for (const char* n : names) {
        mcPP_MasterNumericVariable* v = Numeric(n);
        v->SetPrefix(prefix.c_str());
        // Works on the current scale, so a second call would turn the sign back.
        if (negate) v->SetScale(-v->GetScale());
    }
}

// Handles the line the tokenizer holds. The checks go from general to specific: known keyword,
// exact token count, position of "=", then the value. False means an error was reported;
// pendingLine is passed on for ReadSection to set.
bool mcPPDefinition::Statement(utTokenizer& t, bool& pendingLine) {
    const std::string name = Upper(t.GetLineToken(0));
    const int count = t.GetTokenCount();
    if (name == "SCRIPT") return ReadScript(t);
    const StatementSpec* spec = nullptr;
    for (const StatementSpec& s : kStatements)
        if (name == s.name) spec = &s;
    if (!spec) {
        ReportDefinitionError("Config File", "Unknown statement found in file", &t);
        return false;
    }
    // The exact count is what makes the fixed token indexes used below valid. Three statements
    // with longer or less obvious syntax send a second report that shows an example.
    if (count != spec->tokens) {
        ReportDefinitionError(spec->name, "Wrong number of tokens", &t);
        if (name == "SPINDLE_SPEED_RANGE")
            ReportDefinitionError("SPINDLE_SPEED_RANGE must be 4 integers seperated by spaces",
                                  "\ne.g.\n\n   SPINDLE_SPEED_RANGE = min_output_value max_output_value "
                                  "min_real_rpm max_real_rpm\n",
                                  &t);
        else if (name == "TAPE_SPLITTING")
            ReportDefinitionError("TAPE_SPLITTING must be 2 integers seperated by spaces then a string, an integer "
                                  "and YES/NO",
                                  "\ne.g.\n\n   TAPE_SPLITTING = MAX_NUM_LINES LINE_TOL FILENAME_FORMAT "
                                  "START_INDEX INDEX_ON_FIRST_FILE\n",
                                  &t);
        else if (name == "RUN_SCRIPT_AFTER")
            ReportDefinitionError("RUN_SCRIPT_AFTER must be a single string specifying the script name",
                                  "\ne.g.\n\n   RUN_SCRIPT_AFTER = \"CreateFileList.Lua\"\n", &t);
        return false;
    }
    // BEGIN and VAR come before the common "=" test because BEGIN has no such sign and VAR has it
    // at token 2, after the variable name.
    if (name == "BEGIN") {
        const std::string section = Upper(t.GetLineToken(1));
        for (int s = 0; s < ppSectionCount; ++s)
            if (section == kPPSectionNames[s]) return ReadSection(t, static_cast<mcPPSection>(s), pendingLine);
        ReportDefinitionError("begin", "Unknown section name for begin", &t);
        return false;
    }
    if (name == "VAR") {
        if (t.GetLineToken(2) != "=") {
            ReportDefinitionError("var =", "No = sign in correct position", &t);
            return false;
        }
        mcPP_MasterVariable* v = registry_.FindMasterVariableByName(t.GetLineToken(1));
        if (!v) {
            ReportDefinitionError("var =", "Unknown variable name specified", &t);
            return false;
        }
        if (!v->IsNumeric()) {
            ReportDefinitionError("var =", "Format can not be specified for this variable", &t);
            return false;
        }
        // SetFormat returns an error text, or null when the format was taken.
        if (const char* error = static_cast<mcPP_MasterNumericVariable*>(v)->SetFormat(t.GetLineToken(3))) {
            ReportDefinitionError("var =", error, &t);
            return false;
        }
        return true;
    }
    if (t.GetLineToken(1) != "=") {
        ReportDefinitionError(spec->name, "No = sign in correct position", &t);
        return false;
    }
    const std::string& value = t.GetLineToken(2);
    if (name == "POST_NAME") {
        Description = value;
        Text("POST_NAME")->SetValue(value.c_str());
        hasName_ = true;
    } else if (name == "FILE_EXTENSION") {
        Extension = value;
        hasExtension_ = true;
    } else if (name == "UNITS") {
        const std::string u = Upper(value);
        if (u != "MM" && u != "INCHES") {
            ReportDefinitionError("UNITS", "Units must be either MM or INCHES", &t);
            return false;
        }
        UnitsMM = u == "MM";
        Text("UNITS")->SetValue(u.c_str());
        hasUnits_ = true;
    } else if (name == "LINE_ENDING") {
        // The member keeps the template form, which ParseTemplateLine appends to lines from now
        // on, while the LINE_ENDING variable receives rendered characters.
        LineEnding = value;
        mcPP_Paragraph scratch("LINE_ENDING");
        if (!ParseTemplateLine(&scratch, value, &t)) return false;
        std::string rendered;
        scratch.Lines().front()->Render(rendered, 100, true, 1);
        Text("LINE_ENDING")->SetValue(rendered.c_str());
    } else if (name == "LINE_NUMBER_START") {
        return Integer(t, value, spec->name, LineNumberStart);
    } else if (name == "LINE_NUMBER_INCREMENT") {
        return Integer(t, value, spec->name, LineNumberIncrement);
    } else if (name == "LINE_NUMBER_MAXIMUM") {
        return Integer(t, value, spec->name, LineNumberMaximum);
    } else if (name == "PRINT_DIRECT") {
        return YesNo(t, "PRINT_DIRECT must be either YES or NO", PrintDirect);
    } else if (name == "RAPID_PLUNGE_TO_STARTZ") {
        return YesNo(t, "RAPID_PLUNGE_TO_STARTZ must be either YES or NO", RapidPlungeToStartZ);
    } else if (name == "ROTARY_SUPPORT") {
        return YesNo(t, "ROTARY_SUPPORT must be either YES or NO", RotarySupport);
    } else if (name == "SPINDLE_SPEED_RANGE") {
        // The order is output minimum, output maximum, real minimum, real maximum. "0 100 0 24000"
        // sets an output range of 0 to 100 for 0 to 24000 rpm. Equal bounds are refused, and the
        // members change only after both ranges pass.
        int omin = LenientInt(value), omax = LenientInt(t.GetLineToken(3));
        int rmin = LenientInt(t.GetLineToken(4)), rmax = LenientInt(t.GetLineToken(5));
        if (omin >= omax) {
            ReportDefinitionError(spec->name, "Max output value must be greater than min output value", &t);
            return false;
        }
        if (rmin >= rmax) {
            ReportDefinitionError(spec->name, "Max real rpm must be greater than min real rpm", &t);
            return false;
        }
        SpindleOutMin = omin, SpindleOutMax = omax, SpindleRealMin = rmin, SpindleRealMax = rmax;
        SpindleMapping = true;
    } else if (name == "ROTARY_WRAP_X" || name == "ROTARY_WRAP_Y") {
        const std::string u = Upper(value);
        if (u == "NO") return true;
        if (WrapAxis != 0)
            ReportDefinitionError(spec->name,
                                  name == "ROTARY_WRAP_X" ? "ROTARY_WRAP_X must be specified alone"
                                                          : "ROTARY_WRAP_Y must be specified alone",
                                  &t);
        WrapAxis = name == "ROTARY_WRAP_X" ? 1 : 2;
        // YES selects the axis without a replacement text, so ApplyWrapText leaves the variables
        // alone. Any other value is kept in its original case as the text.
        HasWrapText = u != "YES";
        WrapText = HasWrapText ? value : std::string();
    } else if (name == "DIRECT_OUTPUT") {
        DirectOutput = value;
    } else if (name == "RUN_EXE_AFTER") {
        RunExeAfter = value;
    } else if (name == "RUN_SCRIPT_AFTER") {
        RunScriptAfter = value;
    } else if (name == "TAPE_SPLITTING") {
        int maxLines = LenientInt(value), tolerance = LenientInt(t.GetLineToken(3));
        const std::string format = t.GetLineToken(4);
        // A negative tolerance would put the split point past any line count.
        if (tolerance < 0) {
            ReportDefinitionError(spec->name, "Line tolerance must not be negative", &t);
            return false;
        }
        // With 1000 lines a tolerance of 500 passes here and 501 does not; the 600-line minimum
        // further down may still refuse what passes.
        if (tolerance > maxLines / 2) {
            ReportDefinitionError(spec->name, "Max number of lines must be more than 2 * line tolerance", &t);
            return false;
        }
        // This search and the next are coarse and serve to give a specific message. "%s-d" passes
        // both and is refused by the full format check.
        if (format.find("%s") == std::string::npos) {
            ReportDefinitionError(spec->name, "Filename Format fields does not contain %s for filename", &t);
            return false;
        }
        if (format.find('d') == std::string::npos) {
            ReportDefinitionError(spec->name, "Filename Format fields does not contain %d for file number", &t);
            return false;
        }
        // The format reaches printf with a name and a number and names a file
        // beside the first: anything else in it is refused.
        rsFormatArg args[2];
        // Sample arguments for a trial formatting: a text, then a signed number, the order in
        // which the format must use them. The resulting probe text is discarded.
        args[0].kind = rsFormatArg::Text;
        args[0].s = "name";
        args[1].kind = rsFormatArg::Signed;
        args[1].i = 1;
        std::string probe;
        // IsTapeNameFormat allows slashes as literal text, so they are searched for separately.
        // The trial formatting comes last and sees only a format that met both rules.
        if (format.find_first_of("/\\") != std::string::npos || !IsTapeNameFormat(format) ||
            !rsFormatChecked(format, args, 2, probe)) {
            ReportDefinitionError(spec->name,
                                  "Filename Format must take the file name (%s) then the file number (%d), "
                                  "and name no folder",
                                  &t);
            return false;
        }
        int first = LenientInt(t.GetLineToken(5));
        if (first < 0 || first > 999) {
            ReportDefinitionError(spec->name, "Invalid index for first file index", &t);
            return false;
        }
        const std::string yn = Upper(t.GetLineToken(6));
        if (yn != "YES" && yn != "NO") {
            ReportDefinitionError(spec->name, "INDEX_ON_FIRST_FILE field must be either YES or NO", &t);
            return false;
        }
        // The minimum applies after the tolerance is taken off: 1000 with 300 leaves 700 and
        // passes, 1000 with 450 leaves 550 and is refused.
        if (maxLines < 600 || static_cast<long long>(maxLines) - tolerance < 600) {
            ReportDefinitionError(spec->name, "Minimum nunber of lines supported before spliting is 600", &t);
            return false;
        }
        // Stored together after the last check, so a refused statement leaves the earlier tape
        // settings whole.
        TapeMaxLines = maxLines, TapeTolerance = tolerance, TapeFormat = format, TapeFirstIndex = first;
        TapeIndexOnFirst = yn == "YES";
    } else if (name == "SUBSTITUTE") {
        mcPP_Paragraph scratch("SUBSTITUTE");
        if (!ParseTemplateLine(&scratch, value, &t)) return false;
        std::string rendered;
        scratch.Lines().front()->Render(rendered, 100, true, 1);
        if (rendered.size() % 2 != 0) {
            // Both copies are emptied, so nothing from an earlier SUBSTITUTE statement remains
            // after the error.
            Substitution.clear();
            Text("SUBSTITUTE")->SetValue("");
            ReportDefinitionError("TRANSLATION", "the translation string must consist of pairs of characters", &t);
            return false;
        }
        Substitution = rendered;
        Text("SUBSTITUTE")->SetValue(rendered.c_str());
    }
    return true;
}

// Collects template lines until the next BEGIN or the end of the file. Settings and SCRIPT must
// stand before the first section: here a line of several tokens other than BEGIN is an error, and
// a single token, even SCRIPT, is taken as template text.
bool mcPPDefinition::ReadSection(utTokenizer& t, mcPPSection s, bool& pendingLine) {
    auto paragraph = std::make_unique<mcPP_Paragraph>(kPPSectionNames[s]);
    for (;;) {
        int status = t.ReadTokenLine(true, true);
        if (status == utTOKEN_END_OF_FILE) break;
        if (status != utTOKEN_OK) return TokenizerError(t);
        if (t.GetTokenCount() == 1) {
            if (!ParseTemplateLine(paragraph.get(), t.GetLineToken(0), &t)) return false;
            continue;
        }
        if (Upper(t.GetLineToken(0)) == "BEGIN") {
            // Leaves the BEGIN line in the tokenizer for ReadDefinition to pass to Statement,
            // which checks its token count and section name.
            pendingLine = true;
            break;
        }
        ReportDefinitionError("begin", "Expected 'begin SECTION' to terminate current section", &t);
        return false;
    }
    // Stored only when the section was read without error. A repeated section name replaces the
    // earlier paragraph.
    sections_[s] = std::move(paragraph);
    return true;
}

bool mcPPDefinition::ReadScript(utTokenizer& t) {
    if (script_) {
        ReportDefinitionError("Script", "Duplicate script section in file", &t);
        return false;
    }
    // Receives the line number of the SCRIPT statement itself, since no script line has been read
    // yet.
    auto section = std::make_unique<luaScriptSection>(t.GetLineNumber());
    for (;;) {
        int status = t.ReadTokenLine(false, false);
        // Any status but OK fails, the end of the file included, so ENDSCRIPT cannot be left out.
        if (status != utTOKEN_OK) {
            ReportDefinitionError("Script", "Expected 'ENDSCRIPT' to terminate SCRIPT section", &t);
            return false;
        }
        // The count is tested first because a blank script line may have no token 0. ENDSCRIPT is
        // matched in any letter case and ends the script wherever it is the first token.
        if (t.GetTokenCount() > 0 && Upper(t.GetLineToken(0)) == "ENDSCRIPT") break;
        // Takes the text of the line rather than its tokens, as the script has its own syntax.
        section->AddLine(t.GetLineText().c_str());
    }
    if (section->IsEmpty()) {
        ReportDefinitionError("Script", "No script data read from file", &t);
        return false;
    }
    // Assigned only after a complete, non-empty script, so GetScriptSection does not expose a
    // partly read one.
    script_ = std::move(section);
    return true;
}
