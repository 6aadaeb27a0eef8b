// The main window, its toolboxes, painters, view area and layouts, offscreen, with
// a recording shell (messages, profile) and a fake document host. Commands are
// read where the router would get them: at the command hook, after the queue ran.
#include "CSkinProgress.h"
#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "apDocumentHost.h"
#include "apFrameRules.h"
#include "mcMaterialBlock.h"
#include "q3dGraphicsView.h"
#include "q3dScreenLayout.h"
#include "vwmStateList.h"
#include "rsStringTable.h"
#include "uiCommand.h"
#include "uiCorvaneSplitterWnd.h"
#include "uiInfoPainters.h"
#include "uiPictureFiles.h"
#include "uiQtAppShell.h"
#include "uiViewFrames.h"
#include "utAppShell.h"
#include "utProgressBar.h"
#include "utRecordingShell.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadView.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"
#include "vdContour.h"
#include "tpTestRun.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace unity_uiMainFrameTest {

namespace {

// A form of a given size, counting itself.
class SizedForm : public utTaskPanelDlg {
public:
    // The size is fixed so that the toolbox's width and centring can be checked against known
    // numbers. "fits" sets fitsSplitter, the flag that makes the toolpath list give way to the
    // form.
    explicit SizedForm(int w = 200, int h = 120, bool fits = false) {
        setFixedSize(w, h);
        fitsSplitter = fits;
    }
};

// Gives each test a shown main frame with commands caught by a hook instead of being run. The
// shell and the document host are members declared before the frame, so both are installed before
// it is built. The usual course of a test is to act, call Pump(), then compare the list of
// commands.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        // The hook captures this fixture, so TearDown() has to remove it before the fixture is
        // gone. It is set before the frame is built, and the list is cleared once the frame is up,
        // so each test starts with an empty list.
        uiSetCommandHook([this](int id) { commands.push_back(id); });
        frame = std::make_unique<MainFrame>();
        frame->resize(1100, 760);
        frame->show();
        Pump();
        commands.clear();
    }
    void TearDown() override {
        // The frame goes first, while the hook, shell and document host are still in place for
        // whatever its destruction calls.
        frame.reset();
        uiSetCommandHook(nullptr);
        uiSetOpenHook(nullptr);
        uiClearKeyboardModifiers();
        ResetAppWorkingCount();
    }
    // Commands are posted, not called, so they reach the hook only when the queue runs here.
    static void Pump() { QCoreApplication::processEvents(); }
    void Working() {
        SetAppWorking(true);
        ASSERT_TRUE(IsAppWorking());
    }
    // The working layout with the toolpath pane made.
    void OpenJob() {
        doc.hasCadDoc = true;
        frame->SetPaneLayout(false);
        frame->ShowToolpathPane(false);
        Pump();
        // Changing the layout posts commands of its own, such as 32800; they are dropped so that a
        // test sees only what it caused itself.
        commands.clear();
    }
    // Sends press and release to the panel's canvas at the centre of the item, whose rect is in
    // canvas coordinates. The item must already be laid out, since an empty rect would send the
    // click elsewhere. The resulting command is only queued: call Pump() before looking for it.
    void Click(CorvaneTaskPanel* panel, const CorvaneTaskPanelItem* item) {
        QWidget* canvas = panel->Canvas();
        const QPointF at = item->rect.center();
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);
        QApplication::sendEvent(canvas, &release);
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    apRecordingDocumentHost doc;
    apScopedDocumentHost docInstalled{doc};
    std::vector<int> commands;
    std::unique_ptr<MainFrame> frame;
};

// Several entries of apDrawingPages() can share a group; their commands are joined in table order,
// which is the order expected on the toolbox page.
std::vector<int> Concat(int group) {
    std::vector<int> ids;
    for (const apPageEntry& p : apDrawingPages())
        if (p.group == group) ids.insert(ids.end(), p.commands.begin(), p.commands.end());
    return ids;
}

}  // namespace

// ---- toolbox ----------------------------------------------------------------------

TEST_F(FrameTest, ShowFormReplacesAndDeletesTheFirstForm) {
    CorvaneAppToolbox* box = frame->DrawingToolbox();
    // The toolbox takes ownership through the unique_ptr. The QPointer only watches and becomes
    // null when the form is deleted, which is how the deletions below are seen.
    QPointer<utTaskPanelDlg> first = new SizedForm;
    ASSERT_NE(box->ShowForm(std::unique_ptr<utTaskPanelDlg>(first.data()), 205, 123, 205), nullptr);
    EXPECT_EQ(box->GetCurrentFormWidth(), 200);
    QPointer<utTaskPanelDlg> second = new SizedForm(150, 80);
    CorvaneTaskPanelGroup* group = box->ShowForm(std::unique_ptr<utTaskPanelDlg>(second.data()), 206, 0, -1);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(box->GetCurrentForm(), second.data());
    EXPECT_TRUE(group->special);
    EXPECT_FALSE(group->expandable);
    // The form's host takes the start colour of the panel's gradient, so form and panel blend.
    EXPECT_EQ(second->GetTaskPanelItem()->palette().color(QPalette::Window),
              box->GetTaskPanel()->GetPaintManager()->GradientStart());
    EXPECT_TRUE(box->RemoveForm());
    EXPECT_TRUE(second.isNull());  // the toolbox owns its form and deletes it
    EXPECT_FALSE(box->HasForm());
    EXPECT_TRUE(box->RemoveForm());  // nothing shown: true
}

TEST_F(FrameTest, WhileWorkingAFormIsNeitherRemovedNorReplaced) {
    CorvaneAppToolbox* box = frame->DrawingToolbox();
    QPointer<utTaskPanelDlg> first = new SizedForm;
    box->ShowForm(std::unique_ptr<utTaskPanelDlg>(first.data()), 205, 0, -1);
    Working();
    QPointer<utTaskPanelDlg> second = new SizedForm;
    // A refused form is still consumed: the call returns null, deletes the new form, makes no
    // group 206 and leaves the first form in place with one message.
    EXPECT_EQ(box->ShowForm(std::unique_ptr<utTaskPanelDlg>(second.data()), 206, 0, -1), nullptr);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(box->GetCurrentForm(), first.data());
    EXPECT_TRUE(second.isNull());  // never shown, not leaked
    EXPECT_EQ(box->GetTaskPanel()->FindGroup(206), nullptr);
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, kRemoveWhileWorkingText);
    frame->CloseForm(first);  // closing while working leaves it too
    EXPECT_FALSE(first.isNull());
    ResetAppWorkingCount();
    frame->CloseForm(first);
    EXPECT_TRUE(first.isNull());
}

