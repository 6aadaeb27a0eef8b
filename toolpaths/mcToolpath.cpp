/*
 * Holds a toolpath's tool, positions, source vectors and parameters beside its moves, which live
 * as records in one byte stream. Nearly all methods walk that stream, either reading it for
 * lengths, bounds and positions or rewriting coordinates in place. An arc is a header followed by
 * its chords, so an edit changes the chords first and then brings the header into step. Edits
 * finish with MovesChanged, which drops the cached box and statistics. Loading validates the
 * stream before it is accepted, because the walks step from record to record by what the records
 * say.
 */
#include "mcToolpath.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "arArchive.h"
#include "mcRotaryWrap.h"
#include "mcTool.h"
#include "veEntityGroup.h"

AR_IMPLEMENT_SERIAL(mcToolpath, q3dDrawable, 1)

namespace {

constexpr std::int32_t kVersion = 5;
// Must stay above kLowestZUnset: after an empty walk this value is not below the mark, so the mark
// survives and GetCachedMoveStatistics can recognise it.
constexpr double kLowestZStart = 999999.9;     // the running lowest Z before any move
constexpr double kLowestZUnset = 99999.0;      // the cache's "nothing visited" mark
constexpr double kPi = 3.14159265358979323846;
constexpr double kSafeZTolerance = 1e-5;       // "at safe height" in OffsetZ
constexpr double kWrapPieceFraction = 0.05;    // longest unsplit wrapped move, of the circumference
// A wrapped move split finer than this is far longer than the cylinder's round (a
// stray circumference or coordinate): the pieces then follow less than 0.36 degrees
// of a part turn, or a move of whole turns gives its cylinder band.
constexpr double kMaxWrapPieces = 1000.0;
// Rotary lengths take two steps per degree. A rotary stream turns about once per
// move; the walk's budget is this much per visited move, plus room for one long
// spiral, so that its work follows the stream's size and never a stray A.
constexpr double kRotaryStepsPerMove = 1000.0;  // 500 degrees per move on average
constexpr double kRotaryStepsBase = 1e6;        // one move of 500 000 degrees, about 1400 turns
constexpr char kRotaryTooLong[] = "The rotary moves turn too many times for their length to be measured.";

// One estimator for the whole process; while it is null, GetMachiningTime returns the stored time
// as it is.
mcMachiningTimeEstimator gEstimator = nullptr;

// The first walk goes through an arc's chords like ordinary moves; the second stops at the arc
// headers, which ForEachArcHeader needs.
constexpr mcStepOptions kExpanded{};
constexpr mcStepOptions kArcsWhole{true, false};

bool IsKind(std::int32_t kind, std::int32_t plain) { return kind == plain || kind == (plain | mcMoveKind::RotaryBit); }
bool IsFeed(std::int32_t kind) { return IsKind(kind, mcMoveKind::Feed); }
bool IsPlunge(std::int32_t kind) {
    return kind == mcMoveKind::Plunge || kind == mcMoveKind::RotaryPlunge;
}
bool IsRapid(std::int32_t kind) { return kind == mcMoveKind::Rapid || kind == mcMoveKind::RotaryRapid; }
bool IsRetract(std::int32_t kind) { return kind == mcMoveKind::Retract || kind == mcMoveKind::RotaryRetract; }

double Dist3(const mcMovePoint& a, const mcMovePoint& b) {
    // Widened before subtracting, so that a small move far from the origin does not lose digits to
    // float rounding.
    const double dx = static_cast<double>(b.X) - a.X, dy = static_cast<double>(b.Y) - a.Y,
                 dz = static_cast<double>(b.Z) - a.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The steps RotaryLength takes for a move; 0 for a straight one (both A 0). In
// double: a stray A gives a count no int holds, or none (not a number).
double RotarySteps(const mcMovePoint& s, const mcMovePoint& e) {
    if (s.A == 0.0f && e.A == 0.0f) return 0.0;  // exact: the stored "no turn"
    // A turn from 0 to 90 degrees gives floor(180.5) + 1 = 181 steps. The added 1 means a move at
    // a constant angle other than 0 still gets a step.
    return std::floor(2.0 * std::fabs(static_cast<double>(e.A) - s.A) + 0.5) + 1.0;
}

// A move's length around the rotary axis: the move is split into `steps` (from
// RotarySteps, checked against the budget) of equal X, A and radius, each step
// point placed on its circle.
double RotaryLength(const mcMovePoint& s, const mcMovePoint& e, double steps) {
    if (steps == 0.0) return Dist3(s, e);
    // This conversion is defined only for a count an int can hold, so the caller must compare
    // steps with its budget first.
    const int n = static_cast<int>(steps);
    // The radius comes from Y and Z together, while the angle comes from A alone.
    const double r0 = std::hypot(s.Y, s.Z), r1 = std::hypot(e.Y, e.Z);
    auto at = [&](int i) {
        const double t = static_cast<double>(i) / n;
        const double x = s.X + (e.X - s.X) * t, a = (s.A + (e.A - s.A) * t) * kPi / 180.0, r = r0 + (r1 - r0) * t;
        return std::array<double, 3>{x, -r * std::sin(a), r * std::cos(a)};
    };
    double length = 0;
    std::array<double, 3> prev = at(0);
    // Sums the straight chords between step points. A quarter turn at radius 10 with X fixed comes
    // to about 15.7, where the straight distance between equal Y and Z would be 0.
    for (int i = 1; i <= n; ++i) {
        const std::array<double, 3> p = at(i);
        length += std::sqrt((p[0] - prev[0]) * (p[0] - prev[0]) + (p[1] - prev[1]) * (p[1] - prev[1]) +
                            (p[2] - prev[2]) * (p[2] - prev[2]));
        prev = p;
    }
    return length;
}

// The rotary steps a walk of the stream may take (see kRotaryStepsPerMove).
double RotaryStepBudget(const std::vector<std::uint8_t>& bytes) {
    double moves = 0;
    // Counts the moves in a walk of its own, since the budget must be known before the first
    // length is measured: 100 moves allow 1,100,000 steps.
    ForEachMoveRecord(bytes.data(), bytes.size(), kExpanded, [&](mcMoveRecord) {
        moves += 1.0;
        return true;
    });
    return kRotaryStepsBase + kRotaryStepsPerMove * moves;
}

// Points inside a move longer than a wrap piece, so that its box follows the
// cylinder between the ends: the move's pieces, at most kMaxWrapPieces; a move
// that would need more and turns at least once gives the band of the circles
// through its ends, which holds every point between them.
template <class Add>
void AddWrappedMoveInside(const mcMovePoint& s, const mcMovePoint& e, double piece, Add&& add) {
    const double d = Dist3(s, e);
    if (!(d * d > piece * piece)) return;
    // With a circumference of 100 a piece is 5 long, so a move of 32 is cut into 6 parts and adds
    // 5 inside points. Anything longer than a piece gets at least 3 parts.
    double parts = std::max(3.0, std::floor(d / piece));
    // The negated test also sends a count that is not a number this way, before it could reach the
    // conversion to int.
    if (!(parts <= kMaxWrapPieces)) {
        const double turns =
            std::fabs(WrappedCoordinate(e) - WrappedCoordinate(s)) / GetRotaryWrapState().WrapCircumference;
        if (!(turns < 1.0)) {
            mcMovePoint quarters[8];
            // These points already lie on the cylinder, so they are passed as not flat; the points
            // of the loop below are flat and still need wrapping. The move's own ends are added by
            // CalculateBoundingBox.
            if (CylinderQuarterPoints(s, quarters) && CylinderQuarterPoints(e, quarters + 4))
                for (const mcMovePoint& q : quarters) add(q, false);
            return;
        }
        parts = kMaxWrapPieces;  // less than a turn: these pieces are fine enough
    }
    const int n = static_cast<int>(parts);
    for (int i = 1; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        add({s.X + (e.X - s.X) * t, s.Y + (e.Y - s.Y) * t, s.Z + (e.Z - s.Z) * t, 0.0f}, true);
    }
}

// Stored heights are floats and the safe height is a double, so an exact comparison could miss a
// move that was written at that height.
bool AtHeight(float z, double s) { return std::fabs(static_cast<double>(z) - s) < kSafeZTolerance; }

// Visits every arc header of the stream with its first and last chord, for the
// operations that change chords and must keep the header in step.
template <class Fn>
void ForEachArcHeader(std::vector<std::uint8_t>& bytes, Fn&& fn) {
    ForEachMoveRecordMutable(bytes.data(), bytes.size(), kArcsWhole, [&](std::uint8_t* p) {
        const mcMoveRecord rec{p};
        if (rec.Kind() != mcMoveKind::Arc) return true;
        // The chords follow their header directly in the stream, so the last one is found by
        // counting records. An arc without chords is passed over, as there is nothing to follow.
        const std::int32_t n = rec.I32(mcMoveField::ChordCount);
        if (n > 0) fn(p, p + kArcHeaderSize, p + kArcHeaderSize + kMoveRecordSize * (n - 1));
        return true;
    });
}

// The header's start and end follow its chords; its centre and mid point take
// the chords' Z (the arc lies at its start Z).
void FollowChords(std::uint8_t* header, const std::uint8_t* first, const std::uint8_t* last) {
    // Needs chords that are already changed: calling it before the edit would copy the old ends
    // into the header.
    const mcMovePoint s = mcMoveRecord{first}.Start(), e = mcMoveRecord{last}.End();
    SetRecordPoint(header, mcMoveField::Start, s, false);
    SetRecordPoint(header, mcMoveField::End, e, false);
    // Z is the third float of a point, 8 bytes in.
    SetRecordFloat(header, mcMoveField::Centre + 8, s.Z);
    SetRecordFloat(header, mcMoveField::Mid + 8, s.Z);
}

}  // namespace

void SetMachiningTimeEstimator(mcMachiningTimeEstimator estimator) { gEstimator = estimator; }

// A new toolpath gets its own id at once; Serialize and CopySettingsFrom may replace it later.
mcToolpath::mcToolpath() { CreateUuid(id_); }

mcToolpath::mcToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& posData,
                       std::unique_ptr<veEntityGroup> sourceVectors)
    : name_(name), tool_(std::move(tool)), posData_(posData), sourceVectors_(std::move(sourceVectors)) {
    CreateUuid(id_);
}

