#include "imgRasterise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "geBox.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

// Pixel coordinates are kept within +-2^29 so that the exact crossing arithmetic
// below (products of two coordinates times 4) stays inside 64 bits.
constexpr double kCoordLimit = 536870912.0;  // 2^29 pixels
// A polygon is open when its ends lie further apart than this (world units).
constexpr double kOpenGap = 1e-8;

struct IPoint {
    std::int64_t x;
    std::int64_t y;
};

struct Edge {
    IPoint a;  // the end with the smaller y
    IPoint b;
    std::int64_t firstRow;  // rows whose centre line y + 0.5 lies in [a.y, b.y)
    std::int64_t endRow;
};

class Mask {
public:
    explicit Mask(const imgBitmapDesc& d) : d_(d) {}
    int Width() const { return d_.width; }
    int Height() const { return d_.height; }

    void Set(std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= d_.width || y >= d_.height) return;
        d_.bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(d_.widthBytes) + static_cast<std::size_t>(x >> 3)] |=
            static_cast<std::uint8_t>(0x80u >> (x & 7));
    }

    // Sets pixels x0 .. x1 - 1 of row y, clipped to the mask.
    void SetSpan(int y, std::int64_t x0, std::int64_t x1) {
        x0 = std::max<std::int64_t>(x0, 0);
        x1 = std::min<std::int64_t>(x1, d_.width);
        if (x0 >= x1) return;
        std::uint8_t* row = d_.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(d_.widthBytes);
        while (x0 < x1 && (x0 & 7)) Set(x0++, y);
        while (x1 > x0 && (x1 & 7)) Set(--x1, y);
        if (x0 < x1) std::fill(row + (x0 >> 3), row + (x1 >> 3), std::uint8_t{0xFF});
    }

private:
    const imgBitmapDesc& d_;
};

bool IsUsableDescription(const imgBitmapDesc* d) {
    if (!d || !d->bits || d->width <= 0 || d->height <= 0 || d->planes != 1 || d->bitsPerPixel != 1) return false;
    if (d->widthBytes < (std::int64_t{d->width} + 7) / 8) return false;
    // The stride and height come from the caller's description: check them
    // against the buffer before writing a single byte.
    const auto needed = static_cast<std::uint64_t>(d->widthBytes) * static_cast<std::uint64_t>(d->height);
    return needed <= d->bitsSize;
}

bool IsUsableBox(const geBox2& box) {
    if (box.IsInvalid()) return false;
    for (double v : {box.MinX, box.MinY, box.MaxX, box.MaxY})
        if (!std::isfinite(v)) return false;
    return box.MaxX - box.MinX > 0.0 && box.MaxY - box.MinY > 0.0;
}

// The closed polygons of the group's closed contours in pixel coordinates; false
// on a point that is not finite or is too far out.
bool MapPolygons(const vdContourGroup& group, const geBox2& box, double sx, double sy,
                 std::vector<std::vector<IPoint>>& polygons, int& closed) {
    const double tol = (sx + sy) / 4.0;
    std::vector<gePoint2> pts;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c->IsClosed()) continue;
        ++closed;
        pts.clear();
        const int n = c->Polygonize(pts, tol);
        if (n <= 2) continue;
        pts.resize(static_cast<std::size_t>(n));
        if (std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y) > kOpenGap)
            pts.push_back(pts.front());
        std::vector<IPoint>& poly = polygons.emplace_back();
        poly.reserve(pts.size());
        for (const gePoint2& p : pts) {
            const double px = (p.x - box.MinX) / sx + 0.5;
            const double py = (p.y - box.MinY) / sy + 0.5;
            if (!(std::fabs(px) < kCoordLimit) || !(std::fabs(py) < kCoordLimit)) return false;
            poly.push_back({static_cast<std::int64_t>(px), static_cast<std::int64_t>(py)});
        }
    }
    return true;
}

// The first pixel whose centre lies at or right of the edge's crossing with the
// centre line of row `row`: the smallest px with (2px + 1) >= 2 * crossing.
std::int64_t FirstPixelFrom(const Edge& e, std::int64_t row) {
    const std::int64_t dy = e.b.y - e.a.y;  // > 0
    const std::int64_t dx = e.b.x - e.a.x;
    // 2 * crossing = num / dy, exactly.
    const std::int64_t num = 2 * e.a.x * dy + (2 * row + 1 - 2 * e.a.y) * dx;
    // ceil((num - dy) / (2 dy)) with a positive divisor.
    const std::int64_t top = num - dy;
    const std::int64_t div = 2 * dy;
    std::int64_t q = top / div;
    if (top % div != 0 && top > 0) ++q;
    return q;
}

