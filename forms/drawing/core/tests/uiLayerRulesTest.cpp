// The layer window's and layer bar's rules on a real document: show or hide all,
// the all-visible box, Up/Down, names, new layers and deleting layers with one
// undo step each.
#include "uiLayerRules.h"

#include <gtest/gtest.h>

#include "rsStringTable.h"
#include "uiLayerTestSupport.h"
#include "umLayerUndoRedoState.h"

namespace unity_uiLayerRulesTest {

namespace {

class LayerRulesTest : public uiLayerTest::LayerDocumentTest {
protected:
    // Copies the texts of the messages the shell has recorded, in order, so that a test can
    // compare them as one list.
    std::vector<std::string> MessageTexts() {
        std::vector<std::string> out;
        for (const auto& m : appShell.Messages()) out.push_back(m.text);
        return out;
    }
};

}  // namespace

TEST(LayerRowRules, ImagesUpDownAndWhatIsShown) {
    // The four results fit a base of 1, plus 1 when the first flag is false, plus 2 when the
    // second is true: (false, true) gives 1 + 1 + 2 = 4.
    EXPECT_EQ(LayerRowImage(true, false), 1);
    EXPECT_EQ(LayerRowImage(false, false), 2);
    EXPECT_EQ(LayerRowImage(true, true), 3);
    EXPECT_EQ(LayerRowImage(false, true), 4);

    struct Case {
        int rows, selected;
        bool up, down;
    };
    // A selection of -1 means no row. The table fits up when selected > 0 and down when selected <
    // rows - 1: two rows without a selection give -1 < 1, so down is enabled, while no rows give
    // -1 < -1, so both stay off.
    const Case cases[] = {{0, -1, false, false}, {1, 0, false, false}, {2, -1, false, true},
                          {3, 0, false, true},   {3, 1, true, true},   {3, 2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "/" + std::to_string(c.selected));
        const uiUpDownState s = UpDownState(c.rows, c.selected);
        EXPECT_EQ(s.up, c.up);
        EXPECT_EQ(s.down, c.down);
    }
    // Each line break character becomes one space and the end is not trimmed, so the final
    // carriage return leaves a trailing space.
    EXPECT_EQ(LayerDisplayName("Cut\nlines\r"), "Cut lines ");
    // The high byte is cleared and the three colour bytes stay as they are.
    EXPECT_EQ(LayerPaintColour(0xFF00FF00u), 0x0000FF00u);
    EXPECT_EQ(ListedSheetCount(3), 3u);
    // Long lists are cut off: 5000 sheets are listed as 1001, while 3 stay 3.
    EXPECT_EQ(ListedSheetCount(5000), 1001u);
}

TEST_F(LayerRulesTest, ShowOrHideAllFollowsTheVisibleCount) {
    struct Case {
        int n, v;
        bool show;
    };
    // n layers of which the first v are visible, and whether the command then shows all. The
    // neighbours 3/1 and 4/1 pin the turning point: one visible layer of three hides everything,
    // one of four shows everything. With none visible the only useful answer is to show, which 1/0
    // checks.
    const Case cases[] = {{2, 1, false}, {5, 2, false}, {5, 1, true}, {3, 1, false},
                          {4, 1, true},  {1, 1, false}, {1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.v));
        std::vector<std::string> names;
        for (int i = 0; i < c.n; ++i) names.push_back("L" + std::to_string(i));
        MakeLayers(names);
        for (int i = 0; i < c.n; ++i) Layer(names[static_cast<std::size_t>(i)])->SetVisible(i < c.v);
        // The box has its middle state only for a mixture: 5/2 is Indeterminate, 1/1 Checked and
        // 1/0 Unchecked.
        EXPECT_EQ(AllVisibleState(Layers()), c.v == 0 ? uiTriState::Unchecked
                                             : c.v == c.n ? uiTriState::Checked
                                                          : uiTriState::Indeterminate);
        // Cleared after the setup, so that the flag checked below can only come from the command
        // itself.
        doc->SetModifiedFlag(false);
        ShowOrHideAllLayers(*doc);
        for (const std::string& n : names) EXPECT_EQ(Layer(n)->IsVisible(), c.show) << n;
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);  // no undo state
    }
}