mcToolpath::~mcToolpath() = default;

// Has to follow any change to moveData_. Clearing the statistics also clears a stored error, so
// the next request measures the new moves afresh.
void mcToolpath::MovesChanged() {
    InvalidateBoundingBox();
    statistics_ = mcMoveStatistics{};
}

void mcToolpath::SetSourceVectors(std::unique_ptr<veEntityGroup> group) { sourceVectors_ = std::move(group); }

void mcToolpath::SetMoveData(std::vector<std::uint8_t> data) {
    moveData_ = std::move(data);
    MovesChanged();
}

bool mcToolpath::IsRotary() const {
    return const_cast<utParameterList&>(parameters).GetBool("IsRotaryToolpath", false);
}

// ---- the stored form -------------------------------------------------------------------

void mcToolpath::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.Write(id_.bytes, 16);
        ar.WriteString(name_);
        ar.WriteObject(tool_.get());
        posData_.Serialize(ar);
        ar << static_cast<std::uint8_t>(sourceVectors_ ? 1 : 0);
        if (sourceVectors_) ar.WriteObject(sourceVectors_.get());
        ar << static_cast<std::int32_t>(moveData_.size());
        if (!moveData_.empty()) ar.Write(moveData_.data(), moveData_.size());
        ar << calcFlag_;
        parameters.Serialize(ar);
        ar.Write(groupId_.bytes, 16);
        // Outside the scene the flag cannot be read back; such a toolpath (a copy
        // being made, a template) is stored visible, as a new one is.
        ar << static_cast<std::uint8_t>(IsVisible() || !GetOwner() ? 1 : 0);
        ar << previewColourMode_ << colourWord_;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // Older records still load. Each later version appended fields: 2 the calculation flag, 3 the
    // parameters and group id, 4 the visibility, 5 the colours. What a record lacks keeps the
    // value the object already has, so a new field belongs at the end under a new version number.
    if (version < 1 || version > kVersion) throw arException("mcToolpath::Serialize - wrong version");
    ar.Read(id_.bytes, 16);
    name_ = ar.ReadString();
    tool_ = ar.ReadObjectAs<mcTool>();
    posData_.Serialize(ar);
    std::uint8_t hasVectors = 0;
    ar >> hasVectors;
    sourceVectors_.reset();
    if (hasVectors) sourceVectors_ = ar.ReadObjectAs<veEntityGroup>();
    std::int32_t size = 0;
    ar >> size;
    // Checked against the bytes left before the vector is made, so that a damaged size cannot
    // demand a huge allocation.
    if (size < 0 || static_cast<std::size_t>(size) > ar.Remaining())
        throw arException("mcToolpath::Serialize - damaged move data");
    std::vector<std::uint8_t> moves(static_cast<std::size_t>(size));
    if (size > 0) {
        ar.Read(moves.data(), moves.size());
        // Refused before SetMoveData, so the walks do not meet a stream with broken records. The
        // name, tool and positions have been replaced by then, so an object whose load threw
        // should not be kept.
        if (!ValidateMoveStream(moves.data(), moves.size())) throw arException("mcToolpath::Serialize - damaged move data");
    }
    SetMoveData(std::move(moves));
    if (version >= 2) ar >> calcFlag_;
    if (version >= 3) {
        parameters.Serialize(ar);
        ar.Read(groupId_.bytes, 16);
    }
    if (version >= 4) {
        std::uint8_t visible = 1;
        ar >> visible;
        SetVisible(visible != 0, false);
    }
    if (version >= 5) ar >> previewColourMode_ >> colourWord_;
}

