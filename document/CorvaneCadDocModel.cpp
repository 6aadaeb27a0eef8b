// The document's commands on the 3D side: the simulation relief, a component
// from the simulated material, the outline of components, split and merge, the
// cross-section of the composite, and the undo step they share with Edit.
//
// The component operations themselves belong to the model manager
// (CorvaneModelManager.h); these commands pick what the user selected, bracket
// the manager's work in the document's undo batches and put the results on the
// design layers.
#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>
#include <vector>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "dcDocumentShell.h"
#include "dcVectorEditing.h"
#include "geBox.h"
#include "geMatrix.h"
#include "imgBoundaryTracer.h"
#include "imgIndexedImage.h"
#include "imgTraceFit.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utWorkingFlag.h"
#include "vcCadContour.h"
#include "vcCadModelPreview.h"
#include "vcEnvelopeDistorter.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"
#include "veEntityGroup.h"

namespace {

// Message styles and ids.
constexpr unsigned kStyleInformation = 0x80;
constexpr unsigned kStrSimulatedComponent = 709;
constexpr unsigned kStrBoundaryProgress = 803;
constexpr unsigned kMsgNoComponentSelected = 805;
constexpr unsigned kMsgSplitNeedsComponentAndVector = 868;
// Undo kinds (each the string id of its description).
constexpr int kUndoBoundary = 804;
constexpr int kUndoMergeBatch = 771;
constexpr int kUndoSplitBatch = 784;
constexpr int kUndoCrossSection = 910;

// The split's vectors are copied as the manager's own split copies them: ten
// times the units tolerance is fine enough for a cell grid.
constexpr double kSplitToleranceFactor = 10.0;
// Traced regions below this many cells are specks, not outlines.
constexpr double kBoundaryMinArea = 2.0;
// The outline fit keeps corners sharp only where the outline really turns.
constexpr double kBoundaryCornerLimit = 1.0;
// Points closer than this (world units) make no line to section.
constexpr double kCoincidentPoints = 1e-6;

bool IsBusy() { return GetAppWorkingCount() > 0; }

bool IsHeld(unsigned key) { return (GetHeldKeys() & key) != 0; }

std::vector<vcCadObject*> SelectedObjects(vcSelectionList& selection) {
    std::vector<vcCadObject*> objects;
    selection.ForEach([&](vcCadObject* o) { objects.push_back(o); });
    return objects;
}

// The cells of the target whose world position (the corner the grid's
// interpolation takes as the cell's point) meets no composite data go; with
// `subtract` the others keep only their height above the composite.
void CutByComposite(cmMeshModel& target, const cmMeshModel& composite, bool subtract) {
    for (std::int32_t r = 0; r < target.GetRows(); ++r)
        for (std::int32_t c = 0; c < target.GetColumns(); ++c) {
            const double x = target.GetOriginX() + static_cast<double>(c) * target.GetCellX();
            const double y = target.GetOriginY() + static_cast<double>(r) * target.GetCellY();
            const float below = composite.GetHeightAt(x, y);
            const float s = target.GetHeight(c, r);
            if (!cmHasData(below))
                target.SetHeight(c, r, cmNoDataHeight);
            else if (subtract && cmHasData(s))
                target.SetHeight(c, r, s - below);
        }
}

// A two-colour image of the grid: 1 where a cell has a height, 0 elsewhere.
std::unique_ptr<imgIndexedImage> DataMask(const cmMeshModel& field) {
    auto image = std::make_unique<imgIndexedImage>(field.GetColumns(), field.GetRows(), nullptr, 0);
    if (!image->IsUsable()) return nullptr;
    for (std::int32_t r = 0; r < field.GetRows(); ++r) {
        std::uint8_t* row = image->Row(r);
        for (std::int32_t c = 0; c < field.GetColumns(); ++c) row[c] = cmHasData(field.GetHeight(c, r)) ? 1 : 0;
    }
    return image;
}

// The outlines of the mask's regions in world units. Null after a cancel;
// an empty group when nothing was found.
std::unique_ptr<vdContourGroup> TraceOutlines(imgIndexedImage& mask, const cmMeshModel& grid,
                                              utProgressBar* progress) {
    auto group = std::make_unique<vdContourGroup>(true);
    std::unique_ptr<ImageBoundaryList> boundaries =
        ImgBoundaryTracer(&mask, false, false).TraceBoundaries(1, kBoundaryMinArea, progress);
    if (progress && progress->IsCancelled()) return nullptr;
    if (!boundaries) return group;
    // Pixel corners to world: the cell sizes, then the grid's minimum corner.
    const geMatrix3 toWorld = TranslationMatrix2D(geVector2(grid.GetOriginX(), grid.GetOriginY())) *
                              ScalingMatrix2D(geVector2(grid.GetCellX(), grid.GetCellY()));
    // The process-wide corner limit belongs to the bitmap trace form; this
    // command's fit takes its own without changing the user's setting.
    const imgTraceSettings settings{kBoundaryCornerLimit, GetTracePixelTolerance()};
    for (const auto& boundary : *boundaries) {
        std::unique_ptr<vdContour> c = TraceBoundaryToContour(settings, *boundary, true, true, true, true);
        if (!c || c->IsEmpty() || !Transform(*c, toWorld)) continue;
        group->AddTail(std::move(c));
    }
    return group;
}

// The component shown by a selected face, or nil.
utUuid ComponentOfFace(vcCadObject* object) {
    vcComponentPreview* face = object ? AsComponentPreview(object) : nullptr;
    return face ? face->GetNodeId() : utUuid{};
}

// The height of the grid cell that holds the point; 0 outside the grid or
// where the cell has no data.
float CellHeightOrZero(const cmMeshModel& relief, const gePoint2& p) {
    std::int32_t column = 0, row = 0;
    double fx = 0.0, fy = 0.0;
    relief.WorldToCell(p.x, p.y, column, row, fx, fy);
    if (!relief.IsValidCell(column, row)) return 0.0f;
    const float h = relief.GetHeight(column, row);
    return cmHasData(h) ? h : 0.0f;
}

// The first and last sample index in 1 .. k (sample i at start + i d) that may
// lie over the grid, widened by one sample each way; first > last for none.
std::pair<double, double> SamplesOverGrid(const cmMeshModel& relief, const gePoint2& start, const geVector2& d,
                                          double k) {
    geBox2 box;
    relief.GetBoundingBox2D(box);
    double lo = 1.0, hi = k;
    const double origin[2] = {start.x, start.y}, delta[2] = {d.x, d.y};
    const double minimum[2] = {box.MinX, box.MinY}, maximum[2] = {box.MaxX, box.MaxY};
    for (int axis = 0; axis < 2; ++axis) {
        if (delta[axis] == 0.0) {  // exact: the line runs along this axis
            if (origin[axis] < minimum[axis] || origin[axis] > maximum[axis]) return {1.0, 0.0};
            continue;
        }
        double a = (minimum[axis] - origin[axis]) / delta[axis];
        double b = (maximum[axis] - origin[axis]) / delta[axis];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, std::floor(a) - 1.0);
        hi = std::min(hi, std::ceil(b) + 1.0);
    }
    return {lo, hi};
}

