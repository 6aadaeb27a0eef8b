#include "luaParameterList.h"

#include "lbBind.h"
#include "luaScriptModule.h"
#include "utParameterList.h"

namespace {

bool Named(const char* name) { return name && *name; }

}  // namespace

utParameterList* luaParameterList::List(bool create) const {
    if (!slot_) return nullptr;
    if (!*slot_ && create) *slot_ = std::make_unique<utParameterList>();
    return slot_->get();
}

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

bool luaParameterList::ParameterExists(const char* name, std::int32_t type) const {
    const utParameterList* list = List(false);
    return Named(name) && list && list->ParameterExists(name, type);
}

bool luaParameterList::DeleteParameter(const char* name, std::int32_t type) {
    utParameterList* list = List(false);
    return Named(name) && list && list->DeleteParameter(name, type);
}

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
    const char* fallback = defaultValue ? defaultValue : "";
    utParameterList* list = List(create);
    return list && name ? list->GetString(name, fallback, create) : std::string(fallback);
}

namespace {

template <class C>
void TypeConstants(C& cls) {
    cls.Constant("UTP_DOUBLE", 0).Constant("UTP_INT", 1).Constant("UTP_BOOL", 2).Constant("UTP_STRING", 3)
        .Constant("UTP_UUID", 4);
}

// Scripts may leave out the trailing create flag.
bool Flag(std::optional<bool> create) { return create.value_or(false); }

}  // namespace

bool InitParameterListModule(lua_State* L) {
    if (!L) return false;
    using PL = luaParameterList;
    lbClass<PL> view(L, "ParameterList");
    view.Method("SetDouble", &PL::SetDouble)
        .Method("SetInt", &PL::SetInt)
        .Method("SetBool", &PL::SetBool)
        .Method("SetString", &PL::SetString)
        .Method("ParameterExists", &PL::ParameterExists)
        .Method("DeleteParameter", &PL::DeleteParameter)
        .Method("GetDouble", [](PL& p, const char* n, double d, std::optional<bool> c) {
            return p.GetDouble(n, d, Flag(c));
        })
        .Method("GetInt", [](PL& p, const char* n, std::int32_t d, std::optional<bool> c) {
            return p.GetInt(n, d, Flag(c));
        })
        .Method("GetBool", [](PL& p, const char* n, bool d, std::optional<bool> c) {
            return p.GetBool(n, d, Flag(c));
        })
        .Method("GetString", [](PL& p, const char* n, const char* d, std::optional<bool> c) {
            return p.GetString(n, d, Flag(c));
        });
    TypeConstants(view);

    using UL = utParameterList;
    lbClass<UL, arObject> list(L, "utParameterList");
    list.Method("SetDouble", [](UL& l, const char* n, double v) { if (n) l.SetDouble(n, v); })
        .Method("SetInt", [](UL& l, const char* n, std::int32_t v) { if (n) l.SetInt(n, v); })
        .Method("SetBool", [](UL& l, const char* n, bool v) { if (n) l.SetBool(n, v); })
        .Method("SetString", [](UL& l, const char* n, const char* v) { if (n) l.SetString(n, v ? v : ""); })
        .Method("ParameterExists", [](const UL& l, const char* n, std::int32_t t) {
            return n && l.ParameterExists(n, t);
        })
        .Method("GetDouble", [](UL& l, const char* n, double d) { return n ? l.GetDouble(n, d) : d; })
        .Method("GetInt", [](UL& l, const char* n, std::int32_t d) { return n ? l.GetInt(n, d) : d; })
        // Reading a flag creates it: scripts rely on that.
        .Method("GetBool", [](UL& l, const char* n, bool d) { return n ? l.GetBool(n, d, true) : d; })
        .Method("GetString", [](UL& l, const char* n, const char* d) {
            return n ? l.GetString(n, d ? d : "") : std::string(d ? d : "");
        });
    TypeConstants(list);
    return true;
}

static const luaScriptModule parameterListModule(u"luaParameterList", InitParameterListModule);
