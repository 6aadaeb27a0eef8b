// The copy along vectors form's model on a real document: where the copies land
// (the spacing rules worked out by hand for paths of length 100), their turn
// against sin and cos, one undo step with the layers' stored bytes given back,
// replacing the last run, the new layer, the cap and the repaired fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../../geometry/tests/geTestShapes.h"
#include "umLayerUndoRedoState.h"
#include "utProfile.h"
#include "vcCadObjectGroup.h"
#include "vcCopyAlongVectorsFormModel.h"
#include "vcSelectToolTestSupport.h"
#include "vdContour.h"

namespace unity_vcCopyAlongVectorsFormModelTest {

namespace {

// Drives the form's model without its window: objects are put on the active layer of a real
// document and selected, the model's fields are set, the run is applied and the copies are read
// back from the layer. Object and path are added first, so they stand at indexes 0 and 1 and the
// copies follow from index 2, which is why the tests skip two. Positions are compared as box
// centres in the order the copies were made. The document, its selection, the undo manager and the
// shell's records are shared through the fixture, while the new layer hook is static and outlives
// a test.
class CopyAlongTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void TearDown() override {
        // The hook set in the new layer test captures a local of that test by reference, so it
        // must be cleared before another test could call it.
        vcCopyAlongVectorsFormModel::NewLayerHook() = nullptr;
        SelectToolTest::TearDown();
    }
    // Looked up afresh on each call: after a run onto a new layer this answers the new layer, so a
    // test that needs the old one must keep its reference beforehand.
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    // Returns a list of its own, so callers can remove objects from the layer while they loop over
    // the result.
    std::vector<vcCadObject*> Objects(vcCadLayer& layer) {
        std::vector<vcCadObject*> v;
        layer.GetObjects().ForEach([&](vcCadObject* o) { v.push_back(o); });
        return v;
    }
    std::vector<vcCadObject*> Objects() { return Objects(Layer()); }
    // The layer holds the object from AddObject on, and the returned pointer is good only until
    // the object is removed and deleted. The object is also added to the selection, because the
    // form works on what is selected.
    vcCadObject* Add(std::unique_ptr<vdContour> c) {
        auto* o = new vcCadContour(std::move(c));
        Layer().AddObject(o, true);
        Sel().Add(o, true, false);
        return o;
    }
    // The object to copy: a 4 x 2 rectangle centred on (200, 100); then the path.
    vcCadObject* AddObjectAndPath(std::unique_ptr<vdContour> path) {
        object = Add(vcTest::Rectangle(198, 99, 4, 2));
        return Add(std::move(path));
    }
    // Rectangles and circles are symmetric about their centre, so the box centre is the point a
    // copy was placed on, however the copy is turned.
    static gePoint2 Centre(vcCadObject* o) {
        const geBox2& b = o->GetBoundingBox();
        return {(b.MinX + b.MaxX) / 2, (b.MinY + b.MaxY) / 2};
    }
    // The box centres of the objects after the first `skip`.
    std::vector<gePoint2> CopyCentres(std::size_t skip) {
        std::vector<gePoint2> v;
        const std::vector<vcCadObject*> all = Objects();
        for (std::size_t i = skip; i < all.size(); ++i) v.push_back(Centre(all[i]));
        return v;
    }
    static void ExpectCentres(const std::vector<gePoint2>& got, const std::vector<gePoint2>& want) {
        // A failed ASSERT leaves only this helper, not the calling test. It keeps the loop from
        // reading past the end of the shorter list.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << i;
        }
    }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }

    // Not owned. Where a test clears the layer between cases it points to a deleted object until
    // AddObjectAndPath sets it again.
    vcCadObject* object = nullptr;
};

std::unique_ptr<vdContour> Line(gePoint2 a, gePoint2 b) { return tp::testing::MakeCheckedPolyline({a, b}, 0.001); }

}  // namespace

