// The component commands of the model manager: adding, deleting, grouping,
// ungrouping, merging, activating and deactivating components, each keeping the
// tree, the components' faces on the design layers, the undo list and the
// composite in step (see the command block of CorvaneModelManager.h).
//
// Order inside a command: find and check first, then change, so that a command
// refused half-way leaves nothing changed; a command that began an undo batch
// closes it through ScopedUndoBatch on every way out.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CorvaneModelManager.h"
#include "cmActiveComponentNode.h"
#include "cmCellMask.h"
#include "cmClipartFile.h"
#include "cmDistortedInstanceNode.h"
#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "imgRasterise.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "umComponentStates.h"
#include "umObjectSnapshot.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vcCadLayer.h"
#include "vcCadModelPreview.h"
#include "vcDesignDocument.h"
#include "vcEnvelopeDistorter.h"
#include "vcSelectionList.h"

namespace {

// Undo kinds; each doubles as the string id of its description.
constexpr std::int32_t kUndoComponentCreate = 619;
// EndActivation gives this kind to the create state of the component it rebuilds from the working
// copy. That state follows the delete batch of the former component, so the two together record
// the replacement.
constexpr std::int32_t kUndoComponentReplace = 785;
constexpr std::int32_t kUndoComponentDelete = 616;
// Kind of the state for the faces, pushed inside the 616 batch ahead of the state for the nodes,
// and left out when none of the components has a face.
constexpr std::int32_t kUndoFacesDelete = 309;
constexpr std::int32_t kUndoGroup = 605;
constexpr std::int32_t kUndoUngroup = 606;
// This batch may hold another one: with deleteSources, MergeComponents calls DeleteComponents,
// which opens its own 616 batch inside it.
constexpr std::int32_t kUndoMergeBatch = 771;
constexpr std::int32_t kUndoSplitBatch = 784;
constexpr std::int32_t kUndoDistort = 770;

// Begins a batch of one kind on the document's undo list (when asked and the
// document has one) and closes it on every way out.
class ScopedUndoBatch {
public:
    // undo_ stays null when no batch is wanted or the document has no undo list; the destructor
    // and Close then do nothing, so callers can declare the object unconditionally and pass their
    // withUndo flag.
    ScopedUndoBatch(vcDesignDocument* document, std::int32_t kind, bool open)
        : undo_(open && document ? document->GetUndoManager() : nullptr), kind_(kind)
    {
        if (undo_) undo_->AddUndoState(std::make_unique<umBatchUndoRedoState>(kind_, true));
    }
    // Runs on early returns and while an exception unwinds the stack. An exception leaving a
    // destructor would end the program, hence the catch around Close.
    ~ScopedUndoBatch()
    {
        try {
            Close();
        } catch (const std::bad_alloc&) {
            // The end marker could not be made: the batch stays open, which the
            // manager folds at the next end marker; nothing else can be done here.
        }
    }
    ScopedUndoBatch(const ScopedUndoBatch&) = delete;
    ScopedUndoBatch& operator=(const ScopedUndoBatch&) = delete;

    // The pointer is cleared before the end marker is added, so a second Close or the destructor
    // adds no second marker, even if adding the first one threw. SplitActiveAlong uses this to end
    // its batch before it asks for the composite update.
    void Close()
    {
        umUndoRedoManager* undo = undo_;
        undo_ = nullptr;
        if (undo) undo->AddUndoState(std::make_unique<umBatchUndoRedoState>(kind_, false));
    }

private:
    umUndoRedoManager* undo_;
    std::int32_t kind_;
};

// Null without a document or without an undo list. The commands also use it as a test before they
// build a state that takes over faces or nodes.
umUndoRedoManager* UndoOf(vcDesignDocument* document) { return document ? document->GetUndoManager() : nullptr; }

// Without an undo list the state is destroyed here together with whatever it took over. Callers
// whose state would own faces or nodes therefore ask UndoOf first and clean up themselves when it
// is null.
void PushUndo(vcDesignDocument* document, std::unique_ptr<umUndoRedoState> state)
{
    if (umUndoRedoManager* undo = UndoOf(document)) undo->AddUndoState(std::move(state));
}

// Only whether the value is zero reaches the state: merging passes 0 and gives false, the two
// parts of a split pass 1 and give true.
void PushAddState(vcDesignDocument* document, const cmInstanceNode& node, std::int32_t kind, std::int32_t value)
{
    PushUndo(document, std::make_unique<umComponentCreate>(kind, &node, value != 0));
}

void ShowId(unsigned id, unsigned type = CorvaneModelManager::kMessageType)
{
    ShowMessageBoxId(id, type);
}

// A string that cannot be loaded comes back empty, so a name built from it merely lacks that part.
std::string Text(unsigned id)
{
    std::string text;
    if (!rsLoadString(id, text)) text.clear();
    return text;
}

// The document's active layer, made visible (and the layer manager told).
vcCadLayer* ActiveLayer(vcDesignDocument* document)
{
    vcCadLayerManager* layers = umGetLayers(document);
    vcCadLayer* layer = layers ? layers->GetActiveLayer() : nullptr;
    // The layer is shown even when the caller only wants to know that there is one: GroupSelection
    // and UngroupComponentWithUndo call this as a check before their first change, and a hidden
    // active layer becomes visible at that point.
    if (layer && !layer->IsVisible()) {
        layer->SetVisible(true);
        layers->NotifyLayerChanged(layer);
    }
    return layer;
}

// The face of a component: found on any layer by the node's recorded preview id.
vcCadObject* FindFace(vcDesignDocument* document, const cmObjectNode& node)
{
    // The lookup depends on the id recorded in the node. Whatever makes or restores a face must
    // therefore call SetAssociatedPreviewId, or the delete and group commands will leave that face
    // behind on its layer.
    vcCadLayerManager* layers = umGetLayers(document);
    const utUuid id = node.GetAssociatedPreviewId();
    return layers && !IsNilUuid(id) ? layers->FindObject(id) : nullptr;
}

// Takes a face off its layer without its destructor touching the node it shows.
std::unique_ptr<vcCadObject> TakeFaceOff(vcDesignDocument* document, vcCadObject* face)
{
    // Ownership passes to the caller only after the layer manager has let the face go; when the
    // removal fails the result is null and the face stays where it was. The returned face still
    // carries its node id, so it must end in DeleteFaceKeepingNode or in the hands of an undo
    // state.
    vcCadLayerManager* layers = umGetLayers(document);
    if (!layers || !face || !layers->RemoveObject(face)) return nullptr;
    return std::unique_ptr<vcCadObject>(face);
}

// Where the faces stand on their layers, so that an undo puts them back there.
umPlaceMap FacePlaces(vcDesignDocument* document, const std::vector<vcCadObject*>& faces)
{
    // Call this before TakeFaceOff: the places are read from the layers and can no longer be found
    // once the faces have left them. The list must not hold null.
    umPlaceMap places;
    std::vector<utUuid> ids;
    for (const vcCadObject* face : faces) ids.push_back(face->GetId());
    if (const vcCadLayerManager* layers = umGetLayers(document)) umObjects::RecordPlaces(*layers, ids, places);
    return places;
}

// Deletes a face that is off its layers, leaving its component in the tree.
void DeleteFaceKeepingNode(std::unique_ptr<vcCadObject> face)
{
    // The node id is cleared while the face is still alive; the parameter then destroys the face
    // as the function returns. Null is accepted, which lets callers pass a face they may already
    // have moved away.
    if (vcComponentPreview* preview = face ? AsComponentPreview(face.get()) : nullptr) preview->ClearNodeId();
}

// The top-level component shown by the face, or null.
cmObjectNode* TopLevelNodeOfFace(CorvaneModelManager& manager, vcCadObject* object)
{
    // An object that is not a component face gives null, and so does a face whose node id is nil,
    // as it is after ClearNodeId. Callers that need a group put a dynamic_cast around the result,
    // which passes null through.
    vcComponentPreview* face = AsComponentPreview(object);
    if (!face || IsNilUuid(face->GetNodeId())) return nullptr;
    cmObjectNode* node = manager.GetRoot().FindChild(face->GetNodeId(), false);
    return node;
}

// True for an empty selection, because no object fails the test, and false without a document or
// selection list. Callers therefore also check the number of selected objects.
template <class Fn>
bool EverySelected(vcDesignDocument* document, Fn test)
{
    vcSelectionList* selection = document ? document->GetSelection() : nullptr;
    if (!selection) return false;
    bool all = true;
    // Once an object has failed, the walk goes on but the test is not called again.
    selection->ForEach([&](vcCadObject* object) { all = all && test(object); });
    return all;
}

int SelectedCount(vcDesignDocument* document)
{
    vcSelectionList* selection = document ? document->GetSelection() : nullptr;
    return selection ? selection->GetCount() : 0;
}

// A copy of the selection, needed because the commands clear the selection or take objects out of
// it while they work through them.
std::vector<vcCadObject*> SelectedObjects(vcDesignDocument* document)
{
    std::vector<vcCadObject*> objects;
    if (vcSelectionList* selection = document ? document->GetSelection() : nullptr)
        selection->ForEach([&](vcCadObject* object) { objects.push_back(object); });
    return objects;
}

// The ids that name top-level components, in the root's order, each once.
std::vector<utUuid> TopLevelInRootOrder(const cmGroupNode& root, const std::vector<utUuid>& ids)
{
    // The loop runs over the root's children and not over the ids, which gives the tree's order
    // and drops duplicates, unknown ids and nested nodes. With children A, B, C and the ids C, A,
    // C, X the result is A, C.
    std::vector<utUuid> ordered;
    for (const auto& child : root.GetChildren())
        if (std::find(ids.begin(), ids.end(), child->GetId()) != ids.end()) ordered.push_back(child->GetId());
    return ordered;
}

// The data rectangle of the field as a new field over the same cells; null when
// the data does not span at least two columns and two rows.
std::unique_ptr<cmMeshModel> CopyDataRectangle(const cmMeshModel& field)
{
    const std::int32_t columns = field.GetColumns(), rows = field.GetRows();
    // The limits start inside out so that the first cell with data sets all four. A field without
    // data keeps right at -1 and left at the column count, which the span test below rejects.
    std::int32_t left = columns, right = -1, bottom = rows, top = -1;
    const float* cells = field.GetHeights();
    if (!cells) return nullptr;
    for (std::int32_t r = 0; r < rows; ++r) {
        const float* row = cells + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
        for (std::int32_t c = 0; c < columns; ++c) {
            if (!cmHasData(row[c])) continue;
            left = std::min(left, c);
            right = std::max(right, c);
            bottom = std::min(bottom, r);
            top = std::max(top, r);
        }
    }
    // The difference is one less than the count: data in columns 3 and 4 gives 1 and passes with a
    // width of 2, data in column 3 alone gives 0 and is refused.
    if (right - left < 1 || top - bottom < 1) return nullptr;
    const std::int32_t w = right - left + 1, h = top - bottom + 1;
    // The size is the cell count times the source's cell size, so the copy keeps the resolution
    // and its cells fall exactly on the source's.
    auto copy = std::make_unique<cmMeshModel>(w, h, w * field.GetCellX(), h * field.GetCellY());
    if (copy->IsEmpty()) return nullptr;
    // The whole rectangle is copied, including cells without data that lie between the ones with
    // data, so holes and ragged edges survive.
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) copy->SetHeight(c, r, field.GetHeight(left + c, bottom + r));
    // The origin moves by the columns and rows cut away: with left 3 and cells of 0.5 the copy
    // starts 1.5 further along x than the field. Without this the component would jump to the
    // field's corner.
    copy->SetOrigin(field.GetOriginX() + left * field.GetCellX(), field.GetOriginY() + bottom * field.GetCellY(),
                    field.GetOriginZ());
    copy->CheckValid();
    return copy;
}

}  // namespace

