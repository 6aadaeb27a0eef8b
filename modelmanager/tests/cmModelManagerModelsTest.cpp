/*
 * Builds the manager's simulation, working model, composite and preview bitmap over the fixture's
 * block, then reads back their grids, Z limits and heights, or the messages the job's shell
 * recorded. The models depend on each other: a composite takes the grid of a working model that
 * already exists, and making a working model later re-creates an existing composite on the new
 * grid. The order of the create and update calls in a test therefore decides which path it takes.
 * The panel hooks and the preview switch are set outside the manager object, so they are put back
 * when a test ends.
 */
#include "cmManagerTestSupport.h"
#include "cmModelManagerHooks.h"
#include "utAppShell.h"
#include "vcCadBitmap.h"

namespace {

using Manager = CorvaneModelManager;

// Counters at namespace scope, because the hooks are plain functions with no context argument. The
// test zeroes them before each creation, so that counts from the previous origin do not carry
// over.
int g_resets = 0;
int g_frees = 0;
void CountReset(rlfDrawableRelief&) { ++g_resets; }
void CountFree() { ++g_frees; }

// The simulation's surface starts at the material top as the Z origin defines it: 0 when Z zero is
// the top, otherwise the block's thickness of 10. Z_CENTRE expects the full 10 as well, not half
// of it.
TEST_F(cmManagerTest, SimulationStartsAtTheMaterialTopForEitherZOrigin) {
    const cmSimulationPanelHooks hooks{&CountReset, &CountFree};
    cmSetSimulationPanelHooks(&hooks);
    struct Case {
        std::int32_t zOrigin;
        float top;
    } cases[] = {{mcMBZOrigin::Z_TOP, 0.0f}, {mcMBZOrigin::Z_BOTTOM, 10.0f}, {mcMBZOrigin::Z_CENTRE, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zOrigin);
        job.Block().SetZOrigin(c.zOrigin);
        g_resets = g_frees = 0;
        // 40 x 20 cells over 100 x 50 mm with the origin at (-1, -2). The height checks below read
        // the first cell (0, 0) and the last one (39, 19), so a partly filled grid would show.
        ASSERT_TRUE(manager.CreateSimulation(40, 20, 100, 50, -1, -2, 0));
        const rlfDrawableRelief* s = manager.GetSimulationModel();
        EXPECT_EQ(s->GetTopLimit(), c.top);
        EXPECT_EQ(s->GetDepthLimit(), 10.0);
        EXPECT_EQ(s->GetHeight(0, 0), c.top);
        EXPECT_EQ(s->GetHeight(39, 19), c.top);
        EXPECT_EQ(s->GetOriginX(), -1.0f);
        EXPECT_EQ(s->GetOwner(), &SceneList());
        EXPECT_TRUE(s->IsVisible());   // no composite shows
        EXPECT_EQ(g_resets, 1);
        // The free hook runs once per creation, including the first one, when there is no earlier
        // simulation to drop.
        EXPECT_EQ(g_frees, 1);
    }
    manager.DeleteSimulation();
    EXPECT_EQ(manager.GetSimulationModel(), nullptr);
    // The last case left the count at 1; deleting the simulation adds the second call.
    EXPECT_EQ(g_frees, 2);
    // The hook table is a local of this test, so its registration is cleared before it goes out of
    // scope.
    cmSetSimulationPanelHooks(nullptr);
}

// Whichever of the two comes later must respect the other: a simulation made while the composite
// shows starts hidden, and a composite update hides a simulation that was showing.
TEST_F(cmManagerTest, SimulationAndCompositeAreNeverShownTogether) {
    MakeSmallGrid();
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ASSERT_TRUE(manager.CreateSimulation(40, 20, 100, 50, 0, 0, 0));
    EXPECT_FALSE(manager.GetSimulationModel()->IsVisible());
    // Swaps the visibility by hand, so that the update has to change both flags to pass the checks
    // after it.
    manager.GetCompositeModel()->SetVisible(false, false);
    manager.GetSimulationModel()->SetVisible(true, false);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    EXPECT_TRUE(manager.GetCompositeModel()->IsVisible());
    EXPECT_FALSE(manager.GetSimulationModel()->IsVisible());
}

// Two ways to have no usable grid: zero cells, and an origin that is not a number. Each attempt
// reports exactly one message and leaves no simulation behind.
TEST_F(cmManagerTest, SimulationWithoutCellsFailsWithItsMessage) {
    EXPECT_FALSE(manager.CreateSimulation(0, 0, 100, 50, 0, 0, 0));
    EXPECT_FALSE(manager.CreateSimulation(10, 10, 100, 50, NAN, 0, 0));
    ASSERT_EQ(job.shell.Messages().size(), 2u);
    EXPECT_EQ(job.shell.Messages()[0].text, Manager::kCreateSimulationError);
    EXPECT_EQ(job.shell.Messages()[0].type, 0x80u);
    EXPECT_EQ(manager.GetSimulationModel(), nullptr);
}

// Preparing needs a simulation, hence the first expected failure. After that the copy is kept as
// long as the grid stays the same.
TEST_F(cmManagerTest, PrepareSimulationReusesACopyOfTheSameGridAndRebuildsOtherwise) {
    EXPECT_FALSE(manager.PrepareSimulationModel());
    ASSERT_TRUE(manager.CreateSimulation(40, 20, 100, 50, 0, 0, 0));
    ASSERT_TRUE(manager.PrepareSimulationModel());
    cmMeshModel* copy = manager.GetSimulationCopy();
    ASSERT_NE(copy, nullptr);
    // Changed after the copy was made, so -2.5 can reach the copy only if the second prepare
    // writes the heights again.
    manager.GetSimulationModel()->SetHeight(3, 4, -2.5f);
    ASSERT_TRUE(manager.PrepareSimulationModel());
    EXPECT_EQ(manager.GetSimulationCopy(), copy);   // same copy, heights replaced
    EXPECT_EQ(copy->GetHeight(3, 4), -2.5f);

    ASSERT_TRUE(manager.CreateSimulation(30, 20, 100, 50, 0, 0, 0));
    EXPECT_EQ(manager.GetSimulationCopy(), nullptr);   // dropped with the old simulation
    ASSERT_TRUE(manager.PrepareSimulationModel());
    EXPECT_EQ(manager.GetSimulationCopy()->GetColumns(), 30);
}

TEST_F(cmManagerTest, WorkingModelSpansTheMaterialAndItsCopiesHoldNoHeights) {
    manager.SetClipToMaterial(true);
    ASSERT_TRUE(manager.CreateWorkingModel(cmTestTargetCells, true, false));
    const rlfDrawableRelief* w = manager.GetExistingWorkingModel();
    ASSERT_NE(w, nullptr);
    // With 50000 cells over a 2:1 block, sqrt(50000 / 0.5) = 316.2 columns, rounded to 316.
    EXPECT_EQ(w->GetColumns(), 316);
    EXPECT_EQ(w->GetTopLimit(), 0.0);
    EXPECT_EQ(w->GetDepthLimit(), 10.0);
    const cmMeshModel* copy = manager.GetExistingWorkingCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsBlank());
    EXPECT_EQ(copy->GetTopLimit(), 0.0);
    EXPECT_TRUE(manager.GetWorkingCopy2()->IsBlank());
    // Asking for the working copy when one exists must return that same object, not a new one.
    EXPECT_EQ(manager.GetWorkingCopy(), copy);
    EXPECT_EQ(manager.GetCompositeModel(), nullptr);   // none existed: none made

