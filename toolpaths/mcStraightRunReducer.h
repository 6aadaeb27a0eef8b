#pragma once
// Thins a stream of 3D points into straight runs: points are fed one at a time,
// and while each new point stays inside a narrowing cone around the line from
// the run's first point the run is extended to it. When a point falls outside,
// the caller takes the finished run (its first and last point) and the next run
// starts at that last point, so consecutive runs share their joint.
//
//     StraightRunReducer r(0.05);
//     for (const gePoint3& p : points)
//         if (!r.AddPoint(p) && r.TakeRun(s, e)) { path.LineTo(e); r.AddPoint(p); }
//
// The fluting toolpath uses it (tolerance 50 x the units tolerance) to turn densely
// sampled flutes into lines. The tolerance is in model units; a plain value.
#include "gePoint.h"

class StraightRunReducer {
public:
    // Start and end invalid, no points, the band the whole tolerance.
    explicit StraightRunReducer(double tolerance);

    // True when the point belongs to the current run, also when it is swallowed
    // as a duplicate (the second point within the tolerance of the first, or a
    // point within 1e-8 of the end, which then takes its place). False for an
    // invalid point, a point that turns back between start and end, or one
    // outside the band's cone; the run is then unchanged.
    bool AddPoint(const gePoint3& point);
    // False, both outputs invalid, while the run has fewer than 2 points.
    // Otherwise hands over the run's start and end and starts the next run at
    // that end.
    bool TakeRun(gePoint3& start, gePoint3& end);

    int Count() const { return count_; }

private:
    void Reset();

    double tolerance_;
    gePoint3 start_;
    gePoint3 end_;
    int count_ = 0;
    double band_;
};