// Declared ahead because ImportClipart needs it when a placed node has to be taken back.
static void DeleteDetached(CorvaneModelManager& manager, std::unique_ptr<cmObjectNode> node);

// ---- Adding -------------------------------------------------------------------------------

cmInstanceNode* CorvaneModelManager::AddComponent(const cmMeshModel& field, std::int32_t mode, bool append,
                                                  const std::string& name, std::int32_t undoValue,
                                                  const utUuid& after, bool makeFace, bool withUndo)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document) return nullptr;
    // The component gets its own copy of the heights, so a caller may blank or reuse the field as
    // soon as this returns; MergeComponents and SplitActiveAlong do so with the working model. A
    // field with too little data is refused here, before the tree is touched.
    std::unique_ptr<cmMeshModel> relief = CopyDataRectangle(field);
    if (!relief) return nullptr;

    // When a calling command already holds a guard, this one does nothing and the outer one runs
    // the update with its own flags. Otherwise the update asked for below runs when this guard
    // goes out of scope.
    CompositeUpdateGuard guard(this, false, true);
    auto master = std::make_unique<cmModelNode>(std::move(relief), mode, name);
    if (master->IsBroken()) return nullptr;
    // The id is read before the master is moved into the tree, since the instance names its master
    // by id and not by pointer.
    const utUuid masterId = master->GetId();
    std::unique_ptr<cmObjectNode> masterNode = std::move(master);
    if (!AddMaster(masterNode)) return nullptr;

    auto instance = std::make_unique<cmInstanceNode>(masterId, this);
    if (instance->IsBroken()) {
        // The master added a moment ago has no instance to use it, so it is removed again before
        // the command reports failure.
        PurgeUnusedMasters();
        return nullptr;
    }
    instance->SetCombineMode(mode);
    instance->SetName(name);
    cmInstanceNode* raw = instance.get();
    std::unique_ptr<cmObjectNode> node = std::move(instance);
    // When the sibling is nil or not in the tree, the node goes to the end or the front as append
    // says; append has no effect when the sibling is found.
    const bool placed = !IsNilUuid(after) && FindNode(after) ? InsertAfter(node, after) : AddNode(node, append);
    PurgeUnusedMasters();
    if (!placed) return nullptr;

    // A hidden root would hide the new component along with the rest of the tree.
    GetRoot().SetVisible(true);
    RecalculateBounds();
    UpdateCompositeModel(false, true);
    // A component without a face is still kept and returned, unlike in ImportClipart, where a
    // missing face undoes the import.
    if (makeFace && CreateComponentPreview(raw, document)) document->Refresh2DView(false);
    // Pushed last, so that the node given to the state already has its place, its mode, its name
    // and the id of its face.
    if (withUndo) PushAddState(document, *raw, kUndoComponentCreate, undoValue);
    document->SetModifiedFlag(true);
    return raw;
}

// Rebuilds the field of every distorted instance in the subtree against this tree's masters.
static void RevalidateDistorted(cmObjectNode& node)
{
    if (auto* distorted = dynamic_cast<cmDistortedInstanceNode*>(&node)) distorted->Rebuild();
    // Groups are followed to any depth, so a distorted instance nested in groups of the clipart is
    // rebuilt as well.
    if (auto* group = dynamic_cast<cmGroupNode*>(&node))
        for (const auto& child : group->GetChildren()) RevalidateDistorted(*child);
}

cmObjectNode* CorvaneModelManager::ImportClipart(cmClipartData& clipart, const std::string& name, std::int32_t mode,
                                                 bool append, const std::string& overrideName, const utUuid& after,
                                                 bool makeFace)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document) return nullptr;
    CompositeUpdateGuard guard(this, false, true);
    for (cmCDM_MasterModel& entry : clipart.TakeMasters()) {
        // An entry without a node has nothing to add and no id to look up.
        if (!entry.node) continue;
        const utUuid id = entry.node->GetId();
        // The id decides whether the tree already has this master. If it does, the clipart's node
        // stays in its entry and goes with it, and only the use count below is carried over.
        if (!FindMasterEntry(id)) {
            std::unique_ptr<cmObjectNode> master = std::move(entry.node);
            if (!AddMaster(master)) continue;
        }
        // Looked up again because the entry is either the one that was there before or the one
        // AddMaster has just made.
        vmmObjectNode* listed = FindMasterEntry(id);
        // A count read from a file: negative ones add nothing, and the sum stays an int32.
        const std::int64_t count = std::int64_t{listed->GetCount()} + std::max<std::int32_t>(entry.count, 0);
        // With 3 uses listed, a count of 2 gives 5 and a count of -4 leaves 3; a count of
        // INT32_MAX gives INT32_MAX instead of wrapping to a negative number.
        listed->SetCount(static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX)));
    }
    std::unique_ptr<cmObjectNode> node =
        clipart.GetNodes().empty() ? nullptr : clipart.TakeNode(clipart.GetNodes().front()->GetId());
    if (!node) {
        PurgeUnusedMasters();
        return nullptr;
    }
    // The second name is set after the first and so wins when both are given. With both empty the
    // node keeps the name it had in the clipart.
    if (!name.empty()) node->SetName(name);
    node->SetCombineMode(mode);
    if (!overrideName.empty()) node->SetName(overrideName);
    cmObjectNode* raw = node.get();
    const bool placed = !IsNilUuid(after) && FindNode(after) ? InsertAfter(node, after) : AddNode(node, append);
    if (!placed) {
        // The node never reached the tree, so its instances could not find their masters by
        // themselves; DeleteDetached gives them the root as parent first.
        DeleteDetached(*this, std::move(node));
        PurgeUnusedMasters();
        return nullptr;
    }
    // Done once the node stands in the tree and the masters are listed, because rebuilding a
    // distorted field looks up its master there.
    RevalidateDistorted(*raw);
    GetRoot().SetVisible(true);
    RecalculateBounds();
    UpdateCompositeModel(false, true);
    if (makeFace) {
        // The import counts as failed without a face, so the node is taken out and deleted again.
        // The update marked pending above still runs when the guard ends, and then draws the tree
        // without the node.
        if (!CreateComponentPreview(raw, document)) {
            DeleteDetached(*this, DetachNode(raw->GetId()));
            RecalculateBounds();
            return nullptr;
        }
        document->Refresh2DView(false);
    }
    document->SetModifiedFlag(true);
    return raw;
}

