// The pieces the level passes of V-carving are made of: a single offset kept
// where a clearance tool cannot reach, and the clean-up of band paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geTestShapes.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdSpan.h"
#include "vdVoronoiDiagram.h"
#include "vrVoronoiEngine.h"

namespace unity_vdLevelPassesTest {

namespace {

// A 40 x 20 rectangle: its medial axis is four corner bisectors (clearance 0 to
// 10) and the middle line at clearance 10.
constexpr double kW = 40.0, kH = 20.0;

double DistanceToRectangle(const gePoint2& p) {
    return std::min({p.x, kW - p.x, p.y, kH - p.y});
}

double DistanceToNearestCorner(const gePoint2& p) {
    double best = 1e300;
    for (const gePoint2& c : {gePoint2{0, 0}, gePoint2{kW, 0}, gePoint2{kW, kH}, gePoint2{0, kH}})
        best = std::min(best, std::hypot(p.x - c.x, p.y - c.y));
    return best;
}

class LevelPassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        rect = tp::testing::MakeGroup(tp::testing::MakeRing(tp::testing::MakeRect(0, 0, kW, kH)));
        ASSERT_FALSE(diagram.ComputeVoronoiDiagramForContours(rect.get(), true, true, false, nullptr).failed);
    }
    void TearDown() override {
        diagram.DestroyVoronoiDiagram();
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    std::unique_ptr<vdContourGroup> rect;
    vdVoronoiDiagram diagram;
};

struct Lengths {
    double plain = 0, connectors = 0;
};

// Checks every span of a single offset at u below limit and measures it.
Lengths CheckSingleOffset(const vdContourGroup& g, double u, double limit, double depth) {
    Lengths out;
    for (auto pos = g.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        for (auto sp = c->GetHeadPosition(); sp;) {
            const vdSpan* s = c->GetNext(sp);
            EXPECT_NEAR(s->StartPoint3D().z, -depth, 1e-9);
            const gePoint2 a = s->StartPoint2D(), b = s->EndPoint2D();
            if (s->IsType(vdSpanType::TempLine2) || s->IsType(vdSpanType::TempLine3)) {
                out.connectors += s->GetLength(1e-3);
                // A connector runs between the medial axis and the offset, inside
                // the area at least u from the boundary.
                for (const gePoint2& p : {a, b}) {
                    EXPECT_GE(DistanceToRectangle(p), u - 1e-6);
                    EXPECT_LE(DistanceToRectangle(p), limit + 1e-6);
                }
            } else {
                out.plain += s->GetLength(1e-3);
                EXPECT_NEAR(DistanceToRectangle(a), u, 1e-6);
                EXPECT_NEAR(DistanceToRectangle(b), u, 1e-6);
            }
        }
    }
    return out;
}

TEST_F(LevelPassesTest, SingleOffsetKeepsOnlyTheCornersBelowTheLimit) {
    const double u = 2.0, limit = 5.0, depth = 1.5;
    vdOffsetCreator creator(true, 0.001);
    auto g = creator.CreateSingleOffset(u, u, limit, depth, diagram);
    ASSERT_TRUE(g);
    const Lengths l = CheckSingleOffset(*g, u, limit, depth);
    // Beside each corner bisector, from clearance 2 to 5: two legs of 3.
    EXPECT_NEAR(l.plain, 4 * 2 * (limit - u), 1e-3);
    for (auto pos = g->GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        for (auto sp = c->GetHeadPosition(); sp;)
            EXPECT_LE(DistanceToNearestCorner(c->GetNext(sp)->EndPoint2D()), limit * std::sqrt(2.0) + 1e-6);
    }
}

TEST_F(LevelPassesTest, SingleOffsetBeyondTheWidestClearanceIsTheWholeRing) {
    const double u = 2.0;
    vdOffsetCreator creator(true, 0.001);
    auto g = creator.CreateSingleOffset(u, u, 11.0, 0.0, diagram);
    ASSERT_TRUE(g);
    const Lengths l = CheckSingleOffset(*g, u, 11.0, 0.0);
    EXPECT_NEAR(l.plain, 2 * (kW - 2 * u) + 2 * (kH - 2 * u), 1e-3);
}

TEST_F(LevelPassesTest, SingleOffsetRefusesAnEmptyBandAndBadNumbers) {
    vdOffsetCreator creator(true, 0.001);
    EXPECT_FALSE(creator.CreateSingleOffset(2.0, 2.0, 2.0, 0.0, diagram));   // limit at the clamp
    EXPECT_FALSE(creator.CreateSingleOffset(12.0, 12.0, 20.0, 0.0, diagram));  // wider than the shape
    EXPECT_FALSE(creator.CreateSingleOffset(NAN, 2.0, 5.0, 0.0, diagram));
    EXPECT_FALSE(creator.CreateSingleOffset(2.0, 2.0, INFINITY, 0.0, diagram));
}

// ---- clean-up of band paths --------------------------------------------------------------

std::unique_ptr<vdContour> Path(std::initializer_list<std::pair<gePoint2, vdSpanType>> steps, gePoint2 start) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendPoint(start);
    for (const auto& [p, kind] : steps) c->LineTo(gePoint3{p.x, p.y, 0.0}, +kind);
    return c;
}