TEST_F(FrameTest, FormsCloseBeforeACommandRunsAgain) {
    OpenJob();
    // The result tells the caller whether to continue. True means there was nothing to close.
    // False means the form was closed and the command posted again, so the caller has to stop or
    // the command would run twice.
    EXPECT_TRUE(CloseFormAndRepost(32849));  // no drawing form: go on
    QPointer<utTaskPanelDlg> form = new SizedForm;
    frame->GetFormToolbox()->ShowForm(std::unique_ptr<utTaskPanelDlg>(form.data()), 205, 0, -1);
    EXPECT_FALSE(CloseFormAndRepost(32849));
    EXPECT_TRUE(form.isNull());
    Pump();
    EXPECT_EQ(commands, (std::vector<int>{32849}));

    // The toolpath forms close through the shell's ResetToolpathToolbox.
    uiQtAppShell qtShell;
    // For the rest of this test the Qt shell replaces the recording one, because
    // ResetToolpathToolbox() has to reach the real frame.
    qtShell.SetMainWindow(frame.get());
    utScopedAppShell qtInstalled(qtShell);
    // The toolbox is emptied first, so the page found after the reset must have been built again
    // by it.
    frame->ToolpathToolbox()->RemoveAllForms();
    QPointer<utTaskPanelDlg> tool = new SizedForm;
    frame->ToolpathToolbox()->ShowForm(std::unique_ptr<utTaskPanelDlg>(tool.data()), 205, 0, -1);
    EXPECT_TRUE(frame->ToolpathToolbox()->HasNoPages());
    ResetToolpathToolbox();
    EXPECT_TRUE(tool.isNull());
    ASSERT_EQ(frame->ToolpathToolbox()->Pages().size(), 1u);  // built again
    EXPECT_EQ(frame->ToolpathToolbox()->Pages()[0]->groupId, 135);
}

TEST_F(FrameTest, AFormThatFillsTheSplitterHidesTheToolpathList) {
    OpenJob();
    uiCorvaneSplitterWnd* splitter = frame->Splitter();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->TopPane(), frame->ToolpathListForm());
    EXPECT_FALSE(frame->ToolpathListForm()->isHidden());
    // The third argument sets fitsSplitter; a form without it would leave the list visible.
    frame->ToolpathToolbox()->ShowForm(std::make_unique<SizedForm>(200, 100, true), 205, 0, -1);
    EXPECT_TRUE(frame->ToolpathListForm()->isHidden());
    // Hiding is a state, not a count: after two calls the single RemoveForm() below brings the
    // list back.
    splitter->HideTopPane();  // twice: nothing more
    EXPECT_TRUE(splitter->IsTopHidden());
    frame->ToolpathToolbox()->RemoveForm();
    EXPECT_FALSE(frame->ToolpathListForm()->isHidden());
    // Neither pane can be dragged shorter than 175 pixels.
    splitter->resize(260, 600);
    // In a splitter 600 high, a bar at 20 would leave the top pane 20 pixels and one at 590 would
    // leave the lower pane 10 at most; both have to stop at 175.
    splitter->DragBarTo(20);
    EXPECT_GE(splitter->sizes()[0], 175);
    splitter->DragBarTo(590);
    EXPECT_GE(splitter->sizes()[1], 175);
}

TEST_F(FrameTest, AddPageKeepsKnownIdsGapsAndTheFirstToolbar) {
    CorvaneAppToolbox box(true);
    const QSize icons(20, 20);
    // 12345 belongs to no known command and is dropped, while 0 and -1 stay as gaps in the order
    // given.
    const std::vector<int> asked = {57600, 12345, 0, -1, 57601};
    ASSERT_TRUE(box.AddPage(128, 900, &asked, &icons, false, 161));
    CorvaneAppToolboxGroup* page = box.FindPage(900);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->commands, (std::vector<int>{57600, 0, -1, 57601}));
    const std::vector<int> more = {32795};
    // Adding to the existing page 900 appends the command and keeps the first toolbar id, 128. The
    // icon size does not survive: with none given it falls back to 16 by 16.
    ASSERT_TRUE(box.AddPage(140, 900, &more, nullptr, false, 159));
    EXPECT_EQ(page->commands, (std::vector<int>{57600, 0, -1, 57601, 32795}));
    EXPECT_EQ(page->toolbarId, 128);
    EXPECT_EQ(page->group->iconSize, QSize(16, 16));  // set again: none given
    // The item with id 0 is a gap, so it must not be enabled like a command.
    EXPECT_FALSE(page->group->FindItem(0)->enabled);
    EXPECT_EQ(page->group->itemLayout, CorvaneItemLayout::ImagesOnly);
    // An unknown toolbar has to fail without leaving a half-made page or an empty group behind.
    EXPECT_FALSE(box.AddPage(9999, 901, &asked, &icons, false, 161));  // no such toolbar
    EXPECT_EQ(box.FindPage(901), nullptr);
    EXPECT_EQ(box.GetTaskPanel()->FindGroup(901), nullptr);
    ASSERT_TRUE(box.AddPage(350, 902, nullptr, nullptr, true, -1));  // no list: all, reversed
    EXPECT_EQ(box.FindPage(902)->commands, (std::vector<int>{33093, 33092, 33091}));
    EXPECT_TRUE(box.HidePage(902));
    EXPECT_FALSE(box.FindPage(902)->group->visible);
    EXPECT_FALSE(box.HidePage(903));
}

TEST_F(FrameTest, AlphaPicturesOnlyWithAnAlphaChannel) {
    QTemporaryDir dir;
    QImage alpha(8, 8, QImage::Format_ARGB32);
    // A uniform alpha of 100 lets the check below pick out any pixel and see that the transparency
    // survived loading.
    alpha.fill(QColor(10, 20, 30, 100));
    ASSERT_TRUE(alpha.save(dir.filePath("701.png")));
    // RGB32 has no alpha channel, so this picture is refused and its slot 51 stays empty.
    QImage flat(8, 8, QImage::Format_RGB32);
    flat.fill(Qt::red);
    ASSERT_TRUE(flat.save(dir.filePath("702.png")));
    const std::string folder = dir.path().toStdString();
    CorvaneAppToolbox box(false);
    // The number names the file: 701 is read from "701.png" in the folder and stored as image 50
    // of the panel.
    EXPECT_TRUE(box.AddAlphaImage(701, folder, 50));
    EXPECT_TRUE(box.GetTaskPanel()->HasImage(50));
    EXPECT_EQ(box.GetTaskPanel()->GetImage(50).toImage().pixelColor(3, 3).alpha(), 100);
    EXPECT_FALSE(box.AddAlphaImage(702, folder, 51));
    EXPECT_FALSE(box.AddAlphaImage(703, folder, 52));  // missing
    EXPECT_FALSE(box.GetTaskPanel()->HasImage(51));
}

// ---- clicks, wheel ---------------------------------------------------------------------

