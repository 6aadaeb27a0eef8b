#include "vdContourTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geFunctions.h"
#include "geTestShapes.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "utUuid.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdProgress.h"

// The large-outline drawing of the nesting benchmark.
#include "../../bench/tpBenchShapes.h"

namespace unity_vdContourTreeTest {

namespace {

using tp::testing::GroupMembers;
using tp::testing::MakeRing;

constexpr double kTol = 0.001;

// An anticlockwise square of half-side h about (cx, cy), starting at corner `start`.
std::unique_ptr<vdContour> Square(double cx, double cy, double h, int start = 0) {
    std::vector<gePoint2> corners{{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
    std::rotate(corners.begin(), corners.begin() + start % 4, corners.end());
    return MakeRing(corners);
}

// An anticlockwise circle of four quarter arcs, starting at angle 0.
std::unique_ptr<vdContour> Circle(double cx, double cy, double r) {
    auto c = std::make_unique<vdContour>(kTol);
    const double b = std::tan(std::numbers::pi / 8.0);
    const gePoint2 q[5] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}, {cx + r, cy}};
    for (int i = 0; i < 4; ++i) c->AppendArc(q[i], q[i + 1], b);
    return c;
}

// The node holding a contour.
const vdContourTreeNode* NodeOf(const vdContourTree& tree, const vdContour* c) {
    for (int i = 0; i < tree.NodeCount(); ++i)
        if (tree.NodeAt(i)->contour == c) return tree.NodeAt(i);
    return nullptr;
}

int Depth(const vdContourTreeNode* n) {
    int d = 0;
    for (; n->parent; n = n->parent) ++d;
    return d;
}

int CountKind(const vdContour& c, vdSpanType kind) {
    int n = 0;
    for (auto pos = c.GetHeadPosition(); pos;) n += c.GetNext(pos)->IsType(kind) ? 1 : 0;
    return n;
}

// Records the calls of a walk as "v name depth" / "a name depth".
class Recorder : public vdContourTreeVisitor {
public:
    explicit Recorder(std::map<const vdContour*, std::string> names) : names_(std::move(names)) {}
    bool VisitNode(vdContourTreeNode* n, int depth) override { return Log('v', n, depth); }
    bool VisitNodeAfter(vdContourTreeNode* n, int depth) override { return Log('a', n, depth); }
    std::vector<std::string> calls;
    int stopAfter = -1;

private:
    bool Log(char kind, const vdContourTreeNode* n, int depth) {
        calls.push_back(std::string(1, kind) + " " + (n->contour ? names_[n->contour] : "root") + " " +
                        std::to_string(depth));
        return stopAfter < 0 || static_cast<int>(calls.size()) < stopAfter;
    }
    std::map<const vdContour*, std::string> names_;
};

class ContourTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        vdProgress::ResetProcessState();
    }
    void TearDown() override {
        vdProgress::ResetProcessState();
        ResetAppWorkingCount();
    }
    utRecordingShell shell;
    utScopedAppShell installed{shell};
};

}  // namespace

// ---- containment against an independent oracle ------------------------------------------------

namespace {

struct Shape {
    bool circle;
    double cx, cy, size;  // circle radius, or square half-side
    double Outer() const { return circle ? size : size * std::numbers::sqrt2; }
    double Inner() const { return size; }
};

// Random non-touching squares and circles nested up to five levels deep.
std::vector<Shape> RandomNesting(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Shape> shapes;
    std::vector<std::pair<Shape, int>> open;  // regions still to fill, with their depth
    const Shape world{false, 0, 0, 1000};
    open.emplace_back(world, 0);
    while (!open.empty()) {
        const auto [region, depth] = open.back();
        open.pop_back();
        const int want = depth == 0 ? 25 : (depth < 5 ? static_cast<int>(unit(rng) * 4) : 0);
        std::vector<Shape> placed;
        for (int tries = 0; static_cast<int>(placed.size()) < want && tries < 200; ++tries) {
            Shape s;
            s.circle = unit(rng) < 0.5;
            const double outer = region.Inner() * (0.08 + 0.3 * unit(rng));
            s.size = s.circle ? outer : outer / std::numbers::sqrt2;
            const double reach = region.Inner() - outer - 0.01 * region.Inner();
            const double a = 2 * std::numbers::pi * unit(rng), d = reach * std::sqrt(unit(rng));
            s.cx = region.cx + d * std::cos(a);
            s.cy = region.cy + d * std::sin(a);
            bool clear = true;
            for (const Shape& o : placed)
                clear = clear && std::hypot(s.cx - o.cx, s.cy - o.cy) > s.Outer() + o.Outer() + 0.01 * outer;
            if (!clear) continue;
            placed.push_back(s);
            shapes.push_back(s);
            open.emplace_back(s, depth + 1);
        }
    }
    return shapes;
}

}  // namespace

