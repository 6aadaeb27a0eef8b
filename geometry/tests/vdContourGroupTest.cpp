/*
 * Exercises a list of contours that either owns its members or only views them, and checks its
 * editing, measuring, clean-up, sorting, copying and archiving. Tests usually keep raw pointers to
 * contours whose ownership they have passed on, then compare those addresses with GroupMembers to
 * prove which contours survived and in what order. Ownership decides who frees a contour: an
 * owning group deletes what it drops, while a view leaves that to the test. The archive tests
 * build the expected byte stream by hand with ByteWriter, so they pin the stored layout itself and
 * not just a round trip.
 */
#include "vdContourGroup.h"

#include <gtest/gtest.h>

#include "geTestShapes.h"
#include "tpByteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "arArchive.h"
#include "geMatrix.h"
#include "utUuid.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourTransform.h"

namespace unity_vdContourGroupTest {

namespace {

using tp::testing::GroupMembers;
using tp::testing::MakeRing;
using tp::testing::MakeSquare;

using tp::testing::Bytes;

using tp::testing::ByteWriter;

// The ends must differ for the result to count as open; the caller owns the contour until it is
// handed to an owning group.
std::unique_ptr<vdContour> OpenLine(gePoint2 a, gePoint2 b) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(a, b);
    return c;
}

// Gives bytes 0xA0 to 0xAF, all different and none zero, so the value cannot pass for a nil uuid
// and a swapped or shifted byte shows up in a comparison.
utUuid SampleUuid() {
    utUuid u;
    for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    return u;
}

}  // namespace

TEST(ContourGroupTest, AddingSkipsNullAndEmptyAndRemovingHandsBack) {
    vdContourGroup g(true);
    EXPECT_TRUE(g.OwnsContours());
    EXPECT_EQ(g.GetHead(), nullptr);
    EXPECT_EQ(g.GetTail(), nullptr);
    EXPECT_EQ(g.RemoveHead(), nullptr);
    EXPECT_EQ(g.RemoveTail(), nullptr);

    // Null and empty contours are reported as success although nothing is linked, so the return
    // value does not tell whether the group grew.
    EXPECT_TRUE(g.AddTail(static_cast<vdContour*>(nullptr)));
    EXPECT_TRUE(g.AddTail(std::make_unique<vdContour>(0.001)));  // empty: deleted
    EXPECT_TRUE(g.IsEmpty());

    // release() passes ownership to the group once the contour is added; the raw pointers stay
    // valid for identity checks as long as the group keeps the contours.
    vdContour* a = MakeSquare(0, 0, 1).release();
    vdContour* b = OpenLine({0, 0}, {1, 1}).release();
    vdContour* c = MakeSquare(5, 0, 1).release();
    g.AddTail(a);
    g.AddTail(b);
    g.AddHead(c);
    EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{c, a, b}));
    EXPECT_EQ(g.ClosedCount(), 2);
    EXPECT_EQ(g.OpenCount(), 1);

    // GetPrev returns the member at pos and then moves pos one step towards the head. It starts on
    // b at the tail, so afterwards pos names a, which is the one DetachAt unlinks.
    auto pos = g.GetTailPosition();
    EXPECT_EQ(vdContourGroup::GetPrev(pos), b);
    EXPECT_EQ(vdContourGroup::GetAt(pos), a);
    // A detached contour belongs to the caller again, even from an owning group, hence the
    // unique_ptr here and around RemoveHead.
    std::unique_ptr<vdContour> detached(g.DetachAt(pos));
    EXPECT_EQ(detached.get(), a);
    std::unique_ptr<vdContour> head(g.RemoveHead());
    EXPECT_EQ(head.get(), c);
    EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{b}));

    // A view never deletes: an empty contour handed to it is simply not added.
    vdContour empty(0.001);
    // The contour lives on the stack, so deleting it would be undefined behaviour; it is read
    // again below to show it was left alone.
    vdContourGroup view(false);
    view.AddTail(&empty);
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(ContourGroupTest, AppendGroupConsumesTheOtherInOrder) {
    vdContourGroup g(true);
    g.AddTail(MakeSquare(0, 0, 1));
    auto other = std::make_unique<vdContourGroup>(true);
    vdContour* x = MakeSquare(2, 0, 1).release();
    vdContour* y = MakeSquare(4, 0, 1).release();
    other->AddTail(x);
    other->AddTail(y);
    // A null group is refused with false, unlike a null contour, for which AddTail returns true.
    EXPECT_FALSE(g.AppendGroup(nullptr));
    EXPECT_TRUE(g.AppendGroup(std::move(other)));
    ASSERT_EQ(g.Count(), 3);
    // The same addresses turn up behind g's own square, so the contours are relinked rather than
    // copied.
    EXPECT_EQ(GroupMembers(g)[1], x);
    EXPECT_EQ(GroupMembers(g)[2], y);
}