TEST_F(FrameTest, PanelClicksPostTheirCommandUnlessWorking) {
    OpenJob();
    CorvaneAppToolbox* tools = frame->ToolpathToolbox();
    CorvaneTaskPanelItem* item = tools->FindPage(135)->group->FindItem(32896);
    ASSERT_NE(item, nullptr);
    Click(tools->GetTaskPanel(), item);
    EXPECT_TRUE(commands.empty());  // queued, not run inside the click
    Pump();
    EXPECT_EQ(commands, (std::vector<int>{32896}));
    EXPECT_EQ(frame->IssuingToolbox(), tools);
    EXPECT_EQ(frame->GetFormToolbox(), frame->DrawingToolbox());  // never the toolpath toolbox
    commands.clear();
    // Set to the other toolbox on purpose: if the refused click still registered its toolbox as
    // the issuing one, the check below would notice.
    frame->SetIssuingToolbox(frame->DrawingToolbox());
    Working();
    Click(tools->GetTaskPanel(), item);
    Pump();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(frame->IssuingToolbox(), frame->DrawingToolbox());
    ResetAppWorkingCount();
    // A double click on a caption of the drawing toolbox: 33189.
    CorvaneTaskPanel* panel = frame->DrawingToolbox()->GetTaskPanel();
    // The caption, not an item, is the target here, and the double click is sent alone without the
    // single click before it.
    const QPointF caption = frame->DrawingToolbox()->FindPage(130)->group->captionRect.center();
    QMouseEvent twice(QEvent::MouseButtonDblClick, caption, panel->Canvas()->mapToGlobal(caption), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel->Canvas(), &twice);
    Pump();
    EXPECT_EQ(commands, (std::vector<int>{33189}));
}

// The links follow their commands' rules: a disabled one is drawn greyed, and
// lit again it looks as before.
TEST_F(FrameTest, PanelLinksGreyAndLightByTheirCommandsRules) {
    OpenJob();
    CorvaneTaskPanel* panel = frame->ToolpathToolbox()->GetTaskPanel();
    CorvaneTaskPanelItem* item = frame->ToolpathToolbox()->FindPage(135)->group->FindItem(32896);
    ASSERT_NE(item, nullptr);
    // Repaints at once and grabs only the item's rectangle, so changes elsewhere in the panel
    // cannot affect the comparison.
    const auto picture = [&] {
        panel->Canvas()->repaint();
        return panel->Canvas()->grab(item->rect).toImage();
    };
    panel->UpdateItemStates([](int) { return true; });
    const QImage lit = picture();
    // The callback answers for each command id whether it is enabled; only 32896 is refused here,
    // so only its link should go grey.
    panel->UpdateItemStates([](int id) { return id != 32896; });
    EXPECT_FALSE(item->enabled);
    EXPECT_NE(picture(), lit);
    panel->UpdateItemStates([](int) { return true; });
    EXPECT_TRUE(item->enabled);
    // Pixel equality with the first picture shows that greying leaves nothing behind once the link
    // is enabled again.
    EXPECT_EQ(picture(), lit);
}

namespace {

// A 2D view that records the wheel.
class Fake2dView : public QWidget, public vcCadView {
public:
    int wheels = 0;
    // Returns 7 so that the test can tell an answer from this view from the 1 that comes back when
    // no view takes the wheel. The deltas are summed, so one number shows both how much arrived
    // and whether anything extra did.
    int OnMouseWheel(int, int delta, int, int) override {
        wheels += delta;
        return 7;
    }
    void DrawPolyline(const gePoint2*, int, bool) override {}
    void DrawMarker(const gePoint2&, int, std::uint32_t, bool, bool, std::uint32_t) override {}
    vcPixelRect DrawLabel(const std::string&, int, int, std::uint32_t) override { return {}; }
    void DrawPixelPolyline(const vcPixel*, int, std::uint32_t) override {}
};

}  // namespace

TEST_F(FrameTest, WheelGoesToTheActiveViewUnderTheCursor) {
    EXPECT_EQ(ForwardMouseWheel(0, 120, 0, 0), 1);  // no view
    auto* view = new Fake2dView;
    // The factory hands out this one view, which then belongs to the view frame. It is removed
    // right after use, since a later call would return a pointer to a view that is already shown
    // or deleted.
    uiSet2dViewFactory([view](QWidget*) { return view; });
    frame->MdiClient()->AddViewFrame(uiMake2dView(nullptr), ChildFrame::Kind::Design2d);
    uiSet2dViewFactory(nullptr);
    Pump();
    ASSERT_EQ(frame->GetActiveView(), view);
    const QPoint inside = view->mapToGlobal(view->rect().center());
    EXPECT_EQ(ForwardMouseWheel(0, 120, inside.x(), inside.y()), 7);
    const QPoint outside = view->mapToGlobal(QPoint(-50, -50));
    EXPECT_EQ(ForwardMouseWheel(0, 120, outside.x(), outside.y()), 1);
    // The second call was outside the view and must not have reached it, so the sum is still 120.
    EXPECT_EQ(view->wheels, 120);
    // The wheel over a toolbox with the cursor outside its panel reaches the view.
    OpenJob();
    CorvaneTaskPanel* panel = frame->DrawingToolbox()->GetTaskPanel();
    // The local position lies in the toolbox, but the global one is inside the view, and the
    // global one decides. The delta of -240 takes the sum from 120 to -120.
    QWheelEvent wheel(QPointF(0, 0), QPointF(inside), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel->viewport(), &wheel);
    EXPECT_EQ(view->wheels, -120);
    EXPECT_EQ(frame->MdiClient()->FindFrame(ChildFrame::Kind::Design2d)->TabColour(), QColor(138, 168, 228));
    EXPECT_EQ(frame->MdiClient()->TabColourAt(0), QColor(138, 168, 228));
}

// ---- page builders -----------------------------------------------------------------

