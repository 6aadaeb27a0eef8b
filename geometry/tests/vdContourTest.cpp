#include "vdContour.h"

#include <gtest/gtest.h>

#include "geTestShapes.h"
#include "tpByteWriter.h"

#include <cfloat>
#include <cstring>
#include <vector>

#include "arArchive.h"
#include "tfResult.h"
#include "tfStreamIO.h"
#include "utRecordingShell.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"

namespace unity_vdContourTest {

namespace {

using tp::testing::Bytes;

using tp::testing::ByteWriter;

}  // namespace

TEST(ContourModelTest, ToleranceDefaultsFollowTheJobUnits) {
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    EXPECT_EQ(vdContour().Tolerance(), 1.0);
    shell.inMM = true;
    EXPECT_EQ(vdContour(0.0).Tolerance(), 0.001);
    shell.inMM = false;
    EXPECT_EQ(vdContour(-1.0).Tolerance(), 0.00004);
    EXPECT_EQ(vdContour(7, 0.5).Id(), 7);
}

TEST(ContourModelTest, ClosureRule) {
    vdContour point(1.0);
    point.AppendPoint(1, 1);
    EXPECT_TRUE(point.IsClosed());

    vdContour one(1.0);
    one.AppendSpan(new vdLineSpan({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(one.IsClosed());  // a single line is open even when its ends meet

    // Outer ends 0.5 and 2 ten-thousandths of the tolerance apart.
    for (auto [gap, closed] : {std::pair{0.5e-4, true}, std::pair{2e-4, false}}) {
        vdContour c(1.0);
        c.AppendSpan(new vdLineSpan({0, 0, 0}, {5, 0, 0}));
        c.AppendSpan(new vdLineSpan({5, 0, 0}, {gap, 0, 0}));
        EXPECT_EQ(c.IsClosed(), closed) << gap;
        c.SetForceOpen(true);
        EXPECT_FALSE(c.IsClosed());
    }
    EXPECT_EQ(vdContour().StartPoint3D().x, DBL_MAX);
}

TEST(ContourModelTest, CloneKeepsUuidButNotIndex) {
    auto c = tp::testing::MakeSquare(0, 0, 1.0);
    utUuid u;
    CreateUuid(u);
    c->SetUuid(u);
    c->SetIndex(4);
    c->SetId(3);
    auto copy = c->Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Count(), 4);
    EXPECT_EQ(copy->Uuid(), u);
    EXPECT_EQ(copy->Index(), -1);
    EXPECT_EQ(copy->Id(), 3);
    EXPECT_NE(copy->GetFirstSpan(), c->GetFirstSpan());
}

TEST(ContourModelTest, PathBuilder) {
    vdContour c(0.01);
    EXPECT_FALSE(c.CanContinueAt(gePoint3{}));
    EXPECT_TRUE(c.CanContinueAt({1, 1, 0}));
    EXPECT_TRUE(c.StartAt({0, 0, 0}));
    EXPECT_TRUE(c.AddLine({0, 0, 0}, {1, 0, 0}));
    EXPECT_TRUE(c.AddArc({1, 0, 0}, {1, 2, 0}, 1.0, 1.0));
    EXPECT_EQ(c.Count(), 2);
    EXPECT_TRUE(c.CanContinueAt({1, 2.005, 0}));
    EXPECT_FALSE(c.StartAt({5, 5, 0}));
}

TEST(ContourArchiveTest, GoldenBytesAndVersions) {
    vdContour c(2, 0.5);
    c.AppendSpan(new vdLineSpan({0, 0, 0}, {1, 0, 0}));
    utUuid u{};
    for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(i + 1);
    c.SetUuid(u);
    c.SetIndex(9);
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteObject(&c);
    }
    ByteWriter w;
    w.u16(0xFFFF).u16(1).u16(9).raw("vdContour", 9);
    w.i32(3).i32(2).f64(0.5).u8(0).f64(0).u8(0).i32(1);
    w.u16(0xFFFF).u16(1).u16(10).raw("vdLineSpan", 10).i32(2).i32(1).pt(0, 0, 0).pt(1, 0, 0).i32(1);
    w.raw(u.bytes, 16).i32(9);
    EXPECT_EQ(out, w.b);

    // Version 2 has the UUID but no index; version 4 is refused.
    auto record = [](std::int32_t version, double tolerance) {
        ByteWriter v;
        v.u16(0xFFFF).u16(1).u16(9).raw("vdContour", 9);
        v.i32(version).i32(1).f64(tolerance).u8(1).f64(2.5).u8(0).i32(0);
        if (version >= 2) v.raw(std::string(16, '\x07').data(), 16);
        if (version >= 3) v.i32(5);
        return v.b;
    };
    {
        const Bytes b = record(2, 0.5);
        arArchive ar{std::span<const std::uint8_t>(b)};
        auto back = ar.ReadObjectAs<vdContour>();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Index(), -1);
        EXPECT_EQ(back->Uuid().bytes[0], 7);
        EXPECT_EQ(back->Tolerance(), 0.5);
        EXPECT_EQ(ar.Remaining(), 0u);
    }
    {
        const Bytes b = record(4, 0.5);
        arArchive ar{std::span<const std::uint8_t>(b)};
        try {
            ar.ReadObjectAs<vdContour>();
            ADD_FAILURE() << "version 4 accepted";
        } catch (const arException& e) {
            EXPECT_STREQ(e.what(), "vdContour::Serialize - wrong version");
        }
    }
    {
        // A stored tolerance of 0 would make every test on the contour fail.
        utRecordingShell shell;
        utScopedAppShell scope(shell);
        const Bytes b = record(3, 0.0);
        arArchive ar{std::span<const std::uint8_t>(b)};
        EXPECT_EQ(ar.ReadObjectAs<vdContour>()->Tolerance(), 0.001);
    }
    {
        // A span count larger than the data is refused before anything is read.
        Bytes b = record(3, 0.5);
        std::int32_t huge = 0x10000000;
        std::memcpy(b.data() + 6 + 9 + 4 + 4 + 8 + 1 + 8 + 1, &huge, 4);
        arArchive ar{std::span<const std::uint8_t>(b)};
        EXPECT_THROW(ar.ReadObjectAs<vdContour>(), arException);
    }
}

// A reversed contour stores what a contour built with the reversed spans
// stores: the area it keeps is the old one negated, which for this outline
// differs in the last bits from the sum over the reversed spans, and the same
// spans must store the same bytes.
TEST(ContourArchiveTest, AReversedContourStoresAsItsReversedSpansDo) {
    const gePoint3 p[] = {{2.331, 2.309, 0}, {2.188, 4.596, 0}, {2.898, 0.215, 0}, {8.376, 5.565, 0},
                          {6.423, 1.859, 0}};
    vdContour reversed(1, 0.001), built(1, 0.001);
    for (int i = 0; i < 5; ++i) reversed.AppendSpan(new vdLineSpan(p[i], p[(i + 1) % 5]));
    built.AppendSpan(new vdLineSpan(p[0], p[4]));
    for (int i = 4; i > 0; --i) built.AppendSpan(new vdLineSpan(p[i], p[i - 1]));
    built.SetUuid(reversed.Uuid());
    EXPECT_NEAR(reversed.SignedArea(), -1.2683535, 1e-12);
    ASSERT_TRUE(reversed.Reverse());
    EXPECT_NEAR(built.SignedArea(), 1.2683535, 1e-12);
    const auto store = [](vdContour& c) {
        Bytes out;
        arArchive ar(out);
        ar.WriteObject(&c);
        return out;
    };
    EXPECT_EQ(store(reversed), store(built));
}

TEST(ContourRecordTest, SizesRoundTripAndErrors) {
    vdContour empty(1.0);
    EXPECT_EQ(empty.GetRecordSize(), 48u);

    vdContour c(0.001);
    c.AppendPoint(0, 0);
    c.LineTo(gePoint2{1, 0});
    c.ArcTo(gePoint2{1, 2}, 0.5);
    c.BezierTo(gePoint2{0, 2}, gePoint2{0.7, 2.4}, gePoint2{0.2, 2.4});
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.GetRecordSize(), 48u + 51 + 59 + 83);

