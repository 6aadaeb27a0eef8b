#include "utAppShell.h"
#include "utFormat.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A locale whose decimal separator is a comma, built into a shared temporary folder
// when the machine has none installed; empty when neither is possible.
std::string CommaLocale() {
    static const std::string name = [] {
        for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (locale_t l = ::newlocale(LC_NUMERIC_MASK, n, locale_t(0))) {
                ::freelocale(l);
                return std::string(n);
            }
        if (::access("/usr/bin/localedef", X_OK) != 0 || !fs::exists("/usr/share/i18n/locales/de_DE"))
            return std::string();
        // Built once per machine and shared by later runs; a private folder first so
        // that parallel test programs never read a half-written locale.
        const fs::path shared = fs::temp_directory_path() / "tp-test-locales";
        if (!fs::exists(shared / "de_DE.UTF-8" / "LC_NUMERIC")) {
            const fs::path mine = fs::temp_directory_path() / ("tp-test-locales-" + std::to_string(::getpid()));
            fs::create_directories(mine);
            const std::string cmd = "/usr/bin/localedef -i de_DE -f UTF-8 " + (mine / "de_DE.UTF-8").string() +
                                    " >/dev/null 2>&1";
            const bool built = std::system(cmd.c_str()) == 0;
            std::error_code ec;
            if (!built || (fs::rename(mine, shared, ec), ec)) fs::remove_all(mine, ec);
        }
        if (!fs::exists(shared / "de_DE.UTF-8" / "LC_NUMERIC")) return std::string();
        // Not probed with newlocale: under LOCPATH it leaks its search path.
        ::setenv("LOCPATH", shared.c_str(), 1);
        return std::string("de_DE.UTF-8");
    }();
    return name;
}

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
        {2e15, 1, 2, 2, "0.00"},        // beyond the range: shown as 0
        {-2e15, 1, 2, 1, "0.0"},
        {1e15, 1, 1, 0, "1000000000000000"},
        {nan, 1, 2, 1, "0.0"},
        {-inf, 1, 2, 1, "0.0"},
        {3.14159, 8, 2, 2, "    3.14"},
        {1.5, 8, 3, 1, "   1.5"},       // padding comes before the trimming
        {1.5, -8, 3, 1, "1.500   "},    // left-aligned: the padding hides the zeros
        {-0.0001, 1, 3, 1, "-0.0"},
        {0, 1, 0, 0, "0"},
        {1.23456, 1, 2, 5, "1.23"},     // more minimum decimals than decimals: no trimming
        {1.25, 1, -3, 0, "1"},          // negative decimals count as 0
        {7, 1, 4, -1, "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDouble(c.value, c.width, c.decimals, c.minDecimals), c.expected)
            << c.value << " " << c.width << " " << c.decimals << " " << c.minDecimals;
}

TEST(FormatTest, FormatDimensionFollowsTheJobUnits) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    EXPECT_EQ(FormatDimension(1.23456), "1.235");
    EXPECT_EQ(FormatDimension(2), "2.0");
    shell.inMM = false;
    EXPECT_EQ(FormatDimension(1.23456), "1.2346");
    EXPECT_EQ(FormatDimension(0.1), "0.1");
}

TEST(FormatTest, FormatElapsedTime) {
    EXPECT_EQ(FormatElapsedTime(3725), "01:02:05");
    EXPECT_EQ(FormatElapsedTime(90000), "25:00:00");
    EXPECT_EQ(FormatElapsedTime(0), "00:00:00");
    EXPECT_EQ(FormatElapsedTime(-5), "-00:00:05");
    EXPECT_EQ(FormatElapsedTime(LLONG_MIN), "-2562047788015215:30:08");
}

TEST(FormatTest, NumbersIgnoreTheProcessLocale) {
    const std::string name = CommaLocale();
    if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma available";
    if (!std::setlocale(LC_NUMERIC, name.c_str())) GTEST_SKIP() << "locale " << name << " cannot be set";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string a = FormatDouble(1.5, 1, 3, 1);
    const std::string b = utFormatC("%.2f|%g", 2.5, 0.25);
    const std::string c = FormatCursorPositionText(true, 1.5, -2.25, 0, true);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_STREQ(probe, "1,5");  // the locale really was in force
    EXPECT_EQ(a, "1.5");
    EXPECT_EQ(b, "2.50|0.25");
    EXPECT_EQ(c, "X:  1.5000 Y: -2.2500 ");
}
