#pragma once
// The design document's own commands at the Document level of the routing
// table (the Edit menu and the commands that act on the selection), and the
// update rules they share.
//
//     apRegisterDocumentCommands(routes, host);   // with the document host
//
// The rules are functions of a snapshot of what they look at, so one table
// of cases checks them all; apDocumentStateNow takes the snapshot of the
// running program. User-interface thread only.
#include "apCommandRoutes.h"

#include <functional>
#include <memory>
#include <string>

class CorvaneCadDoc;
class apCadDocumentHost;
class veEntityGroup;

struct apDocumentState {
    bool working = false;       // the application is working
    bool jobSetupOpen = false;  // a job setup form exists
    int selected = 0;           // objects in the selection
    bool selectTool = false;    // the select tool is the active tool
};

// idle: not working and no job setup form.
bool apRuleIdle(const apDocumentState& s);
// idle+selection.
bool apRuleIdleSelection(const apDocumentState& s);
// not busy+selection: the job setup form does not matter.
bool apRuleNotBusySelection(const apDocumentState& s);
// select tool+selection(n).
bool apRuleSelectToolSelection(const apDocumentState& s, int n);

apDocumentState apDocumentStateNow(const CorvaneCadDoc* document);

// Undo (redo with `redo`): nothing while working or with an empty list. The
// selection is remembered as an entity group and selected again when the step
// left it empty; composite updates are suspended around the step (resumed on
// every way out); the views are invalidated and the active tool told. True when
// a step was taken.
bool apUndoRedo(CorvaneCadDoc& document, bool redo);
// The Undo (Redo) menu item: disabled with the plain text while working or with
// an empty list; otherwise enabled, the format filled with the newest state's
// description, or the plain text when it has none.
struct apUndoItem {
    bool enabled = false;
    std::string text;
};
apUndoItem apUndoMenuItem(CorvaneCadDoc& document, bool redo);

// Plate production (33130) with a selection: the plate dialog, which its own
// library installs; null: nothing.
void apSetPlateProductionHook(std::function<void(CorvaneCadDoc& document)> hook);

// Select by filter (33362): the geometry selector, which its own library
// installs, edits a filter and answers the entity group it selects (null:
// cancelled or nothing); the command adds it to the selection and redraws.
void apSetGeometrySelectorHook(std::function<std::unique_ptr<veEntityGroup>(CorvaneCadDoc& document)> hook);
// What 33362 runs.
void apSelectByFilter(CorvaneCadDoc& document);

// The commands the document handles and does nothing with (the framework
// counts them handled); the first seven also have the idle rule. None is on a
// menu or toolbar. Toggle Rulers (33189, F8, the drawing toolbox's double
// click) is left unhandled, and so disabled, while the views cannot hide their
// rulers: enabled, it would do nothing where a person reaches it.
inline constexpr int kIdleEmptyCommands[] = {33196, 33197, 33211, 33218, 33227, 33228, 33229};
inline constexpr int kEmptyCommands[] = {33237, 33175, 33182, 33179, 33607, 33610};
// Only an idle update rule here: the document enables them, runs nothing.
inline constexpr int kIdleUpdateOnlyCommands[] = {33194, 33195};

// Registers the Edit menu and selection table (undo, redo, copy, cut, delete,
// paste, the selections, group, ungroup, join and close, combine, centre and
// align, zoom to the selection, guide lines, text to curves), the block and
// preview switches (33202, 33219), plate production and the empty handlers at
// the Document level, over the host's document. Paste is also enabled by a
// script on the clipboard (apCommandServices::IsScriptOnClipboard). The 3D model
// commands 33247, 33355, 33341 and 33332 run the document's own (CorvaneCadDoc.h).
void apRegisterDocumentCommands(apCommandRoutes& routes, apCadDocumentHost& host);
void apUnregisterDocumentCommands(apCommandRoutes& routes);
