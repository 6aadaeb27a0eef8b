#include "mcProfileToolpath.h"

#include "mcRecordLimits.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "arArchive.h"
#include "mcLeads.h"
#include "mcRampWriters.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "mcToolpathDepths.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

AR_IMPLEMENT_SERIAL(mcProfileToolpath, mcToolpath, 1)

namespace {

// Builds below this many bytes hold no cut.
constexpr std::size_t kMinStreamBytes = 10;

float F(double v) { return static_cast<float>(v); }

// The tolerance the pass walk flattens arcs at (and keeps whole arcs to): the
// chord tolerance, else 1 % of the tool radius, else the stream's.
double PassWalkTolerance(double chordTolerance, const mcTool* tool, bool inMM) {
    double tol = chordTolerance > 0.0 ? chordTolerance : 0.01 * (tool ? tool->GetRadius(inMM) : 0.0);
    if (!(tol > 0.0) || !std::isfinite(tol)) tol = GetStreamTolerance();
    return tol;
}

// The turning of a contour's cut, leads and overcut left out: twice the signed
// area of its polygon (positive anticlockwise). Leads and overcuts are built on
// closed contours only, so a contour that has them was closed before.
struct TurnSum {
    double twiceArea = 0.0;
    bool any = false;
    bool extended = false;  // leads or an overcut were met
    gePoint2 first, last;
};
bool IsLeadOrOvercut(const vdSpan& span) {
    const int k = span.Type();
    return span.IsLeadInType() || span.IsLeadOutType() || k == +vdSpanType::OvercutLine ||
           k == +vdSpanType::OvercutArc;
}
bool AddTurnPoint(const gePoint3& p, int position, const vdSpan& span, int /*kind*/, void* context) {
    auto& t = *static_cast<TurnSum*>(context);
    if (IsLeadOrOvercut(span)) {
        t.extended = true;
        return true;
    }
    const gePoint2 q{p.x, p.y};
    if (!t.any) {
        t.first = t.last = q;
        t.any = true;
        return true;
    }
    if (position == 0) return true;  // a span's start is the previous one's end
    t.twiceArea += t.last.x * q.y - q.x * t.last.y;
    t.last = q;
    return true;
}

// The side of a contour, as it is cut, where the waste lies: the part an outside
// profile leaves is within the contour, the surround an inside profile leaves is
// beyond it. Taken from the contour's own turning, so the cut direction's
// reversal and the caller's orientation are both accounted for. On-the-line and
// open cuts have no side.
vdArcSide ContourWasteSide(const vdContour& contour, std::int32_t side, double tol) {
    if (side != PROFILE_OUTSIDE && side != PROFILE_INSIDE) return vdArcSide::Centre;
    TurnSum t;
    if (!contour.ForEachPolygonPoint(AddTurnPoint, &t, false, tol) || !t.any) return vdArcSide::Centre;
    if (!contour.IsClosed() && !t.extended) return vdArcSide::Centre;
    const double area = t.twiceArea + (t.last.x * t.first.y - t.first.x * t.last.y);
    if (!(area != 0.0) || !std::isfinite(area)) return vdArcSide::Centre;
    const bool materialLeft = (area > 0.0) == (side == PROFILE_OUTSIDE);
    return materialLeft ? vdArcSide::Right : vdArcSide::Left;
}

// Takes the tool to the start of a pass: a plunge (or retract, rapid and plunge),
// or with ramping onto the contour's start at no lower than the top and then a
// ramp down. A contour that starts on a tab is entered at the tab's top.
void EnterPass(vdContour& contour, mcPassWalk& w, double passZ, double stepDown, const gePoint3& s,
               bool exactRestart, bool fluting) {
    const vdSpan* first = contour.GetFirstSpan();
    double level = s.z;
    if (first->IsType(vdSpanType::TabLine)) level = std::max(0.0, first->StartPoint3D().z - w.HeightAboveBottom);
    const double entryZ = std::min(w.TopZ, level + passZ);
    const mcMovePoint target{F(s.x), F(s.y), F(entryZ), 0.0f};
    if (!w.Ramp) {
        w.MoveTo(target);
        return;
    }
    if (w.Current.Z > F(w.TopZ) || !IsSameStreamPointXY(w.Current, target, GetStreamTolerance()))
        w.MoveTo({F(s.x), F(s.y), std::min(F(w.TopZ), w.Current.Z), 0.0f});
    const double rampTo = w.Ramp->RampType == RAMP_SPIRAL ? passZ : entryZ;
    RampIntoPass(contour, w, rampTo, stepDown, exactRestart, fluting);
}

}  // namespace

// ---- mcProfileToolpathData ------------------------------------------------------------

