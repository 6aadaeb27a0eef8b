// The script class luaUUID (module "luaUUID"): a UUID value a script makes,
// compares and prints. Its script base is UUID, so it goes wherever the program
// takes a UUID (a layer's Find, an object's lookup).
//
//     local id = luaUUID()                       -- a new unique UUID
//     print(id:AsString())                       -- "xxxxxxxx-xxxx-...", the RPC text form
//     other:Set(id:AsString())
#include "luaUUID.h"

#include <string>

#include "lbBind.h"
#include "luaScriptModule.h"

luaUUID::luaUUID() { CreateUuid(*this); }

luaUUID::luaUUID(const utUuid& id) : utUuid(id) {}

namespace {

bool InitUuidModule(lua_State* L) {
    if (!L) return false;
    using U = luaUUID;
    lbClass<U, utUuid> uuid(L, "luaUUID");
    uuid.Constructor<>().Property("IsEmpty", [](const U& u) { return IsNilUuid(u); });
    for (const char* name : {"MakeEmpty", "MakeNill"}) uuid.Method(name, [](U& u) { CreateNilUuid(u); });
    uuid.Method("CreateNew", [](U& u) { CreateUuid(u); })
        .Method("AsString", [](const U& u) { return UuidToText(u); })
        .Method("Set", [](U& u, const std::string& text) { UuidFromText(text, u); })
        .Method("IsEqual", [](const U& u, const utUuid* other) { return other && IsEqualUuid(u, *other); });
    return true;
}

const luaScriptModule uuidModule(u"luaUUID", InitUuidModule);

}  // namespace
