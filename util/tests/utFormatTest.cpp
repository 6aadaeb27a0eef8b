/*
 * Checks number, dimension, elapsed-time and cursor text against exact strings. Double formatting
 * is driven by a table of width, decimal and minimum-decimal combinations, while dimensions depend
 * on a recording shell that is installed for the scope of the test and supplies the unit setting.
 * The last test switches the process to a locale with a decimal comma and expects the formatters
 * to keep writing a point.
 */
#include "utAppShell.h"
#include "utFormat.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include "tpTestSupport.h"
#include "tpTestRun.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <unistd.h>

namespace unity_utFormatTest {

namespace fs = std::filesystem;

namespace {


}  // namespace

TEST(FormatTest, FormatDoubleTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int width, decimals, minDecimals;
        const char* expected;
    } cases[] = {
        {12.5, 1, 3, 1, "12.5"},
        {12, 1, 3, 1, "12.0"},
        {12, 1, 3, 0, "12"},
        {100, 1, 3, 0, "100"},          // only decimals are trimmed
        {2e15, 1, 2, 2, "2e+15"},        // beyond the fixed form: the shortest exact text
        {-2e15, 1, 2, 1, "-2e+15"},
        {1e308, 1, 3, 1, "1e+308"},
        {1.2345678901234567e20, 1, 3, 1, "1.2345678901234567e+20"},
        {1e15, 1, 1, 0, "1000000000000000"},
        {nan, 1, 2, 1, "nan"},           // never shown as another number
        {-inf, 1, 2, 1, "-inf"},
        {3.14159, 8, 2, 2, "    3.14"},
        {1.5, 8, 3, 1, "   1.5"},       // padding comes before the trimming
        {1.5, -8, 3, 1, "1.500   "},    // left-aligned: the padding hides the zeros
        {-0.0001, 1, 3, 1, "-0.0"},
        {0, 1, 0, 0, "0"},
        {1.23456, 1, 2, 5, "1.23"},     // more minimum decimals than decimals: no trimming
        {1.25, 1, -3, 0, "1"},          // negative decimals count as 0
        {7, 1, 4, -1, "7"},
    };
    // The inputs are streamed after each check because one loop covers the whole table, and the
    // expected text alone would not tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDouble(c.value, c.width, c.decimals, c.minDecimals), c.expected)
            << c.value << " " << c.width << " " << c.decimals << " " << c.minDecimals;
}

TEST(FormatTest, FormatDimensionFollowsTheJobUnits) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    EXPECT_EQ(FormatDimension(1.23456), "1.235");
    EXPECT_EQ(FormatDimension(2), "2.0");
    // Millimetres give up to three decimals and inches up to four, so 1.23456 turns from 1.235
    // into 1.2346. The switch works on the installed shell because the setting is looked up at
    // each call.
    shell.inMM = false;
    EXPECT_EQ(FormatDimension(1.23456), "1.2346");
    EXPECT_EQ(FormatDimension(0.1), "0.1");
}

TEST(FormatTest, FormatElapsedTime) {
    EXPECT_EQ(FormatElapsedTime(3725), "01:02:05");
    EXPECT_EQ(FormatElapsedTime(90000), "25:00:00");
    EXPECT_EQ(FormatElapsedTime(0), "00:00:00");
    EXPECT_EQ(FormatElapsedTime(-5), "-00:00:05");
    // The smallest long long has no positive counterpart, so plain negation would overflow. Its
    // magnitude 9223372036854775808 is 2562047788015215 hours with 1808 seconds left, which is
    // 30:08.
    EXPECT_EQ(FormatElapsedTime(LLONG_MIN), "-2562047788015215:30:08");
}

TEST(FormatTest, NumbersIgnoreTheProcessLocale) {
    const std::string name = tp::testing::CommaLocale();
    if (name.empty()) TP_SKIP_MISSING() << "no locale with a decimal comma (install locales)";
    if (!std::setlocale(LC_NUMERIC, name.c_str())) TP_SKIP_MISSING() << "locale " << name << " cannot be set";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string a = FormatDouble(1.5, 1, 3, 1);
    const std::string b = utFormatC("%.2f|%g", 2.5, 0.25);
    const std::string c = FormatCursorPositionText(true, 1.5, -2.25, 0, true);
    // Restored before the first assertion: a failing ASSERT leaves the function at once, and the
    // comma locale would then stay in force for later tests in this process.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_STREQ(probe, "1,5");  // the locale really was in force
    EXPECT_EQ(a, "1.5");
    EXPECT_EQ(b, "2.50|0.25");
    EXPECT_EQ(c, "X:  1.5000 Y: -2.2500 ");
}

}  // namespace unity_utFormatTest