    tfMemoryIO out;
    ASSERT_EQ(c.WriteRecord(&out), tfResultOK);
    ASSERT_EQ(out.Bytes().size(), c.GetRecordSize());
    tfMemoryIO in(out.Bytes().data(), out.Bytes().size());
    vdContour back(0.0);
    ASSERT_EQ(back.ReadRecord(&in), tfResultOK);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_TRUE(back.GetSpanAt(1)->IsKindOf(vdArcSpan::classInfo));
    EXPECT_EQ(static_cast<vdArcSpan*>(back.GetSpanAt(1))->Bulge(), 0.5);
    EXPECT_EQ(back.GetSpanAt(2)->GetControlPointPosition(0), (gePoint2{0.7, 2.4}));
    EXPECT_EQ(back.ReadRecord(&in), tfResultAlreadyLoaded);

    // A lone point comes back as a line-like span of kind Point.
    vdContour point(1.0);
    point.AppendPoint(3, 4);
    tfMemoryIO pout;
    ASSERT_EQ(point.WriteRecord(&pout), tfResultOK);
    tfMemoryIO pin(pout.Bytes().data(), pout.Bytes().size());
    vdContour pback(1.0);
    ASSERT_EQ(pback.ReadRecord(&pin), tfResultOK);
    EXPECT_TRUE(pback.GetFirstSpan()->IsType(vdSpanType::Point));
    EXPECT_EQ(pback.GetFirstSpan()->EndPoint3D(), (gePoint3{3, 4, 0}));

