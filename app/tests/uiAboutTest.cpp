/*
 * Checks the texts of the about box and the font flags of the control templates, and on request
 * saves pictures of several widgets. The about box depends on process-wide state, namely keyboard
 * modifiers, the 3D view host and the software rendering flag, so the tests set that state before
 * building a dialog and reset it afterwards.
 */
#include "CAboutDlg.h"
#include "apDocumentHost.h"
#include "uiCommand.h"
#include "uiOptionsDialog.h"
#include "utCommonControls.h"
#include "tpTestRun.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

#include <cstdlib>

namespace unity_uiAboutTest {

TEST(AboutBoxTest, CreditsThenThanksThenTheTeamWithShift) {
    uiSetKeyboardModifiers(Qt::NoModifier);
    CAboutDlg plain(nullptr, 7u);
    uiSetKeyboardModifiers(Qt::ShiftModifier);
    CAboutDlg shifted(nullptr, 7u);
    // Both dialogs are read after this reset, so the longer credits must have been fixed while the
    // Shift dialog was being built.
    uiClearKeyboardModifiers();
    EXPECT_TRUE(plain.Credits().endsWith("\nThanks All!"));
    EXPECT_TRUE(shifted.Credits().startsWith(plain.Credits()));
    EXPECT_GT(shifted.Credits().size(), plain.Credits().size());
    EXPECT_EQ(plain.Credits().count("Alder Quinn"), 1);
    EXPECT_EQ(plain.VersionText(), "6.503   (Build 868.473.62)");
    EXPECT_EQ(plain.findChild<QLabel*>("1129")->text(), "Tapercut Pro");
    EXPECT_EQ(plain.findChild<QLabel*>("1000")->text(), "Copyright (C) 2011 Corvane. All rights reserved.");
    EXPECT_TRUE(plain.findChild<QLabel*>("1129")->font().bold());

    apRecording3dViewHost view;
    view.has3dView = true;
    apScoped3dViewHost installed(view);
    apSetSoftwareRendering(true);
    EXPECT_TRUE(CAboutDlg(nullptr, 1u).VersionText().endsWith(" (Software OpenGL)"));
    // The flag is global and would otherwise carry over into later tests in the same process.
    apSetSoftwareRendering(false);
}

TEST(FontCtrlTest, SetAndClearFlagsChangeOnlyTheirPart) {
    QWidget dialog;
    QFont bold = dialog.font();
    bold.setBold(true);
    dialog.setFont(bold);
    CBoldCtrl<QLabel> stays(&dialog);
    EXPECT_TRUE(stays.font().bold());
    // The numbers are flags to set, flags to clear and a point size: clearing 1 removes the bold
    // inherited from the dialog, and below, setting 4 underlines.
    CFontCtrl<QLabel> normal(&dialog, 0, 1, 0);
    EXPECT_FALSE(normal.font().bold());
    CFontCtrl<QPushButton> plain(&dialog);  // no flags: the window's font as it is
    EXPECT_TRUE(plain.font().bold());
    CFontCtrl<QLabel> underlined(nullptr, 4, 0, 14);
    EXPECT_TRUE(underlined.font().underline());
    EXPECT_EQ(underlined.font().pointSize(), 14);
}

// Pictures for a person to look at, not compared: run by the screenshot test
// under xvfb-run, which sets TP_SCREENSHOTS.
TEST(Screenshot, GroupBoxesOptionsAndAbout) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    QWidget boxes;
    boxes.resize(480, 140);
    for (int style = 0; style < 3; ++style) {
        auto* box = new utXPGroupBox(&boxes);
        // Boxes start at x = 10, 165 and 320; the last ends at 465, inside the 480 wide parent.
        box->setGeometry(10 + style * 155, 10, 145, 120);
        box->SetStyle(style).SetText(QStringLiteral("Style %1").arg(style));
    }
    EXPECT_TRUE(boxes.grab().save(folder + "/group-boxes.png"));
    CorvaneOptions options;
    options.show();
    EXPECT_TRUE(options.grab().save(folder + "/options-dialog.png"));
    CAboutDlg about(nullptr, 1u);
    about.show();
    EXPECT_TRUE(about.grab().save(folder + "/about-box.png"));
}

}  // namespace unity_uiAboutTest
