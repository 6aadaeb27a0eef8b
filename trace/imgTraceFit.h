#pragma once
// Fitting a traced outline (imgBoundary) with line and cubic Bézier spans.
//
// The bitmap trace form, the model outline and the vector-boundary command fit every
// outline they keep, normally through TraceMaskToContours (imgTraceMask.h):
//
//     SetTraceCornerLimit(1.0);                       // or LoadTraceBitmapSettings()
//     std::unique_ptr<vdContour> c = TraceBoundaryToContour(boundary);
//
// The fit follows the published Potrace method: straight runs of the corner chain,
// the optimal polygon over them, vertex adjustment inside each vertex's unit
// square, corner detection and smoothing (the corner limit, Potrace's alphamax),
// joining of curve runs within the pixel tolerance (opttolerance), then straight
// neighbouring lines merged. Differences from the published method: alpha equal
// to the corner limit is smoothed; a smoothed vertex whose Bézier from the previous
// vertex passes more than 3 units from it at t = 0.5 becomes a corner; the 2 x 2
// systems are solved with partial pivoting; prefix sums are exact 64-bit integers.
//
// Units: pixel corners, as in the outline; the caller scales and places the result.
// The contour has id -1, the job's contour tolerance, and is closed.
//
// Settings: the corner limit (default 1.0, kept within [0.1, 5]) and the pixel
// tolerance (default 0.2, kept within [0.01, 3]) are process-wide, stored in the
// profile section "TraceBitmap" as "CornerLimit" and "PixelTolerance". Set and read
// them from the user-interface thread; the fit itself reads them once per call and
// is otherwise free of shared state.
//
// Failure: null below 3 points, or when memory runs out. An outline that is not a
// closed chain of unit steps (never one the tracer makes) is kept as its polygon.
#include <memory>

class imgBoundary;
class vdContour;

struct imgTraceOptions {
    double cornerLimit = 1.0;      // alpha above it makes a corner; [0.1, 5]
    double pixelTolerance = 0.2;   // how far joined curves may stray, pixels; [0.01, 3]
    bool adjustVertices = true;    // move polygon vertices to the best-fit lines' meeting point
    bool smooth = true;            // corners and curves; off: every vertex a corner
    bool optimiseCurves = true;    // join runs of curves into fewer Béziers
    bool mergeStraightSpans = true;  // merge neighbouring lines that run nearly straight on

    // All stages on, the limits from the process-wide settings.
    static imgTraceOptions FromSettings();
};

// The fit with the process-wide settings and every stage (what every caller wants).
std::unique_ptr<vdContour> TraceBoundaryToContour(const imgBoundary& boundary);
std::unique_ptr<vdContour> TraceBoundaryToContour(const imgBoundary& boundary, const imgTraceOptions& options);

// The settings-and-switches form the document uses.
struct imgTraceSettings {
    double cornerLimit = 1.0;
    double pixelTolerance = 0.2;
};
std::unique_ptr<vdContour> TraceBoundaryToContour(const imgTraceSettings& settings, const imgBoundary& boundary,
                                                  bool adjustVertices, bool smooth, bool optimiseCurves,
                                                  bool mergeStraightSpans);

// Process-wide settings; a value that is not a number leaves the setting as it is.
void SetTraceCornerLimit(double limit);
void SetTracePixelTolerance(double tolerance);
double GetTraceCornerLimit();
double GetTracePixelTolerance();
// Reads both from "TraceBitmap" with the current values as defaults / writes both.
void LoadTraceBitmapSettings();
void SaveTraceBitmapSettings();
// Tests: back to the defaults.
void ResetTraceBitmapSettings();

// Merges pairs of neighbouring lines that turn by less than about 18 degrees and
// whose shared point lies within 0.4 of the line joining their outer ends; a merged
// span is not merged again. Returns how many pairs were merged.
int MergeNearlyStraightSpans(vdContour& contour);
