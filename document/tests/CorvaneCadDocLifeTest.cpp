// The document's construction, destruction, new-document step and drawing,
// against recorders of the windows, the tools, the monitors and the scene.
#include <gtest/gtest.h>

#include "../../components/tests/cmModelTreeTestTree.h"
#include "CorvaneModelManager.h"
#include "dcDocumentTestSupport.h"
#include "mcDrawableMaterialBlock.h"
#include "umVectorUndoRedoState.h"
#include "../../geometry/tests/q3dRecordingView.h"
#include "vcCadContour.h"
#include "veEntityGroup.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"

namespace unity_CorvaneCadDocLifeTest {

namespace {

using dcTest::Log;

// Adds nothing to the shared fixture but a suite name; `documentShell` and `appShell`, used below,
// are inherited.
class DocumentLifeTest : public dcTest::DocumentTest {};

TEST_F(DocumentLifeTest, ConstructionMakesEveryPartInOrder) {
    CorvaneCadDoc doc;
    // The constructor itself makes the document the open one and the toolpath document; no call to
    // open or create a file is needed.
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), &doc);
    EXPECT_EQ(GetToolpathDocument(), &doc);

    const std::vector<std::string> names = {
        "vcSelectTool",       "vcHandleEditTool",     "vcDrawRectangleTool",      "vcDrawEllipseTool",
        "vcDrawCircleTool",   "vcDrawPolygonTool",    "vcDrawStarTool",           "vcTxtEntryTool",
        "vcTextEditTool",     "vcToolpathTabTool",    "vcZoomTool",               "vcPanTool",
        "vcDrawPolylineTool", "vcDrawSmoothPolylineTool", "vcBitmapSelectTool",   "vcMeasureTool",
        "vcFilletTool",       "vcNestTool",           "vcTrimTool",               "vcArcTool"};
    // Stops the test on a wrong count, so that the loop below does not index past the end of a
    // shorter list.
    ASSERT_EQ(doc.GetToolList().GetCount(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(doc.GetToolList().GetAt(i)->GetName(), names[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(doc.IsToolActive("vcSelectTool"));
    // Starts at a value other than the expected one, so the 0 checked below must have been written
    // by the call.
    unsigned char mode = 9;
    EXPECT_TRUE(doc.IsSelectToolActive(&mode));
    EXPECT_EQ(mode, 0);

    EXPECT_EQ(doc.GetUndoManager()->GetMemoryLimit(), 5000000);
    EXPECT_EQ(doc.GetUndoText(0), "&Undo");
    EXPECT_EQ(doc.GetUndoText(3), "&Redo %s");
    EXPECT_NE(doc.GetGuideLineManager(), nullptr);
    EXPECT_NE(doc.GetSnapGrid(), nullptr);
    EXPECT_NE(doc.GetModelManager(), nullptr);

    // Both material drawables join the scene during construction, the flat one first, and both
    // start hidden. The size is asserted first because the next lines index into the list.
    ASSERT_EQ(SceneList().Members().size(), 2u);
    EXPECT_EQ(SceneList().Members()[0], doc.GetFlatMaterialDrawable());
    EXPECT_EQ(SceneList().Members()[1], doc.GetWrappedMaterialDrawable());
    EXPECT_EQ(doc.GetFlatMaterialDrawable()->Colour, 10537120u);
    EXPECT_EQ(doc.GetWrappedMaterialDrawable()->Colour, 13158600u);
    EXPECT_EQ(doc.GetWrappedMaterialDrawable()->WrapKind, 2);
    EXPECT_FALSE(doc.GetFlatMaterialDrawable()->IsVisible());
    EXPECT_FALSE(doc.GetWrappedMaterialDrawable()->IsVisible());
    EXPECT_EQ(doc.GetNotesRect().left, -1);
    EXPECT_EQ(doc.GetNotesRect().bottom, -1);
    EXPECT_TRUE(doc.GetLayoutFlag());
    // Comparing the whole log, and not just looking for one entry, also shows that construction
    // made no other recorded call.
    EXPECT_EQ(Log(), std::vector<std::string>{"UpdateSelectionInfo"});
}

TEST_F(DocumentLifeTest, ConstructionResetsTheRotaryWrapping) {
    mcMaterialBlock& block = GetAppMaterialBlock();
    block.Setup(true, 300, 100, 25, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    // Wrapping has to be on before the document is made. If this failed unnoticed, the last check
    // would pass without testing anything.
    ASSERT_TRUE(SetRotaryWrapMode(1, block, 0.0));
    CorvaneCadDoc doc;
    EXPECT_FALSE(IsRotaryWrapOn());
}

TEST_F(DocumentLifeTest, DestructionRunsItsStepsInOrder) {
    // Recording tools log their own deletion. Two are registered because one alone could not show
    // that the order is newest first.
    dcTest::RegisterRecordingTools({"vcSelectTool", "vcArcTool"});
    // The monitors stand outside the inner block so that they outlive the document and can be
    // looked at after its destructor has run.
    dcTest::RecordingAppMonitor monitor;
    dcTest::RecordingTreeMonitor treeMonitor;
    {
        CorvaneCadDoc doc;
        doc.OnNewDocument();
        ASSERT_EQ(treeMonitor.GetTree(), doc.GetModelManager());
        // Gives the document one object, so that "objects=1" in the log below proves the layers
        // are still filled when the tree is detached.
        auto contour = std::make_unique<vcCadContour>(std::make_unique<vdContour>(0.001));
        ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(contour.release(), true));
        // Drops what construction and the new-document step logged; from here on only the
        // destructor writes.
        Log().clear();
    }
    EXPECT_EQ(treeMonitor.GetTree(), nullptr);
    // The scene counts fix the order of the steps: both material drawables are still listed when
    // the first notice goes out (scene=2), and they are gone by the reset (scene=0). Moving the
    // reset forward, or emptying the scene early, changes these texts.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "DocumentDestroying doc scene=2",
                         "TreeDetach objects=1 manager",
                         "ResetAfterDocument scene=0",
                         "DocumentDestroyed",
                         "Destroy vcArcTool",  // members last: the tools, newest first
                         "Destroy vcSelectTool",
                     }));
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);
    EXPECT_EQ(GetToolpathDocument(), nullptr);
    EXPECT_TRUE(SceneList().Members().empty());
}

