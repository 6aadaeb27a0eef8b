/*
 * Renders a design's component tree into one height relief and keeps the textures, owner map,
 * preview, simulation and working models around it. UpdateCompositeModel is the centre: it makes
 * missing parts, clears the relief, has the tree rendered into heights, plain texture and owner
 * map, then has the shown texture derived from the selection. The working model supplies the
 * composite's grid, so replacing it replaces the composite too. updating_ refuses nested updates,
 * while CompositeUpdateGuard defers them through updatesSuspended_ and updatePending_. Host passes
 * node requests from the design to the tree, and Serialize stores the tree before the manager's
 * own values.
 */
#include "CorvaneModelManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "arArchive.h"
#include "cmActiveComponentNode.h"
#include "cmDistortedInstanceNode.h"
#include "cmModelManagerHooks.h"
#include "cmPaletteImage.h"
#include "cmSimulationResolution.h"
#include "imImage.h"
#include "mcMaterialBlock.h"
#include "q3dTextureImage.h"
#include "rlfDrawableRelief.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utParallelRows.h"
#include "utPerfTimer.h"
#include "utProgressBar.h"
#include "utWorkingFlag.h"
#include "vcCadBitmap.h"
#include "vcComponentHost.h"
#include "vcDesignDocument.h"

// The 1 here is separate from kVersion, which Serialize writes after the tree and checks on load.
AR_IMPLEMENT_SERIAL(CorvaneModelManager, cmModelTree, 1)

namespace {

// The oldest manager archive still read (the masters were then stored here).
constexpr std::int32_t kOldestVersion = 2;
// From this version the masters live in the tree's own archive.
constexpr std::int32_t kMastersInManagerVersion = 2;
// Archives of version 2 or 3 hold no base Z, so loading one keeps the value the manager already
// has.
constexpr std::int32_t kBaseZVersion = 4;
// Likewise for the texture name and colour: a version 4 archive supplies a base Z but leaves both
// of these as they were.
constexpr std::int32_t kTextureVersion = 5;
// Smallest stored master entry: version, count and a null object tag.
constexpr std::size_t kMinMasterEntryBytes = 10;

// The selection tint, 0x00BBGGRR: red 200.
constexpr std::uint32_t kHighlightTint = 0x0000C8;
// The scale a composite update applies only inside (0, kMaxZScale).
constexpr float kMaxZScale = 1000.0f;
// |origin Z| below this counts as 0 and is left alone during the render.
constexpr double kOriginZEpsilon = 1e-8;
// The working model's material is clipped only above this thickness.
constexpr double kMinClipThickness = 0.001;
// Indexes of the preview's height image (lowest to highest).
constexpr int kPreviewBaseIndex = 5;
constexpr int kPreviewTopIndex = 250;
constexpr std::uint32_t kPreviewHeightColour = 0x00FF00;
// The picture of the plain material colour.
constexpr std::int32_t kPlainPictureSize = 256;

// One switch for the whole program, not one per manager: turning the preview on affects the
// updates of every manager.
bool g_showWorkingModelPreview = false;

// Looked up afresh at each use and null when no design is open, so callers test the result instead
// of keeping it.
vcDesignDocument* Document() { return vcDesignDocument::GetCurrent(); }

void Refresh3D()
{
    if (vcDesignDocument* doc = Document()) doc->Refresh3DView();
}

void ShowManagerMessage(const std::string& text) { ShowMessageBox(text, CorvaneModelManager::kMessageType); }

// Each channel halfway to the tint's, held as 0x00BBGGRR.
std::uint32_t TintColour(std::uint32_t colour)
{
    // White, 0xFFFFFF, shows the arithmetic: red gives 0.5 * 255 + 0.5 * 200 = 227.5, cut to 227,
    // while green and blue give 127.5, cut to 127. The result is 0x7F7FE3. The top byte of the
    // input is dropped, because the loop stops after shift 16.
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (colour >> shift) & 0xFF, t = (kHighlightTint >> shift) & 0xFF;
        std::uint32_t v = static_cast<std::uint32_t>(0.5 * c + 0.5 * t);
        if (v > 255) v = 255;
        out |= v << shift;
    }
    return out;
}

// A relief of the grid, or null (message shown by the caller) when it has no
// heights.
std::unique_ptr<rlfDrawableRelief> MakeRelief(std::int32_t columns, std::int32_t rows, double width, double height)
{
    // Non-finite sizes are refused before the conversion to float, and an empty grid before
    // anything is allocated.
    if (columns <= 0 || rows <= 0 || !std::isfinite(width) || !std::isfinite(height)) return nullptr;
    std::unique_ptr<rlfDrawableRelief> relief;
    // Only a failed allocation is turned into null; any other exception from the constructor
    // passes through to the caller.
    try {
        relief = std::make_unique<rlfDrawableRelief>(columns, rows, static_cast<float>(width),
                                                     static_cast<float>(height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // A relief can be constructed and still hold no heights, so both tests are needed before a
    // caller may fill or render it.
    if (relief->IsEmpty() || !relief->GetHeights()) return nullptr;
    return relief;
}

// An indexed image of a palette image; both keep row 0 at the bottom.
std::unique_ptr<imImage> ToIndexedImage(const cmPaletteImage& source)
{
    // Rows are copied one at a time through Row(y), so the target may lay out its rows in its own
    // way. The source is read as tightly packed: row y starts at pixel y * width.
    std::unique_ptr<imImage> image = imImage::Create(source.width, source.height, imImage::Kind::Indexed);
    if (!image) return nullptr;
    const std::size_t width = static_cast<std::size_t>(source.width);
    for (std::int32_t y = 0; y < source.height; ++y)
        std::copy_n(source.pixels.data() + static_cast<std::size_t>(y) * width, width, image->Row(y));
    // The target's palette entries are written blue first, so the channels are named one by one
    // instead of copying the entries whole.
    for (std::size_t i = 0; i < source.palette.size(); ++i)
        image->Palette()[i] = {source.palette[i].blue, source.palette[i].green, source.palette[i].red, 0};
    image->SetPaletteSize(256);
    image->SetTransparentIndex(source.transparentIndex);
    return image;
}

// The preview image: the model's heights as palette indexes.
std::unique_ptr<imImage> MakeHeightImage(cmMeshModel& model, std::uint32_t colour)
{
    // Null stands for either failure, no room for the grid or no heights drawn, and the callers
    // treat the two alike.
    cmPaletteImage heights;
    if (!heights.Create(model.GetColumns(), model.GetRows())) return nullptr;
    if (!model.CreateHeightImage(heights, kPreviewBaseIndex, kPreviewTopIndex, kPreviewHeightColour, colour))
        return nullptr;
    return ToIndexedImage(heights);
}

}  // namespace

// ---- Colour-setter map ----------------------------------------------------------------

q3dColourSetterMap::q3dColourSetterMap(std::int32_t columns, std::int32_t rows)
{
    // Columns and rows are set only once the cells exist, so a map that could not be allocated
    // never claims a size it cannot back. Callers find out through HasCells instead of an
    // exception, since the allocation is nothrow.
    if (columns <= 0 || rows <= 0) return;
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    cells_.reset(new (std::nothrow) std::uint16_t[count]);
    if (!cells_) return;
    columns_ = columns;
    rows_ = rows;
    Fill(cmNoOwner);
}

q3dColourSetterMap::~q3dColourSetterMap() = default;

void q3dColourSetterMap::Fill(std::uint16_t value)
{
    if (!cells_) return;
    // The product is formed in size_t, because two 32-bit counts multiplied as they stand could
    // overflow on a large grid.
    std::fill_n(cells_.get(), static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), value);
}

std::uint16_t q3dColourSetterMap::Get(std::int32_t column, std::int32_t row) const
{
    // Cells are stored row after row: with 10 columns, column 3 of row 2 is cell 3 + 2 * 10 = 23.
    // Neither index is checked, and the map must have cells.
    return cells_[static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_)];
}

