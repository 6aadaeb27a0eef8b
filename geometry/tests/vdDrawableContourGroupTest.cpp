// The drawable contour group: what it draws into a recording view, its box,
// its archive form and its life in the scene list.
#include "vdDrawableContourGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "arArchive.h"
#include "geTestPrinters.h"
#include "geTestShapes.h"
#include "q3dRecordingView.h"
#include "utRecordingShell.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_vdDrawableContourGroupTest {

namespace {

using tp::testing::MakeSquare;

using Bytes = std::vector<std::uint8_t>;

// A full circle of radius r about (cx, 0), as two half arcs.
std::unique_ptr<vdContour> Circle(double cx, double r = 1.0) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendArc(gePoint2{cx - r, 0}, gePoint2{cx + r, 0}, 1.0);
    c->AppendArc(gePoint2{cx + r, 0}, gePoint2{cx - r, 0}, 1.0);
    return c;
}

// The largest distance of a chord's midpoint from the circle: how finely it was polygonised.
double WorstSagitta(const std::vector<gePoint2>& pts, double cx, double r) {
    double worst = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double mx = (pts[i - 1].x + pts[i].x) / 2 - cx, my = (pts[i - 1].y + pts[i].y) / 2;
        worst = std::max(worst, r - std::hypot(mx, my));
    }
    return worst;
}

}  // namespace

