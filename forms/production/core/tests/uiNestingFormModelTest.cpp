// The nesting form's model on a real document with the built-in engine: how the
// selection becomes parts, the copies value, runs on one and on several sheets,
// taking the last run back, the vector sheet, and what is never lost (too large
// parts, copies asked from files).
#include "uiNestingFormModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "../../../../geometry/tests/geTestShapes.h"
#include "../../../../view2d/core/tests/vcSelectToolTestSupport.h"
#include "../../../../text/tests/txtTestFont.h"
#include "rsStringTable.h"
#include "txtBlock.h"
#include "umUndoRedoState.h"
#include "vcCadObjectGroup.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_uiNestingFormModelTest {

namespace {

// A vector that cannot be copied.
class UncopiableContour : public vcCadContour {
public:
    using vcCadContour::vcCadContour;
    // A null clone stands for a copy that cannot be made, which is how the last copies test makes
    // a run fail after the selection has been read.
    std::unique_ptr<vcCadObject> Clone() const override { return nullptr; }
};

using tp::testing::MakeCircle;
using tp::testing::MakeRect;
using tp::testing::MakeRing;
using tp::testing::MakeSquare;

// Everything goes onto the active layer and normally into the selection too, because a run works
// on what is selected. The document, its selection and the recorded messages come from the base
// fixture.
class NestingModelTest : public vcSelectToolTestSupport::SelectToolTest {
public:  // the table of cases builds from lambdas
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    // The layer takes the raw pointer, and the caller gets the same one back. After a run that
    // replaces its source, the tests only compare this pointer with the layer's objects and do not
    // read through it.
    vcCadObject* Add(std::unique_ptr<vdContour> c, bool select = true) {
        auto* o = new vcCadContour(std::move(c));
        Layer().AddObject(o, true);
        if (select) Sel().Add(o, true, false);
        return o;
    }
    // The contours are moved out of the vector, and the group counts as a single selected object.
    // It therefore takes the group path in PartKinds, however many contours it holds.
    vcCadObject* AddGroup(std::vector<std::unique_ptr<vdContour>> contours) {
        auto* g = new vcCadObjectGroup();
        for (auto& c : contours) g->AddObject(std::make_unique<vcCadContour>(std::move(c)));
        Layer().AddObject(g, true);
        Sel().Add(g, true, false);
        return g;
    }
    // Objects come in layer order. Tests rely on that where they look at the front or back, or
    // compare the whole list.
    std::vector<vcCadObject*> Objects() {
        std::vector<vcCadObject*> v;
        Layer().GetObjects().ForEach([&](vcCadObject* o) { v.push_back(o); });
        return v;
    }
    // The parts the model makes of the selection, by kind.
    std::vector<int> PartKinds(uiNestingFormModel& m) {
        // Plain vectors are gathered into one shared group, since whether one lies inside another
        // can only be judged when they are seen together. Any other object is split on its own, so
        // its contours never mix with those of its neighbours.
        nestPartList parts;
        auto plain = std::make_unique<vdContourGroup>(true);
        Sel().ForEach([&](vcCadObject* o) {
            if (auto* v = dynamic_cast<vcCadContour*>(o)) {
                auto c = v->GetContour()->Clone();
                // The clone takes the id of its source object, which ties the contour to the
                // object it was copied from.
                c->SetUuid(o->GetId());
                plain->AddTail(std::move(c));
            } else {
                auto g = std::make_unique<vdContourGroup>(true);
                o->AddContourCopy(g.get(), 0.005, nullptr);
                g->SetGuid(o->GetId());
                m.AddGroupParts(std::move(g), 0, o, true, false, parts);
            }
        });
        // Plain vectors are added after the groups, so in a mixed selection the kinds of the
        // groups come first. A selection of groups alone leaves this list empty, and it is then
        // skipped.
        if (!plain->IsEmpty()) m.AddContourParts(std::move(plain), parts);
        std::vector<int> kinds;
        for (auto& p : parts) kinds.push_back(p->kind);
        return kinds;
    }
    bool Said(const std::string& text) {
        for (const auto& m : appShell.Messages())
            if (m.text == text) return true;
        return false;
    }
};

}  // namespace

