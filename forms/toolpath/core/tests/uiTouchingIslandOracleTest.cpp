// Islands that touch their boundary at points or along an edge, pocketed through
// the forms' Calculate (offset, raster and two-tool pockets, the V-carving's
// area clearance and the inlay pocket): each toolpath written through the
// shipped millimetre definition, read back by LinuxCNC's interpreter and judged
// by Shapely against the outer shape less its island. A snapped vertex must not
// turn the island into a second region that is milled away.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../../../post/tests/ppIslandJudge.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiPocketMachineFormModel.h"
#include "uiTapercutFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiTouchingIslandOracleTest {

namespace {

constexpr double kDiameter = 3.175;
constexpr double kDepth = 4;
// The pockets' chord tolerance (mm).
constexpr double kTol = 0.01;
// How far the tool may reach past the allowed region (mm): the chord tolerance,
// the four printed decimals and Shapely's polygons of the tool's discs.
constexpr double kReachTol = 0.02;
// The swept area outside the allowed region grown by kTol (mm²).
constexpr double kOutsideArea = 0.01;
// The V-carvings' flat depth (mm).
constexpr double kFlat = 1.5;

enum class Kind { Offset, Raster, TwoTool, VCarveClearance, Inlay };

class TouchingIslandOracleTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
    }

    // The pocket of the selection in the kind asked for; false when none was made.
    bool Pocket(Kind kind) {
        uiPocketMachineFormModel model(kind == Kind::Inlay ? POCKET_INLAY : POCKET_NORMAL);
        model.pocketTool = uiDrillFormTestSupport::Cutter(kDiameter, kDepth);
        model.pocketTool->Data.Stepover = model.pocketTool->Data.ClearStepover = 1.2;
        model.record.CutDepth = kDepth;
        model.record.Tolerance = kTol;
        model.record.DoRasterClearance = kind == Kind::Raster;
        if (kind == Kind::TwoTool) {
            model.clearanceTool = uiTapercutFormTestSupport::TapercutMill(6);
            model.record.UseAreaClearTool = true;
        }
        model.RebuildSequencing();
        return model.CreateToolpath(false, false) != nullptr;
    }

    // The V-carving of the selection with a flat bottom 1.5 deep cleared by a 4 mm
    // mill; false when none was made.
    bool VCarve() {
        auto model = Model(90, kFlat);
        return model->CreateToolpath(false, false) != nullptr;
    }

    // Every toolpath made, written and read back, as blocks for the oracle: each
    // with its tool's radius, or for a V-carving's clearance the distance it keeps
    // from the walls (the mill's radius and the cone's at the flat depth).
    void AddBlocks(Kind kind, const std::string& name, std::string& blocks) {
        mcToolpathManager& manager = GetToolpathManager();
        for (int i = 0; i < manager.GetCount(); ++i) {
            mcToolpath& tp = *manager.GetToolpath(i);
            double r = tp.GetTool()->GetRadius(true);
            if (kind == Kind::VCarveClearance) {
                if (Type(i) != "AreaClearToolpath") continue;
                r += kFlat;  // tan 45°
            }
            const std::string ngc = pptest::WriteThroughDefinition(tp, folder, "RS274_mm.pp", name + std::to_string(i));
            const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
            ASSERT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
            blocks += pptest::IslandBlock(name, r, kind == Kind::Inlay, kind != Kind::VCarveClearance, run.out);
        }
    }

    // A drawing of an outer shape (a polygon, or with `circleOuter` the circle
    // of radius 20 round (30, 30) drawn in arcs) and one or two closed shapes
    // inside it, pocketed by every kind and judged against `region`: Python over
    // O (the outer) and A, B (the others).
    struct Drawing {
        const char* name;
        bool circleOuter;
        std::vector<gePoint2> outer;
        std::vector<std::vector<gePoint2>> others;
        const char* region;
    };
    void JudgeEveryKind(const Drawing& d) {
        SCOPED_TRACE(d.name);
        const std::string shape = d.circleOuter ? "Point(30, 30).buffer(20, 1024)" : pptest::PolygonText(d.outer);
        const std::string second = d.others.size() > 1 ? pptest::PolygonText(d.others[1]) : "None";
        const std::string region = std::string("(lambda O, A, B: ") + d.region + ")(" + shape + ", " +
                                   pptest::PolygonText(d.others[0]) + ", " + second + ")";
        std::string blocks;
        for (Kind kind : {Kind::Offset, Kind::Raster, Kind::TwoTool, Kind::VCarveClearance, Kind::Inlay}) {
            GetToolpathManager().DeleteAllToolpaths();
            doc->GetSelection()->Clear();
            doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
            if (d.circleOuter) {
                Add(uiDrillFormTestSupport::Circle(30, 30, 20));
            } else {
                Add(uiDrillFormTestSupport::Polygon(d.outer));
            }
            for (const auto& o : d.others) Add(uiDrillFormTestSupport::Polygon(o));
            const std::string name = kKindNames[static_cast<int>(kind)];
            const bool made = kind == Kind::VCarveClearance ? VCarve() : Pocket(kind);
            ASSERT_TRUE(made) << name << ": " << testing::PrintToString(appShell.MessageTexts());
            AddBlocks(kind, name, blocks);
        }
        const std::vector<pptest::IslandVerdict> verdicts = pptest::JudgeIslands(region, kTol, blocks);
        const std::string all = pptest::VerdictsText(verdicts);
        for (const pptest::IslandVerdict& v : verdicts) {
            EXPECT_LT(v.outside, kOutsideArea) << v.name << ": " << all;
            EXPECT_LT(v.reach, kReachTol) << v.name << ": " << all;
            if (v.left >= 0) {
                EXPECT_LT(v.left, 0.06) << v.name << ": " << all;  // the corners and pinches a round tool misses
            }
        }
        EXPECT_EQ(verdicts.size(), 6u + 4u) << all;
    }
    static constexpr const char* kKindNames[] = {"offset", "raster", "two-tools", "V-carve-clearance", "inlay"};
};

