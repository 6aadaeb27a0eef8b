#include "lbBind.h"

#include "lbStateData.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <typeindex>

// Overload sets, accessors and class records are upvalues of C closures and
// entries of tables kept in upvalues: Lua 5.1's debug library cannot reach C
// upvalues, so scripts never see them. A set lives in the state's list
// (lbStateData.h) until the close; its script value holds its address.
struct lbOverloadSet {
    std::string name;
    int first = 1;       // stack index of the first script argument
    bool unary = false;  // Lua passes unary operators their operand twice
    std::vector<lbOverload> candidates;
    // Set by lbRefuseMember: every call raises the text unless allowWhen lets it by.
    std::string refusal;
    lbAllowWhen allowWhen = nullptr;
};

void lbOverloadSetDelete::operator()(lbOverloadSet* set) const noexcept { delete set; }

namespace {

// A script value of an object. The magic tells our values from other userdata a
// script can hold (files, proxies, a C module's data).
constexpr std::uint64_t kBoxMagic = 0x6C62426F78563031ULL;
struct Box {
    std::uint64_t magic;
    void* object;               // held as `cls`; null once dead
    void* identity;             // key in the identity table, or null
    const lbClassInfo* cls;
    lbOwnership ownership;
    std::size_t charged;        // bytes counted against the state's cap for the object
};

// Script values that have an identity, and objects watched (lbWatch), in every
// state: while there are none, forgetting an object (which every span, contour
// and design object does as it dies) costs one load.
std::atomic<long> identityBoxes{0};

// Class record slots (a table per class per state).
enum { kMeta = 1, kMembers = 2, kUnused = 3, kSetters = 4, kClassTable = 5 };

using OverloadSet = lbOverloadSet;

std::mutex classMutex;
std::map<std::type_index, lbClassInfo*>& ClassesByType() {
    static std::map<std::type_index, lbClassInfo*> classes;
    return classes;
}
int nextClassId = 0;

Box* ToBox(lua_State* L, int index) {
    // A value may carry its object after the box (positions).
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(Box)) return nullptr;
    auto* box = static_cast<Box*>(lua_touserdata(L, index));
    return box->magic == kBoxMagic ? box : nullptr;
}

[[noreturn]] void ThrowDead(const Box& box) {
    throw std::runtime_error(box.ownership == lbOwnership::Given
                                 ? "the " + box.cls->name + " was given to the program and can no longer be used"
                                 : "the " + box.cls->name + " was deleted by the program and can no longer be used");
}

// Pushes the class record of `info` in this state; false (nothing pushed) when the
// class is not registered here.
bool PushRecord(lua_State* L, const lbClassInfo& info) {
    const lbState::Data* data = lbState::Data::Of(L);
    if (info.id >= static_cast<int>(data->classRefs.size()) || data->classRefs[info.id] == -2) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, data->classRefs[info.id]);
    return true;
}

void PushIdentityTable(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, lbState::Data::Of(L)->identityRef); }

void ForgetIn(lua_State* L, const void* identity);
void KillBorrowed(lua_State* L);

// Whether the value at `index` already keeps the value at `keeper` alive (a list
// walk hands the same borrowed element out again and again: no new table each time).
bool KeepsAlive(lua_State* L, int index, int keeper) {
    lua_getfenv(L, index);
    bool keeps = false;
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, 1);
        keeps = lua_rawequal(L, -1, keeper) != 0;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return keeps;
}

// Keeps the state's set of addresses with a script value or a watcher
// (lbStateData.h): a watched address stays while its value comes and goes.
void NoteIdentity(lua_State* L, const void* identity, bool alive) {
    lbState::Data* data = lbState::Data::Of(L);
    std::lock_guard lock(data->forgetMutex);
    if (alive) data->identities.insert(identity);
    else if (!data->watchers.count(identity)) data->identities.erase(identity);
}

// Whether the object at that address has a live script value in this state.
bool HasValue(lua_State* L, const void* identity) {
    PushIdentityTable(L);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_rawget(L, -2);
    const Box* box = ToBox(L, -1);
    const bool has = box && box->identity == identity;
    lua_pop(L, 2);
    return has;
}

// The address is watched no more (its watchers are gone or have been told).
void EndWatch(lua_State* L, const void* identity) {
    identityBoxes.fetch_sub(1, std::memory_order_relaxed);
    lbState::Data* data = lbState::Data::Of(L);
    std::lock_guard lock(data->forgetMutex);
    data->watchers.erase(identity);
    if (!HasValue(L, identity)) data->identities.erase(identity);
}

// Tells the watchers of a forgotten address; allocates nothing, raises nothing.
void TellWatchers(lua_State* L, const void* identity) {
    lbState::Data* data = lbState::Data::Of(L);
    const auto it = data->watchers.find(identity);
    if (it == data->watchers.end()) return;
    const std::vector<lbWatcher*> watchers = std::move(it->second);
    EndWatch(L, identity);
    for (lbWatcher* watcher : watchers) watcher->Forgotten(identity);
}

// Object bytes charged (lbChargeGrowth's header comment): against the cap where
// objects count, else for the collector's pace alone. Collections are paced by
// Lua's own allocations only, so they are told of charged bytes too: otherwise
// a loop of large copies that keeps nothing would leave them all uncollected
// (Lua sees only their small values). As Lua paces itself (a cycle each time
// the heap doubles), the collector runs once the bytes charged since it last
// ran reach what the state held besides them (at least kCollectorStepBytes),
// so that a loop holds a few times what one turn makes and the collector's work
// stays in proportion to what is charged.
constexpr std::size_t kCollectorStepBytes = 256 * 1024;

