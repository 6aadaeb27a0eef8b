#pragma once
// The Bézier fitter that geometry's bulge polylines call (SetBezierFitter in
// geometry/vdBulgePolyline.h): it lives here because fitting is the curve
// approximation's work, and geometry sits below this library.
//
//     InstallBezierFitter();                             // done as the library loads
//     auto profile = form->ApproximateBeziers(vdBulgePolyline::kApproximateLinesAndArcs, 0.001);
//
// The library installs the fitter itself when it loads. A library that relies on
// it calls InstallBezierFitter once as well (tools does, for form-tool profiles):
// the toolchain links with --as-needed and drops a library that nothing refers
// to, and then nothing would load this one.
//
// Units are the curves' own. User-interface thread only (the fit runs engines of
// its own).
#include <memory>

class vdContour;

// Lines and circular arcs within `tolerance` of the open contour of Bézier spans
// `curves`, from its start to its end exactly; null for a tolerance that is not a
// positive number, an empty contour, or a fit that fails.
std::unique_ptr<vdContour> FitBeziersWithLinesAndArcs(const vdContour& curves, double tolerance);

// Installs FitBeziersWithLinesAndArcs into geometry's hook; true.
bool InstallBezierFitter();
