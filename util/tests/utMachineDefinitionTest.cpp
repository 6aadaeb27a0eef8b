/*
 * Covers the reader of machine definition text, first one line at a time and then as whole files.
 * A line is a parameter, a line to skip or a bad one; the parser hands back a new parameter object
 * for the first kind alone. The file loader appends these to a parameter list and stops at the
 * first bad line with one message through the installed shell. File tests put their text in
 * temporary files, and a recording shell captures messages for comparison.
 */
#include "utMachineDefinition.h"

#include "tpTestSupport.h"
#include "utParameter.h"
#include "utParameterList.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <variant>

namespace unity_utMachineDefinitionTest {

namespace {

// Owns a file with the given bytes and deletes it at the end of the scope, also when a failed
// ASSERT leaves the test early. It must outlive the load that uses its path.
struct TempFile {
    explicit TempFile(const std::string& bytes) : path(tp::testing::WriteTempFile(bytes, ".txt")) {}
    ~TempFile() { std::filesystem::remove(path); }
    std::string path;
};

using Value = std::variant<std::monostate, double, std::int32_t, bool, std::string>;

// Wraps the value in a variant so that one comparison checks type and content together: an integer
// 1 does not equal the boolean true, because they sit in different alternatives. Unlisted types
// give the empty alternative, which matches no parameter row of the table.
Value ValueOf(const utParameter& p) {
    switch (p.GetType()) {
    case UTP_DOUBLE: return p.GetDouble();
    case UTP_INT: return p.GetInt();
    case UTP_BOOL: return p.GetBool();
    case UTP_STRING: return p.GetString();
    default: return std::monostate();
    }
}

}  // namespace

TEST(MachineDefinitionTest, LineTable) {
    // One input line with its expected outcome; name and value count for Parameter rows alone. The
    // rows fix how lenient each type is: numbers may carry trailing text ("12.5mm" is 12.5), an
    // integer too large is held at 2147483647, and a boolean must be one of the accepted words or
    // digits, so "Yes" is bad. Nothing after the equals sign is bad for a number or boolean but
    // gives an empty string for S.
    struct Case {
        std::string line;
        utMachineLine kind;
        std::string name;
        Value value;
    };
    const utMachineLine P = utMachineLine::Parameter, B = utMachineLine::Bad, S = utMachineLine::Skip;
    const std::vector<Case> cases = {
        {"D|Feed = 12.5", P, "Feed", 12.5},
        {"d|Feed=12.5mm", P, "Feed", 12.5},
        {"D|Feed=mm", P, "Feed", 0.0},                 // no number: 0
        {"D|Small=-1.5e-3", P, "Small", -1.5e-3},
        {"I|Count=42", P, "Count", std::int32_t(42)},
        {"i|Count=-7 tools", P, "Count", std::int32_t(-7)},
        {"I|Huge=99999999999", P, "Huge", std::int32_t(2147483647)},
        {"B|Metric=TRUE", P, "Metric", true},
        {"b|Metric=1", P, "Metric", true},
        {"B|Metric=False", P, "Metric", false},
        {"B|Metric=0", P, "Metric", false},
        {"S|Post=\"Mach 3\"", P, "Post", std::string("Mach 3")},
        {"S|Quote=\"", P, "Quote", std::string("\"")},   // a single quote character stays
        {"S|Empty=", P, "Empty", std::string()},
        {"s|Pair=\"\"", P, "Pair", std::string()},
        {"S|Eq=a=b=c", P, "Eq", std::string("a=b=c")},  // the first "=" ends the name
        {"S|Tab=a\tb", P, "Tab", std::string("ab")},    // tabs vanish wherever they stand
        {"S|Ansi=caf\xE9", P, "Ansi", std::string("caf\xC3\xA9")},  // Windows-1252 text
        {"  \tS| Spaced Name \t= value  ", P, "Spaced Name", std::string("value")},
        {"D|=1", P, "", 1.0},                           // an empty name is kept
        {"", S, "", {}},
        {"   \t ", S, "", {}},
        {"; D|Feed=1", S, "", {}},
        {"  ;indented", S, "", {}},
        {"B|Metric=Yes", B, "", {}},
        {"B|Metric=", B, "", {}},
        {"I|Count=", B, "", {}},
        {"D|Feed=", B, "", {}},
        {"X|Name=1", B, "", {}},
        {"IX|Name=1", B, "", {}},
        {"S|=", B, "", {}},                             // shorter than 4 characters
        {"S|Name", B, "", {}},                          // no "="
        {"S Name=1", B, "", {}},
        {"#comment", B, "", {}},
        {"S|Long=" + std::string(1015, 'v'), P, "Long", std::string(1015, 'v')},  // 1022 characters
        {"S|Long=" + std::string(1016, 'v'), B, "", {}},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, cut to 40 characters because two rows hold lines of
        // over a thousand.
        SCOPED_TRACE(c.line.substr(0, 40));
        std::unique_ptr<utParameter> p;
        ASSERT_EQ(ParseMachineDirective(c.line, false, p), c.kind);
        if (c.kind != P) {
            // Skipped and bad lines must leave the pointer null, so a caller cannot append a
            // half-read parameter.
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetName(), c.name);
        EXPECT_EQ(ValueOf(*p), c.value);
    }
    // A NUL inside a line is damage.
    std::unique_ptr<utParameter> p;
    // The explicit length of 9 is needed: built from the plain literal, the view would end at the
    // NUL and "S|nul=a" would pass as a good line.
    EXPECT_EQ(ParseMachineDirective(std::string_view("S|nul=a\0b", 9), false, p), B);
    // NaN is what the number reader gives for "nan"; it must at least be a double.
    ASSERT_EQ(ParseMachineDirective("D|x=nan", false, p), P);
    // Checked outside the table because NaN compares unequal to itself, so no expected value could
    // ever match.
    EXPECT_TRUE(std::isnan(p->GetDouble()));
}

TEST(MachineDefinitionTest, BadLineInTheMiddleStopsTheLoadAndKeepsWhatCameBefore) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    TempFile f("; machine\r\n"
               "\r\n"
               "   \r\n"
               "D|Feed=100\r\n"
               "S|Post=before\r\n"
               "B|Metric=Yes\r\n"             // line 6
               "S|Post=after\r\n"
               "X|Bad=again\r\n"
               "D|Feed=200\n");
    utParameterList list;
    EXPECT_FALSE(LoadFromTextFile(list, f.path));
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Invalid machine directive on line 6 of file\n" + f.path);
    EXPECT_EQ(messages[0].type, 0x80u);
    EXPECT_EQ(messages[0].caption, shell.productName);

