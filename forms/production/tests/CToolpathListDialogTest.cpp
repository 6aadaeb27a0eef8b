// The toolpath list panel offscreen, by control id: rows with icon, check box and
// swatch; the move buttons; a mouse click selecting vectors where a key does
// not; 32900 on a double click; the context menu; the preview boxes with and
// without the preview layer; a rebuild keeping the current toolpath. And a
// picture of the panel with the information block.
#include "CToolpathListDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "../../../tools/tests/mcTestJob.h"
#include "CToolListCtrlEx.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apDocumentHost.h"
#include "dcToolpathTemplateHost.h"
#include "mcToolpathOutputFormsTestSupport.h"
#include "mcToolpathTime.h"
#include "uiInfoPainters.h"
#include "uiToolpathInfoDrawer.h"
#include "uiToolpathListTestSupport.h"
#include "uiToolpathManagementDialog.h"
#include "vcCadLayer.h"
#include "vcCadToolpathPreview.h"
#include "tpTestRun.h"

namespace unity_CToolpathListDialogTest {

using namespace uiToolpathListTestSupport;

namespace {

// Each test gets an emptied global toolpath manager and a recording document installed as the
// global one. The recorder is a member and dies with the fixture, so TearDown has to take the
// pointer back before that.
class ListPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToolpathManager();
        SetToolpathDocument(&recorder);
    }
    void TearDown() override {
        // The recorder goes first, so the clean-up that follows is not reported to it.
        SetToolpathDocument(nullptr);
        DestroyToolpathManagementDialog();
        ResetToolpathManager();
    }
    mcToolpathManager& M() { return GetToolpathManager(); }
    // Three toolpaths with source vectors, the panel shown.
    std::unique_ptr<CToolpathListDialog> Panel(int count = 3) {
        // The manager is not emptied here: toolpaths already in it stay, and the panel shows them
        // too. With a count of 3 the names run from Toolpath 1 at index 0 to Toolpath 3 at index
        // 2.
        for (int i = 0; i < count; ++i) {
            mcToolpath* t = AddListTestToolpath(M(), "Toolpath " + std::to_string(i + 1));
            // The group is empty, yet it gives the toolpath source vectors of its own, which the
            // click test needs in order to see a selection request.
            t->SetSourceVectors(std::make_unique<veEntityGroup>());
        }
        auto panel = std::make_unique<CToolpathListDialog>(M());
        panel->OnInitDialog();
        panel->resize(240, 400);
        panel->show();
        // Lets the pending show and layout events run, so that row rectangles are valid when a
        // test clicks on them.
        QApplication::processEvents();
        // Drops what building the panel recorded; a test then counts just the events of its own
        // actions.
        recorder.events.clear();
        return panel;
    }
    static QTreeWidget* List(QWidget& panel) { return Control<QTreeWidget>(panel, 1190); }
    // The point is in viewport coordinates, so mouse events must go to the viewport and not to the
    // list itself. The row must exist.
    static QPoint RowCentre(QTreeWidget* list, int row) {
        return list->visualItemRect(list->topLevelItem(row)).center();
    }
    mcTestJob job;
    ListTestDocument recorder;
};

}  // namespace

TEST_F(ListPanelTest, RowsShowNameIconVisibilityAndTheSwatchOfColourModeOne) {
    auto panel = Panel();
    // The setters on the single toolpaths come first and the list change last, since it is the
    // rebuild that puts the new state into the rows. Toolpath 1 is hidden here and expected to be
    // unchecked afterwards, so the call with index 1 must leave that one alone; elsewhere -1
    // stands for no exception.
    M().GetToolpath(1)->SetVisible(false, false);
    M().GetToolpath(0)->SetPreviewColourMode(1);
    M().GetToolpath(0)->SetPreviewColour(0x0000FF);  // red, as a colour word
    M().SetToolpathsVisible(true, false, 1);         // a list change: rows rebuilt
    QTreeWidget* list = List(*panel);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Toolpath 3");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(list->headerItem()->text(0), "Tools");
    // The tip depends on the part of the row under the cursor: the icon gives the tool's name,
    // while part 4 of the same row gives an empty text.
    EXPECT_EQ(static_cast<CToolListCtrlEx*>(list)->GetToolTipText(0, CToolListCtrlEx::kOnItemIcon),
              "End Mill (6 mm)");
    EXPECT_EQ(static_cast<CToolListCtrlEx*>(list)->GetToolTipText(0, 4), "");

    // The check is made on painted pixels, because the swatch is drawn into the row and is no item
    // property that could be asked for.
    const QImage image = list->viewport()->grab().toImage();
    for (int row : {0, 1}) {
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        // Samples two pixels inside the swatch's left edge and the row's top. Row 0 has colour
        // mode 1 and shows red; row 1 never had its mode set, so the same spot must show the
        // window colour.
        const QColor swatch = image.pixelColor(r.left() + CToolListCtrlEx::kSwatchX + 2, r.top() + 2);
        EXPECT_EQ(swatch, row == 0 ? QColor(255, 0, 0) : QApplication::palette().color(QPalette::Window)) << row;
    }
}

