/*
 * Offers parameter lists to scripts as two classes: ParameterList works through a slot whose list
 * may not exist yet, utParameterList works on a list directly. Script writes go through Charged,
 * which works out how much the parameter may grow, asks the binding layer for room, does the write
 * and then reports the size found afterwards. Reads take the same path where they pass the create
 * flag, since they can then add a parameter. One size formula serves all of these steps, so the
 * figures before and after can be compared.
 */
#include "luaParameterList.h"

#include "lbBind.h"
#include "luaScriptModule.h"
#include "utParameterList.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// Null and empty names count alike: for either, the setters make no new list and Charged does no
// accounting.
bool Named(const char* name) { return name && *name; }

// A parameter as the list holds it: the object, its place in the list, the
// allocations of its texts.
constexpr std::size_t kParameterBytes = sizeof(utParameter) + 4 * sizeof(void*);

// An estimate, not a measurement: a fixed part plus the bytes of both texts, so a 4-byte name with
// a 10-byte text counts kParameterBytes + 14.
std::size_t OneParameter(const utParameter& p) {
    return kParameterBytes + p.GetName().size() + p.GetString().size();
}

// A missing list, an empty name or an absent parameter counts 0, so a new parameter is charged in
// full.
std::size_t ParameterBytes(const utParameterList* list, std::string_view name, std::int32_t type) {
    const utParameter* p = list && !name.empty() ? list->Find(name, type) : nullptr;
    return p ? OneParameter(*p) : 0;
}

std::size_t ListBytes(const utParameterList& list) { return luaParameterBytes(&list); }

// One write of `name` by the script on the value at stack index 1: `list` is
// called before and after (the write may create the list). A null name: a call
// that writes nothing.
template <class List, class F>
auto Charged(lua_State* L, List list, const char* name, std::int32_t type, const char* text, F&& write) {
    if (!Named(name)) return write();
    // Room is asked for before the write, so if this call does not return normally the list is
    // still unchanged.
    const std::size_t before = luaBeforeParameterWrite(L, list(), name, type, text ? std::strlen(text) : 0);
    auto done = [&] { luaAfterParameterWrite(L, 1, list(), name, type, before); };
    // A write without a result has nothing to hold; in the other branch the result must be kept
    // while the accounting runs, because that has to follow the write.
    if constexpr (std::is_void_v<decltype(write())>) {
        write();
        done();
    } else {
        auto result = write();
        done();
        return result;
    }
}

}  // namespace

// The walk ends at the first null GetAt returns, and a null list counts 0.
std::size_t luaParameterBytes(const utParameterList* list) {
    std::size_t bytes = 0;
    if (list)
        for (std::size_t i = 0; const utParameter* p = list->GetAt(i); ++i) bytes += OneParameter(*p);
    return bytes;
}

// Compares the parameter's present size with the size it would have after the write. Replacing a
// 10-byte text by one of 25 bytes under the same name asks for 15 bytes; a shorter text asks for
// nothing. The caller must keep the returned size and hand it to luaAfterParameterWrite.
std::size_t luaBeforeParameterWrite(lua_State* L, const utParameterList* list, std::string_view name,
                                    std::int32_t type, std::size_t valueBytes) {
    const std::size_t before = ParameterBytes(list, name, type);
    const std::size_t after = kParameterBytes + name.size() + valueBytes;
    // The sizes are unsigned, so this test also keeps the subtraction from wrapping round when the
    // value shrinks.
    if (after > before) lbRequireRoom(L, after - before);
    return before;
}

// Measures the parameter again instead of reusing the estimate, so the charge follows what the
// list holds now. The type must be the one given before the write, or the two sizes would describe
// different parameters.
void luaAfterParameterWrite(lua_State* L, int index, const utParameterList* list, std::string_view name,
                            std::int32_t type, std::size_t before) {
    lbChargeGrowth(L, index, before, ParameterBytes(list, name, type));
}

// Without a slot there is nowhere to keep a list, so the answer is null even with create. The slot
// owns the list and the returned pointer is only borrowed.
utParameterList* luaParameterList::List(bool create) const {
    if (!slot_) return nullptr;
    if (!*slot_ && create) *slot_ = std::make_unique<utParameterList>();
    return slot_->get();
}

