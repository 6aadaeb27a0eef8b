#pragma once
// The 3D roughing and finishing builders behind
// triReliefMachiningManager::GenerateToolpaths.
//
//     triMachiningJob job = ...;                      // tool, allowance, heights, names
//     std::unique_ptr<mcToolpath> tp = MachineData(data, tool, A, angle, C, T, true, 0, 0, home, progress);
//
// Roughing (ZLevelRoughing) clears the material level by level from the top less
// one stepdown down to just above the material's bottom: each level is the
// boundary less the relief's islands at that level (the relief grown by the
// allowance), cut as raster passes or a pocket; it stops at the first level the
// relief covers. Finishing (RasterFinish) lays parallel passes over the relief
// with the tool grown by the allowance, so that the real tool stays the allowance
// above the surface, split into several depths when the relief is deep.
//
// Lengths are the job's units (the material block's); heights absolute Z. Every
// builder answers null rather than a partial toolpath: bad settings, a cancel
// through the progress, a failed offset or clip (the clipper's failure is shown
// as "Internal Error occurred while creating raster paths"). User-interface thread:
// MachineData swaps the job's material block for the data's for its duration.
#include <cstdint>
#include <memory>
#include <string>

#include "geBox.h"
#include "gePoint.h"
#include "mcToolpathPosData.h"

class cmMeshModel;
class mcCompositeToolpath;
class mcContourGroupToolpath;
class mcMaterialBlock;
class mcTool;
class mcToolpath;
class triReliefMachiningData;
class utProgressBar;
class vdContourGroup;

// Roughing level strategies and the order option.
enum class triRoughingStrategy : int { RasterX = 0, RasterY = 1, Pocket = 2 };
enum class triRoughingOrder : int { BoundaryFirst = 0, PassesFirst = 1, PassesOnly = 2 };

// The most Z levels a roughing toolpath may have: a stepdown that asks for more
// is a stray value, not a job (ten thousand levels of a 0.01 mm stepdown already
// rough a 100 mm block).
inline constexpr int kMaxRoughingLevels = 10000;

// What one builder run needs besides the relief and its boundary.
struct triMachiningJob {
    const mcTool* tool = nullptr;
    bool inMM = true;
    double stepover = 0.0;          // S: the tool's
    double stepdown = 0.0;          // D: the tool's
    double radius = 0.0;            // R: the tool's
    double allowance = 0.0;         // A >= 0
    double angle = 0.0;             // finishing raster angle, degrees
    double clearanceHeight = 0.0;   // H: absolute Z of the safe height
    double tolerance = 0.0;         // T > 0
    int strategy = 0;               // triRoughingStrategy
    int order = 0;                  // triRoughingOrder
    std::int32_t zOrigin = 0;       // the material's Z origin kind
    geBox3 box;                     // the material box
    std::string name;               // the toolpath's name
    mcToolpathPosData posData;      // gaps |H - top| and the home at H at least
    utProgressBar* progress = nullptr;
};

// The side's text ids: progress text and toolpath name (0 for a side outside 0..4).
unsigned triSideProgressTextId(std::int32_t side);
unsigned triSideNameTextId(std::int32_t side);

// The outward offset of the boundary vectors before machining for the boundary
// kind (0: none): 1, 3, 5 give A + S + 2.02 R; 4 and 6 give R when roughing.
double triBoundaryOffset(std::int32_t kind, bool roughing, double radius, double stepover, double allowance);

// One data's toolpath; null when nothing results.
std::unique_ptr<mcToolpath> MachineData(triReliefMachiningData& data, const mcTool* tool, double allowance,
                                        double angle, double clearance, double tolerance, bool roughing,
                                        int strategy, int order, const gePoint3& home, utProgressBar* progress);

// Z-level roughing of the model inside the boundary: one composite child per level.
std::unique_ptr<mcCompositeToolpath> ZLevelRoughing(const cmMeshModel& relief, const vdContourGroup* boundary,
                                                    const triMachiningJob& job);
