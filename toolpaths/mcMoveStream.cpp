/*
 * Writes, steps through and checks the move stream, a byte buffer of records laid end to end, each
 * with its kind, two points and a length. An arc is a header followed by feed records for its
 * chords, so a reader can take either the arc or the straight pieces. NextMoveRecord guards only
 * the bounds of the buffer; ValidateMoveStream also checks kinds, lengths and numbers, and belongs
 * before the stepping when a buffer comes from elsewhere. PlanArcSpan works at the writing end and
 * decides whether a contour arc becomes a single feed or an arc with chords.
 */
#include "mcMoveStream.h"

#include <cmath>

#include "mcMaterialBlock.h"
#include "utAppShell.h"
#include "vdArcSpan.h"

namespace {

constexpr double kMinArcBulge = 1e-6;            // flatter than this an arc is a straight feed
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kStreamToleranceMM = 0.001;
constexpr double kStreamToleranceInch = 0.0000393700787;  // the same 0.001 mm

// Copying bytes works at any offset, whatever the alignment of the buffer, and writes the
// machine's own byte order.
void PutI32(std::uint8_t* out, std::size_t off, std::int32_t v) { std::memcpy(out + off, &v, 4); }
void PutF32(std::uint8_t* out, std::size_t off, float v) { std::memcpy(out + off, &v, 4); }
void PutF64(std::uint8_t* out, std::size_t off, double v) { std::memcpy(out + off, &v, 8); }
void PutXYZ(std::uint8_t* out, std::size_t off, const mcMovePoint& p) {
    PutF32(out, off, p.X);
    PutF32(out, off + 4, p.Y);
    PutF32(out, off + 8, p.Z);
}

std::int32_t KindAt(const std::uint8_t* p) {
    std::int32_t k;
    std::memcpy(&k, p, 4);
    return k;
}

bool IsEndKind(std::int32_t kind) { return kind == mcMoveKind::End || kind == mcMoveKind::RotaryEnd; }

// 6 lies within the first range but is not a kind of record, so it is refused by itself.
bool IsKnownKind(std::int32_t kind) {
    return (kind >= 0 && kind <= 10 && kind != 6) || (kind >= mcMoveKind::RotarySectionStart && kind <= mcMoveKind::RotaryEnd);
}

// The bytes a record needs before its fields can be read.
std::size_t FieldBytes(std::int32_t kind) {
    // These two kinds are compared by their whole value first, so the bit test below sees only the
    // others.
    if (kind == mcMoveKind::Arc) return kArcHeaderSize;
    if (kind == mcMoveKind::ExtraData) return kExtraDataSize;
    if (kind & mcMoveKind::RotaryBit) return kRotaryRecordSize;
    return kMoveRecordSize;
}

// Span of the record at p (88 + 32 N for arcs, else its length word); 0 when the
// record's words cannot be a step forward.
std::size_t SpanAt(const std::uint8_t* p) {
    const mcMoveRecord rec{p};
    if (rec.Kind() == mcMoveKind::Arc) {
        // An arc's length word covers the header alone, so the chords must be added from the
        // count: 10 chords give 88 + 320 = 408 bytes.
        const std::int32_t n = rec.I32(mcMoveField::ChordCount);
        if (n < 0) return 0;
        return kArcHeaderSize + kMoveRecordSize * static_cast<std::size_t>(n);
    }
    const std::int32_t len = rec.LengthWord();
    // A length under one record, zero and negative ones included, becomes 0, so that a stepping
    // loop cannot stand still or run backwards.
    return len < static_cast<std::int32_t>(kMoveRecordSize) ? 0 : static_cast<std::size_t>(len);
}

bool Fits(const std::uint8_t* p, const std::uint8_t* end, std::size_t bytes) {
    // The order matters: with p at or past the end the difference would turn into a huge unsigned
    // number.
    return p < end && static_cast<std::size_t>(end - p) >= bytes;
}

// One body serves both the reading and the writing overload, so the two step alike.
template <class Byte>
Byte* Step(Byte* current, Byte* end, mcStepOptions options) {
    if (current == nullptr || !Fits(current, end, kMoveRecordSize)) return nullptr;
    const std::size_t span = SpanAt(current);
    // Something has to follow the current record, so a span that exactly fills the rest of the
    // buffer ends the walk too.
    if (span == 0 || static_cast<std::size_t>(end - current) <= span) return nullptr;
    Byte* p = current + span;
    if (!Fits(p, end, kMoveRecordSize)) return nullptr;
    const std::int32_t kind = KindAt(p);
    // Passing only the header lands on the first chord, and the chords are then stepped through as
    // ordinary feeds. With takeArcs the header itself is returned, and the next step leaps over
    // header and chords together through SpanAt.
    if (kind == mcMoveKind::Arc && !options.takeArcs) {
        p += kArcHeaderSize;
    } else if (kind == mcMoveKind::ExtraData && !options.wantExtraData) {
        p += kExtraDataSize;
    }
    if (!Fits(p, end, kMoveRecordSize)) return nullptr;
    const std::int32_t reached = KindAt(p);
    // An end record is not handed out; null is the sign to stop. Any other record is returned only
    // when its kind's fields lie wholly in the buffer, so the caller can read them without a test
    // of its own.
    if (IsEndKind(reached) || !Fits(p, end, FieldBytes(reached))) return nullptr;
    return p;
}

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

const char* KindName(std::int32_t kind) {
    // Without the rotary bit, a rotary record shares its name with the plain one; CheckNumber puts
    // the word in front.
    switch (kind == mcMoveKind::Arc ? kind : kind & ~mcMoveKind::RotaryBit) {
        case mcMoveKind::SectionStart: return "section start";
        case mcMoveKind::SectionEnd: return "section end";
        case mcMoveKind::Rapid: return "rapid";
        case mcMoveKind::Feed: return "feed";
        case mcMoveKind::Arc: return "arc";
        case mcMoveKind::Plunge: return "plunge";
        case mcMoveKind::Retract: return "retract";
        case mcMoveKind::Start: return "start";
        case mcMoveKind::End: return "end";
        default: return "unknown";
    }
}

// One number of a record against its limit; `why` names the record and the field.
bool CheckNumber(double v, double limit, std::int32_t kind, const char* field, std::string* why) {
    const char* fault = MoveNumberFault(v, limit);
    if (!fault) return true;
    // The text may be left out by passing null; the result is the same. A message reads "feed
    // record: start X is out of range".
    if (why) {
        *why = (kind & mcMoveKind::RotaryBit) ? "rotary " : "";
        *why += std::string(KindName(kind)) + " record: " + field + " " + fault;
    }
    return false;
}

bool CheckXYZ(const mcMoveRecord& rec, std::size_t off, const char* name, std::string* why) {
    static const char* const axes[] = {" X", " Y", " Z"};
    for (int i = 0; i < 3; ++i)
        if (!CheckNumber(rec.F32(off + 4 * i), kMaxMoveCoordinate, rec.Kind(), (std::string(name) + axes[i]).c_str(), why))
            return false;
    return true;
}

}  // namespace

