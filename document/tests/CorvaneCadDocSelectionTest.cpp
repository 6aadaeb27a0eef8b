// Selection commands and vector extraction over a small design: a usable layer,
// a hidden one and a locked one.
#include <gtest/gtest.h>

#include <cmath>

#include "../../design/tests/vcDesignTestSupport.h"
#include "arArchive.h"
#include "dcDocumentTestSupport.h"
#include "rsStringTable.h"
#include "tpArchiveBytes.h"
#include "umVectorUndoRedoState.h"
#include "utMessageBox.h"
#include "vcCadContour.h"
#include "vcCadObjectGroup.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace unity_CorvaneCadDocSelectionTest {

namespace {

// Runs the document's selection, extraction, deletion and tab commands against a fresh design
// whose three layers are usable, hidden and locked. A test places objects through Add or
// AddSquareAndStroke, calls a document command, then compares the selection, the layer contents,
// the undo manager and what the view and appShell recorded. Those records pile up within a test,
// so they are cleared before a step whose messages are compared as a whole list. SetUp leaves the
// document unmodified and without messages, which lets tests ascribe later changes to the command
// they call.
class DocumentSelectionTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        doc->AttachView(&view);
        view.SetMapping({0, 0}, 2.0, 480);  // pick size 4 pixels: 2 units
        vcCadLayerManager& layers = doc->GetCadLayerManager();
        usable = layers.GetActiveLayer();
        hidden = layers.GetLayerWithName("Hidden");
        hidden->SetVisible(false);
        locked = layers.GetLayerWithName("Locked");
        locked->SetLocked(true);
        // Makes the usable layer active whatever the two lookups above did; AddContoursAsObjects
        // is later expected to put its objects there.
        layers.SetActiveLayer(usable);
        doc->SetModifiedFlag(false);  // the design as just saved
        appShell.ClearRecords();
    }
    void TearDown() override {
        // The document has to go first: it still has the view attached, and as a member declared
        // before the view it would otherwise be destroyed after it.
        doc.reset();
        DocumentTest::TearDown();
    }

    // Builds the object directly on the layer, past the document's commands, so it leaves no undo
    // state and the undo counts in the tests cover only the command under test. The returned
    // pointer is for comparing and is valid only as long as the object stays alive; pass select as
    // false where the command itself must do the selecting.
    vcCadContour* Add(vcCadLayer* layer, std::unique_ptr<vdContour> contour, bool select = true) {
        auto* object = new vcCadContour(std::move(contour));
        EXPECT_TRUE(layer->AddObject(object, true));
        if (select) doc->GetSelection()->Add(object, true, false);
        return object;
    }
    // One object that makes two contours, one of them open (as a text block does).
    vcCadObjectGroup* AddSquareAndStroke(bool select = true) {
        auto* group = new vcCadObjectGroup();
        // The square covers 50 to 55 by 0 to 5 and the stroke starts at y 10, so the two contours
        // neither touch nor count as duplicates of each other.
        group->AddObject(std::make_unique<vcCadContour>(vcTest::Square(50, 0, 5)));
        group->AddObject(std::make_unique<vcCadContour>(vcTest::Open({{50, 10}, {55, 12}})));
        EXPECT_TRUE(usable->AddObject(group, true));
        if (select) doc->GetSelection()->Add(group, true, false);
        return group;
    }
    std::vector<std::uint8_t> LayerBytes() { return dcTest::DocumentLayerBytes(*doc); }
    std::vector<std::string> MessageTexts() const { return appShell.MessageTexts(); }

    std::unique_ptr<CorvaneCadDoc> doc;
    vcRecordingView view;
    vcCadLayer* usable = nullptr;
    vcCadLayer* hidden = nullptr;
    vcCadLayer* locked = nullptr;
};

TEST_F(DocumentSelectionTest, ObjectsOnHiddenOrLockedLayersAreLeftOut) {
    Add(hidden, vcTest::Square(0, 0, 10));
    Add(locked, vcTest::Square(20, 0, 10));
    // Both objects are selected, yet neither may be extracted, so the result is null and the user
    // is told with text 102.
    EXPECT_EQ(doc->GetVisibleContourGroup(nullptr, true), nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{rsGetString(102)});

    Add(usable, vcTest::Square(40, 0, 10));
    bool exact = false;
    std::unique_ptr<vdContourGroup> group = doc->GetVisibleContourGroup(&exact, true);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Count(), 1);
    // The two excluded objects are still selected; one contour of area 10 x 10 = 100 shows that
    // only the newly added square came through.
    EXPECT_DOUBLE_EQ(group->GetHead()->Area(), 100.0);
}

