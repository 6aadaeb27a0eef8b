// Preparing a relief for machining: margins, tabs, re-basing, the fill rule and
// the manager's list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mcCompositeToolpath.h"
#include "triModel.h"
#include "triModelTab.h"
#include "triReliefMachiningData.h"
#include "triTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdDrawableContourGroup.h"

namespace unity_triReliefMachiningDataTest {

using tritest::MakeRelief;
using tritest::RecordingProgress;

namespace {

geBox3 Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    geBox3 b;
    b.MinX = x0;
    b.MinY = y0;
    b.MinZ = z0;
    b.MaxX = x1;
    b.MaxY = y1;
    b.MaxZ = z1;
    return b;
}

// A tab of one triangle with the given corners.
std::unique_ptr<triModelTabList> OneTriangleTabs(const std::vector<triVertex>& corners, int copies = 1) {
    // Each copy gets its own vertices, mesh, model and tab, so a count of 4 gives the preparation
    // four separate tabs to work through.
    auto tabs = std::make_unique<triModelTabList>();
    for (int i = 0; i < copies; ++i) {
        auto mesh = std::make_unique<triIndexedTriMesh>();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
        // this one returns the list.
        EXPECT_TRUE(mesh->SetData("T", std::make_unique<triVertexArray>(corners), {{{0, 1, 2}, {0, 0, 1}}}));
        auto model = std::make_unique<triModel>();
        model->AddMesh(std::move(mesh));
        tabs->Add(std::make_unique<triModelTab>(std::move(model)));
    }
    return tabs;
}

// Stored heights are relative to the relief's origin Z. Adding it back lets a prepared relief be
// compared with its source even though their origins differ.
float AbsoluteHeight(const rlfDrawableRelief& r, int c, int row) { return r.GetOriginZ() + r.GetHeight(c, row); }

}  // namespace

// Re-basing has to shift each stored height by the difference between the two origins. A cell
// stored as 0.5 over origin 2 lies at 2.5, so over the new origin -3 it must be stored as 5.5.
TEST(triReliefMachiningDataTest, RebasingKeepsAbsoluteHeightsAndMovesTheOriginToBaseZ) {
    auto relief = MakeRelief(20, 10, 1.0, 0, 0, 2.0, [](double x, double) { return x / 10; });
    const triReliefMachiningData data(relief.get(), Box(0, 0, -10, 20, 10, 5), 6, nullptr, -3.0, nullptr, nullptr,
                                      {}, nullptr);
    // Fatal, since the lines below dereference the relief, and preparation can end without one.
    ASSERT_TRUE(data.Relief);
    EXPECT_EQ(data.Relief->GetOriginZ(), -3.0f);
    // First, middle and last column: one shift has to hold across the whole slope. The comparison
    // allows for float rounding because the two sums start from different origins.
    for (int c : {0, 7, 19}) EXPECT_FLOAT_EQ(AbsoluteHeight(*data.Relief, c, 4), AbsoluteHeight(*relief, c, 4));
    EXPECT_EQ(data.SideData.Side, 0);
    EXPECT_EQ(data.BoundaryKind, 6);
    EXPECT_EQ(data.MaterialBox.MinZ, -10.0);
}

TEST(triReliefMachiningDataTest, AReliefBelowBaseZRisesFlatWithoutHintFourAndKeepsItsHeightsWithIt) {
    // Absolute heights -8 .. -6, base Z -5: every cell lies below the base.
    auto relief = MakeRelief(12, 12, 1.0, 0, 0, -8.0, [](double x, double) { return x / 6; });
    // A hole in the source tells filling apart from raising: it must end at the base in both
    // passes, while its neighbours differ.
    relief->SetHeight(3, 3, cmNoDataHeight);
    triMC_HintList fill;
    fill.Set(triMC_HintList::kFillNoDataOnly, 0.0);
    for (const triMC_HintList* hints : std::vector<const triMC_HintList*>{nullptr, &fill}) {
        SCOPED_TRACE(hints ? "hint 4" : "no hints");
        const triReliefMachiningData data(relief.get(), Box(0, 0, -10, 12, 12, 0), 6, nullptr, -5.0, nullptr,
                                          nullptr, {}, hints);
        ASSERT_TRUE(data.Relief);
        EXPECT_EQ(data.Relief->GetHeight(3, 3), 0.0f);   // no data filled at the base either way
        if (hints) {
            // With the hint, a cell below the base keeps its place, so its stored height goes
            // negative: absolute -6.5 over base -5 is stored as -1.5.
            EXPECT_FLOAT_EQ(AbsoluteHeight(*data.Relief, 9, 5), AbsoluteHeight(*relief, 9, 5));
            EXPECT_TRUE(data.SideData.Has(triMC_HintList::kFillNoDataOnly));
        } else {
            // Without hints, cells below the base are lifted to it, so the slope is lost and the
            // stored height is exactly 0.
            for (int c : {0, 9, 11}) EXPECT_EQ(data.Relief->GetHeight(c, 5), 0.0f);
        }
    }
}

