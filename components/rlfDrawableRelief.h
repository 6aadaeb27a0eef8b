#pragma once
// A relief height field that stands in the 3D scene and draws itself by casting
// one ray per screen pixel (2 x 2 pixels while the view is dragged) into the
// view's image buffer. The composite, working and simulation models are reliefs of
// this kind; relief machining uses their extended copies.
//
//     rlfDrawableRelief relief(200, 150, 100.0f, 75.0f);   // every cell no data
//     relief.SetLimits(top, depth);                          // material top and thickness
//     relief.RenderView(view);                               // into view->GetImageBuffer()
//
// Colours: cells and the base colour are 0x00RRGGBB; the view hands colours over
// as 0x00BBGGRR and they are swapped on the way in. Pixels are written as red,
// green, blue, 255, rows bottom-up.
//
// Cells: every floor of a world value to a cell first rounds to the nearest
// 1/65536 (16.16 fixed point) so that a value less than 1/131072 below a whole
// number counts as that number. The rounding is done in 64 bits, so grids wider
// than 32767 cells keep the rule.
//
// Failure: SetLimits and SetGhost refuse non-finite values (false, nothing kept);
// reading an archive throws arException("mcToolpath::rlfDrawableRelief - wrong
// version") for a newer version and for non-finite limits or ghost strength.
//
// Threads: RenderRegion may run its rows on several threads; they only read the
// relief and write disjoint rows of the image. Everything else, and any change of
// the relief, belongs to the user-interface thread.
#include <cstdint>
#include <memory>
#include <string>

#include "cmMeshModel.h"
#include "q3dDrawable.h"

class q3dGraphicsView;
class q3dTextureImage;
struct q3dPixelRect;

// The picture file of the material selected in the simulation's material list, or
// empty for the plain colour. Filled by the 3D view; unfilled, the plain colour.
using rlfMaterialFileQuery = std::string (*)();
void rlfSetMaterialFileQuery(rlfMaterialFileQuery query);

// The 16.16 fixed-point floor of the renderer: v rounded to a multiple of 1/65536,
// then floored; values beyond +-2^30 are held there (NaN gives -2^30).
std::int32_t rlfFixedFloor(double v);

class rlfDrawableRelief : public cmMeshModel, public q3dDrawable, public q3dReliefSurface {
    AR_DECLARE_SERIAL(rlfDrawableRelief)
public:
    static constexpr std::uint32_t kDefaultBaseColour = 0x7F7F7F;
    static constexpr std::uint32_t kDefaultGhostColour = 0xFFFFFF;

    rlfDrawableRelief();
    rlfDrawableRelief(std::int32_t columns, std::int32_t rows, float sizeX, float sizeY);
    ~rlfDrawableRelief() override;

    // --- Height-field side ------------------------------------------------------
    // Copies keep the limits (not the colour, texture or switches).
    std::unique_ptr<cmMeshModel> Clone(bool withHeights) const override;
    std::unique_ptr<cmMeshModel> CreateNew(std::int32_t columns, std::int32_t rows, float sizeX,
                                           float sizeY) const override;
    void SetSize(float sizeX, float sizeY) override;
    // With depthLimit > 0 the range reaches up to topLimit and down to its top -
    // depthLimit (the whole-grid form caches that lower bound).
    bool GetHeightRange(float& minHeight, float& maxHeight) override;
    bool GetHeightRangeInRect(float& minHeight, float& maxHeight, std::int32_t left, std::int32_t top,
                              std::int32_t right, std::int32_t bottom) const override;
    void InvalidateHeightRange() override;
    double GetDepthLimit() const override { return depthLimit_; }
    double GetTopLimit() const override { return topLimit_; }
    void OnHeightsChanged(bool refitTexture) override;

    // Renders the pixels of the box's window rectangle grown by one pixel, on the
    // calling thread. False when the box is not on the screen.
    virtual bool RenderBox(const geBox3& box, q3dGraphicsView* view, q3dPixelRect* rectangle);
    // Columns x0 .. x1 - 1, rows y0 .. y1 (after ClampSpanToView). False without an
    // image buffer.
    virtual bool RenderRegion(int x0, int y0, int x1, int y1, q3dGraphicsView* view, bool parallel);
    bool RenderView(q3dGraphicsView* view);