// Each case builds a selection and lists the kind of each part in the order the model makes them.
// The number of entries matters as much as their values: {0, 0} means two parts, {2} means one.
TEST_F(NestingModelTest, TheSelectionBecomesPartsByContainmentAndByGroup) {
    struct Case {
        const char* what;
        std::function<void(NestingModelTest&)> build;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {"three nested squares: one kind-2 part",
         [](NestingModelTest& t) {
             t.Add(MakeSquare(0, 0, 30));
             t.Add(MakeSquare(5, 5, 20));
             t.Add(MakeSquare(10, 10, 10));
         },
         {2}},
        {"two separate circles: two kind-0 parts",
         [](NestingModelTest& t) {
             // The circles span 5 to 15 and 35 to 45 in X, so neither contains nor touches the
             // other.
             t.Add(MakeCircle(10, 10, 5));
             t.Add(MakeCircle(40, 10, 5));
         },
         {0, 0}},
        {"a vector crossing the largest joins its part",
         [](NestingModelTest& t) {
             t.Add(MakeSquare(0, 0, 30));
             // This square spans 25 to 35 in X while the first ends at 30. It is only partly
             // inside, yet it must not become a part of its own.
             t.Add(MakeSquare(25, 10, 10));
         },
         {2}},
        {"a group of two separate rectangles: two kind-3 parts",
         [](NestingModelTest& t) {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(MakeSquare(0, 0, 10));
             v.push_back(MakeSquare(20, 0, 10));
             t.AddGroup(std::move(v));
         },
         {3, 3}},
        {"a group of a rectangle with a hole: one kind-0 part",
         [](NestingModelTest& t) {
             std::vector<std::unique_ptr<vdContour>> v;
             v.push_back(MakeSquare(0, 0, 30));
             // The inner square, 10 to 20, lies wholly inside 0 to 30. The same kind of nesting
             // between loose vectors gives kind 2, but inside a group it gives kind 0.
             v.push_back(MakeSquare(10, 10, 10));
             t.AddGroup(std::move(v));
         },
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Objects of earlier cases stay on the layer. Only the selection is read, so clearing it
        // is enough to keep the cases apart.
        Sel().Clear();
        c.build(*this);
        uiNestingFormModel m;
        EXPECT_EQ(PartKinds(m), c.kinds);
    }
}

TEST_F(NestingModelTest, CopiesShowTheCommonValueAndApplyWritesOnlyWhatIsNeeded) {
    vcCadObject* a = Add(MakeSquare(0, 0, 10));
    vcCadObject* b = Add(MakeSquare(20, 0, 10));
    uiNestingFormModel m;
    m.ApplyCopies();  // blank: nothing
    m.copiesText = "1";
    m.ApplyCopies();
    // The fallback of -7 is a value that is never stored here, so getting it back proves that the
    // parameter is missing rather than set to 1.
    EXPECT_EQ(a->GetIntParameter("nestNumCopies", -7, false), -7);  // 1 on objects without it: not written
    m.copiesText = "2";
    m.ApplyCopies();
    EXPECT_EQ(b->GetIntParameter("nestNumCopies", -7, false), 2);
    a->SetIntParameter("nestNumCopies", 3);
    b->SetIntParameter("nestNumCopies", 3);
    m.ShowSelectionCopies();
    EXPECT_EQ(m.copiesText, "3");
    b->SetIntParameter("nestNumCopies", 2);
    m.ShowSelectionCopies();
    // With 3 on one object and 2 on the other there is no common value, and the field shows a
    // single space instead of either number.
    EXPECT_EQ(m.copiesText, " ");
    m.copiesText = "3";
    // The spin direction is reversed: a delta of -1 raises the value, here from 3 to 4.
    m.OnCopiesSpin(-1);
    EXPECT_EQ(m.copiesText, "4");
    EXPECT_TRUE(m.copiesChanged);
}

TEST_F(NestingModelTest, ARunOnOneSheetReplacesTheSourcesInOneUndoStepAndASecondRunTakesItBack) {
    vcCadObject* square = Add(MakeSquare(200, 200, 20));
    square->SetIntParameter("nestNumCopies", 3);
    Add(MakeCircle(300, 300, 8));
    uiNestingFormModel m;
    m.params.toolDiameter = 2;
    const int undoBefore = doc->GetUndoManager()->GetUndoCount();
    const uiNestingFormModel::Report r = m.Nest();
    ASSERT_EQ(r.outcome, uiNestingFormModel::Outcome::nested);
    // Three copies of the square and one circle make four. The copies value is the total wanted,
    // not a number added to the source.
    EXPECT_EQ(r.placed, 4);
    EXPECT_EQ(r.notNested, 0);
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(doc->GetCadLayerManager().GetSheetCount(), 1u);
    const std::vector<vcCadObject*> after = Objects();
    ASSERT_EQ(after.size(), 4u);  // the sources gone, the copies on the material
    for (vcCadObject* o : after) {
        EXPECT_EQ(o->GetSheetIndex(), 0);
        const geBox2& b = o->GetBoundingBox();
        // The material is 100 x 50 and both sources start well outside it, so these limits also
        // show that the copies were moved. The small margin absorbs rounding.
        EXPECT_GE(b.MinX, -1e-6);
        EXPECT_LE(b.MaxX, 100 + 1e-6);
        EXPECT_LE(b.MaxY, 50 + 1e-6);
    }
    EXPECT_FALSE(IsNilUuid(m.lastRunUndoId));
    Sel().Add(after.front(), true, false);
    EXPECT_TRUE(IsNilUuid(m.lastRunUndoId));  // a selection change forgets the run
}

TEST_F(NestingModelTest, NestingAgainRightAfterARunTakesThatRunBackFirst) {
    Add(MakeSquare(200, 200, 10));
    vcCadObject* huge = Add(MakeSquare(400, 400, 120));  // stays selected: the run can be pressed again
    uiNestingFormModel m;
    const int undoBefore = doc->GetUndoManager()->GetUndoCount();
    ASSERT_EQ(m.Nest().outcome, uiNestingFormModel::Outcome::nested);
    ASSERT_FALSE(IsNilUuid(m.lastRunUndoId));
    const std::size_t objects = Objects().size();
    // Only a setting changes between the runs. The selection is left alone, because changing it
    // would clear lastRunUndoId and the second run would then add to the first.
    m.params.clearanceGap = 1;
    ASSERT_EQ(m.Nest().outcome, uiNestingFormModel::Outcome::nested);
    EXPECT_EQ(Objects().size(), objects);  // one result, not two
    // The step of the first run is undone before the second is recorded, so two runs leave one
    // step to undo.
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), undoBefore + 1);
    EXPECT_TRUE(Sel().IsMember(huge));
}

