/*
 * Turns a group of contours into the move stream of a toolpath that follows them at one or more
 * depths. The constructor gathers the contours, tolerances and pass heights in a BuildState, and
 * BuildMoves picks one of three orders: contour by contour, depth by depth, or chain of joined
 * contours by chain. All three hand single contours to AddContourPass, which goes to the start,
 * straight or by a ramp, and then writes the spans. They share state.current, the tool's position,
 * which has to be right before each record because the next move starts there. The free functions
 * at the end build a single-depth toolpath and can first lay its contours onto a mesh model.
 */
#include "mcContourGroupToolpath.h"

#include "mcRampWriters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "mcDefaultTolerance.h"
#include "mcTool.h"
#include "mcToolpathDocument.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"

AR_IMPLEMENT_SERIAL(mcContourGroupToolpath, mcToolpath, 1)

namespace {
// Stored in each record after the base toolpath's part. Version 1 records have no order flag, so
// raise this number whenever the fields that follow it change.
constexpr std::int32_t kVersion = 2;
// Arcs go to chords within 1 % of the tool radius, and never further than the
// default 2D tolerance (0.01 mm unless the user set another): a chord stands on
// the waste side of its arc, so its sagitta is wall left standing.
constexpr double kChordToleranceOfRadius = 0.01;
constexpr double kMinRampDescent = 0.001;         // shallower entries go straight down
// With a ramp distance of 20, a contour shorter than 2 is entered straight down.
constexpr double kMinContourOfRamp = 0.1;         // a contour shorter than this share of the ramp is not ramped along
constexpr double kSamePlanPoint = 1e-6;           // "at the current point in plan" for linked plunges
constexpr double kProjectionStepOfCell = 1.2;     // projection samples about every 1.2 cells
constexpr double kMaxProjectionSteps = 1e6;       // per segment: more means a damaged cell size

// The first `length` of the contour's cut at height z (round again for a closed
// contour), its arcs flattened on the waste side so that a ramp along it cuts
// no more than the pass itself. Empty when an arc cannot be flattened.
std::vector<gePoint3> LeadingPoints(const vdContour& contour, double length, double tol, vdArcSide wasteSide,
                                    double z) {
    // The contour's own Z is dropped and z used throughout, so the result is a flat path. A closed
    // contour of length 40 asked for 100 gives two and a half laps; an open one simply stops at
    // its end, so the caller has to measure what it got.
    const gePoint3 s = contour.StartPoint3D();
    std::vector<gePoint3> points{{s.x, s.y, z}};
    std::vector<gePoint2> piece;
    double reached = 0.0, lap = 0.0;
    for (auto pos = contour.GetHeadPosition();;) {
        // Reached when the spans run out. lap holds the length of the round just walked and is
        // cleared for each new one.
        if (!pos) {
            // A closed contour of no length would be walked round for ever.
            if (!contour.IsClosed() || !(lap > 0.0)) break;
            lap = 0.0;
            pos = contour.GetHeadPosition();
        }
        const vdSpan* span = contour.GetNext(pos);
        piece.clear();
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        // Arcs need the side-aware flattening and other spans the plain one. A failure gives up
        // the whole path, and AddRampedContourPass then goes straight to the entry.
        if (arc != nullptr ? !arc->PolygonizeBeside(piece, tol, wasteSide) : span->Polygonize(piece, tol, true) == 0)
            return {};
        // Starts at 1 because the last point already in the list stands for the piece's first one.
        for (std::size_t k = 1; k < piece.size(); ++k) {
            const gePoint3& from = points.back();
            const double step = std::hypot(piece[k].x - from.x, piece[k].y - from.y);
            // The last step is cut where the length is used up: with length 10, 8 reached and a
            // step of 4, share is 0.5 and the path ends halfway along the step. A step of zero
            // length takes share 1, which avoids dividing by zero.
            if (reached + step >= length) {
                const double share = step > 0.0 ? (length - reached) / step : 1.0;
                points.push_back({from.x + share * (piece[k].x - from.x), from.y + share * (piece[k].y - from.y), z});
                return points;
            }
            points.push_back({piece[k].x, piece[k].y, z});
            reached += step;
            lap += step;
        }
    }
    return points;
}

// The members with spans, in group order: every order skips empty contours.
std::vector<const vdContour*> NonEmptyContours(const vdContourGroup& group) {
    // The pointers are borrowed from the group, which must outlive the list.
    std::vector<const vdContour*> out;
    for (auto pos = group.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (c != nullptr && !c->IsEmpty()) out.push_back(c);
    }
    return out;
}

// Widened to double before subtracting, and compared as squares to save the root. The fourth
// value, A, is not compared, so two points that differ only there count as the same.
bool SameStreamPoint(const mcMovePoint& a, const mcMovePoint& b, double tol) {
    const double dx = static_cast<double>(a.X) - b.X, dy = static_cast<double>(a.Y) - b.Y,
                 dz = static_cast<double>(a.Z) - b.Z;
    return dx * dx + dy * dy + dz * dz <= tol * tol;
}

// Ignores Z, so it can tell a straight drop from a sideways move between linked contours.
bool SameStreamPointXY(const mcMovePoint& a, const mcMovePoint& b, double tol) {
    const double dx = static_cast<double>(a.X) - b.X, dy = static_cast<double>(a.Y) - b.Y;
    return dx * dx + dy * dy <= tol * tol;
}

// Adds the contour's own Z to the pass height, so a contour with relief keeps it at each depth: a
// point at 0.25 in a pass at -2 goes out at -1.75. The sum is made in double and rounded to float
// once.
mcMovePoint StreamPoint(const gePoint3& p, float passZ, float a) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z + passZ), a};
}

