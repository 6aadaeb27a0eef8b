#pragma once
// Evenly spaced points along a run of a contour's spans.
//
// The envelope distortion turns each side of its envelope into one of these and
// then asks for points by a parameter in [0, 1] (PointAtParameter), which must
// be cheap and must move along the side in proportion to its length. The run is
// flattened to lines first, so arcs and Béziers are followed at the contour's
// tolerance, and cut into `count` intervals of equal length `step`.
//
// The points: `count` + 1 samples from the run's start to its exact end, and the
// end once more, so that the interpolation at t = 1 needs no special case. A run
// that flattens to a single straight span keeps only its two ends (count 1).
// A sampler whose Build failed holds no points.
#include <cstdint>
#include <vector>

#include "gePoint.h"

class vdContour;

class vdEdgeSampler {
public:
    // Builds at once (see Build); check HasPoints() for the outcome.
    vdEdgeSampler(const vdContour* contour, int firstSpan, int lastSpan, bool reverse, int resolution);

    // Samples spans firstSpan to lastSpan (indices, both included) of the contour,
    // the other way round when reverse, into `resolution` intervals. False, with
    // no points left, for a null, empty or single-point contour, a span range
    // outside the contour or running backwards, a resolution below 1, a run that
    // cannot be copied or flattened, or a run of several spans shorter than 1e-8.
    bool Build(const vdContour* contour, int firstSpan, int lastSpan, bool reverse, int resolution);

    bool HasPoints() const { return !points_.empty(); }
    std::int32_t Count() const { return count_; }
    double Step() const { return step_; }
    // count + 2 points, or none.
    const std::vector<gePoint2>& Points() const { return points_; }

    // The point at t along the run by linear interpolation between neighbouring
    // samples; t is clamped to [0, 1] (a t that is not a number counts as 0). The
    // invalid point when the sampler has no points.
    gePoint2 PointAtParameter(double t) const;

    // Same interval count, exactly the same step, and every sample (the end
    // included) coincident within tol. False when either has no points.
    bool IsEqual(const vdEdgeSampler& other, double tol) const;

private:
    void Clear();

    std::int32_t count_ = 0;
    double step_ = 0.0;
    std::vector<gePoint2> points_;
};
