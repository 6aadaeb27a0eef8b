// The selection tool's keys, context menu and layer commands.
#include "vcSelectCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "imImage.h"
#include "rsStringTable.h"
#include "vcCadBitmap.h"
#include "vcGuideLine.h"
#include "vcMirrorSelection.h"
#include "vcSelectToolTestSupport.h"
#include "vdContour.h"

namespace unity_vcSelectCommandsTest {

using namespace vcSelectToolTestSupport;

namespace {

// Drives the selection tool through keys, mouse gestures and its context menu, and checks the
// design, the selection and the undo history afterwards. Most tests add contours to the active
// layer, select them, act, and compare boxes, layer bytes or undo and redo counts. Menu tests
// build a model, which is a snapshot that must be rebuilt after each change, and look entries up
// by command id. The lookup goes depth first through the submenus and returns a pointer into the
// model, so the model has to outlive it; id 0 matches only an entry with text, never a separator.
const vcMenuItem* FindItem(const std::vector<vcMenuItem>& items, int id) {
    for (const vcMenuItem& item : items) {
        if (item.id == id && (id != 0 || !item.text.empty())) return &item;
        if (const vcMenuItem* sub = FindItem(item.submenu, id)) return sub;
    }
    return nullptr;
}

// A missing entry fails the test and also returns false, so an expectation that something is
// greyed cannot pass unnoticed when the entry is not there at all.
bool Enabled(const vcMenuModel& m, int id) {
    const vcMenuItem* item = FindItem(m.items, id);
    EXPECT_NE(item, nullptr) << id;
    return item && item->enabled;
}

}  // namespace

class SelectCommandsTest : public SelectToolTest {
protected:
    // A second user layer; the active layer stays the first.
    vcCadLayer* AddLayer(const char* name) {
        vcCadLayer* active = doc->GetCadLayerManager().GetActiveLayer();
        auto* layer = new vcCadLayer(name);
        doc->GetCadLayerManager().AddLayer(layer, -1);
        // Later AddRect calls must still land in the first layer; the layer tests count on the new
        // one holding only what they put there themselves.
        doc->GetCadLayerManager().SetActiveLayer(active);
        return layer;
    }
};

TEST_F(SelectCommandsTest, EscClearsTheSelectionAndEndsStickyTransformMode) {
    vcCadContour* r = AddRect(0, 0, 10, 10);
    Sel().Add(r, true, false);
    doc->ActivateSelectTool(1, true);
    // Asserted first, since the check after the key would prove nothing if the mode had never been
    // on.
    ASSERT_TRUE(Tool().IsTransformMode());
    view.OnKeyDown(0x1B, 1, 0);
    EXPECT_TRUE(Sel().IsEmpty());
    EXPECT_FALSE(Tool().IsTransformMode());
}

TEST_F(SelectCommandsTest, KeysNudgeRotateAndMirrorTheSelection) {
    struct Case {
        unsigned key, flags;
        double x0, y0, x1, y1;  // the box of the 10 x 4 rectangle at (20, 20) afterwards
    } cases[] = {
        {0x27, 0, 21, 20, 31, 24},           // right: the pick distance, 1 unit at this scale
        {0x26, V::kShift, 20, 25, 30, 29},   // up x5
        {0x25, V::kControl, 19.8, 20, 29.8, 24},  // left /5
        {'9', 0, 25 - 7 * M_SQRT1_2, 22 - 7 * M_SQRT1_2, 25 + 7 * M_SQRT1_2, 22 + 7 * M_SQRT1_2},
        {'H', 0, 20, 20, 30, 24},            // in place: the same box
    };
    // The key 9 turns the rectangle 45 degrees about its centre (25, 22). Half its sides are 5 and
    // 2, so the turned box reaches (5 + 2) * 0.7071 = 4.95 from the centre each way: x from 20.05
    // to 29.95, y from 17.05 to 26.95.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The selection is emptied while its objects still exist; deleting them first would leave
        // it referring to contours that are gone.
        doc->ClearSelection();
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        vcCadContour* r = AddRect(20, 20, 10, 4);
        Sel().Add(r, true, false);
        // The history is not cleared between the cases, so each one is measured from its own
        // starting count.
        const int undo = doc->GetUndoManager()->GetUndoCount();
        view.OnKeyDown(c.key, 1, c.flags);
        const geBox2 b = r->GetBoundingBox();
        EXPECT_NEAR(b.MinX, c.x0, 1e-9);
        EXPECT_NEAR(b.MinY, c.y0, 1e-9);
        EXPECT_NEAR(b.MaxX, c.x1, 1e-9);
        EXPECT_NEAR(b.MaxY, c.y1, 1e-9);
        // Holds for the mirror in place too: the box is the same afterwards, but the command still
        // has to be one undo step.
        EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undo + 1);
    }
}

