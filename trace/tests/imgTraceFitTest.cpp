/*
 * Checks the step from traced pixel outlines to contours of lines and Béziers. Helpers draw a
 * disc, ring or rectangle into an image and trace it, and the tests fit the outline and look at
 * span counts, areas and direction. Others cover the process-wide limits with their profile
 * storage, and the whole road from a mask to world contours. The limits outlive a test, so the
 * fixture resets them around each one.
 */
#include "imgTraceFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imgBoundaryTracer.h"
#include "imgIndexedImage.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "utRecordingShell.h"
#include "vdContour.h"
#include "vdSpan.h"
#include "imgTraceMask.h"
#include "vdContourGroup.h"

namespace unity_imgTraceFitTest {

namespace {

// Tells straight from curved results without fixing exact coordinates.
struct SpanCounts {
    int lines = 0;
    int beziers = 0;
    int Total() const { return lines + beziers; }
};

SpanCounts Count(const vdContour& c) {
    SpanCounts n;
    // GetNext() returns the span and moves the position on; the position turns null after the last
    // span.
    for (vdContour::Position pos = c.GetHeadPosition(); pos;) {
        const vdSpan* s = c.GetNext(pos);
        if (s->IsBezierType()) ++n.beziers;
        else ++n.lines;
    }
    return n;
}

// The outlines of a disc of radius r (pixel centres within r of the centre).
std::unique_ptr<ImageBoundaryList> TraceDisc(double r, double ringInner = 0.0) {
    // Leaves a margin round the disc: radius 20 gives 46 pixels with the centre at 23, so 3 pixels
    // stay free on either side.
    const int size = static_cast<int>(2 * r) + 6;
    imgIndexedImage image(size, size, nullptr, 0);
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's centre, hence the 0.5. With the default inner radius of 0
            // the second condition holds for any pixel, and the shape is a full disc.
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            image.Row(y)[x] = d <= r && d >= ringInner;
        }
    return ImgBoundaryTracer(&image, false, false).TraceBoundaries(1, 0.0, nullptr);
}

std::unique_ptr<imgBoundary> TraceRect(int w, int h) {
    imgIndexedImage image(w + 4, h + 4, nullptr, 0);
    for (int y = 2; y < h + 2; ++y)
        for (int x = 2; x < w + 2; ++x) image.Row(y)[x] = 1;
    auto list = ImgBoundaryTracer(&image, false, false).TraceBoundaries(1, 0.0, nullptr);
    // Takes the single outline out of the list, which is then dropped; a null list is passed on as
    // null.
    return list ? std::move((*list)[0]) : nullptr;
}

class TraceFitTest : public ::testing::Test {
protected:
    // Resetting before and after keeps limits set by one test from changing the fits of the next,
    // in this fixture or elsewhere in the program.
    void SetUp() override { ResetTraceBitmapSettings(); }
    void TearDown() override { ResetTraceBitmapSettings(); }
};

TEST_F(TraceFitTest, SquareComesOutAsFourStraightSpans) {
    for (int side : {10, 40}) {
        SCOPED_TRACE(side);
        auto b = TraceRect(side, side);
        ASSERT_NE(b, nullptr);
        auto c = TraceBoundaryToContour(*b);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->IsClosed());
        EXPECT_EQ(c->Id(), -1);
        const SpanCounts n = Count(*c);
        EXPECT_EQ(n.lines, 4);
        EXPECT_EQ(n.beziers, 0);
        // The area matches to 1e-9, so the four corners must stay where they are instead of being
        // rounded or cut.
        EXPECT_NEAR(c->Area(), side * side, 1e-9);
        // Without the merge each side stays split at its midpoint.
        imgTraceOptions o;
        o.mergeStraightSpans = false;
        EXPECT_EQ(Count(*TraceBoundaryToContour(*b, o)).lines, 8);
    }
}

