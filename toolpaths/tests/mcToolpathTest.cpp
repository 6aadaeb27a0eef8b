// The toolpath object and the drilling toolpath: drilled moves byte for byte, the
// stored forms (old versions, damaged moves), statistics and the operations that
// change coordinates, which must keep arc headers on the circle of their chords.
#include "mcToolpath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

#include "../../geometry/tests/q3dRecordingView.h"
#include "arArchive.h"
#include "mcDrillingToolpath.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcToolpathTestSupport.h"
#include "tpArchiveBytes.h"

namespace unity_mcToolpathTest {

using namespace mctest;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

class ToolpathTest : public ::testing::Test {
protected:
    mcTestJob job;
    mcToolpathPosData pos;  // millimetres: safe Z 6 over the empty block's surface at 0, home (0, 0, 20)
};

Bytes Moves(const mcToolpath& tp) { return Bytes(tp.GetMoveData(), tp.GetMoveData() + tp.GetMoveDataSize()); }

TEST_F(ToolpathTest, DrillingInFourPecksWithRetractsBetween) {
    // Top 0, bottom -10, peck 3: 10 / 3 rounds to 3, the rest of 1 is over 0.03: 4 pecks of 2.5.
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 20, -10)}, pos, 0.0, 3.0, 2.0, nullptr);
    const mcMovePoint above{10, 20, 6, 0};
    auto at = [](float z) { return mcMovePoint{10, 20, z, 0}; };
    ByteWriter w;
    Point(w, 9, kHome);
    Line(w, 2, kHome, above);
    Point(w, 0, above);
    Line(w, 7, above, at(-2.5f));
    Line(w, 8, at(-2.5f), at(2));
    Line(w, 7, at(2), at(-5));
    Line(w, 8, at(-5), at(2));
    Line(w, 7, at(2), at(-7.5f));
    Line(w, 8, at(-7.5f), at(2));
    Line(w, 7, at(2), at(-10));
    Line(w, 8, at(-10), above);
    Point(w, 1, above);
    Point(w, 10, kHome);
    EXPECT_EQ(Moves(drill), w.b);
}

TEST_F(ToolpathTest, PeckCountsRoundAsTheFormSays) {
    EXPECT_EQ(mcDrillingToolpath::PeckCount(10, 3), 4);   // 3 and a rest of 1
    EXPECT_EQ(mcDrillingToolpath::PeckCount(10, 4), 3);   // 2.5 rounds to 3
    EXPECT_EQ(mcDrillingToolpath::PeckCount(10, 30), 1);  // at least one
}

TEST_F(ToolpathTest, PeckCountsPastTheLimitFailTheDrillingWithItsReason) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        double depth, peck;
        int pecks;
    } cases[] = {
        {10, 1e-4, 100000},  // the limit itself
        {10, 9.9e-5, 0},
        {10, 1e-7, 0},       // would write 6.4 GB of moves
        {10, 3e-9, 0},       // no int holds 3.3e9
        {inf, 1, 0},
        {nan, 1, 0},
        {-1e12, 1e-3, 1},    // a hole above the top: still one plunge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " peck " << c.peck);
        EXPECT_EQ(mcDrillingToolpath::PeckCount(c.depth, c.peck), c.pecks);
    }
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 20, -10)}, pos, 0.0, 1e-7, 2.0, nullptr);
    EXPECT_TRUE(drill.IsEmpty());
    EXPECT_NE(drill.GetBuildError().find("100000 pecks"), std::string::npos) << drill.GetBuildError();
    mcDrillingToolpath fine("Drill", EndMill(), {gePoint3(10, 20, -10)}, pos, 0.0, 3.0, 2.0, nullptr);
    EXPECT_FALSE(fine.IsEmpty());
    EXPECT_EQ(fine.GetBuildError(), "");
}

