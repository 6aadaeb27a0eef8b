/*
 * Checks geometry that can be bent by an envelope mapping, both as vector outlines and as the
 * rendered face of a component. Outlines are built into records that pair a place (u, v) in the
 * unit square of the source box with a mapped point (x, y); ApplyMapping fills the points from the
 * places, and drawing, hits, selection and copies then work on the points. The face tests run
 * against a recording host, so that the order of its calls and the survival of its nodes can be
 * checked. The archive tests patch single fields in written bytes and expect the matching error on
 * reading.
 */
#include "vcDistortableObject.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vcCadContour.h"
#include "vcCadModelPreview.h"
#include "vcCadObjectList.h"
#include "vcDesignTestSupport.h"
#include "vcDistortTestSupport.h"
#include "vcHitTest.h"
#include "vcRecordingView.h"
#include "vdContourGroup.h"

namespace unity_vcDistortableObjectTest {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Record = vcDistortedContour::Record;

// A distortable made from one contour object, with the box it reported.
struct Built {
    // Must stand on its own: the contour object it was built from is gone once BuildFrom returns.
    std::unique_ptr<vcDistortableContours> distortable;
    geBox2 box;
    bool exact = true;
};
// The list is made with false because the object lives on the stack and must not be deleted by the
// list as well. Both out values are taken from the constructor, so a test can look at the box and
// the exactness next to the result.
Built BuildFrom(std::unique_ptr<vdContour> contour, double tolerance) {
    vcCadContour object(std::move(contour));
    vcCadObjectList list(false);
    list.AddTail(&object);
    Built b;
    b.distortable = std::make_unique<vcDistortableContours>(list, tolerance, &b.exact, &b.box);
    return b;
}

// The bilinear map of four corners: what an envelope of four straight sides
// makes of (u, v), written out here rather than taken from the mapping.
gePoint2 Bilinear(const gePoint2 k[4], double u, double v) {
    // The corners go round the square: k[0] at (0, 0), k[1] at (1, 0), k[2] at (1, 1), k[3] at (0,
    // 1). The four weights add up to 1. With the trapezoid used below, (0.5, 1) gives x = 0.5 * 15
    // + 0.5 * 5 = 10 and y = 10.
    return {(1 - u) * (1 - v) * k[0].x + u * (1 - v) * k[1].x + u * v * k[2].x + (1 - u) * v * k[3].x,
            (1 - u) * (1 - v) * k[0].y + u * (1 - v) * k[1].y + u * v * k[2].y + (1 - u) * v * k[3].y};
}

// The places are relative to the box, so x from 2 to 12 becomes u from 0 to 1 and y from 3 to 8
// becomes v from 0 to 1. The finer case has 11 + 6 + 11 + 6 = 34 pieces, and the closing record
// makes 35.
TEST(vcDistortableContours, ARectangleGivesOneRecordPerPolygonNodeAtTheBuildTolerance) {
    struct Case {
        double tolerance;
        int records;
    };
    // 10 x 5 at (2, 3): with the longest piece 10 no side is cut; with 1 the long
    // sides are cut into 11 pieces and the short ones into 6.
    for (const Case c : {Case{0.1, 5}, Case{0.01, 35}}) {
        SCOPED_TRACE(c.tolerance);
        Built b = BuildFrom(vcTest::Rectangle(2, 3, 10, 5), c.tolerance);
        ASSERT_EQ(b.distortable->Count(), 1);
        EXPECT_EQ(b.box, (geBox2{{2, 3}, {12, 8}}));
        const auto& r = b.distortable->GetContour(0)->Records();
        ASSERT_EQ(static_cast<int>(r.size()), c.records);
        // A closed outline repeats its first place as its last record, which is why a rectangle
        // without cuts has five records and not four.
        EXPECT_EQ(r.front().u, r.back().u);
        EXPECT_EQ(r.front().v, r.back().v);
        if (c.records == 5) {
            const float corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
            for (int i = 0; i < 5; ++i) {
                EXPECT_FLOAT_EQ(r[i].u, corners[i][0]);
                EXPECT_FLOAT_EQ(r[i].v, corners[i][1]);
            }
        } else {
            for (int i = 0; i <= 11; ++i) {  // the bottom side in equal steps
                EXPECT_NEAR(r[i].u, i / 11.0, 1e-6);
                EXPECT_EQ(r[i].v, 0.0f);
            }
            // Record 11 is the corner (1, 0), so record 12 is the first of the six steps up the
            // right side.
            EXPECT_NEAR(r[12].v, 1 / 6.0, 1e-6);  // then up the right side
            EXPECT_NEAR(r[12].u, 1.0, 1e-6);
        }
    }
}

// The box of this line has no width, so u cannot come from dividing by it and is expected to be 0.
// The height is 5, which takes y = 1 to v = 0 and y = 6 to v = 1.
TEST(vcDistortableContours, AVerticalLineHasUZeroAndRunsUpInV) {
    Built b = BuildFrom(vcTest::Open({{4, 1}, {4, 6}}), 0.1);
    ASSERT_EQ(b.distortable->Count(), 1);
    const auto& r = b.distortable->GetContour(0)->Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].u, 0.0f);
    EXPECT_EQ(r[1].u, 0.0f);
    EXPECT_EQ(r[0].v, 0.0f);
    EXPECT_EQ(r[1].v, 1.0f);
}

