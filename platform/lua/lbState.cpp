#include "lbState.h"

#include "lbRun.h"
#include "lbStateData.h"
#include "tpEncoding.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <set>
#include <thread>

#include <time.h>

namespace {

// Lua's syntax errors name the chunk in a buffer of this size (its lexer's MAXSRC).
constexpr std::size_t kSyntaxIdSize = 80;

void* Allocate(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize) {
    auto* data = static_cast<lbState::Data*>(ud);
    if (newSize == 0) {
        std::free(ptr);
        data->used -= oldSize;
        return nullptr;
    }
    // Shrinking never fails (Lua relies on that); growth past the cap does.
    if (newSize > oldSize && (newSize - oldSize > data->limit || data->used + (newSize - oldSize) > data->limit)) {
        data->limitReached = true;
        return nullptr;
    }
    void* p = std::realloc(ptr, newSize);
    if (!p) return nullptr;
    data->used = data->used - oldSize + newSize;
    return p;
}

int Panic(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    throw lbPanic(std::string("unprotected error in a script: ") + (text ? text : "(no message)"));
}

// The clock of polls and time limits, read at every hook: the coarse monotonic
// clock costs a few nanoseconds where the precise one costs tens, and its few
// milliseconds of resolution are nothing against a poll interval or a limit.
// Both count from the same origin, so the time points compare with steady_clock's.
std::chrono::steady_clock::time_point HookNow() {
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0) return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

// A clock a hook can read at every function call for next to nothing: a thread
// of its own advances it every kTickInterval, and a call hook reads the clock
// proper only when it has moved (reading it at each call made calls a third
// slower). The thread sleeps between ticks and lives as long as the process.
constexpr std::chrono::milliseconds kTickInterval{10};
std::atomic<std::uint32_t> tick{0};

void StartTicker() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            for (;;) {
                std::this_thread::sleep_for(kTickInterval);
                tick.fetch_add(1, std::memory_order_relaxed);
            }
        }).detach();
    });
}

// Every kHookStep instructions, and at every function call: one call of a library
// function (upper or rep on a string of a hundred megabytes) can take longer than
// thousands of instructions of a plain loop, and a loop of them must still meet
// its poll, its time limit and a stop within about one call. A call made while
// a stopped run unwinds (an error handler) is left alone: the stop is on its way.
void Hook(lua_State* L, lua_Debug* ar) {
    if (ar->event == LUA_HOOKCOUNT) return lbCheckRun(L, lbState::kHookStep);
    lbState::Data& data = *lbState::Data::Of(L);
    if (data.probing) {
        data.probeReached = true;
        return;
    }
    if (data.stopped) return;
    const std::uint32_t now = tick.load(std::memory_order_relaxed);
    if (now == data.lastTick && !data.stop.load(std::memory_order_relaxed)) return;
    data.lastTick = now;
    lbCheckRun(L, 0);
}

// Whether the run must stop: stopped already, asked to, or past its instruction
// or time limit at `now`.
bool PastLimits(const lbState::Data& data, std::chrono::steady_clock::time_point now) {
    return data.stopped || data.stop.load(std::memory_order_relaxed) ||
           (data.instructionLimit != 0 && data.instructions > data.instructionLimit) ||
           (data.deadline != std::chrono::steady_clock::time_point::max() && now > data.deadline);
}

[[noreturn]] void RaiseStopped(lua_State* L, lbState::Data& data) {
    data.stopped = true;
    lua_pushstring(L, kLbStoppedText);
    lua_error(L);
    std::abort();  // lua_error does not return
}

// The probe of lbHooksReachHere. It ends the probe itself: a collection may
// run finalisers as its call returns, and their hooks must not count as its.
int ProbeCall(lua_State* L) {
    lbState::Data::Of(L)->probing = false;
    return 0;
}

void RunPoll(lbState::Data& data, std::chrono::steady_clock::time_point now) {
    if (now < data.nextPoll) return;
    data.nextPoll = now + lbState::kPollInterval;
    try {
        data.poll();
    } catch (const std::exception&) {
        // A poll that cannot do its work (no progress bar, say) cannot let the
        // user stop the script either: stop it now rather than run on unseen.
        data.stop.store(true);
    }
}

// debug.sethook, refused while the state closes: the hook is what carries the
// close's deadline, its instruction limit and a stop to the finalisers that run
// then, so a finaliser that took it away could hold the close for good.
// Upvalue 1: the library's own function.
int SetHookUnlessClosing(lua_State* L) {
    if (lbState::Data::Of(L)->closing) return luaL_error(L, "debug.sethook is not available while the state closes");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Whether a script's finaliser may start (the guard's __gc asks first): not
// once the close has been stopped or passed its deadline or instruction limit,
// where each one still due would only be started to be stopped at once.
int FinaliserMayRun(lua_State* L) {
    lbState::Data& data = *lbState::Data::Of(L);
    lua_pushboolean(L, !(data.closing && PastLimits(data, HookNow())));
    return 1;
}

// The functions that catch errors (pcall, xpcall, coroutine.resume), each
// wrapped so that a stopped run is raised again as soon as they return.
// Upvalue 1: the library's own function.
int StopAwareCall(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    lbRaiseIfStopped(L);
    return lua_gettop(L);
}