TEST(triReliefMachiningDataTest, MarginsGrowTheCopyWithCellsAtTheBase) {
    auto relief = MakeRelief(20, 20, 0.5, 0, 0, 0.0, [](double, double) { return 1.0; });
    triModelMargins margins;
    // The four sides are set separately here, so that columns and rows grow by different amounts.
    margins.Uniform = false;
    margins.Left = 2.0;   // 4 cells
    margins.Top = 1.0;    // 2 cells
    const triReliefMachiningData data(relief.get(), Box(0, 0, -5, 10, 10, 2), 6, nullptr, -5.0, &margins, nullptr,
                                      {}, nullptr);
    ASSERT_TRUE(data.Relief);
    // At 0.5 per cell, 2.0 on the left adds 4 columns to 20 and 1.0 at the top adds 2 rows to 20.
    EXPECT_EQ(data.Relief->GetColumns(), 24);
    EXPECT_EQ(data.Relief->GetRows(), 22);
    EXPECT_FLOAT_EQ(AbsoluteHeight(*data.Relief, 0, 0), -5.0f);   // grown cell at the base
    // The source is flat at 1, so this holds whichever source cell the added columns and rows have
    // shifted to this index.
    EXPECT_FLOAT_EQ(AbsoluteHeight(*data.Relief, 10, 10), 1.0f);
    // The data's own margins keep their defaults.
    EXPECT_FALSE(data.Margins.HasMargins());

    // Margins that leave fewer than 10 columns: no prepared relief, and the manager keeps nothing.
    margins.Left = -5.0;
    // Negative margins crop: 5.0 and 2.0 at 0.5 per cell take 10 and 4 of the 20 columns, leaving
    // 6.
    margins.Right = -2.0;
    const triReliefMachiningManager manager(relief.get(), Box(0, 0, -5, 10, 10, 2), 6, nullptr, -5.0, &margins,
                                            nullptr, {}, nullptr);
    EXPECT_TRUE(manager.Data.empty());
}

TEST(triReliefMachiningDataTest, TabsStandAboveTheReliefAndOnlyRaiseCells) {
    auto relief = MakeRelief(20, 20, 1.0, 0, 0, 0.0, [](double x, double) { return x < 10 ? 0.5 : 4.0; });
    // A flat tab at Z 2 over the whole grid: raises the low half, leaves the high half.
    auto tabs = OneTriangleTabs({{-1, -1, 2}, {60, -1, 2}, {-1, 60, 2}});
    // With a single tab the only report is 100, so progress is counted per tab.
    RecordingProgress progress;
    const triReliefMachiningData data(relief.get(), Box(0, 0, -5, 20, 20, 5), 6, nullptr, 0.0, nullptr, tabs.get(),
                                      {}, nullptr, &progress);
    ASSERT_TRUE(data.Relief);
    // Base Z and the relief's origin are both 0, so stored heights equal absolute ones: 0.5 rises
    // to the tab's 2, while 4.0 stays.
    EXPECT_FLOAT_EQ(data.Relief->GetHeight(2, 2), 2.0f);
    EXPECT_FLOAT_EQ(data.Relief->GetHeight(15, 2), 4.0f);
    EXPECT_EQ(progress.percents, std::vector<int>{100});
}

