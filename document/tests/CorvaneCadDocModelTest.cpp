// The document's 3D model commands: the simulation relief, a component from the
// simulated material, the boundary of components (against Shapely), split and
// merge with their undo batches, and the cross-section of the composite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "dcVectorEditingTestSupport.h"
#include "CorvaneModelManager.h"
#include "cmGroupNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "mcMaterialBlock.h"
#include "rlfDrawableRelief.h"
#include "tpTestSupport.h"
#include "utMessageBox.h"
#include "vcCadModelPreview.h"
#include "vdContourGroup.h"

namespace unity_CorvaneCadDocModelTest {

using dcTest::HeldKeys;

// A 100 x 50 x 10 mm job (top at Z 0) with a working model of 316 x 158 cells.
class ModelCommandTest : public dcTest::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        GetAppMaterialBlock().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        manager = doc->GetModelManager();
        ASSERT_TRUE(manager->CreateWorkingModel(50000, false, false));
        ResetAppWorkingCount();
    }
    void TearDown() override {
        ResetAppWorkingCount();
        EditingTest::TearDown();
    }

    const rlfDrawableRelief& Working() const { return *manager->GetExistingWorkingModel(); }
    // World centre of a working-grid cell.
    gePoint2 CellCentre(std::int32_t c, std::int32_t r) const {
        return {Working().GetOriginX() + (c + 0.5) * Working().GetCellX(),
                Working().GetOriginY() + (r + 0.5) * Working().GetCellY()};
    }
    // A component over the working grid whose height at each cell centre is
    // height(x, y) (no data for NaN); its face on the active layer, selected
    // when asked. The cells with data are kept for the oracles.
    cmInstanceNode* AddComponent(const std::string& name, const std::function<double(double, double)>& height,
                                 bool select, std::vector<std::pair<std::int32_t, std::int32_t>>* cells = nullptr) {
        const rlfDrawableRelief& w = Working();
        cmMeshModel field(w.GetColumns(), w.GetRows(), w.GetSizeX(), w.GetSizeY());
        field.SetOrigin(w.GetOriginX(), w.GetOriginY(), w.GetOriginZ());
        field.FillAndInvalidate(cmNoDataHeight);
        for (std::int32_t r = 0; r < field.GetRows(); ++r)
            for (std::int32_t c = 0; c < field.GetColumns(); ++c) {
                const gePoint2 p = CellCentre(c, r);
                const double h = height(p.x, p.y);
                if (std::isnan(h)) continue;
                field.SetHeight(c, r, static_cast<float>(h));
                if (cells) cells->push_back({c, r});
            }
        cmInstanceNode* node = manager->AddComponent(field, 0, true, name, 0, utUuid{}, true, false);
        EXPECT_NE(node, nullptr);
        if (node && select) doc->GetSelection()->Add(Face(node), true, false);
        return node;
    }
    static std::function<double(double, double)> Box(double x0, double y0, double x1, double y1, double h) {
        return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1 ? h : NAN; };
    }
    static std::function<double(double, double)> Disc(double cx, double cy, double radius, double h) {
        return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= radius ? h : NAN; };
    }
    vcCadObject* Face(const cmObjectNode* node) { return layer->FindObjectDeep(node->GetAssociatedPreviewId()); }
    cmObjectNode* NamedComponent(const std::string& name) {
        for (const auto& child : manager->GetRoot().GetChildren())
            if (child->GetName() == name) return child.get();
        return nullptr;
    }
    static const cmMeshModel* ReliefOf(const cmObjectNode* node) {
        const auto* instance = dynamic_cast<const cmInstanceNode*>(node);
        const auto* master = instance ? dynamic_cast<const cmModelNode*>(instance->GetMaster()) : nullptr;
        return master ? master->GetRelief() : nullptr;
    }
    std::vector<std::string> ComponentNames() const {
        std::vector<std::string> names;
        for (const auto& child : manager->GetRoot().GetChildren()) names.push_back(child->GetName());
        return names;
    }

    CorvaneModelManager* manager = nullptr;
};

// ---- simulation relief and the component made from it --------------------------------

