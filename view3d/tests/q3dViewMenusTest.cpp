// Offscreen, with a job open but no 3D view: the main window's menus carry the 3D
// view's commands (a "3D View" popup after View, printing and picture saving in
// File), and the router leaves every one of them disabled.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <vector>

#include "MainFrame.h"
#include "apDocumentHost.h"
#include "apStartupHooks.h"
#include "cmModelManagerHooks.h"
#include "q3dGraphicsView.h"
#include "q3dViewWidget.h"
#include "uiCommandRouter.h"
#include "uiViewFrames.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_q3dViewMenusTest {

// Checks that registering the 3D view adds its commands to the main window's menus in a fixed
// order, and that a state update greys them while no 3D view exists. Two helpers read the menu
// bar: one finds a popup by its exact caption, the other lists the command ids kept in a menu's
// action data. The test installs a recording shell and document host first, then the router, the
// registration and the menu. The hooks set by the registration are global and are cleared at the
// end.
QMenu* Popup(QMenuBar* bar, const QString& caption) {
    for (QAction* top : bar->actions())
        if (top->text() == caption) return top->menu();
    return nullptr;
}

std::vector<int> Ids(QMenu* menu) {
    std::vector<int> ids;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) ids.push_back(a->data().toInt());
    return ids;
}

TEST(q3dViewMenus, TheCommandsSitInTheMenusDisabledWithoutA3dView) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) TP_SKIP_BY_DESIGN() << "offscreen only";
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    apRecordingDocumentHost doc;
    apScopedDocumentHost docInstalled{doc};
    doc.hasCadDoc = true;
    {
        // The inner block destroys the frame while the recording shell and document host are still
        // installed.
        MainFrame frame;
        InstallCommandRouter(frame);
        uiRegister3dView();
        frame.SetPaneLayout(false);  // the working menu
        QCoreApplication::processEvents();
        ASSERT_EQ(q3dGetView(), nullptr);

        QMenuBar* bar = frame.menuBar();
        QStringList captions;
        for (QAction* top : bar->actions()) captions << top->text();
        const int view = static_cast<int>(captions.indexOf("&View"));
        ASSERT_GE(view, 0) << captions.join('|').toStdString();
        // Makes the index view + 1 valid before the caption after View is read.
        ASSERT_LT(view + 1, captions.size());
        EXPECT_EQ(captions[view + 1], "&3D View");

        QMenu* popup = Popup(bar, "&3D View");
        ASSERT_NE(popup, nullptr);
        const std::vector<int> expected = {32978, 33046, 33045, 32977, 32800, 33047, 32869, 32870, 32916,
                                           32889, 32906, 32907, 32908, 32909, 33256, 33258, 33257, 32999,
                                           33000, 33001};
        EXPECT_EQ(Ids(popup), expected);
        const std::vector<int> file = Ids(Popup(bar, "&File"));
        for (int id : {57607, 57609, 33122})
            EXPECT_NE(std::find(file.begin(), file.end(), id), file.end()) << id;

        uiGetCommandRouter().UpdateStates();
        for (QAction* a : popup->actions()) {
            const int id = a->data().toInt();
            if (a->isSeparator() || id == 32800 || id == 33047) continue;  // the 2D view's zooms stay
            EXPECT_FALSE(a->isEnabled()) << id;
        }
        // Only 33122 is really tested here: for another id the first half of the condition is
        // already true.
        for (QAction* a : Popup(bar, "&File")->actions())
            EXPECT_TRUE(a->data().toInt() != 33122 || !a->isEnabled());
        UninstallCommandRouter();
    }
    // These hooks outlive the frame, so later tests in the same program would inherit them.
    uiSet3dViewFactory(nullptr);
    apResetStartupHooks();
    cmSetMaterialListHooks(nullptr);
}

}  // namespace unity_q3dViewMenusTest