bool IsArcKind(int kind) {
    return kind == +vdSpanType::Arc || kind == +vdSpanType::LeadInArc || kind == +vdSpanType::LeadOutArc ||
           kind == +vdSpanType::OvercutArc;
}

// Spans of this kind stand for a drop to their end (a plunge record).
constexpr int kPlungeSpanKind = 16;
}  // namespace

// What one build pass carries from move to move.
struct mcContourGroupToolpath::BuildState {
    // Where the tool stands. Code that calls WriteLineMove has to set this itself afterwards,
    // while code after WriteMoveTo or WriteRetractToSafeZ counts on it being moved already.
    mcMovePoint current;
    mcMovePoint home;
    // Stream Z of the start depth; it serves as the previous pass when the first depth is ramped.
    float topZ = 0;
    float safeZ = 0;
    double chordTolerance = 0;
    double streamTolerance = 0;
    vdArcSide wasteSide = vdArcSide::Centre;
    mcRampingData ramp;
    // Borrowed from the group given to the constructor, so the state must not outlive that call.
    std::vector<const vdContour*> contours;
    std::vector<float> passZ;  // the stream Z of each depth

    // Whether the tool feeds on from contour i to the next one.
    bool LinkedOn(std::size_t i) const { return i + 1 < contours.size() && contours[i]->CanJoinToParent(); }
};

// Builds the complete stream at once. The group is only read during the call and not kept, so the
// caller may destroy it afterwards.
mcContourGroupToolpath::mcContourGroupToolpath(const std::string& name, std::unique_ptr<mcTool> tool,
                                               const mcToolpathDepths& depths, bool levelOrder, bool wholeLevel,
                                               const mcToolpathPosData& posData, const mcRampingData& ramp,
                                               const vdContourGroup* group,
                                               std::unique_ptr<veEntityGroup> sourceVectors, vdArcSide wasteSide)
    : mcToolpath(name, std::move(tool), posData, std::move(sourceVectors)),
      depths_(depths),
      levelOrder_(levelOrder),
      wholeLevel_(wholeLevel) {
    // Without contours or a tool the toolpath is still a valid object, but no move data is set.
    if (group == nullptr || group->IsEmpty() || GetTool() == nullptr) return;
    BuildState state;
    state.ramp.CopyFrom(ramp);
    state.contours = NonEmptyContours(*group);
    // The smaller of the two limits holds: in mm with the default of 0.01, a radius of 3 would
    // allow 0.03 and gets 0.01, while a radius of 0.5 gets 0.005.
    state.chordTolerance = std::min(kChordToleranceOfRadius * GetTool()->GetRadius(posData.InMM),
                                    GetDefaultTolerance(posData.InMM, mcDefaultToleranceKind::Tolerance2d));
    state.streamTolerance = GetStreamTolerance();
    state.wasteSide = wasteSide;
    // A tool record without a radius would ask for chords of no length.
    if (!(state.chordTolerance > 0.0)) state.chordTolerance = state.streamTolerance;
    state.home = {posData.HomeX, posData.HomeY, posData.HomeZ, posData.HomeA};
    state.safeZ = static_cast<float>(posData.GetSafeZ());
    state.topZ = DepthToStreamZ(depths_.StartDepth);
    for (int i = 0; i < depths_.GetNumDepths(); ++i) state.passZ.push_back(DepthToStreamZ(depths_.GetDepth(i)));
    std::vector<std::uint8_t> bytes = mcBuildMoveStream([&](auto& sink) { return BuildMoves(sink, *group, state); });
    // A stream too short to hold a start and an end record is no stream.
    if (bytes.size() >= 10) SetMoveData(std::move(bytes));
}

