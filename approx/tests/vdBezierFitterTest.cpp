// Béziers of bulge polylines replaced by lines and arcs through the curve
// approximation, measured against the curves by Shapely.
#include "vdBezierFitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apxTestCurves.h"
#include "tpTestSupport.h"
#include "vdBulgePolyline.h"
#include "vdContour.h"

namespace unity_vdBezierFitterTest {

namespace {

// A profile of every segment kind: a line, a Bézier quarter circle of radius 10,
// an S-bend, an arc (kept) and a last Bézier, all multiplied by `scale`.
std::unique_ptr<vdBulgePolyline> MixedProfile(double scale) {
    constexpr double k = 0.5522847498;   // a quarter circle's control distance per unit radius
    auto p = NewBulgePolyline(5, 0.0, 0.0, 0.0);
    p->SetLine(0);
    p->SetVertexPoint(1, {5, 0});
    p->SetBezier(1, {5 + 10 * k, 0}, {15, 10 - 10 * k});
    p->SetVertexPoint(2, {15, 10});
    p->SetBezier(2, {15, 16}, {25, 14});
    p->SetVertexPoint(3, {25, 20});
    p->SetArc(3, 0.4);
    p->SetVertexPoint(4, {20, 25});
    p->SetBezier(4, {17, 28}, {13, 30});
    p->SetEnd(5, false);
    p->SetVertexPoint(5, {10, 30});
    p->Scale(scale);
    return p;
}

// One segment a line: kind, ends, then the bulge or the two control points.
void WriteSegments(std::ostringstream& out, const char* title, const vdBulgePolyline& p) {
    out.precision(17);
    out << title << "\n";
    for (int i = 0; i < p.SegmentCount(); ++i) {
        const gePoint2 a = p.VertexPoint(i), b = p.VertexPoint(i + 1);
        const int kind = p.VertexKind(i);
        out << (kind == vdBulgePolyline::kArc ? "A" : kind == vdBulgePolyline::kBezier ? "B" : "L") << ' ' << a.x
            << ' ' << a.y << ' ' << b.x << ' ' << b.y;
        if (kind == vdBulgePolyline::kArc) out << ' ' << p.Bulge(i);
        if (kind == vdBulgePolyline::kBezier) {
            const gePoint2 c1 = p.ControlPoint1(i), c2 = p.ControlPoint2(i);
            out << ' ' << c1.x << ' ' << c1.y << ' ' << c2.x << ' ' << c2.y;
        }
        out << "\n";
    }
}

// Samples every segment on its own terms (Bernstein form; arcs about the centre
// their bulge gives, in chords far inside the tolerance) and prints, for each
// case, how much of the approximation lies outside the source widened by the
// tolerance and how much of the source outside the approximation widened by it
// (both 0: their Hausdorff distance is within the tolerance), then how much of
// the approximation lies outside the source widened by a twentieth of it (not
// 0: the fit does differ from the curves, so the test has teeth).
const char* const kHausdorffOracle = R"(
import math, sys
from shapely.geometry import LineString
def arc(p0, p1, bulge, sagitta):
    theta = 4 * math.atan(bulge)
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    d = math.hypot(dx, dy)
    h = (d / 2) / math.tan(theta / 2)
    cx, cy = (p0[0] + p1[0]) / 2 - dy / d * h, (p0[1] + p1[1]) / 2 + dx / d * h
    r, a0 = math.hypot(p0[0] - cx, p0[1] - cy), math.atan2(p0[1] - cy, p0[0] - cx)
    n = max(8, math.ceil(abs(theta) / (2 * math.acos(max(-1.0, 1 - sagitta / r)))))
    return [(cx + r * math.cos(a0 + theta * i / n), cy + r * math.sin(a0 + theta * i / n)) for i in range(n + 1)]
cases, current = [], None
for text in sys.stdin:
    w = text.split()
    if not w:
        continue
    if w[0] == 'CASE':
        cases.append({'tol': float(w[1]), 'SRC': [], 'RES': []})
        continue
    if w[0] in ('SRC', 'RES'):
        current = cases[-1][w[0]]
        continue
    v = [float(x) for x in w[1:]]
    p0, p1 = (v[0], v[1]), (v[2], v[3])
    if w[0] == 'L' or (w[0] == 'A' and v[4] == 0):
        pts = [p0, p1]
    elif w[0] == 'A':
        pts = arc(p0, p1, v[4], cases[-1]['tol'] / 100)
    else:
        pts = bezier(p0, (v[4], v[5]), (v[6], v[7]), p1)
    current.extend(pts if not current else pts[1:])
for c in cases:
    src, res, tol = LineString(c['SRC']), LineString(c['RES']), c['tol']
    print(res.difference(src.buffer(tol, 64)).length, src.difference(res.buffer(tol, 64)).length,
          res.difference(src.buffer(tol / 20, 64)).length)
)";
TEST(vdBezierFitter, BeziersBecomeFewLinesAndArcsWithinTheToleranceOfTheCurves) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    ASSERT_EQ(GetBezierFitter(), &FitBeziersWithLinesAndArcs);   // installed as the library loaded
    struct Case {
        const char* name;
        double scale;
        double tol;
    };
    // The tools' own tolerances in millimetres and in inches, and a coarse one.
    const Case cases[] = {
        {"millimetres", 1.0, 0.001},
        {"inches", 1 / 25.4, 0.0000393700787},
        {"coarse", 1.0, 0.05},
    };
    std::ostringstream input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = MixedProfile(c.scale);
        std::string reason;
        auto fitted = source->ApproximateBeziers(vdBulgePolyline::kApproximateLinesAndArcs, c.tol, &reason);
        ASSERT_TRUE(fitted) << reason;
        EXPECT_FALSE(fitted->ContainsBeziers());
        int arcs = 0, keptArc = -1;
        for (int i = 0; i < fitted->SegmentCount(); ++i) {
            if (fitted->VertexKind(i) != vdBulgePolyline::kArc) continue;
            ++arcs;
            if (fitted->VertexPoint(i) == source->VertexPoint(3)) keptArc = i;
        }
        // The round curves came back as arcs, besides the arc that was there.
        ASSERT_GE(keptArc, 0);
        EXPECT_EQ(fitted->Bulge(keptArc), 0.4);
        EXPECT_EQ(fitted->VertexPoint(keptArc + 1), source->VertexPoint(4));
        EXPECT_GE(arcs, 3);
        // Far fewer pieces than lines through the curves at the same tolerance.
        auto flattened = source->CreatePolygonizedCopy(true, c.tol);
        ASSERT_TRUE(flattened);
        EXPECT_LT(fitted->SegmentCount() * 2, flattened->SegmentCount());
        EXPECT_EQ(fitted->VertexPoint(0), source->VertexPoint(0));
        EXPECT_EQ(fitted->VertexPoint(fitted->SegmentCount()), source->VertexPoint(5));
        input << "CASE " << c.tol << "\n";
        WriteSegments(input, "SRC", *source);
        WriteSegments(input, "RES", *fitted);
    }
    const auto result = tp::testing::RunPython(std::string(apx::testing::kPyBezier) + kHausdorffOracle, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double fitOutside = -1, sourceOutside = -1, outsideATwentieth = -1;
        ASSERT_TRUE(lines >> fitOutside >> sourceOutside >> outsideATwentieth);
        EXPECT_EQ(fitOutside, 0.0);
        EXPECT_EQ(sourceOutside, 0.0);
        EXPECT_GT(outsideATwentieth, 0.0);
    }
}

TEST(vdBezierFitter, RefusesWhatItCannotFit) {
    vdContour empty(0.01);
    EXPECT_FALSE(FitBeziersWithLinesAndArcs(empty, 0.01));
    vdContour curve(0.01);
    curve.AppendPoint(gePoint2{0, 0});
    curve.BezierTo(gePoint2{3, 3}, gePoint2{1, 0}, gePoint2{3, 1});
    EXPECT_FALSE(FitBeziersWithLinesAndArcs(curve, 0.0));
    EXPECT_FALSE(FitBeziersWithLinesAndArcs(curve, -1.0));
    auto fitted = FitBeziersWithLinesAndArcs(curve, 0.01);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->StartPoint2D(), (gePoint2{0, 0}));
    EXPECT_EQ(fitted->EndPoint2D(), (gePoint2{3, 3}));
}

}  // namespace

}  // namespace unity_vdBezierFitterTest
