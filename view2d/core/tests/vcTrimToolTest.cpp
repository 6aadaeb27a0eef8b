// The trim tool driven through the design view's routing: the cases of the
// tool's description as a table, markers, Shift on closed vectors and the
// join at the trim points when the tool is put away.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>

#include "geFunctions.h"
#include "tpTestSupport.h"
#include "utProfile.h"
#include "vcCadMarker.h"
#include "vcEditingToolTestSupport.h"
#include "vcTrimTool.h"

namespace unity_vcTrimToolTest {

using namespace vcSelectToolTestSupport;
using namespace vcEditingToolTestSupport;

// Places contours on the active layer, sends clicks to the active tool, then judges the outcome
// from what is left: contour ends and lengths, object counts, undo steps and the layer's
// serialised bytes. The geometry is chosen so that cuts fall at points that can be worked out by
// hand, except in the seeded test, which asks shapely. The auto-join flag is static and so shared
// by the tests, hence the fixture puts it back on both before and after each one.
class TrimToolTest : public EditingToolTest {
protected:
    void SetUp() override {
        EditingToolTest::SetUp();
        vcTrimFormModel::autoJoinVectors = true;
    }
    void TearDown() override {
        vcTrimFormModel::autoJoinVectors = true;
        EditingToolTest::TearDown();
    }
    vcCadContour* AddLine(const gePoint2& a, const gePoint2& b) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendLine(a, b);
        return Place(std::move(c));
    }
    // Two half circles.
    vcCadContour* AddCircle(const gePoint2& centre, double r) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendArc(gePoint2{centre.x - r, centre.y}, gePoint2{centre.x + r, centre.y}, 1.0);
        c->AppendArc(gePoint2{centre.x + r, centre.y}, gePoint2{centre.x - r, centre.y}, 1.0);
        return Place(std::move(c));
    }
    // The contour moves into the new object and the object goes to the layer as a bare pointer.
    // The fixture never deletes it, so callers should treat the returned pointer as one to look at
    // only.
    vcCadContour* Place(std::unique_ptr<vdContour> c) {
        auto* object = new vcCadContour(std::move(c));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true);
        return object;
    }
    // A line crossed at x = 10 and x = 30.
    void AddCrossedLine() {
        AddLine({0, 10}, {40, 10});
        AddLine({10, 0}, {10, 20});
        AddLine({30, 0}, {30, 20});
    }
    void Use() { EditingToolTest::Use("vcTrimTool"); }
    vcTrimTool& Trim() { return *dynamic_cast<vcTrimTool*>(doc->GetActiveTool()); }
    int Count() { return doc->GetCadLayerManager().GetObjectCount(); }
    // The contours on the active layer, in order.
    std::vector<const vdContour*> Contours() {
        std::vector<const vdContour*> out;
        doc->GetCadLayerManager().GetActiveLayer()->GetObjects().ForEach([&](vcCadObject* o) {
            if (o->GetContour()) out.push_back(o->GetContour());
        });
        return out;
    }
    // A contour that runs from a to b (either way) with the given length, ends
    // and length within the trim tolerance (cuts are found on polygons at t).
    bool HasPart(const gePoint2& a, const gePoint2& b, double length) {
        const double t = vcTrimTool::TrimTolerance();
        for (const vdContour* c : Contours()) {
            const gePoint2 s = c->StartPoint2D(), e = c->EndPoint2D();
            const bool ends = (std::hypot(s.x - a.x, s.y - a.y) < t && std::hypot(e.x - b.x, e.y - b.y) < t) ||
                              (std::hypot(s.x - b.x, s.y - b.y) < t && std::hypot(e.x - a.x, e.y - a.y) < t);
            if (ends && std::abs(c->Length() - length) < t) return true;
        }
        return false;
    }
};

