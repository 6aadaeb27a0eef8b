/*
 * Draws a relief's height field by casting a ray per pixel block into the view's image buffer, and
 * answers hit tests with the same rays. RenderRegion first refreshes the texture, then
 * PrepareFrame collects the box, limits and lights; CastRay clips each ray to the box and walks
 * the grid, and ShadeRay turns the outcome into a colour. That order matters: the lights use the
 * base colour the refresh may set, and the rows, which may run in parallel, only read the finished
 * frame. Changes to size, limits or heights mark the box stale, and GetBoundingBox invalidates it
 * on the next request.
 */
#include "rlfDrawableRelief.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ReliefShadingLight.h"
#include "arArchive.h"
#include "geBox.h"
#include "q3dGraphicsView.h"
#include "q3dTextureImage.h"
#include "utParallelRows.h"

AR_IMPLEMENT_SERIAL(rlfDrawableRelief, q3dDrawable, 1)

namespace {

// Serialize also throws this text for limits or a ghost strength that are not finite.
const char* const kWrongVersion = "mcToolpath::rlfDrawableRelief - wrong version";
// Version 2 adds the shading flag, ghost strength and ghost colour after the height field, where
// version 1 ends.
constexpr std::int32_t kArchiveVersion = 2;

constexpr double kNoFloor = -999999.875;      // floor without material limits (world Z)
constexpr double kBoxPad = 0.00001;           // height range widened by this for the box
constexpr double kCeilingGap = 0.001;         // ceiling sits this far below the material top
constexpr double kFloorFraction = 0.999;      // floor := top - 0.999 depth: a full cut shows through
constexpr double kBottomFaceTolerance = 0.001;  // entry this close to the box bottom: seen from below
constexpr double kLastCellTolerance = 0.0001;   // ray this little above the last cell still hits it
constexpr double kRayReach = 10000.0;         // the ray runs P +- this many D
constexpr int kShininess = 7;
constexpr double kSpecularLevel = 140.0;

// Shared by every relief. Null acts like a query that returns an empty path: RefreshTexture then
// falls back to the view's inlay colour.
rlfMaterialFileQuery g_materialFileQuery = nullptr;

// Turns 0x00BBGGRR into 0x00RRGGBB and back; the top byte is dropped. 0x123456 becomes 0x563412.
std::uint32_t SwapRedBlue(std::uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Per channel int(t a + (1 - t) b), at most 255.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, double t)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double v = t * ((a >> shift) & 0xFF) + (1.0 - t) * ((b >> shift) & 0xFF);
        // SetGhost accepts strengths outside 0 to 1, so v can leave the byte range at either end:
        // t = 1.5 with 0 over 200 gives -100, stored as 0. The comparison also sends NaN to 0
        // before the integer conversion.
        const std::uint32_t channel = v > 0.0 ? static_cast<std::uint32_t>(std::min(v, 255.0)) : 0;
        out |= channel << shift;
    }
    return out;
}

bool SameFileIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

void rlfSetMaterialFileQuery(rlfMaterialFileQuery query)
{
    // Takes effect at the next RenderRegion, which asks the query again on each call.
    g_materialFileQuery = query;
}

std::int32_t rlfFixedFloor(double v)
{
    // 16.16 fixed point: round to 1/65536, then floor. In 64 bits, since 32 bits
    // overflow past 32767 whole units.
    constexpr double kFar = 1073741824.0;  // 2^30, well outside any grid
    // These bounds keep llround in range, since 2^30 times 2^16 is only 2^46. The returned index
    // lies outside any grid, so IsValidCell is expected to reject it.
    if (!(v > -kFar)) return -(1 << 30);   // NaN too
    if (v > kFar) return 1 << 30;
    // -0.5 becomes -32768 and shifts to -1. Dropping the fraction toward zero would give 0 and
    // pull rays left of the grid into column 0.
    const std::int64_t fixed = std::llround(v * 65536.0);
    // An arithmetic shift floors negatives too (C++20 defines it).
    return static_cast<std::int32_t>(fixed >> 16);
}

