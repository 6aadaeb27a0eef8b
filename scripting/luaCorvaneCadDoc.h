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
// keep a CadDocument across document changes. This module holds the members
// machine output needs (Exists, InMM, InInches, PostProcessorParameters); the
// document layer completes it. The document layer sits above the scripting
// library, so it tells this one whether a document is open through
// SetCadDocumentOpenQuery at start-up; without it no document is open.
// User-interface thread only.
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

// Registers CadDocument in the state; false without a state.
bool InitCorvaneCadDocModule(lua_State* L);