bool IsModelPreview(const vcCadObject* object) { return object->IsKindOf(vcCadModelPreview::classInfo); }

}  // namespace

bool CorvaneCadDoc::SimulateToolpath() {
    if (!modelManager_) return false;
    geBox3 box;
    std::int32_t columns = 0, rows = 0;
    GetSimulationResolution(box, columns, rows, true, 0);
    if (!modelManager_->CreateSimulation(columns, rows, box.XLength(), box.YLength(), box.MinX, box.MinY, 0.0)) {
        ShowMessageBox(kSimulateError, kStyleInformation);
        return false;
    }
    return true;
}

bool CorvaneCadDoc::CreateComponentFromSimulation() {
    CorvaneModelManager* manager = modelManager_.get();
    if (IsBusy() || !manager || !manager->GetSimulationModel()) return false;
    const bool ctrl = IsHeld(dcKeyCtrl), shift = IsHeld(dcKeyShift);
    rlfDrawableRelief* composite = manager->GetCompositeModel();
    // The cell test needs a composite with heights: without one Ctrl and Shift
    // have nothing to compare with (every cell would go) and the plain command runs.
    float low = 0.0f, high = 0.0f;
    const bool hasComposite = composite && composite->GetHeightRange(low, high);
    cmMeshModel* relief = manager->GetSimulationModel();
    if ((ctrl || shift) && hasComposite) {
        if (!manager->PrepareSimulationModel()) return false;
        relief = manager->GetSimulationCopy();
        CutByComposite(*relief, *composite, ctrl);
    }
    // The composite stands on the stored Z offset; the component must not.
    const auto offset = static_cast<float>(manager->GetBaseZ());
    if (offset != 0.0f) relief->AddToHeights(-offset);
    const cmInstanceNode* made =
        manager->AddComponent(*relief, 0, true, rsGetString(kStrSimulatedComponent), 0, utUuid{}, true, true);
    if (offset != 0.0f) relief->AddToHeights(offset);
    Refresh2DView(true);
    return made != nullptr;
}