TEST_F(ModelCommandTest, TheSimulationCoversTheBlockWithItsBorderOrFailsWithItsMessage) {
    ASSERT_TRUE(doc->SimulateToolpath());
    const rlfDrawableRelief* sim = manager->GetSimulationModel();
    ASSERT_NE(sim, nullptr);
    geBox2 box;
    sim->GetBoundingBox2D(box);
    EXPECT_LT(box.MinX, 0.0);  // the border reaches past the block
    EXPECT_GT(box.MaxX, 100.0);
    EXPECT_TRUE(appShell.Messages().empty());

    ResetAppMaterialBlock();  // no block: no grid to build
    EXPECT_FALSE(doc->SimulateToolpath());
    ASSERT_FALSE(MessageTexts().empty());  // after the model manager's own
    EXPECT_EQ(MessageTexts().back(), CorvaneCadDoc::kSimulateError);
    EXPECT_FALSE(doc->HasSimulation());
}

// The simulated block is cut 3 deep over a pocket; the composite holds one flat
// component 1 high. Each variant leaves its own heights and cells; without a
// composite Ctrl and Shift make what the plain command makes.
TEST_F(ModelCommandTest, ComponentFromTheSimulationByKeysCompositeAndZOffset) {
    struct Case {
        const char* name;
        unsigned keys;
        bool composite;
        double baseZ;
        bool wholeBlock;  // every simulated cell, else only those over the component
        float low, high;  // the component's height range
    };
    const Case cases[] = {
        {"plain", 0, true, 0.0, true, -3.0f, 0.0f},
        {"plain, Z offset", 0, true, 2.0, true, -5.0f, -2.0f},
        {"Ctrl: above the composite", dcKeyCtrl, true, 0.0, false, -4.0f, -1.0f},
        {"Shift: masked by the composite", dcKeyShift, true, 0.0, false, -3.0f, 0.0f},
        {"Ctrl and Shift act as Ctrl", dcKeyCtrl | dcKeyShift, true, 0.0, false, -4.0f, -1.0f},
        {"Ctrl without a composite", dcKeyCtrl, false, 0.0, true, -3.0f, 0.0f},
        {"Shift without a composite", dcKeyShift, false, 0.0, true, -3.0f, 0.0f},
    };
    const double square = 20.0;  // the component: 20 x 20 at (40, 25)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->RemoveAll();
        manager->UpdateCompositeModel(false, false);
        if (c.composite) AddComponent("flat", Box(30, 15, 50, 35, 1.0), false);
        ASSERT_EQ(manager->GetCompositeModel() != nullptr && !manager->GetCompositeModel()->IsBlank(), c.composite);
        ASSERT_TRUE(manager->SetBaseZ(c.baseZ));
        ASSERT_TRUE(doc->SimulateToolpath());
        rlfDrawableRelief& sim = *manager->GetSimulationModel();
        for (std::int32_t r = 0; r < sim.GetRows(); ++r)
            for (std::int32_t col = 0; col < sim.GetColumns(); ++col) {
                const double x = sim.GetOriginX() + col * sim.GetCellX(), y = sim.GetOriginY() + r * sim.GetCellY();
                if (x > 40 && x < 60 && y > 20 && y < 30) sim.SetHeight(col, r, -3.0f);
            }
        const std::vector<float> simBefore(sim.GetHeights(), sim.GetHeights() + sim.GetColumns() * sim.GetRows());
        const int undoBefore = Undo().GetUndoCount();
        HeldKeys() = c.keys;

        ASSERT_TRUE(doc->CreateComponentFromSimulation());
        const cmObjectNode* made = NamedComponent(rsGetString(709));
        ASSERT_NE(made, nullptr);
        const cmMeshModel* relief = ReliefOf(made);
        ASSERT_NE(relief, nullptr);
        float low = 0, high = 0;
        ASSERT_TRUE(const_cast<cmMeshModel*>(relief)->ComputeHeightRange(low, high));
        // The composite's heights come from a render: single-precision close.
        EXPECT_NEAR(low, c.low, 1e-4);
        EXPECT_NEAR(high, c.high, 1e-4);
        long cells = 0;
        for (std::int32_t i = 0; i < relief->GetColumns() * relief->GetRows(); ++i)
            cells += cmHasData(relief->GetHeights()[i]);
        const double cellArea = static_cast<double>(sim.GetCellX()) * sim.GetCellY();
        if (c.wholeBlock) {
            EXPECT_EQ(cells, static_cast<long>(sim.GetColumns()) * sim.GetRows());
        } else {
            // The square's cells, give or take its rim.
            const double rim = 4 * square * (sim.GetCellX() + sim.GetCellY());
            EXPECT_NEAR(cells * cellArea, square * square, rim);
        }
        // The simulation itself is left as the cutting made it, offset undone.
        EXPECT_TRUE(std::equal(simBefore.begin(), simBefore.end(), sim.GetHeights()));
        EXPECT_EQ(Undo().GetUndoCount(), undoBefore + 1);
        EXPECT_NE(Face(made), nullptr);
    }
}