// The levels of a roughing: top - D always, then top - 2D, ... while at or above
// bottom. Their count, or -1 for a stepdown that is not a positive number or gives
// more than kMaxRoughingLevels.
int CountRoughingLevels(double top, double bottom, double stepdown);

// The area of one level: the boundary less the model's islands at the level
// (BoundaryAtLevel), grown by islandGrowth first when it is positive, or a copy of
// the boundary without islands; null when nothing is left. Throws
// std::runtime_error when the clipper or the growth fails.
std::unique_ptr<vdContourGroup> RoughingLevelArea(const vdContourGroup& boundary, const cmMeshModel& model,
                                                  double level, bool inMM, double islandGrowth = 0.0);
// How far pocket levels grow their islands: the pocket keeps only the tool's
// radius at its cut depth (D/2) from the area's edge, but an island stands above
// the level by far more than D/2, where a ball's sphere and shank reach the full
// radius R: the difference keeps R from every island, as the raster levels do (0
// for tools as wide at D/2 as at the top).
double PocketIslandGrowth(const triMachiningJob& job);
// How much further every level keeps the tool from its islands for the grid's
// sampling: the ball offset holds its heights at the cells' points only, and
// between them the allowance's sphere round a height reaches past the squares of
// the cells it raised by up to half a cell's diagonal.
double IslandSamplingMargin(const cmMeshModel& model);

// Raster finishing of the model (inside the boundary when one is given).
std::unique_ptr<mcContourGroupToolpath> RasterFinish(cmMeshModel& relief, const vdContourGroup* boundary,
                                                     const triMachiningJob& job);

// One roughing level as raster passes at the angle over the area the tool's
// centre may cover (the region the pocket strategy cuts: the level's boundary
// brought in, less its islands grown), with that area's outline as the order
// option says. Insetting the level's area by the tool radius instead left
// regions inside crowded islands.
std::unique_ptr<mcContourGroupToolpath> RasterLevel(const vdContourGroup& centreArea, double level, double angle,
                                                     const triMachiningJob& job);
// One roughing level as a pocket of the area cut at the level (ZLevelRoughing
// grows the area's islands by PocketIslandGrowth and the sampling margin).
std::unique_ptr<mcContourGroupToolpath> PocketLevel(const vdContourGroup& area, double level,
                                                    const triMachiningJob& job);

// The outlines of the model's cells that stand above the level (cells without
// data count as above), in world units, each cell a square centred on the point
// its height stands at, holes included (to be read even-odd); null when no cell
// stands above it.
std::unique_ptr<vdContourGroup> BoundaryAtLevel(const cmMeshModel& model, double level);

// Parallel lines over the box at stepover s and angle a (degrees), about the box
// centre, each 2 rho long with rho 1.01 x the distance from the centre to the
// box's corner: floor(2 rho / s) + 1 lines, every second reversed with zigzag.
// Null for an invalid box, a stepover that is not a positive number, an angle that
// is not finite, a box whose larger side is shorter than s, or more than a million
// lines.
std::unique_ptr<vdContourGroup> RasterLines(const geBox2& box, double stepover, double angle, bool zigzag,
                                            bool inMM);

// The passes again at each depth e = D, 2D, ... below the box's top while e <
// depth, each clipped to stay at or above (top - e), then the passes themselves.
// A copy of the passes for D <= 0, D >= depth or a value that is not finite.
std::unique_ptr<vdContourGroup> DepthPasses(const vdContourGroup& passes, double stepdown, double depth,
                                            double tolerance, const geBox3& box);

// Replaces the job's material block by a copy sized to the box for its lifetime,
// and puts the job's own back however the scope is left.
class triScopedMaterialBlock {
public:
    explicit triScopedMaterialBlock(const geBox3& box);
    ~triScopedMaterialBlock();
    triScopedMaterialBlock(const triScopedMaterialBlock&) = delete;
    triScopedMaterialBlock& operator=(const triScopedMaterialBlock&) = delete;

private:
    std::unique_ptr<mcMaterialBlock> saved_;
};