TEST_F(TrimToolTest, CrossedLineKeepsWhatLiesBeyondTheCutsInOneUndoStep) {
    struct Case {
        const char* name;
        gePoint2 click;
        // For the click at x = 20 this is two crossing lines plus two remainders, 4; a click
        // beyond an outer crossing leaves one remainder, 3.
        int lines;  // contours afterwards, the two crossing lines included
        std::vector<std::pair<gePoint2, gePoint2>> parts;
    } cases[] = {
        {"between the crossings: both outer parts", {20, 10}, 4, {{{0, 10}, {10, 10}}, {{30, 10}, {40, 10}}}},
        {"beyond the last crossing: only the end removed", {35, 10}, 3, {{{0, 10}, {30, 10}}}},
        {"before the first crossing", {4, 10}, 3, {{{10, 10}, {40, 10}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        AddCrossedLine();
        Use();
        // Taken after the crossed line is placed and the tool is current, so the comparison after
        // the undo covers the click alone.
        const auto before = dcTest::DocumentLayerBytes(*doc);
        const int undos = Undos();
        Click(k.click);
        EXPECT_EQ(Undos(), undos + 1);
        EXPECT_EQ(Count(), k.lines);
        for (const auto& [a, b] : k.parts) {
            EXPECT_TRUE(HasPart(a, b, std::hypot(b.x - a.x, b.y - a.y))) << a.x << "," << a.y << " " << b.x;
            bool trimPoint = false;
            // One end of each kept part must be a recorded trim point: for (0, 10)-(10, 10) that
            // is (10, 10), as the other end was there from the start.
            for (const gePoint2& p : Trim().GetTrimPoints())
                trimPoint |= std::hypot(p.x - a.x, p.y - a.y) < 1e-6 || std::hypot(p.x - b.x, p.y - b.y) < 1e-6;
            EXPECT_TRUE(trimPoint);
        }
        // A single undo has to bring back the clicked line and remove all remainders, or the bytes
        // differ.
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    }
}

// Shapely splits the clicked line at the other lines; the tool keeps what lies
// on either side of shapely's piece under the click, one vector a side.
TEST_F(TrimToolTest, KeptPiecesMatchShapelysSplitOnSeededLineSets) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const double t = vcTrimTool::TrimTolerance();
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> x(0, 100), y(0, 50);
        AddLine({0, 25}, {100, 25});
        std::ostringstream input;
        // 17 significant digits let a double survive the trip through text, so shapely cuts with
        // exactly the same lines.
        input.precision(17);
        std::vector<std::pair<gePoint2, gePoint2>> others;
        for (int k = 0; k < 6; ++k) {
            // Braced initialisers are evaluated left to right, so x is drawn before y for each
            // point and a seed keeps giving the same lines; parentheses in a call would not
            // promise that order.
            const gePoint2 a{x(random), y(random)}, b{x(random), y(random)};
            AddLine(a, b);
            others.push_back({a, b});
            input << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << '\n';
        }
        // A click well clear of the other lines, so that it picks the line at y = 25.
        double clickX = 0;
        // Draws again until the click is more than 2 units from its closest point on each of the
        // other lines.
        for (bool clear = false; !clear;) {
            clickX = x(random);
            clear = true;
            for (const auto& [a, b] : others) {
                const double u = ClosestParameterOnLine({clickX, 25}, a, b);
                clear &= std::hypot(a.x + u * (b.x - a.x) - clickX, a.y + u * (b.y - a.y) - 25) > 2.0;
            }
        }
        // The script finds the piece under the click and adds up the pieces on either side. With
        // cuts at 20, 45 and 70 and a click at 50, the hit is 45-70, so it prints 45 (20 + 25) and
        // 30. A side of zero length is not printed, matching a tool that leaves no vector there.
        // to_string keeps six decimals, which can't move the click into another piece given the 2
        // unit clearance.
        const auto oracle = tp::testing::RunPython(
            "import sys\n"
            "from shapely.geometry import LineString, MultiLineString, Point\n"
            "from shapely.ops import split\n"
            "rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]\n"
            "cutters = MultiLineString([[(r[0], r[1]), (r[2], r[3])] for r in rows])\n"
            "click = Point(" + std::to_string(clickX) + ", 25)\n"
            "pieces = list(split(LineString([(0, 25), (100, 25)]), cutters).geoms)\n"
            "hit = [g for g in pieces if g.distance(click) < 1e-9][0]\n"
            "left = sum(g.length for g in pieces if g.bounds[2] <= hit.bounds[0] + 1e-9)\n"
            "right = sum(g.length for g in pieces if g.bounds[0] >= hit.bounds[2] - 1e-9)\n"
            "for side in (left, right):\n"
            "    if side > 0: print('%.9f' % side)\n",
            input.str());
        ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
        std::vector<double> expected;
        std::istringstream lines(oracle.out);
        for (double v; lines >> v;) expected.push_back(v);
        Use();
        Click({clickX, 25});
        std::vector<double> kept;
        // Remainders are recognised by having both ends on y = 25, which leaves out the random
        // lines.
        for (const vdContour* c : Contours())
            if (std::abs(c->StartPoint2D().y - 25) < 1e-9 && std::abs(c->EndPoint2D().y - 25) < 1e-9)
                kept.push_back(c->Length());
        // Sorted because the layer's order need not be left before right.
        std::sort(expected.begin(), expected.end());
        std::sort(kept.begin(), kept.end());
        ASSERT_EQ(kept.size(), expected.size());
        for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_NEAR(kept[k], expected[k], t);
        // Leaving the tool comes after the comparison, since that is the moment when remainders
        // may be joined.
        doc->ActivateSelectTool(0, false);
    }
}

TEST_F(TrimToolTest, VectorsWithoutACutAreDeletedClosedOnesOnlyWithShift) {
    AddLine({0, 10}, {40, 10});
    // The circle spans x 52 to 68, so it and the line never meet and neither offers the other a
    // cut.
    AddCircle({60, 30}, 8);
    Use();
    Click({20, 10});
    EXPECT_EQ(Count(), 1);  // the line went
    Click({52, 30});
    EXPECT_EQ(Count(), 1);  // the circle stays without Shift
    const int undos = Undos();
    Click({52, 30}, V::kShift);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Undos(), undos + 1);
}

