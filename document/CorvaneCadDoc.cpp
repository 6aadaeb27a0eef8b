// The document's life, its framework part, drawing and small services.
#include "CorvaneCadDoc.h"

#include <algorithm>
#include <cmath>

#include "CorvaneModelManager.h"
#include "cmSimulationResolution.h"
#include "dcDocumentShell.h"
#include "dcModifiedWatch.h"
#include "lbBind.h"
#include "mcDrawableMaterialBlock.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "q3dDrawable.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "vcAppMonitor.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"
#include "veEntityGroup.h"

namespace {

// String ids of the texts the document loads.
constexpr unsigned kUndoText = 314, kRedoText = 315, kUndoFormat = 316, kRedoFormat = 317;
constexpr unsigned kUntitled = 635, kFirstLayerName = 318;
constexpr unsigned kSheetLabelFormat = 681, kFirstSheetLabel = 682;
constexpr const char* kNewFileSection = "NewFileMaterialBlock";

// The 20 tools in list order: the order is what the toolboxes and the tool
// commands were made against.
constexpr const char* kToolNames[] = {
    "vcSelectTool",       "vcHandleEditTool",     "vcDrawRectangleTool",      "vcDrawEllipseTool",
    "vcDrawCircleTool",   "vcDrawPolygonTool",    "vcDrawStarTool",           "vcTxtEntryTool",
    "vcTextEditTool",     "vcToolpathTabTool",    "vcZoomTool",               "vcPanTool",
    "vcDrawPolylineTool", "vcDrawSmoothPolylineTool", "vcBitmapSelectTool",   "vcMeasureTool",
    "vcFilletTool",       "vcNestTool",           "vcTrimTool",               "vcArcTool",
};

// A missing string gives an empty text, whatever the failed load left behind, so callers use the
// result without a check.
std::string LoadText(unsigned id) {
    std::string text;
    if (!rsLoadString(id, text)) text.clear();
    return text;
}

// Not owned. The constructor of a setting points this at itself; when the newest of two settings
// is destroyed it becomes null and does not go back to the older one.
NewDocumentSetting* g_newDocumentSetting = nullptr;
// Not owned, so the hooks must outlive their use in DrawDocument, which leaves out the grid and
// the guide lines while this is null.
const dcPaintHooks* g_paintHooks = nullptr;

}  // namespace

void SetDocumentPaintHooks(const dcPaintHooks* hooks) { g_paintHooks = hooks; }
const dcPaintHooks* GetDocumentPaintHooks() { return g_paintHooks; }

// The block's footprint in x and y. Without a defined block the result is a default box, which
// callers such as ZoomToMaterial recognise with IsInvalid.
geBox2 GetMaterialBox2D() {
    const mcMaterialBlock& block = GetAppMaterialBlock();
    if (!block.IsDefined()) return geBox2();
    return geBox2(gePoint2(block.Box.MinX, block.Box.MinY), gePoint2(block.Box.MaxX, block.Box.MaxY));
}

// ---- NewDocumentSetting ---------------------------------------------------------------

NewDocumentSetting::NewDocumentSetting() : Block(std::make_unique<mcMaterialBlock>()) { g_newDocumentSetting = this; }

NewDocumentSetting::~NewDocumentSetting() {
    // A newer setting may have replaced this one; it stays in force.
    if (g_newDocumentSetting == this) g_newDocumentSetting = nullptr;
}

NewDocumentSetting* NewDocumentSetting::GetCurrent() { return g_newDocumentSetting; }

// ---- vcdDrawDocEventCB ----------------------------------------------------------------

vcdDrawDocEventCB::vcdDrawDocEventCB() { Register(); }

vcdDrawDocEventCB::~vcdDrawDocEventCB() {
    // TakeDown clears this flag on the callbacks it drops, so one that outlives its document does
    // not go looking for it in whichever document is open by then.
    if (!registered_) return;
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->RemoveDrawDocEventCB(this);
}

// The constructor tries this once. An object made before any document is open stays unregistered
// and can call again later; repeated calls after a success change nothing.
bool vcdDrawDocEventCB::Register() {
    if (registered_) return true;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    registered_ = doc && doc->AddDrawDocEventCB(this);
    return registered_;
}