// Kind, two points and the length word make 4 + 12 + 12 + 4 = 32 bytes, which out must have room
// for. The angle A is not written here.
void EncodeLineRecord(std::uint8_t* out, std::int32_t kind, const mcMovePoint& start, const mcMovePoint& end) {
    PutI32(out, mcMoveField::Kind, kind);
    PutXYZ(out, mcMoveField::Start, start);
    PutXYZ(out, mcMoveField::End, end);
    PutI32(out, mcMoveField::Length, static_cast<std::int32_t>(kMoveRecordSize));
}

// Writes the 88 bytes of the header only. The caller has to put ChordCount feed records right
// behind it, or readers will take whatever follows for chords.
void EncodeArcHeader(std::uint8_t* out, const mcMovePoint& start, const mcMovePoint& end, const mcArcFields& arc) {
    PutI32(out, mcMoveField::Kind, mcMoveKind::Arc);
    PutXYZ(out, mcMoveField::Start, start);
    PutXYZ(out, mcMoveField::End, end);
    PutI32(out, mcMoveField::Length, static_cast<std::int32_t>(kArcHeaderSize));
    PutF64(out, mcMoveField::Radius, arc.Radius);
    PutF64(out, mcMoveField::Bulge, arc.Bulge);
    for (int i = 0; i < 3; ++i) {
        PutF32(out, mcMoveField::Centre + 4 * i, arc.Centre[i]);
        PutF32(out, mcMoveField::Mid + 4 * i, arc.Mid[i]);
    }
    PutF64(out, mcMoveField::Sweep, arc.SweepDegrees);
    PutI32(out, mcMoveField::ChordCount, arc.ChordCount);
    PutI32(out, mcMoveField::ChordCount + 4, 0);  // unused; zero keeps the bytes repeatable
}

mcArcFields mcMoveRecord::Arc() const {
    // The mirror of EncodeArcHeader: a field moved in one must move in the other. Valid for arc
    // records only, as the fields lie beyond the 32 bytes of a plain record.
    mcArcFields a;
    a.Radius = F64(mcMoveField::Radius);
    a.Bulge = F64(mcMoveField::Bulge);
    for (int i = 0; i < 3; ++i) {
        a.Centre[i] = F32(mcMoveField::Centre + 4 * i);
        a.Mid[i] = F32(mcMoveField::Mid + 4 * i);
    }
    a.SweepDegrees = F64(mcMoveField::Sweep);
    a.ChordCount = I32(mcMoveField::ChordCount);
    return a;
}

