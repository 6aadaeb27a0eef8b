#include "vdContourDerived.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geFunctions.h"
#include "geTestPrinters.h"
#include "tpTestSupport.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdToolProfile.h"

namespace unity_vdContourDerivedTest {

namespace {

constexpr double kPi = std::numbers::pi;

// Line spans through the points, in order (repeat the first point to close).
std::unique_ptr<vdContour> Polyline(const std::vector<gePoint3>& pts, double tol = 0.001) {
    auto c = std::make_unique<vdContour>(tol);
    for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_TRUE(c->AppendLine(pts[i - 1], pts[i]));
    return c;
}

std::vector<const vdSpan*> Spans(const vdContour& c) {
    std::vector<const vdSpan*> out;
    for (auto pos = c.GetHeadPosition(); pos;) out.push_back(c.GetNext(pos));
    return out;
}

void ExpectNear3(const gePoint3& a, const gePoint3& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// ---- toleranced copy ----------------------------------------------------------------------

struct RunCase {
    const char* name;
    std::vector<gePoint3> points;
    int lines;
};

TEST(vdContourDerived, TolerancedCopyReplacesStraightRunsOnly) {
    const double tol = 0.1;
    const std::vector<RunCase> cases = {
        {"vertex 0.5 tol off the line", {{0, 0, 0}, {5, 0.05, 0}, {10, 0, 0}}, 1},
        {"vertex 2 tol off the line", {{0, 0, 0}, {5, 0.2, 0}, {10, 0, 0}}, 2},
        {"vertex 2 tol off in height", {{0, 0, 0}, {5, 0, 0.2}, {10, 0, 0}}, 2},
        {"right angle with legs under tol", {{0, 0, 0}, {0.05, 0, 0}, {0.05, 0.05, 0}}, 2},
        {"turn of 40 degrees on short legs",
         {{0, 0, 0}, {0.05, 0, 0}, {0.05 + 0.05 * std::cos(0.7), 0.05 * std::sin(0.7), 0}}, 1},
        {"zigzag of legs under 1e-4", {{0, 0, 0}, {5e-5, 0, 0}, {5e-5, 5e-5, 0}, {1e-4, 5e-5, 0}}, 1},
        {"long collinear run", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {4, 3, 0}, {4, 6, 0}}, 2},
    };
    for (const RunCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        auto c = Polyline(rc.points, 0.0001);
        auto copy = CreateTolerancedCopy(*c, tol);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->Count(), rc.lines);
        EXPECT_EQ(copy->StartPoint3D(), rc.points.front());
        EXPECT_EQ(copy->EndPoint3D(), rc.points.back());
    }
}

TEST(vdContourDerived, TolerancedCopyKeepsArcsCurvesAndIdentity) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint2{0, 0}, gePoint2{5, 0.01}));
    ASSERT_TRUE(c.LineTo(gePoint2{10, 0}));
    ASSERT_TRUE(c.ArcTo(gePoint2{12, 2}, std::tan(kPi / 8)));
    ASSERT_TRUE(c.LineTo(gePoint2{12, 4}));
    // A Bézier lying along the line is taken into the run; one that bends away is kept.
    ASSERT_TRUE(c.BezierTo(gePoint2{12, 8}, {12.01, 5}, {12.01, 7}));
    ASSERT_TRUE(c.BezierTo(gePoint2{6, 8}, {10, 11}, {8, 11}));
    ASSERT_TRUE(c.LineTo(gePoint2{0, 8}));
    ASSERT_TRUE(c.LineTo(gePoint2{0, 0}));
    ASSERT_TRUE(c.IsClosed());
    c.SetId(7);
    c.SetUuid(utUuid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}});
    c.SetIndex(3);
    c.SetCanJoinToParent(true);

    auto copy = CreateTolerancedCopy(c, 0.05);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Id(), 7);
    EXPECT_EQ(copy->Uuid(), c.Uuid());
    EXPECT_EQ(copy->Index(), -1);
    EXPECT_TRUE(copy->CanJoinToParent());
    EXPECT_DOUBLE_EQ(copy->Tolerance(), 0.001);
    const auto spans = Spans(*copy);
    ASSERT_EQ(spans.size(), 6u);
    EXPECT_TRUE(spans[0]->IsType(vdSpanType::NormalLine));
    EXPECT_EQ(spans[0]->EndPoint3D(), (gePoint3{10, 0, 0}));
    ASSERT_TRUE(spans[1]->IsArcType());
    EXPECT_DOUBLE_EQ(static_cast<const vdArcSpan*>(spans[1])->Bulge(), std::tan(kPi / 8));
    EXPECT_EQ(spans[2]->EndPoint3D(), (gePoint3{12, 8, 0}));  // line and flat Bézier as one line
    EXPECT_TRUE(spans[2]->IsType(vdSpanType::NormalLine));
    ASSERT_TRUE(spans[3]->IsBezierType());
    EXPECT_EQ(static_cast<const vdBezierSpan*>(spans[3])->ControlPoint1(), (gePoint2{10, 11}));
    EXPECT_TRUE(copy->IsClosed());

    EXPECT_FALSE(CreateTolerancedCopy(c, 0.0));
    EXPECT_FALSE(CreateTolerancedCopy(vdContour(0.001), 0.1));
    // One span: a clone.
    auto single = Polyline({{0, 0, 0}, {1, 1, 1}});
    auto clone = CreateTolerancedCopy(*single, 0.1);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->Count(), 1);
}