mcContourGroupToolpath::~mcContourGroupToolpath() = default;

// Offsets follow two conventions here: WritePointMove, WriteLineMove and WriteArcSpanMoves return
// the size they wrote, which is added, while WriteMoveTo, WriteRetractToSafeZ and the Add and End
// methods return the new offset, which is assigned. Mixing them up would misplace every later
// record.
template <class Sink>
std::size_t mcContourGroupToolpath::BuildMoves(Sink& sink, const vdContourGroup& group, BuildState& state) const {
    // Set again on each call, so a second run over the same state starts from the same place.
    state.current = state.home;
    std::size_t at = WritePointMove(sink, mcMoveKind::Start, state.home, 0);
    // wholeLevel_ matters only together with levelOrder_; contour-first order ignores it.
    if (!levelOrder_)
        at = AddPassesContourFirst(sink, state, at);
    else if (wholeLevel_)
        at = AddPassesAtDepth(sink, state, at);
    else
        at = AddPassesPerGroup(sink, group, state, at);
    return at + WritePointMove(sink, mcMoveKind::End, state.home, at);
}

// Lifts first, so that the section end record carries the raised position and the next approach
// starts from there.
template <class Sink>
std::size_t mcContourGroupToolpath::EndSection(Sink& sink, BuildState& state, std::size_t offset) const {
    offset = WriteRetractToSafeZ(sink, state.current, offset);
    return offset + WritePointMove(sink, mcMoveKind::SectionEnd, state.current, offset);
}

// Cuts each contour to full depth before the next: contours A and B at depths 1 and 2 give A1, A2,
// B1, B2. Each contour is a section of its own unless it is linked to the one before.
template <class Sink>
std::size_t mcContourGroupToolpath::AddPassesContourFirst(Sink& sink, BuildState& state, std::size_t offset) const {
    const std::size_t depthCount = state.passZ.size();
    bool linked = false;
    for (std::size_t i = 0; i < state.contours.size(); ++i) {
        const vdContour& c = *state.contours[i];
        const gePoint3& s = c.StartPoint3D();
        // The feed ends exactly at the next contour's entry, so AddContourPass finds the tool in
        // place and writes no approach. No new section starts, because the previous one was left
        // open.
        if (linked && depthCount > 0) {
            const mcMovePoint to = StreamPoint(s, state.passZ[0], state.current.A);
            offset += WriteLineMove(sink, mcMoveKind::Feed, state.current, to, offset);
            state.current = to;
        } else {
            const mcMovePoint above{static_cast<float>(s.x), static_cast<float>(s.y), state.safeZ, state.current.A};
            offset = WriteMoveTo(sink, state.current, above, offset);
            offset += WritePointMove(sink, mcMoveKind::SectionStart, state.current, offset);
        }
        // Each contour starts again from the top, since nothing has been cut along it yet.
        float previous = state.topZ;
        for (float z : state.passZ) {
            offset = AddContourPass(sink, state, z, c, previous, offset);
            previous = z;
        }
        // Feeding on to the next contour is only safe when both are cut at one depth.
        linked = depthCount == 1 && state.LinkedOn(i);
        if (!linked) offset = EndSection(sink, state, offset);
    }
    return offset;
}

