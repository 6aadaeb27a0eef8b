/*
 * Pins down the behaviour of spans from two sides: the exact bytes they are archived as, and the
 * geometry they answer with. The archive tests build a record by hand with ByteWriter, then either
 * compare it with what StoreSpans produces or feed it to the loading helpers, which return the
 * span or the error text. Because the expected bytes are written independently of the span code, a
 * change of layout that saving and loading share still shows up. The remaining tests call spans
 * directly on small coordinates whose results can be worked out by hand.
 */
#include "vdSpan.h"

#include <gtest/gtest.h>

#include "tpByteWriter.h"
#include "vdSpanTestArchive.h"

#include <cstring>
#include <string>
#include <vector>

#include "arArchive.h"
#include "geMatrix.h"
#include "vdSnapPoint.h"

namespace unity_vdSpanTest {

namespace {

using tp::testing::Bytes;

using tp::testing::ByteWriter;
using tp::testing::LoadOneSpan;
using tp::testing::LoadSpanError;
using tp::testing::StoreSpans;



}  // namespace

TEST(SpanArchiveTest, LineSpanWrittenTwiceUsesNewClassThenClassReference) {
    vdLineSpan a({0, 0, 0}, {1, 2, 3});
    vdLineSpan b({4, 5, 6}, {7, 8, 9}, vdSpanType::LeadInLine);
    ByteWriter w;
    // A line record is the class header, span version 2, the kind, both end points, then the line
    // class's own version 1.
    w.newClass("vdLineSpan").i32(2).i32(1).pt(0, 0, 0).pt(1, 2, 3).i32(1);
    // The second record carries a 16-bit tag instead of the class name: the high bit 0x8000 marks
    // a reference and the low bits, 1, pick the class introduced by the first record.
    w.u16(0x8001).i32(2).i32(8).pt(4, 5, 6).pt(7, 8, 9).i32(1);
    EXPECT_EQ(StoreSpans({&a, &b}), w.b);

    arArchive ar{std::span<const std::uint8_t>(w.b)};
    // Both reads must share one archive, since the second record's tag refers back to the first.
    // The declarators initialise left to right, so ra gets record a and rb gets record b.
    auto ra = ReadSpan(ar), rb = ReadSpan(ar);
    ASSERT_TRUE(ra && rb);
    EXPECT_TRUE(rb->IsKindOf(vdLineSpan::classInfo));
    EXPECT_EQ(rb->Type(), 8);
    EXPECT_EQ(rb->EndPoint3D(), (gePoint3{7, 8, 9}));
}

TEST(SpanArchiveTest, TabLineVersionsOneAndTwo) {
    ByteWriter v1;
    // The last integer is the tab's own version. Version 1 stores the thickness alone, so both Z
    // fractions come back as 1 and the tab is not 3D.
    v1.newClass("vdTabLineSpan").i32(2).i32(7).pt(0, 0, 0).pt(1, 0, 0).i32(1).i32(1).f64(2.5);
    auto s1 = LoadOneSpan(v1.b);
    ASSERT_TRUE(s1 && s1->IsKindOf(vdTabLineSpan::classInfo));
    auto* t1 = static_cast<vdTabLineSpan*>(s1.get());
    EXPECT_EQ(t1->Thickness(), 2.5);
    EXPECT_EQ(t1->StartZParameter(), 1.0);
    EXPECT_EQ(t1->EndZParameter(), 1.0);
    EXPECT_FALSE(t1->Is3D());

    vdTabLineSpan tab({0, 0, 0}, {1, 0, 0}, 3.0);
    tab.Set3dTabParameters(0.25, 0.75);
    ByteWriter v2;
    // Version 2 appends the start and end fractions after the thickness.
    v2.newClass("vdTabLineSpan").i32(2).i32(7).pt(0, 0, 0).pt(1, 0, 0).i32(1).i32(2).f64(3.0).f64(0.25).f64(0.75);
    EXPECT_EQ(StoreSpans({&tab}), v2.b);
    auto s2 = LoadOneSpan(v2.b);
    auto* t2 = static_cast<vdTabLineSpan*>(s2.get());
    EXPECT_TRUE(t2->Is3D());
    EXPECT_EQ(t2->EndZParameter(), 0.75);
}

TEST(SpanArchiveTest, VersionRules) {
    // A negative lineVersion leaves the line part out, which gives the shorter record of a plain
    // vdSpan.
    auto record = [](const char* cls, std::int32_t spanVersion, std::int32_t lineVersion) {
        ByteWriter w;
        w.newClass(cls).i32(spanVersion).i32(5).pt(1, 1, 0).pt(1, 1, 0);
        if (lineVersion >= 0) w.i32(lineVersion);
        return w.b;
    };
    EXPECT_EQ(LoadSpanError(record("vdSpan", 1, -1)), "vdSpan::Serialize - unsupported version");
    EXPECT_EQ(LoadSpanError(record("vdSpan", 3, -1)), "vdSpan::Serialize - wrong version");
    EXPECT_EQ(LoadSpanError(record("vdLineSpan", 2, 2)), "vdLineSpan::Serialize - wrong version");
    EXPECT_EQ(LoadSpanError(record("vdLineSpan", 2, 0)), "vdLineSpan::Serialize - wrong version");
    // A kind outside the set (damaged bytes) is refused, not loaded as a span
    // nothing draws or cuts; flag bits above the kind stay allowed.
    ByteWriter damaged;
    damaged.newClass("vdLineSpan").i32(2).i32(186).pt(0, 0, 0).pt(1, 0, 0).i32(1);
    EXPECT_EQ(LoadSpanError(damaged.b), "vdSpan::Serialize - unknown span kind 186");
    ByteWriter flagged;
    // 0x100 | 1 is 257; its low byte is still kind 1, a line.
    flagged.newClass("vdLineSpan").i32(2).i32(0x100 | 1).pt(0, 0, 0).pt(1, 0, 0).i32(1);
    EXPECT_TRUE(LoadOneSpan(flagged.b));
    ByteWriter tab;
    tab.newClass("vdTabLineSpan").i32(2).i32(7).pt(0, 0, 0).pt(1, 0, 0).i32(1).i32(3).f64(1);
    EXPECT_EQ(LoadSpanError(tab.b), "vdTabLineSpan::Serialize - wrong version");
    // Version 0 and negative versions read like version 2.
    for (int v : {0, -4}) {
        auto s = LoadOneSpan(record("vdSpan", v, -1));
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->IsType(vdSpanType::Point));
    }
    // A truncated span is an error, not a crash.
    Bytes cut = record("vdLineSpan", 2, 1);
    // Five bytes are the 4-byte line version and the last byte of the end point, so the data runs
    // out inside the points.
    cut.resize(cut.size() - 5);
    EXPECT_NE(LoadSpanError(cut).find("unexpected end"), std::string::npos);
}