    // Version 2 and span type 3 are refused with their codes; a cut record fails.
    Bytes bytes = out.Bytes();
    Bytes v2 = bytes;
    v2[0] = 2;
    tfMemoryIO in2(v2.data(), v2.size());
    EXPECT_EQ(vdContour(1.0).ReadRecord(&in2), tfResultVersionTooNew);
    Bytes t3 = bytes;
    t3[48] = 3;
    tfMemoryIO in3(t3.data(), t3.size());
    EXPECT_EQ(vdContour(1.0).ReadRecord(&in3), tfResultReadFailed);
    Bytes cut(bytes.begin(), bytes.end() - 5);
    tfMemoryIO in4(cut.data(), cut.size());
    EXPECT_EQ(vdContour(1.0).ReadRecord(&in4), tfResultReadFailed);
    EXPECT_EQ(vdContour(1.0).ReadRecord(nullptr), tfResultNoStream);
}

// A span's kind decides the class its users take it for (an arc kind is read as
// a vdArcSpan, the Bezier kind as a vdBezierSpan) and how it is written back. A
// tagged span whose type byte says one thing and kind word another is damaged:
// a line with an arc kind used to be written back by reading a bulge past the
// line object.
TEST(ContourRecordTest, SpanKindMustMatchItsTypeByte) {
    struct Case {
        std::uint8_t type;
        std::uint16_t kind;
        bool accepted;
    };
    const Case cases[] = {
        {0, 0, false},       // line record, Arc kind: the crashing input
        {0, 11, false},      // line record, LeadInArc
        {0, 6, false},       // line record, Bezier kind
        {1, 1, false},       // arc record, NormalLine
        {2, 0, false},       // Bezier record, Arc kind
        {0, 1, true},        // NormalLine
        {0, 8, true},        // LeadInLine
        {0, 5, true},        // a lone point
        {0, 0xFFFF, true},   // Undefined, as a span made by name writes it
        {1, 0, true},        // Arc
        {1, 13, true},       // OvercutArc
        {2, 6, true},        // Bezier
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(k.type) << " kind " << k.kind);
        ByteWriter w;
        w.u16(1).u32(7).f64(0.001).u8(0).f64(0).u8(0).raw(std::string(16, '\0').data(), 16).u32(0).u32(1);
        w.u8(k.type).u16(k.kind).pt(0, 0, 0).pt(1, 0, 0);
        if (k.type == 1) w.f64(0.5);
        if (k.type == 2) w.f64(0.3).f64(0.2).f64(0.6).f64(0.2);
        tfMemoryIO in(w.b.data(), w.b.size());
        vdContour c(0.0);
        const int r = c.ReadRecord(&in);
        if (!k.accepted) {
            EXPECT_EQ(r, tfResultReadFailed);
            continue;
        }
        ASSERT_EQ(r, tfResultOK);
        tfMemoryIO out;
        ASSERT_EQ(c.WriteRecord(&out), tfResultOK);
        EXPECT_EQ(out.Bytes(), w.b);
    }
}