// ---- simple operations --------------------------------------------------------------

void mcToolpath::SetNotes(const std::string& text) { parameters.SetString("ToolpathNotes", text); }

std::string mcToolpath::GetNotes() const {
    // Looked up as a string first, so notes that were not set, or a parameter of another type,
    // read as empty text.
    const utParameter* p = parameters.Find("ToolpathNotes", UTP_STRING);
    return p ? const_cast<utParameterList&>(parameters).GetString("ToolpathNotes", "") : std::string();
}

bool mcToolpath::ReplaceTool(const mcTool* tool) {
    if (!tool) return false;
    // Cloned in the tool's own units, and stored only once the clone exists, so a failure leaves
    // the present tool in place.
    std::unique_ptr<mcTool> clone = tool->Clone(tool->Data.InMM);
    if (!clone) return false;
    tool_ = std::move(clone);
    return true;
}

bool mcToolpath::CopySettingsFrom(const mcToolpath* other, bool copySourceVectors, bool copyParameters,
                                  bool mergeParameters, bool copyIds) {
    if (!other) return false;
    // The group is cloned because each toolpath owns its own. If the other one has none, this
    // one's is cleared.
    if (copySourceVectors)
        sourceVectors_ = other->sourceVectors_ ? other->sourceVectors_->Clone() : nullptr;
    if (copyParameters) {
        if (mergeParameters)
            MergeObjectParameters(other, true, true);
        else
            CopyParameters(other);
    }
    // After this both toolpaths answer to the same id, so it suits a replacement rather than a
    // second toolpath beside the first.
    if (copyIds) {
        id_ = other->id_;
        groupId_ = other->groupId_;
    }
    // True means that something was asked for, not that a value differed.
    return copySourceVectors || copyParameters || copyIds;
}

