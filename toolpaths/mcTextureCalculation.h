#pragma once
// The texture toolpath's geometry: stroke lines clipped to a boundary, each
// stroke turned into a 3D scoop (nothing at its ends, deepest in the middle), the
// selected vectors as strokes in pattern mode, and the ratios the four sliders
// give the random values.
//
//     ApplyTextureSliders(record);                       // ratios from the sliders
//     vrRandomStrokes rows(box, record.Length, record.Stepover, record.Overlap, record.Angle);
//     mcStrokeClipOutcome outcome;
//     auto inside = ClipStrokesToBoundary(*rows.TakeResult(), boundary, tol, progress, outcome);
//     auto scoop = MakeStroke(start, end, record, tol);
//
// Units: the job's. `tol` is the units tolerance t (0.001 mm, 0.00004 in): the
// boundary is flattened at 10 t, strokes at 100 t, pattern vectors at t.
// Random draws come from utRand (utSeedRandom makes a texture repeat).
// User-interface thread only (the clipper's heap is process-wide).
#include <functional>
#include <memory>
#include <vector>

#include "gePoint.h"

class mcTextureParameterData;
class vdContour;
class vdContourGroup;

// Length and Depth: minimum ratio integer(100 - 0.95 p) / 100, maximum 1;
// Stepover: 0 to integer(0.5 p) / 100; Overlap: integer(100 - p) / 100 to 1;
// p each value's slider (0 to 100). Angle keeps its ratios.
void ApplyTextureSliders(mcTextureParameterData& record);

// A closed boundary flattened once, its edges kept in horizontal bands, for
// clipping many short segments against it (by the even-odd rule, as the
// polygon clipper reads regions). The polygon is made on the clipper's heap in
// force (make a gpcHeap first): without one, or for a boundary with no closed
// contour, it is not valid.
class mcStrokeClipRegion {
public:
    mcStrokeClipRegion(const vdContourGroup& boundary, double tolerance);
    ~mcStrokeClipRegion();
    mcStrokeClipRegion(const mcStrokeClipRegion&) = delete;
    mcStrokeClipRegion& operator=(const mcStrokeClipRegion&) = delete;

    bool IsValid() const { return !edges_.empty(); }
    bool Contains(const gePoint2& p) const;
    // The parameter ranges (0 to 1 from start to end, in order) of the segment's
    // pieces inside the region, appended to `pieces`.
    void ClipSegment(const gePoint2& start, const gePoint2& end, std::vector<std::pair<double, double>>& pieces) const;

private:
    struct Edge {
        gePoint2 a, b;
    };
    int BandOf(double y) const;

    std::vector<Edge> edges_;
    std::vector<std::vector<int>> bands_;  // edge indices by the bands their y range meets
    double minY_ = 0.0;
    double bandHeight_ = 1.0;
};

enum class mcStrokeClipOutcome : int {
    Clipped = 0,    // the pieces came back (possibly none)
    NoRegion = 1,   // no polygon could be made from the boundary
    Cancelled = 2,  // the progress callback said stop
    Failed = 3,     // the clipper's heap or storage failed
};

// Every stroke line, start to end, clipped to the boundary's inside at 10 x tol,
// inside a private clipping heap; the pieces in stroke order as one-line
// contours. `progress` (may be empty) gets the share done after each line, 0 to
// 100, and answers false to cancel. Null unless the outcome is Clipped and some
// piece is left.
std::unique_ptr<vdContourGroup> ClipStrokesToBoundary(const vdContourGroup& strokes, const vdContourGroup& boundary,
                                                      double tol, const std::function<bool(int)>& progress,
                                                      mcStrokeClipOutcome& outcome);

// The scoop from start to end: depth D = Depth drawn at random x L / Length,
// at most the Depth value, over two Béziers flattened at 100 x tol. Null when the
// ends are closer than 10 x tol, the Length value is not above 0, or the profile
// flattens to fewer than 3 points.
std::unique_ptr<vdContour> MakeStroke(const gePoint2& start, const gePoint2& end, const mcTextureParameterData& record,
                                      double tol);
// A selected vector as a stroke at a depth D drawn at random: a point (or a
// vector shorter than 50 x tol) plunges at its start, a closed vector is cut at
// -D, an open one scoops down and up along its length (10 to 1000 steps).
std::unique_ptr<vdContour> MakePatternStroke(const vdContour& contour, const mcTextureParameterData& record,
                                             double tol);
