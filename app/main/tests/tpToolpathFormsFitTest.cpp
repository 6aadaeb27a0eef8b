// The toolpath toolbox's forms fit the toolbox: the panel never scrolls
// sideways, so a control that reaches past its right edge is cut off for good.
// Every shipped post-processor is installed, as a person's data folder has them,
// since their names fill the save form's list.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "mcMachineRegistry.h"
#include "mcToolpathManager.h"
#include "mcToolpathSaver.h"
#include "tpFormControls.h"
#include "tpFormLayoutCheck.h"
#include "tpRunningProgram.h"
#include "tpToolpathSteps.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace unity_tpToolpathFormsFitTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

// The names of the visible controls of `form` whose right edge lies past the
// right edge of the panel that shows it.
std::string ControlsCutOff(QWidget* form, CorvaneTaskPanel* panel) {
    std::string cut;
    QWidget* viewport = panel->viewport();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form) || w->width() <= 0) continue;
        const int right = w->mapTo(viewport, QPoint(w->width() - 1, 0)).x();
        if (right >= viewport->width())
            cut += (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                              : w->objectName().toStdString()) +
                   " ";
    }
    return cut;
}

// The texts of the visible one-line labels of `form` that are wider than the
// label, or that a sibling control covers: a person reads them cut short.
std::string LabelsCutShort(QWidget* form) {
    std::string cut;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(form) || label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        int room = label->contentsRect().width();
        const QRect line = tpFormLayoutCheck::PlacedGeometry(label);
        for (QObject* o : label->parentWidget()->children()) {
            auto* sibling = qobject_cast<QWidget*>(o);
            if (!sibling || sibling == label || !sibling->isVisibleTo(form) || qobject_cast<QLabel*>(sibling) ||
                tpFormLayoutCheck::IsButtonRowStrip(sibling))
                continue;
            const QRect r = tpFormLayoutCheck::PlacedGeometry(sibling);
            if (r.intersects(line) && r.left() > line.left()) room = std::min(room, r.left() - line.left());
        }
        if (needed > room) cut += "\"" + label->text().toStdString() + "\" ";
    }
    return cut;
}

class ToolpathFormsFit : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-formsfit-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(
            folder, {"GRBL11_mm.pp", "RS274_NoArcs_mm.pp", "RS274_WrapX_A_mm.pp", "RS274_inch.pp", "RS274_mm.pp"}));
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
    }
    void TearDown() override {
        program.reset();
        tpToolpathSteps::LeaveDataFolder();
        if (!folder.empty()) fs::remove_all(folder);
    }
    QWidget* Form() const { return program->frame->ToolpathToolbox()->GetCurrentForm(); }

    fs::path folder;
    std::unique_ptr<tpRunningProgram::Program> program;
};

TEST_F(ToolpathFormsFit, EveryFormOfTheToolpathToolboxFitsItsWidth) {
    // A square, selected and profiled, so that every form has something to show.
    auto* square = new vcCadContour(vcTest::Square(10, 10, 30));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    Doc()->GetSelection()->Clear();
    Doc()->GetSelection()->Add(square, true, false);
    ASSERT_NE(tpFormControls::OpenProfileForm(*program), nullptr);
    ASSERT_TRUE(tpRunningProgram::Click(Form(), 1));
    Pump(30);
    if (Form()) tpRunningProgram::Click(Form(), 2);
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);

    CorvaneTaskPanel* panel = program->frame->ToolpathToolbox()->GetTaskPanel();
    ASSERT_NE(panel, nullptr);
    const struct {
        int command;
        const char* form;
    } forms[] = {
        {32896, "profile"},   {33029, "pocket"},       {33067, "drilling"}, {33137, "quick engrave"},
        {32894, "Tapercut"},  {33243, "fluting"},      {33059, "texture"},  {33241, "bevel carving"},
        {33239, "inlay"},     {32913, "preview"},      {32957, "summary"},  {32902, "save toolpaths"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        if (!program->Run(f.command)) continue;
        Pump();
        QWidget* form = Form();
        ASSERT_TRUE(form && form->isVisible());
        EXPECT_EQ(ControlsCutOff(form, panel), "");
        EXPECT_EQ(LabelsCutShort(form), "");
        program->frame->ResetToolpathToolbox();  // what each form's Close does
        Pump();
    }
}

// The pocket, drilling, V-carving, fluting, texture and bevel carving forms
// left their Close button unconnected: a click did nothing, and the form stayed
// until another command replaced it.
TEST_F(ToolpathFormsFit, EveryToolpathFormClosesWithItsClose) {
    auto* square = new vcCadContour(vcTest::Square(10, 10, 30));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    Doc()->GetSelection()->Clear();
    Doc()->GetSelection()->Add(square, true, false);
    const struct {
        int command;
        const char* form;
    } forms[] = {
        {32896, "profile"},  {33029, "pocket"},  {33067, "drilling"}, {33137, "quick engrave"}, {32894, "Tapercut"},
        {33243, "fluting"},  {33059, "texture"}, {33241, "bevel carving"}, {33239, "inlay"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        if (!program->Run(f.command)) continue;
        Pump();
        ASSERT_TRUE(Form() && Form()->isVisible());
        EXPECT_TRUE(tpRunningProgram::Click(Form(), 2));
        Pump();
        EXPECT_EQ(Form(), nullptr) << "Close closes the form";
        if (Form()) program->frame->ResetToolpathToolbox();
        Pump();
    }
}

}  // namespace unity_tpToolpathFormsFitTest
