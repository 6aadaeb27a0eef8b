// The document's vector editing: group and ungroup, centre and align, join and
// close, text to curves and split text, each one undo step that gives back
// exactly what was there.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "../../text/tests/txtTestFont.h"
#include "dcVectorEditingTestSupport.h"
#include "CorvaneModelManager.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "mcMaterialBlock.h"
#include "rlfDrawableRelief.h"
#include "txtBlock.h"
#include "utMessageBox.h"
#include "vcCadBitmap.h"
#include "vcCadToolpathPreview.h"
#include "vcEnvelopeDistorter.h"
#include "vcSelectionQueries.h"

namespace unity_dcVectorEditingTest {

using dcTest::HeldKeys;

// Adds to EditingTest a material block, a test font for text objects and two checks that an edit
// is a single undo step: ExpectOneUndoStep compares the stored bytes, ExpectOneMoveStep the
// bounding boxes.
class VectorEditingTest : public dcTest::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        // The expected positions of alignment kinds 0 to 2 are worked out from this 100 x 50
        // block, so a change of size here moves them.
        GetAppMaterialBlock().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    }
    txtBlock* AddText(const char* text, double x, double y, bool select = true) {
        // The cast holds because AddObject returns the very pointer it was given, here a txtBlock.
        return static_cast<txtBlock*>(
            AddObject(std::make_unique<txtBlock>(text, font, x, y, geVector2{1, 0}, false), select));
    }
    static gePoint2 MinOf(vcCadObject* o) {
        const geBox2& b = o->GetBoundingBox();
        return {b.MinX, b.MinY};
    }
    // One undo entry more, the batch closed, and undo and redo giving the bytes
    // of before and after.
    void ExpectOneUndoStep(const std::vector<std::uint8_t>& before, int undoCountBefore) {
        EXPECT_EQ(Undo().GetBatchDepth(), 0);
        EXPECT_EQ(Undo().GetUndoCount(), undoCountBefore + 1);
        // The edited state has to be captured before undoing, since it is what the redo is
        // measured against.
        const std::vector<std::uint8_t> after = LayerBytes();
        ASSERT_TRUE(UndoLast());
        EXPECT_EQ(dcTest::FirstDifference(LayerBytes(), before), "");
        ASSERT_TRUE(RedoLast());
        EXPECT_EQ(dcTest::FirstDifference(LayerBytes(), after), "");
    }
    // The same for moves: undoing a move counts as one more modification of
    // each object (its stored count grows), so the boxes are compared instead.
    std::vector<geBox2> Boxes() {
        std::vector<geBox2> boxes;
        for (vcCadObject* o : OnLayer()) boxes.push_back(o->GetBoundingBox());
        return boxes;
    }
    // Unlike ExpectOneUndoStep this expects a total of exactly one entry, so the undo history must
    // be empty before the move.
    void ExpectOneMoveStep(const std::vector<geBox2>& before) {
        EXPECT_EQ(Undo().GetBatchDepth(), 0);
        EXPECT_EQ(Undo().GetUndoCount(), 1);
        const std::vector<geBox2> after = Boxes();
        ASSERT_TRUE(UndoLast());
        EXPECT_EQ(Boxes(), before);
        ASSERT_TRUE(RedoLast());
        EXPECT_EQ(Boxes(), after);
    }

    // EditingTest::TearDown drops the document before the fixture's members are destroyed, so the
    // font outlives the text blocks on its layers.
    txtTestFont font;
};

// ---- group and ungroup -------------------------------------------------------------------------

TEST_F(VectorEditingTest, GroupingIsOneUndoStepAndSelectsTheNewGroup) {
    Add(vcTest::Square(0, 0, 10));
    Add(vcTest::Square(20, 0, 10));
    Add(vcTest::Square(40, 0, 10));
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->GroupSelection(&view));
    const std::vector<vcCadObject*> objects = OnLayer();
    ASSERT_EQ(objects.size(), 1u);
    auto* group = dynamic_cast<vcCadObjectGroup*>(objects[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 3);
    // The three squares are no longer selected one by one: the selection holds the new group and
    // nothing else.
    EXPECT_EQ(Selected(), objects);
    ASSERT_FALSE(view.invalidatedBoxes.empty());
    EXPECT_EQ(view.invalidatedBoxes.back().margin, 10);
    ExpectOneUndoStep(before, 0);
}

