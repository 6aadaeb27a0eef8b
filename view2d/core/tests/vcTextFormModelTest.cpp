// The text creation form's model with the real document and the text entry
// tool: placing and moving text by clicks with one undo step each, the box
// following the selection in automatic mode, settings read from "_txtAL_" and
// legacy "altd" values (units, bad numbers), the face fallback through
// fontconfig and the missing-font message.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fnFont.h"
#include "rsStringTable.h"
#include "txtBlock.h"
#include "txtTtfFont.h"
#include "utProfile.h"
#include "../../../design/tests/vcRecordingView.h"
#include "utParameter.h"
#include "vcEditingToolTestSupport.h"
#include "vcTextFormModel.h"
#include "vcTxtEntryTool.h"
#include "vcTxtKernTool.h"
#include "tpTestRun.h"

namespace unity_vcTextFormModelTest {

using namespace vcSelectToolTestSupport;
using namespace vcEditingToolTestSupport;
using Model = uiTextAutoLayoutFormModel;

// Plays the user of the text form: clicks and selection changes go in, and the text blocks, undo
// states, messages and form fields that result are checked. A click reaches the entry tool, which
// finds the form through the shell's current form and has it place the text in the active layer;
// selection changes travel the other way and load or empty the form. The fixture owns the model
// while the shell only points at it, so the pointer is cleared before the model is destroyed.
// State shared between models is reset around each test.
class TextFormModelTest : public EditingToolTest {
protected:
    void SetUp() override {
        EditingToolTest::SetUp();
        Model::ResetSharedForTests();
        // A pinned face list, and fontconfig's answer for the default face in it.
        Model::SetFaceSource([] { return std::vector<std::string>{"DejaVu Sans", "DejaVu Serif"}; });
        Model::SetFaceMatcher([](const std::string&) { return std::string("DejaVu Sans"); });
        vcRegisterTextTools();
        // The view lets go of the old document before it is destroyed, so it never points at a
        // dead one.
        view.SetDocument(nullptr);
        doc.reset();
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
        // The expected numbers below are millimetres, so a job in inches would make them
        // meaningless.
        ASSERT_TRUE(IsAppInMM());
    }
    void TearDown() override {
        // The shell holds a plain pointer, which must not outlive the model it points to.
        shell.currentForm = nullptr;
        model.reset();
        Model::ResetSharedForTests();
        EditingToolTest::TearDown();
    }
    // The form opened as the drawing toolbox's current form.
    Model& Open(bool automatic, bool ctrl = false) {
        shell.currentForm = nullptr;
        // Destroying the old form first keeps two from being alive at once; the assignment below
        // would otherwise build the new one before the old one went.
        model.reset();
        model = std::make_unique<Model>(automatic);
        shell.currentForm = model.get();
        // The form is already the shell's current one when it initialises, as it is when a click
        // later looks for it.
        model->Initialise(ctrl);
        return *model;
    }
    // Null means no text or more than one. Other objects in the active layer are not counted, so
    // tests may add rectangles freely.
    txtBlock* OnlyText() {
        txtBlock* found = nullptr;
        int count = 0;
        doc->GetCadLayerManager().GetActiveLayer()->GetObjects().ForEach([&](vcCadObject* o) {
            if (auto* t = dynamic_cast<txtBlock*>(o)) found = t, ++count;
        });
        return count == 1 ? found : nullptr;
    }
    // A one-line text block with no settings of any kind, added to the layer.
    txtBlock* AddPlainText() {
        txtTtfFont font("DejaVu Sans", 400, false);
        txtBlock* raw = new txtBlock("Old", font, 0.0, 0.0, {1, 0}, false);
        // The layer holds the block from here on and the returned pointer is only borrowed; a
        // caller that deletes it must remove it from the layer first.
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(raw, true);
        return raw;
    }
    std::unique_ptr<Model> model;
};

TEST_F(TextFormModelTest, SimpleModeTwoClicksLeaveOneTextAtTheSecondPointAndUndoPutsItBack) {
    Model& m = Open(false);
    EXPECT_TRUE(doc->IsToolActive("vcTxtEntryTool"));
    EXPECT_EQ(m.settings.fontName, "DejaVu Sans");
    m.text = "Hi";
    m.settings.height = 5;
    const int undo = Undos();
    Click({20, 10});
    txtBlock* first = OnlyText();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Undos(), undo + 1);
    // State 0 is the newest one: a create after the first click, a replace after the second.
    EXPECT_EQ(doc->GetUndoManager()->GetUndoState(0)->GetKind(), uiTextFormText::kCreateUndo);
    const utUuid id = first->GetId();
    const geBox2 firstBox = first->GetBoundingBox();
    EXPECT_NEAR(firstBox.MinX, 20, 1.0);
    // Undoing the second click must bring back exactly these bytes, with the first text in its old
    // place.
    const auto afterFirst = dcTest::DocumentLayerBytes(*doc);