void mcProfileToolpathData::CopyFrom(const mcProfileToolpathData& other) {
    Side = other.Side;
    Direction = other.Direction;
    Spare = other.Spare;
    DepthOffset = other.DepthOffset;
    ContoursAnticlockwise = other.ContoursAnticlockwise;
    PassDepths = other.PassDepths;
}

void mcProfileToolpathData::SetDepths(const mcToolpathDepths& depths) {
    PassDepths.clear();
    DepthOffset = depths.StartDepth;
    for (int i = 0; i < depths.GetNumDepths(); ++i) PassDepths.push_back(depths.GetDepth(i));
}

bool mcProfileToolpathData::NeedsReversal() const {
    if (!ContoursAnticlockwise) return true;
    if (Side == PROFILE_OUTSIDE || Side == PROFILE_ON) return Direction == CLIMB_DIRECTION;
    if (Side == PROFILE_INSIDE) return Direction == CONVENTIONAL_DIRECTION;
    return false;
}

void mcProfileToolpathData::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion << Side << Direction << Spare << static_cast<std::int32_t>(PassDepths.size());
        for (const double d : PassDepths) ar << d;
        ar << ContoursAnticlockwise;
        return;
    }
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version > kVersion || version < 0) throw arException("mcProfileToolpathData::Serialize - wrong version");
    ar >> Side >> Direction >> Spare >> count;
    if (count < 0) throw arException("mcProfileToolpathData::Serialize - negative depth count");
    ar.CheckCount(static_cast<std::uint64_t>(count), sizeof(double), "depth count");
    std::vector<double> depths(static_cast<std::size_t>(count));
    for (double& d : depths) {
        ar >> d;
        // The job's units are not known here: the millimetre bound is the wider one.
        if (!IsRecordLength(d, true)) throw arException("mcProfileToolpathData::Serialize - bad pass depth");
    }
    PassDepths = std::move(depths);
    if (version >= 2) ar >> ContoursAnticlockwise;
}

// ---- mcProfileToolpath ------------------------------------------------------------------