// ---- life -------------------------------------------------------------------------------

void CorvaneCadDoc::Registration::Arm(CorvaneCadDoc* doc) {
    document = doc;
    vcDesignDocument::SetCurrent(doc);
    SetToolpathDocument(doc);
}

// Each global pointer is cleared just when it still names this document, so a later document that
// has taken its place stays current. A second call finds document null and returns, which lets the
// destructor follow Withdraw.
void CorvaneCadDoc::Registration::Release() {
    if (!document) return;
    if (vcDesignDocument::GetCurrent() == document) vcDesignDocument::ResetCurrent();
    if (GetToolpathDocument() == document) SetToolpathDocument(nullptr);
    document = nullptr;
}

// Also covers a document constructor that throws after Arm: the document's own destructor does not
// run then, but those of its finished members do, so neither global pointer is left naming a dead
// object.
CorvaneCadDoc::Registration::~Registration() { Release(); }

CorvaneCadDoc* CorvaneCadDoc::GetOpen() { return dynamic_cast<CorvaneCadDoc*>(vcDesignDocument::GetCurrent()); }

CorvaneCadDoc::CorvaneCadDoc() : mcToolpathMonitor(&GetToolpathManager()) {
    // Comes first so that the parts made below already find this document as the current one.
    registration_.Arm(this);
    ResetRotaryWrap();
    CreateTools();
    undoTexts_ = {LoadText(kUndoText), LoadText(kRedoText), LoadText(kUndoFormat), LoadText(kRedoFormat)};
    ResetToolpathToolbox();
    guides_ = std::make_unique<vcGuideLineManager>();
    snapGrid_ = std::make_unique<vcSnapGrid>();
    GetDocumentShell().UpdateSelectionInfo();
    modelManager_ = std::make_unique<CorvaneModelManager>();
    CreateMaterialDrawables();
    notesRect_ = dcScreenRect{};
    // Made last, so the watch sees none of the set-up above as a change to the document.
    watch_ = std::make_unique<dcModifiedWatch>(*this, layers_);
}

void CorvaneCadDoc::CreateTools() {
    for (const char* name : kToolNames) tools_.AddTool(CreateCadTool(name, this));
}

// Both drawables work on the one application block and start hidden. The scene list receives plain
// pointers while the document keeps the ownership and frees them in TakeDown.
void CorvaneCadDoc::CreateMaterialDrawables() {
    mcMaterialBlock& block = GetAppMaterialBlock();
    flatBlock_ = std::make_unique<mcDrawableMaterialBlock>(&block);
    flatBlock_->Colour = kFlatBlockColour;
    DrawableListAdd(SceneList(), flatBlock_.get(), false, false);
    flatBlock_->SetVisible(false, false);
    wrappedBlock_ = std::make_unique<mcDrawableWrappedMaterialBlock>(&block, 2);
    wrappedBlock_->Colour = kWrappedBlockColour;
    DrawableListAdd(SceneList(), wrappedBlock_.get(), false, false);
    wrappedBlock_->SetVisible(false, false);
}

CorvaneCadDoc::~CorvaneCadDoc() { TakeDown(); }

// Ends the document's work while the object itself lives on; its destructor later finds takenDown_
// set and does nothing more. TakeDown runs before the release, so whoever is notified during it
// can still reach the document through GetOpen.
void CorvaneCadDoc::Withdraw() {
    TakeDown();
    registration_.Release();
    // Toolpaths of a later document are no news for this one.
    mcToolpathMonitor::Detach();
}

void CorvaneCadDoc::ForgetScriptValues() {
    // Scripts may keep what they read of the document: those values die with it.
    lbForget(&selection_);
    lbForget(&GetParameters());
    for (int i = 0; i < layers_.GetCount(); ++i) lbForget(layers_.GetLayerAt(i));
    lbForget(&layers_);
}