// The string table holds "prompt\nname" under a command's id: the entry shows the
// name and keeps the prompt for the status bar, never the two run together.
TEST_F(SelectCommandsTest, MenuEntriesShowTheCommandNameAndKeepThePromptApart) {
    // The entries take their texts from the loaded strings, so the file has to be read before the
    // menu is built.
    ASSERT_TRUE(rsLoadLanguageFile(std::string(TP_DATA_DIR) + "/strings/en.txt"));
    const vcMenuModel m = vcBuildSelectionMenu(*doc, &view, {50, 40});
    struct Case {
        int id;
        const char* text;
        const char* prompt;
    };
    for (const Case& c : {Case{57635, "Cut", "Cut the selection to the clipboard"},
                          Case{57643, "Undo", "Undo the last change"}, Case{33078, "Group", "Group the selected objects"},
                          Case{33225, "Bring Forward", "Draw the selected object later, over the objects of its layer"},
                          Case{33082, "Select None", "Clear the selection"}}) {
        SCOPED_TRACE(c.id);
        const vcMenuItem* item = FindItem(m.items, c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text, c.text);
        EXPECT_EQ(item->prompt, c.prompt);
    }
    for (const vcMenuItem& item : m.items) EXPECT_EQ(item.text.find('\n'), std::string::npos) << item.text;
    // The status bar had a prompt for Cut, Copy, Paste, Undo and Redo only.
    const std::function<void(const std::vector<vcMenuItem>&)> everyPrompt = [&](const std::vector<vcMenuItem>& items) {
        for (const vcMenuItem& item : items) {
            if (item.text.empty()) continue;  // a separator
            // Checked before going down, so an entry that opens a submenu needs a prompt of its
            // own as well.
            EXPECT_FALSE(item.prompt.empty()) << item.id << " " << item.text;
            // The function calls itself for the nested entries, which is why it is held in a
            // std::function and captured by reference.
            everyPrompt(item.submenu);
        }
    };
    everyPrompt(m.items);
}

// The menu showed Paste and Redo enabled with nothing to paste or redo, where
// the Edit menu and the toolbar greyed them: what it hands to the main window
// is greyed as the main window would refuse it; its own rules still hold.
TEST_F(SelectCommandsTest, EntriesForTheMainWindowAreGreyedAsItGreysThem) {
    std::vector<int> asked;
    // Stands in for the main window: it notes each command it is asked about and refuses three of
    // them. The answers are stored in the entries while the menu is being built.
    vcSetPostedCommandEnabledHook([&asked](int command) {
        asked.push_back(command);
        return command != 57637 && command != 57644 && command != 33076;
    });
    const vcMenuModel m = vcBuildSelectionMenu(*doc, &view, {50, 40});
    // The hook holds a reference to the local list, so it has to be removed before the test ends;
    // the model already carries the answers.
    vcSetPostedCommandEnabledHook(nullptr);
    // 33098 is not among the refused numbers. It is greyed because choosing it posts 33076, which
    // is.
    for (int id : {57637, 57644, 33098}) EXPECT_FALSE(Enabled(m, id)) << id;
    EXPECT_TRUE(Enabled(m, 57643));
    EXPECT_TRUE(Enabled(m, 33061)) << "run by the menu itself";
    EXPECT_FALSE(Enabled(m, 57635)) << "nothing selected, whatever the main window says";
    // The menu's own rules come first: an entry they have already greyed is not put to the main
    // window.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 57635), 0) << "greyed already: not asked";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 33098), 0) << "asked as the command it posts";
}