TEST(SpanTest, KindsAndKindTests) {
    struct Case { int kind; bool line, arc, bezier, leadIn, leadOut, overcut; };
    // Kinds 8 to 10 are the lead-in, lead-out and overcut lines, 11 to 13 the same roles as arcs.
    // Kinds -1 and 5 match no test.
    const Case cases[] = {
        {-1, false, false, false, false, false, false}, {0, false, true, false, false, false, false},
        {1, true, false, false, false, false, false},   {4, true, false, false, false, false, false},
        {5, false, false, false, false, false, false},  {6, false, false, true, false, false, false},
        {7, true, false, false, false, false, false},   {8, true, false, false, true, false, false},
        {9, true, false, false, false, true, false},    {10, true, false, false, false, false, true},
        {11, false, true, false, true, false, false},   {12, false, true, false, false, true, false},
        {13, false, true, false, false, false, true},   {14, true, false, false, false, false, false},
        {15, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        vdSpan s;
        // Kind 1 becomes 0x1201 here, while -1 already has every bit set and stays -1.
        s.SetAttribute(c.kind | 0x1200);  // higher bits never take part in kind tests
        EXPECT_EQ(s.IsLineType(), c.line) << c.kind;
        EXPECT_EQ(s.IsArcType(), c.arc) << c.kind;
        EXPECT_EQ(s.IsBezierType(), c.bezier) << c.kind;
        EXPECT_EQ(s.IsLeadInType(), c.leadIn) << c.kind;
        EXPECT_EQ(s.IsLeadOutType(), c.leadOut) << c.kind;
        EXPECT_EQ(s.IsOvercutType(), c.overcut) << c.kind;
    }
    vdSpan undefined;
    EXPECT_EQ(undefined.Type(), 255);
    EXPECT_EQ(undefined.Clone(), nullptr);
    EXPECT_EQ(undefined.GetLength(0.1), 0.0);  // no polygon walk: length 0
    vdSpan point(gePoint3{2, 3, 4});
    auto copy = point.Clone();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsType(vdSpanType::Point));
    EXPECT_EQ(copy->EndPoint3D(), (gePoint3{2, 3, 4}));
}

