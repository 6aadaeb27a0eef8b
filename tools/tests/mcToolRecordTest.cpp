// The stored form of tools: byte layout, every kind's own record, and refusal of
// damaged records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "arArchive.h"
#include "mcToolKinds.h"
#include "mcToolTestSupport.h"
#include "tpByteWriter.h"
#include "utCurveInterpolator.h"
#include "vdBulgePolyline.h"

namespace unity_mcToolRecordTest {

using mctest::Data;
using tp::testing::ByteWriter;

namespace {

// The tool data record of Data(true, 6) named "Ball", without parameters or texts.
void WriteBallData(ByteWriter& w) {
    w.i32(5).u8(1).f64(6).f64(3).f64(1.5).f64(1000).f64(300).i32(1).i32(18000).i32(3);
    w.i32(5).str("Ball").u8(0).f64(0);
    w.i32(1).i32(1).i32(0);
    w.u8(0xFF).u16(0xFFFE).u8(0);
    w.u8(0xFF).u16(0xFFFE).u8(0);
}

// A polyline block as the layout table gives it, for the listed vertices
// (point, bulge, kind); one spare zero vertex follows the terminator.
void WriteProfileBlock(ByteWriter& w, const std::uint8_t (&uuid)[16],
                       std::initializer_list<std::tuple<double, double, double, std::uint32_t>> vertices) {
    // The last vertex only ends the outline, so n is one less than the vertices given. A 104 byte
    // header is followed by n + 1 vertices and the spare, 56 bytes each: 4 vertices give n = 3 and
    // 104 + 56 * 5 = 384.
    const auto n = static_cast<std::int32_t>(vertices.size()) - 1;
    const auto size = static_cast<std::int32_t>(104 + 56 * (n + 2));
    // size goes out twice: first the length in front of the block, then the block's own first
    // field. Offsets used further down, 8 for the uuid and 24 for n, count from the second one.
    w.i32(size).i32(size).i32(1).raw(uuid, 16).i32(n).i32(0).f64(0);
    for (int k = 0; k < 7; ++k) w.f64(DBL_MAX);
    w.i32(0).i32(0);
    for (const auto& [x, y, bulge, kind] : vertices) w.f64(x).f64(y).f64(bulge).f64(0).f64(0).f64(0).u32(kind).u32(0);
    for (int k = 0; k < 56; ++k) w.u8(0);
}

// Expects an arException whose message begins with text; rfind with position 0 can match only at
// the start, so details may follow. A null text accepts whatever message comes.
void ExpectThrows(const std::vector<std::uint8_t>& bytes, const char* text) {
    try {
        mctest::LoadObject<mcTool>(bytes);
        ADD_FAILURE() << "no exception";
    } catch (const arException& e) {
        if (text) {
            EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u) << e.what();
        }
    }
}

}  // namespace

TEST(mcToolRecordTest, BallNoseRecordBytes) {
    mcToolData d = Data(true, 6);
    d.SetName("Ball");
    mcBallNoseTool ball(d);
    // The Id and the profile's uuid differ from tool to tool. One is set to known bytes and the
    // other copied out of the profile, so that the expected record can be written down exactly.
    for (std::uint8_t k = 0; k < 16; ++k) ball.Id.bytes[k] = static_cast<std::uint8_t>(0xA0 + k);
    ASSERT_TRUE(ball.HasProfile());
    std::uint8_t profileUuid[16];
    std::memcpy(profileUuid, ball.GetProfile()->Bytes().data() + 8, 16);

    ByteWriter w;
    w.newClass("mcBallNoseTool");
    w.i32(2).i32(0).raw(&ball.Radius, 4).raw(&ball.ProfileHeight, 4);
    WriteBallData(w);
    // Two null references in the places of the height and radius curves. The tables are not
    // stored, so HasCurves() below shows that loading builds them again.
    w.u16(0).u16(0);
    // The first bulge is tan(90 / 4 degrees) = 0.4142, a quarter circle from (0, 0) to (3, 3); the
    // side then rises to 30 and the outline returns to the axis.
    WriteProfileBlock(w, profileUuid,
                      {{0, 0, 0.41421356237309515, 1}, {3, 3, 0, 0}, {3, 30, 0, 0}, {0, 30, 0, 3}});
    w.raw(ball.Id.bytes, 16).u16(0);
    w.i32(1);
    EXPECT_EQ(ball.Radius, 3.0f);
    EXPECT_NEAR(ball.ProfileHeight, 3.0f, 1e-5);
    EXPECT_EQ(mctest::StoreObject(&ball), w.b);

    auto back = mctest::LoadObject<mcTool>(w.b);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetRuntimeClass().name, "mcBallNoseTool");
    EXPECT_EQ(back->Id, ball.Id);
    EXPECT_TRUE(back->HasCurves());
    EXPECT_TRUE(back->IsEqual(&ball));
    EXPECT_STREQ(back->Data.GetName(), "Ball");
}