TEST_F(LayerRulesTest, DefaultNamesSkipThoseInUseAndRunOutAfterAHundred) {
    // Numbers 1 and 2 are taken under the same format string that the function uses, so the first
    // free name carries 3.
    MakeLayers({rsFormatString(463, 1), rsFormatString(463, 2)});
    EXPECT_EQ(MakeDefaultLayerName(&Layers()), rsFormatString(463, 3));
    // Fills the remaining numbers up to 100. The search then has no candidate left and answers
    // with an empty name, as it does without a layer manager.
    for (int i = 3; i <= 100; ++i) Layers().AddLayer(new vcCadLayer(rsFormatString(463, i)), -1);
    EXPECT_EQ(MakeDefaultLayerName(&Layers()), "");
    EXPECT_EQ(MakeDefaultLayerName(nullptr), "");
}

TEST_F(LayerRulesTest, RenamingComparesNamesExactly) {
    MakeLayers({"Cuts", "Engraving"});
    vcCadLayer* cuts = Layer("Cuts");
    // The name is trimmed before the comparison: " CUTS " becomes "CUTS", which differs from
    // "Cuts" by case and is therefore free. Three spaces trim to nothing and are refused.
    EXPECT_TRUE(CanApplyLayerName(Layers(), " CUTS "));
    EXPECT_FALSE(CanApplyLayerName(Layers(), "Engraving"));
    EXPECT_FALSE(CanApplyLayerName(Layers(), "   "));

    // "Cuts " trims to the name the layer already has, so there is nothing to do. An empty or
    // taken name gives RestoreName instead, and the layer keeps its old name, as the check after
    // these calls confirms.
    EXPECT_EQ(RenameLayer(Layers(), cuts, "Cuts "), uiRenameResult::Nothing);
    EXPECT_EQ(RenameLayer(Layers(), cuts, ""), uiRenameResult::RestoreName);
    EXPECT_EQ(RenameLayer(Layers(), cuts, "Engraving"), uiRenameResult::RestoreName);
    EXPECT_EQ(cuts->GetName(), "Cuts");
    EXPECT_EQ(RenameLayer(Layers(), cuts, "  CUTS "), uiRenameResult::Renamed);  // letter case alone
    EXPECT_EQ(cuts->GetName(), "CUTS");
    EXPECT_EQ(RenameLayer(Layers(), nullptr, "x"), uiRenameResult::Nothing);
}

TEST_F(LayerRulesTest, NewLayerChecksAndOneUndoStep) {
    MakeLayers({"A"});
    // The result is the number of the message to show, or 0 when the layer may be made: 453 for a
    // blank name, 454 for a name in use after trimming, 455 for white.
    EXPECT_EQ(CheckNewLayer(Layers(), "  ", 0), 453u);
    EXPECT_EQ(CheckNewLayer(Layers(), " A", 0), 454u);
    EXPECT_EQ(CheckNewLayer(Layers(), "B", 0x00FFFFFFu), 455u);
    EXPECT_EQ(CheckNewLayer(Layers(), "B", 0xFFFFFFFFu), 455u);  // white with a high byte
    // Passes both rules narrowly: "a" is not "A", and 0x00FFFFFE is one step away from white.
    EXPECT_EQ(CheckNewLayer(Layers(), "a", 0x00FFFFFEu), 0u);

    // The serialised layers are kept to prove that the undo restores the document byte for byte
    // and not only the list of names.
    const auto before = Bytes();
    vcCadLayer* b = AddNewLayer(*doc, " B ", 0x0000FF, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), "B");
    EXPECT_FALSE(b->IsVisible());  // the visible box cleared
    EXPECT_EQ(b->GetColour(), 0x0000FFu);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
}

