/*
 * Draws, picks, joins and tabs contours, then compares what comes back with worked values, chiefly
 * pixel mapping, pens, selection boxes and tab positions. Drawing is checked through a recording
 * view that stands in for a screen: its lists of lines, markers and labels grow with each Draw, so
 * a test either clears them or indexes past earlier entries. The display switches for tabs and
 * start points are process-wide, which is why tests that turn them on use the resetting fixture.
 * Box selection is also compared with an independent geometry library run in Python. The last test
 * follows application events through monitors that share one log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tpTestSupport.h"
#include "vcAppMonitor.h"
#include "vcCadContour.h"
#include "vcCadMarker.h"
#include "vcCadObjectGroup.h"
#include "vcDesignTestSupport.h"
#include "vcHitTest.h"
#include "vcRecordingView.h"
#include "vdArcSpan.h"

namespace unity_vcCadContourTest {

using namespace vcTest;

namespace {
// Resets the process-wide display switches around each test.
class vcContourDrawing : public ::testing::Test {
protected:
    // Reset on both sides of the test: before, so switches left on elsewhere cannot add markers
    // here, and after, so this test's switches do not leak into the next one.
    void SetUp() override { vcContourDisplay::Reset(); }
    void TearDown() override { vcContourDisplay::Reset(); }
};

// Two half-turn arcs, from the rightmost point to the leftmost and back, so the contour ends
// exactly where it began. For centre 0,0 and radius 10 they run 10,0 to -10,0 to 10,0.
std::unique_ptr<vdContour> Circle(double cx, double cy, double r) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendArc(gePoint2{cx + r, cy}, gePoint2{cx - r, cy}, 1.0);
    c->ArcTo(gePoint2{cx + r, cy}, 1.0);
    return c;
}
}  // namespace

// A pixel is the scaled offset from the origin plus 0.5, cut toward zero, and the row is then
// counted from the bottom of the view. World 0,10 gives x = 10 * 2 + 0.5 = 20.5, so 20, and y =
// 100 - 10 - 1 = 89.
TEST(vcCadView, MappingTableTruncatesTowardZeroAndFlipsRows) {
    vcRecordingView v;
    v.SetMapping({-10.0, 5.0}, 2.0, 100);
    struct Case {
        gePoint2 world;
        vcPixel pixel;
    } cases[] = {
        {{-10.0, 5.0}, {0, 99}},
        {{0.0, 10.0}, {20, 89}},
        {{-10.2, 5.0}, {0, 99}},    // -0.4 + 0.5 = 0.1 -> 0
        {{-10.5, 4.0}, {0, 100}},   // x: -1 + 0.5 = -0.5 truncates to 0, not -1; y the same way
        {{-11.0, 3.0}, {-1, 102}},  // -2 + 0.5 = -1.5 -> -1; y: 100 - (-1) - 1
        {{-9.7, 5.3}, {1, 98}},     // 0.6 + 0.5 -> 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.world.x << "," << c.world.y);
        EXPECT_EQ(v.WorldToScreen(c.world), c.pixel);
    }
    // The way back has no half-pixel shift: x = 20 / 2 - 10 = 0 and y = (100 - 89 - 1) / 2 + 5 =
    // 10. These values are exact in binary, hence the strict comparison.
    const gePoint2 w = v.ScreenToWorld({20, 89});
    EXPECT_DOUBLE_EQ(w.x, 0.0);
    EXPECT_DOUBLE_EQ(w.y, 10.0);
}

TEST_F(vcContourDrawing, SelectedContourUsesSelectionPenAndShowsTabsAndStartMarker) {
    vcRecordingView v;
    v.SetSelectionColour(0x0000FF);
    v.SetSelectionDotted(true);
    vcCadContour c(Square(0, 0, 25));
    c.SetColour(0x112233);
    // The side of 25 makes the outline 100 long, so a spacing of 30 fits three times and leaves
    // three tabs.
    c.CreateTabsEvenly(30.0, 2, 0, true);

    c.Draw(&v, nullptr, nullptr);
    ASSERT_EQ(v.lines.size(), 1u);
    EXPECT_EQ(v.lines[0].colour, 0x112233u);
    EXPECT_FALSE(v.lines[0].dotted);
    EXPECT_TRUE(v.markers.empty());  // switches off

    vcContourDisplay::ShowTabs(true);
    vcContourDisplay::ShowStartPoints(true);
    c.Draw(&v, nullptr, nullptr);
    EXPECT_TRUE(v.markers.empty());  // not selected: no tabs, no start marker

    c.SetSelected(true);
    // Two earlier draws are still recorded. Without the clear, lines[0] would be the unselected
    // drawing and the colour check below would look at the wrong pen.
    v.lines.clear();
    c.Draw(&v, nullptr, nullptr);
    EXPECT_EQ(v.lines[0].colour, 0x0000FFu);
    EXPECT_TRUE(v.lines[0].dotted);
    // Order matters to the indexes that follow: tab markers are recorded first, so 0 to 2 are tabs
    // and 3 is the start point.
    ASSERT_EQ(v.markers.size(), 4u);  // three tabs and the start point
    EXPECT_EQ(v.markers[0].outline, vcToolpathTab::kOutlineColour);
    EXPECT_EQ(v.markers[0].fill, vcToolpathTab::kFillColour);
    EXPECT_EQ(v.markers[3].halfSize, 3);
    EXPECT_EQ(v.markers[3].fill, 0x00DC00u);
    EXPECT_EQ(v.pixelLines.size(), 3u);  // a T beside each tab
    // Rows grow downward on the screen, so p.y + 2 lies below the tab's centre and p.y - 2 above
    // it. The T is laid out in pixels, which keeps its size independent of the view's scale.
    const vcPixel p = v.WorldToScreen(v.markers[0].point);
    EXPECT_EQ(v.pixelLines[0][0], (vcPixel{p.x, p.y + 2}));
    EXPECT_EQ(v.pixelLines[0][3], (vcPixel{p.x + 3, p.y - 2}));

    // With no selection colour set, a contour that is still selected falls back to its own colour.
    v.SetSelectionColour(vcCadView::kNoSelectionColour);
    v.lines.clear();
    c.Draw(&v, nullptr, nullptr);
    EXPECT_EQ(v.lines[0].colour, 0x112233u);
}

// The member with tabs is added first on purpose: its markers are drawn between the two outlines,
// so the second outline has the right colour only if the group's pen is put back afterwards. The
// view asks for dotted selection, yet the group's lines must be solid.
TEST_F(vcContourDrawing, GroupPenIsSolidAndRestoredAfterMemberMarkers) {
    vcRecordingView v;
    v.SetSelectionColour(0x0000FF);
    v.SetSelectionDotted(true);
    auto member = std::make_unique<vcCadContour>(Square(0, 0, 25));
    member->SetColour(0x00FF00);
    member->CreateTabsEvenly(30.0, 2, 0, true);
    // The group takes ownership through the moved pointer, so the member can no longer be reached
    // through the local variable.
    vcCadObjectGroup group;
    group.AddObject(std::move(member));
    group.AddObject(std::make_unique<vcCadContour>(Square(20, 0, 10)));
    group.SetSelected(true);
    vcContourDisplay::ShowTabs(true);

    group.Draw(&v, nullptr, nullptr);
    ASSERT_EQ(v.lines.size(), 2u);
    for (const auto& line : v.lines) {
        EXPECT_EQ(line.colour, 0x0000FFu);  // the group's pen, not the member's
        EXPECT_FALSE(line.dotted);
    }
    EXPECT_EQ(v.markers.size(), 3u);  // the member's tabs follow the group's selection
}

TEST_F(vcContourDrawing, MovedCopyIsDrawnFinerAndShifted) {
    vcRecordingView v;
    vcCadContour c(Square(0, 0, 10));
    // XOR drawing lets a second identical draw erase the first, which suits a copy dragged over
    // existing content. The colour passed in is used as it stands, and the first point moves from
    // x = 0 to 5.
    c.DrawTransformed(&v, TranslationMatrix2D({5, 0}), 0xABCDEF);
    ASSERT_EQ(v.lines.size(), 1u);
    EXPECT_TRUE(v.lines[0].xorMode);
    EXPECT_EQ(v.lines[0].colour, 0xABCDEFu);
    EXPECT_EQ(v.lines[0].points.front().x, 5.0);

    // Tabs of a selected moved copy: XOR outlines left on the unmoved contour.
    vcContourDisplay::ShowTabs(true);
    // This tab sits on the left side, x = 0. Its marker is expected at 0 and not at 5, which shows
    // that the transform applies to the outline alone.
    c.AddTabAt({0.0, 5.0});
    c.SetSelected(true);
    c.DrawTransformed(&v, TranslationMatrix2D({5, 0}), 0xABCDEF);
    ASSERT_EQ(v.markers.size(), 1u);
    EXPECT_TRUE(v.markers[0].xorMode);
    EXPECT_FALSE(v.markers[0].filled);
    EXPECT_NEAR(v.markers[0].point.x, 0.0, 1e-9);
}

// Kind 1 is a node and kind 2 a span; the parameter runs from 0 at a span's start to 1 at its end.
// Nodes are tried before spans when both bits are set, so a cursor on a corner reports the node.
// The tolerance is 0.1, hence 0.05 off the line hits and 0.2 misses. For the cursor 10,0.01 with
// spans only, the second span passes right through it, yet the expected parameter is 1.0, the end
// of the first: the first span within tolerance wins, not the closest.
TEST(vcCadContourHitTest, NodesComeFirstAndSpansNeedTheirBit) {
    vcCadContour c(Open({{0, 0}, {10, 0}, {10, 10}}));
    struct Case {
        const char* name;
        gePoint2 cursor;
        std::uint32_t mode;
        bool hit;
        int kind;
        double parameter;
    } cases[] = {
        {"start node", {0.0, 0.0}, vcHitMode::kNodes | vcHitMode::kSpans, true, 1, 0.0},
        {"end of last span", {10.0, 9.95}, vcHitMode::kNodes, true, 1, 1.0},
        {"node with spans only", {10.0, 0.01}, vcHitMode::kSpans, true, 2, 1.0},
        {"mid span", {5.0, 0.05}, vcHitMode::kNodes | vcHitMode::kSpans, true, 2, 0.5},
        {"mid span, nodes only", {5.0, 0.05}, vcHitMode::kNodes, false, 0, 0.0},
        {"too far", {5.0, 0.2}, vcHitMode::kSpans, false, 0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vcHitTestRequest r(k.cursor, 0.1, k.mode);
        ASSERT_EQ(c.HitTest(r), k.hit);
        // A miss has no hit record to examine, so the checks below apply to hits only.
        if (!k.hit) continue;
        auto* info = dynamic_cast<vcCadContourHitInfo*>(r.hit.get());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetKind(), k.kind);
        EXPECT_NEAR(info->GetParameter(), k.parameter, 1e-6);
        // For a contour outside any group, the object hit and the contour behind it are the same;
        // the group case further down is where they differ.
        EXPECT_EQ(info->GetObject(), &c);
        EXPECT_EQ(info->GetContourObject(), &c);
    }

    // A group that is hit names itself, the record keeps the contour.
    vcCadObjectGroup group;
    auto member = std::make_unique<vcCadContour>(Open({{0, 0}, {10, 0}}));
    // The address is kept before the move because the group owns the contour afterwards, and the
    // hit record has to be compared with that very object.
    vcCadContour* raw = member.get();
    group.AddObject(std::move(member));
    vcHitTestRequest r({5.0, 0.0}, 0.1, vcHitMode::kSpans);
    ASSERT_TRUE(group.HitTest(r));
    EXPECT_EQ(r.hit->GetObject(), &group);
    EXPECT_EQ(static_cast<vcCadContourHitInfo*>(r.hit.get())->GetContourObject(), raw);
}

// The corner 9,9 lies about 12.73 from the centre, outside the radius of 10, although the circle's
// bounding box reaches 10,10 and overlaps the selection. Testing bounding boxes alone would
// therefore select it wrongly. With the flag true, crossing the outline is enough; with false, the
// whole contour must lie inside, and a box that just touches it on all four sides still counts.
TEST(vcCadContourSelection, CrossingBoxTouchingOnlyACircleBoxCornerMisses) {
    vcCadContour circle(Circle(0, 0, 10));
    vcRecordingView v;
    const geBox2 corner({9.0, 9.0}, {12.0, 12.0});
    EXPECT_FALSE(circle.IsInSelectionBox(corner, true, &v));
    EXPECT_TRUE(circle.IsInSelectionBox(geBox2({9.0, -1.0}, {12.0, 1.0}), true, &v));
    EXPECT_FALSE(circle.IsInSelectionBox(geBox2({9.0, -1.0}, {12.0, 1.0}), false, &v));
    EXPECT_TRUE(circle.IsInSelectionBox(geBox2({-10.0, -10.0}, {10.0, 10.0}), false, &v));
}

TEST(vcCadContourSelection, CrossingAgreesWithShapely) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // A fixed seed repeats the same engine sequence on each run, so a disagreement can be
    // reproduced with the same standard library.
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> coord(0.0, 100.0), size(1.0, 30.0);
    struct Trial {
        std::vector<gePoint2> points;
        geBox2 box;
        bool ours;
    };
    std::vector<Trial> trials;
    std::ostringstream input;
    // Seventeen significant digits let a double survive the trip through text unchanged, so both
    // sides judge the same geometry.
    input.precision(17);
    vcRecordingView v;
    for (int i = 0; i < 300; ++i) {
        Trial t;
        for (int k = 0; k < 4; ++k) t.points.push_back({coord(rng), coord(rng)});
        const double x = coord(rng), y = coord(rng);
        t.box = geBox2({x, y}, {x + size(rng), y + size(rng)});
        vcCadContour c(Open({t.points[0], t.points[1], t.points[2], t.points[3]}));
        t.ours = c.IsInSelectionBox(t.box, true, &v);
        // One line per trial: four box limits, then four x y pairs. The Python side slices by
        // these positions, so the order here and there must change together.
        input << t.box.MinX << ' ' << t.box.MinY << ' ' << t.box.MaxX << ' ' << t.box.MaxY;
        for (const gePoint2& p : t.points) input << ' ' << p.x << ' ' << p.y;
        input << '\n';
        trials.push_back(t);
    }
    // The script answers with two flags per line: whether the line meets the box, and whether that
    // answer changes when the box shrinks or grows by 1e-6. The second marks grazing cases. Its
    // text starts at the left margin because Python would reject unexpected indentation.
    const auto result = tp::testing::RunPython(R"(
import sys
from shapely.geometry import box, LineString
for line in sys.stdin:
    v = [float(s) for s in line.split()]
    e = 1e-6
    b = box(*v[:4])
    l = LineString(list(zip(v[4::2], v[5::2])))
    inner = box(v[0] + e, v[1] + e, v[2] - e, v[3] - e)
    outer = box(v[0] - e, v[1] - e, v[2] + e, v[3] + e)
    print(int(l.intersects(b)), int(l.intersects(inner) != l.intersects(outer)))
)",
                                               input.str());
    ASSERT_EQ(result.exitCode, 0);
    std::istringstream out(result.out);
    int compared = 0;
    for (const Trial& t : trials) {
        int hit = 0, near = 0;
        // Answers are matched to trials by order alone, so output that ends early must stop the
        // test here and not be read as misses.
        ASSERT_TRUE(out >> hit >> near);
        if (near) continue;  // grazing cases depend on rounding
        EXPECT_EQ(t.ours, hit == 1) << t.box.MinX << "," << t.box.MinY;
        ++compared;
    }
    // Guards against a comparison that passes because nearly everything was skipped: at least 251
    // of the 300 trials must really be compared.
    EXPECT_GT(compared, 250);
}

TEST(vcCadContourOps, JoinCloseAndClone) {
    vcCadContour a(Open({{0, 0}, {10, 0}})), b(Open({{12, 0}, {20, 0}}));
    a.CreateTabsEvenly(5.0, 1, 0, true);
    // The gap between the pieces is 2. Kinds 0 and 1 bridge it with a span of its own, giving
    // three spans and 10 + 2 + 8 = 20. Kind 2 keeps two spans, yet the length is still 20 and not
    // 18, so the ends are moved to meet. Tabs are not carried into the joined contour.
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<vcCadContour> j = a.JoinWith(&b, false, true, kind);
        ASSERT_TRUE(j);
        EXPECT_EQ(j->GetStartPoint().x, 0.0);
        EXPECT_EQ(j->GetEndPoint().x, 20.0);
        EXPECT_EQ(j->GetSpanCount(), kind == 2 ? 2 : 3);
        EXPECT_NEAR(j->GetLength(), kind == 2 ? 20.0 : 20.0, 1e-6);
        EXPECT_EQ(j->CountTabs(), 0);
    }
    // An unknown kind yields null, and the inputs keep their single span each: joining builds a
    // new contour and leaves both sources as they were.
    EXPECT_EQ(a.JoinWith(&b, false, true, 3), nullptr);
    EXPECT_EQ(a.GetSpanCount(), 1);
    EXPECT_EQ(b.GetSpanCount(), 1);
    EXPECT_EQ(a.JoinWith(&b, false, false, 0)->GetEndPoint().x, 12.0);  // the other reversed

    EXPECT_EQ(a.CloseWithSpan(0), nullptr);  // one line span cannot close
    // Two spans at a right angle can be closed: the added line from 10,10 to 0,0 makes the third.
    vcCadContour v(Open({{0, 0}, {10, 0}, {10, 10}}));
    std::unique_ptr<vcCadContour> closed = v.CloseWithSpan(0);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->IsClosed());
    EXPECT_EQ(closed->GetSpanCount(), 3);

    vcCadPolyline poly;
    poly.AddPoint({0, 0});
    poly.AddPoint({10, 0});
    poly.CreateTabsEvenly(5.0, 1, 0, true);
    poly.SetColour(7);
    std::unique_ptr<vcCadObject> copy = poly.Clone();
    auto* pc = dynamic_cast<vcCadPolyline*>(copy.get());
    ASSERT_TRUE(pc);
    // A clone keeps its concrete type, tabs and colour but gets an id of its own, so the two
    // objects stay distinguishable.
    EXPECT_NE(pc->GetId(), poly.GetId());
    EXPECT_EQ(pc->CountTabs(), 2);
    EXPECT_EQ(pc->GetColour(), 7u);
    // A contour object without geometry clones to null, so callers must check the result before
    // using it.
    EXPECT_EQ(vcCadContour().Clone(), nullptr);
}

TEST(vcCadPolyline, GrowsFromASinglePoint) {
    vcCadPolyline p;
    EXPECT_TRUE(p.AddPoint({1, 1}));
    ASSERT_TRUE(p.GetContour());
    EXPECT_EQ(p.GetContour()->Id(), -1);
    // One point is a valid state with a contour but nothing to draw, so no display points come
    // back. The second point turns it into a single span.
    EXPECT_TRUE(p.IsPoint());
    std::vector<gePoint2> pts;
    EXPECT_EQ(p.GetDisplayPoints(pts, 0.01), 0);
    EXPECT_TRUE(p.AddPoint({5, 1}));
    EXPECT_EQ(p.GetSpanCount(), 1);
    EXPECT_FALSE(p.IsPoint());
    EXPECT_EQ(p.GetStartPoint().x, 1.0);
    EXPECT_TRUE(p.AddBezierPoint({9, 5}));
    EXPECT_TRUE(p.AddArcPoint({9, 9}, 0.4));
    EXPECT_EQ(p.GetSpanCount(), 3);
    EXPECT_EQ(p.GetEndPoint().y, 9.0);
    // Line, Bezier and arc each counted as one span, so removing the last takes away the arc and
    // leaves two.
    p.RemoveLastSpan();
    EXPECT_EQ(p.GetSpanCount(), 2);
}

TEST(vcCadContourTabs, EvenSpacingCapsAndLookups) {
    vcCadContour c(Square(0, 0, 25));  // length 100, closed
    // Turns a tab's span index and parameter into distance along the outline. This works only
    // because each side is 25 long: index 1 with parameter 0.3333 is 33.33.
    auto along = [&c](int i) {
        const vcToolpathTab* t = c.GetTab(i);
        return (t->SpanIndex() + t->SpanParameter()) * 25.0;
    };
    ASSERT_TRUE(c.CreateTabsEvenly(30.0, 2, 0, true));
    ASSERT_EQ(c.CountTabs(), 3);
    EXPECT_NEAR(along(0), 0.0, 1e-9);
    EXPECT_NEAR(along(1), 33.333333, 1e-5);
    EXPECT_NEAR(along(2), 66.666667, 1e-5);
    // The last flag decides where the series begins. True puts the first tab on the start point;
    // false shifts the series by half the real spacing, 100 / 3 / 2 = 16.67. Each call replaces
    // the tabs of the one before.
    ASSERT_TRUE(c.CreateTabsEvenly(30.0, 2, 0, false));
    EXPECT_NEAR(along(0), 16.666667, 1e-5);
    EXPECT_NEAR(along(1), 50.0, 1e-9);
    EXPECT_NEAR(along(2), 83.333333, 1e-5);

    EXPECT_TRUE(c.CreateTabsEvenly(20.0, 0, 2, true));  // would be 5
    EXPECT_EQ(c.CountTabs(), 2);
    // A spacing of zero is a valid request for no tabs: it succeeds and removes the existing ones.
    EXPECT_TRUE(c.CreateTabsEvenly(0.0, 0, 0, true));
    EXPECT_EQ(c.CountTabs(), 0);

    // A tiny or non-finite spacing must not ask for billions of tabs.
    EXPECT_TRUE(c.CreateTabsEvenly(1e-9, 0, 0, true));
    EXPECT_EQ(c.CountTabs(), vcCadContour::kMaxEvenTabs);
    // A refused spacing also leaves the contour empty; the tabs from the capped call above are
    // gone by the count below.
    EXPECT_FALSE(c.CreateTabsEvenly(std::nan(""), 1, 0, true));
    EXPECT_FALSE(c.CreateTabsEvenly(INFINITY, 1, 0, true));
    EXPECT_EQ(c.CountTabs(), 0);

    vcToolpathTab* t = c.AddTabAt({25.0, 10.0});
    ASSERT_TRUE(t);
    // The distance must be smaller than the tolerance, so a tolerance of zero finds nothing even
    // exactly on the tab.
    EXPECT_EQ(c.FindTabNear({25.0, 10.0}, 0.0), nullptr);
    EXPECT_EQ(c.FindTabNear({26.0, 10.0}, 2.0), t);
    EXPECT_EQ(c.FindTabNear({30.0, 10.0}, 2.0), nullptr);
    EXPECT_TRUE(c.DeleteTab(t));
    EXPECT_FALSE(c.DeleteTab(t));
    EXPECT_EQ(vcCadContour().AddTabAt({0, 0}), nullptr);

    c.CreateTabsEvenly(30.0, 2, 0, true);
    // Onto a toolpath contour: each tab becomes a raised run of tab lines.
    std::unique_ptr<vdContour> path = c.GetContour()->Clone();
    const int spansBefore = path->Count();
    // The third argument is the tab length; zero is refused when there are tabs to place.
    EXPECT_FALSE(c.AddTabsToContour(path.get(), 0.0, 0.0, 0.5, false));
    EXPECT_TRUE(c.AddTabsToContour(path.get(), 0.0, 2.0, 0.5, false));
    EXPECT_GT(path->Count(), spansBefore);
    EXPECT_TRUE(vcCadContour().AddTabsToContour(nullptr, 0.0, 2.0, 0.5, false));  // no tabs: nothing to do

    // Tabs must survive a write and read unchanged and in the same order.
    std::unique_ptr<vcCadContour> read = Read<vcCadContour>(Write(&c));
    ASSERT_EQ(read->CountTabs(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*read->GetTab(i), *c.GetTab(i));
}

// The toolpath contours of one vector stand off it by a, to either side; a is
// a length (an inside profile once passed it negated, and a negative a made
// the search 0.1 x the thickness, which found nothing). A tab goes on every
// contour within 1.9 a, or the nearest one when none is that near; a tab that
// none can take (past the end of an open contour) is named by its index.
TEST(vcCadContourTabs, TabsReachEveryPathWithinTheOffsetWhicheverSide) {
    auto runs = [](const vdContour& c) {  // a run across a closed contour's joint counts once
        auto tab = [](const vdSpan* s) { return s->IsType(vdSpanType::TabLine); };
        int n = 0;
        // Starts as if already inside a run when a closed contour ends in a tab line, so a tab
        // split by the joint is not counted at both its ends.
        bool in = c.IsClosed() && tab(c.GetLastSpan());
        for (auto p = c.GetHeadPosition(); p; p = vdSpanList::Next(p)) {
            n += tab(c.GetAt(p)) && !in;
            in = tab(c.GetAt(p));
        }
        return n;
    };
    // Only the size of the offset may matter. Both paths stand 1.5 away, within 1.9 * 1.5 = 2.85,
    // so each gets the tab under either sign.
    for (double a : {1.5, -1.5}) {
        SCOPED_TRACE(a);
        vcCadContour c(Square(0, 0, 40));
        ASSERT_NE(c.AddTabAt({20, 0}), nullptr);
        std::unique_ptr<vdContour> inside = Square(1.5, 1.5, 37), outside = Square(-1.5, -1.5, 43);
        std::vector<int> unplaced;
        ASSERT_TRUE(c.AddTabsToContours({inside.get(), outside.get()}, a, 5, 1, false, &unplaced));
        EXPECT_EQ(runs(*inside), 1);
        EXPECT_EQ(runs(*outside), 1);
        EXPECT_TRUE(unplaced.empty());
    }
    // Off a sharp corner farther than 1.9 a: the nearest path takes it.
    vcCadContour corner(Square(0, 0, 40));
    ASSERT_NE(corner.AddTabAt({0, 0}), nullptr);
    // The nearest points are the corners 5,5 and 10,10, about 7.07 and 14.14 away, both beyond
    // 2.85. The farther path is passed first, so list order cannot be what selects the nearer one.
    std::unique_ptr<vdContour> far = Square(5, 5, 30), farther = Square(10, 10, 20);
    ASSERT_TRUE(corner.AddTabsToContours({farther.get(), far.get()}, 1.5, 5, 1, false));
    EXPECT_EQ(runs(*far), 1);
    EXPECT_EQ(runs(*farther), 0);
    // Off the middle of a side, a path 10 away (more than a sharp corner's path
    // would stand off) is another path: the tab is named, not moved there.
    vcCadContour side(Square(0, 0, 40));
    ASSERT_NE(side.AddTabAt({20, 0}), nullptr);
    std::unique_ptr<vdContour> other = Square(10, 10, 20);
    std::vector<int> notPlaced;
    ASSERT_TRUE(side.AddTabsToContours({other.get()}, 1.5, 5, 1, false, &notPlaced));
    EXPECT_EQ(runs(*other), 0);
    EXPECT_EQ(notPlaced, std::vector<int>{0});
    // An empty path beside a real one takes nothing from it; with only empty
    // paths every tab is named.
    auto empty = std::make_unique<vdContour>(0.001);
    std::unique_ptr<vdContour> path40 = Square(-1.5, -1.5, 43);
    // The list still holds index 0 from the call before; clearing it makes the later empty check
    // speak for this call alone.
    notPlaced.clear();
    ASSERT_TRUE(side.AddTabsToContours({empty.get(), path40.get()}, 1.5, 5, 1, false, &notPlaced));
    EXPECT_EQ(runs(*path40), 1);
    EXPECT_TRUE(notPlaced.empty());
    // The return value differs from the case above: a real path that is too far away still gives
    // true with the tab named, while nothing but empty paths gives false.
    EXPECT_FALSE(side.AddTabsToContours({empty.get()}, 1.5, 5, 1, false, &notPlaced));
    EXPECT_EQ(notPlaced, std::vector<int>{0});

    auto line = std::make_unique<vdContour>(0.001);
    line->AppendLine(gePoint2{0, 0}, gePoint2{40, 0});
    vcCadContour open(std::move(line));
    // Centred on x = 1, a tab 5 long would begin at -1.5, before the line does. The one at 20
    // covers 17.5 to 22.5 and fits, so index 0 alone is reported.
    ASSERT_NE(open.AddTabAt({1, 0}), nullptr);  // 5 long: runs past the start
    ASSERT_NE(open.AddTabAt({20, 0}), nullptr);
    auto path = std::make_unique<vdContour>(0.001);
    path->AppendLine(gePoint2{0, 1.5}, gePoint2{40, 1.5});
    std::vector<int> unplaced;
    ASSERT_TRUE(open.AddTabsToContour(path.get(), -1.5, 5, 1, false, &unplaced));
    EXPECT_EQ(unplaced, std::vector<int>{0});
    EXPECT_EQ(runs(*path), 1);
}

// With scale 1 a world unit is one pixel, so the half size of 5 is also the label's offset from
// the centre in both directions.
TEST_F(vcContourDrawing, MarkerDrawsSquareLabelAndCoversIt) {
    vcRecordingView v;
    v.SetMapping({0, 0}, 1.0, 200);
    vcCadMarker m("cut", {50, 50}, 5);
    m.Draw(&v, nullptr, nullptr);
    ASSERT_EQ(v.markers.size(), 1u);
    EXPECT_EQ(v.markers[0].halfSize, 5);
    EXPECT_EQ(v.markers[0].outline, 0u);
    EXPECT_FALSE(v.markers[0].filled);
    ASSERT_EQ(v.labels.size(), 1u);
    const vcPixel px = v.WorldToScreen({50, 50});
    EXPECT_EQ(v.labels[0].x, px.x + 5);
    EXPECT_EQ(v.labels[0].y, px.y + 5);
    EXPECT_EQ(v.labels[0].colour, 0u);
    // The box is read after drawing, and it has to contain the label's far corner as well as the
    // marker's point; otherwise code relying on the box would miss the text.
    const geBox2& box = m.GetBoundingBox();
    const gePoint2 labelCorner = v.ScreenToWorld({v.labels[0].rect.right, v.labels[0].rect.bottom});
    EXPECT_TRUE(box.IsInsideOrOn(labelCorner, 0.0));
    EXPECT_TRUE(box.IsInsideOrOn({50, 50}, 0.0));

    m.SetSelected(true);
    m.Draw(&v, nullptr, nullptr);
    EXPECT_TRUE(v.markers[1].filled);
    EXPECT_EQ(v.markers[1].fill, 0x0000C8u);

    // A default-constructed marker draws nothing, so the count stays at the two squares recorded
    // earlier.
    vcCadMarker invalid;
    invalid.Draw(&v, nullptr, nullptr);
    EXPECT_EQ(v.markers.size(), 2u);

    // Components are clamped to 0..1 and scaled to bytes with red lowest: 2.0 becomes 0xFF, 0.5
    // becomes 127 or 0x7F, and -1.0 becomes 0.
    m.SetColour(2.0, 0.5, -1.0);
    EXPECT_EQ(m.GetMarkerColour(), 0x00007FFFu);

    // A cross reaches size / scale / 2 from the point and gives the pen back.
    vcCadMarker cross({50, 50}, "", vcCadMarker::kCross, 8, 0x0000FF, false, 0);
    // A pen unlike the cross's own, in both colour and dotting, so the last two checks can tell
    // whether it was restored. The arms reach 8 / 1 / 2 = 4, hence 50 - 4 = 46.
    v.SetDrawColour(0x00FF00, true, false);
    v.lines.clear();
    cross.Draw(&v, nullptr, nullptr);
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0].colour, 0x0000FFu);
    EXPECT_EQ(v.lines[0].points[0].x, 46.0);
    EXPECT_EQ(v.lines[1].points[1].y, 46.0);
    EXPECT_EQ(v.GetDrawColour(), 0x00FF00u);
    EXPECT_TRUE(v.IsDrawDotted());
}

namespace {
// Writes each event under the monitor's name into a log it does not own, so several monitors can
// share one and their calling order becomes visible. The log must outlive them.
class RecordingAppMonitor : public vcAppMonitor {
public:
    RecordingAppMonitor(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void DocumentCreated(vcDesignDocument*) override { log_->push_back(name_ + ".Created"); }
    void DocumentOpened(vcDesignDocument*, const std::string& path) override {
        log_->push_back(name_ + ".Opened " + path);
    }
    void DocumentDestroyed() override { log_->push_back(name_ + ".Destroyed"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};
}  // namespace

TEST(vcAppMonitor, NewestHearsFirstAndUnknownKindsReachNobody) {
    std::vector<std::string> log;
    RecordingAppMonitor first(&log, "a");
    {
        // Constructing a monitor is enough to make it hear events, and leaving this block ends
        // that: the later event reaches only the first one.
        RecordingAppMonitor second(&log, "b");
        vcAppMonitor::NotifyAll(vcAppMonitor::kDocumentOpened, nullptr, "x.tpd");
        // Kind 6 matches no known event, so it must add nothing to the log compared below.
        vcAppMonitor::NotifyAll(6, nullptr, "");
        EXPECT_EQ(log, (std::vector<std::string>{"b.Opened x.tpd", "a.Opened x.tpd"}));
    }
    log.clear();
    vcAppMonitor::NotifyAll(vcAppMonitor::kDocumentDestroyed, nullptr, "");
    EXPECT_EQ(log, (std::vector<std::string>{"a.Destroyed"}));
}

}  // namespace unity_vcCadContourTest
