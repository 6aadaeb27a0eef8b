/*
 * Writes a glyph's contours as byte records and turns such records back into contours of lines and
 * cubic Béziers. On the way out, AppendPolygon walks one contour from its start round to the same
 * point, while PolygonWriter groups the points into runs of one curve type. On the way back,
 * ReadCurves makes each segment a triple of two control points and an end, and BuildContour joins
 * the triples. The two directions share only the byte layout, so a change to the Put functions
 * needs its match in the Get functions.
 */
#include "txtGlyphOutline.h"

#include <cstring>

#include "fnFont.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

// ---- building records ------------------------------------------------------------------

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kCurveHeaderBytes = 4;
constexpr std::size_t kPointBytes = 8;

// PutPoint narrows to 32 bits without a check, so txtGlyphToRecords runs this over every point
// first. The upper limit is just under 32768 design units, as 32768 x 65536 is INT32_MAX + 1.
bool FitsFixed(const fnGlyph::Point& p) {
    return p.x >= INT32_MIN && p.x <= INT32_MAX && p.y >= INT32_MIN && p.y <= INT32_MAX;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutPoint(std::vector<std::uint8_t>& out, const fnGlyph::Point& p) {
    Put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(p.x)));
    Put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(p.y)));
}

// The curve records of one polygon, collected a run at a time.
class PolygonWriter {
public:
    explicit PolygonWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Keeps one unfinished run in points_, with its type in run_ (0 when none is open). After the
    // start, the points on, quadratic, on, on write a line record of 1 point and a quadratic
    // record of 2, and leave a line run open with the last point.
    bool Add(const fnGlyph::Point& p, fnTag tag) {
        if (tag == fnTag::On) {
            if (run_ == txtTT_PRIM_QSPLINE) {
                // The reader takes the last point of a quadratic record as its end, so the run is
                // written at once and the next spline gets its own record.
                points_.push_back(p);
                return Flush();
            }
            // Remainder 2 means two control points are waiting for their end. With remainder 0 the
            // point starts a line run instead; with 1 the Flush below refuses it.
            if (run_ == txtTT_PRIM_CSPLINE && points_.size() % 3 == 2) {
                points_.push_back(p);  // consecutive cubics share one record
                return true;
            }
            if (run_ != txtTT_PRIM_LINE && !Flush()) return false;
            run_ = txtTT_PRIM_LINE;
            points_.push_back(p);
            return true;
        }
        const std::uint16_t wanted = tag == fnTag::Cubic ? txtTT_PRIM_CSPLINE : txtTT_PRIM_QSPLINE;
        if (run_ == wanted) {
            // A cubic's two control points are followed by its end, not a third.
            if (run_ == txtTT_PRIM_CSPLINE && points_.size() % 3 == 2) return false;
            points_.push_back(p);
            return true;
        }
        if (run_ == txtTT_PRIM_QSPLINE || !Flush()) return false;  // a quadratic without its end
        run_ = wanted;
        points_.push_back(p);
        return true;
    }

    // Ends the polygon: nothing may be left half-way through a curve.
    bool Finish() {
        if (run_ == txtTT_PRIM_QSPLINE) return false;
        if (run_ == txtTT_PRIM_CSPLINE && points_.size() % 3 != 0) return false;
        return Flush();
    }

private:
    // Writes the open run as one record; with no points it succeeds and writes nothing, so Add can
    // call it before the first run. A run too long for the 16-bit count is refused, not split.
    bool Flush() {
        if (!points_.empty()) {
            if (run_ == txtTT_PRIM_CSPLINE && points_.size() % 3 != 0) return false;
            if (points_.size() > UINT16_MAX) return false;
            Put16(out_, run_);
            Put16(out_, static_cast<std::uint16_t>(points_.size()));
            for (const fnGlyph::Point& q : points_) PutPoint(out_, q);
        }
        points_.clear();
        run_ = 0;
        return true;
    }

    std::vector<std::uint8_t>& out_;
    std::vector<fnGlyph::Point> points_;
    std::uint16_t run_ = 0;
};