// Which text asks to confirm dropped vectors, by what was dropped and whether
// one selected object made several contours with an open one.
TEST_F(DocumentSelectionTest, ConfirmationTextByWhatWasDropped) {
    struct Case {
        const char* what;
        bool fromOneObject;
        bool duplicate;
        std::string expected;
    };
    // The numbers in each text are the dropped contours followed by those left. With a duplicate,
    // four contours are selected: the small square, the stroke and two equal squares. One open and
    // one duplicate drop out, which gives 1, 1, 2; without the duplicate it is 1, 2.
    const std::vector<Case> cases = {
        {"open from one object", true, false, rsFormatString(816, 1, 2)},
        {"open and duplicates from one object", true, true, rsFormatString(817, 1, 1, 2)},
        {"open from its own object", false, false, rsFormatString(818, 1, 2)},
        {"open and duplicates", false, true, rsFormatString(819, 1, 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is emptied before the layer's objects are deleted, so that it keeps no
        // pointers to them.
        doc->ClearSelection();
        usable->DeleteAllObjects();
        appShell.ClearRecords();
        if (c.fromOneObject) {
            AddSquareAndStroke();
        } else {
            Add(usable, vcTest::Square(50, 0, 5));
            Add(usable, vcTest::Open({{50, 10}, {55, 12}}));
        }
        Add(usable, vcTest::Square(0, 0, 10));
        if (c.duplicate) Add(usable, vcTest::Square(0, 0, 10));
        const veEntityGroup entities(doc->GetSelection(), true);
        std::unique_ptr<vdContourGroup> group = doc->GetSelectedContourGroup(&entities, nullptr, true, true, true);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Count(), 2);
        ASSERT_EQ(appShell.Messages().size(), 1u);
        EXPECT_EQ(appShell.Messages()[0].text, c.expected);
        EXPECT_EQ(appShell.Messages()[0].type, 129u);
    }
    // Cancel drops the whole group; duplicates alone use 815.
    appShell.ClearRecords();
    // Set before the call, because the question is asked and answered inside it.
    appShell.PresetAnswer(utIDCANCEL);
    // The design is still that of the last case. The fourth argument is now false, so the open
    // stroke stays in: four contours less one duplicate leave the 3 in the text.
    const veEntityGroup entities(doc->GetSelection(), true);
    EXPECT_EQ(doc->GetSelectedContourGroup(&entities, nullptr, true, false, true), nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{rsFormatString(815, 1, 3)});
}

TEST_F(DocumentSelectionTest, SelectDuplicatesSelectsExactlyTheCopies) {
    vcCadContour* a = Add(usable, vcTest::Square(0, 0, 10), false);
    vcCadContour* b = Add(usable, vcTest::Square(0, 0, 10), false);
    Add(usable, vcTest::Square(30, 0, 10), false);
    doc->SelectDuplicateVectors();
    ASSERT_EQ(doc->GetSelection()->GetCount(), 1);
    EXPECT_TRUE(doc->GetSelection()->GetHead() == a || doc->GetSelection()->GetHead() == b);
    // Either square may be taken as the copy, but exactly one of the pair must be selected;
    // selecting both would let a later delete remove the shape altogether.
    EXPECT_NE(a->IsSelected(), b->IsSelected());
    EXPECT_TRUE(MessageTexts().empty());

    // Without duplicates: message 4004 and nothing selected.
    doc->ClearSelection();
    // RemoveObject only detaches the object, so the caller deletes it. The selection was cleared
    // first because this may be the copy that was selected.
    delete usable->RemoveObject(a);
    doc->SelectDuplicateVectors();
    EXPECT_EQ(doc->GetSelection()->GetCount(), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{rsGetString(4004)});
}

TEST_F(DocumentSelectionTest, AClosedTwoSpanContourWithoutAreaIsOpen) {
    // A line out to (10, 0) and back to the start: the ends meet, so IsClosed holds, but nothing
    // is enclosed. The command must therefore look beyond IsClosed.
    auto there = std::make_unique<vdContour>(0.001);
    there->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    there->LineTo(0, 0);
    ASSERT_TRUE(there->IsClosed());
    vcCadContour* degenerate = Add(usable, std::move(there), false);
    Add(usable, vcTest::Square(30, 0, 10), false);
    // A truly open contour that must not be selected, since its layer is hidden. It also stays for
    // the second half, where the message still has to say that nothing was found.
    Add(hidden, vcTest::Open({{0, 0}, {5, 5}}), false);
    doc->SelectOpenVectors();
    ASSERT_EQ(doc->GetSelection()->GetCount(), 1);
    EXPECT_EQ(doc->GetSelection()->GetHead(), degenerate);

    doc->ClearSelection();
    delete usable->RemoveObject(degenerate);
    doc->SelectOpenVectors();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{rsGetString(223)});
}

