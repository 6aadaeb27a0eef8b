/*
 * Checks the drawing object that bends other objects, or the face of a component, inside an
 * editable envelope contour. The envelope is a closed contour with four of its nodes marked as
 * corners; from these comes a mapping, which places the distorted geometry again after each edit.
 * The tests follow that chain from building the envelope, with or without guide curves, through
 * node edits, drawing, hits and copies to the stored form. Component faces need a host, so their
 * tests use a fixture whose host records its calls.
 */
#include "vcEnvelopeDistorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tpTestSupport.h"
#include "umObjectSnapshot.h"
#include "vcCadModelPreview.h"
#include "vcCadObjectList.h"
#include "vcDesignTestSupport.h"
#include "vcDistortTestSupport.h"
#include "vcDistortableObject.h"
#include "vcHitTest.h"
#include "vcRecordingView.h"
#include "vcSelectionList.h"
#include "vdContourGroup.h"
#include "vdEnvelopeDistorter.h"

namespace unity_vcEnvelopeDistorterTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Objects to distort and the distorter made of them (guides last in the list).
struct Scene {
    // Keeps the source objects alive beside the distorter. Being declared first, they are
    // destroyed after it.
    std::vector<std::unique_ptr<vcCadContour>> objects;
    std::unique_ptr<vcContourEnvelopeDistorter> distorter;
};
// The list doesn't own the objects, since the scene does. The last `guides` contours are offered
// as guide curves, so their order in the vector matters.
Scene Distort(std::vector<std::unique_ptr<vdContour>> contours, int guides) {
    Scene s;
    vcCadObjectList list(false);
    for (auto& c : contours) {
        s.objects.push_back(std::make_unique<vcCadContour>(std::move(c)));
        list.AddTail(s.objects.back().get());
    }
    s.distorter = std::make_unique<vcContourEnvelopeDistorter>(list, 0.01, guides);
    return s;
}
// An initializer list can't give up move-only elements, so the contours come in as separate
// parameters and are moved one by one. Null ones are skipped.
std::vector<std::unique_ptr<vdContour>> Contours(std::unique_ptr<vdContour> a, std::unique_ptr<vdContour> b = nullptr,
                                                 std::unique_ptr<vdContour> c = nullptr) {
    std::vector<std::unique_ptr<vdContour>> v;
    for (auto* p : {&a, &b, &c})
        if (*p) v.push_back(std::move(*p));
    return v;
}

// The start point followed by the end of every span. A closed contour therefore lists its first
// point twice: four spans give five points.
std::vector<gePoint2> Nodes(const vdContour& c) {
    std::vector<gePoint2> p{c.StartPoint2D()};
    for (vdContour::Position q = c.GetHeadPosition(); q;) p.push_back(c.GetNext(q)->EndPoint2D());
    return p;
}

// Needs a distorter that has a distortable. If there are no bounds to report, the box comes back
// as it was constructed.
geBox2 MappedBounds(vcEnvelopeDistorter& d) {
    geBox2 box;
    d.GetDistortable()->GetBounds(box);
    return box;
}

// A handle list that edits a contour, as the node-edit tool's will.
class EditedContourList : public vcHandleList {
public:
    explicit EditedContourList(const vdContour* c) : contour_(c) {}
    const vdContour* GetEditedContour() const override { return contour_; }

private:
    // Not owned; the contour must outlive the list.
    const vdContour* contour_;
};

// The envelope starts as the box of all the objects together. Its spans then lie on the sides of
// that box, the corners are nodes 0 to 3, and the geometry comes out where it was.
TEST(vcEnvelopeDistorter, ObjectsAreDistortedIntoTheRectangleOfTheirBox) {
    Scene s = Distort(Contours(vcTest::Rectangle(2, 3, 10, 5), vcTest::Open({{4, 4}, {6, 7}})), 0);
    vcEnvelopeDistorter& d = *s.distorter;
    ASSERT_NE(d.GetDistortable(), nullptr);
    ASSERT_NE(d.GetMapping(), nullptr);
    EXPECT_EQ(Nodes(*d.GetContour()), (std::vector<gePoint2>{{2, 3}, {12, 3}, {12, 8}, {2, 8}, {2, 3}}));
    EXPECT_EQ(d.GetCorners(), (vcCorners{0, 1, 2, 3}));
    const geBox2 box = MappedBounds(d);
    EXPECT_NEAR(box.MinX, 2, 1e-5);
    EXPECT_NEAR(box.MaxY, 8, 1e-5);
    // True although one of the objects is an open line: the flag doesn't follow from the contours
    // being closed. An object marked as an inexact copy turns it off, as a later test shows.
    EXPECT_TRUE(d.GetClosedCopies());
    EXPECT_FALSE(d.GetShowGrid());
}