TEST_F(ModelCommandTest, NoComponentFromTheSimulationWhileWorkingOrWithoutOne) {
    EXPECT_FALSE(doc->CreateComponentFromSimulation());
    ASSERT_TRUE(doc->SimulateToolpath());
    SetAppWorking(true);
    EXPECT_FALSE(doc->CreateComponentFromSimulation());
    SetAppWorking(false);
    EXPECT_TRUE(manager->GetRoot().GetChildren().empty());
}

// ---- boundary of the selected components -------------------------------------------------

// A disc overlapping a box make one outline, a lone box a second; an unselected
// component across both stays out. The traced area against Shapely's union of
// the selected components' cells: within half a cell per unit of boundary.
TEST_F(ModelCommandTest, TheBoundaryOfTheSelectedComponentsMatchesShapelysUnionOfTheirCells) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    AddComponent("box", Box(10, 10, 30, 25, 2.0), true, &cells);
    AddComponent("disc", Disc(32, 28, 9, 3.0), true, &cells);
    AddComponent("lone", Box(60, 8, 85, 20, 1.0), true, &cells);
    AddComponent("other", Box(5, 35, 95, 45, 1.0), false);
    ASSERT_EQ(manager->CountSelectedNodes(false), 3);
    const std::vector<vcCadObject*> before = OnLayer();
    const int undoBefore = Undo().GetUndoCount();

    ASSERT_TRUE(doc->CreateSelectedComponentsBoundary());
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_TRUE(Working().IsBlank());
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(Undo().GetUndoDescription() ? *Undo().GetUndoDescription() : "", rsGetString(804));
    std::vector<vcCadObject*> made;
    for (vcCadObject* o : OnLayer())
        if (std::find(before.begin(), before.end(), o) == before.end()) made.push_back(o);
    ASSERT_EQ(made.size(), 1u);  // two outlines: one group
    vdContourGroup outlines(true);
    made[0]->AddContourCopy(&outlines, 0.001, nullptr);
    ASSERT_EQ(outlines.Count(), 2);

    std::ostringstream input;
    input.precision(17);
    const double cx = Working().GetCellX(), cy = Working().GetCellY();
    input << cx << ' ' << cy << ' ' << Working().GetOriginX() << ' ' << Working().GetOriginY() << '\n';
    input << cells.size() << '\n';
    for (const auto& [c, r] : cells) input << c << ' ' << r << '\n';
    for (auto pos = outlines.GetHeadPosition(); pos;) {
        std::vector<gePoint2> points;
        const int n = vdContourGroup::GetNext(pos)->Polygonize(points, 0.001);
        input << n << '\n';
        for (int k = 0; k < n; ++k) input << points[k].x << ' ' << points[k].y << '\n';
    }
    const auto result = tp::testing::RunPython(R"(
import sys
from shapely.geometry import Polygon, box
from shapely.ops import unary_union
data = sys.stdin.read().split()
cx, cy, ox, oy = map(float, data[:4]); pos = 4
n = int(data[pos]); pos += 1
squares = []
for _ in range(n):
    c, r = int(data[pos]), int(data[pos + 1]); pos += 2
    squares.append(box(ox + c * cx, oy + r * cy, ox + (c + 1) * cx, oy + (r + 1) * cy))
want = unary_union(squares)
got = Polygon()
while pos < len(data):
    m = int(data[pos]); pos += 1
    ring = [(float(data[pos + 2 * k]), float(data[pos + 2 * k + 1])) for k in range(m)]; pos += 2 * m
    got = got.symmetric_difference(Polygon(ring).buffer(0))
print(len(getattr(want, 'geoms', [want])), want.symmetric_difference(got).area, 0.5 * max(cx, cy) * want.length)
)",
                                               input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    int regions = 0;
    double difference = 0, allowed = 0;
    out >> regions >> difference >> allowed;
    EXPECT_EQ(regions, 2);
    EXPECT_LE(difference, allowed);
}