TEST_F(ListPanelTest, MoveButtonsFollowTheCurrentToolpath) {
    struct Case {
        int count, current;
        bool up, down;
    };
    // With one toolpath neither button works. With three, index 0 can only go down, index 2 can
    // only go up, and index 1 can go both ways.
    for (const Case& c : {Case{1, 0, false, false}, Case{3, 1, true, true}, Case{3, 0, false, true},
                          Case{3, 2, true, false}}) {
        SCOPED_TRACE(std::to_string(c.count) + " / " + std::to_string(c.current));
        // Needed on each pass because Panel adds to what the manager holds; without it the second
        // case would have four toolpaths instead of three.
        ResetToolpathManager();
        auto panel = Panel(c.count);
        M().SetCurrentToolpath(c.current, false);
        EXPECT_EQ(Control<QToolButton>(*panel, 1024)->isEnabled(), c.up);
        EXPECT_EQ(Control<QToolButton>(*panel, 1025)->isEnabled(), c.down);
    }
    // Adds no toolpaths, so this panel shows the three left from the last case, with index 2 still
    // current.
    auto panel = Panel(0);
    EXPECT_EQ(Control<QToolButton>(*panel, 1024)->toolTip(), "Move the current toolpath up");
    EXPECT_EQ(Control<QToolButton>(*panel, 1427)->toolTip(), "Show or hide the toolpath management window");
    QTest::mouseClick(Control<QToolButton>(*panel, 1024), Qt::LeftButton);  // up from the last of three
    // Toolpath 3 moved from index 2 to index 1, and the current index went with it, so the same
    // toolpath stays current.
    EXPECT_EQ(M().GetToolpath(1)->GetName(), "Toolpath 3");
    EXPECT_EQ(M().GetCurrentIndex(), 1);
}

TEST_F(ListPanelTest, AMouseClickSelectsTheVectorsAndAnArrowKeyOnlyMakesCurrent) {
    auto panel = Panel();
    QTreeWidget* list = List(*panel);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
    EXPECT_EQ(M().GetCurrentIndex(), 1);
    // Counts requests since the recorder was last cleared, so the clear before the key press keeps
    // the click's request out of the second count.
    const auto selected = [&] {
        return std::count(recorder.events.begin(), recorder.events.end(), "SelectVectors");
    };
    // Exactly one: making the row current and clicking it must not each ask for the selection.
    EXPECT_EQ(selected(), 1);
    recorder.events.clear();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(M().GetCurrentIndex(), 2);
    EXPECT_EQ(selected(), 0);
    // The key still moves the highlight with the current toolpath; it just leaves the drawing's
    // selection alone.
    EXPECT_EQ(list->topLevelItem(2)->isSelected(), true);
}

TEST_F(ListPanelTest, ADoubleClickMakesCurrentAndPostsTheEditCommand) {
    auto panel = Panel();
    QTreeWidget* list = List(*panel);
    // As the window system sends it: a click, then the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 2));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 2));
    EXPECT_EQ(M().GetCurrentIndex(), 2);
    // Comparing the whole list also proves that the click before the double click posted nothing
    // and that the command was posted once.
    EXPECT_EQ(job.shell.PostedCommands(), std::vector<int>{kEditToolpathCommand});
}

TEST_F(ListPanelTest, TheCheckBoxShowsAndHidesItsToolpath) {
    auto panel = Panel();
    // The change is made on the tree item, as a tick by the user would be, so this tests the way
    // from the list to the toolpath; the first test covers the other direction.
    List(*panel)->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(M().GetToolpath(1)->IsVisible());
    List(*panel)->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(M().GetToolpath(1)->IsVisible());
}

