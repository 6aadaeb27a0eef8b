#include "utTokenizer.h"

#include "tpTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace unity_utTokenizerTest {

namespace {

std::vector<std::string> Tokens(const utTokenizer& t) {
    std::vector<std::string> out;
    for (int i = 0; i < t.GetTokenCount(); ++i) out.push_back(t.GetLineToken(i));
    return out;
}

struct TempFile {
    explicit TempFile(const std::string& bytes) : path(tp::testing::WriteTempFile(bytes, ".txt")) {}
    ~TempFile() { std::filesystem::remove(path); }
    std::string path;
};

std::string Ones(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += i ? " 1" : "1";
    return s;
}

}  // namespace

TEST(TokenizerTest, LineTable) {
    struct Case {
        std::string line;
        int status;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {"move \"a b\" [1 2]", 0, {"move", "a b", "[1 2]"}},
        {"x=\"a b\" y", 0, {"x=\"a b\"", "y"}},              // quotes inside a token stay, blanks do not split
        {"[1]xy", 0, {"[1]", "y"}},                          // the character after "]" is consumed
        {"a [1]", 0, {"a", "[1]"}},                          // "]" ending the line ends cleanly
        {"\"a\"\"b\"c", 0, {"a", "b", "c"}},                 // a token may start right after a closing quote
        {"\"\"", 0, {""}},                                   // an empty quoted text is a token
        {"\t  spaced\tout  \r", 0, {"spaced", "out"}},
        {"x=\"open", 0, {"x=\"open"}},                       // an open quote inside a plain token runs to the end
        {"a \"open", 4, {"a"}},
        {"a b [open", 5, {"a", "b"}},
        {Ones(98), 0, std::vector<std::string>(98, "1")},
        {Ones(99), 6, std::vector<std::string>(98, "1")},
        {"", 0, {}},
    };
    std::string file;
    for (const Case& c : cases) file += c.line + "\n";
    TempFile f(file);

    utTokenizer t;
    ASSERT_EQ(t.OpenTokenFile(f.path, nullptr), 0);
    EXPECT_EQ(t.GetPathText(), f.path);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line.substr(0, 40));
        EXPECT_EQ(t.ReadTokenLine(false, false), cases[i].status);
        EXPECT_EQ(t.GetStatus(), cases[i].status);
        EXPECT_EQ(t.GetLineNumber(), static_cast<int>(i + 1));
        EXPECT_EQ(Tokens(t), cases[i].tokens);
    }
    EXPECT_EQ(t.ReadTokenLine(false, false), 3);
    EXPECT_EQ(t.GetTokenCount(), 0);
    EXPECT_EQ(t.GetLineToken(0), "");
    EXPECT_EQ(t.GetLineToken(-1), "");
}

TEST(TokenizerTest, SkipsEmptyAndCommentLinesButCountsThem) {
    TempFile f("; header\n\n   \n   ; indented comment\n# other\nfirst line\n\nlast");
    utTokenizer t;
    ASSERT_EQ(t.OpenTokenFile(f.path, ";#"), 0);
    ASSERT_EQ(t.ReadTokenLine(true, true), 0);
    EXPECT_EQ(Tokens(t), (std::vector<std::string>{"first", "line"}));
    EXPECT_EQ(t.GetLineNumber(), 6);
    EXPECT_EQ(t.GetLineText(), "first line");
    ASSERT_EQ(t.ReadTokenLine(true, true), 0);
    EXPECT_EQ(Tokens(t), (std::vector<std::string>{"last"}));  // no line feed at the end of the file
    EXPECT_EQ(t.GetLineNumber(), 8);
    EXPECT_EQ(t.ReadTokenLine(true, true), 3);

    // Without the skip flags the same lines come back, comment or not.
    ASSERT_EQ(t.OpenTokenFile(f.path, ";"), 0);
    EXPECT_EQ(t.GetLineNumber(), 0);
    ASSERT_EQ(t.ReadTokenLine(false, false), 0);
    EXPECT_EQ(Tokens(t), (std::vector<std::string>{";", "header"}));
    ASSERT_EQ(t.ReadTokenLine(true, false), 0);
    EXPECT_EQ(t.GetLineNumber(), 4);
    EXPECT_EQ(t.GetLineToken(0), ";");

    // No comment characters: nothing counts as a comment.
    ASSERT_EQ(t.OpenTokenFile(f.path, nullptr), 0);
    ASSERT_EQ(t.ReadTokenLine(true, true), 0);
    EXPECT_EQ(t.GetLineNumber(), 1);
}

TEST(TokenizerTest, LongLinesAreReadWhole) {
    // Far beyond any fixed line buffer: the line is neither cut nor split.
    const std::string word(10000, 'w');
    TempFile f("a " + word + " \"" + word + "\"\nnext\n");
    utTokenizer t;
    ASSERT_EQ(t.OpenTokenFile(f.path, nullptr), 0);
    ASSERT_EQ(t.ReadTokenLine(true, true), 0);
    EXPECT_EQ(Tokens(t), (std::vector<std::string>{"a", word, word}));
    ASSERT_EQ(t.ReadTokenLine(true, true), 0);
    EXPECT_EQ(t.GetLineNumber(), 2);
    EXPECT_EQ(t.GetLineToken(0), "next");
}

TEST(TokenizerTest, OpenFailuresAndClose) {
    utTokenizer t;
    EXPECT_EQ(t.OpenTokenFile(static_cast<const char*>(nullptr), ";"), 1);
    EXPECT_EQ(t.GetStatus(), 1);
    EXPECT_EQ(t.ReadTokenLine(true, true), 3);
    EXPECT_EQ(t.OpenTokenFile("/nonexistent/folder/file.pp", ";"), 2);
    EXPECT_EQ(t.GetPathText(), "/nonexistent/folder/file.pp");  // kept for the caller's message
    EXPECT_EQ(t.ReadTokenLine(true, true), 3);

    TempFile f("one\ntwo\n");
    ASSERT_EQ(t.OpenTokenFile(f.path, ";"), 0);
    ASSERT_EQ(t.ReadTokenLine(true, true), 0);
    t.CloseFile();
    EXPECT_EQ(t.GetPathText(), f.path);
    EXPECT_EQ(t.ReadTokenLine(true, true), 3);
    t.CloseTokenFile();
    EXPECT_EQ(t.GetPathText(), "");
}

}  // namespace unity_utTokenizerTest