TEST_F(NestingModelTest, ARunOnThreeSheetsGivesFourSheetsWithSheetOneActive) {
    vcCadObject* square = Add(MakeSquare(200, 200, 40));
    // Two squares of 40 fit along the 100 side and only one along the 50 side, so six copies need
    // 6 / 2 = 3 sheets.
    square->SetIntParameter("nestNumCopies", 6);  // two to a 100 x 50 sheet
    uiNestingFormModel m;
    const uiNestingFormModel::Report r = m.Nest();
    ASSERT_EQ(r.outcome, uiNestingFormModel::Outcome::nested);
    EXPECT_EQ(r.sheets, 3);
    EXPECT_EQ(doc->GetCadLayerManager().GetSheetCount(), 4u);
    EXPECT_EQ(doc->GetCadLayerManager().GetActiveSheet(), 1u);
    std::vector<int> perSheet(4, 0);
    // An index outside the four sheets, -1 included, makes at() throw instead of writing outside
    // the vector.
    for (vcCadObject* o : Objects()) ++perSheet.at(std::size_t(o->GetSheetIndex()));
    // Sheet 0 stays empty when several sheets are needed, and the copies start on sheet 1. A run
    // that fits on one sheet uses sheet 0 instead.
    EXPECT_EQ(perSheet, (std::vector<int>{0, 2, 2, 2}));
    EXPECT_EQ(m.sheetNames, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST_F(NestingModelTest, WhatCannotBeNestedStaysSelectedInPlaceAndIsCounted) {
    // Fault: every selected object was deleted, also those whose parts were
    // dropped (an open vector) or not placed (larger than the sheet).
    vcCadObject* fits = Add(MakeSquare(200, 200, 10));
    // A side of 120 is more than either side of the 100 x 50 sheet, so no rotation helps.
    vcCadObject* huge = Add(MakeSquare(400, 400, 120));
    vcCadObject* open = Add(tp::testing::MakeCheckedPolyline({{500, 500}, {510, 500}}));
    uiNestingFormModel m;
    const uiNestingFormModel::Report r = m.Nest();
    ASSERT_EQ(r.outcome, uiNestingFormModel::Outcome::nested);
    EXPECT_EQ(r.notNested, 2);
    const std::vector<vcCadObject*> after = Objects();
    EXPECT_EQ(std::count(after.begin(), after.end(), fits), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), huge), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), open), 1);
    EXPECT_TRUE(Sel().IsMember(huge));
    EXPECT_TRUE(Sel().IsMember(open));
    // Staying on the layer is not enough: the object must not have been moved either.
    EXPECT_EQ(huge->GetBoundingBox().MinX, 400);
    EXPECT_TRUE(Said(rsFormatString(kNestNotNestedId, 2)));
}