TEST(triReliefMachiningDataTest, ATabTriangleWithCornersThatAreNotNumbersWritesNothing) {
    auto relief = MakeRelief(20, 20, 1.0, 0, 0, 0.0, [](double, double) { return 1.0; });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One case has a NaN in X, the other an infinite Z, so both the triangle's extent in the plane
    // and its height are covered.
    for (const std::vector<triVertex>& corners : {std::vector<triVertex>{{0, 0, 3}, {nan, 0, 3}, {0, 20, 3}},
                                                  std::vector<triVertex>{{0, 0, 3}, {20, 0, inf}, {0, 20, 3}}}) {
        auto tabs = OneTriangleTabs(corners);
        const triReliefMachiningData data(relief.get(), Box(0, 0, -5, 20, 20, 5), 6, nullptr, 0.0, nullptr,
                                          tabs.get(), {}, nullptr);
        ASSERT_TRUE(data.Relief);
        // Every cell is compared exactly, because a partly written triangle could leave a mark
        // anywhere in the grid.
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) ASSERT_EQ(data.Relief->GetHeight(c, r), 1.0f) << c << "," << r;
    }
}

TEST(triReliefMachiningDataTest, CancelWhileWritingTabsLeavesNoPreparedRelief) {
    auto relief = MakeRelief(20, 20, 1.0, 0, 0, 0.0, [](double, double) { return 1.0; });
    auto tabs = OneTriangleTabs({{0, 0, 3}, {5, 0, 3}, {0, 5, 3}}, 4);
    // The recorder cancels at 50. Four tabs report in steps of 25, so the stop falls after the
    // second, with the relief partly written.
    RecordingProgress progress(50);
    const triReliefMachiningManager manager(relief.get(), Box(0, 0, -5, 20, 20, 5), 6, nullptr, 0.0, nullptr,
                                            tabs.get(), {}, nullptr, &progress);
    EXPECT_TRUE(manager.Data.empty());
    // No 75 or 100 follows, which shows that the remaining tabs were not processed.
    EXPECT_EQ(progress.percents, (std::vector<int>{25, 50}));
}

TEST(triReliefMachiningManagerTest, FindsTakesAndClearsToolpathsBySide) {
    auto relief = MakeRelief(12, 12, 1.0, 0, 0, 0.0, [](double, double) { return 1.0; });
    vdContourGroup boundary(true);
    auto square = std::make_unique<vdContour>(-1, 0.01);
    square->AppendPoint(0.0, 0.0);
    square->LineTo(12.0, 0.0);
    square->LineTo(12.0, 12.0);
    square->LineTo(0.0, 0.0);
    boundary.AddTail(std::move(square));
    triReliefMachiningManager manager(relief.get(), Box(0, 0, -5, 12, 12, 2), 6, &boundary, -5.0, nullptr, nullptr,
                                      {}, nullptr);
    ASSERT_EQ(manager.Data.size(), 1u);
    ASSERT_TRUE(manager.Data[0]->Boundary);
    EXPECT_EQ(manager.Data[0]->Boundary->GetGroup()->Count(), 1);
    // The lookup answers with an index into the list, and -1 for a side that has no entry.
    EXPECT_EQ(manager.FindBySide(0), 0);
    EXPECT_EQ(manager.FindBySide(1), -1);
    EXPECT_EQ(manager.TakeToolpath(0), nullptr);

    auto* first = new mcCompositeToolpath();
    // The result tells whether an earlier toolpath was replaced: false for the empty slot, true
    // for the second call. The data owns what it is given, so the raw pointer must not be deleted
    // here.
    EXPECT_FALSE(manager.Data[0]->SetToolpath(std::unique_ptr<mcToolpath>(first)));
    EXPECT_TRUE(manager.Data[0]->SetToolpath(std::make_unique<mcCompositeToolpath>()));
    EXPECT_NE(manager.GetToolpath(0), nullptr);
    EXPECT_EQ(manager.TakeToolpath(1), nullptr);
    // Taking moves ownership to the caller and leaves the slot empty. The preceding request for
    // side 1 must not have disturbed side 0.
    std::unique_ptr<mcToolpath> taken = manager.TakeToolpath(0);
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(manager.GetToolpath(0), nullptr);

    // Put back so that ClearToolpaths has something to remove.
    manager.Data[0]->SetToolpath(std::move(taken));
    manager.ClearToolpaths();
    EXPECT_EQ(manager.GetToolpath(0), nullptr);
    manager.Clear();
    EXPECT_TRUE(manager.Data.empty());
    // After Clear there is no entry for side 0, and taking must answer null rather than index into
    // the empty list.
    EXPECT_EQ(manager.TakeToolpath(0), nullptr);
}

}  // namespace unity_triReliefMachiningDataTest
