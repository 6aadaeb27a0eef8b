// Native outline records read back as contours: hand-made records for the
// arithmetic and for damaged input.
#include <gtest/gtest.h>

#include "tpByteWriter.h"
#include "txtGlyphOutline.h"
#include "vdBezierSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_txtGlyphOutlineTest {

namespace {

using tp::testing::ByteWriter;

struct Pt {
    double x, y;
};

// Converts to 16.16 fixed point, x before y: 1.0 becomes 65536. The value must stay below 32768 to
// fit; 30000 gives 1966080000, just under the limit of 2147483647.
ByteWriter& Fixed(ByteWriter& w, Pt p) {
    return w.i32(static_cast<std::int32_t>(p.x * 65536)).i32(static_cast<std::int32_t>(p.y * 65536));
}

// One polygon: start, then curve records of (type, points).
std::vector<std::uint8_t> Polygon(Pt start, const std::vector<std::pair<std::uint16_t, std::vector<Pt>>>& curves) {
    // The curves are built first because the header in front of them states the size of the whole
    // polygon in bytes.
    ByteWriter body;
    for (const auto& [type, points] : curves) {
        body.u16(type).u16(static_cast<std::uint16_t>(points.size()));
        for (const Pt& p : points) Fixed(body, p);
    }
    ByteWriter w;
    // The header takes 16 bytes: size, type and the start point. One line record with two points
    // adds 4 + 16 bytes, making 36.
    w.u32(static_cast<std::uint32_t>(16 + body.b.size())).u32(24);
    Fixed(w, start);
    w.raw(body.b.data(), body.b.size());
    return w.b;
}

TEST(GlyphOutline, QuadraticMidpointsOfLargeCoordinatesDoNotOverflow) {
    // 30000 units is 1.97e9 in 16.16: the sum of two such values needs 64 bits.
    const auto records = Polygon({0, 0}, {{txtTT_PRIM_QSPLINE, {{30000, 0}, {30000, 30000}, {0, 30000}}}});
    auto group = GlyphOutlineToContours(records, 0.001);
    ASSERT_TRUE(group);
    const vdContour* c = group->GetHead();
    ASSERT_EQ(c->Count(), 3);  // two raised quadratics and the closing line
    EXPECT_EQ(c->GetSpanAt(0)->EndPoint2D().x, 30000.0);
    EXPECT_EQ(c->GetSpanAt(0)->EndPoint2D().y, 15000.0);
    const auto* q = dynamic_cast<const vdBezierSpan*>(c->GetSpanAt(0));
    ASSERT_TRUE(q);
    EXPECT_DOUBLE_EQ(q->ControlPoint1().x, 20000.0);  // S + 2/3 (C - S)
    EXPECT_DOUBLE_EQ(q->ControlPoint2().y, 5000.0);   // C + (E - C) / 3
    EXPECT_TRUE(c->GetSpanAt(2)->IsLineType());
}

TEST(GlyphOutline, CubicRecordsBecomeBezierSpansAndLinesStayLines) {
    // The six cubic points make two spans, each taking two control points and an end point. With
    // the line before them and the closing line from (0, 10) back to (0, 0), the contour has four
    // spans.
    const auto records = Polygon({0, 0}, {{txtTT_PRIM_LINE, {{10, 0}}},
                                          {txtTT_PRIM_CSPLINE, {{12, 3}, {12, 7}, {10, 10}, {5, 12}, {0, 12}, {0, 10}}}});
    auto group = GlyphOutlineToContours(records, 0.001);
    ASSERT_TRUE(group);
    const vdContour* c = group->GetHead();
    ASSERT_EQ(c->Count(), 4);
    EXPECT_TRUE(c->GetSpanAt(0)->IsLineType());
    const auto* b = dynamic_cast<const vdBezierSpan*>(c->GetSpanAt(1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ControlPoint1().x, 12.0);
    EXPECT_EQ(b->ControlPoint2().y, 7.0);
    EXPECT_TRUE(c->IsClosed());
}

// Each case damages one copy of a good 36-byte record or builds a malformed curve. The good record
// is converted at the end, which shows that the refusals come from the damage.
TEST(GlyphOutline, DamagedRecordsAreRefused) {
    const auto good = Polygon({0, 0}, {{txtTT_PRIM_LINE, {{1, 0}, {1, 1}}}});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto truncated = good;
    truncated.pop_back();
    cases.push_back({"record longer than the buffer", truncated});
    auto badType = good;
    // Byte 4 is the low byte of the polygon type, following the four-byte size.
    badType[4] = 23;
    cases.push_back({"polygon type other than 24", badType});
    auto shortCount = good;
    // The size field now says 8, less than the 16 bytes of the header itself.
    shortCount[0] = 8;
    cases.push_back({"byte count below the header", shortCount});
    auto tooManyPoints = good;
    // Byte 18 is the low byte of the point count, after the 16-byte header and the two-byte curve
    // type. Nine points would need 72 bytes where 16 are left.
    tooManyPoints[18] = 9;
    cases.push_back({"curve points beyond the record", tooManyPoints});
    cases.push_back({"unknown curve type", Polygon({0, 0}, {{7, {{1, 0}}}})});
    cases.push_back({"quadratic with one point", Polygon({0, 0}, {{txtTT_PRIM_QSPLINE, {{1, 0}}}})});
    cases.push_back({"cubic not in triples", Polygon({0, 0}, {{txtTT_PRIM_CSPLINE, {{1, 0}, {1, 1}}}})});
    // One byte after a complete polygon is too short to be another header, and it must not be
    // ignored.
    cases.push_back({"a stray tail", [&] { auto b = good; b.push_back(0); return b; }()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(GlyphOutlineToContours(c.bytes, 0.001));
    }
    EXPECT_TRUE(GlyphOutlineToContours(good, 0.001));
    EXPECT_TRUE(GlyphOutlineToContours({}, 0.001));  // no polygons: an empty group
}

}  // namespace

}  // namespace unity_txtGlyphOutlineTest