TEST_F(VectorEditingTest, GroupingLeavesBitmapsAndToolpathPreviewsOutWithAMessageEach) {
    Add(vcTest::Square(0, 0, 10));
    AddObject(std::make_unique<vcCadBitmap>());
    AddObject(std::make_unique<vcCadToolpathPreview>());
    Add(vcTest::Square(20, 0, 10));
    ASSERT_TRUE(doc->GroupSelection(&view));
    // One message for the bitmap, then one for the preview, in the order they were selected.
    EXPECT_EQ(MessageTexts(), Texts({426, 568}));
    // The two squares became one group, and the bitmap and the preview stay beside it, which makes
    // three.
    EXPECT_EQ(OnLayer().size(), 3u);

    // One vector and a bitmap leave one object: nothing is grouped.
    doc->ClearSelection();
    doc->GetSelection()->Add(OnLayer()[0], true, false);
    Add(vcTest::Square(60, 0, 5));
    // Add selected the new square, and this takes it out again. One object is left in the
    // selection, too few for a group.
    doc->GetSelection()->Remove(OnLayer().back(), false);
    EXPECT_FALSE(doc->GroupSelection(&view));
    EXPECT_FALSE(doc->GroupSelection(nullptr));
}

// The group used to be deleted with the members already moved into it.
TEST_F(VectorEditingTest, AMemberTheGroupCannotTakeLeavesEveryObjectWhereItWas) {
    // Unselected squares stand between the selected ones, so putting members back at the end of
    // the layer would change the order and with it the layer bytes.
    Add(vcTest::Square(0, 0, 10), false);
    vcCadContour* a = Add(vcTest::Square(20, 0, 10));
    Add(vcTest::Square(30, 0, 10), false);
    Add(vcTest::Square(40, 0, 10));
    // The hook's lambda captures nothing, and a static is what it can still reach.
    static const vcCadObject* refused = nullptr;
    refused = Add(vcTest::Square(60, 0, 10));
    (void)a;
    // The two squares selected earlier are accepted and the last one is refused, so the group is
    // already partly filled when it fails. The hook stays in place until TearDown removes it.
    SetGroupMemberFaultHook([](const vcCadObject* member) { return member != refused; });
    const auto before = LayerBytes();
    EXPECT_FALSE(doc->GroupSelection(&view));
    EXPECT_EQ(LayerBytes(), before);
    EXPECT_EQ(OnLayer().size(), 5u);
    // The objects all survive a refused grouping, but the selection does not.
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Undo().GetUndoCount(), 0);
    EXPECT_EQ(Undo().GetBatchDepth(), 0);
}

// Components have faces on the layers; the model manager groups them.
class ComponentGroupingTest : public VectorEditingTest {
protected:
    void SetUp() override {
        VectorEditingTest::SetUp();
        // AddComponent takes its grid from the working model, so one must exist before any test
        // body runs.
        manager = doc->GetModelManager();
        ASSERT_TRUE(manager->CreateWorkingModel(50000, false, false));
    }
    // A flat 10 x 10 component at (x, y) with its face on the active layer.
    vcCadObject* AddComponent(double x, double y, const std::string& name) {
        const rlfDrawableRelief* w = manager->GetExistingWorkingModel();
        // The field copies the columns, rows, size and origin of the working model, so both grids
        // lie cell on cell.
        cmMeshModel field(w->GetColumns(), w->GetRows(), w->GetSizeX(), w->GetSizeY());
        field.SetOrigin(w->GetOriginX(), w->GetOriginY(), w->GetOriginZ());
        // Everything starts as no data, so the component consists of just the cells given a height
        // below.
        field.FillAndInvalidate(cmNoDataHeight);
        for (std::int32_t r = 0; r < field.GetRows(); ++r)
            for (std::int32_t c = 0; c < field.GetColumns(); ++c) {
                // Heights are decided at cell centres, hence the half cell: with an origin of 0
                // and cells 0.5 wide, column 3 is tested at 1.75. Cells whose centre is within 5
                // of (x, y) in both directions form the 10 x 10 square.
                const double cx = field.GetOriginX() + (c + 0.5) * field.GetCellX();
                const double cy = field.GetOriginY() + (r + 0.5) * field.GetCellY();
                if (std::abs(cx - x) <= 5 && std::abs(cy - y) <= 5) field.SetHeight(c, r, 1.0f);
            }
        cmInstanceNode* node = manager->AddComponent(field, 2, true, name, 0, utUuid{}, true, false);
        EXPECT_NE(node, nullptr);
        // The component is a node of the model manager. Its face on the layer is a separate
        // object, tied to the node by id, and the face is what gets selected and returned.
        vcCadObject* face = node ? layer->FindObjectDeep(node->GetAssociatedPreviewId()) : nullptr;
        EXPECT_NE(face, nullptr);
        if (face) doc->GetSelection()->Add(face, true, false);
        return face;
    }
    CorvaneModelManager* manager = nullptr;
};