    Click({60, 30});
    txtBlock* second = OnlyText();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetId(), id);
    // The move is measured between the two boxes, so any gap between the clicked point and the
    // letters cancels out: 60 - 20 = 40 across and 30 - 10 = 20 up.
    EXPECT_NEAR(second->GetBoundingBox().MinX - firstBox.MinX, 40, 0.5);
    EXPECT_NEAR(second->GetBoundingBox().MinY - firstBox.MinY, 20, 0.5);
    EXPECT_EQ(Undos(), undo + 2);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoState(0)->GetKind(), uiTextFormText::kReplaceUndo);
    EXPECT_EQ(m.text, "Hi");

    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), afterFirst);
}

TEST_F(TextFormModelTest, AClickWhileAnotherObjectIsSelectedOnlyChangesTheSelection) {
    vcCadContour* r = AddRect(50, 5, 10, 10);
    Model& m = Open(false);
    m.text = "Hi";
    Sel().Add(r, true, false);
    // The rectangle covers 50 to 60 by 5 to 15, so this click misses it; it is spent on clearing
    // the selection and places nothing.
    Click({30, 30});
    EXPECT_TRUE(Sel().IsEmpty());
    EXPECT_EQ(OnlyText(), nullptr);
    EXPECT_EQ(m.text, "Hi") << "the words typed for a text not placed yet are kept";
    Click({30, 30});  // nothing selected now: the text goes there
    txtBlock* placed = OnlyText();
    ASSERT_NE(placed, nullptr);
    // Once placed, clearing the selection ends its editing: the edit is emptied.
    doc->ClearSelection();
    EXPECT_EQ(m.text, "");
}

TEST_F(TextFormModelTest, TheEntryToolHandsClicksOnlyToALiveTextForm) {
    Model& m = Open(false);
    m.text = "Hi";
    // A drawing form that is no text form: while it is current, the entry tool's click must place
    // nothing.
    vcDrawingFormModel other("vcDrawCircleTool", "CCircleForm");
    shell.currentForm = &other;
    Click({30, 30});
    EXPECT_EQ(OnlyText(), nullptr);
    EXPECT_EQ(Model::FromDrawingForm(&other), nullptr);
    EXPECT_EQ(Model::FromDrawingForm(&m), &m);
    // The pointer is kept past the model's destruction on purpose. The lookup has to answer from
    // the address alone, since a dynamic_cast would read the destroyed object.
    vcDrawingFormModel* gone = &m;
    shell.currentForm = nullptr;
    model.reset();
    EXPECT_EQ(Model::FromDrawingForm(gone), nullptr);
}

TEST_F(TextFormModelTest, AutomaticModeBoxFollowsTheSelectionAndIsDrawnGrey) {
    Model& m = Open(true);
    // Nothing selected: the material's box.
    EXPECT_EQ(m.GetTextBox(), geBox2({0, 0}, {100, 50}));
    EXPECT_DOUBLE_EQ(m.settings.width, 100);
    // Corner and size: 10 + 30 = 40 and 20 + 15 = 35, so the box runs from (10, 20) to (40, 35)
    // and the form takes 30 and 15 as width and height.
    vcCadContour* r = AddRect(10, 20, 30, 15);
    Sel().Add(r, true, false);
    EXPECT_EQ(m.GetTextBox(), geBox2({10, 20}, {40, 35}));
    EXPECT_DOUBLE_EQ(m.settings.width, 30);
    EXPECT_DOUBLE_EQ(m.settings.height, 15);

    vcRecordingView recorder;
    doc->GetActiveTool()->RedrawFeedback(&recorder, true);
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0].colour, vcTxtEntryTool::kBoxColour);
    // Four corners and the first one again to close the outline; point 2 is the corner opposite
    // the start.
    EXPECT_EQ(recorder.lines[0].points.size(), 5u);
    EXPECT_EQ(recorder.lines[0].points[2], gePoint2(40, 35));

    m.text = "Fit";
    ASSERT_TRUE(m.Apply());
    txtBlock* made = OnlyText();
    ASSERT_NE(made, nullptr);
    // Apply's own selection change leaves the form on the text it made.
    EXPECT_EQ(m.text, "Fit");
    // The form remembers the text it edits by id, which survives a replace while the object itself
    // does not.
    EXPECT_EQ(Model::Shared().editedText, made->GetId());
    EXPECT_EQ(Sel().GetHead(), made);
    const geBox2 b = made->GetBoundingBox();
    EXPECT_GE(b.MinX, 10 - 1e-6);
    EXPECT_LE(b.MaxX, 40 + 1e-6);
    // No rotation handles with this tool.
    EXPECT_FALSE(dynamic_cast<vcSelectTool&>(*doc->GetActiveTool()).UpdateTransformPermissions(vcTransformBit::kRotate));
}

