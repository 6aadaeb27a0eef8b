#pragma once
// The cutting tool: a kind code, the cutter's profile (radius against height above
// the tip), the cutting data (mcToolData.h) and a cache that binds the tool to a
// height grid while a simulation or a drop-cutter sampler uses it.
//
// Every tool kind (mcToolKinds.h) derives from mcTool, builds its profile and
// answers in closed form where it can. The base does everything that follows from
// the profile alone: the two tabulated profile curves and their unit conversions,
// cutting the tool into a height grid, the height at which it touches a grid, the
// wireframes drawn during a simulation, copying, comparison and the stored form.
//
//   mcBallNoseTool ball(data);                       // data.InMM, data.ToolDia ...
//   std::unique_ptr<mcTool> inches = ball.Clone(false);   // same Id, in inches
//   ball.PrepareCutting(&grid, nullptr, true, 0.0f);      // bind, then
//   ball.CutAlongSegment(from, to, true, top, true, grid); // cut, and at the end
//   ball.FreeCachedGeometry();
//
// Units: every length of the tool is in its data's units (`Data.InMM`). Getters
// that take a units flag convert only when the flag differs, by 25.4 rounded to
// single precision, and round the answer to single precision (the cutting loops
// work in floats). Copies convert doubles by 25.4 and 0.03937007874.
//
// The no-data height 9999999 is shared with the height grid: a cell holding it is
// never cut or touched, and the profile lookups answer it for a radius or height
// beyond the profile.
//
// Failure: SetProfile, CopyFrom and BuildWireframes answer false and leave the
// tool without curves (or wireframes); Clone then answers null. A tool without
// curves answers its profile queries harmlessly (9999999 from the tables) and is
// not used for cutting. Serialize throws arException with the class's text.
//
// User-interface thread only; a bound tool borrows its grid and listener, which
// must outlive the binding.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "gePoint.h"
#include "mcToolData.h"
#include "utUuid.h"
#include "vdToolProfile.h"

class cmMeshModel;
class mcToolCutListener;
class mcToolProbeRings;
class utCurveInterpolator;
class vdBulgePolyline;

// Tool kinds, as stored in files and exchanged with forms and scripts.
enum class mcToolType : std::int32_t {
    BALL_NOSE = 0,
    END_MILL = 1,
    RADIUSED_END_MILL = 2,
    VBIT = 3,
    ENGRAVING = 4,
    RADIUSED_ENGRAVING = 5,
    THROUGH_DRILL = 6,
    BRAD_POINT_DRILL = 7,
    FORM_TOOL = 8,
    DIAMOND_DRAG = 9,
    RADIUSED_FLAT_ENGRAVING = 10,
    GROUP_START = 11,
    GROUP_END = 12,
};

// The no-data height of grids and profile lookups.
inline constexpr float kMcNoData = 9999999.0f;
// 25.4 as the single-precision conversions of tool lengths use it.
inline constexpr float kMcMMPerInchF = 25.4f;

// A tool tip position as the cutting loops take it.
struct mcFloatPoint3 {
    float x = 0, y = 0, z = 0;
};

// An inclusive window of grid cells, already clipped to the grid.
struct mcCellWindow {
    std::int32_t firstColumn = 0, lastColumn = -1;
    std::int32_t firstRow = 0, lastRow = -1;
};

// The cache that binds a tool to a height grid, and the wireframes drawn while it cuts.
class mcToolCutCache {
public:
    mcToolCutCache();
    ~mcToolCutCache();
    mcToolCutCache(const mcToolCutCache&) = delete;
    mcToolCutCache& operator=(const mcToolCutCache&) = delete;

    // The outline to draw: the use counter's value picks it (modulo 3) with
    // `cycle`, else outline 0; the counter then advances. An outline in other
    // units than asked is scaled in place and keeps the new units.
    const std::vector<gePoint3>& GetWireframe(bool inMM, bool cycle);

