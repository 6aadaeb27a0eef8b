/*
 * Gives a component its place in the tree, its heights, its preview picture and its archive form.
 * A height query arrives in the coordinates of the parent, is filtered by flags and box, and goes
 * through toLocal_ to GetLocalHeight. The z-range and preview passes start from real-world points
 * instead: they invert the ancestors' matrix from GetRealWorldBounds and send each point through
 * that same query on several threads, so the query must only read. Setters store a value first and
 * then climb the parent links to the tree, which tells its monitors; that climb gives up beyond
 * kMaxTreeDepth.
 */
#include "cmObjectNode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "arArchive.h"
#include "cmGroupNode.h"
#include "cmMeshModel.h"
#include "cmModelTree.h"
#include "cmPaletteImage.h"
#include "gePlane.h"
#include "geSerialize.h"
#include "utMessageBox.h"
#include "utParallelRows.h"
#include "utParameterList.h"

AR_IMPLEMENT_SERIAL(cmObjectNode, arObject, 1)

namespace {

// The writer stores this number and the reader accepts 0 up to it. A new field goes at the end of
// the record, raises the number by one and is read behind a version test, or older documents stop
// loading.
constexpr std::int32_t kArchiveVersion = 11;
constexpr const char* kWrongVersion = "cmObjectNode::Serialize - wrong version";
constexpr const char* kDamagedNode = "cmObjectNode::Serialize - damaged node";
constexpr const char* kTransformTreeError = "ObjectNode::SetTransform - Internal Tree Error";
constexpr const char* kBoundsTreeError = "ObjectNode::GetRealWorldBounds - Internal Tree Error";
constexpr const char* kAssociatedPreview = "ASSOCIATED_PREVIEW";
// Sampling needs a box at least this wide and high (document units).
constexpr double kMinSampledSide = 0.001;
// The grey levels of the preview: data starts above the transparent index and
// the spread covers 245 levels.
constexpr double kPreviewFirstLevel = 5.0;
constexpr double kPreviewLevels = 245.0;
constexpr double kPreviewFlatLevel = 100.0;

// The ancestors of a node, from its parent upwards; false when the chain is longer
// than cmObjectNode::kMaxTreeDepth (a damaged tree, possibly a loop).
bool CollectAncestors(const cmObjectNode& node, std::vector<const cmGroupNode*>& ancestors)
{
    // The length is tested before each push, so a chain of exactly kMaxTreeDepth ancestors still
    // passes and one more fails. On false the list holds only the part walked so far, and callers
    // must not use it.
    ancestors.clear();
    for (const cmGroupNode* g = node.GetParent(); g; g = g->GetParent()) {
        if (static_cast<int>(ancestors.size()) >= cmObjectNode::kMaxTreeDepth) return false;
        ancestors.push_back(g);
    }
    return true;
}

// A grid of about `samples` square cells over a box: the spacing is the box's
// width over the columns. Each count is kept within 1 .. samples so that a sliver
// of a box neither samples nothing nor asks for more than was budgeted.
struct SampleGrid {
    std::int32_t columns = 0, rows = 0;
    double spacing = 0.0;
    gePoint2 origin;

