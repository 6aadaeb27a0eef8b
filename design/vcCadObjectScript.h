#pragma once
// What the design-object script modules ("luaCadObject", "luaVectorSelection")
// need from the libraries above design/.
//
//     // text/: bound right after CadObject, in the same module
//     const bool bound = AddCadObjectScriptExtension([](lua_State* L) { lbClass<txtBlock, vcCadObject>(L, ...); });
//     // document/: the open document's part, filled while the library loads
//     SetCadObjectScriptDocument({&CopySelected, &FindObject, &HoldsObject});
//
// Without a document part no document is open: CreateCopyOfSelectedContours
// gives nil, any id may be assigned and the selection takes no object. Written while libraries load, read on
// the user-interface thread.
#include <memory>

struct lua_State;
class utUuid;
class vcCadObject;
class vdContourGroup;

// Binds classes derived from CadObject that live above design/.
using vcCadObjectScriptExtension = void (*)(lua_State* L);
// Adds an extension (run in the order added); true, for a static initialiser.
bool AddCadObjectScriptExtension(vcCadObjectScriptExtension extension);

struct vcCadObjectScriptDocument {
    // The open document's selected vectors as copies in a new owning group, with
    // no open or duplicate vector removed and no question asked; null without a
    // document or when the selection gives nothing.
    std::unique_ptr<vdContourGroup> (*copySelectedContours)() = nullptr;
    // The open document's object with that id, looked for inside groups too;
    // null without a document or when none has it.
    vcCadObject* (*findObject)(const utUuid& id) = nullptr;
    // Whether the object is one that a layer of the open document lists, where
    // the document keeps what it selects; false without a document.
    bool (*holdsObject)(const vcCadObject* object) = nullptr;
};
void SetCadObjectScriptDocument(const vcCadObjectScriptDocument& document);
const vcCadObjectScriptDocument& GetCadObjectScriptDocument();
