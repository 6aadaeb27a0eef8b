#pragma once
// Binding C++ classes and functions to Lua scripts.
//
//     lbClass<Rect, Named, Shape>(L, "Rect")       // script bases Named and Shape
//         .Constructor<>()
//         .Constructor<double, double>()           // overloads by Lua type and class
//         .Method("Area", &Rect::Area)             // virtual calls dispatch as in C++
//         .Property("Width", &Rect::GetWidth, &Rect::SetWidth)
//         .Property("Label", &Rect::GetLabel)      // read-only
//         .Constant("Kind", 3)                     // Rect.Kind
//         .Operator("__add", [](const Rect& a, const Rect& b) { return a.Union(b); });
//     lbFunction(L, "CastToRect", [](Shape* s) { return dynamic_cast<Rect*>(s); });
//
// Registration runs inside a protected region (a module's init, lbProtect). Bases
// must be registered before the classes derived from them in the same state.
//
// Callables are member function pointers, function pointers and lambdas without
// captures. Parameters and results convert as follows:
//  - numbers: floating types take any number; integer types (and enums) truncate
//    toward zero, and NaN, infinities and values out of the type's range are a
//    script error; bool takes only true/false;
//  - text: std::string takes a Lua string (valid UTF-8 as it is, anything else
//    read as Windows-1252); const char* also takes nil as null; results are UTF-8,
//    a null const char* gives nil;
//  - objects: T&, const T& and T* take a value of class T or a class derived from
//    it (the pointer adjusted for multiple inheritance), T* also nil; a class
//    taken by value is copied;
//  - ownership: a std::unique_ptr<T> result is *new*: the script owns the object
//    and deletes it when the value is collected (should Lua free the value
//    without calling its finaliser, as when a "C stack overflow" is raised as
//    a collection calls it: when a value is next made at its address, or at
//    the latest when the state closes). A std::unique_ptr<T> parameter is
//    *given*: the object passes to the receiver and the script value dies (any
//    later use is a script error). A T* or T& result is *borrowed*: the program
//    owns the object; a method's borrowed result keeps the value it was called on
//    alive. A class result by value is a new copy;
//  - an lbHandOver<T> result is new or borrowed as its `owned` flag says (an
//    owning list hands a removed object over, a referring one only lends it);
//  - lbPosition (script class POSITION) is an opaque list position, nil for null
//    (a null node);
//  - std::optional<T>: nil or a missing argument as empty, an empty result as nil;
//  - std::tuple<...> results are several results (out-arguments are bound through
//    a lambda that returns them this way);
//  - a lua_State* parameter takes no script argument and hands the state over;
//    an lbIgnored parameter takes any argument (or none) and ignores it.
// Each object has at most one script value per state, so casts and repeated
// lookups give the same value. When the program deletes an object that scripts
// may hold, it calls lbForget first (from any thread); the script values then die,
// and containers of the script's making that point at it are told (lbWatcher).
//
// Overloads: a name bound twice gets both; a call picks the candidate whose
// parameters fit with the fewest base-class steps (exact class before base); no
// fit is a script error naming the candidates.
//
// Errors: a C++ exception thrown by a bound function becomes a script error with
// its text.
//
// Memory: what a script owns through the bindings is charged beside Lua's own
// allocations, so that it paces Lua's collector in every state (Lua sees only
// the small values: a loop of large copies that keeps nothing would otherwise
// collect none of them); in a state that counts objects against its cap
// (lbState.h: restricted states) the cap bounds both:
//  - a new object (a std::unique_ptr or lbHandOver result, a copy) is charged its
//    footprint (its class's Footprint, or its nearest base's; none: nothing) when
//    its value is made, and released when the value is collected; past the cap
//    the object is deleted at once and the call raises the cap's error (the
//    state's memory-limit text, lbMemoryLimitError);
//  - an object given to a receiver takes its charge to the value the call was
//    made on when the script owns that value; otherwise it stays charged until
//    the state closes (the program holds it now);
//  - a binding that grows or shrinks an object in place reports it
//    (lbChargeGrowth), and one whose result could be huge asks first where
//    objects count (lbRequireRoom, bounded by lbObjectLimit), so that it
//    refuses before it allocates.
// Where objects do not count, nothing is refused: a charge only paces the
// collector.

// Metatables: scripts never reach those of instances or class tables
// (getmetatable answers false, setmetatable refuses), so no script changes how
// a class behaves or gives its values a finaliser: Lua 5.1 runs finalisers with
// hooks off, where neither a time limit nor a stop reaches.
#include "lbState.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// --- Run-time records (lbBind.cpp) ----------------------------------------------

