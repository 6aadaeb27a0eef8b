/*
 * Binds the script class CadDocument and keeps the program-wide state behind it: the document
 * query, the extension list and the post-processor parameters. Binding a state registers the
 * built-in members first and then runs the extensions on the same state, so an extension added
 * later reaches only states bound after it.
 */
#include "luaCorvaneCadDoc.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "lbBind.h"
#include "luaScriptModule.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utVersion.h"

namespace {

std::atomic<luaCadDocumentOpenQuery> gDocumentOpen{nullptr};

// Written while libraries load, read on the user-interface thread after.
std::vector<luaCadDocumentExtension>& Extensions() {
    // A local static is built on first use, so an extension added from another file's static
    // initialiser finds a live list whatever the initialisation order.
    static std::vector<luaCadDocumentExtension> extensions;
    return extensions;
}

bool DocumentOpen() {
    // One load serves both the test and the call, so the pointer called is the one that was
    // tested.
    const luaCadDocumentOpenQuery query = gDocumentOpen.load();
    return query && query();
}

// The minor number has three digits: 6 and 503 make 6.503.
constexpr double kMinorVersionScale = 1000.0;

bool Init(lua_State* L) {
    if (!L) return false;
    lbClass<luaCorvaneCadDoc>(L, "CadDocument")
        .Constructor<>()
        .Property("Exists", [](luaCorvaneCadDoc&) { return DocumentOpen(); })
        // The job's units need no document: they are the material block's.
        .Property("InMM", [](luaCorvaneCadDoc&) { return IsAppInMM(); })
        .Property("InInches", [](luaCorvaneCadDoc&) { return !IsAppInMM(); })
        .Property("PostProcessorParameters",
                  [](luaCorvaneCadDoc&) -> utParameterList* { return &GetPostProcessorParameters(); })
        .Property("IsZephrel", [](luaCorvaneCadDoc&) { return false; })
        .Property("IsBetaBuild", [](luaCorvaneCadDoc&) { return false; })
        .Method("GetAppVersion", [](luaCorvaneCadDoc&) { return GetScriptAppVersion(); })
        .Method("GetBuildVersion", [](luaCorvaneCadDoc&) { return GetScriptAppVersion(); });
    // The first extension that fails ends the binding; what was registered before it stays in the
    // state.
    for (luaCadDocumentExtension extension : Extensions())
        if (!extension(L)) return false;
    return true;
}

const luaScriptModule module(u"luaCorvaneCadDoc", Init);

}  // namespace

utParameterList& GetPostProcessorParameters() {
    static utParameterList parameters;
    return parameters;
}

void SetCadDocumentOpenQuery(luaCadDocumentOpenQuery query) { gDocumentOpen.store(query); }

void AddCadDocumentExtension(luaCadDocumentExtension extension) {
    std::vector<luaCadDocumentExtension>& list = Extensions();
    if (extension && std::find(list.begin(), list.end(), extension) == list.end()) list.push_back(extension);
}

// The scale is a double, so the division keeps its fraction: 6 and 50 make 6.05, not 6.5.
double GetScriptAppVersion() { return GetVersionMajor() + GetVersionMinor() / kMinorVersionScale; }

bool InitCorvaneCadDocModule(lua_State* L) { return Init(L); }
