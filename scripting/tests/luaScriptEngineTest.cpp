// The script engine as gadgets, pasted text and script sections use it; messages
// are read from a recording shell.
#include "CorvaneScriptInterface.h"
#include "luaClipboardScript.h"
#include "luaScriptEngine.h"
#include "lbBind.h"
#include "lbRun.h"
#include "luaScriptModule.h"
#include "utUuid.h"
#include "utProfile.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

namespace unity_luaScriptEngineTest {

namespace {

bool failTestModule = false;
int testModuleRuns = 0;

// A class nobody put on the definitions' list.
struct LaterBound {
    int count = 0;
};

const luaScriptModule testModule(u"luaEngineTestModule", [](lua_State* L) {
    ++testModuleRuns;
    if (!L || failTestModule) return false;
    lbClass<LaterBound>(L, "LaterBound")
        .Constructor<>()
        .Method("Bump", [](LaterBound& b) { return ++b.count; })
        .Property("Count", [](const LaterBound& b) { return b.count; }, [](LaterBound& b, int n) { b.count = n; });
    lbFunction(L, "MakeUuid", [] {
        utUuid u;
        for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(i + 1);
        return u;
    });
    lbFunction(L, "UuidText", [](const utUuid& u) { return UuidToText(u); });
    return true;
});

// Modules of the program's names, registered out of order: binding still runs
// them in the fixed order (luaCorvaneCadDoc is the library's own).
bool Nothing(lua_State* L) { return L != nullptr; }
const luaScriptModule spanModule(u"luaSpan", Nothing);
const luaScriptModule bevelModule(u"luaBevelCarveParameterData", Nothing);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/luaEngineTestXXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        ASSERT_TRUE(engine.OpenScriptEngine());
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    }
    void TearDown() override {
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(dir.c_str());
        failTestModule = false;
    }
    std::string Write(const std::string& name, const std::string& text) {
        files.push_back(dir + "/" + name);
        std::ofstream(files.back(), std::ios::binary) << text;
        return files.back();
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const auto& m : shell.Messages()) {
            EXPECT_EQ(m.type, kScriptMessageType);
            EXPECT_EQ(m.caption, "Tapercut Pro");  // the default caption
            texts.push_back(m.text);
        }
        shell.ClearRecords();
        return texts;
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    std::string dir;
    std::vector<std::string> files;
};