TEST(DrawableContourGroupTest, DrawsEveryContourAtItsHeightInItsColour) {
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddTail(MakeSquare(0, 0, 2));
    group->AddTail(MakeSquare(5, 5, 1));
    vdDrawableContourGroup d(std::move(group));
    EXPECT_EQ(d.drawTolerance, 0.03);
    d.drawZ = 1.25;
    d.colour = 0x00FF8000;

    EXPECT_FALSE(d.Draw(nullptr));
    q3dRecordingView view;
    EXPECT_TRUE(d.Draw(&view));
    EXPECT_EQ(view.events, (std::vector<std::string>{"Colour", "Polyline", "Polyline"}));
    ASSERT_EQ(view.polylines.size(), 2u);
    EXPECT_EQ(view.polylines[0].points,
              (std::vector<gePoint2>{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));
    EXPECT_EQ(view.polylines[1].points.size(), 5u);  // the shared array had room for more
    EXPECT_EQ(view.polylines[1].points[2], gePoint2(6, 6));
    EXPECT_EQ(view.polylines[1].z, 1.25);
    EXPECT_EQ(view.polylines[1].colour, 0x00FF8000u);
}

TEST(DrawableContourGroupTest, ToleranceFollowsTheJobUnits) {
    // A large circle, so that the tolerance and not the largest chord angle sets
    // how finely it is polygonised.
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddTail(Circle(0, 100));
    const vdContour* circle = group->GetHead();
    vdDrawableContourGroup d(std::move(group));
    utRecordingShell shell;
    utScopedAppShell installed(shell);

    q3dRecordingView mm;
    d.Draw(&mm);
    shell.inMM = false;
    q3dRecordingView inch;
    d.Draw(&inch);
    ASSERT_EQ(mm.polylines.size(), 1u);
    ASSERT_EQ(inch.polylines.size(), 1u);
    // 0.03 in a millimetre job, 0.03 mm in inches (about 0.00118) in an inch job.
    std::vector<gePoint2> expected;
    expected.resize(static_cast<std::size_t>(circle->Polygonize(expected, 0.03)));
    EXPECT_EQ(mm.polylines[0].points, expected);
    expected.resize(static_cast<std::size_t>(circle->Polygonize(expected, 0.03 * 0.03937007874)));
    EXPECT_EQ(inch.polylines[0].points, expected);
    EXPECT_GT(inch.polylines[0].points.size(), 4 * mm.polylines[0].points.size());
    EXPECT_LT(WorstSagitta(mm.polylines[0].points, 0, 100), 0.03 * 4);
}

TEST(DrawableContourGroupTest, EmptyGroupsAndSinglePoints) {
    // An empty group draws nothing, says true, and keeps its previous box.
    vdDrawableContourGroup d(std::make_unique<vdContourGroup>(true));
    q3dRecordingView view;
    EXPECT_TRUE(d.Draw(&view));
    EXPECT_TRUE(view.polylines.empty());
    EXPECT_TRUE(d.GetBoundingBox().IsInvalid());

    // A dynamically created one has no group and no tolerance: draws nothing.
    vdDrawableContourGroup bare;
    EXPECT_EQ(bare.drawTolerance, 0.0);
    EXPECT_TRUE(bare.Draw(&view));
    EXPECT_TRUE(bare.GetBoundingBox().IsInvalid());

    // A contour that is a single point makes no line, but the others still draw.
    auto group = std::make_unique<vdContourGroup>(true);
    auto dot = std::make_unique<vdContour>(0.001);
    dot->AppendPoint(gePoint2{3, 3});
    group->AddTail(MakeSquare(0, 0, 1));
    group->AddTail(dot.release());
    vdDrawableContourGroup withDot(std::move(group));
    q3dRecordingView v2;
    EXPECT_TRUE(withDot.Draw(&v2));
    EXPECT_EQ(v2.polylines.size(), 1u);
}

TEST(DrawableContourGroupTest, BoundingBoxIsFlatJustBelowTheDrawingHeight) {
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddTail(MakeSquare(-1, 2, 3));
    group->AddTail(Circle(10));
    vdDrawableContourGroup d(std::move(group));
    d.drawZ = 4.0;
    const geBox3 b = d.GetBoundingBox();
    EXPECT_EQ(b, geBox3(gePoint3(-1, -1, 4.0 - 0.0001), gePoint3(11, 5, 4.0 - 0.0001)));

    // Emptied group: the cached box stays as it was.
    while (!d.GetGroup()->IsEmpty()) delete d.GetGroup()->RemoveHead();
    d.CalculateBoundingBox();
    EXPECT_EQ(d.GetBoundingBox(), b);
}

TEST(DrawableContourGroupTest, ArchiveRoundTripAndRefusals) {
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddTail(MakeSquare(0, 0, 2));
    vdDrawableContourGroup d(std::move(group));
    d.drawZ = -3.5;
    d.colour = 0x00123456;
    Bytes bytes;
    {
        arArchive ar(bytes);
        ar.WriteObject(&d);
    }
    // Version 1 right after the class tag and name, and the three fields at the end.
    const std::size_t tag = 2 + 2 + 2 + std::string("vdDrawableContourGroup").size();
    ASSERT_GT(bytes.size(), tag + 4 + 20);
    EXPECT_EQ(bytes[tag], 1);
    double tol, z;
    std::memcpy(&tol, &bytes[bytes.size() - 20], 8);
    std::memcpy(&z, &bytes[bytes.size() - 12], 8);
    EXPECT_EQ(tol, 0.03);
    EXPECT_EQ(z, -3.5);
    EXPECT_EQ(bytes[bytes.size() - 4], 0x56);

    arArchive in{std::span<const std::uint8_t>(bytes)};
    auto back = in.ReadObjectAs<vdDrawableContourGroup>();
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->GetGroup());
    EXPECT_EQ(back->GetGroup()->Count(), 1);
    EXPECT_EQ(back->drawTolerance, 0.03);
    EXPECT_EQ(back->drawZ, -3.5);
    EXPECT_EQ(back->colour, 0x00123456u);
    EXPECT_EQ(back->GetBoundingBox(), geBox3(gePoint3(0, 0, -3.5001), gePoint3(2, 2, -3.5001)));

    // Version 2 is refused with the group's text.
    Bytes newer;
    for (int v : {2, 0, 0, 0, 0, 0}) newer.push_back(static_cast<std::uint8_t>(v));
    vdDrawableContourGroup r;
    arArchive nin{std::span<const std::uint8_t>(newer)};
    try {
        r.Serialize(nin);
        ADD_FAILURE() << "version 2 accepted";
    } catch (const arException& e) {
        EXPECT_STREQ(e.what(), "vdContourGroup::Serialize - wrong version");
    }
    // A group that is not a contour group is refused by the archive.
    Bytes wrongClass = {1, 0, 0, 0, 0xFF, 0xFF, 1, 0, 9, 0};
    for (char ch : std::string("vdContour")) wrongClass.push_back(static_cast<std::uint8_t>(ch));
    arArchive win{std::span<const std::uint8_t>(wrongClass)};
    EXPECT_THROW(r.Serialize(win), arException);
}

TEST(DrawableContourGroupTest, LeavesTheSceneListWhenDestroyedWithItsGroup) {
    ResetSceneList();
    q3dRecordingView view;
    DrawableListSetView(SceneList(), &view);
    auto d = std::make_unique<vdDrawableContourGroup>(std::make_unique<vdContourGroup>(true));
    d->GetGroup()->AddTail(MakeSquare(0, 0, 1));
    DrawableListAdd(SceneList(), d.get(), false, false);
    EXPECT_TRUE(d->IsVisible());
    d.reset();  // the group goes with it (the sanitizer build checks nothing leaks)
    EXPECT_TRUE(SceneList().Members().empty());
    EXPECT_EQ(view.Count("Redraw"), 1);
    ResetSceneList();
}

}  // namespace unity_vdDrawableContourGroupTest