TEST(SpanTest, LineMeasuresAndQueries) {
    vdLineSpan line({0, 0, 0}, {3, 4, 12});
    // Length is measured in plan, sqrt(9 + 16) = 5, while the chord includes Z: sqrt(9 + 16 + 144)
    // = 13.
    EXPECT_DOUBLE_EQ(line.GetLength(0), 5.0);
    EXPECT_DOUBLE_EQ(line.ChordLength(), 13.0);
    double t = -1;
    gePoint2 q;
    // The offset (-4, 3) is at right angles to the direction (3, 4), as -12 + 12 = 0, so the
    // nearest point is exactly the start and the squared distance is 16 + 9 = 25. The next two
    // queries use the opposite offset (4, -3), from the end and from the start.
    EXPECT_DOUBLE_EQ(line.ClosestDistSq({-4, 3}, &t, &q, 0), 25.0);  // before the start
    EXPECT_EQ(t, 0.0);
    EXPECT_DOUBLE_EQ(line.ClosestDistSq({3 + 4, 4 - 3}, &t, &q, 0), 25.0);
    EXPECT_EQ(t, 1.0);
    EXPECT_DOUBLE_EQ(line.ClosestDistSq({4, -3}, &t, nullptr, 0), 25.0);  // beside the start
    EXPECT_DOUBLE_EQ(line.PointAtParameter(2.0, 0).x, 6.0);             // not clamped

    // The ends differ only in Z, so there is no direction in plan and StartVector falls back to
    // (1, 0).
    vdLineSpan dot({1, 1, 0}, {1, 1, 5});
    const geVector2 v = dot.StartVector(true);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 0.0);

    std::vector<gePoint2> pts;
    // Polygonize appends without clearing and returns how many points it added: 1 + 2 leaves 3.
    // With false the start is left out, so pts[0] is the line's end.
    EXPECT_EQ(line.Polygonize(pts, 0.1, false), 1);
    EXPECT_EQ(line.Polygonize(pts, 0.1, true), 2);
    EXPECT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], (gePoint2{3, 4}));

    vdSnapPoint snap;
    line.GetSnapPoint(7, 0.1, snap);
    EXPECT_EQ(snap.kind, 2);
    EXPECT_EQ(snap.point, (gePoint2{1.5, 2}));
}

TEST(SpanTest, SplittingLinesAndTabs) {
    vdLineSpan lead({0, 0, 0}, {2, 0, 2}, vdSpanType::LeadInLine);
    std::unique_ptr<vdSpan> a, b;
    // A split inside the span turns both halves into plain lines of kind 1. At 0 or 1 one output
    // is null and the other keeps the lead-in kind 8.
    ASSERT_TRUE(lead.SplitAtParameter(0.5, a, b));
    EXPECT_EQ(a->Type(), 1);
    EXPECT_EQ(b->Type(), 1);
    EXPECT_EQ(a->EndPoint3D(), (gePoint3{1, 0, 1}));
    ASSERT_TRUE(lead.SplitAtParameter(0, a, b));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b->Type(), 8);
    ASSERT_TRUE(lead.SplitAtParameter(1, a, b));
    EXPECT_EQ(a->Type(), 8);
    EXPECT_EQ(b, nullptr);

    vdTabLineSpan tab({0, 0, 0}, {4, 0, 0}, 2.0);
    tab.Set3dTabParameters(0, 1);
    // The fraction at the cut is interpolated, 0 + 0.25 * (1 - 0) = 0.25, and both halves share it
    // so the tab's slope continues across the cut.
    ASSERT_TRUE(tab.SplitAtParameter(0.25, a, b));
    auto* ta = static_cast<vdTabLineSpan*>(a.get());
    auto* tb = static_cast<vdTabLineSpan*>(b.get());
    EXPECT_EQ(ta->StartZParameter(), 0.0);
    EXPECT_EQ(ta->EndZParameter(), 0.25);
    EXPECT_EQ(tb->StartZParameter(), 0.25);
    EXPECT_EQ(tb->EndZParameter(), 1.0);
    EXPECT_EQ(tb->Thickness(), 2.0);
    ASSERT_TRUE(tab.SplitAtParameter(-1, a, b));
    EXPECT_FALSE(static_cast<vdTabLineSpan*>(b.get())->Is3D());  // the clone resets the fractions
}

TEST(SpanTest, TabZParameters) {
    vdTabLineSpan tab({0, 0, 1}, {1, 0, 1}, 2.0);
    // Fractions outside 0 to 1 are clamped to the nearer limit.
    tab.Set3dTabParameters(-1, 2);
    EXPECT_EQ(tab.StartZParameter(), 0.0);
    EXPECT_EQ(tab.EndZParameter(), 1.0);
    tab.Set3dTabParameters(0.5, 1);
    // Each end rises by its fraction of the thickness: 1 + 0.5 * 2 = 2 at the start and 1 + 1 * 2
    // = 3 at the end.
    tab.ApplyZParameters(false);
    EXPECT_EQ(tab.StartPoint3D().z, 2.0);
    EXPECT_EQ(tab.EndPoint3D().z, 3.0);
    tab.ApplyZParameters(true);
    EXPECT_EQ(tab.StartPoint3D().z, 1.0);
    EXPECT_EQ(tab.EndPoint3D().z, 2.0);
}

TEST(SpanTest, TransformsKeepZ) {
    vdLineSpan line({1, 0, 5}, {2, 0, 6});
    ASSERT_TRUE(line.Transform(TranslationMatrix2D(geVector2{10, 20})));
    EXPECT_EQ(line.StartPoint3D(), (gePoint3{11, 20, 5}));
    EXPECT_EQ(line.EndPoint3D(), (gePoint3{12, 20, 6}));
    // Reversing swaps whole 3D points, so the new start brings the old end's Z of 6 with it.
    ASSERT_TRUE(line.Reverse());
    EXPECT_EQ(line.StartPoint3D(), (gePoint3{12, 20, 6}));
}

}  // namespace unity_vdSpanTest