TEST_F(EngineTest, GadgetFilesRunMainAndReportWhatWentWrong) {
    const std::string conversion =
        "SCRIPT ERROR: the return value of a Lua function call could not be converted to the required type: "
        "bool\r\n\r\nHave you forgotten to return true or false from the 'main' function ?";
    struct Case {
        const char* name;
        std::string script;
        const char* status;
        std::vector<std::string> shown;  // empty text: "something"
    } const cases[] = {
        {"returns true", "function main(folder) return true end", kScriptSucceeded, {}},
        {"returns false", "function main(folder) return false end", kScriptFailed, {}},
        {"returns nothing", "function main(folder) end", kScriptFailed, {conversion}},
        {"returns 1", "function main(folder) return 1 end", kScriptFailed, {conversion}},
        {"no main", "x = 1", kScriptFailed, {std::string(lbNoMainMessage)}},
        {"main no function", "main = 3", kScriptFailed, {std::string(lbNoMainMessage)}},
        {"error in chunk", "\nerror('early')", kScriptFailed, {dir + "/run.lua:2: early"}},
        {"syntax", "\n\nx = = 1", kScriptFailed,
         {"File: " + dir + "/run.lua\n\nLine: 3\n\nError Message: unexpected symbol near '='"}},
        {"error in f", "function f()\n local t = nil\n return t.x\nend\nfunction main() local r = f() return r end", kScriptFailed,
         {"Script: " + dir + "/run.lua\nLine: 3\n(global f)\n " + dir +
          "/run.lua:3: attempt to index local 't' (a nil value)"}},
        {"folder", "function main(folder) MessageBox(folder) return true end", kScriptSucceeded, {dir}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(engine.OpenScriptEngine());
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
        EXPECT_EQ(engine.RunScriptFile(Write("run.lua", c.script)), c.status);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(EngineTest, PastedTextGetsTheSameErrorFunctionWhateverRanBefore) {
    // The error function decorates a pasted script's error even in a fresh engine
    // where no file ever ran.
    const char* text = "function f() error('boom') end\nfunction main(d) MessageBox(d) f() return true end";
    EXPECT_EQ(engine.RunScriptCommand(text, true), kScriptFailed);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "CLIPBOARD_DATA");
    EXPECT_EQ(shown[1].rfind("Script: Compiled Script\nLine: Unknown\n(global error)\n ", 0), 0u) << shown[1];
    EXPECT_NE(shown[1].find("boom"), std::string::npos);
    EXPECT_EQ(engine.RunScriptCommand("x = 1", false), kScriptSucceeded);
    EXPECT_EQ(engine.RunScriptCommand("x = = 1", false), kScriptFailed);
    EXPECT_EQ(Shown(), std::vector<std::string>{
                           "File: [string \"x = = 1\"]\n\nLine: 1\n\nError Message: unexpected symbol near '='"});
}

TEST_F(EngineTest, RunsNeedABoundEngineAndText) {
    luaScriptEngine fresh;
    EXPECT_EQ(fresh.RunScriptFile("/x.lua"), kScriptNotInitialised);
    EXPECT_EQ(fresh.RunScriptCommand("x = 1", false), kScriptingNotInitialised);
    ASSERT_TRUE(fresh.OpenScriptEngine());
    EXPECT_EQ(fresh.RunScriptFile("/x.lua"), kScriptNotInitialised);
    EXPECT_EQ(fresh.RunScriptCommand("x = 1", false), kScriptingNotInitialised);
    EXPECT_FALSE(fresh.BindScriptInterface(nullptr));
    EXPECT_TRUE(fresh.BindScriptInterface(&scriptInterface));
    EXPECT_FALSE(fresh.BindScriptInterface(&scriptInterface));  // once only
    EXPECT_EQ(fresh.RunScriptFile(""), kScriptInvalidPath);
    EXPECT_EQ(fresh.RunScriptCommand("", false), kScriptInvalidCommand);
    EXPECT_EQ(fresh.RunScriptCommand(nullptr, false), kScriptInvalidCommand);
    EXPECT_TRUE(Shown().empty());
    fresh.CloseScriptEngine();
    EXPECT_EQ(fresh.RunScriptCommand("x = 1", false), kScriptingNotInitialised);
}

TEST_F(EngineTest, AFailingModuleLeavesTheEngineUnbound) {
    luaScriptEngine other;
    ASSERT_TRUE(other.OpenScriptEngine());
    failTestModule = true;
    EXPECT_FALSE(other.BindScriptInterface(&scriptInterface));
    EXPECT_EQ(other.RunScriptCommand("MessageBox('x')", false), kScriptingNotInitialised);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(EngineTest, ModulesBindInTheirFixedOrderWithOthersLast) {
    const std::u16string order = ScriptModuleOrder();
    EXPECT_EQ(order.rfind(u"luaCorvaneCadDoc,luaUUID,luaSpan,luaRegistry,luaParameterList,luaDirRead,"
                          u"luaBevelCarveParameterData,luaEngineTestModule",
                          0),
              0u);
}

TEST_F(EngineTest, ObjectsReportTheirArchiveClass) {
    EXPECT_EQ(engine.RunScriptCommand("local l = utParameterList ~= nil and Object ~= nil and UUID ~= nil "
                                      "and POSITION ~= nil MessageBox(tostring(l))",
                                      false),
              kScriptSucceeded);
    EXPECT_EQ(Shown(), std::vector<std::string>{"true"});
}

TEST_F(EngineTest, UuidValuesPassBetweenBoundFunctions) {
    EXPECT_EQ(engine.RunScriptCommand("local u = MakeUuid() MessageBox(UuidText(u))", false), kScriptSucceeded);
    EXPECT_EQ(Shown(), std::vector<std::string>{"04030201-0605-0807-090a-0b0c0d0e0f10"});
    EXPECT_EQ(engine.RunScriptCommand("UuidText('04030201-0605-0807-090a-0b0c0d0e0f10')", false), kScriptFailed);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("UuidText(UUID)"), std::string::npos) << shown[0];
}

TEST_F(EngineTest, ARunawayScriptEndsWithAMessage) {
    engine.GetState()->SetInstructionLimit(100000);
    EXPECT_EQ(engine.RunScriptCommand("function main() while true do end end", true), kScriptFailed);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Script stopped"), std::string::npos) << shown[0];

    // Deep recursion under the error function still ends with a message.
    engine.GetState()->SetInstructionLimit(0);
    EXPECT_EQ(engine.RunScriptCommand("function main() local function f() return 1 + f() end return f() end", true),
              kScriptFailed);
    const auto deep = Shown();
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_NE(deep[0].find("stack overflow"), std::string::npos) << deep[0];
}

TEST_F(EngineTest, CancelOnTheStatusBarStopsARunawayScript) {
    // A limit far beyond the test's patience: only Cancel can end this in time.
    engine.GetState()->SetInstructionLimit(100'000'000'000ULL);
    shell.cancelAfterPumps = 2;
    EXPECT_EQ(engine.RunScriptCommand("function main() while true do pcall(function() while true do end end) end end",
                                      true),
              kScriptFailed);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Script stopped"), std::string::npos) << shown[0];
    const auto bars = shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].withCancel, 1);
    EXPECT_TRUE(bars[0].destroyed);
    EXPECT_EQ(GetAppWorkingCount(), 0);  // commands are enabled again
    // Quick runs (a post-processor's script lines) show no bar.
    EXPECT_EQ(engine.RunScriptCommand("x = 1", false), kScriptSucceeded);
    EXPECT_EQ(shell.ProgressBars().size(), 1u);
}

// A gadget that leaves a finaliser looping: closing its engine shows the same
// Cancel as a run, and Cancel ends the close.
TEST_F(EngineTest, CancelOnTheStatusBarEndsAFinaliserThatHoldsTheClose) {
    engine.GetState()->SetInstructionLimit(100'000'000'000ULL);
    engine.GetState()->SetCloseTimeLimit(std::chrono::hours(1));
    shell.cancelAfterPumps = 2;
    EXPECT_EQ(engine.RunScriptCommand("p = newproxy(true) getmetatable(p).__gc = function() while true do end end",
                                      false),
              kScriptSucceeded);
    engine.CloseScriptEngine();
    EXPECT_FALSE(engine.IsOpen());
    const auto bars = shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].withCancel, 1);
    EXPECT_TRUE(bars[0].destroyed);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_TRUE(Shown().empty());
}