TEST_F(DocumentSelectionTest, DeleteIsOneUndoStepThatRestoresTheLayersExactly) {
    doc->DeleteSelection();  // nothing selected: nothing recorded
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());

    Add(usable, vcTest::Square(0, 0, 10));
    Add(usable, vcTest::Square(20, 0, 10));
    // Left unselected, so it must survive the delete as the one object remaining on the layer.
    AddSquareAndStroke(false);
    // Taken with everything in place, so the comparison after undo covers the layers' whole stored
    // content and not just the object count.
    const std::vector<std::uint8_t> before = LayerBytes();
    view.events.clear();
    doc->DeleteSelection();
    EXPECT_EQ(usable->GetCount(), 1);
    EXPECT_TRUE(doc->GetSelection()->IsEmpty());
    ASSERT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoState(0)->GetKind(), 345);
    ASSERT_EQ(view.invalidatedBoxes.size(), 1u);
    EXPECT_EQ(view.invalidatedBoxes[0].margin, 10);
    // The squares span (0, 0) to (30, 10) together; 4 units more on each side give (-4, -4) to
    // (34, 14).
    EXPECT_EQ(view.invalidatedBoxes[0].box, geBox2(gePoint2(-4, -4), gePoint2(34, 14)));  // grown by 2 x 2 units

    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(LayerBytes(), before);
}

TEST_F(DocumentSelectionTest, RemoveSelectedObjectsRecordsOneStateAndAnswersTheBox) {
    Add(usable, vcTest::Square(0, 0, 10));
    Add(usable, vcTest::Square(20, 5, 10));
    const geBox2 box = doc->RemoveSelectedObjects();
    // The union of 0 to 10 by 0 to 10 and 20 to 30 by 5 to 15, without the margin that
    // DeleteSelection adds for redrawing.
    EXPECT_EQ(box, geBox2(gePoint2(0, 0), gePoint2(30, 15)));
    EXPECT_EQ(usable->GetCount(), 0);
    ASSERT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoState(0)->GetKind(), 326);
    EXPECT_TRUE(doc->IsModified());
    // The first call emptied the selection, so there is nothing to measure and the box comes back
    // invalid.
    EXPECT_TRUE(doc->RemoveSelectedObjects().IsInvalid());
}

TEST_F(DocumentSelectionTest, AddContoursOnAHiddenActiveLayerShowsItAndClampsTheSheet) {
    usable->SetVisible(false);
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddTail(vcTest::Square(0, 0, 10));
    group->AddTail(vcTest::Square(20, 0, 10));
    vcCadObjectList received(false);
    // Sheet 5 is asked for in a new design, and the object must land on sheet 0 instead of keeping
    // an index out of range.
    vcCadObject* first = doc->AddContoursAsObjects(std::move(group), false, true, 0, false, &received, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(usable->IsVisible());
    EXPECT_EQ(usable->GetCount(), 2);
    EXPECT_EQ(received.GetCount(), 2);
    EXPECT_EQ(first->GetSheetIndex(), 0);
    ASSERT_EQ(doc->GetUndoManager()->GetUndoCount(), 1);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoState(0)->GetKind(), 293);
    // The record goes straight to the undo manager; the layer shown again is
    // what marks the document, as a change its file keeps.
    EXPECT_TRUE(doc->IsModified());

    auto grouped = std::make_unique<vdContourGroup>(true);
    grouped->AddTail(vcTest::Square(40, 0, 10));
    grouped->AddTail(vcTest::Open({{0, 20}, {5, 25}}));
    // With the second argument true both contours go into one object group, so the layer grows
    // from 2 objects to 3, not 4. The cast gives null if a plain contour object comes back.
    auto* g = dynamic_cast<vcCadObjectGroup*>(
        doc->AddContoursAsObjects(std::move(grouped), true, false, 0, false, nullptr, -1));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetCount(), 2);
    EXPECT_EQ(usable->GetCount(), 3);
    // An empty group makes no object, so there is none to return.
    EXPECT_EQ(doc->AddContoursAsObjects(std::make_unique<vdContourGroup>(true), false, true, 0, false, nullptr, 0),
              nullptr);
}