struct lbClassInfo {
    int id = 0;                         // index into each state's class tables
    std::string name;                   // script name, set by the first registration
    const std::type_info* type = nullptr;
    void (*destroy)(void*) = nullptr;   // deletes an object held as this class
    struct BaseLink {
        const lbClassInfo* base;
        void* (*up)(void*);             // this class's pointer to the base's pointer
    };
    std::vector<BaseLink> bases;
    bool basesSet = false;
    // Bytes an object held as this class holds (lbClass::Footprint); null: none
    // of its own (its nearest base's counts, else nothing).
    std::atomic<std::size_t (*)(const void*)> footprint{nullptr};

    // `object` (held as this class) as a pointer to `target`; null when this class
    // is not `target` nor derived from it. `steps` receives the number of base steps.
    void* CastTo(void* object, const lbClassInfo& target, int* steps = nullptr) const;
};

// The record of a C++ type (created on first use, never freed).
lbClassInfo& lbNewClassInfo(const std::type_info& type, void (*destroy)(void*));
// The record of a registered class by its dynamic type, or null.
const lbClassInfo* lbFindClassInfo(const std::type_info& type);

template <class T>
void lbDestroy(void* p) {
    if constexpr (std::is_destructible_v<T>) delete static_cast<T*>(p);
}

template <class T>
lbClassInfo& lbClassOf() {
    static lbClassInfo& info = lbNewClassInfo(typeid(T), &lbDestroy<T>);
    return info;
}

enum class lbOwnership : std::uint8_t { Borrowed, Owned, Given, Forgotten };

// An opaque list position (POSITION in scripts). It carries the list it came
// from and that list's removal stamp at the time, so that a binding can refuse a
// position of another list or one whose node has left (geometry/vdScriptPosition.h).
struct lbPosition {
    void* node = nullptr;
    const void* list = nullptr;
    std::uint64_t stamp = 0;
};

// A script argument that does not fit a parameter.
struct lbArgMismatch : std::exception {
    explicit lbArgMismatch(int i) : index(i) {}
    const char* what() const noexcept override { return "a value of the wrong type"; }
    int index;
};
// A script argument of the right type whose value cannot be used.
struct lbArgError : std::exception {
    lbArgError(int i, const char* t) : index(i), text(t) {}
    const char* what() const noexcept override { return text; }
    int index;
    const char* text;
};

// Type tests and conversions (no Lua error raised).
enum : int { lbTNone = -1, lbTNil = 0, lbTBoolean = 1, lbTNumber = 3, lbTString = 4, lbTUserdata = 7 };
int lbType(lua_State* L, int index);
int lbTop(lua_State* L);
double lbNumber(lua_State* L, int index);
bool lbBoolean(lua_State* L, int index);
const char* lbString(lua_State* L, int index, std::size_t* size);
void lbPushNil(lua_State* L);
void lbPushNumber(lua_State* L, double value);
void lbPushBoolean(lua_State* L, bool value);
void lbPushString(lua_State* L, const char* text, std::size_t size);

// Objects. lbToObject throws lbArgMismatch (wrong value) or a std::runtime_error
// (a dead value); lbScoreObject answers -1 or the base steps.
void* lbToObject(lua_State* L, int index, const lbClassInfo& target, bool nilAllowed);
int lbScoreObject(lua_State* L, int index, const lbClassInfo& target, bool nilAllowed);
// Takes a script-owned object for a receiver; its value dies.
void* lbTakeObject(lua_State* L, int index, const lbClassInfo& target);
// True when the value is a live object the script owns (a new result not yet
// given away): a receiver that only points at objects must not keep one.
bool lbIsScriptOwned(lua_State* L, int index);
// Pushes an object held as `cls` (or nil for null). `identity` is the object's
// complete-object address (null: a fresh value each time, for copies);
// `dynamicObject`/`dynamicClass` its most derived class when known.
// `keepAliveIndex` (0 for none) names a stack value a borrowed result keeps alive.
void lbPushObject(lua_State* L, void* object, const lbClassInfo& cls, void* identity, lbOwnership ownership,
                  int keepAliveIndex);
// Pushes a position, held inside its script value (list walks make one per step).
void lbPushPosition(lua_State* L, const lbPosition& position);
// True when the class is registered in this state.
bool lbIsBound(lua_State* L, const lbClassInfo& cls);
// Kills the script values of the object with that complete-object address in
// every open state: at once in the calling thread's states; in another thread's,
// when that thread next enters its state or looks at an object (the address is
// queued on the state, which only its owner touches). Any thread.
void lbForgetAddress(const void* identity);