// Whatever a gadget did during its run, the close it leaves ends when stopped
// (as the user's Cancel or the close's deadline stop it, through the hook every
// thread that runs then carries). Each script leaves a loop for the close, by a
// route that once ran it with no hook: a coroutine whose hook the run took away,
// the finaliser guard's raw metatable functions, metamethods, upvalues and
// locals, the registry, io's file metatable, an xpcall handler run where hooks
// are off, io's environment, a traceback whose walk held the close inside
// one C call. The loop calls reached() once, then stop() at each
// turn, so that the moment it is stopped is its own, and giveUp(), true only ten
// seconds after the close began: a close no hook reaches returns then, and the
// row fails (the loops after the first give up at once: the bound functions
// die with the close, and the files made before them are finalised after). `reaches`: whether the close still runs the script's loop (and
// stops it) rather than the route being shut during the run.
TEST_F(EngineTest, WhateverAGadgetDidItsCloseEndsWhenStopped) {
    static lbState* closing = nullptr;
    static std::chrono::steady_clock::time_point giveUpAt;
    static int reached = 0;
    static bool gaveUp = false;
    const std::string helpers =
        "function loop() if gaveUp then return end reached() while not giveUp() do stop() end gaveUp = true end "
        "function gives(f) local p = newproxy(true) getmetatable(p).__gc = f return p end "
        "function up(f, name) for i = 1, 20 do local n, v = debug.getupvalue(f, i) "
        "if n == name or n == nil then return v end end end ";
    const struct {
        const char* route;
        const char* script;
        bool reaches;
    } rows[] = {
        {"a coroutine whose hook the run removed",
         "co = coroutine.create(loop) debug.sethook(co) keep = gives(function() coroutine.resume(co) end)", true},
        {"a coroutine made while the run had no hook",
         "debug.sethook() co = coroutine.create(loop) keep = gives(function() coroutine.resume(co) end)", true},
        {"a wrapped coroutine that removed its own hook",
         "w = coroutine.wrap(function() debug.sethook(coroutine.running()) coroutine.yield() loop() end) w() "
         "keep = gives(function() w() end)",
         true},
        {"the guard's own __gc replaced through the raw getmetatable",
         "keep = gives(function() end) up(debug.getmetatable, 'realGet')(keep).__gc = loop", false},
        {"a raw __gc set through the raw setmetatable",
         "keep = newproxy() up(debug.setmetatable, 'realSet')(keep, {__gc = loop})", false},
        {"the guard's mayRun replaced",
         "keep = gives(function() end) local gc = up(debug.getmetatable, 'realGet')(keep).__gc "
         "for i = 1, 9 do if debug.getupvalue(gc, i) == 'mayRun' then debug.setupvalue(gc, i, loop) end end",
         false},
        {"the guard's resume replaced",
         "keep = gives(function() end) local gc = up(debug.getmetatable, 'realGet')(keep).__gc "
         "for i = 1, 9 do if debug.getupvalue(gc, i) == 'resume' then debug.setupvalue(gc, i, loop) end end",
         false},
        {"a guard function's shared upvalue set through debug.getinfo",
         "keep = gives(function() end) getmetatable(keep).__index = function() g = debug.getinfo(2, 'f').func end "
         "local _ = keep.x debug.setupvalue(g, 1, loop)",
         false},
        {"a guard's metatable read from its frame by a hook",
         "keep = gives(function() end) other = newproxy(keep) "
         "debug.sethook(function() for l = 2, 4 do for n = 1, 6 do local name, v = debug.getlocal(l, n) "
         "if name == 'current' and type(v) == 'table' then raw = v end end end end, 'c') "
         "debug.setmetatable(other, {}) debug.sethook() raw.__gc = loop",
         false},
        {"a raw metatable put in a guard's frame by a hook",
         "raw = {__gc = loop} keep = newproxy() debug.sethook(function() "
         "if debug.getinfo(2, 'f').func == debug.setmetatable then debug.setlocal(2, 2, raw) end end, 'l') "
         "debug.setmetatable(keep, {}) debug.sethook()",
         false},
        {"the file metatable from the registry", "keep = io.tmpfile() debug.getregistry()['FILE*'].__gc = loop", false},
        {"the file metatable as the files' __index", "keep = io.tmpfile() keep.__index.__gc = loop", false},
        {"an xpcall handler a finaliser's error runs where hooks are off",
         "a = gives(function() error('x') end) b = gives(function() xpcall(collectgarbage, loop) end)", false},
        {"io's close function replaced in its environment",
         "keep = io.tmpfile() debug.getfenv(keep).__close = function() end", false},
        {"a bound function called after a finaliser collected the bindings",
         "keep = gives(function() collectgarbage() loop() end)", false},
        {"io's environment replaced", "keep = io.tmpfile() debug.setfenv(keep, {__close = function() end})", false},
        {"a traceback at a level below 0 (a walk for each lost tail call)",
         "keep = gives(function() debug.traceback('x', -100000) loop() end)", true},
        {"a traceback at level 2^31 (below 0 as an int)",
         "keep = gives(function() debug.traceback(coroutine.running(), 'x', 2^31) loop() end)", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route);
        ASSERT_TRUE(engine.OpenScriptEngine());
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
        closing = engine.GetState();
        ASSERT_TRUE(lbProtect(engine.GetLuaState(), [](lua_State* L) {
            lbFunction(L, "stop", [] { closing->RequestStop(); });
            lbFunction(L, "reached", [] { ++reached; });
            lbFunction(L, "giveUp", [] { return gaveUp = std::chrono::steady_clock::now() > giveUpAt; });
        }));
        engine.RunScriptCommand((helpers + row.script).c_str(), false);
        Shown();
        reached = 0;
        gaveUp = false;
        giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        engine.CloseScriptEngine();
        EXPECT_FALSE(gaveUp) << "nothing stopped the close";
        EXPECT_EQ(reached, row.reaches ? 1 : 0);
    }
}