TEST(ContourGroupTest, MeasuresOfEmptyAndFilledGroups) {
    vdContourGroup g(true);
    EXPECT_TRUE(g.BoundingBox2D().IsInvalid());
    EXPECT_TRUE(g.BoundingBox3D().IsInvalid());
    // Starting from 7 proves that a failed query still writes both outputs, setting them to zero.
    double lo = 7, hi = 7;
    EXPECT_FALSE(g.GetZRange(lo, hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);

    g.AddTail(MakeSquare(0, 0, 2));
    // Side 1 at (5, 1) takes the box of both squares to (6, 2), and the lengths add up to 4 * 2 +
    // 4 * 1 = 12. Only this square is lowered, so Z runs from -3 to 0.
    auto raised = MakeSquare(5, 1, 1);
    SetZHeight(*raised, -3.0);
    g.AddTail(std::move(raised));
    const geBox2 box = g.BoundingBox2D();
    EXPECT_EQ(box.Min(), (gePoint2{0, 0}));
    EXPECT_EQ(box.Max(), (gePoint2{6, 2}));
    EXPECT_NEAR(g.GetLength(), 12.0, 1e-12);
    EXPECT_TRUE(g.GetZRange(lo, hi));
    EXPECT_EQ(lo, -3.0);
    EXPECT_EQ(hi, 0.0);
    EXPECT_FALSE(g.ContainsBeziers());
}

TEST(ContourGroupTest, ForwardersReachEveryMember) {
    vdContourGroup g(true);
    g.AddTail(MakeSquare(0, 0, 1));
    g.AddTail(MakeSquare(3, 0, 1));
    g.Reverse();
    for (vdContour* c : GroupMembers(g)) EXPECT_TRUE(c->IsClockwise());

    g.SetTolerance(0.0);  // ignored
    g.SetTolerance(0.25);
    for (vdContour* c : GroupMembers(g)) EXPECT_EQ(c->Tolerance(), 0.25);

    EXPECT_TRUE(g.Transform(TranslationMatrix2D({10, 20})));
    EXPECT_EQ(g.BoundingBox2D().Min(), (gePoint2{10, 20}));
    // SetZHeight sets an absolute height and OffsetInZ adds to it: -1.5 + 0.5 = -1.0 for every
    // member. These values are exact in binary, so plain equality works.
    g.SetZHeight(-1.5);
    g.OffsetInZ(0.5);
    double lo, hi;
    ASSERT_TRUE(g.GetZRange(lo, hi));
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, -1.0);

    // Smash flattens the arcs unless keepArcs; a tolerance of 0 is refused.
    auto arcs = std::make_unique<vdContour>(0.001);
    // A bulge of 1 is a half circle, so the two arcs close into a circle of radius 1 about (1, 0).
    arcs->AppendArc(gePoint2{0, 0}, gePoint2{2, 0}, 1.0);
    arcs->AppendArc(gePoint2{2, 0}, gePoint2{0, 0}, 1.0);
    vdContour* circle = arcs.get();
    g.AddTail(std::move(arcs));
    EXPECT_FALSE(g.Smash(0.0, false));
    // The keepArcs call has to come first, because the flattening one below leaves no arcs to
    // check.
    EXPECT_TRUE(g.Smash(0.01, true));
    EXPECT_TRUE(circle->ContainsArcs());
    EXPECT_TRUE(g.Smash(0.01, false));
    EXPECT_FALSE(circle->ContainsArcs());
}

TEST(ContourGroupTest, DeleteOpenVectorsAlsoRemovesClosedContoursWithoutAreaButNotFigureEights) {
    vdContourGroup g(true);
    vdContour* keep = MakeSquare(0, 0, 1).release();
    g.AddTail(keep);
    g.AddTail(OpenLine({0, 0}, {3, 0}));
    // Out and back over itself: closed, but of no area.
    auto zigzag = std::make_unique<vdContour>(0.001);
    zigzag->AppendPoint(0, 0);
    zigzag->LineTo(gePoint2{2, 0});
    zigzag->LineTo(gePoint2{0, 0});
    ASSERT_TRUE(zigzag->IsClosed());
    g.AddTail(std::move(zigzag));
    // A figure eight of two equal loops: no area net, but it crosses itself
    // and encloses both loops.
    vdContour* eight = MakeRing({{0, 0}, {2, 2}, {2, 0}, {0, 2}}).release();
    // The edges cross at (1, 1), giving two triangles of area 1 with opposite signs that cancel.
    // Net area alone would therefore condemn this contour just like the zigzag.
    ASSERT_LT(eight->Area(), 1e-9);
    g.AddTail(eight);
    // The two removed are the open line and the zigzag.
    EXPECT_EQ(g.DeleteOpenVectors(), 2);
    EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{keep, eight}));
}

