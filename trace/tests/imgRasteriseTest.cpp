/*
 * Checks how closed contours are drawn into a one-bit mask. Contours and a world box go to
 * RasteriseContours together with a bitmap description, and the resulting bits are read back as
 * rows of text. Small masks are compared with drawings worked out by hand, bad input must be
 * refused with the buffer untouched, and random star shapes are compared with shapely away from
 * their edges.
 */
#include "imgRasterise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geBox.h"
#include "imgTestSupport.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_imgRasteriseTest {

namespace {

using tp::testing::MakePolygonContour;

// A mask that owns its pixels, with a description pointing into them. The stride is declared
// before the bits because it sets their size: 8 pixels take 2 bytes a row, 17 take 4 and 60 take
// 8. Moving keeps the pixel buffer and so the pointer; a copy's description would still point at
// the source's pixels.
struct Bitmap {
    int w, h, stride;
    std::vector<std::uint8_t> bits;
    imgBitmapDesc desc;
    // Even row bytes, as the cell masks use.
    Bitmap(int width, int height)
        : w(width), h(height), stride((width + 15) / 16 * 2), bits(static_cast<std::size_t>(stride * height)),
          desc{width, height, stride, 1, 1, bits.data(), bits.size()} {}
    // The leftmost pixel is the top bit of its byte: x = 10 is read from byte 1 with mask 0x20.
    bool Get(int x, int y) const { return bits[static_cast<std::size_t>(y * stride + x / 8)] & (0x80 >> (x % 8)); }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            std::string r;
            for (int x = 0; x < w; ++x) r += Get(x, y) ? '#' : '.';
            rows.push_back(r);
        }
        return rows;
    }
};

struct GoldenCase {
    const char* name;
    std::vector<std::vector<gePoint2>> polygons;
    std::vector<std::string> rows;
};

// Worked by hand from the header's pixel rules on an 8 x 8 mask over (0,0)-(8,8).
TEST(RasteriseContoursTest, GoldenMasks) {
    // The box is as many units wide as the mask has pixels, so contour coordinates are pixel
    // corners and the drawings can be read directly against the points.
    const std::vector<GoldenCase> cases = {
        {"square on cell corners: fill 2..4, the pen adds row and column 5",
         {{{2, 2}, {5, 2}, {5, 5}, {2, 5}}},
         {"........", "........", "..####..", "..####..", "..####..", "..####..", "........", "........"}},
        {"ring: the hole keeps the one pixel the inner pen leaves",
         {{{1, 1}, {7, 1}, {7, 7}, {1, 7}}, {{3, 3}, {3, 5}, {5, 5}, {5, 3}}},
         {"........", ".#######", ".#######", ".#######", ".###.###", ".#######", ".#######", ".#######"}},
        {"self-crossing bow tie, alternate rule; centres on the right edges stay out",
         {{{1, 1}, {7, 7}, {7, 1}, {1, 7}}},
         {"........", ".#....##", ".##..###", ".#######", ".##.####", ".#.#.###", ".##...##", ".#.....#"}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        vdContourGroup group(true);
        for (const auto& poly : c.polygons) group.AddTail(MakePolygonContour(poly));
        Bitmap bm(8, 8);
        geBox2 box;
        box.Merge(0, 0);
        // Two opposite corners are enough to span the box; a box with nothing merged into it is
        // one of the refused inputs below.
        box.Merge(8, 8);
        ASSERT_TRUE(RasteriseContours(&bm.desc, box, group));
        EXPECT_EQ(bm.Rows(), c.rows);
    }
}

TEST(RasteriseContoursTest, RefusesBadInputWithoutWriting) {
    vdContourGroup square(true);
    square.AddTail(MakePolygonContour({{1, 1}, {3, 1}, {3, 3}, {1, 3}}));
    geBox2 box;
    box.Merge(0, 0);
    box.Merge(8, 8);
    const double inf = std::numeric_limits<double>::infinity();

    // Starts all zero and is shared by the refused calls below, so one comparison at the end shows
    // whether a refused call wrote to it.
    Bitmap bm(8, 8);
    EXPECT_FALSE(RasteriseContours(nullptr, box, square));
    struct DescCase { const char* name; imgBitmapDesc desc; };
    // Fields run width, height, stride, planes, bits a pixel, pixels, buffer size, and each row
    // spoils one thing. 17 pixels need 3 bytes, so a stride of 2 is too short; 8 rows of 4 bytes
    // need 32, and the buffer has 16.
    const std::vector<DescCase> descs = {
        {"no pixels", {8, 8, 2, 1, 1, nullptr, 16}},
        {"two planes", {8, 8, 2, 2, 1, bm.bits.data(), 16}},
        {"8 bits a pixel", {8, 8, 2, 1, 8, bm.bits.data(), 16}},
        {"stride below the width", {17, 8, 2, 1, 1, bm.bits.data(), 16}},
        // The stride came from the caller: a buffer too small for it was written past.
        {"buffer smaller than stride x height", {8, 8, 4, 1, 1, bm.bits.data(), 16}},
        {"no rows", {8, 0, 2, 1, 1, bm.bits.data(), 16}},
    };
    for (auto d : descs) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(RasteriseContours(&d.desc, box, square));
    }
    // Has width but no height, so there is no scale from world to pixels in y.
    geBox2 flat;
    flat.Merge(0, 0);
    flat.Merge(8, 0);
    geBox2 infinite = box;
    infinite.MaxX = inf;
    EXPECT_FALSE(RasteriseContours(&bm.desc, geBox2{}, square));
    EXPECT_FALSE(RasteriseContours(&bm.desc, flat, square));
    EXPECT_FALSE(RasteriseContours(&bm.desc, infinite, square));

    // Four groups that cannot be drawn: no contour at all, a line that does not close, a vertex
    // that is not a number, and a vertex at 1e12, far beyond a 32-bit integer.
    vdContourGroup empty(true), open(true), nan(true), far(true);
    auto line = std::make_unique<vdContour>(-1, 0.001);
    line->AppendPoint(1, 1);
    line->LineTo(gePoint2{5, 5});
    open.AddTail(std::move(line));
    nan.AddTail(MakePolygonContour({{1, 1}, {std::nan(""), 1}, {3, 3}}));
    far.AddTail(MakePolygonContour({{1, 1}, {1e12, 1}, {3, 3}}));
    EXPECT_FALSE(RasteriseContours(&bm.desc, box, empty));
    EXPECT_FALSE(RasteriseContours(&bm.desc, box, open));
    EXPECT_FALSE(RasteriseContours(&bm.desc, box, nan));
    EXPECT_FALSE(RasteriseContours(&bm.desc, box, far));
    EXPECT_EQ(bm.bits, std::vector<std::uint8_t>(bm.bits.size(), 0));
}