TEST_F(NestingModelTest, CopiesFromFilesBelowOneCountAsOneAndTooManyAreRefused) {
    vcCadObject* a = Add(MakeSquare(200, 200, 5));
    a->SetIntParameter("nestNumCopies", -4);
    uiNestingFormModel m;
    const uiNestingFormModel::Report one = m.Nest();
    ASSERT_EQ(one.outcome, uiNestingFormModel::Outcome::nested);
    EXPECT_EQ(one.placed, 1);

    Sel().Clear();
    vcCadObject* b = Add(MakeSquare(200, 200, 5));
    b->SetIntParameter("nestNumCopies", 10001);
    // The layer now holds the copy placed by the first run and the new square. A refused run must
    // leave both.
    const std::size_t before = Objects().size();
    const uiNestingFormModel::Report many = m.Nest();
    EXPECT_EQ(many.outcome, uiNestingFormModel::Outcome::refused);
    EXPECT_EQ(Objects().size(), before);
}

TEST_F(NestingModelTest, ASheetFromVectorKeepsItsObjectAndBadFieldsAreRepaired) {
    vcCadObject* sheet = Add(MakeRing(MakeRect(0, 0, 200, 120)));
    vcCadObject* part = Add(MakeSquare(500, 500, 30));
    uiNestingFormModel m;
    m.sheetFromVector = true;
    // NaN is not equal to anything, itself included, so the check for 0.0 below can only pass if
    // the run has replaced the value in the model.
    m.params.toolDiameter = std::nan("");
    m.borderGap = -3;
    const uiNestingFormModel::Report r = m.Nest();
    ASSERT_EQ(r.outcome, uiNestingFormModel::Outcome::nested);
    EXPECT_EQ(m.params.toolDiameter, 0.0);
    EXPECT_EQ(m.borderGap, 0.0);
    const std::vector<vcCadObject*> after = Objects();
    EXPECT_EQ(std::count(after.begin(), after.end(), sheet), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), part), 0);
    ASSERT_EQ(after.size(), 2u);
    // The sheet object was added first, so the last object on the layer is the placed copy. It
    // started at X 500 and must now lie within the 200 width of the vector.
    const geBox2& placed = after.back()->GetBoundingBox();
    EXPECT_GE(placed.MinX, -1e-6);
    EXPECT_LE(placed.MaxX, 200 + 1e-6);
}

TEST_F(NestingModelTest, CopiesThatCannotBeMadeAreToldOnceAndTheirSourcesStay) {
    // Fault: every failed copy showed a box of its own, and its source was deleted.
    std::vector<vcCadObject*> sources;
    for (int i = 0; i < 2; ++i) {
        // The squares span 300 to 310 and 320 to 330, so they are separate and give a part each.
        auto* o = new UncopiableContour(MakeSquare(300 + 20 * i, 300, 10));
        o->SetIntParameter("nestNumCopies", 2);
        Layer().AddObject(o, true);
        Sel().Add(o, true, false);
        sources.push_back(o);
    }
    uiNestingFormModel m;
    const std::size_t boxes = appShell.Messages().size();
    const uiNestingFormModel::Report r = m.Nest();
    // The outcome is still nested although nothing could be placed, so callers have to look at the
    // counts as well.
    ASSERT_EQ(r.outcome, uiNestingFormModel::Outcome::nested);
    EXPECT_EQ(r.placed, 0);
    EXPECT_EQ(r.notNested, 2);
    // The message counts copies, two sources with two copies each, while notNested counts the
    // source objects and is 2.
    const std::string told = rsFormatString(kNestCopiesFailedId, 4);
    int times = 0;
    for (std::size_t i = boxes; i < appShell.Messages().size(); ++i) times += appShell.Messages()[i].text == told;
    EXPECT_EQ(times, 1);
    // Comparing the lists checks identity and order at once: both sources remain and nothing was
    // added.
    EXPECT_EQ(Objects(), sources);
}

TEST_F(NestingModelTest, ATextGivesOnePartPerLetterPlacedAsVectorsAndTheTextGoes) {
    static txtTestFont font;  // outlives the document's objects
    auto* text = new txtBlock("ABC", font, 300, 300, geVector2{1, 0}, false);
    Layer().AddObject(text, true);
    Sel().Add(text, true, false);
    uiNestingFormModel m;
    m.params.canRotate = false;
    const uiNestingFormModel::Report r = m.Nest();
    ASSERT_EQ(r.outcome, uiNestingFormModel::Outcome::nested);
    EXPECT_EQ(r.placed, 3);  // kind 1: one part per letter
    EXPECT_EQ(r.notNested, 0);
    const std::vector<vcCadObject*> after = Objects();
    EXPECT_EQ(std::count(after.begin(), after.end(), static_cast<vcCadObject*>(text)), 0);
    EXPECT_EQ(after.size(), 3u);
    // The letters arrive as plain vectors, so none of the results can still be edited as a text
    // block.
    for (vcCadObject* o : after) EXPECT_EQ(dynamic_cast<txtBlock*>(o), nullptr);
}

}  // namespace unity_uiNestingFormModelTest