TEST(mcToolRecordTest, EveryKindRoundTripsWithItsClassAndFields) {
    mcToolData d = Data(true, 6);
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(std::make_unique<mcBallNoseTool>(d));
    tools.push_back(std::make_unique<mcEndMillTool>(d));
    tools.push_back(std::make_unique<mcRadiusedEndMillTool>(1, d));
    tools.push_back(std::make_unique<mcVBitTool>(60.0, d));
    tools.push_back(std::make_unique<mcEngravingTool>(90.0, 2, d));
    tools.push_back(std::make_unique<mcRadiusedEngravingTool>(60.0, 1, d));
    tools.push_back(std::make_unique<mcDrillTool>(d, 118.0));
    auto form = BulgePolylineFromPoints({{0, 0}, {3, 1}, {3, 9}});
    tools.push_back(std::make_unique<mcFormTool>(form.get(), d));
    tools.push_back(std::make_unique<mcDiamondDragTool>(0.3, 90.0, d));
    for (const auto& t : tools) {
        SCOPED_TRACE(t->GetRuntimeClass().name);
        const std::vector<std::uint8_t> bytes = mctest::StoreObject(t.get());
        auto back = mctest::LoadObject<mcTool>(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->GetRuntimeClass().name, t->GetRuntimeClass().name);
        EXPECT_TRUE(back->IsEqual(t.get()));
        EXPECT_TRUE(back->HasCurves());
        EXPECT_EQ(back->Type, t->Type);
        EXPECT_EQ(back->GetToolAngle(), t->GetToolAngle());
        EXPECT_NEAR(back->GetProfileHeight(1.0f, true), t->GetProfileHeight(1.0f, true), 1e-6);
        // Storing the loaded tool must give the same bytes. This also catches stored fields that
        // IsEqual does not compare.
        EXPECT_EQ(mctest::StoreObject(back.get()), bytes);
    }
    auto drag = mctest::LoadObject<mcDiamondDragTool>(mctest::StoreObject(tools.back().get()));
    EXPECT_EQ(drag->LineWidth, 0.3);
    EXPECT_NEAR(drag->Slope, 1.0f, 1e-6);  // recomputed from the 90 degrees read
    auto ren = mctest::LoadObject<mcRadiusedEngravingTool>(mctest::StoreObject(tools[5].get()));
    EXPECT_EQ(ren->TangentRadiusSquared, ren->TangentRadius * ren->TangentRadius);
    EXPECT_GT(ren->TangentRadius, 0);
}

TEST(mcToolRecordTest, OwnRecordsAfterTheBase) {
    mcToolData d = Data(true, 6);
    struct Case {
        std::unique_ptr<mcTool> tool;
        std::vector<std::uint8_t> own;
    };
    std::vector<Case> cases;
    auto add = [&](std::unique_ptr<mcTool> t, ByteWriter w) { cases.push_back({std::move(t), w.b}); };
    add(std::make_unique<mcBallNoseTool>(d), ByteWriter().i32(1));
    // raw needs the explicit length 4, since the bytes begin with zeros and would end a C string
    // at once.
    add(std::make_unique<mcRadiusedEndMillTool>(1, d), ByteWriter().i32(1).raw("\x00\x00\x80\x3F", 4));
    add(std::make_unique<mcVBitTool>(60, d), ByteWriter().i32(1).f64(60));
    add(std::make_unique<mcEngravingTool>(90, 2, d), ByteWriter().i32(1).f64(90).raw("\x00\x00\x80\x3F", 4));
    add(std::make_unique<mcDrillTool>(d, 118), ByteWriter().i32(1).f64(118));
    // The V-bit's own record, version 1 and the angle, comes first; the drag tool's version 2 and
    // line width follow it.
    add(std::make_unique<mcDiamondDragTool>(0.5, 90, d), ByteWriter().i32(1).f64(90).i32(2).f64(0.5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool->GetRuntimeClass().name);
        const std::vector<std::uint8_t> bytes = mctest::Store(*c.tool);
        ASSERT_GE(bytes.size(), c.own.size());
        EXPECT_TRUE(std::equal(c.own.begin(), c.own.end(), bytes.end() - static_cast<std::ptrdiff_t>(c.own.size())));
    }
}

TEST(mcToolRecordTest, ReadingFixesDerivedFields) {
    mcToolData d = Data(true, 6);
    mcDrillTool drill(d, 118);
    // Reading must replace this 1 with the derived rate, 300 * 3.123 = 936.9, so the stored feed
    // rate of a drill has no effect.
    drill.Data.FeedRate = 1;  // whatever the archive holds
    auto back = mctest::LoadObject<mcDrillTool>(mctest::StoreObject(&drill));
    EXPECT_EQ(back->Data.FeedRate, 300 * 3.123);

    // A diamond drag record of own version 1 has no line width: it keeps 0.1.
    mcDiamondDragTool drag(0.5, 90, d);
    std::vector<std::uint8_t> bytes = mctest::StoreObject(&drag);
    // Cuts off the drag tool's own 12 bytes, a 4 byte version and an 8 byte line width, so that a
    // bare version 1 can take their place.
    bytes.resize(bytes.size() - 12);
    ByteWriter tail;
    tail.i32(1);
    bytes.insert(bytes.end(), tail.b.begin(), tail.b.end());
    EXPECT_EQ(mctest::LoadObject<mcDiamondDragTool>(bytes)->LineWidth, 0.1);
}