// Cuts every contour at one depth before going deeper: A1, B1, A2, B2. Linking works at any number
// of depths here, as linked contours are cut at the same pass height.
template <class Sink>
std::size_t mcContourGroupToolpath::AddPassesAtDepth(Sink& sink, BuildState& state, std::size_t offset) const {
    float previous = state.topZ;
    for (float z : state.passZ) {
        // LinkedOn is false for the last contour, so the section is closed before the next depth
        // begins and no link crosses from one depth to another.
        bool linked = false;
        for (std::size_t i = 0; i < state.contours.size(); ++i) {
            const vdContour& c = *state.contours[i];
            const gePoint3& s = c.StartPoint3D();
            if (linked) {
                const mcMovePoint to = StreamPoint(s, z, state.current.A);
                // Contours may carry their own Z, so a linked start can lie straight below the
                // current point. That drop is written as a plunge; a link with sideways travel, or
                // one going up, stays a feed.
                const bool down = SameStreamPointXY(to, state.current, kSamePlanPoint) && to.Z < state.current.Z;
                offset += WriteLineMove(sink, down ? mcMoveKind::Plunge : mcMoveKind::Feed, state.current, to, offset);
                state.current = to;
            } else {
                const mcMovePoint above{static_cast<float>(s.x), static_cast<float>(s.y), state.safeZ,
                                        state.current.A};
                offset = WriteMoveTo(sink, state.current, above, offset);
                offset += WritePointMove(sink, mcMoveKind::SectionStart, state.current, offset);
            }
            offset = AddContourPass(sink, state, z, c, previous, offset);
            linked = state.LinkedOn(i);
            if (!linked) offset = EndSection(sink, state, offset);
        }
        previous = z;
    }
    return offset;
}

// Returns the last contour of the chain that begins at first: the first non-empty one that does
// not join on, or else the last non-empty one in the group. If A and B join on and C does not, A
// gives C, even with empty contours in between. Null when first is not in the group.
const vdContour* mcContourGroupToolpath::FindChainEnd(const vdContourGroup& group, const vdContour* first) {
    if (first == nullptr) return nullptr;
    auto pos = group.Find(first);
    if (!pos) return nullptr;
    // Gives first itself and moves pos past it, so the search below goes on with its successor.
    const vdContour* end = vdContourGroup::GetNext(pos);
    for (;;) {
        if (!end->IsEmpty() && !end->CanJoinToParent()) return end;
        const vdContour* next = nullptr;
        while (pos && next == nullptr) {
            const vdContour* c = vdContourGroup::GetNext(pos);
            if (!c->IsEmpty()) next = c;
        }
        if (next == nullptr) return end;  // the group's end closes the chain
        end = next;
    }
}

// Takes one chain at a time to full depth: for the chain A-B followed by C at two depths the order
// is A1, B1, A2, B2, C1, C2. A chain is one section, opened at its first depth and closed after
// its last.
template <class Sink>
std::size_t mcContourGroupToolpath::AddPassesPerGroup(Sink& sink, const vdContourGroup& group, BuildState& state,
                                                      std::size_t offset) const {
    std::size_t first = 0;
    while (first < state.contours.size()) {
        const vdContour* chainEnd = FindChainEnd(group, state.contours[first]);
        // FindChainEnd works on the group, this loop on the list without empty contours. Both skip
        // the same ones, so the end is found by its pointer; a null end would take in the rest of
        // the list.
        std::size_t last = first;
        while (last + 1 < state.contours.size() && state.contours[last] != chainEnd) ++last;
        const gePoint3& s = state.contours[first]->StartPoint3D();
        const mcMovePoint above{static_cast<float>(s.x), static_cast<float>(s.y), state.safeZ, state.home.A};
        float previous = state.topZ;
        for (std::size_t d = 0; d < state.passZ.size(); ++d) {
            const float z = state.passZ[d];
            // Up first: over the chain's own start the move there would otherwise
            // be a plunge record going up.
            if (state.current.Z < state.safeZ) offset = WriteRetractToSafeZ(sink, state.current, offset);
            offset = WriteMoveTo(sink, state.current, above, offset);
            if (d == 0) offset += WritePointMove(sink, mcMoveKind::SectionStart, state.current, offset);
            // Contours inside a chain are joined by a feed without a further check, since
            // FindChainEnd only passes over non-empty contours that join on.
            for (std::size_t i = first; i <= last; ++i) {
                const vdContour& c = *state.contours[i];
                if (i != first) {
                    const mcMovePoint to = StreamPoint(c.StartPoint3D(), z, state.current.A);
                    offset += WriteLineMove(sink, mcMoveKind::Feed, state.current, to, offset);
                    state.current = to;
                }
                offset = AddContourPass(sink, state, z, c, previous, offset);
            }
            previous = z;
        }
        // With no depths the loop above never ran, so the section is opened here to give
        // EndSection something to close.
        if (state.passZ.empty()) {
            offset = WriteMoveTo(sink, state.current, above, offset);
            offset += WritePointMove(sink, mcMoveKind::SectionStart, state.current, offset);
        }
        offset = EndSection(sink, state, offset);
        first = last + 1;
    }
    return offset;
}

