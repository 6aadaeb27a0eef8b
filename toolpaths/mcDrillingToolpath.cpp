/*
 * Turns a list of holes into a stored move stream as soon as the toolpath is constructed. The
 * constructor sets the heights first, then BuildMoves walks the holes in order, visiting each at
 * safe height between section markers, and hands those with a positive peck depth to PeckDrill.
 * PeckCount decides how many equal pecks a hole gets, or answers 0 to abandon the whole build with
 * a reason in the build error.
 */
#include "mcDrillingToolpath.h"

#include <algorithm>
#include <cmath>

#include "arArchive.h"
#include "mcTool.h"
#include "veEntityGroup.h"

AR_IMPLEMENT_SERIAL(mcDrillingToolpath, mcToolpath, 1)

namespace {
constexpr std::int32_t kVersion = 2;
constexpr double kPeckRestFraction = 0.01;  // a rest deeper than 1% of a peck gets a peck of its own

std::string TooManyPecks() {
    return "The peck depth is too small for the hole: it would need more than " +
           std::to_string(mcDrillingToolpath::kMaxPecks) + " pecks.";
}
}  // namespace

mcDrillingToolpath::mcDrillingToolpath(const std::string& name, std::unique_ptr<mcTool> tool,
                                       const std::vector<gePoint3>& holes, const mcToolpathPosData& posData,
                                       double topZ, double peckDepth, double retractZ,
                                       std::unique_ptr<veEntityGroup> sourceVectors)
    : mcToolpath(name, std::move(tool), posData, std::move(sourceVectors)),
      topZ_(topZ),
      peckDepth_(peckDepth),
      retractZ_(std::min(retractZ, posData.GetSafeZ())) {
    // BuildMoves reads the three height members, so they must be set before this runs.
    SetMoveData(mcBuildMoveStream([&](auto& sink) { return BuildMoves(sink, holes, buildError_); }));
}

int mcDrillingToolpath::PeckCount(double depth, double peckDepth) {
    // In double throughout: a tiny peck makes a ratio no int holds.
    const double ratio = depth / peckDepth;
    // Catches a zero peck depth as well as NaN or infinite input.
    if (!std::isfinite(ratio)) return 0;
    // Depth 10 with peck 3 rounds to 3, leaves a rest of 1 (over 0.03) and so gives 4 pecks; depth
    // 9.02 leaves only 0.02 and stays at 3, each slightly deeper than asked.
    double n = std::max(1.0, std::trunc(ratio + 0.5));
    if (peckDepth * kPeckRestFraction < depth - peckDepth * n) n += 1.0;
    // The limit is tested while n is still a double, since converting an oversized value to int is
    // undefined.
    return n <= kMaxPecks ? static_cast<int>(n) : 0;
}

template <class Sink>
std::size_t mcDrillingToolpath::BuildMoves(Sink& sink, const std::vector<gePoint3>& holes, std::string& why) const {
    const mcToolpathPosData& pos = GetPosData();
    const mcMovePoint home{pos.HomeX, pos.HomeY, pos.HomeZ, pos.HomeA};
    // Narrowed to float like the hole's bottom, so the exact comparison below sees equal heights
    // as equal.
    const float safe = static_cast<float>(pos.GetSafeZ());
    mcMovePoint current = home;
    std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
    for (const gePoint3& hole : holes) {
        const mcMovePoint above{static_cast<float>(hole.x), static_cast<float>(hole.y), safe, 0.0f};
        // WriteMoveTo returns the new offset, while WritePointMove returns an amount to add;
        // mixing up = and += would corrupt the offsets.
        at = WriteMoveTo(sink, current, above, at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, above, at);
        current = above;
        const mcMovePoint bottom{above.X, above.Y, static_cast<float>(hole.z), 0.0f};
        if (bottom.Z != above.Z) {  // exact: a hole at safe height has nothing to drill
            if (peckDepth_ > 0.0) {
                const int pecks = PeckCount(topZ_ - bottom.Z, peckDepth_);
                if (pecks == 0) {
                    why = TooManyPecks();
                    return 0;
                }
                at = PeckDrill(sink, current, bottom, pecks, at);
            } else {
                at = WriteMoveTo(sink, current, bottom, at);
                at = WriteRetractToSafeZ(sink, current, at);
            }
        }
        // Every section start gets its end, a hole with nothing to drill included,
        // so that consumers pairing the markers stay in step.
        at += WritePointMove(sink, mcMoveKind::SectionEnd, current, at);
    }
    at += WritePointMove(sink, mcMoveKind::End, home, at);
    return at;
}

template <class Sink>
std::size_t mcDrillingToolpath::PeckDrill(Sink& sink, mcMovePoint& current, const mcMovePoint& bottom, int pecks,
                                          std::size_t offset) const {
    // Dividing by the count makes the pecks equal: 10 deep in 4 pecks steps 2.5, not 3.
    const double step = (topZ_ - bottom.Z) / pecks;
    const float retract = static_cast<float>(retractZ_);
    for (int k = 1; k <= pecks; ++k) {
        // Measured from the top each time, so rounding does not build up from peck to peck.
        const mcMovePoint to{bottom.X, bottom.Y, static_cast<float>(topZ_ - k * step), 0.0f};
        offset += WriteLineMove(sink, mcMoveKind::Plunge, current, to, offset);
        current = to;
        // The last peck skips the retract height and leaves straight for safe Z.
        if (k == pecks) break;
        const mcMovePoint up{bottom.X, bottom.Y, retract, 0.0f};
        offset += WriteLineMove(sink, mcMoveKind::Retract, current, up, offset);
        current = up;
    }
    return WriteRetractToSafeZ(sink, current, offset);
}

void mcDrillingToolpath::Serialize(arArchive& ar) {
    mcToolpath::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion << topZ_ << peckDepth_ << retractZ_;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("mcDrillingToolpath::Serialize - wrong version");
    ar >> topZ_ >> peckDepth_;
    // A version 1 record has no retract height, so the member keeps its value, 0 in a
    // default-constructed object.
    if (version >= 2) ar >> retractZ_;
}