TEST_F(TraceFitTest, CircleBecomesAFewBeziersAndFollowsTheTolerance) {
    auto list = TraceDisc(20);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    const imgBoundary& b = *(*list)[0];

    const SpanCounts normal = Count(*TraceBoundaryToContour(b));
    EXPECT_GT(normal.beziers, 2);
    EXPECT_LE(normal.Total(), 12);

    // The two ends of the tolerance range. A wider tolerance lets more curves be joined, so the
    // coarse fit must have fewer spans; the order is tested, not exact counts.
    imgTraceOptions fine, coarse;
    fine.pixelTolerance = 0.01;
    coarse.pixelTolerance = 3;
    EXPECT_GT(Count(*TraceBoundaryToContour(b, fine)).Total(), Count(*TraceBoundaryToContour(b, coarse)).Total());

    // Corner limit 0.1: (almost) every vertex a corner; 5: every vertex a curve.
    imgTraceOptions sharp, round;
    sharp.cornerLimit = 0.1;
    round.cornerLimit = 5;
    const SpanCounts s = Count(*TraceBoundaryToContour(b, sharp));
    EXPECT_EQ(s.beziers, 0);
    // More lines than a square's split sides would give: without curves, the round outline has to
    // be followed by many short lines.
    EXPECT_GT(s.lines, 8);
    const SpanCounts r = Count(*TraceBoundaryToContour(b, round));
    EXPECT_EQ(r.lines, 0);
    EXPECT_GT(r.beziers, 0);

    // The fit cuts the staircase's corners: about 2 % less than the pixels.
    const double area = TraceBoundaryToContour(b)->Area();
    EXPECT_NEAR(area, b.GetArea(), 0.03 * b.GetArea());
}

TEST_F(TraceFitTest, HoleIsFittedInReversedOrder) {
    // The ring is 10 pixels thick, so the hole gets an outline of its own and the list has two
    // entries.
    auto list = TraceDisc(20, 10);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    const imgBoundary& outer = *(*list)[0];
    const imgBoundary& hole = *(*list)[1];
    ASSERT_EQ(hole.inner, 1);
    // An outer outline keeps its walked direction, a hole's is turned round.
    EXPECT_GT(outer.ToContour()->SignedArea() * TraceBoundaryToContour(outer)->SignedArea(), 0.0);
    // Two signed areas of opposite sign give a negative product whichever way the tracer walked,
    // so the test does not depend on the direction of the y axis.
    EXPECT_LT(hole.ToContour()->SignedArea() * TraceBoundaryToContour(hole)->SignedArea(), 0.0);
}

TEST_F(TraceFitTest, StagesSwitchedOffAndSmallInput) {
    auto b = TraceRect(7, 3);
    // No smoothing: the polygon through the (adjusted) vertices, lines only.
    auto c = TraceBoundaryToContour(imgTraceSettings{}, *b, false, false, false, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Count(*c).beziers, 0);
    EXPECT_TRUE(c->IsClosed());
    // 7 * 3 = 21: even with the stages switched off, the polygon keeps the full rectangle.
    EXPECT_NEAR(c->Area(), 21.0, 1e-9);

    // Two points enclose nothing, and the fit needs at least three.
    imgBoundary two;
    two.points = {{0, 0}, {1, 0}};
    EXPECT_EQ(TraceBoundaryToContour(two), nullptr);
    // Not a chain of unit steps (never made by the tracer): kept as its polygon.
    imgBoundary jumps;
    jumps.points = {{0, 0}, {5, 0}, {5, 5}};
    auto kept = TraceBoundaryToContour(jumps);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->IsClosed());
    // Half of 5 * 5: the triangle is kept with its long steps and its diagonal closing side.
    EXPECT_NEAR(kept->Area(), 12.5, 1e-9);
    // A halved single pixel: 4 points.
    imgBoundary pixel;
    pixel.points = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    auto one = TraceBoundaryToContour(pixel);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->IsClosed());
}

