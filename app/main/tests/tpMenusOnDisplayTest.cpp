// The design view's right-click menus on a real X server (TapercutScreenshot runs
// the TapercutOnDisplay suite under xvfb-run): the selection tool's menu and the
// node-editing tool's node menu open beside the mouse, as a person sees them, and
// the hovered entry's prompt is on the status bar.
#include "CorvaneApp.h"

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apDocumentCommands.h"
#include "tpRunningProgram.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "umUndoRedoState.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "tpTestRun.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace unity_tpMenusOnDisplayTest {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;
using tpRunningProgram::SendMouse;

constexpr int kNodeEditing = 32924, kPaste = 57637, kRedo = 57644, kDelete = 33061,
              kHorizontalGuide = 33148, kVerticalGuide = 33149;

std::string Str(QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }

struct OpenedMenu {
    QPoint topLeft;
    QStringList entries;
    std::map<int, bool> enabled;     // by command id
    std::map<int, QString> prompts;  // the status bar's text with the entry hovered
};

// Right-clicks the canvas at `at` with the mouse there, and reads the menu that
// opens before dismissing it, hovering the entries `hover`.
std::optional<OpenedMenu> RightClick(MainFrame& frame, QWidget* canvas, QPoint at, std::vector<int> hover = {}) {
    std::optional<OpenedMenu> seen;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        seen = OpenedMenu{menu->geometry().topLeft(), {}, {}, {}};
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            seen->entries << action->text();
            const int id = action->data().toInt();
            seen->enabled[id] = action->isEnabled();
            if (std::find(hover.begin(), hover.end(), id) == hover.end()) continue;
            frame.statusBar()->clearMessage();
            menu->setActiveAction(action);
            seen->prompts[id] = frame.statusBar()->currentMessage();
        }
        menu->close();
    });
    QCursor::setPos(canvas->mapToGlobal(at));
    SendMouse(canvas, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    SendMouse(canvas, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    Pump();
    return seen;
}

TEST(TapercutOnDisplay, RightClickMenusOpenAtTheMouse) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "menus are placed on a real X server (TP_SCREENSHOTS=1)";
    tpRunningProgram::Program run{QSize(1280, 900)};
    ASSERT_TRUE(run.Ready());
    auto* square = new vcCadContour(vcTest::Square(0, 0, 40));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    vcQtCadView* view = uiOpenDesignView();
    ASSERT_NE(view, nullptr);
    view->View().ZoomToBox(geBox2({-60, -60}, {100, 100}), 0.05, true);
    Pump();
    QWidget* canvas = view->Canvas();
    ASSERT_NE(canvas->mapToGlobal(QPoint(0, 0)), QPoint(0, 0)) << "the canvas must sit away from the screen's corner";
    // The menus open two pixels off the cursor, clear of its hot spot.
    const QPoint offset(2, 2);

    // The selection tool, over empty canvas.
    const vcPixel empty = view->WorldToScreen({-40, 80});
    const QPoint emptyAt(empty.x, empty.y);
    // Nothing on the clipboard and nothing to redo: the Edit menu greys Paste
    // and Redo, and so does this menu; every entry it runs has its prompt.
    QGuiApplication::clipboard()->clear();
    Pump();
    const std::optional<OpenedMenu> selection =
        RightClick(*run.frame, canvas, emptyAt, {kDelete, kHorizontalGuide, kVerticalGuide});
    ASSERT_TRUE(selection) << "no menu opened";
    EXPECT_EQ(Str(selection->topLeft), Str(canvas->mapToGlobal(emptyAt) + offset));
    EXPECT_TRUE(selection->entries.contains("Cut")) << selection->entries.join('|').toStdString();
    for (int id : {kPaste, kRedo}) {
        EXPECT_EQ(selection->enabled.count(id), 1u) << id;
        EXPECT_FALSE(selection->enabled.at(id)) << id << " as the Edit menu shows it";
        EXPECT_EQ(run.CanRun(id), false) << id;
    }
    const std::map<int, QString> prompts{{kVerticalGuide, "Add a vertical guide line through the point clicked"},
                                         {kDelete, "Delete the selected objects"},
                                         {kHorizontalGuide, "Add a horizontal guide line through the point clicked"}};
    for (const auto& [id, prompt] : prompts) {
        ASSERT_EQ(selection->prompts.count(id), 1u) << id;
        EXPECT_EQ(selection->prompts.at(id).toStdString(), prompt.toStdString()) << id;
    }

    // Node editing, on the square's corner.
    Doc()->GetSelection()->Add(square, true, false);
    ASSERT_TRUE(run.Run(kNodeEditing));
    const vcPixel corner = view->WorldToScreen({0, 0});
    const QPoint cornerAt(corner.x, corner.y);
    const std::optional<OpenedMenu> node = RightClick(*run.frame, canvas, cornerAt);
    ASSERT_TRUE(node) << "no node menu opened";
    EXPECT_EQ(Str(node->topLeft), Str(canvas->mapToGlobal(cornerAt) + offset));
    EXPECT_TRUE(node->entries.contains("Delete Node")) << node->entries.join('|').toStdString();
}

// Three steps, then Ctrl+Z pressed three times in a row, each given only the
// event-loop pass that runs its posted command: the Edit menu opened after each
// names the step that is next to undo, as the document's undo list does.
TEST(TapercutOnDisplay, UndoLabelsFollowEveryCtrlZ) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "keys go through the X server (TP_SCREENSHOTS=1)";
    tpRunningProgram::Program run{QSize(1280, 900)};
    ASSERT_TRUE(run.Ready());
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    auto* a = new vcCadContour(vcTest::Square(0, 0, 40));
    auto* b = new vcCadContour(vcTest::Square(60, 0, 40));
    ASSERT_TRUE(layer->AddObject(a, true));
    ASSERT_TRUE(layer->AddObject(b, true));
    Doc()->GetSelection()->Add(a, true, false);
    Doc()->GetSelection()->Add(b, true, false);
    QWidget* canvas = uiOpenDesignView()->Canvas();
    run.frame->activateWindow();
    canvas->setFocus();
    Pump();
    ASSERT_TRUE(run.Run(33078));           // Group
    QTest::keyClick(canvas, Qt::Key_Right);  // a nudge
    QTest::keyClick(canvas, Qt::Key_0);      // a turn
    Pump();
    const auto undoEntry = [&] {
        QAction* undo = nullptr;
        for (QAction* top : run.frame->menuBar()->actions())
            if (top->menu() && !undo) undo = tpRunningProgram::FindInMenu(top->menu(), 57643);
        return undo ? undo->text().section('\t', 0, 0).toStdString() : std::string("(none)");
    };
    const auto documentSays = [] { return apUndoMenuItem(*Doc(), false).text; };
    ASSERT_EQ(Doc()->GetUndoManager()->GetUndoCount(), 3);
    EXPECT_EQ(undoEntry(), documentSays());
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::processEvents();  // the one pass that runs the posted command
        EXPECT_EQ(undoEntry(), documentSays()) << "after Ctrl+Z " << i + 1;
    }
    EXPECT_EQ(Doc()->GetUndoManager()->GetUndoCount(), 0);
}

}  // namespace unity_tpMenusOnDisplayTest
