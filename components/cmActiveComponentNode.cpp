/*
 * Keeps a component visible while its heights are edited in the tree's working copy. Construction
 * copies the source's properties, moves its effects into world coordinates, draws the bare source
 * into the working copy and keeps a digest of the outcome. During a pass, BeginRender borrows the
 * tree's models, GetLocalHeight combines them with the heights below, and EndRender lets them go.
 * HasChanged compares a fresh digest with the kept one, so it has to be asked while the node still
 * sits directly under the tree's root.
 */
#include "cmActiveComponentNode.h"

#include <atomic>

#include "arArchive.h"
#include "cmGroupNode.h"
#include "cmMeshModel.h"
#include "cmModelTree.h"
#include "gePlane.h"
#include "utMD5.h"
#include "utParallelRows.h"
#include "utProgressBar.h"

AR_IMPLEMENT_SERIAL(cmActiveComponentNode, cmObjectNode, 1)

namespace {

constexpr const char* kNotSerialisable = "cmActiveComponentNode::Serialize - should not be serialized!";

// Relaxed ordering is enough for a plain tally: no other data is published through it.
std::atomic<std::int32_t> liveCount{0};

utUuid MakeActiveNodeId()
{
    utUuid id;
    UuidFromText("57EB7366-6B91-4351-ACAC-ACACACACACAC", id);
    return id;
}

// Used both at activation and in HasChanged; the two texts can be compared only because they are
// made the same way.
std::string DigestText(const cmMeshModel& model)
{
    utMD5 md5;
    return md5.DigestFloatGrid(&model);
}

}  // namespace

const utUuid cmActiveComponentNode::kActiveNodeId = MakeActiveNodeId();

cmActiveComponentNode::cmActiveComponentNode() { Initialise(); }

cmActiveComponentNode::cmActiveComponentNode(std::unique_ptr<cmObjectNode> source, cmModelTree* tree)
{
    Initialise();
    // Without a source the node stays as Initialise left it, with an empty digest.
    if (!source) return;
    sourceNode_ = std::move(source);
    const cmObjectNode& from = *sourceNode_;
    sourceCombineMode_ = from.GetCombineMode();
    CopyFrom(from);
    // The working copy already holds the subtraction (drawn over no data), so
    // the stand-in adds it back onto what lies below.
    if (combineMode_ == 1) SetCombineMode(0);
    // Likewise the copy holds the component's height scale.
    heightScale_ = 1.0f;
    // Has to follow CopyFrom, since it converts the copied effect points with the copied toWorld_.
    TakeEffectsIntoWorld(from);

    if (!tree) return;
    cmMeshModel* model = tree->GetWorkingCopy();
    if (!model) return;
    // RenderSource hands each cell's present value to the source as the height below, so old
    // contents must go first. With a missing master the field simply stays without data.
    model->FillAndInvalidate(cmNoDataHeight);
    if (!sourceNode_->IsMasterMissing()) RenderSource(sourceNode_.get(), model);
    // Taken after the drawing, so that filling the working copy does not itself count as an edit.
    activationHash_ = DigestText(*model);
    model->GetBoundingBox2D(worldBox_);
    localBox_ = worldBox_;
}

cmActiveComponentNode::~cmActiveComponentNode() = default;

cmActiveComponentNode::LiveToken::LiveToken() { liveCount.fetch_add(1, std::memory_order_relaxed); }
cmActiveComponentNode::LiveToken::~LiveToken() { liveCount.fetch_sub(1, std::memory_order_relaxed); }

void cmActiveComponentNode::Initialise()
{
    sourceNode_.reset();
    cachedWorkingCopy_ = nullptr;
    cachedOverlayModel_ = nullptr;
    cachedOverlayMode_ = 0;
    sourceCombineMode_ = 0;
    SetId(kActiveNodeId);
    modified_ = false;
    CreateNilUuid(previewLayerId);
    CreateNilUuid(sourcePreviewId);
    CreateNilUuid(activePreviewId);
}