// A container of a script's making that points at objects it does not own (a
// referring list) watches each of them, so that it never keeps a dead pointer:
// the program, the document or the script's own collected values may delete any
// of them while the container lives. When a watched object is forgotten (its
// lbForget, as it dies), the watcher is told in the state's thread: at once when
// that thread deletes it, else before the script next reaches an object. A
// watcher ends each watch it no longer needs (lbUnwatch), and all of them before
// it dies.
//
//     lbWatch(L, *this, lbIdentityOf(object));    // on adding a new member
//     void Forgotten(const void* identity) noexcept override { mark it gone; }
class lbWatcher {
public:
    // The object at that complete-object address died: its watch has ended. Must
    // not throw, allocate, enter the state or touch the object.
    virtual void Forgotten(const void* identity) noexcept = 0;

protected:
    ~lbWatcher() = default;
};
// Starts watching the object at that complete-object address (once per call:
// each watch is ended by one lbUnwatch or by the object's death). May throw
// std::bad_alloc, watching nothing then.
void lbWatch(lua_State* L, lbWatcher& watcher, const void* identity);
// Ends one watch of the address by the watcher (nothing when it has none).
void lbUnwatch(lua_State* L, lbWatcher& watcher, const void* identity);

template <class T>
void* lbIdentityOf(T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        return const_cast<void*>(dynamic_cast<const void*>(p));
    } else {
        return const_cast<std::remove_const_t<T>*>(p);
    }
}

template <class T>
void lbForget(T* object) {
    if (object) lbForgetAddress(lbIdentityOf(object));
}

template <class T>
void lbPushPointer(lua_State* L, T* p, lbOwnership ownership, int keepAliveIndex) {
    using U = std::remove_const_t<T>;
    U* q = const_cast<U*>(p);
    if (!q) return lbPushNil(L);
    if constexpr (std::is_polymorphic_v<U>) {
        const std::type_info& dynamicType = typeid(*q);
        if (dynamicType != typeid(U)) {
            if (const lbClassInfo* dyn = lbFindClassInfo(dynamicType); dyn && lbIsBound(L, *dyn)) {
                // The complete object's address is its most derived class's pointer.
                return lbPushObject(L, lbIdentityOf(q), *dyn, lbIdentityOf(q), ownership, keepAliveIndex);
            }
        }
    }
    lbPushObject(L, static_cast<void*>(q), lbClassOf<U>(), lbIdentityOf(q), ownership, keepAliveIndex);
}

// The cap's error, raised by the calls below (its text is the state's
// memory-limit text).
class lbMemoryLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The cap in bytes where objects count against it, else SIZE_MAX: the most an
// estimate needs to run to before it can refuse.
std::size_t lbObjectLimit(lua_State* L);
// Whether objects count against the cap here: where not, an estimate need not run.
inline bool lbCountsObjects(lua_State* L) { return lbObjectLimit(L) != SIZE_MAX; }
// Throws lbMemoryLimitError unless `bytes` more fit under the cap (after a full
// collection where they did not at first). Nothing where objects do not count.
void lbRequireRoom(lua_State* L, std::size_t bytes);
// The object of the value at `index` went from `before` to `after` bytes in
// place. Growth is charged (to the value when the script owns it, else until the
// state closes) and, where objects count, past the cap throws
// lbMemoryLimitError, the growth staying charged; a shrink gives back as much,
// up to what the value was charged, when the script owns the value. In every
// state: the collector is paced by it.
void lbChargeGrowth(lua_State* L, int index, std::size_t before, std::size_t after);

// --- Parameter conversion ---------------------------------------------------------

struct lbIgnored;
struct lbNil;
template <class T>
concept lbIsClass = std::is_class_v<T> && !std::is_same_v<std::remove_cv_t<T>, std::string> &&
                    !std::is_same_v<std::remove_cv_t<T>, lbPosition> &&
                    !std::is_same_v<std::remove_cv_t<T>, lbIgnored> && !std::is_same_v<std::remove_cv_t<T>, lbNil>;

// A result whose ownership is known only when the call runs: new when `owned`,
// else borrowed.
template <class T>
struct lbHandOver {
    T* object = nullptr;
    bool owned = false;
};
template <class T>
struct lbIsHandOver : std::false_type {};
template <class T>
struct lbIsHandOver<lbHandOver<T>> : std::true_type {};