// What every pixel of one RenderRegion shares.
struct rlfDrawableRelief::Frame {
    geBox3 box;
    // World Z. A cell at or below it counts as cut through and is not a hit.
    double floor = kNoFloor;
    // World Z. In inlay fill mode, cells with a surface normal at or below it take the inlay
    // light, higher ones the surface light.
    double ceiling = 0.0;
    bool inlay = false;
    bool perspective = false;
    geVector3 viewDirection;
    gePoint3 eye;
    // These arguments only let a Frame be declared; PrepareFrame assigns both lights before any
    // ray is shaded.
    ReliefShadingLight surface{0, 0, 0, 0, 0, {0, 0, 1}, 0, {0, 0, 1}};
    ReliefShadingLight inlayLight{0, 0, 0, 0, 0, {0, 0, 1}, 0, {0, 0, 1}};
};

// The outcome of one pixel's ray.
struct rlfDrawableRelief::RayHit {
    // Miss also covers a ray that crossed the box without hitting a cell, or whose first cell lay
    // at or below the floor. boxHit separates these from rays that passed the box by.
    enum class Kind { Miss, BottomFace, Cell } kind = Kind::Miss;
    bool boxHit = false;       // the ray met the box at all
    gePoint3 origin;           // P - reach D
    geVector3 direction;       // 2 reach D
    // The clip point nearer to origin, set only when boxHit is true.
    gePoint3 entry;
    // Meaningful only when kind is not Miss: WalkCells may have filled these in before the floor
    // test refused the cell.
    std::int32_t column = 0, row = 0;
    float height = 0.0f;       // relative to originZ
};

rlfDrawableRelief::rlfDrawableRelief() = default;

rlfDrawableRelief::rlfDrawableRelief(std::int32_t columns, std::int32_t rows, float sizeX, float sizeY)
    : cmMeshModel(columns, rows, sizeX, sizeY)
{
}

rlfDrawableRelief::~rlfDrawableRelief() = default;

// ---- Height-field side ---------------------------------------------------------

void rlfDrawableRelief::CopyLimitsTo(rlfDrawableRelief& other) const
{
    // Nothing is invalidated here; the callers pass models they have just made.
    other.depthLimit_ = depthLimit_;
    other.topLimit_ = topLimit_;
}

// Passes on the limits and the grid. Texture, colours, shading and ghost settings are not copied
// here.
std::unique_ptr<cmMeshModel> rlfDrawableRelief::Clone(bool withHeights) const
{
    auto copy = std::make_unique<rlfDrawableRelief>(GetColumns(), GetRows(), sizeX_, sizeY_);
    if (copy->IsEmpty()) return nullptr;
    CopyLimitsTo(*copy);
    CopyGridTo(*copy, withHeights);
    return copy;
}

std::unique_ptr<cmMeshModel> rlfDrawableRelief::CreateNew(std::int32_t columns, std::int32_t rows, float sizeX,
                                                          float sizeY) const
{
    auto model = std::make_unique<rlfDrawableRelief>(columns, rows, sizeX, sizeY);
    if (model->IsEmpty()) return nullptr;
    CopyLimitsTo(*model);
    return model;
}

void rlfDrawableRelief::SetSize(float sizeX, float sizeY)
{
    cmMeshModel::SetSize(sizeX, sizeY);
    // The box reaches from the origin to origin plus size, so it is outdated even when no height
    // changed.
    boxStale_.store(true, std::memory_order_relaxed);
}

// Widens the base class's range to the material, so that uncut stock counts as well. With top 0
// and depth 5, heights from -2 to -1 give a range of -5 to 0. A depth of 0 or less means no
// limits.
bool rlfDrawableRelief::GetHeightRange(float& minHeight, float& maxHeight)
{
    if (!cmMeshModel::GetHeightRange(minHeight, maxHeight)) return false;
    if (depthLimit_ > 0.0f) {
        maxHeight = std::max(maxHeight, topLimit_);
        minHeight = std::min(minHeight, maxHeight - depthLimit_);
        // WalkCells compares rays with rangeMin_, so the widened minimum has to be stored there
        // too.
        rangeMin_.store(minHeight, std::memory_order_relaxed);
    }
    return true;
}

bool rlfDrawableRelief::GetHeightRangeInRect(float& minHeight, float& maxHeight, std::int32_t left,
                                             std::int32_t top, std::int32_t right, std::int32_t bottom) const
{
    if (!cmMeshModel::GetHeightRangeInRect(minHeight, maxHeight, left, top, right, bottom)) return false;
    // The same widening, but rangeMin_ stays untouched: a rectangle's minimum does not speak for
    // the whole grid.
    if (depthLimit_ > 0.0f) {
        maxHeight = std::max(maxHeight, topLimit_);
        minHeight = std::min(minHeight, maxHeight - depthLimit_);
    }
    return true;
}

