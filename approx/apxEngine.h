#pragma once
// The approximation engine: what callers see of the curve approximation.
//
// A caller sets the run's parameters, begins curves and adds their points in its
// own coordinates, then runs the approximation; the resulting pieces (lines, arcs,
// elliptic arcs, cubic Béziers) come back through an apx::OutputHandler, again in
// the caller's coordinates:
//
//     ApxSetParameters(2, 0.01, -0.01, true, true, false);   // biarcs within +-0.01
//     ApxBeginCurve(true);  ApxAddPoint(x, y) ...;            // per curve (ApxSetFlags for ends)
//     bool ok = ApxApproximate(handler);                      // handler hears nothing on false
//
// Units: the engine maps all points of a run into the unit square (one scale for
// both axes) so that its fixed thresholds mean the same for drawings of any size,
// and maps every reported point back. Tolerances are signed band offsets: m_dl to
// the left of the direction of travel (positive), m_dr to the right (negative
// there), and a run needs m_dr < m_dl.
//
// Delivery: per curve BeginCurve(n, start), exactly n Add... calls, EndCurve. Each
// piece starts exactly (bit for bit) where the previous one ended, the first at the
// BeginCurve point, and a closed curve's last piece ends exactly at that point.
//
// Failure is a false result with nothing reported: bad parameters, no curve begun,
// end flags with a band that does not contain the curve, points that are all the
// same, a coordinate that is not finite, an extent that overflows, a band too
// narrow, tolerance parts that cannot be built or separated, a kind outside 1..5,
// and joint mode with an open curve or a failed diagram. Only allocation throws,
// out of Approximate; the run's object is discarded then as after any failed run.
// When the first checks (parameters, no curve, end flags) fail the begun curves
// stay, and the next BeginCurve adds to them: call Reset for a clean start.
//
// State: an apx::Engine holds the parameters, the run's curves, the normalisation
// record and the spline flatness. The Apx* functions drive one process-wide engine;
// other callers may own engines of their own. One engine is used by one thread at
// a time; a run of many curves takes their steps over the shared worker threads
// (apxRun.h), with the same result at any thread count.
#include <memory>

#include "apxCurve.h"
#include "apxGeom.h"

namespace apx {

// Receives the result of a run; every operation of the base does nothing.
class OutputHandler {
public:
    virtual void BeginOutput(int curveCount) { (void)curveCount; }
    virtual void BeginCurve(int pieceCount, double x, double y) { (void)pieceCount, (void)x, (void)y; }
    virtual void AddLine(double x0, double y0, double x1, double y1) { (void)x0, (void)y0, (void)x1, (void)y1; }
    // ccw: the arc turns counter-clockwise from start to end.
    virtual void AddArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw) {
        (void)x0, (void)y0, (void)x1, (void)y1, (void)cx, (void)cy, (void)ccw;
    }
    // (ax, ay): unit direction of the first axis; a, b: the semi-axes along it and across.
    virtual void AddEllipticArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw,
                                double ax, double ay, double a, double b) {
        (void)x0, (void)y0, (void)x1, (void)y1, (void)cx, (void)cy, (void)ccw, (void)ax, (void)ay, (void)a, (void)b;
    }
    virtual void AddBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                           double y1) {
        (void)x0, (void)y0, (void)c1x, (void)c1y, (void)c2x, (void)c2y, (void)x1, (void)y1;
    }
    virtual void EndCurve() {}
    virtual void EndOutput() {}
    virtual ~OutputHandler() = default;
};

// The run parameters; they persist between runs.
struct Parameters {
    int elementKind = kBiarcKind;   // 1 segments, 2 biarcs, 3 elliptic arcs, 4 splines, 5 bi-ellipses
    double m_dl = 0.0;              // left band edge, caller's units, signed
    double m_dr = 0.0;              // right band edge
    bool transitions = true;        // blend line elements into curved neighbours
    bool twoSidedCheck = true;      // elements must also keep the polyline in their own band
    bool jointMode = false;         // all curves through one Voronoi diagram (apxJointRoute.h)
    bool keepFirstPoint = false;    // an open curve's chain starts at its first vertex itself
    bool keepLastPoint = false;     // and ends at its last
    int preSmoothingPasses = 5;
    int candidatesPerElement = 5;

    static constexpr int kBiarcKind = 2;
};

// Input (x, y) maps to ((x - ox) s, (y - oy) s) in the run; reported points map back.
struct Normalisation {
    double sx = 1.0, sy = 1.0;
    double ox = 0.0, oy = 0.0;

    Vec2 ToWorld(Vec2 p) const { return {p.x / sx + ox, p.y / sy + oy}; }
    double LengthToWorld(double l) const { return l / sx; }
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Stores the six values, clears both end flags and sets the pre-smoothing passes
    // and the candidates per element to 5. Touches no curve.
    void SetParameters(int kind, double dl, double dr, bool transitions, bool twoSidedCheck, bool jointMode);
    void SetFlags(bool keepFirstPoint, bool keepLastPoint);
    // Creates the run's object when there is none, then appends an empty curve.
    void BeginCurve(bool closed);
    // Appends to the last curve begun; ignored when no curve has been begun.
    void AddPoint(double x, double y);
    // Prepares, runs and delivers; see the file comment. The run's object is
    // consumed unless one of the first checks failed.
    bool Approximate(OutputHandler& handler);
    // Drops the run's object and its curves, if any.
    void Reset();

    const Parameters& Params() const { return params_; }
    bool HasObject() const { return object_ != nullptr; }
    int CurveCount() const { return object_ ? static_cast<int>(object_->curves.size()) : 0; }
    // Of the last run that reached normalisation.
    const Normalisation& LastNormalisation() const { return norm_; }
    // Of the last run: 2 % of the band width, in normalised units.
    double SplineFlatness() const { return splineFlatness_; }

private:
    // The checks that leave the curves in place when they fail.
    bool CheckRequest() const;
    // Maps all vertices into the unit square; false for no point, a point that is
    // not finite, an overflowing extent, or all points the same.
    bool Normalise(AObject& object);
    // Steps after normalisation; may replace `object`.
    bool PrepareAndRun(std::unique_ptr<AObject>& object);
    void Deliver(AObject& object, OutputHandler& handler) const;

    Parameters params_;
    std::unique_ptr<AObject> object_;
    Normalisation norm_;
    double splineFlatness_ = 0.0;
};

// The number of pieces an element is reported as (a two-arc biarc gives two).
int PieceCount(const ApxElem& e);

// The engine the Apx* functions drive.
Engine& ProcessEngine();
// Replaces it by a fresh one (start values, no curves): for tests.
void ResetProcessEngine();

}  // namespace apx

// The procedural interface over ProcessEngine(), in calling order.
extern "C" {
void ApxSetParameters(int kind, double dl, double dr, bool transitions, bool twoSidedCheck, bool jointMode);
void ApxSetFlags(bool keepFirstPoint, bool keepLastPoint);
void ApxBeginCurve(bool closed);
void ApxAddPoint(double x, double y);
bool ApxApproximate(apx::OutputHandler& handler);
void ApxReset();
}
