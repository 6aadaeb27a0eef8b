// The block copy form's model on a real document: the serpentine order of a
// grid, circular copies against rotations worked out here with sin and cos, one
// undo step per run (layers' stored bytes given back), cancelling, the cap on
// the number of copies, refusals and the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apCommandChecks.h"
#include "rsStringTable.h"
#include "utProfile.h"
#include "vcBlockCopyFormModel.h"
#include "vcSelectToolTestSupport.h"
#include "vdContour.h"

namespace unity_vcBlockCopyFormModelTest {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fixture that runs the form model on the base fixture's document and collects beeps in `beeps`.
// The model keeps some values for the whole process, so they are reset on both sides of a test;
// otherwise a value set by one test could reach the next.
class BlockCopyTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        apSetBeepHook([this](int hz, int ms) { beeps.push_back({hz, ms}); });
        vcBlockCopyFormModel::ResetProcessValues();
    }
    void TearDown() override {
        vcBlockCopyFormModel::ResetProcessValues();
        // The hook captures `this`, so it must be removed before the fixture is destroyed. The
        // base class is torn down last, the reverse of SetUp.
        apSetBeepHook(nullptr);
        SelectToolTest::TearDown();
    }
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    // Lists the layer's objects in their stored order. The tests rely on the original being at
    // index 0 and the copies following in the order they were made.
    std::vector<vcCadObject*> Objects() {
        std::vector<vcCadObject*> v;
        Layer().GetObjects().ForEach([&](vcCadObject* o) { v.push_back(o); });
        return v;
    }
    // A 10 x 4 rectangle at (10, 20), selected alone.
    vcCadObject* SelectedRect() {
        vcCadObject* o = AddRect(10, 20, 10, 4);
        Sel().Add(o, true, false);
        return o;
    }
    static std::vector<gePoint2> Points(const vcCadObject* o) {
        std::vector<gePoint2> pts;
        // Both shapes are flattened with the same tolerance, so their points can be paired by
        // index and compared far more tightly than the 1e-4 used here.
        o->GetContour()->Polygonize(pts, 1e-4);
        return pts;
    }
    // Every point of `copy` is the matching point of `original` mapped by f.
    template <class F>
    static void ExpectMapped(const vcCadObject* original, const vcCadObject* copy, F f) {
        const std::vector<gePoint2> a = Points(original), b = Points(copy);
        // The sizes must match before the loop indexes `b` by the length of `a`. A fatal assertion
        // leaves only this helper, not the test that called it, and needs a void return type.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            const gePoint2 want = f(a[i]);
            EXPECT_NEAR(b[i].x, want.x, 1e-9);
            EXPECT_NEAR(b[i].y, want.y, 1e-9);
        }
    }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }

    std::vector<std::pair<int, int>> beeps;
};

}  // namespace

TEST_F(BlockCopyTest, GridCopiesFollowTheSerpentineAndUndoInOneStep) {
    vcCadObject* original = SelectedRect();
    vcBlockCopyFormModel form;
    form.rows = 2;
    form.columns = 2;
    form.spacingIsGaps = true;
    // With gaps, a step is the box size plus the spacing, so a gap of 0 moves copies by 10 in x
    // and 4 in y.
    form.xSpacing = form.ySpacing = 0;
    ASSERT_TRUE(form.CanApply());
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = UndoCount();
    // Two rows of two columns make four cells; the selection fills the first, so the run returns
    // 3.
    EXPECT_EQ(form.ApplyBlockCopy(), 3);
    EXPECT_EQ(UndoCount(), undo + 1);
    // Copies touch edge to edge, made as (1, 0), (1, 1), (0, 1) in (column, row).
    const std::vector<vcCadObject*> all = Objects();
    ASSERT_EQ(all.size(), 4u);
    const std::pair<int, int> cells[] = {{1, 0}, {1, 1}, {0, 1}};
    // Row 0 runs to the right and row 1 comes back from the right. For i = 1 the cell is (1, 1),
    // the shift is (10, 4), and the corner (10, 20) must land on (20, 24).
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto [c, r] = cells[i];
        ExpectMapped(original, all[static_cast<std::size_t>(i) + 1],
                     [&](gePoint2 p) { return gePoint2{p.x + c * 10.0, p.y + r * 4.0}; });
    }
    // The selection and every copy end up selected.
    EXPECT_EQ(Sel().GetCount(), 4);
    // Progress after every cell, the selection's own first, on a bar with Cancel.
    const auto bars = appShell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    // The values are the cell's index over the four cells, 0/4 to 3/4, so the last one shown is 75
    // and not 100.
    EXPECT_EQ(bars[0].percents, (std::vector<int>{0, 25, 50, 75}));
    EXPECT_EQ(bars[0].withCancel, 1);
    EXPECT_TRUE(bars[0].destroyed);
    const auto after = dcTest::DocumentLayerBytes(*doc);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    // A redone copy comes back without its contour's cached area, which is
    // stored with it: redo gives the same objects, and undo is exact again.
    ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
    EXPECT_EQ(Objects().size(), 4u);
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc).size(), after.size());
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    // The profile keeps the run's values.
    EXPECT_EQ(ProfileGetInt("uiBlockCopyForm", "RectNumRows", -1), 2);
    EXPECT_EQ(ProfileGetString("uiBlockCopyForm", "RectXSpacing", ""), "0.0000000000");
    // The default passed here is false, as -1 is for the row count above, so the check passes only
    // if the run really wrote the key.
    EXPECT_TRUE(ProfileGetBool("uiBlockCopyForm", "InMM", false));
}

