/*
 * Feeds text to the calculator, the edit-box hook and the form-field reader, and compares the
 * answers, the message boxes and the text left in the window. Wherever an expression is evaluated,
 * a recording shell is installed first, so that a message box becomes a record to inspect and a
 * yes/no question gets a preset answer. Most expectations are fixed tables of input and result.
 * The last test generates its expressions at random and takes Python's results as the reference,
 * under two number locales.
 */
#include "mcMaterialBlock.h"
#include "flCalc.h"
#include "tpTestSupport.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <sstream>

namespace unity_flCalcTest {

namespace {

class CalcTest : public ::testing::Test {
protected:
    utRecordingShell shell;
    // Holds a reference to the shell, so it is declared after it: members are built in this order
    // and destroyed in reverse.
    utScopedAppShell installed{shell};
    CFL_Calc calc;

    // The answer, and the one message shown (empty when none).
    std::pair<std::string, std::string> Run(const std::string& text) {
        // Drops the records of earlier calls, so the count below belongs to this evaluation alone.
        shell.ClearRecords();
        const std::string answer = calc.Evaluate(text);
        const auto messages = shell.Messages();
        // An EXPECT rather than an ASSERT, because the ASSERT macros return without a value and
        // this function has one to return.
        EXPECT_LE(messages.size(), 1u) << text;
        return {answer, messages.empty() ? std::string() : messages[0].text};
    }
};

// One row of the table; an empty message means that no box may appear.
struct Case {
    const char* text;
    const char* answer;
    const char* message;
};

}  // namespace

TEST_F(CalcTest, AnswersAndErrorsOfTheTable) {
    // Some rows pin down rules that are easy to break. Powers group from the left: 2^3^2 is 8^2 =
    // 64, not 2^9 = 512. A leading sign belongs to its number, so -2^2 is 4. A constant goes in as
    // text: 2p becomes 23.141593, neither a product nor a sum. A bracket right after a number is
    // an error, not a multiplication.
    const Case cases[] = {
        {"2+3*4=", "14", ""},
        {"(2+3)*4=", "20", ""},
        {"((1)+(2))=", "3", ""},
        {"(2)-1=", "1", ""},
        {"1 1/2=", "1.5", ""},
        {"3'=", "36", ""},
        {"3'+6=", "42", ""},
        {"1+2'+6=", "42", ""},
        {"2,5*2=", "5", ""},
        {"10/4=", "2.5", ""},
        {"1/3=", "0.333333", ""},
        {"2*-3=", "-6", ""},
        {"5--3=", "8", ""},
        {"-2^2=", "4", ""},
        {"2^3^2=", "64", ""},
        {"8/2/2=", "2", ""},
        {"4!=", "24", ""},
        {"!4=", "24", ""},
        {"0!=", "1", ""},
        {"m=", "25.4", ""},
        {"p=", "3.141593", ""},
        {"2p=", "23.141593", ""},
        {"1/2\"=", "0.5", ""},
        {"  7 =", "7", ""},
        {"100=", "100", ""},
        {"-1.25=", "-1.25", ""},
        {"", "", ""},
        {"=", "=", ""},
        {" = ", "", ""},
        {"pi=", "", "Multiple decimal dots!"},
        {"5/0=", "", "Divizion by zero!"},
        {"2a=", "", "Error in expression!"},
        {"(2=", "", "Brackets disbalanced!"},
        {"1.2.3=", "", "Multiple decimal dots!"},
        {"2(3)=", "", "Error in expression!"},
        {"5+=", "", "Error in expression!"},
        {"5*-=", "", "Error in expression!"},  // a lone sign is no number
        {"2*.=", "", "Error in expression!"},
        {"3''=", "", "Error in expression!"},  // the mark right after a feet mark is not expanded
    };
    for (const Case& c : cases) {
        // Names the expression in any failure of this round, since the checks below show just the
        // two strings.
        SCOPED_TRACE(c.text);
        const auto [answer, message] = Run(c.text);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(CalcTest, MessagesHaveTheirCaptionsIconsAndNoOwner) {
    calc.Evaluate("2a=");
    calc.Evaluate("5/0=");
    const auto m = shell.Messages();
    // Stops here when a message is missing, as the lines below index both.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].caption, "Syntax error");
    // The mask keeps the icon bits of the type, so the buttons do not affect the comparison.
    EXPECT_EQ(m[0].type & 0xF0u, unsigned(utMB_ICONWARNING));
    EXPECT_EQ(m[1].caption, "Calculation error");
    EXPECT_EQ(m[1].type & 0xF0u, unsigned(utMB_ICONERROR));
    EXPECT_EQ(m[0].owner, nullptr);
}

TEST_F(CalcTest, LongFactorialAsksAndStopsAtInfinity) {
    // The question about a long factorial is answered with No, which must give an empty answer.
    shell.PresetAnswer(utIDNO);
    EXPECT_EQ(calc.Evaluate("!1000000000000="), "");
    ASSERT_EQ(shell.Messages().size(), 1u);  // declined: nothing more is shown
    EXPECT_EQ(shell.Messages()[0].caption, "Confirm operation");
    EXPECT_EQ(shell.Messages()[0].type, unsigned(utMB_YESNO | utMB_ICONINFORMATION));

    shell.PresetAnswer(utIDYES);
    EXPECT_EQ(calc.Evaluate("!1000000000000="), "inf");  // 10^12 multiplications without the stop
    // The largest double is about 1.8e308: 170! is about 7.26e306 and still fits, while 171! is
    // about 1.24e309 and overflows.
    EXPECT_EQ(calc.Evaluate("171!="), "inf");
    // The answer has 307 digits, so the leading six are enough to tell that it is finite and
    // right.
    EXPECT_EQ(calc.Evaluate("170!=").substr(0, 6), "725741");
}

TEST_F(CalcTest, MaterialSizeIsSubstitutedAndOverlongTextRefused) {
    // The material block is shared by the whole program, so the test clears it before relying on
    // its absence; a size letter then counts as 0, and t+1 gives 1.
    ResetAppMaterialBlock();
    EXPECT_EQ(calc.Evaluate("t+1="), "1");  // no material block
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 50.5, 12, mcMBXYOrigin::BLC, gePoint2(0, 0),
                                            mcMBZOrigin::Z_TOP));
    // The letters stand for the sizes set above, in either case: w/2 is 100/2 = 50 and Y+z is
    // 50.5+12 = 62.5.
    EXPECT_EQ(calc.Evaluate("w/2="), "50");
    EXPECT_EQ(calc.Evaluate("Y+z="), "62.5");
    // Clears the block again for later tests, and so that each w below is replaced by a zero.
    ResetAppMaterialBlock();

    std::string deep;
    for (int i = 0; i < 400; ++i) deep += "(";
    deep += "1";
    for (int i = 0; i < 400; ++i) deep += ")";
    // Deep nesting by itself is no error: 400 pairs of brackets around a 1 still evaluate.
    EXPECT_EQ(Run(deep + "=").first, "1");
    EXPECT_EQ(Run("1" + std::string(1000, '+') + "=").second, "Error in expression!");
    // The typed text is short, but grows to 200 x 8 = 1600 characters once the sizes are in. The
    // message is the general one, not the one about decimal dots that 1.2.3 gets.
    EXPECT_EQ(Run(std::string(200, 'w') + "=").second, "Error in expression!");  // 200 x "0.000000"
}

TEST(CalcEditTest, EqualsAtTheEndOnlyDispatchesTheCalculator) {
    // Stands in for the edit control; its text shows whether the dispatcher wrote an answer back.
    struct Window : flEditWindow {
        std::string text;
        std::string GetWindowText() const override { return text; }
        void SetWindowText(const std::string& t) override { text = t; }
    } window;
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CFL_Calc calc;
    FL_ControlDisp dispatcher;
    dispatcher.AddController(&calc);
    window.text = "1+2=";
    flOnCalcEditChar(dispatcher, U'=', window.text);  // not bound yet
    EXPECT_EQ(window.text, "1+2=");
    dispatcher.Bind(&window);
    // The typed character is right, but the text does not end with it, so nothing is evaluated.
    window.text = "1+=2";
    flOnCalcEditChar(dispatcher, U'=', window.text);
    EXPECT_EQ(window.text, "1+=2");
    window.text = "1+2=";
    // The reverse case: the text ends with the equals sign, but another character was typed.
    flOnCalcEditChar(dispatcher, U'2', window.text);
    EXPECT_EQ(window.text, "1+2=");
    flOnCalcEditChar(dispatcher, U'=', window.text);
    EXPECT_EQ(window.text, "3");
    window.text = "5/0=";
    flOnCalcEditChar(dispatcher, U'=', window.text);
    EXPECT_EQ(window.text, "5/0=");  // an error leaves the text as typed
}

// A form reading its fields: text that is no expression used to read as 0 (a
// cut depth of "abc" machined at Z0) and a typed -5 silently became 5.
TEST(FieldValueTest, TextThatIsNoValueIsRefusedWithItsReasonAndNeverReadsZero) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    struct FieldCase {
        const char* text;
        flValueBound bound;
        flValueProblem problem;
        double value;  // when there is no problem
    };
    // The bound applies to the result, not to a typed sign: 2-7 is refused as -5. The closing
    // equals sign is optional here. 1000! is a valid expression that overflows, whereas 9e999 is
    // refused as text, since exponent notation is not part of the syntax.
    const FieldCase cases[] = {
        {"abc", flValueBound::NotNegative, flValueProblem::NotAnExpression, 0},
        {"", flValueBound::NotNegative, flValueProblem::Empty, 0},
        {"   ", flValueBound::Any, flValueProblem::Empty, 0},
        {"-5", flValueBound::NotNegative, flValueProblem::Negative, 0},
        {"2-7", flValueBound::NotNegative, flValueProblem::Negative, 0},
        {"-5", flValueBound::Any, flValueProblem::None, -5},
        {"2*3", flValueBound::NotNegative, flValueProblem::None, 6},
        {"2*3=", flValueBound::NotNegative, flValueProblem::None, 6},
        {"1/0", flValueBound::Any, flValueProblem::DivisionByZero, 0},
        {"1/3", flValueBound::Any, flValueProblem::None, 1.0 / 3},  // unrounded, not "%f"'s 0.333333
        {" 12.5 ", flValueBound::NotNegative, flValueProblem::None, 12.5},
        {"+5", flValueBound::NotNegative, flValueProblem::None, 5},
        {".5", flValueBound::NotNegative, flValueProblem::None, 0.5},
        {"1,5", flValueBound::Any, flValueProblem::None, 1.5},
        {"0", flValueBound::NotNegative, flValueProblem::None, 0},
        {"12mm", flValueBound::Any, flValueProblem::NotAnExpression, 0},
        {"1.2.3", flValueBound::Any, flValueProblem::NotAnExpression, 0},
        {"5+", flValueBound::Any, flValueProblem::NotAnExpression, 0},
        {"1000!", flValueBound::Any, flValueProblem::NotFinite, 0},
        {"9e999", flValueBound::Any, flValueProblem::NotAnExpression, 0},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker that no row expects: if it is still there after a refusal, the reader left the
        // caller's variable alone.
        double value = -123;
        EXPECT_EQ(flReadFieldValue(c.text, c.bound, value), c.problem);
        EXPECT_DOUBLE_EQ(value, c.problem == flValueProblem::None ? c.value : -123);
    }
    const std::string huge(400, '9');  // a plain number beyond any double
    double value = 0;
    EXPECT_EQ(flReadFieldValue(huge, flValueBound::Any, value), flValueProblem::NotFinite);
    EXPECT_TRUE(shell.Messages().empty());  // quiet: not the calculator's boxes, nor its factorial question
}