TEST(vdContourDerived, TolerancedCopyOfALoopThatCollapsesIsAPoint) {
    // Every span of the run lies within the band of the line from its start back
    // to it (legs too short to have a direction): nothing to draw.
    auto c = Polyline({{0, 0, 0}, {5e-5, 0, 0}, {5e-5, 5e-5, 0}, {0, 0, 0}}, 0.00001);
    auto copy = CreateTolerancedCopy(*c, 0.1);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsSinglePoint());
    EXPECT_EQ(copy->StartPoint3D(), (gePoint3{0, 0, 0}));
}

TEST(vdContourDerived, TolerancedCopyStaysWithinToleranceOfANoisyPathByShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // A wavy path with noise: every vertex of it must lie within tol of the copy.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::vector<gePoint3> pts;
    for (int i = 0; i <= 600; ++i) {
        const double x = i * 0.05;
        pts.push_back({x + noise(rng), 2.0 * std::sin(x / 3.0) + (i % 150 < 75 ? 0.0 : 0.5 * x) + noise(rng), 0});
    }
    auto c = Polyline(pts, 0.0001);
    const double tol = 0.08;
    auto copy = CreateTolerancedCopy(*c, tol);
    ASSERT_TRUE(copy);
    EXPECT_LT(copy->Count(), c->Count() / 4);

    std::string input;
    char buf[64];
    auto emit = [&](const std::vector<gePoint2>& line) {
        input += std::to_string(line.size());
        for (const gePoint2& p : line) {
            std::snprintf(buf, sizeof buf, " %.17g %.17g", p.x, p.y);
            input += buf;
        }
        input += "\n";
    };
    std::vector<gePoint2> original, copied;
    for (const gePoint3& p : pts) original.push_back(p.XY());
    copied.push_back(copy->StartPoint2D());
    for (const vdSpan* s : Spans(*copy)) copied.push_back(s->EndPoint2D());
    emit(original);
    emit(copied);
    const auto r = tp::testing::RunPython(R"(
import sys
from shapely.geometry import LineString, Point
rows = [[float(t) for t in line.split()[1:]] for line in sys.stdin]
a, b = [[(r[2*i], r[2*i+1]) for i in range(len(r)//2)] for r in rows]
copy = LineString(b)
print(repr(max(copy.distance(Point(p)) for p in a)))
)",
                                          input);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    double worst = 0.0;
    ASSERT_TRUE(std::istringstream(r.out) >> worst) << r.out;
    EXPECT_LE(worst, tol + 1e-12);
    EXPECT_GT(worst, tol / 4);  // the runs do use the band
}

// ---- polygonised copy and circle ---------------------------------------------------------------

TEST(vdContourDerived, PolygonizedCopyCutsLongSegments) {
    auto line = Polyline({{0, 0, 3}, {10, 0, 3}});
    auto cut = CreatePolygonizedCopy(*line, 0.0, 1.0);
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->Count(), 11);
    for (int i = 0; i < 11; ++i) {
        const vdSpan* s = cut->GetSpanAt(i);
        EXPECT_TRUE(s->IsType(vdSpanType::NormalLine));
        EXPECT_NEAR(s->StartPoint3D().x, 10.0 * i / 11, 1e-12);
        EXPECT_EQ(s->EndPoint3D().z, 0.0);
    }
    EXPECT_EQ(cut->Id(), -1);
    auto whole = CreatePolygonizedCopy(*line, 0.0, 0.0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Count(), 1);
    // A part size absurdly small against the segment is refused, not attempted.
    EXPECT_FALSE(CreatePolygonizedCopy(*line, 0.0, 1e-300));

    vdContour point(0.001);
    ASSERT_TRUE(point.AppendPoint(1.0, 1.0));
    EXPECT_FALSE(CreatePolygonizedCopy(point, 0.0, 0.0));
}

TEST(vdContourDerived, CircleRunsByTheSignOfItsRadius) {
    auto ccw = CreateCircle(1, 2, 5, 0.001, -1.5);
    ASSERT_TRUE(ccw);
    EXPECT_EQ(ccw->Id(), 0);
    EXPECT_EQ(ccw->Count(), 4);
    EXPECT_TRUE(ccw->IsClosed());
    EXPECT_EQ(ccw->StartPoint3D(), (gePoint3{1, 7, -1.5}));
    EXPECT_EQ(ccw->GetSpanAt(0)->EndPoint3D(), (gePoint3{-4, 2, -1.5}));
    EXPECT_NEAR(ccw->SignedArea(), kPi * 25, 0.05);

    auto cw = CreateCircle(1, 2, -5, 0.001, 0);
    ASSERT_TRUE(cw);
    EXPECT_LT(cw->SignedArea(), 0.0);
    EXPECT_EQ(cw->GetSpanAt(0)->EndPoint3D(), (gePoint3{6, 2, 0}));

    // The polygonised copy holds the circle's own polygon, node for node, at z = 0.
    auto poly = CreatePolygonizedCopy(*ccw, 0.0, 0.0);
    ASSERT_TRUE(poly);
    std::vector<gePoint2> nodes;
    ASSERT_EQ(poly->Count() + 1, ccw->Polygonize(nodes, 0.001));
    for (int i = 0; i < poly->Count(); ++i) {
        const vdSpan* s = poly->GetSpanAt(i);
        EXPECT_EQ(s->EndPoint2D(), nodes[i + 1]);
        EXPECT_EQ(s->EndPoint3D().z, 0.0);
        EXPECT_NEAR(std::hypot(s->EndPoint3D().x - 1, s->EndPoint3D().y - 2), 5.0, 1e-9);
    }

    EXPECT_FALSE(CreateCircle(0, 0, 1e-12, 0.001, 0));
    EXPECT_FALSE(CreateCircle(0, 0, -2e8, 0.001, 0));
    EXPECT_FALSE(CreateCircle(0, 0, NAN, 0.001, 0));
    auto unitDefault = CreateCircle(0, 0, 1, 0.0, 0);
    ASSERT_TRUE(unitDefault);
    EXPECT_GT(unitDefault->Tolerance(), 0.0);
}

// ---- leading length --------------------------------------------------------------------------------

TEST(vdContourDerived, CopyLeadingLengthOfLines) {
    auto line = Polyline({{0, 0, 0}, {10, 0, -1}});
    auto three = CopyLeadingLength(*line, 3.0, 0.001, false);
    ASSERT_TRUE(three);
    ASSERT_EQ(three->Count(), 1);
    ExpectNear3(three->EndPoint3D(), {3, 0, -0.3}, 1e-12);
    EXPECT_EQ(three->Id(), -1);

    auto all = CopyLeadingLength(*line, 20.0, 0.001, true);  // open: wrap has no effect
    ASSERT_TRUE(all);
    EXPECT_EQ(all->Count(), 1);
    EXPECT_EQ(all->EndPoint3D(), (gePoint3{10, 0, -1}));

    // Less than 0.001 still missing at the second line: it is left out.
    auto two = Polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    auto first = CopyLeadingLength(*two, 5.0005, 0.001, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Count(), 1);

    // Round a closed square and on along it.
    auto square = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
    auto wrapped = CopyLeadingLength(*square, 6.5, 0.001, true);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->Count(), 7);
    EXPECT_NEAR(wrapped->Length(), 6.5, 1e-12);
    ExpectNear3(wrapped->EndPoint3D(), {0.5, 1, 0}, 1e-12);
    auto unwrapped = CopyLeadingLength(*square, 6.5, 0.001, false);
    ASSERT_TRUE(unwrapped);
    EXPECT_EQ(unwrapped->Count(), 4);

    EXPECT_FALSE(CopyLeadingLength(*line, 0.0, 0.001, false));
    vdContour point(0.001);
    ASSERT_TRUE(point.AppendPoint(1.0, 1.0));
    EXPECT_FALSE(CopyLeadingLength(point, 1.0, 0.001, false));
}