TEST_F(ToolpathTest, DrillingKindsPerCase) {
    struct Case {
        const char* name;
        std::vector<gePoint3> holes;
        double peck, retract;
        std::vector<std::int32_t> kinds;
    } cases[] = {
        {"no pecking: one plunge and a retract", {gePoint3(10, 20, -10)}, 0.0, 2.0, {9, 2, 0, 7, 8, 1, 10}},
        {"two holes: a rapid between, a section each",
         {gePoint3(10, 20, -1), gePoint3(30, 20, -1)},
         0.0,
         2.0,
         {9, 2, 0, 7, 8, 1, 2, 0, 7, 8, 1, 10}},
        // A hole at safe height drills nothing, but its section is closed.
        {"bottom at safe Z: section start and end", {gePoint3(10, 20, 6)}, 3.0, 2.0, {9, 2, 0, 1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcDrillingToolpath drill("Drill", EndMill(), c.holes, pos, 0.0, c.peck, c.retract, nullptr);
        std::vector<std::int32_t> kinds;
        ForEachMoveRecord(drill.GetMoveData(), drill.GetMoveDataSize(), {}, [&](mcMoveRecord r) {
            kinds.push_back(r.Kind());
            return true;
        });
        kinds.push_back(10);
        EXPECT_EQ(kinds, c.kinds);
    }
    mcDrillingToolpath high("Drill", EndMill(), {gePoint3(0, 0, -1)}, pos, 0.0, 1.0, 50.0, nullptr);
    EXPECT_EQ(high.GetRetractZ(), 6.0);  // held to safe Z
}

TEST_F(ToolpathTest, StoredToolpathReadsBackTheSame) {
    mcDrillingToolpath drill("Drill holes", EndMill(), {gePoint3(10, 20, -10)}, pos, 0.0, 3.0, 2.0, nullptr);
    drill.SetNotes("pilot holes");
    drill.SetPreviewColour(0x123456);
    drill.SetNumber(7);
    utUuid group;
    CreateUuid(group);
    drill.SetGroupId(group);
    const Bytes first = StoreBytes([&](arArchive& ar) { ar.WriteObject(&drill); });
    arArchive in{std::span<const std::uint8_t>(first)};
    std::unique_ptr<mcToolpath> back = in.ReadObjectAs<mcToolpath>();
    ASSERT_TRUE(back);
    auto* d = dynamic_cast<mcDrillingToolpath*>(back.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetRetractZ(), 2.0);
    EXPECT_EQ(back->GetNotes(), "pilot holes");
    EXPECT_EQ(back->GetColourWord(), 0x07123456u);
    EXPECT_TRUE(back->IsInGroup(group));
    EXPECT_EQ(Moves(*back), Moves(drill));
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { ar.WriteObject(back.get()); }), first);
}

// Version 1: no CalcFlag, parameters, group, visibility or colour word.
Bytes VersionOneRecord(std::int32_t version, const Bytes& moves, std::int32_t size) {
    ByteWriter w;
    w.newClass("mcToolpath").i32(version);
    for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(i + 1));
    w.u8(0xFF).u16(0xFFFE).u8(2).u16('T').u16('P');  // wide text "TP"
    w.u16(0);                                         // no tool
    const mcToolpathPosData pos;
    const Bytes posBytes = StoreBytes([&](arArchive& ar) { const_cast<mcToolpathPosData&>(pos).Serialize(ar); });
    w.raw(posBytes.data(), posBytes.size());
    w.u8(0).i32(size);
    w.raw(moves.data(), moves.size());
    return w.b;
}