vcCadObject* CorvaneModelManager::CreateComponentPreview(cmObjectNode* node, vcDesignDocument* document,
                                                          const utUuid& id)
{
    // Used both for new components and by the undo states through FaceForUndo, which pass the id
    // the face had before.
    if (!node || !document) return nullptr;
    vcCadLayer* layer = ActiveLayer(document);
    if (!layer) return nullptr;
    std::unique_ptr<vcCadObject> face;
    if (dynamic_cast<cmDistortedInstanceNode*>(node)) {
        auto distorter = std::make_unique<vcComponentEnvelopeDistorter>(node->GetId());
        if (!distorter->GetComponentPreview()) return nullptr;   // no outline: the node stays as it is
        // Undo states name faces by id, so a face made again for one of them must answer to the id
        // recorded there.
        if (!IsNilUuid(id)) distorter->SetId(id);
        face = std::move(distorter);
    } else {
        auto preview = std::make_unique<vcCadModelPreview>(node->GetId());
        if (!IsNilUuid(id)) preview->SetId(id);
        face = std::move(preview);
    }
    // Recorded before the layer gets the face, so the node already names it while it is being
    // added. When the layer refuses it, the id is set back to nil below, so the node never names a
    // face that does not exist.
    node->SetAssociatedPreviewId(face->GetId());
    vcCadObject* raw = face.get();
    // The layer receives a plain pointer and owns the face only when this answers true. Until then
    // the unique_ptr keeps it, which is why the release comes after the test.
    if (!layer->AddObject(face.get(), true)) {
        DeleteFaceKeepingNode(std::move(face));
        node->SetAssociatedPreviewId(utUuid{});
        return nullptr;
    }
    face.release();   // the layer owns it
    return raw;
}

// ---- Deleting -----------------------------------------------------------------------------

// Deletes a node already out of the tree; its instances first find the tree
// again through the root, so that they release their masters.
static void DeleteDetached(CorvaneModelManager& manager, std::unique_ptr<cmObjectNode> node)
{
    if (!node) return;
    // This sets only the upward link; the root does not list the node as a child, so the reset
    // below remains the one deletion.
    node->SetParent(&manager.GetRoot());
    node.reset();
}

bool CorvaneModelManager::DeleteComponents(const std::vector<utUuid>& ids, bool withUndo)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document) return false;
    // Ids that name nothing or a nested node are dropped without a message, and the command goes
    // on with the rest. The order matters for the undo state, which receives the nodes in it.
    const std::vector<utUuid> ordered = TopLevelInRootOrder(GetRoot(), ids);
    if (ordered.empty()) return false;

    CompositeUpdateGuard guard(this, true, true);
    std::vector<vcCadObject*> faces;
    // The faces are collected while all the nodes can still be found. A component without a face,
    // such as a hidden one released from a group, is deleted all the same.
    for (const utUuid& id : ordered)
        if (vcCadObject* face = FindFace(document, *FindNode(id))) faces.push_back(face);
    {
        // The enclosing block ends the batch before masters are purged and before the guard runs
        // the composite update, so neither falls between the batch's markers.
        ScopedUndoBatch batch(document, kUndoComponentDelete, withUndo);
        // The selection holds plain pointers, so the faces must leave it before they are deleted
        // below.
        if (vcSelectionList* selection = document->GetSelection())
            for (vcCadObject* face : faces) selection->Remove(face, false);
        if (withUndo && !faces.empty() && UndoOf(document)) {
            // This list only borrows the faces, which still belong to their layers; if it owned
            // them they would be deleted here and again by the loop that follows.
            vcCadObjectList list(false);
            for (vcCadObject* face : faces) list.AddTail(face);
            // The state is built while the faces still stand on their layers. The originals are
            // deleted right after it, so it cannot go on using them.
            PushUndo(document, std::make_unique<umVectorDeleteState>(kUndoFacesDelete, &list));
        }
        // The node id is cleared on the way, so that deleting a face does not reach the node,
        // which the undo state below still has to take over from the tree.
        for (vcCadObject* face : faces) DeleteFaceKeepingNode(TakeFaceOff(document, face));
        if (withUndo && UndoOf(document)) {
            std::vector<cmObjectNode*> nodes;
            for (const utUuid& id : ordered) nodes.push_back(FindNode(id));
            // The state takes the nodes out of the tree and keeps them.
            PushUndo(document, std::make_unique<umComponentDelete>(kUndoComponentDelete, document, nodes));
        }
        // Without undo (or when the state could not take them) the nodes go at once.
        for (const utUuid& id : ordered)
            if (FindNode(id)) DeleteDetached(*this, DetachNode(id));
    }
    // Masters can lose their last instance through this command, so the purge comes after the
    // nodes are gone.
    PurgeUnusedMasters();
    RecalculateBounds();
    UpdateCompositeModel(true, true);
    return true;
}

// Repeated deletion of the same id is harmless: the second call finds no such top-level component
// and answers false. SplitActiveAlong relies on this.
bool CorvaneModelManager::DeleteComponent(const utUuid& id, bool withUndo)
{
    return DeleteComponents(std::vector<utUuid>{id}, withUndo);
}

// ---- Grouping -----------------------------------------------------------------------------

cmGroupNode* CorvaneModelManager::GroupComponents(const std::vector<utUuid>& ids, const utUuid& after,
                                                  bool atFirstMember, unsigned nameId)
{
    // Changes the tree only: no faces, no undo state and no request for a composite update. That
    // lets the undo states call it through GroupForUndo, while GroupSelection and
    // GroupSelectedComponents add the rest.
    if (!vcDesignDocument::GetCurrent()) return nullptr;
    const std::vector<utUuid> ordered = TopLevelInRootOrder(GetRoot(), ids);
    if (ordered.empty()) return nullptr;
    const cmObjectNode* first = FindNode(ordered.front());

    std::string name = Text(kStrGroupName) + first->GetName();
    const std::string suffix = Text(nameId);
    // A name that already contains the suffix does not get it twice. A suffix that could not be
    // loaded is empty, is found at position 0 and adds nothing.
    if (name.find(suffix) == std::string::npos) name += suffix;
    auto group = std::make_unique<cmGroupNode>(name);
    // A subtracting group would cut its own members away from what lies below.
    group->SetCombineMode(first->GetCombineMode() == 1 ? 0 : first->GetCombineMode());

    // The first member's place: after the sibling before it (it is the first
    // member in the root's order, so that sibling stays).
    utUuid place = after;
    bool atFront = false;
    // With root A, B, C, D, grouping B and D finds A as the place and gives A, group, C. Grouping
    // A and C finds no sibling before A, so the group goes to the front and gives group, B, D.
    if (IsNilUuid(place) && atFirstMember) {
        // The tree answers a nil sibling for its first child.
        GetRoot().GetPreviousSiblingId(first->GetId(), place);
        atFront = IsNilUuid(place);
    }
    for (const utUuid& id : ordered) {
        // The ids were taken from the root's own children, so each one is found. Appending them in
        // that order keeps the members stacked inside the group as they were in the root.
        std::unique_ptr<cmObjectNode> member = DetachNode(id);
        member->SetParent(nullptr);
        group->AddChild(member, true);
    }
    cmGroupNode* raw = group.get();
    std::unique_ptr<cmObjectNode> node = std::move(group);
    // The place is looked up after the members have left. If the caller named one of the members
    // as the place, it is no longer in the tree and the group goes to the end.
    const bool placed = !IsNilUuid(place) && FindNode(place) ? InsertAfter(node, place) : AddNode(node, !atFront);
    if (!placed) return nullptr;
    RecalculateBounds();
    return raw;
}

// Selected objects that are not component faces pass this test, although GroupSelection answers
// null when one is among them. A face of a nested component fails it.
bool CorvaneModelManager::CanGroupSelectedComponents()
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    return SelectedCount(document) > 1 && EverySelected(document, [this](vcCadObject* object) {
               return !IsComponentPreview(object) || TopLevelNodeOfFace(*this, object) != nullptr;
           });
}

// As for grouping, other kinds of object pass here, while UngroupSelection insists on a top-level
// group behind each selected object. One selected object is enough.
bool CorvaneModelManager::CanUngroupSelectedComponents()
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    return SelectedCount(document) > 0 && EverySelected(document, [this](vcCadObject* object) {
               return !IsComponentPreview(object) ||
                      dynamic_cast<cmGroupNode*>(TopLevelNodeOfFace(*this, object)) != nullptr;
           });
}

