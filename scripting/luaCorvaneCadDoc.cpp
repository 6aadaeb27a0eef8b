#include "luaCorvaneCadDoc.h"

#include <atomic>

#include "lbBind.h"
#include "luaScriptModule.h"
#include "utAppShell.h"
#include "utParameterList.h"

namespace {

std::atomic<luaCadDocumentOpenQuery> gDocumentOpen{nullptr};

bool DocumentOpen() {
    const luaCadDocumentOpenQuery query = gDocumentOpen.load();
    return query && query();
}

bool Init(lua_State* L) {
    if (!L) return false;
    lbClass<luaCorvaneCadDoc>(L, "CadDocument")
        .Constructor<>()
        .Property("Exists", [](luaCorvaneCadDoc&) { return DocumentOpen(); })
        // The job's units need no document: they are the material block's.
        .Property("InMM", [](luaCorvaneCadDoc&) { return IsAppInMM(); })
        .Property("InInches", [](luaCorvaneCadDoc&) { return !IsAppInMM(); })
        .Property("PostProcessorParameters",
                  [](luaCorvaneCadDoc&) -> utParameterList* { return &GetPostProcessorParameters(); });
    return true;
}

const luaScriptModule module(u"luaCorvaneCadDoc", Init);

}  // namespace

utParameterList& GetPostProcessorParameters() {
    static utParameterList parameters;
    return parameters;
}

void SetCadDocumentOpenQuery(luaCadDocumentOpenQuery query) { gDocumentOpen.store(query); }

bool InitCorvaneCadDocModule(lua_State* L) { return Init(L); }