// The result borrows the cells and does not own them, so it must not be used after this map is
// destroyed.
cmOwnerMap q3dColourSetterMap::AsOwnerMap() { return cmOwnerMap{columns_, rows_, cells_.get()}; }

// ---- The design's view of the tree ----------------------------------------------------

class CorvaneModelManager::Host final : public vcComponentHost {
public:
    // Holds a reference to the manager, which in turn owns this object through host_; a pointer to
    // the host must not be kept beyond the manager's life.
    explicit Host(CorvaneModelManager& manager) : manager_(manager) {}

    bool FindNode(const utUuid& node) override { return manager_.FindNode(node) != nullptr; }

    std::unique_ptr<imImage> RenderPreviewImage(const utUuid& id, std::int64_t pixelLimit, int mode,
                                                geBox2& bounds) override
    {
        cmObjectNode* node = manager_.FindNode(id);
        if (!node || pixelLimit <= 0) return nullptr;
        // The limit arrives as 64 bits but the node takes 32, so a larger request is capped at
        // INT32_MAX instead of wrapping to a negative number.
        const std::int64_t limit = std::min<std::int64_t>(pixelLimit, INT32_MAX);
        std::unique_ptr<cmPaletteImage> grey =
            node->RenderPreviewImage(static_cast<std::int32_t>(limit), bounds, mode);
        return grey ? ToIndexedImage(*grey) : nullptr;
    }

    void TransformNode(const utUuid& id, const geMatrix3& matrix) override
    {
        if (cmObjectNode* node = manager_.FindNode(id)) {
            // Bounds are recalculated only when the node reports that the transform was applied.
            // The composite is not rendered here; that takes a separate call to
            // UpdateCompositeModel.
            if (node->TransformRelative(matrix, true)) manager_.RecalculateBounds();
        }
    }

    void SetNodeSelected(const utUuid& id, bool selected) override
    {
        if (cmObjectNode* node = manager_.FindNode(id)) node->SetSelected(selected);
    }

    bool DuplicateNode(const utUuid& id, utUuid& copy) override
    {
        cmObjectNode* node = manager_.FindNode(id);
        if (!node) return false;
        std::unique_ptr<cmObjectNode> clone = node->Clone();
        if (!clone || clone->IsBroken()) return false;   // a broken clone dies here
        // Read before the clone is handed over: adding takes the pointer by reference and may
        // leave it empty.
        const utUuid cloneId = clone->GetId();
        cmGroupNode* parent = node->GetParent();
        // The copy becomes a sibling of the original. Nodes directly under the root, or without a
        // parent, go through the manager's AddNode; nodes inside a group are added to that group.
        const bool added = !parent || parent == &manager_.GetRoot() ? manager_.AddNode(clone, true)
                                                                     : parent->AddChild(clone, true);
        if (!added) return false;
        // The caller's id is written only on success, so after a false return it still holds what
        // it held before.
        copy = cloneId;
        return true;
    }

    // DetachNode returns ownership and nobody takes it here, so the node is destroyed at the end
    // of the statement, after the monitors have been told.
    void RemoveNode(const utUuid& id) override { manager_.DetachNode(id); }

    void SetAssociatedPreviewId(const utUuid& id, const utUuid& preview) override
    {
        if (cmObjectNode* node = manager_.FindNode(id)) node->SetAssociatedPreviewId(preview);
    }

    void UpdateCompositeModel() override { manager_.UpdateCompositeModel(true, true); }

    vcCadBitmap* GetActiveComponentBitmap() override { return manager_.GetActiveComponentBitmap(); }

    // ---- distorted nodes ----
    std::unique_ptr<vdEnvelopeDistorter> GetNodeEnvelope(const utUuid& id) override
    {
        const cmDistortedInstanceNode* node = FindDistorted(id);
        // The caller gets a clone and may change it freely; the node's own mapping changes only
        // through SetNodeEnvelope.
        return node ? node->GetDistorter()->Clone() : nullptr;
    }

