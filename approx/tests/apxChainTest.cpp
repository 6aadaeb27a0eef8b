#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apxApproximator.h"
#include "apxCurve.h"
#include "apxElem.h"
#include "apxEllipse.h"
#include "apxRun.h"
#include "apxSpline.h"
#include "apxTestCurves.h"
#include "tpTestSupport.h"

namespace unity_apxChainTest {

namespace {

using apx::ApxElem;
using apx::BreakPoint;
using apx::Curve;
using apx::ElementList;
using apx::Vec2;
using apx::testing::BandRun;
using apx::testing::MakeCurve;

std::vector<Vec2> Ellipse(int n, double a, double b, double turn) {
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * i / n;
        const Vec2 p{a * std::cos(t), b * std::sin(t)};
        out.push_back({0.5 + p.x * std::cos(turn) - p.y * std::sin(turn), 0.5 + p.x * std::sin(turn) + p.y * std::cos(turn)});
    }
    return out;
}

std::vector<Vec2> Wave(int n, double amplitude, double waves) {
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        out.push_back({0.05 + 0.9 * t, 0.5 + amplitude * std::sin(2.0 * std::numbers::pi * waves * t)});
    }
    return out;
}

std::vector<BreakPoint> BreakPoints(Curve& c) {
    std::vector<BreakPoint> v;
    for (const BreakPoint& b : *c.m_anodes) v.push_back(b);
    return v;
}

// The chain runs from the first break point to the last (a closed one back to the
// first), each element starting where the previous one ended.
void ExpectContinuous(Curve& c, const ElementList& chain) {
    ASSERT_FALSE(chain.Empty());
    const std::vector<BreakPoint> bps = BreakPoints(c);
    EXPECT_EQ(chain.First()->value->P0(), bps.front().pos);
    EXPECT_EQ(chain.Last()->value->P1(), c.IsClosed() ? bps.front().pos : bps.back().pos);
    const ApxElem* prev = nullptr;
    for (const auto& e : chain) {
        if (prev) {
            EXPECT_EQ(e->P0(), prev->P1());
        }
        prev = e.get();
    }
}

// Directions of travel of a biarc chain at its element ends, from the geometry.
Vec2 ArcDir(Vec2 c, Vec2 p, bool ccw) {
    const Vec2 t = apx::Unit(apx::Perp(p - c));
    return ccw ? t : -t;
}
// The elliptic part at the element's start or end.
const apx::ApxEll* EllPart(const ApxElem& e, bool atEnd) {
    if (e.kind == apx::kEllipse) return &static_cast<const apx::ApxEll&>(e);
    if (e.kind != apx::kBiEllipse) return nullptr;
    const auto& b = static_cast<const apx::ApxBiEll&>(e);
    return atEnd && b.second ? b.second.get() : b.first.get();
}
Vec2 StartDir(const ApxElem& e) {
    if (e.kind == apx::kEllipse || e.kind == apx::kBiEllipse) {
        const apx::ApxEll* p = EllPart(e, false);
        return p ? p->TangentAt(e.P0()) : apx::Unit(e.P1() - e.P0());
    }
    if (e.kind == apx::kSpline) return apx::Unit(static_cast<const apx::ApxSpline&>(e).ctrl1 - e.P0());
    const auto& b = static_cast<const apx::ApxBiarc&>(e);
    if (e.kind != apx::kBiarc || b.form == apx::kBiarcStraight) return apx::Unit(e.P1() - e.P0());
    return ArcDir(b.centre1, b.P0(), b.ccw1);
}
Vec2 EndDir(const ApxElem& e) {
    if (e.kind == apx::kEllipse || e.kind == apx::kBiEllipse) {
        const apx::ApxEll* p = EllPart(e, true);
        return p ? p->TangentAt(e.P1()) : apx::Unit(e.P1() - e.P0());
    }
    if (e.kind == apx::kSpline) return apx::Unit(e.P1() - static_cast<const apx::ApxSpline&>(e).ctrl2);
    const auto& b = static_cast<const apx::ApxBiarc&>(e);
    if (e.kind != apx::kBiarc || b.form == apx::kBiarcStraight) return apx::Unit(e.P1() - e.P0());
    return b.TwoArcs() ? ArcDir(b.centre2, b.P1(), b.ccw2) : ArcDir(b.centre1, b.P1(), b.ccw1);
}