// Restricted engines (definitions, templates) take their memory cap and time
// limit from the profile; values that are no usable number count as the
// defaults, 256 MiB and 5 s. Gadgets keep the state's own limits.
TEST_F(EngineTest, RestrictedEnginesTakeTheirMemoryCapAndTimeLimitFromTheSettings) {
    using std::chrono::milliseconds;
    auto limits = [&] {
        luaScriptEngine restricted;
        EXPECT_TRUE(restricted.OpenScriptEngine(lbProfile::Restricted));
        return std::make_pair(restricted.GetState()->MemoryLimit() >> 20, restricted.GetState()->TimeLimit());
    };
    EXPECT_EQ(limits(), std::make_pair(std::size_t(256), milliseconds(5000)));
    ProfileWriteInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, 64);
    ProfileWriteDouble(kScriptSettingsSection, kDefinitionTimeLimitEntry, 0.25);
    EXPECT_EQ(limits(), std::make_pair(std::size_t(64), milliseconds(250)));
    for (const char* bad : {"0", "-5", "nan", "inf", "1e9", "x"}) {
        SCOPED_TRACE(bad);
        ProfileWriteString(kScriptSettingsSection, kDefinitionMemoryLimitEntry, bad);
        ProfileWriteString(kScriptSettingsSection, kDefinitionTimeLimitEntry, bad);
        EXPECT_EQ(limits(), std::make_pair(std::size_t(256), milliseconds(5000)));
    }
    EXPECT_EQ(engine.GetState()->MemoryLimit(), lbState::kDefaultMemoryLimit);
    EXPECT_EQ(engine.GetState()->TimeLimit(), milliseconds(0));

    // At the cap a library call on a huge string fails instead of working on,
    // and the message names the limit and its setting.
    ProfileWriteInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, 32);
    luaScriptEngine restricted;
    ASSERT_TRUE(restricted.OpenScriptEngine(lbProfile::Restricted));
    ASSERT_TRUE(restricted.BindScriptInterface(&scriptInterface));
    EXPECT_EQ(restricted.RunScriptCommand("local s = string.rep('x', 40 * 2^20)", false), kScriptFailed);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The post-processor definition's script reached its memory limit of 32 MB "
                        "(\"Scripting\"/DefinitionMemoryLimitMB).");
}