// The archive form names the class and stores the kind apart: the same pairing
// of an arc or Bezier kind with another class is refused there as well.
TEST(ContourArchiveTest, SpanKindMustFitItsClass) {
    struct Case {
        const char* name;
        std::int32_t attribute;
        bool accepted;
    };
    const Case cases[] = {
        {"vdLineSpan", 0, false},   // an arc kind in a line
        {"vdLineSpan", 12, false},
        {"vdLineSpan", 6, false},   // the Bezier kind in a line
        {"vdSpan", 0, false},
        {"vdBezierSpan", 0, false},
        {"vdArcSpan", 6, false},
        {"vdLineSpan", 1, true},
        {"vdLineSpan", -1, true},
        {"vdLineSpan", 0x100 | 1, true},  // marks above the kind byte stay
        {"vdArcSpan", 11, true},
        {"vdArcSpan", 1, true},     // arcs split by clean-up keep a line's kind
        {"vdBezierSpan", 6, true},
        {"vdSpan", 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << " " << k.attribute);
        ByteWriter w;
        w.newClass(k.name).i32(2).i32(k.attribute).pt(0, 0, 0).pt(1, 0, 0);
        const std::string name = k.name;
        if (name == "vdLineSpan") w.i32(1);
        if (name == "vdArcSpan") w.i32(1).f64(0.5);
        if (name == "vdBezierSpan") w.i32(1).f64(0.3).f64(0.2).f64(0.6).f64(0.2);
        arArchive ar{std::span<const std::uint8_t>(w.b)};
        if (!k.accepted) {
            try {
                ReadSpan(ar);
                ADD_FAILURE() << "accepted";
            } catch (const arException& e) {
                EXPECT_STREQ(e.what(), "vdSpan::Serialize - wrong version");
            }
            continue;
        }
        std::unique_ptr<vdSpan> s = ReadSpan(ar);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Attribute(), k.attribute);
        // What was accepted writes to the tagged form without reading past the span.
        vdContour c(0.001);
        c.AppendSpan(s.release());
        tfMemoryIO out;
        EXPECT_EQ(c.WriteRecord(&out), tfResultOK);
    }
}

