#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apxCurve.h"
#include "apxTPart.h"
#include "apxTestCurves.h"
#include "tpTestSupport.h"

namespace unity_apxBandTest {

namespace {

using apx::Curve;
using apx::CurveVertex;
using apx::TPart;
using apx::Vec2;
using apx::testing::BandRun;
using apx::testing::MakeCurve;

// Per case: the band, the run's curves, and every part with its curve, vertex index
// and side code. Prints: the area of parts outside the band's reach (0.1 % wider
// than the band, as shapely's round caps lie inside the true circles), the area on
// the wrong side of a one-sided band (one closed curve only), and the largest
// overlap of a pair that the pass resolves, each over the band's area: pairs three
// or more vertices apart on one curve (same side only when the run is one closed
// curve) and every pair of parts of different curves.
constexpr const char* kBandOracle = R"(
import os; os.environ["OPENBLAS_NUM_THREADS"] = "1"
import sys, warnings
warnings.filterwarnings('ignore')
from shapely.geometry import Polygon, LineString
from shapely.ops import unary_union
from shapely.strtree import STRtree
tok = sys.stdin.read().split(); pos = 0
def nxt():
    global pos; pos += 1; return tok[pos - 1]
while pos < len(tok):
    dl, dr, onesided, ncurves = float(nxt()), float(nxt()), int(nxt()), int(nxt())
    curves = []
    for _ in range(ncurves):
        closed, n = int(nxt()), int(nxt())
        pts = [(float(nxt()), float(nxt())) for _ in range(n)]
        curves.append((closed, pts, LineString(pts + [pts[0]] if closed else pts)))
    area = sum(c.length for _, _, c in curves) * (dl - dr)
    reach = unary_union([c.buffer(max(abs(dl), abs(dr)) * (1 + 1e-3), 64) for _, _, c in curves])
    inside = Polygon(curves[0][1]) if ncurves == 1 and curves[0][0] else None
    sameSideOnly = inside is not None
    parts = []
    for _ in range(int(nxt())):
        k, v, side, m = int(nxt()), int(nxt()), int(nxt()), int(nxt())
        poly = Polygon([(float(nxt()), float(nxt())) for _ in range(m)]).buffer(0)
        parts.append((k, v, side, poly))
    outside = sum(p.difference(reach).area for *_, p in parts)
    wrong = 0.0
    if onesided and inside is not None:
        for *_, p in parts:
            wrong += p.difference(inside).area if onesided > 0 else p.intersection(inside).area
    index = {id(p): i for i, (*_, p) in enumerate(parts)}
    tree = STRtree([p for *_, p in parts])
    worst = 0.0
    for i, (k, v, side, p) in enumerate(parts):
        for q in tree.query(p):
            j = index[id(q)]
            if j <= i: continue
            qk, w, qside, _ = parts[j]
            if qk == k:
                closed, pts, _ = curves[k]
                apart = abs(v - w)
                if closed: apart = min(apart, len(pts) - apart)
                if apart < 3 or (sameSideOnly and side != qside): continue
            worst = max(worst, p.intersection(q).area)
    print(outside / area, wrong / area, worst / area)
)";

struct BandCase {
    std::string name;
    std::vector<std::pair<bool, std::vector<Vec2>>> curves;  // closed flag and points
    double dl, dr;
};

std::vector<BandCase> RandomBandCases() {
    std::mt19937 rng(31);
    std::vector<BandCase> cases;
    const auto bands = [&](const std::string& name, const BandCase& shape, double w) {
        const double b[4][2] = {{w, -w}, {w, 0}, {2 * w, w}, {-w, -2 * w}};
        for (const auto& d : b) {
            BandCase c = shape;
            c.name = name + " (" + std::to_string(d[0]) + ", " + std::to_string(d[1]) + ")";
            c.dl = d[0];
            c.dr = d[1];
            cases.push_back(c);
        }
    };
    const auto one = [](bool closed, std::vector<Vec2> pts) { return BandCase{"", {{closed, std::move(pts)}}, 0, 0}; };
    for (int s = 0; s < 3; ++s) {
        bands("fourier " + std::to_string(s), one(true, apx::testing::FourierCurve(rng, 160, 4, 0.09)), 0.02);
        bands("star " + std::to_string(s), one(true, apx::testing::StarPolygon(rng, 6 + s, 0.15, 0.42, 5)), 0.012);
    }
    bands("zigzag", one(false, apx::testing::Zigzag(7, 0.2)), 0.015);
    bands("fine zigzag", one(false, apx::testing::Zigzag(25, 0.1)), 0.01);
    // Two curves close together: every pair of parts is tested, either side.
    BandCase two = one(true, apx::testing::FourierCurve(rng, 120, 3, 0.05));
    std::vector<Vec2> inner = two.curves[0].second;
    for (Vec2& p : inner) p = Vec2{0.5, 0.5} + 0.9 * (p - Vec2{0.5, 0.5});
    two.curves.push_back({true, inner});
    two.curves.push_back({false, apx::testing::Zigzag(9, 0.08)});
    bands("two rings and a zigzag", two, 0.015);
    return cases;
}

void WriteCase(std::ostream& os, apx::AObject& a, double dl, double dr) {
    const int onesided = dr > 0 ? 1 : (dl < 0 ? -1 : 0);
    os << dl << ' ' << dr << ' ' << onesided << ' ' << a.curves.size() << '\n';
    std::map<const CurveVertex*, std::pair<int, int>> index;  // curve, vertex
    std::vector<std::pair<int, const TPart*>> parts;
    for (std::size_t k = 0; k < a.curves.size(); ++k) {
        Curve& c = *a.curves[k];
        const std::vector<Vec2> pts = c.Positions();
        int i = 0;
        for (CurveVertex* v = c.First(); v != c.Head(); v = v->next) index[v] = {static_cast<int>(k), i++};
        os << (c.IsClosed() ? 1 : 0) << ' ' << pts.size();
        for (Vec2 p : pts) os << ' ' << p.x << ' ' << p.y;
        os << '\n';
        for (const TPart* p : apx::testing::PartsOf(c)) parts.emplace_back(static_cast<int>(k), p);
    }
    os << parts.size() << '\n';
    for (const auto& [k, p] : parts) {
        const auto outline = apx::testing::Outline(*p);
        os << k << ' ' << index[p->vertex].second << ' ' << apx::TPartBound(const_cast<TPart*>(p)).side << ' ' << outline.size();
        for (Vec2 q : outline) os << ' ' << q.x << ' ' << q.y;
        os << '\n';
    }
}

TEST(ApxBand, ResolvedPartsStayInTheBandOnTheirSideAndApartFromEachOther) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::ostringstream in;
    in.precision(17);
    std::vector<std::string> names;
    int built = 0, failed = 0;
    for (const BandCase& bc : RandomBandCases()) {
        BandRun run;
        for (const auto& [closed, pts] : bc.curves) run.object.curves.push_back(MakeCurve(closed, pts));
        apx::testing::RunBand(run, bc.dl, bc.dr);
        if (!run.partsBuilt || !run.resolved) {
            ++failed;  // a two-offset corner too sharp for the band, or 150 shrinks
            continue;
        }
        ++built;
        names.push_back(bc.name);
        WriteCase(in, run.object, bc.dl, bc.dr);
    }
    EXPECT_GE(built, 3 * failed) << "most random bands must resolve";
    const auto result = tp::testing::RunPython(kBandOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        double outside = -1, wrong = -1, overlap = -1;
        ASSERT_TRUE(out >> outside >> wrong >> overlap);
        EXPECT_LE(outside, 1e-9);
        EXPECT_LE(wrong, 1e-9);
        EXPECT_LE(overlap, 1e-12);
    }
}