std::vector<Vec2> Samples(const ElementList& chain) {
    std::vector<Vec2> out{chain.First()->value->P0()};
    for (const auto& e : chain) e->AppendSamples(out, 24);
    return out;
}

// The polyline with 16 points per edge, so that the oracle's vertex-based
// Hausdorff distance sees the edges' interiors.
std::vector<Vec2> Densified(const std::vector<Vec2>& pts, bool closed) {
    std::vector<Vec2> out;
    const std::size_t edges = closed ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
        for (int k = 0; k < 16; ++k) out.push_back(a + (k / 16.0) * (b - a));
    }
    if (!closed) out.push_back(pts.back());
    return out;
}

void Write(std::ostream& o, const std::vector<Vec2>& pts) {
    o << pts.size() << '\n';
    for (Vec2 p : pts) o << p.x << ' ' << p.y << '\n';
}

// Per case: the band, the input polyline and the chain's samples. Prints the
// Hausdorff distance between them and, for a one-sided band on a closed curve,
// how many samples lie more than 1e-9 outside the band's side.
constexpr const char* kChainOracle = R"(
import sys
from shapely.geometry import LineString, Polygon, Point
from shapely.prepared import prep
tok = sys.stdin.read().split(); pos = 0
def nxt():
    global pos; pos += 1; return tok[pos - 1]
def pts():
    return [(float(nxt()), float(nxt())) for _ in range(int(nxt()))]
while pos < len(tok):
    dl, dr, closed = float(nxt()), float(nxt()), int(nxt())
    inp, smp = pts(), pts()
    line = LineString(inp + [inp[0]] if closed else inp)  # already densified
    chain = LineString(smp)
    h = line.hausdorff_distance(chain)
    wrong = 0
    if closed and dr == 0.0:
        inside = prep(Polygon(inp).buffer(1e-9))
        wrong = sum(1 for p in smp if not inside.covers(Point(p)))
    if closed and dl == 0.0:
        outside = prep(Polygon(inp).buffer(-1e-9))  # strictly inside counts as wrong
        wrong = sum(1 for p in smp if outside.contains(Point(p)))
    print(h, wrong)
)";

// An elliptic element, or a part of one, that is a straight line.
bool StraightEll(const ApxElem& e) {
    if (e.kind == apx::kEllipse) return static_cast<const apx::ApxEll&>(e).straight;
    if (e.kind != apx::kBiEllipse) return false;
    const auto& b = static_cast<const apx::ApxBiEll&>(e);
    return b.straight || (b.first && b.first->straight) || (b.second && b.second->straight);
}