std::size_t Room(const lbState::Data& data) { return data.used < data.limit ? data.limit - data.used : 0; }

[[noreturn]] void ThrowLimit(lbState::Data& data) {
    data.limitReached = true;
    throw lbMemoryLimitError(data.limitText);
}

// True when `bytes` fit under the cap, after a full collection where they did
// not at first.
bool Fits(lua_State* L, lbState::Data& data, std::size_t bytes) {
    if (bytes <= Room(data)) return true;
    if (bytes > data.limit) return false;
    lua_gc(L, LUA_GCCOLLECT, 0);
    return bytes <= Room(data);
}

void AddCharge(lua_State* L, lbState::Data& data, std::size_t bytes) {
    (data.countsObjects ? data.used : data.uncappedObjects) += bytes;
    data.collectorDebt += bytes;
    const std::size_t held = data.used + data.uncappedObjects;
    // No collection while the state closes: lua_close runs the finalisers itself.
    if (data.closing || data.collectorDebt < std::max(kCollectorStepBytes, held - std::min(held, data.collectorDebt)))
        return;
    const int kilobytes = static_cast<int>(std::min<std::size_t>(data.collectorDebt >> 10, 1 << 30));
    data.collectorDebt = 0;
    lua_gc(L, LUA_GCSTEP, kilobytes);
}

void ReleaseCharge(lbState::Data& data, std::size_t bytes) {
    std::size_t& charged = data.countsObjects ? data.used : data.uncappedObjects;
    charged -= std::min(bytes, charged);
}

std::size_t FootprintOf(const lbClassInfo& cls, void* object) {
    if (const auto footprint = cls.footprint.load(std::memory_order_relaxed)) return footprint(object);
    for (const lbClassInfo::BaseLink& link : cls.bases)
        if (const std::size_t bytes = FootprintOf(*link.base, link.up(object))) return bytes;
    return 0;
}

// Charges a new script-owned object (held as `cls`) and answers the bytes; past
// the cap the object is deleted (a value of it dies with it) and the cap's error
// raised.
std::size_t ChargeNew(lua_State* L, void* object, const lbClassInfo& cls) {
    lbState::Data& data = *lbState::Data::Of(L);
    const std::size_t bytes = FootprintOf(cls, object);
    if (bytes == 0) return 0;
    if (data.countsObjects && !Fits(L, data, bytes)) {
        cls.destroy(object);
        ThrowLimit(data);
    }
    AddCharge(L, data, bytes);
    return bytes;
}

// --- Owned objects whose values Lua freed unfinalised -----------------------------
//
// Each box of an object the script owns has a record in its state
// (lbStateData.h, ownedObjects): the value's finaliser, or the value's end as
// given away or forgotten, removes it. A record left behind when a new box is
// made at its address, or at the close, is an object whose finaliser Lua never
// called: it is deleted then.

// The record of the box, or null: the box owns no object or has no record.
lbOwnedObject* RecordOf(lua_State* L, const Box* box) {
    if (box->ownership != lbOwnership::Owned || !box->object) return nullptr;
    auto& owned = lbState::Data::Of(L)->ownedObjects;
    const auto it = owned.find(box);
    return it != owned.end() && it->second.object == box->object ? &it->second : nullptr;
}

void DropRecord(lua_State* L, const Box* box) {
    if (RecordOf(L, box)) lbState::Data::Of(L)->ownedObjects.erase(box);
}

// What a box whose finaliser never ran would have done: its object deleted,
// its charge and its identity's count given back.
void DeleteUnfinalised(lbState::Data& data, const lbOwnedObject& record) {
    if (record.identity) identityBoxes.fetch_sub(1, std::memory_order_relaxed);
    ReleaseCharge(data, record.charged);
    record.cls->destroy(record.object);
}

// Records a box that now owns its object. A record still at its address is
// that of a box Lua freed without its finaliser: its object is deleted now.
// Without memory for a record, the box's finaliser alone deletes the object.
void RecordOwned(lua_State* L, const Box* box) {
    lbState::Data& data = *lbState::Data::Of(L);
    const lbOwnedObject record{box->object, box->cls, box->identity, box->charged};
    lbOwnedObject left;
    try {
        auto [it, added] = data.ownedObjects.try_emplace(box, record);
        if (added) return;
        left = it->second;
        it->second = record;
    } catch (const std::bad_alloc&) {
        return;
    }
    DeleteUnfinalised(data, left);
    // The object forgot its values as it died; its address leaves the state's
    // set unless a value or a watcher of the same address is there now.
    if (left.identity && !HasValue(L, left.identity)) NoteIdentity(L, left.identity, false);
}

// The box's charge changed (its record keeps the same).
void SetCharged(lua_State* L, Box* box, std::size_t charged) {
    if (lbOwnedObject* record = RecordOf(L, box)) record->charged = charged;
    box->charged = charged;
}

void KillBox(lua_State* L, Box* box, lbOwnership why) {
    DropRecord(L, box);
    // An owned object the program deleted (Forgotten) has freed its memory.
    if (box->charged && why == lbOwnership::Forgotten) ReleaseCharge(*lbState::Data::Of(L), box->charged);
    box->charged = 0;
    box->object = nullptr;
    box->ownership = why;
    if (!box->identity) return;
    identityBoxes.fetch_sub(1, std::memory_order_relaxed);
    NoteIdentity(L, box->identity, false);
    PushIdentityTable(L);
    lua_pushlightuserdata(L, box->identity);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    box->identity = nullptr;
}