// The grid makes only the cells that receive a bound: on a long ellipse with a thin
// band (a dense grid of this geometry would hold tens of millions of cells) the
// cells made stay within a small multiple of the bounds.
TEST(ApxBand, GridCellsMadeStayProportionalToTheBounds) {
    const int n = 200000;
    Curve* c = nullptr;
    BandRun run;
    run.object.curves.push_back(std::make_unique<Curve>(true));
    c = run.object.curves.front().get();
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        c->AppendVertex(0.5 + 0.5 * std::cos(t), 0.25 + 0.25 * std::sin(t));
    }
    apx::AObject& a = run.object;
    a.CleanCurves();
    a.ComputeTangents();
    a.SetTolerances(5e-5, -5e-5);
    ASSERT_TRUE(c->BuildTParts());
    c->LinkTrapezoidCorners();
    ASSERT_TRUE(a.ResolveBandOverlaps());
    const apx::GridStats& s = a.LastGridStats();
    EXPECT_GE(s.bounds, static_cast<std::size_t>(2 * n));
    EXPECT_LE(s.cells, s.bounds);
    EXPECT_LE(s.references, 4 * s.bounds);
    EXPECT_GT(static_cast<double>(s.columns) * s.rows, 10.0 * static_cast<double>(s.cells));
    // The later stages walk the long curve without recursion as well.
    c->BuildBoundaries();
    c->BuildBreakPoints(true);
    c->SmoothBreakPointOffsets();
    EXPECT_GE(c->m_anodes->Size(), static_cast<std::size_t>(n));
}

