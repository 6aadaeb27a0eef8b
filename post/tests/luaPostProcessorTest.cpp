// Script access to the running post-processor, from a definition's SCRIPT
// section and its "<!>" lines.
#include "luaPostProcessor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "CorvaneScriptInterface.h"
#include "luaScriptEngine.h"
#include "mcConfigPostProcessor.h"
#include "ppTestFolder.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_luaPostProcessorTest {

namespace {

// Gives each test a restricted script engine with the script interface bound, a job record to
// output and a shell that records messages instead of showing them. A test that wants a running
// post-processor builds one on this engine.
class PPScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Restricted));
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
        InitToolpathOutputInfo(info);
        info.FileName = folder.path + "/out.tap";
        // With UNITS = MM this rate needs no conversion, so the tests expect 1000 in the output as
        // it stands.
        info.ToolData.FeedRate = 1000;
        info.ToolData.RateUnits = mcFeedRateUnits::MM_MIN;
        info.ToolData.Name = "Cutter";
    }
    // True only when the whole text ran, so a failed assert inside the Lua text fails the test
    // that called it.
    bool Lua(const std::string& text) { return engine.RunScriptCommand(text.c_str(), false) == kScriptSucceeded; }

    // Members are destroyed in reverse order: the engine goes before the interface bound to it,
    // and both go before the recording shell is uninstalled and destroyed.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ppTestFolder folder;
    ToolpathOutputInfo info;
};

TEST_F(PPScript, OutsideARunNothingExists) {
    // Without a post-processor, PostProcessor() still returns an object whose calls answer false,
    // 0 or nil, so a script can ask Exists first instead of failing.
    EXPECT_TRUE(Lua("local pp = PostProcessor()\nassert(pp.Exists == false)\n"
                    "assert(pp:OutputLine('x', true) == 0)"));
    EXPECT_TRUE(Lua("assert(PostProcessor():GetNumericVariable('X') == nil)"));
    // One message in all: the unknown variable is reported, while the OutputLine call above it
    // stayed silent.
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "Unknown variable requested from script:\nX");
}

TEST_F(PPScript, VariablesLinesAndConcatenation) {
    // Header() runs from the "<!>" line. Joined to text, F gives its formatted form F1000, while
    // its Value is the number 1000. Lua turns \128 into the single byte 0x80, which is not valid
    // UTF-8 and is the euro sign in Windows-1252, hence EUR in the file.
    const std::string def =
        "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
        "SCRIPT\n"
        "function main(f) return true end\n"
        "function Header()\n"
        "  local pp = PostProcessor()\n"
        "  local name = pp:GetStringVariable('toolname')\n"
        "  pp:OutputLine('(' .. name .. ') ' .. tostring(pp:GetNumericVariable('F')), true)\n"
        "  local f = pp:GetNumericVariable('F')\n"
        "  assert(f:GetValue() == f:PeekValue() and f.Value == 1000)\n"
        "  assert(pp:GetNumericVariable('TOOLNAME') == nil)\n"
        "  assert(pp:GetStringVariable('x') == nil)\n"
        "  pp:OutputLine('\\128 raw', true)\n"
        "  assert(pp:OutputLine(nil, true) == 0)\n"
        "end\n"
        "ENDSCRIPT\n"
        "VAR FEED_RATE = [F|A|F|1.0]\n"
        "BEGIN HEADER\n\"<!>Header()\"\n\"G1 [F]\"\nBEGIN FEED_MOVE\n\"G1\"\n";
    mcConfigPostProcessor post(folder.Write("s.pp", def), &engine);
    ASSERT_FALSE(post.IsInvalid());
    // Begin writes the HEADER section, so the script runs here; no move follows, and the file
    // holds the header's lines alone.
    ASSERT_TRUE(post.Begin(&info, nullptr, nullptr));
    ASSERT_TRUE(post.End());
    // Script lines end with the LINE_ENDING variable, which the statement left doubled.
    EXPECT_EQ(ppTestFolder::Read(info.FileName), "(Cutter) F1000\n\nEUR raw\n\nG1 F1000\n");
    auto messages = shell.Messages();
    // Asking for a variable as the wrong kind gives nil and a message naming its real kind. The
    // nil line passed to OutputLine adds no third message. Both toolname and TOOLNAME reach the
    // same variable, so case does not matter.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Master string variable requested as numeric variable from script:\nTOOLNAME");
    EXPECT_EQ(messages[1].text, "Master numeric variable requested as string variable from script:\nx");

    // 4000 + 94 characters and the terminating zero fit; 100 more do not.
    post.Text("TOOL_NOTES")->SetValue(std::string(4000, 'n').c_str());
    // The post-processor still answers scripts after End, as long as the object lives. A join that
    // is too long (4000 + 100) gives nil and not a shortened string, and the variable may stand on
    // either side of the operator.
    EXPECT_TRUE(Lua("local v = PostProcessor():GetStringVariable('TOOL_NOTES')\n"
                    "assert(#(v .. string.rep('a', 94)) == 4094)\n"
                    "assert((v .. string.rep('a', 100)) == nil)\n"
                    "assert(#(string.rep('a', 94) .. v) == 4094)"));
}