TEST(vdContourDerived, CopyLeadingLengthMeasuresAlongCurves) {
    // A quarter circle of radius 10: 5 along it is the point at 0.5 radians.
    // At depth, after a line: the lines keep the depth.
    vdContour arc(0.001);
    ASSERT_TRUE(arc.AppendLine(gePoint3{10, -1, -2}, gePoint3{10, 0, -2}));
    ASSERT_TRUE(arc.ArcTo(gePoint3{0, 10, -2}, std::tan(kPi / 8)));
    auto part = CopyLeadingLength(arc, 6.0, 0.0001, false);
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->ContainsArcs());
    double lo, hi;
    ASSERT_TRUE(part->GetZRange(lo, hi));
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(hi, -2.0);
    EXPECT_EQ(part->GetFirstSpan()->EndPoint3D(), (gePoint3{10, 0, -2}));
    EXPECT_NEAR(part->Length(), 6.0, 1e-3);
    EXPECT_NEAR(part->EndPoint2D().x, 10 * std::cos(0.5), 1e-3);
    EXPECT_NEAR(part->EndPoint2D().y, 10 * std::sin(0.5), 1e-3);

    // A closed contour of no length must not be walked round for ever.
    vdContour nothing(0.001);
    ASSERT_TRUE(nothing.AppendSpan(new vdLineSpan(gePoint3{0, 0, 0}, gePoint3{0, 0, 0})));
    ASSERT_TRUE(nothing.AppendSpan(new vdLineSpan(gePoint3{0, 0, 0}, gePoint3{0, 0, 0})));
    ASSERT_TRUE(nothing.IsClosed());
    auto none = CopyLeadingLength(nothing, 1.0, 0.001, true);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 2);
}