TEST_F(FrameTest, PageBuildersCaptionEachGroupAndListRecentFiles) {
    CorvaneAppToolbox* start = frame->StartupToolbox();
    CorvaneTaskPanelGroup* recent = start->FindPage(kRecentFilesGroup)->group;
    // Without recent files the group is not left empty: it holds one item with text 156.
    ASSERT_EQ(recent->Items().size(), 1u);
    EXPECT_EQ(recent->Items()[0]->caption.toStdString(), rsGetString(156));
    EXPECT_EQ(start->FindPage(153)->commands, (std::vector<int>{57600, 57601}));

    WriteProfileString("Recent File List", "File1", "/jobs/sign.ktp");
    // File2 is left out on purpose. The command id follows the number of the profile entry, not
    // the place in the list: File1 is 57616 and File3 is 57618, although it is the second link.
    WriteProfileString("Recent File List", "File3", "/jobs/old/plaque.ktp");
    frame->BuildStartupPages();
    // Looked up again after each rebuild, because a pointer to the old group need not survive it.
    recent = start->FindPage(kRecentFilesGroup)->group;
    ASSERT_EQ(recent->Items().size(), 2u);
    EXPECT_EQ(recent->Items()[0]->id, 57616);
    EXPECT_EQ(recent->Items()[0]->caption, "sign.ktp");
    EXPECT_EQ(recent->Items()[1]->id, 57618);
    EXPECT_EQ(recent->Items()[1]->tooltip, "/jobs/old/plaque.ktp");
    // Each link shows its file type's icon, not the "?" tile of a command without a picture.
    WriteProfileString("Recent File List", "File2", "/jobs/relief.KTP3D");
    frame->BuildStartupPages();
    recent = start->FindPage(kRecentFilesGroup)->group;
    ASSERT_EQ(recent->Items().size(), 3u);
    const auto icon = [&](const CorvaneTaskPanelItem& item) { return start->GetTaskPanel()->GetImage(item.image).toImage(); };
    // Renders the expected icon at the group's own icon width, so that the two images can be
    // compared pixel for pixel.
    const auto typeIcon = [&](const char* stem) {
        return uiRenderDataSvg(rsGetDataFolder(), std::string("icons/") + stem, recent->iconSize.width()).toImage();
    };
    // Guards the comparisons below: if the icon file were missing, two null images would compare
    // equal and prove nothing.
    ASSERT_FALSE(typeIcon("ktp_icon").isNull());
    EXPECT_EQ(icon(*recent->Items()[0]), typeIcon("ktp_icon"));
    // The extension is in capitals in the profile, so the file type has to be matched without
    // regard to case.
    EXPECT_EQ(icon(*recent->Items()[1]), typeIcon("ktp3d_icon"));
    EXPECT_EQ(icon(*recent->Items()[2]), typeIcon("ktp_icon"));
    // An empty entry is skipped like a missing one. The second link is File3 again, and clicking
    // it must post 57618, not 57617.
    WriteProfileString("Recent File List", "File2", "");
    frame->BuildStartupPages();
    recent = start->FindPage(kRecentFilesGroup)->group;
    Click(start->GetTaskPanel(), recent->Items()[1].get());
    Pump();
    EXPECT_EQ(commands, (std::vector<int>{57618}));

    OpenJob();
    CorvaneAppToolbox* drawing = frame->DrawingToolbox();
    std::vector<int> groups;
    for (const auto& page : drawing->Pages()) {
        groups.push_back(page->groupId);
        EXPECT_EQ(page->group->caption.toStdString(), rsGetString(static_cast<unsigned>(page->groupId)))
            << page->groupId;
        // The layer page is left out here, as it shows the layer selection form and not a list
        // from the page table.
        if (page->groupId != kLayerPageGroup) {
            EXPECT_EQ(page->commands, Concat(page->groupId)) << page->groupId;
        }
    }
    // The order counts as well as the content, with the layer page last.
    EXPECT_EQ(groups, (std::vector<int>{130, 131, 132, 133, 375, kLayerPageGroup}));
    EXPECT_EQ(drawing->FindPage(130)->toolbarId, 128);
    EXPECT_EQ(drawing->FindPage(133)->group->maxIconsInRow, 7);
    ASSERT_NE(frame->LayerSelectionForm(), nullptr);
    EXPECT_TRUE(frame->LayerSelectionForm()->noErase);
    EXPECT_FALSE(drawing->FindPage(kLayerPageGroup)->group->captionVisible);
    // A form shown in the toolbox and closed again (the job setup of a drawing
    // opened as the job) brings the pages back: the layer bar's without a heading.
    auto form = std::make_unique<SizedForm>();
    // Taken before the move, since the unique_ptr is empty afterwards and CloseForm() needs the
    // pointer.
    utTaskPanelDlg* shown = form.get();
    drawing->ShowForm(std::move(form), 205, 123, 205);
    frame->CloseForm(shown);
    EXPECT_TRUE(drawing->FindPage(133)->group->captionVisible);
    EXPECT_TRUE(drawing->FindPage(kLayerPageGroup)->group->visible);
    EXPECT_FALSE(drawing->FindPage(kLayerPageGroup)->group->captionVisible);
    CorvaneAppToolbox* tools = frame->ToolpathToolbox();
    ASSERT_EQ(tools->Pages().size(), 1u);
    std::vector<int> toolpathIds = apToolpathPages()[0].commands;
    // The toolbox adds 32974 after the commands of the table, so the expected list gets it too.
    toolpathIds.push_back(32974);
    EXPECT_EQ(tools->Pages()[0]->commands, toolpathIds);
    EXPECT_EQ(tools->Pages()[0]->group->maxIconsInRow, 8);
}

TEST_F(FrameTest, FormFactoriesFillTheListAndLayerForms) {
    QPointer<utTaskPanelDlg> made;
    // The factory is asked while OpenJob() builds the toolpath pane, so it is registered before
    // that. It holds a reference to the local "made" and is therefore removed before this test
    // ends.
    uiSetFormFactory(200, [&made] {
        auto form = std::make_unique<SizedForm>(240, 90);
        made = form.get();
        return form;
    });
    OpenJob();
    uiSetFormFactory(200, nullptr);
    EXPECT_EQ(frame->ToolpathListForm(), made.data());
    // The list form was given no colour of its own and takes that of the panel it is hosted in.
    EXPECT_EQ(made->GetBrushColour(), frame->ToolpathToolbox()->GetTaskPanel()->GetPaintManager()->GradientStart());
}

// ---- layouts, status, menus ----------------------------------------------------------

TEST_F(FrameTest, PaneLayoutsBothWays) {
    // isVisible() also needs the parents to be shown, which holds because SetUp() shows the frame.
    auto visible = [&](int id) { return frame->Pane(id)->isVisible(); };
    EXPECT_TRUE(visible(MainFrame::kStartupPane));
    EXPECT_FALSE(visible(MainFrame::kDrawingPane));
    EXPECT_FALSE(visible(MainFrame::kToolpathPane));
    EXPECT_FALSE(frame->statusBar()->isVisible());
    EXPECT_EQ(frame->CurrentMenu(), 128);
    // From here on the free functions are used as well as the frame's methods; they have to act on
    // the same main frame.
    SetPaneLayout(false);
    Pump();
    EXPECT_FALSE(visible(MainFrame::kStartupPane));
    EXPECT_TRUE(visible(MainFrame::kDrawingPane));
    EXPECT_FALSE(visible(MainFrame::kToolpathPane));
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_EQ(frame->CurrentMenu(), 129);
    // One change of layout asks for exactly one 32800.
    EXPECT_EQ(commands, (std::vector<int>{32800}));
    // ShowToolpathsPane() and ShowDrawingToolbox(true) each show their own pane and hide the
    // other, while ShowToolpathPane(false) leaves the drawing pane visible beside it.
    ShowToolpathsPane();
    EXPECT_TRUE(visible(MainFrame::kToolpathPane));
    EXPECT_FALSE(visible(MainFrame::kDrawingPane));
    ShowDrawingToolbox(true);
    EXPECT_TRUE(visible(MainFrame::kDrawingPane));
    EXPECT_FALSE(visible(MainFrame::kToolpathPane));
    frame->ShowToolpathPane(false);
    EXPECT_TRUE(visible(MainFrame::kDrawingPane) && visible(MainFrame::kToolpathPane));
    const int w = ScaleByDpi(frame->ToolboxWidth(), uiScreenDpi());
    // The toolbox width and the extra width are scaled one by one and then added; scaling their
    // sum could differ by a pixel of rounding.
    EXPECT_EQ(frame->Pane(MainFrame::kToolpathPane)->minimumWidth(),
              w + ScaleByDpi(kToolpathPaneExtraWidth, uiScreenDpi()));
    EXPECT_EQ(frame->Pane(MainFrame::kDrawingPane)->minimumWidth(), w);
    SetPaneLayout(true);
    EXPECT_TRUE(visible(MainFrame::kStartupPane));
    EXPECT_FALSE(visible(MainFrame::kDrawingPane));
    EXPECT_FALSE(frame->statusBar()->isVisible());
}

