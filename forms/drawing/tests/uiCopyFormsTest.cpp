// The block copy and copy along vectors forms offscreen, by control id: the
// enabled states following the selection and the radios, typed and spun counts,
// the busy state (close refused, window disabled), the repaired fields and the
// copies on a new layer that one undo takes away.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "uiFormTestControls.h"
#include "../../../design/tests/vcDistortTestSupport.h"
#include "../../../geometry/tests/geTestShapes.h"
#include "../../../design/tests/vcRecordingView.h"
#include "../core/tests/uiLayerTestSupport.h"
#include "dcClipboard.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "uiBlockCopyForm.h"
#include "uiCopyAlongVectorsForm.h"
#include "vcCadContour.h"
#include "vdContour.h"

namespace unity_uiCopyFormsTest {

namespace {

using uiFormTestControls::Control;
using uiFormTestControls::Type;

class CopyFormsTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        vcBlockCopyFormModel::ResetProcessValues();
        // Pasting needs the document's view.
        doc->AttachView(&view);
    }
    void TearDown() override {
        vcCopyAlongVectorsFormModel::NewLayerHook() = nullptr;
        doc->DetachView(&view);
        vcBlockCopyFormModel::ResetProcessValues();
        LayerDocumentTest::TearDown();
    }
    static bool Enabled(QWidget& form, int id) { return Control<QWidget>(form, id)->isEnabled(); }
    static void Click(QWidget& form, int id) { QTest::mouseClick(Control<QAbstractButton>(form, id), Qt::LeftButton); }
    // One step of a spin: +1 up, -1 down.
    static void Spin(QWidget& form, int id, int step) { Control<QSpinBox>(form, id)->setValue(step); }

    dcMemoryClipboard clipboard;
    dcScopedClipboard installedClipboard{clipboard};
    vcRecordingView view;
};

}  // namespace

TEST_F(CopyFormsTest, BlockCopyControlsFollowTheSelectionModeAndCounts) {
    BlockCopyForm form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsSelectToolActive(1));
    EXPECT_FALSE(form.Accelerators().empty());
    EXPECT_EQ(Control<QLineEdit>(form, 1012)->text(), "");
    EXPECT_FALSE(Enabled(form, 1430));
    EXPECT_FALSE(Enabled(form, 1432));
    EXPECT_FALSE(Enabled(form, 1));
    AddSelected(vcTest::Rectangle(0, 0, 10, 4));
    EXPECT_EQ(Control<QLineEdit>(form, 1012)->text(), "10.0");
    EXPECT_EQ(Control<QLineEdit>(form, 1013)->text(), "4.0");
    EXPECT_TRUE(Enabled(form, 1430));
    EXPECT_TRUE(Enabled(form, 1432));
    EXPECT_FALSE(Enabled(form, 1434));
    EXPECT_TRUE(Enabled(form, 1));
    // One column of three rows by offsets without a row spacing: nothing to do.
    Type(form, 1441, "1");
    Type(form, 1432, "3");
    Click(form, 1438);
    Type(form, 1015, "0");
    EXPECT_FALSE(Enabled(form, 1));
    Type(form, 1015, "6");
    EXPECT_TRUE(Enabled(form, 1));
    // A count typed below 1 shows 1; the spin does not go below it either.
    Type(form, 1441, "0");
    EXPECT_EQ(Control<QLineEdit>(form, 1441)->text(), "1");
    Spin(form, 1442, -1);
    EXPECT_EQ(Control<QLineEdit>(form, 1441)->text(), "1");
    Spin(form, 1433, 1);
    EXPECT_EQ(Control<QLineEdit>(form, 1432)->text(), "4");
    EXPECT_EQ(form.Model().rows, 4);
    const int undo = UndoCount();
    Click(form, 1);
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(Active().GetCount(), 4);
    EXPECT_EQ(Active().GetObjects().GetTail()->GetBoundingBox().MinY, 18);
    // The selection and the copies are selected and read out.
    EXPECT_EQ(doc->GetSelection()->GetCount(), 4);
    EXPECT_EQ(Control<QLineEdit>(form, 1013)->text(), "22.0");
    // Circular: its controls come alive, the grid's go.
    Click(form, 1431);
    EXPECT_FALSE(Enabled(form, 1432));
    EXPECT_TRUE(Enabled(form, 1434));
    Type(form, 1434, "2");
    Spin(form, 1435, -1);
    EXPECT_EQ(Control<QLineEdit>(form, 1434)->text(), "2");
}

TEST_F(CopyFormsTest, BlockCopyPanelPicturesFollowTheChoices) {
    AddSelected(vcTest::Rectangle(0, 0, 10, 4));
    BlockCopyForm form;
    form.OnInitDialog();
    Click(form, 1431);  // circular, so every choice is enabled
    const struct {
        bool gaps, rotate, total;
    } cases[] = {{true, true, true}, {false, false, false}, {true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gaps << c.rotate << c.total);
        Click(form, 1430);
        Click(form, c.gaps ? 1437 : 1438);
        Click(form, 1431);
        if (Control<QCheckBox>(form, 1000)->isChecked() != c.rotate) Click(form, 1000);
        Click(form, c.total ? 1439 : 1440);
        const struct {
            int picture;
            bool shown;
        } pictures[] = {{433, c.gaps}, {431, !c.gaps}, {427, c.rotate}, {434, !c.rotate}, {428, c.total}, {429, !c.total}};
        for (const auto& p : pictures) uiFormTestControls::ExpectPanelImage(form, p.picture, p.shown);
    }
}

