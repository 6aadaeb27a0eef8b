// Every drawing and editing command in the running program, offscreen: each
// one on the drawing toolbox pages and the Design menu has its drawn picture, a
// handler, is enabled on a small job with the selection it needs, and when run
// leaves its form in its toolbox or its tool current.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apDocumentForms.h"
#include "apFrameRules.h"
#include "apResourceCatalogue.h"
#include "rsStringTable.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "uiPictureFiles.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vcSelectionList.h"
#include "tpRunningProgram.h"
#include "../../../design/tests/vcDesignTestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace unity_tpDesignCommandsTest {

namespace {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

// The commands of the drawing toolbox's drawing and editing pages (not the
// file, view and toolpath pages at its top) and of the Design menu.
std::set<int> DrawingCommands() {
    std::set<int> ids;
    for (const apPageEntry& page : apDrawingPages())
        if (page.toolbar != 128 && page.toolbar != 140 && page.toolbar != 202)
            for (int id : page.commands)
                if (id != 0) ids.insert(id);
    const apMenu* menu = apFindMenu(129);
    for (std::size_t p = 0; menu && p < menu->count; ++p)
        if (std::string(menu->popups[p].caption) == "&Design") tpRunningProgram::CollectMenuCommands(menu->popups[p], ids);
    return ids;
}

enum class Needs { Nothing, TwoClosed, OneOpen, TwoOpen, OneClosed };

class DesignCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.Ready());
        vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
        for (auto [x, y] : {std::pair{10.0, 10.0}, {60.0, 10.0}}) {
            auto* square = new vcCadContour(vcTest::Square(x, y, 30));
            ASSERT_TRUE(layer->AddObject(square, true));
            closed.push_back(square);
        }
        for (double y : {60.0, 80.0}) {
            auto* line = new vcCadContour(vcTest::Open({{10, y}, {30, y + 8}, {50, y + 5}}));
            ASSERT_TRUE(layer->AddObject(line, true));
            open.push_back(line);
        }
    }
    void Run(int command) { program.Run(command); }
    void Select(Needs needs) {
        Doc()->ActivateSelectTool(0, false);
        vcSelectionList& selection = *Doc()->GetSelection();
        selection.Clear();
        const auto add = [&selection](vcCadObject* o) { selection.Add(o, true, false); };
        switch (needs) {
            case Needs::Nothing: break;
            case Needs::TwoClosed: add(closed[0]), add(closed[1]); break;
            case Needs::OneClosed: add(closed[0]); break;
            case Needs::OneOpen: add(open[0]); break;
            case Needs::TwoOpen: add(open[0]), add(open[1]); break;
        }
        Pump();
    }
    bool Enabled(int command) {
        uiGetCommandRouter().UpdateStates();
        return uiGetCommandRouter().Routes().State(command).enabled;
    }

    tpRunningProgram::Program program;
    MainFrame* frame = program.frame.get();
    std::vector<vcCadObject*> closed, open;
};

// What a command needs selected to be enabled, for those that need more than
// the select tool; the arranging commands act on the selection at once.
const std::map<int, Needs> kNeeds = {
    {33078, Needs::TwoClosed}, {32861, Needs::TwoClosed}, {32862, Needs::TwoClosed}, {32863, Needs::TwoClosed},
    {33091, Needs::TwoOpen},   {33092, Needs::TwoOpen},   {33093, Needs::TwoOpen},   {33095, Needs::OneOpen},
    {33096, Needs::OneOpen},   {33097, Needs::OneOpen},   {32948, Needs::OneClosed}, {33101, Needs::OneClosed},
    {33102, Needs::OneClosed}, {32949, Needs::TwoClosed}, {32950, Needs::TwoClosed}, {32945, Needs::TwoClosed},
    {32946, Needs::TwoClosed}, {32947, Needs::TwoClosed}, {32953, Needs::TwoClosed}, {32954, Needs::TwoClosed},
    {32924, Needs::OneOpen},
};

// Commands that make a tool current instead of opening a form.
const std::map<int, std::string> kTools = {
    {32826, "vcDrawSmoothPolylineTool"}, {32923, "vcSelectTool"}, {32924, "vcHandleEditTool"},
};

// Commands whose work is done when they run (no form, no tool): only their
// handler and state are checked here; their own tests run them.
const std::set<int> kActions = {33078, 33370, 33077, 32861, 32862, 32863, 33091, 33092, 33093, 33095, 33096,
                                33097, 32948, 33101, 33102, 32949, 32950, 32945, 32946, 32947, 32953, 32954,
                                33159, 33160, 33130, 33142, 33058};

}  // namespace

TEST_F(DesignCommands, EveryDrawingCommandHasItsPictureAndHandlerAndReachesItsFormOrTool) {
    const std::set<int> commands = DrawingCommands();
    ASSERT_GT(commands.size(), 50u);
    std::map<int, const apDocumentFormRow*> rows;
    for (const apDocumentFormRow& row : apDocumentFormRows()) rows[row.command] = &row;
    for (int id : commands) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(uiLoadDataPicture(rsGetDataFolder(), "icons/" + std::to_string(id), 20).isNull());
        EXPECT_NE(uiGetCommandRouter().Routes().Find(id), nullptr);
        if (id == 33370) continue;  // below, on the group that 33078 makes
        if (id == 33160) continue;  // enabled while there are guides to delete
        const auto needs = kNeeds.find(id);
        Select(needs == kNeeds.end() ? Needs::Nothing : needs->second);
        EXPECT_TRUE(Enabled(id));
        if (kActions.count(id)) continue;
        const auto tool = kTools.find(id);
        const auto row = rows.find(id);
        ASSERT_TRUE(tool != kTools.end() || row != rows.end()) << "neither a form nor a tool";
        // The last form closed as its Close button closes it: the toolbox's pages come back.
        if (frame->DrawingToolbox()->HasForm()) frame->CloseToolboxForm(true);
        if (CorvaneAppToolbox* box = frame->GetFormToolbox(); box && box->GetCurrentForm())
            frame->CloseForm(box->GetCurrentForm());
        Pump();
        Run(id);
        if (tool != kTools.end()) {
            ASSERT_NE(Doc()->GetActiveTool(), nullptr);
            EXPECT_EQ(Doc()->GetActiveTool()->GetName(), tool->second);
            continue;
        }
        const apDocumentFormRow& form = *row->second;
        CorvaneAppToolbox* box = form.toolbox == apFormToolbox::Edit ? frame->GetFormToolbox() : frame->DrawingToolbox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->HasForm()) << form.form << " " << ::testing::PrintToString(program.boxes);
        // The text forms' caption follows the selected text's layout; none is selected.
        const int caption = id == 32831 ? kTextLayoutManualCaption : form.captionId;
        // From the string table itself: a caption id it lacks would show (and
        // compare equal to) the "<missing text>" stand-in.
        std::string text;
        EXPECT_TRUE(rsLoadString(static_cast<unsigned>(caption), text)) << form.form << ": caption " << caption;
        EXPECT_EQ(box->GetCurrentFormGroup()->caption.toStdString(), text) << form.form;
    }
    // Ungroup, on the group that Group made.
    Select(Needs::TwoClosed);
    Run(33078);
    ASSERT_EQ(Doc()->GetSelection()->GetCount(), 1);
    EXPECT_TRUE(Enabled(33370));
    Run(33370);
    EXPECT_EQ(Doc()->GetSelection()->GetCount(), 2);
}

}  // namespace unity_tpDesignCommandsTest