TEST(ApxBand, PartsFollowTheBandsShape) {
    // A square, anticlockwise: every corner turns left.
    const std::vector<Vec2> square{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
    struct Case {
        const char* name;
        double dl, dr;
        int discs, rings, left, right;
    };
    const Case cases[] = {
        {"both sides: discs on the outer (right) side", 0.05, -0.05, 4, 0, 4, 4},
        {"no left offset: no left trapezoids", 0.0, -0.05, 4, 0, 0, 4},
        {"no right offset: left turns get no disc", 0.05, 0.0, 0, 0, 4, 0},
        {"left only: two-offset left trapezoids, rings only at right turns", 0.1, 0.05, 0, 0, 4, 0},
        {"right only: rings at the left turns", -0.05, -0.1, 0, 4, 0, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeCurve(true, square);
        c->Clean();
        c->ComputeTangents();
        c->SetTolerances(k.dl, k.dr);
        ASSERT_TRUE(c->BuildTParts());
        int discs = 0, rings = 0, left = 0, right = 0;
        for (CurveVertex* v = c->First(); v != c->Head(); v = v->next) {
            if (v->part) (v->part->type == apx::kDisc ? discs : rings)++;
            left += v->left ? 1 : 0;
            right += v->right ? 1 : 0;
        }
        EXPECT_EQ(discs, k.discs);
        EXPECT_EQ(rings, k.rings);
        EXPECT_EQ(left, k.left);
        EXPECT_EQ(right, k.right);
    }
    // An open curve: the first vertex gets trapezoids but no disc, the last nothing.
    auto open = MakeCurve(false, {{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}});
    open->Clean();
    open->ComputeTangents();
    open->SetTolerances(0.05, -0.05);
    ASSERT_TRUE(open->BuildTParts());
    EXPECT_TRUE(open->First()->left && open->First()->right && !open->First()->part);
    EXPECT_TRUE(!open->Last()->left && !open->Last()->right && !open->Last()->part);
}

TEST(ApxBand, SwappedOrNanOffsetsFailTheBuildInsteadOfAborting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bands[][2] = {{-0.1, 0.1}, {0.1, 0.1}, {nan, -0.1}, {0.1, nan}};
    for (const auto& b : bands) {
        auto c = MakeCurve(true, {{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}});
        c->Clean();
        c->ComputeTangents();
        c->SetTolerances(b[0], b[1]);
        EXPECT_FALSE(c->BuildTParts());
    }
}

TEST(ApxBand, AnInvertedTrapezoidWithParallelSidesIsInvalidAndKeepsItsCorners) {
    CurveVertex v;
    apx::TTrapez t(&v);
    t.P0 = {0, 0};
    t.P1 = {1, 0};
    t.Q0 = {1, -1};  // far side reversed, side lines both along (1, -1)
    t.Q1 = {2, -1};
    EXPECT_FALSE(t.Validate(1.0));
    EXPECT_EQ(t.type, apx::kTrapez);
    EXPECT_EQ(t.Q0.x, 1.0);
    EXPECT_EQ(t.Q0.y, -1.0);

    // A crossing far side collapses into a triangle at the sides' meeting point.
    apx::TTrapez u(&v);
    u.P0 = {0, 0};
    u.P1 = {1, 0};
    u.Q0 = {1, 1};
    u.Q1 = {0, 1};
    EXPECT_TRUE(u.Validate(1.0));
    EXPECT_EQ(u.type, apx::kTriangle);
    EXPECT_NEAR(u.Q0.x, 0.5, 1e-15);
    EXPECT_NEAR(u.Q0.y, 0.5, 1e-15);
}

TEST(ApxBand, ATwoOffsetBandTooWideForASharpInnerCornerFailsTheBuild) {
    // A narrow spike: on its inside the band's far corners cross before the near ones.
    auto c = MakeCurve(true, {{0.1, 0.1}, {0.9, 0.45}, {0.1, 0.2}});
    c->Clean();
    c->ComputeTangents();
    c->SetTolerances(0.2, 0.1);
    EXPECT_FALSE(c->BuildTParts());
}

// Parts of two curves: a pair that can be shrunk apart is, and one that cannot (two
// coincident discs, whose radii overlap however small they get) gives up after 150
// shrinks instead of looping.
TEST(ApxBand, ResolvePairShrinksApartOrGivesUpAfter150Shrinks) {
    BandRun run;
    apx::AObject& a = run.object;
    a.curves.push_back(MakeCurve(false, {{0.1, 0.50}, {0.5, 0.50}, {0.9, 0.50}}));
    a.curves.push_back(MakeCurve(false, {{0.1, 0.52}, {0.5, 0.52}, {0.9, 0.52}}));
    a.CleanCurves();
    a.ComputeTangents();
    a.SetTolerances(0.05, -0.05);
    for (auto& c : a.curves) ASSERT_TRUE(c->BuildTParts());
    apx::TPartBound p(a.curves[0]->First()->left.get()), q(a.curves[1]->First()->right.get());
    ASSERT_TRUE(p.Overlaps(q));
    EXPECT_TRUE(apx::ResolvePair(p, q));
    EXPECT_FALSE(apx::TPartsContain(*p.part, *q.part));
    EXPECT_FALSE(apx::TPartsCross(*p.part, *q.part));

    CurveVertex v1, v2;
    v1.pos = v2.pos = {0.5, 0.5};
    v1.turn = v2.turn = apx::kTurnRight;
    v1.prev = v1.next = &v1;  // each a curve of its own
    v2.prev = v2.next = &v2;
    v1.part = std::make_unique<apx::TDisc>(&v1, Vec2{0, 1}, Vec2{1, 0}, 0.1);
    v2.part = std::make_unique<apx::TDisc>(&v2, Vec2{0, 1}, Vec2{1, 0}, 0.1);
    apx::TPartBound d1(v1.part.get()), d2(v2.part.get());
    EXPECT_FALSE(apx::ResolvePair(d1, d2));
    const double r1 = std::sqrt(v1.part->SquaredWidth(0, 0)), r2 = std::sqrt(v2.part->SquaredWidth(0, 0));
    EXPECT_NEAR(r1 * r2 / (0.01 * std::pow(0.8, 150)), 1.0, 1e-6);  // 150 shrinks shared between the two
    v1.part.reset();
    v2.part.reset();
}

// Sized for a million short edges, the grid's cells are tiny; a part spanning the
// whole extent would cover some 10^11 of them. The grid coarsens instead.
TEST(ApxBand, AGridWhoseBoundsSpanTooManyCellsCoarsens) {
    apx::TPartBound extent;
    extent.AddPoint({0, 0});
    extent.AddPoint({1, 1});
    apx::TPartGrid grid(1000000, 1e-6, 1e-6, extent);
    ASSERT_GT(static_cast<double>(grid.Columns()) * grid.Rows(), 1e10);
    std::vector<apx::TPartBound> bounds(11);
    bounds[0].AddPoint({0, 0});
    bounds[0].AddPoint({1, 1});
    for (int i = 1; i < 11; ++i) {
        bounds[i].AddPoint({0.09 * i, 0.5});
        bounds[i].AddPoint({0.09 * i + 1e-6, 0.5 + 1e-6});
    }
    for (auto& b : bounds) grid.Insert(&b);
    const apx::GridStats s = grid.Stats();
    EXPECT_LE(s.references, 64 * s.bounds + 4096);
    EXPECT_GE(s.cells, 1u);
}

TEST(ApxBand, GridCountsAreNeverBelowOne) {
    apx::TPartBound empty;
    apx::TPartGrid none(0, 0.0, 0.0, empty);
    EXPECT_GE(none.Columns(), 1);
    EXPECT_GE(none.Rows(), 1);
    EXPECT_TRUE(none.ResolveAll(false));
    apx::TPartBound tall;
    tall.AddPoint({0, 0});
    tall.AddPoint({1e-9, 1});
    apx::TPartGrid thin(10, 0.1, 0.01, tall);
    EXPECT_GE(thin.Columns(), 1);
    EXPECT_GE(thin.Rows(), 1);
}

TEST(ApxBand, NonFiniteCoordinatesEndTheBandStages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool closed : {true, false}) {
        BandRun run;
        run.object.curves.push_back(MakeCurve(closed, {{0.1, 0.1}, {0.9, 0.1}, {nan, 0.5}, {0.5, 0.9}, {0.2, nan}}));
        apx::testing::RunBand(run, 0.05, -0.05);
        EXPECT_FALSE(run.partsBuilt && run.resolved);
    }
}

// Every coordinate of every part of the run, in curve and vertex order.
std::vector<double> PartCoordinates(apx::AObject& a) {
    std::vector<double> out;
    const auto add = [&](std::initializer_list<Vec2> points) {
        for (Vec2 q : points) out.insert(out.end(), {q.x, q.y});
    };
    for (auto& c : a.curves)
        for (const TPart* p : apx::testing::PartsOf(*c)) {
            out.push_back(p->type);
            if (p->type == apx::kDisc) {
                const auto& d = static_cast<const apx::TDisc&>(*p);
                add({d.A, d.B});
            } else if (p->type == apx::kRing) {
                const auto& r = static_cast<const apx::TRing&>(*p);
                add({r.innerA, r.innerB, r.outerA, r.outerB});
            } else {
                const auto& t = static_cast<const apx::TTrapez&>(*p);
                add({t.P0, t.P1, t.Q0, t.Q1});
                out.push_back(t.clipped);
            }
        }
    return out;
}

// Crowded scenes: small closed curves in rows and columns with a band wider than
// the gaps between them, and a square with long edges round them all, so that many
// parts shrink and large parts meet small ones in several cells.
std::vector<std::pair<bool, std::vector<Vec2>>> CrowdedScene(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01), size(0.4, 0.8);
    std::vector<std::pair<bool, std::vector<Vec2>>> curves;
    curves.emplace_back(true, std::vector<Vec2>{{0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}});
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const Vec2 c{0.12 + 0.152 * i + jitter(rng), 0.12 + 0.152 * j + jitter(rng)};
            const double s = 0.22 * size(rng);
            std::vector<Vec2> pts = apx::testing::FourierCurve(rng, 10 + (i * 6 + j) % 17, 3, 0.05);
            for (Vec2& p : pts) p = c + s * (p - Vec2{0.5, 0.5});
            curves.emplace_back(true, std::move(pts));
        }
    return curves;
}