TEST_F(ContourTreeTest, ParentsAreTheSmallestContainersAndDirectionsAlternate) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Drawing {
        std::vector<Shape> shapes;
        std::vector<vdContour*> contours;
        std::unique_ptr<vdContourTree> tree;
    };
    std::vector<Drawing> drawings;
    std::ostringstream in;
    in.precision(17);
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        Drawing d;
        d.shapes = RandomNesting(rng);
        ASSERT_GT(d.shapes.size(), 40u);
        std::shuffle(d.shapes.begin(), d.shapes.end(), rng);
        auto group = std::make_unique<vdContourGroup>(true);
        std::uniform_int_distribution<int> pick(0, 3);
        for (const Shape& s : d.shapes) {
            auto c = s.circle ? Circle(s.cx, s.cy, s.size) : Square(s.cx, s.cy, s.size, pick(rng));
            if (pick(rng) < 2) c->Reverse();  // directions at random before orienting
            d.contours.push_back(c.get());
            group->AddTail(std::move(c));
        }
        d.tree = std::make_unique<vdContourTree>(group.release(), true, true, true, kTol, nullptr);
        ASSERT_FALSE(d.tree->BuildFailed());

        // Shapely decides containment on its own polygons of the shapes, and the
        // direction of the polygon points the tree left in our contours.
        in << "#\n";
        for (std::size_t i = 0; i < d.shapes.size(); ++i) {
            const Shape& s = d.shapes[i];
            std::vector<gePoint2> pts;
            const int n = d.contours[i]->Polygonize(pts, 0.1);  // coarse: only its direction is asked
            in << (s.circle ? 'c' : 's') << ' ' << s.cx << ' ' << s.cy << ' ' << s.size << ' ' << n;
            for (int k = 0; k < n; ++k) in << ' ' << pts[k].x << ' ' << pts[k].y;
            in << '\n';
        }
        drawings.push_back(std::move(d));
    }
    const auto r = tp::testing::RunPython(R"(
import sys
from shapely.geometry import Point, box, LinearRing
from shapely.prepared import prep
drawings = []
for line in sys.stdin:
    v = line.split()
    if v[0] == '#':
        drawings.append(([], []))
        continue
    x, y, s, n = float(v[1]), float(v[2]), float(v[3]), int(v[4])
    drawings[-1][0].append(Point(x, y).buffer(s, 64) if v[0] == 'c' else box(x - s, y - s, x + s, y + s))
    f = [float(t) for t in v[5:]]
    drawings[-1][1].append(LinearRing([(f[2*k], f[2*k+1]) for k in range(n)]))
for shapes, rings in drawings:
    fast = [prep(s) for s in shapes]
    b = [s.bounds for s in shapes]
    def holds(j, i):
        return (j != i and b[j][0] <= b[i][0] and b[j][1] <= b[i][1] and b[j][2] >= b[i][2]
                and b[j][3] >= b[i][3] and fast[j].contains(shapes[i]))
    for i in range(len(shapes)):
        around = [j for j in range(len(shapes)) if holds(j, i)]
        parent = min(around, key=lambda j: shapes[j].area) if around else -1
        print(parent, 1 if rings[i].is_ccw else 0)
)",
                                          in.str());
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    for (std::size_t k = 0; k < drawings.size(); ++k) {
        const Drawing& d = drawings[k];
        const std::size_t n = d.shapes.size();
        std::vector<int> oracleParent(n), ccw(n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(out >> oracleParent[i] >> ccw[i]);
        for (std::size_t i = 0; i < n; ++i) {
            const vdContourTreeNode* node = NodeOf(*d.tree, d.contours[i]);
            ASSERT_NE(node, nullptr);
            const vdContour* expected = oracleParent[i] < 0 ? nullptr : d.contours[oracleParent[i]];
            EXPECT_EQ(node->parent->contour, expected) << "drawing " << k << " shape " << i;
            int depth = 1;
            for (int p = oracleParent[i]; p >= 0; p = oracleParent[p]) ++depth;
            EXPECT_EQ(ccw[i] == 1, depth % 2 == 1) << "drawing " << k << " shape " << i << " depth " << depth;
        }
    }
}

