/*
 * Checks how text typed into an edit field becomes a number and how a number becomes text again.
 * Text without a usable number parses to 0, and reading stops at the first character that does not
 * belong to the number. When formatting is given -1 decimals, it picks the precision from the
 * unit.
 */
#include "utEditField.h"

#include "tpTestSupport.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <clocale>

namespace unity_utEditFieldTest {

TEST(EditField, ParseEditDouble) {
    struct Case {
        const char* text;
        double value;
        bool trimmed;
    } cases[] = {
        {" 12.5 ", 12.5, true},
        {"12.5", 12.5, false},
        {"\t-3\n", -3, true},
        {"-.5", -0.5, false},
        {"+.5", 0.5, false},
        {"--5", 0, false},      // a second sign before the digit
        {"..5", 0, false},
        {",,5", 0, false},
        {"abc", 0, false},      // letters only
        {"x5", 0, false},       // a letter before the digit
        {"", 0, false},
        {"   ", 0, true},
        {"1,5", 1, false},      // the number ends at the comma
        {",5", 0, false},       // allowed before the digit, but no number
        {"+-5", 0, false},      // each once, but no number
        {"1e3", 1000, false},
        {"7 mm", 7, false},
        {"1e999", 0, false},    // no finite number
        {"-", 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // the flag unwritten.
        bool trimmed = !c.trimmed;
        EXPECT_EQ(ParseEditDouble(c.text, &trimmed), c.value) << '"' << c.text << '"';
        EXPECT_EQ(trimmed, c.trimmed) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseEditDouble("2.5"), 2.5);

    // The point is the decimal separator whatever the user's locale.
    const std::string comma = tp::testing::CommaLocale();
    if (!comma.empty()) {
        // With a null pointer, setlocale only returns the current name. The copy is needed because
        // the next call may overwrite that text.
        const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        std::setlocale(LC_NUMERIC, comma.c_str());
        const double value = ParseEditDouble("2.5");
        std::setlocale(LC_NUMERIC, previous.c_str());
        EXPECT_EQ(value, 2.5);
    }
}

TEST(EditField, ParseEditInt) {
    EXPECT_EQ(ParseEditInt(" 42 "), 42);
    EXPECT_EQ(ParseEditInt("-7x"), -7);
    EXPECT_EQ(ParseEditInt("x7"), 0);
    EXPECT_EQ(ParseEditInt(""), 0);
    EXPECT_EQ(ParseEditInt("3.9"), 3);
    EXPECT_EQ(ParseEditInt("99999999999999999999"), 2147483647);
    // Both overflows stop at the limits of int. The lowest value is written as a subtraction
    // because 2147483648 does not fit an int before the minus applies.
    EXPECT_EQ(ParseEditInt("-99999999999"), -2147483647 - 1);
    EXPECT_EQ(FormatEditInt(-12), "-12");
    EXPECT_EQ(TrimEditText(" \t a b \r\n"), "a b");
}

TEST(EditField, FormatEditDouble) {
    EXPECT_EQ(FormatEditDouble(12.5, true, -1), "12.5");
    EXPECT_EQ(FormatEditDouble(12, true, -1), "12.0");
    EXPECT_EQ(FormatEditDouble(1.23456, true, -1), "1.235");   // 3 decimals in millimetres
    EXPECT_EQ(FormatEditDouble(1.23456, false, -1), "1.2346");  // 4 in inches
    EXPECT_EQ(FormatEditDouble(3.14159, true, 2), "3.14");
    // Six decimals are allowed here, yet trailing zeros are dropped.
    EXPECT_EQ(FormatEditDouble(-0.5, false, 6), "-0.5");

    utRecordingShell shell;
    // The shell is declared first, so it outlives the object that refers to it.
    utScopedAppShell installed(shell);
    EXPECT_EQ(FormatEditDoubleWithUnits(12.5, true, -1, true), "12.5 mm");
    EXPECT_EQ(FormatEditDoubleWithUnits(12.5, true, -1, false), "12.5");
    shell.inMM = false;
    EXPECT_EQ(FormatEditDoubleWithUnits(2, false, -1, true), "2.0 inches");
}

}  // namespace unity_utEditFieldTest