void SetRecordPoint(std::uint8_t* rec, std::size_t xyzOffset, const mcMovePoint& p, bool withA) {
    PutXYZ(rec, xyzOffset, p);
    // The kind must already be in the record, since its rotary bit decides whether there is a
    // place for A; for a plain record withA has no effect. With A, xyzOffset should be Start or
    // End, as anything but Start selects the end angle.
    if (withA && (KindAt(rec) & mcMoveKind::RotaryBit)) {
        PutF32(rec, xyzOffset == mcMoveField::Start ? mcMoveField::StartA : mcMoveField::EndA, p.A);
    }
}

std::size_t MoveRecordSpan(const mcMoveRecord& rec) { return SpanAt(rec.at); }

std::size_t MoveRecordFieldBytes(std::int32_t kind) { return FieldBytes(kind); }

const std::uint8_t* NextMoveRecord(const std::uint8_t* current, const std::uint8_t* end, mcStepOptions options) {
    return Step(current, end, options);
}
std::uint8_t* NextMoveRecord(std::uint8_t* current, std::uint8_t* end, mcStepOptions options) {
    return Step(current, end, options);
}

bool ValidateMoveStream(const std::uint8_t* data, std::size_t size, std::string* why) {
    if (data == nullptr || size < kMoveRecordSize) return Fail(why, "shorter than one record");
    const std::int32_t first = KindAt(data);
    if (first != mcMoveKind::Start && first != mcMoveKind::RotaryStart) return Fail(why, "no start record");
    const std::uint8_t* end = data + size;
    // Walk every record by its own length (an arc header by 88, so that its chords
    // are checked as records too): each stepping mode then lands only on records
    // checked here.
    std::int32_t chordsLeft = 0;
    for (const std::uint8_t* p = data; Fits(p, end, kMoveRecordSize);) {
        const mcMoveRecord rec{p};
        const std::int32_t kind = rec.Kind();
        if (!IsKnownKind(kind)) return Fail(why, "unknown record kind");
        // Arc and rotary fields reach past the first 32 bytes, so this test has to come before the
        // numbers are read.
        if (!Fits(p, end, FieldBytes(kind))) return Fail(why, "record passes the end of the buffer");
        const std::int32_t len = rec.LengthWord();
        if (!CheckMoveRecordNumbers(rec, why)) return false;
        // While chords are due, only plain feeds of 32 bytes will do. An end record or a second
        // arc among them is therefore an error, and the count of the header can be relied on when
        // stepping.
        if (chordsLeft > 0) {
            if (kind != mcMoveKind::Feed || len != static_cast<std::int32_t>(kMoveRecordSize))
                return Fail(why, "an arc's chord is not a feed record");
            --chordsLeft;
            p += kMoveRecordSize;
            continue;
        }
        // The stream ends here; bytes behind the end record are not looked at.
        if (IsEndKind(kind)) return true;
        std::size_t step;
        if (kind == mcMoveKind::Arc) {
            if (len != static_cast<std::int32_t>(kArcHeaderSize)) return Fail(why, "arc header length is not 88");
            chordsLeft = rec.I32(mcMoveField::ChordCount);
            if (chordsLeft < 0) return Fail(why, "negative chord count");
            // The whole arc is measured at once because a step with takeArcs jumps all of it. With
            // 3 chords 88 + 96 = 184 bytes must be there, while this walk moves on by 88 to check
            // each chord.
            const std::size_t whole = kArcHeaderSize + kMoveRecordSize * static_cast<std::size_t>(chordsLeft);
            if (!Fits(p, end, whole)) return Fail(why, "arc chords pass the end of the buffer");
            step = kArcHeaderSize;
        } else if (kind == mcMoveKind::ExtraData) {
            if (len != static_cast<std::int32_t>(kExtraDataSize)) return Fail(why, "extra data block is not 64 bytes");
            step = kExtraDataSize;
        } else {
            // A record may be longer than its fields, and the surplus is stepped over. A shorter
            // one would make the next record overlap it.
            if (len < static_cast<std::int32_t>(FieldBytes(kind))) return Fail(why, "record length too small");
            step = static_cast<std::size_t>(len);
            if (!Fits(p, end, step)) return Fail(why, "record passes the end of the buffer");
        }
        p += step;
    }
    // Fewer than 32 bytes were left before an end record turned up.
    return Fail(why, "no end record");
}

const char* MoveNumberFault(double value, double limit) {
    // This has to be asked first: a comparison with NaN is false, so the range test alone would
    // let it through.
    if (!std::isfinite(value)) return "is not a finite number";
    return std::fabs(value) > limit ? "is out of range" : nullptr;
}