// A span after the first of its class is tagged with a reference to the class
// and may be read by a shorter road: whatever it holds, it must read as it does
// when it is the first (the same span, or the same error), and take its index.
TEST(ContourArchiveTest, ASpanTaggedWithAKnownClassReadsAsTheFirstOfItsClass) {
    struct Case {
        const char* what;
        const char* name;
        std::int32_t version, attribute, ownVersion;
        std::size_t cut;  // bytes cut from the end
    };
    const Case cases[] = {
        {"line", "vdLineSpan", 2, 1, 1, 0},
        {"undefined line", "vdLineSpan", 2, -1, 1, 0},
        {"line with marks", "vdLineSpan", 2, 0x300 | 14, 1, 0},
        {"arc", "vdArcSpan", 2, 11, 1, 0},
        {"arc of a line kind", "vdArcSpan", 2, 1, 1, 0},
        {"old span version", "vdLineSpan", 1, 1, 1, 0},
        {"span version 0", "vdLineSpan", 0, 1, 1, 0},
        {"future span version", "vdArcSpan", 3, 0, 1, 0},
        {"arc kind in a line", "vdLineSpan", 2, 12, 1, 0},
        {"Bezier kind in an arc", "vdArcSpan", 2, 6, 1, 0},
        {"unknown kind", "vdLineSpan", 2, 16, 1, 0},
        {"wrong line version", "vdLineSpan", 2, 1, 2, 0},
        {"wrong arc version", "vdArcSpan", 2, 0, 0, 0},
        {"cut line", "vdLineSpan", 2, 1, 1, 1},
        {"cut arc", "vdArcSpan", 2, 0, 1, 3},
        {"tab line", "vdTabLineSpan", 2, 7, 1, 0},
    };
    auto fields = [](ByteWriter& w, const Case& k) {
        w.i32(k.version).i32(k.attribute).pt(1, 2, 3).pt(4, 5, 6).i32(k.ownVersion);
        const std::string name = k.name;
        if (name == "vdArcSpan") w.f64(2.5);
        if (name == "vdTabLineSpan") w.i32(2).f64(1.5).f64(0.25).f64(0.75);
        w.b.resize(w.b.size() - k.cut);
    };
    // The outcome of reading the last span: its class, kind, points and bulge, or the error.
    auto outcome = [](const Bytes& bytes, int spans) {
        try {
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::unique_ptr<vdSpan> s;
            for (int i = 0; i < spans; ++i) s = ReadSpan(ar);
            std::string text = std::string(s->GetRuntimeClass().name) + " " + std::to_string(s->Attribute()) + " " +
                               std::to_string(s->StartPoint3D().x) + " " + std::to_string(s->EndPoint3D().z);
            if (auto* arc = dynamic_cast<const vdArcSpan*>(s.get())) text += " " + std::to_string(arc->Bulge());
            return text + " left " + std::to_string(ar.Remaining());
        } catch (const arException& e) {
            const std::string m = e.what();
            return m.substr(0, m.find(" at byte"));  // where the data ends differs by the first span
        }
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ByteWriter first;
        first.newClass(k.name);
        fields(first, k);
        // The same span after a plain one of its class, as class index 1.
        ByteWriter second;
        second.newClass(k.name).i32(2).i32(std::string(k.name) == "vdTabLineSpan" ? 7 : 1).pt(0, 0, 0).pt(1, 0, 0).i32(1);
        if (std::string(k.name) == "vdArcSpan") second.f64(0.5);
        if (std::string(k.name) == "vdTabLineSpan") second.i32(2).f64(1).f64(1).f64(1);
        second.u16(0x8001);
        fields(second, k);
        EXPECT_EQ(outcome(second.b, 2), outcome(first.b, 1));
    }

    // Indices: line (class 1, object 2), line (3), arc (class 4, object 5), arc
    // (6); then a reference to the second line, which a single owner took.
    ByteWriter w;
    w.newClass("vdLineSpan").i32(2).i32(1).pt(0, 0, 0).pt(1, 0, 0).i32(1);
    w.u16(0x8001).i32(2).i32(1).pt(1, 0, 0).pt(2, 0, 0).i32(1);
    w.newClass("vdArcSpan").i32(2).i32(0).pt(2, 0, 0).pt(3, 0, 0).i32(1).f64(0.5);
    w.u16(0x8004).i32(2).i32(0).pt(3, 0, 0).pt(4, 0, 0).i32(1).f64(-0.5);
    w.u16(0x0003);
    arArchive ar{std::span<const std::uint8_t>(w.b)};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ReadSpan(ar)) << i;
    try {
        ReadSpan(ar);
        ADD_FAILURE() << "a reference to a span was accepted";
    } catch (const arException& e) {
        EXPECT_STREQ(e.what(), "Archive: bad object reference");
    }
}

TEST(ContourArchiveTest, AChainWithAGapMeasuresAsIfTheGapWereAnEdge) {
    // A 2 x 2 square stored with the top edge shortened: the third span starts
    // one unit away from where the second ends.
    ByteWriter v;
    v.u16(0xFFFF).u16(1).u16(9).raw("vdContour", 9);
    v.i32(3).i32(-1).f64(0.001).u8(0).f64(0).u8(0).i32(4);
    const double pts[4][4] = {{0, 0, 2, 0}, {2, 0, 2, 2}, {1, 2, 0, 2}, {0, 2, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        if (i == 0) v.u16(0xFFFF).u16(1).u16(10).raw("vdLineSpan", 10);
        else v.u16(0x8003);  // classes and objects share one index map
        v.i32(2).i32(1).pt(pts[i][0], pts[i][1], 0).pt(pts[i][2], pts[i][3], 0).i32(1);
    }
    v.raw(std::string(16, '\0').data(), 16).i32(-1);
    arArchive ar{std::span<const std::uint8_t>(v.b)};
    auto c = ar.ReadObjectAs<vdContour>();
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->SignedArea(), 4.0);
    EXPECT_TRUE(c->IsPointInside({1.5, 1.9}, 0));
    const gePoint2 centre = c->CentreOfGravity();
    EXPECT_DOUBLE_EQ(centre.x, 1.0);
    EXPECT_DOUBLE_EQ(centre.y, 1.0);
}

}  // namespace unity_vdContourTest