// The member faces leave the layers first, then the nodes are grouped, then the group gets its own
// face. The undo state comes last because it needs the ids of the group and of that face.
cmGroupNode* CorvaneModelManager::GroupSelection(unsigned nameId)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    vcSelectionList* selection = document ? document->GetSelection() : nullptr;
    if (!selection || selection->GetCount() < 2) return nullptr;
    if (!EverySelected(document, [this](vcCadObject* o) { return TopLevelNodeOfFace(*this, o) != nullptr; }))
        return nullptr;
    // Without an active layer the group could have no face, so this is settled before anything
    // changes.
    if (!ActiveLayer(document)) return nullptr;

    CompositeUpdateGuard guard(this, true, true);
    const std::vector<vcCadObject*> faces = SelectedObjects(document);
    std::vector<utUuid> nodeIds;
    // The test above has shown that each selected object is a component face with a top-level
    // node, so the pointer is not null here.
    for (vcCadObject* face : faces) nodeIds.push_back(AsComponentPreview(face)->GetNodeId());
    // The whole order of the root is kept, not just the members', because grouping draws together
    // components that may have stood far apart; one place would not be enough to put them back.
    std::vector<utUuid> formerOrder;
    for (const auto& child : GetRoot().GetChildren()) formerOrder.push_back(child->GetId());
    // Cleared after the faces were copied out and before they leave their layers, so the selection
    // holds no object that is about to be deleted.
    selection->Clear();
    const umPlaceMap places = FacePlaces(document, faces);
    // This list owns its faces, since TakeFaceOff takes them from their layers and nothing else
    // holds them until the undo state receives the list.
    auto removed = std::make_unique<vcCadObjectList>(true);
    for (vcCadObject* face : faces) removed->AdoptTail(TakeFaceOff(document, face));

    cmGroupNode* group = GroupComponents(nodeIds, utUuid{}, true, nameId);
    UpdateCompositeModel(true, true);
    vcCadObject* face = group ? CreateComponentPreview(group, document) : nullptr;
    if (face && UndoOf(document)) {
        // The state keeps copies of the member faces and deletes them.
        PushUndo(document, std::make_unique<umComponentGroupState>(kUndoGroup, face->GetId(), group->GetId(),
                                                                   std::move(removed), formerOrder, &places));
    } else {
        while (!removed->IsEmpty()) DeleteFaceKeepingNode(removed->TakeHead());
    }
    document->Refresh2DView(false);
    if (face) selection->Add(face, true, false);
    // The group is returned even when no face could be made for it; in that case no undo state is
    // pushed and the member faces are deleted.
    return group;
}

// ---- Ungrouping ---------------------------------------------------------------------------

// Whether the group's children must take its transform. An identity has
// nothing to hand down, and handing it down would re-measure each child's xy
// scale along the stored diagonal (0.99999 for a scale of 1): undoing a group
// of groups would then store another scale than before.
static bool MovesItsChildren(const cmGroupNode& group)
{
    return group.GetToWorld() != IdentityMatrix2D();   // exact: only an untouched transform is skipped
}

// Takes the group's children out into the root after `place` (nil: at the front),
// each with the group's transform and height scale; their ids in order.
static std::vector<utUuid> ReleaseChildren(CorvaneModelManager& manager, cmGroupNode& group, utUuid place,
                                           bool scaleHeights)
{
    const bool move = MovesItsChildren(group);
    std::vector<utUuid> released;
    // Detaching shortens the list each time, so the first child is always the next one and the
    // loop ends when the group is empty.
    while (group.GetChildCount() > 0) {
        const utUuid id = group.GetChild(0)->GetId();
        std::unique_ptr<cmObjectNode> child = group.DetachChild(id, false);
        child->SetParent(nullptr);
        cmObjectNode* raw = child.get();
        // Since place becomes the id of each released child, the children keep their order:
        // children a, b after P give P, a, b, and with a nil place a goes to the front and b
        // follows it.
        const bool placed = IsNilUuid(place) ? manager.AddNode(child, false) : manager.InsertAfter(child, place);
        if (!placed) continue;
        if (move) raw->TransformRelative(group.GetToWorld(), false);
        // A child at 0.5 in a group at 2 ends at 1, which keeps its height as it looked inside the
        // group. A product of zero is not stored, and the child then keeps its own scale.
        const float scale = raw->GetHeightScale() * group.GetHeightScale();
        if (scaleHeights && scale != 0.0f) raw->SetHeightScale(scale);
        place = id;
        released.push_back(id);
    }
    return released;
}

// The plain form used by undo: the children go to the end of the root and the group's height scale
// is not passed on, whereas ReleaseChildren keeps them at the group's place and can apply the
// scale.
bool CorvaneModelManager::UngroupComponent(const utUuid& groupId)
{
    if (!vcDesignDocument::GetCurrent()) return false;
    if (!dynamic_cast<cmGroupNode*>(FindNode(groupId))) return false;
    CompositeUpdateGuard guard(this, true, true);
    utUuid place;
    GetRoot().GetPreviousSiblingId(groupId, place);
    std::unique_ptr<cmObjectNode> detached = DetachNode(groupId);
    auto* group = static_cast<cmGroupNode*>(detached.get());
    // Appended at the tail, as the tree adds nodes.
    const bool move = MovesItsChildren(*group);
    // The ids are copied first because detaching a child alters the list this loop would otherwise
    // be walking.
    std::vector<utUuid> children;
    for (const auto& child : group->GetChildren()) children.push_back(child->GetId());
    for (const utUuid& id : children) {
        std::unique_ptr<cmObjectNode> child = group->DetachChild(id, false);
        child->SetParent(nullptr);
        cmObjectNode* raw = child.get();
        if (AddNode(child, true) && move) raw->TransformRelative(group->GetToWorld(), false);
    }
    // The group is empty by now, so only the group node itself is deleted.
    DeleteDetached(*this, std::move(detached));
    RecalculateBounds();
    return true;
}

bool CorvaneModelManager::UngroupComponentWithUndo(const utUuid& faceId)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    vcCadLayerManager* layers = umGetLayers(document);
    vcCadObject* face = layers ? layers->FindObject(faceId) : nullptr;
    auto* group = dynamic_cast<cmGroupNode*>(TopLevelNodeOfFace(*this, face));
    if (!group) return false;
    // The released children need a layer for their faces, so the command stops here while nothing
    // has changed yet.
    if (!ActiveLayer(document)) return false;

    CompositeUpdateGuard guard(this, true, true);
    document->Refresh2DView(false);
    const utUuid groupId = group->GetId();
    utUuid place;
    // Read while the group is still among its siblings. It marks where the children go, and the
    // undo state keeps it as the group's former place.
    GetRoot().GetPreviousSiblingId(groupId, place);
    std::unique_ptr<cmObjectNode> detached = DetachNode(groupId);
    if (vcSelectionList* selection = document->GetSelection()) selection->Remove(face, false);
    // The place is recorded before the next line takes the face off its layer, after which it
    // could not be found.
    const umPlaceMap places = FacePlaces(document, {face});
    std::unique_ptr<vcCadObject> oldFace = TakeFaceOff(document, face);

    // The faces the members name while grouped, given back when the ungroup is undone.
    std::vector<std::pair<utUuid, utUuid>> formerFaces;
    // This must come before the loop that makes new faces, because CreateComponentPreview
    // overwrites the preview id in each child.
    for (const auto& child : group->GetChildren())
        formerFaces.emplace_back(child->GetId(), child->GetAssociatedPreviewId());
    const std::vector<utUuid> children = ReleaseChildren(*this, *group, place, true);
    vcCadObjectList newFaces(false);
    // Turns false when a visible, undistorted child gets no face. The ungrouping is not taken back
    // then; the result only reports it.
    bool ok = true;
    for (const utUuid& id : children) {
        cmObjectNode* child = FindNode(id);
        const bool distorted = dynamic_cast<cmDistortedInstanceNode*>(child) != nullptr;
        if (!distorted && !child->IsVisible()) continue;   // a hidden child shows no face
        vcCadObject* made = CreateComponentPreview(child, document);
        if (made) newFaces.AddTail(made);
        else if (!distorted) ok = false;                     // a distorted one without outline keeps none
    }
    if (UndoOf(document)) {
        // The state keeps a copy of the group's face and deletes it.
        PushUndo(document, std::make_unique<umComponentUnGroupState>(kUndoUngroup, std::move(oldFace), &newFaces,
                                                                     group, place, &places, &formerFaces));
    }
    // When the undo state took the face this pointer is already null and nothing happens; without
    // an undo list the face is deleted here.
    DeleteFaceKeepingNode(std::move(oldFace));
    // Deleted only after the undo state was built, since its constructor reads the group.
    DeleteDetached(*this, std::move(detached));
    RecalculateBounds();
    document->Refresh2DView(false);
    return ok;
}

bool CorvaneModelManager::UngroupSelection()
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (SelectedCount(document) < 1) return false;
    if (!EverySelected(document, [this](vcCadObject* object) {
            return dynamic_cast<cmGroupNode*>(TopLevelNodeOfFace(*this, object)) != nullptr;
        }))
        return false;
    // The inner calls find updates already suspended by this guard, so ungrouping several groups
    // still leads to one composite update.
    CompositeUpdateGuard guard(this, true, true);
    // Ids are kept instead of pointers because each ungroup removes the face it was started from.
    std::vector<utUuid> faceIds;
    for (vcCadObject* face : SelectedObjects(document)) faceIds.push_back(face->GetId());
    document->GetSelection()->Clear();
    bool ok = true;
    // The call stands before the && so that the remaining groups are still ungrouped after one has
    // reported false.
    for (const utUuid& id : faceIds) ok = UngroupComponentWithUndo(id) && ok;
    RecalculateBounds();
    UpdateCompositeModel(true, true);
    return ok;
}

// ---- Merging ------------------------------------------------------------------------------