TEST_F(SelectCommandsTest, TheMenuGreysWhatTheSelectionCannotDo) {
    // Nothing selected.
    vcMenuModel m = vcBuildSelectionMenu(*doc, &view, {50, 40});
    for (int id : {57635, 57634, 33082, 33078, 33370, 33371, 33091, 33092, 33093, 33220, 33150, 33132, 33077})
        EXPECT_FALSE(Enabled(m, id)) << id;
    // Unlike the entries above, this one does not depend on the selection.
    EXPECT_TRUE(Enabled(m, 57637));
    // One closed contour: group greyed (one object), cut and copy not.
    vcCadContour* r = AddRect(0, 0, 10, 10);
    Sel().Add(r, true, false);
    // The earlier model still describes the empty selection, so a new one is built after each
    // change.
    m = vcBuildSelectionMenu(*doc, &view, {50, 40});
    EXPECT_TRUE(Enabled(m, 57634));
    EXPECT_FALSE(Enabled(m, 33078));
    // Joining and closing stay greyed because the rectangle is already closed.
    EXPECT_FALSE(Enabled(m, 33091));
    // A guide under the point enables its delete.
    doc->AddVerticalGuide(&view, {50, 0});
    // The guide stands at x 50 and the menu is opened at (50, 40), so it passes through the point.
    m = vcBuildSelectionMenu(*doc, &view, {50, 40});
    EXPECT_TRUE(Enabled(m, 33150));
    // The layer sub-menus list the user layers, checked where the selection lies.
    const vcMenuItem* copy = FindItem(m.items, vcSelectMenu::kCopyToLayerBase);
    const vcMenuItem* move = FindItem(m.items, vcSelectMenu::kMoveToLayerBase);
    // Both pointers lead into m, which therefore must not be rebuilt until the last check on them.
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(move, nullptr);
    // The first entry of the move list belongs to the first user layer, where the selected contour
    // lies.
    EXPECT_TRUE(move->checked);
    EXPECT_NE(FindItem(m.items, vcSelectMenu::kMoveToNewLayer), nullptr);
}

TEST_F(SelectCommandsTest, RightClickOnAGuideOpensItsDialogNotTheMenu) {
    doc->AddHorizontalGuide(&view, {0, 30});
    // The guide runs along y 30, so the click at (40, 30) hits it; Px turns the design point into
    // the view's pixels.
    view.OnRButtonDown(0, Px({40, 30}));
    ASSERT_FALSE(shell.calls.empty());
    // The last recorded call is the modal dialog, so no menu was opened after it.
    EXPECT_EQ(shell.calls.back(), "DoModal 4");
}