// The name decides whether a list may be created, so a null or empty one does not bring an empty
// list into being. The other setters work the same way.
void luaParameterList::SetDouble(const char* name, double value) {
    if (utParameterList* list = List(Named(name))) list->SetDouble(name, value);
}
void luaParameterList::SetInt(const char* name, std::int32_t value) {
    if (utParameterList* list = List(Named(name))) list->SetInt(name, value);
}
void luaParameterList::SetBool(const char* name, bool value) {
    if (utParameterList* list = List(Named(name))) list->SetBool(name, value);
}
void luaParameterList::SetString(const char* name, const char* value) {
    if (utParameterList* list = List(Named(name))) list->SetString(name, value ? value : "");
}

// Looks without creating, so a question about a parameter leaves an empty slot empty.
bool luaParameterList::ParameterExists(const char* name, std::int32_t type) const {
    const utParameterList* list = List(false);
    return Named(name) && list && list->ParameterExists(name, type);
}

bool luaParameterList::DeleteParameter(const char* name, std::int32_t type) {
    utParameterList* list = List(false);
    return Named(name) && list && list->DeleteParameter(name, type);
}

// The flag is used twice: it lets the slot get a list, and it is passed on to that list's own
// getter. Without a list or a name the default comes straight back.
double luaParameterList::GetDouble(const char* name, double defaultValue, bool create) {
    utParameterList* list = List(create);
    return list && name ? list->GetDouble(name, defaultValue, create) : defaultValue;
}
std::int32_t luaParameterList::GetInt(const char* name, std::int32_t defaultValue, bool create) {
    utParameterList* list = List(create);
    return list && name ? list->GetInt(name, defaultValue, create) : defaultValue;
}
bool luaParameterList::GetBool(const char* name, bool defaultValue, bool create) {
    utParameterList* list = List(create);
    return list && name ? list->GetBool(name, defaultValue, create) : defaultValue;
}
std::string luaParameterList::GetString(const char* name, const char* defaultValue, bool create) {
    // A null default becomes an empty text here, because a std::string must not be built from a
    // null pointer.
    const char* fallback = defaultValue ? defaultValue : "";
    utParameterList* list = List(create);
    return list && name ? list->GetString(name, fallback, create) : std::string(fallback);
}

namespace {

// Shared by both classes, so a script finds the same numbers on either one for the type argument
// of ParameterExists.
template <class C>
void TypeConstants(C& cls) {
    cls.Constant("UTP_DOUBLE", 0).Constant("UTP_INT", 1).Constant("UTP_BOOL", 2).Constant("UTP_STRING", 3)
        .Constant("UTP_UUID", 4);
}

// Scripts may leave out the trailing create flag.
bool Flag(std::optional<bool> create) { return create.value_or(false); }
// The name a read writes: only with the create flag.
const char* Writing(const char* name, std::optional<bool> create) { return Flag(create) ? name : nullptr; }

}  // namespace

