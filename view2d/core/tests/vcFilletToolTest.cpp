// The fillet tool driven through the design view's routing with its form
// model as the toolbox's current form; arcs are checked against the centre
// and radius worked out by hand for each corner.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "utProfile.h"
#include "vcFilletTool.h"
#include "vcEditingToolTestSupport.h"
#include "vdArcSpan.h"

namespace unity_vcFilletToolTest {

using namespace vcSelectToolTestSupport;
using namespace vcEditingToolTestSupport;

// Drives the fillet tool by clicking in the design view and compares the resulting spans with
// geometry worked out by hand. A test adds a polyline to the active layer, opens a form model that
// supplies radius and type, activates the tool and clicks at a world point. The form must be the
// shell's current form before the click, since without it the tool changes nothing. Results are
// looked up again by id, because undo replaces objects. The form model remembers values beyond one
// instance, so these are reset around each test.
class FilletToolTest : public EditingToolTest {
protected:
    void SetUp() override {
        EditingToolTest::SetUp();
        vcFilletFormModel::ResetForTests();
    }
    // The shell holds only a raw pointer to the form, so that pointer is cleared before the model
    // it points to is destroyed.
    void TearDown() override {
        shell.currentForm = nullptr;
        form.reset();
        vcFilletFormModel::ResetForTests();
        EditingToolTest::TearDown();
    }
    // Radius and type are set after construction, so whatever values the model starts with do not
    // reach the geometry tests.
    void OpenForm(double radius, int type) {
        form = std::make_unique<vcFilletFormModel>();
        shell.currentForm = form.get();
        form->SetRadius(radius);
        form->SetFilletType(type);
    }
    // The layer is handed the raw object and the test never deletes it. Callers take the id from
    // the returned pointer at once and do not keep the pointer.
    vcCadContour* AddPolyline(std::initializer_list<gePoint2> points, bool close = false) {
        auto c = std::make_unique<vdContour>(0.001);
        std::vector<gePoint2> corners(points);
        // Repeating the first corner makes the last line run back to it: four corners give four
        // spans when closed, three when open.
        if (close) corners.push_back(corners.front());
        for (std::size_t i = 1; i < corners.size(); ++i) c->AppendLine(corners[i - 1], corners[i]);
        auto* object = new vcCadContour(std::move(c));
        doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true);
        return object;
    }
    // Undo puts copies back: objects are found by id, never kept by pointer.
    const vdContour& Shape(const utUuid& id) {
        vcCadObject* now = doc->GetCadLayerManager().FindObject(id);
        EXPECT_NE(now, nullptr);
        return *now->GetContour();
    }
    void Use() { EditingToolTest::Use("vcFilletTool"); }

    std::unique_ptr<vcFilletFormModel> form;
};

// Every point of the arc lies `radius` from `centre`, and its ends are the given points.
void ExpectArc(const vdSpan* span, const gePoint2& start, const gePoint2& end, const gePoint2& centre,
               double radius) {
    // A fatal assertion leaves only this helper; the calling check goes on with its next line.
    ASSERT_NE(span, nullptr);
    ASSERT_TRUE(span->IsType(vdSpanType::Arc));
    EXPECT_NEAR(span->StartPoint2D().x, start.x, 1e-9);
    EXPECT_NEAR(span->StartPoint2D().y, start.y, 1e-9);
    EXPECT_NEAR(span->EndPoint2D().x, end.x, 1e-9);
    EXPECT_NEAR(span->EndPoint2D().y, end.y, 1e-9);
    std::vector<gePoint2> points;
    span->Polygonize(points, 0.001, true);
    // At least one point between the ends is needed. With the two ends alone a straight chord
    // would pass the radius test below, as both ends lie on the circle too.
    ASSERT_GE(points.size(), 3u);
    for (const gePoint2& p : points) EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), radius, 1e-6);
}

void ExpectLine(const vdSpan* span, const gePoint2& start, const gePoint2& end) {
    ASSERT_NE(span, nullptr);
    ASSERT_TRUE(span->IsType(vdSpanType::NormalLine));
    EXPECT_NEAR(span->StartPoint2D().x, start.x, 1e-9);
    EXPECT_NEAR(span->StartPoint2D().y, start.y, 1e-9);
    EXPECT_NEAR(span->EndPoint2D().x, end.x, 1e-9);
    EXPECT_NEAR(span->EndPoint2D().y, end.y, 1e-9);
}

