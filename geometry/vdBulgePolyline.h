#pragma once
// The bulge polyline: a compact plan polyline of lines, bulge arcs and cubic
// Béziers held in one flat, self-sized block of bytes.
//
// Cutting tools keep their side profile in this form and tool files store the
// block exactly as it lies in memory, so the layout below is a file format
// (little-endian throughout). For n segments the block has 104 + 56 (n + 2)
// bytes: a header, n segment vertices, one terminator and one spare slot.
//
//   header   0 int32 byte size      4 int32 1           8 UUID (16 bytes)
//           24 int32 segment count 28 padding          32 double z
//           40 two doubles, 56 a box (four doubles), 88 a double: caches, all
//              DBL_MAX in a fresh or scaled record
//           96 int32 0            100 padding          104 vertices
//   vertex   0 x   8 y   16 bulge (arc) or control 1 x (Bézier)
//           24 control 1 y (Bézier) or the arc's midpoint x (working storage)
//           32 control 2 x (Bézier) or the arc's midpoint y (working storage)
//           40 control 2 y   48 uint32 flag word (bits 0-3 the kind)   52 padding
//
// Vertex i describes segment i, from its point to the point of vertex i + 1.
// Kinds: 0 line, 1 arc by bulge, 2 cubic Bézier, 3 end of an open polyline,
// 4 end of a closed one. Vertex n is the terminator and holds the last point.
// The bulge is tan(theta/4) of the signed included angle, positive for a
// counter-clockwise arc (which lies to the right of its chord), as for arc spans.
//
// The object owns the bytes; it never holds anything outside them, so Bytes()
// is always the record exactly as a tool file carries it. Blocks from files go
// through FromBytes, which refuses any block whose stated size, segment count,
// vertex kinds or numbers disagree with what is present.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "gePoint.h"
#include "utUuid.h"

class arArchive;
class vdContour;

// Called for every point that walking a polyline emits: the point, its role
// (0 a segment's first point, 1 a point inside it, 2 its last point), the index
// of the segment vertex it comes from, whether an arc is being passed whole
// (only its two ends), and the caller's data. Returning false stops the walk.
using vdBulgeEmitFn = bool (*)(const gePoint2& p, int role, int vertex, bool wholeArc, void* user);

class vdBulgePolyline {
public:
    static constexpr std::size_t kHeaderBytes = 104;
    static constexpr std::size_t kVertexBytes = 56;
    // The byte size must fit the int32 that states it.
    static constexpr int kMaxSegments = static_cast<int>((0x7FFFFFFF - kHeaderBytes) / kVertexBytes) - 2;

    // Vertex kinds (the low four bits of the flag word).
    static constexpr int kLine = 0;
    static constexpr int kArc = 1;
    static constexpr int kBezier = 2;
    static constexpr int kOpenEnd = 3;
    static constexpr int kClosedEnd = 4;

    // The most points one segment emits: its start and 65536 pieces.
    static constexpr int kMaxSegmentPoints = 65537;

    // 104 + 56 (n + 2).
    static constexpr std::size_t ByteSizeFor(int segments) {
        return kHeaderBytes + kVertexBytes * (static_cast<std::size_t>(segments) + 2);
    }

    vdBulgePolyline(const vdBulgePolyline&) = delete;
    vdBulgePolyline& operator=(const vdBulgePolyline&) = delete;

    // ---- making records ------------------------------------------------------------
    // A record from untrusted bytes (a tool file). Null, with the reason in
    // `error` when given, unless: the block holds at least the header and two
    // vertices; its stated byte size equals the bytes present; its segment count
    // is not negative and gives exactly that size; every segment vertex is of
    // kind 0, 1 or 2 and the terminator of kind 3 or 4; and z, the points of
    // vertices 0 to n, the bulges and the control points are all finite.
    // The bytes are kept exactly as given.
    static std::unique_ptr<vdBulgePolyline> FromBytes(std::span<const std::uint8_t> bytes,
                                                      std::string* error = nullptr);
    // A byte-for-byte copy (the UUID included); null when memory runs out.
    std::unique_ptr<vdBulgePolyline> Clone() const;

    // ---- the block -----------------------------------------------------------------
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    int ByteSize() const;
    int SegmentCount() const;
    double Z() const;
    utUuid Uuid() const;

    // ---- vertices (index 0 to n; anything else is refused) -----------------------------
    int VertexKind(int vertex) const;              // -1 out of range
    std::uint32_t FlagWord(int vertex) const;      // 0 out of range
    gePoint2 VertexPoint(int vertex) const;        // invalid out of range
    double Bulge(int vertex) const;                // the arc field, whatever the kind
    gePoint2 ControlPoint1(int vertex) const;      // the Bézier fields, whatever the kind
    gePoint2 ControlPoint2(int vertex) const;
    bool SetVertexPoint(int vertex, const gePoint2& p);
    // The setters change only the kind bits of the flag word.
    bool SetLine(int vertex);
    bool SetArc(int vertex, double bulge);
    bool SetBezier(int vertex, const gePoint2& control1, const gePoint2& control2);
    // Kind 4 when closed, else 3; the vertex point becomes unset (DBL_MAX) until
    // the caller knows it.
    bool SetEnd(int vertex, bool closed);
    // The whole flag word 0.
    bool ClearFlags(int vertex);