// On failure a partial record stays in out, and txtGlyphToRecords cuts it off.
bool AppendPolygon(const fnGlyph& g, int first, int last, std::vector<std::uint8_t>& out) {
    const int n = last - first + 1;
    int startIndex = -1;
    for (int i = first; i <= last && startIndex < 0; ++i)
        if (g.tags[i] == fnTag::On) startIndex = i;
    fnGlyph::Point start;
    if (startIndex >= 0) {
        start = g.points[startIndex];
    } else {
        // Only quadratic control points: the curve starts at an implied point.
        if (g.tags[first] != fnTag::Quadratic || g.tags[last] != fnTag::Quadratic) return false;
        start = {(g.points[first].x + g.points[last].x) / 2, (g.points[first].y + g.points[last].y) / 2};
    }
    const std::size_t headerAt = out.size();
    Put32(out, 0);  // byte count, filled below
    Put32(out, txtTT_POLYGON_TYPE);
    PutPoint(out, start);
    PolygonWriter writer(out);
    if (n == 1) {
        // A lone point (hinting anchors in some faces): a polygon with no
        // curves, which draws nothing rather than a stray dot.
    } else if (startIndex >= 0) {
        // k runs to n, not n - 1, so that the start comes round again as the last point and closes
        // the polygon. With first 0, n 4 and startIndex 1 the order is 2, 3, 0, 1.
        for (int k = 1; k <= n; ++k) {
            const int i = first + (startIndex - first + k) % n;
            if (!writer.Add(g.points[i], g.tags[i])) return false;
        }
    } else {
        // The start is no point of the glyph here, so every point is fed as a control point and
        // the start is added afterwards as the spline's end.
        for (int i = first; i <= last; ++i)
            if (!writer.Add(g.points[i], g.tags[i])) return false;
        if (!writer.Add(start, fnTag::On)) return false;
    }
    if (!writer.Finish()) return false;
    // The count includes the header. A triangle of three on-curve points takes 16 + 4 + 3 x 8 = 44
    // bytes: one line record holding the second, third and first point.
    const std::size_t bytes = out.size() - headerAt;
    for (int i = 0; i < 4; ++i) out[headerAt + i] = static_cast<std::uint8_t>(bytes >> (8 * i));
    return true;
}

// ---- reading records -------------------------------------------------------------------

struct Fixed {
    std::int64_t x = 0, y = 0;  // 16.16; 64 bits so that sums of two never overflow
    bool operator==(const Fixed&) const = default;
};

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
Fixed GetPoint(const std::uint8_t* p) {
    return {static_cast<std::int32_t>(Get32(p)), static_cast<std::int32_t>(Get32(p + 4))};
}
gePoint2 ToPoint(const Fixed& f) { return {static_cast<double>(f.x) / 65536.0, static_cast<double>(f.y) / 65536.0}; }

// One segment from the previous end: (c1, c2, end).
struct Triple {
    gePoint2 c1, c2, end;
};

// q + (p - q) * f, for raising quadratics.
gePoint2 Towards(const gePoint2& q, const gePoint2& p, double f) { return {q.x + (p.x - q.x) * f, q.y + (p.y - q.y) * f}; }

// Distance (design units) under which a control point counts as sitting on an end.
constexpr double kCoincident = 1e-5;

// last comes in as the polygon's start and goes out as the end of the final curve, which the
// caller compares with the start. On false, triples may already hold some segments.
bool ReadCurves(const std::uint8_t* p, std::size_t size, Fixed& last, std::vector<Triple>& triples) {
    std::size_t q = 0;
    while (q < size) {
        if (size - q < kCurveHeaderBytes) return false;
        const std::uint16_t type = Get16(p + q);
        const std::size_t count = Get16(p + q + 2);
        q += kCurveHeaderBytes;
        // q never passes size, so the subtraction cannot wrap, and no point is read before its
        // whole record is known to fit.
        if (count * kPointBytes > size - q) return false;
        const std::uint8_t* pts = p + q;
        q += count * kPointBytes;
        switch (type) {
            case txtTT_PRIM_LINE:
                for (std::size_t i = 0; i < count; ++i) {
                    const Fixed f = GetPoint(pts + i * kPointBytes);
                    // The control points are swapped, c1 on the end and c2 on the start; IsLine
                    // looks for this mark.
                    triples.push_back({ToPoint(f), ToPoint(last), ToPoint(f)});
                    last = f;
                }
                break;
            case txtTT_PRIM_QSPLINE:
                if (count < 2) return false;
                // There is one segment per control point. With the points c0, c1, p the first
                // segment ends midway between c0 and c1, and the second goes from there to p.
                for (std::size_t i = 0; i + 1 < count; ++i) {
                    const Fixed c = GetPoint(pts + i * kPointBytes), next = GetPoint(pts + (i + 1) * kPointBytes);
                    const Fixed e = i + 2 == count ? next : Fixed{(c.x + next.x) / 2, (c.y + next.y) / 2};
                    const gePoint2 s = ToPoint(last), cp = ToPoint(c), ep = ToPoint(e);
                    // The cubic's control points lie two thirds of the way from each end to the
                    // quadratic's. From (0,0) by (3,3) to (6,0) they are (2,2) and (4,2).
                    triples.push_back({Towards(s, cp, 2.0 / 3.0), Towards(cp, ep, 1.0 / 3.0), ep});
                    last = e;
                }
                break;
            case txtTT_PRIM_CSPLINE:
                if (count == 0 || count % 3 != 0) return false;
                for (std::size_t i = 0; i < count; i += 3) {
                    const Fixed e = GetPoint(pts + (i + 2) * kPointBytes);
                    triples.push_back({ToPoint(GetPoint(pts + i * kPointBytes)),
                                       ToPoint(GetPoint(pts + (i + 1) * kPointBytes)), ToPoint(e)});
                    last = e;
                }
                break;
            default:
                return false;
        }
    }
    return true;
}

