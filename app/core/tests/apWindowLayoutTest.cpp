/*
 * Tests saving the window layout into a vwmStateList and restoring it into another document.
 * Floating windows take part through callbacks registered by name, the main window and the two
 * view frames through apLayoutViews, and the notes rectangle through the document. FakeWindow and
 * FakeViews stand in for real windows: they supply fixed states when saving and record what
 * restoring asks of them. The last test enters through the document host instead, which passes the
 * request on to its windows.
 */
#include "apWindowLayout.h"

#include "CorvaneCadDoc.h"
#include "apCadDocumentHost.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "../../../design/tests/vcRecordingView.h"

#include <gtest/gtest.h>

namespace unity_apWindowLayoutTest {

namespace {

// A floating window as the layer window registers itself: it may not exist yet.
struct FakeWindow {
    bool exists = true;
    vwmState shown{"", true, false, false, {100, 120, 400, 520}};
    std::vector<vwmState> restored;
    // Both callbacks hold this, so the window must stay where it is until it is unregistered.
    // Saving fills in visibility and rectangle alone; the other flags and the name in a saved
    // entry come from the code that calls it. A window that does not exist answers false and
    // leaves the state as it was.
    apLayoutWindow Callbacks() {
        return {[this](vwmState& s) {
                    if (!exists) return false;
                    s.visible = shown.visible;
                    s.rect = shown.rect;
                    return true;
                },
                [this](const vwmState& s) { restored.push_back(s); }};
    }
};

struct FakeViews : apLayoutViews {
    vwmState main{"", true, false, true, {0, 0, 1280, 1000}};
    vwmState design{"", true, false, false, {10, 20, 610, 420}};
    vwmState view3d{"", true, false, false, {30, 40, 630, 440}};
    bool has3d = true;
    std::vector<std::string> calls;
    // The comma assigns the state and then answers true. The assignment also overwrites the name
    // with an empty one, so the saving code has to put the entry's name in afterwards.
    bool MainWindow(vwmState& s) override { return s = main, true; }
    bool DesignFrame(vwmState& s) override { return s = design, true; }
    // Without a 3D view the && stops before the assignment: the answer is false and s keeps its
    // values.
    bool View3dFrame(vwmState& s) override { return has3d && (s = view3d, true); }
    void CascadeFrames() override { calls.push_back("Cascade"); }
    void PlaceDesignFrame(const vwmState& s) override { calls.push_back("2d " + q3dFormatRect(s.rect)); }
    void Place3dFrame(const vwmState& s) override { calls.push_back("3d " + q3dFormatRect(s.rect)); }
};

// Builds a document, two floating windows and the views for one side of a save or restore. The
// shell is declared ahead of the host, so it is already installed when the host is built and is
// removed after the host is gone.
struct LayoutFixture {
    utRecordingShell shell;
    utScopedAppShell installedShell{shell};
    apCadDocumentHost host;
    FakeWindow layers, toolpaths;
    FakeViews views;
    LayoutFixture() {
        EXPECT_TRUE(host.NewDocument());
        apRegisterLayoutWindow(kLayerWindowLayoutName, layers.Callbacks());
        apRegisterLayoutWindow(kToolpathWindowLayoutName, toolpaths.Callbacks());
    }
    // Runs before the members are destroyed, so the registered callbacks are dropped while the
    // windows they point to still exist.
    ~LayoutFixture() {
        apUnregisterLayoutWindow(kLayerWindowLayoutName);
        apUnregisterLayoutWindow(kToolpathWindowLayoutName);
    }
    CorvaneCadDoc& Doc() { return *host.GetDocument(); }
};

// Turns an entry into one line of text, so a whole state is compared at once. After the leading 1
// come the name, the three flags in the order the struct declares them, and the rectangle. A
// missing entry reads "none", which cannot be mistaken for a stored one.
std::string Entry(const vwmStateList& list, const char* name) {
    const vwmState* s = list.FindState(name);
    return s ? vwmFormatState(*s) : std::string("none");
}

// The six entries under their two options; a window that does not exist keeps
// only its name and the filled mark; an empty notes rectangle is not stored.
TEST(WindowLayout, SavesTheEntriesTheOptionsAskFor) {
    struct Case {
        bool dialogs, views;
        int entries;
    };
    // The dialogs option brings three entries (layers, toolpaths, notes) and the views option
    // three more (main window, 2D and 3D view), hence 0, 3, 3 and 6.
    for (const Case c : {Case{false, false, 0}, Case{true, false, 3}, Case{false, true, 3}, Case{true, true, 6}}) {
        SCOPED_TRACE(::testing::Message() << c.dialogs << c.views);
        LayoutFixture f;
        f.toolpaths.exists = false;
        f.Doc().SetNotesRect({5, 6, 305, 206});
        vwmStateList list;
        apSaveWindowLayout(list, f.Doc(), f.views, {c.dialogs, c.views});
        EXPECT_EQ(list.States().size(), static_cast<std::size_t>(c.entries));
        if (c.dialogs) {
            EXPECT_EQ(Entry(list, "LayerManagementDialog"), "1|LayerManagementDialog|1|1|0|100 120 400 520|");
            EXPECT_EQ(Entry(list, "ToolpathManagementDialog"), "1|ToolpathManagementDialog|0|1|0|0 0 0 0|");
            EXPECT_EQ(Entry(list, "NoteEditingDialog"), "1|NoteEditingDialog|0|1|0|5 6 305 206|");
        }
        if (c.views) {
            EXPECT_EQ(Entry(list, "MainWindow"), "1|MainWindow|1|0|1|0 0 1280 1000|");
            EXPECT_EQ(Entry(list, "2dView"), "1|2dView|1|0|0|10 20 610 420|");
            EXPECT_EQ(Entry(list, "3dView"), "1|3dView|1|0|0|30 40 630 440|");
        }
    }
    // Unlike a floating window that does not exist, a missing 3D view leaves no entry at all.
    LayoutFixture f;  // no 3D view, never placed notes
    f.views.has3d = false;
    vwmStateList list;
    apSaveWindowLayout(list, f.Doc(), f.views, {true, true});
    EXPECT_EQ(Entry(list, "3dView"), "none");
    EXPECT_EQ(Entry(list, "NoteEditingDialog"), "none");
}

// Saved, then restored into another document: the floating windows get their
// placement, the notes rectangle comes back, the frames are cascaded, then placed.
TEST(WindowLayout, RestoresWhatWasSaved) {
    // The list lives outside the block, and the fixture that filled it is destroyed before the
    // restore. Whatever comes back must therefore have travelled through the list.
    vwmStateList list;
    {
        LayoutFixture f;
        f.toolpaths.exists = false;
        f.Doc().SetNotesRect({5, 6, 305, 206});
        apSaveWindowLayout(list, f.Doc(), f.views, {true, true});
    }
    LayoutFixture f;
    apRestoreWindowLayout(list, f.Doc(), f.views, {true, true});
    ASSERT_EQ(f.layers.restored.size(), 1u);
    EXPECT_EQ(vwmFormatState(f.layers.restored[0]), "1|LayerManagementDialog|1|1|0|100 120 400 520|");
    EXPECT_TRUE(f.toolpaths.restored.empty());  // stored without a rectangle
    EXPECT_EQ(f.Doc().GetNotesRect().right, 305);
    EXPECT_EQ(f.views.calls, (std::vector<std::string>{"Cascade", "2d 10 20 610 420", "3d 30 40 630 440"}));

    // Options off: nothing moves.
    LayoutFixture off;
    // The same filled list is used, so it is the options and not missing entries that keep
    // everything in place.
    apRestoreWindowLayout(list, off.Doc(), off.views, {false, false});
    EXPECT_TRUE(off.layers.restored.empty());
    EXPECT_TRUE(off.Doc().GetNotesRect().IsEmpty());
    EXPECT_TRUE(off.views.calls.empty());
}

// The frames are placed only for a main window of the stored size, with both
// views stored and neither zoomed.
TEST(WindowLayout, FramesKeepTheirPlaceUnlessTheStoredLayoutFits) {
    struct Case {
        const char* what;
        vwmState main;
        bool zoomed3d, has3d;
        bool placed;
    };
    // The saved main window is always the fixture's 1280 by 1000. The first row spans 200 to 1480
    // and 100 to 1100, the same size at another position, and is accepted; a width of 1279 is one
    // short and is refused.
    const Case cases[] = {
        {"same size elsewhere", {"", true, false, false, {200, 100, 1480, 1100}}, false, true, true},
        {"narrower main window", {"", true, false, false, {0, 0, 1279, 1000}}, false, true, false},
        {"3D view zoomed", {"", true, false, false, {0, 0, 1280, 1000}}, true, true, false},
        {"no 3D view stored", {"", true, false, false, {0, 0, 1280, 1000}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutFixture saved;
        // Zoom and presence are changed on the saving side only: the restoring fixture keeps its
        // ordinary 3D view, so the outcome depends on what the list holds.
        saved.views.view3d.maximised = c.zoomed3d;
        saved.views.has3d = c.has3d;
        vwmStateList list;
        apSaveWindowLayout(list, saved.Doc(), saved.views, {false, true});
        LayoutFixture f;
        f.views.main = c.main;
        apRestoreWindowLayout(list, f.Doc(), f.views, {false, true});
        // It is all or nothing: three calls for the cascade and the two placements, or none, so a
        // layout that does not fit does not cascade the frames either.
        EXPECT_EQ(f.views.calls.size(), c.placed ? 3u : 0u);
    }
}

// 33250 through the host: the document's windows are asked to restore, and the
// design view fits itself at its next resize.
TEST(WindowLayout, TheHostRestoresAndTheDesignViewFitsLater) {
    struct Windows : apDocumentWindows {
        int restored = 0;
        void RestoreWindowLayout(CorvaneCadDoc&) override { ++restored; }
    } windows;
    utRecordingShell shell;
    utScopedAppShell installedShell(shell);
    apCadDocumentHost host(&windows);
    host.RestoreWindowStates();  // no document: nothing
    EXPECT_EQ(windows.restored, 0);
    ASSERT_TRUE(host.NewDocument());
    vcRecordingView view;
    host.GetDocument()->AttachView(&view);
    host.RestoreWindowStates();
    EXPECT_EQ(windows.restored, 1);
    // The host leaves a request on the view instead of fitting it at once.
    EXPECT_TRUE(view.GetZoomToFitAtNextResize());
    // The view is declared after the host and so is destroyed first. Detaching it keeps the
    // document from holding a pointer to a view that is gone.
    host.GetDocument()->DetachView(&view);
}

}  // namespace

}  // namespace unity_apWindowLayoutTest
