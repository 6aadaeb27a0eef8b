// The pass depth dialog's rules without a window: spreading, the last pass,
// picking on the diagram, the limits of the count and the Cancel/OK contract.
#include <gtest/gtest.h>

#include <vector>

#include "mcToolKinds.h"
#include "uiPassDepthModel.h"

namespace unity_uiPassDepthModelTest {

namespace {

// Drives the pass depth model directly: a model is built over a depth record with a cut of 10,
// changed, and its working list of depths compared with the expected one. The depths are
// cumulative from the top of the cut, so the last entry is the full cut depth and the gaps between
// entries are the pass thicknesses. Changes collect in the working copy and reach the record
// through Commit. A tool is given just where the passes come from its stepdown; otherwise the
// pointer is null.
std::vector<double> Passes(const uiPassDepthModel& m) { return m.work.Depths.Depths; }

// The size check comes first because the loop indexes both lists. A failed ASSERT leaves only this
// helper, so the calling test carries on with its later checks.
void ExpectDepths(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size()) << testing::PrintToString(got);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "pass " << i;
}

std::unique_ptr<mcTool> EndMill(double stepdown) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 6;
    d.Stepdown = stepdown;
    d.Stepover = 3;
    return std::make_unique<mcEndMillTool>(d);
}

}  // namespace

TEST(PassDepthModel, EvenPassesHonourTheLastPass) {
    struct Case {
        int count;
        double lastPass;  // 0: not in use
        std::vector<double> want;
    };
    // The count includes the last pass: 4 passes with a last one of 1 leave 9 to share among
    // three, so 3, 6, 9 and then 10. At least one even pass stays above the last pass, which is
    // why a count of 1 still gives 9 and 10.
    const Case cases[] = {
        {4, 1.0, {3, 6, 9, 10}},
        {1, 1.0, {9, 10}},
        {4, 0.0, {2.5, 5, 7.5, 10}},
        {0, 0.0, {10}},        // below 1 taken as 1
        {2, 10.0, {5, 10}},    // a last pass as thick as the cut is not in use
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " passes, last " << c.lastPass);
        mcToolpathDepthData record;
        uiPassDepthModel m(10.0, nullptr, record);
        m.work.UseLastPassThickness = c.lastPass > 0;
        m.work.LastPassThickness = c.lastPass;
        m.SetEvenPasses(c.count);
        ExpectDepths(Passes(m), c.want);
    }
}

TEST(PassDepthModel, ChangingTheLastPassDropsTheOldLevel) {
    mcToolpathDepthData record;
    record.UseLastPassThickness = true;
    record.LastPassThickness = 1.0;
    record.Depths.Depths = {3, 6, 9, 10};
    uiPassDepthModel m(10.0, nullptr, record);
    EXPECT_TRUE(m.CanApplyLastPass(2.0));
    EXPECT_FALSE(m.CanApplyLastPass(1.0));  // 9 already lies at 10 - 1
    // The pass at 9 belonged to the old last pass of 1, so it goes and 10 - 2 = 8 takes its place.
    // The passes at 3 and 6 are not spread again.
    ASSERT_TRUE(m.ApplyLastPass(2.0));
    ExpectDepths(Passes(m), {3, 6, 8, 10});
    EXPECT_EQ(m.work.LastPassThickness, 2.0);
    for (double bad : {0.0, -1.0, 10.0, std::nan("")}) EXPECT_FALSE(m.ApplyLastPass(bad)) << bad;
}