// Chains of one kind over smooth closed curves, an ellipse and open polylines, with a
// symmetric band and bands on either side only.
void CheckChains(int kind) {
    std::mt19937 rng(2026);
    struct Input {
        const char* name;
        bool closed;
        std::vector<Vec2> pts;
        bool sharp = false;
    };
    std::vector<Input> inputs;
    for (int i = 0; i < 3; ++i) inputs.push_back({"smooth closed", true, apx::testing::FourierCurve(rng, 300, 3, 0.04)});
    inputs.push_back({"ellipse", true, Ellipse(400, 0.4, 0.15, 0.3)});
    inputs.push_back({"open wave", false, Wave(300, 0.2, 1.5)});
    inputs.push_back({"open polyline", false, {{0.1, 0.1}, {0.5, 0.15}, {0.6, 0.6}, {0.9, 0.7}}, true});
    struct Band {
        double dl, dr;
    };
    const Band bands[] = {{0.005, -0.005}, {0.01, 0.0}, {0.0, -0.01}};
    std::ostringstream in;
    in.precision(17);
    std::vector<std::string> names;
    for (const Input& input : inputs)
        for (const Band& band : bands)
            {
                const std::string name = std::string(input.name) + " kind " + std::to_string(kind) + " band " +
                                         std::to_string(band.dl) + "/" + std::to_string(band.dr);
                SCOPED_TRACE(name);
                BandRun run;
                run.object.curves.push_back(MakeCurve(input.closed, input.pts));
                apx::testing::RunBand(run, band.dl, band.dr);
                ASSERT_TRUE(run.resolved);
                Curve& c = *run.object.curves[0];
                // Elliptic elements meet only straight boundary sites, as in a run.
                if (kind == apx::kEllipse || kind == apx::kBiEllipse) c.PolygoniseBoundaries();
                ASSERT_TRUE(apx::ApproximateCurve(c, 2, true, kind, 5, false));
                ExpectContinuous(c, *c.result);
                int plain = 0;
                for (const auto& e : *c.result) plain += kind != apx::kSegment && e->kind == apx::kSegment;
                // One elliptic arc cannot span an inflection, so a wave leaves
                // unchecked segments where two break points straddle one.
                const bool elliptic = kind == apx::kEllipse || kind == apx::kBiEllipse;
                if (!input.sharp && !(kind == apx::kEllipse && !input.closed)) {
                    EXPECT_EQ(plain, 0);
                }
                if (kind != apx::kSegment) {
                    const ApxElem* prev = c.IsClosed() ? c.result->Last()->value.get() : nullptr;
                    for (const auto& e : *c.result) {
                        // Fallback segments (only at the corners of the sharp polyline) join as they can.
                        if (prev && prev->kind == kind && e->kind == kind) {
                            // Elliptic arcs take tangents within 2 degrees of parallel as
                            // parallel, and a chord within 2 degrees of across them as
                            // across: their ends may turn by up to 4 degrees. A straight
                            // elliptic element (no convex arc meets its tangents, both
                            // within 10 degrees of its chord) turns by up to 10 more.
                            const bool straight = StraightEll(*prev) || StraightEll(*e);
                            EXPECT_LT(std::fabs(apx::Cross(EndDir(*prev), StartDir(*e))),
                                      straight ? 0.2419218955996677 : elliptic ? 0.06981317007977318 : 1e-9);
                        }
                        prev = e.get();
                    }
                }
                EXPECT_LT(c.result->Size(), c.m_anodes->Size());
                in << band.dl << ' ' << band.dr << ' ' << input.closed << '\n';
                Write(in, Densified(c.Positions(), input.closed));
                Write(in, Samples(*c.result));
                names.push_back(name + " (" + std::to_string(c.result->Size()) + " elements)");
            }
    const auto result = tp::testing::RunPython(kChainOracle, in.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        double h = -1;
        int wrong = -1;
        ASSERT_TRUE(out >> h >> wrong);
        // A spline's tests see its flattening, within the flatness of the cubic; an
        // elliptic arc is tested at the input points only and may bow between them.
        EXPECT_LE(h, 0.01 + (kind != apx::kSegment && kind != apx::kBiarc ? 0.02 * 0.01 : 0.0) + 1e-9);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ApxChain, SegmentChainsStayInTheBand) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CheckChains(apx::kSegment);
}

TEST(ApxChain, BiarcChainsStayInTheBandAndJoinSmoothly) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CheckChains(apx::kBiarc);
}

TEST(ApxChain, SplineChainsStayInTheBandAndJoinSmoothly) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CheckChains(apx::kSpline);
}

// A straight open polyline of k edges gives one element, found in about 2 log2(k) fits.
TEST(ApxChain, EllipseChainsStayInTheBandAndJoinSmoothly) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CheckChains(apx::kEllipse);
}