void rlfDrawableRelief::InvalidateHeightRange()
{
    cmMeshModel::InvalidateHeightRange();
    // Testing first spares a write to the shared flag when it is already set, which keeps repeated
    // calls from several threads from contending for it.
    if (!boxStale_.load(std::memory_order_relaxed)) boxStale_.store(true, std::memory_order_relaxed);
}

void rlfDrawableRelief::OnHeightsChanged(bool refitTexture)
{
    boxStale_.store(true, std::memory_order_relaxed);
    // The texture's scale is in pixels per cell, so it depends on the cell counts: 512 pixels over
    // 100 columns are 5.12 per cell, over 200 only 2.56.
    if (refitTexture && texture_) texture_->SetTargetSize(GetColumns(), GetRows());
}

// ---- Own operations --------------------------------------------------------------

bool rlfDrawableRelief::SetLimits(float top, float depth)
{
    // Checked before anything is stored, so a refusal keeps the old limits. A depth of 0 or less
    // is accepted and switches off the range widening and the floor.
    if (!std::isfinite(top) || !std::isfinite(depth)) return false;
    topLimit_ = top;
    depthLimit_ = depth;
    // Needed although no height changed: rangeMin_ may hold a minimum widened by the old limits.
    cmMeshModel::InvalidateHeightRange();
    OnHeightsChanged(false);
    return true;
}

// The strength is not held to 0 to 1; Blend limits the resulting channels instead. At 0 or below,
// ShadeRay paints no ghost.
bool rlfDrawableRelief::SetGhost(float strength, std::uint32_t colour)
{
    if (!std::isfinite(strength)) return false;
    ghostStrength_ = strength;
    ghostColour_ = colour;
    return true;
}

// The caller keeps ownership and must keep the texture alive while it is set here. A set texture_
// with an empty ownedTexture_ is how LoadTexture recognises one that was handed in.
void rlfDrawableRelief::SetTextureImage(q3dTextureImage* texture)
{
    ownedTexture_.reset();
    textureName_.clear();
    texture_ = texture;
    if (texture_) texture_->SetTargetSize(GetColumns(), GetRows());
}

// Destroys an owned texture but only lets go of one that was handed in. Cells then take
// baseColour_.
void rlfDrawableRelief::RemoveTexture()
{
    ownedTexture_.reset();
    texture_ = nullptr;
    textureName_.clear();
}

bool rlfDrawableRelief::LoadTexture(const std::string& path)
{
    // Reports success even for an empty path, so the refresh before each rendering cannot displace
    // the caller's texture.
    if (texture_ && !ownedTexture_) return true;  // handed in: it wins
    if (path.empty()) {
        RemoveTexture();
        return true;
    }
    if (ownedTexture_) {
        // Only the path is compared, which spares decoding the picture on each rendering; a file
        // rewritten under the same name is not read again.
        if (SameFileIgnoringCase(ownedTexture_->GetPath(), path)) return true;
        // A failed Load keeps the old picture and path, so the relief goes on showing it.
        if (!ownedTexture_->Load(path)) return false;
        ownedTexture_->SetTargetSize(GetColumns(), GetRows());
        textureName_ = path;
        return true;
    }
    // The constructor loads nothing when the display name is empty, so some name must be passed.
    // The texture is adopted only once it holds an image; until then the relief stays untextured.
    auto loaded = std::make_unique<q3dTextureImage>(path, "Default");
    if (!loaded->HasImage()) return false;
    loaded->SetTargetSize(GetColumns(), GetRows());
    ownedTexture_ = std::move(loaded);
    texture_ = ownedTexture_.get();
    textureName_ = path;
    return true;
}

std::uint32_t rlfDrawableRelief::GetCellColour(std::int32_t column, std::int32_t row) const
{
    if (!texture_) return baseColour_;
    // Texels arrive with red in the low byte, while rendering here works with red in bits 16 to
    // 23.
    return SwapRedBlue(texture_->GetTexelColour(column, row));
}

