#pragma once
// Projection onto the 3D model: paths dropped vertically onto the composite
// relief, with the tool's real shape (a drop cutter) or onto the bare cell
// heights, resampled at the model's cell size, lifted over cells without data,
// simplified within a tolerance and returned as 3D contours. With the tool, a
// straight move between two points is split where the tool at its midpoint
// would come more than the tolerance into the model, and every move that is
// left is then checked against each cell the tool passes within reach of (the
// cells' heights stand at their points): where the tool moved straight would
// still come more than the tolerance into one, the move is split at the worst
// place, so that the tolerance holds along the moves and not only at points.
//
//     mcDropCutter sampler;
//     SetupDropCutter(sampler, tool, &relief, true, false, 0.0f, inMM, progress);
//     std::unique_ptr<vdContourGroup> onModel = sampler.ProjectContourGroup(&group, true, 0.01, liftZ, 0.0f, minZ);
//     ReleaseDropCutter(sampler);
//
// Lengths are the job's units; the relief's heights are relative to its z origin,
// which is added back. A projection answers null rather than a partial result:
// no tool when one is to be used, a cancel, a point that is not a finite number,
// or fewer than two points left. Cancel comes through the progress object.
// User-interface thread only; the grid must outlive the sampler.
#include <memory>
#include <vector>

#include "geBox.h"
#include "gePoint.h"
#include "mcToolpathOutput.h"

class cmMeshModel;
class mcContourGroupToolpath;
class mcMaterialBlock;
class mcTool;
class mcToolpath;
class utProgressBar;
class vdContour;
class vdContourGroup;

class mcDropCutter {
public:
    mcDropCutter();
    ~mcDropCutter();
    mcDropCutter(const mcDropCutter&) = delete;
    mcDropCutter& operator=(const mcDropCutter&) = delete;

    // H(p): the tool's drop height (useTool), else the bare cell height; 9999999
    // where the point has none.
    float GetHeight(const gePoint2& point, bool useTool) const;
    // The stored height of the cell under the point, no interpolation. Outside
    // the grid 9999999, or minus the z origin when KeepNoData is clear; a cell
    // without data 0 when KeepNoData is clear.
    float GetCellHeight(const gePoint2& point) const;
    // The projected Z of a sample carrying its own z: false when the sample has
    // none (outside the box without ProjectOutside, or no height there).
    bool ProjectedZ(const gePoint2& q, double z, bool useTool, double offsetZ, double minZ, double& out) const;

    // Progress over a plan length T: reported each whole percent reached; off
    // for T <= 0 or without a progress object.
    void SetProgressLength(double total);
    // Adds the plan distance; false when the progress object reports a cancel.
    bool AdvanceProgress(const gePoint2& from, const gePoint2& to);

    // The path through the points (3D: their z is carried), sampled at the
    // model's average cell size. See the file comment for null answers.
    std::unique_ptr<vdContour> ProjectPoints(const std::vector<gePoint3>& points, bool useTool, double tolerance,
                                             float liftZ, float offsetZ, float minZ);
    // The same for plan points (carried z 0); fewer than two points give null.
    std::unique_ptr<vdContour> ProjectPoints2d(const std::vector<gePoint2>& points, bool useTool, double tolerance,
                                               float liftZ, float offsetZ, float minZ);
    // Every contour, polygonised at the tolerance, projected. Null for a missing
    // or empty group, a tolerance <= 0, a cancel, or nothing projected. With
    // more than one thread (utParallelRows.h) the contours are projected on all
    // of them, the result the same as on one.
    std::unique_ptr<vdContourGroup> ProjectContourGroup(const vdContourGroup* group, bool useTool, double tolerance,
                                                        float liftZ, float offsetZ, float minZ);

    // The feed runs of the toolpath's move stream laid onto the model (plan
    // only: each run lies on the surface, or at the drop height): a plunge starts
    // a run, feeds extend it, a retract projects it. A contour-group toolpath
    // tagged with "_3dToolpathTolerance", or null (also after a cancel).
    std::unique_ptr<mcContourGroupToolpath> ProjectToolpathMoves(mcToolpath* toolpath, double tolerance, bool useTool,
                                                                 const mcMaterialBlock& block);