TEST(ApxChain, BiEllipseChainsStayInTheBandAndJoinSmoothly) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CheckChains(apx::kBiEllipse);
}

TEST(ApxChain, StraightLineIsOneElementInLogarithmicFits) {
    for (int k : {2, 10, 1000, 20000}) {
        SCOPED_TRACE(k);
        std::vector<Vec2> pts;
        for (int i = 0; i <= k; ++i) pts.push_back({0.1 + 0.8 * i / k, 0.5 + 0.1 * i / k});
        BandRun run;
        run.object.curves.push_back(MakeCurve(false, pts));
        apx::testing::RunBand(run, 0.001, -0.001);
        ASSERT_TRUE(run.resolved);
        Curve& c = *run.object.curves[0];
        const double spanned = static_cast<double>(c.m_anodes->Size() - 1);
        apx::Approximator<apx::ApxBiarc> a(c, 5);
        auto chain = a.BuildChainBisecting(true);
        EXPECT_EQ(chain->Size(), 1u);
        EXPECT_LE(static_cast<double>(a.fitCalls), 2.0 * std::log2(spanned) + 2.0);
        apx::Approximator<apx::ApxSeg> d(c, 1);
        EXPECT_EQ(d.BuildChainDoubling(true)->Size(), 1u);
        if (k <= 1000) {  // the greedy search is linear in fits
            apx::Approximator<apx::ApxSeg> g(c, 1);
            EXPECT_EQ(g.BuildChainGreedy(true)->Size(), 1u);
        }
    }
}

TEST(ApxChain, FitsPerElementStayLogarithmicOnACircle) {
    const int n = 20000;
    BandRun run;
    run.object.curves.push_back(MakeCurve(true, Ellipse(n, 0.4, 0.4, 0.0)));
    apx::testing::RunBand(run, 1e-4, -1e-4);
    ASSERT_TRUE(run.resolved);
    Curve& c = *run.object.curves[0];
    for (int kind : {apx::kSegment, apx::kBiarc}) {
        std::unique_ptr<apx::ApproximatorBase> a;
        if (kind == apx::kSegment)
            a = std::make_unique<apx::Approximator<apx::ApxSeg>>(c, 1);
        else
            a = std::make_unique<apx::Approximator<apx::ApxBiarc>>(c, 5);
        auto chain = a->BuildChainBisecting(true);
        ExpectContinuous(c, *chain);
        const double perElement = static_cast<double>(a->fitCalls) / static_cast<double>(chain->Size());
        const double k = static_cast<double>(c.m_anodes->Size()) / static_cast<double>(chain->Size());
        EXPECT_LE(perElement, 2.0 * std::log2(k) + 3.0) << "kind " << kind << ", " << chain->Size() << " elements";
    }
}

TEST(ApxChain, EvenCandidateCountBehavesAsTheNextOdd) {
    std::mt19937 rng(7);
    BandRun run;
    run.object.curves.push_back(MakeCurve(true, apx::testing::FourierCurve(rng, 300, 3, 0.05)));
    apx::testing::RunBand(run, 0.003, -0.003);
    ASSERT_TRUE(run.resolved);
    Curve& c = *run.object.curves[0];
    apx::Approximator<apx::ApxBiarc> four(c, 4), five(c, 5);
    EXPECT_EQ(four.Candidates(), 5);
    auto a = four.BuildChainBisecting(true), b = five.BuildChainBisecting(true);
    ASSERT_EQ(a->Size(), b->Size());
    for (auto i = a->begin(), j = b->begin(); i != a->end(); ++i, ++j) EXPECT_EQ((*i)->P1(), (*j)->P1());
    EXPECT_EQ(apx::ApproximatorBase::Shape(0, 5), 0.0);
    EXPECT_EQ(apx::ApproximatorBase::Shape(1, 5), 0.5);
    EXPECT_EQ(apx::ApproximatorBase::Shape(2, 5), -0.5);
    EXPECT_EQ(apx::ApproximatorBase::Shape(3, 5), 1.0);
    EXPECT_EQ(apx::ApproximatorBase::Shape(4, 5), -1.0);
}

