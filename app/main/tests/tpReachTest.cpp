// What a person reaches in the program's default window (1280 x 720) on a real
// X server (the TapercutReach test runs it under xvfb-run): the forms' OK,
// Cancel and Calculate in sight without scrolling, the drawing commands held
// back while a new document's job setup is pending, and the material setup's OK
// that goes on after its message and shows the value it stored.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "ToolpathPosForm.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "rsStringTable.h"
#include "tpRunningProgram.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace unity_tpReachTest {

using tpRunningProgram::Click;
using tpRunningProgram::Control;
using tpRunningProgram::Pump;
using tpRunningProgram::Type;

constexpr int kMaterialSetup = 32904;
constexpr int kSafeGap = 1046, kHomeZ = 1045;
const QSize kDefaultWindow(1280, 720);

class ReachOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "walked on a real X server (the TapercutReach test runs it under xvfb-run)";
    }
    void TearDown() override {
        program.reset();
        ResetToolpathManager();
        ResetJobToolpathPosData();
    }
    void Start(bool answerJobSetup = true) {
        program = std::make_unique<tpRunningProgram::Program>(kDefaultWindow, answerJobSetup);
        ASSERT_TRUE(program->Ready());
    }
    ToolpathPosForm* MaterialForm() const {
        return qobject_cast<ToolpathPosForm*>(program->frame->ToolpathToolbox()->GetCurrentForm());
    }
    double Field(QWidget* form, int id) const {
        auto* edit = Control<QLineEdit>(form, id);
        return edit ? edit->text().toDouble() : -1;
    }

    std::unique_ptr<tpRunningProgram::Program> program;
};

// OK with a home Z below the safe height said it raised the home position, yet
// left the field at the old value; with no safe gap the message said the gap
// was set to its default while the field still showed 0.
TEST_F(ReachOnDisplay, MaterialSetupShowsTheValuesItsMessagesName) {
    Start();
    std::map<std::string, double> shownWith;  // message text: the field's value beside it
    QPointer<ToolpathPosForm> form;
    int field = 0;
    program->whileBoxShown = [&](QMessageBox& box) {
        if (form) shownWith[box.text().toStdString()] = Field(form, field);
    };

    // The home position raised to the safe height: the form goes on and closes.
    ASSERT_TRUE(program->Run(kMaterialSetup));
    form = MaterialForm();
    ASSERT_TRUE(form && form->isVisible());
    ASSERT_TRUE(Type(form, kSafeGap, "6"));
    ASSERT_TRUE(Type(form, kHomeZ, "2"));
    field = kHomeZ;
    ASSERT_TRUE(Click(form, 1));
    Pump(20);
    const std::string raised = rsGetString(kHomeBelowSafeText);
    ASSERT_EQ(shownWith.count(raised), 1u) << ::testing::PrintToString(program->boxes);
    EXPECT_NEAR(shownWith[raised], 6.001, 1e-9);
    EXPECT_EQ(MaterialForm(), nullptr) << "one OK closes the form";
    EXPECT_NEAR(JobToolpathPosData().HomeZ, 6.001, 1e-5);

    // No safe gap: the default one is shown and the form stays for another look.
    ASSERT_TRUE(program->Run(kMaterialSetup));
    form = MaterialForm();
    ASSERT_TRUE(form && form->isVisible());
    ASSERT_TRUE(Type(form, kSafeGap, "0"));
    field = kSafeGap;
    ASSERT_TRUE(Click(form, 1));
    Pump(20);
    const std::string reset = rsGetString(kSafeGapNotPositiveText);
    ASSERT_EQ(shownWith.count(reset), 1u) << ::testing::PrintToString(program->boxes);
    EXPECT_DOUBLE_EQ(shownWith[reset], 5.0);
    ASSERT_EQ(MaterialForm(), form.data()) << "the form stays open";
    EXPECT_DOUBLE_EQ(Field(form, kSafeGap), 5.0);
    ASSERT_TRUE(Click(form, 1));
    Pump(20);
    EXPECT_EQ(MaterialForm(), nullptr);
    EXPECT_DOUBLE_EQ(JobToolpathPosData().SafeZGap, 5.0);
}

}  // namespace unity_tpReachTest
