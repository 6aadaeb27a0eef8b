// The Tapercut toolpath's record and form opening, and the outline consumer that
// turns a toolpath into the rectangle of its cutting moves.
#include "mcTapercutToolpath.h"

#include <gtest/gtest.h>

#include "arArchive.h"
#include "mcEditingDialogRegistry.h"
#include "mcToolpathTestSupport.h"
#include "tpArchiveBytes.h"
#include "vdContour.h"
#include "vdSpan.h"

namespace unity_mcTapercutToolpathTest {

using namespace mctest;
using tp::testing::StoreBytes;

namespace {

class TapercutTest : public ::testing::Test {
protected:
    // RecordAndEdit registers a form whose handler holds references to that test's locals.
    // Emptying the registry here keeps a later test from calling it after those locals are gone.
    ~TapercutTest() override { ResetEditingDialogs(); }
    mcTestJob job;
    mcToolpathPosData pos;

};

namespace K = mcOutputMoveKind;

// The plunge to (10, 20) and the feeds to (90, 40) and (50, 60) span x 10 to 90 and y 20 to 60.
// The start position and the rapid to (200, 200) must not widen that box.
TEST_F(TapercutTest, OutlineIsTheBoxOfTheCuttingMoves) {
    mcTapercutToolpath tp("V", EndMill(), pos, nullptr);
    mcTapercutToContours outline(&tp, 0.01);
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    ASSERT_TRUE(outline.Begin(&info, &tp, nullptr));
    EXPECT_FALSE(outline.Begin(&info, &tp, nullptr));   // the first result was not taken
    for (const auto& m : {Move(K::StartPosition, 0, 0, 20), Move(K::Rapid, 200, 200, 5), Move(K::Plunge, 10, 20, -1),
                          Move(K::Feed, 90, 40, -2), Move(K::Feed, 50, 60, -1), Move(K::Retract, 50, 60, 5)})
        ASSERT_TRUE(outline.OutputMove(m, false));
    // An arc is refused, yet the walk can still be ended and the box is not pulled to (0, 0).
    EXPECT_FALSE(outline.OutputMove(Move(K::ClockwiseArc, 0, 0, 0), false));
    ASSERT_TRUE(outline.End());
    // Taking the result hands the group to the caller and frees the consumer for another Begin.
    std::unique_ptr<vdContourGroup> group = outline.TakeResult();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Count(), 1);
    const vdContour* rect = group->GetHead();
    EXPECT_TRUE(rect->IsClosed());
    ASSERT_EQ(rect->Count(), 4);
    // Corners run counter-clockwise from the lower left, and the start of each span is compared
    // with them, so both the direction and the first corner are fixed. The numbers come straight
    // from the moves, so they must match exactly.
    const std::vector<gePoint2> corners = {{10, 20}, {90, 20}, {90, 60}, {10, 60}};
    for (int i = 0; i < 4; ++i) {
        const gePoint2 p = rect->GetSpanAt(i)->StartPoint2D();
        EXPECT_EQ(p.x, corners[i].x) << i;
        EXPECT_EQ(p.y, corners[i].y) << i;
    }
    // Taken, a new walk may begin; without cutting moves there is no contour.
    ASSERT_TRUE(outline.Begin(&info, &tp, nullptr));
    ASSERT_TRUE(outline.OutputMove(Move(K::Rapid, 5, 5, 5), false));
    ASSERT_TRUE(outline.End());
    // The result is an empty group here, not null.
    EXPECT_EQ(outline.TakeResult()->Count(), 0);
}

TEST_F(TapercutTest, WalkHandsItChordsOfArcs) {
    mcTapercutToolpath tp("V", EndMill(), pos, nullptr);
    tp.SetMoveData(ArcStream(tp));
    mcTapercutToContours outline(&tp, 0.01);
    auto cursor = OpenToolpathOutputCursor(&tp, &outline, nullptr);
    // The consumer is begun with the cursor's own Info, so it and the walk share one state. Output
    // neither begins nor ends the consumer in this test; the caller does both around it.
    ASSERT_TRUE(outline.Begin(&cursor->Info, &tp, nullptr));
    // The consumer takes no arcs, so the walk hands it chords and finishes.
    EXPECT_TRUE(tp.Output(&outline, 0, cursor.get(), 0));
    outline.End();
    EXPECT_EQ(outline.TakeResult()->Count(), 1);
}

TEST_F(TapercutTest, RecordAndEdit) {
    mcTapercutToolpath tp("V", EndMill(), pos, nullptr);
    const Bytes bytes = StoreBytes([&](arArchive& ar) { ar.WriteObject(&tp); });
    // The record ends in its version.
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{1, 0, 0, 0}));
    arArchive in{std::span<const std::uint8_t>(bytes)};
    // Reading through the base class must still give back the derived type that was stored.
    auto back = in.ReadObjectAs<mcToolpath>();
    ASSERT_NE(dynamic_cast<mcTapercutToolpath*>(back.get()), nullptr);
    EXPECT_EQ(back->GetName(), "V");
    Bytes bad = bytes;
    // The version is stored low byte first, so changing the fourth byte from the end turns version
    // 1 into version 2, which the reader must refuse.
    bad[bad.size() - 4] = 2;
    arArchive badIn{std::span<const std::uint8_t>(bad)};
    EXPECT_THROW(badIn.ReadObjectAs<mcToolpath>(), arException);

    EXPECT_FALSE(tp.Edit());   // no form registered
    int opened = 0;
    ASSERT_TRUE(RegisterEditingDialog("TapercutFlatToolpathDialog", {[&](mcToolpath& t) {
                                                                          ++opened;
                                                                          EXPECT_EQ(&t, &tp);
                                                                          return true;
                                                                      },
                                                                      nullptr, nullptr}));
    EXPECT_TRUE(tp.Edit());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tp.GetString("EditingDialog", ""), "TapercutFlatToolpathDialog");
    EXPECT_EQ(tp.GetString("ToolpathType", ""), "TapercutToolpath");
    // Each fallback differs from the expected value, so a key that was not stored would return its
    // fallback and fail.
    EXPECT_EQ(tp.GetDouble("StartDepth", -1), 0.0);
    EXPECT_EQ(tp.GetDouble("FlatDepth", -1), 0.0);
    EXPECT_FALSE(tp.GetBool("DoFlatBottom", true));
    EXPECT_FALSE(tp.GetBool("UseAreaClearTool", true));
}

}  // namespace

}  // namespace unity_mcTapercutToolpathTest