TEST_F(SelectCommandsTest, MovingToALayerMovesOnlyWhatLiesElsewhere) {
    vcCadLayer* first = doc->GetCadLayerManager().GetActiveLayer();
    vcCadLayer* second = AddLayer("Second");
    vcCadContour* a = AddRect(0, 0, 10, 10);
    // This contour goes straight into the second layer, since AddRect would put it in the active
    // one.
    vcCadContour* b = new vcCadContour(vcTest::Rectangle(20, 0, 5, 5));
    second->AddObject(b, true);
    Sel().Add(a, true, false);
    EXPECT_FALSE(vcMoveSelectionToLayer(*doc, first));  // already there: nothing recorded
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
    // The selection now spans both layers. Only a has to move: the second layer ends with two
    // objects, the first with none, and the move is one undo step.
    Sel().Add(b, true, false);
    const auto before = dcTest::DocumentLayerBytes(*doc);
    ASSERT_TRUE(vcMoveSelectionToLayer(*doc, second));
    EXPECT_EQ(second->GetCount(), 2);
    EXPECT_EQ(first->GetCount(), 0);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    // Comparing the stored bytes shows that a is back in its own layer and b was not disturbed.
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

TEST_F(SelectCommandsTest, ALayerCopyThatCannotCopyRecordsNothing) {
    vcCadLayer* second = AddLayer("Second");
    vcCadContour* a = AddRect(0, 0, 10, 10);
    Sel().Add(a, true, false);
    EXPECT_TRUE(vcCopySelectionToLayer(*doc, second));
    EXPECT_EQ(second->GetCount(), 1);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
    // Undoing the successful copy leaves one step to redo, which the failing copy below must not
    // destroy.
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    ASSERT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
    doc->ClearSelection();
    // Selected again, so that the refusal comes from the clipboard and not from an empty
    // selection.
    Sel().Add(a, true, false);
    // Copying to a layer goes through the clipboard; without one it cannot be done.
    SetClipboard(nullptr);
    EXPECT_FALSE(vcCopySelectionToLayer(*doc, second));
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
    // Recording a new step would have thrown the redo step away, so this count also catches a step
    // that was recorded and then taken back.
    EXPECT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
}

// Every gesture, key and menu command that changes the design is one undo
// step. Steps that keep copies give the stored layers back byte for byte;
// transforms, undone by their inverse matrix, give the geometry back.
TEST_F(SelectCommandsTest, EveryCommandIsOneUndoStep) {
    struct Case {
        const char* name;
        // The commands receive the running test, so they can use its view, document and mouse
        // helpers; the table itself captures nothing.
        std::function<void(SelectCommandsTest&)> run;
        bool exactBytes = false;
    } cases[] = {
        {"nudge", [](SelectCommandsTest& t) { t.view.OnKeyDown(0x28, 1, 0); }},
        {"rotate 0", [](SelectCommandsTest& t) { t.view.OnKeyDown('0', 1, 0); }},
        {"mirror V", [](SelectCommandsTest& t) { t.view.OnKeyDown('V', 1, 0); }},
        {"mirror copy", [](SelectCommandsTest& t) { t.view.OnKeyDown('H', 1, V::kControl); }},
        {"delete", [](SelectCommandsTest& t) { t.view.OnKeyDown(0x2E, 1, 0); }, true},
        {"menu delete", [](SelectCommandsTest& t) { vcRunSelectionMenuCommand(*t.doc, &t.view, {0, 0}, 33061); },
         true},
        {"drag move", [](SelectCommandsTest& t) {
             // The click and the drag both start on the rectangle's left edge, away from its
             // corners, so the drag by (10, 10) moves it.
             t.Click({20, 21});
             t.Drag({20, 21}, {30, 31});
         }},
        {"drag scale", [](SelectCommandsTest& t) {
             // The drag starts at the upper right corner of the box from (20, 20) to (30, 24),
             // which makes it a scale and not a move.
             t.Click({20, 21});
             t.Drag({30, 24}, {40, 30});
         }},
        {"ctrl copy", [](SelectCommandsTest& t) {
             t.Click({20, 21});
             // Control is given both through the test's own flag and in the flags of the drag. The
             // flag is cleared afterwards so that it does not leak into another case.
             t.ctrl = true;
             t.Drag({20, 21}, {40, 21}, V::kControl);
             t.ctrl = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->ClearSelection();
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        // The previous case ends with a redone step, and the check for exactly one step needs an
        // empty history.
        doc->GetUndoManager()->ClearUndoHistory();
        vcCadContour* r = AddRect(20, 20, 10, 4);
        Sel().Add(r, true, false);
        // A gesture of an earlier case may have left transform mode on, which would change what
        // the next click or drag means.
        Tool().SetTransformMode(false, false);
        const auto before = dcTest::DocumentLayerBytes(*doc);
        // The bytes are compared with and without a selection. They must agree, or a mere change
        // of selection would look like a change of the design further down.
        doc->ClearSelection();
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before) << "selection in the bytes";
        Sel().Add(r, true, false);
        c.run(*this);
        // The bytes, box and count after the command are kept before undoing, because the redo at
        // the end is measured against them.
        const auto after = dcTest::DocumentLayerBytes(*doc);
        // The reference is used across undo and redo, so the test relies on both keeping the same
        // layer object.
        vcCadLayer& layer = *doc->GetCadLayerManager().GetActiveLayer();
        geBox2 afterBox;
        layer.MergeBounds(afterBox, false);
        const int afterCount = layer.GetCount();
        // The command must really have changed something; otherwise the undo checks would pass for
        // a key that did nothing.
        EXPECT_NE(after, before);
        ASSERT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        geBox2 box;
        layer.MergeBounds(box, false);
        // One object again in every case: a delete had left none and the copying commands two.
        ASSERT_EQ(layer.GetCount(), 1);
        EXPECT_NEAR(box.MinX, 20, 1e-9);
        EXPECT_NEAR(box.MaxY, 24, 1e-9);
        if (c.exactBytes) {
            EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
        }
        ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
        EXPECT_EQ(layer.GetCount(), afterCount);
        geBox2 redone;
        layer.MergeBounds(redone, false);
        EXPECT_NEAR(redone.MinX, afterBox.MinX, 1e-9);
        EXPECT_NEAR(redone.MaxY, afterBox.MaxY, 1e-9);
        if (c.exactBytes) {
            EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), after);
        }
    }
}

}  // namespace unity_vcSelectCommandsTest

