#pragma once
// The relief height field: a regular grid of float heights over a rectangle of the
// XY plane.
//
// Every component's master model, the composite relief of the model manager, the
// simulated material block of the toolpath preview and the offset surfaces of relief
// machining are cmMeshModel objects or objects derived from it (the drawable relief
// overrides the virtual hooks below).
//
//     cmMeshModel model(200, 100, 50.0f, 25.0f);      // 200 x 100 cells over 50 x 25 units
//     model.SetOrigin(10.0f, 20.0f, 0.0f);
//     model.SetHeight(3, 4, 1.5f);  float h = model.GetHeightAt(11.0, 21.2);
//
// Grid: cell (column, row) is at index column + row * columns, row 0 at the lowest Y;
// the cell covers [originX + column * cellX, originX + (column + 1) * cellX) and
// likewise in Y. Sizes, cells and origins are in the document's units (millimetres
// or inches). Heights are relative to originZ; combining two models compares
// absolute Z (height + originZ).
//
// No data: a cell holding cmNoDataHeight (9999999) has no surface. Every query and
// bulk edit skips such cells unless its comment says otherwise.
//
// Failure: an allocation that fails leaves the model empty (IsEmpty); the
// constructors then give an empty model and Clone, CreateNew, CopyRegion and
// CreateBallOffset give null. Callers test for both.
//
// Threads: no locks. Parallel loops may read heights concurrently and write
// disjoint cells; the cached range is atomic so that the invalidation every write
// performs stores the same constant from every thread without a data race.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utFloatGrid.h"

class arArchive;
class geBox2;
class gePoint3;
class geVector3;
class tfStreamIO;
class utProgressBar;
struct cmPaletteImage;

// The height of a cell without data (float bits 0x4B18967F).
inline constexpr float cmNoDataHeight = 9999999.0f;

// A NaN height (only ever made in memory: the readers store none) counts as no
// data too, so that no reader of a relief carries it into a move.
inline bool cmHasData(float height) {
    return height != cmNoDataHeight && height == height;  // exact: a stored marker; false for NaN
}

// How Combine merges another model's heights into this one.
enum class cmCombineMode : int {
    Add = 0,
    Subtract = 1,
    Highest = 2,
    Lowest = 3,
    Multiply = 4,
    Replace = 5,   // only here; components use 0..4
};

class cmMeshModel : public utFloatGrid {
public:
    // The stored form of the heights before it goes into an archive or a tagged
    // record: a height block, LZMA-compressed when `compressed`.
    struct WriteData {
        std::vector<std::uint8_t> bytes;         // byteSize is bytes.size()
        bool compressed = false;
        std::uint32_t rawSize = 0;               // length of the uncompressed height block
        std::array<std::uint8_t, 5> properties{};  // LZMA property bytes
    };

    // The largest grid a stored relief may hold: 2^28 cells (16384 x 16384, a
    // gigabyte of heights), the largest the program makes, since a requested
    // working or simulation grid (cmMaxSimulationCells) and a distorted
    // instance's field (kMaxFieldCells) are capped there. A stored grid beyond it
    // is refused by its size before its heights are decoded.
    static constexpr std::int64_t kMaxStoredCells = std::int64_t{1} << 28;

    // Empty: no heights, all sizes and origins 0, the cached range unknown.
    cmMeshModel();
    // Runs Initialise; an allocation failure leaves the model empty.
    cmMeshModel(std::int32_t columns, std::int32_t rows, float sizeX, float sizeY);
    // A working model over a box: with a valid box and a cell size of at least
    // 1e-10, columns = round(width / cell), rows = round(height / cell), each count
    // below 10 raised to 10 with the matching size 10 * cell; origin = the box's
    // minimum corner. Otherwise the model stays empty.
    cmMeshModel(const geBox2& box, double cellSize);
    ~cmMeshModel() override;

    // Stores the counts; a size of 0 or less becomes the count (one unit a cell);
    // origin X/Y 0; every cell no data; the range unknown. False (model empty) for a
    // non-positive count, 2^30 cells or more, or no memory.
    bool Initialise(std::int32_t columns, std::int32_t rows, float sizeX, float sizeY);