    // The node maps the unit square of the box its source stood in: masterToUnit
    // is that box's unit-square map after the source's placement, and the node
    // keeps the source's placement, so the placement after the inverse map takes
    // the unit square back onto the box.
    geBox2 GetNodeSourceBox(const utUuid& id) override
    {
        geBox2 box;
        box.SetInvalid();
        const cmDistortedInstanceNode* node = FindDistorted(id);
        geMatrix3 unitToMaster;
        // A map that cannot be inverted, for example one of zero scale, leaves no way back from
        // the unit square, so the box stays invalid.
        if (!node || !node->GetMasterToUnit().Inverse(unitToMaster)) return box;
        // The rightmost matrix acts first. If masterToUnit takes x to (x - 10) / 40 and the
        // placement is the identity, unit x 0 goes back to 10 and unit x 1 to 50, giving a box
        // from 10 to 50.
        const geMatrix3 unitToWorld = node->GetToWorld() * unitToMaster;
        // All four corners are needed: once the placement rotates or skews the square, any of them
        // can be the outermost one.
        for (const gePoint2& corner : {gePoint2(0, 0), gePoint2(1, 0), gePoint2(1, 1), gePoint2(0, 1)}) {
            const gePoint2 p = unitToWorld * corner;
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return geBox2{};
            box.Merge(p);
        }
        return box;
    }

    bool SetNodeEnvelope(const utUuid& id, const vdEnvelopeDistorter& mapping) override
    {
        cmDistortedInstanceNode* node = FindDistorted(id);
        return node && node->SetDistorter(&mapping);
    }

    CorvaneModelManager& GetManager() { return manager_; }

private:
    // A distorted node that has its mapping (a broken one has none).
    cmDistortedInstanceNode* FindDistorted(const utUuid& id) const
    {
        // The cast gives null both for an unknown id and for a node of another type, so callers
        // have a single case to test.
        auto* node = dynamic_cast<cmDistortedInstanceNode*>(manager_.FindNode(id));
        return node && !node->IsBroken() && node->GetDistorter() ? node : nullptr;
    }

    CorvaneModelManager& manager_;
};

CorvaneModelManager* CorvaneModelManager::FromComponentHost(vcComponentHost* host)
{
    // Null when the host is null or belongs to another kind of manager, so callers can pass
    // whatever host the document gives them.
    auto* own = dynamic_cast<Host*>(host);
    return own ? &own->GetManager() : nullptr;
}

// ---- Lifetime ---------------------------------------------------------------------------

CorvaneModelManager::CorvaneModelManager() : host_(std::make_unique<Host>(*this)) {}

CorvaneModelManager::~CorvaneModelManager()
{
    DropParkedFace();
    // The composite borrows cellTexture_, so it goes first.
    compositeModel_.reset();
    workingModel_.reset();
    workingCopy_.reset();
    workingCopy2_.reset();
    simulationModel_.reset();
    simulationCopy_.reset();
    materialPicture_.reset();
    cellTexture_.reset();
    plainCellTexture_.reset();
    colourSetterMap_.reset();
    workingPreview_.reset();
    // The tree's destructor deletes the components, then the master entries.
}

vcComponentHost* CorvaneModelManager::GetComponentHost() { return host_.get(); }

bool CorvaneModelManager::IsWorkingModelPreviewShown() { return g_showWorkingModelPreview; }
void CorvaneModelManager::SetWorkingModelPreviewShown(bool on) { g_showWorkingModelPreview = on; }

bool CorvaneModelManager::SetZScale(float scale)
{
    // Only non-finite values are refused. Zero, negative and very large scales are stored and
    // reported as accepted, but UpdateCompositeModel applies a scale only when it lies between 0
    // and kMaxZScale.
    if (!std::isfinite(scale)) return false;
    zScale_ = scale;
    return true;
}

bool CorvaneModelManager::SetBaseZ(double z)
{
    if (!std::isfinite(z)) return false;
    // Takes effect when a composite is next created, where it becomes the relief's origin Z;
    // nothing is redrawn here.
    baseZ_ = z;
    return true;
}

// ---- Tree overrides ---------------------------------------------------------------------

std::unique_ptr<cmObjectNode> CorvaneModelManager::DetachNode(const utUuid& id)
{
    std::unique_ptr<cmObjectNode> node = GetRoot().DetachChild(id, true);
    // Monitors are told while the node is still alive and already out of the tree. An unknown id
    // gives null and no notification.
    if (node && GetNotify()) NotifyMonitors(cmModelTreeMonitor::kNodeDetached, node.get());
    return node;
}

std::int32_t CorvaneModelManager::DeleteInstancesOf(const utUuid& masterId)
{
    return cmModelTree::DeleteInstancesOf(masterId);
}

void CorvaneModelManager::OnNodeSelectedChanged(const utUuid& id, bool selected)
{
    cmModelTree::OnNodeSelectedChanged(id, selected);
    // With updates suspended the owner map may no longer match the tree, so the highlight is left
    // alone; RenderComposite applies it again during the next update.
    if (!updatesSuspended_) ApplySelectionHighlight(true);
}

void CorvaneModelManager::OnNodeVisibilityChanged(const utUuid& id, bool visible)
{
    cmModelTree::OnNodeVisibilityChanged(id, visible);
    // The bounds come first, so that the render after them works with the set of nodes now
    // visible.
    RecalculateBounds();
    UpdateCompositeModel(true, true);
}

cmMeshModel* CorvaneModelManager::GetWorkingCopy()
{
    // Creating the working model also makes the copies and replaces an existing composite, so this
    // getter can set off a full render. It returns null when there is no document or the model
    // cannot be made.
    if (!workingCopy_ && Document()) CreateWorkingModel(0, true, true);
    return workingCopy_.get();
}

void CorvaneModelManager::RemoveAll()
{
    // Components go before masters, since instances among them may still refer to a master.
    GetRoot().DeleteAllChildren();
    std::vector<utUuid> ids;
    ids.reserve(GetMasterCount());
    for (const auto& entry : GetMasters())
        if (entry && entry->GetNode()) ids.push_back(entry->GetNode()->GetId());
    // The ids were collected first because RemoveMaster may change the very list that the loop
    // above walks.
    for (const utUuid& id : ids) RemoveMaster(id);
    // Entries without a node cannot be found by id; purge takes them (count 0).
    PurgeUnusedMasters();
}

// ---- Composite --------------------------------------------------------------------------

void CorvaneModelManager::DeleteComposite()
{
    compositeModel_.reset();
    cellTexture_.reset();
    plainCellTexture_.reset();
    colourSetterMap_.reset();
}