template <class T>
struct lbIsUniquePtr : std::false_type {};
template <class T>
struct lbIsUniquePtr<std::unique_ptr<T>> : std::true_type {};
template <class T>
struct lbIsOptional : std::false_type {};
template <class T>
struct lbIsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct lbIsTuple : std::false_type {};
template <class... T>
struct lbIsTuple<std::tuple<T...>> : std::true_type {};

template <class P, class = void>
struct lbArg;

// What every argument read from one Lua number shares: it takes one slot, is
// required, and matches a number.
struct lbNumberArgBase {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return "number"; }
    static int Score(lua_State* L, int i) { return lbType(L, i) == lbTNumber ? 0 : -1; }
};

// Numbers.
template <class P>
    requires std::is_floating_point_v<P>
struct lbArg<P> : lbNumberArgBase {
    P value;
    lbArg(lua_State* L, int i) {
        if (lbType(L, i) != lbTNumber) throw lbArgMismatch{i};
        value = static_cast<P>(lbNumber(L, i));
    }
    P Get() const { return value; }
};

template <class I>
I lbToInteger(lua_State* L, int i) {
    if (lbType(L, i) != lbTNumber) throw lbArgMismatch{i};
    // Truncation toward zero; a value the type cannot hold has no defined cast.
    const double t = std::trunc(lbNumber(L, i));
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hiExclusive = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
    if (!(t >= lo && t < hiExclusive)) throw lbArgError{i, "number has no integer representation"};
    return static_cast<I>(t);
}

template <class P>
    requires(std::is_integral_v<P> && !std::is_same_v<P, bool>)
struct lbArg<P> : lbNumberArgBase {
    P value;
    lbArg(lua_State* L, int i) : value(lbToInteger<P>(L, i)) {}
    P Get() const { return value; }
};

template <class P>
    requires std::is_enum_v<P>
struct lbArg<P> : lbNumberArgBase {
    P value;
    lbArg(lua_State* L, int i) : value(static_cast<P>(lbToInteger<std::underlying_type_t<P>>(L, i))) {}
    P Get() const { return value; }
};

template <>
struct lbArg<bool> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return "boolean"; }
    static int Score(lua_State* L, int i) { return lbType(L, i) == lbTBoolean ? 0 : -1; }
    bool value;
    lbArg(lua_State* L, int i) {
        if (lbType(L, i) != lbTBoolean) throw lbArgMismatch{i};
        value = lbBoolean(L, i);
    }
    bool Get() const { return value; }
};

// Text.
std::string lbToText(lua_State* L, int index);

template <>
struct lbArg<std::string> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return "string"; }
    static int Score(lua_State* L, int i) { return lbType(L, i) == lbTString ? 0 : -1; }
    std::string value;
    lbArg(lua_State* L, int i) {
        if (lbType(L, i) != lbTString) throw lbArgMismatch{i};
        value = lbToText(L, i);
    }
    const std::string& Get() const { return value; }
};

template <>
struct lbArg<const char*> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return "string"; }
    static int Score(lua_State* L, int i) {
        const int t = lbType(L, i);
        return t == lbTString ? 0 : t == lbTNil ? 1 : -1;
    }
    std::optional<std::string> value;
    lbArg(lua_State* L, int i) {
        const int t = lbType(L, i);
        if (t == lbTString) value = lbToText(L, i);
        else if (t != lbTNil) throw lbArgMismatch{i};
    }
    const char* Get() const { return value ? value->c_str() : nullptr; }
};

template <>
struct lbArg<lbPosition> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return "POSITION"; }
    static int Score(lua_State* L, int i) { return lbScoreObject(L, i, lbClassOf<lbPosition>(), true); }
    lbPosition value;
    lbArg(lua_State* L, int i) {
        if (auto* p = static_cast<lbPosition*>(lbToObject(L, i, lbClassOf<lbPosition>(), true))) value = *p;
    }
    lbPosition Get() const { return value; }
};

// A script argument of any type, or a missing one, that the call ignores: the
// slot of a C++ out-pointer (the value comes back as an extra result instead).
struct lbIgnored {};
// A script argument that must be nil: the overload for "nothing given" beside one
// that takes an object (a std::unique_ptr parameter does not take nil).
struct lbNil {};
template <>
struct lbArg<lbNil> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return "nil"; }
    static int Score(lua_State* L, int i) { return lbType(L, i) == lbTNil ? 0 : -1; }
    lbArg(lua_State* L, int i) {
        if (lbType(L, i) != lbTNil) throw lbArgMismatch{i};
    }
    lbNil Get() const { return {}; }
};
template <>
struct lbArg<lbIgnored> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = true;
    static const char* Name() { return "any"; }
    static int Score(lua_State*, int) { return 0; }
    lbArg(lua_State*, int) {}
    lbIgnored Get() const { return {}; }
};