TEST_F(LayerRulesTest, NewLayerCommandKeepsTheActiveLayerWithoutMakeActive) {
    MakeLayers({"A", "B"});
    Layers().SetActiveLayer(Layer("A"));
    // The callback plays the dialog: it adds the layer itself, and its result says whether the new
    // layer is to become active. With false, C is still added but A stays active.
    OnNewLayerCommand(*doc, [&] {
        AddNewLayer(*doc, "C", 0, true);
        return false;
    });
    EXPECT_EQ(Layers().GetActiveLayer(), Layer("A"));
    OnNewLayerCommand(*doc, [&] {
        AddNewLayer(*doc, "D", 0, true);
        return true;
    });
    EXPECT_EQ(Layers().GetActiveLayer(), Layer("D"));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(LayerRulesTest, UpAndDownUndoInOneStepAndStepOverTheBitmapLayer) {
    MakeLayers({"A", "B", "C"});
    // MakeLayers has left exactly three layers, so this call is what puts the bitmap layer into
    // the list. It must come before the names are compared.
    vcCadLayer* bitmaps = Layers().GetBitmapLayer();  // at the head
    ASSERT_EQ(Names().front(), bitmaps->GetName());
    Layers().SetActiveLayer(Layer("A"));
    ASSERT_TRUE(MoveActiveLayer(*doc, true));  // above the bitmap layer
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", bitmaps->GetName(), "B", "C"}));
    // A refused move must record no undo state; otherwise the single undo below would not bring
    // the count to 0.
    EXPECT_FALSE(MoveActiveLayer(*doc, true));  // the top row
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Names(), (std::vector<std::string>{bitmaps->GetName(), "A", "B", "C"}));
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);

    Layers().SetActiveLayer(Layer("B"));
    ASSERT_TRUE(MoveActiveLayer(*doc, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{bitmaps->GetName(), "A", "C", "B"}));
    EXPECT_FALSE(MoveActiveLayer(*doc, false));  // the bottom row
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Names(), (std::vector<std::string>{bitmaps->GetName(), "A", "B", "C"}));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Names(), (std::vector<std::string>{bitmaps->GetName(), "A", "C", "B"}));
}

TEST_F(LayerRulesTest, DeleteDialogOffersTheLayerBefore) {
    MakeLayers({"A", "B", "C"});
    // The layer to be deleted is left out of the targets, and the initial choice is the one just
    // before it: C is at row 2, so the choice is index 1, layer B. The first layer has none before
    // it and gets index 0.
    const uiDeleteTargets lastC = DeleteTargets(Layers(), Layer("C"));
    ASSERT_EQ(lastC.layers, (std::vector<vcCadLayer*>{Layer("A"), Layer("B")}));
    EXPECT_EQ(lastC.initial, 1);
    const uiDeleteTargets firstA = DeleteTargets(Layers(), Layer("A"));
    ASSERT_EQ(firstA.layers, (std::vector<vcCadLayer*>{Layer("B"), Layer("C")}));
    EXPECT_EQ(firstA.initial, 0);
    // Deletes the earlier layers, so the pointers held in lastC and firstA must not be used from
    // here on. With no other layer left there is no target, hence -1.
    MakeLayers({"A"});
    EXPECT_EQ(DeleteTargets(Layers(), Layer("A")).initial, -1);
}

TEST_F(LayerRulesTest, TheLastOrdinaryLayerStaysButTheBitmapLayerMayGo) {
    MakeLayers({"A"});
    vcCadLayer* bitmaps = Layers().GetBitmapLayer();
    // The bitmap layer does not count as a remaining ordinary layer: there are two layers, yet A
    // is refused with message 456 and both stay.
    EXPECT_FALSE(OnDeleteLayer(*doc, Layer("A"), {}));
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{rsGetString(456)}));
    EXPECT_EQ(Layers().GetCount(), 2);
    // Copied now, so that the check after the undo does not have to go through the pointer to the
    // deleted layer.
    const std::string bitmapName = bitmaps->GetName();
    EXPECT_TRUE(OnDeleteLayer(*doc, bitmaps, {}));  // empty: no dialog
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Names(), (std::vector<std::string>{bitmapName, "A"}));
}

