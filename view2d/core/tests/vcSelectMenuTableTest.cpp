// The selection tool's context menu as a right click shows it, captured from
// the view shell: which menu, and which items are greyed, for text and for
// component previews.
#include "vcSelectCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../text/tests/txtTestFont.h"
#include "CorvaneModelManager.h"
#include "cmGroupNode.h"
#include "txtBlock.h"
#include "utUuid.h"
#include "vcCadModelPreview.h"
#include "vcSelectToolTestSupport.h"

namespace unity_vcSelectMenuTableTest {

using namespace vcSelectToolTestSupport;

namespace {

// Keeps the last menu it was asked to track; answers "dismissed".
class MenuKeepingShell : public vcRecordingViewShell {
public:
    // The model is copied because the test reads it after the right click has returned. The base
    // class still gets the call, so its recording and its answer stay in effect.
    int TrackPopupMenu(const vcMenuModel& menu, const vcPixel& at) override {
        last = menu;
        ++shown;
        return vcRecordingViewShell::TrackPopupMenu(menu, at);
    }
    vcMenuModel last;
    // Lets a test tell a newly tracked menu from one left in last by an earlier click.
    int shown = 0;
};

// Searches depth first, testing an item's own id before its sub-menu, so the first match in menu
// order wins. The result points into the given vector and is valid only while that vector is
// unchanged; nullptr means the id is nowhere in the tree.
const vcMenuItem* FindMenuItem(const std::vector<vcMenuItem>& items, int id) {
    for (const vcMenuItem& item : items) {
        if (item.id == id) return &item;
        if (const vcMenuItem* sub = FindMenuItem(item.submenu, id)) return sub;
    }
    return nullptr;
}

utUuid NewId() {
    utUuid id;
    CreateUuid(id);
    return id;
}

}  // namespace

class SelectMenuTableTest : public SelectToolTest {
protected:
    // The base set-up installs its own shell, so this one has to be set after it. The base
    // tear-down resets the shell to null while menus still exists.
    void SetUp() override {
        SelectToolTest::SetUp();
        vcSetViewShell(&menus);
    }
    vcCadObject* AddText(const char* text) {
        auto* t = new txtBlock(text, font, 10.0, 10.0, geVector2{1, 0}, false);
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(t, true);
        return t;
    }
    // A face on the active layer that names the node.
    vcCadObject* AddPreviewOf(const utUuid& node) {
        auto* p = new vcCadModelPreview(node);
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(p, true);
        return p;
    }
    // The id is read before the move, since made is null afterwards. The node then goes to the
    // manager through a pointer to its base type.
    utUuid AddGroupNode() {
        auto made = std::make_unique<cmGroupNode>("g");
        const utUuid id = made->GetId();
        std::unique_ptr<cmObjectNode> node = std::move(made);
        EXPECT_TRUE(doc->GetModelManager()->AddNode(node, true));
        return id;
    }

    txtTestFont font;
    MenuKeepingShell menus;
};

TEST_F(SelectMenuTableTest, TheRightClickMenuFitsWhatIsSelected) {
    struct Case {
        const char* what;
        // A function, so that a case's objects are created only when its turn comes.
        std::function<std::vector<vcCadObject*>()> select;
        bool componentMenu;
        // Both lists require the item to be in the menu; an id in neither list is not checked.
        std::vector<int> enabled, greyed;
    };
    // Pairs of rows show what decides an item. 33132 is greyed for one line of text and enabled
    // for two, and one two-line text in a mixed selection is enough to enable it.
    const std::vector<Case> cases = {
        {"a two-line text", [&] { return std::vector<vcCadObject*>{AddText("AB\nCD")}; }, false,
         {33132, 33077, 57635, 57634}, {33078, 33370, 33371, 33091}},
        {"a one-line text", [&] { return std::vector<vcCadObject*>{AddText("AB")}; }, false, {33077}, {33132}},
        {"a one-line and a two-line text",
         [&] { return std::vector<vcCadObject*>{AddText("AB"), AddText("A\r\nB")}; }, false,
         {33132, 33077, 33078}, {33220}},
        {"a component preview of a group", [&] { return std::vector<vcCadObject*>{AddPreviewOf(AddGroupNode())}; },
         true, {33235, 57635, 57634, 33061, 33220}, {}},
        {"a component preview of no known node", [&] { return std::vector<vcCadObject*>{AddPreviewOf(NewId())}; },
         true, {57635}, {33235}},
        {"a preview beside a contour",
         [&] { return std::vector<vcCadObject*>{AddPreviewOf(AddGroupNode()), AddRect(60, 30, 5, 5)}; }, false,
         {33078}, {33132, 33077, 33220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the selection is reset: objects of earlier cases stay on the layer.
        Sel().Clear();
        for (vcCadObject* o : c.select()) Sel().Add(o, true, false);
        const int before = menus.shown;
        view.OnRButtonDown(0, Px({90, 45}));
        // Fatal, because without a new menu the checks below would read the previous case's.
        ASSERT_EQ(menus.shown, before + 1);
        const std::vector<vcMenuItem>& items = menus.last.items;
        // Menu 318 has the component's ungroup and no group; menu 221 the reverse.
        EXPECT_EQ(FindMenuItem(items, 33235) != nullptr, c.componentMenu);
        EXPECT_EQ(FindMenuItem(items, 33078) != nullptr, !c.componentMenu);
        for (int id : c.enabled) {
            const vcMenuItem* item = FindMenuItem(items, id);
            ASSERT_NE(item, nullptr) << id;
            EXPECT_TRUE(item->enabled) << id;
        }
        for (int id : c.greyed) {
            // A greyed item must still be found: absence is a failure here, not another form of
            // disabled.
            const vcMenuItem* item = FindMenuItem(items, id);
            ASSERT_NE(item, nullptr) << id;
            EXPECT_FALSE(item->enabled) << id;
        }
        // Both layer sub-menus follow whichever menu it is.
        EXPECT_NE(FindMenuItem(items, vcSelectMenu::kCopyToNewLayer), nullptr);
        EXPECT_NE(FindMenuItem(items, vcSelectMenu::kMoveToNewLayer), nullptr);
    }
}

}  // namespace unity_vcSelectMenuTableTest