    // The lines before the bad one stay; nothing after it is read.
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(0)->GetDouble(), 100.0);
    EXPECT_EQ(list.GetAt(1)->GetString(), "before");
}

TEST(MachineDefinitionTest, DuplicateNamesAreAppendedInFileOrder) {
    TempFile f("D|Feed=100\nD|=1\nD|Feed=200\n");
    utParameterList list;
    EXPECT_TRUE(LoadFromTextFile(list, f.path));
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetAt(2)->GetDouble(), 200.0);
    // Lookup by name ignores case and returns the first match, 100, although the later 200 is in
    // the list too and can be reached by index.
    EXPECT_EQ(list.GetDouble("feed", 0.0), 100.0);
    // The parameter with the empty name was appended, as the count of 3 shows, but a search for an
    // empty name does not find it.
    EXPECT_FALSE(list.ParameterExists("", UTP_DOUBLE));
}

TEST(MachineDefinitionTest, CleanFilesAndOpenFailures) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    utParameterList list;
    // An entry made beforehand shows that loading adds to the list instead of clearing it: one
    // plus the three from the file gives the 4 checked below.
    list.SetInt("Before", 1);
    {
        TempFile f("I|Tools=8\nD|=1\nS|Name=\"Router\"");  // no line feed at the end
        EXPECT_TRUE(LoadFromTextFile(list, f.path));
    }
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetAt(1)->GetInt(), 8);
    EXPECT_EQ(list.GetAt(2)->GetName(), "");
    EXPECT_EQ(list.GetString("Name", ""), "Router");

    EXPECT_FALSE(LoadFromTextFile(list, ""));
    EXPECT_FALSE(LoadFromTextFile(list, static_cast<const char*>(nullptr)));
    EXPECT_FALSE(LoadFromTextFile(list, "/nonexistent/machine.txt"));
    EXPECT_FALSE(LoadFromTextFile(list, std::filesystem::temp_directory_path().string()));  // a folder
    EXPECT_TRUE(shell.Messages().empty());  // open failures are silent
    // None of the failed loads has touched the list, so the earlier entries are all still there.
    EXPECT_EQ(list.GetCount(), 4u);
}