TEST_F(ContourTreeTest, NestsSquaresOrientsThemAndGroupsBoundariesWithHoles) {
    auto group = std::make_unique<vdContourGroup>(true);
    vdContour* inner = Square(0, 0, 1).release();
    vdContour* outer = Square(0, 0, 5).release();
    vdContour* apart = Square(20, 0, 2).release();
    group->AddTail(inner);  // both anticlockwise to begin with
    group->AddTail(outer);
    group->AddTail(apart);
    vdContourTree tree(group.release(), true, true, true, kTol, nullptr);
    ASSERT_FALSE(tree.BuildFailed());
    EXPECT_EQ(tree.CountOuterContours(), 2);
    EXPECT_TRUE(tree.IsOuterContour(outer));
    EXPECT_FALSE(tree.IsOuterContour(inner));
    EXPECT_EQ(NodeOf(tree, inner)->parent->contour, outer);
    EXPECT_TRUE(inner->IsClockwise());
    EXPECT_TRUE(outer->IsAntiClockwise());

    auto groups = tree.BuildGroupList();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->Count(), 2);
    EXPECT_TRUE(groups->OwnsGroups());
    // The outermost contours stand in order of area.
    EXPECT_EQ(GroupMembers(*groups->GetAt(0)), (std::vector<vdContour*>{apart}));
    EXPECT_EQ(GroupMembers(*groups->GetAt(1)), (std::vector<vdContour*>{outer, inner}));
    EXPECT_FALSE(groups->GetAt(1)->OwnsContours());

    // Without orientation the directions stay as they are.
    vdContourGroup view(false);
    auto a = Square(0, 0, 1), b = Square(0, 0, 5);
    view.AddTail(a.get());
    view.AddTail(b.get());
    vdContourTree plain(&view, false, false, false, kTol, nullptr);
    EXPECT_TRUE(a->IsAntiClockwise());
    EXPECT_EQ(view.Count(), 2);
}

// A contour crossing itself holds what it encloses by the even-odd rule, though
// its lobes run opposite ways and their signed areas cancel: a figure eight of
// equal lobes, three lobes, a chain of four. Each is placed in a square around
// it, and an island in one of its lobes (larger than its signed area of
// nought) goes under it, not beside it; a C open round a larger square keeps
// it outside, self-crossing or not.
TEST_F(ContourTreeTest, ASelfCrossingContourHoldsWhatItsLobesEnclose) {
    struct Case {
        const char* name;
        std::vector<gePoint2> outline;
        gePoint2 island;  // the middle of a 2 x 2 island inside a lobe
    };
    const std::vector<Case> cases = {
        {"figure eight", {{10, 10}, {50, 50}, {50, 10}, {10, 50}}, {40, 30}},
        {"figure eight, left lobe", {{10, 10}, {50, 50}, {50, 10}, {10, 50}}, {18, 30}},
        {"three lobes", {{0, 0}, {10, 10}, {20, 0}, {20, 10}, {10, 0}, {0, 10}}, {10, 5}},
        {"three lobes, end lobe", {{0, 0}, {10, 10}, {20, 0}, {20, 10}, {10, 0}, {0, 10}}, {1.6, 5}},
        {"chain of four", {{0, 0}, {10, 10}, {20, 0}, {30, 10}, {30, 0}, {20, 10}, {10, 0}, {0, 10}}, {20, 5}},
    };
    for (const Case& c : cases) {
        for (std::size_t start = 0; start < c.outline.size(); ++start) {
            std::vector<gePoint2> pts = c.outline;
            std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(start), pts.end());
            auto outline = MakeRing(pts);
            auto island = Square(c.island.x, c.island.y, 1);
            auto around = Square(25, 25, 60);
            vdContourGroup view(false);
            view.AddTail(island.get());
            view.AddTail(outline.get());
            view.AddTail(around.get());
            vdContourTree tree(&view, false, false, false, kTol, nullptr);
            ASSERT_FALSE(tree.BuildFailed()) << c.name;
            EXPECT_EQ(NodeOf(tree, island.get())->parent->contour, outline.get()) << c.name << " from " << start;
            EXPECT_EQ(NodeOf(tree, outline.get())->parent->contour, around.get()) << c.name << " from " << start;
        }
    }

    // A square in the mouth of a C larger than it: outside the C whatever the C's
    // area, so the even-odd measure changes nothing for a C that does not cross
    // itself.
    auto mouth = Square(0, 0, 7);
    auto shape = MakeRing({{-10, -10}, {10, -10}, {10, -9}, {-9, -9}, {-9, 9}, {10, 9}, {10, 10}, {-10, 10}});
    vdContourGroup view(false);
    view.AddTail(mouth.get());
    view.AddTail(shape.get());
    vdContourTree tree(&view, false, false, false, kTol, nullptr);
    EXPECT_EQ(NodeOf(tree, mouth.get())->parent->contour, nullptr);
    EXPECT_EQ(NodeOf(tree, shape.get())->parent->contour, nullptr);
}