    // The box must have passed SampleableBox, because both sides are used as divisors, and samples
    // must be at least 1 for the clamp. A box of 4 by 1 with 400 samples gives n = sqrt(1600) = 40
    // columns, 10 rows and a spacing of 0.1. A sliver of 1000 by 0.001 with 100 samples gives n =
    // 10000, cut to 100 columns, while its rows round to 0 and are raised to 1.
    SampleGrid(const geBox2& box, double samples)
    {
        const double width = box.XLength(), height = box.YLength();
        const double n = std::sqrt(samples * width / height);
        columns = static_cast<std::int32_t>(std::clamp(std::round(n), 1.0, samples));
        rows = static_cast<std::int32_t>(std::clamp(std::round(height * n / width), 1.0, samples));
        spacing = width / columns;
        origin = box.Min();
    }
    // Corner points start on the low edges of the box and stop one spacing short of the right
    // edge: 10 columns of spacing 1 are sampled at x = 0 to 9, where Centre would give 0.5 to 9.5.
    gePoint2 Corner(std::int32_t column, std::int32_t row) const
    {
        return {origin.x + column * spacing, origin.y + row * spacing};
    }
    gePoint2 Centre(std::int32_t column, std::int32_t row) const
    {
        return {origin.x + (column + 0.5) * spacing, origin.y + (row + 0.5) * spacing};
    }
};

// A NaN side already fails the comparisons with kMinSampledSide; an infinite one passes them, so
// finiteness needs its own test.
bool SampleableBox(const geBox2& box)
{
    return !box.IsInvalid() && box.XLength() >= kMinSampledSide && box.YLength() >= kMinSampledSide &&
           std::isfinite(box.XLength()) && std::isfinite(box.YLength());
}

// Lowest and highest height with data, and the box of the points that had data.
struct SampleRange {
    float lowest = cmNoDataHeight, highest = cmNoDataHeight;
    geBox2 box;

    void Add(float h, const gePoint2& p)
    {
        if (!cmHasData(h)) return;
        if (!cmHasData(lowest) || h < lowest) lowest = h;
        if (!cmHasData(highest) || h > highest) highest = h;
        box.Merge(p);
    }
    // Testing only the lowest height is enough to recognise an empty range, since Add sets both
    // ends with the first height that has data. A thread that got no rows therefore adds nothing.
    void Merge(const SampleRange& o)
    {
        if (!cmHasData(o.lowest)) return;
        if (!cmHasData(lowest) || o.lowest < lowest) lowest = o.lowest;
        if (!cmHasData(highest) || o.highest > highest) highest = o.highest;
        box.Merge(o.box);
    }
};

// Index 0 is kept for cells without data. For a range of 0 to 10, height 0 gives level 5, height 5
// gives 127.5, cut to 127, and height 10 gives 250; a hidden part at 12 would reach 299 and is
// held at 255. When the range is flat its own height gives 100, and the division by a zero spread
// is avoided.
std::uint8_t PreviewLevel(float h, float lowest, float highest)
{
    if (!cmHasData(h)) return 0;
    const double spread = static_cast<double>(highest) - lowest;
    const double level = spread > 0.0 ? kPreviewFirstLevel + (h - lowest) / (spread / kPreviewLevels)
                                      : kPreviewFlatLevel + (h - lowest);
    // A hidden part shown in the second pass may lie below the first pass's
    // lowest height: it stays visible (never the transparent 0).
    return static_cast<std::uint8_t>(std::clamp(level, 1.0, 255.0));
}

void CheckReadValue(bool ok)
{
    if (!ok) throw arException(kDamagedNode);
}

}  // namespace

// The address of parameters_ is handed over rather than the list itself, because reading an
// archive replaces the list and may leave it null.
cmObjectNode::cmObjectNode() : luaParameterList(&parameters_) {}
cmObjectNode::~cmObjectNode() = default;

// --- Virtual protocol ----------------------------------------------------------------

bool cmObjectNode::IsBroken() const { return false; }
bool cmObjectNode::IsMasterMissing() const { return false; }

// Each refusal returns `below` unchanged, so a skipped node leaves the running height as it was.
// The mark test exempts a node without a parent, otherwise an unmarked root would block its marked
// children. `world` means the parent's coordinates, the same space as worldBox_, and the box must
// be up to date because points outside it never reach GetLocalHeight.
float cmObjectNode::GetHeightAtPoint(const gePoint2& world, float below, std::uint32_t* colour, bool includeHidden,
                                     bool markedOnly, const cmCellIndex& cell) const
{
    if (!visible_ && !includeHidden) return below;
    if (markedOnly && !renderMark_ && parent_) return below;
    if (worldBox_.IsInvalid() || !worldBox_.IsInsideOrOn(world, 0.0)) return below;
    return GetLocalHeight(toLocal_ * world, below, colour, includeHidden, markedOnly, cell);
}

