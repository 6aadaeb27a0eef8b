#pragma once
// The geometry sink of a drawing import: turns vectorised primitives (polylines
// with bulges, point lists, circles) into vcCadContour objects on the layers of
// a layer manager, joining consecutive primitives that meet.
//
//     OdGiConveyorGeometryDumper sink(layers, 0.001);
//     sink.SetLayer("Walls");
//     sink.PolylineWithBulges(vertices, /*closed=*/false);   // world X, Y, Z
//     // the destructor (or FlushContour) places the last pending contour
//
// One contour is pending at a time: a primitive starting within kJoinDistance
// (2D, whatever the units) of its end continues it; anything else places it and
// starts a new one. Points go into contours at z = 0; a contour whose points all
// had the same non-zero Z keeps that height in its "DXF_Z" parameter.
// Coordinates must be finite (the vectoriser checks them). Not thread-safe.
//
// Memory: every piece is charged, before anything of it is built, with what its
// contours will take: kContourBytes for a piece that starts a contour, and each
// span it builds at its kind's size (kSpanBytes a line, kArcSpanBytes an arc,
// kBezierSpanBytes a cubic Bézier; an arc of more than a half circle is built
// as two arcs and charged so). With
// a budget set (SetBudget), a piece that would pass it throws
// odaDxfLimitExceeded and builds nothing: however a drawing multiplies its
// curves, what it places stays within the budget.
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "gePoint.h"

class vcCadLayer;
class vcCadLayerManager;
class vdContour;

// A vertex in world coordinates; bulge is tan(sweep / 4) of the span to the
// next vertex, positive anticlockwise as seen from +Z.
struct odaDxfVertex {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double bulge = 0.0;
};

// A drawing passes one of the import's limits; thrown before what would pass it is built.
// A piece of a curve chain in world coordinates: a line to `end`, or a cubic
// Bézier to it with the handles c1 and c2 (their z takes no part in the curve,
// but a contour keeps its height only when every z of its pieces is the same,
// which for a polynomial piece means the curve's z is that height throughout).
struct odaDxfCurvePiece {
    gePoint3 c1;
    gePoint3 c2;
    gePoint3 end;
    bool cubic = false;
};

struct odaDxfLimitExceeded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OdGiConveyorGeometryDumper {
public:
    // What the contours of a drawing take, as measured on the heap: a contour
    // about 660 bytes besides its spans (the design object, its parameters,
    // its place on the layer); a line span 96 and an arc span 112 (the span
    // and its list node, each in the small-object pool's 16-byte classes: the
    // .cpp checks these against the classes' sizes). Rounded up, so the
    // estimate stays above the truth.
    static constexpr long long kContourBytes = 700;
    static constexpr long long kSpanBytes = 96;
    static constexpr long long kArcSpanBytes = 112;
    static constexpr long long kBezierSpanBytes = 128;
    // The arcs a circle is built of.
    static constexpr int kCircleArcs = 4;

    // Distance within which a primitive continues the pending contour.
    static constexpr double kJoinDistance = 0.001;
    // A closed polyline's last vertex this close to its first needs no closing span.
    static constexpr double kClosingGap = 0.00001;

    // tolerance: the contours' tolerance (0.001 for a job in mm, 0.00004 in inches).
    // Adds the layer "DXF Data" when the manager holds none.
    OdGiConveyorGeometryDumper(vcCadLayerManager& layers, double tolerance);
    ~OdGiConveyorGeometryDumper();
    OdGiConveyorGeometryDumper(const OdGiConveyorGeometryDumper&) = delete;
    OdGiConveyorGeometryDumper& operator=(const OdGiConveyorGeometryDumper&) = delete;