TEST(vcEnvelopeDistorter, WhatCannotBeDistortedLeavesTheDistorterEmpty) {
    struct Case {
        const char* name;
        std::unique_ptr<vdContour> contour;
        double tolerance;
    };
    // The tolerance of the first case is below the size of its box, so that the box alone is the
    // reason for failing.
    Case cases[] = {
        {"box below 0.00001 both ways", vcTest::Rectangle(1, 1, 0.000009, 0.000009), 0.000001},
        {"no tolerance", vcTest::Rectangle(0, 0, 10, 10), 0.0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        vcCadContour object(std::move(c.contour));
        vcCadObjectList list(false);
        list.AddTail(&object);
        vcContourEnvelopeDistorter d(list, c.tolerance, 0);
        EXPECT_EQ(d.GetDistortable(), nullptr);
        EXPECT_EQ(d.GetMapping(), nullptr);
    }
    vcEnvelopeDistorter d;
    // Neither a missing distortable nor one without contours is taken, and without a distortable
    // there is no mapping that could be applied or given an envelope.
    EXPECT_FALSE(d.SetDistortable(nullptr, nullptr, nullptr));
    EXPECT_FALSE(d.SetDistortable(std::make_unique<vcDistortableContours>(), nullptr, nullptr));
    EXPECT_FALSE(d.ApplyDistortion());
    EXPECT_FALSE(d.SetEnvelope(vcTest::Rectangle(0, 0, 1, 1).get(), {0, 1, 2, 3}));  // no mapping yet
}

TEST(vcEnvelopeDistorter, ATemplateGivesItsEnvelopeAndCorners) {
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 10)), 0);
    // The corners of the square are nodes 0, 2, 3 and 5. Nodes 1 and 4 lie halfway along the
    // bottom and top sides and push them outwards by 1.
    auto six = vcTest::Polygon({{0, 0}, {5, -1}, {10, 0}, {10, 10}, {5, 11}, {0, 10}});
    const vdEnvelopeDistorter templ(six.get(), 0, 2, 3, 5, 100);
    ASSERT_TRUE(templ.HasEnvelope());
    vcEnvelopeDistorter d;
    // The distortable is cloned because the scene's distorter keeps its own.
    ASSERT_TRUE(d.SetDistortable(s.distorter->GetDistortable()->Clone(), nullptr, &templ));
    EXPECT_EQ(d.GetCorners(), (vcCorners{0, 2, 3, 5}));
    EXPECT_EQ(Nodes(*d.GetContour()), Nodes(*six));
    vcCorners corners{};
    ASSERT_NE(d.GetEnvelope(corners), nullptr);
    EXPECT_EQ(corners, (vcCorners{0, 2, 3, 5}));
    EXPECT_LT(MappedBounds(d).MinY, -0.9);  // bent down towards (5, -1)
}

// A node put into span i becomes node i + 1, so each corner with an index above i moves up by one.
// Splitting span 1 turns corners {0, 1, 2, 3} into {0, 1, 3, 4}; splitting span 3 adds node 4,
// behind the last corner, and moves none. At parameter 0 or 1 the node would fall on an existing
// one, and the corners stay.
TEST(vcEnvelopeDistorter, CornersFollowNodeInsertions) {
    struct Case {
        int span;
        double parameter;
        vcCorners corners;
    };
    for (const Case c : {Case{1, 0.5, {0, 1, 3, 4}}, Case{1, 0.0, {0, 1, 2, 3}}, Case{1, 1.0, {0, 1, 2, 3}},
                         Case{3, 0.25, {0, 1, 2, 3}}, Case{0, 0.5, {0, 2, 3, 4}}}) {
        SCOPED_TRACE(::testing::Message() << c.span << " at " << c.parameter);
        Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 10)), 0);
        vcEnvelopeDistorter& d = *s.distorter;
        vdContour* envelope = d.GetContour();
        // Only the corner indices change here. The contour is split afterwards, so the span passed
        // in is still whole.
        ASSERT_TRUE(d.BeforeInsertNode(envelope->GetSpanAt(c.span), c.parameter));
        EXPECT_EQ(d.GetCorners(), c.corners);
        // The node goes in as the tool puts it, and the envelope still maps.
        if (c.parameter > 0.0 && c.parameter < 1.0) {
            ASSERT_TRUE(envelope->SplitLineSpan(envelope->GetSpanPosition(envelope->GetSpanAt(c.span)), c.parameter));
        }
        // The node is in the contour now and agrees with the new corner indices, so the envelope
        // can be mapped again.
        d.AfterNodeEdit();
        EXPECT_TRUE(d.ApplyDistortion());
    }
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 10)), 0);
    const auto other = vcTest::Rectangle(0, 0, 1, 1);
    // A span of another contour has no index in this envelope, and a null span has none either.
    EXPECT_FALSE(s.distorter->BeforeInsertNode(other->GetFirstSpan(), 0.5));
    EXPECT_FALSE(s.distorter->BeforeInsertNode(nullptr, 0.5));
}

TEST(vcEnvelopeDistorter, CornerNodesAndNodesOfAFourSpanEnvelopeCannotBeDeleted) {
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 10)), 0);
    vcEnvelopeDistorter& d = *s.distorter;
    const vdContour* four = d.GetContour();
    // Node 1 is a corner, and with only four spans the envelope could not lose a node anyway.
    EXPECT_FALSE(d.BeforeDeleteNode(four->GetSpanAt(0), four->GetSpanAt(1)));

    auto six = vcTest::Polygon({{0, 0}, {5, -1}, {10, 0}, {10, 10}, {5, 11}, {0, 10}});
    ASSERT_TRUE(d.SetEnvelope(six.get(), {0, 2, 3, 5}));
    const vdContour* e = d.GetContour();
    struct Case {
        const char* name;
        vdSpan* span;
        vdSpan* next;
        bool allowed;
        vcCorners corners;
    };
    // The node to be deleted is the one between the two spans, where `next` starts. Deleting node
    // 1 lowers the corners behind it, {0, 2, 3, 5} to {0, 1, 2, 4}. This case comes last because
    // an allowed deletion changes the corners that the refused cases expect to find unchanged.
    const Case cases[] = {
        {"the node starting span 2 is a corner", e->GetSpanAt(1), e->GetSpanAt(2), false, {0, 2, 3, 5}},
        {"the first node", e->GetSpanAt(5), e->GetSpanAt(0), false, {0, 2, 3, 5}},
        {"no next span", e->GetSpanAt(0), nullptr, false, {0, 2, 3, 5}},
        {"the node starting span 1", e->GetSpanAt(0), e->GetSpanAt(1), true, {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.BeforeDeleteNode(c.span, c.next), c.allowed);
        EXPECT_EQ(d.GetCorners(), c.corners);
    }
}