    cmMeshModel* grid = nullptr;                  // borrowed; null when unbound
    float cellSizeX = 0, cellSizeY = 0;           // both the grid's average cell size
    float sweptThreshold = 0;                     // squared length above which level moves are swept
    float gridLowest = 0;                         // the grid's lowest height
    std::int32_t wireframeUses = 0;
    std::array<std::vector<gePoint3>, 3> wireframes;
    std::array<bool, 3> wireframeInMM = {true, true, true};
    float lowestSurface = 0;
    float reachSquared = 0;                       // how far from the axis a cell can touch the tool
    std::int32_t reachCells = 0;                  // drop heights: the window's half width, every cell in reach
    std::unique_ptr<mcToolProbeRings> probeRings; // not made by a binding: drop heights read every cell
    float baseHeight = 0;                         // answered for points outside the grid
    mcToolCutListener* listener = nullptr;        // borrowed; null when nobody listens
    // Cuts lower only the rows bandFirstRow .. bandLastRow (a band of a grid that
    // several threads cut at once, ShareBinding); the whole grid otherwise.
    std::int32_t bandFirstRow = 0;
    std::int32_t bandLastRow = INT32_MAX;
    // Drop heights only: the highest height of each run of kContactBlock columns of
    // each row of `blockGrid`, made on the first drop height asked of a grid and
    // dropped with the binding. The drop cutter never writes its grid, and cutting
    // only lowers cells, so a maximum never falls below what its cells hold.
    static constexpr std::int32_t kContactBlock = 8;
    const cmMeshModel* blockGrid = nullptr;
    std::int32_t blocksPerRow = 0;
    std::vector<float> blockMaxima;
};

class mcTool : public arObject, public vdToolProfile {
    AR_DECLARE_SERIAL(mcTool)
public:
    // A fresh Id, kind 0, no size, empty data, no curves or profile.
    mcTool();
    // A fresh Id, the data copied (in its own units), `Radius` half the diameter,
    // no curves or profile. Kinds build their profile afterwards.
    mcTool(mcToolType type, const mcToolData& data);
    mcTool(const mcTool&) = delete;
    mcTool& operator=(const mcTool&) = delete;
    ~mcTool() override;

    // ---- virtual operations --------------------------------------------------------
    // Version 2: int32 2, int32 Type, float Radius, float ProfileHeight, the data in
    // place, two curve objects (written as nulls; read as "utCurveInterpolator" or
    // null), int32 length and the raw profile block, the 16 bytes of Id, one object
    // (written null; a "utParameterList" read and dropped). Version 1 lacks the last
    // two. Throws "mcTool::Serialize - wrong version" above 2 and
    // "mcTool::Serialize - out of memory" / "- bad profile" for a profile block
    // that is longer than the record or not a valid polyline.
    void Serialize(arArchive& ar) override;
    virtual std::string GetDefaultName() const { return std::string(); }
    virtual void CreateNewId();
    // A copy in the units asked keeping the Id; null when it cannot be made (the
    // base has no copy of its own).
    virtual std::unique_ptr<mcTool> Clone(bool inMM) const;
    // A copy grown by `offset` on every side; null for a negative offset, for
    // kinds without one, or on failure.
    virtual std::unique_ptr<mcTool> CreateOffsetTool(double offset, bool inMM) const;
    // The profile height at a radius; beyond the profile, `ProfileHeight`.
    double GetProfileHeight(float radius, bool inMM) const override;
    // The profile radius at a height; above the profile, `Radius`.
    virtual double GetProfileRadius(float height, bool inMM) const;
    double GetFlatRadius(bool inMM) const override;
    virtual void SetDefaultName() {}
    // A null or empty name changes nothing.
    virtual void SetName(const char* name);
    virtual void SetNotes(const std::string& notes) { Data.Notes = notes; }
    virtual void SetGroupPath(const std::string& path) { Data.GroupPath = path; }
    virtual bool IsFlatBottomed() const { return false; }
    virtual double GetFullWidthDepth(bool inMM) const;
    virtual double GetToolAngle() const { return 0; }
    virtual std::string GetName() const;
    // The clearance stepover, or the stepover when that is 0 or less.
    virtual double GetClearStepover(bool inMM) const;
    // The base answers false; each kind compares itself (as kind-of).
    virtual bool IsEqual(const mcTool* other) const;
    // Same units, stepover and stepdown within 0.001; false without profiles.
    virtual bool HasSameStepover(const mcTool* other) const;
    // Same rate units, rates within 0.001 and spindle speed; false without profiles.
    virtual bool HasSameFeedRate(const mcTool* other) const;
    // 1 for a pass depth of 0 or less, else depth / passDepth truncated.
    virtual std::int32_t GetNumberOfPasses(double passDepth, double depth) const;
    // (index + 1) x passDepth.
    virtual double GetPassDepth(std::int32_t index, double passDepth) const;
    // Lowers every cell of the window within the reach to the tool's bottom placed
    // with its tip at `point`; true when a cell was lowered.
    virtual bool CutHeightGrid(const mcFloatPoint3& point, const mcCellWindow& window, float reachSquared,
                               cmMeshModel& grid) const;
    // The highest tip height at which the tool over (x, y) touches a cell of the
    // window, at least `start` (ignored when it is 9999999); 9999999 when no cell
    // has data and no start was given.
    virtual float GetContactHeight(double x, double y, float start, const mcCellWindow& window,
                                   float reachSquared, const cmMeshModel& grid) const;

