#pragma once
// What the selection tool runs on the selection from its double-click, keys and
// context menu, as functions of the open document, so the menu can be built
// and checked as data and the commands run without a window.
//
//     vcMenuModel m = vcBuildSelectionMenu(doc, view, world);   // greyed, with layer sub-menus
//     vcRunSelectionMenuCommand(doc, view, world, chosenId);
//     vcMoveSelectionToLayer(doc, layer);                        // one undo step (462)
//
// Layer sub-menus: "copy to layer" items 666 + n and "move to layer" items
// 437 + n, n counting the layers that are not system layers in list order.
// Failure: every function does nothing (false) without a selection to work on;
// a layer copy whose copy or paste fails records nothing.
// User-interface thread only.
#include <functional>

#include "gePoint.h"
#include "vcViewShell.h"

class CorvaneCadDoc;
class vcCadLayer;
class vcCadView;

namespace vcSelectMenu {
constexpr int kGeneralMenu = 221, kComponentMenu = 318;
constexpr int kCopyToLayerBase = 666, kMoveToLayerBase = 437;
// At most this many layers are listed in each sub-menu (the id ranges must not meet).
constexpr int kMaxListedLayers = 200;
constexpr int kCopyToNewLayer = 33372, kMoveToNewLayer = 33131;
constexpr int kCopyToLayerTitle = 850, kMoveToLayerTitle = 461, kNewLayerText = 460;
}  // namespace vcSelectMenu

// The context menu for a right click at `world` (menu 318 for one selected
// component preview, else 221) with its greying and the two layer sub-menus.
vcMenuModel vcBuildSelectionMenu(CorvaneCadDoc& doc, vcCadView* view, const gePoint2& world);
// Whether the main window runs `command` now: the entries the menu only posts
// there (Cut, Copy, Paste, Undo, Redo, Node Editing, ...) are greyed as the Edit
// menu and the toolbar grey them. The application installs it; null, the
// default, leaves them to the menu's own rules.
void vcSetPostedCommandEnabledHook(std::function<bool(int command)> hook);
// Runs the chosen item (0: nothing).
void vcRunSelectionMenuCommand(CorvaneCadDoc& doc, vcCadView* view, const gePoint2& world, int id);

// The n-th layer that is not a system layer, or null.
vcCadLayer* vcListedLayer(CorvaneCadDoc& doc, int n);
// Moves the selected objects that lie elsewhere onto the layer; one undo step
// (462). False for an empty selection or when all lie there already.
bool vcMoveSelectionToLayer(CorvaneCadDoc& doc, vcCadLayer* target);
// Copies the selection onto the layer through the clipboard; one undo step.
// The active layer is the same afterwards.
bool vcCopySelectionToLayer(CorvaneCadDoc& doc, vcCadLayer* target);
// Rotates the selection about its box's centre (keys 0 and 9); objects that
// cannot rotate leave the selection first, with message 425.
bool vcRotateSelectionBy(CorvaneCadDoc& doc, double degrees);