TEST_F(ToolpathTest, VersionOneReadsWithDefaultsAndDamagedMovesAreRefused) {
    ByteWriter empty;
    Point(empty, 9, kHome);
    Point(empty, 10, kHome);
    const Bytes v1 = VersionOneRecord(1, empty.b, 64);
    arArchive in{std::span<const std::uint8_t>(v1)};
    std::unique_ptr<mcToolpath> tp = in.ReadObjectAs<mcToolpath>();
    ASSERT_TRUE(tp);
    EXPECT_EQ(tp->GetName(), "TP");
    EXPECT_FALSE(tp->HasGroupId());
    EXPECT_EQ(tp->GetColourWord(), mcToolpath::kDefaultColourWord);
    EXPECT_EQ(tp->GetNumber(), 0);
    EXPECT_EQ(tp->GetMoveDataSize(), 64u);

    Bytes zeroLength = empty.b;
    zeroLength[28] = 0;  // the start record's length word: a walk would stand still
    const auto read = [](arArchive& ar) { ar.ReadObjectAs<mcToolpath>(); };
    EXPECT_EQ(LoadError(VersionOneRecord(1, zeroLength, 64), read), "mcToolpath::Serialize - damaged move data");
    EXPECT_EQ(LoadError(VersionOneRecord(1, {}, 1 << 30), read), "mcToolpath::Serialize - damaged move data");
    EXPECT_EQ(LoadError(VersionOneRecord(6, empty.b, 64), read), "mcToolpath::Serialize - wrong version");
}

// One record of every kind that carries numbers, as a stored stream has them.
struct NumberedStream {
    struct Field {
        std::size_t offset;
        bool wide;         // float64 (else float32)
        bool coordinate;   // a point's X, Y or Z (else radius, centre, bulge, sweep, A)
        std::string name;  // "rapid end X"
        std::string field; // "end X"
    };
    Bytes bytes;
    std::vector<Field> fields;

    NumberedStream() {
        ByteWriter w;
        auto add = [&](const char* record, std::size_t at, std::vector<std::pair<std::size_t, const char*>> xs,
                       bool wide, bool coordinate) {
            for (const auto& [off, name] : xs)
                fields.push_back({at + off, wide, coordinate, std::string(record) + " " + name, name});
        };
        auto line = [&](const char* record, std::int32_t kind, mcMovePoint a, mcMovePoint b) {
            add(record, w.b.size(), {{4, "start X"}, {8, "start Y"}, {12, "start Z"}, {16, "end X"}, {20, "end Y"}, {24, "end Z"}}, false, true);
            Line(w, kind, a, b);
        };
        const mcMovePoint above{10, 10, 20, 0}, down{10, 10, -1, 0}, p1{20, 10, -1, 0}, p2{30, 20, -1, 0};
        line("start", 9, kHome, kHome);
        line("rapid", 2, kHome, above);
        line("plunge", 7, above, down);
        line("feed", 3, down, p1);
        line("arc", 4, p1, p2);
        const std::size_t arc = w.b.size() - 32;
        w.b[arc + 28] = 88;
        add("arc", arc, {{32, "radius"}, {40, "bulge"}, {72, "sweep"}}, true, false);
        add("arc", arc, {{48, "centre X"}, {52, "centre Y"}, {56, "centre Z"}}, false, false);
        add("arc", arc, {{60, "mid point X"}, {64, "mid point Y"}, {68, "mid point Z"}}, false, true);
        w.f64(14.14).f64(0.41);
        F32(F32(F32(w, 30), 10), -1);
        F32(F32(F32(w, 27), 13), -1);
        w.f64(90).i32(2).i32(0);
        line("chord", 3, p1, {27, 13, -1, 0});
        line("chord", 3, {27, 13, -1, 0}, p2);
        line("rotary feed", 259, p2, p2);
        const std::size_t rotary = w.b.size() - 32;
        w.b[rotary + 28] = 40;
        add("rotary feed", rotary, {{32, "start A"}, {36, "end A"}}, false, false);
        F32(F32(w, 0), 90);
        line("retract", 8, p2, {30, 20, 6, 0});
        line("end", 10, kHome, kHome);
        bytes = w.b;
    }
    Bytes With(const Field& f, double v) const {
        Bytes b = bytes;
        if (f.wide) {
            std::memcpy(b.data() + f.offset, &v, 8);
        } else {
            const float x = static_cast<float>(v);
            std::memcpy(b.data() + f.offset, &x, 4);
        }
        return b;
    }
};