    // An existing composite is re-created on the working model's grid.
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ASSERT_TRUE(manager.CreateWorkingModel(20000, true, false));
    // The two grids are compared with each other and not with a number, so the check holds
    // whatever grid the request of 20000 gives.
    EXPECT_EQ(manager.GetCompositeModel()->GetColumns(), manager.GetExistingWorkingModel()->GetColumns());
}

TEST_F(cmManagerTest, ABlankCompositeGetsNoUpdateWhenTheWorkingModelIsRemade) {
    MakeSmallGrid();
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));   // nothing in the tree: blank
    // Attached after the first composite update, so that one is not counted.
    cmUpdateCounter counter(&manager);
    ASSERT_TRUE(manager.CreateWorkingModel(cmTestTargetCells, true, false));
    EXPECT_EQ(counter.updates, 0);

    AddFlat(2.0f, 30, 25, 10, "a");
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    counter.updates = 0;
    ASSERT_TRUE(manager.CreateWorkingModel(cmTestTargetCells, true, false));
    // Exactly one update: the re-created composite has a component to render, where the blank one
    // above had nothing.
    EXPECT_EQ(counter.updates, 1);
    ExpectHeight(CompositeAt(30, 25), 2.0f);
    // With the second argument false the same call renders no composite, so the count stays at 1.
    ASSERT_TRUE(manager.CreateWorkingModel(cmTestTargetCells, false, false));
    EXPECT_EQ(counter.updates, 1);
}

