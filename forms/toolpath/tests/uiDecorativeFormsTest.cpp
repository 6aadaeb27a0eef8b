// The fluting, bevel carving and texture forms on a real main frame, offscreen,
// driven by control id: the ramp ratio's spin and check, the start points shown
// while the fluting form is open, the bevel's V-bit-only minimum depth button,
// the texture's overlap limit and its files saved and loaded through the dialog
// hook; screenshots of the three under xvfb-run.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <filesystem>

#include "../core/tests/uiDrillFormTestSupport.h"
#include "uiBevelCarveForm.h"
#include "uiFlutingForm.h"
#include "uiTextureForm.h"
#include "uiToolpathFormWindowTest.h"
#include "vcCadContour.h"
#include "mcEditingDialogRegistry.h"
#include "mcToolpath.h"
#include "vcCadLayer.h"
#include "rsStringTable.h"
#include "CCalcEdit.h"
#include "utDataFolders.h"

namespace unity_uiDecorativeFormsTest {

namespace {

using uiToolpathFormWindowTest::Control;
using uiToolpathFormWindowTest::Pump;
using uiToolpathFormWindowTest::Type;

// Adds to the window fixture what the three forms share: a selected contour to work on and opening
// a form by its command. The tests put a tool straight into the form's model and then call
// OnSelectionChanged, so that the controls that depend on the tool follow it.
class DecorativeFormsTest : public uiToolpathFormWindowTest::FormWindowTest {
protected:
    void TearDown() override {
        // The texture test's hook holds references to locals of its test body, which are gone by
        // the time TearDown runs, so the hook is dropped before anything else.
        SetTextureFileDialogHook(nullptr);
        FormWindowTest::TearDown();
        RegisterFlutingFormEditingDialog(nullptr);
        RegisterBevelCarveFormEditingDialog(nullptr);
        RegisterTextureFormEditingDialog(nullptr);
    }
    void AddSelected(std::unique_ptr<vdContour> contour) {
        auto* object = new vcCadContour(std::move(contour));
        ASSERT_TRUE(doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        doc->GetSelection()->Add(object, true, false);
    }
    // Gives null when the command led to no form or to one of another kind. The check here is
    // EXPECT because ASSERT needs a void function, so a caller has to ASSERT_NE the result before
    // using it.
    template <class Form>
    Form* Open(int command) {
        uiGetCommandRouter().Execute(command);
        Pump();
        auto* form = qobject_cast<Form*>(CurrentForm());
        EXPECT_NE(form, nullptr);
        return form;
    }
};

TEST_F(DecorativeFormsTest, TheRampRatioSpinsWithinOneToAHundredAndARatioPastItIsRefused) {
    OpenDocument();
    auto line = std::make_unique<vdContour>(0.001);
    line->AppendLine(gePoint2{10, 10}, gePoint2{90, 10});
    AddSelected(std::move(line));
    auto* form = Open<uiFlutingForm>(uiFlutingForm::kCommand);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(vcContourDisplay::AreStartPointsShown());
    form->FlutingModel().tool = uiDrillFormTestSupport::Cutter(6, 3);
    form->OnSelectionChanged();
    Click(form, 1848);
    Click(form, 1854);
    auto* ratio = Control<QLineEdit>(form, 1855);
    auto* spin = Control<QSpinBox>(form, 1856);
    ASSERT_TRUE(spin->isEnabled());
    // Two steps are taken from one short of each limit: 99 goes to 100 and stays there, 2 goes to
    // 1 and stays there. A single step would reach the limit without showing that it holds.
    Type(ratio, "99");
    spin->stepUp();
    spin->stepUp();
    EXPECT_EQ(ratio->text(), "100");
    Type(ratio, "2");
    spin->stepDown();
    spin->stepDown();
    EXPECT_EQ(ratio->text(), "1");

    // Typing goes round the spin box's limits, so the range has to be checked again on Calculate:
    // 150 gives the one message 706 and no toolpath.
    Type(ratio, "150");
    uiSetKeyboardModifiers(Qt::ControlModifier);
    Click(form, 1);
    uiClearKeyboardModifiers();
    EXPECT_EQ(shell.texts, std::vector<std::string>{rsGetString(706)});
    EXPECT_EQ(GetToolpathManager().GetCount(), 0);
    // Without Ctrl a successful Calculate may swap to the 3D view and replace the form, so form,
    // ratio and spin are not used after this click.
    Type(ratio, "50");
    Click(form, 1);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);

    frame->ToolpathToolbox()->RemoveAllForms();
    Pump();
    EXPECT_FALSE(vcContourDisplay::AreStartPointsShown());
}

TEST_F(DecorativeFormsTest, TheBevelFormWritesTheMinimumDepthItFinds) {
    OpenDocument();
    // The rectangle is 40 by 20 and the shorter side sets the depth: half of 20 is 10, and with a
    // 90 degree bit the depth equals the half width, 10 / tan 45 = 10.
    AddSelected(uiDrillFormTestSupport::Polygon({{10, 10}, {50, 10}, {50, 30}, {10, 30}}));
    auto* form = Open<uiBevelCarveForm>(uiBevelCarveForm::kCommand);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(Control<QWidget>(form, 1845)->isEnabled());  // no tool yet
    EXPECT_TRUE(Control<QAbstractButton>(form, 1194)->isChecked());  // a new form climbs
    form->BevelModel().tool = uiDrillFormTestSupport::VBit(90);
    form->OnSelectionChanged();
    Click(form, 1845);
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(form, 1183)), 10.0);  // 20 wide: the cones meet 10 down
}