// Each coroutine has a hook of its own, which a run may have taken away
// (debug.sethook(co)) or never given (one made while the run had none). While
// the state closes every coroutine gets the close's hook as it is resumed, so
// that the deadline, the instruction limit and a stop reach whatever it runs.
// coroutine.wrap's functions resume through this too (kGuardedFinalisers).
int StopAwareResume(lua_State* L) {
    if (lbState::Data::Of(L)->closing) {
        if (lua_State* co = lua_tothread(L, 1)) lua_sethook(co, Hook, LUA_MASKCOUNT | LUA_MASKCALL, lbState::kHookStep);
    }
    return StopAwareCall(L);
}

// --- What the debug library may not reach ----------------------------------------
//
// The finaliser guard (kGuardedFinalisers) keeps the raw metatable functions,
// the guard's own metamethods and what its __gc asks (mayRun, resume) in
// upvalues, and its metatables in locals: with any of them a script could give
// a userdata a __gc that runs with hooks off, where no deadline, limit or stop
// reaches, and hold the close for good. So the program's own Lua functions show
// no upvalues and their frames no locals, as Lua shows none for C functions
// (whose frames' temporaries are left alone for the same reason). A script that
// names a chunk of its own after one of these only hides that chunk from itself.
const char* const kOwnChunkNames[] = {"=finalisers", "=searcher"};

bool IsOwnChunk(const char* source) {
    for (const char* name : kOwnChunkNames) {
        if (std::strcmp(source, name) == 0) return true;
    }
    return false;
}

// Whether the value at the top of L1 is a function of ours; pops it. It may
// be no Lua function at all: a tail call's lost frame has none (nil), which
// lua_getinfo must not be given.
bool PopIsOwnFunction(lua_State* L1) {
    if (!lua_isfunction(L1, -1) || lua_iscfunction(L1, -1)) {
        lua_pop(L1, 1);
        return false;
    }
    lua_Debug ar;
    return lua_getinfo(L1, ">S", &ar) && IsOwnChunk(ar.source);
}