TEST(PassDepthModel, FixedPassesCannotBeEditedAndExistingDepthsAreRefused) {
    mcToolpathDepthData record;
    record.Depths.Depths = {3, 6, 9, 10};
    uiPassDepthModel m(10.0, nullptr, record);
    EXPECT_TRUE(m.IsEditable(2));
    EXPECT_FALSE(m.IsEditable(3));  // the full cut depth
    m.work.UseLastPassThickness = true;
    m.work.LastPassThickness = 1.0;
    // Its depth follows from the last pass, 10 - 1 = 9, so moving it by hand would contradict the
    // thickness.
    EXPECT_FALSE(m.IsEditable(2));  // the last-but-one with the last pass in use
    m.work.UseLastPassThickness = false;

    // Typing an existing depth keeps Set disabled; so do values off the limits.
    for (double v : {6.0, 6.00005, 0.0, 10.0, 12.0, std::nan("")}) EXPECT_FALSE(m.CanSetDepth(v)) << v;
    EXPECT_TRUE(m.CanSetDepth(7.5));

    ASSERT_TRUE(m.SelectPass(0));
    // Moving 3 to 7.5 carries it past 6, so the list is put back in order and the selection
    // follows the pass from index 0 to 1.
    ASSERT_TRUE(m.SetSelectedDepth(7.5));
    ExpectDepths(Passes(m), {6, 7.5, 9, 10});
    EXPECT_EQ(m.selectedPass, 1);
    EXPECT_FALSE(m.SetSelectedDepth(11.0));
    ASSERT_TRUE(m.SelectPass(3));
    EXPECT_FALSE(m.DeleteSelected());  // the last pass stays
    ASSERT_TRUE(m.SelectPass(0));
    EXPECT_TRUE(m.DeleteSelected());
    ExpectDepths(Passes(m), {7.5, 9, 10});
    EXPECT_FALSE(m.SelectPass(3));
}

TEST(PassDepthModel, DiagramMapsDepthsToRowsAndDoubleClicksAddOrDelete) {
    uiPassDepthGeometry g;
    g.totalDepth = 10.0;
    // A height of 101 for a depth of 10 gives 10.1 rows per unit, which the row numbers below rely
    // on: 5 lies at 50.5 and 6 at 60.6.
    g.Layout(0, 0, 116, 105);  // plot 8..108 across, 0..101 down
    EXPECT_EQ(g.left, 8);
    EXPECT_EQ(g.right, 108);
    EXPECT_EQ(g.bottom, 101);
    EXPECT_DOUBLE_EQ(g.DepthToY(5.0), 50.5);
    EXPECT_DOUBLE_EQ(g.DepthToY(20.0), 101.0);  // clamped
    // Row 100 is 100 / 10.1 = 9.90 by plain division but comes back as 10, so depths picked on the
    // diagram are rounded.
    EXPECT_DOUBLE_EQ(g.DepthFromY(100.0), 10.0);
    EXPECT_DOUBLE_EQ(g.DepthFromY(-5.0), 0.0);
    EXPECT_DOUBLE_EQ(g.DepthFromY(500.0), 10.0);

    mcToolpathDepthData record;
    record.Depths.Depths = {3, 6, 9, 10};
    EXPECT_EQ(g.HitTestPass(30.3 + 2.5, record.Depths), 0);  // 3 -> row 30.3
    EXPECT_EQ(g.HitTestPass(45.0, record.Depths), -1);
    // Without a total depth or a layout there is nothing to scale by; such a geometry hits no pass
    // and maps to row 0.
    uiPassDepthGeometry empty;
    EXPECT_EQ(empty.HitTestPass(0.0, record.Depths), -1);
    EXPECT_DOUBLE_EQ(empty.DepthToY(3.0), 0.0);

    uiPassDepthModel m(10.0, nullptr, record);
    ASSERT_TRUE(m.DoubleClick(60.6, g));  // on the line of 6
    ExpectDepths(Passes(m), {3, 9, 10});
    // Row 50 is 4.95 by division, rounded to 5. The new pass is inserted in order and becomes the
    // selected one.
    ASSERT_TRUE(m.DoubleClick(50.0, g));  // empty space: a pass at 5
    ExpectDepths(Passes(m), {3, 5, 9, 10});
    EXPECT_EQ(m.selectedPass, 1);
    EXPECT_FALSE(m.DoubleClick(101.0, g));  // on the last pass: kept
}