TEST(vcDistortableContours, NothingToBuildLeavesItEmpty) {
    // Smaller than 0.00001 both ways.
    Built tiny = BuildFrom(vcTest::Rectangle(1, 1, 0.000005, 0.000005), 0.001);
    // The box stays invalid when nothing was built, so a caller can't mistake it for the extent of
    // the source.
    EXPECT_TRUE(tiny.distortable->IsEmpty());
    EXPECT_TRUE(tiny.box.IsInvalid());
    Built noTolerance = BuildFrom(vcTest::Rectangle(0, 0, 10, 10), 0.0);
    EXPECT_TRUE(noTolerance.distortable->IsEmpty());
    vcCadObjectList none(false);
    // An empty list is accepted, and so are null pointers for both out values.
    EXPECT_TRUE(vcDistortableContours(none, 0.1, nullptr, nullptr).IsEmpty());
}

// The trapezoid narrows towards the top, so a mapping that only scaled the box would fail at the
// upper records. The points are compared within 1e-4 because the records hold floats while the
// expected values are doubles.
TEST(vcDistortableContours, MappingPlacesEveryRecordAndTransformMovesOnlyTheMappedPoints) {
    Built b = BuildFrom(vcTest::Rectangle(0, 0, 8, 4), 0.01);
    const gePoint2 k[4] = {{0, 0}, {20, 0}, {15, 10}, {5, 10}};
    const auto trapezoid = vcTest::Polygon({k[0], k[1], k[2], k[3]});
    const vdEnvelopeDistorter mapping(trapezoid.get(), 0, 1, 2, 3, 100);
    ASSERT_TRUE(mapping.HasEnvelope());
    ASSERT_TRUE(b.distortable->ApplyMapping(&mapping));
    for (const Record& r : b.distortable->GetContour(0)->Records()) {
        const gePoint2 want = Bilinear(k, r.u, r.v);
        EXPECT_NEAR(r.x, want.x, 1e-4);
        EXPECT_NEAR(r.y, want.y, 1e-4);
    }
    geBox2 box;
    ASSERT_TRUE(b.distortable->GetBounds(box));
    EXPECT_NEAR(box.MaxX, 20.0, 1e-5);
    EXPECT_NEAR(box.MaxY, 10.0, 1e-5);

    const Record before = b.distortable->GetContour(0)->Records()[1];
    b.distortable->Transform(TranslationMatrix2D(geVector2{100, 0}));
    const Record after = b.distortable->GetContour(0)->Records()[1];
    EXPECT_FLOAT_EQ(after.x, before.x + 100);
    // The place in the unit square must survive a transform, since a later mapping computes the
    // points from it again.
    EXPECT_EQ(after.u, before.u);
    EXPECT_FALSE(b.distortable->ApplyMapping(nullptr));
}

