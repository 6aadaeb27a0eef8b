/*
 * Exercises a CorvaneModelManager through its public calls: the rebuild of the composite relief,
 * the cell textures and their selection tint, the guards that suspend updates, and the host that
 * reaches nodes by uuid. A typical test lays out a small grid, adds flat components, runs
 * UpdateCompositeModel and reads the composite back at world points inside and outside them.
 * Counts kept by the document, the shell and a cmUpdateCounter show how many updates, redraws and
 * messages a call caused.
 */
#include <cmath>
#include <stdexcept>

#include "cmManagerTestSupport.h"
#include "cmModelManagerHooks.h"
#include "imImage.h"
#include "q3dTextureImage.h"
#include "utMessageBox.h"
#include "vcComponentHost.h"

namespace {

using Manager = CorvaneModelManager;

// Texel of a 0x00BBGGRR colour tinted toward red 200.
std::uint32_t Tinted(std::uint32_t c) {
    // Integer division rounds down in each channel, so the expected texel is exact. White gives
    // red (255 + 200) / 2 = 227 = 0xE3 and 255 / 2 = 127 = 0x7F for green and blue, together
    // 0x7F7FE3.
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return ((r + 200) / 2) | ((g / 2) << 8) | ((b / 2) << 16);
}

// The component is 10 wide around (30, 25), so the height is read at its centre and the marker at
// a point it does not reach. The composite must show the very texture object that GetCellTexture
// returns, not an equal one.
TEST_F(cmManagerTest, FirstUpdateCreatesTheCompositeOnTheMaterialAndRendersTheComponents) {
    MakeSmallGrid();
    AddFlat(3.0f, 30, 25, 10, "a");
    cmUpdateCounter counter(&manager);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, true));
    const rlfDrawableRelief* c = manager.GetCompositeModel();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetColumns(), 316);
    EXPECT_EQ(c->GetRows(), 158);
    EXPECT_FLOAT_EQ(c->GetSizeX(), 100.0f);
    ExpectHeight(CompositeAt(30, 25), 3.0f);
    EXPECT_EQ(CompositeAt(80, 25), cmNoDataHeight);   // exact: a stored marker
    EXPECT_EQ(c->GetOwner(), &SceneList());
    EXPECT_TRUE(c->IsVisible());
    EXPECT_FLOAT_EQ(c->GetGhostStrength(), Manager::kGhostOn);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(document.refresh2D, 1);
    EXPECT_FALSE(manager.IsUpdating());
    EXPECT_EQ(GetAppWorkingCount(), 0);
    EXPECT_EQ(c->GetTexture(), manager.GetCellTexture());
}