int BoxGc(lua_State* L) {
    lbDrainForgotten(L);
    Box* box = ToBox(L, 1);
    if (box && box->identity) {
        identityBoxes.fetch_sub(1, std::memory_order_relaxed);
        NoteIdentity(L, box->identity, false);
        box->identity = nullptr;
    }
    if (box && box->charged) {
        ReleaseCharge(*lbState::Data::Of(L), box->charged);
        box->charged = 0;
    }
    if (box && box->ownership == lbOwnership::Owned && box->object) {
        DropRecord(L, box);
        void* object = box->object;
        box->object = nullptr;
        box->cls->destroy(object);
    }
    return 0;
}

// The set a script value (an upvalue of Dispatch) holds.
OverloadSet* SetAt(lua_State* L, int index) { return *static_cast<OverloadSet**>(lua_touserdata(L, index)); }

// At the close every set is finalised while the functions that call it may
// still be called by a script's finaliser run later (one that collected garbage
// first runs the rest then): the set is left without candidates, which
// Dispatch refuses, and freed after the close.
int OverloadSetGc(lua_State* L) {
    std::vector<lbOverload>().swap(SetAt(L, 1)->candidates);
    return 0;
}

std::string Candidates(const OverloadSet& set) {
    std::string text = "no matching overload of '" + set.name + "' for these arguments; candidates:";
    for (const lbOverload& o : set.candidates) text += "\n  " + set.name + o.signature();
    return text;
}

int CallSet(lua_State* L, const OverloadSet& set) {
    try {
        if (set.candidates.size() == 1) return set.candidates[0].call(L, set.first, set.candidates[0].data);
        const lbOverload* best = nullptr;
        int bestScore = -1;
        for (const lbOverload& o : set.candidates) {
            const int s = o.score(L, set.first);
            if (s >= 0 && (!best || s < bestScore)) {
                best = &o;
                bestScore = s;
            }
        }
        if (!best) throw lbArgMismatch{0};
        return best->call(L, set.first, best->data);
    } catch (const lbArgMismatch&) {
        throw std::runtime_error(Candidates(set));
    } catch (const lbArgError& e) {
        throw std::runtime_error("bad argument #" + std::to_string(e.index - set.first + 1) + " to '" + set.name +
                                 "' (" + e.text + ")");
    }
}

int Dispatch(lua_State* L) {
    const OverloadSet* set = SetAt(L, lua_upvalueindex(1));
    if (set->unary) lua_settop(L, 1);
    return lbGuarded(L, [set](lua_State* s) {
        if (set->candidates.empty()) throw std::runtime_error("a bound function called after its engine freed it");
        if (!set->refusal.empty() && !(set->allowWhen && set->allowWhen(s))) throw std::runtime_error(set->refusal);
        return CallSet(s, *set);
    });
}

int NoConstructor(lua_State* L) {
    lua_getfield(L, 1, "__name");
    return luaL_error(L, "class '%s' has no constructor", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
}

// Looks `key` (stack index 2) up in a class's table of kind `slot`, then in its
// bases' (nearest first); pushes the entry, or nothing and false.
bool FindMember(lua_State* L, const lbClassInfo& info, int slot) {
    if (PushRecord(L, info)) {
        lua_rawgeti(L, -1, slot);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            lua_replace(L, -3);
            lua_pop(L, 1);
            return true;
        }
        lua_pop(L, 3);
    }
    for (const lbClassInfo::BaseLink& link : info.bases)
        if (FindMember(L, *link.base, slot)) return true;
    return false;
}

int CallAccessor(lua_State* L, int index) {
    const auto* accessor = static_cast<const lbAccessor*>(lua_touserdata(L, index));
    return lbGuarded(L, [accessor](lua_State* s) { return accessor->call(s, accessor->data); });
}

// __index of instances. Upvalues: members (methods, constants and property
// getters, one lookup for all), the class record's info.
int InstanceIndex(lua_State* L) {
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, 3) == LUA_TUSERDATA) return CallAccessor(L, 3);
    if (!lua_isnil(L, 3)) return 1;
    lua_pop(L, 1);
    // Inherited: found once in a base, then kept in this class's own table.
    const auto* info = static_cast<const lbClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    for (const lbClassInfo::BaseLink& link : info->bases) {
        if (FindMember(L, *link.base, kMembers)) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            lua_rawset(L, lua_upvalueindex(1));
            return lua_type(L, 3) == LUA_TUSERDATA ? CallAccessor(L, 3) : 1;
        }
    }
    return 0;
}

// __newindex of instances. Upvalues: setters, the class record's info.
int InstanceNewIndex(lua_State* L) {
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        const auto* info = static_cast<const lbClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
        if (!FindMember(L, *info, kSetters)) {
            const bool readOnly = FindMember(L, *info, kMembers) && lua_type(L, -1) == LUA_TUSERDATA;
            const char* key = lua_tostring(L, 2);
            return luaL_error(L, readOnly ? "property '%s' of %s is read-only" : "%s has no property '%s'",
                              readOnly ? key : info->name.c_str(), readOnly ? info->name.c_str() : key);
        }
    }
    CallAccessor(L, 4);
    return 0;
}

void NewOverloadClosure(lua_State* L, const std::string& name, int first, const lbOverload& overload) {
    std::unique_ptr<OverloadSet, lbOverloadSetDelete> owned(new OverloadSet);
    OverloadSet* set = owned.get();
    lbState::Data::Of(L)->overloadSets.push_back(std::move(owned));
    *static_cast<OverloadSet**>(lua_newuserdata(L, sizeof(OverloadSet*))) = set;
    set->name = name;
    set->first = first;
    set->unary = name.ends_with(" __unm") || name.ends_with(" __len");
    lua_rawgeti(L, LUA_REGISTRYINDEX, lbState::Data::Of(L)->overloadMetaRef);
    lua_setmetatable(L, -2);
    set->candidates.push_back(overload);
    lua_pushcclosure(L, Dispatch, 1);
}