template <>
struct lbArg<lua_State*> {
    static constexpr int kConsumes = 0;
    static constexpr bool kOptional = true;
    static const char* Name() { return nullptr; }
    static int Score(lua_State*, int) { return 0; }
    lua_State* value;
    lbArg(lua_State* L, int) : value(L) {}
    lua_State* Get() const { return value; }
};

// Objects by pointer, reference or copy.
template <class T>
    requires lbIsClass<T>
struct lbArg<T*> {
    using U = std::remove_const_t<T>;
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return lbClassOf<U>().name.c_str(); }
    static int Score(lua_State* L, int i) { return lbScoreObject(L, i, lbClassOf<U>(), true); }
    T* value;
    lbArg(lua_State* L, int i) : value(static_cast<T*>(lbToObject(L, i, lbClassOf<U>(), true))) {}
    T* Get() const { return value; }
};

template <class T>
    requires lbIsClass<T>
struct lbArg<T&> {
    using U = std::remove_const_t<T>;
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return lbClassOf<U>().name.c_str(); }
    static int Score(lua_State* L, int i) { return lbScoreObject(L, i, lbClassOf<U>(), false); }
    T* value;
    lbArg(lua_State* L, int i) : value(static_cast<T*>(lbToObject(L, i, lbClassOf<U>(), false))) {}
    T& Get() const { return *value; }
};

template <class T>
    requires(lbIsClass<T> && !lbIsUniquePtr<T>::value && !lbIsOptional<T>::value)
struct lbArg<T> : lbArg<const T&> {
    using lbArg<const T&>::lbArg;
};

template <class T>
struct lbArg<std::unique_ptr<T>> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    static const char* Name() { return lbClassOf<T>().name.c_str(); }
    static int Score(lua_State* L, int i) { return lbScoreObject(L, i, lbClassOf<T>(), false); }
    lua_State* L;
    int index;
    lbArg(lua_State* s, int i) : L(s), index(i) {}
    // Taken only when the call is made, after every argument converted.
    std::unique_ptr<T> Get() const { return std::unique_ptr<T>(static_cast<T*>(lbTakeObject(L, index, lbClassOf<T>()))); }
};

template <class T>
struct lbArg<std::optional<T>> {
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = true;
    static const char* Name() { return lbArg<T>::Name(); }
    static int Score(lua_State* L, int i) {
        const int t = lbType(L, i);
        return (t == lbTNil || t == lbTNone) ? 0 : lbArg<T>::Score(L, i);
    }
    std::optional<std::decay_t<decltype(std::declval<lbArg<T>>().Get())>> value;
    lbArg(lua_State* L, int i) {
        const int t = lbType(L, i);
        if (t != lbTNil && t != lbTNone) value = lbArg<T>(L, i).Get();
    }
    auto Get() const { return value; }
};

template <>
struct lbArg<const std::string&> : lbArg<std::string> {
    using lbArg<std::string>::lbArg;
};

// --- Results ---------------------------------------------------------------------

template <class R>
int lbPushResult(lua_State* L, R&& value, int keepAliveIndex) {
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<V, bool>) {
        lbPushBoolean(L, value);
    } else if constexpr (std::is_arithmetic_v<V>) {
        lbPushNumber(L, static_cast<double>(value));
    } else if constexpr (std::is_enum_v<V>) {
        lbPushNumber(L, static_cast<double>(static_cast<std::underlying_type_t<V>>(value)));
    } else if constexpr (std::is_same_v<V, std::string>) {
        lbPushString(L, value.data(), value.size());
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
        if (value) lbPushString(L, value, std::strlen(value)); else lbPushNil(L);
    } else if constexpr (std::is_same_v<V, lbPosition>) {
        if (!value.node) lbPushNil(L);
        else lbPushPosition(L, value);
    } else if constexpr (lbIsUniquePtr<V>::value) {
        lbPushPointer(L, value.release(), lbOwnership::Owned, 0);
    } else if constexpr (lbIsHandOver<V>::value) {
        if (value.owned) lbPushPointer(L, value.object, lbOwnership::Owned, 0);
        else lbPushPointer(L, value.object, lbOwnership::Borrowed, keepAliveIndex);
    } else if constexpr (lbIsOptional<V>::value) {
        if (!value) { lbPushNil(L); return 1; }
        return lbPushResult(L, std::move(*value), keepAliveIndex);
    } else if constexpr (lbIsTuple<V>::value) {
        return std::apply([&](auto&&... items) { return (0 + ... + lbPushResult(L, std::move(items), keepAliveIndex)); },
                          std::move(value));
    } else if constexpr (std::is_pointer_v<V>) {
        lbPushPointer(L, value, lbOwnership::Borrowed, keepAliveIndex);
    } else if constexpr (std::is_lvalue_reference_v<R> && !std::is_const_v<std::remove_reference_t<R>>) {
        lbPushPointer(L, &value, lbOwnership::Borrowed, keepAliveIndex);
    } else {
        static_assert(std::is_class_v<V>, "no script form for this result");
        // A value result: the script owns a copy.
        lbPushObject(L, new V(std::forward<R>(value)), lbClassOf<V>(), nullptr, lbOwnership::Owned, 0);
    }
    return 1;
}