// ---- square offset corners -------------------------------------------------------------------------

// The rectangle [0, 10] x [0, 6] offset outwards by 2, built by hand: its sides
// moved out and joined by quarter arcs about the rectangle's corners.
std::unique_ptr<vdContour> RoundedOffsetRectangle() {
    const double b = std::tan(kPi / 8);
    auto c = std::make_unique<vdContour>(0.001);
    EXPECT_TRUE(c->AppendLine(gePoint2{0, -2}, gePoint2{10, -2}));
    EXPECT_TRUE(c->ArcTo(gePoint2{12, 0}, b));
    EXPECT_TRUE(c->LineTo(gePoint2{12, 6}));
    EXPECT_TRUE(c->ArcTo(gePoint2{10, 8}, b));
    EXPECT_TRUE(c->LineTo(gePoint2{0, 8}));
    EXPECT_TRUE(c->ArcTo(gePoint2{-2, 6}, b));
    EXPECT_TRUE(c->LineTo(gePoint2{-2, 0}));
    EXPECT_TRUE(c->ArcTo(gePoint2{0, -2}, b));
    EXPECT_TRUE(c->IsClosed());
    return c;
}

TEST(vdContourDerived, MakeOffsetsSquareGivesBackTheSharpRectangle) {
    auto c = RoundedOffsetRectangle();
    ASSERT_TRUE(MakeOffsetsSquare(*c, 2.0, true, 1.0));
    const auto spans = Spans(*c);
    ASSERT_EQ(spans.size(), 4u);
    const gePoint3 corners[4] = {{-2, -2, 0}, {12, -2, 0}, {12, 8, 0}, {-2, 8, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(spans[i]->IsLineType());
        ExpectNear3(spans[i]->StartPoint3D(), corners[i], 1e-12);
        ExpectNear3(spans[i]->EndPoint3D(), corners[(i + 1) % 4], 1e-12);
    }
    EXPECT_TRUE(c->IsClosed());
    EXPECT_NEAR(c->SignedArea(), 14.0 * 10.0, 1e-9);
}

TEST(vdContourDerived, MakeOffsetsSquareLeavesWhatItMustNotTouch) {
    auto reversed = RoundedOffsetRectangle();
    ASSERT_TRUE(reversed->Reverse());
    EXPECT_TRUE(MakeOffsetsSquare(*reversed, 2.0, true, 1.0));  // clockwise: left alone
    EXPECT_EQ(reversed->Count(), 8);

    auto c = RoundedOffsetRectangle();
    EXPECT_FALSE(MakeOffsetsSquare(*c, 3.0, true, 1.0));   // no arc of that radius
    EXPECT_FALSE(MakeOffsetsSquare(*c, 2.0, true, 0.5));   // corners too far out
    EXPECT_FALSE(MakeOffsetsSquare(*c, 2.0, false, 1.0));  // no clockwise arcs
    EXPECT_FALSE(MakeOffsetsSquare(*c, 0.0, true, 1.0));
    EXPECT_EQ(c->Count(), 8);
    EXPECT_FALSE(MakeOffsetsSquare(*std::make_unique<vdContour>(0.001), 2.0, true, 1.0));
}

TEST(vdContourDerived, MakeOffsetsSquareBuildsTheCornerWhereTheNeighboursDoNotLeadToIt) {
    // A quarter arc about the origin, joined by lines that do not run on to the
    // corner (1, 1) where its end tangents meet.
    const double b = std::tan(kPi / 8);
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint2{0, -1}, gePoint2{1, 0}));
    ASSERT_TRUE(c.ArcTo(gePoint2{0, 1}, b));
    ASSERT_TRUE(c.LineTo(gePoint2{0, -1}));
    ASSERT_TRUE(MakeOffsetsSquare(c, 1.0, true, 1.0));
    const auto spans = Spans(c);
    ASSERT_EQ(spans.size(), 4u);
    ExpectNear3(spans[1]->StartPoint3D(), {1, 0, 0}, 1e-12);
    ExpectNear3(spans[1]->EndPoint3D(), {1, 1, 0}, 1e-12);
    ExpectNear3(spans[2]->EndPoint3D(), {0, 1, 0}, 1e-12);
    EXPECT_TRUE(spans[1]->IsType(vdSpanType::NormalLine) && spans[2]->IsType(vdSpanType::NormalLine));
}