TEST_F(CopyAlongTest, CopiesStandWhereTheSpacingRulesPutThem) {
    struct Case {
        const char* name;
        bool closed, useDistance, even;
        double distance;
        int count;
        std::vector<double> at;  // distances along the path
    };
    const double third = 100.0 / 3;
    // With even spacing the whole steps are counted first, and a remainder above half a step adds
    // one more. Distance 30 gives 3 steps and 10 left over, so 3 gaps of 33.3; 35 gives 2 steps
    // and 30 left over, above 17.5, so 3 gaps too; 40 leaves exactly 20, so it stays at 2 gaps of
    // 50. Six copies make 5 gaps on an open path but 6 on a closed one, where a copy at 100 would
    // fall on the one at 0.
    const Case cases[] = {
        {"distance 25", false, true, true, 25, 0, {0, 25, 50, 75, 100}},
        {"distance 30, remainder not above half", false, true, true, 30, 0, {0, third, 2 * third, 100}},
        {"distance 35, remainder above half", false, true, true, 35, 0, {0, third, 2 * third, 100}},
        {"distance 40, remainder exactly half", false, true, true, 40, 0, {0, 50, 100}},
        {"distance 30 without even spacing", false, true, false, 30, 0, {0, 30, 60, 90}},
        {"closed, distance 25", true, true, true, 25, 0, {0, 25, 50, 75}},
        {"count 6, open", false, false, true, 0, 6, {0, 20, 40, 60, 80, 100}},
        {"count 6, closed", true, false, true, 0, 6, {0, 100.0 / 6, 200.0 / 6, 50, 400.0 / 6, 500.0 / 6}},
        {"count 1", false, false, true, 0, 1, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (vcCadObject* o : Objects()) {
            // Taken out of the selection before the delete, so that the selection never holds a
            // pointer to a dead object.
            Sel().Remove(o, false);
            delete Layer().RemoveObject(o);
        }
        // Open: a line along +X of length 100. Closed: a 25 x 25 square from (0, 0)
        // counter-clockwise, so distance d stands at its perimeter point d.
        AddObjectAndPath(k.closed ? tp::testing::MakeSquare(0, 0, 25, 0.001) : Line({0, 0}, {100, 0}));
        vcCopyAlongVectorsFormModel form;
        // Keeps the copies on the active layer behind the object and the path, where
        // CopyCentres(2) looks for them.
        form.createOnNewLayer = false;
        form.alignCopies = false;
        form.useDistance = k.useDistance;
        form.evenSpacing = k.even;
        // A 0 in the table marks the field the case does not use. It is given a positive number
        // all the same, so that no case depends on how a bad field is repaired.
        form.distance = k.useDistance ? k.distance : 25;
        form.numCopies = k.count ? k.count : 6;
        ASSERT_TRUE(form.ApplyPasteAlongVectors());
        std::vector<gePoint2> want;
        for (double d : k.at) {
            if (!k.closed) {
                want.push_back({d, 0});
                continue;
            }
            // Each side is 25 long, so the quotient picks the side and the rest is the way along
            // it. For d = 33.3 that is side 1 and 8.3 further, the point (25, 8.3). The closed
            // cases stay below 100, so the side never exceeds 3.
            const int side = static_cast<int>(d / 25);
            const double s = d - side * 25;
            const gePoint2 corners[] = {{0, 0}, {25, 0}, {25, 25}, {0, 25}};
            const gePoint2 dir[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            want.push_back({corners[side].x + s * dir[side].x, corners[side].y + s * dir[side].y});
        }
        ExpectCentres(CopyCentres(2), want);
    }
}

TEST_F(CopyAlongTest, AlignedCopiesTurnWithThePath) {
    // Along +Y the copy turns 90 degrees counter-clockwise about its centre; along
    // +X it keeps its orientation.
    for (const bool alongY : {false, true}) {
        SCOPED_TRACE(alongY);
        for (vcCadObject* o : Objects()) {
            Sel().Remove(o, false);
            delete Layer().RemoveObject(o);
        }
        AddObjectAndPath(alongY ? Line({10, 0}, {10, 50}) : Line({0, 10}, {50, 10}));
        vcCopyAlongVectorsFormModel form;
        form.createOnNewLayer = false;
        form.useDistance = false;
        // Two copies on an open path stand at its start and its end, so the last one is at
        // distance 50. alignCopies is left alone: the test relies on the form starting with it on.
        form.numCopies = 2;
        ASSERT_TRUE(form.ApplyPasteAlongVectors());
        const std::vector<vcCadObject*> all = Objects();
        ASSERT_EQ(all.size(), 4u);
        std::vector<gePoint2> a, b;
        // Both outlines are flattened with the same tolerance, so their points can be compared
        // pair by pair once the counts agree.
        object->GetContour()->Polygonize(a, 1e-4);
        all[3]->GetContour()->Polygonize(b, 1e-4);
        ASSERT_EQ(a.size(), b.size());
        const double turn = alongY ? std::acos(-1.0) / 2 : 0.0;
        const gePoint2 end = alongY ? gePoint2{10, 50} : gePoint2{50, 10};
        for (std::size_t i = 0; i < a.size(); ++i) {
            // The source point is taken relative to the rectangle's centre, turned, then moved to
            // the path's end. Along +Y the corner (198, 99) becomes (-2, -1), turns to (1, -2) and
            // is expected at (11, 48).
            const double x = a[i].x - 200, y = a[i].y - 100;
            EXPECT_NEAR(b[i].x, end.x + x * std::cos(turn) - y * std::sin(turn), 1e-9);
            EXPECT_NEAR(b[i].y, end.y + x * std::sin(turn) + y * std::cos(turn), 1e-9);
        }
    }
}

TEST_F(CopyAlongTest, RunIsOneUndoStepAndPressingAgainReplacesIt) {
    AddObjectAndPath(Line({0, 0}, {100, 0}));
    vcCopyAlongVectorsFormModel form;
    form.createOnNewLayer = false;
    // Taken with the object and the path already on the layer, so the undo further down must give
    // back exactly this state.
    const auto before = dcTest::DocumentLayerBytes(*doc);
    const int undo = UndoCount();
    ASSERT_TRUE(form.ApplyPasteAlongVectors());
    EXPECT_EQ(UndoCount(), undo + 1);
    // The object, the path and five copies at 0, 25, 50, 75 and 100, from the form's starting
    // distance of 25.
    EXPECT_EQ(Objects().size(), 7u);
    // The object and the path are selected again.
    EXPECT_EQ(Sel().GetCount(), 2);
    EXPECT_TRUE(Sel().IsMember(object));
    // Again with another distance: only the second run stays.
    form.distance = 50;
    ASSERT_TRUE(form.ApplyPasteAlongVectors());
    EXPECT_EQ(UndoCount(), undo + 1);
    ExpectCentres(CopyCentres(2), {{0, 0}, {50, 0}, {100, 0}});
    // One undo goes back to before the first run, not to its copies: the second run took over that
    // run's undo step.
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
    // After a selection change the next run adds to what is there.
    ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
    Sel().Clear();
    Sel().Add(object, true, false);
    Sel().Add(Objects()[1], true, false);
    ASSERT_TRUE(form.ApplyPasteAlongVectors());
    // The same two objects are selected again, yet it counts as a change. The five objects brought
    // back by the redo stay and three more copies join them.
    EXPECT_EQ(Objects().size(), 8u);
    EXPECT_EQ(UndoCount(), undo + 2);
}

TEST_F(CopyAlongTest, CancelEndsThePathWithWhatWasMadeInOneStep) {
    AddObjectAndPath(Line({0, 0}, {100, 0}));
    vcCopyAlongVectorsFormModel form;
    form.createOnNewLayer = false;
    appShell.cancelAfterPumps = 2;
    const int undo = UndoCount();
    ASSERT_TRUE(form.ApplyPasteAlongVectors());
    // Two of the five copies were made before the cancel took hold. They are kept, the run still
    // reports success, and the progress had shown 0 of 5 and 1 of 5, hence 0 and 20 percent.
    ExpectCentres(CopyCentres(2), {{0, 0}, {25, 0}});
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(appShell.ProgressBars().at(0).percents, (std::vector<int>{0, 20}));
    EXPECT_EQ(form.busy, 0);
}

TEST_F(CopyAlongTest, CirclesGoOntoANewLayerThatUndoTakesAway) {
    int made = 0;
    vcCopyAlongVectorsFormModel::NewLayerHook() = [&made](CorvaneCadDoc& d) {
        auto* layer = new vcCadLayer("Copies " + std::to_string(++made));
        d.GetCadLayerManager().AddLayer(layer, -1);
        // The layer gets an undo state of its own here, inside the run. The test later expects a
        // single undo to take away both the circles and this layer.
        d.AddUndoState(std::make_unique<umLayerCreateState>(457, layer));
        return layer;
    };
    vcCadObject* path = Add(Line({0, 0}, {100, 0}));
    // Kept before the run, because Layer() answers the new layer afterwards.
    vcCadLayer& original = Layer();
    const int layers = doc->GetCadLayerManager().CountUserLayers();
    const auto before = dcTest::DocumentLayerBytes(*doc);
    vcCopyAlongVectorsFormModel form;
    form.copyObject = false;
    form.circleDiameter = 3;
    // With copyObject off the path alone is enough, as the form supplies the circle itself.
    ASSERT_TRUE(form.CanApply());
    ASSERT_TRUE(form.ApplyPasteAlongVectors());
    EXPECT_EQ(doc->GetCadLayerManager().CountUserLayers(), layers + 1);
    vcCadLayer& copies = Layer();
    ASSERT_NE(&copies, &original);
    const std::vector<vcCadObject*> circles = Objects(copies);
    ASSERT_EQ(circles.size(), 5u);
    for (std::size_t i = 0; i < circles.size(); ++i) {
        const geBox2& b = circles[i]->GetBoundingBox();
        EXPECT_NEAR(b.MaxX - b.MinX, 3, 1e-9);
        EXPECT_NEAR((b.MinX + b.MaxX) / 2, 25.0 * static_cast<double>(i), 1e-6);
    }
    // The temporary circle is gone; the path alone is selected.
    EXPECT_EQ(Objects(original).size(), 1u);
    EXPECT_EQ(Sel().GetCount(), 1);
    EXPECT_TRUE(Sel().IsMember(path));
    ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
    EXPECT_EQ(doc->GetCadLayerManager().CountUserLayers(), layers);
    EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
}

TEST_F(CopyAlongTest, GroupsOfContoursArePathsMemberByMember) {
    object = Add(vcTest::Rectangle(198, 99, 4, 2));
    auto group = std::make_unique<vcCadObjectGroup>();
    group->AddObject(std::make_unique<vcCadContour>(Line({0, 0}, {50, 0})));
    group->AddObject(std::make_unique<vcCadContour>(Line({0, 10}, {50, 10})));
    // The layer takes the group over from the unique_ptr, and the raw pointer is kept only to
    // select it.
    vcCadObject* g = group.release();
    Layer().AddObject(g, true);
    Sel().Add(g, true, false);
    vcCopyAlongVectorsFormModel form;
    form.createOnNewLayer = false;
    form.alignCopies = false;
    ASSERT_TRUE(form.CanApply());
    ASSERT_TRUE(form.ApplyPasteAlongVectors());
    // The group is one object on the layer, so two are still skipped. Each member is 50 long and
    // is spaced by itself at 25, giving three copies; the two are not joined into one path of 100.
    ExpectCentres(CopyCentres(2), {{0, 0}, {25, 0}, {50, 0}, {0, 10}, {25, 10}, {50, 10}});
    // One object alone cannot be copied along itself.
    Sel().Clear();
    Sel().Add(object, true, false);
    EXPECT_FALSE(form.CanApply());
}

TEST_F(CopyAlongTest, TooManyCopiesAreRefusedBeforeAnythingChanges) {
    AddObjectAndPath(Line({0, 0}, {100, 0}));
    vcCopyAlongVectorsFormModel form;
    form.createOnNewLayer = false;
    form.distance = 50;
    // Leaves three copies that the next press would normally replace. A refusal has to come before
    // that replacement, or these copies would be lost.
    ASSERT_TRUE(form.ApplyPasteAlongVectors());
    const auto after = dcTest::DocumentLayerBytes(*doc);
    const int undo = UndoCount();
    // 100001 copies by distance, or a typed count: the last run stays as it was.
    for (const bool byDistance : {true, false}) {
        appShell.ClearRecords();
        form.useDistance = byDistance;
        // 100 / 0.001 is 100000 gaps and so 100001 copies on an open path. Only one of the two
        // fields is in use in each pass.
        form.distance = 0.001;
        form.numCopies = 10001;
        EXPECT_FALSE(form.ApplyPasteAlongVectors());
        EXPECT_EQ(appShell.Messages().size(), 1u);
        EXPECT_EQ(UndoCount(), undo);
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), after);
    }
}

