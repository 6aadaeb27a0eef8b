/*
 * Decides what the layer controls show and carries out their commands on a document. It keeps no
 * state of its own: the queries read the layer manager afresh on each call, and the commands
 * change a layer or the manager and then refresh or mark the document. System layers are filtered
 * out by Listed, yet their names still count as taken. For a new layer, CheckNewLayer has to come
 * before AddNewLayer, which doesn't repeat the checks. In a deletion the undo states are made
 * before the change they describe.
 */
#include "uiLayerRules.h"

#include <algorithm>
#include <memory>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "rsStringTable.h"
#include "umLayerUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utEditField.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"

namespace {

// Serves both as the mask for the low 24 bits and as the value compared with.
constexpr std::uint32_t kWhite = 0xFFFFFFu;

// Null counts as not listed, so a caller that tests this first may dereference the layer
// afterwards.
bool Listed(const vcCadLayer* layer) { return layer && !layer->IsSystemLayer(); }

void AfterLayerSwitch(CorvaneCadDoc& doc) {
    doc.Refresh2DView(true);
    doc.SetModifiedFlag(true);
}

// Deselects the objects of a layer; the read-out follows when any left.
void DeselectLayerObjects(CorvaneCadDoc& doc, const vcCadLayer& layer) {
    if (doc.GetSelection()->RemoveOnLayer(layer.GetId()) > 0) GetDocumentShell().UpdateSelectionInfo();
}

// Negative when the manager doesn't hold the layer. The search goes by id, so the layer object
// itself must still exist.
int PositionOf(const vcCadLayerManager& layers, const vcCadLayer& layer) {
    return layers.IndexOfLayer(layer.GetId());
}

}  // namespace

// ---- what rows and entries show ------------------------------------------------------

int LayerRowImage(bool visible, bool locked) { return (visible ? 1 : 2) + (locked ? 2 : 0); }

// The pointers still belong to the manager, so the list is good only until a layer is removed.
std::vector<vcCadLayer*> ListedLayers(const vcCadLayerManager& layers) {
    std::vector<vcCadLayer*> out;
    for (int i = 0; i < layers.GetCount(); ++i)
        if (vcCadLayer* l = layers.GetLayerAt(i); Listed(l)) out.push_back(l);
    return out;
}