// ---- smashing ----------------------------------------------------------------------------------

TEST(vdContourDerived, SmashTurnsCurvesIntoLinesWithinTolerance) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, -1}, gePoint3{4, 0, -1}));
    ASSERT_TRUE(c.ArcTo(gePoint3{6, 2, -1}, std::tan(kPi / 8)));
    ASSERT_TRUE(c.BezierTo(gePoint3{2, 4, -1}, {6, 5}, {3, 6}));
    const std::unique_ptr<vdSpan> bezier = c.GetSpanAt(2)->Clone();

    auto keep = c.Clone();
    ASSERT_TRUE(Smash(*keep, 0.001, true));
    EXPECT_TRUE(keep->ContainsArcs());
    EXPECT_FALSE(keep->ContainsBeziers());
    EXPECT_GT(keep->Count(), 5);
    for (int i = 2; i < keep->Count(); ++i) {
        const vdSpan* s = keep->GetSpanAt(i);
        EXPECT_TRUE(s->IsType(vdSpanType::NormalLine));
        EXPECT_EQ(s->StartPoint3D().z, -1.0);
        EXPECT_EQ(s->EndPoint3D().z, -1.0);
        // On the curve at its nodes, and within the tolerance between them.
        EXPECT_LT(bezier->ClosestDistSq(s->EndPoint2D(), nullptr, nullptr, 0.0), 1e-18);
        const gePoint2 m = MidPoint(s->StartPoint2D(), s->EndPoint2D());
        EXPECT_LE(bezier->ClosestDistSq(m, nullptr, nullptr, 0.0), 0.001 * 0.001);
    }
    ExpectNear3(keep->EndPoint3D(), {2, 4, -1}, 0.0);

    ASSERT_TRUE(Smash(c, 0.0, false));
    EXPECT_FALSE(c.ContainsArcs());
    EXPECT_FALSE(c.ContainsBeziers());
}