// A pair met again in a later cell is resolved again only when one of its parts
// shrank since: the parts come out bit for bit as when every pair is resolved in
// every cell it shares.
TEST(ApxBand, ResolvingEachPairOnlyWhereItChangedMatchesResolvingItInEveryCell) {
    // Resolving a pair only in its first shared cell would change 4 of these 8.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<double> result[2];
        bool ok[2] = {false, false};
        for (int every = 0; every < 2; ++every) {
            BandRun run;
            apx::AObject& a = run.object;
            for (const auto& [closed, pts] : CrowdedScene(seed)) a.curves.push_back(MakeCurve(closed, pts));
            a.CleanCurves();
            a.ComputeTangents();
            a.SetTolerances(0.03, -0.03);
            for (auto& c : a.curves) ASSERT_TRUE(c->BuildTParts());
            for (auto& c : a.curves) c->LinkTrapezoidCorners();
            apx::GridStats stats;
            ok[every] = apx::ResolveBandOverlaps(a, every == 1, stats);
            result[every] = PartCoordinates(a);
        }
        EXPECT_EQ(ok[0], ok[1]);
        EXPECT_TRUE(ok[0]);
        EXPECT_TRUE(result[0] == result[1]);
    }
}

}  // namespace

}  // namespace unity_apxBandTest