std::int32_t mcToolpath::GetMachiningTime(bool force) {
    // -1 marks a time not yet estimated. Editing the moves does not reset it, so a caller who
    // needs the time of changed moves passes force.
    if (machiningTime_ != -1 && !force) return machiningTime_;
    if (gEstimator) machiningTime_ = gEstimator(*this);
    return machiningTime_;
}

// ---- walks ------------------------------------------------------------------------------

void mcToolpath::GetMoveStatistics(mcMoveStatistics& stats) {
    // Adds to what the record already holds, so several toolpaths can be summed into one. Once a
    // walk has failed, its error stays and later calls add nothing.
    if (!stats.Error.empty()) return;
    const bool rotary = IsRotary();
    double budget = rotary ? RotaryStepBudget(moveData_) : 0.0;
    double lowest = kLowestZStart;
    bool tooLong = false;
    ForEachMoveRecord(moveData_.data(), moveData_.size(), kExpanded, [&](mcMoveRecord rec) {
        const mcMovePoint s = rec.Start(), e = rec.End();
        // Both ends of every visited move count here, rapids included, not just the cutting moves.
        lowest = std::min({lowest, static_cast<double>(s.Z), static_cast<double>(e.Z)});
        double length = 0;
        if (rotary) {
            const double steps = RotarySteps(s, e);
            // Tested before the steps are taken, so a stray angle costs no work. The negated form
            // also catches a count that is not a number.
            if (!(steps <= budget)) {
                tooLong = true;
                return false;
            }
            budget -= steps;
            length = RotaryLength(s, e, steps);
        } else {
            length = Dist3(s, e);
        }
        const std::int32_t kind = rec.Kind();
        // Other kinds, such as section marks, add to no length.
        if (IsRapid(kind)) stats.RapidLength += length;
        else if (IsFeed(kind)) stats.FeedLength += length;
        else if (IsPlunge(kind)) stats.PlungeLength += length;
        else if (IsRetract(kind)) stats.RetractLength += length;
        return true;
    });
    if (tooLong) {
        // The lengths summed up to this move stay in the record, so Valid has to be read before
        // they are used.
        stats.Valid = false;
        stats.Error = kRotaryTooLong;
        return;
    }
    stats.Valid = true;
    if (lowest < stats.LowestZ) stats.LowestZ = lowest;
}