TEST_F(BlockCopyTest, OffsetsGridStepsBySpacingAlone) {
    vcCadObject* original = SelectedRect();
    vcBlockCopyFormModel form;
    form.rows = 3;
    form.columns = 1;
    // Without gaps the spacing is the whole step and the box height is not added: the copies sit
    // 7.5 and 15 above the original, not 11.5 and 23. The x spacing plays no part in a single
    // column.
    form.spacingIsGaps = false;
    form.ySpacing = 7.5;
    EXPECT_EQ(form.ApplyBlockCopy(), 2);
    const std::vector<vcCadObject*> all = Objects();
    ASSERT_EQ(all.size(), 3u);
    for (int r = 1; r <= 2; ++r)
        ExpectMapped(original, all[static_cast<std::size_t>(r)], [&](gePoint2 p) { return gePoint2{p.x, p.y + r * 7.5}; });
}

TEST_F(BlockCopyTest, CircularCopiesTurnOrTravelRoundTheCentre) {
    vcCadObject* original = SelectedRect();
    for (const bool rotate : {true, false}) {
        SCOPED_TRACE(rotate);
        Sel().Clear();
        // Each pass starts from the original alone, whatever the pass before left selected.
        Sel().Add(original, true, false);
        vcBlockCopyFormModel form;
        form.doRectangular = false;
        form.circItems = 4;
        form.circIsTotalAngle = true;
        // A total angle of 360 is divided by the four items, giving steps of 90 degrees. The
        // original counts as the first item, so three copies are made and none lands on it.
        form.circAngle = 360;
        form.circRotateCopies = rotate;
        vcBlockCopyFormModel::CircleCentre() = {5, -3};
        const int undo = UndoCount();
        EXPECT_EQ(form.ApplyBlockCopy(), 3);
        EXPECT_EQ(UndoCount(), undo + 1);
        const std::vector<vcCadObject*> all = Objects();
        ASSERT_EQ(all.size(), 4u);
        const gePoint2 b{15, 22};  // the rectangle's box centre
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            // Clockwise: -90, -180, -270 degrees about (5, -3).
            const double a = -90.0 * i * kPi / 180.0;
            // Rotation about (5, -3). For i = 1 the box centre (15, 22) is (10, 25) from the
            // centre, turns to (25, -10), and so lands on (30, -13).
            const auto turn = [&](gePoint2 p) {
                const double x = p.x - 5, y = p.y + 3;
                return gePoint2{5 + x * std::cos(a) - y * std::sin(a), -3 + x * std::sin(a) + y * std::cos(a)};
            };
            const gePoint2 bb = turn(b);
            // Rotated copies have every point turned. The others keep their orientation and are
            // shifted by the movement of the box centre, which is (15, -35) for i = 1.
            if (rotate)
                ExpectMapped(original, all[static_cast<std::size_t>(i)], turn);
            else
                ExpectMapped(original, all[static_cast<std::size_t>(i)],
                             [&](gePoint2 p) { return gePoint2{p.x + bb.x - b.x, p.y + bb.y - b.y}; });
        }
        // Undo takes all three away at once.
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        // Being back at one object also matters to the second pass, which again expects exactly
        // four after its run.
        EXPECT_EQ(Objects().size(), 1u);
    }
}