TEST_F(ContourTreeTest, OpenContoursNestOnlyWhenAsked) {
    for (bool nestOpen : {false, true}) {
        vdContourGroup view(false);
        auto box = Square(0, 0, 5);
        auto line = std::make_unique<vdContour>(kTol);
        line->AppendPoint(-9, 0);  // starts outside; its middle is inside
        line->LineTo(gePoint2{1, 0});
        line->LineTo(gePoint2{1, 3});
        view.AddTail(line.get());
        view.AddTail(box.get());
        vdContourTreeOptions options;
        options.nestOpenContours = nestOpen;
        vdContourTree tree(&view, false, options, kTol, nullptr);
        EXPECT_EQ(NodeOf(tree, line.get())->parent->contour, nestOpen ? box.get() : nullptr) << nestOpen;
    }
}

TEST(ContourSampleTest, ContainsPointByTheHalfOpenEvenOddRule) {
    // A point on an edge is inside when the polygon lies to its right (the ray
    // meets the far edge), outside when it lies to its left.
    auto leftOfEdge = MakeRing({{0, 0}, {10, 0}, {0, 10}});
    auto rightOfEdge = MakeRing({{10, 0}, {10, 10}, {0, 10}});
    const auto a = SampleContourPoints(leftOfEdge.get(), 0, 0);
    const auto b = SampleContourPoints(rightOfEdge.get(), 0, 0);
    EXPECT_FALSE(a->ContainsPoint({5, 5}));
    EXPECT_TRUE(b->ContainsPoint({5, 5}));
    EXPECT_TRUE(a->ContainsPoint({2, 2}));
    EXPECT_FALSE(a->ContainsPoint({0, 5}));  // on the box edge
    EXPECT_FALSE(a->ContainsPoint(gePoint2{}));
    EXPECT_EQ(a->tolerance, kTol);

    // Spacing divides long edges evenly; crossing is seen on the samples.
    const auto spaced = SampleContourPoints(leftOfEdge.get(), kTol, 1.0);
    EXPECT_EQ(spaced->Count(), 4 + 10 + 14 + 10);  // floor(d / s) more points on each edge
    auto across = MakeRing({{8, -1}, {12, -1}, {12, 1}, {8, 1}});
    EXPECT_TRUE(SampleContourPoints(across.get(), kTol, 0.5)->Crosses(*a));
    auto within = MakeRing({{1, 1}, {2, 1}, {2, 2}});
    EXPECT_FALSE(SampleContourPoints(within.get(), kTol, 0.5)->Crosses(*a));
    EXPECT_TRUE(SampleContourPoints(nullptr, kTol, 0)->IsEmpty());
}

// ---- the slab index against every edge ---------------------------------------------------------

namespace {

using Side = vdContourSample::Side;

// The answers of testing every edge of the sample, as an unindexed sample gives them.
Side SideByEveryEdge(const vdContourSample& s, const gePoint2& p, double tol) {
    if (p.IsInvalid() || s.points.size() < 2 || !s.box.IsInside(p, tol)) return Side::Outside;
    bool inside = false;
    for (std::size_t i = 1; i < s.points.size(); ++i) {
        if (PointOntoLineVector(p, s.points[i - 1], s.points[i], false).LengthSq() <= tol * tol)
            return Side::OnOutline;
        ToggleRayCrossing(p, s.points[i - 1], s.points[i], inside);
    }
    return inside ? Side::Inside : Side::Outside;
}

bool ContainsByEveryEdge(const vdContourSample& s, const gePoint2& p) {
    if (p.IsInvalid() || s.points.size() < 2 || !s.box.IsInside(p, 0.0)) return false;
    bool inside = false;
    for (std::size_t i = 1; i < s.points.size(); ++i) ToggleRayCrossing(p, s.points[i - 1], s.points[i], inside);
    return inside;
}

bool NearBoxByEveryEdge(const vdContourSample& s, const geBox2& area, double tol) {
    for (std::size_t i = 1; i < s.points.size(); ++i)
        if (area.Intersects(geBox2(s.points[i - 1], s.points[i]), true, tol)) return true;
    return false;
}

}  // namespace