TEST_F(TouchingIslandOracleTest, AnIslandTouchingTheBoundaryIsLeftStandingByEveryPocketKind) {
    const std::vector<gePoint2> square = tp::testing::MakeRect(10, 10, 50, 50);
    // The same square with a vertex in the middle of its bottom edge.
    const std::vector<gePoint2> splitSquare = {{10, 10}, {30, 10}, {50, 10}, {50, 50}, {10, 50}};
    const std::vector<gePoint2> diamond = {{30, 10}, {38, 20}, {30, 30}, {22, 20}};
    struct Case {
        const char* name;
        const std::vector<gePoint2>* outer;
        std::vector<gePoint2> other;
        bool island;  // else a separate shape, pocketed as its own region
    } cases[] = {
        {"vertex on edge", &square, diamond, true},
        {"vertex on vertex", &splitSquare, diamond, true},
        {"edge along edge", &square, {{20, 10}, {40, 10}, {40, 22}, {20, 22}}, true},
        {"touching at two points", &square, {{30, 10}, {38, 30}, {30, 50}, {22, 30}}, true},
        {"touching the corner", &square, {{10, 10}, {28, 16}, {16, 28}}, true},
        {"0.01 clear", &square, {{30, 10.01}, {38, 20}, {30, 30}, {22, 20}}, true},
        {"outside, touching", &square, {{30, 10}, {22, 4}, {30, 0.5}, {38, 4}}, false},
    };
    const struct {
        const char* name;
        Kind kind;
        double minCover;  // the corners and the pinch a round tool cannot reach
    } kinds[] = {
        {"offset", Kind::Offset, 0.97},
        {"raster", Kind::Raster, 0.95},
        {"two-tools", Kind::TwoTool, 0.97},
        {"V-carve-clearance", Kind::VCarveClearance, 0},
        {"inlay", Kind::Inlay, 0.97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string outer = pptest::PolygonText(*c.outer), other = pptest::PolygonText(c.other);
        const std::string region = c.island ? outer + ".difference(" + other + ")" : outer + ".union(" + other + ")";
        std::string blocks;
        for (const auto& k : kinds) {
            GetToolpathManager().DeleteAllToolpaths();
            doc->GetSelection()->Clear();
            doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
            Add(uiDrillFormTestSupport::Polygon(*c.outer));
            Add(uiDrillFormTestSupport::Polygon(c.other));
            const bool made = k.kind == Kind::VCarveClearance ? VCarve() : Pocket(k.kind);
            ASSERT_TRUE(made) << k.name << ": " << testing::PrintToString(appShell.MessageTexts());
            AddBlocks(k.kind, k.name, blocks);
        }
        const std::vector<pptest::IslandVerdict> verdicts = pptest::JudgeIslands(region, kTol, blocks);
        const std::string all = pptest::VerdictsText(verdicts);
        for (const pptest::IslandVerdict& v : verdicts) {
            EXPECT_LT(v.outside, kOutsideArea) << v.name << ": " << all;
            EXPECT_LT(v.reach, kReachTol) << v.name << ": " << all;
            for (const auto& k : kinds)
                if (v.left >= 0 && v.name == k.name) {
                    EXPECT_LT(v.left, 1 - k.minCover) << v.name << ": " << all;
                }
        }
        EXPECT_EQ(verdicts.size(), 6u + 4u) << all;  // six toolpaths, four of them clearing
    }
}


// Touches the nesting must see past: a vertex on an arc of the outline, an
// island touching the island it lies in, two islands touching each other and
// the outline, a vertex poking out past the outline by less than the tolerance,
// and the drawing mirrored (clockwise).
TEST_F(TouchingIslandOracleTest, IslandsTouchingArcsIslandsAndEachOtherAreLeftStanding) {
    const std::vector<gePoint2> square = tp::testing::MakeRect(10, 10, 50, 50);
    const std::vector<gePoint2> diamond = {{30, 10}, {38, 20}, {30, 30}, {22, 20}};
    // Each touching island starts at the point it touches.
    const double c45 = 30 + 20 * std::sqrt(0.5);  // on the circle, up and right
    const Drawing drawings[] = {
        {"square's corner on the circle's arc", true, {}, {{{c45, c45}, {c45 - 10, c45}, {c45 - 10, c45 - 10}, {c45, c45 - 10}}},
         "O.difference(A)"},
        {"island in an island, touching it", false, square,
         {tp::testing::MakeRect(18, 18, 42, 42), {{30, 18}, {34, 25}, {30, 32}, {26, 25}}}, "O.difference(A).union(B)"},
        {"two islands touching each other and the outline", false, square,
         {diamond, {{30, 30}, {38, 40}, {30, 50}, {22, 40}}}, "O.difference(A).difference(B)"},
        {"0.0005 outside", false, square, {{{30, 9.9995}, {38, 20}, {30, 30}, {22, 20}}}, "O.difference(A)"},
        {"clockwise", false, {square.rbegin(), square.rend()}, {{{30, 10}, {22, 20}, {30, 30}, {38, 20}}}, "O.difference(A)"},
    };
    for (const Drawing& d : drawings) JudgeEveryKind(d);
}

// The offset pocket of a circle drawn in arcs with a diamond island cut up to
// a stepover into the island (1.35 mm² at stepover 1.2), whether the diamond
// touched the circle, lay 0.5 mm clear or sat elsewhere: the offset about the
// vertex facing the circle's middle, running from one of the circle's arcs to
// another, was taken for the circle's own, and a ring was left whole where
// that vertex's offset clips it. Below the circle's top the two-tool pocket
// and the V-carving's clearance, which step their rings the same way, cut
// into the island too.
TEST_F(TouchingIslandOracleTest, AnOffsetPocketOfACircleKeepsOffADiamondIsland) {
    const Drawing drawings[] = {
        {"touching the circle", true, {}, {{{30, 10}, {36, 16}, {30, 22}, {24, 16}}}, "O.difference(A)"},
        {"0.5 clear", true, {}, {{{30, 10.5}, {36, 16}, {30, 22}, {24, 16}}}, "O.difference(A)"},
        {"2 clear of the top", true, {}, {{{30, 40}, {34, 44}, {30, 48}, {26, 44}}}, "O.difference(A)"},
    };
    for (const Drawing& d : drawings) JudgeEveryKind(d);
}

}  // namespace

}  // namespace unity_uiTouchingIslandOracleTest
