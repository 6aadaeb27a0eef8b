// The bevel carving model on a real document: clearing levels and the final
// cone, their bands against Shapely's inward buffers, rings as one region, the
// minimum depth against Shapely's pole of inaccessibility, the shallow-cut
// question and a refused re-edit that keeps what it edited.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "../../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcBevelCalculation.h"
#include "mcCompositeToolpath.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiBevelCarveFormModel.h"
#include "uiDrillFormTestSupport.h"
#include "utMessageBox.h"
#include "utParameterList.h"
#include "vdContourGroup.h"
#include "vcCadContour.h"

namespace unity_uiBevelCarveFormModelTest {

namespace {

using uiDrillFormTestSupport::Circle;
using uiDrillFormTestSupport::Polygon;

// The L of the tests, as vertices and as a Python list.
const std::vector<gePoint2> kL = {{10, 10}, {70, 10}, {70, 30}, {30, 30}, {30, 80}, {10, 80}};
// Has to stay equal to kL vertex for vertex, since Shapely judges toolpaths made from kL by this
// copy. Both arms are 20 mm wide and the inner corner lies at (30,30).
const char* const kLPython = "[(10,10),(70,10),(70,30),(30,30),(30,80),(10,80)]";

// Builds bevel models on a test document and reads the results back as recorded moves. Most tests
// take a model from Model, let it create a toolpath from the selection, and look at the
// composite's children.
class BevelCarveFormTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    // The ring test recalculates through RecalculateWithEditingDialog, which is given the form by
    // name, so the dialog is registered before any test body runs.
    void SetUp() override {
        DrillDocumentTest::SetUp();
        RegisterBevelCarveFormEditingDialog(nullptr);
    }
    // The stepdown goes into the tool, not the record. RebuildSequencing comes last, after the
    // record is filled, and a test that changes the sequencing fields later has to call it again.
    // CutDirection is set to 0 here, while a fresh record has 1.
    static std::unique_ptr<uiBevelCarveFormModel> Model(double depth, double stepdown, double angle = 90) {
        auto m = std::make_unique<uiBevelCarveFormModel>();
        m->tool = uiDrillFormTestSupport::VBit(angle);
        m->tool->Data.Stepdown = stepdown;
        m->params.CutDepth = depth;
        m->params.CutDirection = 0;
        m->RebuildSequencing();
        return m;
    }
    // The lowest Z of every child of the (flattened) composite, in order.
    static std::vector<double> ChildFloors(mcToolpath& tp) {
        // A toolpath that is not a composite gives an empty list, so the size checks in the tests
        // fail cleanly. A child without moves would show up as 1e9.
        std::vector<double> floors;
        auto* composite = dynamic_cast<mcCompositeToolpath*>(&tp);
        if (!composite) return floors;
        for (std::size_t i = 0; i < composite->GetChildCount(); ++i) {
            mctest::RecordingConsumer r;
            EXPECT_TRUE(composite->GetChild(i)->Output(&r, 0, nullptr, 0));
            double lowest = 1e9;
            for (const mcToolpathMove& m : r.moves) lowest = std::min(lowest, m.Z);
            floors.push_back(lowest);
        }
        return floors;
    }
    // Takes the first contour as the outer boundary and subtracts the others as holes, so it suits
    // a group with one outer contour at its head. fabs makes the result independent of the
    // contours' direction: areas of 100 and -36 give 64.
    static double Area(const vdContourGroup& g) {
        double outer = 0, inner = 0;
        bool first = true;
        for (auto pos = g.GetHeadPosition(); pos; first = false) {
            const double a = std::fabs(vdContourGroup::GetNext(pos)->Area());
            (first ? outer : inner) += a;
        }
        return outer - inner;
    }
};

TEST_F(BevelCarveFormTest, ClearingLevelsComeBeforeTheConeAndStayInTheirBands) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    Add(Polygon(kL));
    // 6 mm at a 2 mm stepdown: clearing at 2 and 4 mm, then the cone at 6 mm.
    auto m = Model(6, 2);
    mcToolpath* tp = m->CreateToolpath(true, false);
    ASSERT_NE(tp, nullptr) << testing::PrintToString(appShell.MessageTexts());
    const std::vector<double> floors = ChildFloors(*tp);
    ASSERT_EQ(floors.size(), 3u);
    EXPECT_NEAR(floors[0], -2, 1e-4);
    EXPECT_NEAR(floors[1], -4, 1e-4);
    EXPECT_NEAR(floors[2], -6, 1e-4);