TEST(vcEnvelopeDistorter, AnEnvelopeMustHaveFourSpansAndCornersWithinThem) {
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 10)), 0);
    vcEnvelopeDistorter& d = *s.distorter;
    // A triangle has three spans, one too few for four sides.
    EXPECT_FALSE(d.SetEnvelope(vcTest::Polygon({{0, 0}, {10, 0}, {5, 5}}).get(), {0, 1, 2, 3}));
    const auto six = vcTest::Polygon({{0, 0}, {5, -1}, {10, 0}, {10, 10}, {5, 11}, {0, 10}});
    // Six spans allow the indices 0 to 5. The cases are an index past the end, a corner used
    // twice, a negative index and corners in descending order.
    for (const vcCorners& bad : {vcCorners{0, 2, 3, 6}, vcCorners{0, 2, 2, 5}, vcCorners{-1, 2, 3, 5},
                                 vcCorners{3, 2, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << bad[0] << bad[1] << bad[2] << bad[3]);
        EXPECT_FALSE(d.SetEnvelope(six.get(), bad));
        // A refused envelope doesn't leave the earlier mapping in force: the mapping has no
        // envelope until a sound one is set.
        EXPECT_FALSE(d.GetMapping()->HasEnvelope());
    }
    // A sound envelope maps again.
    const auto trapezoid = vcTest::Polygon({{0, 0}, {20, 0}, {15, 10}, {5, 10}});
    ASSERT_TRUE(d.SetEnvelope(trapezoid.get(), {0, 1, 2, 3}));
    EXPECT_NEAR(MappedBounds(d).MaxX, 20.0, 1e-4);
}

TEST(vcEnvelopeDistorter, SpanConversionsAndHandleEditsMapTheGeometryAgain) {
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 10)), 0);
    vcEnvelopeDistorter& d = *s.distorter;
    vdContour* envelope = d.GetContour();
    // Shifts only the geometry and leaves the envelope in place. If the lower x bound is back at 0
    // after the next edit, that edit must have mapped the geometry again.
    const auto moveAway = [&d] { d.GetDistortable()->Transform(TranslationMatrix2D(geVector2{50, 0})); };
    moveAway();
    // The bounds can be compared because the new curve starts out as the straight side it
    // replaces.
    ASSERT_NE(d.ConvertSpanToBezier(envelope->GetSpanAt(2)), nullptr);
    EXPECT_NEAR(MappedBounds(d).MinX, 0.0, 1e-5);
    moveAway();
    ASSERT_TRUE(d.ConvertSpanToLine(envelope->GetSpanAt(2)));
    EXPECT_NEAR(MappedBounds(d).MinX, 0.0, 1e-5);
    moveAway();
    // A null handle list is accepted, and the geometry is still mapped again.
    d.ApplyHandleEdits(nullptr);
    EXPECT_NEAR(MappedBounds(d).MinX, 0.0, 1e-5);
    // Moving the whole distorter moves envelope, mapping and geometry together.
    d.Transform(TranslationMatrix2D(geVector2{0, 7}));
    EXPECT_NEAR(MappedBounds(d).MinY, 7.0, 1e-5);
    EXPECT_EQ(d.GetMapping()->EnvelopeBoundingBox(), (geBox2{{0, 7}, {10, 17}}));
    // Applying the distortion again computes the points from the mapping. They would jump back to
    // y = 0 if the transform had moved only the geometry.
    EXPECT_TRUE(d.ApplyDistortion());
    EXPECT_NEAR(MappedBounds(d).MinY, 7.0, 1e-5);
}

// The second long side is the guide moved to its left by the height of the objects. The guide runs
// to the right at y = -1, so left is up, and the far side lies at y = -1 + 5 = 4.
TEST(vcEnvelopeDistorter, OneGuideAndItsOffsetByTheObjectsHeightBoundTheEnvelope) {
    // Objects 5 high; the guide runs left to right below them.
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 5), vcTest::Open({{0, -1}, {10, -1}})), 1);
    vcEnvelopeDistorter& d = *s.distorter;
    ASSERT_NE(d.GetMapping(), nullptr);
    EXPECT_EQ(d.GetCorners(), (vcCorners{0, 1, 2, 3}));
    const std::vector<gePoint2> nodes = Nodes(*d.GetContour());
    ASSERT_EQ(nodes.size(), 5u);
    // The envelope follows the guide first and comes back along the offset. So the corners run
    // anticlockwise from the start of the guide.
    const gePoint2 want[5] = {{0, -1}, {10, -1}, {10, 4}, {0, 4}, {0, -1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(nodes[i].x, want[i].x, 1e-6);
        EXPECT_NEAR(nodes[i].y, want[i].y, 1e-6);
    }
    const geBox2 box = MappedBounds(d);
    EXPECT_NEAR(box.MinY, -1.0, 1e-5);
    EXPECT_NEAR(box.MaxY, 4.0, 1e-5);
}

TEST(vcEnvelopeDistorter, GuidesNeedObjectsBesideThemAndAnOffsetAboveZero) {
    vcCorners corners{};
    const auto guide = vcTest::Open({{0, 0}, {10, 0}});
    // With one guide the offset supplies the other side; at 0 both sides would coincide. A second
    // guide doesn't stand in for a missing first one.
    EXPECT_EQ(BuildEnvelopeFromGuideCurves(guide.get(), nullptr, 0.0, corners), nullptr);
    EXPECT_EQ(BuildEnvelopeFromGuideCurves(nullptr, guide.get(), 5.0, corners), nullptr);

    // A lone open vector is distorted, not taken as its own guide.
    Scene alone = Distort(Contours(vcTest::Open({{0, 0}, {10, 3}})), 2);
    ASSERT_NE(alone.distorter->GetMapping(), nullptr);
    EXPECT_EQ(Nodes(*alone.distorter->GetContour()).size(), 5u);
}