void CorvaneCadDoc::TakeDown() {
    if (takenDown_) return;
    // Set before any of the work, so a call that comes back here from a notification returns at
    // once.
    takenDown_ = true;
    closing_ = true;
    ForgetScriptValues();
    watch_.reset();  // taking the document down is no change to it
    // The design view closes with its document: nothing below redraws it.
    views_.clear();
    // clickView_ may name a view that has closed since, so it is compared with the present 3D view
    // before it is used.
    if (clickView_ && clickView_ == q3dGetView()) clickView_->RemoveDoubleClickHandlers(this);
    clickView_ = nullptr;
    // Sent while the layers, guides and component tree still exist, so monitors can read them one
    // last time. The closing notice at the end passes null because by then nothing is left to
    // read.
    vcAppMonitor::NotifyAll(vcAppMonitor::kDocumentDestroying, this, std::string());
    // The flags go down before the list is emptied, or the callbacks' destructors would later try
    // to unregister from a document that no longer knows them.
    for (vcdDrawDocEventCB* callback : drawCallbacks_) callback->registered_ = false;
    drawCallbacks_.clear();
    // Emptied before the layers delete their objects, so the selection is not left referring to
    // deleted ones.
    selection_.Clear();
    guides_.reset();
    snapGrid_.reset();
    // The tree's monitors must not hear of a tree that is going away.
    DetachModelTreeMonitors();
    // The objects go now; the emptied layers go with the manager (removing the
    // last layer one by one would only make the manager create a default one).
    for (int i = 0; i < layers_.GetCount(); ++i) layers_.GetLayerAt(i)->DeleteAllObjects();
    modelManager_.reset();
    flatBlock_.reset();
    wrappedBlock_.reset();
    GetDocumentShell().ResetAfterDocument();
    vcAppMonitor::NotifyAll(vcAppMonitor::kDocumentDestroyed, nullptr, std::string());
}

bool CorvaneCadDoc::OnNewDocument() {
    // The first layers and the job's set-up are where a new document starts,
    // not changes the user would be asked to save.
    dcModifiedWatch::Pause paused(watch_.get());
    title_ = LoadText(kUntitled);
    dcDocumentShell& shell = GetDocumentShell();
    mcMaterialBlock& block = GetAppMaterialBlock();
    const NewDocumentSetting* setting = NewDocumentSetting::GetCurrent();
    // A living NewDocumentSetting supplies the block and perhaps a title, and the job set-up is
    // not shown. Without one, the block is loaded from the profile section and the shell shows the
    // set-up.
    const bool scripted = setting != nullptr;
    if (scripted) {
        // Assigned in place: the material drawables were given the address of this block in the
        // constructor and go on using it.
        block = *setting->Block;
        // An empty title keeps the untitled text loaded above.
        if (!setting->Title.empty()) title_ = setting->Title;
        shell.StoreJobMaterial(block);
    } else {
        block.LoadParameters(kNewFileSection);
        shell.ShowJobSetupForNewDocument(*this, block);
    }
    layers_.AddLayer(new vcCadLayer(LoadText(kFirstLayerName)), -1);
    layers_.GetReservedLayer(true);
    // The set-up above may already have produced a simulation, which is then kept.
    if (!HasSimulation()) shell.SimulateToolpath(*this);
    PostCommand(utCMD_SHOW_3D_VIEW);
    PostCommand(utCMD_UPDATE_DOC_TITLE);
    PostCommand(utCMD_SHOW_DESIGN_VIEW);
    if (scripted) shell.ShowDrawingLayout();
    PostCommand(utCMD_ZOOM_TO_EXTENTS);
    // Monitors made before the document (component tree windows) watch its tree
    // from now on; the destructor detaches them before the tree goes.
    AttachModelTreeMonitors(modelManager_.get());
    return true;
}

// OnChangedViewList runs even when the view is null or already known, because it also looks at the
// 3D view, which is not kept in views_ and may have come or gone meanwhile.
void CorvaneCadDoc::AttachView(vcCadView* view) {
    if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
    OnChangedViewList();
}

void CorvaneCadDoc::DetachView(vcCadView* view) {
    std::erase(views_, view);
    OnChangedViewList();
}

namespace {

void LeftDoubleClickIn3dView(q3dGraphicsView* view, unsigned flags, int x, int y, void* user) {
    // user is the this pointer that OnChangedViewList passed on registration. Both ends must use
    // exactly CorvaneCadDoc, since a void pointer cast back to another class could give a wrong
    // address.
    static_cast<CorvaneCadDoc*>(user)->OnDoubleClick3dView(view, flags, x, y);
}

void RightDoubleClickIn3dView(q3dGraphicsView* view, unsigned flags, int x, int y, void* user) {
    static_cast<CorvaneCadDoc*>(user)->OnRightDoubleClick3dView(view, flags, x, y);
}

}  // namespace