float cmObjectNode::GetLocalHeight(const gePoint2&, float below, std::uint32_t*, bool, bool,
                                   const cmCellIndex&) const
{
    return below;
}

// The box is worked out again on each call and kept in worldBox_, which GetHeightAtPoint tests
// against; the reference returned is to that member and changes with the next call.
const geBox2& cmObjectNode::GetBoundingBox()
{
    CalculateBoundingBox(worldBox_);
    return worldBox_;
}

void cmObjectNode::CalculateBoundingBox(geBox2&) {}

// The new matrix stands on the left, so it acts after the present transform and in the parent's
// coordinates: a quarter turn applied to a node moved to (10, 0) swings it to (0, 10) instead of
// turning it on the spot.
bool cmObjectNode::TransformRelative(const geMatrix3& m, bool notify) { return SetTransform(m * toWorld_, notify); }

// False means that nothing was changed: the values must be finite, the matrix must have an inverse
// for toLocal_, and with notify set the chain of ancestors must be sound.
bool cmObjectNode::SetTransform(const geMatrix3& m, bool notify)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(m[i][j])) return false;
    geMatrix3 inverse;
    if (!m.Inverse(inverse)) return false;
    // The root is found before anything changes, so that a damaged tree leaves the
    // node as it was.
    cmObjectNode* root = this;
    if (notify) {
        std::vector<const cmGroupNode*> ancestors;
        if (!CollectAncestors(*this, ancestors)) {
            ShowMessageBox(kTransformTreeError);
            return false;
        }
        if (!ancestors.empty()) root = const_cast<cmGroupNode*>(ancestors.back());
    }

    toWorld_ = m;
    toLocal_ = inverse;
    const float oldScale = xyScale_;
    UpdateXYScale();
    // The tilt angle follows the change of scale: an angle of 10 becomes 20 when the scale goes
    // from 1 to 2, within kMaxTiltAngle either way. An old scale of 0 leaves the angle alone, as
    // there is no ratio to apply.
    if (oldScale != 0.0f) tiltAngle_ = std::clamp(tiltAngle_ * xyScale_ / oldScale, -kMaxTiltAngle, kMaxTiltAngle);

    // The effects move with the component: their local points stay, and the planes
    // are rebuilt from where those points now lie outside.
    if (tiltPlane_ && !tiltStart_.IsInvalid() && !tiltEnd_.IsInvalid())
        SetTilt(toWorld_ * tiltStart_, toWorld_ * tiltEnd_, tiltAngle_);
    if (fadePlane_ && !fadeStart_.IsInvalid() && !fadeEnd_.IsInvalid())
        cmObjectNodeProperties::SetFade(toWorld_ * fadeStart_, toWorld_ * fadeEnd_, fadeAmount_);

    // Boxes are refreshed from the topmost ancestor, or from the node itself when it has no
    // parent. Without notify this step is left to the caller, which lets several nodes be moved
    // before one refresh.
    if (notify) root->GetBoundingBox();
    return true;
}

// Sets only the link and the id that mirrors it; the group's own list of children is not touched
// here.
void cmObjectNode::SetParent(cmGroupNode* group)
{
    parent_ = group;
    if (group) parentId_ = group->GetId(); else CreateNilUuid(parentId_);
}

bool cmObjectNode::UsesMaster(const utUuid&) const { return false; }
std::unique_ptr<cmObjectNode> cmObjectNode::Clone() const { return nullptr; }

// The node keeps its own id, parent link, selection and visibility, so a copy can be entered in a
// tree beside its source.
void cmObjectNode::CopyFrom(const cmObjectNode& source)
{
    if (&source == this) return;
    colour_ = source.colour_;
    if (source.heightScale_ != 0.0f) heightScale_ = source.heightScale_;   // exact: 0 would flatten the copy
    // The transform goes first: the stored base height depends on the xyScale it
    // brings, and the copy must keep the source's effective offset.
    SetTransform(source.toWorld_, false);
    SetBaseHeight(source.GetEffectiveBaseHeight());
    // Mode 2 is accepted only if this node already has a texture, so a copy that should show one
    // needs it before this call; otherwise the mode becomes 0.
    SetColourMode(source.colourMode_);
    CopyProperties(source, cmCopyTilt | cmCopyFade);
    combineMode_ = source.combineMode_;
    name_ = source.name_;
}