bool CorvaneModelManager::CreateCompositeModel(bool createView)
{
    // Everything old goes first, so each failure below leaves no composite at all and
    // HasCompleteComposite stays false.
    DeleteComposite();
    if (!Document()) return false;

    std::int32_t columns = 0, rows = 0;
    geBox3 box;
    // An existing working model dictates grid and box, so that both reliefs match cell for cell.
    // Without one the resolution is worked out from the design.
    if (workingModel_) {
        columns = workingModel_->GetColumns();
        rows = workingModel_->GetRows();
        box = workingModel_->GetBoundingBox();
    } else {
        cmSimulationResolution(box, columns, rows, false, 0);
    }
    std::unique_ptr<rlfDrawableRelief> relief = MakeRelief(columns, rows, box.XLength(), box.YLength());
    if (!relief) {
        ShowManagerMessage(kCreateCompositeError);
        return false;
    }
    relief->SetGhost(basePlaneShading_ ? kGhostOn : 0.0f, relief->GetGhostColour());
    // A material picture outlives the composite it was loaded for, so it has to be told the size
    // of the new grid.
    if (materialPicture_) materialPicture_->SetTargetSize(columns, rows);
    relief->SetOrigin(static_cast<float>(box.MinX), static_cast<float>(box.MinY), static_cast<float>(baseZ_));
    // Limits are set only for a valid material box with some thickness and with clipping on. A box
    // from Z -20 to 0 gives a top of 0 and a depth of 20, which UpdateCompositeModel later uses to
    // drop heights below -20.
    if (!box.IsInvalid() && box.ZLength() > 0.0 && clipToMaterial_)
        relief->SetLimits(static_cast<float>(box.MaxZ), static_cast<float>(box.ZLength()));

    cellTexture_ = std::make_unique<q3dTextureImage>(columns, rows);
    plainCellTexture_ = std::make_unique<q3dTextureImage>(columns, rows);
    colourSetterMap_ = std::make_unique<q3dColourSetterMap>(columns, rows);
    // The relief is still a local here, so a failure frees it on return, and DeleteComposite
    // clears whichever of the three parts were made.
    if (!cellTexture_->HasImage() || !plainCellTexture_->HasImage() || !colourSetterMap_->HasCells()) {
        ShowManagerMessage(kCreateTextureError);
        DeleteComposite();
        return false;
    }

    // The member takes ownership before the scene list receives the raw pointer, so the listed
    // relief is the one the manager keeps.
    compositeModel_ = std::move(relief);
    DrawableListAdd(SceneList(), compositeModel_.get(), true, false);
    if (createView && !SceneList().View()) PostCommand(utCMD_SHOW_3D_VIEW);
    SetupCompositeTexture();
    return true;
}

bool CorvaneModelManager::ClearCompositeModel()
{
    if (!compositeModel_) return false;
    // Clearing heights alone would leave the last render's colours and owners behind, so the
    // textures and the map are reset along with them.
    compositeModel_->FillAndInvalidate(cmNoDataHeight);
    return SetupCompositeTexture();
}

void CorvaneModelManager::MakeMaterialPicture()
{
    // Three cases follow. A negative index means the name is unknown, and it is cleared; index 0
    // has no path and uses the plain colour; a higher index loads the picture at its path. Both
    // cell textures must exist by now, as they are filled without a test.
    const int index = cmFindMaterialIndex(textureName_);
    if (index < 0) textureName_.clear();
    const std::string path = index > 0 ? cmGetMaterialPath(index) : std::string();
    if (!path.empty()) {
        materialPicture_ = std::make_unique<q3dTextureImage>(path, "Master");
    } else {
        cellTexture_->Fill(textureColour_);
        plainCellTexture_->Fill(textureColour_);
        materialPicture_ = std::make_unique<q3dTextureImage>(kPlainPictureSize, kPlainPictureSize);
        materialPicture_->Fill(textureColour_);
    }
    // Without a usable picture the member is left null and the cell textures carry the plain
    // colour directly. SetupCompositeTexture then skips its copy, and tries to make a picture
    // again on its next call.
    if (!materialPicture_->HasImage()) {
        materialPicture_.reset();
        cellTexture_->Fill(textureColour_);
        plainCellTexture_->Fill(textureColour_);
        return;
    }
    materialPicture_->SetTargetSize(cellTexture_->GetImageWidth(), cellTexture_->GetImageHeight());
}

bool CorvaneModelManager::SetupCompositeTexture()
{
    if (!cellTexture_ || !compositeModel_) return false;
    if (!materialPicture_) {
        MakeMaterialPicture();
    } else if (!textureName_.empty()) {
        // The name is looked up again on each setup, because the material list may have changed.
        // One that has gone is cleared, which leads to the plain colour below.
        const int index = cmFindMaterialIndex(textureName_);
        if (index < 0) {
            textureName_.clear();
        } else {
            const std::string path = cmGetMaterialPath(index);
            if (!path.empty()) materialPicture_->LoadIfChanged(path);
        }
    }
    // Refilled on each setup, so a changed textureColour_ shows without making the picture anew.
    if (materialPicture_ && textureName_.empty()) materialPicture_->Fill(textureColour_);
    if (materialPicture_) {
        // Both textures start from the same picture. The plain one then receives the tree's
        // colours, and the shown one is derived from it with the selection tint.
        materialPicture_->CopyTo(*cellTexture_);
        if (plainCellTexture_) materialPicture_->CopyTo(*plainCellTexture_);
    }
    compositeModel_->SetTextureImage(cellTexture_.get());
    // Owners are positions in the root's child list, so those left from an earlier render could
    // point at the wrong component.
    if (colourSetterMap_) colourSetterMap_->Fill(cmNoOwner);
    return true;
}

bool CorvaneModelManager::HasCompleteComposite() const
{
    return compositeModel_ && cellTexture_ && plainCellTexture_ && colourSetterMap_;
}