TEST(vcEnvelopeDistorter, AGuideWhoseOffsetVanishesLeavesTheRectangle) {
    // A tight hook bending to the left: its offset 5 to the left has nothing open.
    auto hook = std::make_unique<vdContour>(0.001);
    hook->AppendArc(gePoint2{0, 0}, gePoint2{0, 2}, 1.0);  // a half circle of radius 1
    vcCorners corners{};
    // The arc has radius 1, and an offset of 5 towards its centre is larger than that, so no curve
    // remains to form the far side.
    EXPECT_EQ(BuildEnvelopeFromGuideCurves(hook.get(), nullptr, 5.0, corners), nullptr);
    Scene s = Distort(Contours(vcTest::Rectangle(0, 5, 10, 5), std::move(hook)), 1);
    ASSERT_NE(s.distorter->GetMapping(), nullptr);
    // The fallback is the box of the object alone. The hook was offered as a guide and doesn't
    // widen the box.
    EXPECT_EQ(Nodes(*s.distorter->GetContour()), (std::vector<gePoint2>{{0, 5}, {10, 5}, {10, 10}, {0, 10}, {0, 5}}));
}

// Oracle: shapely's left offset of a bent guide (round joins) is the envelope's
// far side, and whichever way two guides run, the envelope is a simple ring.
TEST(vcEnvelopeDistorter, GuideEnvelopesAgreeWithShapely) {
    // Needs Python with the shapely module, against which the results are compared.
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::ostringstream in;
    // 17 significant digits carry a double through text without loss.
    in.precision(17);
    // Writes one line for the script: the tag, two numbers that the script skips, and then the
    // outline as x y pairs.
    auto ring = [&in](const char* tag, vcEnvelopeDistorter& d, int from, int to) {
        std::vector<gePoint2> points;
        d.GetContour()->Polygonize(points, 0.001);
        in << tag << ' ' << from << ' ' << to;
        for (const gePoint2& p : points) in << ' ' << p.x << ' ' << p.y;
        in << '\n';
    };
    // The guide bends right, so its left offset runs round the outside of the bend.
    Scene bent = Distort(Contours(vcTest::Rectangle(0, 0, 20, 5), vcTest::Open({{0, -1}, {10, -1}, {20, -6}})), 1);
    ASSERT_NE(bent.distorter->GetMapping(), nullptr);
    std::vector<gePoint2> far;
    {
        // The spans of the far side, run back to guide order.
        const vcCorners& c = bent.distorter->GetCorners();
        EXPECT_EQ(c[0], 0);
        EXPECT_EQ(c[1], 2);
        EXPECT_EQ(c[2], 3);
        vdContour side(0.001);
        const vdContour* e = bent.distorter->GetContour();
        for (int i = c[2]; i < c[3]; ++i) {
            // The spans are cloned because the envelope still owns its own.
            std::unique_ptr<vdSpan> span = e->GetSpanAt(i)->Clone();
            ASSERT_TRUE(side.AppendSpan(span));
        }
        side.Polygonize(far, 0.001);
    }
    in << "F";
    for (const gePoint2& p : far) in << ' ' << p.x << ' ' << p.y;
    in << '\n';
    ring("R", *bent.distorter, 0, 0);
    // The second guide is given once in each direction. The two guides must be joined without
    // crossing sides; a crossed outline would be a self-intersecting ring, which shapely reports
    // as not valid.
    for (const bool opposite : {true, false}) {
        auto second = opposite ? vcTest::Open({{10, 7}, {0, 6}}) : vcTest::Open({{0, 6}, {10, 7}});
        Scene two = Distort(Contours(vcTest::Rectangle(0, 0, 10, 5), vcTest::Open({{0, -1}, {10, -2}}),
                                     std::move(second)),
                            2);
        ASSERT_NE(two.distorter->GetMapping(), nullptr);
        EXPECT_EQ(two.distorter->GetCorners(), (vcCorners{0, 1, 2, 3}));
        ring("R", *two.distorter, 0, 0);
    }
    // The far side is compared by Hausdorff distance, which takes no account of the direction or
    // of how the points are spaced. The height of 5 is the offset distance, and a distance printed
    // as 0.00 means the curves agree to within 0.005.
    const std::string check = R"PY(
import sys
from shapely.geometry import LineString, Polygon
out = []
for line in sys.stdin:
    f = line.split()
    if f[0] == 'F':
        v = list(map(float, f[1:]))
        far = LineString(list(zip(v[0::2], v[1::2])))
        want = LineString([(0, -1), (10, -1), (20, -6)]).parallel_offset(5, 'left', join_style=1, resolution=64)
        out.append('far %.2f' % far.hausdorff_distance(want))
    else:
        v = list(map(float, f[3:]))
        ring = Polygon(list(zip(v[0::2], v[1::2])))
        out.append('ring %s' % ring.is_valid)
print(' '.join(out))
)PY";
    const auto result = tp::testing::RunPython(check, in.str());
    ASSERT_EQ(result.exitCode, 0);
    // One result for the far side of the bent guide, then one for its outline and one for each
    // direction of the second guide.
    EXPECT_EQ(result.out, "far 0.00 ring True ring True ring True\n");
}

// ---- copies, drawing and hits -------------------------------------------------------------

using vcEnvelopeDistorterHostTest = vcTest::DistortHostTest;