bool CorvaneCadDoc::CreateSelectedComponentsBoundary() {
    CorvaneModelManager* manager = modelManager_.get();
    if (!manager) return false;
    // Made before the working count rises: making it updates the composite.
    rlfDrawableRelief* working = manager->GetWorkingModel();
    utWorkingFlag busy;
    std::unique_ptr<uiProgressBar> progress = CreateStatusProgressBar(rsGetString(kStrBoundaryProgress), true);
    cmModelTree::NodeList selected;
    manager->GetSelectedNodes(selected, false);
    if (selected.empty()) {
        ShowMessageBoxId(kMsgNoComponentSelected);
        return false;
    }
    if (!working) return false;

    for (cmObjectNode* node : selected) node->SetRenderMark(true);
    working->FillAndInvalidate(cmNoDataHeight);
    manager->RenderWorkingModel();
    for (const auto& node : manager->GetRoot().GetChildren()) node->SetRenderMark(false);
    std::unique_ptr<imgIndexedImage> mask = DataMask(*working);
    working->FillAndInvalidate(cmNoDataHeight);
    if (!mask) return false;

    std::unique_ptr<vdContourGroup> outlines = TraceOutlines(*mask, *working, progress.get());
    if (!outlines || outlines->IsEmpty()) return false;
    if (outlines->Count() == 1) {
        vcCadLayer* layer = layers_.GetActiveLayer();
        if (!layer) return false;
        if (!layer->IsVisible()) {
            layer->SetVisible(true);
            layer->NotifyChanged();
        }
        auto object = std::make_unique<vcCadContour>(std::unique_ptr<vdContour>(outlines->RemoveHead()));
        vcCadContour* raw = object.get();
        if (!layer->AddObject(object.get(), true)) return false;
        object.release();
        AddUndoState(std::make_unique<umVectorCreateState>(kUndoBoundary, raw));
    } else if (!AddContoursAsObjects(std::move(outlines), true, true, kUndoBoundary, false, nullptr, -1)) {
        return false;
    }
    Refresh2DView(true);
    return true;
}

void CorvaneCadDoc::RestoreActiveComponent(bool keepChanges) {
    if (modelManager_) modelManager_->DeactivateComponent(keepChanges);
}

bool CorvaneCadDoc::SplitSelectedComponent(const utUuid& component, const vdContourGroup& vectors) {
    CorvaneModelManager* manager = modelManager_.get();
    if (!manager || !manager->ActivateComponent(component, true)) return false;
    return manager->SplitActiveComponent(vectors);
}

bool CorvaneCadDoc::SplitSelectedComponentWithVector() {
    CorvaneModelManager* manager = modelManager_.get();
    if (!manager) return false;
    CompositeUpdateGuard updates(manager, true, true);
    // A face and a vector; with two faces the second one is the vector.
    const std::vector<vcCadObject*> selected = SelectedObjects(selection_);
    vcCadObject* face = nullptr;
    vcCadObject* vector = nullptr;
    if (selected.size() == 2) {
        if (IsModelPreview(selected[0])) {
            face = selected[0];
            vector = selected[1];
        } else if (IsModelPreview(selected[1])) {
            face = selected[1];
            vector = selected[0];
        }
    }
    vdContourGroup vectors(true);
    if (vector) vector->AddContourCopy(&vectors, kSplitToleranceFactor * GetUnitsTolerance(), nullptr);
    if (!face || vectors.IsEmpty()) {
        ShowMessageBoxId(kMsgSplitNeedsComponentAndVector);
        return false;
    }

    utUuid newestBefore;
    undo_.GetLastUndoStateId(newestBefore);
    AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoSplitBatch, true));
    const bool split = SplitSelectedComponent(ComponentOfFace(face), vectors);
    AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoSplitBatch, false));
    if (split) return true;
    RestoreActiveComponent(false);
    // Only what this command recorded (a conversion, part A) is taken back: a
    // batch that held nothing left no step, and undoing then would take the
    // user's previous step away. The manager drops an empty batch's markers.
    utUuid newestAfter;
    undo_.GetLastUndoStateId(newestAfter);
    if (newestAfter != newestBefore && undo_.GetUndoCount() > 0) OnEditUndo();
    return false;
}