// With the table at `table`: adds the candidate to the function under `key`, or
// stores a new function there.
void AddToTable(lua_State* L, int table, const char* key, const std::string& name, int first,
                const lbOverload& overload) {
    table = table < 0 ? lua_gettop(L) + 1 + table : table;
    lua_getfield(L, table, key);
    if (lua_tocfunction(L, -1) == Dispatch) {
        lua_getupvalue(L, -1, 1);
        SetAt(L, -1)->candidates.push_back(overload);
        lua_pop(L, 2);
        return;
    }
    lua_pop(L, 1);
    NewOverloadClosure(L, name, first, overload);
    lua_setfield(L, table, key);
}

void ForgetIn(lua_State* L, const void* identity) {
    PushIdentityTable(L);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_rawget(L, -2);
    if (Box* box = ToBox(L, -1)) KillBox(L, box, lbOwnership::Forgotten);
    lua_pop(L, 2);
    TellWatchers(L, identity);
}

// When a forgotten address could not be queued: every borrowed value with an
// identity dies (the program may have deleted any of them; a script meets the
// "deleted by the program" error and can look the object up again). Clearing
// fields of a table while walking it is allowed, and allocates nothing.
void KillBorrowed(lua_State* L) {
    PushIdentityTable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        Box* box = ToBox(L, -1);
        lua_pop(L, 1);
        if (box && box->ownership == lbOwnership::Borrowed) KillBox(L, box, lbOwnership::Forgotten);
    }
    lua_pop(L, 1);
    // Any watched object may be the one that died, too.
    lbState::Data* data = lbState::Data::Of(L);
    while (!data->watchers.empty()) TellWatchers(L, data->watchers.begin()->first);
}

// Pushes the record of the class bound in this state under `name`, or nothing
// and false.
bool PushRecordNamed(lua_State* L, const std::string& name) {
    std::vector<const lbClassInfo*> named;
    {
        std::lock_guard lock(classMutex);
        for (const auto& [type, info] : ClassesByType())
            if (info->name == name) named.push_back(info);
    }
    for (const lbClassInfo* info : named)
        if (PushRecord(L, *info)) return true;
    return false;
}

// With a table at the top: marks its bound function under `key` refused.
bool RefuseIn(lua_State* L, const char* key, const std::string& text, lbAllowWhen allowWhen) {
    lua_getfield(L, -1, key);
    const bool bound = lua_tocfunction(L, -1) == Dispatch;
    if (bound) {
        lua_getupvalue(L, -1, 1);
        OverloadSet* set = SetAt(L, -1);
        set->refusal = text;
        set->allowWhen = allowWhen;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return bound;
}

// Scripts never reach a binding's metatables: through them a script could
// change how every value of a class behaves, or hang the program in a __gc
// (Lua runs finalisers with hooks off, where no stop reaches). getmetatable
// then answers false and setmetatable refuses.
void HideMetatable(lua_State* L, int metatable) {
    lua_pushboolean(L, 0);
    lua_setfield(L, metatable < 0 ? metatable - 1 : metatable, "__metatable");
}

// A refused property (lbRefuseMember): an accessor that raises the text kept
// behind it in the same userdata (which never moves), unless allowWhen lets the
// call through to the accessor it replaced.
struct RefusedAccessor {
    lbAccessor self;       // data: this record's address
    lbAccessor original;
    lbAllowWhen allowWhen;
    // the text follows
};

int CallRefusedAccessor(lua_State* L, const void* data) {
    const RefusedAccessor* refused = nullptr;
    std::memcpy(&refused, data, sizeof refused);
    if (refused->allowWhen && refused->allowWhen(L)) return refused->original.call(L, refused->original.data);
    throw std::runtime_error(reinterpret_cast<const char*>(refused + 1));
}

// With a table at the top: replaces its accessor under `key` by the refusal.
bool RefuseAccessorIn(lua_State* L, const char* key, const std::string& text, lbAllowWhen allowWhen) {
    lua_getfield(L, -1, key);
    auto* original = lua_type(L, -1) == LUA_TUSERDATA ? static_cast<const lbAccessor*>(lua_touserdata(L, -1)) : nullptr;
    if (!original || original->call == CallRefusedAccessor) {
        lua_pop(L, 1);
        return original != nullptr;
    }
    auto* memory = static_cast<unsigned char*>(lua_newuserdata(L, sizeof(RefusedAccessor) + text.size() + 1));
    auto* refused = new (memory) RefusedAccessor{lbAccessor{}, *original, allowWhen};
    std::memcpy(memory + sizeof(RefusedAccessor), text.c_str(), text.size() + 1);
    refused->self.call = CallRefusedAccessor;
    std::memcpy(refused->self.data, &refused, sizeof refused);
    lua_setfield(L, -3, key);
    lua_pop(L, 1);
    return true;
}

bool IsBoundFunction(lua_State* L, int index) { return lua_tocfunction(L, index) == Dispatch; }

// With a table at the top: adds each of its string keys whose value `fits` as a
// member of that kind.
void ListTable(lua_State* L, const std::string& className, lbMemberKind kind, bool (*fits)(lua_State*, int),
               std::vector<lbBoundMember>& out) {
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && fits(L, -1))
            out.push_back(lbBoundMember{className, lua_tostring(L, -2), kind});
        lua_pop(L, 1);
    }
}

bool IsAccessor(lua_State* L, int index) { return lua_type(L, index) == LUA_TUSERDATA; }