// A step that throws leaves nothing registered: the tools made before it are
// deleted, the document is no longer current and the toolpath manager no longer
// tells it anything (under ASan, a dangling monitor would be used here).
TEST_F(DocumentLifeTest, AThrowingStepUnwindsWhatWasBuilt) {
    dcTest::RegisterRecordingTools({"vcSelectTool"});
    // Makes the UpdateSelectionInfo step throw, the one window call that construction logs in the
    // first test.
    documentShell.throwOnSelectionInfo = true;
    // An exception leaving a constructor normally destroys the finished members without running
    // the class's own destructor body. Whatever the constructor registered elsewhere therefore
    // needs its own undoing, which the checks below look for.
    EXPECT_THROW(CorvaneCadDoc doc, std::runtime_error);
    EXPECT_TRUE(Logged("Destroy vcSelectTool"));
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);
    EXPECT_EQ(GetToolpathDocument(), nullptr);
    EXPECT_TRUE(SceneList().Members().empty());
    EXPECT_EQ(umUndoRedoMonitor::GetMonitorListSize(), 0u);
    // Neither call has a check of its own. They make the toolpath manager send its notices after
    // the document has gone, and getting through them is the test.
    GetToolpathManager().DeleteAllToolpaths();
    GetToolpathManager().InvalidateAllBounds();
}

TEST_F(DocumentLifeTest, NewDocumentWithoutAScriptShowsTheJobSetup) {
    CorvaneCadDoc doc;
    // The constructor has logged its own entry by now; clearing it leaves only what OnNewDocument
    // does.
    Log().clear();
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_EQ(Log(), (std::vector<std::string>{"ShowJobSetup", "SimulateToolpath"}));
    // The posted commands are compared in order. The test with a script setting expects the same
    // four, so the way a job is set up does not alter them.
    EXPECT_EQ(appShell.PostedCommands(), (std::vector<int>{32917, 32922, 32918, 33047}));
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    ASSERT_EQ(layers.GetCount(), 2);
    EXPECT_EQ(layers.GetActiveLayer()->GetName(), "Layer 1");
    EXPECT_NE(layers.GetReservedLayer(false), nullptr);
    // The block came from the "NewFileMaterialBlock" section: a default block.
    EXPECT_TRUE(GetAppMaterialBlock().IsDefined());
}