std::size_t cmObjectNode::GetMemorySize() const { return sizeof(cmObjectNode); }

// A refused 2 or 3 still changes the node, to mode 0, while an unknown number leaves the mode as
// it was. Both answer false.
bool cmObjectNode::SetColourMode(std::int32_t mode)
{
    switch (mode) {
    case 0:
    case 1:
        colourMode_ = mode;
        return true;
    case 2:
    case 3: {
        const bool allowed = mode == 2 ? HasTexture() : dynamic_cast<const cmGroupNode*>(this) != nullptr;
        colourMode_ = allowed ? mode : 0;
        return allowed;
    }
    default:
        return false;
    }
}

bool cmObjectNode::CanHaveTexture() const { return false; }
bool cmObjectNode::IsTextureShown() const { return false; }
bool cmObjectNode::HasTexture() const { return false; }
bool cmObjectNode::LoadTexture(const std::string&, const std::string&) { return false; }
void cmObjectNode::RemoveTexture() {}
std::string cmObjectNode::GetTextureFile() const { return {}; }
std::string cmObjectNode::GetTextureName() const { return {}; }
void cmObjectNode::BeginRender() {}
void cmObjectNode::EndRender() {}

// `matrix` holds the ancestors' transforms without the node's own, whereas `box` includes it. On
// false neither output has been written. All four corners are mapped because a turned box needs
// them: a square of side 2 turned by 45 degrees gets a box about 2.83 wide.
bool cmObjectNode::GetRealWorldBounds(geBox2& box, geMatrix3& matrix) const
{
    if (localBox_.IsInvalid() || worldBox_.IsInvalid()) return false;
    std::vector<const cmGroupNode*> ancestors;
    if (!CollectAncestors(*this, ancestors)) {
        ShowMessageBox(kBoundsTreeError);
        return false;
    }
    matrix = IdentityMatrix2D();
    // Ancestors come from the parent upwards, so each goes on the left and the root's transform
    // acts last.
    for (const cmGroupNode* g : ancestors) matrix = g->GetToWorld() * matrix;
    const geMatrix3 full = matrix * toWorld_;
    box.SetInvalid();
    for (const gePoint2& corner : {localBox_.BLC(), localBox_.BRC(), localBox_.TRC(), localBox_.TLC()})
        box.Merge(full * corner);
    return true;
}

// --- Setters that tell the tree --------------------------------------------------------

void cmObjectNode::NotifyChanged() const
{
    if (cmModelTree* tree = FindOwningTree()) tree->OnNodeChanged(id_);
}

void cmObjectNode::SetName(const std::string& name)
{
    cmObjectNodeProperties::SetName(name);
    if (cmModelTree* tree = FindOwningTree()) tree->OnNodeRenamed(id_);
}

void cmObjectNode::SetId(const utUuid& id)
{
    // The old id is saved before it is overwritten, since the tree finds the node by its new id
    // and the monitors are given both.
    const utUuid oldId = id_;
    cmObjectNodeProperties::SetId(id);
    if (cmModelTree* tree = FindOwningTree()) tree->OnNodeIdChanged(id_, oldId);
}

void cmObjectNode::SetCombineMode(std::int32_t mode)
{
    cmObjectNodeProperties::SetCombineMode(mode);
    NotifyChanged();
}

// A new offset shifts the heights, so the stored z range is sampled again; each call costs a full
// sampling pass.
void cmObjectNode::SetBaseHeight(float offset)
{
    cmObjectNodeProperties::SetBaseHeight(offset);
    RecomputeZRange();
}

void cmObjectNode::SetVisible(bool visible)
{
    if (visible == visible_) return;
    cmObjectNodeProperties::SetVisible(visible);
    if (cmModelTree* tree = FindOwningTree()) tree->OnNodeVisibilityChanged(id_, visible_);
}

