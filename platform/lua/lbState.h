#pragma once
// Lua 5.1 states for the program's scripts: creation with a library profile,
// limits, protected entry and error texts.
//
//     auto state = lbState::Open(lbProfile::Restricted);
//     std::string error;
//     if (!lbProtect(state->L(), [&](lua_State* L) { ... Lua API calls ... }, &error)) report(error);
//
// This folder is the only code that includes Lua's headers; everything else sees
// `lua_State` as an opaque type. Lua is Debian's C++ build: a Lua error is a C++
// throw, so destructors of C++ frames run when a script error unwinds through
// them. Lua's own protected calls catch every C++ exception and leave a useless
// error value, so C++ code running inside a state must let no C++ exception out:
// bound functions and lbProtect catch them and raise a Lua error with the text.
//
// Every entry from C++ into a state goes through lbProtect (or a function built on
// it): any allocation may run a script's __gc and so raise. An unprotected error
// reaches the panic function, which throws lbPanic instead of ending the process.
//
// Limits, per state: memory (1 GiB by default; past it allocations fail and the
// script gets "not enough memory"), executed instructions and, when set, the
// time a run may take (checked every kHookStep instructions and at every function
// call, so that a loop of long library calls is checked after each; past a
// limit, or after RequestStop, the script gets "Script stopped"). At calls the
// clock is read only when a process-wide ticker thread, started with the first
// state, has moved on (every 10 ms), which keeps calls cheap. A stop is final for the run: pcall, xpcall and
// coroutine.resume hand it on instead of catching it, and every later check
// raises it again until the run returns to C++. The pattern functions of the
// string library (find, match, gmatch, gsub) are our own matcher, which counts
// its work as instructions and gives up on a call that runs too long ("pattern
// too complex"), since Lua's matcher can backtrack for hours where no hook runs;
// a plain find runs in linear time, string.rep makes its result at once and
// table.sort counts its comparisons as instructions, for the same reason.
//
// In a restricted state the memory cap also counts the objects the bindings make
// for the script (contours, groups, their copies: lbBind.h, "Memory"), so
// that a script cannot hold more than the cap through them either; in a full
// state only Lua's own allocations count against it (the objects pace the
// collector in both). A run that reached the cap ends with
// the state's SetMemoryLimitText instead of "not enough memory" when one is set.
//
// Profiles:
//  - Full: every standard library (base, package, table, io, os, string, math,
//    debug); for gadgets the user picked and confirmed code from outside.
//  - Restricted: base without dofile, loadfile and newproxy; string, table, math;
//    an os of time, date, clock and difftime only. Nothing else is opened.
//    Lua 5.1 runs finalisers (__gc, userdata only) with hooks off, also when a
//    state closes, so a finaliser that loops could never be stopped: a
//    restricted script has no way to give one to any userdata (no newproxy, no
//    debug library, and the bindings' metatables are out of reach, lbBind.h).
//    In the full profile newproxy and debug.setmetatable can, and the finaliser
//    a script gives runs in a coroutine of its own where the hooks and so the
//    stop and the limits reach it (a run's, or the close's); the metatables of
//    io's file handles are out of reach as the bindings' are. Gadgets are code
//    the user confirmed, which may still block in io or os.execute, or undo the
//    hooks through the debug library during a run (while the state closes,
//    debug.sethook is refused and every coroutine resumed gets the close's
//    hook: the hook carries the close's deadline). The debug library shows no
//    upvalues of the program's own Lua functions and no locals of their frames
//    or of C functions', refuses the registry, and the environments of C
//    functions and of userdata with hidden metatables: through them a script
//    could give a userdata a __gc that runs with hooks off. An error a
//    finaliser raises ends only that finaliser, during a run as at the close.
//    Every level the debug library takes is checked before it walks the
//    stack (traceback is our own, linear in the stack's depth: a level below
//    0 or beyond the int range names no frame there).
// In both, no script code runs where the hooks do not: Lua calls an error
// handler where the error was raised, also inside the hook and while a
// collection calls a finaliser (a "C stack overflow" raised there, deep in
// metamethods), so a script's xpcall handler, or its error value's
// __tostring, is not called where no hook runs (the error passes on as it
// was raised). A finaliser Lua could not call still frees its object (at the
// latest when the state closes).
// In both, precompiled chunks are refused by every loader (load, loadstring,
// loadfile, dofile, require's Lua searcher, and lbLoadBuffer): Lua 5.1 does not
// verify bytecode, so a crafted chunk could corrupt memory. os.exit raises a
// script error instead of ending the program.
//
// Threads: a state belongs to the thread that opened it, and only that thread
// enters or destroys it. RequestStop may be called from any thread; lbForget from
// another thread is queued on the state and done by its owner at its next entry.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct lua_State;

enum class lbProfile { Full, Restricted };

// Thrown by the panic function (an error outside any protected call).
class lbPanic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lua's own text for an allocation that failed.
inline constexpr const char* kLbNoMemoryText = "not enough memory";