void CorvaneCadDoc::OnChangedViewList() {
    q3dGraphicsView* view3d = q3dGetView();
    // A closed 3D view took our handlers with it.
    if (clickView_ && clickView_ != view3d) clickView_ = nullptr;
    // Two views, one of them the 3D view: it gets the handlers, whichever of the
    // two came first (the 3D view may be made before the design view attaches).
    viewCount_ = static_cast<int>(views_.size()) + (view3d ? 1 : 0);
    // One design view and the 3D view make 2 and install the handlers; two design views alone also
    // make 2 but stop at the missing 3D view. The last test prevents a second pair of handlers
    // when a design view is detached and attached again.
    if (viewCount_ != 2 || !view3d || clickView_ == view3d) return;
    view3d->AddDoubleClickHandler(false, &LeftDoubleClickIn3dView, this);
    view3d->AddDoubleClickHandler(true, &RightDoubleClickIn3dView, this);
    clickView_ = view3d;
}

vcComponentHost* CorvaneCadDoc::GetComponentHost() {
    // The model manager is gone once TakeDown has run, so callers must expect null from a document
    // that is closing.
    return modelManager_ ? modelManager_->GetComponentHost() : nullptr;
}

bool CorvaneCadDoc::GetSimulationResolution(geBox3& box, std::int32_t& columns, std::int32_t& rows,
                                            bool withBorder, std::int32_t targetCells) const {
    return cmSimulationResolution(box, columns, rows, withBorder, targetCells);
}

// ---- views and redraw --------------------------------------------------------------------

void CorvaneCadDoc::Refresh2DView(bool erase) {
    if (vcCadView* view = GetCadView()) view->Invalidate(erase);
}

void CorvaneCadDoc::Refresh3DView() { DrawableListRedrawView(SceneList()); }

void CorvaneCadDoc::CloseDrawingForms() { GetDocumentShell().CloseDrawingForms(); }

void CorvaneCadDoc::ZoomToMaterial(double margin) {
    vcCadView* view = GetCadView();
    geBox2 box = GetMaterialBox2D();
    // Tested before the merge, because adding the origin to an invalid box would make it look like
    // a real one.
    if (!view || box.IsInvalid()) return;
    // Keeps the origin in sight for a block that lies away from it: a block from 100 to 200 in x
    // is shown from 0 to 200.
    box.Merge(gePoint2(0.0, 0.0));
    view->ZoomToBox(box, margin);
}

void CorvaneCadDoc::UpdateTitleFromPath() {
    if (path_.empty()) return;
    // Accepts both kinds of slash and keeps the whole path when it has none.
    std::string name = path_.substr(path_.find_last_of("/\\") == std::string::npos ? 0 : path_.find_last_of("/\\") + 1);
    const std::size_t dot = name.find_last_of('.');
    // Just the last extension goes: "jobs/sign.v2.abc" gives "sign.v2". A document without a path
    // has already returned and keeps its title.
    if (dot != std::string::npos) name.erase(dot);
    title_ = name;
}

// ---- undo and selection services ---------------------------------------------------------

bool CorvaneCadDoc::AddUndoState(std::unique_ptr<umUndoRedoState> state) {
    if (!state) return false;
    return undo_.AddUndoState(std::move(state));  // the watch marks the document
}

bool CorvaneCadDoc::GetLastUndoStateId(utUuid& id) const { return undo_.GetLastUndoStateId(id); }

void CorvaneCadDoc::ClearSelection() {
    selection_.Clear();
    GetDocumentShell().UpdateSelectionInfo();
}

int CorvaneCadDoc::Deselect(int transformKind) {
    // Counted first, so the selection display is not refreshed when nothing has to go.
    if (selection_.CountNotTransformable(transformKind) <= 0) return 0;
    const int removed = selection_.RemoveNotTransformable(transformKind);
    GetDocumentShell().UpdateSelectionInfo();
    return removed;
}