TEST_F(FrameTest, PanesDockOnlyLeftOrRight) {
    for (int id : {MainFrame::kStartupPane, MainFrame::kDrawingPane, MainFrame::kToolpathPane}) {
        EXPECT_FALSE(frame->Pane(id)->isAreaAllowed(Qt::TopDockWidgetArea));
        EXPECT_FALSE(frame->Pane(id)->isAreaAllowed(Qt::BottomDockWidgetArea));
    }
    // A refused area leaves the pane where it was, on the left.
    EXPECT_FALSE(frame->DockPane(MainFrame::kDrawingPane, Qt::TopDockWidgetArea));
    EXPECT_EQ(frame->dockWidgetArea(frame->Pane(MainFrame::kDrawingPane)), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(frame->DockPane(MainFrame::kDrawingPane, Qt::RightDockWidgetArea));
    EXPECT_EQ(frame->dockWidgetArea(frame->Pane(MainFrame::kDrawingPane)), Qt::RightDockWidgetArea);
}

TEST_F(FrameTest, SavedPaneLayoutComesBackInANewFrame) {
    SetWindowPreserveTabLayout(false);
    OpenJob();
    // Saving is tied to the option: with it off nothing is written and the result is false. The
    // option is switched off again at the end so that later tests do not pick up a layout.
    EXPECT_FALSE(frame->SavePaneLayout());  // only with the option on
    SetWindowPreserveTabLayout(true);
    ASSERT_TRUE(frame->DockPane(MainFrame::kDrawingPane, Qt::RightDockWidgetArea));
    ASSERT_TRUE(frame->SavePaneLayout());
    EXPECT_FALSE(GetProfileString("AppPaneLayoutV6.5", "State", "").empty());
    // The new frame is built before the old one is destroyed, so for a moment both exist.
    frame = std::make_unique<MainFrame>();
    frame->show();
    OpenJob();
    // A new frame starts with the pane on the left, so the right side below can only come from the
    // loaded layout.
    EXPECT_EQ(frame->dockWidgetArea(frame->Pane(MainFrame::kDrawingPane)), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(frame->LoadPaneLayout());
    EXPECT_EQ(frame->dockWidgetArea(frame->Pane(MainFrame::kDrawingPane)), Qt::RightDockWidgetArea);
    EXPECT_TRUE(frame->Pane(MainFrame::kDrawingPane)->isVisible());
    // A state Qt refuses: the default layout.
    WriteProfileString("AppPaneLayoutV6.5", "State", "bm90IGEgc3RhdGU=");
    EXPECT_FALSE(frame->LoadPaneLayout());
    // After a refused state the pane must be usable again and not stay hidden.
    EXPECT_TRUE(frame->Pane(MainFrame::kDrawingPane)->isVisible());
    SetWindowPreserveTabLayout(false);
}

namespace {

// A design document with one layer: the selection read-out's source.
class ReadoutDoc : public vcDesignDocument {
public:
    vcSelectionList selection;
    vcCadLayerManager layers;
    vcSelectionList* GetSelection() override { return &selection; }
    veLayerManager* GetLayerManager() override { return &layers; }
};

// Builds a closed outline from the origin, so the width and height of its bounds are exactly w and
// h, the numbers expected in the status bar.
std::unique_ptr<vdContour> Rect(double w, double h) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, 0}, gePoint2{w, 0});
    c->LineTo(w, h);
    c->LineTo(0, h);
    c->LineTo(0, 0);
    return c;
}

}  // namespace

TEST_F(FrameTest, StatusReadOutsAndTitle) {
    frame->ShowCursorPosition(true, 1, 2, 3, false);
    EXPECT_EQ(frame->StatusPaneText(1), "X:  1.0000 Y:  2.0000 ");
    frame->ShowPickedPosition(true, 1, 2, 3, false);
    // Showing a picked position blanks the cursor pane, and both read-outs blank with a single
    // space. UpdateSelectionInfo() without a document leaves an empty string instead, so the two
    // cases can be told apart.
    EXPECT_EQ(frame->StatusPaneText(1), " ");
    EXPECT_EQ(frame->StatusPaneText(2), "X:  1.0000 Y:  2.0000 Z:  3.0000");
    frame->ShowPickedPosition(false, 1, 2, 3, false);
    EXPECT_EQ(frame->StatusPaneText(2), " ");
    UpdateSelectionInfo();
    EXPECT_EQ(frame->StatusPaneText(1), "");  // no document: both panes empty
    EXPECT_EQ(frame->StatusPaneText(2), "");

    ReadoutDoc design;
    // The name is 25 characters long; the read-out cuts it to 21 and adds "...".
    auto* layer = new vcCadLayer(std::string(25, 'L'));
    ASSERT_TRUE(design.layers.AddLayer(layer, -1));
    auto* a = new vcCadContour(Rect(12.5, 3));
    auto* b = new vcCadContour(Rect(2, 2));
    ASSERT_TRUE(layer->AddObject(a, false));
    ASSERT_TRUE(layer->AddObject(b, false));
    doc.hasCadDoc = true;
    doc.design = &design;
    // In millimetres the sizes are written with three decimals: 12.5 becomes "12.500".
    shell.inMM = true;
    UpdateSelectionInfo();
    EXPECT_EQ(frame->StatusPaneText(2), "");
    design.selection.Add(a, true, false);
    UpdateSelectionInfo();
    EXPECT_EQ(frame->StatusPaneText(2).toStdString(), "W:12.500   H:3.000  L:" + std::string(21, 'L') + "... ");
    // The 2 by 2 contour lies inside the 12.5 by 3 one, as both start at the origin, so the total
    // size stays the same. With two objects the layer name gives way to the count "S:2".
    design.selection.Add(b, true, false);
    UpdateSelectionInfo();
    EXPECT_EQ(frame->StatusPaneText(2), "W:12.500   H:3.000  S:2 ");
    design.selection.Clear();

    EXPECT_EQ(frame->windowTitle().toStdString(), GetProductName());
}

