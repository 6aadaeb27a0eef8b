// Template variables: number formats (against Python's own % formatting), print
// rules, texts, substitution and line expansion.
#include "mcPPVariables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "tpTestSupport.h"

namespace unity_mcPPVariablesTest {

namespace {

// Formats one value through a new registry and variable, so no earlier value or format has an
// influence. A refused format leaves the 1.3 one active, hence the check on SetFormat, which names
// the format when it fails.
std::string Print(const char* format, double value) {
    mcPP_Registry reg;
    mcPP_MasterNumericVariable v(&reg, "X_POSITION", "[X|A||1.3]");
    EXPECT_EQ(v.SetFormat(format), nullptr) << format;
    v.SetValue(value);
    return v.GetString();
}

// The fields between the bars are name, output flag, prefix, number format and an optional scale
// the value is multiplied by. In "+08.2" the width of 8 counts sign and point, so 3.14159 becomes
// +0003.14. With ".0" the tie 2.5 goes to the even neighbour, 2.
TEST(PPNumberFormat, PrintsPrefixNumberScaleAndSign) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"[X|A|X|1.3]", 12.3456, "X12.346"},
        {"[X|A|X|1.3]", -0.0004, "X0.000"},       // minus zero loses its sign
        {"[X|A|X|1.0]", -0.4, "X-0"},             // without a point it keeps it
        {"[X|A|X|1,3]", 12.3456, "X12,346"},      // decimal comma
        {"[X|A|X.|1,3]", 1.5, "X.1,500"},         // only the number part changes
        {"[X|A||1.3|]", 2.0, "2.000"},            // empty scale means 1
        {"[X|A||1.3|-1]", 2.0, "-2.000"},
        {"[X|A||+08.2]", 3.14159, "+0003.14"},
        {"[X|A||.0]", 2.5, "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(c.format, c.value), c.text) << c.format;

    mcPP_Registry reg;
    // A variable that was never set prints its placeholder as an ordinary number; it does not
    // fail.
    mcPP_MasterNumericVariable never(&reg, "Z_POSITION", "[Z|A||1.2]");
    EXPECT_EQ(never.GetString(), "987654321.00");
}

// A value that is not finite, or beyond 1e30 once scaled, used to print as 0: a
// feed to Z = NaN became "Z0.0000". Now the item writes nothing and fails with
// the variable named, and its text shows the value as it is, never a 0.
TEST(PPNumberFormat, UnprintableValuesFailInsteadOfPrintingZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* format;
        double value;  // kPPUnsetValue: never set
        // What GetText returns, prefix included, even where writing the item fails.
        const char* text;
        // Null means the value prints. The limit applies after scaling: 100 with a scale of 1e29
        // gives 1e31 and fails, while exactly 1e30 still passes.
        const char* fault;
    } cases[] = {
        {"[Z|A|Z|1.4]", nan, "Znan", "the value of Z_POSITION (nan) is not a finite number"},
        {"[Z|A|Z|1.4]", inf, "Zinf", "the value of Z_POSITION (inf) is not a finite number"},
        {"[Z|C|Z|1.4]", -inf, "Z-inf", "the value of Z_POSITION (-inf) is not a finite number"},
        {"[Z|A|Z|1.4]", -1e31, "Z-1e+31", "the value of Z_POSITION (-1e+31) is too large to print"},
        {"[Z|A|Z|1.1|1e29]", 100.0, "Z1e+31", "the value of Z_POSITION (1e+31) is too large to print"},
        {"[Z|A||1.2|1e30]", kPPUnsetValue, "9.87654e+38", "the value of Z_POSITION (9.87654e+38) is too large to print"},
        {"[Z|A|Z|1.0]", 1e30, "Z1000000000000000019884624838656", nullptr},  // the largest that prints
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        mcPP_Registry reg;
        mcPP_MasterNumericVariable z(&reg, "Z_POSITION", c.format);
        // A constructor can't return the error text that SetFormat gives, so a bad format shows up
        // in this flag.
        ASSERT_FALSE(z.Invalid);
        // The placeholder in the table means "leave unset", so SetValue is skipped and the
        // variable's own initial state is tested.
        if (c.value != kPPUnsetValue) z.SetValue(c.value);
        mcPP_Line line;
        line.AddVariable(std::make_unique<mcPP_ConstantVariable>("G1 "));
        // The item refers to z by pointer. z is declared before the line, so it is destroyed after
        // it.
        line.AddVariable(std::make_unique<mcPP_InstanceVariable>(&z));
        // A real file lets the returned count be checked against the bytes that arrived.
        FILE* sink = std::tmpfile();
        bool failed = false;
        std::string fault;
        const std::size_t written = line.Write(sink, false, 0, &failed, &fault);
        std::fflush(sink);
        // Nothing else moved the position, so after the flush it equals the number of bytes
        // written.
        const long size = std::ftell(sink);
        std::fclose(sink);
        EXPECT_EQ(z.GetText(nullptr), c.text);
        if (c.fault) {
            EXPECT_TRUE(failed);
            EXPECT_EQ(fault, c.fault);
            EXPECT_EQ(written, 3u);  // "G1 " only: the number is not written
            EXPECT_EQ(size, 3);
        } else {
            EXPECT_FALSE(failed);
            // The 3 bytes of "G1 " plus the number: 3 + 32 = 35 for the row with 1e30.
            EXPECT_EQ(written, 3u + std::strlen(c.text));
        }
    }
}