cmInstanceNode* CorvaneModelManager::MergeComponents(const std::vector<utUuid>& ids, bool showMessages,
                                                     bool withUndo, bool deleteSources)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document || ids.empty()) return nullptr;
    std::vector<cmObjectNode*> nodes;
    geBox2 box;
    // All ids are checked before anything changes: an unknown id or a hidden component ends the
    // command, the latter with a message when asked. A node without bounds is accepted but adds
    // nothing to the box.
    for (const utUuid& id : ids) {
        cmObjectNode* node = FindNode(id);
        if (!node) return nullptr;
        if (!node->IsVisible()) {
            if (showMessages) ShowId(kMsgComponentHidden);
            return nullptr;
        }
        geBox2 nodeBox;
        geMatrix3 matrix;
        if (node->GetRealWorldBounds(nodeBox, matrix)) box.Merge(nodeBox);
        nodes.push_back(node);
    }

    CompositeUpdateGuard guard(this, true, true);
    rlfDrawableRelief* working = GetWorkingModel();
    cmMeshModel* target = nullptr;
    std::unique_ptr<cmMeshModel> temporary;
    geBox2 workingBox;
    if (working) working->GetBoundingBox2D(workingBox);
    // The working model can serve as the canvas only when it covers all the components; otherwise
    // parts outside it would be cut off in the merged result.
    if (working && !box.IsInvalid() && workingBox.IsInside(box)) {
        target = working;
    } else if (working && !box.IsInvalid() && box.XLength() > 0 && box.YLength() > 0) {
        // The working model's resolution, but never fewer than 10 cells a side.
        const double cell = std::min({working->GetAverageCellSize(), box.XLength() / 10, box.YLength() / 10});
        // With an average cell of 0.1, a box of 0.5 by 4 gets cells of min(0.1, 0.05, 0.4) = 0.05,
        // which puts ten of them across its narrow side.
        temporary = std::make_unique<cmMeshModel>(box, cell);
        if (!temporary->IsEmpty()) target = temporary.get();
    }
    // Reached without a working model, with components that have no bounds or no extent, or when
    // the temporary field came out empty.
    if (!target) {
        if (showMessages) ShowId(kMsgNoMergedModel);
        return nullptr;
    }

    // The marks tell the render which nodes belong to the merge. They are taken off directly
    // afterwards so that they do not affect a later render.
    for (cmObjectNode* node : nodes) node->SetRenderMark(true);
    // The working model may still hold heights from an earlier use, which would end up in the
    // merged component.
    target->FillAndInvalidate(cmNoDataHeight);
    RenderTree(target, nullptr, nullptr, true, nullptr);
    for (cmObjectNode* node : nodes) node->SetRenderMark(false);

    // The name and the combine mode come from the first id as the caller listed them, and the
    // place from the last one; the order in the tree plays no part in this.
    const cmObjectNode& first = *nodes.front();
    const std::string name = first.GetName().empty() ? std::string("Component")
                                                     : first.GetName() + Text(kStrMergedSuffix);
    const std::int32_t mode = first.GetCombineMode();
    const utUuid last = nodes.back()->GetId();

    // Declared after the guard and therefore destroyed before it: the end marker is written first
    // and the composite update runs afterwards.
    ScopedUndoBatch batch(document, kUndoMergeBatch, withUndo);
    cmInstanceNode* made = AddComponent(*target, mode, true, name, 0, last, true, withUndo);
    // AddComponent has copied what it needs, so the canvas is left blank for its next user.
    target->FillAndInvalidate(cmNoDataHeight);
    // The sources go only when the merged component exists, so a failed merge loses nothing.
    if (made && deleteSources) DeleteComponents(ids, withUndo);
    return made;
}

cmInstanceNode* CorvaneModelManager::MergeComponent(const utUuid& id, bool showMessages, bool withUndo,
                                                    bool deleteSources)
{
    return MergeComponents(std::vector<utUuid>{id}, showMessages, withUndo, deleteSources);
}

// ---- Activation ---------------------------------------------------------------------------

static cmActiveComponentNode* FindActiveNode(const CorvaneModelManager& manager)
{
    // There is one active node at a time and it has a fixed id, so it is found through the tree
    // and no separate pointer has to be kept in step. Code that may end or renew the activation
    // must ask again, since the old node is deleted.
    return dynamic_cast<cmActiveComponentNode*>(manager.FindNode(cmActiveComponentNode::kActiveNodeId));
}

bool CorvaneModelManager::GetActiveComponentGuid(utUuid& id) const
{
    const cmActiveComponentNode* active = FindActiveNode(*this);
    // The id is set to nil on failure, so a caller that ignores the result does not go on with an
    // older value.
    if (!active || !active->GetSourceNode()) {
        CreateNilUuid(id);
        return false;
    }
    id = active->GetSourceNode()->GetId();
    return true;
}

// The component to activate: a top-level instance; with convert, a group, a
// distorted instance or a tilted or faded component is merged into one first
// (after the user's OK).
static cmInstanceNode* PrepareForActivation(CorvaneModelManager& manager, const utUuid& id, bool convert)
{
    if (IsNilUuid(id)) return nullptr;
    cmObjectNode* node = manager.GetRoot().FindChild(id, false);
    if (!node) return nullptr;
    const bool needsMerge = dynamic_cast<cmGroupNode*>(node) || dynamic_cast<cmDistortedInstanceNode*>(node) ||
                            node->IsTiltEnabled() || node->IsFadeEnabled();
    if (convert && needsMerge) {
        if (ShowMessageBoxId(CorvaneModelManager::kMsgConvertComponent,
                             utMB_OKCANCEL | CorvaneModelManager::kMessageType) != utIDOK)
            return nullptr;
        // The merged component is a new one with a new id, and the component asked for is deleted.
        // Callers must therefore go on with the returned node and not with the id they passed in.
        return manager.MergeComponent(id, false, true, true);
    }
    // Without convert a group gives null here, while a tilted, faded or distorted instance is
    // returned as it is.
    return dynamic_cast<cmInstanceNode*>(node);
}

// Removes and deletes every active-component placeholder on every layer.
static void RemoveActiveFaces(vcDesignDocument* document)
{
    vcCadLayerManager* layers = umGetLayers(document);
    // The count of living placeholders spares the walk over all layers when there is nothing to
    // find.
    if (!layers || vcActiveComponentPreview::GetLiveCount() <= 0) return;
    // The faces are collected first and removed afterwards, because removing one inside ForEach
    // would change the list being walked.
    std::vector<vcCadObject*> doomed;
    for (int i = 0; i < layers->GetCount(); ++i)
        layers->GetLayerAt(i)->GetObjects().ForEach([&](vcCadObject* object) {
            if (dynamic_cast<vcActiveComponentPreview*>(object)) doomed.push_back(object);
        });
    vcSelectionList* selection = document->GetSelection();
    for (vcCadObject* object : doomed) {
        if (selection) selection->Remove(object, false);
        // Deleted only when the layer has let it go; otherwise the layer would keep a pointer to a
        // deleted object.
        if (layers->RemoveObject(object)) delete object;
    }
}

void CorvaneModelManager::ParkActiveFace(std::unique_ptr<vcCadObject> face, const utUuid& layer,
                                         std::int32_t index)
{
    DropParkedFace();
    parkedFace_ = std::move(face);
    parkedFaceLayer_ = layer;
    parkedFaceIndex_ = index;
}

// The layer and index are written even when no face waits, so callers must test the returned
// pointer. Moving the face out leaves the member empty, and a second call gives null.
std::unique_ptr<vcCadObject> CorvaneModelManager::TakeParkedFace(utUuid& layer, std::int32_t& index)
{
    layer = parkedFaceLayer_;
    index = parkedFaceIndex_;
    return std::move(parkedFace_);
}

void CorvaneModelManager::DropParkedFace() { DeleteFaceKeepingNode(std::move(parkedFace_)); }

// The face parked at the activation, back at its place when it shows this node.
static bool RestoreParkedFace(CorvaneModelManager& manager, vcDesignDocument* document, cmObjectNode& node)
{
    // Taking the face empties the parking place in any case. A face that turns out not to belong
    // to this node is deleted here instead of waiting for another one.
    utUuid layer;
    std::int32_t index = -1;
    std::unique_ptr<vcCadObject> face = manager.TakeParkedFace(layer, index);
    vcComponentPreview* preview = face ? AsComponentPreview(face.get()) : nullptr;
    vcCadLayerManager* layers = umGetLayers(document);
    // The face is refused when it shows another node and also when its id is already on a layer,
    // since two faces with one id could not be told apart by the undo states.
    if (!preview || preview->GetNodeId() != node.GetId() || !layers || layers->FindObject(face->GetId())) {
        DeleteFaceKeepingNode(std::move(face));
        return false;
    }
    // ActivateComponent released the picture when it parked the face, so it has to be drawn again
    // before the face is shown.
    preview->UpdateImage();
    node.SetAssociatedPreviewId(face->GetId());
    umPlaceMap places;
    // Built by hand in the form FacePlaces would give, so that the same restore routine as for
    // undo puts the face back at its former index.
    places[face->GetId()] = umObjectPlace{layer, index};
    auto list = std::make_unique<vcCadObjectList>(true);
    list->AdoptTail(std::move(face));
    return umObjects::Restore(*layers, std::move(list), places);
}