TEST_F(ListPanelTest, TheMenuShowsAndHidesByRowAndIsNotShownOffTheRows) {
    auto panel = Panel();
    // The six commands, each from all visible, on row 1.
    const std::vector<std::pair<int, std::vector<bool>>> cases = {
        {33379, {true, true, true}},   {33380, {false, true, false}},  {33381, {true, false, true}},
        {33382, {false, false, false}}, {33383, {false, true, false}}, {33384, {true, false, true}}};
    for (const auto& [command, visible] : cases) {
        SCOPED_TRACE(command);
        // 33380 starts from a hidden list, where showing row 1 gives false, true, false. The
        // others start with everything visible: there 33381 turns row 1 off, and 33383 leaves just
        // row 1 on.
        M().SetToolpathsVisible(command == 33380 ? false : true, false, -1);
        EXPECT_TRUE(panel->RunMenuCommand(command, 1));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(M().GetToolpath(i)->IsVisible(), visible[static_cast<std::size_t>(i)]);
    }
    // The id after the last of the six is not a menu command, so it is refused with false.
    EXPECT_FALSE(panel->RunMenuCommand(33385, 1));

    // Through the menu itself: its six entries, then 33383 chosen.
    M().SetToolpathsVisible(true, false, -1);
    std::vector<int> entries;
    // OnRightClick does not return until the menu closes, so the choice must be queued beforehand;
    // the timer then fires inside the menu's own event loop. A failed ASSERT in here leaves only
    // the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) entries.push_back(a->data().toInt());
        // Index 4 of the entries is 33383, which from all visible leaves one toolpath shown, the
        // one of the clicked row.
        menu->setActiveAction(menu->actions().at(4));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_TRUE(panel->OnRightClick(RowCentre(List(*panel), 1)));
    EXPECT_EQ(entries, (std::vector<int>{33379, 33380, 33381, 33382, 33383, 33384}));
    EXPECT_EQ(M().CountVisibleToolpaths(), 1);
    EXPECT_TRUE(M().GetToolpath(1)->IsVisible());

    // Three rows do not reach the bottom of a panel 400 pixels high, so a point two pixels above
    // the viewport's lower edge hits no item, and no menu may open that would block the test.
    EXPECT_FALSE(panel->OnRightClick(QPoint(10, List(*panel)->viewport()->height() - 2)));  // below the rows
}

TEST_F(ListPanelTest, ARebuildKeepsTheCurrentToolpath) {
    auto panel = Panel();
    M().SetCurrentToolpath(1, false);
    M().SetToolpathsVisible(false, true, -1);  // a list change
    EXPECT_EQ(M().GetCurrentIndex(), 1);
    // The rebuilt rows must get their selection back from the manager's current index; row 0 is
    // checked as well, so falling back to the first row would be noticed.
    EXPECT_TRUE(List(*panel)->topLevelItem(1)->isSelected());
    EXPECT_FALSE(List(*panel)->topLevelItem(0)->isSelected());
}

TEST_F(ListPanelTest, StartUpWiringPutsThePanelUnderTheToolpathToolbox) {
    uiRegisterToolpathManagement();
    apRecordingDocumentHost doc;
    // The scoped host is declared before the frame's block, so the frame is gone before the host
    // is taken away again.
    apScopedDocumentHost docInstalled{doc};
    doc.hasCadDoc = true;
    {
        MainFrame frame;
        frame.resize(1100, 760);
        frame.show();
        frame.SetPaneLayout(false);
        frame.ShowToolpathPane(false);
        EXPECT_NE(qobject_cast<CToolpathListDialog*>(frame.ToolpathListForm()), nullptr);
    }
    // These registrations are global and not undone by the fixture, so they are set back to null
    // here, after the frame that used them is destroyed.
    uiSetFormFactory(CToolpathListDialog::kTemplate, nullptr);
    uiSetToolpathInfoDrawer(nullptr);
    SetMissingLayersQuestion(nullptr);
    SetToolpathTemplateHost(nullptr);
    SetMachiningTimeEstimator(nullptr);
}

// ---- the preview boxes, on a real document -------------------------------------------------

class ListPanelDocumentTest : public dcTest::DocumentTest {
protected:
    // The base class prepares the surroundings before the document is made; TearDown goes the
    // other way round and deletes the document first.
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        // The flag is static and would carry over from one test to the next, so it is cleared
        // before and after.
        vcCadToolpathPreview::SetToolWidthsShown(false);
    }
    void TearDown() override {
        doc.reset();
        vcCadToolpathPreview::SetToolWidthsShown(false);
        dcTest::DocumentTest::TearDown();
    }
    std::unique_ptr<CorvaneCadDoc> doc;
};