// Each refused format must return its own message and leave the variable as it was. All rows use
// the same variable, so a format that slipped in halfway would show in the checks after the loop.
TEST(PPNumberFormat, RefusesBadFormatsAndKeepsTheOldOne) {
    struct Case {
        const char* format;
        const char* error;
    } cases[] = {
        {"X|A||1.3]", "Format Error: No opening ["},
        {"[X|A||1.3", "Format Error: No closing ]"},
        {"[XA]", "Format Error: No | found"},
        {"[|A||1.3]", "Format Error: Invalid name for variable"},
        {"[X|B||1.3]", "Format Error: Output Always/Changed flag should be A or C"},
        {"[X|AB||1.3]", "Format Error: | does not immediately follow Output Always/Changed flag"},
        {"[X|A|1.3]", "Format Error: no | found to terminate prefix"},
        {"[X|A||1.3|0]", "Format Error: invalid scale factor"},
        {"[X|A||1.3|abc]", "Format Error: invalid scale factor"},
        {"[X|A|||]", "Format Error: invalid number format"},
        // Only flags, width and precision may reach printf.
        {"[X|A||1.3f%n]", "Format Error: invalid number format"},
        {"[X|A||s]", "Format Error: invalid number format"},
        {"[X|A||100.3]", "Format Error: invalid number format"},
        {"[X|A||1.300]", "Format Error: invalid number format"},
        {"[X|A||*.3]", "Format Error: invalid number format"},
    };
    mcPP_Registry reg;
    mcPP_MasterNumericVariable v(&reg, "X_POSITION", "[X|A|X|1.3]");
    for (const Case& c : cases) {
        const char* error = v.SetFormat(c.format);
        // Null means the format was accepted; the replacement text makes such a failure readable.
        EXPECT_STREQ(error ? error : "(none)", c.error) << c.format;
    }
    v.SetValue(1.0);
    // Prefix X and three decimals come from the format given at construction, so none of the
    // refused ones left a part behind.
    EXPECT_EQ(v.GetString(), "X1.000");
    EXPECT_EQ(v.GetShortName(), "X");
}

