/*
 * Decides whether the selection can be distorted by an envelope, carries the distortion out and
 * later finishes it. The order of the selection matters: guide curves are the objects selected
 * last, and the rest is what gets distorted. ApplyDistortion takes one path for plain vectors and
 * another as soon as a component is selected; both record their work in one undo batch and then
 * start node editing. UpdateControlStates fills the state that the form displays, and runs again
 * after a change of mode, a distortion or a finish.
 */
#include "vcEnvelopeDistortionModel.h"

#include "CorvaneModelManager.h"
#include "rsStringTable.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "vcCadLayer.h"
#include "vcEnvelopeDistorter.h"
#include "vdContour.h"

namespace {

// The distorter's working tolerance, in units tolerances: 0.01 mm or 0.0004 in.
constexpr double kDistortToleranceFactor = 10.0;
constexpr const char* kLineBreak = "\r\n";

// Copies the pointers in selection order, so that callers can index from the end and remove
// objects from the selection while walking the copy.
std::vector<vcCadObject*> SelectedObjects(const vcSelectionList& selection) {
    std::vector<vcCadObject*> objects;
    selection.ForEach([&objects](vcCadObject* o) { objects.push_back(o); });
    return objects;
}

bool IsDistorter(const vcCadObject* object) { return dynamic_cast<const vcEnvelopeDistorter*>(object) != nullptr; }

// The guides a distortion in `mode` takes off the end of the selection, last
// first: the same rule the contour distorter uses, so that what leaves the
// selection is exactly what it took as guides. `others` objects must remain.
std::vector<vcCadObject*> GuidesOf(const std::vector<vcCadObject*>& objects, int mode, std::size_t others) {
    // With three objects, mode 2 and one that must remain, the last and the one before it are
    // guides; with two objects just the last is. When the last one is not usable the result is
    // empty, even if the one before it would do.
    std::vector<vcCadObject*> guides;
    const std::size_t n = objects.size();
    if (mode < 1 || n < others + 1 || !IsDistortableContour(objects[n - 1])) return guides;
    guides.push_back(objects[n - 1]);
    if (mode >= 2 && n >= others + 2 && IsDistortableContour(objects[n - 2])) guides.push_back(objects[n - 2]);
    return guides;
}

std::vector<utUuid> SelectedComponentIds(CorvaneModelManager& manager) {
    cmModelTree::IdList ids;
    manager.GetSelectedNodeIds(ids, true);
    return std::vector<utUuid>(ids.begin(), ids.end());
}

int SelectedComponentCount(CorvaneModelManager& manager) {
    cmModelTree::NodeList nodes;
    manager.GetSelectedNodes(nodes, true);
    return static_cast<int>(nodes.size());
}

}  // namespace

// The count is tested first, so GetHead is not asked for an object of an empty selection.
bool IsSingleEnvelopeDistorter(const vcSelectionList& selection) {
    return selection.GetCount() == 1 && IsDistorter(selection.GetHead());
}

uiDistortComponentModel::uiDistortComponentModel() : vcDrawingFormModel("vcSelectTool", "uiDistortComponentDialog") {
    if (CorvaneCadDoc::GetOpen()) OpenWithSelectTool(1);
}

uiDistortComponentModel::~uiDistortComponentModel() = default;

void uiDistortComponentModel::OnInitDialog() {
    SelectEnvelope();
    UpdateControlStates();
}

// A mode outside the known range is ignored and the current one stays.
void uiDistortComponentModel::SetDistortMode(int mode) {
    if (mode < kModeBox || mode > kModeTwoGuides) return;
    distortMode_ = mode;
    UpdateControlStates();
}

// The two checked flags exclude each other, so this and EditEnvelopeNodes set both.
void uiDistortComponentModel::SelectEnvelope() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    states_.editNodesChecked = false;
    states_.selectEnvelopeChecked = true;
    doc->ActivateSelectTool(1, true);
    NotifyControlStates();
}

void uiDistortComponentModel::EditEnvelopeNodes() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    states_.editNodesChecked = true;
    states_.selectEnvelopeChecked = false;
    doc->ActivateHandleEditTool();
    NotifyControlStates();
}