mcMoveStatistics mcToolpath::GetCachedMoveStatistics() {
    // A failure is cached like a result, so a stream that turns too often is not walked again
    // until its moves change.
    if (statistics_.Valid || !statistics_.Error.empty()) return statistics_;
    statistics_ = mcMoveStatistics{};
    // GetMoveStatistics can only lower this value, so finding it unchanged afterwards proves that
    // nothing was visited.
    statistics_.LowestZ = kLowestZUnset;
    GetMoveStatistics(statistics_);
    if (statistics_.LowestZ == kLowestZUnset) statistics_.LowestZ = 0;  // exact: the mark was never lowered
    return statistics_;
}

void mcToolpath::CalculateBoundingBox() {
    box.SetInvalid();
    const bool wrap = IsRotaryWrapOn();
    const double piece = kWrapPieceFraction * GetRotaryWrapState().WrapCircumference;
    // The flat flag tells whether a point still has to be wrapped; wrapping one that is already on
    // the cylinder would misplace it.
    auto add = [&](mcMovePoint p, bool flat) {
        if (wrap && flat) WrapPointToCylinder(&p);
        box.Merge(p.X, p.Y, p.Z);
    };
    ForEachMoveRecord(moveData_.data(), moveData_.size(), kExpanded, [&](mcMoveRecord rec) {
        const mcMovePoint s = rec.Start(), e = rec.End();
        if (wrap) AddWrappedMoveInside(s, e, piece, add);
        // Ends are added even for a split move, because AddWrappedMoveInside supplies just the
        // points between them.
        add(s, true);
        add(e, true);
        return true;
    });
}

void mcToolpath::Transform(const double m[9]) {
    // Reads the matrix by rows and uses the first six values: X and Y are turned, scaled and
    // shifted, while Z and A pass through. With m = 1 0 5 / 0 1 2 the point 3,4 becomes 8,6.
    auto apply = [m](mcMovePoint p) {
        const double x = p.X, y = p.Y;
        p.X = static_cast<float>(m[0] * x + m[1] * y + m[2]);
        p.Y = static_cast<float>(m[3] * x + m[4] * y + m[5]);
        return p;
    };
    ForEachMoveRecordMutable(moveData_.data(), moveData_.size(), kExpanded, [&](std::uint8_t* p) {
        const mcMoveRecord rec{p};
        SetRecordPoint(p, mcMoveField::Start, apply(rec.Start()), false);
        SetRecordPoint(p, mcMoveField::End, apply(rec.End()), false);
        return true;
    });
    // A mirror reverses every arc's turning direction; the sweep is unsigned.
    const bool mirror = m[0] * m[4] - m[1] * m[3] < 0.0;
    ForEachArcHeader(moveData_, [&](std::uint8_t* h, const std::uint8_t* first, const std::uint8_t* last) {
        const mcMoveRecord rec{h};
        const mcArcFields arc = rec.Arc();
        // Centre and mid point are not on any chord record, so they take the matrix themselves,
        // whereas the start and end are copied from the chords.
        const mcMovePoint c = apply({arc.Centre[0], arc.Centre[1], arc.Centre[2], 0});
        const mcMovePoint mid = apply({arc.Mid[0], arc.Mid[1], arc.Mid[2], 0});
        FollowChords(h, first, last);
        SetRecordPoint(h, mcMoveField::Centre, c, false);
        SetRecordPoint(h, mcMoveField::Mid, mid, false);
        // Measured again from the moved centre to the moved mid point, so that a scale held in the
        // matrix reaches the radius.
        SetRecordDouble(h, mcMoveField::Radius, std::hypot(static_cast<double>(mid.X) - c.X, static_cast<double>(mid.Y) - c.Y));
        if (mirror) SetRecordDouble(h, mcMoveField::Bulge, -arc.Bulge);
        return true;
    });
    MovesChanged();
}

void mcToolpath::Scale(double factor) {
    // Zero, negative and not-a-number factors leave the toolpath untouched; a negative one would
    // also mirror the moves.
    if (!(factor > 0.0)) return;
    auto scale = [factor](mcMovePoint p) {
        p.X = static_cast<float>(p.X * factor);
        p.Y = static_cast<float>(p.Y * factor);
        p.Z = static_cast<float>(p.Z * factor);
        return p;
    };
    ForEachMoveRecordMutable(moveData_.data(), moveData_.size(), kExpanded, [&](std::uint8_t* p) {
        const mcMoveRecord rec{p};
        SetRecordPoint(p, mcMoveField::Start, scale(rec.Start()), false);
        SetRecordPoint(p, mcMoveField::End, scale(rec.End()), false);
        return true;
    });
    ForEachArcHeader(moveData_, [&](std::uint8_t* h, const std::uint8_t* first, const std::uint8_t* last) {
        const mcArcFields arc = mcMoveRecord{h}.Arc();
        SetRecordPoint(h, mcMoveField::Centre, scale({arc.Centre[0], arc.Centre[1], arc.Centre[2], 0}), false);
        SetRecordPoint(h, mcMoveField::Mid, scale({arc.Mid[0], arc.Mid[1], arc.Mid[2], 0}), false);
        // The bulge needs no change, since an even scale keeps the arc's shape.
        SetRecordDouble(h, mcMoveField::Radius, arc.Radius * factor);
        FollowChords(h, first, last);
        return true;
    });
    MovesChanged();
}

