#include "apDocumentCommands.h"

#include "CorvaneCadDoc.h"
#include "apCadDocumentHost.h"
#include "apCommandChecks.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "umUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "../../../design/tests/vcDesignTestSupport.h"

#include <gtest/gtest.h>

namespace unity_apDocumentCommandsTest {

namespace {

// The four rules over the cases that tell them apart: the job setup form
// disables the idle rules only; the working state disables all but the select
// tool rule (the router drops every command while working anyway).
TEST(DocumentCommandRules, OneTableOfStates) {
    struct Case {
        apDocumentState s;
        bool idle, idleSelection, notBusySelection, selectTool1, selectTool2;
    };
    const Case cases[] = {
        {{false, false, 0, false}, true, false, false, false, false},
        {{false, false, 1, false}, true, true, true, false, false},
        {{false, true, 1, false}, false, false, true, false, false},
        {{true, false, 3, false}, false, false, false, false, false},
        {{false, false, 1, true}, true, true, true, true, false},
        {{false, false, 2, true}, true, true, true, true, true},
        {{false, true, 2, true}, false, false, true, true, true},
        {{false, false, 0, true}, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.s.working << c.s.jobSetupOpen << c.s.selected << c.s.selectTool);
        EXPECT_EQ(apRuleIdle(c.s), c.idle);
        EXPECT_EQ(apRuleIdleSelection(c.s), c.idleSelection);
        EXPECT_EQ(apRuleNotBusySelection(c.s), c.notBusySelection);
        EXPECT_EQ(apRuleSelectToolSelection(c.s, 1), c.selectTool1);
        EXPECT_EQ(apRuleSelectToolSelection(c.s, 2), c.selectTool2);
    }
}

// Registered over a real document: copy, cut and delete follow the selection
// and the working count, not the job setup form; 32948 follows the idle rule;
// the empty handlers count as handled.
TEST(DocumentCommandRules, TheRoutesReadTheOpenDocument) {
    utRecordingShell shell;
    utScopedAppShell installedShell(shell);
    apCadDocumentHost host;
    apCommandRoutes routes;
    apRegisterDocumentCommands(routes, host);
    bool jobSetupOpen = false;
    apSetJobSetupOpenHook([&jobSetupOpen] { return jobSetupOpen; });
    ASSERT_TRUE(host.NewDocument());
    CorvaneCadDoc& doc = *host.GetDocument();

    EXPECT_FALSE(routes.State(57634).enabled);
    EXPECT_TRUE(routes.State(32948).enabled);
    // Always enabled, and each says why it does nothing with what is selected.
    int plates = 0;
    apSetPlateProductionHook([&plates](CorvaneCadDoc&) { ++plates; });
    EXPECT_TRUE(routes.Execute(33130));
    EXPECT_TRUE(routes.Execute(33077));
    ASSERT_EQ(shell.Messages().size(), 2u);
    EXPECT_EQ(shell.Messages()[0].text, "Select the objects to make plates of first.");
    EXPECT_EQ(shell.Messages()[1].text, "Select the text to convert to curves first.");
    auto* square = new vcCadContour(vcTest::Square(0, 0, 10));
    ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    ASSERT_TRUE(doc.GetSelection()->Add(square, true, false));
    jobSetupOpen = true;
    for (int id : {57634, 57635, 33061}) EXPECT_TRUE(routes.State(id).enabled) << id;
    EXPECT_FALSE(routes.State(32948).enabled);
    // No select tool (none is registered here): its commands stay disabled.
    for (int id : {33078, 33370, 33091, 33092, 33093, 33095, 33096, 33097})
        EXPECT_FALSE(routes.State(id).enabled) << id;
    EXPECT_TRUE(routes.Execute(33130));
    EXPECT_EQ(plates, 1);
    EXPECT_TRUE(routes.Execute(33077));  // a contour is no text
    EXPECT_EQ(shell.Messages().size(), 3u);
    apSetPlateProductionHook(nullptr);
    SetAppWorking(true);
    for (int id : {57634, 57635, 33061}) EXPECT_FALSE(routes.State(id).enabled) << id;
    SetAppWorking(false);
    for (int id : kIdleEmptyCommands) EXPECT_TRUE(routes.State(id).handled) << id;
    for (int id : kEmptyCommands) EXPECT_TRUE(routes.State(id).enabled) << id;

    apUnregisterDocumentCommands(routes);
    EXPECT_FALSE(routes.State(57634).handled);
    apSetJobSetupOpenHook(nullptr);
}

// A step whose undo empties the selection (as deleting the selected objects
// would) and counts; kind 324 names its description ("Cut").
class ClearingState : public umUndoRedoState {
public:
    explicit ClearingState(int* steps) : umUndoRedoState(324), steps_(steps) {}
    bool Undo(vcDesignDocument* document) override {
        ++*steps_;
        document->GetSelection()->Clear();
        return true;
    }
    bool Redo(vcDesignDocument* document) override { return Undo(document); }

private:
    int* steps_;
};

TEST(DocumentUndo, TheMenuTextsAndTheSelectionAcrossAStep) {
    utRecordingShell shell;
    utScopedAppShell installedShell(shell);
    apCadDocumentHost host;
    ASSERT_TRUE(host.NewDocument());
    CorvaneCadDoc& doc = *host.GetDocument();
    auto* square = new vcCadContour(vcTest::Square(0, 0, 10));
    ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    ASSERT_TRUE(doc.GetSelection()->Add(square, true, false));
    apCommandRoutes routes;  // the menu reads the texts through the command map
    apRegisterDocumentCommands(routes, host);

    // Empty list: plain texts, disabled, and an undo changes nothing.
    apUndoItem item = apUndoMenuItem(doc, false);
    EXPECT_FALSE(item.enabled);
    EXPECT_EQ(item.text, "&Undo");
    EXPECT_EQ(routes.State(57643).text, "&Undo");
    EXPECT_EQ(apUndoMenuItem(doc, true).text, "&Redo");
    EXPECT_FALSE(apUndoRedo(doc, false));
    EXPECT_EQ(doc.GetSelection()->GetCount(), 1);

    int steps = 0;
    ASSERT_TRUE(doc.AddUndoState(std::make_unique<ClearingState>(&steps)));
    item = apUndoMenuItem(doc, false);
    EXPECT_TRUE(item.enabled);
    EXPECT_EQ(item.text, "&Undo " + *doc.GetUndoManager()->GetUndoDescription());
    EXPECT_NE(item.text, "&Undo ");
    EXPECT_EQ(routes.State(57643).text, item.text);
    EXPECT_TRUE(routes.State(57643).enabled);
    SetAppWorking(true);
    EXPECT_FALSE(apUndoMenuItem(doc, false).enabled);
    EXPECT_FALSE(apUndoRedo(doc, false));
    SetAppWorking(false);

    // The step emptied the selection: the remembered objects are selected again.
    ASSERT_TRUE(apUndoRedo(doc, false));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(doc.GetSelection()->GetCount(), 1);
    EXPECT_TRUE(doc.GetSelection()->IsMember(square));
    EXPECT_TRUE(apUndoMenuItem(doc, true).enabled);
    ASSERT_TRUE(apUndoRedo(doc, true));
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(doc.GetSelection()->IsMember(square));
}

}  // namespace

}  // namespace unity_apDocumentCommandsTest