TEST(PassDepthModel, CountSpinShowsAThousandButNeverAppliesIt) {
    mcToolpathDepthData record;
    record.Depths.Depths = {10};
    record.KeepToolStepdown = true;
    uiPassDepthModel m(10.0, nullptr, record);
    // The second argument is subtracted from the shown count, so -1 steps up: 998 becomes 999 and
    // is applied. Applying it also turns KeepToolStepdown off.
    EXPECT_EQ(m.Spin(998, -1), 999);
    EXPECT_EQ(m.PassCount(), 999);
    EXPECT_FALSE(m.work.KeepToolStepdown);
    EXPECT_EQ(m.Spin(999, -1), 1000);  // shown ...
    EXPECT_EQ(m.PassCount(), 999);     // ... not applied
    EXPECT_EQ(m.Spin(1000, -1), std::nullopt);
    EXPECT_EQ(m.Spin(1, 1), std::nullopt);
    // Spin starts from the count passed in, not from the applied one: 3 gives 2 although 999
    // passes are in force.
    EXPECT_EQ(m.Spin(3, 1), 2);
    EXPECT_EQ(m.PassCount(), 2);
    for (int bad : {0, -4, 1000, 2147483647}) EXPECT_FALSE(m.ApplyCount(bad)) << bad;
    EXPECT_TRUE(m.CountDescription(1001).text.empty());
}

TEST(PassDepthModel, ToolStepdownPassesAndTheirDescriptions) {
    const std::unique_ptr<mcTool> tool = EndMill(3.0);
    mcToolpathDepthData record;
    record.Depths.Depths = {10};
    uiPassDepthModel m(10.0, tool.get(), record);
    // Three whole steps and a thin one kept only with KeepToolStepdown.
    m.work.KeepToolStepdown = true;
    const uiPassDepthModel::Description kept = m.ToolStepdownDescription();
    EXPECT_TRUE(kept.uneven);
    EXPECT_NE(kept.text.find(" 3 passes"), std::string::npos) << kept.text;
    EXPECT_NE(kept.lastStep.find("1"), std::string::npos) << kept.lastStep;
    ExpectDepths(Passes(m), {10});  // describing changes nothing
    ASSERT_TRUE(m.PassesFromToolStepdown());
    ExpectDepths(Passes(m), {3, 6, 9, 10});

    m.work.KeepToolStepdown = false;
    const uiPassDepthModel::Description even = m.ToolStepdownDescription();
    EXPECT_FALSE(even.uneven);
    // Four equal passes: the remainder of 1 is more than a tenth of a step.
    EXPECT_NE(even.text.find(": 4 passes of 2.5"), std::string::npos) << even.text;

    const uiPassDepthModel::Description one = m.CountDescription(1);
    EXPECT_EQ(one.text.find("1 pass of"), 0u) << one.text;
    EXPECT_EQ(one.text.find("passes"), std::string::npos) << one.text;
}

TEST(PassDepthModel, CancelLeavesTheRecordAndOkWritesItBack) {
    mcToolpathDepthData record;
    record.Depths.StartDepth = 2.0;
    record.Depths.Depths = {5, 10};
    {
        uiPassDepthModel m(10.0, nullptr, record);
        // The working copy starts at 0 whatever start depth the record holds; the record keeps its
        // 2 until Commit overwrites it.
        EXPECT_EQ(m.work.Depths.StartDepth, 0.0);
        m.ApplyCount(4);
        m.work.UseLastPassThickness = true;
    }  // Cancel: never committed
    ExpectDepths(record.Depths.Depths, {5, 10});
    EXPECT_EQ(record.Depths.StartDepth, 2.0);
    EXPECT_FALSE(record.UseLastPassThickness);

    uiPassDepthModel m(10.0, nullptr, record);
    EXPECT_EQ(m.initialPassCount, 2);
    m.ApplyCount(4);
    m.Commit();
    ExpectDepths(record.Depths.Depths, {2.5, 5, 7.5, 10});
    EXPECT_EQ(record.Depths.StartDepth, 0.0);
}

}  // namespace unity_uiPassDepthModelTest