// Duplicates are the same geometry, whichever way and from wherever they are
// drawn; contours that merely share box, lowest point and centroid are not.
TEST(ContourGroupTest, DeleteDuplicatesRemovesOnlyTheSameGeometry) {
    const double tol = 0.001;
    struct Case {
        const char* what;
        std::unique_ptr<vdContour> second;
        int removed;
    };
    // Neither the direction nor the start corner matches the square made below, so a span-by-span
    // comparison in stored order would miss this duplicate.
    auto reversedRotated = MakeRing({{2, 2}, {2, 0}, {0, 0}, {0, 2}});  // clockwise, from another corner
    // Two corners are each off by a third of tol, so the contours differ in their numbers yet stay
    // within tolerance.
    auto nearlyIdentical = MakeRing({{0, 0}, {2 + tol / 3, 0}, {2, 2}, {0, 2 - tol / 3}});
    // Point-symmetric about (1, 1) in the same box with the same lowest point: the
    // candidate tests alone would take it for the square.
    auto hexagon = MakeRing({{0, 0}, {1.5, 0}, {2, 1}, {2, 2}, {0.5, 2}, {0, 1}});
    auto shifted = MakeSquare(3 * tol, 0, 2);
    // Case holds a unique_ptr and cannot be copied, which rules out a braced list for the vector;
    // the cases are moved in one by one.
    std::vector<Case> cases;
    cases.push_back({"identical", MakeSquare(0, 0, 2), 1});
    cases.push_back({"reversed, other start", std::move(reversedRotated), 1});
    cases.push_back({"within tolerance", std::move(nearlyIdentical), 1});
    cases.push_back({"shifted by 3 tol", std::move(shifted), 0});
    cases.push_back({"same box, lowest point and centroid", std::move(hexagon), 0});
    for (Case& c : cases) {
        vdContourGroup g(true);
        vdContour* first = MakeSquare(0, 0, 2).release();
        g.AddTail(first);
        g.AddTail(std::move(c.second));
        EXPECT_EQ(g.DeleteDuplicates(tol), c.removed) << c.what;
        EXPECT_EQ(g.GetHead(), first) << c.what;  // the earlier one stays
    }

    // One span each: a line and an arc between the same ends differ; two equal
    // arcs do not, and neither do an open polyline and its reverse.
    {
        vdContourGroup g(true);
        g.AddTail(OpenLine({0, 0}, {4, 0}));
        auto arc = std::make_unique<vdContour>(tol);
        // The sagitta is the bulge times half the chord, 0.001 * 2 = 0.002, twice tol. The ends
        // agree exactly, so comparing end points alone would wrongly match the arc with the line.
        arc->AppendArc(gePoint2{0, 0}, gePoint2{4, 0}, 0.001);  // sagitta 2e-3: beyond tol at the middle
        g.AddTail(std::move(arc));
        EXPECT_EQ(g.DeleteDuplicates(tol), 0);
        auto arc2 = std::make_unique<vdContour>(tol);
        // Swapping the ends and negating the bulge draws the same arc backwards.
        arc2->AppendArc(gePoint2{4, 0}, gePoint2{0, 0}, -0.001);
        g.AddTail(std::move(arc2));
        EXPECT_EQ(g.DeleteDuplicates(tol), 1);
    }
    {
        vdContourGroup g(false);
        auto a = std::make_unique<vdContour>(tol), b = std::make_unique<vdContour>(tol);
        a->AppendPoint(0, 0);
        a->LineTo(gePoint2{1, 0});
        a->LineTo(gePoint2{1, 3});
        b->AppendPoint(1, 3);
        b->LineTo(gePoint2{1, 0});
        b->LineTo(gePoint2{0, 0});
        g.AddTail(a.get());
        g.AddTail(b.get());
        EXPECT_EQ(g.DeleteDuplicates(tol), 1);  // a view only unlinks
        EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{a.get()}));
        // Reading b after its removal shows that it was not deleted; three points make two spans.
        EXPECT_EQ(b->Count(), 2);
    }
}