// Cuts one contour at passZ from wherever the tool stands and leaves it at the contour's end.
// previousPassZ serves only to decide on and start a ramp.
template <class Sink>
std::size_t mcContourGroupToolpath::AddContourPass(Sink& sink, BuildState& state, float passZ,
                                                   const vdContour& contour, float previousPassZ,
                                                   std::size_t offset) const {
    const mcMovePoint entry = StreamPoint(contour.StartPoint3D(), passZ, state.current.A);
    // A tool already at the entry needs no approach. That is the case after a link, and it keeps a
    // linked contour from being ramped into.
    if (!SameStreamPoint(state.current, entry, state.streamTolerance)) {
        // The descent is counted from the previous pass, not from the tool's height: from -1 to an
        // entry at -3 it is 2 and may be ramped, while an entry at -1 is approached directly.
        const bool ramp = state.ramp.DoRamping && state.ramp.RampDistance > 0.0 &&
                          static_cast<double>(previousPassZ) - entry.Z > kMinRampDescent;
        offset = ramp ? AddRampedContourPass(sink, state, passZ, contour, previousPassZ, offset)
                      : WriteMoveTo(sink, state.current, entry, offset);
    }
    mcArcSpanPlan scratch;
    for (auto pos = contour.GetHeadPosition(); pos;) {
        const vdSpan* span = contour.GetNext(pos);
        const mcMovePoint end = StreamPoint(span->EndPoint3D(), passZ, state.current.A);
        const int kind = span->Type();
        // Writes no record; only the position moves on to the span's end.
        if (kind == +vdSpanType::Point) {
            state.current = end;
            continue;
        }
        std::size_t written = 0;
        // Both the kind and the actual class must say arc. Otherwise the pointer is null and the
        // span goes out as a straight move to its end.
        const auto* arc = IsArcKind(kind) ? dynamic_cast<const vdArcSpan*>(span) : nullptr;
        if (arc != nullptr)
            written = WriteArcSpanMoves(sink, *arc, state.current, end, offset, state.chordTolerance,
                                        state.wasteSide, &scratch);
        // An arc that cannot be flattened still has to reach its end.
        if (written == 0)
            written = WriteLineMove(sink, kind == kPlungeSpanKind ? mcMoveKind::Plunge : mcMoveKind::Feed,
                                    state.current, end, offset);
        offset += written;
        state.current = end;
    }
    return offset;
}