TEST(FieldValueTest, MessagesNameTheFieldAndQuoteTheText) {
    // The quoted text loses its surrounding blanks.
    EXPECT_EQ(flValueProblemText(flValueProblem::NotAnExpression, "Cut Depth (C)", " abc "),
              "Cut Depth (C): \"abc\" is not a number.");
    EXPECT_EQ(flValueProblemText(flValueProblem::Empty, "Cut Depth (C)", ""), "Cut Depth (C): a value is needed.");
    EXPECT_EQ(flValueProblemText(flValueProblem::Negative, "Start Depth (D)", "-5"),
              "Start Depth (D): the value must not be negative (-5).");
    EXPECT_EQ(flValueProblemText(flValueProblem::DivisionByZero, "Allowance", "1/0"),
              "Allowance: \"1/0\" divides by zero.");
}

// ---------------------------------------------------------------------------
// Random arithmetic against Python's own evaluation and "%f".

namespace {

// About a quarter of the numbers get a fraction and, drawn separately, about a quarter a minus
// sign. The whole part has no leading zero, which Python would reject in an integer such as 07.
std::string RandomNumber(std::mt19937& rng) {
    std::uniform_int_distribution<int> whole(0, 99), frac(0, 99), kind(0, 3);
    std::string n = std::to_string(whole(rng));
    if (kind(rng) == 0) n += "." + std::to_string(frac(rng));
    if (kind(rng) == 0) n = "-" + n;
    return n;
}

// Joins one to four terms; while depth lasts, about a third of them are bracketed expressions one
// level shallower, which ends the recursion. Two operators meet only where the second is a minus
// sign, so Python's ** and // cannot arise.
std::string RandomExpression(std::mt19937& rng, int depth) {
    std::uniform_int_distribution<int> coin(0, 2), op(0, 3), terms(1, 4);
    std::string e;
    const int n = terms(rng);
    for (int i = 0; i < n; ++i) {
        if (i > 0) e += "+-*/"[op(rng)];
        if (depth > 0 && coin(rng) == 0)
            e += "(" + RandomExpression(rng, depth - 1) + ")";
        else
            e += RandomNumber(rng);
    }
    return e;
}

}  // namespace