bool CorvaneCadDoc::MergeSelectedComponents() {
    CorvaneModelManager* manager = modelManager_.get();
    if (!manager) return false;
    cmModelTree::IdList ids;
    manager->GetSelectedNodeIds(ids, false);
    const bool keepOriginals = IsHeld(dcKeyCtrl);
    SetModifiedFlag(true);
    undo_.AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoMergeBatch, true));
    cmInstanceNode* made = manager->MergeComponents(ids, true, true, !keepOriginals);
    if (made && keepOriginals) {
        ClearSelection();
        GetDocumentShell().UpdateSelectionInfo();
    }
    undo_.AddUndoState(std::make_unique<umBatchUndoRedoState>(kUndoMergeBatch, false));
    if (made) made->SetSelected(true);
    return made != nullptr;
}

vcCadObject* CorvaneCadDoc::CreateCrossSection(const gePoint2& start, const gePoint2& end) {
    CorvaneModelManager* manager = modelManager_.get();
    const double length = (end - start).Length();
    if (IsBusy() || !manager || !(length > kCoincidentPoints) || !std::isfinite(length)) return nullptr;
    rlfDrawableRelief* relief = manager->GetCompositeModel();
    if (!relief) return nullptr;
    float low = 0.0f, high = 0.0f;
    if (!relief->GetHeightRange(low, high)) {
        ShowMessageBox(kNoModelForCrossSection, kStyleInformation);
        return nullptr;
    }
    const double step = relief->GetAverageCellSize();
    if (!(step > 0.0)) return nullptr;

    const geVector2 along = (end - start) / length;
    const geVector2 d = along * step;
    const geVector2 left(-along.y, along.x);  // the right-hand perpendicular, negated
    const double k = std::floor(length / step);
    auto section = std::make_unique<vdContour>(GetUnitsTolerance());
    section->AppendPoint(start);
    // Samples outside the grid have height 0 and lie on the line itself, so
    // only those over the grid are visited: the work follows the relief, not
    // how far away a stray point lies.
    const auto [first, last] = SamplesOverGrid(*relief, start, d, k);
    for (double i = first; i <= last; ++i) {
        const gePoint2 p = start + d * i;
        section->LineTo(p + left * static_cast<double>(CellHeightOrZero(*relief, p)));
    }
    section->LineTo(end);

    std::unique_ptr<vdContour> copy = CreateTolerancedCopy(*section, GetUnitsTolerance());
    section.reset();
    if (!copy) return nullptr;
    vcCadLayer* layer = layers_.GetActiveLayer();
    if (!layer) return nullptr;
    auto object = std::make_unique<vcCadContour>(std::move(copy));
    vcCadContour* raw = object.get();
    if (!layer->AddObject(object.get(), true)) return nullptr;
    object.release();
    AddUndoState(std::make_unique<umVectorCreateState>(kUndoCrossSection, raw));
    Refresh2DView(true);
    return raw;
}

bool CorvaneCadDoc::UndoRedoStep(bool redo) {
    if (IsBusy() || (redo ? undo_.GetRedoCount() : undo_.GetUndoCount()) == 0) return false;
    const veEntityGroup kept(GetSelectionList(), false);
    {
        CompositeUpdateGuard updates(GetModelManager(), true, true);
        if (redo)
            undo_.RedoLastState(this);
        else
            undo_.UndoLastState(this);
    }
    if (selection_.IsEmpty() && kept.GetCount() > 0) kept.SetSelected(this, true);
    Refresh2DView(true);
    Refresh3DView();
    if (vcCadTool* tool = GetActiveTool()) tool->OnUndoRedo(!redo);
    return true;
}