TEST(ApxChain, PlainSegmentsWhereNoCandidateFits) {
    // Break points whose tangents point backwards: every biarc loops out of the band,
    // so each neighbouring pair gets an unchecked segment.
    BandRun run;
    run.object.curves.push_back(MakeCurve(false, Wave(8, 0.1, 1.0)));
    apx::testing::RunBand(run, 0.002, -0.002);
    ASSERT_TRUE(run.resolved);
    Curve& c = *run.object.curves[0];
    for (BreakPoint& b : *c.m_anodes) b.tangent = -b.tangent;
    apx::Approximator<apx::ApxBiarc> a(c, 5);
    auto chain = a.BuildChainBisecting(true);
    ExpectContinuous(c, *chain);
    EXPECT_EQ(chain->Size(), c.m_anodes->Size() - 1);
    EXPECT_EQ(a.plainSegments, chain->Size());
    for (const auto& e : *chain) EXPECT_EQ(e->kind, apx::kSegment);
}

TEST(ApxChain, ClosingEdgeIsTestedForTheElementSpanningIt) {
    // Square: the seam runs from the last vertex (0.2, 0.8) to the first (0.2, 0.2).
    auto c = MakeCurve(true, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}});
    apx::Approximator<apx::ApxSeg> a(*c, 1);
    BreakPoint s, t;
    s.vertex = c->Last();
    t.vertex = c->First();
    // A segment across the seam: its band's chords cut the closing edge.
    s.pos = {0.1, 0.5};
    t.pos = {0.3, 0.5};
    apx::ApxSeg across(s, t);
    across.SetBand(0.01, -0.01);
    EXPECT_FALSE(a.CurveInsideElement(across, s, t));
    // One along the seam keeps it inside.
    s.pos = {0.2, 0.8};
    t.pos = {0.2, 0.2};
    apx::ApxSeg along(s, t);
    along.SetBand(0.01, -0.01);
    EXPECT_TRUE(a.CurveInsideElement(along, s, t));
}

// Opens the search state, so that a two-sided check can be made both by the curve
// index (as a search makes it) and by walking every edge.
class IndexedApproximator : public apx::Approximator<apx::ApxBiarc> {
public:
    using Approximator::Approximator;
    void Start() { StartSearch(); }
    const std::vector<const BreakPoint*>& Work() const { return work_; }
    bool Inside(const ApxElem& e, std::size_t from, std::size_t to, bool indexed) {
        // Entries that name no pair walk the edges.
        if (indexed) FitBetween(from, to);
        else FitBetween(work_.size(), work_.size());
        return CurveInsideElement(e, *work_[from], *work_[to]);
    }
};

// Long two-sided checks go by the chord tree of the curve; they answer as a walk over
// every edge does, open and closed, over the seam, inside and out.
TEST(ApxChain, IndexedTwoSidedCheckAgreesWithTheWalk) {
    std::mt19937 rng(11);
    struct Input {
        bool closed;
        std::vector<Vec2> pts;
    };
    const Input inputs[] = {{true, Ellipse(3000, 0.4, 0.2, 0.4)},
                            {true, apx::testing::FourierCurve(rng, 2000, 4, 0.05)},
                            {false, Wave(2500, 0.2, 2.0)}};
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.closed ? "closed" : "open");
        BandRun run;
        run.object.curves.push_back(MakeCurve(input.closed, input.pts));
        apx::testing::RunBand(run, 0.002, -0.002);
        ASSERT_TRUE(run.resolved);
        Curve& c = *run.object.curves[0];
        IndexedApproximator a(c, 5);
        a.Start();
        const std::size_t n = a.Work().size();
        ASSERT_GT(n, 1000u);
        std::uniform_int_distribution<std::size_t> pick(0, n - 1), length(40, 600);
        int in = 0, out = 0;
        for (int i = 0; i < 400; ++i) {
            const std::size_t from = pick(rng);
            // A closed curve's pairs may run over its seam (the last entry is the first again).
            std::size_t to = from + length(rng);
            if (to >= n) {
                if (!input.closed) continue;
                to = to % (n - 1);
                if (to == from) continue;
            }
            for (double x : {0.0, 0.5, -1.0}) {
                apx::ApxBiarc e(*a.Work()[from], *a.Work()[to], x);
                e.SetBand(0.002, -0.002);
                const bool walked = a.Inside(e, from, to, false);
                ASSERT_EQ(a.Inside(e, from, to, true), walked) << from << " " << to << " " << x;
                (walked ? in : out)++;
            }
        }
        EXPECT_GT(in, 50);
        EXPECT_GT(out, 50);
    }
}

