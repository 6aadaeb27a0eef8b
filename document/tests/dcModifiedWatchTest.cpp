/*
 * Checks when the document's modified flag is raised and when it stays down. The fixture builds a
 * small job and clears the flag, and a test then makes one change or a few and reads the flag
 * back. Layers, guides and the undo history are reached through the document, but toolpaths and
 * tiling through the global toolpath manager, so changes made there have to find their way to the
 * document's flag. The main test walks a table of changes, each on a job of its own, and the
 * others cover a new document, mere selection, tiling that belongs to no job, and a save and load.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "dcDocumentTestSupport.h"
#include "mcDicedPanel.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathPosData.h"
#include "umUndoRedoState.h"
#include "vcCadLayer.h"
#include "vcGuideLine.h"

namespace unity_dcModifiedWatchTest {

// The null last argument leaves the toolpath without source vectors, which these tests don't need.
std::unique_ptr<mcToolpath> MakeToolpath(const std::string& name) {
    return std::make_unique<mcToolpath>(name, mctest::EndMill(), mcToolpathPosData(), nullptr);
}

// An edit that undoes and redoes without touching anything.
class NoOpEdit : public umUndoRedoState {
public:
    NoOpEdit() : umUndoRedoState(1) {}
    // Both directions report success and leave the document alone, so a flag raised by an undo or
    // redo of this edit can only come from the history itself.
    bool Undo(vcDesignDocument*) override { return true; }
    bool Redo(vcDesignDocument*) override { return true; }
};

// A new document over a 100 x 50 block with two toolpaths and two user layers,
// saved once so that it starts unmodified.
class ModifiedWatch : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The block is 10 thick with its top at z 0. It is set before doc_ exists and not in
        // MakeJob, so it is no part of the changes the tests watch.
        GetAppMaterialBlock().Box = geBox3(gePoint3{0, 0, -10}, gePoint3{100, 50, 0});
        MakeJob();
    }
    void TearDown() override {
        DropJob();
        DocumentTest::TearDown();
    }
    // Returns void because the ASSERT macros need that. The table test calls it again for each
    // case, so everything a case relies on is built here.
    void MakeJob() {
        doc_ = std::make_unique<CorvaneCadDoc>();
        doc_->OnNewDocument();
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(MakeToolpath("Profile 1")));
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(MakeToolpath("Profile 2")));
        ASSERT_TRUE(Layers().AddLayer(new vcCadLayer(std::string("Second")), -1));
        // Must come last: adding a layer marks the document, so clearing the flag any earlier
        // would leave the job modified from the start.
        doc_->SetModifiedFlag(false);
    }
    // The document goes first, then the toolpath manager, which doc_ does not hold and which
    // therefore needs its own reset. Calling this with no document is fine, since resetting an
    // empty pointer does nothing.
    void DropJob() {
        doc_.reset();
        ResetToolpathManager();
    }
    vcCadLayerManager& Layers() { return doc_->GetCadLayerManager(); }
    // Counts from 0 among the user layers; MakeJob leaves two, so 0 and 1 are valid.
    vcCadLayer* UserLayer(int n) { return Layers().GetUserLayerAt(n); }

    std::unique_ptr<CorvaneCadDoc> doc_;
};

// Starts over without MakeJob, which clears the flag itself and would hide a mark left by
// OnNewDocument.
TEST_F(ModifiedWatch, ANewDocumentWithItsFirstLayersIsNotModified) {
    DropJob();
    doc_ = std::make_unique<CorvaneCadDoc>();
    doc_->OnNewDocument();
    EXPECT_GE(Layers().GetCount(), 2);  // the first layer and the reserved one
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(ModifiedWatch, EveryChangeTheFileStoresMarksTheDocument) {
    // Each case runs on a fresh job, whose manager replaces the one before.
    const auto m = []() -> mcToolpathManager& { return GetToolpathManager(); };
    // The lambdas capture by reference and look up doc_ and the manager only when they run. They
    // therefore act on the job the loop has just made; a pointer taken while the table is built
    // would dangle after the first DropJob.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        // Tools and views record their edits in the history itself, not
        // through the document.
        {"an edit recorded in the history",
         [&] { ASSERT_TRUE(doc_->GetUndoManager()->AddUndoState(std::make_unique<NoOpEdit>())); }},
        {"undo",
         [&] {
             doc_->GetUndoManager()->AddUndoState(std::make_unique<NoOpEdit>());
             // Recording the edit has already marked the document, so the flag is cleared to leave
             // undo as the only possible cause.
             doc_->SetModifiedFlag(false);
             ASSERT_TRUE(doc_->GetUndoManager()->UndoLastState(doc_.get()));
         }},
        {"redo",
         [&] {
             doc_->GetUndoManager()->AddUndoState(std::make_unique<NoOpEdit>());
             ASSERT_TRUE(doc_->GetUndoManager()->UndoLastState(doc_.get()));
             // Redo needs an edit that was undone first. The flag is cleared after both of those
             // steps, so that only the redo can raise it.
             doc_->SetModifiedFlag(false);
             ASSERT_TRUE(doc_->GetUndoManager()->RedoLastState(doc_.get()));
         }},
        {"calculate a toolpath", [&] { ASSERT_TRUE(m().AddToolpath(MakeToolpath("Pocket"), false)); }},
        {"recalculate in place",
         [&] {
             auto again = MakeToolpath("Profile 1");
             // Taking over the id of the toolpath at 0 is what sets this case apart from adding
             // "Pocket" above.
             again->SetId(m().GetToolpath(0)->GetId());
             ASSERT_TRUE(m().AddToolpath(std::move(again), false));
         }},
        {"delete a toolpath", [&] { ASSERT_TRUE(m().DeleteToolpathAt(0)); }},
        {"copy a toolpath", [&] { ASSERT_NE(m().DuplicateToolpathAt(0), nullptr); }},
        {"move a toolpath up", [&] { ASSERT_TRUE(m().MoveCurrentUp()); }},
        {"rename a toolpath", [&] { m().SetToolpathName(m().GetToolpath(0)->GetId(), "Outside"); }},
        {"toolpath notes", [&] { m().SetToolpathNotes(m().GetToolpath(0)->GetId(), "check depth"); }},
        {"hide a toolpath", [&] { m().SetToolpathVisible(0, false, false); }},
        {"hide all toolpaths", [&] { m().SetToolpathsVisible(false, false, -1); }},
        {"new layer", [&] { ASSERT_TRUE(Layers().AddLayer(new vcCadLayer(std::string("Third")), -1)); }},
        {"delete a layer", [&] { delete Layers().RemoveLayer(UserLayer(1)); }},
        {"rename a layer", [&] { UserLayer(0)->SetName("Renamed"); }},
        {"lock a layer", [&] { UserLayer(0)->SetLocked(true); }},
        {"hide a layer",
         [&] {
             UserLayer(0)->SetVisible(false);
             // Visibility is followed by an explicit notification, unlike the rename and lock
             // cases, where the setter is the whole change.
             UserLayer(0)->NotifyChanged();
         }},
        {"reorder layers", [&] { ASSERT_TRUE(Layers().MoveLayerForward(UserLayer(0))); }},
        // Guide edits record no undo.
        {"add a guide", [&] { ASSERT_NE(doc_->AddVerticalGuide(nullptr, {10, 0}), nullptr); }},
        {"delete a guide",
         [&] {
             vcGuideLine* guide = doc_->AddVerticalGuide(nullptr, {10, 0});
             // Adding the guide marks the document too, as the case above shows, so that mark is
             // wiped before the removal.
             doc_->SetModifiedFlag(false);
             ASSERT_TRUE(doc_->GetGuideLineManager()->RemoveGuide(guide));
         }},
        {"move a guide in place",
         [&] {
             vcGuideLine* guide = doc_->AddVerticalGuide(nullptr, {10, 0});
             doc_->SetModifiedFlag(false);
             guide->SetPoint({20, 0});
             // The point is set on the guide itself; the manager is then told, and the pair counts
             // as one move.
             doc_->GetGuideLineManager()->NotifyChanged();
         }},
        {"set up tiling", [&] { ASSERT_NE(m().GetDicedPanelManager(true), nullptr); }},
        {"switch tiling on",
         [&] {
             mcDicedPanelManager* tiling = m().GetDicedPanelManager(true);
             // Creating the tiling is a change of its own, as "set up tiling" shows, so the flag
             // is cleared before the setting under test. The tiling cases below do the same.
             doc_->SetModifiedFlag(false);
             tiling->SetEnabled(true);
         }},
        {"tiling shown apart",
         [&] {
             mcDicedPanelManager* tiling = m().GetDicedPanelManager(true);
             doc_->SetModifiedFlag(false);
             tiling->SetShowInPlace(false);
         }},
        {"choose a tiling panel",
         [&] {
             mcDicedPanelManager* tiling = m().GetDicedPanelManager(true);
             doc_->SetModifiedFlag(false);
             ASSERT_TRUE(tiling->SelectPanel(0));
         }},
        {"discard the tiling",
         [&] {
             m().GetDicedPanelManager(true);
             doc_->SetModifiedFlag(false);
             m().DeletePanelManager();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DropJob();
        MakeJob();  // a fresh job for each change
        // Without this check a job that began modified would let every case pass.
        ASSERT_FALSE(doc_->IsModified());
        // An ASSERT that fails inside the lambda leaves only the lambda, so the check below still
        // runs and the loop goes on to the next case.
        c.change();
        EXPECT_TRUE(doc_->IsModified());
    }
}

TEST_F(ModifiedWatch, ChoosingWhatToWorkOnIsNoChange) {
    GetToolpathManager().SetCurrentToolpath(0, false);
    Layers().SetActiveLayer(UserLayer(1));
    // Passing false only asks for the tiling: none was set up, so the answer is null and nothing
    // is created that could mark the document.
    EXPECT_EQ(GetToolpathManager().GetDicedPanelManager(false), nullptr);
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(ModifiedWatch, TilingOutsideTheJobIsNoChange) {
    // Goes through the same kind of edits as the job's tiling, but is never handed to the toolpath
    // manager.
    mcDicedPanelManager other;  // as a file's tiling before a load takes it over
    ASSERT_TRUE(other.SetupTiling(40, 40, 0, mcDicedBorders()));
    other.SetEnabled(true);
    other.SelectPanel(0);
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(ModifiedWatch, LoadingADocumentLeavesItUnmodifiedAndLaterChangesMarkIt) {
    char pattern[] = "/tmp/dcModifiedWatchXXXXXX";
    // mkdtemp writes the folder's name over the X's, which is why the pattern is a writable array
    // and is copied only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/job.ktp";
    // Switching tiling on gives the file some tiling to store and also marks the document, so the
    // check after saving shows that SaveToFile clears the flag.
    GetToolpathManager().GetDicedPanelManager(true)->SetEnabled(true);
    ASSERT_TRUE(doc_->SaveToFile(path));
    EXPECT_FALSE(doc_->IsModified());

    // The old job is dropped first, so the two toolpaths and the tiling found below must have come
    // from the file.
    DropJob();
    doc_ = std::make_unique<CorvaneCadDoc>();
    ASSERT_TRUE(doc_->LoadDocument(path));
    EXPECT_EQ(GetToolpathManager().GetCount(), 2);
    ASSERT_NE(GetToolpathManager().GetDicedPanelManager(false), nullptr);
    EXPECT_FALSE(doc_->IsModified());

    // A clean flag after loading could also mean that nothing is being watched any more; this
    // deletion rules that out for the loaded toolpaths.
    ASSERT_TRUE(GetToolpathManager().DeleteToolpathAt(1));
    EXPECT_TRUE(doc_->IsModified());
    // The guides read with the file replace the new document's and still mark.
    doc_->SetModifiedFlag(false);
    ASSERT_NE(doc_->AddHorizontalGuide(nullptr, {0, 5}), nullptr);
    EXPECT_TRUE(doc_->IsModified());
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace unity_dcModifiedWatchTest
