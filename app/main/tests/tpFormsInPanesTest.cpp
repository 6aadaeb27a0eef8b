// The task-panel forms in the running program's panes, on a window short
// enough that the panes scroll: each form shows whole beside the scroll bar,
// and the mouse wheel over one of its combo boxes scrolls the pane instead of
// changing the choice.
#include "CorvaneAppToolbox.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "mcToolpathManager.h"
#include "tpRunningProgram.h"
#include "utTaskPanelDlg.h"

#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <stdlib.h>

namespace unity_tpFormsInPanesTest {

namespace {

using tpRunningProgram::Pump;

constexpr int kJobSetup = 32937, kSaveToolpaths = 32902, kOk = 1, kSaveButton = 1063;
constexpr int kPostProcessors = 1505;
const QSize kShortWindow(1280, 560);

class FormsInPanes : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-panes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"GRBL11_mm.pp", "RS274_mm.pp", "RS274_inch.pp"}));
        program = std::make_unique<tpRunningProgram::Program>(kShortWindow, false);
        ASSERT_TRUE(program->Ready());
        frame = program->frame.get();
    }
    void TearDown() override {
        program.reset();
        ResetToolpathManager();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        std::filesystem::remove_all(folder);
    }
    // The form of `box`, after the layout has settled.
    static utTaskPanelDlg* FormOf(CorvaneAppToolbox* box) {
        Pump(20);
        return box->GetCurrentForm();
    }
    // Where the form lies in its panel's visible part, in the viewport's pixels.
    static QRect InSight(CorvaneAppToolbox* box, QWidget* form) {
        QWidget* viewport = box->GetTaskPanel()->viewport();
        return QRect(form->mapTo(viewport, QPoint(0, 0)), form->size()).intersected(viewport->rect());
    }

    std::filesystem::path folder;
    std::unique_ptr<tpRunningProgram::Program> program;
    MainFrame* frame = nullptr;
};

}  // namespace

// The panes were as wide as the toolbox setting, less than a form and the room
// around it: the job setup's right-hand column, its Cancel and the right edge
// of the Save Toolpaths form's list and buttons were cut off.
TEST_F(FormsInPanes, EachPaneShowsItsFormWhole) {
    const struct {
        const char* where;
        int command;  // 0: the job setup of File New
        CorvaneAppToolbox* (MainFrame::*box)() const;
    } cases[] = {
        {"the job setup of File New in the Start pane", 0, &MainFrame::StartupToolbox},
        {"Job Setup in the drawing pane", kJobSetup, &MainFrame::DrawingToolbox},
        {"Save Toolpaths in the toolpath pane", kSaveToolpaths, &MainFrame::ToolpathToolbox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.command) {
            ASSERT_TRUE(program->Run(c.command));
        }
        CorvaneAppToolbox* box = (frame->*c.box)();
        utTaskPanelDlg* form = FormOf(box);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(box->GetTaskPanel()->verticalScrollBar()->isVisible()) << "the window is short enough to scroll";
        EXPECT_EQ(InSight(box, form).width(), form->width());
        // Taller than its pane, the form keeps its buttons in sight.
        for (int id : {c.command == kSaveToolpaths ? kSaveButton : kOk, 2}) {
            QWidget* button = tpRunningProgram::Control(form, id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_EQ(InSight(box, button).size(), button->size()) << "button " << id;
        }
        if (c.command != kSaveToolpaths) tpRunningProgram::Click(form, kOk);
    }
}

// A wheel turned over a combo box a person has not clicked changed its choice,
// here the post-processor the toolpaths are written with, and left the pane
// where it was.
TEST_F(FormsInPanes, TheWheelOverAnUnfocusedComboScrollsThePane) {
    tpRunningProgram::Click(frame->StartupToolbox()->GetCurrentForm(), kOk);
    ASSERT_TRUE(program->Run(kSaveToolpaths));
    CorvaneAppToolbox* box = frame->ToolpathToolbox();
    utTaskPanelDlg* form = FormOf(box);
    ASSERT_NE(form, nullptr);
    auto* posts = tpRunningProgram::Control<QComboBox>(form, kPostProcessors);
    ASSERT_NE(posts, nullptr);
    ASSERT_GT(posts->count(), 1);
    posts->setCurrentIndex(0);
    QScrollBar* bar = box->GetTaskPanel()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    bar->setValue(bar->minimum());
    ASSERT_TRUE(tpRunningProgram::BringIntoSight(posts));
    const int before = bar->value();
    ASSERT_LT(before, bar->maximum());
    const QPointF at = posts->rect().center();
    QWheelEvent down(at, posts->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(posts, &down);
    Pump();
    EXPECT_EQ(posts->currentIndex(), 0);
    EXPECT_GT(bar->value(), before);
    EXPECT_FALSE(posts->hasFocus());
}

}  // namespace unity_tpFormsInPanesTest