// Gives the node back its model preview at the place of the active face, then
// removes the active faces.
static void RestoreFace(CorvaneModelManager& manager, vcDesignDocument* document, cmObjectNode& node,
                        cmActiveComponentNode& active)
{
    // The parked face is tried first because it keeps its id, outline and place; a new preview is
    // made only when there is none that fits. A node whose master is missing gets no face, but the
    // placeholders are still removed below.
    if (!node.IsMasterMissing() && RestoreParkedFace(manager, document, node)) {
        // The former id is in use again, so it is cleared; a second face made for this activation
        // must not claim it.
        CreateNilUuid(active.sourcePreviewId);
    } else if (!node.IsMasterMissing()) {
        vcCadLayer* layer = ActiveLayer(document);
        if (layer) {
            auto face = std::make_unique<vcCadModelPreview>(node.GetId());
            // The first face made takes the id of the one the placeholder stood
            // in for: undo states name faces by id, and an activation must not
            // leave them naming a face that is gone.
            vcCadLayerManager* layers = umGetLayers(document);
            if (!IsNilUuid(active.sourcePreviewId) && layers && !layers->FindObject(active.sourcePreviewId))
                face->SetId(active.sourcePreviewId);
            CreateNilUuid(active.sourcePreviewId);
            (void)manager;
            node.SetAssociatedPreviewId(face->GetId());
            // Component faces keep their own block on the layer; the placeholder
            // stood in it, so the preview takes the block's end.
            if (layer->AddObject(face.get(), true)) face.release();
            else DeleteFaceKeepingNode(std::move(face));
        }
    }
    RemoveActiveFaces(document);
    CreateNilUuid(active.activePreviewId);
}

// Ends the activation (see the command block's DeactivateComponent); true when
// the tree changed.
static bool EndActivation(CorvaneModelManager& manager, vcDesignDocument* document, bool reactivate,
                          bool keepChanges)
{
    cmActiveComponentNode* active = FindActiveNode(manager);
    if (!active) return false;
    // Read before the source is taken out of the active node, which the lines below do.
    const bool changed = active->HasChanged();
    // With nothing to commit, a call that would only renew the activation leaves everything as it
    // is. SplitActiveAlong therefore ignores the result and just looks for the active node again.
    if (reactivate && !(keepChanges && changed)) return false;
    std::unique_ptr<cmObjectNode> source = active->TakeSourceNode();
    if (!source) return false;
    source->SetParent(nullptr);
    // Both ids are copied now because the nodes they belong to are deleted before the ids are last
    // used.
    const utUuid sourceId = source->GetId();
    const utUuid activeId = active->GetId();

    if (keepChanges && changed) {
        if (!source->IsMasterMissing()) {
            cmObjectNode* back = source.get();
            // The former component is put back with its face and then deleted with undo, so that
            // the undo list holds it in its state before the sculpting. It stands only for that
            // moment.
            manager.InsertBefore(source, activeId);
            RestoreFace(manager, document, *back, *active);
            manager.DeleteComponent(sourceId, true);
        } else {
            DeleteDetached(manager, std::move(source));
        }
        cmMeshModel* working = manager.GetWorkingCopy();
        // A blank working copy means the component was sculpted away completely: no replacement is
        // made and the code after this block just removes the active node.
        if (working && !working->IsBlank()) {
            // Added without a face or an undo state, since its properties and id are still to be
            // set; both follow below once the node is final.
            cmInstanceNode* made = manager.AddComponent(*working, active->GetCombineMode(), false, active->GetName(), 0,
                                                        activeId, false, false);
            working->FillAndInvalidate(cmNoDataHeight);
            if (made) {
                made->CopyProperties(*active, cmCopyAll & ~(cmCopyId | cmCopyParent | cmCopyGeometry));
                // The new component takes over the id of the old one, so callers such as
                // DeactivateComponent find it under the id they already know. This can work only
                // because the old node has left the tree.
                made->SetId(sourceId);
                RestoreFace(manager, document, *made, *active);
                PushAddState(document, *made, kUndoComponentReplace, 0);
            }
            // The active node goes last: the new component was placed after it and copied its
            // name, mode and properties.
            DeleteDetached(manager, manager.DetachNode(activeId));
            manager.RecalculateBounds();
            // This must come before the activation is renewed, because ActivateComponent parks a
            // new face that would otherwise be dropped here.
            manager.DropParkedFace();
            if (reactivate) manager.ActivateComponent(sourceId, false);
            return true;
        }
        RemoveActiveFaces(document);
        DeleteDetached(manager, manager.DetachNode(activeId));
        manager.RecalculateBounds();
        manager.DropParkedFace();
        return true;
    }

    // Changes are not kept or there are none: the source node itself returns, with its own master,
    // instead of a new component.
    bool kept = false;
    if (source->IsMasterMissing()) {
        DeleteDetached(manager, std::move(source));
    } else {
        cmObjectNode* back = source.get();
        // Inserted after the active node, which is then deleted, so the component ends up in the
        // place it left.
        manager.InsertAfter(source, activeId);
        RestoreFace(manager, document, *back, *active);
        kept = true;
    }
    RemoveActiveFaces(document);
    DeleteDetached(manager, manager.DetachNode(activeId));
    manager.RecalculateBounds();
    manager.DropParkedFace();
    return kept;
}

bool CorvaneModelManager::ActivateComponent(const utUuid& id, bool convert)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document) return false;
    CompositeUpdateGuard guard(this, true, true);
    if (IsNilUuid(id)) {
        ShowMessageBox(kNullActivation);
        return false;
    }
    // The active node stands in the tree under its own id, but it is no component that could be
    // opened.
    if (id == cmActiveComponentNode::kActiveNodeId) return false;
    // The active node owns its source, which the tree no longer finds: asking
    // for it again is answered before looking for it.
    cmActiveComponentNode* current = FindActiveNode(*this);
    if (current && !current->GetSourceNode()) return false;
    if (current && current->GetSourceNode()->GetId() == id) return true;
    const cmObjectNode* asked = FindNode(id);
    const bool masterMissing = asked && asked->IsMasterMissing();
    // May have merged the component into a new one, so from here on nodeId counts and not id.
    cmInstanceNode* node = PrepareForActivation(*this, id, convert);
    if (!node) return false;
    const utUuid nodeId = node->GetId();

    bool treeChanged = false;
    if (current) {
        if (current->GetSourceNode()->GetId() == nodeId) return true;
        // Only one component can be active, so the sculpting of the other one is committed first.
        // If this changed the tree, the composite is asked to update at the end.
        treeChanged = EndActivation(*this, document, false, true);
        // Looked up again by id, because ending the other activation deletes and adds nodes and a
        // pointer from before may not be relied on.
        node = dynamic_cast<cmInstanceNode*>(FindNode(nodeId));
        if (!node) return false;
    }

    // The node leaves the tree for the active node; while the active node draws
    // it into the working copy it must still find its master through the tree.
    utUuid place;
    const bool atFront = !GetRoot().GetPreviousSiblingId(nodeId, place);
    std::unique_ptr<cmObjectNode> source = DetachNode(nodeId);
    source->SetParent(&GetRoot());
    cmObjectNode* sourceRaw = source.get();
    auto active = std::make_unique<cmActiveComponentNode>(std::move(source), this);
    sourceRaw->SetParent(nullptr);
    // Used for both outcomes: on a refusal it returns the source to its place, and on success it
    // puts the active node there. The sibling was recorded before the source was detached.
    auto putBack = [&](std::unique_ptr<cmObjectNode> back) {
        if (atFront) AddNode(back, false);
        else InsertAfter(back, place);
    };
    if (active->IsBroken()) {
        putBack(active->TakeSourceNode());
        return false;
    }
    cmMeshModel* working = GetWorkingCopy();
    // A component that leaves the working copy blank gives nothing to sculpt and is refused. One
    // whose master is missing is let through although it is blank.
    if ((!working || working->IsBlank()) && !masterMissing) {
        putBack(active->TakeSourceNode());
        ShowId(kMsgActivationRefused);
        return false;
    }
    cmActiveComponentNode* raw = active.get();
    std::unique_ptr<cmObjectNode> activeNode = std::move(active);
    putBack(std::move(activeNode));
    RecalculateBounds();

    // The component's own face gives way to the placeholder until the end of
    // the activation, which gives it back.
    if (vcCadObject* own = FindFace(document, *sourceRaw)) {
        // Kept in the active node so that RestoreFace can give this id to a new preview if the
        // parked face cannot be used.
        raw->sourcePreviewId = own->GetId();
        raw->previewLayerId = own->GetLayerId();
        if (vcSelectionList* selection = document->GetSelection()) selection->Remove(own, false);
        const umPlaceMap places = FacePlaces(document, {own});
        const auto where = places.find(own->GetId());
        std::unique_ptr<vcCadObject> parked = TakeFaceOff(document, own);
        // The parked face is not drawn while it waits, so its picture is given up;
        // RestoreParkedFace makes it again.
        if (vcComponentPreview* preview = parked ? AsComponentPreview(parked.get()) : nullptr) preview->ReleaseImage();
        if (where != places.end()) ParkActiveFace(std::move(parked), where->second.layer, where->second.index);
        else DeleteFaceKeepingNode(std::move(parked));
    }
    // Any placeholder still on a layer is removed before the new one is made, so that a single one
    // stands for the active component.
    RemoveActiveFaces(document);
    if (vcCadLayer* layer = ActiveLayer(document)) {
        auto face = std::make_unique<vcActiveComponentPreview>();
        raw->activePreviewId = face->GetId();
        if (layer->AddObject(face.get(), true)) face.release();
    }
    if (treeChanged) UpdateCompositeModel(true, true);
    // The monitors are told last, when the node is in the tree and the placeholder has been made.
    NotifyMonitors(cmModelTreeMonitor::kComponentActivated, raw);
    return true;
}