    // Every clearing feed lies in the region, within the band the cone reaches
    // at its level (the 90 degree V-bit's radius 4 and 2 mm above its tip).
    auto* composite = dynamic_cast<mcCompositeToolpath*>(tp);
    // Moves are taken from the two clearing children only. The Z < -1 filter drops travel above
    // the work, while the clearing levels at -2 and -4 pass it.
    std::ostringstream points;
    for (std::size_t i = 0; i < 2; ++i) {
        mctest::RecordingConsumer r;
        ASSERT_TRUE(composite->GetChild(i)->Output(&r, 0, nullptr, 0));
        for (const mcToolpathMove& mv : r.moves)
            if (mv.Z < -1) points << i << " " << mv.X << " " << mv.Y << "\n";
    }
    // Our bands' areas and Shapely's for the same insets.
    const std::unique_ptr<vdContourGroup> region = std::make_unique<vdContourGroup>();
    region->AddTail(Polygon(kL));
    std::ostringstream areas;
    // The inset is the depth still to go below a level, because a 90 degree cone widens by 1 mm
    // for every mm of height: 6 - 2 = 4 at the first level and 6 - 4 = 2 at the second.
    for (double q : {4.0, 2.0}) {
        const std::unique_ptr<vdContourGroup> band = MakeBevelBand(*region, q, 0.0, nullptr);
        ASSERT_NE(band, nullptr);
        areas << q << " " << Area(*band) << "\n";
    }
    // The input has two parts split by "---": clearing points with their level, then insets with
    // our areas. The script allows points 0.5 mm beyond the band's inner edge and 0.001 mm of
    // rounding at its border, then prints the number of points outside and the largest area
    // difference.
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(std::string(R"(
import sys
from shapely.geometry import Polygon, Point
L = Polygon()") + kLPython + R"()
data = sys.stdin.read().split('---\n')
bad = 0
for line in data[0].split('\n'):
    if not line: continue
    i, x, y = line.split()
    q = 4.0 if i == '0' else 2.0
    band = L.difference(L.buffer(-q - 0.5))
    if not band.buffer(1e-3).contains(Point(float(x), float(y))): bad += 1
worst = 0.0
for line in data[1].split('\n'):
    if not line: continue
    q, a = map(float, line.split())
    worst = max(worst, abs(a - (L.area - L.buffer(-q, 256).area)))
print(bad, worst)
)", points.str() + "---\n" + areas.str());
    ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
    std::istringstream in(oracle.out);
    // Start values that fail the checks below, so an oracle that printed nothing cannot pass.
    int bad = -1;
    double worst = 1e9;
    in >> bad >> worst;
    EXPECT_EQ(bad, 0);
    EXPECT_LT(worst, 0.15);  // mm^2 of some 700: arcs against Shapely's chords
}

// With a depth of 2 mm under a 3 mm stepdown there are no clearing levels, so the number of
// children equals the number of regions. The circle inside the other becomes a hole in one region;
// the two circles 60 mm apart stay separate.
TEST_F(BevelCarveFormTest, ARingIsOneRegionAndTwoShapesAreTwo) {
    Add(Circle(50, 50, 30));
    Add(Circle(50, 50, 10));
    auto m = Model(2, 3);  // one pass: the cones only
    mcToolpath* ring = m->CreateToolpath(true, false);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ChildFloors(*ring).size(), 1u);

    doc->GetSelection()->Clear();
    Add(Circle(20, 20, 8));
    Add(Circle(80, 20, 8));
    auto two = Model(2, 3);
    mcToolpath* pair = two->CreateToolpath(true, false);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(ChildFloors(*pair).size(), 2u);
    EXPECT_EQ(pair->GetParameters().GetString("ToolpathType", ""), "BevelCarving");

    // Recalculation with a stored stepdown only Calculate would refuse: 0 cuts
    // in one pass, one that is no number makes nothing, and nothing divides by it.
    const utUuid id = pair->GetId();
    // The toolpath is looked up by id in each round, so no pointer is carried across a
    // recalculation. The expected result is stepdown == 0.0, which is false for NaN, and the last
    // check wants the toolpath kept in either case.
    for (double stepdown : {0.0, std::nan("")}) {
        mcToolpath* tp = GetToolpathManager().FindToolpath(id);
        ASSERT_NE(tp, nullptr);
        tp->GetTool()->Data.Stepdown = stepdown;
        EXPECT_EQ(RecalculateWithEditingDialog("uiBevelCarveForm", *tp, JobToolpathPosData(), nullptr), stepdown == 0.0);
        EXPECT_NE(GetToolpathManager().FindToolpath(id), nullptr);
    }
}