// A box without width in X fails with a message, a missing document fails silently: the message
// count stays at one through the second half.
TEST_F(cmManagerTest, NoDocumentOrNoMaterialFailsWithTheMessage) {
    // A flat material box would divide by zero: it has no grid, so no relief.
    job.Block().Box = geBox3(gePoint3(0, 0, -5), gePoint3(0, 50, 0));
    EXPECT_FALSE(manager.UpdateCompositeModel(false, false));
    ASSERT_EQ(job.shell.Messages().size(), 1u);
    EXPECT_EQ(job.shell.Messages()[0].text, Manager::kCreateCompositeError);
    EXPECT_EQ(job.shell.Messages()[0].type, 0x80u);
    EXPECT_EQ(manager.GetCompositeModel(), nullptr);

    vcDesignDocument::ResetCurrent();
    EXPECT_FALSE(manager.UpdateCompositeModel(false, false));
    EXPECT_FALSE(manager.CreateWorkingModel(0, true, true));
    EXPECT_EQ(manager.GetWorkingModel(), nullptr);
    EXPECT_EQ(job.shell.Messages().size(), 1u);
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

// The setter accepts each finite value here, and the range is applied in the update. The case 999
// follows 0.5, so 1998 also shows that freshly rendered heights are scaled; scaling the previous
// composite would give 999.
TEST_F(cmManagerTest, ZScaleAppliesOnlyStrictlyBetweenZeroAndAThousand) {
    MakeSmallGrid();
    AddFlat(2.0f, 30, 25, 10, "a");
    struct Case {
        float scale, expected;
    } cases[] = {{1.0f, 2.0f}, {0.0f, 2.0f}, {-1.0f, 2.0f}, {1000.0f, 2.0f}, {0.5f, 1.0f}, {999.0f, 1998.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ASSERT_TRUE(manager.SetZScale(c.scale));
        ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
        ExpectHeight(CompositeAt(30, 25), c.expected);
        EXPECT_EQ(CompositeAt(80, 25), cmNoDataHeight);   // exact: no data is never scaled
    }
    EXPECT_FALSE(manager.SetZScale(std::nanf("")));
    EXPECT_FALSE(manager.SetBaseZ(INFINITY));
}

// The base is the relief's origin and no part of its heights: with the base at -4 the cell still
// reads 2.
TEST_F(cmManagerTest, UpdateKeepsABaseZAndClipsBelowTheDepthLimit) {
    MakeSmallGrid();
    ASSERT_TRUE(manager.SetBaseZ(-4.0));
    AddFlat(2.0f, 30, 25, 10, "a");
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    rlfDrawableRelief* c = manager.GetCompositeModel();
    EXPECT_FLOAT_EQ(c->GetOriginZ(), -4.0f);
    ExpectHeight(CompositeAt(30, 25), 2.0f);   // rendered with the origin at 0, put back after

    // The lowest height kept is 10 - 7.5 = 2.5, so the component's 2 is cut away. The limits sit
    // on the composite itself, and the next update has to respect them.
    ASSERT_TRUE(c->SetLimits(10.0f, 7.5f));   // keep heights from 2.5 up
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    EXPECT_EQ(CompositeAt(30, 25), cmNoDataHeight);
}

// The map holds per cell the index of the component that shows there, 0 for a and 1 for b, or
// cmNoOwner between them. Selection is a bit of the same value, so a's entry turns from 0 into
// 0x8000 and the others stay.
TEST_F(cmManagerTest, SelectionTintsOnlyTheSelectedComponentsCells) {
    MakeSmallGrid();
    cmInstanceNode* a = AddFlat(2.0f, 30, 25, 10, "a");
    AddFlat(2.0f, 70, 25, 10, "b");
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    const rlfDrawableRelief* c = manager.GetCompositeModel();
    const q3dColourSetterMap& map = *manager.GetColourSetterMap();
    const q3dTextureImage& plain = *manager.GetPlainCellTexture();
    const q3dTextureImage& shown = *manager.GetCellTexture();
    std::int32_t ca = 0, cb = 0, ce = 0, row = 0;
    double fx, fy;
    c->WorldToCell(30, 25, ca, row, fx, fy);
    c->WorldToCell(70, 25, cb, row, fx, fy);
    c->WorldToCell(50, 25, ce, row, fx, fy);
    EXPECT_EQ(map.Get(ca, row), 0);
    EXPECT_EQ(map.Get(cb, row), 1);
    EXPECT_EQ(map.Get(ce, row), cmNoOwner);

    const int before = document.refresh3D;
    a->SetSelected(true);   // the manager hears of it and tints at once
    EXPECT_EQ(document.refresh3D, before + 1);
    EXPECT_EQ(map.Get(ca, row), 0x8000);
    EXPECT_EQ(map.Get(cb, row), 1);
    EXPECT_EQ(map.Get(ce, row), cmNoOwner);
    EXPECT_EQ(shown.GetTexelColour(ca, row), Tinted(plain.GetTexelColour(ca, row)));
    EXPECT_EQ(shown.GetTexelColour(cb, row), plain.GetTexelColour(cb, row));
    EXPECT_EQ(shown.GetTexelColour(ce, row), plain.GetTexelColour(ce, row));
    // Guards the comparison above: a plain colour that tints to itself, such as red 200 without
    // green or blue, would let it pass with no tint at all.
    EXPECT_NE(Tinted(plain.GetTexelColour(ca, row)), plain.GetTexelColour(ca, row));

    // Highlight off, or nothing selected: every bit clears and the texture is plain.
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 turns the highlight off while a stays selected; pass 1 turns it on and then
        // deselects a. The sampling compares 23 rows by 64 columns.
        SCOPED_TRACE(pass);
        a->SetSelected(true);
        manager.SetHighlightSelection(pass == 1);
        if (pass == 1) a->SetSelected(false);
        else manager.ApplySelectionHighlight(false);
        EXPECT_EQ(map.Get(ca, row), 0);
        for (std::int32_t r = 0; r < c->GetRows(); r += 7)
            for (std::int32_t col = 0; col < c->GetColumns(); col += 5)
                ASSERT_EQ(shown.GetTexelColour(col, r), plain.GetTexelColour(col, r));
    }
}

// White is the highest input of each channel. The mean of two values up to 255 cannot pass 255, so
// red never carries into green.
TEST_F(cmManagerTest, TintHalvesTowardRedAndNeverPassesTheChannel) {
    MakeSmallGrid();
    cmInstanceNode* a = AddFlat(2.0f, 30, 25, 10, "a");
    manager.SetTextureColour(0xFFFFFF);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    a->SetSelected(true);
    std::int32_t col = 0, row = 0;
    double fx, fy;
    manager.GetCompositeModel()->WorldToCell(30, 25, col, row, fx, fy);
    const std::uint32_t plain = manager.GetPlainCellTexture()->GetTexelColour(col, row);
    EXPECT_EQ(plain, 0xFFFFFFu);
    EXPECT_EQ(manager.GetCellTexture()->GetTexelColour(col, row), 0x7F7FE3u);   // R (255 + 200) / 2
}

// Shading starts on, so setting it on again changes nothing and redraws nothing. Off is applied to
// the present composite at once, and the next update must not bring the default strength back.
TEST_F(cmManagerTest, BasePlaneShadingSetsTheGhostAndRedrawsOnlyOnChange) {
    MakeSmallGrid();
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    const int before = document.refresh3D;
    manager.SetBasePlaneShading(true);
    EXPECT_EQ(document.refresh3D, before);
    manager.SetBasePlaneShading(false);
    EXPECT_EQ(manager.GetCompositeModel()->GetGhostStrength(), 0.0f);
    EXPECT_EQ(document.refresh3D, before + 1);
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    EXPECT_EQ(manager.GetCompositeModel()->GetGhostStrength(), 0.0f);
    manager.SetBasePlaneShading(true);
    EXPECT_FLOAT_EQ(manager.GetCompositeModel()->GetGhostStrength(), 0.4f);
}

// ---- Texture --------------------------------------------------------------------------

std::string FakePath(int index) { return index == 3 ? std::string("/nonexistent/wood.png") : std::string(); }
// The empty name answers 0, for which FakePath gives no path; -1 marks a name the list does not
// know.
int FakeIndex(const std::string& name) { return name == "Wood" ? 3 : name.empty() ? 0 : -1; }

// Oak is not in the list, so its name is dropped. Wood is in the list but its path cannot be read,
// so the name is kept and the colour shown. Each manager in the loop needs a working model of its
// own.
TEST_F(cmManagerTest, UnknownOrUnreadableMaterialsShowThePlainColour) {
    const cmMaterialListHooks hooks{&FakeIndex, &FakePath};
    cmSetMaterialListHooks(&hooks);
    struct Case {
        const char* name;
        const char* kept;
    } cases[] = {{"Oak", ""}, {"Wood", "Wood"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorvaneModelManager m;
        m.SetTextureName(c.name);
        m.SetTextureColour(0x123456);
        ASSERT_TRUE(m.CreateWorkingModel(cmTestTargetCells, false, false));
        ASSERT_TRUE(m.UpdateCompositeModel(false, false));
        EXPECT_EQ(m.GetTextureName(), c.kept);
        EXPECT_EQ(m.GetCellTexture()->GetTexelColour(5, 5), 0x123456u);
        EXPECT_EQ(m.GetPlainCellTexture()->GetTexelColour(100, 100), 0x123456u);
    }
    cmSetMaterialListHooks(nullptr);
    // Unfilled, any name is unknown.
    manager.SetTextureName("Wood");
    MakeSmallGrid();
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    EXPECT_EQ(manager.GetTextureName(), "");
}

// ---- Guard and re-entry ---------------------------------------------------------------

TEST_F(cmManagerTest, GuardsRunOneUpdateAtTheOutermostResumeWithItsFlags) {
    // The inner guard finds the updates already suspended, so it may not end the suspension,
    // neither by an explicit resume nor when its scope closes. The outer one began it and runs a
    // single update for the two requests, which answered true although no composite existed yet.
    MakeSmallGrid();
    AddFlat(2.0f, 30, 25, 10, "a");
    cmUpdateCounter counter(&manager);
    {
        CompositeUpdateGuard outer = SuspendCompositeModelUpdates(&manager, false, true);
        EXPECT_TRUE(manager.IsUpdatesSuspended());
        {
            CompositeUpdateGuard inner = SuspendCompositeModelUpdates(&manager, true, false);
            EXPECT_TRUE(inner.WasSuspended());
            EXPECT_TRUE(manager.UpdateCompositeModel(true, true));   // only marks it pending
            EXPECT_TRUE(manager.UpdateCompositeModel(true, true));
            EXPECT_EQ(manager.GetCompositeModel(), nullptr);
            EXPECT_FALSE(ResumeCompositeModelUpdates(inner));   // found it suspended: nothing
            EXPECT_TRUE(manager.IsUpdatePending());
        }
        EXPECT_TRUE(manager.IsUpdatesSuspended());
        EXPECT_EQ(counter.updates, 0);
        // Drops the shell's records, so the progress bars counted after the scope come from the
        // outer guard's update.
        job.shell.ClearRecords();
    }
    EXPECT_EQ(counter.updates, 1);
    EXPECT_FALSE(manager.IsUpdatesSuspended());
    EXPECT_FALSE(manager.IsUpdatePending());
    // The outer guard's showProgress: one progress bar.
    EXPECT_EQ(job.shell.ProgressBars().size(), 1u);

    // Nothing pending: resuming runs no update; a second resume does nothing.
    CompositeUpdateGuard quiet = SuspendCompositeModelUpdates(&manager, true, true);
    // A guard resumes once: the first call answers true though nothing was pending, the second
    // false.
    EXPECT_TRUE(ResumeCompositeModelUpdates(quiet));
    EXPECT_FALSE(ResumeCompositeModelUpdates(quiet));
    EXPECT_EQ(counter.updates, 1);

    CompositeUpdateGuard none = SuspendCompositeModelUpdates(nullptr, true, true);
    EXPECT_FALSE(ResumeCompositeModelUpdates(none));
}

// The flag starts as true, so false afterwards shows that the nested call ran and was refused. The
// refusal is not counted as an update.
TEST_F(cmManagerTest, AnUpdateFromInsideAnUpdateAnswersFalse) {
    MakeSmallGrid();
    cmUpdateCounter counter(&manager);
    bool inner = true;
    counter.inside = [&] { inner = manager.UpdateCompositeModel(false, false); };
    EXPECT_TRUE(manager.UpdateCompositeModel(false, false));
    EXPECT_FALSE(inner);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_FALSE(manager.IsUpdating());
}

// The monitor's exception reaches the caller, and the busy flag must be released on that way out
// too: left set, it would make the last update answer false, as a nested one does.
TEST_F(cmManagerTest, AFailedUpdateReleasesTheBusyFlagAndTheWorkingCount) {
    MakeSmallGrid();
    cmUpdateCounter counter(&manager);
    counter.inside = [] { throw std::runtime_error("monitor failed"); };
    EXPECT_THROW(manager.UpdateCompositeModel(false, false), std::runtime_error);
    EXPECT_FALSE(manager.IsUpdating());
    EXPECT_EQ(GetAppWorkingCount(), 0);
    counter.inside = nullptr;
    EXPECT_TRUE(manager.UpdateCompositeModel(false, false));
}

// The update inside the guard only becomes pending, so it runs in the guard's destructor while the
// logic_error is unwinding the stack. A second exception leaving that destructor would end the
// program through std::terminate.
TEST_F(cmManagerTest, AGuardUnwindingPastAFailedUpdateRecordsItInsteadOfThrowing) {
    MakeSmallGrid();
    cmUpdateCounter counter(&manager);
    counter.inside = [] { throw std::runtime_error("monitor failed"); };
    try {
        CompositeUpdateGuard guard = SuspendCompositeModelUpdates(&manager, false, false);
        manager.UpdateCompositeModel(false, false);
        throw std::logic_error("edit failed");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "edit failed");
    }
    EXPECT_EQ(manager.GetDeferredUpdateError(), "monitor failed");
    EXPECT_FALSE(manager.IsUpdatesSuspended());
    EXPECT_FALSE(manager.IsUpdating());
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

// ---- Tree overrides and the design's host -----------------------------------------------

TEST_F(cmManagerTest, HidingAComponentUpdatesTheComposite) {
    // Nothing calls UpdateCompositeModel after the first time, so the change of visibility has to
    // bring the update itself.
    MakeSmallGrid();
    cmInstanceNode* a = AddFlat(2.0f, 30, 25, 10, "a");
    ASSERT_TRUE(manager.UpdateCompositeModel(false, false));
    ExpectHeight(CompositeAt(30, 25), 2.0f);
    a->SetVisible(false);
    EXPECT_EQ(CompositeAt(30, 25), cmNoDataHeight);
    a->SetVisible(true);
    ExpectHeight(CompositeAt(30, 25), 2.0f);
}

TEST_F(cmManagerTest, HostReachesNodesByUuid) {
    MakeSmallGrid();
    cmInstanceNode* a = AddFlat(2.0f, 30, 25, 10, "a");
    const utUuid id = a->GetId();
    vcComponentHost* host = manager.GetComponentHost();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->FindNode(id));
    EXPECT_FALSE(host->FindNode(utUuid{}));

    host->SetNodeSelected(id, true);
    EXPECT_TRUE(a->IsSelected());
    geBox2 bounds;
    std::unique_ptr<imImage> image = host->RenderPreviewImage(id, 10000, 3, bounds);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsIndexed());
    EXPECT_NEAR(bounds.XLength(), 10.0, 1.0);

    // The duplicate has its own id but refers to the same master, so removing it must take away
    // one reference and leave a's.
    utUuid copy;
    ASSERT_TRUE(host->DuplicateNode(id, copy));
    EXPECT_NE(copy, id);
    EXPECT_TRUE(host->FindNode(copy));
    EXPECT_EQ(manager.GetRoot().GetChildCount(), 2u);
    host->SetAssociatedPreviewId(copy, id);
    EXPECT_EQ(manager.FindNode(copy)->GetAssociatedPreviewId(), id);

    host->RemoveNode(copy);
    EXPECT_FALSE(host->FindNode(copy));
    EXPECT_EQ(manager.GetMasters()[0]->GetCount(), 1);   // the copy's reference went with it
    host->UpdateCompositeModel();
    ExpectHeight(CompositeAt(30, 25), 2.0f);
}

TEST_F(cmManagerTest, RemoveAllEmptiesTreeAndMasters) {
    AddFlat(2.0f, 30, 25, 10, "a");
    AddFlat(2.0f, 60, 25, 10, "b");
    manager.RemoveAll();
    EXPECT_TRUE(manager.IsEmpty());
    EXPECT_EQ(manager.GetMasterCount(), 0u);
}

TEST_F(cmManagerTest, OverlayGettersAnswerNone) {
    EXPECT_EQ(manager.GetOverlayModel(), nullptr);
    EXPECT_EQ(manager.GetOverlayCombineMode(), -1);
    EXPECT_FALSE(Manager::IsWorkingModelPreviewShown());
}

}  // namespace
