#include "vdBezierFitter.h"

#include <cmath>

#include "vdArcFittedCopy.h"
#include "vdBulgePolyline.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

// The fit works on a polygon of the curves taken at half its band and stays
// within the band of that polygon, so its answer can stray from the curves by the
// band plus half the band. A band of two thirds of the tolerance keeps the sum
// within the tolerance.
constexpr double kBandShare = 2.0 / 3.0;

// Lines and arcs (any other kind asks for Béziers or lines only).
constexpr int kLinesAndArcs = 0;

bool IsLinesAndArcs(const vdContour& contour) {
    for (vdContour::Position pos = contour.GetHeadPosition(); pos;) {
        const vdSpan* span = contour.GetNext(pos);
        if (!span->IsLineType() && !span->IsArcType()) return false;
    }
    return true;
}

[[maybe_unused]] const bool g_installed = InstallBezierFitter();

}  // namespace

std::unique_ptr<vdContour> FitBeziersWithLinesAndArcs(const vdContour& curves, double tolerance) {
    if (!(tolerance > 0.0) || !std::isfinite(tolerance) || curves.IsEmpty()) return nullptr;
    std::unique_ptr<vdContour> source = curves.Clone();
    if (!source) return nullptr;
    // A run of curves that ends where it starts is still a piece of a longer
    // outline: fitted as open, its ends stay where its neighbours meet it.
    source->SetForceOpen(true);
    vdContourGroup group(true);
    group.AddTail(std::move(source));
    const double band = kBandShare * tolerance;
    std::unique_ptr<vdContourGroup> fitted =
        CreateArcFittedCopy(group, kLinesAndArcs, band, band, false, false, true, true, 0.0, 0.0);
    // A contour the fit cannot handle comes back as a clone of itself, Béziers
    // and all: that is no answer here.
    if (!fitted || fitted->Count() != 1) return nullptr;
    std::unique_ptr<vdContour> answer(fitted->RemoveHead());
    if (!answer || answer->IsEmpty() || !IsLinesAndArcs(*answer)) return nullptr;
    return answer;
}

bool InstallBezierFitter() {
    SetBezierFitter(&FitBeziersWithLinesAndArcs);
    return true;
}