namespace unity_vcSelectCommandsTest {

TEST_F(SelectCommandsTest, ADoubleClickOnAnotherSheetMakesItActive) {
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    ASSERT_TRUE(layers.SetupSheets(2, geBox2({0, 0}, {20, 10}), false));
    view.SetScale(1.0);  // the sheets lie side by side: show plenty
    // Starts invalid, and both loops run only while it stays so: the first hit ends the search.
    gePoint2 inSecond;
    // The position of the second sheet is looked for, not assumed: points one unit apart are
    // tried, from -9.5 up to 379.5 across and 279.5 upwards. Sheets count from 0, so the second
    // one is 1.
    for (double x = 0.5; x < 390 && inSecond.IsInvalid(); x += 1.0)
        for (double y = 0.5; y < 290 && inSecond.IsInvalid(); y += 1.0)
            if (layers.SheetAtPoint({x - 10, y - 10}, true) == 1) inSecond = {x - 10, y - 10};
    // Without a point on the second sheet the double click would test nothing.
    ASSERT_FALSE(inSecond.IsInvalid());
    const vcPixel p = Px(inSecond);
    view.OnLButtonDblClk(0, p);
    EXPECT_EQ(layers.GetActiveSheet(), 1u);
}

}  // namespace unity_vcSelectCommandsTest

namespace unity_vcSelectCommandsTest {

TEST_F(SelectCommandsTest, KeyNineDropsWhatCannotRotateWithMessage425) {
    vcCadContour* r = AddRect(20, 20, 10, 4);
    auto* bitmap = new vcCadBitmap(imImage::Create(4, 4, imImage::Kind::Rgb), {50, 0}, 10, 10, "b");
    doc->GetCadLayerManager().GetActiveLayer()->AddObject(bitmap, true);
    Sel().Add(r, true, false);
    // One object that can turn and one that cannot: the key must drop the bitmap from the
    // selection, say so once and still turn the rectangle.
    Sel().Add(bitmap, true, false);
    view.OnKeyDown('9', 1, 0);
    EXPECT_FALSE(Sel().IsMember(bitmap));
    EXPECT_EQ(appShell.MessageTexts().size(), 1u);
    const geBox2 b = r->GetBoundingBox();  // turned 45 degrees about (25, 22)
    // A turn by 45 degrees makes the box (10 + 4) * 0.7071 = 9.9 wide.
    EXPECT_NEAR(b.MaxX - b.MinX, 14 * M_SQRT1_2, 1e-9);
    // The dropped bitmap stays in the design where it was; it only leaves the selection.
    EXPECT_NEAR(bitmap->GetBoundingBox().MinX, 50, 1e-9);
    // Posted menu commands reach the main window unchanged; 33098 asks for node editing.
    vcRunSelectionMenuCommand(*doc, &view, {0, 0}, 57643);
    vcRunSelectionMenuCommand(*doc, &view, {0, 0}, 33098);
    // The order is that of the two commands, and 33098 arrives as 33076. This is the number under
    // which the menu asks whether 33098 is enabled.
    EXPECT_EQ(appShell.PostedCommands(), (std::vector<int>{57643, 33076}));
}

}  // namespace unity_vcSelectCommandsTest