    // ---- sizes in the units asked --------------------------------------------------
    float GetRadius(bool inMM) const { return ToUnits(Radius, inMM); }
    float GetStepdown(bool inMM) const { return ToUnits(static_cast<float>(Data.Stepdown), inMM); }
    float GetStepover(bool inMM) const { return ToUnits(static_cast<float>(Data.Stepover), inMM); }
    // The tabulated profile: 9999999 beyond `Radius` (or `ProfileHeight`), and for
    // a tool without curves.
    float GetHeightAtRadius(float radius, bool inMM) const;
    float GetRadiusAtHeight(float height, bool inMM) const;
    // A length of this tool in the units asked (single precision).
    float ToUnits(float value, bool inMM) const;
    float FromUnits(float value, bool inMM) const;

    // Equal diameters (exactly), units and tool numbers.
    bool IsSameTool(const mcTool* other) const;
    bool IsLocked() const { return Data.IsLocked(); }
    void SetLocked(bool locked) { Data.SetLocked(locked); }
    bool HasProfile() const { return Profile != nullptr; }
    bool HasCurves() const;
    const vdBulgePolyline* GetProfile() const { return Profile.get(); }
    const utCurveInterpolator* GetHeightCurve() const { return HeightAtRadius.get(); }
    const utCurveInterpolator* GetRadiusCurve() const { return RadiusAtHeight.get(); }
    mcToolCutCache& GetCache() { return *Cache; }
    mcToolType GetType() const { return static_cast<mcToolType>(Type); }

    // Takes this tool's identity, kind, sizes, data, curves and profile from
    // `source` in the units asked; a fresh cache. False when the source lacks
    // curves or a profile (group entries need neither).
    bool CopyFrom(const mcTool& source, bool inMM);
    // Tabulates both curves from the profile and keeps it (a copy of it for the
    // first form); Béziers are first replaced by lines and arcs within the
    // flattening tolerance (false when they cannot be). Sets Radius and ProfileHeight.
    // A profile of lines and arcs that a live tool of the same units was
    // tabulated from (the same bytes but for the profile's UUID, as every toolpath
    // of a job that uses one tool carries it) takes that tool's tables, sizes and
    // wireframes instead: they are what tabulating again would give.
    bool SetProfile(const vdBulgePolyline* profile);
    bool SetProfile(std::unique_ptr<vdBulgePolyline> profile);
    // The three outlines at start angles 0, 30 and 60 degrees, in the tool's units.
    bool BuildWireframes();

