/*
 * Builds the selection's context menu as data, runs the entry chosen from it, and handles the
 * selection tool's keys, double click and right button. A right click builds the menu, lets the
 * view shell track it and passes the returned id to vcRunSelectionMenuCommand, which either edits
 * the document or posts the command onwards. Layer entries carry a position in the list and not a
 * layer's own id, so building and running both go through vcListedLayer and rely on the same layer
 * order. The move, rotate and nudge code adds its undo state before it touches the objects.
 */
#include "vcSelectCommands.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "cmGroupNode.h"
#include "dcDocumentShell.h"
#include "apResourceCatalogue.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "txtBlock.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vcCadToolpathPreview.h"
#include "vcComponentPreview.h"
#include "vcDesignView.h"
#include "vcEnvelopeDistorter.h"
#include "vcGuideLine.h"
#include "vcHitTest.h"
#include "vcMirrorSelection.h"
#include "vcSelectTool.h"
#include "vcSelectToolHooks.h"
#include "vcSelectionList.h"
#include "vcSelectionQueries.h"
#include "vcViewWindow.h"

namespace {

using namespace vcSelectMenu;

constexpr int kLayerMoveUndoText = 462;
constexpr int kCopyToLayerPrompt = 11701, kMoveToLayerPrompt = 11702;
constexpr int kLayerCopyUndoText = 850;
constexpr int kRotateUndoText = 304;
constexpr unsigned kMessageCannotRotate = 425;
constexpr double kKeyRotation = 45.0;  // degrees
// The handles reach this far outside the selection's box.
constexpr int kHandleReachPixels = 18;
constexpr int kNodeEditCommand = 33076, kNodeEditItem = 33098;
// The entries that the menu hands to the main window unchanged.
constexpr int kPostedCommands[] = {32981, 32995, 33002, 33082, 33141, 57634, 57635, 57637, 57643, 57644};

// The function-local static gives one shared hook that is constructed on first use, so installing
// it does not depend on the order of static initialisation.
std::function<bool(int)>& PostedCommandEnabled() {
    static std::function<bool(int)> hook;
    return hook;
}

// The command the main window runs for a menu entry, or 0 for one the menu runs itself.
int PostedCommand(int id) {
    // Node editing is the one entry whose menu id differs from the command it posts: 33098 becomes
    // 33076, and the hook is asked about 33076.
    if (id == kNodeEditItem) return kNodeEditCommand;
    for (int posted : kPostedCommands)
        if (id == posted) return id;
    return 0;
}

// Greys the entries the main window would not run now.
void GreyAsTheMainWindow(std::vector<vcMenuItem>& items) {
    if (!PostedCommandEnabled()) return;
    // The hook can only take entries away: one that the menu's own rules have already greyed is
    // not asked about and stays grey.
    for (vcMenuItem& item : items)
        if (const int command = PostedCommand(item.id); command && item.enabled)
            item.enabled = PostedCommandEnabled()(command);
}

// Keys.
constexpr unsigned kEscape = 0x1B, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kDelete = 0x2E;

bool Finite(const gePoint2& p) { return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y); }

std::string Text(int id, const char* fallback) {
    std::string s;
    // A string that loads but is empty counts as missing, so the fallback is used for it too.
    return rsLoadString(static_cast<unsigned>(id), s) && !s.empty() ? s : std::string(fallback);
}

// A command's entry: its name from the command's "prompt\nname" string (else
// `name`), the prompt for the status bar.
vcMenuItem Item(int id, const char* name) {
    vcMenuItem item(id, apCommandTooltip(id));
    // Without a name from the command string the entry takes the built-in name and returns before
    // a prompt is set.
    if (item.text.empty()) {
        item.text = name;
        return item;
    }
    item.prompt = apCommandPrompt(id);
    return item;
}