// --- Callables -------------------------------------------------------------------

template <class F>
struct lbCallTraits;
template <class R, class... A>
struct lbCallTraits<R (*)(A...)> {
    using Result = R;
    using Params = std::tuple<A...>;
};
template <class R, class... A>
struct lbCallTraits<R (*)(A...) noexcept> : lbCallTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct lbCallTraits<R (C::*)(A...)> {
    using Result = R;
    using Params = std::tuple<C&, A...>;
};
template <class R, class C, class... A>
struct lbCallTraits<R (C::*)(A...) const> {
    using Result = R;
    using Params = std::tuple<const C&, A...>;
};
template <class R, class C, class... A>
struct lbCallTraits<R (C::*)(A...) noexcept> : lbCallTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct lbCallTraits<R (C::*)(A...) const noexcept> : lbCallTraits<R (C::*)(A...) const> {};
template <class F>
struct lbLambdaTraits;
template <class R, class C, class... A>
struct lbLambdaTraits<R (C::*)(A...) const> {
    using Result = R;
    using Params = std::tuple<A...>;
};
template <class F>
    requires std::is_class_v<F>
struct lbCallTraits<F> : lbLambdaTraits<decltype(&F::operator())> {};

template <class P>
constexpr bool lbIsObjectParam = std::is_class_v<std::remove_cvref_t<std::remove_pointer_t<P>>> &&
                                 (std::is_pointer_v<P> || std::is_reference_v<P>) &&
                                 lbIsClass<std::remove_cvref_t<std::remove_pointer_t<P>>>;

template <class... P>
constexpr bool lbFirstIsObject = false;
template <class P0, class... P>
constexpr bool lbFirstIsObject<P0, P...> = lbIsObjectParam<P0>;

// One candidate of a bound name. The callable is kept in place, 8-byte aligned
// like everything Lua allocates.
struct lbOverload {
    static constexpr std::size_t kStorage = 32;
    int (*score)(lua_State* L, int first) = nullptr;        // -1: does not fit
    int (*call)(lua_State* L, int first, const void* data) = nullptr;
    std::string (*signature)() = nullptr;                  // "(number, string)"
    alignas(8) unsigned char data[kStorage];
};

template <class F, class Params>
struct lbInvoker;
template <class F, class... P>
struct lbInvoker<F, std::tuple<P...>> {
    using Result = typename lbCallTraits<F>::Result;

    static int Score(lua_State* L, int first) {
        int index = first, total = 0, top = lbTop(L);
        bool fits = true;
        [[maybe_unused]] auto one = [&](int s, int consumes, bool optional) {
            if (!fits) return;
            if (consumes && index > top && !optional) fits = false;
            else if (s < 0) fits = false;
            else total += s;
            index += consumes;
        };
        (one(lbArg<P>::Score(L, index), lbArg<P>::kConsumes, lbArg<P>::kOptional), ...);
        return fits && index > top ? total : -1;
    }

    static int Call(lua_State* L, int first, const void* data) {
        const F& f = *std::launder(reinterpret_cast<const F*>(data));
        int index = first;
        [[maybe_unused]] auto next = [&](int consumes) {
            const int i = index;
            index += consumes;
            return i;
        };
        std::tuple<lbArg<P>...> args{lbArg<P>(L, next(lbArg<P>::kConsumes))...};
        if (index <= lbTop(L)) throw lbArgMismatch{index};
        constexpr bool isMethod = lbFirstIsObject<P...>;
        return std::apply(
            [&](auto&... a) -> int {
                if constexpr (std::is_void_v<Result>) {
                    std::invoke(f, a.Get()...);
                    return 0;
                } else {
                    return lbPushResult<Result>(L, std::invoke(f, a.Get()...), isMethod ? first : 0);
                }
            },
            args);
    }

