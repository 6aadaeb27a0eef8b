// Under xvfb-run only (the TapercutScreenshot test): the drawing commands as a
// person meets them, kept as pictures in the test artifacts: the Design menu
// open on its Draw submenu, and a drawing in node editing.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "tpRunningProgram.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "tpTestRun.h"

#include <QAbstractButton>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace unity_tpScreenshotsTest {

namespace {

namespace fs = std::filesystem;

// Any earlier picture of that name is deleted before the test draws, so a failed save can't leave
// an old file behind for the later checks to accept.
fs::path Shot(const char* name) {
    const fs::path shot = fs::path(TP_ARTIFACT_DIR) / name;
    fs::create_directories(shot.parent_path());
    fs::remove(shot);
    return shot;
}

// A picture that painted nothing would be one colour.
bool Varied(const QImage& image) {
    // Every third pixel in each direction is compared with the top left one. An image that failed
    // to load has no rows, so it falls through to false and fails the test too.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    return false;
}

using OnDisplay = tpRunningProgram::Program;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

// Looks through the given actions only, not into their submenus, and skips plain commands. The
// caption must match exactly, ampersand included. Answers null when none matches, so callers check
// before using the menu.
QAction* FindMenu(const QList<QAction*>& actions, const QString& caption) {
    for (QAction* action : actions)
        if (action->menu() && action->text() == caption) return action;
    return nullptr;
}

}  // namespace

TEST(TapercutOnDisplay, DesignMenuOpenOnItsDrawSubmenu) {
    // Tested ahead of Shot, which deletes the previous picture.
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    const fs::path shot = Shot("design-menu.png");
    OnDisplay run{QSize(1024, 768)};
    ASSERT_TRUE(run.Ready()) << "no new document";
    QMenuBar* bar = run.frame->menuBar();
    QAction* designAction = FindMenu(bar->actions(), QStringLiteral("&Design"));
    ASSERT_NE(designAction, nullptr) << "no Design menu on the menu bar";
    QMenu* design = designAction->menu();
    QAction* drawAction = FindMenu(design->actions(), QStringLiteral("&Draw"));
    ASSERT_NE(drawAction, nullptr) << "no Draw submenu in the Design menu";
    QMenu* draw = drawAction->menu();
    bool hasCircle = false;
    // An action without a number in its data reads as 0, so separators and submenus don't match.
    for (QAction* action : draw->actions()) hasCircle = hasCircle || action->data().toInt() == 32787;
    EXPECT_TRUE(hasCircle) << "the Draw submenu lacks the circle command";
    for (const char* caption : {"&Edit", "&Arrange", "&Guides"})
        EXPECT_NE(FindMenu(design->actions(), QString::fromLatin1(caption)), nullptr) << caption;

    // Opened the way a person does: the menu bar's Design title, then Draw.
    bar->setActiveAction(designAction);
    Pump(20);
    ASSERT_TRUE(design->isVisible());
    design->setActiveAction(drawAction);
    Pump(20);
    // Highlighting the entry may not be enough to open its submenu. The Right key opens it then,
    // and is sent only if needed, since an open submenu would take it as a move of its own.
    if (!draw->isVisible()) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(design, &right);
        Pump(20);
    }
    ASSERT_TRUE(draw->isVisible());

    // The popups are windows of their own: the picture puts each where it
    // stands on the screen, over the main window.
    QRect area = run.frame->frameGeometry();
    std::vector<QWidget*> popups = {design, draw};
    // Popups are top-level windows, so their geometry is in screen coordinates like the frame's,
    // and the united rectangle holds all three.
    for (QWidget* popup : popups) area |= popup->geometry();
    QImage picture(area.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the parts no window covers would keep them.
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        // Screen positions become picture positions by subtracting the area's corner: with the
        // area at (100, 50), a popup at (110, 90) is painted at (10, 40). The grab has no title
        // bar or border, so the window is placed by its client corner, not by its frame.
        painter.drawPixmap(run.frame->mapToGlobal(QPoint(0, 0)) - area.topLeft(), run.frame->grab());
        // Design comes first, so Draw lies on top where the two overlap.
        for (QWidget* popup : popups) painter.drawPixmap(popup->geometry().topLeft() - area.topLeft(), popup->grab());
    }
    EXPECT_TRUE(picture.save(QString::fromStdString(shot.string()), "PNG"));
    // Read back from disk, so the check covers the written file and not just the image in memory.
    EXPECT_TRUE(Varied(QImage(QString::fromStdString(shot.string()))));
    draw->close();
    design->close();
    Pump(20);
}

TEST(TapercutOnDisplay, DrawingInNodeEditing) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    const fs::path shot = Shot("node-editing.png");
    OnDisplay run{QSize(1024, 768)};
    ASSERT_TRUE(run.Ready()) << "no new document";
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    auto* rectangle = new vcCadContour(vcTest::Square(20, 20, 60));
    ASSERT_TRUE(layer->AddObject(rectangle, true));
    auto curveShape = std::make_unique<vdContour>(0.001);
    ASSERT_TRUE(curveShape->AppendBezier(gePoint2{100, 30}, gePoint2{160, 50}, gePoint2{110, 90}, gePoint2{140, 10}));
    // Starts at (160, 50), the second point given to the first curve, so the two join there.
    ASSERT_TRUE(curveShape->AppendBezier(gePoint2{160, 50}, gePoint2{200, 90}, gePoint2{180, 110}, gePoint2{190, 60}));
    auto* curve = new vcCadContour(std::move(curveShape));
    ASSERT_TRUE(layer->AddObject(curve, true));

    Doc()->ActivateSelectTool(0, false);
    vcSelectionList& selection = *Doc()->GetSelection();
    selection.Clear();
    // Only the curve is selected; the rectangle stays in the drawing unselected.
    selection.Add(curve, true, false);
    vcQtCadView* view = uiOpenDesignView();
    ASSERT_NE(view, nullptr);
    const auto grab = [view] {
        // The update only schedules a repaint, so events are pumped before the view is grabbed.
        view->Canvas()->update();
        Pump(20);
        return view->grab().toImage();
    };
    // Taken before the command runs, as the picture the last check compares with.
    const QImage selected = grab();
    run.Run(32924);
    // Stops the test here on null, since the next check calls through the pointer.
    ASSERT_NE(Doc()->GetActiveTool(), nullptr);
    EXPECT_EQ(Doc()->GetActiveTool()->GetName(), "vcHandleEditTool");
    // Entering node editing must keep the curve selected.
    EXPECT_EQ(selection.GetCount(), 1);

    const QImage picture = grab();
    EXPECT_TRUE(picture.save(QString::fromStdString(shot.string()), "PNG"));
    EXPECT_TRUE(Varied(QImage(QString::fromStdString(shot.string()))));
    // The nodes and handles are drawn over what the select tool showed.
    EXPECT_NE(picture, selected);
}

}  // namespace unity_tpScreenshotsTest