TEST_F(CopyAlongTest, FieldsThatAreNotPositiveOrFiniteTakeTheStartValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double typed;
        double want;
    };
    // A want of -1 stands for the start values, 25 for the distance and 2.5 for the diameter; a
    // positive one must come through unchanged.
    const Case cases[] = {{0, -1}, {-3, -1}, {nan, -1}, {inf, -1}, {7.5, 7.5}};
    for (const Case& k : cases) {
        vcCopyAlongVectorsFormModel form;
        form.distance = form.circleDiameter = k.typed;
        form.numCopies = k.want < 0 ? 0 : 3;
        form.RepairFields();
        EXPECT_EQ(form.distance, k.want < 0 ? 25.0 : k.want) << k.typed;
        EXPECT_EQ(form.circleDiameter, k.want < 0 ? 2.5 : k.want) << k.typed;
        EXPECT_EQ(form.numCopies, k.want < 0 ? 1 : 3);
    }
    // The profile's stray values fall back in the same way.
    ProfileWriteString("uiPasteAlongVectors", "Distance", "-inf");
    ProfileWriteInt("uiPasteAlongVectors", "NumCopies", -2);
    vcCopyAlongVectorsFormModel form;
    EXPECT_EQ(form.distance, 25);
    // A bad count from the profile gives the starting 6, whereas RepairFields above turns a count
    // of 0 into 1.
    EXPECT_EQ(form.numCopies, 6);
}

}  // namespace unity_vcCopyAlongVectorsFormModelTest