void FillEvenOdd(const std::vector<std::vector<IPoint>>& polygons, Mask& mask) {
    std::vector<Edge> edges;
    for (const auto& poly : polygons)
        for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
            IPoint a = poly[i], b = poly[i + 1];
            if (a.y == b.y) continue;  // horizontal edges cross no centre line
            if (a.y > b.y) std::swap(a, b);
            const std::int64_t first = std::max<std::int64_t>(a.y, 0);
            const std::int64_t end = std::min<std::int64_t>(b.y, mask.Height());
            if (first < end) edges.push_back({a, b, first, end});
        }
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.firstRow < r.firstRow; });

    std::vector<const Edge*> active;
    std::vector<std::int64_t> xs;
    std::size_t next = 0;
    for (int row = 0; row < mask.Height(); ++row) {
        while (next < edges.size() && edges[next].firstRow == row) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [row](const Edge* e) { return e->endRow <= row; }),
                     active.end());
        if (active.empty()) continue;
        xs.clear();
        for (const Edge* e : active) xs.push_back(FirstPixelFrom(*e, row));
        // The first pixel at or right of a crossing grows with the crossing, so
        // sorting these pairs the crossings as sorting the crossings would.
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) mask.SetSpan(row, xs[i], xs[i + 1]);
    }
}

// floor((2 i m + n - 1) / (2 n)): i m / n rounded to nearest, halves down.
std::int64_t RoundedStep(std::int64_t i, std::int64_t m, std::int64_t n) {
    return (2 * i * m + n - 1) / (2 * n);
}

void DrawLine(IPoint p, IPoint q, Mask& mask) {
    const std::int64_t dx = q.x - p.x, dy = q.y - p.y;
    const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0) return;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major0 = xMajor ? p.x : p.y;
    const std::int64_t minor0 = xMajor ? p.y : p.x;
    const std::int64_t dMajor = xMajor ? dx : dy;
    const std::int64_t dMinor = xMajor ? dy : dx;
    const std::int64_t majorSize = xMajor ? mask.Width() : mask.Height();
    const std::int64_t majorSign = dMajor > 0 ? 1 : -1;
    const std::int64_t minorSign = dMinor >= 0 ? 1 : -1;
    // Only the steps whose major coordinate lies on the mask: a line from far
    // outside costs no more than one across it.
    std::int64_t iFirst = 0, iEnd = n;
    if (majorSign > 0) {
        iFirst = std::max<std::int64_t>(iFirst, -major0);
        iEnd = std::min<std::int64_t>(iEnd, majorSize - major0);
    } else {
        iFirst = std::max<std::int64_t>(iFirst, major0 - (majorSize - 1));
        iEnd = std::min<std::int64_t>(iEnd, major0 + 1);
    }
    for (std::int64_t i = iFirst; i < iEnd; ++i) {
        const std::int64_t major = major0 + majorSign * i;
        const std::int64_t minor = minor0 + minorSign * RoundedStep(i, std::llabs(dMinor), n);
        if (xMajor)
            mask.Set(major, minor);
        else
            mask.Set(minor, major);
    }
}

}  // namespace

bool RasteriseContours(imgBitmapDesc* desc, const geBox2& box, const vdContourGroup& group) {
    if (!IsUsableDescription(desc) || !IsUsableBox(box) || group.IsEmpty()) return false;
    const double sx = (box.MaxX - box.MinX) / desc->width;
    const double sy = (box.MaxY - box.MinY) / desc->height;
    if (!(sx > 0.0) || !(sy > 0.0) || !std::isfinite(sx) || !std::isfinite(sy)) return false;

    std::vector<std::vector<IPoint>> polygons;
    try {
        int closed = 0;
        if (!MapPolygons(group, box, sx, sy, polygons, closed) || closed == 0) return false;
        Mask mask(*desc);
        FillEvenOdd(polygons, mask);
        for (const auto& poly : polygons)
            for (std::size_t i = 0; i + 1 < poly.size(); ++i) DrawLine(poly[i], poly[i + 1], mask);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