TEST_F(ModelCommandTest, TheBoundaryWithoutASelectedComponentSaysSoAndMakesNothing) {
    AddComponent("box", Box(10, 10, 30, 25, 2.0), false);
    const auto before = LayerBytes();
    appShell.ClearRecords();
    EXPECT_FALSE(doc->CreateSelectedComponentsBoundary());
    EXPECT_EQ(MessageTexts(), Texts({805}));
    EXPECT_EQ(LayerBytes(), before);
    EXPECT_EQ(GetAppWorkingCount(), 0);
    const auto bars = appShell.ProgressBars();
    EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [](const auto& b) { return b.caption == rsGetString(803); }));
}

TEST_F(ModelCommandTest, ACancelledBoundaryMakesNothing) {
    AddComponent("box", Box(10, 10, 30, 25, 2.0), true);
    const auto before = LayerBytes();
    const int undoBefore = Undo().GetUndoCount();
    appShell.cancelAfterPumps = 0;
    EXPECT_FALSE(doc->CreateSelectedComponentsBoundary());
    EXPECT_EQ(LayerBytes(), before);
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore);
    EXPECT_TRUE(Working().IsBlank());
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

// ---- split ---------------------------------------------------------------------------------

TEST_F(ModelCommandTest, SplitNeedsOneComponentAndOneVector) {
    cmInstanceNode* box = AddComponent("box", Box(10, 10, 40, 30, 2.0), false);
    vcCadObject* face = Face(box);
    vcCadContour* line = Add(vcTest::Square(25, 20, 30), false);
    vcCadContour* other = Add(vcTest::Square(70, 20, 5), false);
    const std::vector<std::vector<vcCadObject*>> selections = {
        {}, {face}, {line}, {line, other}, {face, line, other}};
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.size());
        doc->ClearSelection();
        for (vcCadObject* o : selection) doc->GetSelection()->Add(o, true, false);
        appShell.ClearRecords();
        const int undoBefore = Undo().GetUndoCount();
        EXPECT_FALSE(doc->SplitSelectedComponentWithVector());
        EXPECT_EQ(MessageTexts(), Texts({868}));
        EXPECT_EQ(Undo().GetUndoCount(), undoBefore);
        EXPECT_EQ(ComponentNames(), std::vector<std::string>{"box"});
    }
}

// The vector first, then the face: the order of the selection does not matter,
// and the two parts are one undo step.
TEST_F(ModelCommandTest, SplitAlongAVectorMakesPartsAAndBInOneUndoStep) {
    cmInstanceNode* box = AddComponent("box", Box(10, 10, 40, 30, 2.0), false);
    auto divider = std::make_unique<vdContour>(0.001);
    divider->AppendLine(gePoint2(25, 0), gePoint2(25, 50));
    doc->GetSelection()->Add(Add(std::move(divider), false), true, false);
    doc->GetSelection()->Add(Face(box), true, false);
    const int undoBefore = Undo().GetUndoCount();

    ASSERT_TRUE(doc->SplitSelectedComponentWithVector());
    EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"box - A", "box - B"}));
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(Undo().GetBatchDepth(), 0);
    utUuid active;
    EXPECT_FALSE(manager->GetActiveComponentGuid(active));
    ASSERT_TRUE(doc->OnEditUndo());
    EXPECT_EQ(ComponentNames(), std::vector<std::string>{"box"});
}

