/*
 * Checks a preview object that draws a group of contours on behalf of one toolpath: its versioned
 * stored form, what it draws with tool widths on or off, and when it can be hit. The drawing tests
 * hand it a recording view, which keeps the lines, circles, polygons and markers it receives, so
 * counts and coordinates can be compared. A preview depends on its toolpath being visible in the
 * global manager, so the fixture lists one before each drawing test. The job unit, the width
 * switch and that manager are shared by all tests and are put back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "utAppShell.h"
#include "vcCadToolpathPreview.h"
#include "vcDesignTestSupport.h"
#include "vcHitTest.h"
#include "vcRecordingView.h"
#include "vdContourGroup.h"
#include "vdSpan.h"

namespace unity_vcCadToolpathPreviewTest {

using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<vdContourGroup> GroupOf(std::unique_ptr<vdContour> c) {
    auto g = std::make_unique<vdContourGroup>();
    g->AddTail(std::move(c));
    return g;
}

// Adds the raw bytes of the value. Callers name the type because it alone decides how many bytes
// are added: the literal 4 as std::uint32_t gives four, 6.35 as double gives eight.
template <class T>
void Append(Bytes& out, T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// A preview drawn over a listed, visible toolpath in a millimetre job, widths off.
class PreviewDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail, since TearDown also runs after a failed ASSERT in SetUp
        // and writes this value back.
        savedInMM_ = GetAppMaterialBlock().InMM;
        GetAppMaterialBlock().InMM = true;
        auto tp = std::make_unique<mcToolpath>("p", mctest::EndMill(), mcToolpathPosData(), nullptr);
        // Read before the move below, which leaves the pointer empty.
        id_ = tp->GetId();
        ASSERT_TRUE(GetToolpathManager().AppendToolpath(std::move(tp)));
        // At one pixel a unit, pixel sizes and world lengths are the same numbers in the tests
        // that draw to this view.
        view_.SetMapping({-200.0, -200.0}, 1.0, 1000);
    }
    void TearDown() override {
        // The switch is static, so a test that turns it on would otherwise change how later ones
        // draw.
        vcCadToolpathPreview::SetToolWidthsShown(false);
        GetAppMaterialBlock().InMM = savedInMM_;
        ResetToolpathManager();
    }
    // The pointers lead into the view's own list and are good only until the view records another
    // line.
    std::vector<const vcRecordingView::Line*> LinesIn(std::uint32_t colour) const {
        std::vector<const vcRecordingView::Line*> out;
        for (const auto& l : view_.lines)
            if (l.colour == colour) out.push_back(&l);
        return out;
    }

    utUuid id_;
    vcRecordingView view_;
    bool savedInMM_ = true;
};

TEST(PreviewRounding, HalvesRoundAwayFromZero) {
    // The negative half tells this rule from rounding up, which would give -2, and 2.5 tells it
    // from rounding to even, which would give 2.
    const struct { double in; int out; } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.4, 0}, {0.0, 0}, {1999.5, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RoundToInt(c.in), c.out);
    }
}

TEST(PreviewHoleMarker, CircleWithCrossAtTheDiameterAndRefusals) {
    auto c = MakeHoleMarkerContour({10.0, 20.0}, 6.0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Count(), 9);
    // The marker starts at the centre and its z holds the diameter, not a height. The loop below
    // checks that every span end carries it too, since the hole discs get their size from z.
    EXPECT_EQ(c->StartPoint3D(), (gePoint3{10.0, 20.0, 6.0}));
    EXPECT_EQ(c->GetSpanAt(1)->Type(), +vdSpanType::Arc);
    for (auto p = c->GetHeadPosition(); p;) EXPECT_EQ(c->GetNext(p)->EndPoint3D().z, 6.0);
    const geBox2& box = c->BoundingBox2D();
    // A diameter of 6 puts the circle 3 units around the centre: 10 - 3 = 7 and 20 + 3 = 23.
    EXPECT_NEAR(box.MinX, 7.0, 1e-9);
    EXPECT_NEAR(box.MaxY, 23.0, 1e-9);
    EXPECT_EQ(c->Tolerance(), IsAppInMM() ? 0.001 : 0.00004);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zero diameter, and a diameter or centre that is not a number, give a null pointer, so
    // callers must test the result.
    EXPECT_FALSE(MakeHoleMarkerContour({10.0, 20.0}, 0.0));
    EXPECT_FALSE(MakeHoleMarkerContour({10.0, 20.0}, nan));
    EXPECT_FALSE(MakeHoleMarkerContour({nan, 20.0}, 1.0));
}

TEST(PreviewObject, DefaultsTabRuleBoundsAndNoTransform) {
    vcCadToolpathPreview plain;
    EXPECT_EQ(plain.GetColour(), 0x009696C8u);
    EXPECT_FALSE(IsNilUuid(plain.GetToolpathId()));
    EXPECT_TRUE(plain.IsWidthInMM());
    EXPECT_TRUE(plain.GetShowStart());
    // Without contours the box is invalid instead of an empty box at the origin, which could pull
    // the origin into a drawing's bounds.
    EXPECT_TRUE(plain.GetBoundingBox().IsInvalid());
    EXPECT_FALSE(plain.CanTransform(vcTransformKind::kMove));

    // Two equal squares are needed because each preview takes over its contour. Both have a tab
    // span, but only the preview with a width above zero reports tabs.
    auto tabbed = vcTest::Square(0, 0, 10);
    tabbed->GetSpanAt(2)->SetAttribute(+vdSpanType::TabLine);
    auto again = vcTest::Square(0, 0, 10);
    again->GetSpanAt(2)->SetAttribute(+vdSpanType::TabLine);
    vcCadToolpathPreview withWidth(vcTest::FixedId(1), GroupOf(std::move(tabbed)), 0, 3.0, true, true);
    vcCadToolpathPreview noWidth(vcTest::FixedId(1), GroupOf(std::move(again)), 0, 0.0, true, true);
    EXPECT_TRUE(withWidth.HasTabs());
    EXPECT_FALSE(noWidth.HasTabs());
    // The box follows the contours alone: the width of 3 does not add 1.5 on each side.
    EXPECT_EQ(withWidth.GetBoundingBox(), (geBox2{gePoint2{0, 0}, gePoint2{10, 10}}));
}

// ---- stored form ---------------------------------------------------------------------------

// The fields after the object's, by hand: version, id, group, width, mm, show start, tabs, kind.
TEST(PreviewStore, WritesVersionFourByHandAndReadsItBack) {
    vcCadToolpathPreview p(vcTest::FixedId(0x10), GroupOf(vcTest::Square(0, 0, 5)), 2, 6.35, false, true);
    const Bytes bytes = vcTest::Write(&p);
    // Before the name come six bytes: the 0xFFFF tag, two more bytes and the name length. The name
    // takes 20 and the object fields 66, so the preview's own fields begin 92 bytes after the tag.
    const std::size_t fields = vcTest::FindClassTag(bytes, "vcCadToolpathPreview") + 6 + 20 + vcTest::kObjectFieldBytes;
    Bytes head;
    Append<std::uint32_t>(head, 4);
    for (int i = 0; i < 16; ++i) head.push_back(static_cast<std::uint8_t>(0x10 + i));
    // Keeps the slices below inside the vector. The 14 is the length of "vdContourGroup" and the
    // 15 is the tail: 8 for the width, 3 flags and 4 for the kind.
    ASSERT_GT(bytes.size(), fields + head.size() + 2 + 14 + 15);
    EXPECT_EQ(Bytes(bytes.begin() + std::ptrdiff_t(fields), bytes.begin() + std::ptrdiff_t(fields + head.size())), head);
    // The group follows as a new class "vdContourGroup".
    EXPECT_EQ(vcTest::FindClassTag(bytes, "vdContourGroup"), fields + head.size());
    Bytes tail;
    Append<double>(tail, 6.35);
    // In order: width not in millimetres, start shown, no tabs. The square has no tab span, so the
    // last flag stays 0 despite the width.
    tail.insert(tail.end(), {0, 1, 0});
    Append<std::int32_t>(tail, 2);
    EXPECT_EQ(Bytes(bytes.end() - std::ptrdiff_t(tail.size()), bytes.end()), tail);

    const auto back = vcTest::Read<vcCadToolpathPreview>(bytes);
    ASSERT_TRUE(back && back->GetContours());
    EXPECT_EQ(back->GetToolpathId(), vcTest::FixedId(0x10));
    EXPECT_EQ(back->GetContours()->Count(), 1);
    EXPECT_EQ(back->GetContours()->GetHead()->Count(), 4);
    EXPECT_EQ(back->GetKind(), 2);
    EXPECT_EQ(back->GetToolWidth(), 6.35);
    EXPECT_FALSE(back->IsWidthInMM());
}

TEST(PreviewStore, OlderVersionsKeepDefaultsAndNewerOnesAreRefused) {
    // The values differ from the defaults, so a row below shows whether a field was read or left
    // alone.
    vcCadToolpathPreview p(vcTest::FixedId(0x20), nullptr, 1, 4.0, false, false);
    const Bytes bytes = vcTest::Write(&p);
    const std::size_t version = vcTest::FindClassTag(bytes, "vcCadToolpathPreview") + 6 + 20 + vcTest::kObjectFieldBytes;
    // Version, id and the two bytes that stand for a missing group. Version 1 stops here; version
    // 3 goes on for 8 + 3 = 11 bytes of width and flags, and version 4 adds 4 for the kind.
    const std::size_t afterGroup = version + 4 + 16 + 2;  // null tag
    // Each older version stops before its later fields.
    const struct { std::uint32_t v; std::size_t end; double width; bool showStart; std::int32_t kind; } rows[] = {
        {1, afterGroup, 0.0, true, 0}, {3, afterGroup + 11, 4.0, false, 0}, {4, afterGroup + 15, 4.0, false, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v);
        // The bytes are cut as well as relabelled, so a reader that asks for a field its version
        // does not have runs off the end and fails.
        Bytes old(bytes.begin(), bytes.begin() + std::ptrdiff_t(r.end));
        vcTest::PatchU32(old, version, r.v);
        const auto back = vcTest::Read<vcCadToolpathPreview>(old);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetToolWidth(), r.width);
        EXPECT_EQ(back->GetShowStart(), r.showStart);
        EXPECT_EQ(back->GetKind(), r.kind);
        // False was stored, but version 1 has no such field and keeps the default of true.
        EXPECT_EQ(back->IsWidthInMM(), r.v == 1);
    }
    Bytes newer = bytes;
    vcTest::PatchU32(newer, version, 5);
    EXPECT_EQ(vcTest::ReadError<vcCadToolpathPreview>(newer), "vcCadToolpathPreview::Serialize - wrong version");
}

// ---- drawing -------------------------------------------------------------------------------

TEST_F(PreviewDraw, SquareOfSideHundredHasSixArrowsEverySixtyUnitsButNoneAtTheStart) {
    vcCadToolpathPreview p(id_, GroupOf(vcTest::Square(0, 0, 100)), 0, 0.0, true, true);
    p.Draw(&view_, nullptr, nullptr);
    const auto arrows = LinesIn(vcCadToolpathPreview::kArrowColour);
    // The path is 400 long, so arrows fall at 60, 120, 180, 240, 300 and 360. For example, 120 is
    // 20 up the right side, (100, 20), and 300 is exactly the corner (0, 100).
    const gePoint2 tips[] = {{60, 0}, {100, 20}, {100, 80}, {60, 100}, {0, 100}, {0, 40}};
    ASSERT_EQ(arrows.size(), std::size(tips));
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(arrows[i]->points.size(), 3u);
        EXPECT_NEAR(arrows[i]->points[1].x, tips[i].x, 1e-4);
        EXPECT_NEAR(arrows[i]->points[1].y, tips[i].y, 1e-4);
        // Six pixels back along the path at one pixel a unit.
        const geVector2 back = arrows[i]->points[1] - (arrows[i]->points[0] + (arrows[i]->points[2] - arrows[i]->points[0]) * 0.5);
        EXPECT_NEAR(back.Length(), 6.0, 1e-9);
    }
    ASSERT_EQ(view_.markers.size(), 1u);
    EXPECT_EQ(view_.markers[0].point, (gePoint2{0, 0}));
    EXPECT_TRUE(view_.markers[0].filled);
    EXPECT_EQ(view_.markers[0].fill, vcCadToolpathPreview::kStartFillColour);
    // The contour is one line in the preview's colour; the arrows are separate lines in their own
    // colour.
    EXPECT_EQ(LinesIn(vcCadToolpathPreview::kDefaultColour).size(), 1u);
}

TEST_F(PreviewDraw, HolesAndNoWidthKindsHaveNoArrowsAndAHiddenToolpathDrawsNothing) {
    for (std::int32_t kind : {2, 3}) {
        vcRecordingView v;
        vcCadToolpathPreview p(id_, GroupOf(vcTest::Square(0, 0, 100)), kind, 0.0, true, false);
        p.Draw(&v, nullptr, nullptr);
        // The single line is the contour. At a side of 100 the path is long enough for arrows, so
        // it is the kind that keeps them out.
        EXPECT_EQ(v.lines.size(), 1u) << kind;
    }
    vcCadToolpathPreview p(id_, GroupOf(vcTest::Square(0, 0, 100)), 0, 0.0, true, true);
    // Index 0 is the toolpath listed in SetUp.
    GetToolpathManager().SetToolpathVisible(0, false, false);
    p.Draw(&view_, nullptr, nullptr);
    EXPECT_TRUE(view_.events.empty());
    // The point lies right on a node and the mode asks for previews, so only the hidden toolpath
    // can explain the miss.
    vcHitTestRequest request({0, 0}, 1.0, vcHitMode::kToolpathPreviews);
    EXPECT_FALSE(p.HitTest(request));
}

// The tab run covers the last and the first span: marks where it ends (after
// the first span, facing back) and where it starts (the last span, facing on).
TEST_F(PreviewDraw, TabRunAcrossTheStartOfAClosedContourGetsTwoMarks) {
    auto square = vcTest::Square(0, 0, 100);
    // Spans 3 and 0 meet at (0, 0), so the run passes over the contour's start. Treating the start
    // as a boundary would add marks there.
    square->GetSpanAt(0)->SetAttribute(+vdSpanType::TabLine);
    square->GetSpanAt(3)->SetAttribute(+vdSpanType::TabLine);
    vcCadToolpathPreview p(id_, GroupOf(std::move(square)), 0, 10.0, true, false);
    ASSERT_TRUE(p.HasTabs());
    p.Draw(&view_, nullptr, nullptr);
    const auto marks = LinesIn(vcCadToolpathPreview::kTabColour);
    ASSERT_EQ(marks.size(), 2u);
    // Half the width of 10 is 5. The first mark belongs to (100, 0), the second to (0, 100). Each
    // begins 5 units behind its corner, against the direction of travel, at (95, 0) and (0, 105).
    // The fourth of its seven points lies 5 units to the right of travel, which is outside the
    // anticlockwise square.
    const gePoint2 middles[] = {{100, -5}, {-5, 100}}, ends[] = {{95, 0}, {0, 105}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(marks[i]->points.size(), 7u);
        EXPECT_NEAR(marks[i]->points[3].x, middles[i].x, 1e-9);
        EXPECT_NEAR(marks[i]->points[3].y, middles[i].y, 1e-9);
        EXPECT_NEAR(marks[i]->points[0].x, ends[i].x, 1e-9);
        EXPECT_NEAR(marks[i]->points[0].y, ends[i].y, 1e-9);
    }
}

TEST_F(PreviewDraw, BandRadiusFollowsTheWidthUnitAndFallsBackToCentreLinesPast2000Pixels) {
    vcCadToolpathPreview::SetToolWidthsShown(true);
    const double inf = std::numeric_limits<double>::infinity();
    // The radius is half the width in job units, times the scale, rounded and then less one; -1 in
    // the table means no band. A width of 4002 gives 2001 - 1 = 2000 and is still drawn, 4004
    // gives 2001 and is not. A width of 0.1 rounds to 0, but the radius is kept at 1 or more.
    const struct { const char* what; double width; bool mm; bool jobMM; double scale; int radius; } rows[] = {
        {"inch preview, mm job", 0.5, false, true, 10.0, 63},   // 6.35 mm x 10 = 63.5 -> 64, less one
        {"mm preview, inch job", 25.4, true, false, 10.0, 4},    // 0.5 in x 10 = 5, less one
        {"2000 pixels", 4002.0, true, true, 1.0, 2000},
        {"2001 pixels", 4004.0, true, true, 1.0, -1},
        {"infinite width", inf, true, true, 1.0, -1},
        {"thin", 0.1, true, true, 1.0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The job unit differs per row; TearDown puts the saved one back.
        GetAppMaterialBlock().InMM = r.jobMM;
        vcRecordingView v;
        v.SetMapping({-10.0, -10.0}, r.scale, 1000);
        vcCadToolpathPreview p(id_, GroupOf(vcTest::Open({{0, 0}, {20, 0}})), 0, r.width, r.mm, false);
        p.Draw(&v, nullptr, nullptr);
        if (r.radius < 0) {
            EXPECT_TRUE(v.circles.empty());
            EXPECT_EQ(v.lines.size(), 1u);  // the centre line (too short for an arrow)
            continue;
        }
        // One disc at each end of the single 20-unit piece, and no centre line under the band.
        ASSERT_EQ(v.circles.size(), 2u);
        EXPECT_EQ(v.circles[0].radius, r.radius);
        EXPECT_EQ(v.circles[0].colour, Get2dToolpathPreviewSolidColour());
        EXPECT_TRUE(v.lines.empty());
    }
}

TEST_F(PreviewDraw, BandQuadrilateralsOnlyOverSegmentsLongerThanThreePixels) {
    vcCadToolpathPreview::SetToolWidthsShown(true);
    view_.SetMapping({-10.0, -10.0}, 1.0, 1000);
    vcCadToolpathPreview p(id_, GroupOf(vcTest::Open({{0, 0}, {2, 0}, {20, 0}})), 0, 10.0, true, false);
    p.Draw(&view_, nullptr, nullptr);
    // One disc at each of the three points. The second piece is 18 pixels long and gets the only
    // quadrilateral.
    EXPECT_EQ(view_.circles.size(), 3u);
    ASSERT_EQ(view_.polygons.size(), 1u);  // the 2-pixel piece has only its discs
    // Half-width: the pixel radius (5 - 1 = 4) less one.
    const auto& q = view_.polygons[0].pixels;
    ASSERT_EQ(q.size(), 4u);
    // A half-width of 3 on either side of the line puts opposite corners 6 pixels apart.
    EXPECT_EQ(std::abs(q[0].y - q[3].y), 6);
}

// Circle radii of kinds 1 and 2 come from span z values of the file: huge or
// non-finite ones overflowed the pixel conversion, and radii past 2000 pixels
// were filled although the band rule leaves such widths out.
TEST_F(PreviewDraw, HolesDrawDiscsOfHalfTheirZAndSkipRadiiThatCannotBeDrawn) {
    vcCadToolpathPreview::SetToolWidthsShown(true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto group = std::make_unique<vdContourGroup>();
    group->AddTail(MakeHoleMarkerContour({0, 0}, 6.0));
    group->AddTail(MakeHoleMarkerContour({50, 0}, 6.0));
    // In turn: too large for any pixel integer, not a number, and a radius of 500000 pixels, which
    // is finite but past the limit.
    for (double z : {1e300, nan, 1e6}) {
        auto c = std::make_unique<vdContour>(0.001);
        c->AppendLine(gePoint2{10, 10}, gePoint2{11, 10});
        c->GetFirstSpan()->SetStartPoint3D({10, 10, z});  // as a file may hold it
        group->AddTail(std::move(c));
    }
    // All five contours are in the group, so the two circles below come from skipping while
    // drawing, not from the group turning contours away.
    ASSERT_EQ(group->Count(), 5);
    vcCadToolpathPreview p(id_, std::move(group), 2, 0.0, true, false);
    p.Draw(&view_, nullptr, nullptr);
    ASSERT_EQ(view_.circles.size(), 2u);
    // A z of 6 is the diameter, so the radius is 3. Unlike the band above, no pixel is taken off,
    // and the preview's own width of 0 plays no part.
    EXPECT_EQ(view_.circles[0].radius, 3);
    EXPECT_EQ(view_.circles[1].centre, view_.WorldToScreen({50, 0}));
    EXPECT_TRUE(view_.lines.empty());
}

TEST_F(PreviewDraw, VariableWidthsDrawDiscsAndHullsAndSkipHugeRadii) {
    vcCadToolpathPreview::SetToolWidthsShown(true);
    auto group = std::make_unique<vdContourGroup>();
    auto c = std::make_unique<vdContour>(0.001);
    // For kind 1, z is the radius itself, where holes take half of it: z 2 gives a disc of 2
    // pixels.
    c->AppendLine(gePoint3{0, 0, 2}, gePoint3{20, 0, 4});
    c->LineTo(gePoint3{40, 0, 8});
    // The contour is built with a moderate z of 8 first, and then only its end is made huge, so
    // just the last disc and the hull leading to it are affected.
    c->GetLastSpan()->SetEndPoint3D({40, 0, 1e6});
    group->AddTail(std::move(c));
    vcCadToolpathPreview p(id_, std::move(group), 1, 0.0, true, false);
    p.Draw(&view_, nullptr, nullptr);
    // Discs of 2 at the first piece's start, 4 at the second's; the last end's is skipped.
    ASSERT_EQ(view_.circles.size(), 2u);
    EXPECT_EQ(view_.circles[0].radius, 2);
    EXPECT_EQ(view_.circles[1].radius, 4);
    // Only the first piece has two discs that can be drawn, so it alone gets a hull.
    ASSERT_EQ(view_.polygons.size(), 1u);
    ASSERT_EQ(view_.polygons[0].pixels.size(), 6u);
    // The hull's outer tangent touches the second disc above its centre's line.
    const vcPixel b = view_.WorldToScreen({20, 0});
    EXPECT_EQ(view_.polygons[0].pixels[3], b);
    // Pixel y grows downwards, so above means smaller. The radii differ by 2 over 20 pixels, which
    // tilts the tangent slightly: it touches about 3.98 above the centre, rounded to 4.
    EXPECT_LT(view_.polygons[0].pixels[2].y, b.y - 3);
}

TEST_F(PreviewDraw, HitsOnlyWhenPreviewsAreAskedFor) {
    vcCadToolpathPreview p(id_, GroupOf(vcTest::Square(0, 0, 100)), 0, 0.0, true, true);
    // Asking for nodes and spans is not enough to reach a preview, even right beside one of its
    // nodes.
    vcHitTestRequest plain({100, 0.2}, 1.0, vcHitMode::kNodes | vcHitMode::kSpans);
    EXPECT_FALSE(p.HitTest(plain));
    // The point is 0.2 from the corner (100, 0) and also within reach of both spans that meet
    // there; the node must win.
    vcHitTestRequest node({100, 0.2}, 1.0, vcHitMode::kToolpathPreviews);
    ASSERT_TRUE(p.HitTest(node));
    auto* hit = dynamic_cast<vcCadContourHitInfo*>(node.hit.get());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->GetKind(), vcCadContourHitInfo::kNodeHit);
    EXPECT_EQ(hit->GetObject(), &p);
    EXPECT_EQ(hit->GetParameter(), 0.0);  // the second span's start
    // Half a unit above the middle of the top side and far from both corners, so the span is hit.
    vcHitTestRequest edge({50, 100.5}, 1.0, vcHitMode::kToolpathPreviews);
    ASSERT_TRUE(p.HitTest(edge));
    EXPECT_EQ(edge.hit->GetKind(), vcCadContourHitInfo::kSpanHit);
    // The centre is 50 units from every side: a closed preview is hit on its line, not in its
    // inside.
    vcHitTestRequest miss({50, 50}, 1.0, vcHitMode::kToolpathPreviews);
    EXPECT_FALSE(p.HitTest(miss));
}

}  // namespace unity_vcCadToolpathPreviewTest
