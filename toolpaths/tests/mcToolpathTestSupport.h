#pragma once
// Shared fixtures of the toolpath tests: a millimetre job with default position
// data (safe Z 6, home (0, 0, 20)), a 6 mm end mill, hand-written records, a
// stream with an arc, and a consumer that records what the walk hands it.
#include <memory>
#include <string>
#include <vector>

#include "../../tools/tests/mcTestJob.h"
#include "mcMoveStream.h"
#include "mcOutputCapability.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathOutput.h"
#include "tpByteWriter.h"
#include "vdArcSpan.h"
#include "veEntityGroup.h"

namespace mctest {

using tp::testing::ByteWriter;
using tp::testing::Bytes;

inline const mcMovePoint kHome{0, 0, 20, 0};

inline ByteWriter& F32(ByteWriter& w, float v) { return w.raw(&v, 4); }
inline ByteWriter& Line(ByteWriter& w, std::int32_t kind, mcMovePoint s, mcMovePoint e, std::int32_t len = 32) {
    w.i32(kind);
    F32(F32(F32(w, s.X), s.Y), s.Z);
    F32(F32(F32(w, e.X), e.Y), e.Z);
    return w.i32(len);
}
inline ByteWriter& Point(ByteWriter& w, std::int32_t kind, mcMovePoint p) { return Line(w, kind, p, p); }

inline std::unique_ptr<mcTool> EndMill() {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = 6;
    d.Stepdown = 2;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.SpindleSpeed = 12000;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    return std::make_unique<mcEndMillTool>(d);
}

// One cut section at Z -2: a feed, a quarter-turn arc of radius 20 about (50, 50)
// written in chords of 0.01 mm, then a feed away; counter-clockwise unless cw.
inline Bytes ArcStream(const mcToolpath& tp, bool clockwise = false) {
    const float z = -2.0f;
    const mcMovePoint a{70, 50, z, 0}, b{50, clockwise ? 30.0f : 70.0f, z, 0};
    const double bulge = (clockwise ? -1.0 : 1.0) * std::tan(3.14159265358979323846 / 8.0);
    const vdArcSpan span(gePoint3(a.X, a.Y, z), gePoint3(b.X, b.Y, z), bulge);
    return mcBuildMoveStream([&](auto& sink) {
        mcMovePoint cur = kHome;
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
        const mcMovePoint entry{80, 50, z, 0};
        at = tp.WriteMoveTo(sink, cur, entry, at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, entry, at);
        at += WriteLineMove(sink, mcMoveKind::Feed, entry, a, at);
        at += WriteArcSpanMoves(sink, span, a, b, at, 0.01);
        const mcMovePoint away{b.X - 10, b.Y, z, 0};
        at += WriteLineMove(sink, mcMoveKind::Feed, b, away, at);
        cur = away;
        at = tp.WriteRetractToSafeZ(sink, cur, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
        return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
    });
}

// A move handed to a consumer: its kind and end point.
inline mcToolpathMove Move(int kind, double x, double y, double z) {
    mcToolpathMove m;
    m.Kind = kind;
    m.X = x, m.Y = y, m.Z = z;
    return m;
}

// Records every move; answers the capabilities it was given.
class RecordingConsumer : public mcToolpathOutput {
public:
    explicit RecordingConsumer(std::vector<int> caps = {}) : caps_(std::move(caps)) {}
    bool QueryCapability(int code) override {
        for (int c : caps_)
            if (c == code) return true;
        return false;
    }
    bool Begin(ToolpathOutputInfo* info, mcToolpath*, utParameterList*) override {
        Info = info;
        return true;
    }
    void NextToolpath(ToolpathOutputInfo* info) override { Info = info; }
    bool OutputMove(const mcToolpathMove& move, bool firstRapid) override {
        moves.push_back(move);
        firstRapids.push_back(firstRapid);
        return refuseAfter < 0 || static_cast<int>(moves.size()) <= refuseAfter;
    }
    bool End() override { return true; }

    std::vector<int> Kinds() const {
        std::vector<int> k;
        for (const auto& m : moves) k.push_back(m.Kind);
        return k;
    }

    std::vector<mcToolpathMove> moves;
    std::vector<bool> firstRapids;
    int refuseAfter = -1;

private:
    std::vector<int> caps_;
};

}  // namespace mctest