// A stored stream with a feed to Z = NaN or Z = -1e31 was read, and the machine
// file then showed "Z0.0000". Every number of every record kind is checked on
// reading; numbers that real toolpaths have (a nearly straight arc's far centre,
// many turns of A) still read.
TEST_F(ToolpathTest, StoredMovesWithNumbersNoMachineCanTakeAreDamaged) {
    const NumberedStream s;
    ASSERT_EQ(s.fields.size(), 71u);  // 10 records of 6 coordinates, 9 arc numbers, 2 angles
    const auto read = [](arArchive& ar) { ar.ReadObjectAs<mcToolpath>(); };
    const auto size = static_cast<std::int32_t>(s.bytes.size());
    ASSERT_EQ(LoadError(VersionOneRecord(1, s.bytes, size), read), "");
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const NumberedStream::Field& f : s.fields) {
        for (const double v : {nan, inf, -inf, 1e30, -1e31}) {
            SCOPED_TRACE(f.name + " = " + std::to_string(v));
            const Bytes bad = s.With(f, v);
            std::string why;
            EXPECT_FALSE(ValidateMoveStream(bad.data(), bad.size(), &why));
            EXPECT_NE(why.find(f.field), std::string::npos) << why;
            EXPECT_EQ(LoadError(VersionOneRecord(1, bad, size), read), "mcToolpath::Serialize - damaged move data");
        }
    }
    for (const NumberedStream::Field& f : s.fields) {
        SCOPED_TRACE(f.name);
        const Bytes edge = s.With(f, f.coordinate ? -kMaxMoveCoordinate : 5e8);
        std::string why;
        EXPECT_TRUE(ValidateMoveStream(edge.data(), edge.size(), &why)) << why;
        const Bytes beyond = s.With(f, f.coordinate ? 1.01e6 : 1e16);
        EXPECT_FALSE(ValidateMoveStream(beyond.data(), beyond.size()));
    }
}

TEST_F(ToolpathTest, StatisticsAddLengthsByKind) {
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(0, 0, -10)}, pos, 0.0, 0.0, 2.0, nullptr);
    const mcMoveStatistics s = drill.GetCachedMoveStatistics();
    EXPECT_TRUE(s.Valid);
    EXPECT_DOUBLE_EQ(s.RapidLength, 14.0);   // home Z 20 down to safe Z 6
    EXPECT_DOUBLE_EQ(s.PlungeLength, 16.0);  // 6 to -10
    EXPECT_DOUBLE_EQ(s.RetractLength, 16.0);
    EXPECT_DOUBLE_EQ(s.LowestZ, -10.0);
    mcToolpath none;
    EXPECT_EQ(none.GetCachedMoveStatistics().LowestZ, 0.0);
}

// A rotary toolpath of one feed from (0, 0, 10) turning A from 0 to `endA`.
Bytes OneRotaryFeed(float endA) {
    const mcMovePoint s{0, 0, 10, 0}, e{0, 0, 10, endA};
    ByteWriter w;
    Point(w, 9, s);
    Line(w, 259, s, e, 40);
    F32(F32(w, s.A), e.A);
    Point(w, 10, s);
    return w.b;
}