// The unit square of a 10 x 10 square mapped onto the square itself.
class MappedSquare : public ::testing::Test {
protected:
    // The body runs after all members are initialised, so the mapping is ready for use here. At
    // tolerance 0.1 the sides of length 10 stay whole, which leaves five records with points equal
    // to the corners of the square.
    MappedSquare() {
        distortable = BuildFrom(vcTest::Rectangle(0, 0, 10, 10), 0.1).distortable;
        distortable->ApplyMapping(&mapping);
    }
    vdEnvelopeDistorter mapping{geBox2{{0, 0}, {10, 10}}, 100};
    std::unique_ptr<vcDistortableContours> distortable;
    vcCadContour owner{vcTest::Rectangle(0, 0, 10, 10)};
};

// The first request lies 0.1 from the corner (10, 0) and as near to two sides. With both modes set
// the node wins, and the hit point is the corner itself rather than the point asked for.
TEST_F(MappedSquare, NodeAndEdgeHitsNameTheOwner) {
    vcHitTestRequest node({10.0, 0.1}, 0.5, vcHitMode::kNodes | vcHitMode::kSpans);
    ASSERT_TRUE(distortable->HitTest(node, &owner));
    EXPECT_EQ(node.hit->GetKind(), vcCadContourHitInfo::kNodeHit);
    EXPECT_EQ(node.hit->GetHitPoint(), (gePoint2{10, 0}));
    EXPECT_EQ(node.hit->GetObject(), &owner);

    vcHitTestRequest edge({5.0, 0.2}, 0.5, vcHitMode::kSpans);
    ASSERT_TRUE(distortable->HitTest(edge, &owner));
    EXPECT_EQ(edge.hit->GetKind(), vcCadContourHitInfo::kSpanHit);
    EXPECT_NEAR(edge.hit->GetHitPoint().x, 5.0, 1e-6);
    EXPECT_NEAR(edge.hit->GetHitPoint().y, 0.0, 1e-6);

    // The nearest corners are 5 away from this point, far beyond the reach of 0.5, so the side
    // under it doesn't count when only nodes are asked for.
    vcHitTestRequest nodeOnly({5.0, 0.2}, 0.5, vcHitMode::kNodes);
    EXPECT_FALSE(distortable->HitTest(nodeOnly, &owner));
    // The centre is 5 from each side. The closed outline isn't treated as filled, and a miss
    // leaves the request without a hit.
    vcHitTestRequest inside({5.0, 5.0}, 0.5, vcHitMode::kNodes | vcHitMode::kSpans);
    EXPECT_FALSE(distortable->HitTest(inside, &owner));
    EXPECT_EQ(inside.hit, nullptr);
}

TEST_F(MappedSquare, AWindowNeedsEveryPointAndACrossingOnlyOne) {
    // The box ends at y = 9, so the square's points at y = 10 lie outside it. That is enough to
    // fail the window, while the points at y = 0 satisfy the crossing.
    const geBox2 allButOneCorner{{-1, -1}, {11, 9}};
    EXPECT_FALSE(distortable->IsInSelectionBox(allButOneCorner, false, nullptr));
    EXPECT_TRUE(distortable->IsInSelectionBox(allButOneCorner, true, nullptr));
    EXPECT_TRUE(distortable->IsInSelectionBox(geBox2{{-1, -1}, {11, 11}}, false, nullptr));
    EXPECT_FALSE(distortable->IsInSelectionBox(geBox2{{20, 20}, {30, 30}}, true, nullptr));
    // With no points at all, "every point inside" would hold trivially; an empty distortable has
    // to answer false instead.
    EXPECT_FALSE(vcDistortableContours().IsInSelectionBox(allButOneCorner, false, nullptr));
}

