// States: library profiles, the sandbox, limits, and pure Lua checked against
// Debian's lua5.1 and luac5.1.
#include "lbTestState.h"

#include "lbRun.h"
#include "lbRunawayLoops.h"
#include "tpTestSupport.h"
#include "tpTestRun.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <vector>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace unity_lbStateTest {

namespace {

std::string TempDir() {
    char pattern[] = "/tmp/lbStateTestXXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Standard output and exit status of a command without a shell.
std::pair<int, std::string> RunTool(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, {}};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool HaveTool(const char* tool) { return RunTool({tool, "-v"}).first == 0; }

std::unique_ptr<lbState> Open(lbProfile profile) {
    auto state = lbState::Open(profile);
    EXPECT_TRUE(state);
    return state;
}

// Runs the script (which returns a text) in a state of ours (restricted unless
// told) and in Debian's lua5.1, and expects the same text.
void ExpectWhatDebiansLuaReturns(const std::string& script, lbProfile profile = lbProfile::Restricted) {
    const std::string dir = TempDir();
    const std::string path = WriteFile(dir, "oracle.lua", "io.write((function() " + script + " end)())");
    const auto [status, expected] = RunTool({"lua5.1", path});
    ASSERT_EQ(status, 0) << expected;
    auto state = Open(profile);
    const lbtest::Outcome ours = lbtest::RunSnippet(state->L(), script);
    ASSERT_TRUE(ours.ok) << ours.text;
    // Error positions name the chunk: the oracle's is the file, ours "snippet".
    std::string oracle = expected;
    for (std::size_t at; (at = oracle.find(path)) != std::string::npos;) oracle.replace(at, path.size(), "snippet");
    EXPECT_EQ(ours.text, oracle);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST(StateTest, EachProfileExposesItsLibrariesOnly) {
    const std::string probe =
        "local names = {} for _, n in ipairs{'io', 'os', 'package', 'debug', 'string', 'table', 'math', "
        "'coroutine', 'require', 'dofile', 'loadfile', 'newproxy', 'load', 'loadstring'} do "
        "if _G[n] ~= nil then names[#names + 1] = n end end "
        "local osnames = {} for k in pairs(os) do osnames[#osnames + 1] = k end table.sort(osnames) "
        "return table.concat(names, ' '), table.concat(osnames, ' ')";
    EXPECT_LUA(Open(lbProfile::Full)->L(), probe,
               "io os package debug string table math coroutine require dofile loadfile newproxy load loadstring,"
               "clock date difftime execute exit getenv remove rename setlocale time tmpname");
    EXPECT_LUA(Open(lbProfile::Restricted)->L(), probe,
               "os string table math coroutine load loadstring,clock date difftime time");
}

TEST(StateTest, PrecompiledChunksAreRefusedByEveryLoader) {
    const std::string dir = TempDir();
    auto state = Open(lbProfile::Full);
    lua_State* L = state->L();
    const std::string path = dir + "/dumped.luac";
    EXPECT_LUA(L, "local f = io.open('" + path + "', 'wb') f:write(string.dump(function() return 1 end)) f:close() "
                  "return 1", "1");
    const std::string dumped = "string.dump(function() return 42 end)";
    EXPECT_LUA(L, "local f, e = loadstring(" + dumped + ") return f, e:find('precompiled') ~= nil", "nil,true");
    EXPECT_LUA(L, "local s = " + dumped + " local f, e = load(function() local r = s s = nil return r end) "
                  "return f, e:find('precompiled') ~= nil", "nil,true");
    EXPECT_LUA(L, "local f, e = loadfile('" + path + "') return f, e:find('precompiled') ~= nil", "nil,true");
    EXPECT_LUA_ERROR(L, "dofile('" + path + "')", "precompiled");
    EXPECT_LUA_ERROR(L, "package.path = '" + dir + "/?.luac' require('dumped')", "precompiled");
    EXPECT_TRUE(lbProtect(L, [](lua_State* s) { EXPECT_EQ(lbLoadBuffer(s, "\x1bLua", "=x"), lbLoadSyntaxError); }));
    // Plain source still loads everywhere.
    WriteFile(dir, "mod.lua", "#!/usr/bin/lua\nreturn 7\n");
    EXPECT_LUA(L, "package.path = '" + dir + "/?.lua' return require('mod'), dofile('" + dir + "/mod.lua')", "7,7");
    std::remove(path.c_str());
    std::remove((dir + "/mod.lua").c_str());
    rmdir(dir.c_str());
}

TEST(StateTest, OsExitRaisesAScriptErrorAndTheProcessLivesOn) {
    EXPECT_LUA_ERROR(Open(lbProfile::Full)->L(), "os.exit(3)", "os.exit is not available");
    EXPECT_LUA_ERROR(Open(lbProfile::Restricted)->L(), "os.exit(3)", "attempt to call field 'exit'");
}

TEST(StateTest, RunawayScriptsEndWithAMessage) {
    auto state = Open(lbProfile::Restricted);
    state->SetMemoryLimit(state->MemoryUsed() + (8u << 20));
    EXPECT_LUA_ERROR(state->L(), "return #string.rep('x', 2^30)", "not enough memory");
    EXPECT_LUA_ERROR(state->L(), "local t = {} for i = 1, 1e9 do t[i] = {} end", "not enough memory");
    // Lua 5.1 does not collect when an allocation fails: the garbage of the failed
    // run stays until the next cycle.
    EXPECT_TRUE(lbProtect(state->L(), [](lua_State* L) { lua_gc(L, LUA_GCCOLLECT, 0); }));
    EXPECT_LUA(state->L(), "return 1 + 1", "2");
    state->SetInstructionLimit(100000);
    EXPECT_LUA_ERROR(state->L(), "while true do end", "Script stopped");
    state->ResetRun();
    EXPECT_LUA(state->L(), "return 1 + 1", "2");  // the state stays usable
    state->RequestStop();
    EXPECT_LUA_ERROR(state->L(), "for i = 1, 1e7 do end", "Script stopped");
}

// Set by the script's first statement, `started()`: a stop asked from another
// thread before the run began would be cleared by the run's own reset.
std::atomic<bool> scriptStarted{false};

int MarkStarted(lua_State*) {
    scriptStarted = true;
    return 0;
}

// Loops whose every step is one long library call (a 64 MB string upper-cased,
// 32 MB of table concatenated) run only a few instructions a second: a stop or
// the time limit must still end them within about one call, not after the
// thousands of instructions between two counts. The stop is asked only once the
// script runs (300 ms in, so that it meets the long calls; how long does not
// decide the outcome).
TEST(StateTest, LoopsOfLongLibraryCallsEndSoonAfterAStopOrTheirTimeLimit) {
    using Clock = std::chrono::steady_clock;
    // Far more than the second the checks need, so a loaded machine stays green;
    // without the checks at calls the library loops took a minute and more.
    constexpr auto kBound = std::chrono::seconds(5 * tp::testing::kBuildSlowdown);
    const auto& loops = lbtest::kRunawayLoops;
    for (const char* code : loops) {
        SCOPED_TRACE(code);
        for (const bool byTimeLimit : {false, true}) {
            SCOPED_TRACE(byTimeLimit ? "time limit" : "RequestStop");
            auto state = Open(lbProfile::Restricted);
            state->SetInstructionLimit(0);
            ASSERT_TRUE(lbProtect(state->L(), [](lua_State* L) { lua_register(L, "started", MarkStarted); }));
            scriptStarted = false;
            if (byTimeLimit) state->SetTimeLimit(std::chrono::milliseconds(300));
            std::atomic<bool> running{true};
            Clock::time_point stopAsked = Clock::now() + std::chrono::milliseconds(300);
            std::thread stopper;
            if (!byTimeLimit) {
                stopper = std::thread([&] {
                    while (running && !scriptStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (!running) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    stopAsked = Clock::now();
                    state->RequestStop();
                });
            }
            const lbRunResult result = lbRunScript(*state, std::string("started() ") + code, "=loop", false, "");
            const Clock::time_point ended = Clock::now();
            running = false;
            if (stopper.joinable()) stopper.join();
            EXPECT_TRUE(scriptStarted);
            EXPECT_FALSE(result.success);
            ASSERT_EQ(result.messages.size(), 1u);
            EXPECT_NE(result.messages[0].find("Script stopped"), std::string::npos) << result.messages[0];
            EXPECT_LT(ended - stopAsked, kBound);
        }
    }
}

// A sort without an order function compares in C, where no hook runs: its
// comparisons count as instructions, so the limits and a stop reach it (one sort
// of a few million numbers took seconds, an input built against its pivot hours).
TEST(StateTest, ASortCountsItsComparisonsAsInstructions) {
    for (lbProfile profile : {lbProfile::Restricted, lbProfile::Full}) {
        auto state = Open(profile);
        EXPECT_LUA(state->L(), "t = {} for i = 1, 2^20 do t[i] = (i * 7919) % 1000003 end return #t", "1048576");
        state->ResetRun();
        state->SetInstructionLimit(1'000'000);
        EXPECT_LUA_ERROR(state->L(), "table.sort(t)", "Script stopped");
        state->ResetRun();
        state->SetInstructionLimit(0);
        EXPECT_LUA(state->L(), "table.sort(t) for i = 2, #t do if t[i - 1] > t[i] then return i end end return 0", "0");
    }
}

TEST(StateTest, AStopCannotBeCaughtAndStaysUntilTheRunEnds) {
    const char* const runaways[] = {
        "while true do pcall(function() while true do end end) end",
        "while true do pcall(pcall, function() while true do end end) end",
        // The handler runs inside the hook that raised the stop, where no hook runs.
        "while true do xpcall(function() while true do end end, function(e) while true do end end) end",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
        "while true do coroutine.wrap(function() pcall(function() while true do end end) end)() end",
    };
    for (lbProfile profile : {lbProfile::Restricted, lbProfile::Full}) {
        auto state = Open(profile);
        for (const char* code : runaways) {
            SCOPED_TRACE(code);
            state->ResetRun();
            state->SetInstructionLimit(1'000'000);
            EXPECT_LUA_ERROR(state->L(), code, "Script stopped");
            EXPECT_TRUE(state->Stopped());
            // Later catchers of the same run meet the stop again.
            EXPECT_LUA_ERROR(state->L(), "return pcall(error, 'x')", "Script stopped");
        }
        // A new run catches ordinary errors as before, and handlers still run.
        state->ResetRun();
        EXPECT_LUA(state->L(),
                   "return pcall(error, 'x', 0), xpcall(function() error('y', 0) end, function(e) return 'h' .. e end)",
                   "false,false,hy");
    }
}

TEST(StateTest, ABareLoopEndsAtTheDefaultInstructionLimit) {
    auto state = Open(lbProfile::Restricted);
    EXPECT_LUA_ERROR(state->L(), "while true do end", "Script stopped");
}

TEST(StateTest, PatternsThatBacktrackWithoutEndGiveUp) {
    auto state = Open(lbProfile::Restricted);
    lua_State* L = state->L();
    // Hours of backtracking in Lua's own matcher, which no hook interrupts.
    const std::string exponential = "string.rep('a', 16), string.rep('a*', 16) .. 'b'";
    const std::string calls[] = {"string.find(" + exponential + ")", "string.match(" + exponential + ")",
                                 "string.gsub(" + exponential + ", 'x')", "string.gmatch(" + exponential + ")()"};
    for (const std::string& call : calls) {
        SCOPED_TRACE(call);
        // A low limit keeps this quick under the sanitizers; the default ends
        // the same calls in under a second.
        state->SetInstructionLimit(0);
        state->SetPatternStepLimit(1'000'000);
        EXPECT_LUA_ERROR(L, "return " + call, "pattern too complex");
        // The matcher's work counts as the run's instructions, and a stop is final.
        state->SetPatternStepLimit(lbState::kDefaultPatternStepLimit);
        state->SetInstructionLimit(1'000'000);
        EXPECT_LUA_ERROR(L, "while true do pcall(function() return " + call + " end) end", "Script stopped");
        state->ResetRun();
    }
    state->SetInstructionLimit(0);
    // Nesting is bounded, so a long pattern cannot exhaust the C stack.
    EXPECT_LUA_ERROR(L, "return string.find(string.rep('a', 300), string.rep('a?', 300))", "pattern too complex");
    // Ordinary work on a long subject is well inside the budget.
    EXPECT_LUA(L, "local s = string.rep('key = value; ', 10000) local n = 0 "
                  "for k, v in s:gmatch('(%w+)%s*=%s*(%w+)') do n = n + 1 end "
                  "return n, select(2, s:gsub('%s+', ' ')), #s:match('^%s*(.-)%s*$')",
               "10000,30000,129999");
}

TEST(StateTest, PatternFunctionsAnswerAsDebiansLuaDoes) {
    if (!HaveTool("lua5.1")) TP_SKIP_MISSING() << "oracle missing: lua5.1 (install lua5.1)";
    const std::string script = R"(
local cases = {
  {'find', 'hello world', 'o w'}, {'find', 'hello', 'l+'}, {'find', 'hello', 'xyz'}, {'find', 'a.b', '.', 1, true},
  {'find', 'abc', 'b', -1}, {'find', 'abc', '', 10}, {'find', 'abc', 'c', -10}, {'find', 'a+b', '+', 1},
  {'find', '  key = value ', '^%s*(%w+)%s*=%s*(%w+)'}, {'find', 'abc', '()b()'}, {'find', 'xa\0b', 'a\0b'},
  {'find', 'aXb', 'X', 2.9}, {'find', 12345, 3}, {'find', 'abab', '^b'},
  {'match', '2024-01-31', '(%d+)-(%d+)-(%d+)'}, {'match', '  trim me  ', '^%s*(.-)%s*$'},
  {'match', 'THE (quick) fox', '%((%a+)%)'}, {'match', 'f(a(b)c)d', '%b()'}, {'match', 'f(a(b)c', '%b()'},
  {'match', 'THE quick brown', '%f[%a]%a+', 4}, {'match', 'hello', '(h)(e)(l)(l)(o)'},
  {'match', 'abcabc', '(abc)%1'}, {'match', 'x=1, y=22', '(%a)=(%d+)$'}, {'match', 'a$b', 'a$b'},
  {'match', 'a^b', 'a^b'}, {'match', 'x]y', '[]]'}, {'match', 'a-b', '[a-]+'}, {'match', '^x', '[%^x]+'},
  {'match', 'A1_b2 c', '[%w_]+'}, {'match', 'q\0ab', '%z(.)'}, {'match', 'tab\there', '%c'},
  {'match', 'x!y', '%p'}, {'match', 'FFg', '%x+'}, {'match', 'abc', '%A'}, {'match', 'ab', 'a?b?c?$'},
  {'match', 'aaa', 'a-$'}, {'match', 'aaab', '^(a*)(.-)b'}, {'match', '', '.*'}, {'match', 'abc', '^b'},
  {'match', 'hello', 'l*', 10}, {'match', 'a1 B2', '%u%d'}, {'match', 'x \v\f\r\n', '%s+'},
  {'match', '\200\255a', '[\128-\255]+'}, {'match', 'Q', '%Q'}, {'match', 'ab', '[^%s]+'},
  {'match', 'aXbXc', '(.-)X(.*)'}, {'match', 'abc', '(a)(()b)'}, {'match', '[x]', '%[(.)%]'},
  {'gsub', 'hello world', 'o', '0'}, {'gsub', 'hello world', '(o)', '[%1%0%%]'}, {'gsub', 'abc', '', '-'},
  {'gsub', 'abc', '%w', '%0%0', 2}, {'gsub', 'hello', 'l', {l = 'L'}},
  {'gsub', '$name is $age', '%$(%w+)', {name = 'Ann', age = 3}},
  {'gsub', 'abc', '.', function(c) if c == 'b' then return nil end return c:upper() end},
  {'gsub', 'abc', '^.', 'X'}, {'gsub', 'x y z', '%s', '', -1}, {'gsub', 'a,b,,c', '[^,]*', '<%0>'},
  {'gsub', 'abc', 'b', '%'}, {'gsub', 'abc', 'b', 7}, {'gsub', 'a b', '(%w)', '%1%1', 1.5},
  {'gsub', 'one two', '(%w+) (%w+)', function(a, b) return b .. ' ' .. a end}, {'gsub', 'ab', 'a*', '-'},
  {'find', 'a', '[a'}, {'find', 'a', '%'}, {'find', 'a', '(a'}, {'find', 'a', 'a)'}, {'find', 'a', '%1'},
  {'find', 'a', '%fa'}, {'find', 'a', '%b'}, {'find', 'a', '[%'}, {'gsub', 'a', 'a', true},
  {'gsub', 'abc', '(b)', '%2'}, {'gsub', 'abc', 'b', function() return {} end}, {'match', 'a', '(()'},
  {'find', nil, 'a'}, {'match', 'a', {}},
  {'gmatch', 'one two  three', '%a+'}, {'gmatch', 'ab', 'a*'}, {'gmatch', 'k1=v1;k2=v2', '(%w+)=(%w+)'},
  {'gmatch', '^a^a', '^a'}, {'gmatch', 'abc', ''}, {'gmatch', 'a(b)c', '()%b()()'},
}
local out = {}
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do t[#t + 1] = (tostring((select(i, ...))):gsub('%z', '<NUL>')) end
  return table.concat(t, '|')
end
for i, c in ipairs(cases) do
  local line
  if c[1] == 'gmatch' then
    line = show(pcall(function()
      local r = {}
      for a, b in string.gmatch(c[2], c[3]) do r[#r + 1] = tostring(a) .. '/' .. tostring(b) end
      return table.concat(r, ',')
    end))
  else
    line = show(pcall(string[c[1]], unpack(c, 2, table.maxn(c))))
  end
  out[#out + 1] = i .. ': ' .. line
end
return table.concat(out, '\n')
)";
    ExpectWhatDebiansLuaReturns(script);
}

TEST(StateTest, HostileValuesAndDeepRecursionEndTheRunNotTheProgram) {
    auto state = Open(lbProfile::Full);
    lua_State* L = state->L();
    EXPECT_LUA_ERROR(L, "local function f() return f() + 1 end return f()", "stack overflow");
    EXPECT_LUA_ERROR(L, "local t = setmetatable({}, {__index = function(t, k) return t[k] end}) return t.x",
                     "stack overflow");
    // An error value whose __tostring raises: the text names the value's type.
    const lbtest::Outcome o = lbtest::RunSnippet(
        L, "error(setmetatable({}, {__tostring = function() error('no text for you') end}))");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, "(error object is a table value)");
    EXPECT_EQ(lbtest::RunSnippet(L, "error(setmetatable({}, {__tostring = function() return 'told' end}))").text,
              "told");
    EXPECT_EQ(lbtest::RunSnippet(L, "error(nil)").text, "(error object is a nil value)");
    // A finaliser that raises during an allocation of the host's own.
    EXPECT_LUA(L, "local p = newproxy(true) getmetatable(p).__gc = function() error('in gc') end p = nil return 1",
               "1");
    std::string error;
    for (int i = 0; i < 50; ++i) lbProtect(L, [](lua_State* s) { lua_gc(s, LUA_GCCOLLECT, 0); }, &error);
    EXPECT_LUA(L, "return 'alive'", "alive");
}

// Finalisers of each way the full profile gives userdata one, and how many of
// them ran (each counts through `ran()`).
int finalisersRun = 0;

int CountFinaliser(lua_State*) {
    ++finalisersRun;
    return 0;
}

const char* const kLoopingFinalisers[] = {
    "p = newproxy(true) getmetatable(p).__gc = function() while true do end end",
    "p = newproxy(true) q = newproxy(p) getmetatable(p).__gc = function() while true do end end",
    "u = debug.setmetatable(newproxy(), {__gc = function() while true do end end}) and nil",
    "u = newproxy() debug.setmetatable(u, {__gc = function() while true do end end})",
    "p = newproxy(true) getmetatable(p).__gc = function() pcall(function() while true do end end) end",
};

// Lua runs finalisers with hooks off: one that loops held its state's close (and
// the program) for good. A stop asked before the close, the close's time limit
// of zero and the instruction limit each end it; one that raises ends only
// itself, and the state's memory is given back either way.
TEST(StateTest, AFinaliserThatLoopsCannotHoldTheClose) {
    enum class End { StopFirst, NoCloseTime, InstructionLimit };
    for (const char* code : kLoopingFinalisers) {
        for (const End how : {End::StopFirst, End::NoCloseTime, End::InstructionLimit}) {
            SCOPED_TRACE(std::string(code) + " / " + std::to_string(static_cast<int>(how)));
            auto state = Open(lbProfile::Full);
            EXPECT_LUA(state->L(), code, "");
            if (how == End::StopFirst) state->RequestStop();
            if (how == End::NoCloseTime) state->SetCloseTimeLimit(std::chrono::milliseconds(0));
            if (how == End::InstructionLimit) state->SetInstructionLimit(100'000);
            state->Close();
            EXPECT_EQ(state->L(), nullptr);
            EXPECT_EQ(state->MemoryUsed(), 0u);
        }
    }
    auto state = Open(lbProfile::Full);
    ASSERT_TRUE(lbProtect(state->L(), [](lua_State* L) { lua_register(L, "ran", CountFinaliser); }));
    EXPECT_LUA(state->L(),
               "local function give(f) local p = newproxy(true) getmetatable(p).__gc = f return p end "
               "a = give(function() error('in gc') end) b = give(function() ran() end) "
               "c = give(function() coroutine.yield() end) d = give(ran)",
               "");
    finalisersRun = 0;
    state->Close();
    EXPECT_EQ(finalisersRun, 2);
    EXPECT_EQ(state->MemoryUsed(), 0u);
}

// A finaliser that loops at close calls giveUp() at each turn: it answers true
// only ten seconds after the close began, long after any deadline of these
// tests, so that a close the deadline does not end still returns, and the test
// sees that it gave up.
std::chrono::steady_clock::time_point giveUpAt;
bool gaveUp = false;

int GiveUp(lua_State* L) {
    if (std::chrono::steady_clock::now() > giveUpAt) gaveUp = true;
    lua_pushboolean(L, gaveUp);
    return 1;
}

// Opens a full state with ran() and giveUp(), runs the code, then closes it
// with the close limit and the instruction limit (none unless given): only
// they (or what the code does) can end a finaliser.
void CloseAfter(const std::string& code, std::chrono::milliseconds closeLimit, bool stopped = true,
                std::uint64_t instructionLimit = 0) {
    auto state = Open(lbProfile::Full);
    EXPECT_TRUE(lbProtect(state->L(), [](lua_State* L) {
        lua_register(L, "ran", CountFinaliser);
        lua_register(L, "giveUp", GiveUp);
    }));
    EXPECT_LUA(state->L(), code, "");
    state->SetInstructionLimit(instructionLimit);
    state->SetCloseTimeLimit(closeLimit);
    finalisersRun = 0;
    gaveUp = false;
    giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    state->Close();
    EXPECT_EQ(state->L(), nullptr);
    EXPECT_EQ(state->MemoryUsed(), 0u);
    EXPECT_FALSE(gaveUp) << "the close was not ended by its deadline";
    EXPECT_EQ(state->Stopped(), stopped) << "whether the deadline stopped the close";
}

// The close's deadline ends a finaliser that loops (no instruction limit left
// to do it), also one that tries to take the hook carrying the deadline away:
// the debug library's sethook is refused while the state closes (a finaliser
// that calls it outright ends there), and a hook a run took away is put back
// for the close.
TEST(StateTest, TheCloseEndsAtItsDeadlineWhateverAFinaliserDoesToTheHooks) {
    const char* const loops = " while not giveUp() do end end";
    const struct {
        std::string code;
        bool reachesTheLoop;
    } finalisers[] = {
        {std::string("function f()") + loops, true},
        {std::string("function f() pcall(debug.sethook)") + loops, true},
        {std::string("function f() pcall(debug.sethook, function() end, '', 0)") + loops, true},
        {std::string("function f() pcall(debug.sethook, coroutine.running(), function() end, '', 0)") + loops, true},
        {std::string("debug.sethook() function f()") + loops, true},
        {std::string("function f() debug.sethook()") + loops, false},
        {std::string("local sethook = debug.sethook function f() sethook()") + loops, false},
    };
    for (const auto& f : finalisers) {
        SCOPED_TRACE(f.code);
        CloseAfter(f.code + " p = newproxy(true) getmetatable(p).__gc = f", std::chrono::milliseconds(200),
                   f.reachesTheLoop);
    }
}

// Lua calls an error handler where the error was raised: a "C stack
// overflow" raised as a collection calls a finaliser (a scan of metamethod
// depths finds the depth) ran the script's handler with hooks off, and
// debug.traceback at a level below 0 or of 2^31 walked the stack for minutes
// or for good inside one C call. Neither holds a run or the close any more:
// the handler is not called there, and the traceback answers at once. The
// instruction count ends each (the close's deadline is an hour away); a loop
// that giveUp() ended instead fails the row.
TEST(StateTest, AHandlerRunWithHooksOffOrATracebackWalkCannotHoldARunOrTheClose) {
    const std::string scan =
        "local T = setmetatable({}, {__index = function(t, k) if k > 0 then return t[k - 1] end "
        "local keep = {} for i = 1, 50 do local p = newproxy(true) getmetatable(p).__gc = function() end "
        "keep[i] = p end keep = nil collectgarbage() return 0 end}) "
        "local function handler(m) if tostring(m):find('stack overflow') then while not giveUp() do end end "
        "return m end "
        "for d = 100, 230 do xpcall(function() return T[d] end, handler) end";
    std::vector<std::string> bodies = {scan};
    for (const char* level : {"-1", "-100000", "-2^31", "2^31", "2^53", "-1e300", "0/0"}) {
        bodies.push_back(std::string("debug.traceback(coroutine.running(), 'x', ") + level + ") debug.traceback('x', " +
                         level + ") while not giveUp() do end");
    }
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        CloseAfter("p = newproxy(true) getmetatable(p).__gc = function() " + body + " end", std::chrono::hours(1),
                   true, 1'000'000);
        auto state = Open(lbProfile::Full);
        ASSERT_TRUE(lbProtect(state->L(), [](lua_State* L) { lua_register(L, "giveUp", GiveUp); }));
        gaveUp = false;
        giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        state->SetInstructionLimit(1'000'000);
        EXPECT_LUA_ERROR(state->L(), body, "Script stopped");
        EXPECT_FALSE(gaveUp) << "the run was not ended by its limit";
    }
}

// After the deadline the finalisers still due are not started: the first one
// due loops until the deadline, and none of the others runs.
TEST(StateTest, FinalisersStillDueAfterTheCloseDeadlineAreNotRun) {
    CloseAfter(
        "keep = {} for i = 1, 2000 do local p = newproxy(true) "
        "getmetatable(p).__gc = function() ran() while not giveUp() do end end keep[i] = p end",
        std::chrono::milliseconds(50));
    EXPECT_EQ(finalisersRun, 1);
}

// The same finalisers, collected while a script runs, end the run at its limit
// and the state runs on.
TEST(StateTest, AFinaliserThatLoopsEndsTheRunAtItsLimit) {
    auto state = Open(lbProfile::Full);
    for (const char* code : kLoopingFinalisers) {
        SCOPED_TRACE(code);
        state->ResetRun();
        state->SetInstructionLimit(100'000);
        EXPECT_LUA_ERROR(state->L(), std::string(code) + " p, q, u = nil collectgarbage() return 'collected'",
                         "Script stopped");
        state->ResetRun();
        EXPECT_LUA(state->L(), "return 1 + 1", "2");
    }
}

// What newproxy makes behaves as Lua's own: every event answered from the
// script's metatable, shared by newproxy(p), and its finaliser run at collection.
TEST(StateTest, ProxiesAnswerAsDebiansLuaDoes) {
    if (!HaveTool("lua5.1")) TP_SKIP_MISSING() << "oracle missing: lua5.1 (install lua5.1)";
    ExpectWhatDebiansLuaReturns(R"lua(
        local out = {}
        local function put(...) for i = 1, select('#', ...) do out[#out + 1] = tostring((select(i, ...))) end end
        local p = newproxy(true)
        local mt = getmetatable(p)
        local store = {}
        mt.__index = function(u, k) return k .. "!" end
        mt.__newindex = store
        mt.__call = function(u, a, b) return a + b, "called" end
        mt.__add = function(a, b) return "add" end
        mt.__concat = function(a, b) return "cat" end
        mt.__unm = function(a) return "neg" end
        mt.__len = function(a) return 42 end
        mt.__eq = function(a, b) return true end
        mt.__lt = function(a, b) return true end
        local q = newproxy(p)
        p.x = 5
        put(p.name, store.x, p(2, 3), p + 1, 1 + p, p .. "s", "s" .. p, -p, #p, p == q, p ~= q, p < q, p <= q,
            getmetatable(q) == mt, getmetatable(newproxy(false)), pcall(newproxy, "x"),
            tostring(newproxy()):match("^userdata: ") ~= nil, tostring(p):match("^userdata: ") ~= nil)
        mt.__tostring = function() return "told" end
        mt.__index = {field = "from table"}
        put(tostring(q), p.field, pcall(function() return p < newproxy(true) end))
        local other = newproxy(true)
        getmetatable(other).__eq = mt.__eq
        put(p == other, p == newproxy(true))
        local t = {}
        local u = newproxy()
        put(debug.setmetatable(u, t), getmetatable(u) == t, debug.getmetatable(u) == t)
        t.__index = function() return "set" end
        put(u.anything)
        local ran = 0
        do
            local r = newproxy(true)
            getmetatable(r).__gc = function(self) ran = ran + 1 end
            local s = debug.setmetatable(newproxy(), {__gc = function() ran = ran + 10 end})
        end
        collectgarbage() collectgarbage()
        put(ran)
        return table.concat(out, " "))lua",
                                lbProfile::Full);
}

// The debug library, where it hides the program's own functions, still answers
// for a script's as Lua does: its frames, a tail call's lost one among them (a
// frame with no function, and a level below 0), its coroutines' and its
// upvalues.
TEST(StateTest, TheDebugLibraryAnswersForAScriptsOwnFramesAsDebiansLuaDoes) {
    if (!HaveTool("lua5.1")) TP_SKIP_MISSING() << "oracle missing: lua5.1 (install lua5.1)";
    ExpectWhatDebiansLuaReturns(R"lua(
        local out = {}
        local function put(...)
            for i = 1, select('#', ...) do
                local v = (select(i, ...))
                out[#out + 1] = (type(v) == "table" or type(v) == "function") and type(v) or tostring(v)
            end
        end
        local function b() put(debug.getlocal(2, 1)) put(debug.setlocal(2, 1, 5)) put(debug.getlocal(3, 1)) end
        local function a(x) return b() end
        a(7)
        local co = coroutine.create(function(x) local function inner() coroutine.yield() end return inner() end)
        coroutine.resume(co, 3)
        put(debug.getlocal(co, 1, 1), debug.getlocal(co, 2, 1), debug.setlocal(co, 2, 1, 0))
        local up = 4
        local function f() return up end
        put(debug.getupvalue(f, 1), debug.setupvalue(f, 1, 6), f())
        local function g(p, q) local r = p + q put(debug.getlocal(1, 1), debug.getlocal(1, 3), debug.getlocal(1, 4)) end
        g(1, 2)
        put(pcall(debug.getlocal, 50, 1))
        put(debug.getlocal(-1, 1))
        put(debug.getlocal(coroutine.create(function() end), -1, 1))
        return table.concat(out, " "))lua",
                                lbProfile::Full);
}

// debug.traceback is our own (its walk checked and linear): it writes what
// Lua's writes for every level of a script's stacks, deep or shallow, with
// tail calls, in coroutines running and suspended, with or without a
// message. Each runs in a coroutine, whose frames are the script's alone.
TEST(StateTest, TracebacksReadAsDebiansLuaWritesThem) {
    if (!HaveTool("lua5.1")) TP_SKIP_MISSING() << "oracle missing: lua5.1 (install lua5.1)";
    ExpectWhatDebiansLuaReturns(R"lua(
        local out = {}
        local function deep(n, f) if n == 0 then return f() end return (deep(n - 1, f)) end
        local function tail(n, f) if n == 0 then return f() end return tail(n - 1, f) end
        local function inside(f) local co = coroutine.create(f) return select(2, coroutine.resume(co)) end
        for _, depth in ipairs{0, 9, 10, 11, 12, 20, 21, 22, 60, 3000} do
            for _, level in ipairs{0, 1, 2, 3, 11, 12, 13, 21, 22, 23, 40, 3005} do
                out[#out + 1] = inside(function() return deep(depth, function() return debug.traceback("m", level) end) end)
                out[#out + 1] = inside(function() return tail(depth, function() return debug.traceback(level) end) end)
            end
        end
        local co = coroutine.create(function() deep(30, coroutine.yield) end)
        coroutine.resume(co)
        out[#out + 1] = debug.traceback(co)
        out[#out + 1] = debug.traceback(co, "in co")
        out[#out + 1] = debug.traceback(co, "in co", 5)
        out[#out + 1] = debug.traceback(co, 7)
        out[#out + 1] = inside(function() return debug.traceback(nil) end)
        out[#out + 1] = type(inside(function() return debug.traceback({}) end))
        out[#out + 1] = inside(function() return debug.traceback(42, "2") end)
        out[#out + 1] = inside(function() return debug.traceback("m", 1.7) end)
        return table.concat(out, "\n--\n"))lua",
                                lbProfile::Full);
}

// A handler that raises is called again for its own error, as Lua calls it,
// each call judged afresh, until Lua gives up.
TEST(StateTest, AnErrorInsideAHandlerEndsAsInDebiansLua) {
    if (!HaveTool("lua5.1")) TP_SKIP_MISSING() << "oracle missing: lua5.1 (install lua5.1)";
    const std::string script =
        "local calls = 0 "
        "local a, b = xpcall(error, function(m) calls = calls + 1 error(m) end) "
        "local c, d = xpcall(error, function(m) local t = setmetatable({}, {__index = function(t, k) return t[k] end}) "
        "return t.x end) "
        "local e, f = xpcall(function() error('x', 0) end, function(m) return m .. '!' end) "
        "return tostring(a) .. ' ' .. b .. ' ' .. tostring(calls > 50) .. ' ' .. tostring(c) .. ' ' .. d .. "
        "' ' .. tostring(e) .. ' ' .. f";
    ExpectWhatDebiansLuaReturns(script);
    ExpectWhatDebiansLuaReturns(script, lbProfile::Full);
}

// A level outside the int range names no frame, and one below 0 none for a
// traceback: each answers at once.
TEST(StateTest, DebugLevelsOutsideTheStackNameNoFrame) {
    auto state = Open(lbProfile::Full);
    for (const char* level : {"2^31", "2^53", "-2^31 - 1", "1e300", "-1e300", "0/0", "1/0"}) {
        SCOPED_TRACE(level);
        const std::string l = level;
        EXPECT_LUA(state->L(), "return debug.traceback('x', " + l + "), debug.getinfo(" + l + ")",
                   "x\nstack traceback:,nil");
        EXPECT_LUA(state->L(), "return debug.traceback(coroutine.create(function() end), 'x', " + l + ")", "x\nstack traceback:");
        for (const char* f : {"getlocal", "setlocal"}) {
            EXPECT_LUA_ERROR(state->L(), std::string("debug.") + f + "(" + l + ", 1, 0)", "level out of range");
        }
        EXPECT_LUA(state->L(), "return debug.getlocal(1, " + l + "), debug.setlocal(1, " + l + ", 0)", "nil,nil");
    }
    for (const char* level : {"-1", "-100000", "-2^31"}) {
        EXPECT_LUA(state->L(), std::string("return debug.traceback('x', ") + level + ")", "x\nstack traceback:");
    }
    EXPECT_LUA_ERROR(state->L(), "debug.getlocal(2^31 - 1, 1)", "level out of range");
}

// File handles keep their metatable to themselves, as the bindings' objects do:
// through it a script could give every file a finaliser that loops.
TEST(StateTest, FileHandlesHideTheirMetatable) {
    auto state = Open(lbProfile::Full);
    EXPECT_LUA(state->L(), "return getmetatable(io.stdout), debug.getmetatable(io.stdout), io.type(io.stdout)",
               "false,false,file");
    EXPECT_LUA_ERROR(state->L(), "debug.setmetatable(io.stdout, {__gc = function() while true do end end})",
                     "not the script's to replace");
    EXPECT_LUA(state->L(), "local f = io.tmpfile() f:write('x') f:seek('set') local s = f:read('*a') f:close() return s",
               "x");
}

TEST(StateTest, ThePanicFunctionThrowsInsteadOfEndingTheProcess) {
    auto state = Open(lbProfile::Restricted);
    EXPECT_THROW(
        {
            lua_pushstring(state->L(), "unprotected");
            lua_error(state->L());
        },
        lbPanic);
}

TEST(StateTest, PureLuaPrintsWhatDebiansLuaPrints) {
    if (!HaveTool("lua5.1")) TP_SKIP_MISSING() << "oracle missing: lua5.1 (install lua5.1)";
    const std::string script = R"(
local out = {}
local function p(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring(select(i, ...)) end
  out[#out + 1] = table.concat(t, '\t') end
p(string.format('%5.2f|%-6s|%x|%q|%g|%d', 3.14159, 'ab', 255, 'a\nb"c', 1e20, -7))
p(1/3, 100000000000000, 2^53, -0.0, 7 % -3, math.floor(-2.5), tostring(1e308 * 10))
local mt = {__index = function(t, k) return k .. '!' end, __add = function(a, b) return 'sum' end,
  __concat = function(a, b) return 'cat' end, __eq = function() return true end}
local a, b = setmetatable({}, mt), setmetatable({}, mt)
p(a.x, a + 1, 1 + a, a .. 'z', 'z' .. a, a == b, rawequal(a, b))
p(type(select(2, pcall(error, {code = 3}))), pcall(error))
p(select(2, pcall(error, 'msg', 0)), select(2, pcall(error, 'msg')))
p(select(2, pcall(function() local x = nil; return x.y end)))
local co = coroutine.create(function(x) local y = coroutine.yield(x * 2) return y + 1 end)
p(coroutine.resume(co, 5)) p(coroutine.resume(co, 10)) p(coroutine.resume(co)) p(coroutine.status(co))
p(string.gsub('hello world', '(o)', '[%1]'), string.find('a.b', '.', 1, true), ('x'):rep(3, ','))
p(('ab'):rep(3), ('x'):rep(0), ('x'):rep(-2), (''):rep(5), ('abc'):rep(1), ('a\0b'):rep(2):len(), ('x'):rep(2.7))
p(string.find('abcabc', 'ca', 1, true), string.find('abcabc', 'bc', 3, true), string.find('abc', 'abcd', 1, true),
  string.find('abc', '', 10, true), string.find('abc', 'c', -1, true), string.find('aab', 'ab'), ('a\0b'):find('\0b'))
local t = {5, 2, 8, 1} table.sort(t, function(x, y) return x > y end) p(table.concat(t, ' '), #t, select('#', unpack(t)))
local r = {} for i = 1, 200 do r[i] = {k = (i * 37) % 11, i = i} end
table.sort(r, function(a, b) return a.k < b.k end)
local order = {} for i = 1, #r do order[i] = r[i].i end p(table.concat(order, ' '))
local s = {} for i = 1, 300 do s[i] = tostring((i * 7919) % 1009) end table.sort(s) p(table.concat(s, ' '))
p(pcall(table.sort, {3, 1, 2, 5, 4, 7, 6, 9, 8, 10, 12, 11}, function(a, b) return true end))
p(pcall(table.sort, {3, 'x', 1}), pcall(table.sort, {1, 2}, 3), pcall(table.sort))
local e = {} table.sort(e) local one = {7} table.sort(one) p(#e, one[1])
p(tonumber('0x1F'), tonumber('  12  '), tonumber('1e2'), tonumber('z', 36), tostring(nil), type(print))
return table.concat(out, '\n')
)";
    ExpectWhatDebiansLuaReturns(script);
}

TEST(StateTest, SyntaxErrorsSplitIntoFileLineAndMessageAsLuacReportsThem) {
    if (!HaveTool("luac5.1")) TP_SKIP_MISSING() << "oracle missing: luac5.1 (install lua5.1)";
    const std::string dir = TempDir();
    // A folder with ':' in its name must not confuse the split.
    const std::string sub = dir + "/a:b";
    mkdir(sub.c_str(), 0700);
    const std::string broken[] = {"x = = 1", "\n\nlocal t = {1, 2\nprint(t)", "f(\"unclosed", "return 1 +",
                                  "\n\n\n\n\nfor i = 1 do end", "x = 3 @ 4", std::string(70, 'y') + " z"};
    auto state = Open(lbProfile::Restricted);
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        const std::string path = WriteFile(sub, "broken.lua", text);
        // luac5.1 -p <file> prints "luac5.1: <chunk id>:<line>: <message>".
        auto [status, oracle] = RunTool({"luac5.1", "-p", path});
        ASSERT_NE(status, 0);
        ASSERT_EQ(oracle.rfind("luac5.1: ", 0), 0u) << oracle;
        oracle = oracle.substr(9);
        while (!oracle.empty() && oracle.back() == '\n') oracle.pop_back();

        std::string ours;
        lbProtect(state->L(), [&](lua_State* L) {
            EXPECT_EQ(lbLoadBuffer(L, text, ("@" + path).c_str()), lbLoadSyntaxError);
            ours = lua_tostring(L, -1);
        });
        EXPECT_EQ(ours, oracle);
        std::string chunkId, message;
        int line = 0;
        ASSERT_TRUE(lbParseSyntaxError(ours, "@" + path, chunkId, line, message));
        EXPECT_EQ(oracle, chunkId + ":" + std::to_string(line) + ": " + message);
        EXPECT_EQ(chunkId.find("broken.lua") != std::string::npos, true);
        std::remove(path.c_str());
    }
    rmdir(sub.c_str());
    rmdir(dir.c_str());
}

TEST(StateTest, ChunkIdsAreBuiltAsLuaBuildsThem) {
    struct Case {
        std::string name, id;
    } const cases[] = {
        {"=stdin", "stdin"},
        {"@/g/a.lua", "/g/a.lua"},
        // Room for 80 - sizeof(" '...' ") = 72 characters of a path, its end kept.
        {"@/" + std::string(100, 'd') + "/x.lua", "..." + std::string(66, 'd') + "/x.lua"},
        {"print(1)", "[string \"print(1)\"]"},
        {"a = 1\nb = 2", "[string \"a = 1...\"]"},
        // Room for 80 - sizeof(" [string \"...\"] ") = 63 characters of a text.
        {std::string(70, 'q'), "[string \"" + std::string(63, 'q') + "...\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lbSyntaxChunkId(c.name), c.id);
    }
}

}  // namespace

}  // namespace unity_lbStateTest