namespace unity_vcSelectCommandsTest {

TEST_F(SelectCommandsTest, AMirroredCopyThatCannotCopyRecordsNothing) {
    vcCadContour* r = AddRect(20, 20, 10, 4);
    Sel().Add(r, true, false);
    view.OnKeyDown(0x28, 1, 0);  // something to undo
    // The nudge is made only to be undone: it leaves one redo step that the failed mirror must
    // keep.
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    ASSERT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
    Sel().Add(r, true, false);
    SetClipboard(nullptr);
    // The copy is refused as a whole: no step is recorded, the redo step survives and the original
    // rectangle is not mirrored in its place.
    EXPECT_FALSE(MirrorSelection(4, &Sel(), true, false));
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
    EXPECT_EQ(doc->GetUndoManager()->GetRedoCount(), 1);
    EXPECT_NEAR(r->GetBoundingBox().MinX, 20, 1e-9);
}

}  // namespace unity_vcSelectCommandsTest

namespace unity_vcSelectCommandsTest {

// Join and close (33091-33093) need two open contours or one that is worth
// closing: a lone straight span is not.
TEST_F(SelectCommandsTest, JoinIsOfferedForOpenContoursOnly) {
    // Builds an open contour through the given points and adds it to the active layer. At least
    // two points are needed, since the first span takes the first two without a check; each
    // further point adds one span.
    auto open = [&](std::initializer_list<gePoint2> pts) {
        auto c = std::make_unique<vdContour>(0.001);
        const gePoint2* p = pts.begin();
        c->AppendLine(p[0], p[1]);
        for (std::size_t i = 2; i < pts.size(); ++i) c->LineTo(p[i]);
        auto* o = new vcCadContour(std::move(c));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(o, true);
        return o;
    };
    vcCadContour* line = open({{0, 0}, {10, 0}});
    // Three points give two spans with a corner, so a closing line would enclose an area. With the
    // two points of a single span it would only run back over it.
    vcCadContour* bent = open({{0, 10}, {10, 10}, {10, 20}});
    vcCadContour* other = open({{20, 0}, {30, 0}});
    vcCadContour* closed = AddRect(40, 0, 5, 5);
    struct Case {
        const char* name;
        std::vector<vcCadContour*> selected;
        bool offered;
    } cases[] = {
        {"one straight span", {line}, false},
        {"one bent contour", {bent}, true},
        {"two open contours", {line, other}, true},
        {"open and closed", {line, closed}, false},
        {"a closed contour", {closed}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same four contours, so only the selection is renewed; building the
        // menu changes none of them.
        doc->ClearSelection();
        for (vcCadContour* o : c.selected) Sel().Add(o, true, false);
        const vcMenuModel m = vcBuildSelectionMenu(*doc, &view, {50, 40});
        // The three entries follow one rule, so they are offered or greyed together.
        for (int id : {33091, 33092, 33093}) EXPECT_EQ(Enabled(m, id), c.offered) << id;
    }
}

}  // namespace unity_vcSelectCommandsTest