// A split that divides nothing recorded nothing: the user's step before it
// (drawing the vector) stays, and no empty step is left behind.
TEST_F(ModelCommandTest, AFailedSplitThatRecordedNothingLeavesTheUsersLastStep) {
    cmInstanceNode* box = AddComponent("box", Box(10, 10, 40, 30, 2.0), false);
    vcCadContour* beside = Add(vcTest::Square(70, 20, 5), false);
    doc->AddUndoState(std::make_unique<umVectorCreateState>(302, beside));
    const int undoBefore = Undo().GetUndoCount();
    doc->GetSelection()->Add(Face(box), true, false);
    doc->GetSelection()->Add(beside, true, false);

    EXPECT_FALSE(doc->SplitSelectedComponentWithVector());
    EXPECT_EQ(MessageTexts(), Texts({CorvaneModelManager::kMsgSplitDividesNothing}));
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore);
    EXPECT_EQ(Undo().GetRedoCount(), 0);
    EXPECT_EQ(Undo().GetBatchDepth(), 0);
    EXPECT_NE(layer->GetObjects().Find(beside), nullptr);
    EXPECT_EQ(ComponentNames(), std::vector<std::string>{"box"});
    utUuid active;
    EXPECT_FALSE(manager->GetActiveComponentGuid(active));
}

// A group must be merged before it can be split; when the split then fails,
// the merge it recorded is taken back and the group is there again.
TEST_F(ModelCommandTest, AFailedSplitOfAConvertedGroupTakesTheConversionBack) {
    AddComponent("a", Box(10, 10, 25, 30, 2.0), true);
    AddComponent("b", Box(26, 10, 40, 30, 2.0), true);
    ASSERT_NE(manager->GroupSelection(800), nullptr);
    ASSERT_EQ(manager->GetRoot().GetChildren().size(), 1u);
    const std::string group = manager->GetRoot().GetChild(0)->GetName();
    doc->ClearSelection();
    vcCadContour* beside = Add(vcTest::Square(70, 20, 5), false);
    const int undoBefore = Undo().GetUndoCount();
    doc->GetSelection()->Add(Face(manager->GetRoot().GetChild(0)), true, false);
    doc->GetSelection()->Add(beside, true, false);
    appShell.ClearRecords();
    appShell.PresetAnswer(utIDOK);

    EXPECT_FALSE(doc->SplitSelectedComponentWithVector());
    EXPECT_EQ(MessageTexts(), Texts({CorvaneModelManager::kMsgConvertComponent,
                                     CorvaneModelManager::kMsgSplitDividesNothing}));
    EXPECT_EQ(ComponentNames(), std::vector<std::string>{group});
    EXPECT_NE(dynamic_cast<cmGroupNode*>(manager->GetRoot().GetChild(0)), nullptr);
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore);
    EXPECT_EQ(Undo().GetBatchDepth(), 0);
}

// ---- merge ---------------------------------------------------------------------------------

TEST_F(ModelCommandTest, MergeMakesOneSelectedComponentAndCtrlKeepsTheOriginals) {
    for (const bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        manager->RemoveAll();
        layer->DeleteAllObjects();
        Undo().ClearUndoHistory();
        AddComponent("a", Box(10, 10, 25, 30, 2.0), true);
        AddComponent("b", Box(30, 10, 40, 30, 3.0), true);
        HeldKeys() = ctrl ? unsigned{dcKeyCtrl} : 0u;

        ASSERT_TRUE(doc->MergeSelectedComponents());
        const std::string merged = "a" + rsGetString(800);
        if (ctrl) {
            EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"a", "b", merged}));
            EXPECT_FALSE(NamedComponent("a")->IsSelected());
        } else {
            EXPECT_EQ(ComponentNames(), std::vector<std::string>{merged});
        }
        EXPECT_TRUE(NamedComponent(merged)->IsSelected());
        EXPECT_EQ(Undo().GetUndoCount(), 1);
        EXPECT_EQ(Undo().GetBatchDepth(), 0);
        EXPECT_TRUE(doc->IsModified());
        ASSERT_TRUE(doc->OnEditUndo());
        EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"a", "b"}));
    }
}