// The right-angled corner (0, 20) - (0, 0) - (20, 0), legs 20.
TEST_F(FilletToolTest, RightAngledCornerTakesEachFilletTypeInOneUndoStep) {
    // The leg length cut away by a half circle of radius 5 through the corner, about 7.071. Its
    // ends (0, s) and (s, 0) are s times the root of 2 apart, which is 10, the diameter.
    const double s = 5.0 * std::numbers::sqrt2;
    struct Case {
        const char* name;
        int type;
        gePoint2 click;
        // A plain function pointer takes only lambdas without captures, so the side length is
        // passed as an argument, which the other cases ignore.
        void (*check)(const vdContour&, double);
    } cases[] = {
        {"round: tangent points 5 from the corner, radius 5", 0, {0, 0},
         [](const vdContour& c, double) {
             // At a right angle the tangent points lie one radius from the corner, so each leg of
             // 20 keeps 15.
             ASSERT_EQ(c.Count(), 3);
             ExpectLine(c.GetSpanAt(0), {0, 20}, {0, 5});
             ExpectArc(c.GetSpanAt(1), {0, 5}, {5, 0}, {5, 5}, 5.0);
             ExpectLine(c.GetSpanAt(2), {5, 0}, {20, 0});
         }},
        {"corner relief: half circle of radius 5 through the corner", 1, {0, 0},
         [](const vdContour& c, double side) {
             ASSERT_EQ(c.Count(), 3);
             ExpectArc(c.GetSpanAt(1), {0, side}, {side, 0}, {side / 2, side / 2}, 5.0);
             // A half circle has a bulge of 1. The sign only gives the direction of turning, so it
             // is dropped.
             EXPECT_NEAR(std::abs(static_cast<const vdArcSpan*>(c.GetSpanAt(1))->Bulge()), 1.0, 0.0);
         }},
        {"edge relief picked on the first leg: cut back 10", 2, {0, 3},
         [](const vdContour& c, double) {
             // The relief takes its whole diameter, 2 * 5 = 10, from the picked leg and ends in
             // the corner itself; the other leg keeps its full length.
             ASSERT_EQ(c.Count(), 3);
             ExpectLine(c.GetSpanAt(0), {0, 20}, {0, 10});
             ExpectArc(c.GetSpanAt(1), {0, 10}, {0, 0}, {0, 5}, 5.0);
             ExpectLine(c.GetSpanAt(2), {0, 0}, {20, 0});
         }},
        {"edge relief picked on the second leg", 2, {3, 0},
         [](const vdContour& c, double) {
             ASSERT_EQ(c.Count(), 3);
             ExpectLine(c.GetSpanAt(0), {0, 20}, {0, 0});
             ExpectArc(c.GetSpanAt(1), {0, 0}, {10, 0}, {5, 0}, 5.0);
             ExpectLine(c.GetSpanAt(2), {10, 0}, {20, 0});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const utUuid corner = AddPolyline({{0, 20}, {0, 0}, {20, 0}})->GetId();
        OpenForm(5.0, k.type);
        Use();
        // Read after the tool is activated, so that the difference counts the click alone.
        const int undos = Undos();
        Click(k.click);
        EXPECT_EQ(Undos(), undos + 1);
        k.check(Shape(corner), s);
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        EXPECT_EQ(Shape(corner).Count(), 2);
        // The next case uses the same corner, which would otherwise lie on top of this one.
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
    }
}

// At a right angle the setback equals the radius: 20.5 does not fit legs of 20, while 20 uses both
// up. At 179.99 degrees it is only 5 * tan(0.005 degrees), about 0.0004, yet both lines and the
// arc must remain. A count of 2 means no change for most rows, but for radius 10 it is the arc
// plus the shortened second leg.
TEST_F(FilletToolTest, SetbackLimitsAndNearlyStraightCorners) {
    struct Case {
        const char* name;
        std::initializer_list<gePoint2> points;
        gePoint2 click;
        double radius;
        int spans;  // after the click
    } cases[] = {
        {"radius too large for the legs: unchanged", {{0, 20}, {0, 0}, {20, 0}}, {0, 0}, 20.5, 2},
        {"setback equal to the legs consumes them: only the arc", {{0, 20}, {0, 0}, {20, 0}}, {0, 0}, 20.0, 1},
        {"one leg consumed, the other shortened", {{0, 10}, {0, 0}, {20, 0}}, {0, 0}, 10.0, 2},
        {"179.99 degrees still filleted",
         {{-20, 0}, {0, 0}, {20 * std::cos(0.01 * std::numbers::pi / 180), 20 * std::sin(0.01 * std::numbers::pi / 180)}},
         {0, 0}, 5.0, 3},
        {"180 degrees: no fillet", {{-20, 0}, {0, 0}, {20, 0}}, {0, 0}, 5.0, 2},
        {"open end is no corner", {{0, 20}, {0, 0}, {20, 0}}, {20, 0}, 5.0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const utUuid object = AddPolyline(k.points)->GetId();
        OpenForm(k.radius, 0);
        Use();
        Click(k.click);
        EXPECT_EQ(Shape(object).Count(), k.spans);
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
    }
}

TEST_F(FilletToolTest, ClickOnAFilletArcRestoresTheCornerWithAndWithoutMaterial) {
    // The run with material comes first, because the other one empties the box and the loop does
    // not put it back.
    for (bool material : {true, false}) {
        SCOPED_TRACE(material ? "material block" : "no material block");
        if (!material) GetAppMaterialBlock().Box = geBox3();
        const utUuid square = AddPolyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true)->GetId();
        OpenForm(5.0, 0);
        Use();
        Click({20, 0});
        // The four sides plus the arc at (20, 0), whose centre is (15, 5).
        ASSERT_EQ(Shape(square).Count(), 5);
        // The arc's middle, away from any node.
        const gePoint2 onArc{15 + 5 * std::cos(-std::numbers::pi / 4), 5 + 5 * std::sin(-std::numbers::pi / 4)};
        view.OnMouseMove(0, Px(onArc));
        EXPECT_EQ(shell.cursor, vcFilletCursor::kOnFillet);
        const int undos = Undos();
        Click(onArc);
        EXPECT_EQ(Undos(), undos + 1);
        const vdContour& back = Shape(square);
        ASSERT_EQ(back.Count(), 4);
        bool cornerFound = false;
        // The restored contour may start at a different span, so the corner is searched for among
        // all the end points.
        for (int i = 0; i < back.Count(); ++i) {
            const gePoint2 p = back.GetSpanAt(i)->EndPoint2D();
            cornerFound |= std::hypot(p.x - 20, p.y) < 1e-9;
        }
        EXPECT_TRUE(cornerFound);
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
    }
}

TEST_F(FilletToolTest, CursorsFollowWhatLiesUnderThePointer) {
    AddPolyline({{0, 20}, {0, 0}, {20, 0}});
    OpenForm(5.0, 2);
    Use();
    view.OnMouseMove(0, Px({0, 0}));
    EXPECT_EQ(shell.cursor, vcFilletCursor::kCorner);
    view.OnMouseMove(0, Px({0, 3}));
    EXPECT_EQ(shell.cursor, vcFilletCursor::kEdgeRelief);
    view.OnMouseMove(0, Px({50, 40}));
    EXPECT_EQ(shell.cursor, vcFilletCursor::kIdle);
    // Another form (or none) is not the fillet form: clicks change nothing.
    shell.currentForm = nullptr;
    const int undos = Undos();
    // This is the corner the first hover found, so the unchanged count comes from the form and not
    // from a missed pick.
    Click({0, 0});
    EXPECT_EQ(Undos(), undos);
}

TEST_F(FilletToolTest, RightButtonClosesTheFormAndReturnsToTheSelectTool) {
    OpenForm(5.0, 0);
    Use();
    view.OnRButtonDown(V::kRightButton, Px({50, 40}));
    view.OnRButtonUp(0, Px({50, 40}));
    EXPECT_EQ(shell.currentForm, nullptr);
    EXPECT_TRUE(doc->GetActiveTool()->HasName("vcSelectTool"));
}

TEST_F(FilletToolTest, FormRadiusDefaultsSizeAndProfile) {
    struct Case {
        bool mm;
        double shown;
    } cases[] = {{true, 5.0}, {false, 0.2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mm ? "mm" : "inch");
        GetAppMaterialBlock().InMM = k.mm;
        // Without this the inch case could start from what the mm case left behind.
        vcFilletFormModel::ResetForTests();
        vcFilletFormModel m;
        EXPECT_EQ(m.GetRadius(), k.shown);
        EXPECT_EQ(m.filletType, 0);
        EXPECT_TRUE(doc->GetActiveTool()->HasName("vcFilletTool"));
    }
    // The rest of the test expects mm, with 5.0 as the default radius.
    GetAppMaterialBlock().InMM = true;
    {
        vcFilletFormModel m;
        m.SetRadius(3.0);
        m.SetFilletType(1);
        // Corner relief reports the leg length cut away, 3 * 1.4142 = 4.2426, whereas edge relief
        // reports the plain radius.
        EXPECT_NEAR(m.GetFilletSize(), 4.2426, 1e-4);
        m.SetFilletType(2);
        EXPECT_EQ(m.GetFilletSize(), 3.0);
        m.SetFilletType(1);
        m.CloseForm();
    }
    EXPECT_EQ(GetProfileInt("uiFilletForm", "FilletType", -1), 1);
    vcFilletFormModel again;
    EXPECT_EQ(again.GetRadius(), 3.0);
    // The radius carries over to a new model but the type starts at 0 again, although the profile
    // holds 1.
    EXPECT_EQ(again.filletType, 0);
    // A radius that is not a number falls back to the units' default.
    again.SetRadius(std::nan(""));
    vcFilletFormModel third;
    EXPECT_EQ(third.GetRadius(), 3.0);  // the profile's value
    WriteProfileString("uiFilletForm", "FilletRadius", "nan");
    // Drops the remembered radius, so the next model cannot take 3.0 from there and must deal with
    // the stored text.
    vcFilletFormModel::ResetForTests();
    vcFilletFormModel fourth;
    EXPECT_EQ(fourth.GetRadius(), 5.0);
}

}  // namespace unity_vcFilletToolTest