void mcToolpath::ClampMinZ(double z) {
    const float zf = static_cast<float>(z);
    ForEachMoveRecordMutable(moveData_.data(), moveData_.size(), kExpanded, [&](std::uint8_t* p) {
        // Raises the ends only and adds no points: with z at -3, a move from -5 to 0 becomes -3 to
        // 0, without a corner where it used to cross -3.
        if (mcMoveRecord{p}.F32(mcMoveField::Start + 8) < z) SetRecordFloat(p, mcMoveField::Start + 8, zf);
        if (mcMoveRecord{p}.F32(mcMoveField::End + 8) < z) SetRecordFloat(p, mcMoveField::End + 8, zf);
        return true;
    });
    ForEachArcHeader(moveData_, FollowChords);
    MovesChanged();
}

void mcToolpath::OffsetZ(const mcToolpathPosData& newPosData, double dz) {
    // A shift that is no number would leave every cutting move at NaN.
    if (!std::isfinite(dz)) return;
    // Has to run first: it recognises link heights by the present safe height, which
    // MoveSafeHeights replaces.
    if (dz != 0.0) OffsetZByDelta(dz);
    const double tol = posData_.InMM ? 0.001 : 0.000004;
    if (!posData_.IsEqual(newPosData, tol)) MoveSafeHeights(newPosData);
    // Needed once after both passes, as each of them rewrites chord heights without touching the
    // arc headers.
    ForEachArcHeader(moveData_, FollowChords);
    MovesChanged();
}

// Shifts the cutting heights and leaves the ends at safe height alone. With a safe height of 5 and
// dz of -1, a plunge from 5 to -2 becomes 5 to -3. Rapids are not shifted.
void mcToolpath::OffsetZByDelta(double dz) {
    const double s = SafeZ();
    std::uint8_t* end = moveData_.data() + moveData_.size();
    std::int32_t previous = -1;
    ForEachMoveRecordMutable(moveData_.data(), moveData_.size(), kExpanded, [&](std::uint8_t* p) {
        const mcMoveRecord rec{p};
        const std::int32_t kind = rec.Kind();
        const float sz = rec.F32(mcMoveField::Start + 8), ez = rec.F32(mcMoveField::End + 8);
        const bool startAtS = AtHeight(sz, s), endAtS = AtHeight(ez, s);
        bool moveStart = false, moveEnd = false;
        if (kind == mcMoveKind::SectionStart || kind == mcMoveKind::SectionEnd) {
            moveStart = !startAtS;
            moveEnd = !endAtS;
        } else if (kind == mcMoveKind::Retract) {
            // A retract starts in the cut, so its start moves even where the cut lies at safe
            // height; the end of a plunge is treated alike for the same reason.
            moveStart = true;
            moveEnd = !endAtS;
        } else if (kind == mcMoveKind::Feed) {
            const std::uint8_t* next = NextMoveRecord(p, end, kExpanded);
            // A joint between two feeds belongs to the cut even at safe height. One feed's end and
            // the next one's start follow the same rule, so the joint cannot come apart.
            moveStart = !startAtS || previous == mcMoveKind::Feed;
            moveEnd = !endAtS || (next && mcMoveRecord{next}.Kind() == mcMoveKind::Feed);
        } else if (kind == mcMoveKind::Plunge) {
            moveStart = !startAtS;
            moveEnd = true;
        }
        if (moveStart) SetRecordFloat(p, mcMoveField::Start + 8, static_cast<float>(sz + dz));
        if (moveEnd) SetRecordFloat(p, mcMoveField::End + 8, static_cast<float>(ez + dz));
        // Keeps the kind and not the height, so the rewriting of the record just passed does not
        // affect the next decision.
        previous = kind;
        return true;
    });
}