// A cubic with its control points swapped like this runs along its straight chord, so one that
// came from a cubic record keeps its shape as a line.
bool IsLine(const gePoint2& from, const Triple& t) {
    return from.IsCoincident(t.c2, kCoincident) && t.end.IsCoincident(t.c1, kCoincident);
}

// Only the first segment passes its start point; the later ones continue from the contour's end.
// No triples, as for a lone point, give an empty contour.
std::unique_ptr<vdContour> BuildContour(const gePoint2& start, const std::vector<Triple>& triples, double tolerance) {
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    gePoint2 from = start;
    for (const Triple& t : triples) {
        const bool first = contour->IsEmpty();
        bool done;
        if (IsLine(from, t))
            done = first ? contour->AppendLine(from, t.end) : contour->LineTo(t.end);
        else
            done = first ? contour->AppendBezier(from, t.end, t.c1, t.c2) : contour->BezierTo(t.end, t.c1, t.c2);
        if (!done) return nullptr;
        from = t.end;
    }
    return contour;
}

}  // namespace

bool txtGlyphToRecords(const fnGlyph& glyph, std::vector<std::uint8_t>& out) {
    const std::size_t before = out.size();
    for (const fnGlyph::Point& p : glyph.points)
        if (!FitsFixed(p)) return false;
    if (glyph.tags.size() != glyph.points.size()) return false;
    int first = 0;
    for (const int last : glyph.contourEnds) {
        // Contour ends must rise, so no contour is empty. The resize also removes the polygons
        // already written for earlier contours.
        if (last < first || last >= static_cast<int>(glyph.points.size()) || !AppendPolygon(glyph, first, last, out)) {
            out.resize(before);
            return false;
        }
        first = last + 1;
    }
    return true;
}

std::unique_ptr<vdContourGroup> GlyphOutlineToContours(std::span<const std::uint8_t> buffer, double tolerance) {
    auto group = std::make_unique<vdContourGroup>(true);
    std::size_t pos = 0;
    std::vector<Triple> triples;
    while (pos < buffer.size()) {
        if (buffer.size() - pos < kHeaderBytes) return nullptr;
        const std::uint8_t* header = buffer.data() + pos;
        const std::size_t bytes = Get32(header);
        // bytes counts the header too: a smaller value would wrap the size passed to ReadCurves,
        // and the minimum also keeps pos moving forward.
        if (Get32(header + 4) != txtTT_POLYGON_TYPE || bytes < kHeaderBytes || bytes > buffer.size() - pos)
            return nullptr;
        const Fixed start = GetPoint(header + 8);
        Fixed last = start;
        triples.clear();
        if (!ReadCurves(header + kHeaderBytes, bytes - kHeaderBytes, last, triples)) return nullptr;
        // Exact on purpose: a polygon that ends anywhere else is closed by a line.
        if (!(last == start)) triples.push_back({ToPoint(start), ToPoint(last), ToPoint(start)});
        std::unique_ptr<vdContour> contour = BuildContour(ToPoint(start), triples, tolerance);
        if (!contour) return nullptr;
        group->AddTail(std::move(contour));
        pos += bytes;
    }
    return group;
}