// Each break character becomes one space, so a "\r\n" pair shows as two. The stored name is not
// changed.
std::string LayerDisplayName(const std::string& name) {
    std::string out = name;
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

std::uint32_t ListedSheetCount(std::uint32_t sheetCount) { return std::min(sheetCount, kMaxListedSheets); }

// ---- the all-visible box and show or hide all -----------------------------------------------

uiShowAll ShowOrHideAllChoice(int n, int v) {
    // One layer needs its own rule: 1 / 2 is 0, so the test below would answer Hide even for a
    // hidden layer, which could then never be shown.
    if (n == 1) return v == 1 ? uiShowAll::Hide : uiShowAll::Show;
    // With 5 layers the limit is 2: two visible give Hide, one gives Show.
    return v >= n / 2 ? uiShowAll::Hide : uiShowAll::Show;  // integer division meant
}

uiTriState AllVisibleState(const vcCadLayerManager& layers) {
    const std::vector<vcCadLayer*> listed = ListedLayers(layers);
    const auto visible = std::count_if(listed.begin(), listed.end(), [](const vcCadLayer* l) { return l->IsVisible(); });
    // Tested before the comparison with the size, so an empty list gives Unchecked; 0 == 0 would
    // otherwise make it Checked.
    if (visible == 0) return uiTriState::Unchecked;
    return static_cast<std::size_t>(visible) == listed.size() ? uiTriState::Checked : uiTriState::Indeterminate;
}

// ---- Up and Down ------------------------------------------------------------------------

uiUpDownState UpDownState(int rows, int selectedRow) {
    if (rows < 2) return {};
    // With no row selected, only Down is offered.
    if (selectedRow < 0) return {false, true};
    return {selectedRow > 0, selectedRow < rows - 1};
}

// ---- names ------------------------------------------------------------------------------

std::string TrimLayerName(const std::string& text) { return TrimEditText(text); }

// Goes through all layers, system layers included, and gives the first match in the manager's
// order. The name is compared as passed, so callers trim it first.
vcCadLayer* FindLayerNamedExactly(const vcCadLayerManager& layers, const std::string& name) {
    for (int i = 0; i < layers.GetCount(); ++i)
        if (vcCadLayer* l = layers.GetLayerAt(i); l->GetName() == name) return l;
    return nullptr;
}

// The name of the layer being edited counts as taken too, so the button stays off until the text
// really differs.
bool CanApplyLayerName(const vcCadLayerManager& layers, const std::string& text) {
    const std::string name = TrimLayerName(text);
    return !name.empty() && !FindLayerNamedExactly(layers, name);
}

uiRenameResult RenameLayer(const vcCadLayerManager& layers, vcCadLayer* layer, const std::string& text) {
    if (!layer) return uiRenameResult::Nothing;
    const std::string name = TrimLayerName(text);
    if (name.empty()) return uiRenameResult::RestoreName;
    // Both sides are trimmed, so a stored name with outer spaces isn't rewritten when the user
    // merely confirms it.
    if (name == TrimLayerName(layer->GetName())) return uiRenameResult::Nothing;
    if (vcCadLayer* other = FindLayerNamedExactly(layers, name); other && other != layer)
        return uiRenameResult::RestoreName;
    // No document is passed in, so redrawing and marking it modified are left to the caller.
    layer->SetName(name);
    return uiRenameResult::Renamed;
}

std::string MakeDefaultLayerName(const vcCadLayerManager* layers) {
    std::string format;
    // The loaded text is not used further. The call checks that the string exists before the loop
    // formats it by its id.
    if (!layers || !rsLoadString(uiLayerIds::kDefaultNameFormat, format)) return std::string();
    for (int i = 1; i <= uiLayerIds::kMaxDefaultNameNumber; ++i) {
        const std::string name = rsFormatString(uiLayerIds::kDefaultNameFormat, i);
        // Gaps are filled first: with numbers 1 and 3 taken, the name with 2 is returned.
        if (!FindLayerNamedExactly(*layers, name)) return name;
    }
    return std::string();
}

// ---- new layer ------------------------------------------------------------------------------

unsigned CheckNewLayer(const vcCadLayerManager& layers, const std::string& name, std::uint32_t colour) {
    // The checks run in a fixed order and the first failure is the one reported, so an empty name
    // hides a white colour.
    const std::string trimmed = TrimLayerName(name);
    if (trimmed.empty()) return uiLayerIds::kEmptyName;
    if (FindLayerNamedExactly(layers, trimmed)) return uiLayerIds::kNameInUse;
    // The high byte is masked off, so 0xFF000000 combined with white is refused as well.
    if ((colour & kWhite) == kWhite) return uiLayerIds::kWhiteColour;
    return 0;
}

vcCadLayer* AddNewLayer(CorvaneCadDoc& doc, const std::string& name, std::uint32_t colour, bool visible) {
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    auto layer = std::make_unique<vcCadLayer>(TrimLayerName(name));
    layer->SetColour(colour);
    // The unique_ptr keeps ownership until the manager accepts the layer. On refusal the layer is
    // freed here, and on success release() below prevents a second owner.
    if (!layers.AddLayer(layer.get(), -1)) return nullptr;
    vcCadLayer* added = layer.release();
    doc.AddUndoState(std::make_unique<umLayerCreateState>(uiLayerIds::kNewLayerUndo, added));
    // Hidden only after the creation is recorded. There is no redraw or modified flag here;
    // OnNewLayerCommand sets the flag once its dialog ends.
    if (!visible) {
        added->SetVisible(false);
        added->NotifyChanged();
    }
    return added;
}

void OnNewLayerCommand(CorvaneCadDoc& doc, const std::function<bool()>& runDialog) {
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    // Remembered up front, because adding a layer can change which one is active.
    vcCadLayer* before = layers.GetActiveLayer();
    const bool makeActive = runDialog();
    // The layer may have gone while the dialog ran (an undo from a script).
    if (!makeActive && before && PositionOf(layers, *before) >= 0) layers.SetActiveLayer(before);
    // Set whatever the answer was, as runDialog reports only the make-active choice, not whether a
    // layer was added.
    doc.SetModifiedFlag(true);
}

// ---- layer switches -------------------------------------------------------------------------

void ActivateLayer(CorvaneCadDoc& doc, vcCadLayer* layer) {
    // Null and system layers are ignored, and the document is then not marked modified.
    if (!Listed(layer)) return;
    doc.GetCadLayerManager().SetActiveLayer(layer);
    doc.SetModifiedFlag(true);
}

void SetLayerVisible(CorvaneCadDoc& doc, vcCadLayer& layer, bool visible) {
    layer.SetVisible(visible);
    layer.NotifyChanged();
    // Done before the refresh, so the view is redrawn with the selection already reduced. Showing
    // the layer again does not bring the selection back.
    if (!visible) DeselectLayerObjects(doc, layer);
    AfterLayerSwitch(doc);
}

void ShowOrHideAllLayers(CorvaneCadDoc& doc) {
    const std::vector<vcCadLayer*> listed = ListedLayers(doc.GetCadLayerManager());
    // Counted before anything changes, and the one choice then applies to every listed layer. With
    // 4 layers and 2 visible all are hidden; the next call finds 0 visible, below the limit of 2,
    // and shows all.
    const auto v = std::count_if(listed.begin(), listed.end(), [](const vcCadLayer* l) { return l->IsVisible(); });
    const bool show =
        ShowOrHideAllChoice(static_cast<int>(listed.size()), static_cast<int>(v)) == uiShowAll::Show;
    for (vcCadLayer* l : listed) {
        l->SetVisible(show);
        l->NotifyChanged();
    }
    AfterLayerSwitch(doc);
}

void SetLayerLocked(CorvaneCadDoc& doc, vcCadLayer& layer, bool locked) {
    layer.SetLocked(locked);  // tells the monitors
    AfterLayerSwitch(doc);
}

void SetLayerColour(CorvaneCadDoc& doc, vcCadLayer& layer, std::uint32_t colour) {
    layer.SetColour(colour);
    layer.NotifyChanged();
    AfterLayerSwitch(doc);
}

// ---- order -------------------------------------------------------------------------------------

bool MoveActiveLayer(CorvaneCadDoc& doc, bool up) {
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    vcCadLayer* layer = layers.GetActiveLayer();
    if (!layer) return false;
    const bool moved = up ? layers.MoveLayerBackward(layer) : layers.MoveLayerForward(layer);
    if (!moved) return false;
    // Recorded only once the move has succeeded, so a refused move leaves no empty undo step. The
    // state is given the layer's id and direction, not its pointer.
    doc.AddUndoState(std::make_unique<umLayerOrderChange>(
        up ? umLayerOrderChange::kKindTowardHead : umLayerOrderChange::kKindTowardTail, layer->GetId(), up));
    doc.Refresh2DView(true);
    return true;
}

// ---- delete --------------------------------------------------------------------------------------

uiDeleteTargets DeleteTargets(const vcCadLayerManager& layers, const vcCadLayer* deleted) {
    uiDeleteTargets out;
    int before = -1;
    for (vcCadLayer* l : ListedLayers(layers)) {
        if (l == deleted) {
            // The entries collected so far all precede the deleted layer, so the last of them is
            // its neighbour. Deleting C from A, B, C gives 1, which is B; deleting A gives -1,
            // which is raised to 0 below and also selects B.
            before = static_cast<int>(out.layers.size()) - 1;
            continue;
        }
        out.layers.push_back(l);
    }
    if (!out.layers.empty()) out.initial = std::max(before, 0);
    return out;
}

bool OnDeleteLayer(CorvaneCadDoc& doc, vcCadLayer* layer, const uiAskDeleteLayer& ask) {
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    // Listed comes first because it rejects null, and PositionOf dereferences the layer.
    if (!Listed(layer) || PositionOf(layers, *layer) < 0) return false;
    // A bitmap layer may go even when the count is 1 or less; the limit protects only other
    // layers.
    if (layers.CountUserLayers() <= 1 && !layer->IsBitmapLayer()) {
        ShowMessageBoxId(uiLayerIds::kLastOrdinaryLayer, utMB_OK | utMB_ICONWARNING);
        return false;
    }
    // An empty layer skips the dialog and needs no batch, since its deletion is a single undo
    // state.
    const bool batch = layer->GetCount() > 0;
    if (batch) {
        vcCadLayer* target = nullptr;
        // A missing callback counts as Cancel. Nothing has been recorded or changed up to here, so
        // returning leaves the document as it was.
        if (!ask || !ask(*layer, target)) return false;
        // The dialog offers only listed layers of this manager; anything else deletes nothing.
        if (target && (target == layer || !Listed(target) || PositionOf(layers, *target) < 0)) return false;
        // Opens the batch that the state with false closes further down, so the objects and the
        // layer come back in one undo. Code between the two must not return early.
        doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(uiLayerIds::kDeleteLayerUndo, true));
        if (target) {
            // Must be made while the objects are still on this layer; after the move the list it
            // is given would no longer hold them.
            doc.AddUndoState(std::make_unique<umVectorLayerMoveState>(uiLayerIds::kDeleteLayerUndo,
                                                                      &layer->GetObjects(), layer, target));
            layer->MoveAllObjectsTo(target);
        } else {
            doc.AddUndoState(
                std::make_unique<umVectorDeleteState>(uiLayerIds::kDeleteLayerUndo, &layer->GetObjects()));
            // The objects leave the selection before they are deleted, so it doesn't keep entries
            // for objects that are gone.
            DeselectLayerObjects(doc, *layer);
            layer->DeleteAllObjects();
        }
    }
    // Made while the manager still holds the layer, which by now has been emptied.
    doc.AddUndoState(std::make_unique<umLayerDeleteState>(uiLayerIds::kDeleteLayerUndo, layer, &layers));
    if (batch) doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(uiLayerIds::kDeleteLayerUndo, false));
    // Takes over the layer from the manager. It is destroyed on return, after the refresh below
    // has run.
    std::unique_ptr<vcCadLayer> removed(layers.RemoveLayer(layer));
    AfterLayerSwitch(doc);
    return removed != nullptr;
}