TEST_F(ModelCommandTest, AMergeOfNothingLeavesNoStep) {
    EXPECT_FALSE(doc->MergeSelectedComponents());
    EXPECT_EQ(Undo().GetUndoCount(), 0);
    EXPECT_EQ(Undo().GetBatchDepth(), 0);
}

// ---- cross section -------------------------------------------------------------------------

// A hemisphere of radius 15 at (50, 25): along a line through its centre from
// outside the block to outside the block, each sample stands off the line to
// its left by the height under it, 0 off the hemisphere and off the grid.
TEST_F(ModelCommandTest, TheCrossSectionOfAHemisphereStandsOffTheLineByItsHeight) {
    const double radius = 15;
    AddComponent("dome", [&](double x, double y) {
        const double r2 = radius * radius - (x - 50) * (x - 50) - (y - 25) * (y - 25);
        return r2 >= 0 ? std::sqrt(r2) : NAN;
    }, false);
    const int undoBefore = Undo().GetUndoCount();
    // From right to left, so that the left of the line is -Y.
    vcCadObject* made = doc->CreateCrossSection(gePoint2(130, 25), gePoint2(-20, 25));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Undo().GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(*Undo().GetUndoDescription(), rsGetString(910));
    const vdContour* section = made->GetContour();
    ASSERT_NE(section, nullptr);
    EXPECT_NEAR(section->StartPoint2D().x, 130, 1e-9);
    EXPECT_NEAR(section->EndPoint2D().x, -20, 1e-9);
    std::vector<gePoint2> points;
    const int n = section->Polygonize(points, 0.0001);
    ASSERT_GT(n, 2);
    const double cell = std::max(Working().GetCellX(), Working().GetCellY());
    int onDome = 0;
    for (int i = 0; i < n; ++i) {
        const double x = points[i].x, offset = 25 - points[i].y;
        const double d = std::fabs(x - 50);
        if (d > radius + cell) {
            EXPECT_NEAR(offset, 0.0, 1e-9) << "x " << x;
        } else if (d < radius - 2 * cell) {
            // The sample takes the cell holding it: one cell's slope of error.
            const double slope = d / std::sqrt(radius * radius - d * d);
            EXPECT_NEAR(offset, std::sqrt(radius * radius - d * d), (slope + 1) * cell) << "x " << x;
            ++onDome;
        }
    }
    EXPECT_GT(onDome, 50);
}

TEST_F(ModelCommandTest, NoCrossSectionForCoincidentPointsWhileWorkingOrWithoutAModel) {
    EXPECT_EQ(doc->CreateCrossSection(gePoint2(10, 10), gePoint2(10, 10 + 1e-7)), nullptr);
    EXPECT_TRUE(MessageTexts().empty());
    // A composite with no heights: the warning, in simple HTML.
    EXPECT_EQ(doc->CreateCrossSection(gePoint2(10, 10), gePoint2(90, 10)), nullptr);  // no composite yet
    EXPECT_TRUE(MessageTexts().empty());
    ASSERT_TRUE(manager->CreateCompositeModel(false));
    EXPECT_EQ(doc->CreateCrossSection(gePoint2(10, 10), gePoint2(90, 10)), nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{CorvaneCadDoc::kNoModelForCrossSection});
    AddComponent("box", Box(10, 10, 40, 30, 2.0), false);
    SetAppWorking(true);
    EXPECT_EQ(doc->CreateCrossSection(gePoint2(10, 10), gePoint2(90, 10)), nullptr);
    SetAppWorking(false);
    EXPECT_EQ(OnLayer().size(), 1u);  // the component's face only
}

// A far stray point costs only the samples over the grid.
TEST_F(ModelCommandTest, ACrossSectionToAFarPointSamplesOnlyOverTheGrid) {
    AddComponent("box", Box(10, 10, 40, 30, 2.0), false);
    vcCadObject* made = doc->CreateCrossSection(gePoint2(0, 20), gePoint2(1e12, 20));
    ASSERT_NE(made, nullptr);
    EXPECT_LT(made->GetContour()->Count(), 4 * Working().GetColumns());
}

}  // namespace unity_CorvaneCadDocModelTest