// Runs one check over the two subclasses and the plain class. Comparing runtime classes catches a
// subclass that would be cloned as its base.
TEST_F(vcEnvelopeDistorterHostTest, ClonesKeepTheirClassShowGridFlagAndDistortable) {
    Scene contours = Distort(Contours(vcTest::Rectangle(0, 0, 10, 5)), 0);
    vcComponentEnvelopeDistorter face(host.AddDistortedNode(geBox2{{0, 0}, {20, 10}}));
    ASSERT_NE(face.GetComponentPreview(), nullptr);
    vcEnvelopeDistorter plain;
    ASSERT_TRUE(plain.SetDistortable(contours.distorter->GetDistortable()->Clone(), nullptr, nullptr));

    for (vcEnvelopeDistorter* d : {static_cast<vcEnvelopeDistorter*>(contours.distorter.get()),
                                   static_cast<vcEnvelopeDistorter*>(&face), &plain}) {
        SCOPED_TRACE(d->GetRuntimeClass().name);
        // Node editing is begun on the original so that the test can see that this state isn't
        // copied.
        d->BeginNodeEdit();
        std::unique_ptr<vcCadObject> made = d->Clone();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(&made->GetRuntimeClass(), &d->GetRuntimeClass());
        auto* copy = dynamic_cast<vcEnvelopeDistorter*>(made.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetShowGrid(), d->GetShowGrid());
        EXPECT_FALSE(copy->IsNodeEditing());
        ASSERT_NE(copy->GetDistortable(), nullptr);
        // The distortable has to be a copy of its own, of the same class, or an edit of one
        // distorter would bend the other.
        EXPECT_NE(copy->GetDistortable(), d->GetDistortable());
        EXPECT_EQ(&copy->GetDistortable()->GetRuntimeClass(), &d->GetDistortable()->GetRuntimeClass());
        ASSERT_NE(copy->GetMapping(), nullptr);
        EXPECT_FALSE(copy->GetMapping()->IsDifferentFrom(d->GetMapping()));
        EXPECT_EQ(copy->GetCorners(), d->GetCorners());
        if (auto* component = dynamic_cast<vcComponentEnvelopeDistorter*>(copy)) {
            // The preview inside the copy must name the copy as its object and not the distorter
            // it was cloned from.
            EXPECT_EQ(component->GetComponentPreview()->GetObject(), component);
            component->GetComponentPreview()->ClearNodeId();  // the copy shares the node
        }
        d->EndNodeEdit();
    }
    EXPECT_TRUE(face.GetShowGrid());
}

TEST(vcEnvelopeDistorter, TheEnvelopeIsDrawnGreyOnlyWhileSelectedAndNodeEdited) {
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 5)), 0);
    vcEnvelopeDistorter& d = *s.distorter;
    d.SetColour(0x00FF00);
    d.SetAttributeFlag(vcCadObject::kUseLayerColour, false);
    auto colours = [&d] {
        vcRecordingView view;
        // Without a selection colour in the view, the recorded colours are those the object chose
        // itself, even while it is selected.
        view.SetSelectionColour(vcCadView::kNoSelectionColour);
        d.Draw(&view, nullptr, nullptr);
        std::vector<std::uint32_t> c;
        for (const auto& line : view.lines) c.push_back(line.colour);
        return c;
    };
    EXPECT_EQ(colours(), (std::vector<std::uint32_t>{0x00FF00}));
    d.SetSelected(true);
    EXPECT_EQ(colours(), (std::vector<std::uint32_t>{0x00FF00}));
    ASSERT_TRUE(d.BeginNodeEdit());
    // The envelope comes first and the distorted geometry after it, so the geometry is drawn over
    // the envelope. Selection without node editing, as above, shows the geometry alone.
    EXPECT_EQ(colours(), (std::vector<std::uint32_t>{vcEnvelopeDistorter::kEnvelopeColour, 0x00FF00}));
    d.EndNodeEdit();
    EXPECT_EQ(colours(), (std::vector<std::uint32_t>{0x00FF00}));
}

// The lines lie at 0.1 to 0.9 in steps of 0.1, first the nine of constant u and then the nine of
// constant v, which makes 18. Each runs from 0 to 1 in ten steps, hence 11 points.
TEST_F(vcEnvelopeDistorterHostTest, TheMappingGridIsNineLinesEachWayOfElevenPoints) {
    vcComponentEnvelopeDistorter face(host.AddDistortedNode(geBox2{{0, 0}, {20, 10}}));
    ASSERT_NE(face.GetMapping(), nullptr);
    // Differs from the envelope of 20 x 10 on purpose. The first grid line is expected at x = 1, a
    // tenth of 10; taken from the envelope it would be at x = 2.
    const auto edited = vcTest::Rectangle(0, 0, 10, 10);
    EditedContourList handles(edited.get());
    vcRecordingView view;
    face.DrawNodeEdit(&view, &handles, 0x0000FF);
    ASSERT_EQ(view.lines.size(), 18u);
    for (const auto& line : view.lines) {
        EXPECT_EQ(line.points.size(), 11u);
        EXPECT_TRUE(line.xorMode);
        EXPECT_EQ(line.colour, 0x0000FFu);
    }
    // The first line is u = 0.1 of the edited contour (not the envelope), bottom to top.
    EXPECT_NEAR(view.lines[0].points[0].x, 1.0, 1e-9);
    EXPECT_NEAR(view.lines[0].points[0].y, 0.0, 1e-9);
    EXPECT_NEAR(view.lines[0].points[10].y, 10.0, 1e-9);
    EXPECT_NEAR(view.lines[9].points[5].x, 5.0, 1e-9);  // v = 0.1, u = 0.5
    EXPECT_NEAR(view.lines[9].points[5].y, 1.0, 1e-9);

    vcRecordingView none;
    // A handle list that edits no contour gives the grid nothing to follow, so nothing is drawn.
    vcHandleList plain;
    face.DrawNodeEdit(&none, &plain, 0x0000FF);
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 5)), 0);
    s.distorter->DrawNodeEdit(&none, &handles, 0x0000FF);  // no grid for vectors
    EXPECT_TRUE(none.lines.empty());
}