    // --- Drawable side ------------------------------------------------------------
    void Serialize(arArchive& ar) override;
    geBox3 GetBoundingBox() override;
    bool DrawsFirst() const override { return true; }
    // The cell under the pixel and its point; with `approximate` given and no exact
    // hit, the ray's meeting with the ghost plane (Z = originZ) inside the grid.
    bool HitTest(q3dGraphicsView* view, int x, int y, gePoint3* point, int* column, int* row,
                 bool* approximate) override;
    // Nothing while the view's model display is off; else RenderView.
    bool Draw(q3dGraphicsView* view) override;
    void CalculateBoundingBox() override;

    // q3dReliefSurface
    float ReliefBaseZ() const override { return GetOriginZ(); }
    bool ReliefSurfaceNormal(int column, int row, geVector3& normal) const override {
        return GetSurfaceNormal(column, row, normal);
    }

    // --- Own operations -----------------------------------------------------------
    // False, nothing changed, unless both are finite.
    bool SetLimits(float top, float depth);
    // Drops an owned texture and the name; a texture given is kept without owning
    // it and fitted to the grid; null leaves the relief plain.
    void SetTextureImage(q3dTextureImage* texture);
    // An unowned texture is kept (true). Empty path: the owned texture goes (true).
    // Otherwise the picture is loaded (unless the same file, ignoring case, is);
    // false when it cannot be read.
    bool LoadTexture(const std::string& path);
    void RemoveTexture();
    // A copy grown by int(margin / cell + 0.5) cells on each side (negative margins
    // remove cells), new cells at fillHeight (absolute Z). Null unless the result
    // has more than 9 columns and rows, or for non-finite arguments.
    std::unique_ptr<rlfDrawableRelief> CreateExtendedCopy(double left, double right, double bottom, double top,
                                                          float fillHeight) const;

    // False, nothing changed, for a non-finite strength.
    bool SetGhost(float strength, std::uint32_t colour);
    float GetGhostStrength() const { return ghostStrength_; }
    std::uint32_t GetGhostColour() const { return ghostColour_; }
    void SetShaded(bool shaded) { shaded_ = shaded; }
    bool IsShaded() const { return shaded_; }
    void SetBaseColour(std::uint32_t colour) { baseColour_ = colour; }
    std::uint32_t GetBaseColour() const { return baseColour_; }
    const std::string& GetTextureName() const { return textureName_; }
    q3dTextureImage* GetTexture() const { return texture_; }
    bool OwnsTexture() const { return !texture_ || ownedTexture_ != nullptr; }

    // The colour of a cell, 0x00RRGGBB: the texel, or the base colour.
    std::uint32_t GetCellColour(std::int32_t column, std::int32_t row) const;

private:
    struct Frame;
    struct RayHit;
    void CopyLimitsTo(rlfDrawableRelief& other) const;
    void RefreshTexture(const q3dGraphicsView& view);
    bool PrepareFrame(q3dGraphicsView& view, Frame& frame);
    RayHit CastRay(const Frame& frame, const q3dGraphicsView& view, int x, int y) const;
    std::uint32_t ShadeRay(const Frame& frame, const RayHit& hit, std::uint32_t background) const;
    bool WalkCells(std::int32_t c0, std::int32_t r0, double z0, std::int32_t c1, std::int32_t r1, double z1,
                   std::int32_t& column, std::int32_t& row, float& height) const;

    std::uint32_t baseColour_ = kDefaultBaseColour;
    std::string textureName_;
    q3dTextureImage* texture_ = nullptr;               // owned or handed in
    std::unique_ptr<q3dTextureImage> ownedTexture_;    // set when texture_ is ours
    float depthLimit_ = 0.0f;
    float topLimit_ = 0.0f;
    bool shaded_ = true;
    float ghostStrength_ = 0.0f;
    std::uint32_t ghostColour_ = kDefaultGhostColour;
    // Set by InvalidateHeightRange, which parallel cell writes call: the box itself
    // is dropped on the next GetBoundingBox, on one thread.
    std::atomic<bool> boxStale_{true};
};