TEST_F(ToolpathTest, RotaryStatisticsFollowTheCircleAndRefuseStrayTurns) {
    mcToolpath turn;
    turn.SetBool("IsRotaryToolpath", true);
    turn.SetMoveData(OneRotaryFeed(360));
    const mcMoveStatistics once = turn.GetCachedMoveStatistics();
    EXPECT_TRUE(once.Valid);
    EXPECT_EQ(once.Error, "");
    EXPECT_NEAR(once.FeedLength, 2 * std::numbers::pi * 10, 1e-3);  // one turn at radius 10

    // Each would take 1e9 steps or more (seconds), or overflow an int step count.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float endA : {5e8f, 2e9f, inf, nan}) {
        SCOPED_TRACE(testing::Message() << "end A " << endA);
        mcToolpath stray;
        stray.SetBool("IsRotaryToolpath", true);
        stray.SetMoveData(OneRotaryFeed(endA));
        const mcMoveStatistics s = stray.GetCachedMoveStatistics();
        EXPECT_FALSE(s.Valid);
        EXPECT_NE(s.Error.find("rotary"), std::string::npos) << s.Error;
        EXPECT_EQ(stray.GetCachedMoveStatistics().Error, s.Error);  // the failure is cached
        // Totals over several toolpaths (a composite's) stay failed after a good part.
        mcMoveStatistics sum;
        stray.GetMoveStatistics(sum);
        turn.GetMoveStatistics(sum);
        EXPECT_FALSE(sum.Valid);
    }
}

TEST_F(ToolpathTest, ARotaryMoveOfManyTurnsIsDrawnWithBoundedPoints) {
    mcToolpath spiral;
    spiral.SetBool("IsRotaryToolpath", true);
    spiral.SetMoveData(OneRotaryFeed(5e8f));  // 1.4 million turns: a billion steps at two a degree
    q3dRecordingView view;
    ASSERT_TRUE(spiral.Draw(&view));
    std::size_t points = 0;
    for (const auto& line : view.polylines3) points += line.points.size();
    EXPECT_GT(points, 1000u);
    EXPECT_LT(points, 300000u);
}

TEST_F(ToolpathTest, HomePositionRewritesTheStartAndTheFirstRapid) {
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 20, -1)}, pos, 0.0, 0.0, 2.0, nullptr);
    EXPECT_TRUE(drill.SetHomePosition({5, 5, 30, 0}));
    const std::uint8_t* d = drill.GetMoveData();
    EXPECT_EQ(mcMoveRecord{d}.End().Z, 30.0f);
    EXPECT_EQ(mcMoveRecord{d + 32}.Start().X, 5.0f);
    EXPECT_EQ(mcMoveRecord{d + 32}.End().X, 10.0f);
    const mcMovePoint first = drill.GetFirstCutPosition();
    EXPECT_EQ(first.X, 10.0f);
    EXPECT_EQ(first.Z, 6.0f);
    geBox2 cut;
    drill.GetCutBounds2d(cut);
    EXPECT_EQ(cut.MinX, 10.0);
    EXPECT_EQ(cut.MaxY, 20.0);
}

// Every chord end of every arc lies on the circle the arc header gives, within
// the flattening tolerance, and the header's bulge turns the way the chords go.
void ExpectHeadersMatchChords(const mcToolpath& tp) {
    int arcs = 0;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        if (r.Kind() != mcMoveKind::Arc) return true;
        ++arcs;
        const mcArcFields a = r.Arc();
        double turn = 0;
        for (int i = 0; i < a.ChordCount; ++i) {
            const mcMoveRecord c{r.at + kArcHeaderSize + 32 * i};
            const mcMovePoint s = c.Start(), e = c.End();
            EXPECT_NEAR(std::hypot(e.X - a.Centre[0], e.Y - a.Centre[1]), a.Radius, 0.02);
            EXPECT_EQ(e.Z, a.Centre[2]);
            turn += (s.X - a.Centre[0]) * (e.Y - a.Centre[1]) - (s.Y - a.Centre[1]) * (e.X - a.Centre[0]);
        }
        EXPECT_EQ(turn > 0, a.Bulge > 0);
        EXPECT_EQ(r.Start().Z, a.Centre[2]);
        return true;
    });
    EXPECT_EQ(arcs, 1);
}