    // --- Virtual operations (the drawable relief overrides several) -------------

    // A new model of the same grid, sizes and origin; OnHeightsChanged(false) runs
    // on the copy; heights copied when asked (the cached range is not). Null when
    // the copy cannot allocate.
    virtual std::unique_ptr<cmMeshModel> Clone(bool withHeights) const;
    // A new model of this kind filled with no data; null on allocation failure.
    virtual std::unique_ptr<cmMeshModel> CreateNew(std::int32_t columns, std::int32_t rows, float sizeX,
                                                   float sizeY) const;
    // Stores the sizes and recomputes both cell sizes.
    virtual void SetSize(float sizeX, float sizeY);
    // Cached range, computed on demand: the lowest and highest height with data,
    // the lowest clamped to at most 0. False, with both no data, when no cell has
    // data.
    virtual bool GetHeightRange(float& minHeight, float& maxHeight);
    // The same rule inside an inclusive cell rectangle, not cached. False unless
    // 0 <= left <= right < columns and 0 <= bottom <= top < rows, or no cell in it
    // has data.
    virtual bool GetHeightRangeInRect(float& minHeight, float& maxHeight, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::int32_t bottom) const;
    // The range of the whole grid, not cached.
    virtual bool ComputeHeightRange(float& minHeight, float& maxHeight) const;
    // Both cached ends become unknown. Every write of a cell calls it.
    virtual void InvalidateHeightRange();
    // The drawable's limits; 0 here.
    virtual double GetDepthLimit() const;
    virtual double GetTopLimit() const;
    // Called after bulk changes; the drawable rebuilds its display data.
    virtual void OnHeightsChanged(bool refitTexture);
    // Exchanges every field with another model; false for null.
    virtual bool Swap(cmMeshModel* other);

    // --- Cells and origin --------------------------------------------------------

    std::int32_t GetColumns() const { return Width(); }
    std::int32_t GetRows() const { return Height(); }
    float* GetHeights() { return Cells(); }
    const float* GetHeights() const { return Cells(); }
    float GetSizeX() const { return sizeX_; }
    float GetSizeY() const { return sizeY_; }
    float GetCellX() const { return cellX_; }
    float GetCellY() const { return cellY_; }
    float GetOriginX() const { return originX_; }
    float GetOriginY() const { return originY_; }
    float GetOriginZ() const { return originZ_; }

    bool IsValidCell(std::int32_t column, std::int32_t row) const {
        return column >= 0 && column < GetColumns() && row >= 0 && row < GetRows();
    }
    // Not checked: the caller keeps the cell inside the grid.
    float GetHeight(std::int32_t column, std::int32_t row) const { return At(column, row); }
    // InvalidateHeightRange, then stores the value. Not checked.
    void SetHeight(std::int32_t column, std::int32_t row, float value) {
        InvalidateHeightRange();
        At(column, row) = value;
    }
    // column = floor((x - originX) / cellX), likewise row; fx, fy the fractions.
    void WorldToCell(double x, double y, std::int32_t& column, std::int32_t& row, double& fx, double& fy) const;
    // Stores the origin and calls OnHeightsChanged(false).
    void SetOrigin(float x, float y, float z);

    // --- Queries ------------------------------------------------------------------