const char* const kInheritedMeta[] = {"__add", "__sub", "__mul", "__div", "__mod", "__pow", "__unm", "__concat",
                                      "__eq", "__lt", "__le", "__len", "__tostring", "__call"};

}  // namespace

void* lbClassInfo::CastTo(void* object, const lbClassInfo& target, int* steps) const {
    if (this == &target) {
        if (steps) *steps = 0;
        return object;
    }
    for (const BaseLink& link : bases) {
        int s = 0;
        if (void* p = link.base->CastTo(link.up(object), target, &s)) {
            if (steps) *steps = s + 1;
            return p;
        }
    }
    return nullptr;
}

lbClassInfo& lbNewClassInfo(const std::type_info& type, void (*destroy)(void*)) {
    std::lock_guard lock(classMutex);
    lbClassInfo*& slot = ClassesByType()[std::type_index(type)];
    if (!slot) {
        slot = new lbClassInfo;  // lives as long as the process
        slot->id = nextClassId++;
        slot->type = &type;
        slot->destroy = destroy;
    }
    return *slot;
}

const lbClassInfo* lbFindClassInfo(const std::type_info& type) {
    std::lock_guard lock(classMutex);
    auto it = ClassesByType().find(std::type_index(type));
    return it == ClassesByType().end() || it->second->name.empty() ? nullptr : it->second;
}