TEST_F(ComponentGroupingTest, ALoneComponentAndAVectorAreNotGrouped) {
    AddComponent(20, 20, "a");
    Add(vcTest::Square(60, 10, 5));
    const auto before = LayerBytes();
    EXPECT_FALSE(doc->GroupSelection(&view));
    EXPECT_EQ(LayerBytes(), before);
    // The root still has its one component as a direct child, so the model tree was left alone as
    // well as the layer.
    EXPECT_EQ(manager->GetRoot().GetChildren().size(), 1u);
    EXPECT_EQ(MessageTexts(), Texts({540}));
}

TEST_F(ComponentGroupingTest, ThreeComponentsAndAVectorGroupTheComponentsThroughTheModelManager) {
    AddComponent(15, 15, "a");
    AddComponent(35, 15, "b");
    AddComponent(55, 15, "c");
    vcCadContour* vector = Add(vcTest::Square(80, 10, 5));
    ASSERT_TRUE(doc->GroupSelection(&view));
    EXPECT_EQ(MessageTexts(), Texts({859}));
    // The three components have moved below one new group node, so the root is left with a single
    // child.
    ASSERT_EQ(manager->GetRoot().GetChildren().size(), 1u);
    EXPECT_NE(dynamic_cast<cmGroupNode*>(manager->GetRoot().GetChild(0)), nullptr);
    // The vector is left as it was, outside any group.
    EXPECT_NE(layer->GetObjects().Find(vector), nullptr);
}

TEST_F(VectorEditingTest, UngroupReleasesOneLevelOrAllAndGoesToOwnLayersUnlessAsked) {
    struct Case {
        bool recursive;
        bool toOwnLayers;
        std::size_t selected;
        int kind;
        std::size_t onOther;  // members put back on the layer they came from
    };
    // The outer group holds an inner group of two squares and one square from the other layer. One
    // level releases the inner group and that square, so two objects; all levels release three.
    // Going by the calls, a third argument of true puts the square back on the other layer, and
    // false leaves all three on the active one.
    const Case cases[] = {{false, false, 2, 307, 1}, {true, false, 3, 308, 1}, {true, true, 3, 308, 0}};
    vcCadLayer* other = doc->GetCadLayerManager().GetLayerWithName("Other");
    // The active layer is set explicitly, whatever the lookup above did to it, because the case
    // that keeps the members together expects them there.
    doc->GetCadLayerManager().SetActiveLayer(layer);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "recursive " << c.recursive << " own " << c.toOwnLayers);
        layer->DeleteAllObjects();
        other->DeleteAllObjects();
        Undo().ClearUndoHistory();
        auto inner = std::make_unique<vcCadObjectGroup>();
        inner->AddObject(std::make_unique<vcCadContour>(vcTest::Square(0, 0, 5)));
        inner->AddObject(std::make_unique<vcCadContour>(vcTest::Square(10, 0, 5)));
        auto fromOther = std::make_unique<vcCadContour>(vcTest::Square(20, 0, 5));
        // The contour carries the other layer's id while it sits in a group on this layer.
        // Ungrouping has nothing but that id to tell where the square came from.
        fromOther->SetLayerId(other->GetId());
        auto outer = std::make_unique<vcCadObjectGroup>();
        outer->AddObject(std::move(inner));
        outer->AddObject(std::move(fromOther));
        AddObject(std::move(outer));
        const auto before = LayerBytes();
        // toOwnLayers here is the document's "given layer is the active one".
        ASSERT_TRUE(doc->UngroupSelection(&view, c.recursive, !c.toOwnLayers));
        EXPECT_EQ(Selected().size(), c.selected);
        // This is counted before the undo check. Both layers were emptied at the start of the
        // round, so what is here came from the ungrouping.
        EXPECT_EQ(OnLayer(other).size(), c.onOther);
        EXPECT_EQ(Undo().GetUndoState(0)->GetKind(), c.kind);
        ExpectOneUndoStep(before, 0);
    }
    doc->ClearSelection();
    Add(vcTest::Square(0, 0, 5));
    EXPECT_FALSE(doc->UngroupSelection(&view, false, false));  // no group selected
}