TEST_F(CopyFormsTest, BlockCopyWhileBusyRefusesCloseAndDisablesItsWindow) {
    AddSelected(vcTest::Rectangle(0, 0, 10, 4));
    BlockCopyForm form;
    form.OnInitDialog();
    form.Model().busy = 1;
    Click(form, 2);
    EXPECT_TRUE(doc->IsSelectToolActive(1));
    const int undo = UndoCount();
    Click(form, 1);
    EXPECT_EQ(UndoCount(), undo);
    form.Model().busy = 0;
    appShell.ClearRecords();
    Click(form, 1);
    EXPECT_EQ(UndoCount(), undo + 1);
    const auto changes = appShell.WindowChanges();
    const std::vector<std::pair<void*, bool>> want = {{static_cast<QWidget*>(&form), false},
                                                      {static_cast<QWidget*>(&form), true}};
    EXPECT_EQ(changes, want);
    Click(form, 2);
    EXPECT_TRUE(doc->IsSelectToolActive(0));
}

TEST_F(CopyFormsTest, CopyAlongPutsCirclesOnANewLayerAndRepairsItsFields) {
    ASSERT_TRUE(rsLoadLanguageFile(std::string(TP_DATA_DIR) + "/strings/en.txt"));
    uiRegisterCopyAlongVectorsForm();
    vcCadObject* path = AddSelected(tp::testing::MakeCheckedPolyline({{0, 0}, {100, 0}}, 0.001));
    uiPasteAlongVectors form;
    form.OnInitDialog();
    EXPECT_TRUE(doc->IsSelectToolActive(0));
    EXPECT_FALSE(form.Accelerators().empty());
    EXPECT_EQ(Control<QLabel>(form, 1123)->text(), "mm");
    // The first selected object alone has no path to follow.
    EXPECT_FALSE(Enabled(form, 1));
    EXPECT_FALSE(Enabled(form, 1016));
    Click(form, 1528);
    EXPECT_TRUE(Enabled(form, 1));
    EXPECT_TRUE(Enabled(form, 1016));
    EXPECT_TRUE(Enabled(form, 1014));
    EXPECT_FALSE(Enabled(form, 1015));
    Click(form, 1487);
    EXPECT_FALSE(Enabled(form, 1014));
    EXPECT_FALSE(Enabled(form, 1525));
    EXPECT_TRUE(Enabled(form, 1015));
    Spin(form, 1523, -1);
    EXPECT_EQ(Control<QLineEdit>(form, 1015)->text(), "5");
    Click(form, 1486);
    // A distance that is not positive is repaired and shown so.
    Type(form, 1014, "-5");
    Type(form, 1016, "3");
    ASSERT_TRUE(Control<QCheckBox>(form, 1526)->isChecked());
    const int layers = Layers().GetCount();
    const auto before = Bytes();
    const int undo = UndoCount();
    Click(form, 1);
    EXPECT_EQ(Control<QLineEdit>(form, 1014)->text(), "25.0");
    EXPECT_EQ(UndoCount(), undo + 1);
    ASSERT_EQ(Layers().GetCount(), layers + 1);
    vcCadLayer* added = Layers().GetLayerAt(layers);
    EXPECT_EQ(added, &Active());
    EXPECT_EQ(added->GetName().rfind("Layer ", 0), 0u) << added->GetName();
    EXPECT_EQ(added->GetCount(), 5);
    EXPECT_TRUE(doc->GetSelection()->IsMember(path));
    // Pressing again replaces the run: still one new layer.
    Type(form, 1014, "50");
    Click(form, 1);
    EXPECT_EQ(UndoCount(), undo + 1);
    ASSERT_EQ(Layers().GetCount(), layers + 1);
    EXPECT_EQ(Layers().GetLayerAt(layers)->GetCount(), 3);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Layers().GetCount(), layers);
    EXPECT_EQ(Bytes(), before);
    rsResetLanguage();
}

// Both forms with a selection, for a person to look at (run again under xvfb-run).
class ScreenshotCopyForms : public CopyFormsTest {};

TEST_F(ScreenshotCopyForms, BothFormsWithASelection) {
    AddSelected(vcTest::Rectangle(0, 0, 10, 4));
    AddSelected(tp::testing::MakeCheckedPolyline({{0, 0}, {100, 0}}, 0.001));
    BlockCopyForm block;
    block.OnInitDialog();
    uiPasteAlongVectors along;
    along.OnInitDialog();
    EXPECT_TRUE(Enabled(block, 1));
    EXPECT_TRUE(Enabled(along, 1));
    block.show();
    along.show();
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(block.grab().save(folder + "/block-copy-form.png"));
    EXPECT_TRUE(along.grab().save(folder + "/copy-along-vectors-form.png"));
}

}  // namespace unity_uiCopyFormsTest
