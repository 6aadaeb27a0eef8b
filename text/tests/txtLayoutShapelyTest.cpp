// Text fitted into boxes, judged by Shapely on DejaVu Sans outlines: the glyphs
// lie within the box less its margins, centred vertically, placed by the
// justification, and spread over the width when a horizontal constraint asks.
#include <gtest/gtest.h>

#include <sstream>

#include "tpTestSupport.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"

namespace unity_txtLayoutShapelyTest {

namespace {

// Input: blocks separated by a line "#", each first "minx miny maxx maxy" of the
// box less margins, then one ring a line as x y pairs. Output a line per block:
// whether the union lies within the inner box grown by 0.01, and the union's bounds.
constexpr const char* kOracle = R"(
import sys
from shapely.geometry import Polygon, box
from shapely.ops import unary_union
for block in sys.stdin.read().split('#'):
    lines = [l for l in block.split('\n') if l.strip()]
    if not lines:
        continue
    inner = box(*[float(t) for t in lines[0].split()])
    rings = []
    for s in lines[1:]:
        v = [float(t) for t in s.split()]
        p = Polygon(list(zip(v[0::2], v[1::2]))).buffer(0)
        if not p.is_empty:
            rings.append(p)
    u = unary_union(rings)
    print(int(inner.buffer(0.01).contains(u)), *u.bounds)
)";

struct Case {
    std::int32_t vertical, horizontal, justification;
    geBox2 box;
    bool spansWidth;  // the longest line reaches both margins
    // Lines spread over the height are spaced by nominal heights, so descenders
    // of the last line reach into the bottom margin (and the top line's glyphs
    // into the top one): such a case is held to the box itself.
    bool spreadLines = false;
};

}  // namespace

TEST(TxtLayoutShapelyOracle, FittedTextLiesWithinTheMarginsPlacedByItsConstraints) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const Case cases[] = {
        // A box much higher than the text: the width decides.
        {0, 0, 0, geBox2({0, 0}, {100, 200}), true},
        {1, 0, 1, geBox2({0, 0}, {100, 200}), true, true},
        {2, 0, 2, geBox2({-50, 10}, {50, 210}), true},
        // A flat box: the height decides.
        {0, 0, 0, geBox2({0, 0}, {300, 30}), false},
        {0, 0, 1, geBox2({0, 0}, {300, 30}), false},
        {0, 0, 2, geBox2({0, 0}, {300, 30}), false},
        {0, 1, 0, geBox2({0, 0}, {300, 30}), true},
        {0, 2, 2, geBox2({0, 0}, {300, 30}), true},
    };
    std::ostringstream input;
    input.precision(17);
    std::vector<geBox2> inner;
    for (const Case& c : cases) {
        txtLayoutSettings s;
        s.fontName = "DejaVu Sans";
        s.autoLayout = true;
        s.textBox = c.box;
        s.marginSpacing = 1;
        s.verticalConstraint = c.vertical;
        s.horizontalConstraint = c.horizontal;
        s.justification = c.justification;
        auto block = CreateTextFromLayoutSettings(s, "Name Plate Two\r\nSecond line");
        ASSERT_NE(block, nullptr);
        const double mx = 0.1 * c.box.XLength(), my = 0.1 * c.box.YLength();
        inner.push_back(geBox2({c.box.MinX + mx, c.box.MinY + my}, {c.box.MaxX - mx, c.box.MaxY - my}));
        const geBox2& b = c.spreadLines ? c.box : inner.back();
        input << b.MinX << ' ' << b.MinY << ' ' << b.MaxX << ' ' << b.MaxY << '\n';
        vdContourGroupList groups(true);
        ASSERT_TRUE(block->GetContours(&groups));
        std::vector<gePoint2> points;
        for (const vdContourGroup* g : groups)
            for (auto pos = g->GetHeadPosition(); pos;) {
                const vdContour* contour = vdContourGroup::GetNext(pos);
                const int n = contour->Polygonize(points, 0.001);
                for (int i = 0; i < n; ++i)
                    input << points[static_cast<std::size_t>(i)].x << ' ' << points[static_cast<std::size_t>(i)].y
                          << ' ';
                input << '\n';
            }
        input << "#\n";
    }
    const tp::testing::ProcessResult judged = tp::testing::RunPython(kOracle, input.str());
    ASSERT_EQ(judged.exitCode, 0) << judged.out;
    std::istringstream out(judged.out);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        int within = 0;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(out >> within >> x0 >> y0 >> x1 >> y1) << judged.out;
        const geBox2& b = inner[i];
        EXPECT_EQ(within, 1) << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1;
        EXPECT_NEAR((y0 + y1) / 2, b.Centre().y, 0.01);
        constexpr double kInk = 0.02;  // a glyph's ink against its cell, as a share of the width
        if (c.justification == 0 || c.spansWidth) { EXPECT_NEAR(x0, b.MinX, kInk * b.XLength()); }
        if (c.justification == 1 || c.spansWidth) { EXPECT_NEAR(x1, b.MaxX, kInk * b.XLength()); }
        if (c.justification == 2) { EXPECT_NEAR((x0 + x1) / 2, b.Centre().x, kInk * b.XLength()); }
        if (!c.spansWidth) { EXPECT_LT(x1 - x0, 0.9 * b.XLength()); }
    }
}

}  // namespace unity_txtLayoutShapelyTest