bool CorvaneModelManager::UpdateCompositeModel(bool createView, bool showProgress)
{
    // A call from inside an update, or while the working model is being rendered, is refused
    // instead of queued; the false result is the only sign of it.
    if (updating_) return false;
    // Holds the busy flag and the working count until every way out.
    utWorkingFlag busy(&updating_);
    // Here true means that the request was noted, not that anything was drawn. Any number of
    // requests during a suspension end up as one update.
    if (updatesSuspended_) {
        updatePending_ = true;
        return true;
    }
    if (!Document()) return false;
    // One missing part is enough to rebuild them all, since relief, textures and map must share a
    // grid. After a load, for example, only the relief is present.
    if (!HasCompleteComposite() && !CreateCompositeModel(createView)) return false;

    utPerfTimer timer;
    timer.Start(true);
    ClearCompositeModel();

    rlfDrawableRelief& composite = *compositeModel_;
    // The tree renders in the composite's own heights: a base Z is put back after.
    struct OriginScope {
        rlfDrawableRelief& relief;
        float x, y, z;
        bool moved;
        ~OriginScope()
        {
            if (moved) relief.SetOrigin(x, y, z);
        }
    } origin{composite, composite.GetOriginX(), composite.GetOriginY(), composite.GetOriginZ(), false};
    // The scope object restores the origin if the render throws. It copies the values before the
    // change, so the base Z survives even though the relief now says 0.
    if (std::fabs(origin.z) > kOriginZEpsilon) {
        origin.moved = true;
        composite.SetOrigin(origin.x, origin.y, 0.0f);
    }

    // RenderComposite and the preview refresh are independent steps; previewBeforeRender_ only
    // picks which of them runs first.
    if (previewBeforeRender_) RefreshPreviewForUpdate();
    RenderComposite(showProgress);
    if (zScale_ != 1.0f && zScale_ > 0.0f && zScale_ < kMaxZScale) composite.ScaleHeights(zScale_);   // exact: 1 is "off"
    if (!previewBeforeRender_) RefreshPreviewForUpdate();

    ShowComposite();
    composite.InvalidateHeightRange();
    composite.SetGhost(basePlaneShading_ ? kGhostOn : 0.0f, composite.GetGhostColour());
    // Runs after scaling, so the cut applies to final heights, and before the origin is restored,
    // so the limits are compared in the relief's own heights. With a top limit of 0 and a depth
    // limit of 20, heights under -20 become no data.
    if (composite.GetDepthLimit() > 0.0)
        composite.ReplaceBelow(static_cast<float>(composite.GetTopLimit() - composite.GetDepthLimit()),
                               cmNoDataHeight);

    if (origin.moved) {
        // Cleared so that the scope object does not restore the origin a second time on return.
        origin.moved = false;
        composite.SetOrigin(origin.x, origin.y, origin.z);
    }
    // Has to follow both the clipping and the restored origin, or the box would describe heights
    // and a position the relief no longer has.
    composite.CalculateBoundingBox();
    timer.Stop();
    if (vcDesignDocument* doc = Document()) doc->Refresh2DView(true);
    NotifyMonitors(cmModelTreeMonitor::kCompositeModelUpdated, nullptr);
    return true;
}

void CorvaneModelManager::RenderComposite(bool showProgress)
{
    std::unique_ptr<uiProgressBar> progress;
    if (showProgress) progress = CreateStatusProgressBar(" ", true);
    compositeModel_->CheckValid();
    // The composite parts are used here without a test; UpdateCompositeModel has already made sure
    // that they exist.
    cmOwnerMap owners = colourSetterMap_->AsOwnerMap();
    RenderTree(compositeModel_.get(), plainCellTexture_.get(), &owners, false, progress.get());
    compositeModel_->CheckValid();
    // The tree has coloured only the plain texture, so this step is what brings the result into
    // the shown one. No redraw is asked for, because ShowComposite follows in the same update.
    ApplySelectionHighlight(false);
}

void CorvaneModelManager::RefreshPreviewForUpdate()
{
    if (!g_showWorkingModelPreview) return;
    if (!workingPreview_) CreateWorkingModelPreview();
    // The working copy may be null; the refresh checks for that and leaves the bitmap alone.
    if (workingPreview_) RefreshWorkingModelPreview(workingPreview_.get(), workingCopy_.get(), kPreviewColour);
}

void CorvaneModelManager::ShowComposite()
{
    // Simulation and composite are not shown together: this hides the one, and CreateSimulation
    // starts hidden while the other is visible.
    if (simulationModel_ && simulationModel_->IsVisible()) simulationModel_->SetVisible(false, true);
    if (!compositeModel_->IsVisible()) {
        // A relief that was loaded or replaced may not be in a list yet; the owner test keeps one
        // that is from being added twice.
        if (!compositeModel_->GetOwner()) DrawableListAdd(SceneList(), compositeModel_.get(), true, false);
        compositeModel_->SetVisible(true, true);
    }
    compositeModel_->Redraw();
}

bool CorvaneModelManager::ApplySelectionHighlight(bool redraw3D)
{
    if (!colourSetterMap_ || !colourSetterMap_->HasCells() || !Document()) return false;
    q3dColourSetterMap& map = *colourSetterMap_;
    const std::int32_t columns = map.GetColumns();
    std::uint16_t* const cells = map.Cells();
    const auto rowCells = [&](std::int32_t row) {
        return cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
    };

    NodeList selected;
    GetSelectedNodes(selected, false);
    const cmGroupNode::ChildList& components = GetRoot().GetChildren();
    if (highlightSelection_ && !components.empty() && !selected.empty()) {
        // Flags go by position in the root's child list, matching the owner numbers in the map.
        // With children A, B and C and only B selected the flags are 0, 1, 0, so cells owned by 1
        // are lit. Selected nodes deeper in the tree match no entry.
        std::vector<std::uint8_t> isSelected(components.size(), 0);
        for (std::size_t i = 0; i < components.size(); ++i)
            for (const cmObjectNode* node : selected)
                if (node->GetId() == components[i]->GetId()) isSelected[i] = 1;
        // Each row writes only its own cells and the flags are just read, so the rows can run in
        // parallel without a lock.
        utParallelRows(map.GetRows(), [&](std::int32_t row, std::int32_t) {
            std::uint16_t* cell = rowCells(row);
            for (std::int32_t c = 0; c < columns; ++c) {
                const std::uint16_t owner = cell[c] & q3dColourSetterMap::kOwnerMask;
                // Cells without an owner are skipped, as are those whose owner lies beyond the
                // present list, which would index past the flags.
                if (owner == cmNoOwner || owner >= isSelected.size()) continue;
                if (isSelected[owner]) cell[c] |= q3dColourSetterMap::kHighlightBit;
                else cell[c] &= static_cast<std::uint16_t>(~q3dColourSetterMap::kHighlightBit);
            }
        });
    } else {
        // With nothing selected, no components or highlighting off, the bit is cleared everywhere,
        // so an earlier highlight does not linger.
        utParallelRows(map.GetRows(), [&](std::int32_t row, std::int32_t) {
            std::uint16_t* cell = rowCells(row);
            for (std::int32_t c = 0; c < columns; ++c)
                cell[c] &= static_cast<std::uint16_t>(~q3dColourSetterMap::kHighlightBit);
        });
    }

    if (cellTexture_ && plainCellTexture_) TintCellTexture();
    if (redraw3D) Refresh3D();
    return true;
}