bool CorvaneCadDoc::SelectEntityGroup(const veEntityGroup* group) {
    // A null group leaves the present selection as it was.
    if (!group) return false;
    selection_.Clear();
    group->SetSelected(this, true);
    Refresh2DView(true);
    return true;
}

// ---- queries and small services --------------------------------------------------------------

geBox2 CorvaneCadDoc::GetObjectsBounds() {
    // A drawing without objects returns this default box unchanged, so callers should test it with
    // IsInvalid.
    geBox2 bounds;
    for (int i = 0; i < layers_.GetCount(); ++i) {
        const vcCadLayer* layer = layers_.GetLayerAt(i);
        // Layer visibility is not looked at: objects on hidden layers count towards the bounds.
        if (layer->IsSystemLayer()) continue;
        layer->GetObjects().ForEach([&](vcCadObject* object) { bounds.Merge(object->GetBoundingBox()); });
    }
    return bounds;
}

void CorvaneCadDoc::TransformAllObjects(const geMatrix3& matrix) {
    // One composite update at the end rather than one per component preview.
    CompositeUpdateGuard guard = SuspendCompositeModelUpdates(modelManager_.get(), true, true);
    // System layers are transformed too, although GetObjectsBounds leaves them out. The guard
    // above lives until the function returns and so spans the whole loop.
    for (int i = 0; i < layers_.GetCount(); ++i) {
        layers_.GetLayerAt(i)->GetObjects().ForEach([&](vcCadObject* object) { object->Transform(matrix); });
    }
}

// Takes the block's corner and size as they are at this call; after a change to the block it has
// to be called again.
void CorvaneCadDoc::FitSheetsToMaterial() {
    const mcMaterialBlock& block = GetAppMaterialBlock();
    layers_.SetSheetLayout(gePoint2(block.Box.MinX, block.Box.MinY), block.GetWidth(), block.GetHeight());
}

bool CorvaneCadDoc::HasSimulation() const { return modelManager_ && modelManager_->HasSimulation(); }

void CorvaneCadDoc::DeleteSimulation() {
    if (modelManager_) modelManager_->DeleteSimulation();
}

std::string CorvaneCadDoc::GetNotes() { return GetString("Notes", ""); }

// Turns the pick size in pixels into world units, so the reach shrinks as the user zooms in: 6
// pixels at a scale of 2 are 3 units. Without a view or a positive scale the answer is 0, which
// also avoids dividing by zero.
double CorvaneCadDoc::PickDistance(const vcCadView* view) const {
    return view && view->GetScale() > 0.0 ? view->GetPickSize() / view->GetScale() : 0.0;
}

vcGuideLine* CorvaneCadDoc::AddHorizontalGuide(vcCadView* view, const gePoint2& point) {
    return AddGuideLine(std::make_unique<vcGuideLine>(point.x, point.y, 0.0), view, true);
}

vcGuideLine* CorvaneCadDoc::AddVerticalGuide(vcCadView* view, const gePoint2& point) {
    return AddGuideLine(std::make_unique<vcGuideLine>(point.x, point.y, 90.0), view, true);
}

vcGuideLine* CorvaneCadDoc::AddGuideLine(std::unique_ptr<vcGuideLine> guide, vcCadView* view, bool redraw) {
    // The guide manager takes the guide over, and the returned pointer is just a reference to it.
    // After TakeDown there is no manager: the guide is then destroyed with the parameter and the
    // caller gets null.
    vcGuideLine* added = guides_ ? guides_->AddGuide(std::move(guide)) : nullptr;
    if (added && redraw && view) view->Invalidate(true);
    return added;
}

bool CorvaneCadDoc::RemoveGuideLine(vcCadView* view, const vcGuideLine* guide, bool redraw) {
    const bool removed = guides_ && guides_->RemoveGuide(guide);
    if (removed && redraw && view) view->Invalidate(true);
    return removed;
}

vcGuideLine* CorvaneCadDoc::FindGuideLineAt(vcCadView* view, const gePoint2& point) {
    // Hidden guides cannot be found, and so RemoveGuideLineAt cannot delete one the user does not
    // see.
    if (!guides_ || !guides_->IsVisible() || !view) return nullptr;
    return guides_->FindGuideNear(point, PickDistance(view));
}