    // The manager's layer of that name (any case), or null for an unknown or
    // empty name. Found in constant time: the manager's layers by name are
    // kept here as long as their count stays what it was; each lookup folds
    // and hashes the name, so a caller that draws many entities on a layer
    // finds it once (GetNameLookups counts the lookups).
    vcCadLayer* FindLayer(const std::string& name);
    // Makes the layer active; null changes nothing.
    void SetLayer(vcCadLayer* layer);
    // Makes the layer of that name active (FindLayer, then SetLayer).
    void SetLayer(const std::string& name) { SetLayer(FindLayer(name)); }
    long long GetNameLookups() const { return nameLookups_; }
    // Fewer than two vertices add nothing. A closed one is placed at once.
    void PolylineWithBulges(const std::vector<odaDxfVertex>& vertices, bool closed);
    // A chord chain; stays pending.
    void PointList(const std::vector<gePoint3>& points);
    // A chain of lines and cubic Béziers from `start`; stays pending like a
    // chord chain. Nothing for no pieces.
    void CurveChain(const gePoint3& start, const std::vector<odaDxfCurvePiece>& pieces);
    // A separate closed circle; a radius the circle builder refuses adds nothing
    // and answers false.
    bool Circle(double cx, double cy, double z, double radius);
    // Places the pending contour on the active layer.
    void FlushContour();
    // Contours placed so far.
    int GetPlacedCount() const { return placed_; }
    // From now on a piece that would take the charged bytes past `bytes`
    // throws odaDxfLimitExceeded(refusal) and adds nothing.
    void SetBudget(long long bytes, std::string refusal);
    // What the pieces handed in so far were charged, and what is left of the
    // budget (of the largest long long when none is set).
    long long GetSpentBytes() const { return spent_; }
    long long GetBytesLeft() const { return budget_ - spent_; }
    // What a chain of `lines` line pieces and `cubics` Bézier pieces that starts a contour is charged.
    static long long ChainBytes(std::size_t lines, std::size_t cubics) {
        return kContourBytes + static_cast<long long>(lines) * kSpanBytes +
               static_cast<long long>(cubics) * kBezierSpanBytes;
    }
    // What a piece of `spans` line spans that starts a contour is charged.
    static long long PieceBytes(std::size_t spans) { return kContourBytes + static_cast<long long>(spans) * kSpanBytes; }
    // What the span to the next vertex with this bulge is charged: a line, an
    // arc, or the two arcs of more than a half circle.
    static long long BulgeSpanBytes(double bulge) {
        return bulge == 0.0 ? kSpanBytes : std::fabs(bulge) <= 1.0 ? kArcSpanBytes : 2 * kArcSpanBytes;
    }
    // Throws odaDxfLimitExceeded when pieces still to come, charged `bytes` in
    // all, would pass the budget: for work that builds them all before
    // handing any in (a text's layout).
    void CheckAhead(long long bytes) const;
    const std::string& GetRefusal() const { return refusal_; }
    // Pieces of geometry handed in so far (a polyline, a chord chain, a circle),
    // placed or still pending: whether drawing something gave anything.
    long long GetDrawnCount() const { return drawn_; }

private:
    // Charges a piece whose spans take `spanBytes` starting at `start` (a new
    // contour unless it continues the pending one) and answers the bytes, or
    // throws when the budget would not hold it.
    long long Charge(long long spanBytes, const gePoint3* start);
    bool Continues(const gePoint3& point) const;
    vdContour* ContourAt(const gePoint3& point, bool startAtPoint);
    void NoteZ(double z);
    void Place(std::unique_ptr<vdContour> contour, double height);

    vcCadLayerManager& layers_;
    // The manager's layers by LayerNameKey (the first of a name), made when
    // the manager held layersIndexed_ layers.
    std::unordered_map<std::string, vcCadLayer*> layersByName_;
    int layersIndexed_ = -1;
    long long nameLookups_ = 0;
    double tolerance_;
    std::unique_ptr<vdContour> pending_;
    double zMin_ = 0.0;
    double zMax_ = 0.0;
    bool zSeen_ = false;
    int placed_ = 0;
    long long drawn_ = 0;
    long long spent_ = 0;
    long long budget_ = std::numeric_limits<long long>::max();
    std::string refusal_;
};