TEST_F(FrameTest, MenusDropHiddenCommandsAndNameTheProduct) {
    // The name has to be set before the layout changes, because the menu texts are filled in when
    // menu 129 is rebuilt.
    shell.productName = "Carver";
    MainFrame::Get()->SetPaneLayout(false);  // rebuilds menu 129 with the name
    QStringList texts;
    bool hidden = false;
    bool modelShown = false;
    for (QAction* top : frame->menuBar()->actions()) {
        // The Model popup exists to reach the model commands the other menus hide.
        if (top->text() == "&Model") {
            modelShown = top->menu()->actions().size() >= 4;
            continue;
        }
        for (QAction* a : top->menu()->actions()) {
            texts << a->text();
            // Each action carries its command id in data(). The flag stays true once set, so one
            // hidden command in any of the menus fails the check.
            hidden = hidden || apIsHiddenCommand(a->data().toInt());
        }
    }
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(modelShown);
    EXPECT_TRUE(texts.contains("&About Carver...")) << texts.join('|').toStdString();
    // Menu actions post their command; while working they do nothing.
    Pump();
    commands.clear();
    // An action can be found by an object name made of "command" and its id.
    QAction* options = frame->findChild<QAction*>("command33251");
    ASSERT_NE(options, nullptr);
    options->trigger();
    Pump();
    EXPECT_EQ(commands, (std::vector<int>{33251}));
    commands.clear();
    Working();
    options->trigger();
    frame->Toolbar()->actions().front()->trigger();
    Pump();
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(frame->EnableInput(false));
    // The parts are disabled one by one. Disabling the frame itself would take the status bar with
    // it, since a Qt widget disables its children.
    EXPECT_FALSE(frame->menuBar()->isEnabled());
    EXPECT_FALSE(frame->DrawingToolbox()->isEnabled());
    EXPECT_TRUE(frame->statusBar()->isEnabled());  // Cancel stays live
    frame->EnableInput(true);
}

TEST_F(FrameTest, WhileWorkingTheStatusBarCancelStillAnswers) {
    frame->SetPaneLayout(false);
    uiQtAppShell qtShell;
    qtShell.SetMainWindow(frame.get());
    utScopedAppShell qtInstalled(qtShell);
    // Creating the bar is enough to lock the menus and toolboxes; its Cancel button sits in the
    // status bar and stays live.
    uiProgressBar bar("Calculating", true, false);
    CSkinProgress* skin = frame->statusBar()->findChild<CSkinProgress*>();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(skin->CancelButton(), nullptr);
    EXPECT_FALSE(frame->menuBar()->isEnabled());
    EXPECT_FALSE(frame->DrawingToolbox()->isEnabled());
    EXPECT_TRUE(skin->CancelButton()->isEnabled());
    // The caption fits: a 20-pixel button showed "anc".
    const QPushButton* cancel = skin->CancelButton();
    // The button needs the width of its caption plus 8 pixels to show the whole text.
    EXPECT_GE(cancel->width(), cancel->fontMetrics().horizontalAdvance(cancel->text()) + 8);
    // The click is queued, not run here. SetPercent() has to process events to receive it, and it
    // then returns false to tell the calculation to stop.
    QMetaObject::invokeMethod(skin->CancelButton(), "click", Qt::QueuedConnection);
    EXPECT_FALSE(bar.SetPercent(10));
    EXPECT_TRUE(bar.IsCancelled());
}

TEST_F(FrameTest, FrameCommandsArrangeViewsAndShowTheToolbarMenu) {
    uiPostCommand(frame.get(), 35001);
    Pump();
    // Searches direct children only, so the popup menus of the menu bar are not found by mistake.
    QMenu* menu = frame->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The frame handles 35001 itself, so nothing reaches the hook.
    EXPECT_TRUE(commands.empty());
    menu->close();
    for (int id = 57649; id <= 57652; ++id) uiPostCommand(frame.get(), id);
    Pump();
    // Handling the four commands posts further ones; the second run makes sure that these arrive
    // too.
    Pump();
    EXPECT_EQ(commands, (std::vector<int>(4, 33047)));  // each asks the 2D view to fit
    EXPECT_EQ(frame->ToolboxWidth(), 245);
}