bool CorvaneModelManager::DeactivateComponent(bool keepChanges)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document) return false;
    utUuid sourceId;
    if (!FindActiveNode(*this)) return true;
    // The id must be read before EndActivation, which deletes the active node that knows it.
    GetActiveComponentGuid(sourceId);
    CompositeUpdateGuard guard(this, true, true);
    if (EndActivation(*this, document, false, keepChanges)) UpdateCompositeModel(true, true);
    // With changes kept this is the rebuilt component under its former id; it is null when the
    // component was sculpted away, and the monitors then receive null.
    cmObjectNode* source = FindNode(sourceId);
    NotifyMonitors(cmModelTreeMonitor::kComponentDeactivated, source);
    // The node found may be a new one, so its selection state is announced again.
    if (source) OnNodeSelectedChanged(sourceId, source->IsSelected());
    return true;
}

// The working copy holds the component being edited, so its preview bitmap is the
// active component's picture; it is redrawn only while a placeholder shows it.
vcCadBitmap* CorvaneModelManager::GetActiveComponentBitmap()
{
    if (!FindActiveNode(*this)) return nullptr;
    vcCadBitmap* bitmap = GetWorkingModelPreview();
    if (bitmap && vcActiveComponentPreview::GetLiveCount() > 0)
        RefreshWorkingModelPreview(bitmap, GetWorkingCopy(), kPreviewColour);
    return bitmap;
}

// ---- Splitting ----------------------------------------------------------------------------

namespace {

// Vectors are copied at ten times the units tolerance: fine enough for a cell grid.
constexpr double kSplitToleranceFactor = 10.0;

// Copies the source cells with data whose mask bit is set (inside) or clear
// (outside) into the target; `other` tells whether data lay on the other side.
// True when any cell was copied; false for unequal grids.
bool CopyMaskedHeights(const cmMeshModel& source, cmMeshModel& target, const cmCellMask& mask, bool inside,
                       bool& other)
{
    // Set before the grid check, so a refusal reports no data on either side.
    other = false;
    if (!source.HasSameGridSize(target) || mask.Columns() != source.GetColumns() || mask.Rows() != source.GetRows())
        return false;
    bool copied = false;
    for (std::int32_t r = 0; r < source.GetRows(); ++r)
        for (std::int32_t c = 0; c < source.GetColumns(); ++c) {
            const float h = source.GetHeight(c, r);
            // Cells without data count for neither side, so a vector that only cuts off empty
            // cells does not divide the component.
            if (!cmHasData(h)) continue;
            if (mask.Test(c, r) == inside) {
                // Only matching cells are written and the others are left alone; the caller must
                // blank the target first, or heights from an earlier part would remain in it.
                target.SetHeight(c, r, h);
                copied = true;
            } else {
                other = true;
            }
        }
    return copied;
}

// The cells of the working copy's grid that the vectors take: the left side of
// one open vector, or the inside of closed ones.
bool BuildSplitMask(const vdContourGroup& vectors, const cmMeshModel& field, cmCellMask& mask)
{
    if (!mask.Create(field.GetColumns(), field.GetRows())) return false;
    // SplitActiveAlong has already refused an open vector together with others, so with one open
    // vector the head of the group is that vector.
    if (vectors.OpenCount() == 1) {
        const cmCellGrid grid{field.GetColumns(), field.GetRows(), field.GetOriginX(), field.GetOriginY(),
                              field.GetCellX(), field.GetCellY()};
        return BuildOpenContourSideMask(*vectors.GetHead(), grid, mask);
    }
    // One pixel a cell: the mask's box is the grid's, so pixel centres are cell centres.
    geBox2 box;
    // The box runs from the outer edge of the first cell to that of the last: with origin 0 and
    // 200 columns of 0.5 it reaches 100, and each pixel covers 0.5.
    box.Merge(field.GetOriginX(), field.GetOriginY());
    box.Merge(field.GetOriginX() + field.GetColumns() * static_cast<double>(field.GetCellX()),
              field.GetOriginY() + field.GetRows() * static_cast<double>(field.GetCellY()));
    // The vectors are drawn into a buffer of the same size and row length as the mask, so the mask
    // is written only when the drawing has succeeded.
    std::vector<std::uint8_t> bits(mask.Bits().size());
    imgBitmapDesc desc{mask.Columns(), mask.Rows(), mask.BytesPerRow(), 1, 1, bits.data(), bits.size()};
    if (!RasteriseContours(&desc, box, vectors)) return false;
    for (std::int32_t r = 0; r < mask.Rows(); ++r)
        std::copy_n(bits.data() + static_cast<std::size_t>(r) * mask.BytesPerRow(), mask.BytesPerRow(), mask.Row(r));
    return true;
}

}  // namespace

bool CorvaneModelManager::SplitActiveComponent() { return SplitActiveAlong(nullptr); }

bool CorvaneModelManager::SplitActiveComponent(const vdContourGroup& vectors) { return SplitActiveAlong(&vectors); }

bool CorvaneModelManager::SplitActiveAlong(const vdContourGroup* given)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document || GetAppWorkingCount() > 0) return false;
    utUuid sourceId;
    if (!GetActiveComponentGuid(sourceId)) return false;
    CompositeUpdateGuard guard(this, true, true);
    // The result is not needed: false also means that there was nothing to commit and the
    // activation simply goes on. What counts is whether an active node is found on the next line.
    EndActivation(*this, document, true, true);   // commits the sculpting so far, and activates again
    cmActiveComponentNode* active = FindActiveNode(*this);
    if (!active) return false;

    // The selection is read only after the activation was renewed, which takes
    // the old placeholder face out of it.
    vdContourGroup selected(true);
    if (!given) {
        const double tolerance = kSplitToleranceFactor * GetUnitsTolerance();
        for (vcCadObject* object : SelectedObjects(document)) object->AddContourCopy(&selected, tolerance, nullptr);
    }
    const vdContourGroup& vectors = given ? *given : selected;
    // One open vector alone passes, and so does any number of closed ones. One open and one closed
    // give a count of 2 with an open one among them and are refused.
    if (vectors.IsEmpty() || (vectors.OpenCount() > 0 && vectors.Count() > 1)) {
        ShowId(kMsgUnsuitableSplitVectors);
        return false;
    }
    cmMeshModel* working = GetWorkingCopy();
    cmCellMask mask;
    if (!working || !BuildSplitMask(vectors, *working, mask)) return false;

    ResetWorkingModel();
    rlfDrawableRelief* part = GetWorkingModel();
    if (!part) return false;
    part->FillAndInvalidate(cmNoDataHeight);
    bool outside = false;
    // Both sides must hold data before anything is created. The cells taken by the mask are copied
    // and counted in one pass, and the component is still active and untouched when this fails.
    if (!CopyMaskedHeights(*working, *part, mask, true, outside) || !outside) {
        part->FillAndInvalidate(cmNoDataHeight);
        ShowId(kMsgSplitDividesNothing);
        return false;
    }

    const std::string name = active->GetName();
    const std::int32_t mode = active->GetCombineMode();
    ScopedUndoBatch batch(document, kUndoSplitBatch, true);
    // AddComponent copies the heights out of the canvas, so the same canvas is blanked and used
    // for the second part.
    cmInstanceNode* partA = AddComponent(*part, mode, false, name + " - A", 1, active->GetId(), true, true);
    part->FillAndInvalidate(cmNoDataHeight);
    bool inside = false;
    // The same mask read the other way round, so each cell with data goes to exactly one of the
    // two parts.
    if (!partA || !CopyMaskedHeights(*working, *part, mask, false, inside) || !inside) {
        part->FillAndInvalidate(cmNoDataHeight);
        ShowId(kMsgSplitDividesNothing);
        return false;
    }
    const utUuid idA = partA->GetId();
    // Placed after the first part, which gives the order A, B where the component stood.
    cmInstanceNode* partB = AddComponent(*part, mode, false, name + " - B", 1, idA, true, true);
    part->FillAndInvalidate(cmNoDataHeight);
    if (!partB) return false;

    // Blanked so that committing the working copy on the next line cannot create the undivided
    // component anew.
    working->FillAndInvalidate(cmNoDataHeight);
    DeactivateComponent(true);
    // If the active node reported changes, EndActivation has already deleted the source with undo
    // and this finds nothing. If not, the source was put back into the tree and is deleted here.
    // In both cases the deletion lies inside the split batch.
    DeleteComponent(sourceId, true);
    // Closed by hand so that the batch ends before the update and the selection change below; the
    // destructor then has nothing left to do.
    batch.Close();
    UpdateCompositeModel(true, true);
    document->SetModifiedFlag(true);
    document->Refresh2DView(false);
    if (vcSelectionList* selection = document->GetSelection()) {
        selection->Clear();
        if (cmObjectNode* a = FindNode(idA))
            if (vcCadObject* face = FindFace(document, *a)) selection->Add(face, true, false);
    }
    return true;
}