// What a library binds without putting it on the definitions' list is refused
// to them, each kind of member with its name, until someone decides otherwise;
// gadgets reach it all.
TEST_F(EngineTest, AMemberOffTheDefinitionsListIsRefusedInRestrictedEnginesOnly) {
    EXPECT_EQ(engine.RunScriptCommand("local b = LaterBound() b.Count = 4 b:Bump() "
                                      "assert(b.Count == 5 and UuidText(MakeUuid()) ~= '')",
                                      false),
              kScriptSucceeded);
    luaScriptEngine restricted;
    ASSERT_TRUE(restricted.OpenScriptEngine(lbProfile::Restricted));
    ASSERT_TRUE(restricted.BindScriptInterface(&scriptInterface));
    const struct {
        const char* script;
        const char* refused;
    } cases[] = {
        {"LaterBound()", "LaterBound"},   {"MakeUuid()", "MakeUuid"},
        {"UuidText(nil)", "UuidText"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        shell.ClearRecords();
        EXPECT_EQ(restricted.RunScriptCommand(c.script, false), kScriptFailed);
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(std::string(c.refused) + " is not available to post-processor definitions"),
                  std::string::npos)
            << shown[0];
    }
}

TEST_F(EngineTest, ClipboardScriptsRunOnlyWhenConfirmed) {
    const std::string text = "-- CORVANE LUA SCRIPT\nfunction main(d) MessageBox('ran ' .. d) return true end";
    EXPECT_TRUE(IsScriptOnClipboard(text));
    EXPECT_FALSE(IsScriptOnClipboard("-- CORVANE LUA SCRIP"));
    EXPECT_FALSE(IsScriptOnClipboard(" -- CORVANE LUA SCRIPT"));
    EXPECT_FALSE(RunClipboardScript(text));  // the recording shell answers No
    EXPECT_TRUE(Shown().empty());
    shell.confirmOutsideCode = true;
    EXPECT_TRUE(RunClipboardScript(text));
    EXPECT_EQ(Shown(), std::vector<std::string>{"ran CLIPBOARD_DATA"});
    const auto asked = shell.Confirmations();
    ASSERT_EQ(asked.size(), 2u);  // asked each time
    EXPECT_EQ(asked[1].what, text);
    EXPECT_EQ(asked[1].source, "the clipboard");
    // A pasted script without main ended with "Script: Compiled Script / Line:
    // Unknown attempt to call a nil value"; it now says what is missing.
    EXPECT_TRUE(RunClipboardScript("-- CORVANE LUA SCRIPT\nx = 1"));
    EXPECT_EQ(Shown(), std::vector<std::string>{lbNoMainMessage});
    EXPECT_FALSE(RunClipboardScript("print('no marker')"));
    EXPECT_EQ(shell.Confirmations().size(), 3u);
    // Headless: never runs.
    utAppShell headless;
    utScopedAppShell none(headless);
    EXPECT_FALSE(RunClipboardScript(text));
}

}  // namespace

}  // namespace unity_luaScriptEngineTest
