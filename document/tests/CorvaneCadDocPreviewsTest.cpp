/*
 * Checks how a document keeps the drawn previews of toolpaths, and toolpath outlines, on its
 * layers. The fixture attaches a recording view to a fresh document, so a test can count both the
 * preview objects on the layers and the redraws asked for. Previews are added, replaced, found and
 * removed by toolpath id, and one test deletes a toolpath through the toolpath manager and looks
 * for the effect in the document. Events pile up in the view during a test, so a test that counts
 * redraws after some setup clears them first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../design/tests/vcDesignTestSupport.h"
#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "dcDocumentTestSupport.h"
#include "umUndoRedoState.h"
#include "vcCadContour.h"
#include "vcCadToolpathOutline.h"
#include "vcCadToolpathPreview.h"
#include "vdContourGroup.h"

namespace unity_CorvaneCadDocPreviewsTest {

class DocumentPreviews : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc_ = std::make_unique<CorvaneCadDoc>();
        doc_->AttachView(&view_);
    }
    // Takes things down in the reverse of their setup: the document goes while the toolpath
    // manager and the base fixture's state still stand.
    void TearDown() override {
        doc_.reset();
        ResetToolpathManager();
        DocumentTest::TearDown();
    }
    // Callers hand the group over by unique_ptr, so each preview needs one of its own.
    static std::unique_ptr<vdContourGroup> Square() {
        auto g = std::make_unique<vdContourGroup>();
        g->AddTail(vcTest::Square(0, 0, 10));
        return g;
    }
    // Previews of the toolpath on every layer.
    int CountPreviews(const utUuid& id) {
        int n = 0;
        vcCadLayerManager& layers = doc_->GetCadLayerManager();
        for (int i = 0; i < layers.GetCount(); ++i) {
            const vcCadObjectList& objects = layers.GetLayerAt(i)->GetObjects();
            for (auto p = objects.GetHeadPosition(); p;) {
                // GetNext returns the object at p and moves p on, which is what ends the loop.
                // Objects of other types cast to null and add 0 to the count.
                auto* preview = dynamic_cast<vcCadToolpathPreview*>(vcCadObjectList::GetNext(p));
                n += preview && preview->GetToolpathId() == id;
            }
        }
        return n;
    }
    // Counts events with exactly this text since the last clear; whatever else the view recorded
    // is left out.
    int Redraws() const { return static_cast<int>(std::count(view_.events.begin(), view_.events.end(), "Invalidate(erase)")); }

    // Declared before doc_, which is given its address, so the view outlives the document when the
    // members are destroyed.
    vcRecordingView view_;
    std::unique_ptr<CorvaneCadDoc> doc_;
};

TEST_F(DocumentPreviews, AddReplacesTheToolpathsPreviewOnTheReservedLayerAndIgnoresEmptyGroups) {
    const utUuid id = vcTest::FixedId(1);
    // An empty group and a null one both mean there is nothing to draw, so neither leaves a
    // preview or asks for a redraw.
    doc_->AddToolpathPreview(std::make_unique<vdContourGroup>(), id, 0, 0.0, true, true);
    doc_->AddToolpathPreview(nullptr, id, 0, 0.0, true, true);
    EXPECT_EQ(CountPreviews(id), 0);
    EXPECT_EQ(Redraws(), 0);

    // The two adds differ in kind, 0 and then 2, so the kind read back below tells which one
    // stayed. Replacing costs one redraw, not one for the removal and one for the add.
    doc_->AddToolpathPreview(Square(), id, 0, 3.0, true, true);
    doc_->AddToolpathPreview(Square(), id, 2, 5.0, false, false);
    EXPECT_EQ(CountPreviews(id), 1);
    EXPECT_EQ(Redraws(), 2);
    vcCadToolpathPreview* found = doc_->FindToolpathPreview(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetKind(), 2);
    EXPECT_EQ(found->GetLayerId(), doc_->GetCadLayerManager().GetReservedLayer(false)->GetId());
    EXPECT_TRUE(doc_->HasToolpathPreview(id));
    EXPECT_FALSE(doc_->HasToolpathPreview(vcTest::FixedId(2)));
    // A hidden reserved layer hides its previews from the search.
    doc_->GetCadLayerManager().GetReservedLayer(false)->SetVisible(false);
    EXPECT_EQ(doc_->FindToolpathPreview(id), nullptr);
}

TEST_F(DocumentPreviews, RemoveTakesEveryPreviewOfTheIdFromEveryLayerAndTheSelection) {
    const utUuid id = vcTest::FixedId(1);
    doc_->AddToolpathPreview(Square(), id, 0, 0.0, true, true);
    doc_->AddToolpathPreview(Square(), vcTest::FixedId(2), 0, 0.0, true, true);
    // A second preview of the same toolpath on a user layer, selected.
    vcCadLayer* user = doc_->GetCadLayerManager().GetActiveLayer();
    ASSERT_TRUE(user);
    // Built directly, because AddToolpathPreview would replace the first preview of this id
    // instead of adding a second.
    auto* stray = new vcCadToolpathPreview(id, Square(), 0, 0.0, true, true);
    ASSERT_TRUE(user->AddObject(stray, false));
    doc_->GetSelection()->AddTail(stray);
    // The adds above asked for redraws of their own; from here the count starts at zero.
    view_.events.clear();

    EXPECT_FALSE(doc_->RemoveToolpathPreview(vcTest::FixedId(9), true));
    EXPECT_EQ(Redraws(), 0);
    // Two previews go, one on the reserved layer and one on the user layer, for a single redraw.
    // The selected one has to leave the selection too.
    EXPECT_TRUE(doc_->RemoveToolpathPreview(id, true));
    EXPECT_EQ(CountPreviews(id), 0);
    EXPECT_EQ(CountPreviews(vcTest::FixedId(2)), 1);
    EXPECT_EQ(doc_->GetSelection()->GetCount(), 0);
    EXPECT_EQ(Redraws(), 1);
}

TEST_F(DocumentPreviews, DeletingTheToolpathDeletesItsPreviewAndRedraws) {
    auto tp = std::make_unique<mcToolpath>("p", mctest::EndMill(), mcToolpathPosData(), nullptr);
    // Read before the move, since tp is null once the manager has taken the toolpath.
    const utUuid id = tp->GetId();
    ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
    doc_->AddToolpathPreview(Square(), id, 0, 0.0, true, true);
    ASSERT_TRUE(doc_->HasToolpathPreview(id));
    view_.events.clear();
    // The call goes to the manager alone, so the document has to learn of the deletion by itself.
    GetToolpathManager().DeleteToolpath(id);
    EXPECT_FALSE(doc_->HasToolpathPreview(id));
    EXPECT_EQ(CountPreviews(id), 0);
    EXPECT_EQ(Redraws(), 1);
}

TEST_F(DocumentPreviews, DuplicatingAnOutlineAddsACopyWithTheNewIdsAndAnUndoState) {
    auto outline = std::make_unique<vcCadToolpathOutline>();
    outline->AddObject(std::make_unique<vcCadContour>(vcTest::Square(0, 0, 10)));
    outline->AddId(vcTest::FixedId(1));
    vcCadLayer* layer = doc_->GetCadLayerManager().GetActiveLayer();
    ASSERT_TRUE(layer);
    const utUuid originalId = outline->GetId();
    ASSERT_TRUE(layer->AddObject(outline.release(), false));
    const int before = layer->GetCount();

    utUuid made;
    EXPECT_FALSE(doc_->DuplicateToolpathOutline(vcTest::FixedId(7), {vcTest::FixedId(3)}, made));
    ASSERT_TRUE(doc_->DuplicateToolpathOutline(originalId, {vcTest::FixedId(3), vcTest::FixedId(4)}, made));
    EXPECT_NE(made, originalId);
    EXPECT_EQ(layer->GetCount(), before + 1);
    auto* copy = dynamic_cast<vcCadToolpathOutline*>(doc_->GetCadLayerManager().FindObject(made));
    ASSERT_TRUE(copy);
    // The copy carries the ids passed in and not FixedId(1) of the original: they replace the list
    // instead of extending it.
    EXPECT_EQ(copy->GetIds(), (std::vector<utUuid>{vcTest::FixedId(3), vcTest::FixedId(4)}));
    EXPECT_EQ(copy->GetCount(), 1);
    // A plain contour is no outline.
    auto* contour = new vcCadContour(vcTest::Square(5, 5, 1));
    ASSERT_TRUE(layer->AddObject(contour, false));
    EXPECT_FALSE(doc_->DuplicateToolpathOutline(contour->GetId(), {}, made));

    // One undo step takes the copy away and leaves the original in place.
    ASSERT_TRUE(doc_->GetUndoManager()->UndoLastState(doc_.get()));
    EXPECT_EQ(doc_->GetCadLayerManager().FindObject(made), nullptr);
    EXPECT_NE(doc_->GetCadLayerManager().FindObject(originalId), nullptr);
}

TEST_F(DocumentPreviews, ContoursTakenAsAnOutlineBecomeAToolpathOutline) {
    auto contours = std::make_unique<vdContourGroup>();
    contours->AddTail(vcTest::Square(0, 0, 10));
    contours->AddTail(vcTest::Square(20, 0, 10));
    // Both squares end up inside the one object returned, hence a count of 2 on a single outline.
    vcCadObject* made = doc_->AddContoursAsObjects(std::move(contours), true, false, 293, true, nullptr, 0);
    auto* outline = dynamic_cast<vcCadToolpathOutline*>(made);
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->GetCount(), 2);
}

}  // namespace unity_CorvaneCadDocPreviewsTest