void cmObjectNode::SetTiltEnabled(bool enabled)
{
    cmObjectNodeProperties::SetTiltEnabled(enabled);
    NotifyChanged();
}

bool cmObjectNode::SetTilt(const gePoint2& start, const gePoint2& end, double angle)
{
    if (!cmObjectNodeProperties::SetTilt(start, end, angle)) return false;
    NotifyChanged();
    return true;
}

void cmObjectNode::SetFadeEnabled(bool enabled)
{
    cmObjectNodeProperties::SetFadeEnabled(enabled);
    NotifyChanged();
}

bool cmObjectNode::SetFade(const gePoint2& start, const gePoint2& end, double amount)
{
    if (!cmObjectNodeProperties::SetFade(start, end, amount)) return false;
    NotifyChanged();
    return true;
}

// --- Tree ------------------------------------------------------------------------------

void cmObjectNode::SetSelected(bool selected)
{
    // An unchanged flag ends here without an event. The flag is written before the tree is told,
    // because the tree answers a selection by deselecting nodes in other groups, and those calls
    // come back through this method.
    if (selected == selected_) return;
    selected_ = selected;
    if (!parent_) return;
    if (cmModelTree* tree = FindOwningTree()) tree->OnNodeSelectedChanged(id_, selected_);
}

// With ancestors B, A and root, in that order, the size is 3 and index 1 gives A. Null is returned
// for a node without a parent and for a chain that is too deep.
cmObjectNode* cmObjectNode::GetTopLevelNode()
{
    std::vector<const cmGroupNode*> ancestors;
    if (!parent_ || !CollectAncestors(*this, ancestors)) return nullptr;
    // The last ancestor is the root group; the node below it is the top-level one.
    if (ancestors.size() == 1) return this;
    return const_cast<cmGroupNode*>(ancestors[ancestors.size() - 2]);
}

bool cmObjectNode::IsInsideGroup() const { return parent_ && parent_->GetParent(); }

// Null has two meanings, no tree above the node or a chain that is too deep, and `damaged` tells
// them apart. A node without a parent is tried as the root itself, which works only for a group.
cmModelTree* cmObjectNode::FindOwningTree(const char* errorText, bool* damaged) const
{
    if (damaged) *damaged = false;
    std::vector<const cmGroupNode*> ancestors;
    if (!CollectAncestors(*this, ancestors)) {
        if (damaged) *damaged = true;
        if (errorText) ShowMessageBox(errorText);
        return nullptr;
    }
    const cmGroupNode* root = ancestors.empty() ? dynamic_cast<const cmGroupNode*>(this) : ancestors.back();
    return root ? root->GetTree() : nullptr;
}

// --- Sampling ------------------------------------------------------------------------------

namespace {

// Multiply nodes are sampled as add (their heights alone, not a factor) and
// BeginRender/EndRender bracket the pass; the mode comes back on every way out.
class RenderPass {
public:
    // The mode changes in the constructor body, after scope_ is built, so an exception from the
    // scope leaves it untouched. On the way out the destructor body restores the mode before
    // scope_ is destroyed.
    explicit RenderPass(cmObjectNode& node, std::int32_t& combineMode)
        : combineMode_(combineMode), saved_(combineMode), scope_(node)
    {
        if (combineMode_ == 4) combineMode_ = 0;
    }
    ~RenderPass() { combineMode_ = saved_; }
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

private:
    std::int32_t& combineMode_;
    std::int32_t saved_;
    cmRenderScope scope_;
};

// The lowest and highest heights with data at the grid's sample points (corners
// when `centres` is false), each point taken from real-world coordinates into the
// node's outer ones by `toOuter`. Rows run in parallel; every thread keeps its own
// range and they are merged in thread order.
SampleRange SampleHeights(const cmObjectNode& node, const SampleGrid& grid, const geMatrix3& toOuter,
                          bool includeHidden, bool centres)
{
    // One range per thread lets the rows run without locks. Lowest, highest and box come out the
    // same however the rows were shared out. The points kept in the box are the real-world ones;
    // only the height query uses the converted point.
    std::vector<SampleRange> ranges(static_cast<std::size_t>(utParallelThreadCount()));
    utParallelRows(grid.rows, [&](std::int32_t row, std::int32_t thread) {
        SampleRange& range = ranges[static_cast<std::size_t>(thread)];
        for (std::int32_t column = 0; column < grid.columns; ++column) {
            const gePoint2 p = centres ? grid.Centre(column, row) : grid.Corner(column, row);
            const float h = node.GetHeightAtPoint(toOuter * p, cmNoDataHeight, nullptr, includeHidden, false,
                                                  cmCellIndex{column, row});
            range.Add(h, p);
        }
    });
    SampleRange all;
    for (const SampleRange& r : ranges) all.Merge(r);
    return all;
}

}  // namespace