TEST(vcEnvelopeDistorter, HitsGoToTheDistortedGeometryAndToTheEnvelopeWhenSelected) {
    // The geometry runs along the bottom and right of its box only.
    Scene s = Distort(Contours(vcTest::Open({{0, 0}, {10, 0}, {10, 10}})), 0);
    vcEnvelopeDistorter& d = *s.distorter;
    // The envelope runs from -5 to 15 both ways, so a source x of 10, the right edge of the box,
    // lands at x = 15.
    const auto wide = vcTest::Rectangle(-5, -5, 20, 20);
    ASSERT_TRUE(d.SetEnvelope(wide.get(), {0, 1, 2, 3}));

    vcHitTestRequest onGeometry({15.0, 5.0}, 0.5, vcHitMode::kSpans);  // the right side, mapped out to x = 15
    ASSERT_TRUE(d.HitTest(onGeometry));
    EXPECT_EQ(onGeometry.hit->GetObject(), &d);
    // The left side of the envelope, where the geometry has no line. The point is missed until the
    // distorter is selected, and then hits the envelope.
    vcHitTestRequest onEnvelope({-5.0, 14.0}, 0.5, vcHitMode::kSpans);
    EXPECT_FALSE(d.HitTest(onEnvelope));
    d.SetSelected(true);
    ASSERT_TRUE(d.HitTest(onEnvelope));
    auto* hit = dynamic_cast<vcCadContourHitInfo*>(onEnvelope.hit.get());
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit->GetPosition(), nullptr);  // a span of the envelope itself

    EXPECT_TRUE(d.IsInSelectionBox(geBox2{{-6, -6}, {16, 16}}, false, nullptr));
    d.SetSelected(false);
    EXPECT_TRUE(d.IsInSelectionBox(geBox2{{-6, -6}, {16, 16}}, false, nullptr));
    // The geometry reaches x = 15, beyond this box's edge at 14. The window fails for that reason,
    // while the crossing on the next line needs only a part inside.
    EXPECT_FALSE(d.IsInSelectionBox(geBox2{{-6, -6}, {14, 16}}, false, nullptr));
    EXPECT_TRUE(d.IsInSelectionBox(geBox2{{-6, -6}, {14, 16}}, true, nullptr));

    vcEnvelopeDistorter empty;
    // Even with a reach of 100 an empty distorter must not report a hit.
    vcHitTestRequest anywhere({0.0, 0.0}, 100.0, vcHitMode::kSpans | vcHitMode::kNodes);
    EXPECT_FALSE(empty.HitTest(anywhere));
}

TEST(vcEnvelopeDistorter, CopiesAreTheDistortedGeometryAndPassOnInexactSources) {
    vcCadContour inexact(vcTest::Rectangle(0, 0, 10, 10));
    // One inexact source is enough to mark the copies of the whole distorter.
    inexact.SetCopyExact(false);
    vcCadObjectList list(false);
    list.AddTail(&inexact);
    vcContourEnvelopeDistorter d(list, 0.01, 0);
    EXPECT_FALSE(d.GetClosedCopies());
    vdContourGroup group(true);
    // Starts as true, so that the false expected below must have been written by the call.
    bool exact = true;
    ASSERT_TRUE(d.AddContourCopy(&group, 0.01, &exact));
    EXPECT_FALSE(exact);
    ASSERT_EQ(group.Count(), 1);
    EXPECT_NEAR(group.GetHead()->Area(), 100.0, 1e-4);
    EXPECT_FALSE(d.AddContourCopy(nullptr, 0.01, &exact));
    // Without geometry there is nothing to copy, and the call fails although the group is valid.
    EXPECT_FALSE(vcEnvelopeDistorter().AddContourCopy(&group, 0.01, &exact));
}

// ---- component faces ----------------------------------------------------------------------

TEST_F(vcEnvelopeDistorterHostTest, AComponentFaceTakesTheNodesEnvelopeAndEditsReachTheNode) {
    const utUuid node = host.AddDistortedNode(geBox2{{0, 0}, {20, 10}});
    vcComponentEnvelopeDistorter face(node);
    ASSERT_NE(face.GetModelPreview(), nullptr);
    EXPECT_FALSE(face.GetModelPreview()->GetShowOutline());
    // The host links the node to the id of the distorter, the object that stands in the drawing,
    // and not to the id of the preview inside.
    EXPECT_EQ(host.associatedPreview, face.GetId());
    EXPECT_EQ(face.GetAttributes() & vcCadObject::kDrawWhenHidden, 0u);
    EXPECT_EQ(Nodes(*face.GetContour()), (std::vector<gePoint2>{{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}}));
    EXPECT_EQ(face.GetComponentPreview()->GetObject(), &face);
    EXPECT_TRUE(IsComponentPreview(&face));
    // The distorter isn't a component preview by itself; the query returns the one it contains.
    EXPECT_EQ(AsComponentPreview(&face), face.GetComponentPreview());

    // Five spans, with the node (10, 16) between corner 2 at (20, 14) and corner 4 at (0, 14). It
    // raises the top of the envelope to 16, the value checked in the host below.
    const auto arch = vcTest::Polygon({{0, 0}, {20, 0}, {20, 14}, {10, 16}, {0, 14}});
    host.calls.clear();
    ASSERT_TRUE(face.SetEnvelope(arch.get(), {0, 1, 2, 4}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetEnvelope", "Render", "Composite"}));
    EXPECT_EQ(host.distorted[node].envelope->EnvelopeBoundingBox().MaxY, 16.0);

    face.CreateNewId();
    // Both ways of changing the id have to tell the host, or the node would stay linked to an id
    // that no object has.
    EXPECT_EQ(host.associatedPreview, face.GetId());
    utUuid id;
    CreateUuid(id);
    face.SetId(id);
    EXPECT_EQ(host.associatedPreview, id);
    face.GetComponentPreview()->ClearNodeId();
}

// Covers two failures: a node with no envelope at all, and a node that has one which can't map,
// together with a source box too small to distort. In both the distorter stays empty, and the
// component stays in the host.
TEST_F(vcEnvelopeDistorterHostTest, AFaceThatCannotBeMadeLeavesTheNodeInTheTree) {
    const utUuid plain = host.AddPlainNode();
    vcComponentEnvelopeDistorter notDistorted(plain);
    EXPECT_EQ(notDistorted.GetDistortable(), nullptr);
    // A distorted node whose own envelope cannot map.
    const utUuid flat = host.AddDistortedNode(geBox2{{0, 0}, {20, 10}});
    // The host's data is replaced directly, because AddDistortedNode makes a usable envelope.
    host.distorted[flat].envelope = std::make_unique<vdEnvelopeDistorter>();
    host.distorted[flat].source = geBox2{{0, 0}, {0.000001, 0.000001}};
    vcComponentEnvelopeDistorter unmapped(flat);
    EXPECT_EQ(unmapped.GetDistortable(), nullptr);
    EXPECT_TRUE(host.FindNode(plain));
    EXPECT_TRUE(host.FindNode(flat));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "Remove"), 0);
}