TEST_F(MappedSquare, DrawsInTheOwnersColourAndCopiesAsLineContours) {
    owner.SetColour(0x123456);
    // With this flag off, the owner's own colour is the one that counts, and the view must receive
    // it unchanged.
    owner.SetAttributeFlag(vcCadObject::kUseLayerColour, false);
    vcRecordingView view;
    distortable->Draw(&view, nullptr, &owner, false);
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.lines[0].colour, 0x123456u);
    EXPECT_EQ(view.lines[0].points.size(), 5u);
    EXPECT_FALSE(view.lines[0].xorMode);

    vcRecordingView drag;
    distortable->DrawTransformed(&drag, TranslationMatrix2D(geVector2{1, 0}), 0xFF);
    ASSERT_EQ(drag.lines.size(), 1u);
    EXPECT_TRUE(drag.lines[0].xorMode);
    // The first point (0, 0) arrives moved by the matrix passed in, and the drawing is in XOR
    // mode, unlike the plain Draw above.
    EXPECT_EQ(drag.lines[0].points[0], (gePoint2{1, 0}));

    vdContourGroup group(true);
    ASSERT_TRUE(distortable->AddContourCopy(&group));
    ASSERT_EQ(group.Count(), 1);
    // Five records become four line spans, because each span joins two neighbouring records.
    EXPECT_EQ(group.GetHead()->Count(), 4);
    EXPECT_NEAR(group.GetHead()->Area(), 100.0, 1e-4);
    EXPECT_FALSE(distortable->AddContourCopy(nullptr));
}

// ---- stored forms ----------------------------------------------------------------------

Bytes DistortedContourBytes(std::uint32_t version, std::int32_t count) {
    // Six header bytes come before the class name; 0x12 is 18, the length of that name. Version
    // and count follow with the low byte first.
    Bytes b = {0xFF, 0xFF, 0x01, 0x00, 0x12, 0x00};
    for (char ch : std::string("vcDistortedContour")) b.push_back(static_cast<std::uint8_t>(ch));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
    // The count is made unsigned before it is shifted, so that -1 gives four bytes of 0xFF in a
    // well-defined way.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i)));
    return b;
}

TEST(vcDistortedContourArchive, WritesVersionCountAndFourFloatsARecord) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, 0}, gePoint2{1, 0.5});
    vcDistortedContour contour(*c);
    // Setting x apart from u makes the order of the four floats visible in the bytes: u = 1, v =
    // 0.5, x = 2, y = 0.5.
    contour.Records()[1].x = 2.0f;
    Bytes want = DistortedContourBytes(1, 2);
    const Bytes records = {0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0, 0,      // 0 0 0 0
                           0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0x3F};  // 1 .5 2 .5
    want.insert(want.end(), records.begin(), records.end());
    EXPECT_EQ(vcTest::Write(&contour), want);

    auto back = vcTest::Read<vcDistortedContour>(want);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Records()[1].x, 2.0f);
    EXPECT_EQ(back->Records()[1].v, 0.5f);
}

