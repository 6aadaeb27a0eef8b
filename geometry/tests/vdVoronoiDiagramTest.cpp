#include "vdVoronoiDiagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geTestShapes.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "utPerfTimer.h"
#include "utRecordingShell.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdProgress.h"
#include "vdVoronoiVisitor.h"
#include "vrVoronoiEngine.h"

namespace unity_vdVoronoiDiagramTest {

namespace {

using tp::testing::MakeGroup;
using tp::testing::MakeRing;

constexpr double kTol = 0.001;

std::unique_ptr<vdContourGroup> OneRing(const std::vector<gePoint2>& pts) {
    return MakeGroup(MakeRing(pts));
}

// Records every visitor call.
class RecordingVisitor : public vdVisitor {
public:
    struct Call {
        int edge;
        bool reversed, visited;
    };
    bool Begin(bool isClassified, vdVoronoiDiagram&) override {
        classified = isClassified;
        ++begins;
        return true;
    }
    bool BeginPath(vdVoronoiDiagram&) override {
        ++paths;
        return true;
    }
    bool Edge(int edge, bool reversed, bool visited, vdVoronoiDiagram&) override {
        calls.push_back({edge, reversed, visited});
        return stopAfter < 0 || static_cast<int>(calls.size()) < stopAfter;
    }
    bool End(vdVoronoiDiagram&) override {
        ++ends;
        return true;
    }
    std::vector<Call> calls;
    int begins = 0, paths = 0, ends = 0, stopAfter = -1;
    bool classified = false;
};

class VoronoiDiagramTest : public ::testing::Test {
protected:
    void SetUp() override {
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        ResetAppWorkingCount();
    }
    void TearDown() override {
        diagram.DestroyVoronoiDiagram();
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        ResetAppWorkingCount();
        utPerfTimer::SetCounterForTests(nullptr);
    }
    vdVoronoiDiagram& Compute(vdContourGroup* g, bool inMM = true, bool keepArcs = false) {
        return diagram.ComputeVoronoiDiagramForContours(g, inMM, keepArcs, false, nullptr);
    }
    static const vrVoronoiEngine& Engine() { return vrGetVoronoiEngine(); }
    // The listed edges that touch the input at a node lying on input point `pnt`.
    static std::vector<int> EdgesAtInputPoint(double x, double y) {
        const vrVoronoiEngine& e = Engine();
        std::vector<int> out;
        for (int k : e.EdgeList()) {
            for (int n : {e.Edges()[k].n1, e.Edges()[k].n2}) {
                const vrNode& node = e.Nodes()[n];
                if (node.pnt >= 0 && std::hypot(e.WorldX(node.x) - x, e.WorldY(node.y) - y) < 1e-9) out.push_back(k);
            }
        }
        return out;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : shell.Messages()) out.push_back(m.text);
        return out;
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    vdVoronoiDiagram diagram;
};

}  // namespace

TEST_F(VoronoiDiagramTest, SquareWalkReportsEveryListedEdgeOnceEachWay) {
    // Given clockwise: the nesting tree turns it anticlockwise, material inside.
    auto g = OneRing({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ASSERT_FALSE(Compute(g.get()).failed);
    EXPECT_TRUE(g->GetHead()->IsAntiClockwise());
    EXPECT_EQ(vdVoronoiDiagram::LiveDiagram(), &diagram);

    RecordingVisitor v;
    ASSERT_TRUE(diagram.WalkVoronoiPaths(&v));
    EXPECT_EQ(v.begins, 1);
    EXPECT_EQ(v.ends, 1);
    EXPECT_EQ(v.paths, 1);
    EXPECT_TRUE(v.classified);

    const vrVoronoiEngine& e = Engine();
    std::map<int, std::vector<RecordingVisitor::Call>> byEdge;
    for (const auto& c : v.calls) byEdge[c.edge].push_back(c);
    EXPECT_EQ(byEdge.size(), e.EdgeList().size());
    EXPECT_EQ(e.EdgeList().size(), 4u);  // the four half-diagonals meeting at the centre
    for (int k : e.EdgeList()) {
        ASSERT_EQ(byEdge[k].size(), 2u) << "edge " << k;
        EXPECT_NE(byEdge[k][0].reversed, byEdge[k][1].reversed);
        EXPECT_FALSE(byEdge[k][0].visited);
        EXPECT_TRUE(byEdge[k][1].visited);
    }
    // Arriving at a corner (clearance 0) the walk turns back along the same edge.
    for (std::size_t i = 0; i + 1 < v.calls.size(); ++i) {
        const vrEdge& ed = e.Edges()[v.calls[i].edge];
        const int arrive = v.calls[i].reversed ? ed.n1 : ed.n2;
        if (e.Nodes()[arrive].r == 0.0) {
            EXPECT_EQ(v.calls[i + 1].edge, v.calls[i].edge);
            EXPECT_NE(v.calls[i + 1].reversed, v.calls[i].reversed);
        }
    }
    // The walk starts at a corner and goes round the centre anticlockwise.
    const vrEdge& first = e.Edges()[v.calls[0].edge];
    EXPECT_GE(e.Nodes()[v.calls[0].reversed ? first.n2 : first.n1].pnt, 0);

    // A visitor answering false ends the walk.
    RecordingVisitor stopper;
    stopper.stopAfter = 3;
    EXPECT_FALSE(diagram.WalkVoronoiPaths(&stopper));
    EXPECT_EQ(stopper.calls.size(), 3u);
    EXPECT_EQ(stopper.ends, 0);
    EXPECT_FALSE(diagram.WalkVoronoiPaths(nullptr));
}

TEST_F(VoronoiDiagramTest, LargestClearanceOfExactShapes) {
    struct Case {
        const char* name;
        bool inMM;
        double expected;
        double tolerance;
        std::function<std::unique_ptr<vdContourGroup>()> make;
    };
    const std::vector<Case> cases = {
        {"10 x 4 rectangle", true, 2.0, 1e-12, [] { return OneRing({{0, 0}, {10, 0}, {10, 4}, {0, 4}}); }},
        {"rectangle in inches", false, 0.5, 1e-12, [] { return OneRing({{3, 3}, {4, 3}, {4, 6}, {3, 6}}); }},
        {"right triangle 3-4-5 (inradius 1)", true, 1.0, 1e-12, [] { return OneRing({{0, 0}, {4, 0}, {0, 3}}); }},
        // In the ring's corners: as far from both outer sides as from the hole's corner.
        {"square with a square hole", true, 8.0 - 4.0 * std::sqrt(2.0), 1e-12,
         [] {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(MakeRing({{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
             v.push_back(MakeRing({{4, 4}, {16, 4}, {16, 16}, {4, 16}}));
             return MakeGroup(std::move(v));
         }},
        // Polygonised at 0.01 mm, or with the arcs as chords at the contour's 0.001.
        {"circle of arcs, radius 5", true, 5.0, 0.011,
         [] {
             std::vector<std::unique_ptr<vdContour>> v;
             auto c = std::make_unique<vdContour>(kTol);
             const double b = std::tan(std::numbers::pi / 8.0);
             const gePoint2 q[5] = {{5, 0}, {0, 5}, {-5, 0}, {0, -5}, {5, 0}};
             for (int i = 0; i < 4; ++i) c->AppendArc(q[i], q[i + 1], b);
             v.push_back(std::move(c));
             return MakeGroup(std::move(v));
         }},
    };
    for (const Case& c : cases) {
        for (bool keepArcs : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keepArcs ? " (arcs kept)" : ""));
            auto g = c.make();
            vdVoronoiDiagram d;
            ASSERT_FALSE(d.ComputeVoronoiDiagramForContours(g.get(), c.inMM, keepArcs, false, nullptr).failed);
            EXPECT_NEAR(d.VoronoiMaxClearance(), c.expected, c.tolerance);
            d.DestroyVoronoiDiagram();
        }
    }
}

TEST_F(VoronoiDiagramTest, LargestClearanceAgreesWithShapelyPolylabel) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::ostringstream script;
    script.precision(17);
    script << "from shapely.geometry import Polygon\nfrom shapely.ops import polylabel\n";
    std::vector<double> ours;
    for (int shape = 0; shape < 6; ++shape) {
        // A star-shaped outer boundary with one star-shaped hole inside it.
        auto star = [&](double cx, double cy, double r0, double r1, int n) {
            std::vector<gePoint2> pts;
            for (int i = 0; i < n; ++i) {
                const double a = 2.0 * std::numbers::pi * (i + 0.8 * unit(rng)) / n;
                const double r = r0 + (r1 - r0) * unit(rng);
                pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            return pts;
        };
        const auto outer = star(50, 50, 30, 50, 24);
        const auto hole = star(45 + 10 * unit(rng), 45 + 10 * unit(rng), 4, 10, 9);
        std::vector<std::unique_ptr<vdContour>> v;
        v.push_back(MakeRing(outer));
        v.push_back(MakeRing(hole));
        auto g = MakeGroup(std::move(v));
        vdVoronoiDiagram d;
        ASSERT_FALSE(d.ComputeVoronoiDiagramForContours(g.get(), true, false, false, nullptr).failed);
        ours.push_back(d.VoronoiMaxClearance());
        d.DestroyVoronoiDiagram();

        auto list = [&](const std::vector<gePoint2>& pts) {
            script << "[";
            for (const gePoint2& p : pts) script << "(" << p.x << "," << p.y << "),";
            script << "]";
        };
        script << "p = Polygon(";
        list(outer);
        script << ", [";
        list(hole);
        script << "])\nc = polylabel(p, tolerance=1e-5)\nprint(repr(p.exterior.distance(c) if not p.interiors "
                  "else min(p.exterior.distance(c), p.interiors[0].distance(c))))\n";
    }
    const auto result = tp::testing::RunPython(script.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream in(result.out);
    for (double mine : ours) {
        double theirs = 0.0;
        ASSERT_TRUE(in >> theirs);
        // polylabel finds the pole within its tolerance, never above the optimum.
        EXPECT_GE(mine, theirs - 1e-9);
        EXPECT_LE(mine, theirs + 1e-5 + 1e-9);
    }
}

TEST_F(VoronoiDiagramTest, CornerBranchesAreExcludedByTheTurnOfTheBoundary) {
    // An isosceles triangle with apex angle a at (0, 0), opening to the right: the
    // boundary turns by 180 - a at the apex.
    struct Case {
        double apexDegrees;
        bool excluded;
    };
    for (const Case& c : std::vector<Case>{{10, true}, {15, true}, {25, false}, {90, false}, {120, false}}) {
        SCOPED_TRACE(c.apexDegrees);
        const double h = std::tan(c.apexDegrees * std::numbers::pi / 360.0) * 20.0;
        auto g = OneRing({{0, 0}, {20, -h}, {20, h}});
        vrResetVoronoiEngineForTests();
        vdVoronoiDiagram d;
        ASSERT_FALSE(d.ComputeVoronoiDiagramForContours(g.get(), true, false, false, nullptr).failed);
        const std::vector<int> apex = EdgesAtInputPoint(0, 0);
        ASSERT_EQ(apex.size(), 1u);
        EXPECT_EQ(d.IsEdgeExcluded(apex[0]), c.excluded);
        EXPECT_TRUE(d.IsMedialAxisEdge(apex[0]));
        // The base corners turn by more than 90 and less than 160: kept.
        for (int k : EdgesAtInputPoint(20, h)) EXPECT_FALSE(d.IsEdgeExcluded(k));
        d.DestroyVoronoiDiagram();
    }
}

TEST_F(VoronoiDiagramTest, NormalLinesAtReflexVerticesAreExcludedAndNotFollowed) {
    // An L shape: one reflex vertex at (4, 4).
    auto g = OneRing({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
    ASSERT_FALSE(Compute(g.get()).failed);
    const vrVoronoiEngine& e = Engine();
    const std::vector<int> reflex = EdgesAtInputPoint(4, 4);
    ASSERT_EQ(reflex.size(), 2u);  // the normals of the two segments meeting there
    for (int k : reflex) {
        const vrEdge& ed = e.Edges()[k];
        EXPECT_TRUE((ed.ltype == vrPNT) != (ed.rtype == vrPNT));
        EXPECT_TRUE(diagram.IsEdgeExcluded(k));
        EXPECT_FALSE(diagram.IsMedialAxisEdge(k));
    }
    for (const gePoint2& corner : {gePoint2{0, 0}, gePoint2{10, 0}, gePoint2{0, 10}}) {
        for (int k : EdgesAtInputPoint(corner.x, corner.y)) {
            EXPECT_FALSE(diagram.IsEdgeExcluded(k));
            EXPECT_TRUE(diagram.IsMedialAxisEdge(k));
        }
    }
    // Excluded edges are still walked.
    RecordingVisitor v;
    ASSERT_TRUE(diagram.WalkVoronoiPaths(&v));
    for (int k : reflex) {
        EXPECT_EQ(std::count_if(v.calls.begin(), v.calls.end(), [k](const auto& c) { return c.edge == k; }), 2);
    }
}

TEST_F(VoronoiDiagramTest, ArcsArriveAsArcSitesAndTheClosingSpanReusesTheFirstPoint) {
    // A "D": a line down the left side and a half circle round the right back up.
    auto c = std::make_unique<vdContour>(kTol);
    c->AppendPoint(gePoint2{0, 10});
    c->LineTo(gePoint2{0, 0});
    c->ArcTo(gePoint2{0, 10}, gePoint2{0, 5}, true);  // anticlockwise round the right
    ASSERT_TRUE(c->IsClosed());
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(std::move(c));
    auto g = MakeGroup(std::move(v));

    ASSERT_FALSE(Compute(g.get(), true, true).failed);
    const vrVoronoiEngine& e = Engine();
    EXPECT_EQ(e.InputPointCount(), 2 + 2);  // the frame slots and the line's two ends
    ASSERT_EQ(e.Arcs().size(), 1u);
    EXPECT_NEAR(e.WorldX(e.Arcs()[0].cx), 0.0, 1e-9);
    EXPECT_NEAR(e.WorldY(e.Arcs()[0].cy), 5.0, 1e-9);
    // A half disc of radius 5 holds a circle of radius 2.5.
    EXPECT_NEAR(diagram.VoronoiMaxClearance(), 2.5, 1e-3);
    diagram.DestroyVoronoiDiagram();

    // The same contour reversed: its arcs are clockwise and arrive with their ends
    // swapped, anticlockwise again. No arcs without keepArcs.
    g->Reverse();
    vrResetVoronoiEngineForTests();
    vdVoronoiDiagram d;
    ASSERT_FALSE(d.ComputeVoronoiDiagramForContours(g.get(), true, false, false, nullptr).failed);
    EXPECT_TRUE(Engine().Arcs().empty());
    d.DestroyVoronoiDiagram();
}

TEST_F(VoronoiDiagramTest, FeedingAddsOnePointPerSpanEndAndClosesOnTheFirst) {
    vrVoronoiEngine& e = vrGetVoronoiEngine();
    auto c = std::make_unique<vdContour>(kTol);
    c->AppendPoint(gePoint2{0, 0});
    c->LineTo(gePoint2{0, 10});
    c->ArcTo(gePoint2{10, 10}, -1.0);  // clockwise half circle over the top
    c->LineTo(gePoint2{10, 0});
    c->LineTo(gePoint2{0, 0});
    vdVoronoiFeedState state;
    state.closed = c->IsClosed();
    state.lastSpan = c->GetLastSpan();
    state.contour = c.get();
    ASSERT_TRUE(state.closed);
    e.Reset();
    c->ForEachPolygonPoint(&vdVoronoiDiagram::FeedSpanToVoronoi, &state, true, 0.01);
    EXPECT_EQ(state.firstIndex, 2);
    EXPECT_EQ(state.lastIndex, 5);
    EXPECT_EQ(e.InputPointCount(), 6);  // four points; the closing line adds none
    EXPECT_EQ(state.lastPoint, gePoint3(0, 0, 0));
    ASSERT_TRUE(e.ComputeVD(true, 1.0, false, 0.0));
    ASSERT_EQ(e.Arcs().size(), 1u);
    // Clockwise from point 3 to 4: held anticlockwise from 4 to 3.
    EXPECT_EQ(e.Arcs()[0].i1, 4);
    EXPECT_EQ(e.Arcs()[0].i2, 3);
    EXPECT_NEAR(e.WorldY(e.Arcs()[0].cy), 10.0, 1e-9);
    // The closing segment runs from the last point back to the first.
    bool closing = false;
    for (int s = 0; s < e.Tables().inputSegmentCount; ++s)
        closing = closing || (e.Segments()[s].i1 == 5 && e.Segments()[s].i2 == 2);
    EXPECT_TRUE(closing);
}

TEST_F(VoronoiDiagramTest, EmptyGroupFailsSilently) {
    vdContourGroup empty(true);
    EXPECT_TRUE(Compute(&empty).failed);
    EXPECT_TRUE(Compute(nullptr).failed);
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ(diagram.VoronoiMaxClearance(), 0.0);
    RecordingVisitor v;
    EXPECT_FALSE(diagram.WalkVoronoiPaths(&v));
    diagram.DestroyVoronoiDiagram();
    EXPECT_EQ(vdVoronoiDiagram::LiveDiagram(), nullptr);
}

TEST_F(VoronoiDiagramTest, NestingFailureShowsText103) {
    auto g = OneRing({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    shell.cancelAfterPumps = 0;
    {
        vdProgress progress("Offsetting");
        EXPECT_TRUE(diagram.ComputeVoronoiDiagramForContours(g.get(), true, false, false, &progress).failed);
    }
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, rsGetString(103));
    EXPECT_EQ(shell.Messages()[0].type, 0x80u);
}

namespace {

// Asks for `restarts` restarts, ticking `ticks` units of work each time, then lets
// Boost build the diagram; or fails outright.
class FakeBackend : public vrVoronoiBackend {
public:
    FakeBackend(int restarts, int ticks, bool fail = false) : restarts_(restarts), ticks_(ticks), fail_(fail) {}
    Result Build(vrVoronoiEngine& engine, vrVoronoiTables& t) override {
        if (fail_) engine.Fail("invented failure");
        for (int i = 0; i < ticks_; ++i) {
            if (!engine.Tick()) return Result::Restart;
        }
        if (restarts_-- > 0) {
            engine.RequestRestart();
            return Result::Restart;
        }
        return boost_->Build(engine, t);
    }

private:
    int restarts_, ticks_;
    bool fail_;
    std::unique_ptr<vrVoronoiBackend> boost_ = vrCreateBoostBackend();
};

std::int64_t fakeNanoseconds = 0;
// Every reading of the clock is a second later.
std::int64_t SlowClock() { return fakeNanoseconds += 1000000000; }

}  // namespace

TEST_F(VoronoiDiagramTest, EngineFailureShowsText212AndReleasesTheEngine) {
    vrGetVoronoiEngine().SetBackend(std::make_unique<FakeBackend>(0, 0, true));
    auto g = OneRing({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    EXPECT_TRUE(Compute(g.get()).failed);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{rsGetString(212)});
    EXPECT_EQ(shell.Messages()[0].type, 0x80u);
    EXPECT_TRUE(diagram.released);
    EXPECT_FALSE(Engine().IsComputed());
    EXPECT_EQ(diagram.VoronoiMaxClearance(), 0.0);
    RecordingVisitor v;
    EXPECT_FALSE(diagram.WalkVoronoiPaths(&v));
}

TEST_F(VoronoiDiagramTest, RestartingPastTheTimeLimitShowsText721) {
    WriteProfileInt("AppDefaults", "ToolpathGeometryFixingTimeout", 3);
    utPerfTimer::SetCounterForTests(&SlowClock);
    vrGetVoronoiEngine().SetBackend(std::make_unique<FakeBackend>(50, 0));
    auto g = OneRing({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    EXPECT_TRUE(Compute(g.get()).failed);
    // Given up at the sixth restart (the clock ran past 3 s long before), then
    // reported as an engine failure.
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{rsFormatString(721, 6), rsGetString(212)}));
    EXPECT_NE(MessageTexts()[0].find('6'), std::string::npos);
    EXPECT_EQ(Engine().RestartCount(), 0);
}

TEST_F(VoronoiDiagramTest, RestartsWithinTheTimeLimitSucceed) {
    // Five restarts are always allowed; past them only time counts.
    for (int restarts : {5, 40}) {
        SCOPED_TRACE(restarts);
        shell.ClearRecords();
        vrResetVoronoiEngineForTests();
        vrGetVoronoiEngine().SetBackend(std::make_unique<FakeBackend>(restarts, 0));
        if (restarts == 5) {
            WriteProfileInt("AppDefaults", "ToolpathGeometryFixingTimeout", 0);
            utPerfTimer::SetCounterForTests(&SlowClock);
        } else {
            WriteProfileInt("AppDefaults", "ToolpathGeometryFixingTimeout", 1000000);
            utPerfTimer::SetCounterForTests(nullptr);
        }
        auto g = OneRing({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
        vdVoronoiDiagram d;
        ASSERT_FALSE(d.ComputeVoronoiDiagramForContours(g.get(), true, false, false, nullptr).failed);
        EXPECT_TRUE(shell.Messages().empty());
        EXPECT_DOUBLE_EQ(d.VoronoiMaxClearance(), 2.0);
        d.DestroyVoronoiDiagram();
    }
}

TEST_F(VoronoiDiagramTest, CancelFromTheProgressBarFailsWithoutMessage) {
    // The diagram makes its own bar (text 116); the engine's work steps it every
    // 300 units and the first pump sees Cancel.
    shell.cancelAfterPumps = 1;
    vrGetVoronoiEngine().SetBackend(std::make_unique<FakeBackend>(0, 1000));
    auto g = OneRing({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    EXPECT_TRUE(Compute(g.get()).failed);
    EXPECT_TRUE(shell.Messages().empty());
    ASSERT_EQ(shell.ProgressBars().size(), 1u);
    EXPECT_EQ(shell.ProgressBars()[0].caption, rsGetString(116));
    EXPECT_TRUE(shell.ProgressBars()[0].destroyed);
    EXPECT_EQ(vdProgress::GetActiveCount(), 0);
    EXPECT_FALSE(Engine().IsAborted());  // cleared after the failure
}

TEST_F(VoronoiDiagramTest, EngineToModelMapsPointsAndDepths) {
    auto g = OneRing({{100, 200}, {110, 200}, {110, 204}, {100, 204}});
    ASSERT_FALSE(Compute(g.get()).failed);
    const vrVoronoiEngine& e = Engine();
    const vrPoint& p = e.Points()[2];
    gePoint3 q{p.x, p.y, 2.0 * e.scale_factor};
    diagram.EngineToModel(q);
    EXPECT_EQ(q, gePoint3(100, 200, 2.0));
    gePoint2 r{p.x, p.y};
    diagram.EngineToModel(r);
    EXPECT_EQ(r, gePoint2(100, 200));
    diagram.DestroyVoronoiDiagram();
    EXPECT_TRUE(diagram.released);
    EXPECT_EQ(diagram.timer, nullptr);
    EXPECT_EQ(vdVoronoiDiagram::LiveDiagram(), nullptr);
    EXPECT_FALSE(Engine().IsComputed());
}

TEST_F(VoronoiDiagramTest, TextLikeArtworkWithArcsAndTouchingShapes) {
    // Glyph-like outlines: rings of arcs, a bar with round ends touching a ring,
    // and an "L" whose foot runs 1e-9 from the bar. Every node of the material
    // side is as far from the artwork as its clearance says (the arcs are
    // chorded within the contours' 0.001).
    std::vector<std::unique_ptr<vdContour>> v;
    const double b90 = std::tan(std::numbers::pi / 8.0);
    for (int k = 0; k < 3; ++k) {
        for (const double r : {2.5, 1.6}) {
            auto c = std::make_unique<vdContour>(kTol);
            const double cx = 6.0 * k + 2.5, cy = 3.0;
            const gePoint2 q[5] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}, {cx + r, cy}};
            for (int i = 0; i < 4; ++i) c->AppendArc(q[i], q[i + 1], b90);
            v.push_back(std::move(c));
        }
    }
    auto bar = std::make_unique<vdContour>(kTol);  // its left side touches the last ring at (17, 3)
    bar->AppendPoint(gePoint2{17.0, 2.5});
    bar->LineTo(gePoint2{21.0, 2.5});
    bar->ArcTo(gePoint2{21.0, 3.5}, 1.0);
    bar->LineTo(gePoint2{17.0, 3.5});
    bar->LineTo(gePoint2{17.0, 2.5});
    v.push_back(std::move(bar));
    v.push_back(MakeRing({{18, 3.5 + 1e-9}, {24, 3.5 + 1e-9}, {24, 4.5}, {19, 4.5}, {19, 9}, {18, 9}}));
    auto g = MakeGroup(std::move(v));

    for (bool keepArcs : {true, false}) {
        SCOPED_TRACE(keepArcs);
        vrResetVoronoiEngineForTests();
        vdVoronoiDiagram d;
        ASSERT_FALSE(d.ComputeVoronoiDiagramForContours(g.get(), true, keepArcs, false, nullptr).failed);
        const vrVoronoiEngine& e = Engine();
        ASSERT_GT(e.EdgeList().size(), 100u);
        int checked = 0;
        for (int k : e.EdgeList()) {
            const vrNode& node = e.Nodes()[e.Edges()[k].n1];
            gePoint2 p{node.x, node.y};
            d.EngineToModel(p);
            double nearest = HUGE_VAL;
            for (auto pos = g->GetHeadPosition(); pos;) {
                const vdContour* c = vdContourGroup::GetNext(pos);
                const gePoint2 q = c->FindClosestPoint(p, nullptr, nullptr, 1e-5);
                nearest = std::min(nearest, std::hypot(q.x - p.x, q.y - p.y));
            }
            EXPECT_NEAR(node.r / e.scale_factor, nearest, keepArcs ? 0.0011 : 0.011) << p.x << ", " << p.y;
            ++checked;
        }
        EXPECT_GT(checked, 100);
        // The rings' inside holds circles of about half their width.
        EXPECT_GT(d.VoronoiMaxClearance(), 0.45);
        RecordingVisitor walker;
        EXPECT_TRUE(d.WalkVoronoiPaths(&walker));
        d.DestroyVoronoiDiagram();
    }
}

}  // namespace unity_vdVoronoiDiagramTest
