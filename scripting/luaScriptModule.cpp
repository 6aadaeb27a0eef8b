#include "luaScriptModule.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

luaScriptModule* moduleHead = nullptr;

// The program's modules in the order their libraries were historically linked;
// binding runs them from the last to the first.
const char16_t* const kKnownModules[] = {
    u"luaBevelCarveParameterData", u"luaCadLayer", u"luaCadLayerManager", u"luaCadObject", u"luaContour",
    u"luaContourGroup", u"luaDirRead", u"luaDrillParameterData", u"luaExternalToolpath", u"luaGeometry",
    u"luaHTML_Dialog", u"luaLeadInOutData", u"luaMaterialBlock", u"luaParameterList", u"luaPocketParameterData",
    u"luaPostProcessor", u"luaProfileParameterData", u"luaRampingData", u"luaRegistry", u"luaSpan",
    u"luaTabFormData", u"luaTool", u"luaToolDatabase", u"luaToolpathManager", u"luaToolpathPosData", u"luaUUID",
    u"luaTapercutParameterData", u"luaVectorSelection", u"luaCorvaneCadDoc",
};

int Rank(const std::u16string& name) {
    const auto it = std::find(std::begin(kKnownModules), std::end(kKnownModules), name);
    return it == std::end(kKnownModules) ? -1 : static_cast<int>(it - std::begin(kKnownModules));
}

std::vector<const luaScriptModule*> InBindingOrder() {
    // Ranked once per module, not per comparison: every engine opened (one per
    // toolpath when a template recalculates) sorts the list again.
    std::vector<std::pair<int, const luaScriptModule*>> ranked;
    for (const luaScriptModule* m = moduleHead; m; m = m->next) ranked.emplace_back(Rank(m->name), m);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const luaScriptModule*> modules;
    modules.reserve(ranked.size());
    for (const auto& r : ranked) modules.push_back(r.second);
    return modules;
}

}  // namespace

luaScriptModule::luaScriptModule(const std::u16string& moduleName, InitFunction initFunction)
    : name(moduleName), init(initFunction), next(moduleHead) {
    moduleHead = this;
}

luaScriptModule* RegisterScriptModule(const std::u16string& name, luaScriptModule::InitFunction init) {
    return new luaScriptModule(name, init);  // lives as long as the process, as the static ones
}

bool InitScriptModules(lua_State* L) {
    for (const luaScriptModule* m : InBindingOrder())
        if (!m->init || !m->init(L)) return false;
    return true;
}

std::u16string ScriptModuleOrder() {
    std::u16string text;
    for (const luaScriptModule* m : InBindingOrder()) {
        if (!text.empty()) text += u',';
        text += m->name;
    }
    return text;
}