bool CorvaneCadDoc::RemoveGuideLineAt(vcCadView* view, const gePoint2& point) {
    vcGuideLine* guide = FindGuideLineAt(view, point);
    return guide && RemoveGuideLine(view, guide, true);
}

bool CorvaneCadDoc::AddDrawDocEventCB(vcdDrawDocEventCB* callback) {
    // Duplicates are refused because RemoveDrawDocEventCB erases a single entry; a second one
    // would stay behind as a pointer to a destroyed callback.
    if (!callback || std::find(drawCallbacks_.begin(), drawCallbacks_.end(), callback) != drawCallbacks_.end()) {
        return false;
    }
    drawCallbacks_.push_back(callback);
    return true;
}

bool CorvaneCadDoc::RemoveDrawDocEventCB(vcdDrawDocEventCB* callback) {
    const auto it = std::find(drawCallbacks_.begin(), drawCallbacks_.end(), callback);
    if (it == drawCallbacks_.end()) return false;
    drawCallbacks_.erase(it);
    return true;
}

// ---- drawing ------------------------------------------------------------------------------

void CorvaneCadDoc::DrawCallbacks(vcCadView* view, bool before) {
    // A copy: a callback may unregister itself while drawing.
    const std::vector<vcdDrawDocEventCB*> callbacks = drawCallbacks_;
    for (vcdDrawDocEventCB* callback : callbacks) {
        // A true answer ends this pass for the callbacks after it; the drawing itself goes on.
        // Callbacks added meanwhile are not in the copy and wait for the next pass.
        if (callback->OnDrawDocument(this, view, before)) break;
    }
}

// Draws from back to front, so the order of the steps decides what covers what: the grid lies
// under the objects, the guide lines over them. The callbacks and the active tool get a turn on
// both sides of the objects.
void CorvaneCadDoc::DrawDocument(vcCadView* view) {
    if (!view) return;
    if (snapGrid_ && g_paintHooks && g_paintHooks->drawSnapGrid) g_paintHooks->drawSnapGrid(*snapGrid_, view);
    DrawCallbacks(view, true);
    vcCadTool* tool = GetActiveTool();
    if (tool) tool->RedrawFeedback(view, true);
    for (int i = 0; i < layers_.GetCount(); ++i) layers_.GetLayerAt(i)->DrawObjects(view, false);
    if (selection_.GetCount() > 0) {
        // A second run over the layers rather than a second draw within each one, so its output
        // lies above the objects of every layer. Without a selection it is skipped.
        for (int i = 0; i < layers_.GetCount(); ++i) layers_.GetLayerAt(i)->DrawObjects(view, true);
    }
    if (layers_.GetSheetCount() > 1) layers_.DrawSheets(view, LoadText(kSheetLabelFormat), LoadText(kFirstSheetLabel));
    if (guides_ && g_paintHooks && g_paintHooks->drawGuideLines) g_paintHooks->drawGuideLines(*guides_, view);
    if (tool) tool->RedrawFeedback(view, false);
    DrawCallbacks(view, false);
}

// ---- monitors ------------------------------------------------------------------------------

void CorvaneCadDoc::ToolpathDeleted(mcToolpath* toolpath) {
    // The id is read from the toolpath, which must therefore still exist when this is called.
    if (toolpath) RemoveToolpathPreview(toolpath->GetId(), true);
}

bool CorvaneCadDoc::OnBeforeUndo(umUndoRedoManager*, umUndoRedoState*) {
    // Undoing may remove or replace objects that the selection refers to, so it is emptied
    // beforehand; OnBeforeRedo does the same.
    selection_.Clear();
    return false;
}

bool CorvaneCadDoc::OnBeforeRedo(umUndoRedoManager*, umUndoRedoState*) {
    selection_.Clear();
    return false;
}

void CorvaneCadDoc::OnNodeShown(cmObjectNode* node)
{
    if (!node || !modelManager_) return;
    const cmGroupNode* parent = node->GetParent();
    // The root has no parent and a node inside a group has a grandparent, so just the nodes
    // directly below the root pass.
    if (!parent || parent->GetParent()) return;   // inside a group, or the root itself
    // The preview is made with the id the node already holds, which keeps the two associated.
    modelManager_->CreateComponentPreview(node, this, node->GetAssociatedPreviewId());
}