// Grows or crops the grid by margins in world units, rounded to whole cells; a negative margin
// crops. Returns null for unusable input, for fewer than 10 cells on a side, or when the grid
// cannot be made.
std::unique_ptr<rlfDrawableRelief> rlfDrawableRelief::CreateExtendedCopy(double left, double right, double bottom,
                                                                        double top, float fillHeight) const
{
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top) ||
        !std::isfinite(fillHeight) || IsEmpty() || !(cellX_ > 0.0f) || !(cellY_ > 0.0f))
        return nullptr;
    // int() drops the fraction toward zero, as the margins' rule asks; counts are
    // held to the int range first so that a stray margin cannot overflow them.
    const auto cells = [](double margin, double cell) -> std::int64_t {
        // With a cell size of 0.5, a margin of 1.3 is 2.6 cells, and 3.1 drops to 3. A margin of
        // -1.3 gives -2.1 and so -2: crops are not rounded the way additions are.
        const double q = std::trunc(margin / cell + 0.5);
        return static_cast<std::int64_t>(std::clamp(q, -2147483647.0, 2147483647.0));
    };
    const std::int64_t g = cells(left, cellX_), e = cells(right, cellX_);
    const std::int64_t m = cells(bottom, cellY_), o = cells(top, cellY_);
    const std::int64_t columns = g + e + GetColumns(), rows = m + o + GetRows();
    if (columns <= 9 || rows <= 9 || columns > INT32_MAX || rows > INT32_MAX) return nullptr;
    auto copy = std::make_unique<rlfDrawableRelief>(static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows),
                                                    static_cast<float>(columns * static_cast<double>(cellX_)),
                                                    static_cast<float>(rows * static_cast<double>(cellY_)));
    if (copy->IsEmpty()) return nullptr;  // too many cells or no memory
    // Taken from the source so that both grids share exactly the same spacing.
    copy->cellX_ = cellX_;
    copy->cellY_ = cellY_;
    // Moving the origin back by the added cells keeps the relief in place. With origin 10, cell
    // 0.5 and 3 cells added on the left, the new origin is 8.5, and old column 0, now column 3, is
    // still at 10.
    copy->originX_ = static_cast<float>(originX_ - g * static_cast<double>(cellX_));
    copy->originY_ = static_cast<float>(originY_ - m * static_cast<double>(cellY_));
    copy->originZ_ = originZ_;
    // fillHeight is a world Z, while stored heights are relative to originZ_: 2 over an origin of
    // -1 is stored as 3. The no-data marker must not be shifted, or it would turn into a height.
    copy->FillAndInvalidate(cmHasData(fillHeight) ? fillHeight - originZ_ : cmNoDataHeight);
    float* out = copy->GetHeights();
    for (std::int32_t row = 0; row < GetRows(); ++row) {
        const std::int64_t r = row + m;
        // A negative margin places source rows outside the copy; those are the cropped ones.
        if (r < 0 || r >= rows) continue;
        for (std::int32_t column = 0; column < GetColumns(); ++column) {
            const std::int64_t c = column + g;
            if (c < 0 || c >= columns) continue;
            out[c + r * columns] = GetHeight(column, row);
        }
    }
    copy->OnHeightsChanged(false);
    return copy;
}

// ---- Drawable side ---------------------------------------------------------------

geBox3 rlfDrawableRelief::GetBoundingBox()
{
    // Testing and clearing in one step means that a change arriving afterwards sets the flag again
    // and is picked up by the next call.
    if (boxStale_.exchange(false, std::memory_order_relaxed)) box.SetInvalid();
    return q3dDrawable::GetBoundingBox();
}

void rlfDrawableRelief::CalculateBoundingBox()
{
    float lower = 0.0f, upper = 0.0f;
    // Without a height range the box is a thin slab at originZ_, or the material's extent when
    // limits are set.
    if (!GetHeightRange(lower, upper)) lower = upper = 0.0f;
    if (depthLimit_ > 0.0f) {
        upper = std::max(upper, topLimit_);
        // Can reach lower than GetHeightRange, which measures the depth from the highest point.
        // With top 0, depth 5 and heights from 0 to 1, that range is -4 to 1, but the box goes
        // down to -5.
        lower = std::min(lower, topLimit_ - depthLimit_);
    }
    // The padding gives a flat field some thickness to clip rays against. The sums are made in
    // double, since a float near 1000 cannot hold a step of 0.00001.
    box = geBox3(gePoint3(originX_, originY_, originZ_ + (lower - kBoxPad)),
                 gePoint3(static_cast<double>(originX_) + sizeX_, static_cast<double>(originY_) + sizeY_,
                          originZ_ + (upper + kBoxPad)));
}

bool rlfDrawableRelief::Draw(q3dGraphicsView* view)
{
    // Having nothing to show counts as success here, whereas RenderView reports a null view as
    // failure.
    if (!view || !view->IsModelDisplayOn()) return true;
    return RenderView(view);
}