TEST_F(cmManagerTest, WorkingModelOnAFlatMaterialFailsWithItsMessage) {
    // The box has no extent in Y, so no grid can be laid over it whatever cell count is asked for.
    job.Block().Box = geBox3(gePoint3(0, 0, -5), gePoint3(100, 0, 0));
    EXPECT_FALSE(manager.CreateWorkingModel(0, true, false));
    ASSERT_EQ(job.shell.Messages().size(), 1u);
    EXPECT_EQ(job.shell.Messages()[0].text, Manager::kCreateWorkingError);
    EXPECT_EQ(manager.GetExistingWorkingModel(), nullptr);
}

TEST_F(cmManagerTest, RenderWorkingModelDrawsMarkedComponentsAndTimesOnlyWhenAsked) {
    MakeSmallGrid();
    cmInstanceNode* a = AddFlat(2.0f, 30, 25, 10, "a");
    AddFlat(2.0f, 70, 25, 10, "b");
    a->SetRenderMark(true);
    for (bool timing : {false, true}) {
        SCOPED_TRACE(timing);
        SetTimingOutput(timing);
        job.shell.ClearRecords();
        // The bar count is compared relative to this value, so the check does not depend on what
        // ClearRecords drops.
        const std::size_t bars = job.shell.ProgressBars().size();
        EXPECT_TRUE(manager.RenderWorkingModel());
        const std::vector<utRecordingShell::Message> messages = job.shell.Messages();
        ASSERT_EQ(messages.size(), timing ? 1u : 0u);
        if (timing) {
            EXPECT_EQ(messages[0].text.rfind("Render Composite Model Time taken = ", 0), 0u);
            // The time itself varies, so just the fixed ends are compared: the prefix by rfind at
            // position 0, and the last nine characters (a space, seven letters and a newline).
            EXPECT_EQ(messages[0].text.substr(messages[0].text.size() - 9), " seconds\n");
            EXPECT_EQ(messages[0].type, 0x80u);
        }
        EXPECT_EQ(job.shell.ProgressBars().size(), bars + 1);
        const rlfDrawableRelief* w = manager.GetExistingWorkingModel();
        std::int32_t ca, cb, row;
        double fx, fy;
        w->WorldToCell(30, 25, ca, row, fx, fy);
        w->WorldToCell(70, 25, cb, row, fx, fy);
        ExpectHeight(w->GetHeight(ca, row), 2.0f);
        // Component b carries no render mark, so its cell keeps the no-data value.
        EXPECT_EQ(w->GetHeight(cb, row), cmNoDataHeight);
    }
    // The busy flag and the application's working count must be back at rest after both renders.
    EXPECT_FALSE(manager.IsUpdating());
    EXPECT_EQ(GetAppWorkingCount(), 0);

    manager.ResetWorkingModel();
    EXPECT_TRUE(manager.GetExistingWorkingModel()->IsBlank());
}