TEST_F(FrameTest, ClosingAndDroppedFiles) {
    Working();
    EXPECT_FALSE(frame->close());
    // While working, closing is refused before the document host is even asked to save.
    EXPECT_TRUE(doc.calls.empty());
    ResetAppWorkingCount();
    doc.saveAnswer = false;
    EXPECT_FALSE(frame->close());
    // When idle the host is asked once, and its refusal keeps the window open.
    EXPECT_EQ(doc.calls, (std::vector<std::string>{"SaveAllModified()"}));

    std::vector<std::string> opened;
    uiSetOpenHook([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    // Of the two dropped URLs only the local file may be opened; the http one is passed over
    // although its name ends in ".ktp".
    auto drop = [&] { frame->OpenDroppedFiles({QUrl::fromLocalFile("/jobs/a.ktp"), QUrl("http://x/b.ktp")}); };
    drop();
    EXPECT_EQ(opened, (std::vector<std::string>{"/jobs/a.ktp"}));
    doc.hasCadDoc = true;
    drop();
    // With a document open the drop is ignored, so the count stays at one.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FrameTest, MissingWidthMarkerIsReported) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("xx.txt").toStdString();
    // Text 406 is replaced by one with another marker, so its 300 is not recognised and the
    // default width applies. The stream is a temporary and closes at the end of the statement, so
    // the file is complete before it is loaded.
    std::ofstream(path) << "406\tTOOLBOX_BREITE=300\n";
    ASSERT_TRUE(rsLoadLanguageFile(path));
    // The width is read while the frame is built, so a new frame is needed after the language file
    // is loaded; here the old one is gone before the new one exists.
    frame.reset();
    frame = std::make_unique<MainFrame>();
    // The language is global; it is reset as soon as the frame has read it, so that other tests
    // see the normal texts.
    rsResetLanguage();
    EXPECT_EQ(frame->ToolboxWidth(), kDefaultToolboxWidth);
    ASSERT_FALSE(shell.Messages().empty());
    EXPECT_EQ(shell.Messages().back().text, kToolboxWidthMissingText);
}

TEST_F(FrameTest, Offscreen3dViewFailsWithItsMessage) {
    // On another platform the 3D view may well be created, and the failure expected here would not
    // happen.
    if (QGuiApplication::platformName() != "offscreen") TP_SKIP_BY_DESIGN() << "offscreen only";
    Show3dView();
    EXPECT_EQ(Get3dView(true), nullptr);
    EXPECT_FALSE(Redraw3dView());
    EXPECT_FALSE(Is3dViewActive());
    // Show3dView() and Get3dView(true) can each report a failure, so the number is only a lower
    // bound.
    ASSERT_GE(shell.Messages().size(), 2u);
    EXPECT_EQ(shell.Messages()[0].text, kCreate3dViewFailedText);
}

TEST_F(FrameTest, ViewFrameTitlesAndTabCaptions) {
    doc.hasCadDoc = true;
    doc.documentTitle = "Sign";
    ChildFrame* view = frame->MdiClient()->AddViewFrame(new QWidget, ChildFrame::Kind::View3d);
    CorvaneMdiClient* mdi = frame->MdiClient();
    view->SetFrameTitle("3D View");
    // With a document open the window title is the document's title, " - " and the frame's own
    // title; an empty frame title leaves the document's title alone, without the dash.
    EXPECT_EQ(view->windowTitle(), "Sign - 3D View");
    EXPECT_EQ(mdi->TabTextAt(0), "3D View");  // the tab shows the frame's own title
    // A later change of window text (by the toolkit or anyone) leaves the tab alone.
    view->setWindowTitle("other");
    EXPECT_EQ(mdi->TabTextAt(0), "3D View");
    view->SetFrameTitle("");
    EXPECT_EQ(view->windowTitle(), "Sign");
    EXPECT_EQ(view->TabCaption(), "");
    EXPECT_EQ(mdi->TabTextAt(0), "Sign");  // no caption: the window text stays on the tab
    doc.hasCadDoc = false;
    view->SetFrameTitle(QString(300, 'T'));
    EXPECT_EQ(view->windowTitle(), QString(300, 'T'));
    // The tab caption is cut to 255 characters, while the window title keeps all 300.
    EXPECT_EQ(mdi->TabTextAt(0), QString(255, 'T'));
    // The view is maximised in its tab: the main window adds its window text in
    // brackets, as an MDI frame does.
    EXPECT_EQ(frame->windowTitle().toStdString(), GetProductName() + " - [" + std::string(300, 'T') + "]");

    // A new frame starts at the main window's normal size plus 20 each way.
    ChildFrame fresh(nullptr, ChildFrame::Kind::None);
    // Holds even without a parent: the size comes from the main window's normal geometry, not from
    // the view area.
    EXPECT_EQ(fresh.geometry(), QRect(QPoint(0, 0), frame->normalGeometry().size() + QSize(20, 20)));
}

TEST_F(FrameTest, ViewFramesFollowTheViewAreaWhenTheWindowIsResized) {
    CorvaneMdiClient* area = frame->MdiClient();
    // In tabbed mode the active frame fills the area; as free subwindows the frames keep a
    // geometry that can be followed.
    area->setViewMode(QMdiArea::SubWindowView);
    auto* first = new ChildFrame(new QWidget, ChildFrame::Kind::Design2d);
    auto* second = new ChildFrame(new QWidget, ChildFrame::Kind::View3d);
    for (ChildFrame* f : {first, second}) {
        area->addSubWindow(f);
        f->showNormal();
    }
    first->setGeometry(100, 60, 400, 240);
    second->setGeometry(0, 0, 3000, 3000);  // beyond the area: pulled back in
    area->setActiveSubWindow(first);
    Pump();
    commands.clear();
    // Counts only 32800, so other commands posted during a resize do not matter.
    auto count32800 = [&] { return std::count(commands.begin(), commands.end(), 32800); };

    const QSize before = area->viewport()->size();
    frame->resize(frame->size() + QSize(200, 150));
    Pump();
    const QSize after = area->viewport()->size();
    // Without a real change of size the geometry checks below would pass without testing anything.
    ASSERT_NE(before, after);
    const apRect moved =
        apProportionalRect({100, 60, 500, 300}, before.width(), before.height(), after.width(), after.height());
    // apRect ends one past the last pixel: 100 + 400 = 500 and 60 + 240 = 300. QRect built from
    // two points includes the second one, hence the - 1 on both edges.
    EXPECT_EQ(first->geometry(), QRect(QPoint(moved.left, moved.top), QPoint(moved.right - 1, moved.bottom - 1)));
    EXPECT_EQ(second->geometry(), QRect(QPoint(0, 0), after));
    EXPECT_EQ(count32800(), 2);  // one for each frame

    // A toolbox closing resizes the area alone: the frames stay where they are.
    commands.clear();
    const QRect kept = first->geometry();
    frame->Pane(MainFrame::kStartupPane)->hide();
    Pump();
    // Makes sure that hiding the pane did resize the area, so the unchanged frames mean something.
    ASSERT_NE(area->viewport()->size(), after);
    EXPECT_EQ(first->geometry(), kept);
    EXPECT_EQ(count32800(), 0);

    // With the active frame maximised the frames are only asked to fit their views.
    first->showMaximized();
    Pump();
    commands.clear();
    const QRect secondBefore = second->geometry();
    frame->resize(frame->size() - QSize(100, 100));
    Pump();
    // Resizing the frames is skipped when the active one is maximised, but both are still asked to
    // fit their views.
    EXPECT_EQ(second->geometry(), secondBefore);
    EXPECT_EQ(count32800(), 2);
}

TEST_F(FrameTest, WindowStatesCaptureTheToolkitsScreens) {
    q3dScreenLayout layout;
    layout.Capture();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(layout.monitors_.size(), static_cast<std::size_t>(screens.size()));
    const QRect first = screens.front()->geometry();
    // QRect::right() and bottom() are the last pixel inside, while q3dRect ends one past it: a
    // screen 800 wide at 0 has right() 799 and is captured as 800.
    EXPECT_EQ(layout.monitors_[0], (q3dRect{first.left(), first.top(), first.right() + 1, first.bottom() + 1}));
    const QRect desktop = screens.front()->virtualGeometry();
    EXPECT_EQ(layout.further_.right, desktop.right() + 1);
    vwmStateList list;
    list.Reset();
    list.StoreState({"MainWindow", true, false, true, {0, 0, 800, 600}});
    ASSERT_TRUE(list.Save("WindowLayout"));
    // Loaded into a second list, so the state can only have come through the saved profile. The
    // lookup in lower case shows that names are matched without regard to case.
    vwmStateList again;
    again.Reset();
    ASSERT_TRUE(again.Load("WindowLayout"));
    ASSERT_NE(again.FindState("mainwindow"), nullptr);
    EXPECT_TRUE(again.FindState("mainwindow")->maximised);
}

// ---- painters ----------------------------------------------------------------------

TEST_F(FrameTest, ModelSizePainterWritesTheBlockOrNothing) {
    OpenJob();
    CorvaneAppToolbox* drawing = frame->DrawingToolbox();
    auto* painter = dynamic_cast<uiModelSizeTaskPanelPaintManager*>(drawing->GetTaskPanel()->GetPaintManager());
    ASSERT_NE(painter, nullptr);
    // The material block is global, so it is reset before the first check and again at the end.
    ResetAppMaterialBlock();
    EXPECT_TRUE(painter->InfoTexts(*drawing->GetTaskPanel()).empty());  // no material
    mcMaterialBlock& block = GetAppMaterialBlock();
    ASSERT_TRUE(block.Setup(true, 600, 400.5, 18, mcMBXYOrigin::CENTRE, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    // The block is drawn only with enough height, so the toolbox is made tall before the texts are
    // read.
    drawing->resize(260, 1000);
    auto texts = painter->InfoTexts(*drawing->GetTaskPanel());
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].second, rsGetString(165));
    // The labels are padded with the same function the block is expected to use, so the check does
    // not depend on the language's text lengths.
    const std::vector<std::string> labels = apPadAxisLabels({rsGetString(166), rsGetString(167), rsGetString(168)});
    EXPECT_EQ(texts[2].second, labels[1] + "(Y): 400.5 " + rsGetString(125));
    ASSERT_TRUE(block.Setup(false, 24.123456, 12, 0.75, mcMBXYOrigin::CENTRE, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    texts = painter->InfoTexts(*drawing->GetTaskPanel());
    ASSERT_EQ(texts.size(), 4u);
    // Values are rounded to four decimals without trailing zeros: 24.123456 gives "24.1235" and
    // 0.75 stays "0.75". The first argument of Setup() selects the unit, text 125 for true and 126
    // for false.
    EXPECT_EQ(texts[1].second, labels[0] + "(X): 24.1235 " + rsGetString(126));
    EXPECT_EQ(texts[3].second, labels[2] + "(Z): 0.75 " + rsGetString(126));
    {
        // A toolbox shorter than the block's room (605 + 90 pixels at 96 dpi) draws none.
        CorvaneAppToolbox bare(true);
        auto own = std::make_unique<uiModelSizeTaskPanelPaintManager>(1, 1, 605, 1);
        // SetPaintManager() takes the unique_ptr, so a plain pointer is kept for the calls below.
        uiModelSizeTaskPanelPaintManager* ownPainter = own.get();
        bare.SetPaintManager(std::move(own));
        bare.show();
        // One pixel under the scaled 695 gives no texts, one pixel over gives all four.
        // Reposition() lays the panel out at once, so no events need to run in between.
        bare.resize(260, ScaleByDpi(695, uiScreenDpi()) - 1);
        bare.GetTaskPanel()->Reposition();
        EXPECT_TRUE(ownPainter->InfoTexts(*bare.GetTaskPanel()).empty());
        bare.resize(260, ScaleByDpi(695, uiScreenDpi()) + 1);
        bare.GetTaskPanel()->Reposition();
        EXPECT_EQ(ownPainter->InfoTexts(*bare.GetTaskPanel()).size(), 4u);
    }
    drawing->ShowForm(std::make_unique<SizedForm>(), 205, 0, -1);  // a form covers the block
    EXPECT_TRUE(painter->InfoTexts(*drawing->GetTaskPanel()).empty());
    ResetAppMaterialBlock();
}

TEST_F(FrameTest, FormGroupsAreCentredAndFramedCaptionsNeedAWidth) {
    OpenJob();
    CorvaneAppToolbox* tools = frame->ToolpathToolbox();
    auto form = std::make_unique<SizedForm>(200, 100, true);
    form->noErase = true;
    CorvaneTaskPanelGroup* group = tools->ShowForm(std::move(form), 205, 0, -1);
    ASSERT_NE(group, nullptr);
    CorvaneTaskPanelPaintManager* painter = tools->GetTaskPanel()->GetPaintManager();
    // A framed caption is 38 high, an ordinary one of a special group 36, and a hidden one takes
    // no room.
    EXPECT_EQ(painter->CaptionHeight(*group), 38);  // framed: no-erase form with a width
    const int panelWidth = tools->GetTaskPanel()->width();
    const int left = group->Items()[0]->rect.left();
    // The form is 200 wide, so this is the margin left over on its right; centred means that both
    // margins agree to within 30 pixels.
    const int right = panelWidth - (left + 200);
    EXPECT_LE(std::abs(left - right), 30) << left << " " << right;
    CorvaneTaskPanelGroup plain(tools->GetTaskPanel(), 999);
    plain.special = true;
    EXPECT_EQ(painter->CaptionHeight(plain), 36);
    plain.captionVisible = false;
    EXPECT_EQ(painter->CaptionHeight(plain), 0);
}

// ---- screenshots under xvfb-run -------------------------------------------------------

TEST(Screenshot, StartupWorkingAnd3dLayouts) {
    // Runs only when the environment variable is set, since its results are picture files for a
    // person to look at.
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    apRecordingDocumentHost doc;
    apScopedDocumentHost docInstalled(doc);
    MainFrame frame;
    frame.resize(1200, 800);
    frame.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(folder + "/frame-startup.png"));
    doc.hasCadDoc = true;
    // Gives the working layout a material block whose sizes can be drawn in the toolbox.
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 600, 400, 18, mcMBXYOrigin::CENTRE, gePoint2(0, 0),
                                            mcMBZOrigin::Z_TOP));
    frame.SetPaneLayout(false);
    frame.ShowToolpathPane(false);
    frame.MdiClient()->AddViewFrame(uiMake2dView(nullptr), ChildFrame::Kind::Design2d)->setWindowTitle("Job1");
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(folder + "/frame-working.png"));
    // Reset before the skips below, which leave the test early and would otherwise keep the global
    // block set up for later tests.
    ResetAppMaterialBlock();
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver keeps blocks that the leak check finds after it was unloaded,
    // where no suppression can name it.
    TP_SKIP_BY_DESIGN() << "the 3D view is not grabbed under the address sanitizer";
#endif
    if (!uiProbeOpenGL()) TP_SKIP_MISSING() << "no OpenGL context here";
    ASSERT_TRUE(Create3dView());
    QCoreApplication::processEvents();
    // Goes by way of QWidget to reach the OpenGL widget behind the returned view; a failed cast
    // gives null and is caught by the next check.
    auto* view = dynamic_cast<QOpenGLWidget*>(dynamic_cast<QWidget*>(Get3dView(false)));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Is3dViewActive());
    const QImage image = view->grabFramebuffer();
    EXPECT_TRUE(image.save(folder + "/view3d.png"));
    const apColour top = Get3dViewTopShadedBackgroundColour();
    // The colour is packed with red in the lowest byte, then green, then blue: 0x030201 means red
    // 1, green 2, blue 3.
    const QColor expected(top & 0xFF, (top >> 8) & 0xFF, (top >> 16) & 0xFF);
    // The middle of the top row should show the upper background colour; the tolerance of 3 allows
    // for shading and rounding.
    const QColor seen = image.pixelColor(image.width() / 2, 0);
    EXPECT_NEAR(seen.red(), expected.red(), 3);
    EXPECT_NEAR(seen.green(), expected.green(), 3);
    EXPECT_NEAR(seen.blue(), expected.blue(), 3);
    EXPECT_NE(image.pixelColor(image.width() / 2, image.height() - 1), QColor(0, 0, 0));  // not blank
}

}  // namespace unity_uiMainFrameTest