// ---- Distorting ---------------------------------------------------------------------------

bool CorvaneModelManager::DistortComponent(const utUuid& sourceId, const utUuid& nodeId, const utUuid& faceId,
                                           const utUuid& layerId, const vdContour* envelope,
                                           const std::array<int, 4>* corners, bool withUndo, bool selectFace,
                                           bool deleteSource)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document) return false;
    // Needed only for its cell size, which sets the resolution of the distorted field.
    rlfDrawableRelief* working = GetWorkingModel();
    if (!working) return false;
    CompositeUpdateGuard guard(this, true, true);

    cmObjectNode* node = FindNode(sourceId);
    const bool group = dynamic_cast<cmGroupNode*>(node) != nullptr;
    if (!group && !dynamic_cast<cmInstanceNode*>(node)) return false;
    if (group && ShowMessageBoxId(kMsgConvertComponent, utMB_OKCANCEL | kMessageType) != utIDOK) return false;
    // A distorted component is bent again from its merged heights.
    if (group || dynamic_cast<cmDistortedInstanceNode*>(node)) node = MergeComponent(sourceId, false, withUndo, true);
    // After a merge this is the merged component, or null when the merge failed, which the next
    // line catches together with a missing master.
    auto* instance = dynamic_cast<cmInstanceNode*>(node);
    if (!instance || instance->IsMasterMissing()) return false;
    // Read again from the instance, because merging replaces the component that sourceId named.
    // The steps below use this id for the place, the undo state and the deletion.
    const utUuid source = instance->GetId();

    auto distorted = std::make_unique<cmDistortedInstanceNode>(*instance, working->GetAverageCellSize());
    if (distorted->IsBroken()) return false;
    // A redo passes the ids of the first run, so that later states in the undo list still find the
    // node and its face.
    if (!IsNilUuid(nodeId)) distorted->SetId(nodeId);
    const utUuid id = distorted->GetId();
    std::unique_ptr<cmObjectNode> added = std::move(distorted);
    if (!InsertAfter(added, source)) return false;
    RecalculateBounds();
    // Takes the inserted node out again when one of the later steps fails; the source component
    // stays in the tree.
    auto dropNode = [&] {
        DeleteDetached(*this, DetachNode(id));
        RecalculateBounds();
    };

    auto face = std::make_unique<vcComponentEnvelopeDistorter>(id);
    if (!face->GetComponentPreview()) {
        dropNode();
        return false;
    }
    if (!IsNilUuid(faceId)) face->SetId(faceId);
    // The outline is applied only when it comes with its corners; otherwise the face keeps the
    // outline it made for itself.
    if (envelope && corners && !face->SetEnvelope(envelope, *corners)) {
        DeleteFaceKeepingNode(std::move(face));
        dropNode();
        return false;
    }
    vcCadLayerManager* layers = umGetLayers(document);
    // A layer named by the caller is used as it is, while the active layer is made visible first.
    // A named layer that no longer exists gives null and the command is taken back.
    vcCadLayer* layer = layers && !IsNilUuid(layerId) ? layers->GetLayerWithId(layerId) : ActiveLayer(document);
    vcEnvelopeDistorter* raw = face.get();
    if (!layer || !layer->AddObject(raw, true)) {
        DeleteFaceKeepingNode(std::move(face));
        dropNode();
        return false;
    }
    face.release();   // the layer owns it
    if (selectFace)
        if (vcSelectionList* selection = document->GetSelection()) selection->Add(raw, true, false);

    auto* made = static_cast<cmDistortedInstanceNode*>(FindNode(id));
    // Pushed before the source is deleted. Undo runs backwards, so the source returns first and is
    // there when the distortion itself is undone.
    if (withUndo) PushUndo(document, std::make_unique<umEnvelopeDistortComponent>(kUndoDistort, made, raw, source));
    if (deleteSource) {
        DeleteComponents(std::vector<utUuid>{source}, true);
        RecalculateBounds();
    }
    if (!made->IsSelected()) made->SetSelected(true);
    return true;
}

utUuid CorvaneModelManager::GroupSelectedComponents(const std::vector<utUuid>& ids, bool showMessages)
{
    vcDesignDocument* document = vcDesignDocument::GetCurrent();
    if (!document || ids.empty()) return utUuid{};
    // The whole list is checked before the first change. An unknown id fails silently; the message
    // is for a hidden component only.
    for (const utUuid& id : ids) {
        const cmObjectNode* node = FindNode(id);
        if (!node || !node->IsVisible()) {
            if (showMessages && node) ShowId(kMsgComponentHidden);
            return utUuid{};
        }
    }
    // A single component needs no group; it is merged only when PrepareForActivation finds that it
    // cannot be used as it is.
    if (ids.size() == 1) {
        const cmInstanceNode* node = PrepareForActivation(*this, ids.front(), true);
        return node ? node->GetId() : utUuid{};
    }

    CompositeUpdateGuard guard(this, true, true);
    std::vector<utUuid> formerOrder;
    for (const auto& child : GetRoot().GetChildren()) formerOrder.push_back(child->GetId());
    // Holds the group state and also the merge that PrepareForActivation runs at the end, so that
    // the user takes back both in one step.
    ScopedUndoBatch batch(document, kUndoGroup, true);
    auto removed = std::make_unique<vcCadObjectList>(true);
    vcSelectionList* selection = document->GetSelection();
    std::vector<vcCadObject*> faces;
    for (const utUuid& id : ids) {
        cmObjectNode* node = FindNode(id);
        node->SetSelected(false);
        if (vcCadObject* face = FindFace(document, *node)) faces.push_back(face);
    }
    // Recorded for all faces before the loop below takes the first one off its layer.
    const umPlaceMap places = FacePlaces(document, faces);
    for (vcCadObject* face : faces) {
        if (selection) selection->Remove(face, false);
        removed->AdoptTail(TakeFaceOff(document, face));
    }
    cmGroupNode* group = GroupComponents(ids, utUuid{}, true, kStrMergedSuffix);
    vcCadObject* face = group ? CreateComponentPreview(group, document) : nullptr;
    if (!face) {
        while (!removed->IsEmpty()) DeleteFaceKeepingNode(removed->TakeHead());
        return utUuid{};
    }
    if (UndoOf(document))
        PushUndo(document, std::make_unique<umComponentGroupState>(kUndoGroup, face->GetId(), group->GetId(),
                                                                   std::move(removed), formerOrder, &places));
    else
        while (!removed->IsEmpty()) DeleteFaceKeepingNode(removed->TakeHead());
    // A group always needs merging, so the user is asked here. If the user declines, the group
    // stays in the tree with its face and undo state, and the result is nil.
    const cmInstanceNode* merged = PrepareForActivation(*this, group->GetId(), true);
    return merged ? merged->GetId() : utUuid{};
}

// ---- What the undo states call back ------------------------------------------------------

namespace {

// The functions here give the manager's methods the plain signatures of the command table, so that
// the undo states can call them without depending on the manager's full interface.
cmGroupNode* GroupForUndo(CorvaneModelManager& manager, const std::vector<utUuid>& ids, const utUuid& after,
                          bool atFirstMember, std::int32_t nameId)
{
    return manager.GroupComponents(ids, after, atFirstMember, static_cast<unsigned>(nameId));
}

bool UngroupForUndo(CorvaneModelManager& manager, const utUuid& group) { return manager.UngroupComponent(group); }

// Passes the recorded face id on, so that the face made again is the one the other undo states
// name.
vcCadObject* FaceForUndo(CorvaneModelManager& manager, cmObjectNode& node, vcDesignDocument* document,
                         const utUuid& faceId)
{
    return manager.CreateComponentPreview(&node, document, faceId);
}

// A redo records no new undo state, asks for no outline of its own and leaves the source alone; if
// the first run deleted the source, its own delete state repeats that.
bool DistortForRedo(CorvaneModelManager& manager, const utUuid& source, const utUuid& layer, const utUuid& node,
                    const utUuid& face)
{
    return manager.DistortComponent(source, node, face, layer, nullptr, nullptr, false, true, false);
}

// The entries are matched by position, so their order must follow the struct. The address is
// handed on below, which requires the table to live as long as the program part that holds it.
const umComponentCommands kCommandTable{GroupForUndo, UngroupForUndo, FaceForUndo, DistortForRedo};
// Filled when tp_modelmanager loads, before any document exists.
const bool kCommandTableFilled = (umSetComponentCommands(&kCommandTable), true);

}  // namespace