bool CheckMoveRecordNumbers(const mcMoveRecord& rec, std::string* why) {
    const std::int32_t kind = rec.Kind();
    // Extra data is not a move, so its bytes are not judged as coordinates.
    if (kind == mcMoveKind::ExtraData) return true;
    if (!CheckXYZ(rec, mcMoveField::Start, "start", why) || !CheckXYZ(rec, mcMoveField::End, "end", why)) return false;
    if (rec.IsRotary())
        return CheckNumber(rec.F32(mcMoveField::StartA), kMaxMoveNumber, kind, "start A", why) &&
               CheckNumber(rec.F32(mcMoveField::EndA), kMaxMoveNumber, kind, "end A", why);
    if (kind != mcMoveKind::Arc) return true;
    static const char* const centre[] = {"centre X", "centre Y", "centre Z"};
    // The centre of a flat arc can lie far away from the points it joins. It is held to
    // kMaxMoveNumber like the radius, while the mid point, which the tool passes, has the limit of
    // a coordinate.
    for (int i = 0; i < 3; ++i)
        if (!CheckNumber(rec.F32(mcMoveField::Centre + 4 * i), kMaxMoveNumber, kind, centre[i], why)) return false;
    return CheckXYZ(rec, mcMoveField::Mid, "mid point", why) &&
           CheckNumber(rec.F64(mcMoveField::Radius), kMaxMoveNumber, kind, "radius", why) &&
           CheckNumber(rec.F64(mcMoveField::Bulge), kMaxMoveNumber, kind, "bulge", why) &&
           CheckNumber(rec.F64(mcMoveField::Sweep), kMaxMoveNumber, kind, "sweep", why);
}

double GetStreamTolerance() { return IsAppInMM() ? kStreamToleranceMM : kStreamToleranceInch; }

float DepthToStreamZ(double depth) { return static_cast<float>(GetAppMaterialBlock().GetZBelowSurface(depth)); }

// An early return leaves the plan as a single straight feed, unless Failed is set. Only a span
// that needs two chords or more reaches the end and fills in the arc.
mcArcSpanPlan PlanArcSpan(const vdArcSpan& span, const mcMovePoint& start, double chordTolerance,
                          vdArcSide wasteSide) {
    mcArcSpanPlan plan;
    const double bulge = span.Bulge();
    double radius = 0;
    gePoint3 centre;
    const double sweep = span.CalculateArcAngleInRadians(&radius, &centre);
    const gePoint3 mid = span.ArcMidPoint();
    const gePoint3 s = span.StartPoint3D(), e = span.EndPoint3D();
    const double cx = 0.5 * (s.x + e.x) - mid.x, cy = 0.5 * (s.y + e.y) - mid.y;
    if (std::fabs(bulge) < kMinArcBulge) return plan;
    // The sagitta: a chord within the tolerance of the arc's mid point is the arc,
    // when the chord lies on the waste side of it.
    const bool centreOnWaste = wasteSide == vdArcSide::Centre || (wasteSide == vdArcSide::Left) == (bulge > 0.0);
    // Both sides are squared, which saves the root. A chord of 1 on radius 50 stands 0.0025 off
    // the arc: within a tolerance of 0.01 it is one feed, at 0.001 it is not. If the centre is not
    // on the waste side, the chord would cut into the side to be kept, however small the gap, so
    // PolygonizeBeside has to place the points.
    if (centreOnWaste && chordTolerance * chordTolerance > cx * cx + cy * cy) return plan;
    if (!span.PolygonizeBeside(plan.Points, chordTolerance, wasteSide)) {
        // Kept apart from a plain feed, so that the caller can tell an arc that could not be
        // flattened from one that is nearly straight.
        plan.Failed = true;
        return plan;
    }
    // Two points are one chord, which a feed record says just as well.
    if (plan.Points.size() < 3) return plan;
    plan.AsFeed = false;
    plan.Arc.Radius = radius;
    plan.Arc.Bulge = bulge;
    plan.Arc.Centre[0] = static_cast<float>(centre.x);
    plan.Arc.Centre[1] = static_cast<float>(centre.y);
    // The arc lies level at the height of the start point, so centre and mid point both take its
    // Z.
    plan.Arc.Centre[2] = start.Z;
    plan.Arc.Mid[0] = static_cast<float>(mid.x);
    plan.Arc.Mid[1] = static_cast<float>(mid.y);
    plan.Arc.Mid[2] = start.Z;
    plan.Arc.SweepDegrees = sweep * kDegreesPerRadian;
    // One chord fewer than points: 5 points make 4 feed records, and with the header 88 + 128 =
    // 216 bytes.
    plan.Arc.ChordCount = static_cast<std::int32_t>(plan.Points.size() - 1);
    return plan;
}