// Goes to the contour's start at the previous pass, zig-zags down along the first stretch of the
// contour and finishes at the entry, from where AddContourPass cuts the whole contour. Each step
// that fails falls back to a direct move to the entry, so the pass can go on in any case.
template <class Sink>
std::size_t mcContourGroupToolpath::AddRampedContourPass(Sink& sink, BuildState& state, float passZ,
                                                         const vdContour& contour, float previousPassZ,
                                                         std::size_t offset) const {
    mcRampingData& ramp = state.ramp;
    const mcMovePoint entry = StreamPoint(contour.StartPoint3D(), passZ, state.current.A);
    const double descent = static_cast<double>(previousPassZ) - entry.Z;
    // The negated comparisons also catch values that are not numbers, which then take the direct
    // move.
    if (!(descent >= kMinRampDescent) || !ramp.DoRamping || !(ramp.RampDistance > 0.0) ||
        contour.Length() < kMinContourOfRamp * ramp.RampDistance)
        return WriteMoveTo(sink, state.current, entry, offset);

    offset = WriteMoveTo(sink, state.current, StreamPoint(contour.StartPoint3D(), previousPassZ, entry.A), offset);
    // This copy serves only to work out the ramp plan. The legs themselves follow the points from
    // LeadingPoints, whose arcs are flattened on the waste side.
    std::unique_ptr<vdContour> path =
        CopyLeadingLength(contour, ramp.RampDistance, state.chordTolerance, contour.IsClosed());
    mcRampPlan plan;
    if (!path || !SetZHeight(*path, entry.Z) || !ramp.ComputeRamp(*path, descent, state.chordTolerance, false, plan))
        return WriteMoveTo(sink, state.current, entry, offset);

    // Zig-zag whatever the ramp type: a pass follows a prepared path, which may
    // not come back to its start, so a continuous descent could end elsewhere.
    const std::vector<gePoint3> points =
        LeadingPoints(contour, ramp.RampDistance, state.chordTolerance, state.wasteSide, entry.Z);
    if (points.size() < 2) return WriteMoveTo(sink, state.current, entry, offset);
    double pathLength = 0;
    for (std::size_t k = 1; k < points.size(); ++k)
        pathLength += std::hypot(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y);
    // The legs must not run past the path that exists: a plan of 20 on an open contour of length
    // 12 is held to 12.
    const double rampLength = std::min(plan.Length, pathLength);
    // For a contour at Z 0, with the previous pass at -1 and this one at -3, the legs start at -1
    // with a descent of 2. At least one pair is asked for, even if the plan has none.
    WriteZigZagLegs(points, state.current.Z, descent, rampLength, std::max(1, plan.Pairs),
                    [&](const gePoint3& p, double z) {
                        const mcMovePoint to{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(z),
                                             entry.A};
                        // A skipped point leaves the position unchanged, so the next one is
                        // measured from the last point written and tiny steps cannot add up to a
                        // lost move.
                        if (SameStreamPoint(to, state.current, state.streamTolerance)) return;
                        offset += WriteLineMove(sink, mcMoveKind::Plunge, state.current, to, offset);
                        state.current = to;
                    });
    // Rounding may leave the last leg a hair above the pass: finish at its start.
    if (!SameStreamPoint(state.current, entry, state.streamTolerance))
        offset = WriteMoveTo(sink, state.current, entry, offset);
    return offset;
}

// The order is fixed: base record, version, depths, order flag. wholeLevel_ is not stored, and
// loading leaves it as it is.
void mcContourGroupToolpath::Serialize(arArchive& ar) {
    mcToolpath::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        depths_.Serialize(ar);
        ar << static_cast<std::uint8_t>(levelOrder_ ? 1 : 0);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version < 1 || version > kVersion) throw arException("mcContourGroupToolpath::Serialize - wrong version");
    depths_ = mcToolpathDepths();
    depths_.Serialize(ar);
    // Set before the version test, so a version 1 record loads as contour by contour.
    levelOrder_ = false;
    if (version >= 2) {
        std::uint8_t flag = 0;
        ar >> flag;
        levelOrder_ = flag != 0;
    }
}

// Selects the vectors the toolpath was made from in its document. False means there were no source
// vectors or no document, and nothing was selected.
bool mcContourGroupToolpath::Edit() {
    mcToolpathDocument* document = GetToolpathDocument();
    if (GetSourceVectors() == nullptr || document == nullptr) return false;
    document->SelectEntityGroup(*GetSourceVectors());
    return true;
}

// ---- helpers that prepare groups ------------------------------------------------------------

std::unique_ptr<mcContourGroupToolpath> CreateContourGroupToolpathAtDepth(
    const vdContourGroup* group, const std::string& name, const mcTool* tool, double depth,
    const mcRampingData& ramp, const mcToolpathPosData& posData, std::unique_ptr<vdContourGroup>* copyGroup,
    const cmMeshModel* model, bool wholeLevel, vdArcSide wasteSide) {
    // Each failure returns null before copyGroup is touched, because the copy is made as the last
    // step.
    if (group == nullptr || group->IsEmpty() || tool == nullptr || !std::isfinite(depth)) return nullptr;
    mcToolpathDepths depths;
    // One pass, with the depth itself carried by StartDepth. The sign is dropped, so -3 and 3 give
    // the same toolpath, and a depth of 0 leaves StartDepth at its default.
    depths.Depths = {0.0};
    if (std::fabs(depth) > 0.0) depths.StartDepth = std::fabs(depth);
    std::unique_ptr<vdContourGroup> projected;
    if (model != nullptr) {
        projected = ProjectGroupOntoModel(group, model, posData);
        if (!projected) return nullptr;
    }
    // The toolpath owns its tool while the caller keeps this one, hence a clone, asked for in the
    // tool's own unit.
    std::unique_ptr<mcTool> clone = tool->Clone(tool->Data.InMM);
    if (!clone) return nullptr;
    auto toolpath = std::make_unique<mcContourGroupToolpath>(name, std::move(clone), depths, true, wholeLevel,
                                                             posData, ramp, projected ? projected.get() : group,
                                                             nullptr, wasteSide);
    // The caller gets the group as it was passed in, not the projected one.
    AppendContourGroupCopy(group, copyGroup, false);
    return toolpath;
}