TEST_F(DocumentLifeTest, NewDocumentFromAScriptTakesItsBlockAndTitle) {
    // The setting is never passed to the document. Making it puts it in place as the current one,
    // where OnNewDocument finds it, so it must exist before that call and live through it.
    NewDocumentSetting setting;
    setting.Title = "Sign";
    setting.Block->Setup(false, 24, 12, 0.75, mcMBXYOrigin::CENTRE, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    CorvaneCadDoc doc;
    Log().clear();
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetTitle(), "Sign");
    // Against the case without a script, StoreJobMaterial takes the place of ShowJobSetup, so the
    // user is not asked, and ShowDrawingLayout comes last.
    EXPECT_EQ(Log(), (std::vector<std::string>{"StoreJobMaterial", "SimulateToolpath", "ShowDrawingLayout"}));
    EXPECT_FALSE(GetAppMaterialBlock().InMM);
    EXPECT_DOUBLE_EQ(GetAppMaterialBlock().GetWidth(), 24.0);
    EXPECT_EQ(appShell.PostedCommands(), (std::vector<int>{32917, 32922, 32918, 33047}));
}

// Destroying an older setting must not drop a newer one a script made since.
TEST_F(DocumentLifeTest, DestroyingAnOlderSettingKeepsTheNewerOne) {
    // The order of creation is the point: the second setting has replaced the first as current by
    // the time the first is destroyed.
    auto older = std::make_unique<NewDocumentSetting>();
    NewDocumentSetting newer;
    older.reset();
    EXPECT_EQ(NewDocumentSetting::GetCurrent(), &newer);
}

// ---- drawing ---------------------------------------------------------------------------

class Callback : public vcdDrawDocEventCB {
public:
    Callback(std::string name, bool stop) : name_(std::move(name)), stop_(stop) {}
    // Writes its name into the view's own event list, with "+" before the drawing and "-" after
    // it, so the order against the other passes can be read off. The cast requires that the view
    // is a vcRecordingView. Returning true ends the round for the callbacks registered later.
    bool OnDrawDocument(CorvaneCadDoc*, vcCadView* view, bool before) override {
        static_cast<vcRecordingView*>(view)->events.push_back(name_ + (before ? "+" : "-"));
        return stop_;
    }

private:
    std::string name_;
    bool stop_;
};

// The markers of the passes, each run of object drawing folded into "Objects"
// and of sheet labels into "Sheets".
std::vector<std::string> Passes(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& e : events) {
        std::string m = e;
        if (e == "Polyline" || e == "Colour" || e == "Marker") m = "Objects";
        if (e == "Label") m = "Sheets";
        // Only neighbours are folded: Polyline, Colour, Label, Marker becomes Objects, Sheets,
        // Objects. The other markers are kept each time they occur, so a pass that ran twice would
        // show.
        if (!out.empty() && out.back() == m && (m == "Objects" || m == "Sheets")) continue;
        out.push_back(m);
    }
    return out;
}

TEST_F(DocumentLifeTest, DrawDocumentRunsItsPassesAndSheetsOnlyWhenSeveral) {
    dcTest::RegisterRecordingTools({"vcSelectTool"});
    // Static, so the pointer handed to SetDocumentPaintHooks stays valid after this test returns.
    static const dcPaintHooks hooks{
        [](vcSnapGrid&, vcCadView* v) { static_cast<vcRecordingView*>(v)->events.push_back("Grid"); },
        [](vcGuideLineManager&, vcCadView* v) { static_cast<vcRecordingView*>(v)->events.push_back("Guides"); }};
    SetDocumentPaintHooks(&hooks);
    CorvaneCadDoc doc;
    doc.OnNewDocument();
    auto contour = std::make_unique<vcCadContour>(std::make_unique<vdContour>(0.001));
    contour->GetContour()->AppendLine(gePoint2(0, 0), gePoint2(10, 0));
    ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(contour.release(), true));
    Callback first("A", false), second("B", true), third("C", false);
    // The callbacks register themselves on construction because a document is open. An
    // unregistered one would be missing from the events for the wrong reason.
    ASSERT_TRUE(first.IsRegistered() && second.IsRegistered() && third.IsRegistered());

    vcRecordingView oneSheet;
    doc.DrawDocument(&oneSheet);
    // C appears in neither round, since B answers true and stops the round both before and after
    // the drawing. The second round runs in the same order as the first, A before B, and not in
    // reverse.
    EXPECT_EQ(Passes(oneSheet.events),
              (std::vector<std::string>{"Grid", "A+", "B+", "Tool+", "Objects", "Guides", "Tool-", "A-", "B-"}));

    doc.GetCadLayerManager().SetupSheets(2, geBox2(gePoint2(0, 0), gePoint2(100, 50)), false);
    vcRecordingView twoSheets;
    doc.DrawDocument(&twoSheets);
    // The sheets (their labels among their cells) are drawn after the objects,
    // before the guides.
    const auto& ev = twoSheets.events;
    const auto firstLabel = std::find(ev.begin(), ev.end(), "Label");
    ASSERT_NE(firstLabel, ev.end());
    EXPECT_LT(std::find(ev.begin(), ev.end(), "Tool+"), firstLabel);
    // base() of the reverse iterator points one past the last label. The strict comparison thus
    // asks for at least one more event between that label and the guides.
    EXPECT_LT(std::find(ev.rbegin(), ev.rend(), "Label").base(), std::find(ev.begin(), ev.end(), "Guides"));
    // With a single sheet the sheet pass draws no label.
    EXPECT_EQ(std::count(oneSheet.events.begin(), oneSheet.events.end(), "Label"), 0);
    const std::vector<std::string> passes = Passes(twoSheets.events);
    // More sheets must not repeat the tool's pass.
    EXPECT_EQ(std::count(passes.begin(), passes.end(), "Tool+"), 1);
}