// ---- centre and align ---------------------------------------------------------------------------

TEST_F(VectorEditingTest, AlignAndCentreMoveByThePartsOffsetsAndShiftKeepsTheLayout) {
    struct Case {
        // Kinds 0 to 2 centre the whole selection in the material: its box is 70 x 30 with centre
        // (35, 15), the material's centre is (50, 25), so each object moves by (15, 10), or by one
        // of the two parts. The other kinds align to r, which stays put.
        int kind;
        bool shift;
        // With shift, a and b move as one box of 34 x 24. For kind 3 its centre (17, 12) goes to
        // r's centre (60, 20), an offset of (43, 8), which takes b from (30, 20) to (73, 28).
        // Without shift each is centred by itself, so b lands at (58, 18).
        gePoint2 a, b, r;  // where the objects' boxes start afterwards
    };
    // a: 10 x 10 at (0, 0), b: 4 x 4 at (30, 20), reference r: 20 x 20 at (50, 10);
    // the material is 100 x 50 from the origin.
    const Case cases[] = {
        {0, false, {15, 10}, {45, 30}, {65, 20}}, {1, false, {15, 0}, {45, 20}, {65, 10}},
        {2, false, {0, 10}, {30, 30}, {50, 20}},  {3, false, {55, 15}, {58, 18}, {50, 10}},
        {4, false, {50, 0}, {50, 20}, {50, 10}},  {5, false, {60, 0}, {66, 20}, {50, 10}},
        {6, false, {0, 20}, {30, 26}, {50, 10}},  {7, false, {0, 10}, {30, 10}, {50, 10}},
        {12, false, {55, 0}, {58, 20}, {50, 10}}, {13, false, {0, 15}, {30, 18}, {50, 10}},
        {3, true, {43, 8}, {73, 28}, {50, 10}},   {4, true, {50, 0}, {80, 20}, {50, 10}},
        {5, true, {36, 0}, {66, 20}, {50, 10}},   {6, true, {0, 6}, {30, 26}, {50, 10}},
        {7, true, {0, 10}, {30, 30}, {50, 10}},   {12, true, {43, 0}, {73, 20}, {50, 10}},
        {13, true, {0, 8}, {30, 28}, {50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " shift " << c.shift);
        doc->ClearSelection();
        layer->DeleteAllObjects();
        // ExpectOneMoveStep expects a total of one entry, so each case needs an empty history.
        Undo().ClearUndoHistory();
        vcCadContour* a = Add(vcTest::Square(0, 0, 10));
        // A contour without spans has no valid box. It is selected between the others to show that
        // it is passed over and does not spoil the common box of a and b.
        vcCadContour* empty = static_cast<vcCadContour*>(AddObject(std::make_unique<vcCadContour>()));
        vcCadContour* b = Add(vcTest::Square(30, 20, 4));
        // Added last and therefore selected last, which makes this square the reference.
        vcCadContour* r = Add(vcTest::Square(50, 10, 20));
        HeldKeys() = c.shift ? unsigned{dcKeyShift} : 0u;
        const auto before = Boxes();
        doc->AlignSelection(c.kind);
        EXPECT_EQ(MinOf(a), c.a);
        EXPECT_EQ(MinOf(b), c.b);
        EXPECT_EQ(MinOf(r), c.r);
        EXPECT_TRUE(empty->GetBoundingBox().IsInvalid());
        // Aligning again must use the same reference, so the selection keeps its order as well as
        // its size.
        EXPECT_EQ(Selected().back(), r);
        EXPECT_EQ(Selected().size(), 4u);
        ExpectOneMoveStep(before);
    }
}

TEST_F(VectorEditingTest, AlignDoesNothingWhileWorkingOrWithoutTwoBoxes) {
    Add(vcTest::Square(0, 0, 10));
    doc->AlignSelection(4);  // one object
    // Selected last, the empty contour takes the place of the reference.
    AddObject(std::make_unique<vcCadContour>());
    doc->AlignSelection(4);  // the reference has no box
    SetAppWorking(true);
    doc->AlignSelection(0);
    // The state belongs to the application and not to the document, so it is put back straight
    // after the call.
    SetAppWorking(false);
    // One check at the end covers all three calls, since a single move by any of them would have
    // left an entry.
    EXPECT_EQ(Undo().GetUndoCount(), 0);
    EXPECT_EQ(MinOf(OnLayer()[0]), (gePoint2{0, 0}));
}

// ---- join and close ---------------------------------------------------------------------------

TEST(dcJoinEnds, TheNearestEndsJoinAndTiesGoToTheEarlierPair) {
    // Ties are settled in the order start-start, start-end, end-start, end-end. With c at (10, 1)
    // and d at (0, 1), both start to d and end to c measure 1, and start-end wins. An order of
    // evaluation that differs would join other ends.
    const gePoint2 a{0, 0}, b{10, 0};  // the first contour's start and end
    const struct {
        const char* name;
        gePoint2 c, d;  // the second's start and end
        bool atFirstStart, atSecondStart;
    } cases[] = {
        {"start-start", {-1, 0}, {-5, 5}, true, true},
        {"start-end", {-5, 5}, {-1, 0}, true, false},
        {"end-start", {11, 0}, {15, 5}, false, true},
        {"end-end", {15, 5}, {11, 0}, false, false},
        {"all four equal", {5, 0}, {5, 0}, true, true},
        {"start-end ties end-start", {10, 1}, {0, 1}, true, false},
        {"end-start ties end-end", {10, 1}, {10, -1}, false, true},
        {"start-start ties end-end", {0, 1}, {10, 1}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dcJoinEnds ends = ChooseJoinEnds(a, b, c.c, c.d);
        EXPECT_EQ(ends.atFirstStart, c.atFirstStart);
        EXPECT_EQ(ends.atSecondStart, c.atSecondStart);
    }
}

TEST_F(VectorEditingTest, JoiningTwoOpenVectorsReplacesThemByOne) {
    Add(vcTest::Open({{0, 0}, {10, 0}}));
    // The ends are 0.5 apart while every other pair is at least 10 apart. End meets end, so one of
    // the two has to be run backwards to give a single path from (0, 0) to (10, 10).
    Add(vcTest::Open({{10, 10}, {10.5, 0}}));  // its end meets the first's end
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->JoinSelectedVectors(0));
    const std::vector<vcCadObject*> objects = OnLayer();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(Selected(), objects);
    const vdContour* joined = objects[0]->GetContour();
    ASSERT_NE(joined, nullptr);
    EXPECT_FALSE(joined->IsClosed());
    // Two spans are the least that can remain. The check leaves open whether the gap of 0.5 gets a
    // span of its own.
    EXPECT_GE(joined->Count(), 2);
    EXPECT_EQ(view.invalidatedBoxes.back().margin, 10);
    // Joining two vectors is recorded as kind 371. Closing one, reached through the same method in
    // the next test, is 372.
    EXPECT_EQ(Undo().GetUndoState(0)->GetKind(), 371);
    ExpectOneUndoStep(before, 0);
}

TEST_F(VectorEditingTest, ClosingAnOpenVectorReplacesItByAClosedOne) {
    Add(vcTest::Open({{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_TRUE(SelectionIsSingleOpenContour(doc->GetSelection()));
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->JoinSelectedVectors(0));  // one selected: close
    ASSERT_EQ(OnLayer().size(), 1u);
    EXPECT_TRUE(OnLayer()[0]->GetContour()->IsClosed());
    EXPECT_EQ(Undo().GetUndoState(0)->GetKind(), 372);
    ExpectOneUndoStep(before, 0);

    doc->ClearSelection();
    Add(vcTest::Square(20, 0, 5));  // closed already
    // Both ways in are tried, directly and through JoinSelectedVectors, which turns to closing
    // when one vector is selected.
    EXPECT_FALSE(doc->CloseSelectedVector(0));
    EXPECT_FALSE(doc->JoinSelectedVectors(0));
}

// ---- text and distorted objects to curves -----------------------------------------------------------

TEST_F(VectorEditingTest, TextBecomesCurvesInOneUndoStep) {
    AddText("AB", 0, 0);
    // The square is selected along with the text, to show that objects with nothing to convert are
    // carried through and stay selected.
    Add(vcTest::Square(20, 0, 5));
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->ConvertSelectedTextToCurves(&view));
    // The square stays; the two letters' boxes come in its place.
    EXPECT_EQ(OnLayer().size(), 3u);
    EXPECT_EQ(Selected().size(), 3u);
    for (vcCadObject* o : OnLayer()) EXPECT_NE(dynamic_cast<vcCadContour*>(o), nullptr);
    ExpectOneUndoStep(before, 0);

    doc->ClearSelection();
    Add(vcTest::Square(40, 0, 5));
    EXPECT_FALSE(doc->ConvertSelectedTextToCurves(&view));  // no text
}

TEST_F(VectorEditingTest, TextAndADistortedObjectBecomeCurvesInOneUndoStep) {
    AddText("A", 0, 0);
    vcCadContour source(vcTest::Square(20, 0, 10));
    // The list is made with false so that it does not own its members: source lives on the stack
    // and must not be deleted by the list.
    vcCadObjectList list(false);
    list.AddTail(&source);
    auto distorter = std::make_unique<vcContourEnvelopeDistorter>(list, 0.01, 0);
    // Without a distortable object there would be nothing to turn into curves, and the test would
    // prove nothing.
    ASSERT_NE(distorter->GetDistortable(), nullptr);
    AddObject(std::move(distorter));
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->ConvertToCurves());
    const std::vector<vcCadObject*> objects = OnLayer();
    ASSERT_EQ(objects.size(), 2u);
    // The exact class is compared, because a dynamic_cast would also accept a class derived from
    // vcCadContour.
    for (vcCadObject* o : objects) EXPECT_EQ(&o->GetRuntimeClass(), &vcCadContour::classInfo);
    EXPECT_EQ(Selected().size(), 2u);
    // Text and distorted objects are two kinds of conversion, yet a single undo has to bring both
    // back.
    ExpectOneUndoStep(before, 0);
}

TEST_F(VectorEditingTest, SplittingTextGivesABlockPerLineInOneUndoStep) {
    AddText("AB\nC", 0, 0);
    AddText("D", 0, 20);  // one line: stays
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->SplitSelectedTextIntoLines(&view));
    std::vector<int> lines;
    // The cast relies on the layer holding nothing but text blocks, which is true here since only
    // AddText was used.
    for (vcCadObject* o : OnLayer()) lines.push_back(static_cast<txtBlock*>(o)->GetLineCount());
    // "AB" and "C" come out of the first block and "D" is kept, so three blocks of one line each.
    EXPECT_EQ(lines, (std::vector<int>{1, 1, 1}));
    ExpectOneUndoStep(before, 0);
    EXPECT_FALSE(doc->SplitSelectedTextIntoLines(nullptr));
}

}  // namespace unity_dcVectorEditingTest