TEST(MachineDefinitionTest, LongCommentLinesAreSkippedAndLongDirectivesAreOneBadLine) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    {
        // Read in pieces, the tail of this comment would pass for a line of its own.
        TempFile f("; " + std::string(1100, 'c') + "S|Tail=oops\n  ;" + std::string(5000, ' ') + "x\nI|Next=3\n");
        utParameterList list;
        EXPECT_TRUE(LoadFromTextFile(list, f.path));
        // Both long comments, about 1100 and 5000 characters, are over the limit for directives,
        // yet they are skipped whole because the limit does not apply to comments. The semicolon
        // of the second one is found behind its leading spaces.
        ASSERT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(list.GetAt(0)->GetName(), "Next");
    }
    EXPECT_TRUE(shell.Messages().empty());
    {
        TempFile f("I|Before=1\nS|Long=" + std::string(1016, 'v') + "S|Tail=oops\nI|Next=3\n");
        utParameterList list;
        EXPECT_FALSE(LoadFromTextFile(list, f.path));
        ASSERT_EQ(shell.Messages().size(), 1u);
        EXPECT_EQ(shell.Messages()[0].text, "Invalid machine directive on line 2 of file\n" + f.path);
        ASSERT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(list.GetAt(0)->GetName(), "Before");
    }
}

TEST(MachineDefinitionTest, LineLimitCountsDecodedCharacters) {
    struct Case {
        std::string line;
        bool utf8;
        utMachineLine kind;
    };
    const std::string e1252 = "\xE9", eUtf8 = "\xC3\xA9";
    // The string constructor that repeats takes a single char, but the UTF-8 form of this letter
    // is two bytes, hence a helper that repeats whole strings.
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    // "S|x=" is 4 characters, so 1018 letters reach the limit of 1022 and 1019 exceed it. Counting
    // bytes would refuse the UTF-8 line at half that length, and counting after conversion would
    // do the same to the Windows-1252 one.
    const std::vector<Case> cases = {
        {"S|x=" + repeat(eUtf8, 1018), true, utMachineLine::Parameter},  // 1022 characters, 2040 bytes
        {"S|x=" + repeat(eUtf8, 1019), true, utMachineLine::Bad},
        {"S|x=" + repeat(e1252, 1018), false, utMachineLine::Parameter},  // 2040 bytes once converted
        {"S|x=" + repeat(e1252, 1019), false, utMachineLine::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.size());
        std::unique_ptr<utParameter> p;
        EXPECT_EQ(ParseMachineDirective(c.line, c.utf8, p), c.kind);
    }
}

TEST(MachineDefinitionTest, Utf8FileWithByteOrderMark) {
    // The byte order mark selects UTF-8 for the whole file and is not part of the first line,
    // which would otherwise not start with a type letter. The lone E9 byte on the second line
    // would be a valid letter in Windows-1252, so the expected replacement character also shows
    // that there is no fallback for single lines.
    TempFile f("\xEF\xBB\xBFS|Name=caf\xC3\xA9\nS|Broken=\xE9\n");
    utParameterList list;
    EXPECT_TRUE(LoadFromTextFile(list, f.path));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(0)->GetString(), "caf\xC3\xA9");
    EXPECT_EQ(list.GetAt(1)->GetString(), "\xEF\xBF\xBD");  // malformed UTF-8 reads as U+FFFD
}

}  // namespace unity_utMachineDefinitionTest