TEST_F(BlockCopyTest, CancelKeepsTheCopiesMadeSoFarInOneStep) {
    SelectedRect();
    vcBlockCopyFormModel form;
    form.rows = 1;
    form.columns = 6;
    // The first cell's progress is one pump, each copy's another: Cancel is
    // seen after the second copy.
    appShell.cancelAfterPumps = 3;
    const int undo = UndoCount();
    // A full row would give five copies. Pump 1 belongs to the selection's own cell, pumps 2 and 3
    // to the first two copies, so the run stops there and returns 2.
    EXPECT_EQ(form.ApplyBlockCopy(), 2);
    EXPECT_EQ(Objects().size(), 3u);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(Sel().GetCount(), 3);
    // A cancelled run must bring the busy count back to zero just as a completed one does.
    EXPECT_EQ(form.busy, 0);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(Objects().size(), 1u);
}

TEST_F(BlockCopyTest, RefusesUnusableSettingsBeforeAnythingIsPasted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One row of settings with the expected outcome. `canApply` is the form's quick check; some
    // cases pass it and are refused only by ApplyBlockCopy, with a beep, a message or silently. A
    // `messages` value of -1 marks settings that are usable, for which only the quick check is
    // tested.
    struct Case {
        const char* name;
        bool rectangular;
        int rows, columns;
        bool gaps;
        double x, y, angle;
        int items;
        bool canApply;
        int beeps, messages;
    };
    // With three columns the farthest is two steps out, and 2 x 1e308 overflows a double to
    // infinity although the spacing itself is finite. A 200 x 200 grid asks for 39999 copies;
    // 10002 items ask for 10001, the first count above the cap of 10000.
    const Case cases[] = {
        {"offsets, one row, no x spacing", true, 1, 3, false, 0, 5, 360, 12, false, 0, 0},
        {"gaps, one row, gap 0", true, 1, 3, true, 0, 5, 360, 12, true, 0, -1},
        {"offsets, rows without y spacing", true, 2, 1, false, 5, 0, 360, 12, false, 0, 0},
        {"one cell", true, 1, 1, true, 5, 5, 360, 12, false, 0, 0},
        {"spacing not finite", true, 2, 2, true, nan, 5, 360, 12, true, 1, 0},
        {"farthest column not finite", true, 1, 3, false, 1e308, 5, 360, 12, true, 1, 0},
        {"typed 200 x 200", true, 200, 200, true, 1, 1, 360, 12, true, 0, 1},
        {"items 10002", false, 1, 1, true, 1, 1, 360, 10002, true, 0, 1},
        {"items 1", false, 1, 1, true, 1, 1, 360, 1, false, 0, 0},
        {"angle 0", false, 1, 1, true, 1, 1, 0, 4, false, 0, 0},
        {"angle not finite", false, 1, 1, true, 1, 1, nan, 4, true, 1, 0},
        {"angle below 0.001", false, 1, 1, true, 1, 1, 0.0005, 4, true, 0, 0},
    };
    // The message is compared as English text below, so the English strings must be loaded first.
    ASSERT_TRUE(rsLoadLanguageFile(std::string(TP_DATA_DIR) + "/strings/en.txt"));
    SelectedRect();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vcBlockCopyFormModel form;
        form.doRectangular = k.rectangular;
        form.rows = k.rows;
        form.columns = k.columns;
        form.spacingIsGaps = k.gaps;
        form.xSpacing = k.x;
        form.ySpacing = k.y;
        form.circAngle = k.angle;
        form.circItems = k.items;
        EXPECT_EQ(form.CanApply(), k.canApply);
        if (k.messages < 0) continue;  // a usable case, copied elsewhere
        beeps.clear();
        appShell.ClearRecords();
        // A fresh clipboard for each case, so that the check at the end of the loop sees only what
        // this run wrote.
        clipboard = dcMemoryClipboard();
        const int undo = UndoCount();
        // A refusal may return 0 or -1; either is accepted here, as long as no copies are
        // reported.
        EXPECT_LE(form.ApplyBlockCopy(), 0);
        EXPECT_EQ(UndoCount(), undo);
        EXPECT_EQ(Objects().size(), 1u);
        EXPECT_EQ(static_cast<int>(beeps.size()), k.beeps);
        const auto messages = appShell.Messages();
        ASSERT_EQ(static_cast<int>(messages.size()), k.messages);
        if (k.messages) {
            EXPECT_NE(messages[0].text.find("More than 10000 copies"), std::string::npos) << messages[0].text;
        }
        // Nothing was put on the clipboard either.
        EXPECT_FALSE(clipboard.HasData(kVectorDataFormat));
    }
    // Without a selection nothing can be copied.
    Sel().Clear();
    vcBlockCopyFormModel form;
    EXPECT_FALSE(form.CanApply());
    // With nothing selected the result is exactly -1, not merely a count of zero.
    EXPECT_EQ(form.ApplyBlockCopy(), -1);
    rsResetLanguage();
}

