#pragma once
// The script class luaUUID (module "luaUUID"): a UUID value a script makes,
// compares and prints, whose script base is UUID. Other modules hand scripts a
// new one (std::unique_ptr<luaUUID>, the script owns it) to name what they made:
//
//     return std::make_unique<luaUUID>(toolpath->GetId());
//
// User-interface thread.
#include "utUuid.h"

struct luaUUID : utUuid {
    luaUUID();                            // a new unique UUID
    explicit luaUUID(const utUuid& id);   // a copy of `id`
};
