#pragma once
// The protocol of a walk over the Voronoi diagram of a contour group
// (vdVoronoiDiagram::WalkVoronoiPaths): Begin, then for every path BeginPath, its
// edges in walking order, EndPath, and finally End. Any call answering false stops
// the walk, which then answers false. Offsetting and the carving toolpaths
// implement it; the edge index names an edge of the engine's table.
class vdVoronoiDiagram;

class vdVisitor {
public:
    virtual ~vdVisitor() = default;
    // `classified`: the corner branches were marked (vdVoronoiDiagram::IsEdgeExcluded).
    virtual bool Begin(bool classified, vdVoronoiDiagram& diagram) {
        (void)classified;
        (void)diagram;
        return true;
    }
    virtual bool BeginPath(vdVoronoiDiagram& diagram) {
        (void)diagram;
        return true;
    }
    // The edge walked from its end node to its start node when `reversed`;
    // `visited` tells whether it was already reported during this walk.
    virtual bool Edge(int edge, bool reversed, bool visited, vdVoronoiDiagram& diagram) = 0;
    virtual bool EndPath(vdVoronoiDiagram& diagram) {
        (void)diagram;
        return true;
    }
    virtual bool End(vdVoronoiDiagram& diagram) {
        (void)diagram;
        return true;
    }
};