// A thirtieth of the million vertices that a run walks through (about 70 s at 10^6),
// to keep the test short; nothing recurses per vertex.
TEST(ApxChain, LongCurveRunsThrough) {
    auto object = std::make_unique<apx::AObject>();
    object->curves.push_back(MakeCurve(true, Ellipse(30000, 0.45, 0.3, 0.2)));
    object->CleanCurves();
    object->ComputeTangents();
    object->SetTolerances(1e-4, -1e-4);
    object->elementKind = apx::kBiarc;
    ASSERT_TRUE(apx::RunCurves(*object));
    Curve& c = *object->curves[0];
    ExpectContinuous(c, *c.result);
    EXPECT_LT(c.result->Size(), 1000u);
}

}  // namespace

namespace {

// Joint mode's fixed reference points, with boundary lists made by hand.
TEST(ApxChain, LimitPointsDecideWhereBoundariesAreMissing) {
    Curve c(false);
    c.AppendVertex(0.0, 0.5);
    c.AppendVertex(1.0, 0.5);
    BreakPoint s = apx::testing::Bp({0, 0.5}, {1, 0}), t = apx::testing::Bp({1, 0.5}, {1, 0});
    s.left = t.left = c.leftBoundary.Head();
    s.right = t.right = c.rightBoundary.Head();
    struct Case {
        const char* name;
        Vec2 left, right;
        bool fits;
    };
    const Case cases[] = {
        {"limits on their sides", {0.5, 0.6}, {0.5, 0.4}, true},
        {"left limit on the right", {0.5, 0.45}, {0.5, 0.4}, false},
        {"right limit on the left", {0.5, 0.6}, {0.5, 0.55}, false},
        {"left limit on the segment", {0.5, 0.5}, {0.5, 0.4}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        apx::Approximator<apx::ApxSeg> a(c, 1, k.left, k.right);
        a.SetLookAhead({2.0, 0.5});
        EXPECT_EQ(a.FitElement(s, t, false, true) != nullptr, k.fits);
    }
    // A look-ahead behind the element puts the corner test's segment across it.
    apx::Approximator<apx::ApxSeg> a(c, 1, {0.5, 0.6}, {0.5, 0.4});
    a.SetLookAhead({0.0, 0.0});
    EXPECT_FALSE(a.FitElement(s, t, false, true));
    // With a left boundary, its site's far end replaces the left limit point.
    apx::BoundarySite site;
    site.vertex = c.First();
    site.start = {0.1, 0.1};
    site.end = {0.6, 0.2};  // below the element, so the segment to it from the corner crosses it
    c.leftBoundary.Append(site);
    apx::Approximator<apx::ApxBiarc> b(c, 1, {0.5, 0.6}, {0.5, 0.4});
    b.SetLookAhead({1.5, 1.0});
    EXPECT_TRUE(b.CrossesBand(apx::ApxBiarc(s, t, 0.0), s, t, true));
    EXPECT_FALSE(b.CrossesBand(apx::ApxBiarc(s, t, 0.0), s, t, false));
}

}  // namespace

}  // namespace unity_apxChainTest