    // ---- queries and changes ---------------------------------------------------------
    bool IsEmpty() const { return SegmentCount() == 0; }
    // The terminator is of kind 4.
    bool IsClosed() const;
    // A segment vertex of kind 2 exists.
    bool ContainsBeziers() const;
    // Only on a record without segments whose vertex 0 is an open terminator with
    // an unset x: sets that point. False otherwise.
    bool SetStartPoint(double x, double y);
    // The points a vertex contributes: 1 for kinds 0 and 3, 2 for an arc (its
    // point and the arc's midpoint), 3 for a Bézier (its point and both controls),
    // 0 for kind 4 and above or an index out of range.
    int PointCount(int vertex) const;
    // Numbers the points of vertices 0 to n in order (by PointCount) and finds
    // the vertex holding point `index` and the point's sub-index there. False,
    // with both 0, when out of range.
    bool PointAt(int index, int& vertex, int& subIndex) const;
    // Sub-index 0: the vertex point. An arc vertex: its midpoint, which is also
    // kept in the vertex's working storage (and so in the bytes). A Bézier
    // vertex: control 1 for sub-index 1, control 2 otherwise. Other kinds: the
    // vertex point. Invalid for a vertex out of range.
    gePoint2 GetPoint(int vertex, int subIndex);
    // Multiplies the points of vertices 0 to n and the controls of Bézier
    // vertices by the factor (bulges and z stay) and resets the caches. Unset
    // (DBL_MAX) coordinates stay unset.
    void Scale(double factor);
    // True for the same record; false for null or another segment count;
    // otherwise every segment agrees: the same kind, start and end points within
    // tol (strictly), bulges differing by at most tol, controls within tol.
    bool IsEqual(const vdBulgePolyline* other, double tol) const;

    // ---- walking the segments ----------------------------------------------------------
    // Emits every segment in order: a line as its two ends; an arc as its two
    // ends with keepArcs (the whole-arc flag set), otherwise flattened within tol;
    // a Bézier flattened within tol. False for tol <= 0 (or NaN), for a record
    // without segments, for a segment vertex that is not a line, arc or Bézier or
    // whose numbers are not finite, and when the callback refuses.
    // A segment never gives more than kMaxSegmentPoints points, whatever its size
    // against tol: a damaged or extreme record cannot make the walk endless.
    bool ForEachPoint(vdBulgeEmitFn fn, void* user, double tol, bool keepArcs) const;
    // The same with any callable taking (point, role, vertex, wholeArc).
    template <class F>
    bool ForEachPoint(F&& f, double tol, bool keepArcs) const {
        return ForEachPoint(
            [](const gePoint2& p, int role, int vertex, bool wholeArc, void* user) {
                return (*static_cast<std::remove_reference_t<F>*>(user))(p, role, vertex, wholeArc);
            },
            const_cast<void*>(static_cast<const void*>(std::addressof(f))), tol, keepArcs);
    }
    // Replaces the contents of `out` with the flattened points: for an open
    // polyline its first point and every point after it; for a closed one every
    // point after the first, ending with the one that closes it. False as
    // ForEachPoint (out then holds what was gathered).
    bool Polygonize(std::vector<gePoint2>& out, double tol) const;
    // A new record whose segments are the emitted pieces: lines, and with
    // flattenArcs false the arcs kept with their bulges; Béziers always become
    // lines. Its first point and z are this record's and its terminator is a copy
    // of this record's terminator. Null for tol <= 0, a record without segments,
    // a walk that fails, or memory running out.
    std::unique_ptr<vdBulgePolyline> CreatePolygonizedCopy(bool flattenArcs, double tol) const;

    // The one mode of ApproximateBeziers: Béziers become lines and circular arcs.
    static constexpr int kApproximateLinesAndArcs = 1;
    // A new record in which every run of consecutive Bézier segments is replaced
    // by lines and arcs that the Bézier fitter (below) keeps within tol of it;
    // lines and arcs are kept as they are, so every vertex that is not inside a
    // run stays exactly where it was. Its first point, z and terminator are this
    // record's. Null, with the reason in `reason` when given, for another mode,
    // tol <= 0 or not finite, a record without segments, a vertex that is no
    // segment or has numbers that are not finite, no fitter installed, a fit that
    // fails or answers anything but lines and arcs between the run's ends, or
    // memory running out.
    std::unique_ptr<vdBulgePolyline> ApproximateBeziers(int mode, double tol, std::string* reason = nullptr) const;

