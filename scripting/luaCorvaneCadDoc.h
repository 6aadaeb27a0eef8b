#pragma once
// Script access to the open design document (module "luaCorvaneCadDoc", script
// class CadDocument), and the program-wide post-processor parameter list that
// after-output scripts read through it.
//
//     local doc = CadDocument()
//     if doc.InMM then ... end
//     local first = doc.PostProcessorParameters:GetString("ppFirstFileOutput", "")
//
// Members answer for the document open at the moment of the call; a script may
// keep a CadDocument across document changes. This library binds the members
// that need no document (Exists, InMM, InInches, PostProcessorParameters,
// IsZephrel, IsBetaBuild and the version). The document layer sits above it:
// it tells this one whether a document is open through SetCadDocumentOpenQuery,
// and adds the members and global functions that need the document through
// AddCadDocumentExtension, both while its library loads. The module runs the
// extensions in the order they were added, right after its own members, so
// CadDocument stays one module bound first. User-interface thread only.
struct lua_State;
class utParameterList;

// The script class CadDocument: no data; every member looks the document up.
struct luaCorvaneCadDoc {};

// The program-wide post-processor parameters: the machine-file saver empties and
// fills it before each output, the post-processor adds its "pp" values, and the
// scripts run after the output read it.
utParameterList& GetPostProcessorParameters();

// Whether a design document is open (installed by the document layer; null: none).
using luaCadDocumentOpenQuery = bool (*)();
void SetCadDocumentOpenQuery(luaCadDocumentOpenQuery query);

// More members of CadDocument (and global functions of the module), registered in
// the state the module binds: each reopens the class with
// lbClass<luaCorvaneCadDoc>(L, "CadDocument"). False fails the binding. Adding
// the same function twice adds it once.
using luaCadDocumentExtension = bool (*)(lua_State* L);
void AddCadDocumentExtension(luaCadDocumentExtension extension);

// The program's version as scripts read it: major + minor / 1000 (6.503).
double GetScriptAppVersion();

// Registers CadDocument in the state; false without a state.
bool InitCorvaneCadDocModule(lua_State* L);