TEST(vcDistortedContourArchive, VersionZeroReadsAndBadHeadersAreRefusedBeforeAllocating) {
    Bytes zero = DistortedContourBytes(0, 1);
    // One record is four floats, 16 bytes, and all zeros is a valid record.
    zero.resize(zero.size() + 16, 0);
    ASSERT_TRUE(vcTest::Read<vcDistortedContour>(zero));

    struct Case {
        const char* name;
        std::uint32_t version;
        std::int32_t count;
        const char* error;
    };
    const Case cases[] = {
        {"newer", 2, 1, "vcDistortedContour::Serialize - wrong version"},
        // One record's bytes left: a count of a billion must not allocate 16 GB.
        {"count beyond the data", 1, 1000000000, "larger than the data that remains"},
        {"two records, one there", 1, 2, "larger than the data that remains"},
        {"negative", 1, -1, "larger than the data that remains"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = DistortedContourBytes(c.version, c.count);
        // Every case gets the bytes of exactly one record. Two records would need 32 bytes, so the
        // count is wrong by comparison with the data left, not by its size alone.
        b.resize(b.size() + 16, 0);
        EXPECT_NE(vcTest::ReadError<vcDistortedContour>(b).find(c.error), std::string::npos)
            << vcTest::ReadError<vcDistortedContour>(b);
    }
}

TEST(vcDistortableContoursArchive, RoundTripsAndRefusesNewerVersions) {
    Built b = BuildFrom(vcTest::Rectangle(0, 0, 8, 4), 0.01);
    const Bytes bytes = vcTest::Write(b.distortable.get());
    auto back = vcTest::Read<vcDistortableContours>(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->GetContour(0)->Count(), b.distortable->GetContour(0)->Count());
    // Writing the object read back must give the same bytes, which covers what the getters above
    // don't compare.
    EXPECT_EQ(vcTest::Write(back.get()), bytes);

    // Class tag (6 + 21 name bytes), then the base's version and the class's own.
    const std::size_t base = vcTest::FindClassTag(bytes, "vcDistortableContours") + 6 + 21;
    // Each copy of the bytes has one field changed, so the error can only come from that field.
    // After the name come the base's version at 0, the class's version at 4 and the contour count
    // at 8.
    Bytes newerBase = bytes;
    vcTest::PatchU32(newerBase, base, 2);
    EXPECT_EQ(vcTest::ReadError<vcDistortableContours>(newerBase), "vcDistortableObject::Serialize - wrong version");
    Bytes newer = bytes;
    vcTest::PatchU32(newer, base + 4, 2);
    EXPECT_EQ(vcTest::ReadError<vcDistortableContours>(newer), "vcDistortableContours::Serialize - wrong version");
    Bytes tooMany = bytes;
    vcTest::PatchU32(tooMany, base + 8, 0x7FFFFFFF);
    EXPECT_NE(vcTest::ReadError<vcDistortableContours>(tooMany).find("larger than the data"), std::string::npos);
}

// ---- the face of a distorted component ---------------------------------------------------------

using vcDistortableComponentPreviewTest = vcTest::DistortHostTest;

// The face is given only a preview of the node; the source box has to come from the host, and is
// reported both through the out pointer and by GetSourceBounds.
TEST_F(vcDistortableComponentPreviewTest, KeepsTheFaceOfADistortedNodeWithItsSourceBox) {
    const geBox2 source{{0, 0}, {20, 10}};
    const utUuid node = host.AddDistortedNode(source);
    geBox2 box;
    vcDistortableComponentPreview face(std::make_unique<vcCadModelPreview>(node), &box);
    ASSERT_FALSE(face.IsEmpty());
    EXPECT_EQ(box, source);
    geBox2 sourceBack;
    ASSERT_TRUE(face.GetSourceBounds(sourceBack));
    EXPECT_EQ(sourceBack, source);
    EXPECT_EQ(face.GetNodeId(), node);
    EXPECT_TRUE(face.HasNode());
    face.ClearNodeId();
}

// The host returns no envelope for a plain node, so there is nothing to distort. Giving up the
// preview must not remove the component from the host.
TEST_F(vcDistortableComponentPreviewTest, AFaceOfAnUndistortedNodeIsDroppedButTheNodeStays) {
    const utUuid node = host.AddPlainNode();
    geBox2 box;
    vcDistortableComponentPreview face(std::make_unique<vcCadModelPreview>(node), &box);
    EXPECT_TRUE(face.IsEmpty());
    EXPECT_TRUE(box.IsInvalid());
    EXPECT_TRUE(host.FindNode(node));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "Remove"), 0);
}