// Oracle: shapely's containment of pixel centres in random star polygons, some with
// a star hole (alternate rule), after rounding the vertices as the mask does.
// Pixels whose centre lies within 1.25 of an edge are left out: the pen decides
// there (its pixels lie within half a pixel of the edge, their centres within
// 1.21).
TEST(RasteriseContoursTest, AgreesWithShapelyAwayFromEdges) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // The seed fixes the generator's numbers, but the standard leaves the distribution's method
    // open, so another standard library may draw other stars.
    std::mt19937 rng(7105);
    std::ostringstream input;
    std::vector<Bitmap> masks;
    constexpr int kW = 60, kH = 50;
    for (int k = 0; k < 10; ++k) {
        vdContourGroup group(true);
        std::vector<std::vector<gePoint2>> polys;
        // Odd rounds add a second star round the same centre as a hole. Its radii stay within 4 to
        // 10 and the outer ones within 12 to 24.
        const int rings = k % 2 ? 2 : 1;
        for (int r = 0; r < rings; ++r) {
            std::uniform_real_distribution<double> radius(r ? 4.0 : 12.0, r ? 10.0 : 24.0);
            const int n = 5 + static_cast<int>(rng() % 12);
            std::vector<gePoint2> pts;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * std::numbers::pi * i / n;
                const double rad = radius(rng);
                // The centre moves by 0.37 a round, which varies the fractions that get rounded.
                // The largest reach is 33.33 + 24 = 57.33 across and 49 down, so every star stays
                // inside the 60 x 50 mask.
                pts.push_back({30.0 + 0.37 * k + rad * std::cos(a), 25.0 + rad * std::sin(a)});
            }
            group.AddTail(MakePolygonContour(pts));
            polys.push_back(pts);
        }
        Bitmap& bm = masks.emplace_back(kW, kH);
        geBox2 box;
        box.Merge(0, 0);
        box.Merge(kW, kH);
        ASSERT_TRUE(RasteriseContours(&bm.desc, box, group));
        // An M line carries the rows of a mask, and the P lines after it carry its polygons.
        input << "M";
        for (const std::string& row : bm.Rows()) input << ' ' << row;
        input << '\n';
        for (const auto& poly : polys) {
            input << "P";
            // 17 digits bring a double back unchanged, so Python rounds the same values as the
            // mask did.
            input.precision(17);
            for (const gePoint2& p : poly) input << ' ' << p.x << ' ' << p.y;
            input << '\n';
        }
    }
    // A pixel counts as inside when an odd number of polygons contain its centre, which is the
    // alternate rule. Truncating after adding 0.5 rounds to nearest here because the coordinates
    // are positive: 12.6 gives 13.
    const std::string check = R"PY(
import sys
from shapely.geometry import Polygon, Point
masks = []
for line in sys.stdin:
    f = line.split()
    if f[0] == 'M': masks.append((f[1:], []))
    else:
        v = list(map(float, f[1:]))
        # The mask's vertices: each point rounded by adding 0.5 and truncating.
        masks[-1][1].append(Polygon([(int(x + 0.5), int(y + 0.5)) for x, y in zip(v[0::2], v[1::2])]))
bad = 0
for rows, polys in masks:
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            p = Point(x + 0.5, y + 0.5)
            if min(poly.exterior.distance(p) for poly in polys) < 1.25: continue
            inside = sum(poly.contains(p) for poly in polys) % 2 == 1
            if inside != (c == '#'): bad += 1
print(bad)
)PY";
    const auto result = tp::testing::RunPython(check, input.str());
    ASSERT_EQ(result.exitCode, 0);
    // The script prints the number of differing pixels, so a single one fails the test.
    EXPECT_EQ(result.out, "0\n");
}

}  // namespace

}  // namespace unity_imgRasteriseTest