// Adds a copy of the group to *copyGroup, creating it when there is none yet. A null copyGroup
// means that no copy is wanted.
void AppendContourGroupCopy(const vdContourGroup* group, std::unique_ptr<vdContourGroup>* copyGroup, bool reverse) {
    if (group == nullptr || group->IsEmpty() || copyGroup == nullptr) return;
    std::unique_ptr<vdContourGroup> copy = group->Clone();
    if (!copy || copy->IsEmpty()) return;
    // Reversed before it is joined on, so contours already collected keep their direction.
    if (reverse) copy->Reverse();
    if (*copyGroup)
        (*copyGroup)->AppendGroup(std::move(copy));
    else
        *copyGroup = std::move(copy);
}

// All or nothing: one contour that cannot be projected, an empty one included, makes the whole
// result null.
std::unique_ptr<vdContourGroup> ProjectGroupOntoModel(const vdContourGroup* group, const cmMeshModel* model,
                                                      const mcToolpathPosData& posData) {
    if (group == nullptr || group->IsEmpty() || model == nullptr || model->IsEmpty()) return nullptr;
    const double step = kProjectionStepOfCell * model->GetAverageCellSize();
    auto out = std::make_unique<vdContourGroup>(true);
    for (auto pos = group->GetHeadPosition(); pos;) {
        std::unique_ptr<vdContour> projected = ProjectContourOntoModel(vdContourGroup::GetNext(pos), model, step,
                                                                       posData);
        if (!projected) return nullptr;
        out->AddTail(std::move(projected));
    }
    return out;
}

// Returns a contour of straight lines whose points carry the model's height, with arcs flattened
// to the contour's own tolerance first. Null for unusable input or when a point cannot be added.
std::unique_ptr<vdContour> ProjectContourOntoModel(const vdContour* contour, const cmMeshModel* model, double step,
                                                   const mcToolpathPosData& posData) {
    if (contour == nullptr || contour->IsEmpty() || model == nullptr || !(step > 0.0)) return nullptr;
    std::vector<gePoint2> points;
    const int n = contour->Polygonize(points, contour->Tolerance());
    if (n <= 0) return nullptr;
    const double safeZ = posData.GetSafeZ();
    // Where the model has no data the point is set to the safe height. StreamPoint later adds the
    // pass height to these values.
    auto onModel = [&](double x, double y) {
        const float h = model->GetHeightAt(x, y);
        return gePoint3{x, y, cmHasData(h) ? static_cast<double>(h) + model->GetOriginZ() : safeZ};
    };
    auto out = std::make_unique<vdContour>(contour->Tolerance());
    if (!out->AppendPoint(onModel(points[0].x, points[0].y))) return nullptr;
    gePoint2 previous = points[0];
    for (int i = 1; i < n; ++i) {
        const gePoint2 p = points[i];
        const double d = std::hypot(p.x - previous.x, p.y - previous.y);
        if (d == 0.0) continue;  // exact: a repeated polygon point adds nothing
        // Long segments are split evenly: at a step of 0.6 a length of 2 gives 3.33, so 3 parts
        // and two points in between, while 0.8 rounds to one part and gets none. Spacing can thus
        // reach one and a half steps. The limit is tested before rounding, so the count fits an
        // int.
        if (d > step) {
            if (d / step > kMaxProjectionSteps) return nullptr;
            const int parts = static_cast<int>(std::lround(d / step));
            for (int k = 1; k < parts; ++k) {
                const double t = static_cast<double>(k) / parts;
                if (!out->LineTo(onModel(previous.x + t * (p.x - previous.x), previous.y + t * (p.y - previous.y))))
                    return nullptr;
            }
        }
        // The segment's own end is sampled whatever the step, so the corners of the contour are
        // kept.
        if (!out->LineTo(onModel(p.x, p.y))) return nullptr;
        previous = p;
    }
    return out;
}