TEST(ContourSampleTest, IndexedQueriesAnswerAsTestingEveryEdgeDoes) {
    // Outlines whose slabs are many and short (a ragged star, a fine circle),
    // few and tall (a comb, whose teeth cross every slab), or full of edges at
    // one height (a rectangle of many collinear points); probes at and between
    // vertices, on the vertices' heights, and tol off the edges either way.
    std::mt19937 rng(133);
    std::vector<std::unique_ptr<vdContour>> outlines;
    outlines.push_back(MakeRing(tp::testing::MakeRandomStar(rng, {0, 0}, 2000, 20, 100)));
    std::vector<gePoint2> circle, comb, rect;
    for (int k = 0; k < 5000; ++k) {
        const double a = 2 * std::numbers::pi * k / 5000;
        circle.push_back({50 * std::cos(a), 50 * std::sin(a)});
    }
    outlines.push_back(MakeRing(circle));
    for (int k = 0; k < 200; ++k) {
        comb.push_back({2.0 * k, 0.0});
        comb.push_back({2.0 * k + 1.0, 100.0});
    }
    comb.push_back({400.0, -10.0});
    comb.push_back({0.0, -10.0});
    outlines.push_back(MakeRing(comb));
    for (int k = 0; k < 500; ++k) rect.push_back({0.1 * k, 0.0});
    for (int k = 0; k < 500; ++k) rect.push_back({50.0, 0.1 * k});
    for (int k = 0; k < 500; ++k) rect.push_back({50.0 - 0.1 * k, 50.0});
    for (int k = 0; k < 500; ++k) rect.push_back({0.0, 50.0 - 0.1 * k});
    outlines.push_back(MakeRing(rect));

    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t o = 0; o < outlines.size(); ++o) {
        SCOPED_TRACE(o);
        const auto sample = SampleContourPoints(outlines[o].get(), kTol, 0.0);
        const std::vector<gePoint2>& pts = sample->points;
        geBox2 around = sample->box;
        around.Expand(5.0);
        std::vector<gePoint2> probes;
        const std::size_t stride = pts.size() / 150 + 1;  // about 150 edges' probes: the reference is slow
        for (std::size_t i = 1 + o; i < pts.size(); i += stride) {
            const gePoint2 a = pts[i - 1], b = pts[i];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const gePoint2 mid{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
            const gePoint2 normal{-(b.y - a.y) / len, (b.x - a.x) / len};
            // At and about a vertex: by 0.049 off it, only the 0.05 queries
            // find it near, often from another slab.
            for (double dy : {0.0, 0.049, -0.049}) probes.push_back({a.x, a.y + dy});
            for (double dx : {0.049, -0.049}) probes.push_back({a.x + dx, a.y});
            probes.push_back({around.MinX + unit(rng) * (around.MaxX - around.MinX), a.y});
            for (double off : {kTol * 0.999, kTol * 1.001, -kTol * 0.999, -kTol * 1.001, 0.3})
                probes.push_back({mid.x + off * normal.x, mid.y + off * normal.y});
            probes.push_back({around.MinX + unit(rng) * (around.MaxX - around.MinX),
                              around.MinY + unit(rng) * (around.MaxY - around.MinY)});
        }
        const std::uint64_t before = vdContourSampleEdgeWork();
        int queries = 0;
        for (const gePoint2& p : probes) {
            for (double tol : {kTol, 0.05, 0.0}) {
                ASSERT_EQ(sample->SideOf(p, tol), SideByEveryEdge(*sample, p, tol)) << p.x << "," << p.y << " " << tol;
                ++queries;
            }
            ASSERT_EQ(sample->ContainsPoint(p), ContainsByEveryEdge(*sample, p)) << p.x << "," << p.y;
            const double w = 2.0 * unit(rng), h = 2.0 * unit(rng);
            geBox2 area(p, gePoint2{p.x + w, p.y + h});
            ASSERT_EQ(sample->OutlineNearBox(area, kTol), NearBoxByEveryEdge(*sample, area, kTol)) << p.x << "," << p.y;
            // Upside down (bounds crossed), as the every-edge test reads it.
            std::swap(area.MinY, area.MaxY);
            ASSERT_EQ(sample->OutlineNearBox(area, kTol), NearBoxByEveryEdge(*sample, area, kTol)) << p.x << "," << p.y;
            queries += 3;
        }
        // The answers came from the index: where a horizontal line meets few
        // edges (the circle, the rectangle), a query read a small part of them.
        const double perQuery = static_cast<double>(vdContourSampleEdgeWork() - before) / queries;
        if (o == 1 || o == 3) {
            EXPECT_LT(perQuery, 0.02 * static_cast<double>(pts.size())) << pts.size();
        }
    }
}

TEST_F(ContourTreeTest, NestingDeeperThanOneHundredLevelsIsRefused) {
    for (int levels : {100, 101}) {
        shell.ClearRecords();
        auto group = std::make_unique<vdContourGroup>(true);
        for (int i = 0; i < levels; ++i) group->AddTail(Square(0, 0, 1.0 + i));
        vdContourTree tree(group.release(), true, true, true, kTol, nullptr);
        ASSERT_FALSE(tree.BuildFailed());
        auto groups = tree.BuildGroupList();
        if (levels == 100) {
            ASSERT_NE(groups, nullptr);
            EXPECT_EQ(groups->Count(), 50);
            EXPECT_TRUE(shell.Messages().empty());
        } else {
            EXPECT_EQ(groups, nullptr);
            ASSERT_EQ(shell.Messages().size(), 1u);
            EXPECT_EQ(shell.Messages()[0].text,
                      "Maximum level of vector nesting exceeded - check vectors for overlaps");
            EXPECT_EQ(shell.Messages()[0].type, static_cast<unsigned>(utMB_OK));
        }
    }
}