    static std::string Signature() {
        std::string s = "(";
        bool firstName = true;
        [[maybe_unused]] auto add = [&](const char* name) {
            if (!name) return;
            if (!firstName) s += ", ";
            s += name;
            firstName = false;
        };
        (add(lbArg<P>::Name()), ...);
        return s + ")";
    }
};

template <class F>
lbOverload lbMakeOverload(F f) {
    static_assert(std::is_trivially_copyable_v<F> && sizeof(F) <= lbOverload::kStorage && alignof(F) <= 8,
                  "bind member function pointers, function pointers or lambdas without captures");
    using Inv = lbInvoker<F, typename lbCallTraits<F>::Params>;
    lbOverload o;
    o.score = &Inv::Score;
    o.call = &Inv::Call;
    o.signature = &Inv::Signature;
    std::memcpy(o.data, &f, sizeof f);
    return o;
}

// Getter and setter of a property: called with the object at stack index 1 (and
// the new value at index 3 for a setter).
struct lbAccessor {
    int (*call)(lua_State* L, const void* data) = nullptr;
    alignas(8) unsigned char data[lbOverload::kStorage];
};

template <class G>
lbAccessor lbMakeGetter(G g) {
    static_assert(std::is_trivially_copyable_v<G> && sizeof(G) <= lbOverload::kStorage);
    lbAccessor a;
    a.call = [](lua_State* L, const void* data) -> int {
        using Self = std::tuple_element_t<0, typename lbCallTraits<G>::Params>;
        const G& get = *std::launder(reinterpret_cast<const G*>(data));
        lbArg<Self> self(L, 1);
        return lbPushResult<typename lbCallTraits<G>::Result>(L, std::invoke(get, self.Get()), 1);
    };
    std::memcpy(a.data, &g, sizeof g);
    return a;
}

template <class S>
lbAccessor lbMakeSetter(S s) {
    static_assert(std::is_trivially_copyable_v<S> && sizeof(S) <= lbOverload::kStorage);
    lbAccessor a;
    a.call = [](lua_State* L, const void* data) -> int {
        using Params = typename lbCallTraits<S>::Params;
        const S& set = *std::launder(reinterpret_cast<const S*>(data));
        lbArg<std::tuple_element_t<0, Params>> self(L, 1);
        lbArg<std::tuple_element_t<1, Params>> value(L, 3);
        // A setter may take the state last, as methods do (to charge what it stores).
        if constexpr (std::tuple_size_v<Params> == 3) std::invoke(set, self.Get(), value.Get(), L);
        else std::invoke(set, self.Get(), value.Get());
        return 0;
    };
    std::memcpy(a.data, &s, sizeof s);
    return a;
}

// --- Registration ----------------------------------------------------------------

enum class lbSlot { Method, Static, Constructor, Operator, Global };

// Registers a class in the state (again: finds the existing registration).
void lbRegisterClass(lua_State* L, lbClassInfo& info, const char* name,
                     const std::vector<lbClassInfo::BaseLink>& bases);
// Adds a candidate under a name. `info` is ignored for lbSlot::Global.
void lbAddOverload(lua_State* L, const lbClassInfo* info, lbSlot slot, const char* name, const lbOverload& overload);
void lbAddProperty(lua_State* L, const lbClassInfo& info, const char* name, const lbAccessor& getter,
                   const lbAccessor* setter);
void lbAddConstant(lua_State* L, const lbClassInfo& info, const char* name, double value);

template <class T, class... Bases>
class lbClass {
public:
    lbClass(lua_State* L, const char* name) : L_(L) {
        static_assert((std::is_base_of_v<Bases, T> && ...), "a script base must be a C++ base");
        lbRegisterClass(L, lbClassOf<T>(), name,
                        {lbClassInfo::BaseLink{&lbClassOf<Bases>(), [](void* p) -> void* {
                             return static_cast<Bases*>(static_cast<T*>(p));
                         }}...});
    }