// What a script writes is ASCII, as the rest of the file: GRBL takes bytes from
// 0x80 as real-time commands ("(Ä)" in UTF-8 sent C3 84, a safety-door stop).
// The script's text is UTF-8 where valid, else the definition's Windows-1252,
// and either way gives what the definition's own line gives.
TEST_F(PPScript, OutputLineWritesTheSameAsciiAsTheDefinitionsOwnLines) {
    // Three routes to the same text: the definition's own line in Windows-1252 bytes, a script
    // string in UTF-8, and a script string in the same Windows-1252 bytes. Passing false leaves
    // out the line ending, so the two script lines run together in the result.
    const std::string def =
        "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nLINE_ENDING = \"[10]\"\n"
        "SCRIPT\n"
        "function main(f) return true end\n"
        "function Utf8() PostProcessor():OutputLine('(\xC3\x84) \xE2\x82\xAC \xCE\xA9', false) end\n"
        "ENDSCRIPT\n"
        "BEGIN HEADER\n"
        "\"(\xC4) \x80 ?\"\n"
        "\"<!>Utf8()\"\n"
        "\"<!>PostProcessor():OutputLine('(\xC4) \x80 ?', false)\"\n"
        "BEGIN FEED_MOVE\n\"G1\"\n";
    mcConfigPostProcessor post(folder.Write("a.pp", def), &engine);
    ASSERT_FALSE(post.IsInvalid());
    ASSERT_TRUE(post.Begin(&info, nullptr, nullptr));
    ASSERT_TRUE(post.End());
    const std::string out = ppTestFolder::Read(info.FileName);
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // the comparison.
    for (const char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << out;
    // A character Windows-1252 lacks (the omega) is "?" there too.
    EXPECT_EQ(out, "(A) EUR ?\n(A) EUR ?(A) EUR ?");
}

TEST_F(PPScript, HeldVariablesDieWithThePostProcessor) {
    // Held by pointer so that the test can destroy it while the engine and its Lua globals live
    // on. Building it with the engine is enough for scripts to reach it; no Begin is needed.
    auto post = std::make_unique<mcConfigPostProcessor>(
        folder.Write("d.pp", "UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nBEGIN FEED_MOVE\n\"G1\"\n"), &engine);
    // A global on purpose, since a local would be gone by the next command. The successful read
    // here shows that the later failure comes from the reset.
    ASSERT_TRUE(Lua("held = PostProcessor():GetNumericVariable('X')\nassert(held:PeekValue() ~= nil)"));
    post.reset();
    EXPECT_FALSE(Lua("return held:PeekValue()"));  // a script error, not a dangling pointer
}

}  // namespace

namespace {

// One source text for both interpreters, placed in the definition's SCRIPT section and in the stub
// file, so that any difference lies in the PostProcessor object. The %.1f format needs PeekValue
// to give a plain number: 1000 becomes 1000.0.
const char* kBanner =
    "function Banner()\n"
    "  local pp = PostProcessor()\n"
    "  local t = pp:GetNumericVariable('T')\n"
    "  pp:OutputLine('(tool ' .. t:PeekStringValue() .. ')', false)\n"
    "  pp:OutputLine(string.format('(feed %.1f)', pp:GetNumericVariable('F'):PeekValue()), false)\n"
    "end\n";

// The same function under the standalone interpreter with a stub PostProcessor
// writes what it writes through ours.
TEST_F(PPScript, StandaloneLuaAgrees) {
    if (std::system("command -v lua5.1 >/dev/null 2>&1") != 0) TP_SKIP_MISSING() << "oracle missing: lua5.1";
    const std::string def = std::string("UNITS = MM\nPOST_NAME = x\nFILE_EXTENSION = tap\nSCRIPT\nfunction main(f) return true end\n") + kBanner +
                            "ENDSCRIPT\nBEGIN HEADER\n\"<!>Banner()\"\nBEGIN FEED_MOVE\n\"G1\"\n";
    // Must agree with T in the stub below, as the fixture's feed rate must with F; change them
    // together.
    info.ToolData.ToolNumber = 3;
    mcConfigPostProcessor post(folder.Write("b.pp", def), &engine);
    ASSERT_FALSE(post.IsInvalid());
    ASSERT_TRUE(post.Begin(&info, nullptr, nullptr));
    ASSERT_TRUE(post.End());

    // The stub's OutputLine ignores its second argument, so the two agree only for lines written
    // with false, as Banner does.
    const std::string stub = folder.Write(
        "stub.lua",
        std::string("local vars = {T = {s = '3', v = 3}, F = {s = '1000', v = 1000}}\n"
                    "local out = {}\n"
                    "function PostProcessor()\n"
                    "  return {GetNumericVariable = function(self, n) local v = vars[n]\n"
                    "      return {PeekStringValue = function() return v.s end, PeekValue = function() return v.v end} end,\n"
                    "    OutputLine = function(self, text, e) out[#out + 1] = text return #text end}\n"
                    "end\n") +
            kBanner + "Banner()\nio.write(table.concat(out))\n");
    // The single quotes keep a path with spaces as one shell word.
    std::FILE* p = ::popen(("lua5.1 '" + stub + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string expected;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) expected.append(buffer, n);
    // A non-zero status means the interpreter could not run the stub to its end, so its output
    // would prove nothing.
    EXPECT_EQ(::pclose(p), 0);
    // Checked against a literal first, so that two equally wrong or empty outputs cannot pass as
    // agreement.
    EXPECT_EQ(expected, "(tool 3)(feed 1000.0)");
    EXPECT_EQ(ppTestFolder::Read(info.FileName), expected);
}

}  // namespace

}  // namespace unity_luaPostProcessorTest