TEST_F(ToolpathTest, CoordinateChangesKeepArcHeadersInStep) {
    const double mirror[9] = {-1, 0, 100, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* name;
        std::function<void(mcToolpath&)> change;
    } cases[] = {
        {"mirrored transform", [&](mcToolpath& t) { t.Transform(mirror); }},
        {"scale by 2", [](mcToolpath& t) { t.Scale(2.0); }},
        {"clamp min Z above the arc", [](mcToolpath& t) { t.ClampMinZ(-1.0); }},
        {"offset Z down by 1", [](mcToolpath& t) { t.OffsetZ(t.GetPosData(), -1.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcToolpath tp("Arc", EndMill(), pos, nullptr);
        tp.SetMoveData(ArcStream(tp));
        c.change(tp);
        ExpectHeadersMatchChords(tp);
    }
    mcToolpath tp("Arc", EndMill(), pos, nullptr);
    tp.SetMoveData(ArcStream(tp));
    const Bytes before = Moves(tp);
    tp.Scale(0);
    tp.Scale(-1);
    tp.OffsetZ(tp.GetPosData(), 0.0);
    EXPECT_EQ(Moves(tp), before);
}

TEST_F(ToolpathTest, WrappedBoxFollowsTheCylinderWithBoundedWork) {
    struct ResetWrap {
        ~ResetWrap() { ResetRotaryWrap(); }
    } reset;
    const struct {
        const char* name;
        float circumference;
        mcMovePoint s, e;
        gePoint3 lo, hi;
    } cases[] = {
        // 10 pieces of 18 degrees: the half turn's samples reach the side and the bottom.
        {"half a turn", 100, {0, 10, 0, 0}, {50, 10, 0, 0}, {0, 10, -5}, {5, 10, 5}},
        // A stray circumference: 1000 mm would be 2e8 pieces.
        {"ten million turns", 0.0001f, {0, 10, 0, 0}, {1000, 10, 0, 0}, {-5, 10, -5}, {5, 10, 5}},
        // 2e10 pieces: no int holds the count.
        {"a billion turns", 0.0001f, {0, 10, 0, 0}, {100000, 10, 0, 0}, {-5, 10, -5}, {5, 10, 5}},
        {"along the axis", 0.0001f, {0, 0, 0, 0}, {0, 1000, 0, 0}, {0, 0, 5}, {0, 1000, 5}},
        {"along the axis, a little round", 0.0001f, {0, 0, 0, 0}, {0.00005f, 1000, 0, 0},
         {0, 0, -5}, {5, 1000, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mcMaterialBlock block;  // 5 thick, origin on top: radius 5 at Z 0
        ASSERT_TRUE(block.Setup(true, 10, 10, 5, 0, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
        ASSERT_TRUE(SetRotaryWrapMode(1, block, c.circumference / std::numbers::pi));
        ASSERT_TRUE(IsRotaryWrapOn());
        ByteWriter w;
        Point(w, 9, c.s);
        Line(w, 3, c.s, c.e);
        Point(w, 10, c.s);
        mcToolpath tp;
        tp.SetMoveData(w.b);
        const geBox3 box = tp.GetBoundingBox();
        ASSERT_FALSE(box.IsInvalid());
        EXPECT_NEAR(box.MinX, c.lo.x, 1e-3);
        EXPECT_NEAR(box.MinY, c.lo.y, 1e-3);
        EXPECT_NEAR(box.MinZ, c.lo.z, 1e-3);
        EXPECT_NEAR(box.MaxX, c.hi.x, 1e-3);
        EXPECT_NEAR(box.MaxY, c.hi.y, 1e-3);
        EXPECT_NEAR(box.MaxZ, c.hi.z, 1e-3);
    }
}

TEST_F(ToolpathTest, MachiningTimeComesFromTheInstalledEstimator) {
    mcToolpath tp;
    EXPECT_EQ(tp.GetMachiningTime(false), -1);
    SetMachiningTimeEstimator([](mcToolpath&) { return std::int32_t{42}; });
    EXPECT_EQ(tp.GetMachiningTime(false), 42);
    SetMachiningTimeEstimator(nullptr);
    EXPECT_EQ(tp.GetMachiningTime(false), 42);  // cached
}

}  // namespace

}  // namespace unity_mcToolpathTest