    bool IsEmpty() const { return !HasCells(); }
    // Every cell no data (also true for a grid without cells).
    bool IsBlank() const;
    bool HasSameGridSize(const cmMeshModel& other) const {
        return GetColumns() == other.GetColumns() && GetRows() == other.GetRows();
    }
    // Interpolated height at a world point; no data outside the grid. Edge cells
    // interpolate with themselves; a missing neighbour counts as 0 only very close
    // to a cell with data (InterpolateHeight).
    float GetHeightAt(double x, double y) const;
    // lerp(a, b, t) with the no-data rule: a missing a counts as 0 when b > 0.00001
    // and t > 0.95; a missing b counts as 0 when a > 0.00001 and t < 0.05; else no
    // data.
    static float InterpolateHeight(float a, float b, float t);
    double GetAverageCellSize() const { return (static_cast<double>(cellX_) + cellY_) / 2.0; }
    void GetBoundingBox2D(geBox2& box) const;
    // Sum of cellX * cellY * height over cells with data.
    double GetVolume() const;
    // Cells per inch along X and Y (sizes divided by 25.4 when the job is in
    // millimetres), rounded; either output may be null.
    void GetCellsPerInch(std::int32_t* perX, std::int32_t* perY) const;
    // Only for inner cells with data; false otherwise.
    bool GetSurfaceNormal(std::int32_t column, std::int32_t row, geVector3& normal, bool normalise = true) const;
    // The smallest cell rectangle whose heights differ from background by more than
    // 1e-6, widened by margin cells and clamped to the grid (the whole grid when no
    // cell differs). True when it is smaller than the grid.
    bool FindDataExtents(float background, std::int32_t& firstColumn, std::int32_t& lastColumn,
                         std::int32_t& firstRow, std::int32_t& lastRow, std::int32_t& width, std::int32_t& height,
                         std::int32_t margin) const;
    // The height array plus the object itself, in bytes.
    std::size_t GetMemorySize() const;

    // --- Bulk edits (each invalidates the cached range) ----------------------------

    void FillAndInvalidate(float value);
    void ReplaceNoData(float value);
    void AddToHeights(float d);
    void ScaleHeights(float f);
    // Cells with data below threshold become value; true when any changed.
    bool ReplaceBelow(float threshold, float value);
    // Cells with data below level rise to it, no-data cells too unless keepNoData.
    // OnHeightsChanged is not called.
    void RaiseToLevel(float level, bool relativeToOrigin, bool keepNoData);
    // Scales sizes, cells, origins, a known range and every height with data by 25.4
    // (to millimetres) or 0.03937008; then OnHeightsChanged(false).
    void ConvertUnits(bool toMillimetres);

    // Merges other's heights cell by cell (absolute Z). False for null or another
    // grid size.
    bool Combine(const cmMeshModel* other, cmCombineMode mode);
    // Keeps only the inclusive cell range (else false); the origin moves to its
    // corner; then OnHeightsChanged(true).
    bool Crop(std::int32_t firstColumn, std::int32_t firstRow, std::int32_t lastColumn, std::int32_t lastRow);
    // The inclusive range as a new model of this kind (CreateNew) with this Z origin
    // (its X/Y origin stays 0); null for a range outside the grid or no memory.
    std::unique_ptr<cmMeshModel> CopyRegion(std::int32_t firstColumn, std::int32_t firstRow,
                                            std::int32_t lastColumn, std::int32_t lastRow) const;

    // A new model (clone with heights) whose cells hold the highest surface a ball
    // of the radius reaches while resting on this one. A radius of 0 or less gives
    // the plain clone. Rows are shared among worker threads; the progress hears of
    // every row on the calling thread as its batch completes, and a cancel gives
    // null. Null too when memory runs out.
    std::unique_ptr<cmMeshModel> CreateBallOffset(double radius, utProgressBar* progress) const;
    // Writes a planar triangle (world coordinates) into the cells whose centres it
    // covers; keepHigher keeps the higher of old and new, else the lower. Always true.
    bool RasteriseTriangle(const gePoint3& a, const gePoint3& b, const gePoint3& c, bool keepHigher);
    // RasteriseTriangle keeping the higher height, for loops whose threads write
    // overlapping triangles into one model: each cell takes the maximum through an
    // atomic compare-exchange that never lowers it (a cell without data takes any
    // height; of two equal zeros +0 wins), so the cells end the same whatever order
    // the writes came in. A triangle with a non-finite corner writes nothing. The
    // cached range is left alone: the caller invalidates it once before its loop.
    // Always true.
    bool RasteriseTriangleConcurrent(const gePoint3& a, const gePoint3& b, const gePoint3& c);
    // Barycentric inside test with an edge tolerance; a triangle of doubled area
    // below 1e-10 accepts nothing.
    static bool IsPointInTriangle2D(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                    double py, double tolerance);
    // Sets every cell outside the regions above level that the border does not
    // reach to value. False (nothing changed) when fewer than 10 enclosed cells
    // remain or no mask can be made.
    bool KeepEnclosedRegions(float level, float value);
    // Sets the background (no data, or within tolerance of background) reachable
    // from the border to value. False only when no mask can be made.
    bool ClearBackgroundFromEdges(float background, float value, float tolerance);
    // Renders the heights into an 8-bit palette image of the model's size (else
    // false): index baseIndex at the lowest height to topIndex at the highest, 0 for
    // no data and transparent.
    bool CreateHeightImage(cmPaletteImage& image, int baseIndex, int topIndex, std::uint32_t colour,
                           std::uint32_t background);