namespace unity_dcVectorEditingTest {

// Random runs of the editing operations on random selections: every operation
// either changes nothing and adds no undo entry, or adds exactly one; undoing
// the run step by step gives the bytes before each step, redoing it the bytes
// after.
TEST_F(VectorEditingTest, SeededRandomRunsUndoAndRedoToTheSameBytes) {
    // Each entry returns what the document method returns. Entries are picked by a random number
    // modulo the table's size, so adding or moving one changes what every seed runs.
    const std::vector<std::pair<const char*, std::function<bool()>>> operations = {
        {"group", [&] { return doc->GroupSelection(&view); }},
        {"ungroup", [&] { return doc->UngroupSelection(&view, false, false); }},
        {"ungroup all", [&] { return doc->UngroupSelection(&view, true, true); }},
        {"join", [&] { return doc->JoinSelectedVectors(0); }},
        {"close", [&] { return doc->CloseSelectedVector(0); }},
        {"weld", [&] { return doc->CombineSelection(0); }},
        {"subtract", [&] { return doc->CombineSelection(1); }},
        {"intersect", [&] { return doc->CombineSelection(2); }},
        {"exclusive-or", [&] { return doc->CombineSelection(3); }},
        {"text to curves", [&] { return doc->ConvertSelectedTextToCurves(&view); }},
        {"split text", [&] { return doc->SplitSelectedTextIntoLines(&view); }},
        {"cut", [&] { return doc->CutSelectionToClipboard(); }},
        {"copy", [&] { return doc->CopySelectionToClipboard(); }},
        {"paste", [&] { return doc->DoEditPaste(false, true); }},
    };
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The clipboard is not emptied here, so a paste may bring in what an earlier seed copied.
        // A seed run by itself can therefore take a different course.
        doc->ClearSelection();
        layer->DeleteAllObjects();
        Undo().ClearUndoHistory();
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> at(0, 40);
        // Sides lie between 5 and 15 and positions between 0 and 40, so overlaps are frequent and
        // the combinations have something to work on.
        for (int k = 0; k < 4; ++k) Add(vcTest::Square(at(rng), at(rng), 5 + at(rng) / 4), false);
        for (int k = 0; k < 3; ++k) Add(vcTest::Open({{at(rng), at(rng)}, {at(rng), at(rng)}, {at(rng), at(rng)}}), false);
        AddText("AB\nC", at(rng), at(rng), false);

        // states[0] is the start and states[i] the layers after done[i - 1], so states is always
        // one longer than done. The two loops at the end depend on that.
        std::vector<std::vector<std::uint8_t>> states{LayerBytes()};
        std::vector<std::string> done;
        for (int step = 0; step < 20; ++step) {
            // A random selection of one to three objects.
            doc->ClearSelection();
            // This is a list of pointers, so shuffling it picks random objects without disturbing
            // their order on the layer.
            std::vector<vcCadObject*> objects = OnLayer();
            // A cut, for example, can empty the layer. The run then ends early, and the steps so
            // far are still undone and redone.
            if (objects.empty()) break;
            std::shuffle(objects.begin(), objects.end(), rng);
            // One to three objects are wanted, but no more than the layer has. The template
            // argument is spelled out because std::min needs both values in one type.
            const std::size_t n = std::min<std::size_t>(objects.size(), 1 + rng() % 3);
            for (std::size_t i = 0; i < n; ++i) doc->GetSelection()->Add(objects[i], true, false);
            const auto& [name, run] = operations[rng() % operations.size()];
            SCOPED_TRACE(name);
            appShell.PresetAnswer(utIDNO);  // no text conversion asked by a combination
            const int undoCount = Undo().GetUndoCount();
            const bool changed = run();
            EXPECT_EQ(Undo().GetBatchDepth(), 0);
            if (changed && Undo().GetUndoCount() == undoCount) {
                // Copy, and a paste of nothing, change nothing.
                EXPECT_EQ(LayerBytes(), states.back());
                // Nothing is recorded, since there is no undo entry that a later UndoLast could
                // take back.
                continue;
            }
            // An accepted operation adds one entry and a refused one none. Two entries for one
            // operation would put the undo loop out of step with states.
            EXPECT_EQ(Undo().GetUndoCount(), undoCount + (changed ? 1 : 0));
            if (!changed) {
                EXPECT_EQ(dcTest::FirstDifference(LayerBytes(), states.back()), "");
                continue;
            }
            states.push_back(LayerBytes());
            done.push_back(name);
        }
        // Going backwards, undoing step i has to give states[i - 1]. If no step changed anything,
        // states has one element and neither loop runs.
        for (std::size_t i = states.size() - 1; i > 0; --i) {
            SCOPED_TRACE(testing::Message() << "undoing " << done[i - 1]);
            ASSERT_TRUE(UndoLast());
            EXPECT_EQ(dcTest::FirstDifference(LayerBytes(), states[i - 1]), "");
        }
        // Redoing starts from the fully undone document, so each step is replayed on the state it
        // was first applied to.
        for (std::size_t i = 1; i < states.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "redoing " << done[i - 1]);
            ASSERT_TRUE(RedoLast());
            EXPECT_EQ(dcTest::FirstDifference(LayerBytes(), states[i]), "");
        }
    }
}

}  // namespace unity_dcVectorEditingTest
