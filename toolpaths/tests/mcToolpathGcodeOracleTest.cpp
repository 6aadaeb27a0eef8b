// LinuxCNC's standalone G-code interpreter judges streams with arcs: a consumer
// written here turns the walk into G-code (arcs whole with G2/G3 and I J from the
// arc fields, or as chords), `rs274 -g` prints the canonical moves, and every
// end point, circle and sweep must agree with the stream's own chords, also after
// a mirrored Transform, Scale, ClampMinZ and OffsetZ.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "mcGcodeHarness.h"

using namespace mctest;

namespace {


// Angle from a to b about the centre, turning in the rotation's sense, 0 to 2 pi.
double Turn(double ax, double ay, double bx, double by, double cx, double cy, int rotation) {
    double t = std::atan2(by - cy, bx - cx) - std::atan2(ay - cy, ax - cx);
    if (rotation < 0) t = -t;
    while (t < 0) t += 2 * 3.14159265358979323846;
    return t;
}

void CheckAgainstInterpreter(const mcToolpath& constTp) {
    auto& tp = const_cast<mcToolpath&>(constTp);
    GcodeConsumer arcs(true), chords(false);
    ASSERT_TRUE(tp.Output(&arcs, 0, nullptr, 0));
    ASSERT_TRUE(tp.Output(&chords, 0, nullptr, 0));
    const Run a = Interpret(arcs.Program()), c = Interpret(chords.Program());
    ASSERT_EQ(a.exitCode, 0) << arcs.Program();
    ASSERT_EQ(c.exitCode, 0);
    const std::vector<mcMovePoint> ends = StreamEnds(tp);
    ASSERT_EQ(a.moves.size(), ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a.moves[i].x, ends[i].X, 1.5e-4);
        EXPECT_NEAR(a.moves[i].y, ends[i].Y, 1.5e-4);
        EXPECT_NEAR(a.moves[i].z, ends[i].Z, 1.5e-4);
    }
    // Every chord lies on the interpreter's circle and within its sweep.
    int arcCount = 0;
    std::size_t index = 0;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        const std::int32_t k = r.Kind();
        if (k != mcMoveKind::Arc && k != mcMoveKind::Rapid && k != mcMoveKind::Feed && k != mcMoveKind::Plunge &&
            k != mcMoveKind::Retract)
            return true;
        const Canon& canon = a.moves[index++];
        if (k != mcMoveKind::Arc) return true;
        ++arcCount;
        EXPECT_EQ(canon.kind, "ARC_FEED");
        const mcMovePoint s = mcMoveRecord{r.at + kArcHeaderSize}.Start();
        const double radius = std::hypot(s.X - canon.cx, s.Y - canon.cy);
        const double sweep = Turn(s.X, s.Y, canon.x, canon.y, canon.cx, canon.cy, canon.rotation);
        for (int i = 0; i < r.Arc().ChordCount; ++i) {
            const mcMovePoint e = mcMoveRecord{r.at + kArcHeaderSize + 32 * i}.End();
            EXPECT_NEAR(std::hypot(e.X - canon.cx, e.Y - canon.cy), radius, 0.02);
            EXPECT_LE(Turn(s.X, s.Y, e.X, e.Y, canon.cx, canon.cy, canon.rotation), sweep + 1e-3);
        }
        return true;
    });
    EXPECT_EQ(arcCount, 1);
    // The chord walk passes through every point the arc walk reaches, in order.
    std::size_t j = 0;
    for (const Canon& m : a.moves) {
        while (j < c.moves.size() &&
               !(std::fabs(c.moves[j].x - m.x) < 1.5e-4 && std::fabs(c.moves[j].y - m.y) < 1.5e-4 &&
                 std::fabs(c.moves[j].z - m.z) < 1.5e-4))
            ++j;
        EXPECT_LT(j, c.moves.size()) << "chord walk never reaches " << m.x << ", " << m.y << ", " << m.z;
    }
}

class GcodeOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kInterpreter, X_OK) != 0)
            GTEST_SKIP() << "oracle missing: " << kInterpreter << " (install linuxcnc-uspace)";
    }
    mcTestJob job;
    mcToolpathPosData pos;
};

TEST_F(GcodeOracleTest, ArcStreamsAgreeWithTheInterpreterBeforeAndAfterChanges) {
    const double mirror[9] = {-1, 0, 100, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* name;
        bool clockwise;
        std::function<void(mcToolpath&)> change;
    } cases[] = {
        {"as written, counter-clockwise", false, [](mcToolpath&) {}},
        {"mirrored clockwise", true, [&](mcToolpath& t) { t.Transform(mirror); }},
        {"scaled by 1.5", false, [](mcToolpath& t) { t.Scale(1.5); }},
        {"clamped above the arc", false, [](mcToolpath& t) { t.ClampMinZ(-1.0); }},
        {"offset down", true, [](mcToolpath& t) { t.OffsetZ(t.GetPosData(), -0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcToolpath tp("Arc", EndMill(), pos, nullptr);
        tp.SetMoveData(ArcStream(tp, c.clockwise));
        c.change(tp);
        CheckAgainstInterpreter(tp);
    }
}

}  // namespace