TEST_F(vcDistortableComponentPreviewTest, ApplyingAMappingGivesTheNodeItsEnvelopeThenRendersAndComposites) {
    const utUuid node = host.AddDistortedNode(geBox2{{0, 0}, {20, 10}});
    vcDistortableComponentPreview face(std::make_unique<vcCadModelPreview>(node), nullptr);
    const auto arch = vcTest::Polygon({{0, 0}, {20, 0}, {20, 15}, {0, 12}});
    const vdEnvelopeDistorter mapping(arch.get(), 0, 1, 2, 3, 100);
    // Building the face may already have called the host, so the record is emptied to leave just
    // the calls of ApplyMapping.
    host.calls.clear();
    ASSERT_TRUE(face.ApplyMapping(&mapping));
    // The order matters: the host takes the box of the rendered image from the node's envelope, so
    // an image rendered before SetEnvelope would still have the old shape.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetEnvelope", "Render", "Composite"}));
    EXPECT_FALSE(host.distorted[node].envelope->IsDifferentFrom(&mapping));

    host.refuseEnvelope = true;
    host.calls.clear();
    EXPECT_FALSE(face.ApplyMapping(&mapping));
    // After a refusal nothing is rendered or composited, since the node hasn't changed.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetEnvelope"}));
    EXPECT_FALSE(face.ApplyMapping(nullptr));
    EXPECT_FALSE(vcDistortableComponentPreview().ApplyMapping(&mapping));
    face.ClearNodeId();
}

// Unlike an outline, the face is hit on its image, and the hit point is the requested point itself
// without snapping to a corner.
TEST_F(vcDistortableComponentPreviewTest, AHitOnTheFaceBecomesANodeHitNamingTheOwner) {
    const utUuid node = host.AddDistortedNode(geBox2{{0, 0}, {20, 10}});
    vcDistortableComponentPreview face(std::make_unique<vcCadModelPreview>(node), nullptr);
    vcCadContour owner(vcTest::Rectangle(0, 0, 20, 10));
    face.SetOwner(&owner);
    vcHitTestRequest request({7.0, 2.0}, 0.5, vcHitMode::kNodes);  // an opaque pixel
    ASSERT_TRUE(face.HitTest(request, &owner));
    EXPECT_EQ(request.hit->GetKind(), vcCadContourHitInfo::kNodeHit);
    EXPECT_EQ(request.hit->GetObject(), &owner);
    EXPECT_EQ(request.hit->GetHitPoint(), (gePoint2{7, 2}));
    EXPECT_EQ(face.GetObject(), &owner);

    host.calls.clear();
    face.CreateNewId();
    EXPECT_EQ(host.associatedNode, node);
    // The host is told the id of the owner, not that of the preview inside, because the owner is
    // the object the user's document holds.
    EXPECT_EQ(host.associatedPreview, owner.GetId());

    auto copy = face.Clone();
    ASSERT_TRUE(copy);
    auto* copied = static_cast<vcDistortableComponentPreview*>(copy.get());
    EXPECT_EQ(copied->GetNodeId(), node);
    EXPECT_EQ(copied->GetOwner(), nullptr);
    // The clone shows the same node but has a preview id of its own and no owner until one is set.
    EXPECT_NE(copied->GetModelPreview()->GetId(), face.GetModelPreview()->GetId());
    copied->ClearNodeId();
    face.ClearNodeId();
}

// The refusal comes in the middle of reading, when the face may already know its node, so the test
// also checks that the node is still in the host.
TEST_F(vcDistortableComponentPreviewTest, AnOwnerStoredInsideTheFaceIsRefused) {
    // Written alone, the face stores its owner whole: nobody would own it on reading.
    const utUuid node = host.AddDistortedNode(geBox2{{0, 0}, {20, 10}});
    vcDistortableComponentPreview face(std::make_unique<vcCadModelPreview>(node), nullptr);
    vcCadContour owner(vcTest::Rectangle(0, 0, 20, 10));
    face.SetOwner(&owner);
    const Bytes bytes = vcTest::Write(&face);
    EXPECT_EQ(vcTest::ReadError<vcDistortableComponentPreview>(bytes),
              "vcDistortableComponentPreview::Serialize - wrong version");
    EXPECT_TRUE(host.FindNode(node));  // the face read in part did not take the node
    face.ClearNodeId();
}

}  // namespace

}  // namespace unity_vcDistortableObjectTest