// The effect points are stored in the source's local coordinates; the stand-in's
// transforms are identities, so they are taken into the world first and the
// planes rebuilt there (the tilt then rises at the same angle per world unit).
void cmActiveComponentNode::TakeEffectsIntoWorld(const cmObjectNode& source)
{
    // Start and end count only as a pair: if either is invalid, both are carried over
    // untransformed and no plane is built from them.
    const bool validTilt = !tiltStart_.IsInvalid() && !tiltEnd_.IsInvalid();
    const bool validFade = !fadeStart_.IsInvalid() && !fadeEnd_.IsInvalid();
    const gePoint2 tiltStart = validTilt ? toWorld_ * tiltStart_ : tiltStart_;
    const gePoint2 tiltEnd = validTilt ? toWorld_ * tiltEnd_ : tiltEnd_;
    const gePoint2 fadeStart = validFade ? toWorld_ * fadeStart_ : fadeStart_;
    const gePoint2 fadeEnd = validFade ? toWorld_ * fadeEnd_ : fadeEnd_;
    // The world points are worked out with toWorld_ before this call and written back after it, so
    // they do not depend on what the reset does to the transforms or the points.
    ResetGeometry();
    tiltStart_ = tiltStart;
    tiltEnd_ = tiltEnd;
    fadeStart_ = fadeStart;
    fadeEnd_ = fadeEnd;
    // A plane left from the local copy would be in the wrong coordinates: it is
    // rebuilt or dropped.
    tiltPlane_.reset();
    fadePlane_.reset();
    // The source is asked whether there was a plane, because this node's own has just been
    // dropped.
    if (source.GetTiltPlane() && validTilt) SetTilt(tiltStart, tiltEnd, tiltAngle_);
    if (source.GetFadePlane() && validFade) SetFade(fadeStart, fadeEnd, fadeAmount_);
}

void cmActiveComponentNode::Serialize(arArchive&) { throw arException(kNotSerialisable); }

// --- Tree ------------------------------------------------------------------------------

cmModelTree* cmActiveComponentNode::TopLevelTree() const { return parent_ ? parent_->GetTree() : nullptr; }

cmMeshModel* cmActiveComponentNode::TreeWorkingCopy() const
{
    cmModelTree* tree = TopLevelTree();
    return tree ? tree->GetWorkingCopy() : nullptr;
}

void cmActiveComponentNode::CalculateBoundingBox(geBox2& box)
{
    // Invalidated first, so that a node without a working copy reports an empty box and not the
    // one from an earlier call.
    worldBox_.SetInvalid();
    if (const cmMeshModel* model = TreeWorkingCopy()) model->GetBoundingBox2D(worldBox_);
    localBox_ = worldBox_;
    box = worldBox_;
}

void cmActiveComponentNode::BeginRender()
{
    cmModelTree* tree = TopLevelTree();
    if (!tree) return;
    // Looked up once per pass; the height queries then use the cached pointers without walking to
    // the tree for each point.
    cachedWorkingCopy_ = tree->GetWorkingCopy();
    cachedOverlayMode_ = 0;
    cmMeshModel* overlay = tree->GetOverlayModel();
    if (overlay) cachedOverlayMode_ = tree->GetOverlayCombineMode();
    // An overlay of another grid would be sampled at points it was not made for.
    if (overlay && (!cachedWorkingCopy_ || !overlay->HasSameGridSize(*cachedWorkingCopy_))) overlay = nullptr;
    cachedOverlayModel_ = overlay;
}

void cmActiveComponentNode::EndRender()
{
    // From here on GetLocalHeight returns the height below, so no query can reach a model the tree
    // may since have replaced.
    cachedWorkingCopy_ = nullptr;
    cachedOverlayModel_ = nullptr;
}