    // ---- cutting a height grid ---------------------------------------------------------
    // Binds the tool to the grid in the units asked; false for a grid without any height.
    bool PrepareCutting(cmMeshModel* grid, mcToolCutListener* listener, bool inMM, float baseHeight);
    // Binds this tool, a clone of `bound`, exactly as `bound` is bound (same reach
    // and thresholds, no listener) to cut only grid rows firstRow .. lastRow. Tools
    // cutting disjoint bands of one grid on several threads lower every cell to what
    // one tool making the same cuts would. False when `bound` is unbound.
    bool ShareBinding(const mcTool& bound, std::int32_t firstRow, std::int32_t lastRow);
    // Unbinds, frees the probe rings and flushes the listener. True.
    bool FreeCachedGeometry();
    // Places the tool with its tip at `point`; the radius cut (0 above the material).
    float CutAt(const gePoint3& point, float materialTop, bool inMM, cmMeshModel& grid);
    // Cuts along a move, swept (level moves longer than five cells, any kind but
    // the end mill) or stepped cell by cell; the radius of the last cut.
    float CutAlongSegment(const gePoint3& from, const gePoint3& to, bool cutStart, float materialTop, bool inMM,
                          cmMeshModel& grid);
    // The height at which the tool lowered over (x, y) first touches the bound grid:
    // every cell within the tool's reach, whatever the tool's width in cells.
    float GetDropHeight(const gePoint2& point, bool allowOutside, const cmMeshModel& grid) const;
    // The same, but never below `floor` (grid heights): max(floor, the drop height),
    // cheap where no cell reaches above the floor. A test of whether the tool placed
    // at the floor would touch: an answer above it is the exact drop height.
    float GetDropHeightAbove(const gePoint2& point, bool allowOutside, float floor, const cmMeshModel& grid) const;
    // The contact height from the centre and four points at the tool's radius.
    float ProbeContactHeight(const gePoint2& point, bool allowOutside, const cmMeshModel& grid) const;
    // The cells within n of (column, row), clipped to the grid; false when none.
    static bool ClipCellWindow(const cmMeshModel& grid, std::int32_t column, std::int32_t row, std::int32_t n,
                               mcCellWindow& window);
    // The cell under a plan point as the drop height finds it: the offset from the
    // grid's origin over the cell size in 16.16 fixed point, floored, worked in 64
    // bits; points far outside (or not numbers) land far outside any grid.
    static void PointCell(const cmMeshModel& grid, double x, double y, std::int32_t& column, std::int32_t& row);

    // ---- fields (the stored form's order) ----------------------------------------------
    utUuid Id;
    std::int32_t Type = 0;
    float Radius = 0;          // the profile's largest radius, in the data's units
    float ProfileHeight = 0;   // the profile's height, in the data's units
    mcToolData Data;

protected:
    // The middle of a swept level move: lowers the cells of `window` whose foot on
    // the segment from -> to falls strictly between its ends and that lie within
    // `radius` of it, to from.z plus the profile there. True when a cell was lowered.
    virtual bool CutSweptCells(const mcFloatPoint3& from, const mcFloatPoint3& to, float radius,
                               const mcCellWindow& window, cmMeshModel& grid) const;
    // Builds the kind's profile from its data and fields; false when it cannot.
    virtual bool BuildProfile() { return false; }
    // Scales the curves and the profile by `factor` (unit changes).
    void ScaleProfile(double factor);
    // After a kind read its own record: rebuild the profile when a curve is missing.
    void RebuildProfileIfNeeded();

    std::unique_ptr<mcToolCutCache> Cache;
    // Never changed in place: tools tabulated from the same profile in the same
    // units share them (SetProfile), and a unit change scales copies.
    std::shared_ptr<const utCurveInterpolator> HeightAtRadius;
    std::shared_ptr<const utCurveInterpolator> RadiusAtHeight;
    std::unique_ptr<vdBulgePolyline> Profile;

    static constexpr std::int32_t kVersion = 2;
};

// The tool's flattening tolerance and sampling step in its units.
inline double McFlatteningTolerance(bool inMM) { return inMM ? 0.001 : 0.0000393700787; }
inline double McSamplingStep(bool inMM) { return inMM ? 0.01 : 0.0004; }