TEST(vdContourDerived, SmashKeepsAClimbingCurveJoinedToItsNeighbours) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendBezier(gePoint3{0, 0, 0}, gePoint3{4, 0, -2}, {1, 2}, {3, 2}));
    ASSERT_TRUE(c.LineTo(gePoint3{4, -3, -2}));
    ASSERT_TRUE(SmashSpanToLines(c, c.GetHeadPosition(), 0.01));
    const auto spans = Spans(c);
    ASSERT_GT(spans.size(), 3u);
    for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_EQ(spans[i]->StartPoint3D(), spans[i - 1]->EndPoint3D());
    EXPECT_EQ(spans[spans.size() - 2]->EndPoint3D(), (gePoint3{4, 0, -2}));
    // A NormalLine stays as it is; a position of nothing is refused.
    EXPECT_TRUE(SmashSpanToLines(c, c.GetTailPosition(), 0.01));
    EXPECT_EQ(c.Count(), static_cast<int>(spans.size()));
    EXPECT_FALSE(SmashSpanToLines(c, nullptr, 0.01));
}

// ---- floor clamping and flat runs ------------------------------------------------------------

TEST(vdContourDerived, ZClampedCopyRaisesToTheFloorAndJoinsTheFlatRun) {
    auto c = Polyline({{0, 0, 0}, {1, 0, -3}, {2, 0.001, -4}, {3, 0, -5}, {4, 0, -3}, {5, 0, 0}});
    c->SetId(4);
    auto clamped = CreateZClampedCopy(*c, -2.0, 0.01);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->Id(), 4);
    const auto spans = Spans(*clamped);
    ASSERT_EQ(spans.size(), 3u);
    ExpectNear3(spans[0]->EndPoint3D(), {1, 0, -2}, 0.0);
    ExpectNear3(spans[1]->EndPoint3D(), {4, 0, -2}, 0.0);
    ExpectNear3(spans[2]->EndPoint3D(), {5, 0, 0}, 0.0);

    // Without a tolerance the raised spans stay apart; the source is untouched.
    auto apart = CreateZClampedCopy(*c, -2.0, 0.0);
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->Count(), 5);
    EXPECT_EQ(c->GetSpanAt(2)->EndPoint3D().z, -5.0);
    // A run that bends off its line by more than the tolerance stays as it is.
    auto bent = CreateZClampedCopy(*c, -2.0, 0.0001);
    ASSERT_TRUE(bent);
    EXPECT_EQ(bent->Count(), 5);
}