void lbState::Data::CreateTables(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    identityRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    lua_pushcfunction(L, OverloadSetGc);
    lua_setfield(L, -2, "__gc");
    overloadMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

int lbType(lua_State* L, int index) { return lua_type(L, index); }
int lbTop(lua_State* L) { return lua_gettop(L); }
double lbNumber(lua_State* L, int index) { return lua_tonumber(L, index); }
bool lbBoolean(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
const char* lbString(lua_State* L, int index, std::size_t* size) { return lua_tolstring(L, index, size); }
void lbPushNil(lua_State* L) { lua_pushnil(L); }
void lbPushNumber(lua_State* L, double value) { lua_pushnumber(L, value); }
void lbPushBoolean(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
void lbPushString(lua_State* L, const char* text, std::size_t size) { lua_pushlstring(L, text, size); }

std::string lbToText(lua_State* L, int index) {
    std::size_t size = 0;
    const char* s = lua_tolstring(L, index, &size);
    return lbScriptTextToUtf8(std::string_view(s, size));
}

int lbScoreObject(lua_State* L, int index, const lbClassInfo& target, bool nilAllowed) {
    lbDrainForgotten(L);
    const int type = lua_type(L, index);
    if (type == LUA_TNIL || type == LUA_TNONE) return nilAllowed && type == LUA_TNIL ? 0 : -1;
    const Box* box = ToBox(L, index);
    if (!box) return -1;
    if (!box->object) return 0;  // dead: chosen, then refused with the reason
    int steps = 0;
    return box->cls->CastTo(box->object, target, &steps) ? steps : -1;
}

void* lbToObject(lua_State* L, int index, const lbClassInfo& target, bool nilAllowed) {
    lbDrainForgotten(L);
    if (lua_isnil(L, index) && nilAllowed) return nullptr;
    const Box* box = ToBox(L, index);
    if (!box) throw lbArgMismatch{index};
    if (!box->object) ThrowDead(*box);
    void* p = box->cls->CastTo(box->object, target);
    if (!p) throw lbArgMismatch{index};
    return p;
}

void* lbTakeObject(lua_State* L, int index, const lbClassInfo& target) {
    lbDrainForgotten(L);
    Box* box = ToBox(L, index);
    if (!box) throw lbArgMismatch{index};
    if (!box->object) ThrowDead(*box);
    if (box->ownership != lbOwnership::Owned)
        throw std::runtime_error("the " + box->cls->name + " belongs to the program and cannot be given away");
    void* p = box->cls->CastTo(box->object, target);
    if (!p) throw lbArgMismatch{index};
    // The charge goes with the object: to the value the call was made on when the
    // script owns that; else it stays counted, the program holding the object now
    // (also for a value given to itself, which the receiver refuses).
    if (box->charged && index != 1) {
        if (Box* receiver = ToBox(L, 1);
            receiver && receiver != box && receiver->object && receiver->ownership == lbOwnership::Owned)
            SetCharged(L, receiver, receiver->charged + box->charged);
    }
    box->charged = 0;
    KillBox(L, box, lbOwnership::Given);
    return p;
}

bool lbIsScriptOwned(lua_State* L, int index) {
    lbDrainForgotten(L);
    const Box* box = ToBox(L, index);
    return box && box->object && box->ownership == lbOwnership::Owned;
}

void lbPushObject(lua_State* L, void* object, const lbClassInfo& cls, void* identity, lbOwnership ownership,
                  int keepAliveIndex) {
    if (!object) return lua_pushnil(L);
    if (keepAliveIndex < 0) keepAliveIndex = lua_gettop(L) + 1 + keepAliveIndex;
    // Before the identity lookup: a new object may sit where a forgotten one was.
    lbDrainForgotten(L);
    if (identity) {
        PushIdentityTable(L);
        lua_pushlightuserdata(L, identity);
        lua_rawget(L, -2);
        if (Box* box = ToBox(L, -1); box && box->object) {
            int steps = 0;
            if (cls.CastTo(object, *box->cls, &steps)) {
                // Seen as a more derived class now: keep the more precise view.
                if (steps > 0) {
                    if (lbOwnedObject* record = RecordOf(L, box)) {
                        record->object = object;
                        record->cls = &cls;
                    }
                    box->object = object;
                    box->cls = &cls;
                }
                if (ownership == lbOwnership::Owned && box->ownership != lbOwnership::Owned) {
                    box->charged = ChargeNew(L, box->object, *box->cls);
                    box->ownership = lbOwnership::Owned;
                    RecordOwned(L, box);
                }
                if (keepAliveIndex > 0 && box->ownership == lbOwnership::Borrowed &&
                    !KeepsAlive(L, -1, keepAliveIndex)) {
                    lua_createtable(L, 1, 0);
                    lua_pushvalue(L, keepAliveIndex);
                    lua_rawseti(L, -2, 1);
                    lua_setfenv(L, -2);
                }
                lua_replace(L, -2);
                return;
            }
            if (box->cls->CastTo(box->object, cls)) {
                lua_replace(L, -2);
                return;
            }
            // An unrelated class at the same address (a first member): a value of its own.
            identity = nullptr;
        }
        lua_pop(L, 2);
    }
    if (ownership == lbOwnership::Owned && lbState::Data::Of(L)->closing) {
        cls.destroy(object);
        throw std::runtime_error("no object can be made for a script while its engine closes");
    }
    if (!PushRecord(L, cls)) {
        if (ownership == lbOwnership::Owned) cls.destroy(object);
        throw std::runtime_error("a value of a class that is not bound to scripts (" + std::string(cls.type->name()) +
                                 ")");
    }
    // Charged before its value is made: a refusal deletes the object and leaves
    // no value behind.
    const std::size_t charged = ownership == lbOwnership::Owned ? ChargeNew(L, object, cls) : 0;
    void* memory = lua_newuserdata(L, sizeof(Box));
    auto* box = static_cast<Box*>(memory);
    *box = Box{kBoxMagic, object, identity, &cls, ownership, charged};
    lua_rawgeti(L, -2, kMeta);
    lua_setmetatable(L, -2);
    if (ownership == lbOwnership::Owned) RecordOwned(L, box);
    lua_replace(L, -2);
    if (keepAliveIndex > 0 && ownership == lbOwnership::Borrowed) {
        lua_createtable(L, 1, 0);
        lua_pushvalue(L, keepAliveIndex);
        lua_rawseti(L, -2, 1);
        lua_setfenv(L, -2);
    }
    if (identity) {
        identityBoxes.fetch_add(1);
        NoteIdentity(L, identity, true);
        PushIdentityTable(L);
        lua_pushlightuserdata(L, identity);
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

void lbPushPosition(lua_State* L, const lbPosition& position) {
    const lbClassInfo& cls = lbClassOf<lbPosition>();
    if (!PushRecord(L, cls)) throw std::runtime_error("POSITION is not bound to scripts");
    static_assert(sizeof(Box) % alignof(lbPosition) == 0);
    auto* memory = static_cast<unsigned char*>(lua_newuserdata(L, sizeof(Box) + sizeof(lbPosition)));
    auto* stored = new (memory + sizeof(Box)) lbPosition(position);
    // Borrowed from the value itself: collecting the value frees it, nothing to delete.
    *reinterpret_cast<Box*>(memory) = Box{kBoxMagic, stored, nullptr, &cls, lbOwnership::Borrowed, 0};
    lua_rawgeti(L, -2, kMeta);
    lua_setmetatable(L, -2);
    lua_replace(L, -2);
}

bool lbIsBound(lua_State* L, const lbClassInfo& cls) {
    const lbState::Data* data = lbState::Data::Of(L);
    return cls.id < static_cast<int>(data->classRefs.size()) && data->classRefs[cls.id] != -2;
}

void lbForgetAddress(const void* identity) {
    if (identityBoxes.load() == 0) return;
    // Every object's destructor comes here, so nothing on the way may throw: the
    // calling thread's states are gathered in a fixed array. States of other
    // threads (and any beyond the array) are only told: their owners kill the
    // values before they next look at an object (lbDrainForgotten).
    constexpr std::size_t kOwnStates = 16;
    lbState::Data* own[kOwnStates];
    const std::size_t count = lbState::Data::QueueForgetElsewhere(identity, own, kOwnStates);
    for (std::size_t i = 0; i < count; ++i) {
        lbState::Data* data = own[i];
        if (!lbProtect(data->L, [identity](lua_State* L) { ForgetIn(L, identity); })) {
            std::lock_guard lock(data->forgetMutex);
            data->QueueForget(identity);
        }
    }
}

void lbWatch(lua_State* L, lbWatcher& watcher, const void* identity) {
    lbState::Data* data = lbState::Data::Of(L);
    std::lock_guard lock(data->forgetMutex);
    auto [it, added] = data->watchers.try_emplace(identity);
    try {
        if (added) data->identities.insert(identity);
        it->second.push_back(&watcher);
    } catch (...) {
        if (added) {
            data->watchers.erase(it);
            if (!HasValue(L, identity)) data->identities.erase(identity);
        }
        throw;
    }
    if (added) identityBoxes.fetch_add(1);
}

void lbUnwatch(lua_State* L, lbWatcher& watcher, const void* identity) {
    lbState::Data* data = lbState::Data::Of(L);
    const auto it = data->watchers.find(identity);
    if (it == data->watchers.end()) return;
    std::vector<lbWatcher*>& watchers = it->second;
    if (const auto w = std::find(watchers.begin(), watchers.end(), &watcher); w != watchers.end()) watchers.erase(w);
    if (watchers.empty()) EndWatch(L, identity);
}

void lbDrainForgotten(lua_State* L) {
    lbState::Data* data = lbState::Data::Of(L);
    if (!data->forgetPending.load(std::memory_order_acquire)) return;
    std::unordered_set<const void*> forgotten;
    bool all = false;
    {
        std::lock_guard lock(data->forgetMutex);
        forgotten.swap(data->forgotten);
        all = data->forgetAll;
        data->forgetAll = false;
        data->forgetPending.store(false, std::memory_order_relaxed);
    }
    // Removing entries from the identity table allocates nothing: this cannot raise.
    for (const void* identity : forgotten) ForgetIn(L, identity);
    if (all) KillBorrowed(L);
}

std::size_t lbObjectLimit(lua_State* L) {
    const lbState::Data& data = *lbState::Data::Of(L);
    return data.countsObjects ? data.limit : SIZE_MAX;
}

void lbRequireRoom(lua_State* L, std::size_t bytes) {
    lbState::Data& data = *lbState::Data::Of(L);
    if (data.countsObjects && !Fits(L, data, bytes)) ThrowLimit(data);
}

void lbChargeGrowth(lua_State* L, int index, std::size_t before, std::size_t after) {
    lbState::Data& data = *lbState::Data::Of(L);
    if (before == after) return;
    Box* box = ToBox(L, index);
    const bool owned = box && box->object && box->ownership == lbOwnership::Owned;
    if (after < before) {
        // Only what the script owns gives memory back to it.
        if (!owned) return;
        const std::size_t released = std::min(before - after, box->charged);
        SetCharged(L, box, box->charged - released);
        ReleaseCharge(data, released);
        return;
    }
    const std::size_t growth = after - before;
    // The object has grown already: counted either way, so a script that catches
    // the error and goes on meets the cap again at once.
    const bool fits = !data.countsObjects || Fits(L, data, growth);
    AddCharge(L, data, growth);
    if (owned) SetCharged(L, box, box->charged + growth);
    if (!fits) ThrowLimit(data);
}

void lbRegisterClass(lua_State* L, lbClassInfo& info, const char* name,
                     const std::vector<lbClassInfo::BaseLink>& bases) {
    {
        std::lock_guard lock(classMutex);
        if (info.name.empty()) info.name = name;
        if (!info.basesSet) {
            info.bases = bases;
            info.basesSet = true;
        }
    }
    lbState::Data* data = lbState::Data::Of(L);
    if (PushRecord(L, info)) {
        lua_pop(L, 1);
        return;
    }
    lua_createtable(L, 5, 0);                  // record
    const int record = lua_gettop(L);
    lua_newtable(L);                           // metatable of instances
    lua_newtable(L);                           // members
    lua_newtable(L);                           // (kept free)
    lua_newtable(L);                           // setters
    lua_pushvalue(L, -3);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, InstanceIndex, 2);
    lua_setfield(L, record + 1, "__index");
    lua_pushvalue(L, -1);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, InstanceNewIndex, 2);
    lua_setfield(L, record + 1, "__newindex");
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, record + 1, "__gc");
    lua_pushstring(L, name);
    lua_setfield(L, record + 1, "__name");
    HideMetatable(L, record + 1);
    // Operators are looked up on the value's own metatable, not through __index:
    // copy the bases' ones.
    for (const lbClassInfo::BaseLink& link : bases) {
        if (!PushRecord(L, *link.base)) continue;
        lua_rawgeti(L, -1, kMeta);
        for (const char* meta : kInheritedMeta) {
            lua_getfield(L, -1, meta);
            lua_getfield(L, record + 1, meta);
            if (!lua_isnil(L, -2) && lua_isnil(L, -1)) {
                lua_pop(L, 1);
                lua_setfield(L, record + 1, meta);
            } else {
                lua_pop(L, 2);
            }
        }
        lua_pop(L, 2);
    }
    for (int slot = kSetters; slot >= kMeta; --slot) lua_rawseti(L, record, slot);
    // The class table: constants, static functions, and construction by calling it.
    lua_newtable(L);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__name");
    lua_newtable(L);
    lua_pushcfunction(L, NoConstructor);
    lua_setfield(L, -2, "__call");
    HideMetatable(L, -1);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name);
    lua_rawseti(L, record, kClassTable);
    if (info.id >= static_cast<int>(data->classRefs.size())) data->classRefs.resize(info.id + 1, -2);
    data->classRefs[info.id] = luaL_ref(L, LUA_REGISTRYINDEX);
}

void lbAddOverload(lua_State* L, const lbClassInfo* info, lbSlot slot, const char* name, const lbOverload& overload) {
    if (slot == lbSlot::Global) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        AddToTable(L, -1, name, name, 1, overload);
        lua_pop(L, 1);
        return;
    }
    if (!PushRecord(L, *info)) throw std::logic_error("register the class before its members");
    switch (slot) {
        case lbSlot::Method:
            lua_rawgeti(L, -1, kMembers);
            AddToTable(L, -1, name, name, 1, overload);
            break;
        case lbSlot::Static:
            lua_rawgeti(L, -1, kClassTable);
            AddToTable(L, -1, name, info->name + "." + name, 1, overload);
            break;
        case lbSlot::Constructor:
            lua_rawgeti(L, -1, kClassTable);
            lua_getmetatable(L, -1);
            AddToTable(L, -1, "__call", info->name, 2, overload);
            lua_pop(L, 1);
            break;
        case lbSlot::Operator:
            lua_rawgeti(L, -1, kMeta);
            AddToTable(L, -1, name, info->name + " " + name, 1, overload);
            break;
        case lbSlot::Global: break;
    }
    lua_pop(L, 2);
}

