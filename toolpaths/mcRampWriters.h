#pragma once
// Walking a contour into the move stream at one pass depth, and taking the tool
// down into that pass gradually (ramps) instead of with a vertical plunge.
//
// The walk is driven by the geometry's polygon walk (vdContour::ForEachPolygonPoint)
// with EmitProfilePoint as its callback and a mcPassWalk as its context: lines and
// chords become feeds at pass Z (raised to the top of a tab on tab spans, never
// above the top Z), arcs kept whole become arc headers with their chords, and a
// point equal to the current one is dropped.
//
//     mcPassWalk walk(toolpath, ramp, sink, current, offset);
//     walk.PassZ = ...; walk.BottomZ = ...; walk.TopZ = ...; walk.HeightAboveBottom = ...;
//     RampIntoPass(contour, walk, targetZ, stepDown, exactRestart, fluting);
//     contour.ForEachPolygonPoint(EmitProfilePoint, &walk, keepArcs, walk.WalkTolerance);
//     offset = walk.Offset;
//
// Ramps: a continuous ramp descends along the contour itself over the ramp
// length (the whole loop for a spiral) and may restart a closed contour where it
// ended; a zig-zag ramp goes forward and back over the first ramp length of the
// path, a pair of legs at a time. Which one, and how long, is mcRampingData's
// decision (ComputeRamp). All Z are stream Z (absolute, job units).
//
// The sink either counts (no buffer) or writes into a bounded buffer that refuses
// to be overrun; the callers compare totals. User-interface thread (job units).
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "gePoint.h"
#include "mcMoveStream.h"

class mcRampingData;
class mcToolpath;
enum class vdArcSide : std::int32_t;
class vdContour;
class vdSpan;

// A sink that cannot be a template parameter (it travels through the geometry's
// callback): counts without a buffer, else writes into the bounded buffer.
class mcOptionalBufferSink {
public:
    static constexpr bool kWrites = true;
    explicit mcOptionalBufferSink(mcBufferSink* buffer = nullptr) : buffer_(buffer) {}
    bool Put(std::size_t offset, const void* bytes, std::size_t size) {
        return buffer_ == nullptr || buffer_->Put(offset, bytes, size);
    }
    bool Counting() const { return buffer_ == nullptr; }

private:
    mcBufferSink* buffer_;
};

// The state of one pass's walk (one per pass, built afresh).
struct mcPassWalk {
    mcPassWalk(const mcToolpath& toolpath, mcRampingData* ramp, mcOptionalBufferSink sink, mcMovePoint& current,
               std::size_t offset)
        : Toolpath(toolpath), Ramp(ramp), Sink(sink), Current(current), Offset(offset) {}

    const mcToolpath& Toolpath;  // the safe Z and home of its position data
    mcRampingData* Ramp;         // null: no ramping
    mcOptionalBufferSink Sink;
    mcMovePoint& Current;        // where the tool is
    std::size_t Offset;          // bytes written so far

    double BottomZ = 0.0;            // stream Z of the deepest pass
    double PassZ = 0.0;              // stream Z of this pass
    double HeightAboveBottom = 0.0;  // |BottomZ - PassZ|
    double TopZ = 0.0;               // stream Z of the start depth
    double ChordTolerance = 0.0;     // arcs within it of their chord are one feed
    double WalkTolerance = 0.01;     // polygonising (always positive)
    // The side of the contour (as travelled) where the tool may cut: arcs bending
    // away from it are flattened outside themselves, so that no chord cuts into
    // what must remain. Centre (the default) for on-the-line cuts.
    vdArcSide WasteSide{};
    const vdSpan* BesideSpan = nullptr;  // the arc whose points were written beside it

    // Ramp state: descending `RampDrop` over `RampLength` along the walk, or,
    // collecting, gathering the first `RampLength` of the path into RampPath.
    bool RampMode = false;
    double RampLength = 0.0;
    double RampTravelled = 0.0;
    double RampDrop = 0.0;
    bool Collect = false;
    std::unique_ptr<vdContour> RampPath;
    gePoint3 CollectStart;
    bool SkipLeadIn = false;  // the ramp ran along the lead-in: the walk leaves it out

    std::vector<gePoint2> ArcPoints;  // scratch of arc flattening

    // A line move from the current point; the point becomes current.
    void Line(std::int32_t kind, const mcMovePoint& to);
    // The toolpath's retract/rapid/plunge to `target`.
    void MoveTo(const mcMovePoint& target);
    void ResetRamp();
};

// Single-precision point tests of the stream: A within 0.001 and the 3D (or plan)
// distance below tol.
bool IsSameStreamPoint(const mcMovePoint& a, const mcMovePoint& b, double tol);
bool IsSameStreamPointXY(const mcMovePoint& a, const mcMovePoint& b, double tol);

// The polygon walk's callback (vdPolygonPointFn); context is a mcPassWalk. False
// stops the walk: an arc that cannot be flattened, or the ramp length used up.
bool EmitProfilePoint(const gePoint3& p, int position, const vdSpan& span, int kind, void* context);

// Takes the tool from its current Z down to targetZ at the contour's start: a
// ramp when the ramp settings make one, else a straight plunge. exactRestart
// keeps the exact point where a continuous ramp ended when restarting a closed
// contour there (the first sizing pass); otherwise it is rounded to the nearest
// span end so later passes over the restarted contour agree. Sets SkipLeadIn.
void RampIntoPass(vdContour& contour, mcPassWalk& walk, double targetZ, double stepDown, bool exactRestart,
                  bool fluting);

// Descends along the contour over `length` (the polygon length of a closed
// contour for a full-length ramp), from PassZ + drop to PassZ, then restarts a
// closed contour without lead-in at the point reached.
void WriteContinuousRamp(vdContour& contour, mcPassWalk& walk, bool exactRestart, double targetZ, double length,
                         double drop);

// Forward and back over the first `length` of the contour, `pairs` times, each
// pair descending a 1/pairs share of the way to targetZ; ends at the contour's
// start at targetZ.
void WriteZigZagRamp(const vdContour& contour, mcPassWalk& walk, double targetZ, double length, int pairs);

// The legs of a zig-zag ramp over a polyline: `pairs` times forward and back,
// each leg descending descent / (2 pairs) from startZ in proportion to the plan
// distance travelled over `length` (all of it when length is not positive), never
// below a point's own z. Calls emit(point, z) for every point after the first of
// each leg.
void WriteZigZagLegs(const std::vector<gePoint3>& points, double startZ, double descent, double length, int pairs,
                     const std::function<void(const gePoint3&, double)>& emit);