// Random formats, values and scales against Debian's python3 "%" operator.
TEST(PPNumberFormat, MatchesPythonPercentFormatting) {
    TP_REQUIRE_PYTHON_MODULE("sys");
    // The fixed seed makes a failing case come back when the same build runs again.
    std::mt19937 rng(20);
    const char* flags[] = {"", "-", "+", " ", "0", "#", "+0", "- "};
    std::ostringstream input;
    std::vector<std::string> ours;
    for (int i = 0; i < 400; ++i) {
        // Builds flags, then a width from 0 to 19 in about half the cases, then a precision from 0
        // to 6, such as "+0", "12" and ".3" giving "+012.3".
        std::string number = flags[rng() % 8];
        if (rng() % 2) number += std::to_string(rng() % 20);
        number += "." + std::to_string(rng() % 7);
        // A fraction between -0.5 and 0.5 times a power of two from -10 to 29, so magnitudes reach
        // 2^28 at most, well below the 1e30 limit.
        double value = std::ldexp(static_cast<double>(rng()) / rng.max() - 0.5, static_cast<int>(rng() % 40) - 10);
        double scale = (rng() % 3) ? 1.0 : 25.4;
        char valueText[64], scaleText[64];
        // Seventeen significant digits bring back exactly the same double, so both sides format
        // the same number and differences can't come from the input.
        std::snprintf(valueText, sizeof valueText, "%.17g", value);
        std::snprintf(scaleText, sizeof scaleText, "%.17g", scale);
        std::string format = "[X|A||" + number + "|" + scaleText + "]";
        ours.push_back(Print(format.c_str(), value));
        // Tabs separate the fields because a space can be one of the flags.
        input << number << '\t' << valueText << '\t' << scaleText << '\n';
    }
    // Python keeps the minus of a rounded zero, so the script removes it where ours does: "-0.00"
    // loses it, while "-0" and zeros padded with spaces keep it.
    auto r = tp::testing::RunPython(
        "import sys\n"
        "for line in sys.stdin:\n"
        "    n, v, s = line.rstrip('\\n').split('\\t')\n"
        "    x = float(v) * float(s)\n"
        "    t = ('%' + n + 'f') % x\n"
        "    if t.startswith('-0.') and set(t[3:]) <= {'0'} and len(t) > 3: t = t[1:]\n"
        "    print(t)\n",
        input.str());
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.out);
    std::string expected;
    for (const std::string& got : ours) {
        // One line of output per case, in input order. If the output ends early the test stops
        // here instead of comparing with an old line.
        ASSERT_TRUE(std::getline(lines, expected));
        EXPECT_EQ(got, expected);
    }
}

// With flag C a number is written when it changed since the last write, or when forced. Scripts
// can peek without touching that state, while ScriptGetValue uses the change up.
TEST(PPNumberVariable, ChangedRuleAndScriptReads) {
    mcPP_Registry reg;
    mcPP_MasterNumericVariable f(&reg, "FEED_RATE", "[F|C|F|1.0]");
    FILE* sink = std::tmpfile();
    f.SetValue(1000);
    EXPECT_EQ(f.Write(sink, false, 0), 5u);   // F1000 in the first block after the change
    EXPECT_EQ(f.Write(sink, false, 0), 0u);   // not again
    f.SetValue(1000);
    EXPECT_EQ(f.Write(sink, false, 0), 0u);   // same value: no change
    EXPECT_EQ(f.Write(sink, true, 0), 5u);    // forced
    f.SetValue(500);
    EXPECT_EQ(f.ScriptPeekValue(), 500);
    EXPECT_EQ(f.ScriptPeekStringValue(), "F500");
    // Starts as false, so the true expected below has to come from the call.
    bool changed = false;
    f.PeekValueAndFlag(&changed);
    EXPECT_TRUE(changed);
    // Reading this way clears the change flag but not the value, as the next two checks show.
    EXPECT_EQ(f.ScriptGetValue(), 500);
    EXPECT_EQ(f.ScriptPeekValue(), 500);
    f.PeekValueAndFlag(&changed);
    EXPECT_FALSE(changed);
    std::fclose(sink);
}

