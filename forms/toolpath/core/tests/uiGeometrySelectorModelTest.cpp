// The geometry selector's rules and the forms' select-vectors road, headless: a
// runner stands in for the dialog.
#include <gtest/gtest.h>

#include "apDocumentCommands.h"
#include "mcToolpath.h"
#include "rsStringTable.h"
#include "uiDrillFormTestSupport.h"
#include "uiGeometrySelectorModel.h"
#include "vcCadLayer.h"
#include "vcGeometryFilter.h"
#include "veEntityGroup.h"

namespace unity_uiGeometrySelectorModelTest {

namespace {

using uiDrillFormTestSupport::Circle;
using uiDrillFormTestSupport::Cutter;

// Four contours on two layers give these tests selections that can be counted: two circles and an
// open stroke on the active layer, and a closed square on Holes. Closed shapes therefore number 3,
// open ones 1, and both kinds together 4. The tests either drive the model directly or install a
// runner lambda that edits the filter and returns the dialog's answer. The runner and the
// form-is-selecting flag are set through free functions and outlive a fixture, so SetUp resets
// both.
class SelectorTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    void SetUp() override {
        DrillDocumentTest::SetUp();
        vcCadLayerManager& layers = doc->GetCadLayerManager();
        active = layers.GetActiveLayer();
        other = layers.GetLayerWithName("Holes");
        hidden = layers.GetLayerWithName("Hidden");
        hidden->SetVisible(false);
        hiddenLocked = layers.GetLayerWithName("Hidden locked");
        hiddenLocked->SetVisible(false);
        hiddenLocked->SetLocked(true);
        // The circles and the stroke added next must stay off Holes, because a later test expects
        // the layer filter to find exactly one object there.
        layers.SetActiveLayer(active);
        small = Add(Circle(10, 10, 3), false);
        big = Add(Circle(40, 10, 6), false);
        stroke = Add(vcTest::Open({{0, 50}, {20, 55}}), false);
        auto* onOther = new vcCadContour(vcTest::Square(60, 60, 10));
        other->AddObject(onOther, true);
        SetGeometrySelectorRunner(nullptr);
        ResetSelecting();
    }
    void TearDown() override {
        // The runners are lambdas that capture locals of the test body by reference, so none may
        // stay installed once that body has ended.
        SetGeometrySelectorRunner(nullptr);
        DrillDocumentTest::TearDown();
    }
    static void ResetSelecting() { SetFormIsSelecting(false); }
    int Selected() { return doc->GetSelection()->GetCount(); }
    bool IsSelected(vcCadObject* o) { return doc->GetSelection()->Find(o) != nullptr; }