TEST_F(TextFormModelTest, SelectingATextOfTheOtherModePostsTheAutomaticCommand) {
    Model& automatic = Open(true);
    automatic.text = "Auto";
    ASSERT_TRUE(automatic.Apply());
    txtBlock* made = OnlyText();
    doc->ClearSelection();
    Open(false);
    // Cleared after the form is opened, so that only what the selection change posts is counted.
    appShell.ClearRecords();
    Sel().Add(made, true, false);
    // The command is only posted, not carried out here, so the open form must still be in simple
    // mode.
    EXPECT_EQ(appShell.PostedCommands(), std::vector<int>{33055});
    EXPECT_FALSE(model->IsAutomatic());
}

TEST_F(TextFormModelTest, ApplyRefusesEmptyTextAndBadAnchorsAndShowsAHiddenLayer) {
    Model& m = Open(false);
    EXPECT_FALSE(m.CanApply());
    EXPECT_FALSE(m.Apply());
    // One message for two calls: CanApply answers silently and only Apply speaks.
    EXPECT_EQ(appShell.MessageTexts().size(), 1u);  // 364, from the string table
    m.text = "A";
    m.settings.height = 0;
    EXPECT_FALSE(m.CanApply());
    // Every ordering comparison with NaN is false, so a test for height <= 0 alone would let it
    // through.
    m.settings.height = NAN;
    EXPECT_FALSE(m.CanApply());
    // Each field is made good again before the next is spoiled, so every refusal has a single
    // cause.
    m.settings.height = 5;
    m.settings.anchor = gePoint2(INFINITY, 0);
    EXPECT_FALSE(m.Apply());
    m.settings.anchor = gePoint2(1, 1);
    m.settings.fontName.clear();
    EXPECT_FALSE(m.Apply());
    EXPECT_EQ(appShell.MessageTexts().back(), uiTextFormText::kFailedToCreate);
    EXPECT_EQ(OnlyText(), nullptr);

    m.settings.fontName = "DejaVu Sans";
    vcCadLayer* layer = doc->GetCadLayerManager().GetActiveLayer();
    // Text put on a hidden layer could not be seen, so a successful Apply has to turn the layer
    // on.
    layer->SetVisible(false);
    ASSERT_TRUE(m.Apply());
    EXPECT_TRUE(layer->IsVisible());
}