// The largest circle inside the L touches both outer walls and the inner corner, so its radius r
// satisfies (20 - r) * sqrt(2) = r, about 11.716 mm.
TEST_F(BevelCarveFormTest, TheMinimumDepthIsTheConeAtTheWidestPlaceShapelyFinds) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    Add(Polygon(kL));
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(std::string(R"(
from shapely.geometry import Polygon
from shapely.ops import polylabel
L = Polygon()") + kLPython + R"()
p = polylabel(L, 1e-6)
print('%.9f' % L.exterior.distance(p))
)");
    ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
    const double radius = std::stod(oracle.out);
    EXPECT_GT(radius, 10.5);  // wider than its 20 mm arms: the inner corner leaves room
    for (double angle : {90.0, 60.0}) {
        const std::unique_ptr<mcTool> vbit = uiDrillFormTestSupport::VBit(angle);
        // Depth is radius over the tangent of half the bit's angle. At 90 degrees that is the
        // radius itself, 11.716 mm; at 60 degrees it is 1.732 times as much, about 20.29 mm.
        const double expected = radius / std::tan(angle / 2 * std::acos(-1.0) / 180);
        EXPECT_NEAR(uiBevelCarveFormModel::CalculateMinimumBevelDepth(vbit.get(), true), expected, 1e-3) << angle;
    }
    doc->GetSelection()->Clear();
    appShell.ClearRecords();
    // With nothing selected the depth is 0 and the selection message appears once.
    EXPECT_EQ(uiBevelCarveFormModel::CalculateMinimumBevelDepth(uiDrillFormTestSupport::VBit(90).get(), false), 0.0);
    EXPECT_EQ(CountMessages(rsGetString(102)), 1);
}

TEST_F(BevelCarveFormTest, AShallowCutAsksAndARefusedReEditKeepsTheToolpathAndItsPreview) {
    Add(Polygon(kL));  // the bevels meet 11.716 mm down
    auto m = Model(12, 20);
    m->params.CutDirection = 1;
    // 12 mm is deeper than the 11.716 mm where the bevels meet, so this first calculation must go
    // through without a question.
    ASSERT_EQ(RunCalculate(*m, {true, true, true}, *std::make_unique<uiCalculateHost>()), uiCalculateResult::StayedOpen);
    const utUuid id = m->toolpathId;
    ASSERT_NE(doc->FindToolpathPreview(id), nullptr);
    EXPECT_EQ(appShell.Messages().size(), 0u);

    uiBevelCarveFormModel edit;
    ASSERT_TRUE(edit.LoadFromToolpath(*GetToolpathManager().FindToolpath(id)));
    EXPECT_EQ(edit.params.CutDirection, 1);
    edit.params.CutDepth = 5;
    // 5 mm is too shallow, so the model asks. After No it returns null, and both the stored
    // toolpath and its preview must still be found under the old id.
    appShell.PresetAnswer(utIDNO);
    EXPECT_EQ(edit.CreateToolpath(true, true), nullptr);
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);  // 704 only: no 285 after No
    EXPECT_NE(appShell.MessageTexts()[0].find("11.716"), std::string::npos) << appShell.MessageTexts()[0];
    EXPECT_NE(GetToolpathManager().FindToolpath(id), nullptr);
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr);

    // The same edit again, now answered with Yes. The count of 1 and the preview under the old id
    // show that the result takes the old toolpath's place and is not added beside it.
    appShell.PresetAnswer(utIDYES);
    ASSERT_NE(edit.CreateToolpath(true, true), nullptr);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);
    EXPECT_NE(doc->FindToolpathPreview(id), nullptr);
}

TEST_F(BevelCarveFormTest, WithSelectionOrderTheRegionsComeAsSelected) {
    vcCadContour* right = Add(Circle(80, 50, 8), false);
    vcCadContour* left = Add(Circle(20, 50, 8), false);
    // Both orders are run because one alone could match by chance with the order of creation or a
    // sort by position.
    for (bool rightFirst : {true, false}) {
        doc->GetSelection()->Clear();
        for (vcCadContour* o : rightFirst ? std::vector{right, left} : std::vector{left, right})
            doc->GetSelection()->Add(o, true, false);
        auto m = Model(2, 3);
        m->params.UseSelectionOrder = true;
        // Model already built the sequencing before UseSelectionOrder was set, so it has to be
        // built again to take the flag in.
        m->RebuildSequencing();
        mcToolpath* tp = m->CreateToolpath(false, false);
        ASSERT_NE(tp, nullptr);
        auto* composite = dynamic_cast<mcCompositeToolpath*>(tp);
        ASSERT_EQ(composite->GetChildCount(), 2u);
        mctest::RecordingConsumer r;
        ASSERT_TRUE(composite->GetChild(0)->Output(&r, 0, nullptr, 0));
        // The first move below -1 tells which circle is cut first: X lies between 72 and 88 for
        // the right one and between 12 and 28 for the left, so 50 separates them. If no cut were
        // found, the 0 would fail the right-first turn.
        double firstCutX = 0;
        for (const mcToolpathMove& mv : r.moves)
            if (mv.Z < -1) {
                firstCutX = mv.X;
                break;
            }
        EXPECT_EQ(firstCutX > 50, rightFirst) << firstCutX;
    }
}

TEST_F(BevelCarveFormTest, ANewFormClimbsUnlessTheProfileSaysOtherwise) {
    uiBevelCarveFormModel fresh;
    EXPECT_EQ(fresh.params.CutDirection, 1);  // the record's own default
    // Checked before and after the load, so the change from 1 to 0 can only come from
    // LoadLastUsedValues.
    fresh.LoadLastUsedValues();
    EXPECT_EQ(fresh.params.CutDirection, 0);
}

}  // namespace

}  // namespace unity_uiBevelCarveFormModelTest
