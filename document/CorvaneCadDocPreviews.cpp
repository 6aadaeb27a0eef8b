// The document's 2D toolpath previews and toolpath outlines: the objects that
// stand for toolpaths in the design.
#include "CorvaneCadDoc.h"
#include "utAppShell.h"
#include "umVectorUndoRedoState.h"
#include "vcCadToolpathOutline.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroup.h"

namespace {

// "Create Vectors": the undo text of a duplicated outline.
constexpr std::int32_t kCreateVectorsUndo = 293;

// Gives null for a null object, for an object of another class and for a preview of another
// toolpath, so callers can pass in whatever a layer holds.
vcCadToolpathPreview* AsPreviewOf(vcCadObject* object, const utUuid& toolpathId) {
    auto* preview = dynamic_cast<vcCadToolpathPreview*>(object);
    return preview && preview->GetToolpathId() == toolpathId ? preview : nullptr;
}

}  // namespace

// Looks only in the reserved layer, and only while that layer is visible. A null result therefore
// means that no preview is on show; one may still exist in a hidden layer, where
// RemoveToolpathPreview would find it.
vcCadToolpathPreview* CorvaneCadDoc::FindToolpathPreview(const utUuid& toolpathId) {
    vcCadLayer* layer = layers_.GetReservedLayer(false);
    if (!layer || !layer->IsVisible()) return nullptr;
    const vcCadObjectList& objects = layer->GetObjects();
    for (auto p = objects.GetHeadPosition(); p;)
        if (vcCadToolpathPreview* preview = AsPreviewOf(vcCadObjectList::GetNext(p), toolpathId)) return preview;
    return nullptr;
}

// Walks every layer, hidden ones included, and does not stop at the first match, so no preview
// with this toolpath id is left behind.
bool CorvaneCadDoc::RemoveToolpathPreview(const utUuid& toolpathId, bool redraw) {
    bool removed = false;
    for (int i = 0; i < layers_.GetCount(); ++i) {
        vcCadLayer* layer = layers_.GetLayerAt(i);
        const vcCadObjectList& objects = layer->GetObjects();
        for (auto p = objects.GetHeadPosition(); p;) {
            // GetNext moves p on before the object is deleted, so the walk never steps from a
            // removed node; the old position is kept for RemoveAt.
            const auto here = p;
            vcCadToolpathPreview* preview = AsPreviewOf(vcCadObjectList::GetNext(p), toolpathId);
            if (!preview) continue;
            // The selection has to let go of the object before the delete, or it would keep a
            // dangling pointer.
            if (preview->IsSelected()) selection_.Remove(preview, false);
            delete layer->RemoveAt(here);
            removed = true;
        }
    }
    if (removed && redraw) Refresh2DView(true);
    return removed;
}

// A null or empty group returns before anything is removed, so the toolpath's earlier preview
// stays as it was.
void CorvaneCadDoc::AddToolpathPreview(std::unique_ptr<vdContourGroup> group, const utUuid& toolpathId,
                                       std::int32_t kind, double toolWidth, bool widthInMM, bool showStart) {
    if (!group || group->IsEmpty()) return;
    // Replaces rather than adds, which keeps one preview for each toolpath. No redraw here, as the
    // refresh at the end covers both steps.
    RemoveToolpathPreview(toolpathId, false);
    auto preview = std::make_unique<vcCadToolpathPreview>(toolpathId, std::move(group), kind, toolWidth, widthInMM,
                                                          showStart);
    vcCadLayer* layer = layers_.GetReservedLayer(true);
    // The unique_ptr gives up the preview only after the layer has accepted it; on a refusal it
    // still owns the object and deletes it.
    if (!layer || !layer->AddObject(preview.get(), true)) return;
    preview.release();
    Refresh2DView(true);
}

void CorvaneCadDoc::AddToolpathPreview(const utUuid& toolpathId, std::unique_ptr<vdContourGroup> contours,
                                       double width) {
    AddToolpathPreview(std::move(contours), toolpathId, 0, width, IsAppInMM(), true);
}

bool CorvaneCadDoc::DuplicateToolpathOutline(const utUuid& outlineId, const std::vector<utUuid>& toolpathIds,
                                             utUuid& newOutlineId) {
    auto* original = dynamic_cast<vcCadToolpathOutline*>(layers_.FindObjectDeep(outlineId));
    vcCadLayer* layer = original ? layers_.GetLayerWithId(original->GetLayerId()) : nullptr;
    if (!layer) return false;
    std::unique_ptr<vcCadToolpathOutline> copy = original->Copy();
    if (!copy) return false;
    // The new id is made before the copy enters the layer, so the layer, the undo state and the
    // caller all deal with the same id.
    copy->CreateNewId();
    for (const utUuid& id : toolpathIds) copy->AddId(id);
    vcCadToolpathOutline* added = copy.get();
    if (!layer->AddObject(added, false)) return false;
    copy.release();
    // The undo state receives a plain pointer to an object the layer already holds. newOutlineId
    // is written only after this, so a failed call leaves the caller's value alone.
    undo_.AddUndoState(std::make_unique<umVectorCreateState>(kCreateVectorsUndo, added));
    newOutlineId = added->GetId();
    return true;
}

void CorvaneCadDoc::RotaryWrappingSwitchedOff() {
    UpdateRotaryWrapDisplay();
    Refresh3DView();
}