TEST_F(vcEnvelopeDistorterHostTest, UndoStatesDeletingADistortedFaceLeaveItsComponentAlone) {
    const utUuid node = host.AddDistortedNode(geBox2{{0, 0}, {20, 10}});
    auto taken = std::make_unique<vcCadObjectList>(true);
    // The list is made with true and adopts the face, so deleting the list is what destroys the
    // face.
    taken->AdoptTail(std::make_unique<vcComponentEnvelopeDistorter>(node));
    umObjects::Delete(std::move(taken));
    EXPECT_TRUE(host.FindNode(node));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "Remove"), 0);
}

// A guide has to be an open contour with some length, so the closed contour, the single point and
// the empty contour are turned down. The active component preview doesn't count as a component
// preview, although its class name suggests it.
TEST_F(vcEnvelopeDistorterHostTest, ComponentPreviewQueriesAndDeselection) {
    vcComponentEnvelopeDistorter face(host.AddDistortedNode(geBox2{{0, 0}, {20, 10}}));
    vcCadModelPreview preview(host.AddPlainNode());
    vcActiveComponentPreview active;
    Scene vectors = Distort(Contours(vcTest::Rectangle(0, 0, 10, 5)), 0);
    vcCadContour open(vcTest::Open({{0, 0}, {5, 5}}));
    vcCadContour closed(vcTest::Rectangle(0, 0, 1, 1));
    auto pointContour = std::make_unique<vdContour>(0.001);
    pointContour->AppendPoint(1.0, 1.0);
    vcCadContour point(std::move(pointContour));
    vcCadContour none;

    struct Case {
        vcCadObject* object;
        bool preview;
        bool guide;
    };
    const Case cases[] = {{&face, true, false},   {&preview, true, false}, {&active, false, false},
                          {vectors.distorter.get(), false, false},          {&open, false, true},
                          {&closed, false, false}, {&point, false, false},  {&none, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->GetRuntimeClass().name);
        EXPECT_EQ(IsComponentPreview(c.object), c.preview);
        EXPECT_EQ(AsComponentPreview(c.object) != nullptr, c.preview);
        EXPECT_EQ(IsDistortableContour(c.object), c.guide);
    }
    // For a model preview the query returns the object itself, seen as the base class.
    EXPECT_EQ(AsComponentPreview(&preview), static_cast<vcComponentPreview*>(&preview));

    vcSelectionList& selection = doc.selection;
    for (vcCadObject* o : {static_cast<vcCadObject*>(&face), static_cast<vcCadObject*>(&open),
                           static_cast<vcCadObject*>(&preview), static_cast<vcCadObject*>(&active)})
        ASSERT_TRUE(selection.Add(o, true, true));
    EXPECT_TRUE(ListHasComponentPreview(&selection));
    // Four objects are selected, and the distorted face and the model preview go. The open line
    // and the active preview stay, which leaves two.
    EXPECT_EQ(DeselectComponentPreviews(&selection), 2);
    EXPECT_EQ(selection.GetCount(), 2);
    EXPECT_FALSE(face.IsSelected());
    EXPECT_FALSE(ListHasComponentPreview(&selection));
    EXPECT_EQ(DeselectComponentPreviews(&selection), 0);
    // The selection belongs to the fixture's document and outlives the objects of this test, so it
    // is emptied before they are destroyed.
    selection.Clear();

    // The kinds 0, 1 and 2 are node handles; the values on both sides of that range are tried as
    // well.
    for (int kind = -1; kind <= 6; ++kind) EXPECT_EQ(IsNodeHandle(kind), kind >= 0 && kind <= 2) << kind;
    face.GetComponentPreview()->ClearNodeId();
    preview.ClearNodeId();
}

// ---- stored forms ------------------------------------------------------------------------

TEST(vcEnvelopeDistorterArchive, AnEmptyDistorterEndsWithVersionGridDistortableCornersAndMapping) {
    // A plain contour written alone gives the length of the part that comes before the distorter's
    // own fields.
    const Bytes contourOnly = vcTest::Write(std::make_unique<vcCadContour>().get());
    struct Case {
        std::unique_ptr<vcEnvelopeDistorter> d;
        Bytes tail;
    };
    // These 25 bytes hold 4 for the version, 1 for the grid flag, 2 for the missing distortable,
    // 16 for the corners and 2 for the missing mapping. Corners are stored even when there is no
    // envelope, as 0, 1, 2, 3.
    const Bytes own = {1, 0, 0, 0,  // version
                       0,           // show grid
                       0, 0,        // no distortable
                       0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,  // corners
                       0, 0};       // no mapping
    Bytes subclass = own;
    // Each subclass adds its own version after the base's fields.
    subclass.insert(subclass.end(), {1, 0, 0, 0});
    Bytes component = subclass;
    component[4] = 1;  // shows the grid
    Case cases[] = {{std::make_unique<vcEnvelopeDistorter>(), own},
                    {std::make_unique<vcContourEnvelopeDistorter>(), subclass},
                    {std::make_unique<vcComponentEnvelopeDistorter>(), component}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.d->GetRuntimeClass().name);
        const Bytes bytes = vcTest::Write(c.d.get());
        const std::size_t name = std::string(c.d->GetRuntimeClass().name).size();
        // The contour's part is the plain contour's after its longer class name.
        ASSERT_EQ(bytes.size(), contourOnly.size() - 12 + name + c.tail.size());
        EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(c.tail.size()), bytes.end()), c.tail);
        Bytes newer = bytes;
        // The tail starts with the version of the base class, so the patch hits that one and
        // leaves the subclass's version at the end untouched.
        vcTest::PatchU32(newer, bytes.size() - c.tail.size(), 2);
        EXPECT_EQ(vcTest::ReadError<vcEnvelopeDistorter>(newer), "vcEnvelopeDistorter::Serialize - wrong version");
    }
}