void CorvaneModelManager::TintCellTexture()
{
    const q3dColourSetterMap& map = *colourSetterMap_;
    const std::int32_t columns = map.GetColumns();
    const q3dTextureImage& plain = *plainCellTexture_;
    q3dTextureImage& tinted = *cellTexture_;
    // The two textures are made alike (one texel a cell): then the shown texture
    // starts as a copy of the plain one and only highlighted cells are visited,
    // which keeps a selection change far cheaper than an update.
    const bool alike = plain.GetImageWidth() == tinted.GetImageWidth() &&
                       plain.GetImageHeight() == tinted.GetImageHeight() && plain.GetScale() == tinted.GetScale() &&
                       plain.GetTargetColumns() == tinted.GetTargetColumns() &&
                       plain.GetTargetRows() == tinted.GetTargetRows();   // exact: both set from one grid
    // Copying the whole texture also removes the tint from cells that were lit before and no
    // longer are, which is why unlit cells may be skipped below.
    if (alike) tinted = plain;
    utParallelRows(map.GetRows(), [&](std::int32_t row, std::int32_t) {
        const std::uint16_t* cell =
            map.Cells() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        for (std::int32_t c = 0; c < columns; ++c) {
            const bool lit = (cell[c] & q3dColourSetterMap::kHighlightBit) != 0;
            if (alike && !lit) continue;
            // Colours are read from the plain texture, not from the shown one. Otherwise every
            // selection change would tint lit cells again and drift them towards the tint.
            const std::uint32_t colour = plain.GetTexelColour(c, row);
            tinted.SetTexelColour(c, row, lit ? TintColour(colour) : colour);
        }
    });
}

void CorvaneModelManager::SetBasePlaneShading(bool on)
{
    if (on == basePlaneShading_) return;
    basePlaneShading_ = on;
    if (!compositeModel_) return;
    // Shading is only a ghost value on the relief, so a redraw is enough and the heights need no
    // new render. Without a composite the flag is kept and applied when one is created.
    compositeModel_->SetGhost(on ? kGhostOn : 0.0f, compositeModel_->GetGhostColour());
    Refresh3D();
}

// ---- Suspension -------------------------------------------------------------------------

CompositeUpdateGuard::CompositeUpdateGuard(CorvaneModelManager* manager, bool createView, bool showProgress)
    : manager_(manager), createView_(createView), showProgress_(showProgress)
{
    // Only the outermost guard suspends. A nested one remembers that updates were already off and
    // does nothing on release, so an inner scope cannot end the outer suspension early.
    wasSuspended_ = manager_ ? manager_->updatesSuspended_ : false;
    if (manager_ && !wasSuspended_) {
        manager_->updatesSuspended_ = true;
        manager_->updatePending_ = false;
    }
}

CompositeUpdateGuard::CompositeUpdateGuard(CompositeUpdateGuard&& other) noexcept
    : manager_(other.manager_), released_(other.released_), wasSuspended_(other.wasSuspended_),
      createView_(other.createView_), showProgress_(other.showProgress_)
{
    // The source counts as released, so its destructor does nothing and the suspension ends just
    // once, with the new guard.
    other.released_ = true;
}

CompositeUpdateGuard::~CompositeUpdateGuard()
{
    // Runs during unwinding too, where a second exception would end the program:
    // a failed update is kept in the manager instead.
    try {
        Resume();
    } catch (const std::exception& e) {
        if (manager_) manager_->deferredUpdateError_ = e.what();
    } catch (...) {
        if (manager_) manager_->deferredUpdateError_ = "unknown error";
    }
}

bool CompositeUpdateGuard::Resume()
{
    if (released_ || wasSuspended_ || !manager_) return false;
    // Set before the update runs: if that throws, the destructor's own call to Resume returns at
    // once and does not try again.
    released_ = true;
    const bool pending = manager_->updatePending_;
    // The suspension has to be lifted before the update, which would otherwise only mark itself as
    // pending.
    manager_->updatesSuspended_ = false;
    manager_->updatePending_ = false;
    if (pending) manager_->UpdateCompositeModel(createView_, showProgress_);
    // True means that this guard ended the suspension, whether or not an update was pending or
    // succeeded.
    return true;
}

CompositeUpdateGuard SuspendCompositeModelUpdates(CorvaneModelManager* manager, bool createView, bool showProgress)
{
    // The caller must keep the returned guard in a variable; a discarded one is destroyed at once
    // and ends the suspension with it.
    return CompositeUpdateGuard(manager, createView, showProgress);
}

bool ResumeCompositeModelUpdates(CompositeUpdateGuard& guard) { return guard.Resume(); }

// ---- Working-model preview --------------------------------------------------------------

