#pragma once
// Checks every built toolpath stream goes through: the stream validator, and,
// where LinuxCNC's interpreter is installed, the G-code it becomes. Also the
// compact trace of record kinds that order tests compare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcRs274Harness.h"

namespace mctest {

// One letter per record the chord walk visits: S start, ( section start,
// ) section end, R rapid, F feed, P plunge, U retract, A arc header, E end.
inline std::string KindTrace(const mcToolpath& tp) {
    std::string out;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        switch (r.Kind()) {
            case mcMoveKind::Start: out += 'S'; break;
            case mcMoveKind::SectionStart: out += '('; break;
            case mcMoveKind::SectionEnd: out += ')'; break;
            case mcMoveKind::Rapid: out += 'R'; break;
            case mcMoveKind::Feed: out += 'F'; break;
            case mcMoveKind::Plunge: out += 'P'; break;
            case mcMoveKind::Retract: out += 'U'; break;
            case mcMoveKind::Arc: out += 'A'; break;
            default: out += '?'; break;
        }
        return true;
    });
    if (tp.GetMoveDataSize() > 0) out += 'E';
    return out;
}

// A straight piece of a cutting move (arcs as their chords).
struct CutSegment {
    mcMovePoint from, to;
    std::int32_t kind = 0;
};
inline std::vector<CutSegment> CutSegments(const mcToolpath& tp) {
    std::vector<CutSegment> out;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {false, false}, [&](mcMoveRecord r) {
        if (r.Kind() == mcMoveKind::Feed || r.Kind() == mcMoveKind::Plunge)
            out.push_back({r.Start(), r.End(), r.Kind()});
        return true;
    });
    return out;
}

inline void ExpectSoundStream(const mcToolpath& tp, bool withInterpreter = true) {
    std::string why;
    ASSERT_TRUE(ValidateMoveStream(tp.GetMoveData(), tp.GetMoveDataSize(), &why)) << why;
    if (withInterpreter && access(kInterpreter, X_OK) == 0) CheckAgainstInterpreter(tp);
}

}  // namespace mctest