void lbAddProperty(lua_State* L, const lbClassInfo& info, const char* name, const lbAccessor& getter,
                   const lbAccessor* setter) {
    if (!PushRecord(L, info)) throw std::logic_error("register the class before its members");
    lua_rawgeti(L, -1, kMembers);
    *static_cast<lbAccessor*>(lua_newuserdata(L, sizeof(lbAccessor))) = getter;
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
    if (setter) {
        lua_rawgeti(L, -1, kSetters);
        *static_cast<lbAccessor*>(lua_newuserdata(L, sizeof(lbAccessor))) = *setter;
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void lbAddConstant(lua_State* L, const lbClassInfo& info, const char* name, double value) {
    if (!PushRecord(L, info)) throw std::logic_error("register the class before its members");
    for (int slot : {kMembers, kClassTable}) {
        lua_rawgeti(L, -1, slot);
        lua_pushnumber(L, value);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void lbRegisterPosition(lua_State* L) { lbClass<lbPosition>(L, "POSITION"); }

std::vector<lbBoundMember> lbBoundMembers(lua_State* L) {
    std::vector<const lbClassInfo*> classes;
    {
        std::lock_guard lock(classMutex);
        for (const auto& [type, info] : ClassesByType()) classes.push_back(info);
    }
    std::vector<lbBoundMember> members;
    for (const lbClassInfo* info : classes) {
        if (!PushRecord(L, *info)) continue;
        const std::string& name = info->name;
        lua_rawgeti(L, -1, kMembers);
        ListTable(L, name, lbMemberKind::Method, IsBoundFunction, members);
        ListTable(L, name, lbMemberKind::Getter, IsAccessor, members);
        lua_pop(L, 1);
        lua_rawgeti(L, -1, kSetters);
        ListTable(L, name, lbMemberKind::Setter, IsAccessor, members);
        lua_pop(L, 1);
        lua_rawgeti(L, -1, kMeta);
        ListTable(L, name, lbMemberKind::Operator, IsBoundFunction, members);
        lua_pop(L, 1);
        lua_rawgeti(L, -1, kClassTable);
        ListTable(L, name, lbMemberKind::Static, IsBoundFunction, members);
        lua_getmetatable(L, -1);
        lua_getfield(L, -1, "__call");
        if (IsBoundFunction(L, -1)) members.push_back(lbBoundMember{name, "", lbMemberKind::Constructor});
        lua_pop(L, 4);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    ListTable(L, "", lbMemberKind::Global, IsBoundFunction, members);
    lua_pop(L, 1);
    std::sort(members.begin(), members.end(), [](const lbBoundMember& a, const lbBoundMember& b) {
        return std::tie(a.className, a.kind, a.name) < std::tie(b.className, b.kind, b.name);
    });
    return members;
}

namespace {

// Pushes the table that holds `member` (with what leads to it) and answers its
// key there; null, nothing pushed, when its class is not bound.
const char* PushHomeOf(lua_State* L, const lbBoundMember& member) {
    if (member.kind == lbMemberKind::Global) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        return member.name.c_str();
    }
    if (!PushRecordNamed(L, member.className)) return nullptr;
    switch (member.kind) {
        case lbMemberKind::Constructor:
            lua_rawgeti(L, -1, kClassTable);
            lua_getmetatable(L, -1);
            return "__call";  // absent for a class without constructor
        case lbMemberKind::Method:
        case lbMemberKind::Getter: lua_rawgeti(L, -1, kMembers); break;
        case lbMemberKind::Static: lua_rawgeti(L, -1, kClassTable); break;
        case lbMemberKind::Operator: lua_rawgeti(L, -1, kMeta); break;
        case lbMemberKind::Setter: lua_rawgeti(L, -1, kSetters); break;
        case lbMemberKind::Global: break;
    }
    return member.name.c_str();
}

}  // namespace

bool lbRefuseMember(lua_State* L, const lbBoundMember& member, const std::string& text, lbAllowWhen allowWhen) {
    const int top = lua_gettop(L);
    const char* key = PushHomeOf(L, member);
    const bool accessor = member.kind == lbMemberKind::Getter || member.kind == lbMemberKind::Setter;
    const bool refused =
        key && (accessor ? RefuseAccessorIn(L, key, text, allowWhen) : RefuseIn(L, key, text, allowWhen));
    lua_settop(L, top);
    return refused;
}

lbRefusal lbRefusalOf(lua_State* L, const lbBoundMember& member) {
    const int top = lua_gettop(L);
    const char* key = PushHomeOf(L, member);
    if (!key) return lbRefusal::None;
    lua_getfield(L, -1, key);
    lbRefusal refusal = lbRefusal::None;
    if (lua_tocfunction(L, -1) == Dispatch) {
        lua_getupvalue(L, -1, 1);
        const OverloadSet* set = SetAt(L, -1);
        if (!set->refusal.empty()) refusal = set->allowWhen ? lbRefusal::UnlessAllowed : lbRefusal::Always;
    } else if (lua_type(L, -1) == LUA_TUSERDATA &&
               static_cast<const lbAccessor*>(lua_touserdata(L, -1))->call == CallRefusedAccessor) {
        const RefusedAccessor* refused = nullptr;
        std::memcpy(&refused, static_cast<const lbAccessor*>(lua_touserdata(L, -1))->data, sizeof refused);
        refusal = refused->allowWhen ? lbRefusal::UnlessAllowed : lbRefusal::Always;
    }
    lua_settop(L, top);
    return refusal;
}

void lbFreeBindings(lbState::Data& data) noexcept {
    // Their destructors may forget addresses in other states, never in this one.
    const auto left = std::move(data.ownedObjects);
    data.ownedObjects.clear();
    for (const auto& [box, record] : left) DeleteUnfinalised(data, record);
    data.overloadSets.clear();
}