TEST_F(TrimToolTest, CircleCrossedTwiceKeepsTheArcAwayFromTheClick) {
    const double r = 10;
    AddCircle({50, 25}, r);
    AddLine({50, 5}, {50, 45});
    Use();
    // On the left half, between the two crossings (50, 15) and (50, 35).
    Click({50 - r * std::cos(std::numbers::pi / 6), 25 + r * std::sin(std::numbers::pi / 6)});
    ASSERT_EQ(Count(), 2);
    EXPECT_TRUE(HasPart({50, 15}, {50, 35}, std::numbers::pi * r));
    // The removed half has the same ends and the same length, 31.4, so only the position of the
    // points shows that the right one stayed.
    for (const vdContour* c : Contours()) {
        if (c->Count() == 1 && c->GetFirstSpan()->IsType(vdSpanType::NormalLine)) continue;
        EXPECT_TRUE(c->IsOpen());
        std::vector<gePoint2> points;
        c->Polygonize(points, 0.001);
        for (const gePoint2& p : points) EXPECT_GE(p.x, 50 - 1e-6);  // the right half
    }
}

TEST_F(TrimToolTest, TwoCutsOnOneSpanOfAClosedVectorKeepThePartWithoutTheClick) {
    // The line passes 5 above the centre, so h = 8.66 is half the chord and the crossings are at x
    // = 41.34 and 58.66.
    const double r = 10, h = std::sqrt(r * r - 25.0);
    AddCircle({50, 25}, r);  // the upper half circle is one span
    AddLine({30, 30}, {70, 30});
    Use();
    Click({50, 35});
    ASSERT_EQ(Count(), 2);
    // What stays runs from one crossing round the bottom to the other.
    const double kept = 2 * std::numbers::pi * r - 2 * r * std::asin(h / r);
    EXPECT_TRUE(HasPart({50 - h, 30}, {50 + h, 30}, kept));
}