// The texts of the menu resources (ours to choose).
std::vector<vcMenuItem> GeneralMenu() {
    return {Item(57635, "Cut"), Item(57634, "Copy"), Item(57637, "Paste"), Item(33061, "Delete"), {},
            Item(33078, "Group"), Item(33370, "Ungroup"), Item(33371, "Ungroup onto Own Layers"), {},
            Item(33091, "Join with a Line"), Item(33092, "Join with a Curve"), Item(33093, "Join by Moving Ends"),
            {}, Item(33077, "Convert to Curves"), Item(33132, "Split Text into Lines"), Item(33098, "Node Editing"),
            Item(33082, "Select None"), {}, Item(33148, "Add Horizontal Guide"), Item(33149, "Add Vertical Guide"),
            Item(33150, "Delete Guide"), {}, Item(33225, "Bring Forward"), Item(33226, "Send Backward"), {},
            Item(57643, "Undo"), Item(57644, "Redo"), {}, Item(33220, "Properties...")};
}

std::vector<vcMenuItem> ComponentMenu() {
    return {Item(57635, "Cut"), Item(57634, "Copy"), Item(33061, "Delete"), {}, Item(33235, "Ungroup Component"),
            {}, Item(33220, "Properties...")};
}

// Only ever disables, so the greying rules may overlap and run in any order without undoing one
// another.
void Grey(std::vector<vcMenuItem>& items, int id) {
    for (vcMenuItem& item : items)
        if (item.id == id) item.enabled = false;
}

vcComponentPreview* SingleComponentPreview(vcSelectionList& sel) {
    if (sel.GetCount() != 1 || !sel.GetHead()->IsComponentPreview()) return nullptr;
    return dynamic_cast<vcComponentPreview*>(sel.GetHead());
}

bool AllOnLayer(vcSelectionList& sel, const vcCadLayer& layer) {
    // Starts false for an empty selection, which would otherwise count as lying on every layer and
    // tick them all.
    bool all = !sel.IsEmpty();
    sel.ForEach([&](vcCadObject* o) { all = all && o->GetLayerId() == layer.GetId(); });
    return all;
}

std::vector<vcMenuItem> LayerSubmenu(CorvaneCadDoc& doc, int base, int newLayerId, int prompt) {
    std::vector<vcMenuItem> items;
    vcSelectionList& sel = *doc.GetSelection();
    const std::string promptText = Text(prompt, "");
    // The id is base + n, so the limit keeps the two ranges apart: move entries run from 437 to
    // 636 and copy entries from 666 to 865. Layers past the 200th are not listed.
    for (int n = 0; n < kMaxListedLayers; ++n) {
        const vcCadLayer* layer = vcListedLayer(doc, n);
        if (!layer) break;
        vcMenuItem item(base + n, layer->GetName());
        item.prompt = promptText;
        item.checked = AllOnLayer(sel, *layer);
        items.push_back(item);
    }
    items.emplace_back();
    items.push_back(Item(newLayerId, "New Layer..."));
    // Replaces the name that Item took from the command string; the prompt from that string stays.
    items.back().text = Text(kNewLayerText, "New Layer...");
    return items;
}

void RedrawAndRefresh(CorvaneCadDoc& doc) {
    doc.Refresh2DView(true);
    GetDocumentShell().UpdateSelectionInfo();
}

}  // namespace

void vcSetPostedCommandEnabledHook(std::function<bool(int command)> hook) { PostedCommandEnabled() = std::move(hook); }

vcCadLayer* vcListedLayer(CorvaneCadDoc& doc, int n) {
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    for (int i = 0, k = 0; i < layers.GetCount(); ++i) {
        vcCadLayer* layer = layers.GetLayerAt(i);
        if (layer->IsSystemLayer()) continue;
        // k counts only the layers that are not system layers. With layers A, system, B and n = 1,
        // A raises k from 0 to 1, the system layer is skipped and B is returned. A negative n, or
        // one past the end, gives null.
        if (k++ == n) return layer;
    }
    return nullptr;
}

bool vcMoveSelectionToLayer(CorvaneCadDoc& doc, vcCadLayer* target) {
    vcSelectionList& sel = *doc.GetSelection();
    if (!target || sel.IsEmpty() || AllOnLayer(sel, *target)) return false;
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    // Added while the objects still lie on their old layers, and only after the checks above, so a
    // call that would change nothing leaves no undo step.
    doc.AddUndoState(std::make_unique<umVectorLayerMoveState>(kLayerMoveUndoText, &sel, target));
    // The pointers are gathered first so that no walk of the selection is in progress while
    // objects change layers.
    std::vector<vcCadObject*> objects;
    sel.ForEach([&](vcCadObject* o) { objects.push_back(o); });
    for (vcCadObject* o : objects) {
        if (o->GetLayerId() == target->GetId()) continue;
        // An object whose layer id finds no layer is left where it is.
        if (vcCadLayer* from = layers.GetLayerWithId(o->GetLayerId())) from->MoveObjectTo(o->GetId(), target);
    }
    doc.Refresh2DView(true);
    return true;
}