TEST(ContourGroupTest, DeleteDuplicatesOnALargeShuffledDrawing) {
    // 40 x 40 distinct shapes, each repeated once (some reversed), shuffled; plus
    // for each a hexagon that shares box, lowest point and centroid with it.
    const double tol = 0.001;
    // A fixed seed keeps the shuffle repeatable, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::vector<std::unique_ptr<vdContour>> all;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j) {
            // A pitch of 3 for shapes of size 2 leaves a gap of 1, so shapes from different cells
            // never coincide.
            const double x = i * 3.0, y = j * 3.0;
            all.push_back(MakeSquare(x, y, 2));
            auto dup = MakeSquare(x, y, 2);
            if ((i + j) % 2) dup->Reverse();
            all.push_back(std::move(dup));
            all.push_back(MakeRing({{x, y}, {x + 1.5, y}, {x + 2, y + 1}, {x + 2, y + 2}, {x + 0.5, y + 2}, {x, y + 1}}));
        }
    }
    std::shuffle(all.begin(), all.end(), rng);
    vdContourGroup g(true);
    for (auto& c : all) g.AddTail(std::move(c));
    // Each of the 1600 cells holds two equal squares and a hexagon, 4800 contours in all. One
    // square per cell goes, leaving 3200, and a second pass finds nothing more.
    EXPECT_EQ(g.DeleteDuplicates(tol), 1600);
    EXPECT_EQ(g.Count(), 3200);
    EXPECT_EQ(g.DeleteDuplicates(tol), 0);
}

TEST(ContourGroupTest, SortContoursIsStableAndUndoesNumbering) {
    vdContourGroup g(true);
    std::vector<vdContour*> made;
    for (int i = 0; i < 6; ++i) {
        made.push_back(MakeSquare(i * 2.0, 0, 1).release());
        g.AddTail(made.back());
    }
    g.NumberContours();
    g.SortContours();
    EXPECT_EQ(GroupMembers(g), made);

    // Ascending order puts the -1 entries first (made[1], made[3]), then the 1s (made[2],
    // made[5]), then the 2s (made[0], made[4]). Within each pair the earlier member stays ahead,
    // which is what stable means here.
    const int index[] = {2, -1, 1, -1, 2, 1};
    for (int i = 0; i < 6; ++i) made[i]->SetIndex(index[i]);
    g.SortContours();
    EXPECT_EQ(GroupMembers(g), (std::vector<vdContour*>{made[1], made[3], made[2], made[5], made[0], made[4]}));
}

TEST(ContourGroupTest, CopiesKeepTheGuidOnlyWhereTheyShould) {
    vdContourGroup empty(false);
    empty.SetGuid(SampleUuid());
    auto emptyClone = empty.Clone();
    ASSERT_TRUE(emptyClone);
    EXPECT_TRUE(emptyClone->IsEmpty());
    // The source is a view but its clone owns its contours, since nobody else holds the copies.
    EXPECT_TRUE(emptyClone->OwnsContours());
    EXPECT_EQ(emptyClone->Guid(), SampleUuid());
    EXPECT_EQ(empty.CreateTolerancedCopy(0.01), nullptr);

    vdContourGroup g(false);
    auto a = MakeSquare(0, 0, 1);
    g.AddTail(a.get());
    g.SetGuid(SampleUuid());
    // Cleared so that the true found on the clone shows the flag is not carried over, although
    // Clone does keep the guid.
    g.SetGroupFlag(false);
    auto clone = g.Clone();
    ASSERT_EQ(clone->Count(), 1);
    EXPECT_NE(clone->GetHead(), a.get());
    EXPECT_EQ(clone->GetHead()->Count(), 4);
    EXPECT_TRUE(clone->GroupFlag());

    EXPECT_EQ(g.CreateTolerancedCopy(0.0), nullptr);
    auto copy = g.CreateTolerancedCopy(0.01);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Count(), 1);
    // Unlike Clone, a toleranced copy starts without the guid of its source.
    EXPECT_TRUE(IsNilUuid(copy->Guid()));
}

// ---- archive --------------------------------------------------------------------------------

namespace {

// A contour of archive version `version` with the given span bytes appended by
// the caller; written as a first object when `classTag` is 0xFFFF, else with
// that class reference.
void ContourObject(ByteWriter& w, std::uint16_t classTag, std::int32_t version, int spanCount) {
    w.u16(classTag);
    // The name is spelled out only for a new class, and the 9 is its length in characters, so the
    // two must change together. A class reference carries no name.
    if (classTag == 0xFFFF) w.u16(1).u16(9).str("vdContour");
    w.i32(version).i32(-1).f64(0.5).u8(0).f64(0.0).u8(0).i32(spanCount);
}

void PointSpanObject(ByteWriter& w, double x, double y, double z) {
    w.u16(0xFFFF).u16(1).u16(6).str("vdSpan");
    // The same point is written twice, as start and end, which is why the contour reads back as a
    // single point.
    w.i32(2).i32(5).f64(x).f64(y).f64(z).f64(x).f64(y).f64(z);
}

}  // namespace