TEST_F(DocumentLifeTest, CallbacksRegisterOnlyWithADocumentAndOutliveIt) {
    // No document is open yet, so the registration tried on construction comes to nothing and has
    // to be made up for by Register below.
    Callback early("E", false);
    EXPECT_FALSE(early.IsRegistered());
    auto doc = std::make_unique<CorvaneCadDoc>();
    EXPECT_TRUE(early.Register());
    EXPECT_FALSE(doc->AddDrawDocEventCB(&early));  // listed already
    // Made while a document is open, so it lists itself without a call; with `early` that makes
    // two.
    auto late = std::make_unique<Callback>("L", false);
    EXPECT_EQ(doc->GetDrawDocEventCount(), 2);
    // The destructor takes the callback off the document's list, which is why the count falls to
    // one.
    late.reset();
    EXPECT_EQ(doc->GetDrawDocEventCount(), 1);
    doc.reset();
    // Outlives the document: its destructor must not touch it (ASan checks).
    EXPECT_FALSE(early.IsRegistered());
}

TEST_F(DocumentLifeTest, ServicesOfTheDocument) {
    CorvaneCadDoc doc;
    vcRecordingView view;
    view.SetMapping({0, 0}, 2.0, 480);  // pick size 4 pixels: 2 units
    doc.AttachView(&view);
    EXPECT_EQ(doc.GetCadView(), &view);

    doc.ZoomToMaterial(0.1);
    EXPECT_TRUE(view.zooms.empty());  // no material yet
    GetAppMaterialBlock().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(20, 10), mcMBZOrigin::Z_TOP);
    doc.ZoomToMaterial(0.1);
    ASSERT_EQ(view.zooms.size(), 1u);
    // The block spans (20, 10) to (120, 60), its corner plus 100 by 50. Taking in the origin gives
    // (0, 0) to (120, 60); the 0.1 passed in does not enlarge the recorded box.
    EXPECT_EQ(view.zooms[0].box, geBox2(gePoint2(0, 0), gePoint2(120, 60)));  // grown to the origin

    doc.SetPathName("/home/u/jobs/sign.v2.ktp");
    doc.UpdateTitleFromPath();
    // Only the folder and the last extension are dropped, so a dot inside the name survives.
    EXPECT_EQ(doc.GetTitle(), "sign.v2");

    // A null state is refused and must leave the document unmodified. Adding a real one below sets
    // the modified flag.
    EXPECT_FALSE(doc.AddUndoState(nullptr));
    EXPECT_FALSE(doc.IsModified());
    utUuid id;
    EXPECT_FALSE(doc.GetLastUndoStateId(id));
    EXPECT_TRUE(doc.AddUndoState(std::make_unique<umUndoRedoState>(293)));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetLastUndoStateId(id));

    vcGuideLine* guide = doc.AddVerticalGuide(&view, gePoint2(10, 5));
    // The reach is 4 pixels / 2 pixels per unit = 2 units. The guide stands at x = 10, so 11.9 is
    // within it and 12.1 is not.
    EXPECT_EQ(doc.FindGuideLineAt(&view, gePoint2(11.9, 0)), guide);
    EXPECT_EQ(doc.FindGuideLineAt(&view, gePoint2(12.1, 0)), nullptr);
    // A hidden guide cannot be picked, even by a point exactly on it.
    doc.GetGuideLineManager()->SetVisible(false);
    EXPECT_EQ(doc.FindGuideLineAt(&view, gePoint2(10, 0)), nullptr);
    doc.GetGuideLineManager()->SetVisible(true);
    EXPECT_TRUE(doc.RemoveGuideLineAt(&view, gePoint2(10.5, 0)));
    EXPECT_EQ(doc.GetGuideLineManager()->GetCount(), 0);

    EXPECT_EQ(doc.GetBitmapFadeLevel(), 120);
    EXPECT_EQ(doc.GetNotes(), "");
    // The notes are the document string stored under the key "Notes".
    doc.SetString("Notes", "oak");
    EXPECT_EQ(doc.GetNotes(), "oak");
}

}  // namespace