    // ---- fields ----------------------------------------------------------------------
    std::unique_ptr<mcTool> Tool;   // a clone bound to the grid; null when set-up failed
    cmMeshModel* Grid = nullptr;    // not owned
    bool InMM = true;
    geBox2 Box;                     // the grid's plan rectangle
    float ZOrigin = 0.0f;
    bool KeepNoData = true;
    bool ProjectOutside = false;
    utProgressBar* Progress = nullptr;  // not owned, may be null
    double ProgressTotal = 0.0, ProgressDone = 0.0, ProgressNext = 0.0;

private:
    // A point of a projected path and the z it carries.
    struct Placed {
        gePoint3 at;
        double carried = 0.0;
    };
    // Whether the tool's projected Z at q (as ProjectedZ gives it) stands above
    // atLeast, and then that Z; cheap where the model stays below atLeast.
    bool ProjectedZAbove(const gePoint2& q, double z, double offsetZ, double minZ, double atLeast,
                         double& out) const;
    // Appends the points to insert between a and b (not a and b themselves) where
    // the tool's drop height at the midpoint stands more than the tolerance above
    // the straight move, halving the move again on either side.
    void SplitMove(const Placed& a, const Placed& b, double tolerance, double offsetZ, double minZ, int depth,
                   std::vector<gePoint3>& out) const;
    // A sample of a projection: the placed point, or none (hasZ false).
    struct Sampled {
        Placed placed;
        bool hasZ = false;
    };
    // Whether the move from sample i - 1 to sample i needs its midpoint tested:
    // the drop heights bend at either end, or a cell in reach only between them
    // stands above the move.
    bool MaySplit(const std::vector<Sampled>& samples, std::size_t i, double tolerance, double offsetZ) const;
    bool SliverCellAbove(const Placed& a, const Placed& b, double tolerance, double offsetZ) const;
    // The place on the straight move a-b (plan distance s from a) where the tool
    // comes furthest into a cell, and the tip height that cell asks there; false
    // when it comes no more than the tolerance into any.
    bool DeepestCellOnMove(const gePoint3& a, const gePoint3& b, double tolerance, double offsetZ, double& s,
                           double& need) const;
    // Appends the points to insert between a and b (not a and b themselves) so that
    // no straight move between them comes more than the tolerance into a cell:
    // at the deepest place, at the drop height there, then on either side, while
    // the budget of points lasts.
    void KeepMoveOut(const gePoint3& a, const gePoint3& b, double tolerance, double offsetZ, double minZ, int depth,
                     int& budget, std::vector<gePoint3>& out) const;
    std::unique_ptr<vdContourGroup> ProjectContoursAtOnce(const vdContourGroup& group, bool useTool, double tolerance,
                                                          float liftZ, float offsetZ, float minZ);
    std::unique_ptr<vdContour> ProjectSamples(const std::vector<gePoint3>& points, bool useTool, double tolerance,
                                              float liftZ, float offsetZ, float minZ);
};

// Binds a clone of the tool to the grid (see mcDropCutter); Tool stays null for
// a missing tool or profile, a missing or empty grid, or a failed binding.
void SetupDropCutter(mcDropCutter& sampler, const mcTool* tool, cmMeshModel* grid, bool keepNoData,
                     bool projectOutside, float baseHeight, bool inMM, utProgressBar* progress);
// Unbinds and deletes the tool.
void ReleaseDropCutter(mcDropCutter& sampler);

// Whether points[first .. last] may become one chord: the turn from the chord
// to the last segment at most about 42 degrees, every inner point within
// sqrt(tolerance2) of the chord. Runs of two points or fewer always may.
bool CanMergeRun(const std::vector<gePoint3>& points, int first, int last, double tolerance2);
// The points with every mergeable run replaced by its chord; the count written.
// With fewer than 2 points or a tolerance <= 0 the points are copied and 0 is
// answered.
int SimplifyPolyline(const std::vector<gePoint3>& points, double tolerance, std::vector<gePoint3>& out,
                     utProgressBar* progress);

// The toolpath's moves projected with each move's depth below the material
// surface kept below the model's surface; a contour-group toolpath tagged with
// "_3dToolpathTolerance", or null.
std::unique_ptr<mcContourGroupToolpath> ProjectToolpathToModel(mcDropCutter& sampler, mcToolpath* toolpath,
                                                               double tolerance, bool useTool,
                                                               const mcMaterialBlock& block);

// The move consumer behind ProjectToolpathToModel: collects feed and plunge
// points into runs and projects each run at its retract, and a run still open
// at End (the toolpath's last cut) there.
class mcToolpathProjectorPostProcessor : public mcToolpathOutput {
public:
    mcToolpathProjectorPostProcessor(mcToolpath* toolpath, mcDropCutter* sampler, bool useTool, double tolerance,
                                     const mcMaterialBlock& block);
    ~mcToolpathProjectorPostProcessor() override;

    // False for every code: arcs arrive as chords.
    bool QueryCapability(int code) override;
    bool Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) override;
    void NextToolpath(ToolpathOutputInfo* info) override { Info = info; }
    bool OutputMove(const mcToolpathMove& move, bool firstRapid) override;
    // Projects a pending run, drops an empty result; true when no group is left.
    bool End() override;

    std::unique_ptr<vdContourGroup> TakeResult();

    mcDropCutter* Sampler;
    bool UseTool;
    std::unique_ptr<vdContourGroup> Result;
    const mcMaterialBlock& MaterialBlock;
    double Tolerance;
    float LiftZ = 0.0f;
    float MinZ = 0.0f;
    std::vector<gePoint3> Points;

private:
    void ProjectRun();
};