bool vcCopySelectionToLayer(CorvaneCadDoc& doc, vcCadLayer* target) {
    vcSelectionList& sel = *doc.GetSelection();
    if (!target || sel.IsEmpty()) return false;
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    // Copy first: a copy that fails records nothing and leaves the layers alone.
    if (!doc.CopySelectionToClipboard()) return false;
    vcCadLayer* former = layers.GetActiveLayer();
    // The paste call is given no layer, so the target is made active for its duration and the
    // former layer is put back below.
    layers.SetActiveLayer(target);
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kLayerCopyUndoText, true));
    const bool pasted = doc.DoEditPaste(false, true);
    // Added whatever the paste returned, so that the opening state (true) is always matched by a
    // closing one (false).
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kLayerCopyUndoText, false));
    if (former) layers.SetActiveLayer(former);
    doc.Refresh2DView(true);
    return pasted;
}

bool vcRotateSelectionBy(CorvaneCadDoc& doc, double degrees) {
    if (degrees == 0.0 || !std::isfinite(degrees)) return false;  // exact: no turn
    vcSelectionList& sel = *doc.GetSelection();
    // Objects that cannot rotate are dropped before the box is measured, so they do not shift the
    // pivot. This may empty the selection, hence the check that follows.
    if (doc.Deselect(static_cast<int>(vcTransformBit::kRotate)) > 0) {
        ShowMessageBoxId(kMessageCannotRotate);
        doc.Refresh2DView(true);
    }
    if (sel.IsEmpty()) return false;
    const geBox2 box = sel.GetBoundingBox();
    if (box.IsInvalid()) return false;
    // The pivot is the middle of the box: for x from 10 to 30 and y from 0 to 20 it is (20, 10).
    const geMatrix3 m = RotationMatrix2D({(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2}, degrees);
    doc.AddUndoState(std::make_unique<umVectorTransformState>(kRotateUndoText, &sel, m));
    {
        // The inner block ends the guard's life before the redraw below.
        CompositeUpdateGuard guard(doc.GetModelManager(), true, true);
        sel.Transform(m);
    }
    RedrawAndRefresh(doc);
    return true;
}

vcMenuModel vcBuildSelectionMenu(CorvaneCadDoc& doc, vcCadView* view, const gePoint2& world) {
    vcSelectionList& sel = *doc.GetSelection();
    vcMenuModel menu;
    if (vcComponentPreview* preview = SingleComponentPreview(sel)) {
        menu.items = ComponentMenu();
        CorvaneModelManager* models = doc.GetModelManager();
        const cmObjectNode* node = models ? models->FindNode(preview->GetNodeId()) : nullptr;
        // A missing model manager or node leaves node null, the cast then gives null as well, and
        // the entry is greyed just as for a node that is not a group.
        if (!dynamic_cast<const cmGroupNode*>(node)) Grey(menu.items, 33235);
    } else {
        menu.items = GeneralMenu();
        bool hasText = false, multiLine = false, hasEnvelope = false;
        sel.ForEach([&](vcCadObject* o) {
            if (auto* t = dynamic_cast<txtBlock*>(o)) {
                hasText = true;
                multiLine = multiLine || t->GetLineCount() > 1;
            }
            hasEnvelope = hasEnvelope || dynamic_cast<vcEnvelopeDistorter*>(o) != nullptr;
        });
        // Converting to curves needs a text or an envelope distorter in the selection; splitting
        // needs at least one text of more than one line. With a one-line text selected, only the
        // split entry is greyed here.
        if (hasText) {
            if (!multiLine) Grey(menu.items, 33132);
        } else {
            if (!hasEnvelope) Grey(menu.items, 33077);
            Grey(menu.items, 33132);
        }
        if (!doc.FindGuideLineAt(view, world)) Grey(menu.items, 33150);
        if (!sel.IsEmpty()) {
            // GetHead is reached only for exactly one object, because a larger count already
            // settles the condition.
            if (sel.GetCount() > 1 || !sel.GetHead()->HasPropertiesDialog()) Grey(menu.items, 33220);
            if (sel.GetCount() == 1) Grey(menu.items, 33078);
            bool group = false;
            sel.ForEach([&](vcCadObject* o) { group = group || dynamic_cast<vcCadObjectGroup*>(o) != nullptr; });
            if (!group) {
                Grey(menu.items, 33370);
                Grey(menu.items, 33371);
            }
            // The three join entries serve two cases, joining two open contours or closing a
            // single one, so they are greyed only when neither applies.
            if (!SelectionIsTwoOpenContours(&sel) && !SelectionIsSingleOpenContour(&sel))
                for (int id : {33091, 33092, 33093}) Grey(menu.items, id);
        } else {
            // Converting and splitting are absent from this list because hasText and hasEnvelope
            // stayed false, which greyed both above.
            for (int id : {57635, 57634, 33082, 33078, 33370, 33371, 33091, 33092, 33093, 33220}) Grey(menu.items, id);
        }
    }
    GreyAsTheMainWindow(menu.items);
    menu.items.emplace_back();
    // The sub-menu titles have id 0, which vcRunSelectionMenuCommand ignores; only the entries
    // inside them carry a command.
    vcMenuItem copy(0, Text(kCopyToLayerTitle, "Copy to Layer"));
    copy.submenu = LayerSubmenu(doc, kCopyToLayerBase, kCopyToNewLayer, kCopyToLayerPrompt);
    copy.prompt = Text(kCopyToLayerPrompt, "");
    vcMenuItem move(0, Text(kMoveToLayerTitle, "Move to Layer"));
    move.submenu = LayerSubmenu(doc, kMoveToLayerBase, kMoveToNewLayer, kMoveToLayerPrompt);
    move.prompt = Text(kMoveToLayerPrompt, "");
    menu.items.push_back(std::move(copy));
    menu.items.push_back(std::move(move));
    return menu;
}

void vcRunSelectionMenuCommand(CorvaneCadDoc& doc, vcCadView* view, const gePoint2& world, int id) {
    if (id <= 0) return;
    vcSelectionList& sel = *doc.GetSelection();
    const bool shift = vcIsKeyDown(0x10);
    if (id >= kMoveToLayerBase && id < kMoveToLayerBase + kMaxListedLayers) {
        // Id 439 gives n = 2, the third listed layer. A position that no longer has a layer yields
        // null, which vcMoveSelectionToLayer turns down.
        vcMoveSelectionToLayer(doc, vcListedLayer(doc, id - kMoveToLayerBase));
        return;
    }
    if (id >= kCopyToLayerBase && id < kCopyToLayerBase + kMaxListedLayers) {
        vcCadLayer* target = vcListedLayer(doc, id - kCopyToLayerBase);
        // The check is made here because vcCopySelectionToLayer itself would paste onto the layer
        // the objects already lie on.
        if (target && !AllOnLayer(sel, *target)) vcCopySelectionToLayer(doc, target);
        return;
    }
    switch (id) {
        case kCopyToNewLayer:
        case kMoveToNewLayer: {
            vcCadLayerManager& layers = doc.GetCadLayerManager();
            vcCadLayer* former = layers.GetActiveLayer();
            // Counted before the dialog opens: a higher count afterwards is the proof that a layer
            // was added, and the last user layer is then the new one.
            const int userLayers = layers.CountUserLayers();
            vcNewLayerRequest request;
            if (vcGetViewShell().DoModal(vcDialogKind::NewLayer, &request) != vcDialogOk) return;
            // The dialog appends the layer (a hidden one does not become active).
            if (layers.CountUserLayers() <= userLayers) return;
            vcCadLayer* created = layers.GetUserLayerAt(layers.CountUserLayers() - 1);
            if (!created) return;
            if (id == kMoveToNewLayer)
                vcMoveSelectionToLayer(doc, created);
            else
                vcCopySelectionToLayer(doc, created);
            // Restored last, after the move or copy. vcCopySelectionToLayer puts back whichever
            // layer was active when it was called, which by then may be the new one.
            if (!request.makeActive && former) layers.SetActiveLayer(former);
            return;
        }
        case 33061: doc.DeleteSelection(); return;
        case 33077:
            doc.ConvertSelectedTextToCurves(view);
            doc.ConvertToCurves();
            return;
        case 33078: doc.GroupSelection(view); return;
        case 33091:
        case 33092:
        case 33093:
            // The difference numbers the way of joining: 33091 gives 0 for a line, 33092 gives 1
            // for a curve and 33093 gives 2 for moving the ends. Both calls take the same numbers.
            if (SelectionIsTwoOpenContours(&sel))
                doc.JoinSelectedVectors(id - 33091);
            else
                doc.CloseSelectedVector(id - 33091);
            return;
        // These three ids do not follow the order of the join numbers (1, 0, 2), so each is
        // written out instead of being subtracted from a base.
        case 33095: doc.CloseSelectedVector(1); return;
        case 33096: doc.CloseSelectedVector(0); return;
        case 33097: doc.CloseSelectedVector(2); return;
        case 33132: doc.SplitSelectedTextIntoLines(view); return;
        case 33148: doc.AddHorizontalGuide(view, world); return;
        case 33149: doc.AddVerticalGuide(view, world); return;
        case 33150: doc.RemoveGuideLineAt(view, world); return;
        case 33220:
            if (sel.GetCount() == 1) sel.GetHead()->ShowPropertiesDialog();
            return;
        case 33225:
        case 33226:
            if (sel.GetCount() == 1)
                if (vcCadLayer* l = doc.GetCadLayerManager().GetLayerWithId(sel.GetHead()->GetLayerId())) {
                    l->ReorderObject(sel.GetHead(), id == 33225);
                    doc.Refresh2DView(true);
                }
            return;
        case 33235:
        // Shift is read from the keyboard when the command runs, not when the menu was opened. The
        // last argument is true only for ungrouping onto the objects' own layers.
        case 33370: doc.UngroupSelection(view, shift, false); return;
        case 33371: doc.UngroupSelection(view, shift, true); return;
        case kNodeEditItem: PostCommand(kNodeEditCommand); return;
        // Everything not handled above goes on under its own id, including Cut, Copy, Paste, Undo
        // and Redo.
        default: PostCommand(id); return;
    }
}

// ---- the selection tool's handlers ------------------------------------------------------------

void vcSelectTool::OnKeyDown(vcCadView* view, unsigned key, unsigned, unsigned keyFlags, const vcPixel&,
                             const gePoint2&) {
    CorvaneCadDoc* doc = GetDocument();
    vcDesignView* v = DesignView(view);
    if (!doc || !v) return;
    vcSelectionList& sel = *doc->GetSelection();
    const bool shift = (keyFlags & vcDesignView::kShift) || vcIsKeyDown(0x10);
    const bool ctrl = (keyFlags & vcDesignView::kControl) || vcIsKeyDown(0x11);
    bool redraw = false;
    // Escape leaves transform mode and drops the drag state even when nothing is selected. After
    // it the selection is empty, so the nudge below does not run.
    if (key == kEscape) {
        if (!sel.IsEmpty()) {
            doc->ClearSelection();
            redraw = true;
        }
        transformMode_ = false;
        ClearDragState();
    }
    // The four arrow codes are consecutive, 0x25 to 0x28, so a range test covers them. nudging_
    // keeps a key that arrives during a nudge from starting another one inside it.
    if (!sel.IsEmpty() && flags_.transformsAllowed && key >= kLeft && key <= kDown && !nudging_) {
        nudging_ = true;
        const gePoint2 step = vcGetNudgeVector(key, *v, shift, ctrl);
        geBox2 area = sel.GetBoundingBox();
        // The reach is in pixels and the box in world units, so it is divided by the scale: at
        // scale 2, 18 pixels are 9 units.
        if (transformMode_) area.Expand(kHandleReachPixels / v->GetScale());
        const geMatrix3 m = TranslationMatrix2D(geVector2(step.x, step.y));
        v->AddUndoState(std::make_unique<umVectorTransformState>(vcSelectUndoText::kNudge, &sel, m));
        sel.Transform(m);
        // The repainted area covers the box before and after the move; with only the new one, the
        // old image could stay on screen.
        area.Merge(sel.GetBoundingBox());
        v->InvalidateBox(area, 1);
        nudging_ = false;
    }
    // While the mouse is captured by a drag, Delete and the letter and digit keys do nothing;
    // Escape and the arrows above still act.
    if (!feedback_.mouseCaptured) {
        switch (key) {
            case kDelete: doc->DeleteSelection(); break;
            case '0': vcRotateSelectionBy(*doc, -kKeyRotation); break;
            case '9': vcRotateSelectionBy(*doc, kKeyRotation); break;
            case 'G': doc->GroupSelection(view); break;
            case 'H': MirrorSelection(4, &sel, ctrl, shift); break;
            case 'V': MirrorSelection(5, &sel, ctrl, shift); break;
            // Ctrl takes the place of the last argument, so Ctrl+U does what menu entry 33371
            // does.
            case 'U': doc->UngroupSelection(view, shift, ctrl); break;
            default: break;
        }
    }
    if (redraw) v->Invalidate(true);
}

void vcSelectTool::OnLButtonDblClk(vcCadView* view, unsigned flags, const vcPixel&, const gePoint2& world) {
    CorvaneCadDoc* doc = GetDocument();
    vcDesignView* v = DesignView(view);
    if (!doc || !v || !Finite(world)) return;
    const vcSelectToolHooks& hooks = vcGetSelectToolHooks();
    // The tiling hook sees the click first; when it returns true, neither objects nor sheets are
    // looked at.
    if (hooks.tilingClick && hooks.tilingClick(view, world)) return;
    vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kSpans | vcHitMode::kToolpathPreviews);
    if (doc->GetCadLayerManager().HitTestEditableLayers(request) && request.hit && request.hit->GetObject()) {
        vcCadObject* object = request.hit->GetObject();
        if (auto* preview = dynamic_cast<vcCadToolpathPreview*>(object)) {
            const int index = GetToolpathManager().GetToolpathIndex(preview->GetToolpathId());
            // A negative index means that the preview's toolpath was not found; the click then
            // opens nothing.
            if (index >= 0) {
                // The form opens in the toolpaths pane: bring it forward first.
                if (hooks.showToolpathsPane) hooks.showToolpathsPane();
                GetToolpathManager().EditToolpath(index);
            }
        } else if (flags & vcDesignView::kControl) {
            object->ShowPropertiesDialog();
        }
        // A hit on an object ends the handling even when nothing was opened, as for a plain double
        // click without Ctrl, so the active sheet changes only on a click that hits no object.
        return;
    }
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    if (layers.GetSheetCount() > 1) {
        const int sheet = layers.SheetAtPoint(world, true);
        // The sign is tested before the cast, since a negative result would turn into a large
        // unsigned sheet number.
        if (sheet >= 0 && static_cast<std::uint32_t>(sheet) != layers.GetActiveSheet()) {
            layers.SetActiveSheet(static_cast<std::uint32_t>(sheet));
            v->Invalidate(true);
        }
    }
}

void vcSelectTool::OnRButtonDown(vcCadView* view, unsigned, const vcPixel& client, const gePoint2& world) {
    CorvaneCadDoc* doc = GetDocument();
    vcDesignView* v = DesignView(view);
    if (!doc || !v || GetAppWorkingCount() > 0) return;
    if (!feedback_.mouseCaptured) {
        // A guide under the cursor takes the click: its properties dialog opens in place of the
        // menu. During a mouse capture this is skipped and the menu comes up.
        if (vcGuideLine* guide = doc->FindGuideLineAt(view, world)) {
            vcGetViewShell().DoModal(vcDialogKind::GuideProperties, guide);
            v->Invalidate(true);
            return;
        }
    }
    const vcMenuModel menu = vcBuildSelectionMenu(*doc, view, world);
    // Tracking returns the chosen id, and the command then runs with the same world point the menu
    // was built for, so the guide entries act where the click was made.
    const int id = vcGetViewShell().TrackPopupMenu(menu, {client.x + 2, client.y + 2});
    vcRunSelectionMenuCommand(*doc, view, world, id);
}