// Covers splitting a text into lines, conversion of characters, substitution pairs and lookup by
// either name.
TEST(PPTextVariable, LinesAndSubstitution) {
    mcPP_Registry reg;
    mcPP_MasterStringVariable notes(&reg, "FILE_NOTES", "FILE_NOTES", true);
    mcPP_MasterStringVariable name(&reg, "TOOL_NAME", "TOOLNAME", false);
    notes.SetValue("one\n\ntwo\r\nthree");
    // Blank lines are dropped and "\r\n" counts as one break, which leaves one, two and three.
    ASSERT_EQ(notes.GetNumLines(), 3);
    EXPECT_EQ(notes.GetString(nullptr, 1), "two");
    notes.SetValue("\n\n");
    // Nothing but breaks still counts as one empty line, so a template line holding this item is
    // written once and not skipped.
    EXPECT_EQ(notes.GetNumLines(), 1);
    EXPECT_EQ(notes.GetString(nullptr, 0), "");
    bool changed = true;
    EXPECT_EQ(notes.GetString(&changed, 5), "");  // outside the lines

    name.SetValueFromCString("End Mill (6 mm) \xE2\x82\xAC \xE4\xB8\x80");  // euro sign in, CJK out
    EXPECT_EQ(name.GetString(), "End Mill (6 mm) \x80 ?");
    // Three characters can't form pairs, so the whole string is refused.
    EXPECT_FALSE(name.SetSubstitution("()["));
    EXPECT_TRUE(name.SetSubstitution("([)]"));
    // The value was set before the pairs were, so substitution happens when the text is read and
    // needs no new SetValue.
    EXPECT_EQ(name.GetString(), "End Mill [6 mm] \x80 ?");
    // This lookup goes by the short name and the next one by the long name; both ignore case.
    EXPECT_EQ(reg.FindMasterVariable("toolname"), &name);
    EXPECT_EQ(reg.FindMasterVariableByName("tool_name"), &name);
    mcPP_MasterStringVariable duplicate(&reg, "Tool_Name", "OTHER", false);
    EXPECT_EQ(reg.FindMasterVariable("OTHER"), nullptr);  // a second of the same long name is not registered
}

// A line is written as many times as its multi-line item has lines, with the other items repeated
// around each part.
TEST(PPLine, MultiLineItemRepeatsTheLine) {
    mcPP_Registry reg;
    mcPP_MasterStringVariable notes(&reg, "FILE_NOTES", "FILE_NOTES", true);
    mcPP_MasterNumericVariable n(&reg, "LINE_NUMBER", "[N|C|N|1.0]");
    mcPP_Line line;
    line.AddVariable(std::make_unique<mcPP_InstanceVariable>(&n));
    line.AddVariable(std::make_unique<mcPP_ConstantVariable>("("));
    line.AddVariable(std::make_unique<mcPP_InstanceVariable>(&notes));
    line.AddVariable(std::make_unique<mcPP_CharVariable>(')'));
    notes.SetValue("a\nb\nc");
    n.SetValue(7);
    std::string out;
    // Render appends to out, and the index picks the line of the notes. The number has flag C, so
    // N7 appears in the first pass and is left out of the next two.
    for (int i = 0; i < line.GetNumLines(); ++i) line.Render(out, 1000, false, i);
    EXPECT_EQ(out, "N7(a)(b)(c)");
    notes.SetValue("x");
    EXPECT_EQ(line.GetNumLines(), 1);  // recounted since the item is multi-line
    EXPECT_EQ(line.GetScriptCommand(), nullptr);
    mcPP_Line script;
    script.AddVariable(std::make_unique<mcPP_ConstantVariable>("<!>print(1)"));
    // The leading "<!>" marks a script line; the command is what follows it. A line without the
    // mark gives null, as checked above.
    EXPECT_STREQ(script.GetScriptCommand(), "print(1)");
    out.clear();
    // Forced, because N7 has already been written and would otherwise be left out. out is cleared
    // first since Render adds to it.
    line.Render(out, 3, true, 0);
    EXPECT_EQ(out, "N7");  // cut to size - 1
}

}  // namespace

}  // namespace unity_mcPPVariablesTest