void rlfDrawableRelief::Serialize(arArchive& ar)
{
    q3dDrawable::Serialize(ar);
    if (ar.IsStoring()) {
        // Reading must follow this order: version, base colour, texture name, depth limit, top
        // limit, grid, then the version 2 fields. The ghost strength is a float here but a double
        // in the archive.
        ar << kArchiveVersion << static_cast<std::int32_t>(baseColour_);
        ar.WriteString(textureName_);
        ar << depthLimit_ << topLimit_;
        WriteToArchive(ar);
        ar << static_cast<std::uint8_t>(shaded_ ? 1 : 0) << static_cast<double>(ghostStrength_)
           << static_cast<std::int32_t>(ghostColour_);
        return;
    }
    // The relief's own settings are read into locals and assigned after the last read, so a throw
    // leaves them as they were. The base class part and the grid are read in place.
    std::int32_t version = 0, colour = 0;
    ar >> version;
    if (version < 1 || version > kArchiveVersion) throw arException(kWrongVersion);
    ar >> colour;
    std::string name = ar.ReadString();
    float depth = 0.0f, top = 0.0f;
    ar >> depth >> top;
    if (!std::isfinite(depth) || !std::isfinite(top)) throw arException(kWrongVersion);
    ReadFromArchive(ar);
    bool shaded = false;
    double ghost = 0.2;  // what version 1 files showed
    // A version 1 archive has no ghost colour, so the object keeps its current one.
    std::int32_t ghostColour = static_cast<std::int32_t>(ghostColour_);
    if (version >= 2) {
        std::uint8_t flag = 0;
        ar >> flag >> ghost >> ghostColour;
        shaded = flag != 0;
        // The second test catches finite doubles, such as 1e300, that have no finite float.
        if (!std::isfinite(ghost) || !std::isfinite(static_cast<float>(ghost))) throw arException(kWrongVersion);
    }
    baseColour_ = static_cast<std::uint32_t>(colour);
    // Must come before the name is assigned, because it clears textureName_. Only the name is
    // restored; no picture is loaded here.
    RemoveTexture();
    textureName_ = std::move(name);
    depthLimit_ = depth;
    topLimit_ = top;
    shaded_ = shaded;
    ghostStrength_ = static_cast<float>(ghost);
    ghostColour_ = static_cast<std::uint32_t>(ghostColour);
    OnHeightsChanged(false);
}

// ---- Rendering -------------------------------------------------------------------

bool rlfDrawableRelief::RenderView(q3dGraphicsView* view)
{
    if (!view) return false;
    return RenderRegion(0, 0, view->GetViewWidth(), view->GetViewHeight(), view, true);
}

void rlfDrawableRelief::RefreshTexture(const q3dGraphicsView& view)
{
    const std::string file = g_materialFileQuery ? g_materialFileQuery() : std::string();
    if (!file.empty()) {
        // The result is ignored on purpose of drawing anyway: after a failure the previous texture
        // or the base colour remains in use.
        LoadTexture(file);
        return;
    }
    // Drops a texture loaded earlier, but one that was handed in stays and still supplies the cell
    // colours.
    LoadTexture(std::string());
    baseColour_ = SwapRedBlue(view.GetInlayColour());
}

bool rlfDrawableRelief::PrepareFrame(q3dGraphicsView& view, Frame& frame)
{
    // This can recompute the height range, and with it the rangeMin_ that WalkCells reads, so it
    // must happen before any ray is cast.
    frame.box = GetBoundingBox();
    if (frame.box.IsInvalid()) return false;
    // With top 0, depth 10 and originZ_ 5 the floor is -4.99. A cell cut to the full depth lies at
    // -5 and therefore shows through.
    frame.floor = depthLimit_ > 0.0f ? topLimit_ - kFloorFraction * depthLimit_ + originZ_ : kNoFloor;
    frame.ceiling = topLimit_ - kCeilingGap + originZ_;
    frame.box.MaxZ = std::max(frame.box.MaxZ, frame.ceiling);

    const geBox3& scene = frame.box;
    // The lamp stands over the corner of smallest X and largest Y, at a Z equal to the box's
    // longest side.
    gePoint3 lamp(scene.MinX, scene.MaxY, scene.MaxLength());
    if (view.IsLightFollowingView()) lamp = view.TransformToEye(lamp);
    const geVector3 toLight = lamp - scene.Centre();
    frame.viewDirection = view.GetViewDirection();
    const geVector3 toEye = -frame.viewDirection;
    frame.surface = ReliefShadingLight(baseColour_, 0.55, 0.6, kShininess, 0.4, toLight, kSpecularLevel, toEye);
    frame.inlayLight = ReliefShadingLight(SwapRedBlue(view.GetInlayColour()), 0.7, 0.8, kShininess, 0.3, toLight,
                                          kSpecularLevel, toEye);
    frame.inlay = view.IsInlayFillMode();
    frame.perspective = view.GetProjection() == q3dProjection::Perspective;
    frame.eye = view.GetEyePosition();
    return true;
}