// The counterpart of OffsetZByDelta: here the ends at the old safe height move and the cutting
// heights stay. Going from 5 to 8 turns a plunge from 5 to -2 into 8 to -2.
void mcToolpath::MoveSafeHeights(const mcToolpathPosData& newPosData) {
    const double s = SafeZ();
    const float s2 = static_cast<float>(newPosData.GetSafeZ());
    std::uint8_t* end = moveData_.data() + moveData_.size();
    std::int32_t previous = -1;
    ForEachMoveRecordMutable(moveData_.data(), moveData_.size(), kExpanded, [&](std::uint8_t* p) {
        const mcMoveRecord rec{p};
        const std::int32_t kind = rec.Kind();
        const bool startAtS = AtHeight(rec.F32(mcMoveField::Start + 8), s);
        const bool endAtS = AtHeight(rec.F32(mcMoveField::End + 8), s);
        bool moveStart = false, moveEnd = false;
        if (kind == mcMoveKind::SectionStart || kind == mcMoveKind::SectionEnd || kind == mcMoveKind::Rapid) {
            moveStart = startAtS;
            moveEnd = endAtS;
        } else if (kind == mcMoveKind::Retract) {
            // The start is left alone, since at this height it would be part of the cut.
            moveEnd = endAtS;
        } else if (kind == mcMoveKind::Feed) {
            const std::uint8_t* next = NextMoveRecord(p, end, kExpanded);
            // A feed end counts as a link only next to a move of another kind. At a joint between
            // feeds, or at the very start or end of the stream, it keeps its height.
            moveStart = startAtS && previous != -1 && previous != mcMoveKind::Feed;
            moveEnd = endAtS && next && mcMoveRecord{next}.Kind() != mcMoveKind::Feed;
        } else if (kind == mcMoveKind::Plunge) {
            moveStart = startAtS;
        }
        if (moveStart) SetRecordFloat(p, mcMoveField::Start + 8, s2);
        if (moveEnd) SetRecordFloat(p, mcMoveField::End + 8, s2);
        previous = kind;
        return true;
    });
    SetHomePosition({newPosData.HomeX, newPosData.HomeY, newPosData.HomeZ, newPosData.HomeA});
    // Comes last, because s above had to be read from the old positions. It also brings in HomeA,
    // which SetHomePosition does not store.
    posData_.Copy(newPosData);
}

bool mcToolpath::SetHomePosition(const mcMovePoint& home) {
    // Stored before any check, so the new home is kept even when the answer is false because the
    // stream does not open as expected.
    posData_.HomeX = home.X;
    posData_.HomeY = home.Y;
    posData_.HomeZ = home.Z;
    if (moveData_.empty()) return true;
    if (!CanBeginWalk(moveData_.data(), moveData_.size())) return false;
    std::uint8_t* first = moveData_.data();
    if (mcMoveRecord{first}.Kind() != mcMoveKind::Start) return false;
    const mcMovePoint at{home.X, home.Y, home.Z, 0.0f};
    // The start record is a move of no length, so both its ends are set to home.
    SetRecordPoint(first, mcMoveField::Start, at, false);
    SetRecordPoint(first, mcMoveField::End, at, false);
    // Called before the next test, because the start record has changed even if that test fails.
    MovesChanged();
    std::uint8_t* next = NextMoveRecord(first, moveData_.data() + moveData_.size(), kExpanded);
    if (!next || mcMoveRecord{next}.Kind() != mcMoveKind::Rapid) return false;
    // The first rapid has to leave from where the start record ends, or the path would jump.
    SetRecordPoint(next, mcMoveField::Start, at, false);
    return true;
}