TEST(vdContourDerived, MergeFlatRunsLeavesCurvesAndTrailingRuns) {
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, 1}, gePoint3{1, 0, 0}));
    ASSERT_TRUE(c.LineTo(gePoint3{2, 0, 0}));
    ASSERT_TRUE(c.ArcTo(gePoint3{3, 0, 0}, 0.001));  // a flat arc within any band
    ASSERT_TRUE(c.LineTo(gePoint3{4, 0, 0}));
    ASSERT_TRUE(c.LineTo(gePoint3{5, 0, 0}));
    ASSERT_TRUE(c.LineTo(gePoint3{6, 0, 1}));
    ASSERT_TRUE(c.LineTo(gePoint3{7, 0, 0}));
    ASSERT_TRUE(c.LineTo(gePoint3{8, 0, 0}));
    ASSERT_TRUE(c.LineTo(gePoint3{9, 0, 0}));
    EXPECT_TRUE(MergeFlatRuns(c, 0.0, 0.1));
    // The run before the arc is one span (nothing to join); the arc is not joined;
    // the two lines after it become one; the trailing run stays.
    const auto spans = Spans(c);
    ASSERT_EQ(spans.size(), 8u);
    EXPECT_TRUE(spans[2]->IsArcType());
    ExpectNear3(spans[3]->EndPoint3D(), {5, 0, 0}, 0.0);
    EXPECT_EQ(spans[4]->EndPoint3D(), (gePoint3{6, 0, 1}));
}

// ---- tool profile --------------------------------------------------------------------------------

// A V-bit: the profile rises by `slope` per unit of radius from a flat bottom of
// radius `flat` (0 for a pointed bit). Records the units it was asked in.
class TestVBit : public vdToolProfile {
public:
    TestVBit(double slope, double flat) : slope_(slope), flat_(flat) {}
    double GetProfileHeight(float radius, bool inMM) const override {
        askedInMM = inMM;
        return radius <= flat_ ? 0.0 : (radius - flat_) * slope_;
    }
    double GetFlatRadius(bool inMM) const override {
        askedInMM = inMM;
        return flat_;
    }
    mutable bool askedInMM = false;

private:
    double slope_, flat_;
};

// An end mill: flat to its radius, then a wall of its full cutting height.
class TestEndMill : public vdToolProfile {
public:
    double GetProfileHeight(float radius, bool) const override { return radius <= 1.0f ? 0.0 : 20.0; }
    double GetFlatRadius(bool) const override { return 1.0; }
};

TEST(vdContourDerived, ToolProfileCopyMapsHeightsThroughAVBit) {
    const TestVBit vbit(1.5, 0.0);
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendLine(gePoint3{0, 0, -2}, gePoint3{10, 0, -2}));
    ASSERT_TRUE(c.ArcTo(gePoint3{12, 2, -2}, std::tan(kPi / 8)));
    ASSERT_TRUE(c.LineTo(gePoint3{12, 5, 2}));  // the signed height crosses 0
    ASSERT_TRUE(c.LineTo(gePoint3{0, 0, -2}));
    ASSERT_TRUE(c.IsClosed());
    auto copy = CreateToolProfileCopy(c, &vbit, true);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(vbit.askedInMM);
    EXPECT_TRUE(copy->IsClosed());
    EXPECT_EQ(copy->GetSpanAt(0)->StartPoint3D().z, -3.0);
    EXPECT_EQ(copy->GetSpanAt(0)->EndPoint3D().z, -3.0);
    ASSERT_TRUE(copy->GetSpanAt(1)->IsArcType());
    EXPECT_EQ(copy->GetSpanAt(1)->EndPoint3D().z, -3.0);
    // The signed depth runs straight through 0 with the signed width: one line.
    ASSERT_EQ(copy->Count(), 4);
    EXPECT_EQ(copy->GetSpanAt(2)->EndPoint3D(), (gePoint3{12, 5, 3}));
    EXPECT_EQ(copy->EndPoint3D(), (gePoint3{0, 0, -3}));

    vbit.askedInMM = true;
    ASSERT_TRUE(CreateToolProfileCopy(c, &vbit, false));
    EXPECT_FALSE(vbit.askedInMM);

    EXPECT_FALSE(CreateToolProfileCopy(c, nullptr, true));
    EXPECT_FALSE(CreateToolProfileCopy(vdContour(0.001), &vbit, true));
}