TEST_F(DecorativeFormsTest, TheTexturesOverlapLimitAndItsFilesRoundTrip) {
    OpenDocument();
    auto* form = Open<uiTextureForm>(uiTextureForm::kCommand);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(Control<QWidget>(form, 1180)->isEnabled());  // no tool: no files
    form->TextureModel().tool = uiDrillFormTestSupport::Cutter(6, 3);
    form->OnSelectionChanged();
    // The limit falls between 99 and 99.5: the larger value switches off both Calculate and the
    // save button, and 99 brings the save button back.
    Type(Control<QLineEdit>(form, 1208), "99.5");
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(form, 1179)->isEnabled());
    Type(Control<QLineEdit>(form, 1208), "99");
    EXPECT_TRUE(Control<QWidget>(form, 1179)->isEnabled());
    Control<QSlider>(form, 1206)->setValue(100);
    EXPECT_EQ(Control<QLabel>(form, 1211)->text(), "0.5 mm");

    const std::string path = folder + "/mine.vtexture";
    std::vector<std::string> starts;
    // The hook takes the place of the file dialog and answers saving and loading with the same
    // path, while starts collects where each dialog would have opened.
    SetTextureFileDialogHook([&](bool, const std::string& start) {
        starts.push_back(start);
        return path;
    });
    Type(Control<QLineEdit>(form, 1204), "14");
    Click(form, 1179);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(starts.front(), GetVectorTexturesFolder() + "/" + rsGetString(334));
    // Both values are moved away from what was saved, 14 to 3 and 100 to 10, so that finding 14
    // and 100 again shows that they came from the file.
    Type(Control<QLineEdit>(form, 1204), "3");
    Control<QSlider>(form, 1206)->setValue(10);
    Click(form, 1180);
    EXPECT_EQ(starts.back(), path);  // the last file is remembered
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(form, 1204)), 14.0);
    EXPECT_EQ(Control<QSlider>(form, 1206)->value(), 100);
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(form, 1208)), 99.0);
    EXPECT_TRUE(shell.texts.empty()) << testing::PrintToString(shell.texts);
}

TEST_F(DecorativeFormsTest, EditingEachKindsToolpathReopensItsFormOnIt) {
    OpenDocument();
    AddSelected(uiDrillFormTestSupport::Polygon({{10, 10}, {50, 10}, {50, 30}, {10, 30}}));
    // The models run without a form. They edit no toolpath yet, so the three results are appended,
    // and the manager owns them; the pointers in made do not depend on the models.
    uiFlutingFormModel flute;
    flute.tool = uiDrillFormTestSupport::Cutter(6, 3);
    flute.params.FluteType = 2;
    uiBevelCarveFormModel bevel;
    bevel.tool = uiDrillFormTestSupport::VBit(90);
    bevel.params.CutDepth = 10;
    uiTextureFormModel texture;
    texture.tool = uiDrillFormTestSupport::Cutter(6, 3);
    texture.record.Depth.SetValue(1.25);
    mcToolpath* made[] = {flute.CreateToolpath(false, false), bevel.CreateToolpath(false, false),
                          texture.CreateToolpath(false, false)};
    for (mcToolpath* tp : made) ASSERT_NE(tp, nullptr);

    // The names are the keys the kinds were registered under and have to match exactly; the
    // texture form's has no ui in front.
    ASSERT_TRUE(EditWithEditingDialog("uiFlutingForm", *made[0]));
    auto* f = qobject_cast<uiFlutingForm*>(CurrentForm());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FlutingModel().toolpathId, made[0]->GetId());
    EXPECT_TRUE(Control<QAbstractButton>(f, 1849)->isChecked());

    ASSERT_TRUE(EditWithEditingDialog("uiBevelCarveForm", *made[1]));
    auto* b = qobject_cast<uiBevelCarveForm*>(CurrentForm());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(b, 1183)), 10.0);

    ASSERT_TRUE(EditWithEditingDialog("TextureForm", *made[2]));
    auto* t = qobject_cast<uiTextureForm*>(CurrentForm());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(GetEditDouble(Control<QLineEdit>(t, 1205)), 1.25);
    EXPECT_EQ(t->TextureModel().toolpathId, made[2]->GetId());
}

TEST(Screenshot, DecorativeForms) {
    const struct {
        int command;
        const char* file;
    } forms[] = {{33243, "fluting-form.png"}, {33241, "bevel-carving-form.png"}, {33059, "texture-form.png"}};
    for (const auto& f : forms)
        uiToolpathFormWindowTest::SaveFormScreenshot(f.command, f.file, {1200, 900}, [](QWidget* shown) {
            // A cast gives null for the other kinds, so just the matching line sets a tool; the
            // last line refreshes whichever form was shown.
            if (auto* flute = qobject_cast<uiFlutingForm*>(shown)) flute->FlutingModel().tool = uiDrillFormTestSupport::Cutter(6, 3);
            if (auto* bevel = qobject_cast<uiBevelCarveForm*>(shown)) bevel->BevelModel().tool = uiDrillFormTestSupport::VBit(90);
            if (auto* texture = qobject_cast<uiTextureForm*>(shown)) texture->TextureModel().tool = uiDrillFormTestSupport::Cutter(6, 3);
            if (auto* form = qobject_cast<uiMachiningTemplateDialog*>(shown)) form->OnSelectionChanged();
        });
}

}  // namespace

}  // namespace unity_uiDecorativeFormsTest