    // ---- arc formulas, with P0 and P1 the segment's ends and b its bulge -------------------
    // M + b (v.y, -v.x), M the chord's midpoint and v = M - P0.
    static gePoint2 ArcMidPoint(const gePoint2& p0, const gePoint2& p1, double bulge);
    // The radius (unsigned) and the centre; 0 and M when the sagitta a b is 0.
    static double ArcCentreAndRadius(const gePoint2& p0, const gePoint2& p1, double bulge, gePoint2& centre);
    // P0 for t <= 0, P1 for t >= 1, the midpoint for t = 0.5, otherwise the
    // rational parametrisation of the arc (exact on the circle, not uniform in angle).
    static gePoint2 ArcPointAtParameter(const gePoint2& p0, const gePoint2& p1, double bulge, double t);
    // The same for segment vertex `vertex` (to the point of the next vertex).
    gePoint2 ArcMidPoint(int vertex) const;
    double ArcCentreAndRadius(int vertex, gePoint2& centre) const;
    gePoint2 ArcPointAtParameter(int vertex, double t) const;

private:
    friend std::unique_ptr<vdBulgePolyline> NewBulgePolyline(int segments, double x, double y, double z);
    explicit vdBulgePolyline(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // A zeroed record for n segments with a fresh header (new UUID, caches unset).
    static std::unique_ptr<vdBulgePolyline> Make(int segments, double z);

    bool ValidVertex(int vertex) const { return vertex >= 0 && vertex <= SegmentCount(); }
    std::size_t VertexOffset(int vertex) const {
        return kHeaderBytes + kVertexBytes * static_cast<std::size_t>(vertex);
    }
    double GetDouble(std::size_t offset) const;
    void PutDouble(std::size_t offset, double v);
    std::int32_t GetInt(std::size_t offset) const;
    void PutInt(std::size_t offset, std::int32_t v);
    void SetKind(int vertex, int kind);
    void ResetCaches();

    bool EmitSegment(int vertex, vdBulgeEmitFn fn, void* user, double tol, bool keepArcs) const;

    // One segment of a copy under construction: where it ends, its kind (line or
    // arc) and its bulge.
    struct Piece {
        gePoint2 end;
        int kind;
        double bulge;
    };
    // A record of the pieces after this record's first point, with this record's
    // z and terminator; null for no pieces, too many, or memory running out.
    std::unique_ptr<vdBulgePolyline> FromPieces(const std::vector<Piece>& pieces) const;
    // Appends the fitted pieces of the Bézier segments first to last - 1.
    bool AppendFittedRun(int first, int last, double tol, std::vector<Piece>& pieces, std::string* reason) const;

    std::vector<std::uint8_t> bytes_;
};

// ---- making records (each null when it cannot be made or memory runs out) ---------------

// n = m - 1 lines through the m points; closed (terminator kind 4) when the first
// and last points coincide within 1e-8; z 0. Null for fewer than two points.
std::unique_ptr<vdBulgePolyline> BulgePolylineFromPoints(const std::vector<gePoint2>& points);
// One vertex per span at its start: arcs (every arc kind) with their bulge,
// Béziers with their two controls, everything else a line; the terminator holds
// the last end, closed when the contour is; z is the contour's start z. Null for
// a null, empty or single-point contour.
std::unique_ptr<vdBulgePolyline> BulgePolylineFromContour(const vdContour* contour);
// A zeroed record with room for n segments whose vertex 0 is an open terminator
// at (x, y); the caller fills the vertices. Null for n < 0 or n > kMaxSegments.
std::unique_ptr<vdBulgePolyline> NewBulgePolyline(int segments, double x, double y, double z);

// 2 (d.y w.x - d.x w.y) / (d . d), d = end - start, w = mid - start: the bulge of
// the arc whose midpoint is `mid`, not clamped; 0 when the ends coincide.
double BulgeFromMidPoint(const gePoint2& start, const gePoint2& end, const gePoint2& mid);

// ---- fitting Béziers: a hook that approx/ fills -------------------------------------------
// Fitting lines and arcs to curves is the curve approximation's work (approx/),
// which sits above this library: it installs its fitter here as its library
// loads (approx/vdBezierFitter.cpp), and tests install recorders. A fitter takes
// an open contour of Bézier spans and answers an open contour of line and arc
// spans from the curves' start to their end that stays within `tolerance` of
// them, or null when it cannot. One fitter per process, set at start-up; called
// on the user-interface thread.
using vdBezierFitFn = std::unique_ptr<vdContour> (*)(const vdContour& curves, double tolerance);
// Null: none (ApproximateBeziers then answers null).
void SetBezierFitter(vdBezierFitFn fit);
vdBezierFitFn GetBezierFitter();

// ---- in tool files ---------------------------------------------------------------------

// An int32 byte length (0 for null), then the record's bytes.
void WriteBulgePolyline(arArchive& ar, const vdBulgePolyline* polyline);
// Reads what WriteBulgePolyline wrote: null for a length of 0; throws
// arException for a negative length, a length beyond the bytes left, or a block
// that FromBytes refuses (with its reason).
std::unique_ptr<vdBulgePolyline> ReadBulgePolyline(arArchive& ar);
