#pragma once
// The script view of a holder's parameter list (script class ParameterList), and
// the module that binds it with utParameterList.
//
// A holder (a design object, a component node, a test class) derives from
// luaParameterList as one of its bases and hands it the address of its own
// `std::unique_ptr<utParameterList>`, so scripts and the program read and write
// the same list. Writes create the list on demand; reads create it only when
// their `create` argument is true. A view without a slot (null address) writes
// nothing and reads defaults.
//
//     class vcThing : public arObject, public luaParameterList {
//         std::unique_ptr<utParameterList> parameters_;
//     public:
//         vcThing() : luaParameterList(&parameters_) {}
//     };
//     lbClass<vcThing, arObject, luaParameterList>(L, "Thing");
//
// Names and string values are UTF-8 here (the binding layer converts script
// text).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct lua_State;
class utParameterList;

class luaParameterList {
public:
    explicit luaParameterList(std::unique_ptr<utParameterList>* slot) : slot_(slot) {}
    virtual ~luaParameterList() = default;
    luaParameterList(const luaParameterList&) = delete;
    luaParameterList& operator=(const luaParameterList&) = delete;

    void SetDouble(const char* name, double value);
    void SetInt(const char* name, std::int32_t value);
    void SetBool(const char* name, bool value);
    void SetString(const char* name, const char* value);
    bool ParameterExists(const char* name, std::int32_t type) const;
    bool DeleteParameter(const char* name, std::int32_t type);
    double GetDouble(const char* name, double defaultValue, bool create);
    std::int32_t GetInt(const char* name, std::int32_t defaultValue, bool create);
    bool GetBool(const char* name, bool defaultValue, bool create);
    // A null default counts as the empty text.
    std::string GetString(const char* name, const char* defaultValue, bool create);
    // The holder's list, or null while it has none.
    const utParameterList* HeldParameters() const { return slot_ ? slot_->get() : nullptr; }

private:
    // The holder's list, created when `create` is set; null without one.
    utParameterList* List(bool create) const;

    std::unique_ptr<utParameterList>* slot_;
};

// What parameters are charged to a state (lbBind.h, "Memory": against a
// restricted state's cap, and for the collector's pace in every state): each
// with its name and text. Linear in the list.
std::size_t luaParameterBytes(const utParameterList* list);
// Around one write of a parameter from a script: the first refuses (the cap's
// error) when the write would add more than fits, before anything is stored, and
// answers what the parameter holds now; the second charges what the write added
// to the value at stack index `index` (lbChargeGrowth). `valueBytes`: the text
// written (0 for other types). Where objects do not count nothing is refused,
// and the charge paces the collector only.
std::size_t luaBeforeParameterWrite(lua_State* L, const utParameterList* list, std::string_view name,
                                    std::int32_t type, std::size_t valueBytes);
void luaAfterParameterWrite(lua_State* L, int index, const utParameterList* list, std::string_view name,
                            std::int32_t type, std::size_t before);

// Registers ParameterList and utParameterList in the state (module luaParameterList).
bool InitParameterListModule(lua_State* L);
