#pragma once
// The interface through which the Voronoi glue emits a path: lines and arcs
// joined end to end. A contour implements it; so can any other sink.
class gePoint3;

class vdVoronoiPathBuilder {
public:
    virtual ~vdVoronoiPathBuilder() = default;
    virtual bool AddLine(const gePoint3& start, const gePoint3& end) = 0;
    // The fourth argument is free for builders that want the arc's radius.
    virtual bool AddArc(const gePoint3& start, const gePoint3& end, double bulge, double radius) = 0;
    // Whether the path can go on from p.
    virtual bool CanContinueAt(const gePoint3& p) const = 0;
    // Starts the path at p (or checks that it already ends there).
    virtual bool StartAt(const gePoint3& p) = 0;
};