class lbState {
public:
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t(1) << 30;
    // Seconds of pure Lua (a bare loop runs about 3e8 instructions a second):
    // far more than a gadget spends outside the program's own functions, which
    // are not counted, yet a script stuck in a loop ends in a few seconds.
    static constexpr std::uint64_t kDefaultInstructionLimit = 1'000'000'000ULL;
    static constexpr int kHookStep = 1000;
    // Steps one call of a pattern function may take (one item tried at one
    // position is a step, a few nanoseconds), besides 64 a byte of its subject:
    // a quadratic pattern over ten thousand bytes fits, and a call that
    // backtracks without end gives up in well under a second.
    static constexpr std::uint64_t kDefaultPatternStepLimit = 100'000'000ULL;
    // How often a running script calls its poll (SetPoll).
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // How long the finalisers still due may run when a state closes.
    static constexpr std::chrono::milliseconds kDefaultCloseTimeLimit{1000};

    // A new state with the profile's libraries, or null when none can be made.
    static std::unique_ptr<lbState> Open(lbProfile profile, std::size_t memoryLimit = kDefaultMemoryLimit);
    // Closes the state (the destructor closes it too): every finaliser still due
    // runs, as part of a run of its own: a stop requested before or during it,
    // the instruction limit (counted afresh) and the close time limit end each
    // script finaliser with "Script stopped", and an error one raises ends only
    // that one; once one of them has ended the close, the script finalisers
    // still due are not started. All the state's memory is freed. Afterwards L() is null; only the
    // limits' setters and readers may be called.
    void Close() noexcept;
    ~lbState();
    lbState(const lbState&) = delete;
    lbState& operator=(const lbState&) = delete;

    lua_State* L() const { return L_; }
    lbProfile Profile() const;

    // Bytes the state holds now, and its cap (may be lowered below what it holds:
    // further growth then fails).
    std::size_t MemoryUsed() const;
    std::size_t MemoryLimit() const;
    void SetMemoryLimit(std::size_t bytes);
    // The error text of a run that reached the cap ("not enough memory" unless
    // set): what the user is told, so it should name the limit and its setting.
    void SetMemoryLimitText(std::string text);
    // 0: no limit. Counting restarts from 0.
    void SetInstructionLimit(std::uint64_t instructions);
    // How long one run (from ResetRun) may take; zero (the default): no limit.
    void SetTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds TimeLimit() const;
    // How long the close may run finalisers (kDefaultCloseTimeLimit); zero: the
    // close runs none of a script's.
    void SetCloseTimeLimit(std::chrono::milliseconds limit);
    // The pattern functions' step limit per call (kDefaultPatternStepLimit).
    void SetPatternStepLimit(std::uint64_t steps);
    // Ends the running script at its next hook check.
    void RequestStop();
    // Clears a stop request and restarts the instruction count and the time limit's
    // clock (before each run).
    void ResetRun();
    // True once the current run has been stopped (until ResetRun).
    bool Stopped() const;
    // Called on the running thread about every kPollInterval while a script runs
    // (from its instruction checks), e.g. to let the user's Cancel reach
    // RequestStop. Empty: none. The poll must not enter the state.
    void SetPoll(std::function<void()> poll);

    struct Data;
    Data& GetData() const { return *data_; }

private:
    lbState() = default;
    lua_State* L_ = nullptr;
    std::unique_ptr<Data> data_;
};

// The library profile of a state of ours (bindings that must behave more
// carefully in restricted states ask).
lbProfile lbProfileOf(lua_State* L);

// Runs `body` inside a protected call. False, with the error value's text in
// `error` when given, when it raised a Lua error or threw a C++ exception. The
// stack is as before the call either way.
bool lbProtect(lua_State* L, const std::function<void(lua_State*)>& body, std::string* error = nullptr);

// Runs `body`, turning a C++ exception into a Lua error raised after the handler
// has finished, with the calling script's position in front ("file:line: "); a
// Lua error raised inside `body` passes through untouched. Every lua_CFunction of
// ours runs its work through this.
int lbGuardedCall(lua_State* L, int (*body)(lua_State*, void*), void* context);
template <class F>
int lbGuarded(lua_State* L, F&& f) {
    return lbGuardedCall(
        L, [](lua_State* s, void* c) -> int { return (*static_cast<std::remove_reference_t<F>*>(c))(s); },
        static_cast<void*>(&f));
}

// The text of a run that failed for memory: the state's limit text when the cap
// was reached in this run, else Lua's "not enough memory".
std::string lbMemoryErrorText(lua_State* L);

// The text of the value at `index`: strings and numbers as they are, a value with
// a __tostring metamethod through it, anything else "(error object is a <type>
// value)". Call it inside a protected region.
std::string lbErrorText(lua_State* L, int index);

// Loads a chunk from memory (chunk name as Lua takes it: "@file", "=name" or the
// text itself), refusing precompiled chunks. Returns Lua's status (0 or an
// error code) with the function or the error value pushed.
int lbLoadBuffer(lua_State* L, std::string_view text, const char* chunkName);
enum : int { lbLoadOk = 0, lbLoadSyntaxError = 3, lbLoadMemoryError = 4 };

// The chunk identification Lua puts in front of syntax errors, built as Lua
// builds it (buffer of 80 characters).
std::string lbSyntaxChunkId(std::string_view chunkName);

// Splits a syntax error text "<chunk id>:<line>: <message>" of a chunk loaded with
// that name. False when the text does not have that form.
bool lbParseSyntaxError(std::string_view errorText, std::string_view chunkName, std::string& chunkId, int& line,
                        std::string& message);

// Script text (Lua strings) to the program's UTF-8: valid UTF-8 as it is, anything
// else read as Windows-1252.
std::string lbScriptTextToUtf8(std::string_view text);
