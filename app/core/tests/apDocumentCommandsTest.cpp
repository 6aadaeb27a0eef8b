#include "apDocumentCommands.h"

#include "CorvaneCadDoc.h"
#include "apCadDocumentHost.h"
#include "apCommandChecks.h"
#include "apCommandServices.h"
#include "dcClipboard.h"
#include "dcScriptHost.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "umUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcGuideLine.h"
#include "veEntityGroup.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "../../../design/tests/vcRecordingView.h"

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
    EXPECT_FALSE(routes.State(32948).enabled);  // centring needs a selection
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

// A document with a recording design view and two squares, both selected, the
// smaller one last (the reference the align commands keep in place).
struct EditTableFixture {
    utRecordingShell shell;
    utScopedAppShell installedShell{shell};
    apCadDocumentHost host;
    apCommandRoutes routes;
    vcRecordingView view;
    vcCadContour* big = nullptr;
    vcCadContour* small = nullptr;

    EditTableFixture() {
        apRegisterDocumentCommands(routes, host);
        EXPECT_TRUE(host.NewDocument());
        Doc().AttachView(&view);
        big = Add(vcTest::Square(0, 0, 10));
        small = Add(vcTest::Square(20, 30, 4));
    }
    ~EditTableFixture() {
        Doc().DetachView(&view);
        apUnregisterDocumentCommands(routes);
    }
    CorvaneCadDoc& Doc() { return *host.GetDocument(); }
    vcCadContour* Add(std::unique_ptr<vdContour> contour) {
        auto* object = new vcCadContour(std::move(contour));
        EXPECT_TRUE(Doc().GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        EXPECT_TRUE(Doc().GetSelection()->Add(object, true, false));
        return object;
    }
};

// Each align id moves the first square so that the named measure of its box
// meets the last selected one's: a swapped kind moves the wrong edge.
TEST(DocumentEditTable, AlignCommandsMeetTheLastSelectedObject) {
    using Measure = double (*)(const geBox2&);
    struct Case {
        int id;
        Measure a, b;  // both must meet
        char kept;     // the axis that must not move: 'x', 'y' or none
    };
    const Measure left = [](const geBox2& r) { return r.MinX; };
    const Measure right = [](const geBox2& r) { return r.MaxX; };
    const Measure top = [](const geBox2& r) { return r.MaxY; };
    const Measure bottom = [](const geBox2& r) { return r.MinY; };
    const Measure cx = [](const geBox2& r) { return (r.MinX + r.MaxX) / 2; };
    const Measure cy = [](const geBox2& r) { return (r.MinY + r.MaxY) / 2; };
    const Case cases[] = {{32949, cx, cy, 0},          {32950, left, left, 'y'}, {32945, right, right, 'y'},
                          {32946, top, top, 'x'},       {32947, bottom, bottom, 'x'}, {32953, cx, cx, 'y'},
                          {32954, cy, cy, 'x'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EditTableFixture f;
        const geBox2 before = f.big->GetBoundingBox();
        ASSERT_TRUE(f.routes.State(c.id).enabled);
        ASSERT_TRUE(f.routes.Execute(c.id));
        const geBox2 moved = f.big->GetBoundingBox();
        const geBox2 reference = f.small->GetBoundingBox();
        EXPECT_NEAR(c.a(moved), c.a(reference), 1e-9);
        EXPECT_NEAR(c.b(moved), c.b(reference), 1e-9);
        // Aligning along one axis leaves the other where it was.
        if (c.kept == 'y') {
            EXPECT_DOUBLE_EQ(moved.MinY, before.MinY);
        } else if (c.kept == 'x') {
            EXPECT_DOUBLE_EQ(moved.MinX, before.MinX);
        }
    }
}

// The idle rule of the selections, centre and align ids against the job setup
// form; the ids without a rule stay enabled; 33194 and 33195 are enabled by the
// document but run nothing here.
TEST(DocumentEditTable, UpdateRulesOfTheSelectionCommands) {
    EditTableFixture f;
    bool jobSetupOpen = true;
    apSetJobSetupOpenHook([&jobSetupOpen] { return jobSetupOpen; });
    const int idle[] = {32981, 33082, 32995, 33002, 33101, 33102, 32949, 32950, 32945,
                        32946, 32947, 32953, 32954, 33194, 33195};
    const int always[] = {33141, 33362, 32861, 32862, 32863, 32864, 32938, 32958, 32826, 33159, 33219};
    EXPECT_FALSE(f.routes.State(33160).enabled);  // no guides to delete
    for (int id : idle) EXPECT_FALSE(f.routes.State(id).enabled) << id;
    for (int id : always) EXPECT_TRUE(f.routes.State(id).enabled) << id;
    jobSetupOpen = false;
    for (int id : idle) EXPECT_TRUE(f.routes.State(id).enabled) << id;
    for (int id : {33194, 33195}) {
        EXPECT_TRUE(f.routes.State(id).handled);
        EXPECT_FALSE(f.routes.Execute(id));
    }
    apSetJobSetupOpenHook(nullptr);
    apUnregisterDocumentCommands(f.routes);
    for (int id : idle) EXPECT_FALSE(f.routes.State(id).handled) << id;
    for (int id : always) EXPECT_FALSE(f.routes.State(id).handled) << id;
}

TEST(DocumentEditTable, SelectionsZoomAndTheFilterHook) {
    EditTableFixture f;
    CorvaneCadDoc& doc = f.Doc();
    // 32958 zooms to the selection's box, and to everything with none.
    ASSERT_TRUE(f.routes.Execute(32958));
    ASSERT_EQ(f.view.zooms.size(), 1u);
    EXPECT_EQ(f.view.events.back(), "ZoomToBox");
    EXPECT_DOUBLE_EQ(f.view.zooms[0].box.MaxY, 34.0);
    EXPECT_DOUBLE_EQ(f.view.zooms[0].margin, 0.05);
    ASSERT_TRUE(f.routes.Execute(33082));  // select none
    EXPECT_TRUE(doc.GetSelection()->IsEmpty());
    ASSERT_TRUE(f.routes.Execute(32958));
    EXPECT_EQ(f.view.events.back(), "ZoomToAll");
    ASSERT_TRUE(f.routes.Execute(32981));  // select all
    EXPECT_EQ(doc.GetSelection()->GetCount(), 2);

    // Select by filter adds the selector's group; without one, or cancelled, nothing.
    const veEntityGroup onlySmall = [&] {
        doc.ClearSelection();
        doc.GetSelection()->Add(f.small, true, false);
        veEntityGroup g(doc.GetSelectionList(), false);
        doc.ClearSelection();
        doc.GetSelection()->Add(f.big, true, false);
        return g;
    }();
    EXPECT_TRUE(f.routes.Execute(33362));
    EXPECT_EQ(doc.GetSelection()->GetCount(), 1);
    int asked = 0;
    apSetGeometrySelectorHook([&](CorvaneCadDoc&) {
        ++asked;
        return asked == 1 ? nullptr : onlySmall.Clone();
    });
    EXPECT_TRUE(f.routes.Execute(33362));
    EXPECT_EQ(doc.GetSelection()->GetCount(), 1);
    EXPECT_TRUE(f.routes.Execute(33362));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(doc.GetSelection()->GetCount(), 2);
    EXPECT_TRUE(doc.GetSelection()->IsMember(f.small));
    apSetGeometrySelectorHook(nullptr);
}

TEST(DocumentEditTable, GuideLinesAndThePreviewSwitch) {
    EditTableFixture f;
    vcGuideLineManager& guides = *f.Doc().GetGuideLineManager();
    guides.SetVisible(true);
    guides.AddGuide(std::make_unique<vcGuideLine>(10.0, 0.0, 90.0));
    guides.AddGuide(std::make_unique<vcGuideLine>(0.0, 5.0, 0.0));
    EXPECT_TRUE(f.routes.State(33159).checked);
    ASSERT_TRUE(f.routes.Execute(33159));
    EXPECT_FALSE(guides.IsVisible());
    EXPECT_FALSE(f.routes.State(33159).checked);
    EXPECT_EQ(f.view.events.back(), "Invalidate(erase)");
    ASSERT_TRUE(f.routes.Execute(33160));
    EXPECT_EQ(guides.GetCount(), 0);

    EXPECT_TRUE(GetShowCompositePreviewIn2dView());  // on at start
    EXPECT_TRUE(f.routes.State(33219).checked);
    ASSERT_TRUE(f.routes.Execute(33219));
    EXPECT_FALSE(GetShowCompositePreviewIn2dView());
    EXPECT_FALSE(f.routes.State(33219).checked);
    ASSERT_TRUE(f.routes.Execute(33219));
    EXPECT_TRUE(GetShowCompositePreviewIn2dView());
    // No 3D view: the material block switch is off.
    EXPECT_FALSE(f.routes.State(33202).enabled);
}

// Paste follows the private format or a script on the clipboard, never while working.
TEST(DocumentEditTable, PasteIsEnabledByTheFormatOrAScript) {
    EditTableFixture f;
    dcMemoryClipboard clipboard;
    dcScopedClipboard installedClipboard(clipboard);
    apRecordingCommandServices services;
    apSetCommandServices(&services);
    EXPECT_FALSE(f.routes.State(57637).enabled);
    services.scriptOnClipboard = true;
    EXPECT_TRUE(f.routes.State(57637).enabled);
    services.scriptOnClipboard = false;
    clipboard.PutData(kVectorDataFormat, {1, 2, 3});
    EXPECT_TRUE(f.routes.State(57637).enabled);
    SetAppWorking(true);
    EXPECT_FALSE(f.routes.State(57637).enabled);
    SetAppWorking(false);
    apSetCommandServices(nullptr);
}

// A document with a script on its clipboard, as the paste command sees it.
struct ScriptPasteFixture : EditTableFixture {
    ScriptPasteFixture() {
        services.scriptOnClipboard = true;
        apSetCommandServices(&services);
    }
    ~ScriptPasteFixture() { apSetCommandServices(nullptr); }
    dcMemoryClipboard clipboard;
    dcScopedClipboard installedClipboard{clipboard};
    apRecordingCommandServices services;
};

// Paste ran on a new document whose job setup was still open, a pasted script
// with it; the drawing commands wait for the setup, and so does Paste.
TEST(DocumentEditTable, PasteWaitsForTheJobSetup) {
    ScriptPasteFixture f;
    dcMemoryClipboard& clipboard = f.clipboard;
    bool jobSetupOpen = true;
    apSetJobSetupOpenHook([&jobSetupOpen] { return jobSetupOpen; });
    f.shell.confirmOutsideCode = true;
    clipboard.SetText("-- CORVANE LUA SCRIPT\nfunction main()\n    MessageBox('ran')\n    return true\nend\n");
    EXPECT_FALSE(f.routes.State(57637).enabled);
    EXPECT_FALSE(f.routes.Execute(57637));
    EXPECT_TRUE(f.shell.MessageTexts().empty()) << "the script did not run";
    jobSetupOpen = false;
    EXPECT_TRUE(f.routes.State(57637).enabled);
    EXPECT_TRUE(f.routes.Execute(57637));
    EXPECT_EQ(f.shell.MessageTexts(), std::vector<std::string>{"ran"});
    apSetJobSetupOpenHook(nullptr);
}

// The application's document commands as a pasted script reaches them.
class HostScriptCommands : public dcScriptHost {
public:
    explicit HostScriptCommands(apCadDocumentHost& host) : host_(host) {}
    void CloseDocument() override { host_.CloseDocument(); }
    void NewDocument() override { host_.NewDocument(); }

private:
    apCadDocumentHost& host_;
};

// A pasted script that closes its own document, then makes a new one: the
// first leaves at once (no open document while the script runs on) but lives
// until the paste command has returned; the second is the document after it.
TEST(DocumentEditTable, APastedScriptMayCloseTheDocumentThatRunsIt) {
    ScriptPasteFixture f;
    dcMemoryClipboard& clipboard = f.clipboard;
    HostScriptCommands commands(f.host);
    SetScriptHost(&commands);
    f.shell.confirmOutsideCode = true;
    CorvaneCadDoc* first = f.host.GetDocument();
    first->DetachView(&f.view);
    first->SetModifiedFlag(false);
    clipboard.SetText(R"(-- CORVANE LUA SCRIPT
function main()
    local layers = CadDocument().LayerManager
    local closed = CloseCurrentDocument()
    MessageBox(tostring(closed) .. ' ' .. tostring(CadDocument().Exists) .. ' ' ..
               tostring(pcall(function() return layers.Count end)))
    MessageBox(tostring(CreateNewDocument('After', Box2D(Point2D(0, 0), Point2D(40, 30)), 5, true, true)))
    return true
end
)");
    EXPECT_TRUE(f.routes.Execute(57637));
    SetScriptHost(nullptr);
    apSetCommandServices(nullptr);
    EXPECT_EQ(f.shell.MessageTexts(), (std::vector<std::string>{"true false false", "true"}));
    ASSERT_NE(f.host.GetDocument(), nullptr);
    EXPECT_NE(f.host.GetDocument(), first);
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), f.host.GetDocument());
    EXPECT_EQ(f.host.GetDocument()->GetTitle(), "After");
    f.host.GetDocument()->AttachView(&f.view);  // the fixture detaches it
}

