// The script class ToolDatabase (module "luaToolDatabase"): lets the user pick a
// tool from the program's tool database.
//
//     local t = ToolDatabase():SelectTool()     -- a new Tool, or nil for Cancel
//
// The dialog offers end mills, radiused end mills, V-bits, ball noses, engraving
// and radiused engraving tools and form tools; the Tool takes a copy of the chosen
// tool over as its cutter.
#include <memory>
#include <vector>

#include "lbBind.h"
#include "luaScriptModule.h"
#include "luaTool.h"
#include "mcToolPicker.h"

namespace {

struct luaToolDatabase {};

// The kinds in the order the dialog lists them.
const std::vector<int> kSelectableKinds = {1, 2, 3, 0, 4, 5, 8};

std::unique_ptr<luaTool> SelectTool(const luaToolDatabase&) {
    std::unique_ptr<mcTool> chosen = mcPickTool(nullptr, kSelectableKinds, nullptr);
    if (!chosen) return nullptr;
    return std::make_unique<luaTool>(std::move(chosen));
}

bool InitToolDatabaseModule(lua_State* L) {
    if (!L) return false;
    lbClass<luaToolDatabase>(L, "ToolDatabase").Constructor<>().Method("SelectTool", &SelectTool);
    return true;
}

const luaScriptModule toolDatabaseModule(u"luaToolDatabase", InitToolDatabaseModule);

}  // namespace