TEST_F(cmManagerTest, WorkingModelPreviewIsABitmapOfTheWorkingCopy) {
    MakeSmallGrid();
    vcCadBitmap* preview = manager.GetWorkingModelPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetName(), Manager::kPreviewName);
    EXPECT_EQ(preview->GetBrightness(), 120);
    EXPECT_EQ(preview->GetImageWidth(), 316);
    EXPECT_EQ(preview->GetImageHeight(), 158);
    const cmMeshModel* copy = manager.GetExistingWorkingCopy();
    // The bitmap's box is one cell narrower than the copy it is made from.
    EXPECT_NEAR(preview->GetBoundingBox().XLength(), copy->GetSizeX() - copy->GetAverageCellSize(), 1e-4);

    cmMeshModel* copyModel = manager.GetExistingWorkingCopy();
    // These two cells give the copy its height range: the highest maps to grey 250 and the lowest
    // to 5.
    copyModel->SetHeight(10, 10, 4.0f);
    copyModel->SetHeight(11, 10, 0.0f);
    EXPECT_TRUE(manager.RefreshWorkingModelPreview(preview, copyModel, Manager::kPreviewColour));
    EXPECT_EQ(preview->GetPixel(10, 10), 250);
    EXPECT_EQ(preview->GetPixel(11, 10), 5);
    // No simulation exists in this test, so this passes a null model; the next line passes a null
    // bitmap. Both must be refused.
    EXPECT_FALSE(manager.RefreshWorkingModelPreview(preview, manager.GetSimulationModel(), 0));
    EXPECT_FALSE(manager.RefreshWorkingModelPreview(nullptr, copyModel, 0));
}

TEST_F(cmManagerTest, UpdateWithThePreviewOnAndNoWorkingModelKeepsItsComposite) {
    // The preview asks for the working copy; making it there would re-create the
    // composite the update is filling.
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));   // 1M cells from the quality
    AddFlat(2.0f, 30, 25, 10, "a");
    // Kept to compare object identity: a composite re-created during an update would have another
    // address or lose its heights.
    const rlfDrawableRelief* composite = manager.GetCompositeModel();
    Manager::SetWorkingModelPreviewShown(true);
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        manager.SetPreviewBeforeRender(before);
        ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
        EXPECT_EQ(manager.GetCompositeModel(), composite);
        ExpectHeight(CompositeAt(30, 25), 2.0f);
    }
    EXPECT_EQ(manager.GetExistingWorkingModel(), nullptr);

    // With a working model the update refreshes the preview.
    MakeSmallGrid();
    // The bitmap exists before the heights are set, so they can reach it only through a later
    // refresh.
    ASSERT_NE(manager.GetWorkingModelPreview(), nullptr);
    manager.GetExistingWorkingCopy()->SetHeight(10, 10, 4.0f);
    manager.GetExistingWorkingCopy()->SetHeight(11, 10, 0.0f);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    EXPECT_EQ(manager.GetWorkingModelPreview()->GetPixel(10, 10), 250);
}

}  // namespace

namespace {

TEST_F(cmManagerTest, RenderingAMissingWorkingModelKeepsTheCompositeRendered) {
    // Making the working model re-creates the composite on its grid; that update
    // must not be refused by the render's own busy flag.
    AddFlat(2.0f, 30, 25, 10, "a");
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ASSERT_EQ(manager.GetExistingWorkingModel(), nullptr);
    // No working model exists yet, so rendering has to make one first, and that is what re-creates
    // the composite.
    EXPECT_TRUE(manager.RenderWorkingModel());
    ASSERT_NE(manager.GetExistingWorkingModel(), nullptr);
    EXPECT_EQ(manager.GetCompositeModel()->GetColumns(), manager.GetExistingWorkingModel()->GetColumns());
    ExpectHeight(CompositeAt(30, 25), 2.0f);
}

}  // namespace
