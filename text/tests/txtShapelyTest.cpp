// Text attached to a vector, judged by Shapely: each glyph stands at the
// offset asked for, clear of the vector, and no two glyphs overlap.
#include <gtest/gtest.h>

#include <sstream>

#include "tpTestSupport.h"
#include "txtBlock.h"
#include "txtTestFont.h"
#include "vcCadContour.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace unity_txtShapelyTest {

namespace {

// Input: the vector's points on one line, then one glyph ring a line, all as
// x y pairs; the first two points of a ring are its baseline ends. Output: the
// largest error of a baseline midpoint's distance from the vector against the
// offset, the smallest distance of a glyph from the vector, and the largest
// area two glyphs share.
constexpr const char* kOracle = R"(
import sys
from shapely.geometry import LineString, Polygon, Point
lines = sys.stdin.read().split('\n')
offset = float(lines[0])
def pts(s):
    v = [float(t) for t in s.split()]
    return list(zip(v[0::2], v[1::2]))
vector = LineString(pts(lines[1]))
rings = [pts(s) for s in lines[2:] if s.strip()]
glyphs = [Polygon(r) for r in rings]
err = max(abs(vector.distance(Point((r[0][0] + r[1][0]) / 2, (r[0][1] + r[1][1]) / 2)) - offset) for r in rings)
clear = min(g.distance(vector) for g in glyphs)
overlap = max([a.intersection(b).area for i, a in enumerate(glyphs) for b in glyphs[i + 1:]] + [0.0])
print(err, clear, overlap, len(glyphs))
)";

}  // namespace

TEST(TxtShapelyOracle, TextOnTheOuterSideOfABentVectorStandsAtItsOffset) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    txtTestFont font;
    txtBlock block("ABCDEFGHIJKLMNOPQRSTUVWXYZ", font, 0, 0, {1, 0}, false);
    // Turning right throughout, so its left-hand side is the outer side.
    const gePoint2 path[] = {{0, 0}, {6, 0.5}, {12, 0}, {17, -3}, {21, -8}};
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->AppendLine(path[0], path[1]);
    for (int i = 2; i < 5; ++i) contour->LineTo(path[i]);
    vcCadContour vector(std::move(contour));
    const double distance = 1.5;
    ASSERT_TRUE(block.AttachToCurve(&vector, false, 1, false, 0, distance));

    std::ostringstream input;
    input.precision(17);
    input << distance << '\n';
    for (const gePoint2& p : path) input << p.x << ' ' << p.y << ' ';
    input << '\n';
    vdContourGroupList groups(true);
    ASSERT_TRUE(block.GetContours(&groups));
    std::vector<gePoint2> points;
    for (const vdContourGroup* g : groups) {
        const int n = g->GetHead()->Polygonize(points, 0.001);
        for (int i = 0; i < n; ++i) {
            const gePoint2& p = points[static_cast<std::size_t>(i)];
            input << p.x << ' ' << p.y << ' ';
        }
        input << '\n';
    }
    const tp::testing::ProcessResult judged = tp::testing::RunPython(kOracle, input.str());
    ASSERT_EQ(judged.exitCode, 0) << judged.out;
    std::istringstream out(judged.out);
    double error = 1, clear = 0, overlap = 1;
    int count = 0;
    ASSERT_TRUE(out >> error >> clear >> overlap >> count) << judged.out;
    EXPECT_EQ(count, 26);
    EXPECT_LT(error, 1e-9);
    EXPECT_GT(clear, distance - 1e-9);
    EXPECT_LT(overlap, 1e-12);
}

}  // namespace unity_txtShapelyTest