TEST_F(TraceFitTest, SettingsAreClampedAndKeptInTheProfile) {
    struct Case { double set; double corner; double tolerance; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each value goes to both setters, whose ranges differ: 7 becomes 5 as corner limit and 3 as
    // tolerance. NaN leaves the defaults in place.
    for (const Case& c : {Case{7, 5, 3}, Case{0, 0.1, 0.01}, Case{-1, 0.1, 0.01}, Case{0.5, 0.5, 0.5},
                          Case{nan, 1.0, 0.2}}) {
        SCOPED_TRACE(c.set);
        // Needed for the NaN case, which would otherwise still see the 0.5 set by the case before
        // it.
        ResetTraceBitmapSettings();
        SetTraceCornerLimit(c.set);
        SetTracePixelTolerance(c.set);
        EXPECT_EQ(GetTraceCornerLimit(), c.corner);
        EXPECT_EQ(GetTracePixelTolerance(), c.tolerance);
    }

    // Declared before the scope that refers to it, so it is destroyed after that scope has ended.
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    ResetTraceBitmapSettings();
    LoadTraceBitmapSettings();  // nothing stored: the defaults stay
    EXPECT_EQ(GetTraceCornerLimit(), 1.0);
    EXPECT_EQ(GetTracePixelTolerance(), 0.2);
    SetTraceCornerLimit(2.5);
    SetTracePixelTolerance(0.75);
    SaveTraceBitmapSettings();
    // The fallback is 0, so reading 2.5 proves that the value was written under this section and
    // key.
    EXPECT_EQ(ProfileGetDouble("TraceBitmap", "CornerLimit", 0), 2.5);
    // Puts the defaults back first; the 2.5 and 0.75 read afterwards can then come from the
    // profile alone.
    ResetTraceBitmapSettings();
    LoadTraceBitmapSettings();
    EXPECT_EQ(GetTraceCornerLimit(), 2.5);
    EXPECT_EQ(GetTracePixelTolerance(), 0.75);
    // A stored value out of range is clamped on reading.
    ProfileWriteDouble("TraceBitmap", "PixelTolerance", 40.0);
    LoadTraceBitmapSettings();
    EXPECT_EQ(GetTracePixelTolerance(), 3.0);
}

}  // namespace

namespace {

TEST_F(TraceFitTest, MaskToWorldContours) {
    // The block spans corners (3, 2) to (13, 8). At cell size 0.5 from (100, 200) that is x from
    // 101.5 to 106.5 and y from 201 to 204.
    imgIndexedImage image(20, 10, nullptr, 0);
    for (int y = 2; y < 8; ++y)
        for (int x = 3; x < 13; ++x) image.Row(y)[x] = 1;
    image.Row(0)[19] = 1;  // a lone pixel: no outline
    auto group = TraceMaskToContours(image, 1, 2.0, nullptr, 0.5, gePoint2{100, 200});
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Count(), 1);
    const geBox2& box = group->GetHead()->BoundingBox2D();
    EXPECT_NEAR(box.MinX, 101.5, 1e-9);
    EXPECT_NEAR(box.MinY, 201.0, 1e-9);
    EXPECT_NEAR(box.MaxX, 106.5, 1e-9);
    EXPECT_NEAR(box.MaxY, 204.0, 1e-9);
    EXPECT_EQ(image.Row(2)[3], 1) << "the image is left as it was";

    // The image has just been traced with success, so the null results below come from the cell
    // size, the origin or the index. Index 2 is valid but occurs nowhere in the image.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(TraceMaskToContours(image, 1, 2.0, nullptr, 0.0, gePoint2{0, 0}), nullptr);
    EXPECT_EQ(TraceMaskToContours(image, 1, 2.0, nullptr, nan, gePoint2{0, 0}), nullptr);
    EXPECT_EQ(TraceMaskToContours(image, 1, 2.0, nullptr, 1.0, gePoint2{nan, 0}), nullptr);
    EXPECT_EQ(TraceMaskToContours(image, 2, 2.0, nullptr, 1.0, gePoint2{0, 0}), nullptr);
}

}  // namespace

}  // namespace unity_imgTraceFitTest