// debug.getupvalue and debug.setupvalue: nothing for the program's functions.
// Upvalue 1: the library's own function.
int UpvalueUnlessOwn(lua_State* L) {
    if (lua_type(L, 1) == LUA_TFUNCTION && !lua_iscfunction(L, 1)) {
        lua_pushvalue(L, 1);
        if (PopIsOwnFunction(L)) return 0;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// --- Levels of the debug library ---------------------------------------------
//
// A level is a script's number, checked before any walk of the stack: Lua's
// own functions make it an int unchecked (2^31 became -2^31, and a number
// beyond the int range is undefined), and Lua's traceback walks the stack
// again for each row and copies its text at each, growing with the square of
// the level inside one C call, where no hook reaches (a level below 0 names
// ever more lost tail calls: -100000 took half a minute, -2^31 never ended).

// The number at `index` as Lua makes it an int (truncated), when it is one.
bool IntAt(lua_State* L, int index, int& value) {
    const lua_Number n = lua_tonumber(L, index);
    if (!(n > -2147483649.0 && n < 2147483648.0)) return false;
    value = static_cast<int>(n);
    return true;
}

// debug.getinfo: a level beyond the int range names no frame (nil, as for a
// level beyond the stack). Upvalue 1: the library's own function.
int InfoAtCheckedLevel(lua_State* L) {
    const int arg = lua_isthread(L, 1) ? 1 : 0;
    if (lua_isnumber(L, arg + 1)) {
        int level = 0;
        if (!IntAt(L, arg + 1, level)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushinteger(L, level);
        lua_replace(L, arg + 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Lua's traceback: the first rows, then "..." and the last ones.
constexpr int kTracebackFirstRows = 12;
constexpr int kTracebackLastRows = 10;

// How many levels the thread's stack has (lua_getstack finds 0 to depth - 1,
// lost tail calls counted): by doubling, then halving, each probe one walk.
int StackDepth(lua_State* L1) {
    lua_Debug ar;
    if (!lua_getstack(L1, 0, &ar)) return 0;
    int present = 0, absent = 1;
    while (lua_getstack(L1, absent, &ar)) {
        present = absent;
        if (absent == INT_MAX) return INT_MAX;
        absent = absent > INT_MAX / 2 ? INT_MAX : absent * 2;
    }
    while (absent - present > 1) {
        const int middle = present + (absent - present) / 2;
        (lua_getstack(L1, middle, &ar) ? present : absent) = middle;
    }
    return absent;
}

void AddTracebackRow(lua_State* L1, int level, luaL_Buffer& b) {
    lua_Debug ar;
    if (!lua_getstack(L1, level, &ar) || !lua_getinfo(L1, "Snl", &ar)) return;
    luaL_addstring(&b, "\n\t");
    luaL_addstring(&b, ar.short_src);
    luaL_addchar(&b, ':');
    if (ar.currentline > 0) {
        luaL_addstring(&b, std::to_string(ar.currentline).c_str());
        luaL_addchar(&b, ':');
    }
    if (*ar.namewhat != '\0') {
        luaL_addstring(&b, " in function '");
        luaL_addstring(&b, ar.name);
        luaL_addchar(&b, '\'');
    } else if (*ar.what == 'm') {
        luaL_addstring(&b, " in main chunk");
    } else if (*ar.what == 'C' || *ar.what == 't') {
        luaL_addstring(&b, " ?");
    } else {
        luaL_addstring(&b, " in function <");
        luaL_addstring(&b, ar.short_src);
        luaL_addchar(&b, ':');
        luaL_addstring(&b, std::to_string(ar.linedefined).c_str());
        luaL_addchar(&b, '>');
    }
}

// debug.traceback, written as Lua's own writes it, its rows found with a few
// walks of the stack and its text built once. A level below 0 or beyond the
// int range names no frame: the traceback has no rows.
int CheckedTraceback(lua_State* L) {
    const int arg = lua_isthread(L, 1) ? 1 : 0;
    lua_State* L1 = arg ? lua_tothread(L, 1) : L;
    int level = L == L1 ? 1 : 0;  // level 0 is this function itself
    bool frames = true;
    if (lua_isnumber(L, arg + 2)) {
        frames = IntAt(L, arg + 2, level) && level >= 0;
        lua_pop(L, 1);
    }
    if (lua_gettop(L) == arg) lua_pushliteral(L, "");
    else if (!lua_isstring(L, arg + 1)) return 1;  // a message that is no text comes back as it is
    else lua_pushliteral(L, "\n");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addstring(&b, "stack traceback:");
    const int depth = frames ? StackDepth(L1) : 0;
    bool firstPart = true;
    while (frames && level < depth) {
        if (firstPart && level >= kTracebackFirstRows) {
            firstPart = false;
            // More levels left than the last rows and one: a gap, then those.
            if (depth - level > kTracebackLastRows + 1) {
                luaL_addstring(&b, "\n\t...");
                level = depth - kTracebackLastRows;
            }
            continue;
        }
        AddTracebackRow(L1, level++, b);
    }
    luaL_pushresult(&b);
    lua_concat(L, lua_gettop(L) - arg);
    return 1;
}

// debug.getlocal and debug.setlocal: nil (no such local) in a frame of a C
// function or of the program's own. A level beyond the int range is out of
// range, and a local's index beyond it names none. Upvalue 1: the library's
// own function.
int LocalUnlessOwn(lua_State* L) {
    const int arg = lua_isthread(L, 1) ? 1 : 0;
    lua_State* L1 = arg ? lua_tothread(L, 1) : L;
    luaL_checknumber(L, arg + 1);
    int level = 0, local = 0;
    if (!IntAt(L, arg + 1, level)) return luaL_argerror(L, arg + 1, "level out of range");
    if (lua_isnumber(L, arg + 2) && !IntAt(L, arg + 2, local)) {
        lua_pushnil(L);
        return 1;
    }
    // Level 0 is this function, as the library's own is level 0 to itself.
    lua_Debug ar;
    if (lua_getstack(L1, level, &ar) && lua_getinfo(L1, "f", &ar)) {
        bool hidden = lua_iscfunction(L1, -1);
        if (hidden) lua_pop(L1, 1); else hidden = PopIsOwnFunction(L1);
        if (hidden) {
            lua_pushnil(L);
            return 1;
        }
    }
    // The library's function runs one level further down than this one (a
    // level below 0 names no frame to either).
    if (L1 == L && level >= 0 && level < INT_MAX) {
        lua_pushinteger(L, level + 1);
        lua_replace(L, arg + 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The registry holds the metatables of io's files, of the bindings' values and
// of their functions' overload sets: a script that replaced a __gc there would
// hold the close as above.
int RefusedRegistry(lua_State* L) { return luaL_error(L, "debug.getregistry is not available to scripts"); }

// debug.getfenv and debug.setfenv: C functions and the userdata whose metatable
// is hidden are the program's. io keeps the C function that closes a file in
// such an environment (a script's in its place crashed the close), and the
// bindings what keeps a borrowed object's owner alive. Upvalue 1: the library's
// own function.
int EnvironmentUnlessOwn(lua_State* L) {
    bool own = lua_iscfunction(L, 1);
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        lua_pushliteral(L, "__metatable");
        lua_rawget(L, -2);
        own = !lua_isnil(L, -1) && !lua_istable(L, -1);
        lua_pop(L, 2);
    }
    if (own) return luaL_error(L, "the environment of this value is not the script's");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Lua calls the error handler where the error was raised: a stop raised by
// the instruction hook runs it inside the hook, and an error raised as a
// collection calls a finaliser (a "C stack overflow" a few hundred metamethod
// calls deep) runs it with hooks off too. A handler that looped there would
// never be stopped. So a script's handler is not called for a stopped run, nor
// where the hooks do not run: the error passes on as it was raised. Each
// error the handler raises itself calls it again (Lua's "error in error
// handling" ends that), each call judged afresh. Upvalue 1: the handler.
int HandlerUnlessStopped(lua_State* L) {
    lua_settop(L, 1);
    if (lbState::Data::Of(L)->stopped || !lbHooksReachHere(L)) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// xpcall with the script's handler behind HandlerUnlessStopped. Upvalue 1: the
// library's xpcall.
int StopAwareXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, HandlerUnlessStopped, 1);
    return StopAwareCall(L);
}

void WrapStopAware(lua_State* L, const char* table, const char* name, lua_CFunction wrapper) {
    lua_getglobal(L, table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

void WrapCatchers(lua_State* L) {
    WrapStopAware(L, "_G", "pcall", StopAwareCall);
    WrapStopAware(L, "_G", "xpcall", StopAwareXpcall);
    WrapStopAware(L, LUA_COLIBNAME, "resume", StopAwareResume);
}

// --- Loaders that refuse precompiled chunks -------------------------------------

bool IsBinary(std::string_view text) { return !text.empty() && text[0] == LUA_SIGNATURE[0]; }

int LoadFileChunk(lua_State* L, const char* path) {
    std::string text;
    if (!lbReadScriptFile(path, text, lbState::Data::Of(L)->limit)) {
        lua_pushfstring(L, "cannot open %s", path);
        return LUA_ERRFILE;
    }
    const std::string chunk = std::string("@") + path;
    return lbLoadBuffer(L, text, chunk.c_str());
}

int SafeLoadString(lua_State* L) {
    std::size_t size = 0;
    const char* s = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, s);
    if (lbLoadBuffer(L, std::string_view(s, size), name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int SafeLoad(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    luaL_Buffer b;
    lua_settop(L, 2);
    luaL_buffinit(L, &b);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    std::size_t size = 0;
    const char* s = lua_tolstring(L, -1, &size);
    if (lbLoadBuffer(L, std::string_view(s, size), name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int SafeLoadFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    if (LoadFileChunk(L, path) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int SafeDoFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (LoadFileChunk(L, path) != 0) lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

int RefusedExit(lua_State* L) {
    luaL_error(L, "os.exit is not available to scripts");
    return 0;
}

// require's searcher for Lua files, as Lua's own but through the safe loader.
const char* const kLuaSearcher = R"(
local loadfile, package, gsub, gmatch, open = loadfile, package, string.gsub, string.gmatch, io.open
package.loaders[2] = function(name)
  local path = package.path
  if type(path) ~= "string" then error("'package.path' must be a string") end
  local file = gsub(name, "%.", "/")
  local tried = {}
  for template in gmatch(path, "[^;]+") do
    local candidate = gsub(template, "%?", file)
    local f = open(candidate, "r")
    if f then
      f:close()
      local chunk, message = loadfile(candidate)
      if not chunk then
        error("error loading module '" .. name .. "' from file '" .. candidate .. "':\n\t" .. message, 2)
      end
      return chunk
    end
    tried[#tried + 1] = "\n\tno file '" .. candidate .. "'"
  end
  return table.concat(tried)
end
)";

// Lua 5.1 runs a finaliser with hooks off, during a run and when the state
// closes, where no stop and no limit would reach one that loops. So in the full
// profile a userdata never gets a script's table as its metatable: newproxy(true)
// and debug.setmetatable give it a guard that answers every event from the
// script's table (getmetatable answers that table), and whose __gc runs the
// script's __gc in a coroutine of its own, where the hooks run. The io library's
// file handles, like the bindings' objects, hide their metatables. A
// finaliser is not started once the close has ended (mayRun). The debug
// library does not reach what is kept here, nor the registry (see "What the
// debug library may not reach"); hooks it still sets during a run: gadgets
// are code the user confirmed.
const char* const kGuardedFinalisers = R"lua(
local newproxy, getmetatable, rawget, rawequal, type, error, pairs, setmetatable, tostring =
  newproxy, getmetatable, rawget, rawequal, type, error, pairs, setmetatable, tostring
local mayRun = ...
local create, resume = coroutine.create, coroutine.resume
local realGet, realSet = debug.getmetatable, debug.setmetatable
local guards = setmetatable({}, {__mode = "k"})
local proxies = setmetatable({}, {__mode = "k"})
local guardOf = setmetatable({}, {__mode = "kv"})

local function handler(v, event)
  local mt = realGet(v)
  if mt == nil then return nil end
  if guards[mt] then mt = rawget(mt, "__metatable") end
  return rawget(mt, event)
end

local guard = {}
local function binary(event, what)
  guard[event] = function(a, b)
    local h = handler(a, event)
    if h == nil then h = handler(b, event) end
    if h == nil then error("attempt to " .. what .. " a userdata value", 2) end
    return (h(a, b))
  end
end
for _, event in pairs{"__add", "__sub", "__mul", "__div", "__mod", "__pow", "__unm"} do
  binary(event, "perform arithmetic on")
end
binary("__concat", "concatenate")
binary("__len", "get length of")
guard.__eq = function(a, b)
  local ma, mb = rawget(realGet(a), "__metatable"), rawget(realGet(b), "__metatable")
  local h = rawget(ma, "__eq")
  if h == nil or not (rawequal(ma, mb) or rawequal(h, rawget(mb, "__eq"))) then return false end
  return h(a, b)
end
local function order(a, b, event)
  local h = handler(a, event)
  if h ~= nil and rawequal(h, handler(b, event)) then return true, h(a, b) end
  return false
end
guard.__lt = function(a, b)
  local found, result = order(a, b, "__lt")
  if not found then error("attempt to compare two userdata values", 2) end
  return result
end
guard.__le = function(a, b)
  local found, result = order(a, b, "__le")
  if found then return result end
  found, result = order(b, a, "__lt")
  if found then return not result end
  error("attempt to compare two userdata values", 2)
end
guard.__index = function(u, k)
  local h = handler(u, "__index")
  if h == nil then error("attempt to index a userdata value", 2) end
  if type(h) == "function" then return (h(u, k)) end
  return h[k]
end
guard.__newindex = function(u, k, v)
  local h = handler(u, "__newindex")
  if h == nil then error("attempt to index a userdata value", 2) end
  if type(h) == "function" then h(u, k, v) else h[k] = v end
end
guard.__call = function(u, ...)
  local h = handler(u, "__call")
  if type(h) ~= "function" then error("attempt to call a userdata value", 2) end
  return h(u, ...)
end
guard.__tostring = function(u)
  local h = handler(u, "__tostring")
  if h ~= nil then return h(u) end
  local mt = realGet(u)
  realSet(u, nil)
  local text = tostring(u)
  realSet(u, mt)
  return text
end
local function finalise(h, u) h(u) end
-- A finaliser's error ends only that finaliser: raised here, where hooks are
-- off, it would run the handler of a script's xpcall it interrupted (one that
-- collected garbage, say) with hooks off too. A stop still reaches the script
-- (resume raises it again), and handlers are not called for a stop.
guard.__gc = function(u)
  local h = handler(u, "__gc")
  if h == nil or not mayRun() then return end
  resume(create(finalise), h, u)
end

-- coroutine.wrap's functions resume through coroutine.resume, which gives a
-- coroutine the close's hook; the library's own resume in C directly.
local function passOn(ok, ...)
  if ok then return ... end
  error((...), 2)
end
coroutine.wrap = function(f)
  local co = create(f)
  return function(...) return passOn(resume(co, ...)) end
end

local function fill(mt, scripts)
  for event, f in pairs(guard) do mt[event] = f end
  mt.__metatable = scripts
  guards[mt] = true
  return mt
end

_G.newproxy = function(arg)
  if arg and arg ~= true and not (type(arg) == "userdata" and proxies[realGet(arg)]) then
    error("bad argument #1 to 'newproxy' (boolean or proxy expected)", 2)
  end
  local u = newproxy(arg)
  if arg == true then proxies[fill(realGet(u), {})] = true end
  return u
end
debug.getmetatable = function(...)
  local v = ...
  if type(v) == "userdata" then return getmetatable(v) end
  return realGet(...)
end
debug.setmetatable = function(v, t)
  if type(v) ~= "userdata" then return realSet(v, t) end
  local current = realGet(v)
  if current ~= nil and not guards[current] and rawget(current, "__metatable") ~= nil then
    error("the metatable of this userdata is not the script's to replace", 2)
  end
  if type(t) == "table" then
    local g = guardOf[t]
    if g == nil then g = fill({}, t) guardOf[t] = g end
    t = g
  end
  return realSet(v, t)
end
)lua";

void SetField(lua_State* L, int table, const char* name, lua_CFunction f) {
    if (table < 0) table = lua_gettop(L) + 1 + table;
    lua_pushcfunction(L, f);
    lua_setfield(L, table, name);
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void OpenFull(lua_State* L) {
    luaL_openlibs(L);
    lua_getglobal(L, "_G");
    SetField(L, -1, "load", SafeLoad);
    SetField(L, -1, "loadstring", SafeLoadString);
    SetField(L, -1, "loadfile", SafeLoadFile);
    SetField(L, -1, "dofile", SafeDoFile);
    lua_pop(L, 1);
    lua_getglobal(L, "os");
    SetField(L, -1, "exit", RefusedExit);
    lua_pop(L, 1);
    WrapCatchers(L);
    lbOpenPatternFunctions(L);
    lbOpenTableSort(L);
    const struct {
        const char* text;
        const char* name;
        lua_CFunction argument;
    } chunks[] = {{kLuaSearcher, "=searcher", nullptr}, {kGuardedFinalisers, "=finalisers", FinaliserMayRun}};
    for (const auto& chunk : chunks) {
        if (luaL_loadbuffer(L, chunk.text, std::strlen(chunk.text), chunk.name) != 0) lua_error(L);
        if (chunk.argument) lua_pushcfunction(L, chunk.argument);
        lua_call(L, chunk.argument ? 1 : 0, 0);
    }
    WrapStopAware(L, LUA_DBLIBNAME, "sethook", SetHookUnlessClosing);
    WrapStopAware(L, LUA_DBLIBNAME, "getupvalue", UpvalueUnlessOwn);
    WrapStopAware(L, LUA_DBLIBNAME, "setupvalue", UpvalueUnlessOwn);
    WrapStopAware(L, LUA_DBLIBNAME, "getinfo", InfoAtCheckedLevel);
    WrapStopAware(L, LUA_DBLIBNAME, "getlocal", LocalUnlessOwn);
    WrapStopAware(L, LUA_DBLIBNAME, "setlocal", LocalUnlessOwn);
    WrapStopAware(L, LUA_DBLIBNAME, "getfenv", EnvironmentUnlessOwn);
    WrapStopAware(L, LUA_DBLIBNAME, "setfenv", EnvironmentUnlessOwn);
    lua_getglobal(L, LUA_DBLIBNAME);
    SetField(L, -1, "getregistry", RefusedRegistry);
    SetField(L, -1, "traceback", CheckedTraceback);
    lua_pop(L, 1);
    // io's files find their methods through __index, which io makes the
    // metatable itself: io.stdout.__index would hand a script the table whose
    // __gc closes every file. Their methods get a table of their own.
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, -3)) {
        const bool method = lua_type(L, -2) == LUA_TSTRING && std::strncmp(lua_tostring(L, -2), "__", 2) != 0;
        if (method) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -4);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

void OpenRestricted(lua_State* L) {
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    lbOpenPatternFunctions(L);
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    lbOpenTableSort(L);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    lua_getglobal(L, "_G");
    SetField(L, -1, "load", SafeLoad);
    SetField(L, -1, "loadstring", SafeLoadString);
    for (const char* name : {"dofile", "loadfile", "newproxy"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
    // The os library's other functions run programs and touch files: take the
    // four harmless ones into a table of their own and drop the library.
    OpenLibrary(L, luaopen_os, LUA_OSLIBNAME);
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_newtable(L);
    for (const char* name : {"time", "date", "clock", "difftime"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_setfield(L, -2, LUA_OSLIBNAME);
    lua_pop(L, 1);
    WrapCatchers(L);
}

// What lbProtect itself allocates to enter a state (a C closure) is lent beyond
// the cap when the cap is reached: a run that failed for memory leaves its garbage
// until the next collection, and the protected call that collects it must be able
// to start.
constexpr std::size_t kEntryHeadroom = 4096;

struct ProtectContext {
    const std::function<void(lua_State*)>* body;
    std::size_t limitToRestore = 0;
    bool lent = false;
    bool entered = false;
};

int ProtectTrampoline(lua_State* L) {
    auto* context = static_cast<ProtectContext*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    context->entered = true;
    if (context->lent) lbState::Data::Of(L)->limit = context->limitToRestore;
    lbDrainForgotten(L);
    return lbGuarded(L, [context](lua_State* s) {
        (*context->body)(s);
        return 0;
    });
}

std::string ChunkIdOf(std::string_view chunkName, std::size_t bufferSize) {
    // Lua copies C strings: a zero byte ends the name.
    const std::string source(chunkName.substr(0, chunkName.find('\0')));
    std::string out;
    if (!source.empty() && source[0] == '=') {
        out = source.substr(1, bufferSize - 1);
    } else if (!source.empty() && source[0] == '@') {
        std::string name = source.substr(1);
        const std::size_t room = bufferSize - sizeof(" '...' ");
        if (name.size() > room) {
            out = "..." + name.substr(name.size() - room);
        } else {
            out = name;
        }
    } else {
        std::size_t len = source.find_first_of("\n\r");
        if (len == std::string::npos) len = source.size();
        const std::size_t room = bufferSize - sizeof(" [string \"...\"] ");
        if (len > room) len = room;
        out = "[string \"";
        if (len < source.size()) {
            out += source.substr(0, len) + "...";
        } else {
            out += source;
        }
        out += "\"]";
    }
    return out;
}

std::mutex liveMutex;
std::set<lbState::Data*> liveStates;

}  // namespace

lbState::Data* lbState::Data::Of(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<Data*>(ud);
}

void lbState::Data::QueueForget(const void* identity) noexcept {
    try {
        forgotten.insert(identity);
    } catch (const std::bad_alloc&) {
        forgetAll = true;
    }
    forgetPending.store(true, std::memory_order_release);
}

std::size_t lbState::Data::QueueForgetElsewhere(const void* identity, Data** own, std::size_t capacity) noexcept {
    const std::thread::id self = std::this_thread::get_id();
    std::size_t count = 0;
    // Queued under the live lock, so a state cannot be destroyed meanwhile.
    std::lock_guard lock(liveMutex);
    for (Data* data : liveStates) {
        std::lock_guard queueLock(data->forgetMutex);
        if (!data->identities.count(identity)) continue;
        if (data->owner == self && count < capacity) {
            own[count++] = data;
            continue;
        }
        data->QueueForget(identity);
    }
    return count;
}

void lbCheckRun(lua_State* L, std::uint64_t work) {
    lbState::Data& data = *lbState::Data::Of(L);
    data.instructions += work;
    const bool timed = data.deadline != std::chrono::steady_clock::time_point::max();
    const auto now = data.poll || timed ? HookNow() : std::chrono::steady_clock::time_point();
    if (data.poll) RunPoll(data, now);
    if (PastLimits(data, now)) RaiseStopped(L, data);
}

bool lbHooksReachHere(lua_State* L) {
    lbState::Data& data = *lbState::Data::Of(L);
    const lua_Hook hook = lua_gethook(L);
    const int mask = lua_gethookmask(L);
    const int count = lua_gethookcount(L);
    // Our hook stays as it is (setting it again would restart its count).
    const bool ours = hook == Hook && (mask & LUA_MASKCALL);
    lua_pushcfunction(L, ProbeCall);
    // Put back on the way out, also when the call raises (a C++ throw here).
    struct Restore {
        lua_State* L;
        lbState::Data& data;
        bool ours;
        lua_Hook hook;
        int mask, count;
        ~Restore() {
            data.probing = false;
            if (!ours) lua_sethook(L, hook, mask, count);
        }
    } restore{L, data, ours, hook, mask, count};
    if (!ours) lua_sethook(L, Hook, LUA_MASKCOUNT | LUA_MASKCALL, lbState::kHookStep);
    data.probeReached = false;
    data.probing = true;
    lua_call(L, 0, 0);
    return data.probeReached;
}

void lbRaiseIfStopped(lua_State* L) {
    lbState::Data& data = *lbState::Data::Of(L);
    if (data.stopped || data.stop.load(std::memory_order_relaxed)) RaiseStopped(L, data);
}

std::unique_ptr<lbState> lbState::Open(lbProfile profile, std::size_t memoryLimit) {
    std::unique_ptr<lbState> state(new lbState);
    state->data_ = std::make_unique<Data>();
    Data& data = *state->data_;
    data.limit = memoryLimit;
    data.profile = profile;
    data.countsObjects = profile == lbProfile::Restricted;
    data.instructionLimit = kDefaultInstructionLimit;
    data.owner = std::this_thread::get_id();
    lua_State* L = lua_newstate(Allocate, &data);
    if (!L) return nullptr;
    state->L_ = L;
    data.L = L;
    lua_atpanic(L, Panic);
    const bool opened = lbProtect(L, [profile](lua_State* s) {
        lua_gc(s, LUA_GCSTOP, 0);
        if (profile == lbProfile::Full) OpenFull(s); else OpenRestricted(s);
        lua_gc(s, LUA_GCRESTART, 0);
        lbState::Data::Of(s)->CreateTables(s);
    });
    if (!opened) return nullptr;
    StartTicker();
    lua_sethook(L, Hook, LUA_MASKCOUNT | LUA_MASKCALL, kHookStep);
    std::lock_guard lock(liveMutex);
    liveStates.insert(&data);
    return state;
}

void lbState::Close() noexcept {
    if (!L_) return;
    assert(data_->owner == std::this_thread::get_id() && "a Lua state destroyed by another thread");
    // The finalisers run inside lua_close, which catches whatever they raise
    // (a throw in this build) and goes on with the next, so nothing leaves here.
    // The state stays live meanwhile: the objects the finalisers free are
    // forgotten in it, so that a finaliser run after them (a script's, holding
    // their values or a list of them) finds them dead, not freed.
    Data& data = *data_;
    data.instructions = 0;
    data.deadline = HookNow() + data.closeTimeLimit;
    if (data.closeTimeLimit.count() <= 0) data.stop.store(true);
    data.closing = true;
    // A script may have taken the hook away during a run: the finalisers'
    // coroutines take theirs from the main thread.
    lua_sethook(L_, Hook, LUA_MASKCOUNT | LUA_MASKCALL, kHookStep);
    lua_close(L_);
    {
        std::lock_guard lock(liveMutex);
        liveStates.erase(data_.get());
    }
    L_ = nullptr;
    data.L = nullptr;
    // Out of the live states first: what these objects forget as they die
    // must not reach the closed state.
    lbFreeBindings(data);
}

lbState::~lbState() { Close(); }

lbProfile lbState::Profile() const { return data_->profile; }
lbProfile lbProfileOf(lua_State* L) { return lbState::Data::Of(L)->profile; }
std::size_t lbState::MemoryUsed() const { return data_->used; }
std::size_t lbState::MemoryLimit() const { return data_->limit; }
void lbState::SetMemoryLimit(std::size_t bytes) { data_->limit = bytes; }
void lbState::SetMemoryLimitText(std::string text) { data_->limitText = std::move(text); }
void lbState::SetInstructionLimit(std::uint64_t instructions) {
    data_->instructionLimit = instructions;
    data_->instructions = 0;
}
void lbState::RequestStop() { data_->stop.store(true); }
void lbState::ResetRun() {
    data_->stop.store(false);
    data_->stopped = false;
    data_->limitReached = false;
    data_->instructions = 0;
    const auto now = std::chrono::steady_clock::now();
    data_->nextPoll = now + kPollInterval;
    data_->deadline = data_->timeLimit.count() > 0 ? now + data_->timeLimit : std::chrono::steady_clock::time_point::max();
}
void lbState::SetTimeLimit(std::chrono::milliseconds limit) {
    data_->timeLimit = limit.count() > 0 ? limit : std::chrono::milliseconds(0);
}
std::chrono::milliseconds lbState::TimeLimit() const { return data_->timeLimit; }
bool lbState::Stopped() const { return data_->stopped; }
void lbState::SetCloseTimeLimit(std::chrono::milliseconds limit) {
    data_->closeTimeLimit = std::max(limit, std::chrono::milliseconds(0));
}
void lbState::SetPatternStepLimit(std::uint64_t steps) { data_->patternStepLimit = steps; }
void lbState::SetPoll(std::function<void()> poll) {
    data_->poll = std::move(poll);
    data_->nextPoll = std::chrono::steady_clock::now() + kPollInterval;
}

bool lbProtect(lua_State* L, const std::function<void(lua_State*)>& body, std::string* error) {
    assert(lbState::Data::Of(L)->owner == std::this_thread::get_id() && "a Lua state entered by another thread");
    ProtectContext context{&body};
    const int top = lua_gettop(L);
    int status = lua_cpcall(L, ProtectTrampoline, &context);
    if (status == LUA_ERRMEM && !context.entered) {
        lua_settop(L, top);
        lbState::Data& data = *lbState::Data::Of(L);
        context.limitToRestore = data.limit;
        context.lent = true;
        data.limit = std::max(data.limit, data.used + kEntryHeadroom);
        status = lua_cpcall(L, ProtectTrampoline, &context);
        if (!context.entered) data.limit = context.limitToRestore;
    }
    if (status == 0) {
        lua_settop(L, top);
        return true;
    }
    if (error) {
        // Turning the value into text may itself fail (a __tostring that raises or
        // no memory left): the text is then Lua's own name of the failure.
        const char* text = lua_tostring(L, -1);
        *error = status == LUA_ERRMEM ? lbMemoryErrorText(L) : text ? text : "(error object is not a string)";
        if (status != LUA_ERRMEM && !lua_isstring(L, -1)) {
            std::string described;
            lua_pushcfunction(L, [](lua_State* s) -> int {
                auto* out = static_cast<std::string*>(lua_touserdata(s, 1));
                *out = lbErrorText(s, 2);
                return 0;
            });
            lua_pushlightuserdata(L, &described);
            lua_pushvalue(L, -3);
            if (lua_pcall(L, 2, 0, 0) == 0) *error = described;
        }
    }
    lua_settop(L, top);
    return false;
}

int lbGuardedCall(lua_State* L, int (*body)(lua_State*, void*), void* context) {
    std::string message;
    std::string_view noMemory;  // copied by Lua, not here: memory has run out
    try {
        return body(L, context);
    } catch (const std::bad_alloc&) {
        // In a capped state memory that runs out is the script's cap, whichever
        // allocation found it: the script is told of its limit and setting.
        lbState::Data& data = *lbState::Data::Of(L);
        if (data.countsObjects) data.limitReached = true;
        noMemory = data.countsObjects ? std::string_view(data.limitText) : std::string_view(kLbNoMemoryText);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (const char* text) {
        message = text ? text : "error";
    } catch (const std::string& text) {
        message = text;
    }
    // Raised here, after the handler: a Lua error is a C++ throw in this build.
    // The calling script's position goes in front, as in Lua's own errors.
    luaL_where(L, 1);
    if (!noMemory.empty()) lua_pushlstring(L, noMemory.data(), noMemory.size());
    else lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    return lua_error(L);
}

std::string lbMemoryErrorText(lua_State* L) {
    const lbState::Data& data = *lbState::Data::Of(L);
    return data.limitReached ? data.limitText : kLbNoMemoryText;
}

std::string lbErrorText(lua_State* L, int index) {
    if (index < 0) index = lua_gettop(L) + 1 + index;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        std::size_t size = 0;
        lua_pushvalue(L, index);
        const char* s = lua_tolstring(L, -1, &size);
        std::string text(s, size);
        lua_pop(L, 1);
        return text;
    }
    // A script's __tostring runs only where the hooks reach it (an error
    // handler may run where they do not: lbHooksReachHere).
    if (luaL_getmetafield(L, index, "__tostring")) {
        if (lbHooksReachHere(L)) {
            lua_pushvalue(L, index);
            if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
                std::string text = lua_tostring(L, -1);
                lua_pop(L, 1);
                return text;
            }
        }
        lua_pop(L, 1);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

int lbLoadBuffer(lua_State* L, std::string_view text, const char* chunkName) {
    if (IsBinary(text)) {
        lua_pushfstring(L, "%s: precompiled chunks are not accepted", ChunkIdOf(chunkName, LUA_IDSIZE).c_str());
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName);
}

std::string lbSyntaxChunkId(std::string_view chunkName) { return ChunkIdOf(chunkName, kSyntaxIdSize); }

bool lbParseSyntaxError(std::string_view errorText, std::string_view chunkName, std::string& chunkId, int& line,
                        std::string& message) {
    // The chunk id may hold ':' (a drive letter, a script text): strip the id we
    // know Lua wrote rather than searching for the first colon.
    const std::string id = lbSyntaxChunkId(chunkName);
    if (errorText.size() < id.size() + 1 || errorText.substr(0, id.size()) != id || errorText[id.size()] != ':')
        return false;
    std::size_t pos = id.size() + 1;
    long value = 0;
    const std::size_t digitsStart = pos;
    while (pos < errorText.size() && errorText[pos] >= '0' && errorText[pos] <= '9' && pos - digitsStart < 9)
        value = value * 10 + (errorText[pos++] - '0');
    if (pos == digitsStart || errorText.substr(pos, 2) != ": ") return false;
    chunkId = id;
    line = static_cast<int>(value);
    message = std::string(errorText.substr(pos + 2));
    return true;
}

std::string lbScriptTextToUtf8(std::string_view text) {
    return tp::enc::IsValidUtf8(text) ? std::string(text) : tp::enc::AnsiToUtf8(text);
}