TEST(LevelPassCleanup, DropDegenerateContoursCountsWhatItRemoves) {
    constexpr auto L = vdSpanType::NormalLine, T2 = vdSpanType::TempLine2, T3 = vdSpanType::TempLine3;
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(Path({{{1, 0}, T2}, {{2, 0}, L}, {{2, 1}, T3}, {{3, 1}, T2}}, {0, 0}));  // four spans, one plain
    g->AddTail(Path({{{0.0001, 0}, L}}, {0, 0}));                                      // one span below tolerance
    g->AddTail(Path({{{1, 0}, T2}, {{2, 0}, L}, {{2, 1}, L}, {{3, 1}, T3}}, {0, 0}));   // four spans, two plain
    g->AddTail(Path({{{5, 0}, L}}, {0, 0}));
    EXPECT_EQ(g->DropDegenerateContours(), 2);
    EXPECT_EQ(g->Count(), 2);
}

TEST(LevelPassCleanup, AdjustContoursRemovesSpikesAndWhatCollapsesNearTheMedialAxis) {
    constexpr auto L = vdSpanType::NormalLine, T2 = vdSpanType::TempLine2, T3 = vdSpanType::TempLine3;
    struct Case {
        const char* name;
        double distance;
        int removed;
        int spansLeft;  // of the first member, when kept
    } cases[] = {
        {"short piece near the tip, large distance: removed", 3.0, 1, 0},
        {"short piece near the tip, small distance: spike removed, piece kept", 0.5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<vdContourGroup>(true);
        // Along the offset to (1, 0), out to the medial axis at (1, 2) and straight back.
        g->AddTail(Path({{{1, 0}, L}, {{1, 2}, T3}, {{1, 0}, T2}}, {0, 0}));
        g->AddTail(Path({{{1, 0}, T2}, {{1, 1}, T3}}, {0, 0}));  // connectors only
        EXPECT_EQ(g->AdjustContours(c.distance), c.removed + 1);
        if (c.spansLeft > 0) {
            ASSERT_EQ(g->Count(), 1);
            EXPECT_EQ(g->GetHead()->Count(), c.spansLeft);
        } else {
            EXPECT_TRUE(g->IsEmpty());
        }
    }
}

TEST_F(LevelPassesTest, AdjustedSingleOffsetsKeepTheirCornerPieces) {
    // What the remainder passes do with a single offset: connectors that stay.
    vdOffsetCreator creator(true, 0.001);
    auto g = creator.CreateSingleOffset(2.5, 2.5, 5.0, 1.0, diagram);
    ASSERT_TRUE(g);
    g->DropDegenerateContours();
    g->AdjustContours(5.0 - 2.5);
    ASSERT_FALSE(g->IsEmpty());
    const Lengths l = CheckSingleOffset(*g, 2.5, 5.0, 1.0);
    EXPECT_NEAR(l.plain, 4 * 2 * 2.5, 1e-3);
}

}  // namespace

}  // namespace unity_vdLevelPassesTest