bool CorvaneModelManager::CreateWorkingModelPreview()
{
    workingPreview_.reset();
    // During an update the working model is not made on demand: making it
    // re-creates the composite the update is filling.
    cmMeshModel* model = updating_ ? workingCopy_.get() : GetWorkingCopy();
    if (!model || model->IsEmpty()) return false;
    std::unique_ptr<imImage> image = MakeHeightImage(*model, kPreviewColour);
    if (!image) return false;
    const double cell = model->GetAverageCellSize();
    // The bitmap starts at the model's origin and spans one average cell less than the model on
    // each axis: a size of 100 with cells of 0.5 gives 99.5.
    auto bitmap = std::make_unique<vcCadBitmap>(std::move(image), gePoint2{model->GetOriginX(), model->GetOriginY()},
                                                model->GetSizeX() - cell, model->GetSizeY() - cell, kPreviewName);
    if (!bitmap->GetImage()) return false;
    bitmap->SetBrightness(kPreviewBrightness);
    // Stored only when complete; any earlier return leaves the preview null, because the old one
    // was dropped at the start.
    workingPreview_ = std::move(bitmap);
    return true;
}

bool CorvaneModelManager::RefreshWorkingModelPreview(vcCadBitmap* bitmap, cmMeshModel* model, std::uint32_t colour)
{
    // Heights are drawn into the existing image, so its pixels must match the model's grid one to
    // one. After a change of resolution the preview has to be created anew, which
    // CreateWorkingModel does.
    if (!bitmap || !model || bitmap->GetImageWidth() != model->GetColumns() ||
        bitmap->GetImageHeight() != model->GetRows())
        return false;
    if (!bitmap->RenderModelHeights(model, kPreviewBaseIndex, kPreviewTopIndex, colour)) return false;
    bitmap->SetBrightness(bitmap->GetBrightness());
    return true;
}

vcCadBitmap* CorvaneModelManager::GetWorkingModelPreview()
{
    if (!workingPreview_) CreateWorkingModelPreview();
    return workingPreview_.get();
}

// ---- Simulation and working models ------------------------------------------------------

bool CorvaneModelManager::CreateSimulation(std::int32_t columns, std::int32_t rows, double width, double height,
                                           double originX, double originY, double originZ)
{
    // The old simulation and its textures are released first, so a failure below leaves no
    // simulation.
    simulationModel_.reset();
    simulationCopy_.reset();
    cmFreeSimulationTextures();
    std::unique_ptr<rlfDrawableRelief> relief;
    // A non-finite origin skips the allocation and leaves the relief null, which sends both kinds
    // of failure through the one message below.
    if (std::isfinite(originX) && std::isfinite(originY) && std::isfinite(originZ))
        relief = MakeRelief(columns, rows, width, height);
    if (!relief) {
        ShowManagerMessage(kCreateSimulationError);
        return false;
    }
    const mcMaterialBlock& material = GetAppMaterialBlock();
    const double thickness = material.Box.IsInvalid() ? 0.0 : material.Box.ZLength();
    // With Z zero on top of the material the surface lies at 0, otherwise at the thickness.
    // Material 18 thick thus starts at 0 in the first case and at 18 in the second, and filling
    // every cell with that value gives an uncut block.
    const double top = material.ZOrigin == mcMBZOrigin::Z_TOP ? 0.0 : thickness;
    relief->SetLimits(static_cast<float>(top), static_cast<float>(thickness));
    relief->FillAndInvalidate(static_cast<float>(top));
    relief->SetOrigin(static_cast<float>(originX), static_cast<float>(originY), static_cast<float>(originZ));

    simulationModel_ = std::move(relief);
    cmResetSimulationModel(*simulationModel_);
    DrawableListAdd(SceneList(), simulationModel_.get(), true, false);
    if (compositeModel_ && compositeModel_->IsVisible()) simulationModel_->SetVisible(false, true);
    return true;
}

void CorvaneModelManager::DeleteSimulation()
{
    simulationModel_.reset();
    simulationCopy_.reset();
    cmFreeSimulationTextures();
}

bool CorvaneModelManager::PrepareSimulationModel()
{
    if (!simulationModel_) return false;
    // A copy on the same grid is overwritten in place, which saves allocating it again; after a
    // change of grid it is dropped and cloned.
    if (simulationCopy_ && simulationCopy_->HasSameGridSize(*simulationModel_))
        return simulationCopy_->Combine(simulationModel_.get(), cmCombineMode::Replace);
    simulationCopy_.reset();
    simulationCopy_ = simulationModel_->Clone(true);
    return simulationCopy_ != nullptr;
}

bool CorvaneModelManager::CreateWorkingModel(std::int32_t targetCells, bool updateComposite, bool createView)
{
    if (!Document()) return false;
    // The preview and both copies depend on the working model's grid, so they go together with it.
    // If the new model cannot be made, all four stay null.
    workingPreview_.reset();
    workingModel_.reset();
    workingCopy_.reset();
    workingCopy2_.reset();

    geBox3 box;
    std::int32_t columns = 0, rows = 0;
    cmSimulationResolution(box, columns, rows, false, targetCells);
    std::unique_ptr<rlfDrawableRelief> relief = MakeRelief(columns, rows, box.XLength(), box.YLength());
    if (!relief) {
        ShowManagerMessage(kCreateWorkingError);
        return false;
    }
    // The origin Z is 0 here, whereas the composite gets baseZ_: the base offset belongs to the
    // composite alone.
    relief->SetOrigin(static_cast<float>(box.MinX), static_cast<float>(box.MinY), 0.0f);
    if (!box.IsInvalid() && box.ZLength() > kMinClipThickness && clipToMaterial_)
        relief->SetLimits(static_cast<float>(box.MaxZ), static_cast<float>(box.ZLength()));
    workingModel_ = std::move(relief);
    // The copies come before the composite: its update and the preview read the
    // working copy, and asking for a missing one would create the working model
    // again from inside this call.
    MakeWorkingCopies();

    if (compositeModel_) {
        // Read before the old relief goes. Only a composite that had content is rendered again; a
        // blank one is recreated empty on the new grid.
        const bool wasBlank = compositeModel_->IsBlank();
        compositeModel_.reset();
        if (CreateCompositeModel(createView) && !wasBlank && updateComposite) UpdateCompositeModel(true, true);
        CreateWorkingModelPreview();
    }
    return true;
}

void CorvaneModelManager::MakeWorkingCopies()
{
    workingCopy_.reset();
    workingCopy2_.reset();
    if (!workingModel_) return;
    // The second copy is cloned from the first, so it exists only if that one does. Without a
    // working model both stay null.
    workingCopy_ = workingModel_->Clone(false);
    if (workingCopy_) workingCopy2_ = workingCopy_->Clone(true);
}