TEST(CalcOracleTest, RandomExpressionsMatchPython) {
    TP_REQUIRE_PYTHON_MODULE("sys");
    // The fixed seed makes a failing expression come back on the next run.
    std::mt19937 rng(20261217);
    std::vector<std::string> expressions;
    std::string input;
    for (int i = 0; i < 500; ++i) {
        expressions.push_back(RandomExpression(rng, 3));
        input += expressions.back() + "\n";
    }
    // Brings Python's result into the calculator's form: 2.500000 becomes 2.5, and 100.000000
    // becomes 100 because the dot stops the stripping of zeros. A division by zero still prints a
    // line, which keeps results and expressions at the same index.
    const auto result = tp::testing::RunPython(
        "import sys\n"
        "for line in sys.stdin:\n"
        "    try:\n"
        "        s = '%f' % eval(line)\n"
        "        s = s.rstrip('0').rstrip('.') if '.' in s else s\n"
        "    except ZeroDivisionError:\n"
        "        s = 'ZERO'\n"
        "    print(s)\n",
        input);
    ASSERT_EQ(result.exitCode, 0);
    std::istringstream lines(result.out);
    std::vector<std::string> expected;
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    ASSERT_EQ(expected.size(), expressions.size());

    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CFL_Calc calc;
    const std::string comma = tp::testing::CommaLocale();
    // Copied into a string, because later setlocale calls may overwrite the buffer it returns.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // The expected texts are the same in both rounds, so a decimal comma in the locale must change
    // neither the reading nor the answer.
    for (const std::string& locale : {std::string("C"), comma}) {
        if (locale.empty()) continue;
        std::setlocale(LC_NUMERIC, locale.c_str());
        int checked = 0;
        for (std::size_t i = 0; i < expressions.size(); ++i) {
            // Skipped because the calculator would show its error box, and the end of the test
            // expects none.
            if (expected[i] == "ZERO") continue;
            ++checked;
            ASSERT_EQ(calc.Evaluate(expressions[i] + "="), expected[i]) << expressions[i] << " in " << locale;
        }
        // Guards against a pass that compared hardly anything because too many rows were skipped.
        EXPECT_GT(checked, 450);
    }
    // The locale belongs to the whole process, so later tests would inherit it.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_TRUE(shell.Messages().empty());
}

}  // namespace unity_flCalcTest