TEST_F(TrimToolTest, CtrlShowsLeftAndRightMarkersAndChangesNothing) {
    AddCrossedLine();
    Use();
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undos = Undos();
    Click({20, 10}, V::kControl);
    EXPECT_EQ(Undos(), undos);
    // An assertion rather than an expectation, because xs[0] and xs[1] are read below.
    ASSERT_EQ(Trim().GetMarkerIds().size(), 2u);
    std::vector<std::string> labels;
    std::vector<double> xs;
    for (const utUuid& id : Trim().GetMarkerIds()) {
        auto* m = dynamic_cast<vcCadMarker*>(doc->GetCadLayerManager().FindObject(id));
        ASSERT_NE(m, nullptr);
        xs.push_back(m->GetPosition().x);
    }
    EXPECT_NEAR(xs[0], 10, 1e-9);  // "Left": the backward side
    EXPECT_NEAR(xs[1], 30, 1e-9);
    // The next click removes them (and trims); deactivation removes new ones.
    Click({35, 10}, V::kControl);
    EXPECT_EQ(Trim().GetMarkerIds().size(), 1u);
    doc->ActivateSelectTool(0, false);
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

TEST_F(TrimToolTest, RemaindersMeetingAtATrimPointAreJoinedWhenTheToolIsLeft) {
    for (bool autoJoin : {true, false}) {
        SCOPED_TRACE(autoJoin ? "auto-join on" : "auto-join off");
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        vcTrimFormModel::autoJoinVectors = autoJoin;
        AddLine({0, 10}, {40, 10});
        AddLine({20, 0}, {20, 20});
        Use();
        Click({20, 15});  // the vertical keeps (20, 0)-(20, 10)
        // The shortened vertical now merely ends on the horizontal at (20, 10), and that touch is
        // enough to cut it.
        Click({30, 10});  // the horizontal keeps (0, 10)-(20, 10)
        ASSERT_EQ(Count(), 2);
        // Counted after both trims, so that the join on leaving shows up as a step of its own.
        const int undos = Undos();
        doc->ActivateSelectTool(0, false);
        if (autoJoin) {
            ASSERT_EQ(Count(), 1);
            EXPECT_EQ(Contours().front()->Count(), 2);
            // The joined contour is an L: 20 along the horizontal, then 10 down the vertical.
            EXPECT_TRUE(HasPart({0, 10}, {20, 0}, 30.0));
            EXPECT_EQ(Undos(), undos + 1);
        } else {
            EXPECT_EQ(Count(), 2);
            EXPECT_EQ(Undos(), undos);
        }
    }
}

TEST_F(TrimToolTest, FormReadsAndWritesAutoJoinAndEscapeLeavesTheTool) {
    {
        // Use is not called in this test; the trim tool is expected to be current once the form
        // exists.
        vcTrimFormModel form;
        EXPECT_TRUE(vcTrimFormModel::autoJoinVectors);  // no stored value: on
        EXPECT_TRUE(doc->GetActiveTool()->HasName("vcTrimTool"));
        form.ToggleAutoJoin();
        EXPECT_FALSE(vcTrimFormModel::autoJoinVectors);
        form.CloseForm();
    }
    // The default of -1 tells a stored 0 from a value that was never written.
    EXPECT_EQ(GetProfileInt("uiTrimForm", "AutoJoinVectors", -1), 0);
    EXPECT_TRUE(doc->GetActiveTool()->HasName("vcSelectTool"));
    // Set back to true by hand, so the false seen after the second form is built must come from
    // the profile.
    vcTrimFormModel::autoJoinVectors = true;
    vcTrimFormModel again;
    EXPECT_FALSE(vcTrimFormModel::autoJoinVectors);
    doc->GetActiveTool()->OnKeyDown(&view, 27, 1, 0, Px({0, 0}), {0, 0});
    EXPECT_TRUE(doc->GetActiveTool()->HasName("vcSelectTool"));
}

}  // namespace unity_vcTrimToolTest