bool InitParameterListModule(lua_State* L) {
    if (!L) return false;
    using PL = luaParameterList;
    lbClass<PL> view(L, "ParameterList");
    // Asks the object for its list afresh at each call, so that Charged can see a list the write
    // has just made. The captured reference is used only while the bound method runs.
    auto of = [](const PL& p) { return [&p] { return p.HeldParameters(); }; };
    view.Method("SetDouble",
                [of](PL& p, const char* n, double v, lua_State* s) {
                    Charged(s, of(p), n, UTP_DOUBLE, nullptr, [&] { p.SetDouble(n, v); });
                })
        .Method("SetInt",
                [of](PL& p, const char* n, std::int32_t v, lua_State* s) {
                    Charged(s, of(p), n, UTP_INT, nullptr, [&] { p.SetInt(n, v); });
                })
        .Method("SetBool",
                [of](PL& p, const char* n, bool v, lua_State* s) {
                    Charged(s, of(p), n, UTP_BOOL, nullptr, [&] { p.SetBool(n, v); });
                })
        .Method("SetString",
                [of](PL& p, const char* n, const char* v, lua_State* s) {
                    Charged(s, of(p), n, UTP_STRING, v, [&] { p.SetString(n, v); });
                })
        .Method("ParameterExists", &PL::ParameterExists)
        .Method("DeleteParameter", &PL::DeleteParameter)
        .Method("GetDouble", [of](PL& p, const char* n, double d, std::optional<bool> c, lua_State* s) {
            // For a plain read Writing gives null, and Charged then runs the read without any
            // accounting.
            return Charged(s, of(p), Writing(n, c), UTP_DOUBLE, nullptr, [&] { return p.GetDouble(n, d, Flag(c)); });
        })
        .Method("GetInt", [of](PL& p, const char* n, std::int32_t d, std::optional<bool> c, lua_State* s) {
            return Charged(s, of(p), Writing(n, c), UTP_INT, nullptr, [&] { return p.GetInt(n, d, Flag(c)); });
        })
        .Method("GetBool", [of](PL& p, const char* n, bool d, std::optional<bool> c, lua_State* s) {
            return Charged(s, of(p), Writing(n, c), UTP_BOOL, nullptr, [&] { return p.GetBool(n, d, Flag(c)); });
        })
        .Method("GetString", [of](PL& p, const char* n, const char* d, std::optional<bool> c, lua_State* s) {
            // The default is passed as the text because it is what a creating read would store: a
            // 12-byte default is reckoned as 12 bytes on top of the fixed part and the name.
            return Charged(s, of(p), Writing(n, c), UTP_STRING, d, [&] { return p.GetString(n, d, Flag(c)); });
        });
    TypeConstants(view);

    using UL = utParameterList;
    // Names arObject as the base class, which CorvaneScriptInterface::Bind registers before it
    // runs the modules.
    lbClass<UL, arObject> list(L, "utParameterList");
    // The program's lists (the post-processor parameters) keep what a
    // definition writes until the state closes, so it stays charged until then.
    auto at = [](const UL& l) { return [&l] { return &l; }; };
    // ListBytes adds up the whole list with the same formula that single writes are charged by.
    list.Footprint<&ListBytes>()
        .Method("SetDouble",
                [at](UL& l, const char* n, double v, lua_State* s) {
                    // Charged still calls the write when the name is null, so the null test has to
                    // stand inside the lambda.
                    Charged(s, at(l), n, UTP_DOUBLE, nullptr, [&] { if (n) l.SetDouble(n, v); });
                })
        .Method("SetInt",
                [at](UL& l, const char* n, std::int32_t v, lua_State* s) {
                    Charged(s, at(l), n, UTP_INT, nullptr, [&] { if (n) l.SetInt(n, v); });
                })
        .Method("SetBool",
                [at](UL& l, const char* n, bool v, lua_State* s) {
                    Charged(s, at(l), n, UTP_BOOL, nullptr, [&] { if (n) l.SetBool(n, v); });
                })
        .Method("SetString",
                [at](UL& l, const char* n, const char* v, lua_State* s) {
                    Charged(s, at(l), n, UTP_STRING, v, [&] { if (n) l.SetString(n, v ? v : ""); });
                })
        .Method("ParameterExists", [](const UL& l, const char* n, std::int32_t t) {
            return n && l.ParameterExists(n, t);
        })
        .Method("GetDouble", [](UL& l, const char* n, double d) { return n ? l.GetDouble(n, d) : d; })
        .Method("GetInt", [](UL& l, const char* n, std::int32_t d) { return n ? l.GetInt(n, d) : d; })
        // Reading a flag creates it: scripts rely on that.
        .Method("GetBool",
                [at](UL& l, const char* n, bool d, lua_State* s) {
                    // Charged like a write because of the true passed to the list; a null name
                    // creates nothing and gives the default.
                    return Charged(s, at(l), n, UTP_BOOL, nullptr, [&] { return n ? l.GetBool(n, d, true) : d; });
                })
        .Method("GetString", [](UL& l, const char* n, const char* d) {
            return n ? l.GetString(n, d ? d : "") : std::string(d ? d : "");
        });
    TypeConstants(list);
    return true;
}

// Its construction registers the module while the program loads; InitParameterListModule can also
// be called directly to bind a single state.
static const luaScriptModule parameterListModule(u"luaParameterList", InitParameterListModule);
