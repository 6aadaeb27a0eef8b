// The selection tool's double click and the windows above the view library:
// the tiling window takes the click first, and the toolpaths pane is shown
// before a toolpath preview's toolpath opens for editing.
#include "vcSelectToolHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcEditingDialogRegistry.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "vcCadToolpathPreview.h"
#include "vcSelectToolTestSupport.h"
#include "vdContourGroup.h"

namespace unity_vcSelectToolHooksTest {

using namespace vcSelectToolTestSupport;

class SelectToolHooksTest : public SelectToolTest {
protected:
    void TearDown() override {
        vcSetSelectToolHooks({});
        if (savedForm_) RegisterEditingDialog(kForm, *savedForm_);
        ResetToolpathManager();
        SelectToolTest::TearDown();
    }

    // A toolpath whose form records its edit, and its preview: a 10 x 10
    // square at (20, 20) on the active layer.
    vcCadToolpathPreview* AddPreviewOfAnEditableToolpath() {
        if (const mcEditingDialogEntry* e = FindEditingDialog(kForm)) savedForm_ = std::make_unique<mcEditingDialogEntry>(*e);
        mcEditingDialogEntry entry;
        entry.edit = [this](mcToolpath& t) { return events.push_back("edit " + t.GetName()), true; };
        EXPECT_TRUE(RegisterEditingDialog(kForm, entry));
        auto tp = std::make_unique<mcToolpath>("p", mctest::EndMill(), mcToolpathPosData(), nullptr);
        tp->SetString("EditingDialog", kForm);
        const utUuid id = tp->GetId();
        EXPECT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        auto g = std::make_unique<vdContourGroup>();
        g->AddTail(vcTest::Rectangle(20, 20, 10, 10));
        auto* preview = new vcCadToolpathPreview(id, std::move(g), vcCadToolpathPreview::kFixedWidth, 1.0, true, true);
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(preview, true);
        return preview;
    }
    void DoubleClick(const gePoint2& w, unsigned flags = 0) { view.OnLButtonDblClk(flags, Px(w)); }

    static constexpr const char* kForm = "uiDrillForm";
    std::vector<std::string> events;
    std::unique_ptr<mcEditingDialogEntry> savedForm_;
};

TEST_F(SelectToolHooksTest, TheToolpathsPaneShowsBeforeAPreviewsToolpathOpens) {
    AddPreviewOfAnEditableToolpath();
    vcSetSelectToolHooks({.tilingClick = {}, .showToolpathsPane = [this] { events.push_back("pane"); }});
    DoubleClick({20, 25});  // on the square's left side
    EXPECT_EQ(events, (std::vector<std::string>{"pane", "edit p"}));

    events.clear();  // off the preview: neither
    DoubleClick({60, 40});
    EXPECT_TRUE(events.empty());

    vcSetSelectToolHooks({});  // unset: the form still opens
    DoubleClick({20, 25});
    EXPECT_EQ(events, (std::vector<std::string>{"edit p"}));
}

TEST_F(SelectToolHooksTest, ATilingPanelUnderTheDoubleClickTakesItAndNothingElseHappens) {
    AddPreviewOfAnEditableToolpath();
    std::vector<gePoint2> asked;
    bool onPanel = true;
    vcSetSelectToolHooks({.tilingClick =
                              [&](vcCadView* v, const gePoint2& w) {
                                  EXPECT_EQ(v, &view);
                                  asked.push_back(w);
                                  return onPanel;
                              },
                          .showToolpathsPane = [this] { events.push_back("pane"); }});
    DoubleClick({20, 25});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NEAR(asked[0].x, 20, 0.25);  // a pixel is a quarter unit
    EXPECT_NEAR(asked[0].y, 25, 0.25);
    EXPECT_TRUE(events.empty());

    onPanel = false;  // no panel there: the preview's toolpath opens
    DoubleClick({20, 25});
    EXPECT_EQ(events, (std::vector<std::string>{"pane", "edit p"}));
}

// A single click inside a panel picks the panel and starts no selection (it
// took a double click before); off the panels, the click selects as ever.
TEST_F(SelectToolHooksTest, ASingleClickInATilingPanelPicksItAndSelectsNothing) {
    AddRect(20, 20, 10, 10);
    int asked = 0;
    bool onPanel = true;
    vcSetSelectToolHooks({.tilingClick = [&](vcCadView*, const gePoint2&) { return ++asked, onPanel; },
                          .showToolpathsPane = {}});
    Click({20, 25});  // on the rectangle's side, inside a panel
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Sel().GetCount(), 0) << "the panel took the click";
    Drag({10, 10}, {40, 40});  // nor does a drag from a panel box-select
    EXPECT_EQ(Sel().GetCount(), 0);
    onPanel = false;
    Click({20, 25});
    EXPECT_EQ(Sel().GetCount(), 1);
}

TEST_F(SelectToolHooksTest, ATilingPanelKeepsTheActiveSheetOnADoubleClickInEmptySpace) {
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    ASSERT_TRUE(layers.SetupSheets(2, geBox2({0, 0}, {20, 10}), false));
    view.SetScale(1.0);
    gePoint2 inSecond;
    for (double x = 0.5; x < 390 && inSecond.IsInvalid(); x += 1.0)
        for (double y = 0.5; y < 290 && inSecond.IsInvalid(); y += 1.0)
            if (layers.SheetAtPoint({x - 10, y - 10}, true) == 1) inSecond = {x - 10, y - 10};
    ASSERT_FALSE(inSecond.IsInvalid());
    vcSetSelectToolHooks({.tilingClick = [](vcCadView*, const gePoint2&) { return true; }, .showToolpathsPane = {}});
    DoubleClick(inSecond);
    EXPECT_EQ(layers.GetActiveSheet(), 0u);
    vcSetSelectToolHooks({.tilingClick = [](vcCadView*, const gePoint2&) { return false; }, .showToolpathsPane = {}});
    DoubleClick(inSecond);
    EXPECT_EQ(layers.GetActiveSheet(), 1u);
}

}  // namespace unity_vcSelectToolHooksTest