TEST_F(DocumentSelectionTest, EntityGroupLayerAndSelectAll) {
    vcCadContour* a = Add(usable, vcTest::Square(0, 0, 10), false);
    vcCadContour* b = Add(usable, vcTest::Square(20, 0, 10), false);
    vcCadContour* h = Add(hidden, vcTest::Square(40, 0, 10), false);
    veEntityGroup same;
    same.AddGuid(a->GetId());
    same.AddGuid(b->GetId());
    EXPECT_EQ(doc->GetEntityGroupLayer(&same, false), usable);
    // The two objects lie on different layers. The flag decides whether that is accepted, with the
    // usable layer as the answer, or gives null.
    veEntityGroup mixed;
    mixed.AddGuid(a->GetId());
    mixed.AddGuid(h->GetId());
    EXPECT_EQ(doc->GetEntityGroupLayer(&mixed, true), usable);
    EXPECT_EQ(doc->GetEntityGroupLayer(&mixed, false), nullptr);

    AddSquareAndStroke(false);
    doc->SelectAllOnSheet(false, false, false);
    EXPECT_EQ(doc->GetSelection()->GetCount(), 2);  // no group, nothing hidden
    doc->SelectAllOnSheet(false, true, false);
    // The second flag lets groups in. The two contours were already selected by the call before,
    // so 3 also shows that they are not entered twice; the object on the hidden layer stays out
    // both times.
    EXPECT_EQ(doc->GetSelection()->GetCount(), 3);
}

TEST_F(DocumentSelectionTest, TabOperationsRefuseValuesThatAreNotNumbers) {
    vcCadContour* square = Add(usable, vcTest::Square(0, 0, 100));
    // NaN makes every ordered comparison false, so a check such as "value <= 0" does not catch it;
    // infinity passes that check as well.
    const double nan = std::nan("");
    EXPECT_FALSE(doc->AddTabsToSelection(nan, 2, 10, true));
    EXPECT_FALSE(doc->AddTabsToSelection(INFINITY, 2, 10, true));
    // A refused call must leave the contour as it was, with no tabs half placed.
    EXPECT_EQ(square->CountTabs(), 0);
    EXPECT_FALSE(doc->SelectionHasTabs());
    EXPECT_TRUE(doc->AddTabsToSelection(50.0, 2, 10, true));
    EXPECT_GT(square->CountTabs(), 0);
    EXPECT_TRUE(doc->SelectionHasTabs());

    vdContourGroup contours(true);
    auto copy = vcTest::Square(0, 0, 100);
    // The contour is a separate copy, and the UUID is what ties it to the object in the design
    // that gets the tabs.
    copy->SetUuid(square->GetId());
    contours.AddTail(std::move(copy));
    EXPECT_FALSE(doc->CreateTabsFromContours(&contours, 0.0, nan, 2.0, 0));
    EXPECT_FALSE(doc->CreateTabsFromContours(&contours, 0.0, 5.0, INFINITY, 0));
    EXPECT_FALSE(doc->CreateTabsFromContours(&contours, 0.0, 0.0, 2.0, 0));
    EXPECT_TRUE(doc->CreateTabsFromContours(&contours, 0.0, 5.0, 2.0, 0));
    // One contour that leads to no object fails the whole call, although the first contour and the
    // same values were accepted just before.
    contours.AddTail(vcTest::Square(0, 0, 1));  // no UUID
    EXPECT_FALSE(doc->CreateTabsFromContours(&contours, 0.0, 5.0, 2.0, 0));
}

}  // namespace

}  // namespace unity_CorvaneCadDocSelectionTest