// Bresenham walk from the entry cell to the exit cell, the ray's height (relative
// to originZ) growing evenly per step.
bool rlfDrawableRelief::WalkCells(std::int32_t c0, std::int32_t r0, double z0, std::int32_t c1, std::int32_t r1,
                                  double z1, std::int32_t& column, std::int32_t& row, float& height) const
{
    // Computed in 64 bits because rlfFixedFloor can return indexes of plus and minus 2^30, whose
    // difference no longer fits in 32.
    const std::int64_t dc = std::llabs(static_cast<std::int64_t>(c1) - c0);
    const std::int64_t dr = std::llabs(static_cast<std::int64_t>(r1) - r0);
    const std::int64_t n = std::max(dc, dr) + 1;
    if (n == 1) {
        if (!IsValidCell(c0, r0) || !cmHasData(GetHeight(c0, r0))) return false;
        // A ray that barely crosses one cell above everything is a graze, not a hit.
        const double lowest = rangeMin_.load(std::memory_order_relaxed);
        // Both ends must lie above the grid's lowest height. A ray straight down leaves through
        // the box bottom, which is below that height, so it still counts as a hit.
        if (std::fabs(z1 - z0) < 2.0 * cellX_ && z0 > lowest && z1 > lowest) return false;
        column = c0, row = r0, height = GetHeight(c0, r0);
        return true;
    }
    // At least two cells are left here, so the divisor is not 0. Five cells from z 4 to z 0 are
    // tested at 4, 3, 2, 1 and 0.
    const double dz = (z1 - z0) / static_cast<double>(n - 1);
    const int sc = c1 > c0 ? 1 : -1, sr = r1 > r0 ? 1 : -1;
    std::int64_t err = dc - dr;
    std::int64_t c = c0, r = r0;
    double z = z0;
    for (std::int64_t i = 0; i < n; ++i) {
        // Cells outside are skipped without ending the walk: an end on the box's far side gives an
        // index equal to the column or row count.
        if (c >= 0 && c < GetColumns() && r >= 0 && r < GetRows()) {
            const float h = GetHeight(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
            // The first cell at least as high as the ray wins, so nearer cells hide those behind
            // them.
            if (cmHasData(h) && (h >= z || (i == n - 1 && z - h < kLastCellTolerance))) {
                column = static_cast<std::int32_t>(c), row = static_cast<std::int32_t>(r), height = h;
                return true;
            }
        }
        // Both tests use the same e2, so a diagonal move is one step and n steps reach the exit
        // cell. From (0,0) to (4,2) the walk visits (0,0), (1,0), (2,1), (3,1) and (4,2).
        const std::int64_t e2 = 2 * err;
        if (e2 > -dr) err -= dr, c += sc;
        if (e2 < dc) err += dc, r += sr;
        z += dz;
    }
    return false;
}

rlfDrawableRelief::RayHit rlfDrawableRelief::CastRay(const Frame& frame, const q3dGraphicsView& view, int x,
                                                    int y) const
{
    RayHit hit;
    const gePoint3 p = view.PixelToWorld(x, y);
    // In perspective this is the whole vector from eye to pixel, not a unit vector, so the ray's
    // reach grows with that distance.
    const geVector3 d = frame.perspective ? p - frame.eye : frame.viewDirection;
    hit.origin = p - kRayReach * d;
    hit.direction = 2.0 * kRayReach * d;
    gePoint3 a, b;
    if (!frame.box.ClipLine(hit.origin, hit.direction, a, b)) return hit;
    hit.boxHit = true;
    const geVector3 da = a - hit.origin, db = b - hit.origin;
    // Puts the end nearer to the ray's start first; walking from the far end would find hidden
    // cells instead of visible ones.
    if (db.LengthSq() < da.LengthSq()) std::swap(a, b);
    hit.entry = a;
    const std::int32_t c0 = rlfFixedFloor((a.x - originX_) / cellX_), r0 = rlfFixedFloor((a.y - originY_) / cellY_);
    const std::int32_t c1 = rlfFixedFloor((b.x - originX_) / cellX_), r1 = rlfFixedFloor((b.y - originY_) / cellY_);
    // Seen from below, the cell at the entry point is the answer and no walk is needed. A cell
    // without data, or at or below the floor, falls through to the walk.
    if (std::fabs(a.z - frame.box.MinZ) < kBottomFaceTolerance && IsValidCell(c0, r0)) {
        const float h = GetHeight(c0, r0);
        if (cmHasData(h) && h + static_cast<double>(originZ_) > frame.floor) {
            hit.kind = RayHit::Kind::BottomFace;
            hit.column = c0, hit.row = r0, hit.height = h;
            return hit;
        }
    }
    // The walk is not resumed behind a cell that fails the floor test; the pixel then counts as a
    // miss and can show the ghost.
    if (WalkCells(c0, r0, a.z - originZ_, c1, r1, b.z - originZ_, hit.column, hit.row, hit.height) &&
        hit.height + static_cast<double>(originZ_) > frame.floor)
        hit.kind = RayHit::Kind::Cell;
    return hit;
}

std::uint32_t rlfDrawableRelief::ShadeRay(const Frame& frame, const RayHit& hit, std::uint32_t background) const
{
    constexpr geVector3 kUp(0.0, 0.0, 1.0);
    switch (hit.kind) {
    case RayHit::Kind::BottomFace: {
        const std::uint32_t colour = GetCellColour(hit.column, hit.row);
        return shaded_ ? frame.surface.ShadeColour(kUp, colour) : colour;
    }
    case RayHit::Kind::Cell: {
        const std::uint32_t colour = GetCellColour(hit.column, hit.row);
        if (!shaded_) return colour;
        geVector3 normal;
        if (GetSurfaceNormal(hit.column, hit.row, normal)) {
            if (frame.inlay && hit.height + static_cast<double>(originZ_) <= frame.ceiling)
                return frame.inlayLight.Shade(normal);
            return frame.surface.ShadeColour(normal, colour);
        }
        // Border cells have no normal: they are the relief's side walls.
        if (hit.column == 0) normal = {-1, 0, 0};
        else if (hit.column == GetColumns() - 1) normal = {1, 0, 0};
        else if (hit.row == 0) normal = {0, -1, 0};
        else normal = {0, 1, 0};
        // Columns are tested before rows, so a corner cell is lit as part of a left or right wall.
        return frame.surface.ShadeColour(normal, colour);
    }
    case RayHit::Kind::Miss:
        break;
    }
    if (!hit.boxHit || !(ghostStrength_ > 0.0f) || hit.direction.z == 0.0) return background;  // exact: parallel
    // The ghost lies in the plane z = originZ_; t is where the ray crosses it.
    const double t = (originZ_ - hit.origin.z) / hit.direction.z;
    const gePoint3 g = hit.origin + t * hit.direction;
    const std::int32_t c = rlfFixedFloor((g.x - originX_) / cellX_), r = rlfFixedFloor((g.y - originY_) / cellY_);
    if (!IsValidCell(c, r)) return background;
    // The cell colour is first mixed half and half with the background, then covered by the ghost
    // colour. At strength 0.2, channels of 255 for the ghost, 100 for the cell and 200 for the
    // background give 150, then 171.
    return Blend(ghostColour_, Blend(GetCellColour(c, r), background, 0.5), ghostStrength_);
}

bool rlfDrawableRelief::RenderRegion(int x0, int y0, int x1, int y1, q3dGraphicsView* view, bool parallel)
{
    if (!view) return false;
    q3dImageBuffer* image = view->GetImageBuffer();
    if (!image) return false;
    view->ClampSpanToView(x0, y0, x1, y1);
    RefreshTexture(*view);
    // x1 is exclusive but y1 is inclusive, hence the different comparisons. An empty relief still
    // has its texture refreshed.
    if (IsEmpty() || x1 <= x0 || y1 < y0) return true;
    Frame frame;
    if (!PrepareFrame(*view, frame)) return true;

    // While dragging, one ray colours a block of 2 x 2 pixels, about a quarter of the work.
    const int block = view->IsDragging() ? 2 : 1;
    const int viewHeight = view->GetViewHeight();
    const std::uint32_t top = SwapRedBlue(view->GetBackgroundTopColour());
    const std::uint32_t bottom = SwapRedBlue(view->GetBackgroundBottomColour());
    // Writes are also held to the buffer's own size, with xEnd exclusive and yEnd inclusive.
    const int xEnd = std::min(x1, image->width), yEnd = std::min(y1, image->height - 1);
    // Each index writes only its own band of image lines, so rows can run in parallel without
    // locking.
    const auto renderRow = [&](std::int32_t index, std::int32_t) {
        const int y = y0 + index * block;
        // The weight belongs to the bottom colour: y = 0 shows the top colour, and y = 100 in a
        // view 400 high is a quarter bottom colour.
        const std::uint32_t background = Blend(bottom, top, viewHeight > 0 ? double(y) / viewHeight : 0.0);
        for (int x = x0; x < x1; x += block) {
            const std::uint32_t colour = ShadeRay(frame, CastRay(frame, *view, x, y), background);
            const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(colour >> 16),
                                           static_cast<std::uint8_t>(colour >> 8),
                                           static_cast<std::uint8_t>(colour), 255};
            for (int by = y; by < y + block && by <= yEnd; ++by) {
                std::uint8_t* line = image->pixels.data() +
                                     static_cast<std::size_t>(image->height - 1 - by) * image->RowBytes();
                for (int bx = x; bx < x + block && bx < xEnd; ++bx) std::memcpy(line + bx * 4, pixel, 4);
            }
        }
    };
    // Counts the inclusive last line: 0 to 10 in blocks of 2 makes 6 rows, the last cut short by
    // yEnd.
    const std::int32_t rows = (y1 - y0) / block + 1;
    if (parallel) {
        utParallelRows(rows, renderRow, nullptr, utRowSchedule::Static);
    } else {
        for (std::int32_t i = 0; i < rows; ++i) renderRow(i, 0);
    }
    view->DrawSavedPixels(q3dPixelRect{x0, y0, x1, y1 + 1});
    return true;
}