// Older blocks carry their settings as "altd" values in the units they were made in.
TEST_F(TextFormModelTest, LegacySettingsConvertUnitsAndBadValuesTakeDefaults) {
    struct Case {
        const char* name;
        int unitsFlag;        // -1: stored as a bool (inches)
        double anchorY, height;
        gePoint2 anchor;      // expected, millimetres
        double expectedHeight;
    };
    // The stored anchor x is 1.0 in every row. In inches, 1 and 2 become 25.4 and 50.8, and a
    // height of 0.5 becomes 12.7; with flag 7 the numbers stay as they are, since the job is in
    // millimetres. In the last row y falls back to 0 and the height to 12, which is not scaled by
    // 25.4, while the good x is still converted.
    const Case cases[] = {
        {"inches", -1, 2.0, 0.5, {25.4, 50.8}, 12.7},
        {"units flag 0 as int", 0, 2.0, 0.5, {25.4, 50.8}, 12.7},
        {"units flag 7: the job's", 7, 2.0, 0.5, {1.0, 2.0}, 0.5},
        {"not finite", -1, NAN, INFINITY, {25.4, 0.0}, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        txtBlock* block = AddPlainText();
        block->SetBoolParameter("altdAutoLayout", false);
        // The same key may hold a bool or an int, and the reader has to accept both.
        if (c.unitsFlag < 0)
            block->SetBoolParameter("altdUnitsInMM", false);
        else
            block->SetIntParameter("altdUnitsInMM", c.unitsFlag);
        block->SetDoubleParameter("altdAnchorPoint_X", 1.0);
        // This key ends in a small y while the one for x has a capital; the names must be spelled
        // just so to be found.
        block->SetDoubleParameter("altdAnchorPoint_y", c.anchorY);
        block->SetDoubleParameter("altdTextHeight", c.height);
        block->SetStringParameter("altdFontName", "DejaVu Serif");
        block->SetIntParameter("altdJustifyRadioIndex", 1);
        block->SetStringParameter("altdText", "Legacy");
        Model& m = Open(false);
        ASSERT_TRUE(m.ReadTextSettings(block));
        EXPECT_NEAR(m.settings.anchor.x, c.anchor.x, 1e-9);
        EXPECT_NEAR(m.settings.anchor.y, c.anchor.y, 1e-9);
        EXPECT_NEAR(m.settings.height, c.expectedHeight, 1e-9);
        EXPECT_EQ(m.settings.fontName, "DejaVu Serif");
        // The stored radio index 1 becomes justification 2, so the two numberings are not
        // interchangeable.
        EXPECT_EQ(m.settings.justification, 2);
        EXPECT_EQ(m.text, "Legacy");
        EXPECT_EQ(Model::Shared().editedText, block->GetId());
        // Each row leaves the layer empty for the next one; the removed block belongs to the test
        // and is deleted here.
        doc->GetCadLayerManager().RemoveObject(block);
        delete block;
    }
}

TEST_F(TextFormModelTest, LayoutSettingsThatAreNotFiniteKeepTheFormsValues) {
    Model& m = Open(false);
    m.text = "Kept";
    m.settings.height = 7;
    ASSERT_TRUE(m.Apply());
    txtBlock* made = OnlyText();
    // Apply stored good settings in the block; these two are then spoiled while the rest stay
    // readable.
    made->SetDoubleParameter("_txtAL_height", NAN);
    made->SetDoubleParameter("_txtAL_text_anchor_x", INFINITY);
    Model& again = Open(false);
    // The 3 differs from the 7 applied before, so finding it afterwards proves that the form's own
    // value was kept.
    again.settings.height = 3;
    ASSERT_TRUE(again.ReadTextSettings(made));
    EXPECT_DOUBLE_EQ(again.settings.height, 3);
    EXPECT_TRUE(std::isfinite(again.settings.anchor.x));
    // A bad number costs only its own field; the text is still read from the block.
    EXPECT_EQ(again.text, "Kept");
}

// Debian has no "Times New Roman": a new form chose no face and Apply made
// nothing. Fontconfig's substitute (Liberation Serif, fonts-liberation2) is taken.
TEST_F(TextFormModelTest, TheDefaultFaceFallsBackToTheFamilyFontconfigMatches) {
    Model::SetFaceSource({});  // the system's list and fontconfig itself
    Model::SetFaceMatcher({});
    const std::vector<std::string> families = fnFontSet::System().ListFamilies();
    if (std::find(families.begin(), families.end(), "Liberation Serif") == families.end())
        TP_SKIP_MISSING() << "fonts-liberation2 is not installed";
    Model& m = Open(false);
    // Checked before the cast below, which would turn a negative index into a huge one.
    ASSERT_GE(m.selectedFace, 0);
    EXPECT_EQ(m.faces[static_cast<std::size_t>(m.selectedFace)], "Liberation Serif");
    EXPECT_EQ(m.settings.fontName, "Liberation Serif");
    m.text = "Sign";
    EXPECT_TRUE(m.Apply());
}

TEST_F(TextFormModelTest, AMissingSavedFaceWarnsOnceUntilACtrlOpeningSilencesIt) {
    // Only the default face gets a substitute. The saved name gets an empty answer, so the form
    // has to fall back through the default to reach DejaVu Serif.
    Model::SetFaceMatcher([](const std::string& name) {
        return name == Model::kDefaultFace ? std::string("DejaVu Serif") : std::string();
    });
    WriteProfileString(Model::kSection, "FontName", "No Such Face");
    Model& m = Open(false);
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);
    EXPECT_EQ(appShell.MessageTexts()[0], rsFormatString(uiTextFormText::kMissingFont, "No Such Face"));
    EXPECT_EQ(m.settings.fontName, "DejaVu Serif");

    // Written again before each opening, so that every one meets the missing face whatever the
    // last one saved.
    WriteProfileString(Model::kSection, "FontName", "No Such Face");
    Open(false, true);
    WriteProfileString(Model::kSection, "FontName", "No Such Face");
    Open(false);
    // Still the one message from the first opening: the ctrl opening and the plain one after it
    // added none.
    EXPECT_EQ(appShell.MessageTexts().size(), 1u);
    EXPECT_EQ(model->settings.fontName, "DejaVu Serif");
}

TEST_F(TextFormModelTest, SingleLineFontsFallBackToTheFirstWithoutCentury) {
    Model& m = Open(false);
    m.singleLineFonts = {"Script", "Block"};
    m.settings.useTrueType = false;
    m.settings.fontName.clear();
    m.SelectSingleLineFont();
    EXPECT_EQ(m.selectedSingleLine, 0);
    EXPECT_EQ(m.settings.fontName, "Script");
    m.singleLineFonts = {"Script", "Century"};
    // Script is in both lists, so the name is emptied again; Century must win by preference
    // although it comes second.
    m.settings.fontName.clear();
    m.SelectSingleLineFont();
    EXPECT_EQ(m.settings.fontName, "Century");
}

}  // namespace unity_vcTextFormModelTest