// The result is false on every path and says nothing about suitability; read the states instead.
// Without a document or model manager the old states stay and no notice is sent.
bool uiDistortComponentModel::UpdateControlStates() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !doc->GetModelManager()) return false;
    const vcSelectionList& selection = *doc->GetSelection();
    uiDistortControlStates& s = states_;
    if (IsSingleEnvelopeDistorter(selection)) {
        s.modesEnabled = false;
        s.distortEnabled = false;
        s.envelopeEnabled = true;
        s.info = " ";
        s.suitablePicture = 0;
        s.unsuitablePicture = 0;
        NotifyControlStates();
        return false;
    }
    s.modesEnabled = true;
    s.envelopeEnabled = false;
    const std::vector<vcCadObject*> objects = SelectedObjects(selection);
    const int n = static_cast<int>(objects.size());
    const int c = SelectedComponentCount(*doc->GetModelManager());
    // The first guide is the last object selected and the second the one before it. The counts
    // make sure at least one object is left to distort.
    const vcCadObject* g1 = n > 1 && distortMode_ >= kModeOneGuide ? objects[n - 1] : nullptr;
    const vcCadObject* g2 = n > 2 && distortMode_ == kModeTwoGuides ? objects[n - 2] : nullptr;
    const bool g1Usable = g1 && IsDistortableContour(g1);
    const bool g2Usable = g2 && IsDistortableContour(g2);
    bool suitable = false;
    // Besides the guides, the selection must be either free of components or made of nothing else.
    // With one guide and four objects, the component count must be 0 or 3; with two guides and
    // five objects, again 0 or 3.
    switch (distortMode_) {
        case kModeBox: suitable = n > 0 && (c == 0 || c == n); break;
        case kModeOneGuide: suitable = g1Usable && (c == 0 || c == n - 1); break;
        default: suitable = g1Usable && g2Usable && (c == 0 || c == n - 2); break;
    }
    std::string info = rsGetString(suitable ? kDistortSuitableText : kDistortUnsuitableText);
    // The line for the second guide comes before the one for the first.
    if (distortMode_ == kModeTwoGuides)
        info += kLineBreak + rsGetString(g2Usable ? kDistortGuide2Text : kDistortNoGuide2Text);
    if (distortMode_ >= kModeOneGuide)
        info += kLineBreak + rsGetString(g1Usable ? kDistortGuide1Text : kDistortNoGuide1Text);
    s.info = info;
    s.distortEnabled = suitable;
    s.suitablePicture = suitable ? 1 : 0;
    s.unsuitablePicture = suitable ? 0 : 1;
    NotifyControlStates();
    return false;
}

bool uiDistortComponentModel::ApplyDistortion() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !doc->GetModelManager()) return false;
    vcSelectionList& selection = *doc->GetSelection();
    if (selection.IsEmpty() || IsSingleEnvelopeDistorter(selection)) return false;
    // The layer id is copied now, because both paths may take this object out of the selection or
    // the document.
    const utUuid layerId = selection.GetHead()->GetLayerId();
    const std::vector<utUuid> components = SelectedComponentIds(*doc->GetModelManager());
    const bool changed = components.empty() ? DistortVectors(*doc, layerId) : DistortComponents(*doc, layerId, components);
    UpdateControlStates();
    return changed;
}

bool uiDistortComponentModel::DistortVectors(CorvaneCadDoc& doc, const utUuid& layerId) {
    vcSelectionList& selection = *doc.GetSelection();
    // The document deletes the distorted sources only through its view: without
    // one they would stay beside their distorted copies.
    if (!doc.GetCadView()) return false;
    // The distorter is built while the guides are still selected, since it takes them from the
    // selection itself.
    auto distorter = std::make_unique<vcContourEnvelopeDistorter>(
        selection, GetUnitsTolerance() * kDistortToleranceFactor, distortMode_);
    if (!distorter->GetDistortable()) return false;
    // Guides leave the selection before RemoveSelectedObjects runs, so they remain in the document
    // as ordinary vectors.
    for (vcCadObject* guide : GuidesOf(SelectedObjects(selection), distortMode_, 1)) selection.Remove(guide, false);
    vcCadLayer* layer = doc.GetCadLayerManager().GetLayerWithId(layerId);
    if (!layer) layer = doc.GetCadLayerManager().GetActiveLayer();
    if (!layer) return false;
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kDistortUndoId, true));
    doc.RemoveSelectedObjects();
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    // The raw pointer outlives the release below. If the layer refuses the object, the unique_ptr
    // still owns it and frees it on return, and no create state is recorded.
    vcCadObject* added = distorter.get();
    const bool placed = layer->AddObject(added, true);
    if (placed) {
        distorter.release();  // the layer owns it
        doc.AddUndoState(std::make_unique<umVectorCreateState>(kDistortUndoId, added));
    }
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kDistortUndoId, false));
    // The new envelope is selected before node editing starts, so its nodes are the ones at hand.
    if (placed) selection.Add(added, true, false);
    EditEnvelopeNodes();
    doc.Refresh2DView(true);
    FocusDesignView();
    return placed;
}