TEST(vdContourDerived, ToolProfileCopyCutsFlatWhereTheLineIsNarrowerThanTheFlat) {
    // A flat-bottomed V-bit (flat radius 1, slope 1): a width running evenly along
    // a line maps to a depth running evenly from where it leaves the flat.
    const TestVBit flatV(1.0, 1.0);
    struct FlatCase {
        const char* name;
        double a, b;                  // heights at (0, 0) and (4, 0)
        std::vector<gePoint3> nodes;  // the copy's nodes
    };
    const std::vector<FlatCase> cases = {
        {"widening from nothing", 0, 2, {{0, 0, 0}, {2, 0, 0}, {4, 0, 1}}},
        {"widening from nothing, negative", 0, -2, {{0, 0, 0}, {2, 0, 0}, {4, 0, -1}}},
        {"narrowing to nothing", -2, 0, {{0, 0, -1}, {2, 0, 0}, {4, 0, 0}}},
        {"narrowing to nothing, positive", 3, 0, {{0, 0, 2}, {4.0 * 2 / 3, 0, 0}, {4, 0, 0}}},
        {"narrower than the flat, widening", 0, 0.5, {{0, 0, 0}, {4, 0, 0}}},
        {"narrower than the flat, narrowing", -0.5, 0, {{0, 0, 0}, {4, 0, 0}}},
        {"wide at both ends", -2, -3, {{0, 0, -1}, {4, 0, -2}}},
    };
    for (const FlatCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        auto c = Polyline({{0, 0, fc.a}, {4, 0, fc.b}});
        auto copy = CreateToolProfileCopy(*c, &flatV, true);
        ASSERT_TRUE(copy);
        const auto spans = Spans(*copy);
        ASSERT_EQ(spans.size() + 1, fc.nodes.size());
        ExpectNear3(copy->StartPoint3D(), fc.nodes[0], 1e-12);
        for (std::size_t i = 0; i < spans.size(); ++i) ExpectNear3(spans[i]->EndPoint3D(), fc.nodes[i + 1], 1e-12);
    }
}

TEST(vdContourDerived, ToolProfileCopyWithAnEndMillStepsUpToTheWall) {
    const TestEndMill mill;
    auto c = Polyline({{0, 0, 0}, {3, 0, 3}});
    auto copy = CreateToolProfileCopy(*c, &mill, true);
    ASSERT_TRUE(copy);
    const auto spans = Spans(*copy);
    ASSERT_GE(spans.size(), 2u);
    ASSERT_LE(spans.size(), 17u);  // the flat, then at most 16 pieces
    ExpectNear3(spans[0]->EndPoint3D(), {1, 0, 0}, 1e-12);
    EXPECT_EQ(copy->EndPoint3D(), (gePoint3{3, 0, 20}));
    double x = 0.0;
    for (const vdSpan* s : spans) {
        EXPECT_GT(s->EndPoint3D().x, x);
        x = s->EndPoint3D().x;
        EXPECT_TRUE(s->EndPoint3D().z == 0.0 || s->EndPoint3D().z == 20.0);
    }
}

TEST(vdContourDerived, ToolProfileCopyKeepsTheShapeOfACurve) {
    const TestVBit vbit(2.0, 0.0);
    vdContour c(0.001);
    ASSERT_TRUE(c.AppendBezier(gePoint3{0, 0, -1}, gePoint3{6, 0, -1}, {2, 3}, {4, 3}));
    const std::unique_ptr<vdSpan> curve = c.GetFirstSpan()->Clone();
    auto copy = CreateToolProfileCopy(c, &vbit, true);
    ASSERT_TRUE(copy);
    EXPECT_GT(copy->Count(), 4);
    for (const vdSpan* s : Spans(*copy)) {
        EXPECT_EQ(s->EndPoint3D().z, -2.0);
        EXPECT_LT(curve->ClosestDistSq(s->EndPoint2D(), nullptr, nullptr, 0.0), 1e-18);
    }
}

}  // namespace

}  // namespace unity_vdContourDerivedTest