TEST(mcToolRecordTest, CurvesAndParameterListsAreAcceptedWhereNullsAreWritten) {
    mcVBitTool v(60, Data(true, 6));
    std::vector<std::uint8_t> plain = mctest::Store(v);
    // Rewrite the record with both curves and a parameter list in place of the nulls.
    ByteWriter w;
    w.newClass("mcVBitTool");
    // Measured from the end: two null curves (2 + 2), the profile length (4) and block, the Id
    // (16), the null parameter list (2) and the V-bit's version and angle (12). dataEnd is
    // therefore where the first null curve begins.
    const std::size_t dataEnd = plain.size() - (2 + 4 + v.GetProfile()->Bytes().size() + 16 + 2 + 12 + 2);
    w.raw(plain.data(), dataEnd);
    // Archive indices: 1 the tool's class, 2 the tool, 3 the curve class, 4 and 5 the curves.
    const auto height = mctest::Store(const_cast<utCurveInterpolator&>(*v.GetHeightCurve()));
    const auto radius = mctest::Store(const_cast<utCurveInterpolator&>(*v.GetRadiusCurve()));
    w.newClass("utCurveInterpolator").raw(height.data(), height.size());
    // The second curve's class is already in the archive, so it is named by index: the class bit
    // 0x8000 plus 3. Objects added earlier in the stream would shift this number.
    w.u16(0x8003).raw(radius.data(), radius.size());
    const std::size_t rest = dataEnd + 4;
    // Copies the profile and the Id only. rest has skipped the two null curves, and the last 14
    // bytes are left out because the parameter list and the own record are written anew.
    w.raw(plain.data() + rest, plain.size() - rest - 2 - 12);
    w.newClass("utParameterList").i32(1).i32(0);
    w.i32(1).f64(60);
    auto back = mctest::LoadObject<mcVBitTool>(w.b);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->HasCurves());
    EXPECT_EQ(back->GetHeightCurve()->Count(), v.GetHeightCurve()->Count());
    EXPECT_EQ(back->Id, v.Id);
}

TEST(mcToolRecordTest, DamagedRecordsAreRefusedWithTheClassText) {
    mcBallNoseTool ball(Data(true, 6));
    const std::vector<std::uint8_t> good = mctest::StoreObject(&ball);
    // The class header is three 2 byte words and the name, 6 + 14 = 20 bytes, so the tool's
    // version starts at offset 20.
    const std::size_t header = 2 + 2 + 2 + std::strlen("mcBallNoseTool");
    // Counts back over the own version (4), the null parameter list (2), the Id (16), the block
    // and the length field itself (4).
    const std::size_t profileLength = good.size() - 4 - 2 - 16 - ball.GetProfile()->Bytes().size() - 4;

    auto patched = [&](std::size_t at, std::int32_t value) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    ExpectThrows(patched(header, 3), "mcTool::Serialize - wrong version");
    ExpectThrows(patched(profileLength, 1 << 30), "mcTool::Serialize - out of memory");
    ExpectThrows(patched(profileLength, -8), "mcTool::Serialize - out of memory");
    // A block whose own size disagrees with the length before it.
    ExpectThrows(patched(profileLength + 4, 100), "mcTool::Serialize - bad profile");
    // A segment count that the block cannot hold.
    ExpectThrows(patched(profileLength + 4 + 24, 1000), "mcTool::Serialize - bad profile");
    ExpectThrows(patched(good.size() - 4, 0), "mcBallNoseTool::Serialize - wrong version");
    ExpectThrows(patched(good.size() - 4, 2), "mcBallNoseTool::Serialize - wrong version");
    // Cuts the record one byte short, in the middle and inside the version number. The message may
    // vary with the place, so only the exception type is checked.
    for (std::size_t cut : {good.size() - 1, good.size() / 2, header + 3}) {
        std::vector<std::uint8_t> b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        ExpectThrows(b, nullptr);
    }
}

TEST(mcToolRecordTest, VersionOneRecordKeepsAFreshId) {
    mcEndMillTool mill(Data(true, 6));
    std::vector<std::uint8_t> bytes = mctest::Store(mill);
    // Version 1: no Id and no parameter list after the profile.
    bytes.erase(bytes.end() - 4 - 2 - 16, bytes.end() - 4);
    const std::int32_t one = 1;
    // Store writes no class header, unlike StoreObject, so the version is at offset 0.
    std::memcpy(bytes.data(), &one, 4);
    mcEndMillTool back;
    const utUuid fresh = back.Id;
    arArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    back.Serialize(ar);
    EXPECT_EQ(back.Id, fresh);
    EXPECT_NE(back.Id, mill.Id);
    EXPECT_TRUE(back.HasCurves());
}

}  // namespace unity_mcToolRecordTest