mcProfileToolpath::mcProfileToolpath(const std::string& name, std::unique_ptr<mcTool> tool,
                                     const mcProfileToolpathData& passData, const mcRampingData& ramp,
                                     const mcLeadInOutData& leads, const mcToolpathPosData& posData,
                                     vdContourGroup* group, std::unique_ptr<veEntityGroup> sourceVectors,
                                     bool moveStart, double chordTolerance, bool* leadsSkipped, bool fluting,
                                     std::unique_ptr<vdContourGroup>* cutContours)
    : mcToolpath(name, std::move(tool), posData, std::move(sourceVectors)), chordTolerance_(chordTolerance) {
    passData_.CopyFrom(passData);
    if (leadsSkipped) *leadsSkipped = false;
    if (cutContours) cutContours->reset();
    if (!group || group->IsEmpty()) return;

    // Orientation for the cut direction. On the line with start points kept,
    // open contours keep their drawn direction.
    const bool reverse = passData_.NeedsReversal();
    const bool turnAll = passData_.Side != PROFILE_ON || moveStart;
    const auto turn = [group, turnAll] {
        if (turnAll) {
            group->Reverse();
            return;
        }
        for (vdContourGroup::Position pos = group->GetHeadPosition(); pos;) {
            vdContour* c = vdContourGroup::GetNext(pos);
            if (c->IsClosed()) c->Reverse();
        }
    };
    const bool turned = reverse && !fluting;
    if (turned) turn();

    vdContourGroup* cut = group;
    std::unique_ptr<vdContourGroup> led;
    if (leads.DoLeadIn || leads.DoLeadOut) {
        const bool leftSide = passData_.Side == PROFILE_INSIDE ? !reverse : reverse;
        bool skipped = false;
        // Leads the walk could not flatten are dropped (and reported) here, so
        // that the walk never stops at one with the contour still to cut.
        led = ApplyLeads(leads, group, leftSide, skipped,
                         PassWalkTolerance(chordTolerance_, GetTool(), GetPosData().InMM));
        if (leadsSkipped) *leadsSkipped = skipped;
        if (led) cut = led.get();
    }

    mcRampingData rampData;
    rampData.CopyFrom(ramp);
    std::size_t size = BuildMoves(*cut, nullptr, moveStart, rampData, true, fluting);
    if (size < kMinStreamBytes) return;
    if (cutContours) *cutContours = cut->Clone();

    // The first pass restarted contours (nearest point, ramp ends). Every later
    // pass walks its own copy of that state, so the writing pass meets exactly the
    // contours the final sizing saw, and a total that still differs fails the
    // calculation instead of running past the buffer.
    const std::unique_ptr<vdContourGroup> settled = cut->Clone();
    if (!settled) return;
    bool start = moveStart;
    if (rampData.DoRamping) {
        start = false;
        const std::unique_ptr<vdContourGroup> sizing = settled->Clone();
        if (!sizing) return;
        size = BuildMoves(*sizing, nullptr, start, rampData, false, fluting);
        if (size < kMinStreamBytes) return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::unique_ptr<vdContourGroup> writing = settled->Clone();
    if (!writing) return;
    mcBufferSink sink(bytes.data(), bytes.size());
    const std::size_t written = BuildMoves(*writing, &sink, start, rampData, false, fluting);
    if (sink.Overflowed() || written != size) return;
    SetMoveData(std::move(bytes));
    // The caller's contours go back the way they came.
    if (turned) turn();
}

mcProfileToolpath::~mcProfileToolpath() = default;

std::size_t mcProfileToolpath::BuildMoves(vdContourGroup& group, mcBufferSink* buffer, bool moveStart,
                                          mcRampingData& ramp, bool exactRestart, bool fluting) const {
    mcOptionalBufferSink sink(buffer);
    const mcToolpathPosData& pos = GetPosData();
    const double walkTolerance = PassWalkTolerance(chordTolerance_, GetTool(), pos.InMM);
    const bool keepArcs = chordTolerance_ > 0.0 && std::isfinite(chordTolerance_);
    mcRampingData* rampIn = ramp.DoRamping ? &ramp : nullptr;

    // Depths that are not numbers (a damaged list) are passes not cut.
    std::vector<double> passZ;
    for (const double d : passData_.PassDepths)
        if (std::isfinite(d)) passZ.push_back(DepthToStreamZ(d));
    const double offset = std::isfinite(passData_.DepthOffset) ? passData_.DepthOffset : 0.0;
    const double topZ = DepthToStreamZ(offset);
    const double bottomZ = passZ.empty() ? DepthToStreamZ(0.0) : passZ.back();
    const float safeZ = F(pos.GetSafeZ());

    const mcMovePoint home{pos.HomeX, pos.HomeY, pos.HomeZ, pos.HomeA};
    mcMovePoint current = home;
    std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
    gePoint2 previousEnd{pos.HomeX, pos.HomeY};

    for (vdContourGroup::Position gp = group.GetHeadPosition(); gp;) {
        vdContour& contour = *vdContourGroup::GetNext(gp);
        if (contour.IsEmpty()) continue;
        const bool closed = contour.IsClosed();
        if (moveStart && closed) contour.ReorderStartPoint(previousEnd);

        gePoint3 s = contour.StartPoint3D();
        const gePoint2 firstStart{s.x, s.y};
        const vdArcSide wasteSide = ContourWasteSide(contour, passData_.Side, walkTolerance);
        at = WriteMoveTo(sink, current, {F(s.x), F(s.y), safeZ, 0.0f}, at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, current, at);

        double previousZ = topZ;
        for (std::size_t i = 0; i < passZ.size(); ++i) {
            mcPassWalk walk(*this, rampIn, sink, current, at);
            walk.BottomZ = bottomZ;
            walk.PassZ = passZ[i];
            walk.HeightAboveBottom = std::fabs(bottomZ - passZ[i]);
            walk.TopZ = topZ;
            walk.ChordTolerance = chordTolerance_;
            walk.WalkTolerance = walkTolerance;
            walk.WasteSide = wasteSide;
            EnterPass(contour, walk, passZ[i], previousZ - passZ[i], s, exactRestart, fluting);
            s = contour.StartPoint3D();
            const bool lastPass = i + 1 == passZ.size();
            const bool rampOnly = (rampIn && rampIn->IsFullLengthRamp() && closed && !lastPass) || fluting;
            if (!rampOnly) contour.ForEachPolygonPoint(EmitProfilePoint, &walk, keepArcs, walkTolerance);
            at = walk.Offset;
            previousZ = passZ[i];
        }
        at = WriteRetractToSafeZ(sink, current, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, current, at);
        // A ramp's restart is undone, so every run over the group starts alike.
        if (rampIn && closed) contour.ReorderStartPoint(firstStart);
        previousEnd = contour.EndPoint2D();
    }
    return at + WritePointMove(sink, mcMoveKind::End, home, at);
}

void mcProfileToolpath::Serialize(arArchive& ar) {
    mcToolpath::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kVersion;
        passData_.Serialize(ar);
        ar << chordTolerance_;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > kVersion || version < 0) throw arException("mcProfileToolpath::Serialize - wrong version");
    passData_.Serialize(ar);
    if (version >= 2) ar >> chordTolerance_;
}