// Both subclasses are written, read and compared, one holding outlines and the other a component
// face. The distorter with outlines is given a bent envelope first, so that the corners stored
// differ from the default.
TEST_F(vcEnvelopeDistorterHostTest, DistortersReadBackWhatTheyWroteAndRefuseOtherVersions) {
    Scene s = Distort(Contours(vcTest::Rectangle(0, 0, 10, 5)), 0);
    const auto arch = vcTest::Polygon({{0, 0}, {10, 0}, {10, 7}, {5, 9}, {0, 7}});
    ASSERT_TRUE(s.distorter->SetEnvelope(arch.get(), {0, 1, 2, 4}));
    const Bytes vectors = vcTest::Write(s.distorter.get());
    auto back = vcTest::Read<vcContourEnvelopeDistorter>(vectors);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetCorners(), (vcCorners{0, 1, 2, 4}));
    EXPECT_FALSE(back->GetMapping()->IsDifferentFrom(s.distorter->GetMapping()));
    EXPECT_EQ(vcTest::Write(back.get()), vectors);

    vcComponentEnvelopeDistorter face(host.AddDistortedNode(geBox2{{0, 0}, {20, 10}}));
    const Bytes faceBytes = vcTest::Write(&face);
    auto faceBack = vcTest::Read<vcComponentEnvelopeDistorter>(faceBytes);
    ASSERT_TRUE(faceBack);
    ASSERT_NE(faceBack->GetComponentPreview(), nullptr);
    // The owner of the preview has to be the distorter just read, not a second object made from
    // the stream.
    EXPECT_EQ(faceBack->GetComponentPreview()->GetObject(), faceBack.get());
    EXPECT_EQ(faceBack->GetComponentPreview()->GetNodeId(), face.GetComponentPreview()->GetNodeId());
    EXPECT_TRUE(faceBack->GetShowGrid());

    // The subclass's version is the last four bytes.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    // Each case changes only the last four bytes of otherwise valid data, so the base's part reads
    // well and the error comes from the subclass. Version 0 is refused here too, while a distorted
    // contour accepts it.
    Bytes subclassNewer = vectors;
    vcTest::PatchU32(subclassNewer, subclassNewer.size() - 4, 2);
    Bytes subclassOlder = vectors;
    vcTest::PatchU32(subclassOlder, subclassOlder.size() - 4, 0);
    Bytes faceNewer = faceBytes;
    vcTest::PatchU32(faceNewer, faceNewer.size() - 4, 2);
    const Case cases[] = {
        {"vectors, newer", subclassNewer, "vcContourEnvelopeDistorter::Serialize - wrong version"},
        {"vectors, older", subclassOlder, "vcContourEnvelopeDistorter::Serialize - wrong version"},
        {"face, newer", faceNewer, "vcComponentEnvelopeDistorter::Serialize - wrong version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vcTest::ReadError<vcEnvelopeDistorter>(c.bytes), c.error);
    }
    // The face read in part did not take the component with it.
    EXPECT_TRUE(host.FindNode(face.GetComponentPreview()->GetNodeId()));
    // Both faces hold the same node id, so each gives it up before the two are destroyed.
    faceBack->GetComponentPreview()->ClearNodeId();
    face.GetComponentPreview()->ClearNodeId();
}

// Opened in binary mode so that no byte is translated. The check doesn't end the function, because
// a fatal one can't be used in a function that returns a value; a missing file gives an empty
// result, and the reading that follows fails.
Bytes ReadFixture(const char* name) {
    std::ifstream in(std::string(TP_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Distorters written by the first build that had them: vectors (a rectangle and a
// line) bent into an arch of five spans, and the face of a component distorted
// into its box. They read back as written and write the same bytes.
TEST_F(vcEnvelopeDistorterHostTest, StoredDistortersStillRead) {
    const Bytes vectors = ReadFixture("distorted-vectors.bin");
    auto d = vcTest::Read<vcContourEnvelopeDistorter>(vectors);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetCorners(), (vcCorners{0, 1, 2, 4}));
    EXPECT_EQ(d->GetSpanCount(), 5);
    // The cast also checks that the stored distortable came back as outlines and not as another
    // kind.
    auto* contours = dynamic_cast<vcDistortableContours*>(d->GetDistortable());
    ASSERT_NE(contours, nullptr);
    EXPECT_EQ(contours->Count(), 2);
    ASSERT_TRUE(d->GetMapping()->HasEnvelope());
    geBox2 box;
    ASSERT_TRUE(contours->GetBounds(box));
    EXPECT_GT(box.MaxY, 8.5);  // bent up towards the arch's top at (5, 9)
    // Vectors have to be rewritten byte for byte at once; the face below is allowed a first
    // rewrite that differs.
    EXPECT_EQ(vcTest::Write(d.get()), vectors);

    const Bytes faceBytes = ReadFixture("distorted-component-face.bin");
    auto face = vcTest::Read<vcComponentEnvelopeDistorter>(faceBytes);
    ASSERT_TRUE(face);
    ASSERT_NE(face->GetModelPreview(), nullptr);
    EXPECT_EQ(face->GetComponentPreview()->GetObject(), face.get());
    EXPECT_TRUE(face->GetShowGrid());
    // A model preview keys its background on reading, so the first rewrite may
    // differ in the image; from then on the bytes stay.
    const Bytes again = vcTest::Write(face.get());
    auto twice = vcTest::Read<vcComponentEnvelopeDistorter>(again);
    ASSERT_TRUE(twice);
    EXPECT_EQ(vcTest::Write(twice.get()), again);
    // Only the content of the image may change in the first rewrite, not the amount of data.
    EXPECT_EQ(again.size(), faceBytes.size());
    face->GetComponentPreview()->ClearNodeId();
    twice->GetComponentPreview()->ClearNodeId();
}

}  // namespace

}  // namespace unity_vcEnvelopeDistorterTest