namespace {

// Bounds leave out the system layer; a transform reaches every object; the
// sheets take the material's corner and size; an entity group becomes the selection.
TEST_F(DocumentLifeTest, WholeDesignServices) {
    CorvaneCadDoc doc;
    doc.OnNewDocument();
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    auto* user = new vcCadContour(std::make_unique<vdContour>(0.001));
    user->GetContour()->AppendLine(gePoint2(0, 0), gePoint2(10, 5));
    ASSERT_TRUE(layers.GetActiveLayer()->AddObject(user, true));
    auto* preview = new vcCadContour(std::make_unique<vdContour>(0.001));
    // Lies far outside the user's contour, so if the reserved layer were counted the bounds would
    // start at (-100, -100).
    preview->GetContour()->AppendLine(gePoint2(-100, -100), gePoint2(0, 0));
    ASSERT_TRUE(layers.GetReservedLayer(false)->AddObject(preview, true));
    EXPECT_EQ(doc.GetObjectsBounds(), geBox2(gePoint2(0, 0), gePoint2(10, 5)));

    doc.TransformAllObjects(TranslationMatrix2D(geVector2(5, 1)));
    // The box (0, 0) to (10, 5) moved by (5, 1).
    EXPECT_EQ(doc.GetObjectsBounds(), geBox2(gePoint2(5, 1), gePoint2(15, 6)));
    // Whatever the transform does to the model manager's updates, they must be running again when
    // it returns.
    EXPECT_FALSE(doc.GetModelManager()->IsUpdatesSuspended());

    GetAppMaterialBlock().Setup(true, 120, 80, 10, mcMBXYOrigin::CENTRE, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    doc.FitSheetsToMaterial();
    const vcCadSheetManager& sheets = layers.GetSheetManager();
    // With a centred origin at (0, 0), the lower left corner of a 120 by 80 block is (-120/2,
    // -80/2) = (-60, -40).
    EXPECT_EQ(sheets.GetOrigin(), gePoint2(-60, -40));
    EXPECT_DOUBLE_EQ(sheets.GetWidth(), 120.0);
    EXPECT_DOUBLE_EQ(sheets.GetHeight(), 80.0);

    veEntityGroup group;
    // The group holds only the object's id, so selecting it means finding the object by that id.
    group.AddGuid(user->GetId());
    // The cast names the pointer type, which a bare nullptr would leave open where overloads
    // exist. A null group is answered with false.
    EXPECT_FALSE(doc.SelectEntityGroup(static_cast<const veEntityGroup*>(nullptr)));
    EXPECT_TRUE(doc.SelectEntityGroup(&group));
    EXPECT_TRUE(user->IsSelected());
    EXPECT_EQ(doc.GetSelection()->GetCount(), 1);
}

// A first-pass drawable that every pixel hits at `at`.
class Floor : public q3dDrawable {
public:
    bool DrawsFirst() const override { return true; }
    // Ignores the pixel and reports `at`, so a test picks the point that was hit by setting a
    // field, with no camera to set up. The other outputs are left as the caller had them.
    bool HitTest(q3dGraphicsView*, int, int, gePoint3* point, int*, int*, bool*) override {
        if (point) *point = at;
        return true;
    }
    gePoint3 at{5, 5, 0};
    bool Draw(q3dGraphicsView*) override { return true; }
    void CalculateBoundingBox() override {}
};

// The 2D selection empties on a double-click that hits nothing; a hit where no
// composite relief exists changes nothing. Undo and redo empty the selection first.
TEST_F(DocumentLifeTest, DoubleClickInThe3dViewAndUndoEmptyTheSelection) {
    CorvaneCadDoc doc;
    doc.OnNewDocument();
    vcRecordingView view;
    doc.AttachView(&view);
    auto* object = new vcCadContour(std::make_unique<vdContour>(0.001));
    object->GetContour()->AppendLine(gePoint2(0, 0), gePoint2(10, 0));
    ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
    q3dRecordingView view3d;
    DrawableListSetView(SceneList(), &view3d);

    Floor floor;
    // The scene refers to a local here. It is taken out again below, which also turns the next
    // double-click into one that hits nothing.
    DrawableListAdd(SceneList(), &floor, false, true);
    doc.GetSelection()->Add(object, true, false);
    doc.OnDoubleClick3dView(&view3d, 0, 10, 10);
    EXPECT_TRUE(object->IsSelected());  // a hit, but no composite relief

    DrawableListRemove(SceneList(), &floor, false);
    view.events.clear();
    // A miss empties the selection with Shift held (4) too, and the design view is redrawn just
    // once.
    doc.OnDoubleClick3dView(&view3d, 4, 10, 10);
    EXPECT_FALSE(object->IsSelected());
    EXPECT_EQ(view.events, std::vector<std::string>{"Invalidate(erase)"});

    // Selects the object again, so that the undo has a selection to empty. The result is read from
    // the selection and not from `object`, which the undo may have taken away.
    doc.GetSelection()->Add(object, true, false);
    doc.AddUndoState(std::make_unique<umVectorCreateState>(293, object));
    ASSERT_TRUE(doc.GetUndoManager()->UndoLastState(&doc));
    EXPECT_TRUE(doc.GetSelection()->IsEmpty());
    // The view is a local, so the scene must let go of it before the test returns.
    DrawableListSetView(SceneList(), nullptr);
}

// A 3D view that keeps what is registered with it.
class ClickRecordingView : public q3dRecordingView {
public:
    // Refuses an exact repeat of button, handler and user. The document can therefore offer its
    // handlers again on each change of views and still be listed once.
    bool AddDoubleClickHandler(bool rightButton, q3dClickHandler handler, void* user) override {
        for (const auto& h : handlers)
            if (h.right == rightButton && h.handler == handler && h.user == user) return false;
        handlers.push_back({rightButton, handler, user});
        return true;
    }
    // Goes by `user` alone, so one call drops both handlers of a document and leaves those of
    // others.
    void RemoveDoubleClickHandlers(void* user) override {
        std::erase_if(handlers, [&](const auto& h) { return h.user == user; });
    }
    struct Handler {
        bool right;
        q3dClickHandler handler;
        void* user;
    };
    std::vector<Handler> handlers;
};

// The design view and the 3D view, in either order: the document's two handlers
// reach the 3D view once, a left double click through them is the document's,
// and the document takes them back when it goes.
TEST_F(DocumentLifeTest, TwoViewsGiveThe3dViewTheDocumentsDoubleClickHandlers) {
    for (const bool viewFirst : {true, false}) {
        SCOPED_TRACE(viewFirst ? "3D view first" : "design view first");
        ClickRecordingView view3d;
        vcRecordingView view;
        {
            // The document lives in an inner block and the views outside it, so the handler list
            // can still be read after the destructor has run.
            CorvaneCadDoc doc;
            doc.OnNewDocument();
            if (viewFirst) q3dSetView(&view3d);
            doc.AttachView(&view);
            if (!viewFirst) {
                // Without a 3D view, attaching the design view has nowhere to put the handlers.
                // OnChangedViewList is the call that hands them over once the view is there.
                EXPECT_TRUE(view3d.handlers.empty());
                q3dSetView(&view3d);
                doc.OnChangedViewList();
            }
            ASSERT_EQ(view3d.handlers.size(), 2u);
            // A further change of views must not register a second pair.
            doc.OnChangedViewList();
            EXPECT_EQ(view3d.handlers.size(), 2u);
            EXPECT_FALSE(view3d.handlers[0].right);
            EXPECT_TRUE(view3d.handlers[1].right);
            EXPECT_EQ(view3d.handlers[0].user, &doc);

            auto* object = new vcCadContour(std::make_unique<vdContour>(0.001));
            object->GetContour()->AppendLine(gePoint2(0, 0), gePoint2(10, 0));
            ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
            doc.GetSelection()->Add(object, true, false);
            // Calls the stored handler with its stored user pointer, as a view would on a click.
            // The scene holds nothing to hit, so the selection empties.
            view3d.handlers[0].handler(&view3d, 0, 10, 10, view3d.handlers[0].user);  // hits nothing
            EXPECT_FALSE(object->IsSelected());
        }
        EXPECT_TRUE(view3d.handlers.empty());
        q3dSetView(nullptr);
    }
}

// On the composite: a click selects the component under it alone, Shift adds
// another, a click on a selected one deselects it; a click beside every
// component (no data there) empties the 2D selection.
TEST_F(DocumentLifeTest, DoubleClickOnComponents) {
    GetAppMaterialBlock().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    CorvaneCadDoc doc;
    CorvaneModelManager& manager = *doc.GetModelManager();
    ASSERT_TRUE(manager.CreateWorkingModel(50000, false, false));
    // Both components are placed at y = 25, one at x = 30 and one at x = 70, so the clicks below
    // pick them by position.
    const auto addFlat = [&](double x, const std::string& name) {
        const utUuid master = cmTestAddMaster(manager, cmTestFlatMaster(0.6f, name));
        cmInstanceNode* node = cmTestAddInstance(manager, master, cmTestPlace(0, 5, x, 25), 2, name);
        manager.RecalculateBounds();
        node->RecomputeZRange();
        return node;
    };
    cmInstanceNode* a = addFlat(30, "a");
    cmInstanceNode* b = addFlat(70, "b");
    // The composite has to exist before the clicks. Without it a hit changes nothing, as the
    // earlier double-click test shows.
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    Floor floor;
    DrawableListAdd(SceneList(), &floor, false, true);
    q3dRecordingView view3d;

    floor.at = gePoint3(30, 25, 0);
    doc.OnDoubleClick3dView(&view3d, 0, 1, 1);
    EXPECT_TRUE(a->IsSelected());
    floor.at = gePoint3(70, 25, 0);
    doc.OnDoubleClick3dView(&view3d, 4, 1, 1);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    // A plain click on the selected b takes only b out and leaves a selected; it does not reduce
    // the selection to b alone.
    doc.OnDoubleClick3dView(&view3d, 0, 1, 1);
    EXPECT_FALSE(b->IsSelected());
    EXPECT_TRUE(a->IsSelected());

    auto* object = new vcCadContour(std::make_unique<vdContour>(0.001));
    object->GetContour()->AppendLine(gePoint2(0, 0), gePoint2(10, 0));
    ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
    doc.GetSelection()->Add(object, true, false);
    // Halfway between the components. The floor is hit, but the composite has no data at x = 50,
    // so the click counts as one beside every component.
    floor.at = gePoint3(50, 25, 0);
    doc.OnDoubleClick3dView(&view3d, 0, 1, 1);
    EXPECT_FALSE(object->IsSelected());
    DrawableListRemove(SceneList(), &floor, false);
}

TEST_F(DocumentLifeTest, AShownTopLevelComponentGetsItsFaceAndAHiddenOneNone) {
    GetAppMaterialBlock().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    CorvaneCadDoc doc;
    CorvaneModelManager& manager = *doc.GetModelManager();
    const utUuid master = cmTestAddMaster(manager, cmTestFlatMaster(0.6f, "a"));
    cmInstanceNode* a = cmTestAddInstance(manager, master, cmTestPlace(0, 5, 30, 25), 2, "a");
    // The monitors are attached after the component was added, and the count is taken after that,
    // so the difference below comes from the visibility notices alone.
    AttachModelTreeMonitors(&manager);
    const vcCadLayer* layer = doc.GetCadLayerManager().GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    const int before = layer->GetCount();

    // The notices are sent by hand: the one for hiding must add nothing, the one for showing
    // exactly one object.
    manager.OnNodeVisibilityChanged(a->GetId(), false);
    EXPECT_EQ(layer->GetCount(), before);
    manager.OnNodeVisibilityChanged(a->GetId(), true);
    ASSERT_EQ(layer->GetCount(), before + 1);
    // The node keeps the id of the face made for it. The new object is the last in the layer, so
    // the two ids must agree.
    EXPECT_EQ(a->GetAssociatedPreviewId(), layer->GetObjects().GetTail()->GetId());
}

}  // namespace

}  // namespace unity_CorvaneCadDocLifeTest
