/*
 * Drives the process-wide approximation engine through its procedural calls and checks what it
 * reports to an output handler. A run sets the parameters, then optionally the end flags, begins
 * curves and adds their points, and hands a recorder to ApxApproximate. The recorder stores the
 * callbacks as plain data, which the tests compare with the curves they put in. Parameters and
 * pending curves live in the shared engine and outlast a call, so the fixture resets it around
 * each test, and the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "apxEngine.h"

namespace unity_apxEngineTest {

namespace {

using apx::Vec2;

// Records the handler protocol and checks its shape as it goes.
struct Recorder : apx::OutputHandler {
    // Keeps only the kind and the end points; centres, axes and control points are dropped, so
    // these tests check how pieces join and not the shape between their ends.
    struct Piece {
        char kind;  // 'L', 'A', 'E', 'B'
        Vec2 s, e;
    };
    struct Curve {
        int announced = -1;
        Vec2 start;
        std::vector<Piece> pieces;
        bool ended = false;
    };
    // Stays -1 until BeginOutput arrives; no vector size equals that, so a run that skipped
    // BeginOutput fails the count check.
    int curveCount = -1;
    bool ended = false;
    // Counts callbacks of every kind, so that 0 proves a failing run did not even open the output.
    int calls = 0;
    std::vector<Curve> curves;

    void BeginOutput(int n) override {
        ++calls;
        curveCount = n;
    }
    void BeginCurve(int n, double x, double y) override {
        ++calls;
        // Appends without clearing what an earlier run left, while BeginOutput overwrites
        // curveCount. A recorder that has taken one successful run would therefore fail the size
        // check after a second.
        curves.push_back({n, {x, y}, {}, false});
    }
    void Add(char kind, double x0, double y0, double x1, double y1) {
        ++calls;
        // back() on an empty vector is undefined, so a piece that comes too early is reported as a
        // test failure and dropped.
        if (curves.empty()) {
            ADD_FAILURE() << "a piece before BeginCurve";
            return;
        }
        curves.back().pieces.push_back({kind, {x0, y0}, {x1, y1}});
    }
    void AddLine(double x0, double y0, double x1, double y1) override { Add('L', x0, y0, x1, y1); }
    void AddArc(double x0, double y0, double x1, double y1, double, double, bool) override {
        Add('A', x0, y0, x1, y1);
    }
    void AddEllipticArc(double x0, double y0, double x1, double y1, double, double, bool, double, double, double,
                        double) override {
        Add('E', x0, y0, x1, y1);
    }
    void AddBezier(double x0, double y0, double, double, double, double, double x1, double y1) override {
        Add('B', x0, y0, x1, y1);
    }
    void EndCurve() override {
        ++calls;
        if (!curves.empty()) curves.back().ended = true;
    }
    void EndOutput() override {
        ++calls;
        ended = true;
    }

    // Counts announced as delivered; pieces joined bit for bit; closed curves
    // returning exactly to their start.
    void ExpectWellFormed(const std::vector<bool>& closed) const {
        EXPECT_TRUE(ended);
        // Asserted rather than expected because the loop indexes closed by curve number. A failed
        // assertion leaves only this method; the calling test carries on.
        ASSERT_EQ(curveCount, static_cast<int>(curves.size()));
        ASSERT_EQ(closed.size(), curves.size());
        for (std::size_t i = 0; i < curves.size(); ++i) {
            SCOPED_TRACE("curve " + std::to_string(i));
            const Curve& c = curves[i];
            EXPECT_TRUE(c.ended);
            EXPECT_EQ(c.announced, static_cast<int>(c.pieces.size()));
            // A curve without pieces would pass the closing check below trivially, since the
            // position would still be the start.
            ASSERT_FALSE(c.pieces.empty());
            Vec2 at = c.start;
            for (const Piece& p : c.pieces) {
                // Compared with == and no tolerance: each piece has to repeat the previous end
                // point exactly, so rounding it differently on the two sides of a joint fails.
                EXPECT_EQ(p.s.x, at.x);
                EXPECT_EQ(p.s.y, at.y);
                at = p.e;
            }
            if (closed[i]) {
                EXPECT_EQ(at.x, c.start.x);
                EXPECT_EQ(at.y, c.start.y);
            }
        }
    }
};

void AddCurve(bool closed, const std::vector<Vec2>& pts) {
    ApxBeginCurve(closed);
    for (Vec2 p : pts) ApxAddPoint(p.x, p.y);
}

// Counterclockwise from angle 0. The start point is not repeated at the end; the closed flag
// supplies the last edge.
std::vector<Vec2> Circle(Vec2 c, double r, int n) {
    std::vector<Vec2> out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

// A "D": a half circle closed by its diameter, so straight and curved pieces meet
// at right angles (where transitions go).
std::vector<Vec2> DShape(double r, int n) {
    // For r = 10 the arc runs from (100, 30) to (100, 50), both included because i goes up to n.
    // The diameter then adds (100, 48) down to (100, 32), leaving out the corners so that no point
    // is doubled.
    std::vector<Vec2> out;
    for (int i = 0; i <= n; ++i) {
        const double a = -std::numbers::pi / 2 + std::numbers::pi * i / n;
        out.push_back({100 + r * std::cos(a), 40 + r * std::sin(a)});
    }
    for (int i = 1; i < 10; ++i) out.push_back({100, 40 + r - 2 * r * i / 10.0});
    return out;
}

class ApxEngine : public ::testing::Test {
protected:
    void SetUp() override { apx::ResetProcessEngine(); }
    void TearDown() override { apx::ResetProcessEngine(); }
};

TEST_F(ApxEngine, ParametersHaveTheirStartValuesAndSetParametersClearsTheEndFlags) {
    // A reference to the live parameters: the expectations after ApxSetParameters read the new
    // values through it.
    const apx::Parameters& p = apx::ProcessEngine().Params();
    EXPECT_EQ(p.elementKind, 2);
    EXPECT_EQ(p.m_dl, 0.0);
    EXPECT_EQ(p.m_dr, 0.0);
    EXPECT_TRUE(p.transitions);
    EXPECT_TRUE(p.twoSidedCheck);
    EXPECT_FALSE(p.jointMode);
    EXPECT_FALSE(p.keepFirstPoint || p.keepLastPoint);
    EXPECT_EQ(p.preSmoothingPasses, 5);
    EXPECT_EQ(p.candidatesPerElement, 5);
    // Set first so that the last expectation means something; the flags start out false and would
    // pass it even if nothing cleared them.
    ApxSetFlags(true, true);
    ApxSetParameters(4, 0.5, -0.25, false, false, true);
    EXPECT_EQ(p.elementKind, 4);
    EXPECT_EQ(p.m_dl, 0.5);
    EXPECT_EQ(p.m_dr, -0.25);
    EXPECT_FALSE(p.transitions || p.twoSidedCheck);
    EXPECT_TRUE(p.jointMode);
    EXPECT_FALSE(p.keepFirstPoint || p.keepLastPoint);
}

// Cases from the engine's contract: each sets up a run through the procedural
// interface; a failing run reports nothing at all.
TEST_F(ApxEngine, ProtocolTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool ok;
        std::vector<bool> closed;  // of the curves delivered
    };
    const auto good = [] { ApxSetParameters(2, 0.05, -0.05, true, true, false); };
    const std::vector<Case> cases = {
        {"a closed and an open curve",
         [&] {
             good();
             AddCurve(true, Circle({10, 10}, 5, 200));
             AddCurve(false, {{0, 0}, {4, 1}, {8, 0}, {12, 3}});
         },
         true,
         {true, false}},
        {"points before any curve are ignored",
         [&] {
             good();
             ApxAddPoint(-1000, -1000);
             AddCurve(true, Circle({10, 10}, 5, 200));
         },
         true,
         {true}},
        {"a one-point open curve and a two-point closed one are dropped",
         [&] {
             good();
             // Three curves are begun but closed has one entry: dropped curves must be missing
             // from the announced count as well, and they do not make the run fail.
             AddCurve(false, {{3, 3}});
             AddCurve(true, Circle({10, 10}, 5, 200));
             AddCurve(true, {{0, 0}, {20, 20}});
         },
         true,
         {true}},
        {"a horizontal line is scaled by its length; a straight biarc is one line",
         [&] {
             good();
             AddCurve(false, {{0, 5}, {3, 5}, {7, 5}, {10, 5}});
         },
         true,
         {false}},
        {"end flags with a band on both sides",
         [&] {
             good();
             // Has to come after good(), because ApxSetParameters clears both end flags.
             ApxSetFlags(true, true);
             AddCurve(false, {{0, 0}, {4, 1}, {8, 0}, {12, 3}});
         },
         true,
         {false}},
        {"end flags with a band on one side only", [&] {
             ApxSetParameters(2, 0.05, 0.0, true, true, false);
             ApxSetFlags(true, false);
             AddCurve(false, {{0, 0}, {4, 1}, {8, 0}});
         }, false, {}},
        {"dl equal to dr", [&] {
             ApxSetParameters(2, 0.05, 0.05, true, true, false);
             AddCurve(true, Circle({10, 10}, 5, 50));
         }, false, {}},
        {"kind 0", [&] {
             ApxSetParameters(0, 0.05, -0.05, true, true, false);
             AddCurve(true, Circle({10, 10}, 5, 50));
         }, false, {}},
        {"kind 6", [&] {
             ApxSetParameters(6, 0.05, -0.05, true, true, false);
             AddCurve(true, Circle({10, 10}, 5, 50));
         }, false, {}},
        {"joint mode with an open curve", [&] {
             ApxSetParameters(2, 0.05, -0.05, true, true, true);
             // The points lie on a circle, but the flag given to ApxBeginCurve is what makes the
             // curve open.
             AddCurve(false, Circle({10, 10}, 5, 50));
         }, false, {}},
        {"no curve begun", [&] { good(); }, false, {}},
        {"all points the same", [&] {
             // No curve here has any extent, so nothing is left to deliver and the run fails,
             // unlike the case where a good circle remains beside the dropped curves.
             good();
             AddCurve(true, {{2, 2}, {2, 2}, {2, 2}, {2, 2}});
             AddCurve(false, {{2, 2}, {2, 2}});
         }, false, {}},
        {"a coordinate that is not a number", [&] {
             good();
             AddCurve(true, {{0, 0}, {10, 0}, {nan, 5}, {0, 10}});
         }, false, {}},
        {"an infinite coordinate", [&] {
             good();
             AddCurve(false, {{0, 0}, {10, std::numeric_limits<double>::infinity()}});
         }, false, {}},
        {"an extent that overflows", [&] {
             good();
             // Each coordinate is finite, but the width of 2e308 exceeds the largest double, about
             // 1.8e308, and becomes infinite.
             AddCurve(false, {{-1e308, 0}, {0, 1}, {1e308, 0}});
         }, false, {}},
        {"a band that vanishes in the unit square", [&] {
             // The circle is 2000 across, so scaling it to unit size shrinks the offset of 1e-9 to
             // 5e-13.
             ApxSetParameters(2, 1e-9, -1e-9, true, true, false);
             AddCurve(true, Circle({0, 0}, 1000, 50));
         }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets only once per test, while a run refused for its parameters keeps its
        // curves; without this they would turn up in the next case.
        apx::ResetProcessEngine();
        c.setUp();
        Recorder r;
        EXPECT_EQ(ApxApproximate(r), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.calls, 0);
            continue;
        }
        r.ExpectWellFormed(c.closed);
        EXPECT_FALSE(apx::ProcessEngine().HasObject());  // consumed by the run
        Recorder again;
        EXPECT_FALSE(ApxApproximate(again)) << "a second run without new curves";
        EXPECT_EQ(again.calls, 0);
    }
}

TEST_F(ApxEngine, StraightPolylineComesBackAsLinesInTheCallersUnits) {
    ApxSetParameters(2, 0.05, -0.05, true, true, false);
    ApxSetFlags(true, true);
    AddCurve(false, {{0, 5}, {3, 5}, {7, 5}, {10, 5}});
    Recorder r;
    ASSERT_TRUE(ApxApproximate(r));
    ASSERT_EQ(r.curves.size(), 1u);
    const auto& c = r.curves[0];
    for (const auto& p : c.pieces) EXPECT_EQ(p.kind, 'L');
    EXPECT_DOUBLE_EQ(c.start.x, 0.0);
    EXPECT_DOUBLE_EQ(c.start.y, 5.0);
    EXPECT_DOUBLE_EQ(c.pieces.back().e.x, 10.0);
    EXPECT_DOUBLE_EQ(c.pieces.back().e.y, 5.0);
    // Scaled by its length, the only extent it has.
    EXPECT_DOUBLE_EQ(apx::ProcessEngine().LastNormalisation().sx, 0.1);
}

TEST_F(ApxEngine, FailedFirstChecksKeepTheCurvesOtherFailuresDiscardThem) {
    // Equal offsets fail the first checks, before the curves are touched.
    ApxSetParameters(2, 0.05, 0.05, true, true, false);
    AddCurve(true, Circle({10, 10}, 5, 100));
    Recorder r;
    EXPECT_FALSE(ApxApproximate(r));
    EXPECT_EQ(apx::ProcessEngine().CurveCount(), 1);
    ApxSetParameters(2, 0.05, -0.05, true, true, false);
    // Changing the parameters does not drop the pending circle, so this one becomes the second
    // curve.
    AddCurve(true, Circle({30, 10}, 5, 100));
    ASSERT_TRUE(ApxApproximate(r));
    EXPECT_EQ(r.curveCount, 2);  // the curve of the failed call was kept
    r.ExpectWellFormed({true, true});

    // Preparation that fails later (a NaN) discards the object: the next run holds
    // only what is begun after it.
    AddCurve(true, {{0, 0}, {10, 0}, {std::nan(""), 5}});
    EXPECT_FALSE(ApxApproximate(r));
    EXPECT_FALSE(apx::ProcessEngine().HasObject());
    AddCurve(true, Circle({10, 10}, 5, 100));
    Recorder fresh;
    ASSERT_TRUE(ApxApproximate(fresh));
    EXPECT_EQ(fresh.curveCount, 1);

    AddCurve(true, Circle({10, 10}, 5, 100));
    ApxReset();
    EXPECT_FALSE(apx::ProcessEngine().HasObject());
    ApxReset();  // harmless without an object
}

// Every kind, with transitions on, on a shape where straight and curved pieces meet:
// the count announced is the count delivered, and the pieces join exactly.
TEST_F(ApxEngine, CountsMatchDeliveredPiecesForEveryKindWithTransitions) {
    // Indexed by element kind; slot 0 is a filler, as kind 0 is refused. Kinds 3 and 5 both report
    // elliptic arcs.
    const char kinds[] = {'?', 'L', 'A', 'E', 'B', 'E'};
    for (int kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        ApxSetParameters(kind, 0.02, -0.02, true, true, false);
        AddCurve(true, DShape(10, 180));
        // A straight run of 20 followed by points on y = 0.2 (x - 20)^2, for example 0.8 at x =
        // 22. The slope is 0 at x = 20, so line and curve meet smoothly here, in contrast to the
        // corners of the D.
        AddCurve(false, {{0, 0}, {20, 0}, {20.5, 0.05}, {21, 0.2}, {21.5, 0.45}, {22, 0.8}, {22.5, 1.25}, {23, 1.8}});
        Recorder r;
        ASSERT_TRUE(ApxApproximate(r));
        r.ExpectWellFormed({true, false});
        bool curved = false;
        for (const auto& c : r.curves)
            for (const auto& p : c.pieces) {
                EXPECT_TRUE(p.kind == 'L' || p.kind == kinds[kind]) << p.kind;
                curved = curved || p.kind != 'L';
            }
        // Lines are accepted for every kind above, so a curved kind that fell back to lines
        // throughout would pass there; this catches it, and also holds kind 1 to lines alone.
        EXPECT_EQ(curved, kind != 1);
    }
}

}  // namespace

}  // namespace unity_apxEngineTest
