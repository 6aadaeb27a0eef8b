/*
 * Pins how the string table parses its text form, looks up ids with English behind a loaded
 * language, and formats texts in two syntaxes, printf conversions and numbered placeholders. Fmt
 * and Numbered turn plain values into rsFormatArg lists and give nullopt for a refused format, so
 * accepted and refused cases compare the same way. The loaded language, the locale and the
 * environment belong to the whole process: the fixture drops the language after each test, and a
 * test that changes the other two sets them back itself. Language files come from a TempDir that
 * goes with its test.
 */
#include "rsStringIds.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "tpTestRun.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <optional>
#include <unistd.h>

namespace unity_rsStringTableTest {

namespace fs = std::filesystem;

namespace {

template <class... Args>
std::optional<std::string> Fmt(std::string_view format, const Args&... args) {
    const std::array<rsFormatArg, sizeof...(Args)> list{rs_detail::MakeArg(args)...};
    std::string out;
    if (!rsFormatChecked(format, list.data(), list.size(), out)) return std::nullopt;
    return out;
}

// Works as Fmt does, but for texts such as "%1 is %2!d!", where the number picks the argument and
// the marks hold its conversion.
template <class... Args>
std::optional<std::string> Numbered(std::string_view format, const Args&... args) {
    const std::array<rsFormatArg, sizeof...(Args)> list{rs_detail::MakeArg(args)...};
    std::string out;
    if (!rsFormatNumbered(format, list.data(), list.size(), out)) return std::nullopt;
    return out;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X in place, so templ names the created folder once the call
        // returns; path_ stays empty when it fails.
        std::string templ = (fs::temp_directory_path() / "tp-rs-XXXXXX").string();
        path_ = ::mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path Write(const std::string& name, const std::string& content) const {
        const fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        // The unnamed stream is closed at the end of this statement, so the content has left its
        // buffer before a test loads the file.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    fs::path path_;
};

// Every test leaves the table as English only.
class StringTableTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so a loaded language cannot reach the next
    // test.
    void TearDown() override { rsResetLanguage(); }
};

}  // namespace

TEST_F(StringTableTest, ShippedEnglishTableReadsCleanly) {
    EXPECT_FALSE(rsGetDataFolder().empty());
    EXPECT_EQ(rsGetTableProblems(), std::vector<std::string>{});
    EXPECT_EQ(rsGetString(rsID_UNITS_MM), "mm");
    EXPECT_EQ(rsGetString(rsID_UNITS_INCHES), "inches");
}

TEST_F(StringTableTest, MissingIdIsVisibleAndLeavesOutputAlone) {
    EXPECT_EQ(rsGetString(4000000000u), "<missing text 4000000000>");
    std::string out = "kept";
    EXPECT_FALSE(rsLoadString(4000000000u, out));
    EXPECT_EQ(out, "kept");
    // The spare argument 5 must not turn this into a bad format message: the missing text is what
    // gets reported.
    EXPECT_EQ(rsFormatString(4000000000u, 5), "<missing text 4000000000>");
}

TEST_F(StringTableTest, ParserAcceptsTheDocumentedFormAndReportsBadLines) {
    // 0xC3 opens a two-byte UTF-8 sequence that the space after it cannot complete, and
    // 99999999999 is beyond a 32-bit id, whose largest value is 4294967295.
    const std::string content =
        "\xEF\xBB\xBF# comment\r\n"
        "\r\n"
        "   \t \n"
        "1\tplain text \r\n"            // trailing space kept, CR dropped
        "2\ttwo\\nlines\\tand \\\\ back\n"
        "3\t\n"                         // an empty text is a text
        "4\t# not a comment\twith tab\n"
        "five\tbad id\n"
        "6 no tab\n"
        "\tno id\n"
        "7\tbad \\q escape\n"
        "8\tends with \\\n"
        "9\tbad \xC3 utf8\n"
        "99999999999\ttoo big\n"
        "1\tagain\n"
        "10\t\xE2\x82\xAC last line without newline";
    std::vector<std::string> problems;
    const auto entries = rsParseStringTable(content, &problems);
    // Entries keep the order of the file, and both texts of id 1 are listed; the parser reports
    // the repeat but drops neither.
    const std::vector<std::pair<unsigned, std::string>> expected = {
        {1, "plain text "}, {2, "two\nlines\tand \\ back"}, {3, ""},
        {4, "# not a comment\twith tab"}, {1, "again"}, {10, "\xE2\x82\xAC last line without newline"}};
    EXPECT_EQ(entries, expected);
    const std::vector<std::string> expectedProblems = {
        "line 8: the id is not a decimal number", "line 9: no TAB after the id",
        "line 10: the id is not a decimal number", "line 11: unknown escape \\q",
        "line 12: the text ends with a lone backslash", "line 13: the text is not valid UTF-8",
        "line 14: the id is not a decimal number", "line 15: id 1 given again; this text is kept"};
    EXPECT_EQ(problems, expectedProblems);
}

TEST_F(StringTableTest, LanguageFileOverridesAndFallsBackToEnglish) {
    TempDir dir;
    // 125 is the number of rsID_UNITS_MM and 126 that of rsID_UNITS_INCHES; 126 is left out here,
    // so it must still read as English.
    const fs::path file = dir.Write("de.txt", "125\tMillimeter\n900001\tnur hier\n");
    std::vector<std::string> problems;
    ASSERT_TRUE(rsLoadLanguageFile(file.string(), &problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(rsGetString(rsID_UNITS_MM), "Millimeter");
    EXPECT_EQ(rsGetString(rsID_UNITS_INCHES), "inches");
    EXPECT_EQ(rsGetString(900001), "nur hier");

    // A second language file replaces the first as a whole.
    ASSERT_TRUE(rsLoadLanguageFile(dir.Write("fr.txt", "126\tpouces\n").string()));
    // Back to "mm" because fr.txt has no 125; "Millimeter" here would mean that the two files had
    // been merged.
    EXPECT_EQ(rsGetString(rsID_UNITS_MM), "mm");
    EXPECT_EQ(rsGetString(rsID_UNITS_INCHES), "pouces");

    // An unreadable file changes nothing.
    problems.clear();
    EXPECT_FALSE(rsLoadLanguageFile((dir.path() / "absent.txt").string(), &problems));
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(rsGetString(rsID_UNITS_INCHES), "pouces");

    rsResetLanguage();
    EXPECT_EQ(rsGetString(rsID_UNITS_INCHES), "inches");
}

TEST_F(StringTableTest, FormatConversionsMustSuitTheArguments) {
    const long long big = -1;
    const unsigned long long ubig = 18446744073709551615ull;
    // Accepted, with the printf result.
    EXPECT_EQ(Fmt("%d items", 3), "3 items");
    EXPECT_EQ(Fmt("%s: %.2f", "a", 1.5), "a: 1.50");
    EXPECT_EQ(Fmt("[%5s|%-5s|%.3s]", std::string("ab"), "cd", "abcdef"), "[   ab|cd   |abc]");
    // Honouring %hd would cut 70000 to 16 bits and print 4464; the argument's own width counts
    // instead.
    EXPECT_EQ(Fmt("%ld and %hd", 70000, 70000), "70000 and 70000");  // length modifiers ignored
    // The same -1 prints 8 or 16 digits, after the 32 bits of an int and the 64 of a long long.
    EXPECT_EQ(Fmt("%x %x", -1, big), "ffffffff ffffffffffffffff");
    EXPECT_EQ(Fmt("%u %d", 4294967295u, ubig), "4294967295 -1");
    // 2.25 is exact in binary and lies halfway, so it rounds to the even digit, 2.2; zeros then
    // fill it to width 5.
    EXPECT_EQ(Fmt("%05.1f|%+d|%c|100%%", 2.25, 7, 'A'), "002.2|+7|A|100%");
    EXPECT_EQ(Fmt("%s", static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(Fmt("no conversions"), "no conversions");
    // Refused.
    EXPECT_EQ(Fmt("%d", "text"), std::nullopt);
    EXPECT_EQ(Fmt("%s", 3), std::nullopt);
    EXPECT_EQ(Fmt("%f", 3), std::nullopt);
    EXPECT_EQ(Fmt("%d", 3.0), std::nullopt);
    // The count must match exactly: a conversion without an argument is refused, and so is an
    // argument without a conversion.
    EXPECT_EQ(Fmt("%d %d", 1), std::nullopt);
    EXPECT_EQ(Fmt("%d", 1, 2), std::nullopt);
    EXPECT_EQ(Fmt("%n", 1), std::nullopt);
    EXPECT_EQ(Fmt("%p", "x"), std::nullopt);
    EXPECT_EQ(Fmt("%1$s", "x"), std::nullopt);
    // A star would take its width from the arguments, so one conversion would use up two of them.
    EXPECT_EQ(Fmt("%*d", 1, 2), std::nullopt);
    EXPECT_EQ(Fmt("%ls", "x"), std::nullopt);
    EXPECT_EQ(Fmt("%S", "x"), std::nullopt);
    EXPECT_EQ(Fmt("%1000d", 1), std::nullopt);
    EXPECT_EQ(Fmt("%.1000f", 1.0), std::nullopt);
    EXPECT_EQ(Fmt("ends with %"), std::nullopt);
}

// "1 objects selected": a word after a count takes the count's number.
TEST_F(StringTableTest, AWordAfterACountReadsInTheCountsNumber) {
    // Each choice looks back to the nearest count: with 1, 1, 0 the first takes "object" from the
    // 1 and the second "vectors" from the 0, zero being plural.
    const char* selected = "%'d {object|objects} selected (%'d closed, %'d open {vector|vectors})";
    EXPECT_EQ(Fmt(selected, 1, 1, 0), "1 object selected (1 closed, 0 open vectors)");
    EXPECT_EQ(Fmt(selected, 0, 0, 1), "0 objects selected (0 closed, 1 open vector)");
    EXPECT_EQ(Fmt(selected, 60000, 0, 60000), "60,000 objects selected (0 closed, 60,000 open vectors)");
    EXPECT_EQ(Fmt("%'u {file|files}", 1u), "1 file");
    EXPECT_EQ(Fmt("%'d {was|were} left where {it was|they were}", 2), "2 were left where they were");
    // A text argument between the count and its word leaves the word to the count.
    EXPECT_EQ(Fmt("%'d {copy|copies} of %s", 1, "x"), "1 copy of x");
    // What is no choice stays as it stands.
    EXPECT_EQ(Fmt("{a|b} %'d", 1), "{a|b} 1");              // no count before it
    EXPECT_EQ(Fmt("%d {a|b}", 1), "1 {a|b}");               // not a count ("%'d")
    // Three parts, one part, or a conversion inside the braces make no choice; the %d in there
    // still takes its argument, 2.
    EXPECT_EQ(Fmt("%'d {a|b|c} {a} {%d|b}", 1, 2), "1 {a|b|c} {a} {2|b}");
    EXPECT_EQ(Fmt("%'d {one", 1), "1 {one");
    // The shipped texts that name counts read right for one.
    EXPECT_EQ(rsFormatString(807, 1, 1, 0), "1 object selected (1 closed, 0 open vectors)");
    EXPECT_EQ(rsFormatString(815, 1, 1), "1 duplicate vector will be left out.\n1 vector will be used.");
    EXPECT_EQ(rsFormatString(4692, 1, 1), "The layout fits: 1 plate across and 1 up on each sheet.");
}

TEST_F(StringTableTest, FormatStringFallsBackFromABadTranslation) {
    TempDir dir;
    ASSERT_TRUE(rsLoadLanguageFile(
        dir.Write("xx.txt", "125\t%d mm\n900002\t%s and %d\n900003\t%d only\n").string()));
    EXPECT_EQ(rsFormatString(rsID_UNITS_MM), "mm");                 // translation wants an argument
    EXPECT_EQ(rsFormatString(900002, "one", 2), "one and 2");
    // No English text steps in for 900003, so the marker with the id shows instead.
    EXPECT_EQ(rsFormatString(900003, "text"), "<bad format in text 900003>");
    EXPECT_EQ(rsFormatString(rsID_UNITS_INCHES, 5), "<bad format in text 126>");  // English does not suit
}

TEST_F(StringTableTest, NumberedPlaceholdersMustNameEveryArgumentWithASuitableKind) {
    struct Case {
        const char* format;
        std::optional<std::string> expected;
    };
    // Arguments: a text, an integer, a double.
    const Case cases[] = {
        {"%1 is %2!d! passes of %3!.3f! %1", "mm is 4 passes of 2.500 mm"},
        {"%3!g!/%2!03d!/%1", "2.5/004/mm"},                  // any order
        {"100%% %1%n%2!x!%.%!% %3!e!", "100% mm\n4.! 2.500000e+00"},
        {"%1 %2!d! %3!f!%0 never shown", "mm 4 2.500000"},
        {"%1 %2!d!", std::nullopt},                           // the third is never named
        {"%1 %2!d! %3!f! %4", std::nullopt},                  // names one not passed
        {"%2 %1 %3!f!", std::nullopt},                        // a bare placeholder is text
        {"%1!d! %2!d! %3!f!", std::nullopt},                  // text as an integer
        {"%1 %2!f! %3!f!", std::nullopt},                     // integer as floating point
        {"%1 %2!d! %3!d!", std::nullopt},
        {"%1 %2!n! %3!f!", std::nullopt},                     // no %n through the marks
        {"%1 %2!d %3!f!", std::nullopt},                      // "d %3" is no conversion
        {"%1 %2!d! %3!f", std::nullopt},                      // unclosed mark
        {"%1 %2!d! %3!f!%q", std::nullopt},                   // unknown escape
        {"%1 %2!d! %3!.1000f!", std::nullopt},
        {"%1 %2!d! %3!f! %", std::nullopt},
    };
    // In the third case %% gives a percent sign, %n a line break, and %., %! and "% " the
    // character after the percent, so the text reads "100% mm", then on a new line "4.! " and the
    // number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Numbered(c.format, "mm", 4, 2.5), c.expected);
    }
    EXPECT_EQ(Numbered("no placeholders"), "no placeholders");
    EXPECT_EQ(Numbered("%1", "x", "y"), std::nullopt);
}

TEST_F(StringTableTest, FormatMessageFallsBackFromABadTranslation) {
    TempDir dir;
    ASSERT_TRUE(rsLoadLanguageFile(
        dir.Write("xx.txt", "900004\t%2!d! fois %1\n900005\t%1 only\n125\t%1!d!\n").string()));
    EXPECT_EQ(rsFormatMessage(900004, "mm", 3), "3 fois mm");
    EXPECT_EQ(rsFormatMessage(900005, "a", 2), "<bad format in text 900005>");
    EXPECT_EQ(rsFormatMessage(rsID_UNITS_MM), "mm");  // the translation wants a number; English does not
    EXPECT_EQ(rsFormatMessage(4000000001u, 1), "<missing text 4000000001>");
}

TEST_F(StringTableTest, NumbersIgnoreTheProcessLocale) {
    const std::string name = tp::testing::CommaLocale();
    if (name.empty()) TP_SKIP_MISSING() << "no locale with a decimal comma (install locales)";
    if (!std::setlocale(LC_NUMERIC, name.c_str())) TP_SKIP_MISSING() << "locale " << name << " cannot be set";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Both calls run under the comma locale and are checked only after "C" is back, since an
    // ASSERT that failed earlier would return and leave the comma for later tests.
    const auto formatted = Fmt("%.2f %g", 1.5, 0.25);
    const auto numbered = Numbered("%2!g! %1!.2f!", 1.5, 0.25);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_STREQ(probe, "1,5");  // the locale really was in force
    EXPECT_EQ(formatted, "1.50 0.25");
    EXPECT_EQ(numbered, "0.25 1.50");
}

TEST_F(StringTableTest, DataFolderFollowsTheEnvironmentFirst) {
    TempDir dir;
    dir.Write("strings/en.txt", "1\tx\n");
    const char* old = std::getenv("TP_DATA_DIR");
    // Copied because setenv may overwrite or free the string getenv pointed to.
    const std::string saved = old ? old : "";
    ::setenv("TP_DATA_DIR", dir.path().c_str(), 1);
    const std::string chosen = rsFindDataFolder();
    ::setenv("TP_DATA_DIR", (dir.path() / "nothing-here").c_str(), 1);
    const std::string fallback = rsFindDataFolder();
    // Put back before the checks, and unset if it was unset, so that later lookups see the
    // environment they began with.
    if (old) ::setenv("TP_DATA_DIR", saved.c_str(), 1); else ::unsetenv("TP_DATA_DIR");

    EXPECT_EQ(chosen, dir.path().string() + "/");
    // A folder without a table is passed over for the next candidate (here the source tree's).
    EXPECT_NE(fallback, chosen);
    EXPECT_FALSE(fallback.empty());
    EXPECT_TRUE(fs::exists(fallback + "strings/en.txt"));
}

}  // namespace unity_rsStringTableTest