// The range is cleared first, so a node without a usable box ends with no data rather than an old
// range. Hidden parts are counted, which is why showing or hiding a node needs no new sampling
// here.
void cmObjectNode::RecomputeZRange()
{
    minZ_ = maxZ_ = cmNoDataHeight;
    geBox2 box;
    geMatrix3 matrix, toOuter;
    if (!GetRealWorldBounds(box, matrix) || !SampleableBox(box) || !matrix.Inverse(toOuter)) return;
    const SampleGrid grid(box, kZRangeSamples);
    RenderPass pass(*this, combineMode_);
    const SampleRange range = SampleHeights(*this, grid, toOuter, true, false);
    minZ_ = range.lowest;
    maxZ_ = range.highest;
}

// When both ends have data the range is widened to include the base itself: heights 12 to 20 over
// a base of 10 give 2 to 10, returned as 0 to 10, and heights 2 to 7 give -8 to -3, returned as -8
// to 0.
void cmObjectNode::GetHeightRangeAboveBase(float& minHeight, float& maxHeight) const
{
    const float base = GetEffectiveBaseHeight();
    minHeight = cmHasData(minZ_) ? minZ_ - base : cmNoDataHeight;
    maxHeight = cmHasData(maxZ_) ? maxZ_ - base : cmNoDataHeight;
    if (!cmHasData(minHeight) || !cmHasData(maxHeight)) return;
    if (minHeight > 0.0f && maxHeight > 0.0f) minHeight = 0.0f;
    if (minHeight < 0.0f && maxHeight < 0.0f) maxHeight = 0.0f;
}

