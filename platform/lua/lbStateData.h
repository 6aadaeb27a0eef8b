#pragma once
// What a state made by lbState::Open keeps beside the Lua state (internal to this
// folder). It is the allocator's user data, so any code holding the lua_State
// finds it through lua_getallocf.
#include "lbState.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class lbWatcher;
struct lbClassInfo;
struct lbOverloadSet;

// Deletes an overload set (lbBind.cpp, where the type is complete).
struct lbOverloadSetDelete {
    void operator()(lbOverloadSet* set) const noexcept;
};

// An object the script owns through a bound value (lbBind.cpp): what its
// value's finaliser would delete and release.
struct lbOwnedObject {
    void* object = nullptr;             // held as `cls`
    const lbClassInfo* cls = nullptr;
    const void* identity = nullptr;     // its value's identity, or null
    std::size_t charged = 0;            // its value's charge
};

struct lbState::Data {
    lua_State* L = nullptr;
    lbProfile profile = lbProfile::Full;
    // Bytes held: Lua's own allocations, and in a state that counts them the
    // objects the bindings made for the script (lbBind.h, "Memory").
    std::size_t used = 0;
    std::size_t limit = 0;
    bool countsObjects = false;
    // Object bytes charged in a state that does not count them against its cap
    // (the full profile): they pace the collector only (lbBind.cpp).
    std::size_t uncappedObjects = 0;
    // Object bytes charged since the collector was last told of them (lbBind.cpp).
    std::size_t collectorDebt = 0;
    // Set when something was refused for the cap (until the next ResetRun): the
    // failure's text is then limitText rather than Lua's bare one.
    bool limitReached = false;
    std::string limitText = kLbNoMemoryText;
    std::uint64_t instructionLimit = 0;
    std::uint64_t instructions = 0;
    std::uint64_t patternStepLimit = kDefaultPatternStepLimit;
    std::atomic<bool> stop{false};
    // Set when the run was stopped; stays set until the next ResetRun, so a
    // script that catches the stop meets it again at its next check.
    bool stopped = false;
    std::function<void()> poll;
    std::chrono::steady_clock::time_point nextPoll{};
    // A run's time limit (zero: none) and when the current run passes it.
    std::chrono::milliseconds timeLimit{0};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds closeTimeLimit = kDefaultCloseTimeLimit;
    // Set while the state closes: Lua frees a value made by a finaliser then
    // without running that value's own finaliser, so no object may be given to
    // the script (lbBind.cpp) or it would never be deleted.
    bool closing = false;
    // The ticker's count at the last check from a call hook (lbState.cpp).
    std::uint32_t lastTick = 0;
    // The thread that opened the state: the only one that may enter it.
    std::thread::id owner;
    // Addresses forgotten by other threads, killed by the owner at its next entry
    // into the state (DrainForgotten).
    std::mutex forgetMutex;
    std::unordered_set<const void*> forgotten;
    std::atomic<bool> forgetPending{false};
    // Set when an address could not be queued (no memory for the queue): the
    // owner then kills every borrowed script value at its next entry, since any
    // of them may name the object that died.
    bool forgetAll = false;
    // The addresses that have a script value in this state now (also under
    // forgetMutex): forgetting any other address, as every span and contour does
    // when it dies, leaves the state alone.
    std::unordered_set<const void*> identities;
    // The watchers of each watched address (lbWatch); such an address stays in
    // `identities` while watched. Owner thread only (`identities` changes with it
    // under forgetMutex).
    std::unordered_map<const void*, std::vector<lbWatcher*>> watchers;
    // Registry references: the weak table of script values by object address, and
    // each bound class's record (by lbClassInfo::id; -2 for none yet).
    int identityRef = -2;
    int overloadMetaRef = -2;
    std::vector<int> classRefs;
    // The objects the script owns, by the address of their value's box. Lua
    // may free a value without calling its finaliser (a "C stack overflow"
    // raised as a collection calls it, deep in metamethods), which would leave
    // the object for good: a box made where such a value was finds its record
    // and deletes the object then, and the close deletes the rest (lbBind.cpp).
    std::unordered_map<const void*, lbOwnedObject> ownedObjects;
    // Every overload set the bindings made in this state, freed at the close:
    // a value holds only its address, so that one whose finaliser Lua could not
    // call leaves nothing behind either.
    std::vector<std::unique_ptr<lbOverloadSet, lbOverloadSetDelete>> overloadSets;
    // Set while lbHooksReachHere calls its probe, and whether the hook saw the call.
    bool probing = false;
    bool probeReached = false;

    // Makes the identity table and the overload-set metatable.
    void CreateTables(lua_State* L);

    static Data* Of(lua_State* L);
    // Queues `identity` on every open state owned by another thread and answers
    // up to `capacity` open states of the calling thread in `own` (how many);
    // the calling thread's further ones are queued too. Allocates nothing that
    // can fail loudly: it runs in destructors.
    static std::size_t QueueForgetElsewhere(const void* identity, Data** own, std::size_t capacity) noexcept;
    // Queues `identity` on this state (forgetMutex held by the caller).
    void QueueForget(const void* identity) noexcept;
};

// Counts `work` instructions of the running script, runs the state's poll when
// it is due and raises "Script stopped" when the run is stopped, has been asked
// to stop or has passed its instruction or time limit. Called by the hooks and by
// C code that loops without one (the pattern functions).
void lbCheckRun(lua_State* L, std::uint64_t work);
// Raises "Script stopped" when the run has been stopped or asked to stop.
void lbRaiseIfStopped(lua_State* L);
// Kills the script values of addresses other threads forgot (owner thread only;
// pushes nothing, raises nothing).
void lbDrainForgotten(lua_State* L);

// Whether the state's hooks run where the calling C function runs now. Lua
// runs none inside a hook, nor while a collection calls a finaliser: an error
// raised there (a stop from the hook, or a "C stack overflow" or "stack
// overflow" raised as the finaliser is called) runs the error handler at once,
// with hooks still off, where no limit, stop or deadline would reach a script
// function it called. Tells by calling an empty C function, whose call the
// hook sees only where hooks run (the state's own hook is set for that
// moment when a script took it away). May raise (that call may overflow).
bool lbHooksReachHere(lua_State* L);
// After the state closed: deletes the objects whose values Lua freed without
// their finalisers and the overload sets (lbBind.cpp). Raises nothing.
void lbFreeBindings(lbState::Data& data) noexcept;

// Puts our pattern functions and string.rep (lbPattern.cpp) in the string library.
void lbOpenPatternFunctions(lua_State* L);
// Puts our table.sort (lbTableSort.cpp) in the table library.
void lbOpenTableSort(lua_State* L);

// The text every stopped run ends with.
inline constexpr const char* kLbStoppedText = "Script stopped";