rlfDrawableRelief* CorvaneModelManager::GetWorkingModel()
{
    if (!Document()) return nullptr;
    // Made on first use, with the default target of 0 cells; the result is still null when
    // creation fails.
    if (!workingModel_) CreateWorkingModel(0, true, true);
    return workingModel_.get();
}

bool CorvaneModelManager::RenderWorkingModel()
{
    if (!Document()) return false;
    // Made before the busy flag is raised: making it updates the composite, which
    // the flag would refuse.
    rlfDrawableRelief* model = GetWorkingModel();
    if (!model) return false;
    // While the flag is up, composite updates triggered by the render are refused. Suspending them
    // would instead queue one for later.
    utWorkingFlag busy(&updating_);
    const bool timing = IsTimingOutputOn();
    utPerfTimer timer;
    timer.Start(true);
    std::unique_ptr<uiProgressBar> progress = CreateStatusProgressBar(" ", true);
    // No texture and no owner map are passed, so this render leaves the composite's colours and
    // owners untouched.
    const bool rendered = RenderTree(model, nullptr, nullptr, true, progress.get());
    timer.Stop();
    if (timing) {
        char text[96];
        std::snprintf(text, sizeof text, kTimingFormat, timer.GetElapsedSeconds());
        ShowManagerMessage(text);
    }
    return rendered;
}

void CorvaneModelManager::ResetWorkingModel()
{
    rlfDrawableRelief* model = GetWorkingModel();
    if (!model) return;
    // A model made just now by GetWorkingModel is cleared as well; the composite is then brought
    // up to date.
    model->FillAndInvalidate(cmNoDataHeight);
    UpdateCompositeModel(true, true);
}

// ---- Archive ------------------------------------------------------------------------------

void CorvaneModelManager::Serialize(arArchive& ar)
{
    if (ar.IsStoring()) {
        // An active component may be held outside the tree (a command in flight):
        // its stand-in must never reach a file, and a refusal halfway through a
        // document would leave a damaged file behind.
        if (cmActiveComponentNode::GetLiveCount() > 0) throw arException(kActiveComponentRefusal);
        // The ranges a load would sample (below) are sampled before they are
        // written: otherwise a component's first save holds the no-data value
        // and differs from every save after a reload.
        for (const auto& child : GetRoot().GetChildren())
            if (!cmHasData(child->GetMinZ()) || !cmHasData(child->GetMaxZ())) child->RecomputeZRange();
        cmModelTree::Serialize(ar);
        // The load below reads in exactly this order, with the tree ahead of the version. A new
        // value belongs at the end, with a higher kVersion and a version test on the reading side.
        ar << kVersion;
        ar.WriteObject(compositeModel_.get());
        ar.WriteObject(workingModel_.get());
        ar << baseZ_;
        ar.WriteString(textureName_);
        ar << static_cast<std::int32_t>(textureColour_);
        return;
    }

    cmModelTree::Serialize(ar);
    std::int32_t version = 0;
    ar >> version;
    if (version > kVersion || version < kOldestVersion) throw arException(kWrongVersion);
    std::unique_ptr<rlfDrawableRelief> composite = ar.ReadObjectAs<rlfDrawableRelief>();
    std::unique_ptr<rlfDrawableRelief> working = ar.ReadObjectAs<rlfDrawableRelief>();
    if (version == kMastersInManagerVersion) ReadOldMasters(ar);
    // Values are read into locals and assigned only after the last read, so an exception on the
    // way leaves these members, the reliefs and the textures as they were. The locals start from
    // the current members, which is what an older archive falls back to.
    double baseZ = baseZ_;
    std::string textureName = textureName_;
    std::int32_t textureColour = static_cast<std::int32_t>(textureColour_);
    if (version >= kBaseZVersion) {
        ar >> baseZ;
        // An infinite or NaN base Z would spread into the composite's origin, so the archive is
        // refused; SetBaseZ applies the same rule.
        if (!std::isfinite(baseZ)) throw arException(kWrongVersion);
    }
    if (version >= kTextureVersion) {
        textureName = ar.ReadString();
        ar >> textureColour;
    }

    // The cell textures and map belong to the old composite's grid: without them
    // the next update builds the composite afresh, as after a new document.
    DeleteComposite();
    compositeModel_ = std::move(composite);
    workingModel_ = std::move(working);
    baseZ_ = baseZ;
    textureName_ = std::move(textureName);
    textureColour_ = static_cast<std::uint32_t>(textureColour);
    // The copies are not stored; they are derived again from the loaded working model, and stay
    // null if the archive held none.
    MakeWorkingCopies();
    // The ranges are sampled over each component's box, which a node read from a
    // file has not computed yet.
    RecalculateBounds();
    for (const auto& child : GetRoot().GetChildren())
        if (!cmHasData(child->GetMinZ()) || !cmHasData(child->GetMaxZ())) child->RecomputeZRange();
}

void CorvaneModelManager::ReadOldMasters(arArchive& ar)
{
    std::int32_t count = 0;
    ar >> count;
    if (count < 0) throw arException(kWrongVersion);
    // Checked before the loop so that a damaged count cannot start a huge read: 3 entries, at no
    // less than 10 bytes each, need at least 30 bytes.
    ar.CheckCount(static_cast<std::uint64_t>(count), kMinMasterEntryBytes, "master");
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<vmmObjectNode> entry = ar.ReadObjectAs<vmmObjectNode>();
        if (!entry || !entry->GetNode()) throw arException(kWrongVersion);
        // The use count and the id are both taken before ownership moves on: the node first leaves
        // its entry, and AddMaster may then take it from the local pointer. The emptied entry is
        // destroyed at the end of each pass.
        const std::int32_t uses = entry->GetCount();
        std::unique_ptr<cmObjectNode> node = entry->TakeNode();
        const utUuid id = node->GetId();
        // A second master under one id is dropped; the first one stays.
        if (AddMaster(node)) FindMasterEntry(id)->SetCount(uses);
    }
}