TEST_F(BlockCopyTest, ASelectionThatCannotBeCopiedLeavesTheUndoListAsItWas) {
    SelectedRect();
    vcBlockCopyFormModel form;
    // A run taken back: its redo must survive a copy that fails.
    ASSERT_EQ(form.ApplyBlockCopy(), 3);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    const int undo = UndoCount();
    // The undone run is now the single redo entry, and the failing copy below must leave it there.
    ASSERT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
    // No clipboard to write to: the copy fails before the batch would open.
    SetClipboard(nullptr);
    EXPECT_EQ(form.ApplyBlockCopy(), -1);
    // The fixture's clipboard goes back before the checks, so a failed check cannot leave the
    // program without one.
    SetClipboard(&clipboard);
    EXPECT_EQ(UndoCount(), undo);
    EXPECT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
    EXPECT_EQ(Objects().size(), 1u);
    EXPECT_EQ(form.busy, 0);
}

// Only the sign of the delta counts: a negative or zero delta adds one, a positive one subtracts
// one, whatever its size. So a count of 3 with delta 5 becomes 2, not -2.
TEST_F(BlockCopyTest, SpinButtonsStepCountsButNotBelowTheirMinimum) {
    struct Case {
        int count, delta, minimum;
        bool changed;
        int after;
    };
    // A count already at its minimum stays and reports no change. INT_MAX also stays, since adding
    // one would overflow.
    const Case cases[] = {{2, -1, 1, true, 3}, {2, 0, 1, true, 3}, {2, 1, 1, true, 1},  {1, 1, 1, false, 1},
                          {2, 1, 2, false, 2}, {3, 5, 2, true, 2}, {INT_MAX, -1, 1, false, INT_MAX}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.count << " " << k.delta);
        int count = k.count;
        EXPECT_EQ(vcBlockCopyFormModel::StepCount(count, k.delta, k.minimum), k.changed);
        EXPECT_EQ(count, k.after);
    }
}

TEST_F(BlockCopyTest, CircleCentreStartsOnTheMaterialAndKeepsTheTypedValue) {
    {
        vcBlockCopyFormModel first;
        EXPECT_EQ(vcBlockCopyFormModel::CircleCentre().x, 50);
        EXPECT_EQ(vcBlockCopyFormModel::CircleCentre().y, 25);
        vcBlockCopyFormModel::CircleCentre() = {7, 8};
    }
    // The first form is already destroyed here, so the typed centre must live outside any one
    // form.
    vcBlockCopyFormModel second;
    EXPECT_EQ(vcBlockCopyFormModel::CircleCentre().x, 7);
    EXPECT_EQ(vcBlockCopyFormModel::CircleCentre().y, 8);
}

TEST_F(BlockCopyTest, ProfileValuesThatAreNotUsableKeepTheStartValues) {
    ProfileWriteString("uiBlockCopyForm", "RectXSpacing", "nan");
    ProfileWriteString("uiBlockCopyForm", "CircAngle", "inf");
    ProfileWriteInt("uiBlockCopyForm", "RectNumRows", 2000000000);
    ProfileWriteInt("uiBlockCopyForm", "RectNumColumns", -4);
    ProfileWriteInt("uiBlockCopyForm", "CircNumItems", 5);
    // The constructor reads the profile, so the values have to be written before it runs. Each key
    // is judged alone: the four unusable ones fall back to their start values while the 5 items
    // are still taken.
    vcBlockCopyFormModel form;
    EXPECT_EQ(form.xSpacing, 100);
    EXPECT_EQ(form.circAngle, 360);
    EXPECT_EQ(form.rows, 2);
    EXPECT_EQ(form.columns, 2);
    EXPECT_EQ(form.circItems, 5);
}

}  // namespace unity_vcBlockCopyFormModelTest