bool rlfDrawableRelief::RenderBox(const geBox3& box, q3dGraphicsView* view, q3dPixelRect* rectangle)
{
    if (!view) return false;
    q3dPixelRect rect;
    if (!view->GetWindowBoundsOfBox(box, rect, false)) return false;
    // One extra pixel on each side leaves room for rounding at the projected edges.
    rect.left -= 1, rect.top -= 1, rect.right += 1, rect.bottom += 1;
    view->ClampSpanToView(rect.left, rect.top, rect.right, rect.bottom);
    // Reported after clamping but before rendering, so the caller gets it even when RenderRegion
    // fails.
    if (rectangle) *rectangle = rect;
    return RenderRegion(rect.left, rect.top, rect.right, rect.bottom, view, false);
}

bool rlfDrawableRelief::HitTest(q3dGraphicsView* view, int x, int y, gePoint3* point, int* column, int* row,
                                bool* approximate)
{
    if (!view || IsEmpty()) return false;
    Frame frame;
    if (!PrepareFrame(*view, frame)) return false;
    // The same ray as in drawing, so a pick agrees with a picture rendered at full resolution.
    const RayHit hit = CastRay(frame, *view, x, y);
    if (approximate) *approximate = false;
    const auto give = [&](const gePoint3& p, std::int32_t c, std::int32_t r) {
        if (point) *point = p;
        if (column) *column = c;
        if (row) *row = r;
        return true;
    };
    if (hit.kind == RayHit::Kind::BottomFace) return give(hit.entry, hit.column, hit.row);
    // Gives the cell's own grid position and height, not the point where the ray met it: column 4
    // with origin 10 and cell size 0.5 is x = 12.
    if (hit.kind == RayHit::Kind::Cell)
        return give(gePoint3(originX_ + hit.column * static_cast<double>(cellX_),
                             originY_ + hit.row * static_cast<double>(cellY_),
                             static_cast<double>(hit.height) + originZ_),
                    hit.column, hit.row);
    // A caller that passes no approximate flag gets real hits only, since it could not tell a
    // ghost-plane point from one.
    if (!approximate || hit.direction.z == 0.0) return false;  // exact: parallel to the ghost plane
    const double t = (originZ_ - hit.origin.z) / hit.direction.z;
    const gePoint3 g = hit.origin + t * hit.direction;
    const std::int32_t c = rlfFixedFloor((g.x - originX_) / cellX_), r = rlfFixedFloor((g.y - originY_) / cellY_);
    if (!IsValidCell(c, r)) return false;
    *approximate = true;
    return give(g, c, r);
}