    template <class... A>
    lbClass& Constructor() {
        lbAddOverload(L_, &lbClassOf<T>(), lbSlot::Constructor, "__call",
                      lbMakeOverload([](A... a) { return std::make_unique<T>(std::forward<A>(a)...); }));
        return *this;
    }
    // A constructor of the class's own: `f` makes the object (returns a
    // std::unique_ptr<T>, maybe of a class derived from T), for one that needs
    // the state or chooses the class.
    template <class F>
    lbClass& ConstructWith(F f) {
        lbAddOverload(L_, &lbClassOf<T>(), lbSlot::Constructor, "__call", lbMakeOverload(f));
        return *this;
    }
    template <class F>
    lbClass& Method(const char* name, F f) {
        lbAddOverload(L_, &lbClassOf<T>(), lbSlot::Method, name, lbMakeOverload(f));
        return *this;
    }
    // A function in the class's table (Class.Name(...)).
    template <class F>
    lbClass& Static(const char* name, F f) {
        lbAddOverload(L_, &lbClassOf<T>(), lbSlot::Static, name, lbMakeOverload(f));
        return *this;
    }
    template <class G>
    lbClass& Property(const char* name, G get) {
        lbAddProperty(L_, lbClassOf<T>(), name, lbMakeGetter(get), nullptr);
        return *this;
    }
    template <class G, class S>
    lbClass& Property(const char* name, G get, S set) {
        const lbAccessor setter = lbMakeSetter(set);
        lbAddProperty(L_, lbClassOf<T>(), name, lbMakeGetter(get), &setter);
        return *this;
    }
    // How many bytes an object holds (spans, nodes, points), for the memory cap:
    // `F` is a function `std::size_t (const T&)`, cheap for a value a script makes
    // often (it runs for every new object the script gets).
    template <auto F>
    lbClass& Footprint() {
        lbClassOf<T>().footprint.store([](const void* p) -> std::size_t { return F(*static_cast<const T*>(p)); },
                                       std::memory_order_relaxed);
        return *this;
    }
    lbClass& Constant(const char* name, double value) {
        lbAddConstant(L_, lbClassOf<T>(), name, value);
        return *this;
    }
    // A metamethod ("__add", "__sub", "__mul", "__unm", "__concat", "__tostring",
    // ...); its parameters say which operand orders it takes.
    template <class F>
    lbClass& Operator(const char* metaName, F f) {
        lbAddOverload(L_, &lbClassOf<T>(), lbSlot::Operator, metaName, lbMakeOverload(f));
        return *this;
    }

private:
    lua_State* L_;
};

template <class F>
void lbFunction(lua_State* L, const char* name, F f) {
    lbAddOverload(L, nullptr, lbSlot::Global, name, lbMakeOverload(f));
}

// Registers POSITION (the opaque list position) in the state.
void lbRegisterPosition(lua_State* L);

// What a bound name is to scripts, for lbBoundMembers and lbRefuseMember.
enum class lbMemberKind : std::uint8_t { Global, Constructor, Method, Static, Getter, Setter, Operator };
struct lbBoundMember {
    std::string className;  // the class that binds it; empty for a global function
    std::string name;       // empty for a constructor; "__add" and the like for operators
    lbMemberKind kind = lbMemberKind::Global;
    friend bool operator==(const lbBoundMember&, const lbBoundMember&) = default;
};

// Every global function, constructor, method, static function, property getter
// and setter and operator bound in the state, by class (constants, which only
// read a number, are left out). A member a class inherits is listed once, under
// the class that binds it; an operator a class copied from its base is listed
// under both, since each keeps its own. Call it inside a protected region,
// before scripts run (see lbRefuseMember).
std::vector<lbBoundMember> lbBoundMembers(lua_State* L);

// Decides, at each call of a refused member, whether this call may go ahead
// after all: called with the call's arguments on the stack (the receiver of a
// method or property at index 1). It may throw; the text becomes the script
// error.
using lbAllowWhen = bool (*)(lua_State* L);

// Makes a bound member raise `text` (behind the calling script's position)
// whenever a script calls it, reads or writes it (a property), unless
// `allowWhen` is given and answers true for that call. Nothing the member would
// do happens. The name stays bound, so a script that only looks for the member
// still finds it and the refusal names it; derived classes reach the refusal
// through the class that binds it, and overloads added later are refused too.
// Call it inside a protected region after the bindings are registered and
// before any script runs (a lookup through a derived class keeps what it found
// there); a property refused once keeps its first refusal. False
// (nothing changed) when the state has no such member: its library is not
// loaded.
bool lbRefuseMember(lua_State* L, const lbBoundMember& member, const std::string& text,
                    lbAllowWhen allowWhen = nullptr);

// Whether a bound member is refused in the state: not, always, or unless its
// test lets the call by. Call it inside a protected region.
enum class lbRefusal : std::uint8_t { None, Always, UnlessAllowed };
lbRefusal lbRefusalOf(lua_State* L, const lbBoundMember& member);
