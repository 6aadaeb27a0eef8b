/*
 * Common ground of the drawing forms: ties a form to its tool, keeps its settings in a profile
 * section and puts its shapes into the document. Opening switches to the select tool and attaches
 * to the selection; InitDialog then activates the form's own tool and either loads the selected
 * shape or clears the selection. New and replaced shapes go through the same layer step, which
 * passes ownership to the layer on success, and are recorded for undo. Most steps look up the open
 * document themselves and do nothing without one.
 */
#include "vcDrawingFormModel.h"

#include <cmath>
#include <cstdlib>

#include "CorvaneCadDoc.h"
#include "apCommandChecks.h"
#include "dcDocumentShell.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "vcCadLayer.h"
#include "vcViewShell.h"

// NaN, infinities, zero and negative values all fail; the signature fits the valid parameter of
// ReadDouble.
bool vcIsPositiveValue(double v) { return std::isfinite(v) && v > 0.0; }
bool vcIsFiniteValue(double v) { return std::isfinite(v); }

vcDrawingFormModel::vcDrawingFormModel(std::string toolName, std::string section)
    : toolName_(std::move(toolName)), section_(std::move(section)) {}

vcDrawingFormModel::~vcDrawingFormModel() {
    // Goes back to the select tool only if this form's tool is still the active one, so a tool
    // chosen in the meantime is left alone.
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen(); doc && doc->IsToolActive(toolName_))
        doc->ActivateSelectTool(0, false);
    Detach();
}

bool vcDrawingFormModel::InMM() { return IsAppInMM(); }

void vcDrawingFormModel::OpenWithSelectTool(int selectMode) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    doc->ActivateSelectTool(selectMode, false);
    // Attaches after the switch, to the selection as the select tool leaves it. Without a document
    // the form stays unattached.
    Attach(doc->GetSelection());
}

void vcDrawingFormModel::InitDialog() {
    // Runs before the document check, so the controls get their states even when nothing is open.
    NotifyControlStates();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    doc->SetActiveTool(toolName_);
    if (doc->GetSelection()->IsEmpty()) return;
    // A selection the form can edit is loaded into its fields. Any other is dropped, so the form
    // never stands beside a selected object it cannot change.
    if (SelectionIsEditable()) {
        SelectionChanged();
        return;
    }
    doc->GetSelection()->Clear();
    doc->Refresh2DView(true);
    GetDocumentShell().UpdateSelectionInfo();
}

void vcDrawingFormModel::Close() {
    // The shell may destroy this form while closing it: read nothing of it after.
    vcGetViewShell().CloseDrawingForm();
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->ActivateSelectTool(0, false);
}

// An empty entry counts as missing. Trailing text is ignored, so "12.5mm" reads as 12.5, while
// "abc" and an overflowing "1e999" give the fallback. The fallback itself is not checked against
// valid.
double vcDrawingFormModel::ReadDouble(const char* key, double fallback, bool (*valid)(double)) const {
    const std::string text = GetProfileString(section_, key, std::string());
    if (text.empty()) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v) || (valid && !valid(v))) return fallback;
    return v;
}

int vcDrawingFormModel::ReadInt(const char* key, int fallback, int lo, int hi) const {
    const int v = GetProfileInt(section_, key, fallback);
    // A value out of range is replaced, not clamped: with a range of 3 to 50 and a fallback of 5,
    // a stored 60 gives 5. Both ends are allowed.
    return v < lo || v > hi ? fallback : v;
}

void vcDrawingFormModel::WriteDouble(const char* key, double value) const { ProfileWriteDouble(section_, key, value); }

void vcDrawingFormModel::WriteInt(const char* key, int value) const { WriteProfileInt(section_, key, value); }

namespace {

void ShowLayer(vcCadLayer& layer) {
    if (layer.IsVisible()) return;
    layer.SetVisible(true);
    layer.NotifyChanged();
}

// Adds to the layer on the active sheet; the layer owns the object on success.
vcCadObject* PlaceOnLayer(vcCadLayer& layer, std::unique_ptr<vcCadObject> object) {
    vcCadObject* raw = object.get();
    // On failure the object is still owned here and is destroyed on return.
    if (!layer.AddObject(raw, true)) return nullptr;
    object.release();
    return raw;
}

}  // namespace

// Returns the added object, which the layer owns, or null when there is no object, no active layer
// or the layer refuses it; a refused object is destroyed. The undo state is made only after the
// layer has accepted, so undo never refers to a shape that was not added.
vcCadObject* vcDrawingFormModel::AddNewShape(CorvaneCadDoc& doc, std::unique_ptr<vcCadObject> object, int undoId,
                                             bool select) {
    vcCadLayer* layer = object ? doc.GetCadLayerManager().GetActiveLayer() : nullptr;
    if (!layer) return nullptr;
    ShowLayer(*layer);
    vcCadObject* added = PlaceOnLayer(*layer, std::move(object));
    if (!added) return nullptr;
    doc.AddUndoState(std::make_unique<umVectorCreateState>(undoId, added));
    if (select) {
        doc.GetSelection()->Clear();
        doc.GetSelection()->Add(added, true, false);
    }
    GetDocumentShell().UpdateSelectionInfo();
    doc.Refresh2DView(true);
    return added;
}

vcCadObject* vcDrawingFormModel::ReplaceShape(CorvaneCadDoc& doc, vcCadObject* old,
                                              std::unique_ptr<vcCadObject> replacement) {
    if (!old || !replacement) return nullptr;
    // Attributes and id are copied while the old object still exists; keeping the id lets a lookup
    // by id find the replacement.
    replacement->CopyAttributes(old);
    replacement->SetId(old->GetId());
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    vcCadLayer* layer = layers.GetLayerWithId(old->GetLayerId());
    // Falls back to the active layer when the old object's layer cannot be found. The null returns
    // up to here leave the document unchanged.
    if (!layer) layer = layers.GetActiveLayer();
    if (!layer) return nullptr;
    ShowLayer(*layer);
    // The old object leaves the selection before it is deleted, or the list would keep a dangling
    // pointer.
    doc.GetSelection()->Remove(old, false);
    // This state and its counterpart with false bracket the delete and the create, so that they
    // undo together.
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kReplaceShapeUndoId, true));
    doc.AddUndoState(std::make_unique<umVectorDeleteState>(kReplaceShapeUndoId, old));
    // The delete state above needs the living object, so it is made first. Once removed from its
    // layer the object is deleted here, and the caller's old pointer must not be used again.
    if (layers.RemoveObject(old)) delete old;
    vcCadObject* added = PlaceOnLayer(*layer, std::move(replacement));
    if (added) doc.AddUndoState(std::make_unique<umVectorCreateState>(kReplaceShapeUndoId, added));
    // Recorded even if the replacement was refused, so the batch does not stay open; the result is
    // then null with the old shape already taken out.
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kReplaceShapeUndoId, false));
    if (added) doc.GetSelection()->Add(added, true, false);
    doc.Refresh2DView(true);
    return added;
}

void vcDrawingFormModel::Refuse() { apBeep(kRefuseBeepHz, kRefuseBeepMs); }

vcCadObject* vcDrawingFormModel::SingleSelected(CorvaneCadDoc& doc) {
    vcSelectionList* sel = doc.GetSelection();
    // Several selected objects give null just like none, so a caller never edits one of many by
    // accident.
    return sel && sel->GetCount() == 1 ? sel->GetHead() : nullptr;
}