TEST(ContourGroupArchiveTest, WritesVersionThreeByteForByte) {
    vdContourGroup g(true);
    auto c = std::make_unique<vdContour>(0.5);
    c->AppendPoint(1, 2, 3);
    c->SetIndex(7);
    g.AddTail(std::move(c));
    g.SetGuid(SampleUuid());
    Bytes out;
    {
        // The block ends the archive before out is compared, so its destructor has already run.
        arArchive ar(out);
        g.Serialize(ar);
    }
    ByteWriter w;
    w.i32(3).i32(1);
    ContourObject(w, 0xFFFF, 3, 1);
    PointSpanObject(w, 1, 2, 3);
    // This tail follows the spans only in contour version 3; the version 1 contours in the next
    // test have none.
    w.raw(utUuid{}.bytes, 16).i32(7);    // the contour's uuid and index
    // The flag was never set in this test, so the 1 also pins down its default of true.
    w.u8(1).raw(SampleUuid().bytes, 16);  // groupFlag, guid
    EXPECT_EQ(out, w.b);

    vdContourGroup back;
    // Braces are needed: with parentheses this would declare a function taking a parameter called
    // out. The const view makes the archive read, where passing the byte vector itself made it
    // write.
    arArchive in{std::span<const std::uint8_t>(out)};
    back.Serialize(in);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_TRUE(back.GetHead()->IsSinglePoint());
    EXPECT_EQ(back.GetHead()->Index(), 7);
    EXPECT_EQ(back.Guid(), SampleUuid());
}

TEST(ContourGroupArchiveTest, ReadsVersionsOneAndThreeAndRefusesFour) {
    // Version 1: two contours (the second by class reference), no flag, no guid.
    ByteWriter v1;
    v1.i32(1).i32(2);
    ContourObject(v1, 0xFFFF, 1, 1);
    PointSpanObject(v1, 4, 5, 6);
    // 0x8001 refers back to the class named by the first contour, and a span count of 0 makes this
    // contour empty.
    ContourObject(v1, 0x8001, 1, 0);
    {
        vdContourGroup g;
        // Set to the opposite beforehand, so the true found below proves that reading version 1
        // resets the flag.
        g.SetGroupFlag(false);
        arArchive ar(std::span<const std::uint8_t>(v1.b));
        g.Serialize(ar);
        // Nothing may be left over; a field read with the wrong width would show up here.
        EXPECT_EQ(ar.Remaining(), 0u);
        EXPECT_EQ(g.Count(), 2);  // read as it comes, the empty one too
        EXPECT_TRUE(g.GroupFlag());
        EXPECT_TRUE(IsNilUuid(g.Guid()));
        EXPECT_EQ(g.GetHead()->StartPoint3D(), (gePoint3{4, 5, 6}));
    }

    ByteWriter v3;
    v3.i32(3).i32(1);
    // The contour has its own version number, so a version 3 group may hold a version 1 contour.
    ContourObject(v3, 0xFFFF, 1, 0);
    v3.u8(0).raw(SampleUuid().bytes, 16);
    {
        vdContourGroup g;
        arArchive ar(std::span<const std::uint8_t>(v3.b));
        g.Serialize(ar);
        EXPECT_EQ(ar.Remaining(), 0u);
        EXPECT_FALSE(g.GroupFlag());
        EXPECT_EQ(g.Guid(), SampleUuid());
    }

    // Three headers must throw: an unknown version, a count far larger than an 8-byte stream could
    // hold, and a negative count.
    for (const ByteWriter& bad : {ByteWriter().i32(4).i32(0), ByteWriter().i32(3).i32(0x7FFFFFFF),
                                  ByteWriter().i32(3).i32(-1)}) {
        vdContourGroup g;
        arArchive ar(std::span<const std::uint8_t>(bad.b));
        EXPECT_THROW(g.Serialize(ar), arException);
    }
    ByteWriter v4;
    v4.i32(4).i32(0);
    vdContourGroup g;
    arArchive ar{std::span<const std::uint8_t>(v4.b)};
    // EXPECT_THROW checks only the type, so version 4 is read once more to compare the message
    // text.
    try {
        g.Serialize(ar);
        FAIL() << "version 4 was read";
    } catch (const arException& e) {
        EXPECT_STREQ(e.what(), "vdContourGroup::Serialize - wrong version");
    }
}

}  // namespace unity_vdContourGroupTest