mcMovePoint mcToolpath::GetEndPosition() const {
    // FLT_MAX in all four values tells the caller that the stream holds no moves.
    mcMovePoint last{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    ForEachMoveRecord(moveData_.data(), moveData_.size(), kExpanded, [&](mcMoveRecord rec) {
        last = rec.End();
        return true;
    });
    return last;
}

mcMovePoint mcToolpath::GetFirstCutPosition() const {
    mcMovePoint first{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    ForEachMoveRecord(moveData_.data(), moveData_.size(), kExpanded, [&](mcMoveRecord rec) {
        if (!IsFeed(rec.Kind()) && !IsPlunge(rec.Kind())) return true;
        first = rec.Start();
        // The angle is cleared, so a rotary cut reports its position alone. Returning false then
        // ends the walk at this first cut.
        first.A = 0.0f;
        return false;
    });
    return first;
}

void mcToolpath::GetCutBounds2d(geBox2& out) const {
    // Stays invalid when nothing is cut, so callers have to test the box before using its limits.
    out.SetInvalid();
    ForEachMoveRecord(moveData_.data(), moveData_.size(), kExpanded, [&](mcMoveRecord rec) {
        // Rapids and retracts are left out. The coordinates are taken as stored, so a wrapped
        // toolpath gives its flat outline.
        if (IsFeed(rec.Kind()) || IsPlunge(rec.Kind())) {
            const mcMovePoint s = rec.Start(), e = rec.End();
            out.Merge(s.X, s.Y);
            out.Merge(e.X, e.Y);
        }
        return true;
    });
}

// Joins the sections of an imported stream into one. A run of start, feed, end, rapid, start,
// feed, end becomes start, feed, feed, feed, end, closed by a final end record at home.
bool mcToolpath::MergeImportedSegments() {
    if (moveData_.empty()) return false;
    bool hasStart = false, hasEnd = false, zeroEnd = false;
    std::int32_t previous = -1;
    // These pointers stay good because the stream keeps its size until SetMoveData replaces it at
    // the end.
    std::vector<std::uint8_t*> rapidsAfterEnds;
    ForEachMoveRecordMutable(moveData_.data(), moveData_.size(), kExpanded, [&](std::uint8_t* p) {
        const mcMoveRecord rec{p};
        const std::int32_t kind = rec.Kind();
        if (kind == mcMoveKind::SectionStart) hasStart = true;
        if (kind == mcMoveKind::SectionEnd) {
            hasEnd = true;
            if (rec.LengthWord() == 0) zeroEnd = true;
        }
        // A rapid straight after a section end is the link to be turned into a feed.
        if (kind == mcMoveKind::Rapid && previous == mcMoveKind::SectionEnd) rapidsAfterEnds.push_back(p);
        previous = kind;
        return true;
    });
    // Decided before the first write, so a refused stream is left exactly as it was.
    if (!hasStart || !hasEnd || zeroEnd) return false;
    for (std::uint8_t* p : rapidsAfterEnds) {
        const std::int32_t feed = mcMoveKind::Feed;
        // The kind is the first four bytes of a record, so overwriting them changes the move's
        // type and leaves its coordinates alone.
        std::memcpy(p, &feed, 4);
    }
    // Keep the first section start and the last section end of all the markers.
    const std::uint8_t* firstStart = nullptr;
    // Markers are told apart by address, which is why the copy below reads from the same buffer
    // and not from a changed one.
    const std::uint8_t* lastEnd = nullptr;
    ForEachMoveRecord(moveData_.data(), moveData_.size(), kExpanded, [&](mcMoveRecord rec) {
        if (rec.Kind() == mcMoveKind::SectionStart && !firstStart) firstStart = rec.at;
        if (rec.Kind() == mcMoveKind::SectionEnd) lastEnd = rec.at;
        return true;
    });
    std::vector<std::uint8_t> merged;
    merged.reserve(moveData_.size());
    ForEachMoveRecord(moveData_.data(), moveData_.size(), kExpanded, [&](mcMoveRecord rec) {
        const std::int32_t kind = rec.Kind();
        if ((kind == mcMoveKind::SectionStart && rec.at != firstStart) ||
            (kind == mcMoveKind::SectionEnd && rec.at != lastEnd) || kind == mcMoveKind::ExtraData)
            return true;
        // Copies the record's full span, since records need not have the same length.
        const std::size_t len = MoveRecordSpan(rec);
        merged.insert(merged.end(), rec.at, rec.at + len);
        return true;
    });
    const mcMovePoint home{posData_.HomeX, posData_.HomeY, posData_.HomeZ, 0.0f};
    // A line from home to home: it closes the stream without adding any length.
    std::uint8_t endRecord[kMoveRecordSize];
    EncodeLineRecord(endRecord, mcMoveKind::End, home, home);
    merged.insert(merged.end(), endRecord, endRecord + kMoveRecordSize);
    // Goes through the setter, so that the cached box and statistics of the unmerged stream are
    // dropped.
    SetMoveData(std::move(merged));
    return true;
}

// ---- association records -------------------------------------------------------------

mcToolpathAssociationData::mcToolpathAssociationData(const mcToolpath* toolpath, const std::vector<utUuid>& objects)
    : toolpath_(toolpath) {
    // Without a toolpath or source vectors the list stays empty. Otherwise only ids found among
    // the toolpath's own vectors are kept, in the order given, and a repeated id is kept twice.
    const veEntityGroup* group = toolpath ? toolpath->GetSourceVectors() : nullptr;
    if (!group || group->GetCount() < 1) return;
    for (const utUuid& id : objects)
        if (group->ContainsGuid(id)) objects_.push_back(id);
}

bool AnyAssociationInGroup(const mcToolpathAssociationList& list, const utUuid& groupId) {
    return std::any_of(list.begin(), list.end(), [&](const auto& a) {
        // Null entries and records without a toolpath are passed over, so an empty list answers
        // false.
        return a && a->GetToolpath() && a->GetToolpath()->IsInGroup(groupId);
    });
}