// The order matters: the overlay is merged into the working copy first, then effects and base
// height apply to the merged shape, and only then is it combined with what lies below. An overlay
// can therefore supply heights where the working copy has none. Only cached state is read, which
// lets many threads call this during a pass.
float cmActiveComponentNode::GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colourOut, bool,
                                            bool, const cmCellIndex&) const
{
    if (!cachedWorkingCopy_) return below;
    float v = cachedWorkingCopy_->GetHeightAt(local.x, local.y);
    if (cachedOverlayModel_)
        v = CombineHeight(v, cachedOverlayModel_->GetHeightAt(local.x, local.y), cachedOverlayMode_, 1.0f, 0.0f,
                          cmNoColour, nullptr);
    if (!cmHasData(v)) return below;
    float offset = GetEffectiveBaseHeight();
    ApplyEffects(v, offset, local);
    // Mode 1 uses the node's own colour, mode 0 passes on the colour already in colourOut, and
    // other modes give cmNoColour.
    std::uint32_t colour = colourMode_ == 1 ? colour_ : cmNoColour;
    if (colourMode_ == 0 && colourOut) colour = *colourOut;
    return CombineHeight(below, v, combineMode_, heightScale_, offset, colour, colourOut);
}

// --- Activation ------------------------------------------------------------------------

std::unique_ptr<cmObjectNode> cmActiveComponentNode::TakeSourceNode() { return std::move(sourceNode_); }

bool cmActiveComponentNode::HasChanged()
{
    // The flag is tested first because it spares a digest over the whole grid.
    if (modified_) return true;
    const cmMeshModel* model = TreeWorkingCopy();
    if (!model) return false;
    return DigestText(*model) != activationHash_;
}

bool cmActiveComponentNode::RenderSource(cmObjectNode* source, cmMeshModel* field, utProgressBar* progress)
{
    if (!source || !field || source->IsMasterMissing()) return false;
    geBox2 box;
    field->GetBoundingBox2D(box);
    // The lengths are tested as not greater than zero, so a NaN length is refused as well.
    if (box.IsInvalid() || field->IsEmpty() || !(box.XLength() > 0.0) || !(box.YLength() > 0.0)) return false;

    // The working copy holds the bare shape: base height and effects are this
    // node's to apply.
    source->SetTiltEnabled(false);
    source->SetFadeEnabled(false);
    source->SetBaseHeight(0.0f);
    if (progress) progress->SetPercent(0);

    bool finished = false;
    {
        // The inner block ends the render scope before the source's effect switches and base
        // height are set again.
        const cmRenderScope pass(*source);
        const std::int32_t columns = field->GetColumns();
        const double cellX = field->GetCellX(), cellY = field->GetCellY();
        const double originX = field->GetOriginX(), originY = field->GetOriginY();
        // The loop writes through the raw height pointer, past the model's own methods, so the
        // stored range has to be dropped here.
        field->InvalidateHeightRange();
        float* heights = field->GetHeights();
        // Rows can run in parallel without locks because each one writes only its own stretch of
        // the height array.
        finished = utParallelRows(
            field->GetRows(),
            [&](std::int32_t row, std::int32_t) {
                // Both factors are widened before multiplying: 50000 rows of 50000 columns would
                // not fit in 32 signed bits.
                float* cells = heights + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
                for (std::int32_t column = 0; column < columns; ++column) {
                    // Column 10 with a cell width of 0.5 and an origin of -20 lies at x = -15.
                    const gePoint2 p(column * cellX + originX, row * cellY + originY);
                    cells[column] = source->GetHeightAtPoint(p, cells[column], nullptr, false, false,
                                                             cmCellIndex{column, row});
                }
            },
            progress, utRowSchedule::Static);
    }

    // Reached after a cancelled pass too, so the source does not stay stripped. The values come
    // from this node, not from what the source held on entry.
    source->SetTiltEnabled(HasTilt());
    source->SetFadeEnabled(HasFade());
    source->SetBaseHeight(GetEffectiveBaseHeight());
    return finished;
}

// --- Live count ------------------------------------------------------------------------

std::int32_t cmActiveComponentNode::GetLiveCount() { return liveCount.load(std::memory_order_relaxed); }
void cmActiveComponentNode::ResetLiveCount() { liveCount.store(0, std::memory_order_relaxed); }