// Brings the selected components down to one id, builds an envelope if there are guides, and lets
// the model manager make the distortion. Grouping and distortion share one batch, so they are
// undone together.
bool uiDistortComponentModel::DistortComponents(CorvaneCadDoc& doc, const utUuid& layerId,
                                                const std::vector<utUuid>& components) {
    CorvaneModelManager& manager = *doc.GetModelManager();
    vcSelectionList& selection = *doc.GetSelection();
    const std::vector<vcCadObject*> objects = SelectedObjects(selection);
    // The faces are measured before grouping and before the selection is cleared, while the
    // previews are still the selected ones.
    bool hasDistortedFace = false;
    geBox2 faces;
    for (vcCadObject* o : objects) {
        if (!IsComponentPreview(o)) continue;
        hasDistortedFace = hasDistortedFace || dynamic_cast<vcComponentEnvelopeDistorter*>(o) != nullptr;
        faces.Merge(o->GetBoundingBox());
    }
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kDistortUndoId, true));
    // A single component that is not yet distorted is used as it is; several, or one already
    // distorted, are grouped first and the group's id is used.
    const utUuid id =
        components.size() > 1 || hasDistortedFace ? manager.GroupSelectedComponents(components, true) : components.front();
    // The batch is already open, so this early return has to close it.
    if (IsNilUuid(id)) {
        doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kDistortUndoId, false));
        return false;
    }
    // The vectors of the selection besides the components may be guides.
    const std::size_t vectors = objects.size() > components.size() ? objects.size() - components.size() : 0;
    // With two components and one vector, two objects must remain, so even the two-guide mode
    // finds one guide. With no vectors the box mode is passed, which yields none.
    const std::vector<vcCadObject*> guides =
        GuidesOf(objects, vectors > 0 ? distortMode_ : kModeBox, objects.size() - vectors);
    // GuidesOf returns the last object first. With two guides, g1 is therefore the one selected
    // earlier and g2 the last; with a single guide, g1 is the last object.
    const vdContour* g1 = guides.size() == 2 ? guides[1]->GetContour() : nullptr;
    const vdContour* g2 = guides.size() == 2 ? guides[0]->GetContour() : nullptr;
    if (guides.size() == 1) g1 = guides[0]->GetContour();
    vcCorners corners{};
    std::unique_ptr<vdContour> envelope;
    // Without a guide or a valid face box the envelope stays null, and the corners are then not
    // passed on either.
    if (g1 && !faces.IsInvalid()) envelope = BuildEnvelopeFromGuideCurves(g1, g2, faces.YLength(), corners);
    // The guide contours have been read by now, so the selection can be dropped.
    selection.Clear();
    const bool made =
        manager.DistortComponent(id, utUuid{}, utUuid{}, layerId, envelope.get(), envelope ? &corners : nullptr,
                                 true, true, true);
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kDistortUndoId, false));
    EditEnvelopeNodes();
    FocusDesignView();
    return made;
}

// Needs a single distorter as the selection. With a component behind it, grouping does the
// finishing, and a nil id leaves the tool and the states as they were; a plain vector is converted
// to curves instead.
bool uiDistortComponentModel::FinishDistortion() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !doc->GetModelManager() || !IsSingleEnvelopeDistorter(*doc->GetSelection())) return false;
    const std::vector<utUuid> components = SelectedComponentIds(*doc->GetModelManager());
    bool changed = false;
    if (!components.empty()) {
        if (IsNilUuid(doc->GetModelManager()->GroupSelectedComponents(components, true))) return false;
        changed = true;
    } else {
        changed = doc->ConvertToCurves();
    }
    SelectEnvelope();
    UpdateControlStates();
    return changed;
}
