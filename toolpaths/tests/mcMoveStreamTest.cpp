// The move stream: record bytes written by hand from the layout, the writers'
// sizes, the validator on damaged streams, bounded stepping, the toolpath's
// positioning writers and the merge of an imported stream.
#include "mcMoveStream.h"

#include <gtest/gtest.h>

#include "../../tools/tests/mcTestJob.h"
#include "mcToolpath.h"
#include "tpByteWriter.h"
#include "vdArcSpan.h"

namespace unity_mcMoveStreamTest {

using tp::testing::ByteWriter;
using tp::testing::Bytes;

namespace {

// Hand-written records, field by field as the layout gives them.
ByteWriter& F32(ByteWriter& w, float v) { return w.raw(&v, 4); }
// A plain record is 32 bytes: the kind at byte 0, the start at 4, the end at 16 and the length
// word at 28. A point goes in as three floats; its fourth member is not part of the record. Kinds
// that carry more data pass their own len and append the extra fields after this call.
ByteWriter& Line(ByteWriter& w, std::int32_t kind, mcMovePoint s, mcMovePoint e, std::int32_t len = 32) {
    w.i32(kind);
    F32(F32(F32(w, s.X), s.Y), s.Z);
    F32(F32(F32(w, e.X), e.Y), e.Z);
    return w.i32(len);
}
// A record without travel holds the same point as its start and its end.
ByteWriter& Point(ByteWriter& w, std::int32_t kind, mcMovePoint p) { return Line(w, kind, p, p); }

const mcMovePoint kHome{0, 0, 20, 0};

class MoveStreamTest : public ::testing::Test {
protected:
    // Built before the members of derived fixtures, so the toolpath in MoveWriterTest is created
    // while a job exists.
    mcTestJob job;
};

TEST_F(MoveStreamTest, AStreamWithoutCutsIsAStartAndAnEndRecordAtHome) {
    // mcBuildMoveStream runs the lambda twice, so it must write the same records both times. A
    // writer takes the offset it writes at and returns the bytes it added; the lambda returns the
    // total, here 32 for the start and 32 + 32 = 64 after the end.
    const Bytes s = mcBuildMoveStream([&](auto& sink) {
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    });
    ByteWriter w;
    Point(w, 9, kHome);
    Point(w, 10, kHome);
    ASSERT_EQ(s.size(), 64u);
    EXPECT_EQ(s, w.b);
    EXPECT_TRUE(ValidateMoveStream(s.data(), s.size()));
}

// An arc of radius 85 about the origin from (84, -13) to (84, 13): sweep 2 asin(13/85),
// about 17.6 degrees, which flattens to 3 points at the 9-degree step limit.
struct ThreePointArc {
    // Declared first because the initialisers of start, end and span read it.
    float z = -2.0f;
    mcMovePoint start{84, -13, z, 0}, end{84, 13, z, 0};
    // Bulge times half the chord gives the sagitta: 13 / 13 = 1. The radius is then (13 * 13 + 1 *
    // 1) / 2 = 85, which puts the centre at the origin and the middle of the arc at (85, 0).
    vdArcSpan span{gePoint3(84, -13, z), gePoint3(84, 13, z), 1.0 / 13.0};
};

TEST_F(MoveStreamTest, AnArcOfThreePointsIsAHeaderAndTwoChords) {
    const ThreePointArc a;
    // The sagitta of 1 is above the tolerance of 0.5, so the arc is kept rather than replaced by a
    // straight feed.
    const Bytes s = mcBuildMoveStream([&](auto& sink) { return WriteArcSpanMoves(sink, a.span, a.start, a.end, 0, 0.5); });
    ASSERT_EQ(s.size(), 88u + 64u);
    const double sweep = 2.0 * std::asin(13.0 / 85.0) * 57.29577951308232;
    ByteWriter w;
    // The length word 88 covers the header alone; the two chords follow as records of their own.
    // After the common 32 bytes come the radius at 32, the bulge at 40, the centre at 48, the
    // arc's middle point at 60, the sweep at 72, the chord count at 80 and a zero word at 84.
    Line(w, 4, a.start, a.end, 88).f64(85.0).f64(1.0 / 13.0);
    F32(F32(F32(w, 0), 0), a.z);
    F32(F32(F32(w, 85), 0), a.z);
    w.f64(sweep).i32(2).i32(0);
    Line(w, 3, a.start, {85, 0, a.z, 0});
    Line(w, 3, {85, 0, a.z, 0}, a.end);
    ASSERT_EQ(s.size(), w.b.size());
    // Radius and sweep come out of trigonometry: compare them as numbers.
    const mcArcFields got = mcMoveRecord{s.data()}.Arc();
    EXPECT_NEAR(got.Radius, 85.0, 1e-9);
    EXPECT_NEAR(got.SweepDegrees, sweep, 1e-9);
    // The eight bytes of the radius and of the sweep are overwritten with the expected ones, so
    // that the other bytes, the bulge and both chords included, can still be compared exactly.
    Bytes masked = s;
    std::copy(w.b.begin() + 32, w.b.begin() + 40, masked.begin() + 32);
    std::copy(w.b.begin() + 72, w.b.begin() + 80, masked.begin() + 72);
    EXPECT_EQ(masked, w.b);
}

TEST_F(MoveStreamTest, FlatOrShallowArcsBecomeOneFeed) {
    const ThreePointArc a;
    struct Case {
        const char* name;
        double bulge;
        double tol;
    } cases[] = {
        {"bulge below 1e-6", 5e-7, 0.001},
        {"sagitta within the tolerance", 1.0 / 13.0, 1.01},
    };
    // The second row has a sagitta of 1.0 against a tolerance of 1.01, just enough to flatten the
    // arc that a tolerance of 0.5 keeps. One feed is 32 bytes; the kept arc takes 152.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vdArcSpan span(gePoint3(84, -13, a.z), gePoint3(84, 13, a.z), c.bulge);
        mcCountingSink count;
        EXPECT_EQ(WriteArcSpanMoves(count, span, a.start, a.end, 0, c.tol), 32u);
    }
}

TEST_F(MoveStreamTest, ArcWholeAndExpandedWalksReachTheSameEnd) {
    const ThreePointArc a;
    const Bytes s = mcBuildMoveStream([&](auto& sink) {
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        at += WriteArcSpanMoves(sink, a.span, a.start, a.end, at, 0.5);
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    });
    ASSERT_TRUE(ValidateMoveStream(s.data(), s.size()));
    // With whole set the walk hands over the arc as one record of kind 4 and steps past its
    // chords; otherwise it hands over the two chords and not the header. The end record stops the
    // walk without being visited, which is why 10 is missing from both lists.
    for (bool whole : {false, true}) {
        std::vector<std::int32_t> kinds;
        mcMovePoint last{};
        ForEachMoveRecord(s.data(), s.size(), {whole, false}, [&](mcMoveRecord r) {
            kinds.push_back(r.Kind());
            last = r.End();
            return true;
        });
        EXPECT_EQ(kinds, (whole ? std::vector<std::int32_t>{9, 4} : std::vector<std::int32_t>{9, 3, 3}));
        EXPECT_EQ(last.Y, 13.0f);
    }
}

TEST_F(MoveStreamTest, ExtraDataIsSkippedWholeUnlessWanted) {
    ByteWriter w;
    Point(w, 9, kHome);
    // The length word 64 counts the 32 bytes of this record plus the 32 filler bytes appended
    // next. A walk that advanced by a fixed 32 would take the filler for a record.
    Line(w, 5, kHome, kHome, 64);
    w.b.resize(w.b.size() + 32, 0xAB);
    Line(w, 2, kHome, {1, 1, 20, 0});
    Point(w, 10, kHome);
    ASSERT_TRUE(ValidateMoveStream(w.b.data(), w.b.size()));
    for (bool want : {false, true}) {
        std::vector<std::int32_t> kinds;
        ForEachMoveRecord(w.b.data(), w.b.size(), {false, want}, [&](mcMoveRecord r) {
            kinds.push_back(r.Kind());
            return true;
        });
        EXPECT_EQ(kinds, (want ? std::vector<std::int32_t>{9, 5, 2} : std::vector<std::int32_t>{9, 2}));
    }
}

// Each damaged stream is refused by the validator, and stepping through it
// unchecked still stops inside the buffer (the sanitizers see any overrun).
TEST_F(MoveStreamTest, DamagedStreamsAreRefusedAndSteppingStaysInside) {
    // A start at byte 0 and a rapid at byte 32, with no end record: the cases below damage the
    // rapid or append to it, then close the stream themselves.
    auto good = [] {
        ByteWriter w;
        Point(w, 9, kHome);
        Line(w, 2, kHome, {1, 1, 20, 0});
        return w;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        ByteWriter w;
        Point(w, 2, kHome);
        Point(w, 10, kHome);
        cases.push_back({"first record not a start", w.b});
    }
    {
        ByteWriter w = good();
        w.b[32 + 28] = 0;  // the rapid's length word 0: stepping would stand still
        Point(w, 10, kHome);
        cases.push_back({"zero length word", w.b});
    }
    {
        ByteWriter w = good();
        // Changes the second byte of the rapid's length word, which turns 32 into 0x7F20, or
        // 32544, while the whole stream has 96 bytes.
        w.b[32 + 29] = 0x7F;  // a length far past the buffer
        Point(w, 10, kHome);
        cases.push_back({"length past the end", w.b});
    }
    cases.push_back({"no end record", good().b});
    {
        ByteWriter w = good();
        Point(w, 6, kHome);
        Point(w, 10, kHome);
        cases.push_back({"unknown kind", w.b});
    }
    {
        ByteWriter w = good();
        Line(w, 4, kHome, kHome, 88).f64(1).f64(1).f64(0).f64(0).f64(0).f64(0).f64(0).i32(5).i32(0);
        Point(w, 10, kHome);
        cases.push_back({"arc chords past the end", w.b});
    }
    {
        ByteWriter w = good();
        Line(w, 4, kHome, kHome, 88).f64(1).f64(1).f64(0).f64(0).f64(0).f64(0).f64(0).i32(-1).i32(0);
        Point(w, 10, kHome);
        cases.push_back({"negative chord count", w.b});
    }
    {
        ByteWriter w = good();
        // The record is well formed as a plain one; it is refused because a rotary record cannot
        // be as short as 32 bytes.
        Line(w, 258, kHome, kHome, 32);
        Point(w, 10, kHome);
        cases.push_back({"rotary record of 32 bytes", w.b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(ValidateMoveStream(c.bytes.data(), c.bytes.size(), &why));
        EXPECT_FALSE(why.empty());
        // A copy of exactly the stream's size, so that an overrun is an overrun.
        const auto copy = std::make_unique<std::uint8_t[]>(c.bytes.size());
        std::memcpy(copy.get(), c.bytes.data(), c.bytes.size());
        for (bool whole : {false, true}) {
            int visited = 0;
            // The visitor ends the walk at its hundredth record. The streams hold a handful of
            // records, so reaching 100 means that stepping no longer advances, and the test fails
            // instead of hanging.
            ForEachMoveRecord(copy.get(), c.bytes.size(), {whole, false}, [&](mcMoveRecord) { return ++visited < 100; });
            EXPECT_LT(visited, 100);
        }
    }
}

class MoveWriterTest : public MoveStreamTest {
protected:
    mcToolpath tp;  // default position data: safe Z 6, home (0, 0, 20) in millimetres
    // Lists the kinds by stepping 32 bytes at a time, which is right for streams of plain records
    // only: an arc header or extra data would throw the steps out of line.
    template <class Build>
    std::vector<std::int32_t> Kinds(Build&& build) {
        const Bytes s = mcBuildMoveStream(build);
        std::vector<std::int32_t> kinds;
        for (std::size_t i = 0; i + 32 <= s.size(); i += 32) kinds.push_back(mcMoveRecord{s.data() + i}.Kind());
        return kinds;
    }
};

TEST_F(MoveWriterTest, MoveToWritesOnlyTheMovesNeeded) {
    // Kind 8 is the retract, 2 the rapid across and 7 the plunge. The fourth row moves by 0.0001
    // in X and 0.0005 in Z, both within the stream tolerance of 0.001, so nothing is written.
    struct Case {
        const char* name;
        mcMovePoint from, to;
        std::vector<std::int32_t> kinds;
    } cases[] = {
        {"from home: rapid over the target, plunge", kHome, {10, 10, -1, 0}, {2, 7}},
        {"below safe Z elsewhere: retract first", {0, 0, -1, 0}, {10, 0, -1, 0}, {8, 2, 7}},
        {"same place in plan, deeper: one plunge", {5, 5, -1, 0}, {5, 5, -2, 0}, {7}},
        {"same place within the tolerance: nothing", {5, 5, -1, 0}, {5.0001f, 5, -1.0005f, 0}, {}},
        {"at safe Z already: no retract", {0, 0, 6, 0}, {10, 0, 6, 0}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Kinds([&](auto& sink) {
                      // A fresh copy in each pass of the builder, so that both passes start from
                      // the same position and decide on the same moves.
                      mcMovePoint cur = c.from;
                      return tp.WriteMoveTo(sink, cur, c.to, 0);
                  }),
                  c.kinds);
    }
}

TEST_F(MoveWriterTest, MergeImportedSegmentsMakesOneSection) {
    Bytes s = mcBuildMoveStream([&](auto& sink) {
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        // Two separate cuts, each a rapid, a section start, a feed and a section end. With the
        // start and end records that makes 10 records.
        for (float x : {0.0f, 10.0f}) {
            at += WriteLineMove(sink, mcMoveKind::Rapid, kHome, {x, 0, 6, 0}, at);
            at += WritePointMove(sink, mcMoveKind::SectionStart, {x, 0, 6, 0}, at);
            at += WriteLineMove(sink, mcMoveKind::Feed, {x, 0, 6, 0}, {x + 5, 0, -1, 0}, at);
            at += WritePointMove(sink, mcMoveKind::SectionEnd, {x + 5, 0, -1, 0}, at);
        }
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    });
    tp.SetMoveData(s);
    ASSERT_TRUE(tp.MergeImportedSegments());
    std::vector<std::int32_t> kinds;
    const std::uint8_t* d = tp.GetMoveData();
    // Read by fixed steps instead of ForEachMoveRecord, which would leave out the closing record.
    // Of the 10 records 8 remain: the section end, rapid and section start between the two cuts
    // give way to one feed.
    for (std::size_t i = 0; i < tp.GetMoveDataSize(); i += 32) kinds.push_back(mcMoveRecord{d + i}.Kind());
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{9, 2, 0, 3, 3, 3, 1, 10}));

    // Without a section there is nothing to merge: the call answers false and the two records stay
    // as they were.
    mcToolpath noSection;
    noSection.SetMoveData(mcBuildMoveStream([&](auto& sink) {
        return WritePointMove(sink, mcMoveKind::Start, kHome, 0) + WritePointMove(sink, mcMoveKind::End, kHome, 32);
    }));
    EXPECT_FALSE(noSection.MergeImportedSegments());
    EXPECT_EQ(noSection.GetMoveDataSize(), 64u);
}

TEST_F(MoveStreamTest, ABuilderThatDecidesDifferentlyTheSecondTimeGivesUp) {
    int pass = 0;
    const Bytes s = mcBuildMoveStream([&](auto& sink) {
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        // The first pass measures 64 bytes, the second wants 96. The builder must notice the
        // difference before writing past its buffer, and it answers with an empty stream.
        if (++pass == 2) at += WritePointMove(sink, mcMoveKind::SectionStart, kHome, at);  // would overrun
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    });
    EXPECT_TRUE(s.empty());
}

TEST_F(MoveStreamTest, StreamToleranceAndDepthFollowTheJob) {
    job.Block().Box = geBox3(gePoint3(0, 0, -20), gePoint3(100, 100, 0));
    EXPECT_EQ(GetStreamTolerance(), 0.001);
    EXPECT_EQ(DepthToStreamZ(5.0), -5.0f);
    job.UseInches();
    // The same 0.001 mm expressed in inches: 0.001 / 25.4.
    EXPECT_EQ(GetStreamTolerance(), 0.0000393700787);
}

}  // namespace

}  // namespace unity_mcMoveStreamTest