TEST_F(ListPanelDocumentTest, PreviewBoxesAreIndeterminateWithoutThePreviewLayerAndFollowItOtherwise) {
    // A document whose preview layer is not made yet.
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    // A new document already has the layer, so it is taken out; the caller owns what RemoveLayer
    // returns, and the smart pointer deletes it at the end of the test. With false,
    // GetReservedLayer just looks and does not create.
    std::unique_ptr<vcCadLayer> made(layers.RemoveLayer(layers.GetReservedLayer(false)));
    ASSERT_EQ(layers.GetReservedLayer(false), nullptr);
    CToolpathListDialog panel(GetToolpathManager());
    panel.OnInitDialog();
    panel.show();
    auto* previews = Control<QCheckBox>(panel, 1000);
    auto* widths = Control<QCheckBox>(panel, 1566);
    EXPECT_EQ(previews->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(widths->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(widths->isEnabled());
    // A click would normally move a check box on to its next state, so the panel has to put the
    // indeterminate state back itself.
    QTest::mouseClick(previews, Qt::LeftButton);
    EXPECT_EQ(previews->checkState(), Qt::PartiallyChecked);  // still nothing to show

    // With true the layer is made if it is absent. The boxes are not expected to notice this by
    // themselves, hence the call to UpdatePreviewChecks.
    vcCadLayer* layer = layers.GetReservedLayer(true);
    layer->SetVisible(true);
    panel.UpdatePreviewChecks();
    EXPECT_EQ(previews->checkState(), Qt::Checked);
    // Unchecked and no longer indeterminate, because the static flag was cleared in SetUp.
    EXPECT_EQ(widths->checkState(), Qt::Unchecked);
    EXPECT_TRUE(widths->isEnabled());
    QTest::mouseClick(widths, Qt::LeftButton);
    EXPECT_TRUE(vcCadToolpathPreview::AreToolWidthsShown());
    EXPECT_EQ(widths->checkState(), Qt::Checked);
    QTest::mouseClick(previews, Qt::LeftButton);
    EXPECT_FALSE(layer->IsVisible());
    EXPECT_EQ(previews->checkState(), Qt::Unchecked);
    // Tool widths are part of the previews, so hiding the layer also disables their box.
    EXPECT_FALSE(widths->isEnabled());
}

// ---- a picture -------------------------------------------------------------------------------

TEST(Screenshot, ToolpathListWithTheInformationBlock) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    mcTestJob job;
    ResetToolpathManager();
    // Installed for the information block drawn below and removed at the end, as the estimator is
    // global.
    SetMachiningTimeEstimator(&EstimateToolpathTime);
    for (const char* name : {"Profile 1", "Pocket", "Drill holes"}) {
        mcToolpath* t = AddListTestToolpath(GetToolpathManager(), name, 400, 120);
        t->SetPreviewColourMode(1);
        // Red is in the low byte of a colour word, so 0x0000E0 is a red of 224 and 0x00A000 a
        // green of 160.
        t->SetPreviewColour(std::string(name) == "Pocket" ? 0x00A000u : 0x0000E0u);
    }
    // Makes the picture show an unchecked row and a current row besides a plain one.
    GetToolpathManager().GetToolpath(2)->SetVisible(false, false);
    GetToolpathManager().SetCurrentToolpath(1, false);
    uiToolpathInfoTaskPanelPaintManager painter(1, 1, 200, 1);
    CToolpathListDialog panel(GetToolpathManager());
    panel.OnInitDialog();
    panel.SetPanelColour(painter.GradientStart());  // as the main frame hosts it
    panel.resize(240, 400);
    panel.show();

    // The toolbox's painter under the list, as the toolpath pane stacks them.
    CorvaneTaskPanel info(nullptr);
    info.resize(240, 330);
    info.AddGroup(1);
    // High enough for the panel's 400 pixels and the block below it.
    QImage picture(240, 400 + info.FullHeight(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.drawPixmap(0, 0, panel.grab());
    // Moves the origin under the list, so the drawer can paint from its own zero point.
    p.translate(0, 400);
    p.fillRect(QRect(0, 0, 240, info.FullHeight()), painter.GradientStart());
    DrawToolpathInfo(p, info, painter);
    // The painter must let go of the image before it is saved.
    p.end();
    const QString dir = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(picture.save(dir + "/toolpath-list.png"));
    SetMachiningTimeEstimator(nullptr);
    ResetToolpathManager();
}

}  // namespace unity_CToolpathListDialogTest