TEST_F(ContourTreeTest, CancelDuringTheBuildFailsItAndEndsTheBusyState) {
    auto build = [&](int cancelAfter, int& steps) {
        shell.ClearRecords();
        shell.cancelAfterPumps = cancelAfter;
        vdContourGroup view(false);
        std::vector<std::unique_ptr<vdContour>> keep;
        for (int i = 0; i < 10; ++i) {
            keep.push_back(Square(0, 0, 1.0 + i));
            view.AddTail(keep.back().get());
        }
        bool failed;
        {
            vdProgress progress("Nesting");
            EXPECT_EQ(GetAppWorkingCount(), 1);
            vdContourTree tree(&view, false, true, true, kTol, &progress);
            failed = tree.BuildFailed();
        }
        steps = shell.ProgressBars().back().steps;
        // A failed build leaves the directions alone.
        if (failed) {
            for (const auto& c : keep) EXPECT_TRUE(c->IsAntiClockwise());
        }
        return failed;
    };
    int steps = 0;
    EXPECT_FALSE(build(-1, steps));
    EXPECT_EQ(steps, 10);
    EXPECT_TRUE(build(4, steps));
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(vdProgress::GetActiveCount(), 0);
}

TEST_F(ContourTreeTest, WalksInBothOrdersAndRefillsItsGroup) {
    // root: A (A1, A2), B (B1)
    auto group = std::make_unique<vdContourGroup>(true);
    vdContour* a = Square(0, 0, 10).release();
    vdContour* a1 = Square(-5, 0, 1).release();
    vdContour* a2 = Square(5, 0, 2).release();
    vdContour* b = Square(50, 0, 10).release();
    vdContour* b1 = Square(50, 0, 2).release();
    for (vdContour* c : {a1, a2, b1, a, b}) group->AddTail(c);
    vdContourTree tree(group.release(), true, false, false, kTol, nullptr);
    const std::map<const vdContour*, std::string> names{{a, "A"}, {a1, "A1"}, {a2, "A2"}, {b, "B"}, {b1, "B1"}};

    Recorder deep(names);
    EXPECT_TRUE(tree.Walk(deep, true));
    EXPECT_EQ(deep.calls, (std::vector<std::string>{"v root 0", "v A 1", "v A1 2", "a A1 2", "v A2 2", "a A2 2",
                                                    "a A 1", "v B 1", "v B1 2", "a B1 2", "a B 1", "a root 0"}));
    Recorder wide(names);
    EXPECT_TRUE(tree.Walk(wide, false));
    EXPECT_EQ(wide.calls, (std::vector<std::string>{"v root 0", "a root 0", "v A 1", "a A 1", "v B 1", "a B 1",
                                                    "v B1 2", "a B1 2", "v A1 2", "a A1 2", "v A2 2", "a A2 2"}));
    Recorder stopping(names);
    stopping.stopAfter = 3;
    EXPECT_FALSE(tree.Walk(stopping, true));
    EXPECT_EQ(stopping.calls.size(), 3u);

    // Walking with itself refills only an emptied group it owns.
    EXPECT_FALSE(tree.Walk(tree, true));
    tree.Group()->RemoveAll();
    EXPECT_TRUE(tree.Walk(tree, true));
    EXPECT_EQ(GroupMembers(*tree.Group()), (std::vector<vdContour*>{a1, a2, a, b1, b}));

    // Tallest subtrees first, then back by the stored heights.
    vdContour* a11 = nullptr;
    {
        auto g2 = std::make_unique<vdContourGroup>(true);
        for (vdContour* c : {Square(0, 0, 1).release(), Square(10, 0, 3).release(), Square(10, 0, 1).release()})
            g2->AddTail(c);
        a11 = g2->GetHead();
        vdContourTree t2(g2.release(), true, false, false, kTol, nullptr);
        ASSERT_TRUE(t2.SortChildrenByHeight(true));
        EXPECT_EQ(t2.Root()->height, 2);
        EXPECT_NE(t2.Root()->firstChild->contour, a11);
        EXPECT_EQ(t2.Root()->firstChild->height, 1);
        ASSERT_TRUE(t2.SortChildrenByHeight(false));
        EXPECT_EQ(t2.Root()->firstChild->contour, a11);
    }
}