    vcCadLayer* active = nullptr;
    vcCadLayer* other = nullptr;
    vcCadLayer* hidden = nullptr;
    vcCadLayer* hiddenLocked = nullptr;
    vcCadContour* small = nullptr;
    vcCadContour* big = nullptr;
    vcCadContour* stroke = nullptr;
};

// The model edits the caller's filter in place, which is why the checks at the end read the local
// filter and not the model.
TEST_F(SelectorTest, LayerRowsShowVisibilityAndLockAndHiddenOnesKeepTheirCheck) {
    vcGeometryFilter filter;
    filter.selectClosed = true;
    filter.onlyOnLayers = true;
    filter.layerNames = {"holes"};  // names compare without case
    uiGeometrySelectorModel model(filter, true);
    model.FillLayers();
    std::map<std::string, std::pair<int, bool>> rows;
    for (const uiSelectorLayerRow& r : model.Layers()) rows[r.name] = {r.image, r.checked};
    EXPECT_EQ(rows.at(active->GetName()), std::make_pair(1, false));
    EXPECT_EQ(rows.at("Holes"), std::make_pair(1, true));
    EXPECT_EQ(rows.at("Hidden"), std::make_pair(2, false));
    EXPECT_EQ(rows.at("Hidden locked"), std::make_pair(4, false));

    // Checks every row in turn. A hidden layer refuses and returns false, locked or not, and its
    // name never reaches the filter.
    for (int row = 0; row < static_cast<int>(model.Layers().size()); ++row) {
        const std::string name = model.Layers()[static_cast<std::size_t>(row)].name;
        SCOPED_TRACE(name);
        const bool visible = name != "Hidden" && name != "Hidden locked";
        EXPECT_EQ(model.SetLayerChecked(row, true), visible);
    }
    // Holes was already listed as "holes", so checking it again adds no second entry and keeps the
    // old spelling; only the active layer's name is appended.
    EXPECT_EQ(filter.layerNames, (std::vector<std::string>{"holes", active->GetName()}));
}

TEST_F(SelectorTest, EveryChangeReselectsLiveAndSaysHowManyPassed) {
    vcGeometryFilter filter;
    uiGeometrySelectorModel model(filter, true);
    // Selected beforehand so that the inactive Update has something to clear: with no criterion
    // chosen the selection ends up empty, not as it was.
    doc->GetSelection()->Add(stroke, true, false);

    uiSelectorResult r = model.Update();  // nothing chosen: inactive
    EXPECT_FALSE(r.active);
    EXPECT_EQ(r.text, rsGetString(806));
    EXPECT_FALSE(r.useFilterEnabled);
    EXPECT_EQ(Selected(), 0);

    // Both circles and the square on Holes are closed, which makes 3; the open stroke fails.
    filter.selectClosed = true;
    r = model.Update();
    EXPECT_TRUE(r.useFilterEnabled);
    EXPECT_EQ(r.text, rsFormatString(807, 3, 3, 0));
    EXPECT_EQ(Selected(), 3);

    // selectClosed is still on, yet asking for circles narrows the result: the square drops out,
    // and of the two circles only the one of radius 6 has the diameter 12.
    filter.selectCircles = true;
    filter.matchAllCircles = false;
    filter.matchCircleDiameter = true;
    ASSERT_TRUE(model.SetCircleDiameter(-12));  // typed negative: its absolute value
    r = model.Update();
    EXPECT_TRUE(r.diameterEnabled);
    EXPECT_EQ(r.text, rsFormatString(807, 1, 1, 0));
    EXPECT_TRUE(IsSelected(big));
    // A value that is not a number is refused and the last good diameter, 12, stays in the filter.
    EXPECT_FALSE(model.SetCircleDiameter(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(filter.circleDiameter, 12);

    // With the circle criterion off, closed shapes count again, but only those on Holes: the
    // square alone.
    filter.selectCircles = false;
    filter.onlyOnLayers = true;
    filter.layerNames = {"Holes"};
    r = model.Update();
    EXPECT_TRUE(r.layerListEnabled);
    EXPECT_EQ(r.text, rsFormatString(807, 1, 1, 0));
}

// The last argument stands for Ctrl. With it held and a filter in use, the stored criteria run
// straight away; otherwise the runner is asked. The result is a string id, 809 while a filter
// picks the vectors and 808 when it does not.
TEST_F(SelectorTest, CtrlAppliesTheStoredFilterWithoutTheDialog) {
    int shown = 0;
    bool selectingWhileShown = false;
    SetGeometrySelectorRunner([&](uiGeometrySelectorModel& m) {
        ++shown;
        selectingWhileShown = FormIsSelecting();
        m.Filter().selectClosed = true;
        m.useFilter = true;
        return true;
    });
    vcGeometryFilter filter;
    filter.selectOpen = true;
    filter.filterUsed = true;

    EXPECT_EQ(SelectVectorsWithFilter(filter, nullptr, 0, true), 809u);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(filter.filterUsed);
    EXPECT_TRUE(filter.allowOpen);
    EXPECT_EQ(Selected(), 1);  // the stroke alone
    EXPECT_FALSE(FormIsSelecting());

    // The runner adds selectClosed to the selectOpen already stored, so 3 closed contours and 1
    // open one make 4.
    filter.filterUsed = false;
    EXPECT_EQ(SelectVectorsWithFilter(filter, nullptr, 0, false), 809u);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(selectingWhileShown);
    EXPECT_EQ(Selected(), 4);

    // Nothing passes: the flag goes.
    filter.selectOpen = filter.selectClosed = false;
    filter.filterUsed = true;
    EXPECT_EQ(SelectVectorsWithFilter(filter, nullptr, 0, true), 808u);
    EXPECT_FALSE(filter.filterUsed);
}

// While the selecting flag is set, a selection change counts as the form's own and leaves the
// filter in use. The first change after that clears filterUsed and reports 808; the next finds the
// flag already cleared and returns 0, so the text is switched only once.
TEST_F(SelectorTest, AHandChangeAfterTheSelectorSwitchesBackTo808) {
    vcGeometryFilter filter;
    filter.filterUsed = true;
    SetFormIsSelecting(true);
    EXPECT_EQ(FormSelectionChanged(filter), 0u);  // the form's own change
    EXPECT_TRUE(filter.filterUsed);
    SetFormIsSelecting(false);
    EXPECT_EQ(FormSelectionChanged(filter), 808u);
    EXPECT_FALSE(filter.filterUsed);
    EXPECT_EQ(FormSelectionChanged(filter), 0u);
}

TEST_F(SelectorTest, TheToolDiameterIsTheToolsWidthAtTheCutDepth) {
    EXPECT_EQ(SelectorToolDiameter(nullptr, 3), 0.0);
    EXPECT_NEAR(SelectorToolDiameter(Cutter(6, 2).get(), 3), 6.0, 1e-6);
    // A 90 degree tip widens by twice the depth, so a depth of 3 gives 2 * 3 * tan(45) = 6. At 50
    // the depth is past the 10 mm profile and the width stops at 20.
    const auto vbit = uiDrillFormTestSupport::VBit(90);  // 20 across: 10 high
    EXPECT_NEAR(SelectorToolDiameter(vbit.get(), 3), 6.0, 1e-4);
    EXPECT_NEAR(SelectorToolDiameter(vbit.get(), 50), 20.0, 1e-4);  // above the profile: the full width
}

// The runner changes its filter on both calls, but the first answers false and must leave the
// selection at the stroke alone. The second call also shows that nothing of the first filter is
// kept.
TEST_F(SelectorTest, SelectByFilterAddsToTheSelectionOnOkOnly) {
    doc->GetSelection()->Add(stroke, true, false);
    bool answer = false;
    bool optionShown = true;
    SetGeometrySelectorRunner([&](uiGeometrySelectorModel& m) {
        optionShown = m.ShowsUseFilterOption();
        EXPECT_FALSE(m.Filter().selectClosed);  // a fresh filter every time
        m.Filter().selectClosed = true;
        m.Filter().selectCircles = true;
        return answer;
    });
    // The document command reaches the selector through this hook, and the hook calls the runner
    // set above. TearDown does not reset it, so the test takes it out itself.
    apSetGeometrySelectorHook(&RunSelectByFilter);
    apSelectByFilter(*doc);
    EXPECT_FALSE(optionShown);
    EXPECT_EQ(Selected(), 1);
    // The lambda reads answer by reference, so the same runner now accepts. The two circles join
    // the stroke for 3; the square is closed but no circle.
    answer = true;
    apSelectByFilter(*doc);
    apSetGeometrySelectorHook(nullptr);
    EXPECT_EQ(Selected(), 3);
    EXPECT_TRUE(IsSelected(stroke) && IsSelected(small) && IsSelected(big));
}

TEST_F(SelectorTest, ReopeningAToolpathSelectsItsVectorsOrWhatItsFilterPicks) {
    doc->GetSelection()->Add(small, true, false);
    // The toolpath's group is built from the current selection, so it has to be made before the
    // selection is cleared.
    mcToolpath tp("Drill", Cutter(6, 3), mcToolpathPosData(),
                  std::make_unique<veEntityGroup>(doc->GetSelection(), true));
    doc->ClearSelection();
    vcGeometryFilter filter;
    ASSERT_TRUE(SelectToolpathVectors(filter, &tp));
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(IsSelected(small));

    // With a filter in use the toolpath's own group is passed over: the small circle is deselected
    // and the open stroke is picked from the document.
    filter.filterUsed = true;
    filter.selectOpen = true;
    ASSERT_TRUE(SelectToolpathVectors(filter, &tp));
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(IsSelected(stroke));
    EXPECT_FALSE(FormIsSelecting());
}

}  // namespace

}  // namespace unity_uiGeometrySelectorModelTest
