#pragma once
// Arc-fitted copies: contours replaced by smooth copies made of lines and circular
// arcs (or lines only, or cubic Béziers) that stay within a band around them.
//
// The curve-fit form, "convert to curves" and the guide-curve envelope call it to
// turn traced or distorted outlines of thousands of tiny segments into a few lines
// and arcs the machine can cut smoothly:
//
//     auto copy = CreateArcFittedCopy(group, 0, 0.01, 0.01, true, false, false, true, 0.0, 0.0);
//
// Units are the contours' own; the two tolerances are how far the band reaches to
// the left and to the right of each contour's direction of travel. Arcs and Béziers
// of the source are fed as polygons at half the larger tolerance.
//
// Two modes:
//   - per contour: each contour is fitted on its own run, optionally piecewise
//     between its corners. A contour that cannot be fitted becomes a clone of
//     itself; an open contour keeps its exact end points. Any exception from a run
//     (std::bad_alloc included) shows "Internal Error - 0x39DF" once per call.
//   - group mode: all contours in one run, so the band of each is shrunk away from
//     its neighbours' and the copies cannot cross. A failed run gives an empty
//     group; an exception shows the message and gives the empty group too.
//
// The source contours are not changed, except that group mode with two or more
// closed contours orients them (outer boundaries anticlockwise, holes clockwise)
// unless asked not to. User-interface thread only: each call runs engines of its
// own. Per contour, the contours share out over apx::JointThreadCount() threads
// (1: all on the calling thread), each thread with its own engine; the copies and
// the message do not depend on the thread count, and the message box is shown on
// the calling thread only.
#include <functional>
#include <memory>

#include "apxEngine.h"

class vdContour;
class vdContourGroup;

// Turns the pieces of a run into contours, one per curve, in an owning group.
class vdArcFittedContourGroupBuilder : public apx::OutputHandler {
public:
    // Every contour made gets this tolerance.
    explicit vdArcFittedContourGroupBuilder(double tolerance);
    ~vdArcFittedContourGroupBuilder() override;
    vdArcFittedContourGroupBuilder(const vdArcFittedContourGroupBuilder&) = delete;
    vdArcFittedContourGroupBuilder& operator=(const vdArcFittedContourGroupBuilder&) = delete;

    void BeginCurve(int pieceCount, double x, double y) override;
    void AddLine(double x0, double y0, double x1, double y1) override;
    void AddArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw) override;
    void AddBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                   double y1) override;
    void EndCurve() override;

    // The contours made so far; the builder keeps nothing after this.
    std::unique_ptr<vdContourGroup> TakeResult();

protected:
    vdContour* CurrentContour() const { return currentContour_.get(); }

private:
    // Starts the current contour at p when it has no span yet.
    void StartAt(double x, double y);

    std::unique_ptr<vdContour> currentContour_;
    std::unique_ptr<vdContourGroup> result_;
    double tolerance_;
};

// Makes the builder each run reports to; tests pass one that records or throws.
// Per contour, runs take place on worker threads: the factory is called by one
// thread at a time, in no fixed order, and each builder is used by the thread
// that asked for it.
using vdArcFitBuilderFactory = std::function<std::unique_ptr<vdArcFittedContourGroupBuilder>(double tolerance)>;

// The arc-fitted copy of a group:
//   kind            1 Bézier curves, 2 lines only, any other value lines and arcs;
//   tolOutside,     how far the band reaches left and right of each contour; both 0 or
//   tolInside       less: both the first contour's tolerance;
//   transitions     blend straight pieces into curved neighbours;
//   jointMode       fit two or more closed contours through one Voronoi diagram,
//                   so that neighbouring fitted contours never cross;
//   skipOrientation leave the contours' directions alone in group mode;
//   perContour      fit each contour on its own;
//   cornerAngle,    with perContour and cornerAngle > 0: fit piecewise between the
//   cornerLength    joints that turn by more than cornerAngle degrees (with spans
//                   longer than cornerLength on both sides when that is > 0).
// Null for an empty group; otherwise a new owning group for the caller.
std::unique_ptr<vdContourGroup> CreateArcFittedCopy(vdContourGroup& group, int kind, double tolOutside,
                                                    double tolInside, bool transitions, bool jointMode,
                                                    bool skipOrientation, bool perContour, double cornerAngle,
                                                    double cornerLength);
// The same with the builder of each run made by `makeBuilder`.
std::unique_ptr<vdContourGroup> CreateArcFittedCopy(vdContourGroup& group, int kind, double tolOutside,
                                                    double tolInside, bool transitions, bool jointMode,
                                                    bool skipOrientation, bool perContour, double cornerAngle,
                                                    double cornerLength, const vdArcFitBuilderFactory& makeBuilder);

// The text shown when a run throws.
inline constexpr const char* kArcFitInternalError = "Internal Error - 0x39DF";