TEST_F(ContourTreeTest, OuterContourOperations) {
    auto makeGroup = [] {
        auto g = std::make_unique<vdContourGroup>(true);
        g->AddTail(Square(0, 0, 10));
        g->AddTail(Square(0, 0, 2));
        g->AddTail(Square(0, 0, 1));
        g->AddTail(Square(40, 0, 3));
        return g;
    };
    {
        auto g = makeGroup();
        vdContourGroup* raw = g.get();
        vdContourTree tree(g.release(), true, true, true, kTol, nullptr);
        auto clones = tree.CloneOuterContours();
        ASSERT_TRUE(clones);
        EXPECT_EQ(clones->Count(), 2);
        EXPECT_TRUE(tree.KeepOuterContoursOnly());
        EXPECT_EQ(raw->Count(), 2);
        EXPECT_EQ(tree.Root()->firstChild->firstChild, nullptr);
        auto detached = tree.DetachGroup();
        EXPECT_EQ(detached.get(), raw);
        EXPECT_EQ(tree.Root(), nullptr);
        EXPECT_FALSE(tree.KeepOuterContoursOnly());
        EXPECT_EQ(tree.BuildGroupList(), nullptr);
        EXPECT_EQ(tree.CountOuterContours(), 0);
    }
    {
        vdContourGroup view(false);
        vdContourTree tree(&view, false, true, true, kTol, nullptr);
        EXPECT_TRUE(tree.BuildFailed());  // an empty group
        EXPECT_EQ(tree.DetachGroup(), nullptr);
    }
}

TEST_F(ContourTreeTest, OverlapsAreResolvedAndBoxedOnRequest) {
    // A smaller outermost contour crossing a larger one goes under it.
    for (bool resolve : {false, true}) {
        vdContourGroup view(false);
        auto big = Square(5, 5, 5);
        auto across = Square(10, 10, 2, 2);  // starts at (12, 12), outside the big one
        view.AddTail(across.get());
        view.AddTail(big.get());
        vdContourTreeOptions options;
        options.resolveOverlaps = resolve;
        vdContourTree tree(&view, false, options, kTol, nullptr);
        EXPECT_EQ(NodeOf(tree, across.get())->parent->contour, resolve ? big.get() : nullptr);
        if (!resolve) continue;
        // Its box now covers the island that sticks out of it.
        EXPECT_TRUE(tree.BoxOverlappingOuterContours());
        const geBox2& box = big->BoundingBox2D();
        EXPECT_EQ(box.Min(), (gePoint2{0, 0}));
        EXPECT_EQ(box.Max(), (gePoint2{12, 12}));
        EXPECT_EQ(big->Count(), 4);
        EXPECT_TRUE(big->IsClosed());
    }
}

TEST_F(ContourTreeTest, LinkNestedRingsJoinsRingsOfOneDirection) {
    {
        auto g = std::make_unique<vdContourGroup>(true);
        for (double h : {1.0, 2.0, 3.0}) g->AddTail(Square(0, 0, h));
        vdContourTree tree(g.release(), true, false, false, kTol, nullptr);
        ASSERT_TRUE(tree.LinkNestedRings(1.5, true));
        ASSERT_EQ(tree.Group()->Count(), 1);
        const vdContour& joined = *tree.Group()->GetHead();
        EXPECT_EQ(joined.Count(), 12 + 4);
        EXPECT_EQ(CountKind(joined, vdSpanType::LinkInLine), 2);
        EXPECT_EQ(CountKind(joined, vdSpanType::LinkOutLine), 2);
    }
    {
        // The middle ring keeps its clockwise child, so it stays apart as well.
        auto g = std::make_unique<vdContourGroup>(true);
        vdContour* inner = Square(0, 0, 1).release();
        inner->Reverse();
        vdContour* middle = Square(0, 0, 2).release();
        vdContour* outer = Square(0, 0, 3).release();
        for (vdContour* c : {outer, inner, middle}) g->AddTail(c);
        vdContourTree tree(g.release(), true, false, false, kTol, nullptr);
        ASSERT_TRUE(tree.LinkNestedRings(1.5, true));
        EXPECT_EQ(GroupMembers(*tree.Group()), (std::vector<vdContour*>{inner, middle, outer}));
        EXPECT_EQ(outer->Count(), 4);
    }
    vdContourGroup view(false);
    view.AddTail(Square(0, 0, 1).release());
    vdContourTree notOwning(&view, false, false, false, kTol, nullptr);
    EXPECT_FALSE(notOwning.LinkNestedRings(1.0, true));
    delete view.RemoveHead();
}