    // --- Stored forms --------------------------------------------------------------

    // NaN heights become no data; the cache becomes the range of the data without
    // the clamp to 0. False (cache unknown) when any NaN was replaced.
    bool CheckValid();
    // A version 2 height block, LZMA-compressed when possible (after a warning box
    // the uncompressed block otherwise). False only when the block cannot be made.
    bool GetWriteData(WriteData& data) const;
    // Builds the heights from write data; false with the reason in message. A
    // compressed block is decoded in steps straight into the grid (a version 1
    // block into a buffer of its raw size), after its header showed a grid of at
    // most kMaxStoredCells and the data's length showed it can reach the raw
    // size: memory is the grid and the coder's dictionary, whatever the data
    // claims. Data that ends early is refused as soon as it ends, with "the
    // relief's data ends early"; the heights are then all no data.
    bool InitialiseFromWriteData(const WriteData& data, std::string& message);
    // Archive form. Both throw arException with the class's text.
    void WriteToArchive(arArchive& archive);
    void ReadFromArchive(arArchive& archive);
    // CheckValid, then GetWriteData: the write data every stored form is made from.
    bool WriteToArchive(WriteData& data);
    // Tagged-record form: body version 1, byte size, flag, raw size, properties,
    // bytes.
    static std::uint32_t GetRecordSize(const WriteData& data);
    static int WriteRecord(const WriteData& data, tfStreamIO* stream);
    // 0, 3 without a stream, 4 for a newer body, 2 no memory, 10 a read failure or
    // bad data (after an "ERROR: %s" box).
    int ReadRecord(tfStreamIO* stream);
    // The same three under the names the record kinds know them by.
    int ReadTaggedRecord(tfStreamIO* stream) { return ReadRecord(stream); }
    static int WriteTaggedRecord(const WriteData& data, tfStreamIO* stream) { return WriteRecord(data, stream); }
    static std::uint32_t GetTaggedRecordSize(const WriteData& data) { return GetRecordSize(data); }
    // The oldest packed form: zlib data inflating to exactly 8 + 2 * columns * rows
    // bytes into the existing grid. False otherwise.
    bool ReadPackedHeights(const std::uint8_t* buffer, std::size_t length);
    // Parses a height block (version 1 or 2) into this model; false when it does
    // not fit. A model that has a grid keeps it and needs the block's size; an
    // empty one takes the block's. A version 1 block must tile the whole grid.
    bool ParseHeightBlock(const std::uint8_t* block, std::size_t length);

protected:
    // The cells whose centres a triangle covers, each handed to write(cell, height)
    // with the triangle's height there (clamped to its corners' range).
    template <class WriteCell>
    void ForEachTriangleCell(const gePoint3& a, const gePoint3& b, const gePoint3& c, WriteCell&& write);
    // Clone's second half: cells, origin and (when asked) heights into a model of
    // the same grid, then OnHeightsChanged(false) on it.
    void CopyGridTo(cmMeshModel& copy, bool withHeights) const;
    // The stored forms' halves (cmMeshModelStore.cpp): the grid a block header
    // asks for (this model's own when it has cells, which must match), and the
    // header's sizes, origin and range.
    bool TakeBlockGrid(std::int32_t columns, std::int32_t rows);
    void TakeBlockFields(const std::uint8_t* header);
    bool DecodeHeightBlock(const WriteData& data, std::string& message);

    float sizeX_ = 0.0f;
    float sizeY_ = 0.0f;
    float cellX_ = 0.0f;
    float cellY_ = 0.0f;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    float originZ_ = 0.0f;
    std::atomic<float> rangeMin_{cmNoDataHeight};
    std::atomic<float> rangeMax_{cmNoDataHeight};
};