// Inside a command the closed document is withdrawn, not freed: the command's
// own frames may still read it (the sanitizer build would see freed memory).
TEST(DocumentEditTable, ADocumentClosedDuringACommandIsDestroyedWhenTheCommandEnds) {
    utRecordingShell shell;
    utScopedAppShell installedShell(shell);
    apCadDocumentHost host;
    ASSERT_TRUE(host.NewDocument());
    CorvaneCadDoc* doc = host.GetDocument();
    // Told when the document's layer manager (a member) is destroyed.
    vcCadLayerMonitor watch(&doc->GetCadLayerManager());
    {
        apCadDocumentHost::CommandScope running(host);
        {
            apCadDocumentHost::CommandScope nested(host);
            EXPECT_TRUE(host.CloseDocument());
        }
        EXPECT_EQ(host.GetDocument(), nullptr);
        EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);
        ASSERT_NE(watch.GetManager(), nullptr) << "destroyed while its command runs";
        EXPECT_TRUE(doc->IsClosing());
        EXPECT_EQ(doc->GetCadLayerManager().GetObjectCount(), 0);
    }
    EXPECT_EQ(watch.GetManager(), nullptr);
    EXPECT_EQ(host.GetDocument(), nullptr);
}

}  // namespace

}  // namespace unity_apDocumentCommandsTest