std::unique_ptr<cmPaletteImage> cmObjectNode::CreatePreviewImage(std::int32_t pixelCount, geBox2& box,
                                                                 std::int32_t border)
{
    // The box is made invalid at once and filled only beside a finished image, so each null return
    // leaves it invalid.
    box.SetInvalid();
    if (pixelCount <= 0 || border < 0) return nullptr;
    geBox2 realBox;
    geMatrix3 matrix, toOuter;
    if (!GetRealWorldBounds(realBox, matrix) || !SampleableBox(realBox) || !matrix.Inverse(toOuter)) return nullptr;
    const double pixels = pixelCount;
    RenderPass pass(*this, combineMode_);

    // First pass: where the visible heights are, and their range.
    const SampleGrid coarse(realBox, pixels);
    // Hidden parts are left out here, so they neither enlarge the picture nor stretch its grey
    // range; the second pass does draw them where they fall inside it.
    const SampleRange range = SampleHeights(*this, coarse, toOuter, false, false);
    if (!cmHasData(range.lowest)) return nullptr;
    minZ_ = range.lowest;
    maxZ_ = range.highest;
    geBox2 imageBox = range.box;
    // The box holds the low corners of the cells that had data, so it is one cell short on the
    // high sides: corners 0 to 9 at spacing 1 cover 0 to 10. A single hit would otherwise give a
    // box of no size, which SampleGrid cannot divide by.
    imageBox.MaxX += coarse.spacing;
    imageBox.MaxY += coarse.spacing;

    // The picture's grid over what had data, widened by the border.
    SampleGrid grid(imageBox, pixels);
    // The border comes on top of the pixel count: a grid of 100 by 50 with a border of 3 becomes
    // 106 by 56. The sums use 64 bits because twice a large border overflows 32.
    const std::int64_t columns = grid.columns + 2 * std::int64_t{border};
    const std::int64_t rows = grid.rows + 2 * std::int64_t{border};
    if (columns > std::numeric_limits<std::int32_t>::max() || rows > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    // The origin moves out by whole cells, so the inner cells stay where the grid without a border
    // had them.
    const double margin = border * grid.spacing;
    grid.origin = gePoint2(imageBox.MinX - margin, imageBox.MinY - margin);
    grid.columns = static_cast<std::int32_t>(columns);
    grid.rows = static_cast<std::int32_t>(rows);
    imageBox.Expand(margin);

    auto image = std::make_unique<cmPaletteImage>();
    if (!image->Create(grid.columns, grid.rows)) return nullptr;
    image->palette[0] = cmPaletteEntry{0, 255, 0, 255};
    for (int i = 1; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        image->palette[static_cast<std::size_t>(i)] = cmPaletteEntry{v, v, v, 255};
    }
    const float lowest = range.lowest, highest = range.highest;
    utParallelRows(grid.rows, [&](std::int32_t row, std::int32_t) {
        for (std::int32_t column = 0; column < grid.columns; ++column) {
            const float h = GetHeightAtPoint(toOuter * grid.Centre(column, row), cmNoDataHeight, nullptr, true,
                                             false, cmCellIndex{column, row});
            image->At(column, row) = PreviewLevel(h, lowest, highest);
        }
    });
    image->transparentIndex = 0;
    image->transparentColour = 0x00FF00;
    box = imageBox;
    return image;
}

// The last argument is passed on as the border in cells, so a negative one gives null. The pixel
// limit is the count aimed at before rounding and border, not a strict maximum.
std::unique_ptr<cmPaletteImage> cmObjectNode::RenderPreviewImage(std::int32_t pixelLimit, geBox2& box,
                                                                 std::int32_t mode)
{
    return CreatePreviewImage(pixelLimit, box, mode);
}

// --- Archive form ------------------------------------------------------------------------

void cmObjectNode::Serialize(arArchive& ar)
{
    // The fields have no tags, so their order and types must match ReadArchive exactly.
    if (ar.IsStoring()) {
        ar << kArchiveVersion;
        ar.Write(id_.bytes, sizeof id_.bytes);
        ar << isEmpty_ << combineMode_;
        SerializeMatrix3(toWorld_, ar);
        SerializeMatrix3(toLocal_, ar);
        ar.WriteObject(parent_);
        SerializeBox2(localBox_, ar);
        SerializeBox2(worldBox_, ar);
        ar << heightScale_ << baseHeight_;
        ar.WriteObject(parameters_.get());
        // The second colour fills the slot that the reader takes into `retired` and drops; leaving
        // it out would shift each field after it.
        ar << colour_ << colour_ << xyScale_;
        ar << tiltEnabled_ << tiltAngle_;
        SerializePoint2(tiltStart_, ar);
        SerializePoint2(tiltEnd_, ar);
        ar << fadeEnabled_ << fadeAmount_;
        SerializePoint2(fadeStart_, ar);
        SerializePoint2(fadeEnd_, ar);
        ar.WriteString(name_);
        ar << visible_ << colourMode_;
        ar.Write(previewId_.bytes, sizeof previewId_.bytes);
        ar << minZ_ << maxZ_;
        return;
    }
    ReadArchive(ar);
}

void cmObjectNode::ReadArchive(arArchive& ar)
{
    std::int32_t version = 0;
    ar >> version;
    if (version < 0 || version > kArchiveVersion) throw arException(kWrongVersion);
    ar.Read(id_.bytes, sizeof id_.bytes);
    ar >> isEmpty_ >> combineMode_;
    // Matrices, boxes and scales are read into locals and copied to the node only after the check,
    // so damaged numbers never reach its transform. The effects come later in the record and are
    // checked in ReadEffects.
    geMatrix3 toWorld, toLocal;
    SerializeMatrix3(toWorld, ar);
    SerializeMatrix3(toLocal, ar);
    parent_ = cmGroupNode::ReadParentReference(ar);
    if (parent_) parentId_ = parent_->GetId(); else CreateNilUuid(parentId_);
    geBox2 localBox, worldBox;
    SerializeBox2(localBox, ar);
    SerializeBox2(worldBox, ar);
    float heightScale = 1.0f, baseHeight = 0.0f;
    ar >> heightScale >> baseHeight;
    parameters_ = ar.ReadObjectAs<utParameterList>();
    if (version > 1) ar >> colour_;
    if (version > 2) {
        std::uint32_t retired = 0;
        ar >> retired;
    }
    float xyScale = 1.0f;
    if (version > 3) ar >> xyScale;
    CheckReadValue(ValidStoredValues(heightScale, baseHeight, xyScale, 0.0, 0.0, toWorld, toLocal, localBox,
                                     worldBox));
    toWorld_ = toWorld;
    toLocal_ = toLocal;
    localBox_ = localBox;
    worldBox_ = worldBox;
    heightScale_ = heightScale;
    baseHeight_ = baseHeight;
    xyScale_ = xyScale;
    if (version > 4) ReadEffects(ar, version);
    // Records of version 5 or lower hold no name, so the text of the id stands in for it.
    if (version > 5) name_ = ar.ReadString(); else name_ = UuidToText(id_);
    if (version > 6) ar >> visible_;
    // Before version 8 the mode was not stored and is derived from the colour: cmNoColour gives
    // mode 0 with the default colour, any other colour gives mode 1.
    if (version >= 8) {
        ar >> colourMode_;
    } else if (colour_ == cmNoColour) {
        colourMode_ = 0;
        colour_ = cmDefaultNodeColour;
    } else {
        colourMode_ = 1;
    }
    if (version >= 10) ar.Read(previewId_.bytes, sizeof previewId_.bytes); else MovePreviewIdOutOfParameters();
    minZ_ = maxZ_ = cmNoDataHeight;
    if (version > 10) {
        float minZ = 0.0f, maxZ = 0.0f;
        ar >> minZ >> maxZ;
        CheckReadValue(std::isfinite(minZ) && std::isfinite(maxZ));
        minZ_ = minZ;
        maxZ_ = maxZ;
    }
}

void cmObjectNode::ReadEffects(arArchive& ar, std::int32_t version)
{
    ar >> tiltEnabled_ >> tiltAngle_;
    SerializePoint2(tiltStart_, ar);
    SerializePoint2(tiltEnd_, ar);
    // The numbers are checked before the plane is rebuilt from them. The old plane is dropped
    // first, so none from before the read can survive; the fade below follows the same order.
    CheckReadValue(std::isfinite(tiltAngle_) && ValidStoredPoints(tiltStart_, tiltEnd_, tiltStart_, tiltEnd_));
    tiltPlane_.reset();
    RebuildTiltPlane(version < 9);
    ar >> fadeEnabled_ >> fadeAmount_;
    SerializePoint2(fadeStart_, ar);
    SerializePoint2(fadeEnd_, ar);
    CheckReadValue(std::isfinite(fadeAmount_) && ValidStoredPoints(fadeStart_, fadeEnd_, fadeStart_, fadeEnd_));
    fadePlane_.reset();
    RebuildFadePlane();
}

void cmObjectNode::MovePreviewIdOutOfParameters()
{
    // Older files kept the preview's id among the free parameters.
    if (!parameters_ || !parameters_->Find(kAssociatedPreview, UTP_UUID)) return;
    utUuid nil;
    // The id is fetched before its parameter is deleted. If that was the last parameter the list
    // goes too, and the node is then stored with a null list.
    previewId_ = parameters_->GetUuid(kAssociatedPreview, nil);
    parameters_->DeleteParameter(kAssociatedPreview, UTP_UUID);
    if (parameters_->GetCount() == 0) parameters_.reset();
}