TEST_F(LayerRulesTest, DeletingWithObjectsMovedOrDeletedUndoesInOneStep) {
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move ? "move" : "delete");
        MakeLayers({"A", "B", "C"});
        vcCadContour* a = AddSquare(Layer("B"), 0);
        vcCadContour* b = AddSquare(Layer("B"), 10);
        AddSquare(Layer("C"), 20);
        doc->GetSelection()->Add(a, true, false);
        doc->GetSelection()->Add(b, true, false);
        // Taken after the squares are added and selected, because one undo has to lead back to
        // exactly this state.
        const auto before = Bytes();

        vcCadLayer* offered = nullptr;
        // The callback plays the delete dialog. A target layer receives the objects, a null target
        // has them deleted with the layer, and returning true confirms.
        const bool done = OnDeleteLayer(*doc, Layer("B"), [&](vcCadLayer& layer, vcCadLayer*& target) {
            const uiDeleteTargets t = DeleteTargets(Layers(), &layer);
            // For B the targets are A and C with initial 0, so A is offered. The index is valid
            // only because other layers exist; with none, initial would be -1.
            offered = t.layers[static_cast<std::size_t>(t.initial)];
            target = move ? offered : nullptr;
            return true;
        });
        ASSERT_TRUE(done);
        EXPECT_EQ(offered, Layer("A"));
        EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
        // A starts empty, so it holds both squares of B after a move and nothing after a delete.
        EXPECT_EQ(Layer("A")->GetCount(), move ? 2 : 0);
        if (move) {  // the moved objects stay selected
            EXPECT_TRUE(doc->GetSelection()->IsMember(a));
            EXPECT_TRUE(doc->GetSelection()->IsMember(b));
        } else {
            EXPECT_EQ(doc->GetSelection()->GetCount(), 0);
        }
        const auto after = Bytes();

        ASSERT_TRUE(Undo());
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);  // one step
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Bytes(), after);
        // The next round's MakeLayers deletes these layers, so neither the selection nor the undo
        // history may still refer to them or their objects.
        doc->GetSelection()->Clear();
        doc->GetUndoManager()->ClearUndoHistory();
    }
}

TEST_F(LayerRulesTest, CancelledDeleteChangesNothing) {
    MakeLayers({"A", "B"});
    // Without an object the layer would be deleted with no dialog, and the cancelling callback
    // would not be asked.
    AddSquare(Layer("B"), 0);
    const auto before = Bytes();
    EXPECT_FALSE(OnDeleteLayer(*doc, Layer("B"), [](vcCadLayer&, vcCadLayer*&) { return false; }));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
}

TEST_F(LayerRulesTest, HidingALayerDeselectsItsObjectsAndRecordsNoUndo) {
    MakeLayers({"A", "B"});
    vcCadContour* onA = AddSquare(Layer("A"), 0);
    vcCadContour* onB = AddSquare(Layer("B"), 10);
    doc->GetSelection()->Add(onA, true, false);
    doc->GetSelection()->Add(onB, true, false);
    // Emptied after the selection is built, so that the entry found below comes from hiding the
    // layer.
    dcTest::Log().clear();
    SetLayerVisible(*doc, *Layer("A"), false);
    EXPECT_FALSE(doc->GetSelection()->IsMember(onA));
    EXPECT_TRUE(doc->GetSelection()->IsMember(onB));
    EXPECT_TRUE(Logged("UpdateSelectionInfo"));
    // Locking and colouring follow here so that the final count of 0 covers all three setters.
    SetLayerLocked(*doc, *Layer("B"), true);
    SetLayerColour(*doc, *Layer("B"), 0x123456);
    EXPECT_TRUE(Layer("B")->IsLocked());
    EXPECT_EQ(Layer("B")->GetColour(), 0x123456u);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
}

}  // namespace unity_uiLayerRulesTest