TEST_F(ContourTreeTest, LinkerGivesGeneratedContoursTheIdentityOfTheirSource) {
    constexpr int kGenerated = 42;
    auto g = std::make_unique<vdContourGroup>(true);
    vdContour* boundary = Square(0, 0, 10).release();  // anticlockwise source
    vdContour* offset = Square(0, 0, 9, 1).release();   // anticlockwise ring inside it
    vdContour* hole = Square(0, 0, 2).release();        // clockwise source
    hole->Reverse();
    vdContour* around = Square(0, 0, 3, 2).release();   // clockwise ring around the hole
    around->Reverse();
    vdContour* lonely = Square(50, 0, 1).release();     // clockwise without children: no source
    lonely->Reverse();
    offset->SetId(kGenerated);
    around->SetId(kGenerated);
    lonely->SetId(kGenerated);
    utUuid u1, u2;
    CreateUuid(u1);
    CreateUuid(u2);
    boundary->SetUuid(u1);
    boundary->SetIndex(3);
    hole->SetUuid(u2);
    hole->SetIndex(8);
    for (vdContour* c : {boundary, offset, hole, around, lonely}) g->AddTail(c);
    vdContourTree tree(g.release(), true, false, false, kTol, nullptr);

    vdContourTreeLinker linker(false, kGenerated, true);
    EXPECT_TRUE(tree.Walk(linker, true));
    EXPECT_EQ(linker.linkedCount, 2);
    EXPECT_TRUE(linker.missedSource);
    EXPECT_EQ(offset->Uuid(), u1);   // up to its anticlockwise parent
    EXPECT_EQ(offset->Index(), 3);
    EXPECT_EQ(offset->StartPoint2D(), (gePoint2{-9, -9}));  // restarted near the source's start
    EXPECT_EQ(around->Uuid(), u2);   // clockwise: down to its child
    EXPECT_EQ(around->Index(), 8);
    EXPECT_TRUE(IsNilUuid(lonely->Uuid()));
}

TEST_F(ContourTreeTest, IslandsHuggingALargeOutlineNestForAboutTheWorkOfFarOnes) {
    // Each probe of a diamond near the outline reads only the outline's edges
    // at its height: the edge work (counted, not timed) of the diamonds on the
    // outline or a hair inside it is a few times that of diamonds far from it,
    // where testing every edge made it some sixty times.
    using tp::bench::IslandPlacement;
    std::map<IslandPlacement, std::uint64_t> work;
    for (IslandPlacement placement : {IslandPlacement::Far, IslandPlacement::OnOutline, IslandPlacement::JustInside}) {
        SCOPED_TRACE(static_cast<int>(placement));
        auto g = tp::bench::IslandsInALargeCircle(placement, 1000);
        const vdContour* circle = g->GetHead();
        const std::uint64_t before = vdContourSampleEdgeWork();
        vdContourTree tree(g.get(), false, true, true, kTol, nullptr);
        work[placement] = vdContourSampleEdgeWork() - before;
        ASSERT_FALSE(tree.BuildFailed());
        EXPECT_EQ(tree.CountOuterContours(), 1);
        const vdContourTreeNode* outline = NodeOf(tree, circle);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->ChildCount(), 1000);
    }
    for (IslandPlacement near : {IslandPlacement::OnOutline, IslandPlacement::JustInside})
        EXPECT_LT(work[near], 4 * work[IslandPlacement::Far]) << work[near] << " vs " << work[IslandPlacement::Far];
}

TEST_F(ContourTreeTest, DeepNestingDoesNotExhaustTheStack) {
    // As deep as the offset rings of a large pocket at a fine stepover.
    constexpr int kRings = 20000;
    auto g = std::make_unique<vdContourGroup>(true);
    for (int i = 0; i < kRings; ++i) g->AddTail(Square(0, 0, 1.0 + i));
    vdContourTree tree(g.release(), true, true, true, kTol, nullptr);
    ASSERT_FALSE(tree.BuildFailed());
    const vdContour* innermost = tree.Group()->GetHead();
    EXPECT_EQ(Depth(NodeOf(tree, innermost)), kRings);
    EXPECT_TRUE(innermost->IsClockwise());  // an even depth
    for (bool childrenFirst : {false, true}) {
        Recorder count({});
        EXPECT_TRUE(tree.Walk(count, childrenFirst));
        EXPECT_EQ(count.calls.size(), 2u * (kRings + 1));
    }
    EXPECT_TRUE(tree.SortChildrenByHeight(true));
    EXPECT_EQ(tree.Root()->height, kRings);
    EXPECT_EQ(tree.BuildGroupList(), nullptr);
}

}  // namespace unity_vdContourTreeTest
