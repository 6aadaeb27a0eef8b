// LinuxCNC's standalone G-code interpreter judges streams with arcs: a consumer
// (mcRs274Harness.h) turns the walk into G-code (arcs whole with G2/G3 and I J from the
// arc fields, or as chords), `rs274 -g` prints the canonical moves, and every
// end point, circle and sweep must agree with the stream's own chords, also after
// a mirrored Transform, Scale, ClampMinZ and OffsetZ.
#include <gtest/gtest.h>

#include <functional>

#include "mcRs274Harness.h"
#include "tpTestRun.h"

namespace unity_mcToolpathGcodeOracleTest {

using namespace mctest;

namespace {

class GcodeOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kInterpreter, X_OK) != 0)
            TP_SKIP_MISSING() << "oracle missing: " << kInterpreter << " (install linuxcnc-uspace)";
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
        CheckAgainstInterpreter(tp, 1);
    }
}

}  // namespace

}  // namespace unity_mcToolpathGcodeOracleTest
