#pragma once
// The move stream: every calculated toolpath keeps its moves in one contiguous
// buffer of variable-length little-endian records, which the toolpath owns and
// stores byte for byte in the document, and which every consumer steps through.
//
// Record header (32 bytes): i32 kind; f32 start X, Y, Z; f32 end X, Y, Z; i32 length.
// Rotary kinds (bit 0x100) add f32 start A and end A at offsets 32 and 36 and say
// their length in the length word (40 for ours). An arc header (kind 4) is 88
// bytes: the header, f64 radius, f64 bulge (below 0 clockwise), f32 centre X, Y, Z,
// f32 mid point X, Y, Z, f64 sweep in degrees, i32 N, 4 unused bytes (zero); N feed
// chords of 32 bytes follow it. Kind 5 is a 64-byte block readers skip.
//
// Building runs one code path twice, over a byte sink:
//
//     std::vector<std::uint8_t> s = mcBuildMoveStream([&](auto& sink) {
//         std::size_t at = 0;
//         at += WritePointMove(sink, mcMoveKind::Start, home, at);
//         ...
//         return at; });            // empty when the two passes disagree
//
// Reading: a stream from outside (a file) is checked once with ValidateMoveStream;
// NextMoveRecord never steps past the buffer's end even on an unchecked stream.
// Coordinates are in the job's units. No shared state; any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gePoint.h"
#include "mcMovePoint.h"

class vdArcSpan;
enum class vdArcSide : std::int32_t;

namespace mcMoveKind {
inline constexpr std::int32_t SectionStart = 0;
inline constexpr std::int32_t SectionEnd = 1;
inline constexpr std::int32_t Rapid = 2;
inline constexpr std::int32_t Feed = 3;
inline constexpr std::int32_t Arc = 4;
inline constexpr std::int32_t ExtraData = 5;
inline constexpr std::int32_t Plunge = 7;
inline constexpr std::int32_t Retract = 8;
inline constexpr std::int32_t Start = 9;
inline constexpr std::int32_t End = 10;
inline constexpr std::int32_t RotaryBit = 0x100;
inline constexpr std::int32_t RotarySectionStart = 256;
inline constexpr std::int32_t RotarySectionEnd = 257;
inline constexpr std::int32_t RotaryRapid = 258;
inline constexpr std::int32_t RotaryFeed = 259;
inline constexpr std::int32_t RotaryPlunge = 260;
inline constexpr std::int32_t RotaryRetract = 261;
inline constexpr std::int32_t RotaryStart = 262;
inline constexpr std::int32_t RotaryEnd = 263;
}  // namespace mcMoveKind

inline constexpr std::size_t kMoveRecordSize = 32;
inline constexpr std::size_t kRotaryRecordSize = 40;
inline constexpr std::size_t kArcHeaderSize = 88;
inline constexpr std::size_t kExtraDataSize = 64;

// Field offsets of a record.
namespace mcMoveField {
inline constexpr std::size_t Kind = 0, Start = 4, End = 16, Length = 28, StartA = 32, EndA = 36;
inline constexpr std::size_t Radius = 32, Bulge = 40, Centre = 48, Mid = 60, Sweep = 72, ChordCount = 80;
}  // namespace mcMoveField

// ---- sinks ----------------------------------------------------------------------

// The sizing pass: accepts everything, keeps nothing.
struct mcCountingSink {
    static constexpr bool kWrites = false;
    bool Put(std::size_t, const void*, std::size_t) { return true; }
};

// The writing pass: a buffer of fixed capacity. A write that would pass the end
// writes nothing and marks the sink overflowed.
class mcBufferSink {
public:
    static constexpr bool kWrites = true;
    mcBufferSink(std::uint8_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    bool Put(std::size_t offset, const void* bytes, std::size_t size) {
        if (offset > capacity_ || size > capacity_ - offset) {
            overflowed_ = true;
            return false;
        }
        std::memcpy(buffer_ + offset, bytes, size);
        return true;
    }
    bool Overflowed() const { return overflowed_; }

private:
    std::uint8_t* buffer_;
    std::size_t capacity_;
    bool overflowed_ = false;
};

// ---- record bytes -----------------------------------------------------------------

// The 32 bytes of a line or point record.
void EncodeLineRecord(std::uint8_t* out, std::int32_t kind, const mcMovePoint& start, const mcMovePoint& end);
struct mcArcFields {
    double Radius = 0;
    double Bulge = 0;
    float Centre[3] = {0, 0, 0};
    float Mid[3] = {0, 0, 0};
    double SweepDegrees = 0;
    std::int32_t ChordCount = 0;
};
// The 88 bytes of an arc header.
void EncodeArcHeader(std::uint8_t* out, const mcMovePoint& start, const mcMovePoint& end, const mcArcFields& arc);

// ---- writers (each returns the bytes its record(s) take) ---------------------------

template <class Sink>
std::size_t WriteLineMove(Sink& sink, std::int32_t kind, const mcMovePoint& start, const mcMovePoint& end,
                          std::size_t offset) {
    if constexpr (Sink::kWrites) {
        std::uint8_t rec[kMoveRecordSize];
        EncodeLineRecord(rec, kind, start, end);
        sink.Put(offset, rec, sizeof rec);
    }
    return kMoveRecordSize;
}
template <class Sink>
std::size_t WritePointMove(Sink& sink, std::int32_t kind, const mcMovePoint& point, std::size_t offset) {
    return WriteLineMove(sink, kind, point, point, offset);
}
template <class Sink>
std::size_t WriteArcMove(Sink& sink, const mcMovePoint& start, const mcMovePoint& end, const mcArcFields& arc,
                         std::size_t offset) {
    if constexpr (Sink::kWrites) {
        std::uint8_t rec[kArcHeaderSize];
        EncodeArcHeader(rec, start, end, arc);
        sink.Put(offset, rec, sizeof rec);
    }
    return kArcHeaderSize;
}

// How an arc span goes into the stream: one feed, or a header and its chords.
struct mcArcSpanPlan {
    bool Failed = false;             // the span could not be flattened: nothing to write
    bool AsFeed = true;
    mcArcFields Arc;
    std::vector<gePoint2> Points;    // the flattened points, first = start
};
// Chord tolerance decides: below bulge 1e-6, a sagitta within the tolerance or
// fewer than 3 flattened points give one feed. `wasteSide` is the side of the
// path (as travelled) that may be cut into: the chords stay on it
// (vdArcSpan::PolygonizeBeside), and an arc bending away from it is never one
// feed, since its chord would cut into what must remain. The default,
// vdArcSide::Centre, keeps the chords between the arc and its centre.
mcArcSpanPlan PlanArcSpan(const vdArcSpan& span, const mcMovePoint& start, double chordTolerance,
                          vdArcSide wasteSide = vdArcSide{});

// A chord's end: the flattened point at the arc's start Z (A 0, as the writers make no rotary records).
inline mcMovePoint ChordPoint(const gePoint2& p, const mcMovePoint& start) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), start.Z, 0.0f};
}
// Writes the span as one feed (32), as a header and N chords (88 + 32 N), or
// nothing (0) when it cannot be flattened. Chords lie at the start's Z, on the
// waste side as PlanArcSpan places them.
template <class Sink>
std::size_t WriteArcSpanMoves(Sink& sink, const vdArcSpan& span, const mcMovePoint& start, const mcMovePoint& end,
                              std::size_t offset, double chordTolerance, vdArcSide wasteSide = vdArcSide{},
                              mcArcSpanPlan* scratch = nullptr);

// ---- building ---------------------------------------------------------------------

// Runs build(sink) with a counting sink, then into a buffer of that size. Empty
// when the sizing pass gives 0, or when the writing pass overflows or ends at a
// different total: a builder that decided differently the second time gives up.
template <class Build>
std::vector<std::uint8_t> mcBuildMoveStream(Build&& build) {
    mcCountingSink counter;
    const std::size_t size = build(counter);
    if (size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    mcBufferSink writer(bytes.data(), bytes.size());
    const std::size_t written = build(writer);
    if (writer.Overflowed() || written != size) return {};
    return bytes;
}

// ---- reading ------------------------------------------------------------------------

// A view of one record. `at` must leave at least 32 bytes (ValidateMoveStream or
// NextMoveRecord guarantee it).
struct mcMoveRecord {
    const std::uint8_t* at = nullptr;

    std::int32_t Kind() const { return I32(mcMoveField::Kind); }
    std::int32_t LengthWord() const { return I32(mcMoveField::Length); }
    bool IsRotary() const { return (Kind() & mcMoveKind::RotaryBit) != 0; }
    mcMovePoint Start() const { return Point(mcMoveField::Start, mcMoveField::StartA); }
    mcMovePoint End() const { return Point(mcMoveField::End, mcMoveField::EndA); }
    // Arc header fields (kind 4 only).
    mcArcFields Arc() const;

    std::int32_t I32(std::size_t off) const { std::int32_t v; std::memcpy(&v, at + off, 4); return v; }
    float F32(std::size_t off) const { float v; std::memcpy(&v, at + off, 4); return v; }
    double F64(std::size_t off) const { double v; std::memcpy(&v, at + off, 8); return v; }

private:
    mcMovePoint Point(std::size_t xyz, std::size_t aOff) const {
        return {F32(xyz), F32(xyz + 4), F32(xyz + 8), IsRotary() ? F32(aOff) : 0.0f};
    }
};

// Editing a record in place.
void SetRecordPoint(std::uint8_t* rec, std::size_t xyzOffset, const mcMovePoint& p, bool withA);
inline void SetRecordFloat(std::uint8_t* rec, std::size_t off, float v) { std::memcpy(rec + off, &v, 4); }
inline void SetRecordDouble(std::uint8_t* rec, std::size_t off, double v) { std::memcpy(rec + off, &v, 8); }

// The bytes a record takes with everything it owns: 88 + 32 N for an arc header,
// the length word otherwise.
std::size_t MoveRecordSpan(const mcMoveRecord& rec);

// The bytes a record of that kind needs before its fields can be read: 88 for
// an arc header, 64 for extra data, 40 for rotary kinds, else 32.
std::size_t MoveRecordFieldBytes(std::int32_t kind);
// Whether a walk may begin at the first record of these bytes.
inline bool CanBeginWalk(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kMoveRecordSize) return false;
    std::int32_t kind;
    std::memcpy(&kind, data, 4);
    return size >= MoveRecordFieldBytes(kind);
}

struct mcStepOptions {
    bool takeArcs = false;        // arcs whole (else their chords as feeds)
    bool wantExtraData = false;   // kind 5 blocks visited (else skipped)
};
// The record after `current` in a stream that ends at `end`, or null when the
// walk is over: the next record is an end record, or stepping would leave the
// buffer (a damaged stream stops rather than reads beyond it).
const std::uint8_t* NextMoveRecord(const std::uint8_t* current, const std::uint8_t* end, mcStepOptions options);
std::uint8_t* NextMoveRecord(std::uint8_t* current, std::uint8_t* end, mcStepOptions options);

// True when the stream can be walked safely: first record kind 9 (or 262); every
// length word at least 32 (40 for rotary kinds) and inside the buffer; arc headers
// 88 long with 0 <= N and their chords inside; kind 5 blocks of 64; only known
// kinds; an end record before the buffer ends; every record's numbers as
// CheckMoveRecordNumbers wants them. `why` gets the first fault.
bool ValidateMoveStream(const std::uint8_t* data, std::size_t size, std::string* why = nullptr);

// A point further than this from the origin, in the stream's units (a kilometre
// in millimetres, 25 km in inches), is on no machine: the number is damaged.
inline constexpr double kMaxMoveCoordinate = 1e6;
// The other numbers of a record (arc radius, centre, bulge and sweep, rotary A)
// may lie beyond any machine but not beyond this: the flattest arc a writer makes
// (bulge 1e-6) across the whole coordinate range has a radius near 2.5e11, and
// 1e15 degrees of A are more turns than a spiral cut ever makes.
inline constexpr double kMaxMoveNumber = 1e15;
// Whether every number of the record is finite, its points (start, end, an arc's
// mid point) within kMaxMoveCoordinate and the rest within kMaxMoveNumber; false
// with the record and field named in `why`. Kind 5 blocks have no numbers we know.
// The record must hold MoveRecordFieldBytes(kind) bytes.
bool CheckMoveRecordNumbers(const mcMoveRecord& rec, std::string* why = nullptr);
// What is wrong with one number against its limit ("is not a finite number",
// "is out of range"), or null when it is fit.
const char* MoveNumberFault(double value, double limit);

// Visits the records of a valid stream by the stepping rule, from the start record
// to the one before the end record. fn(mcMoveRecord) returning false stops.
template <class Fn>
void ForEachMoveRecord(const std::uint8_t* data, std::size_t size, mcStepOptions options, Fn&& fn) {
    if (!CanBeginWalk(data, size)) return;
    const std::uint8_t* end = data + size;
    for (const std::uint8_t* p = data; p != nullptr; p = NextMoveRecord(p, end, options)) {
        if (!fn(mcMoveRecord{p})) return;
    }
}
// The same with writable records.
template <class Fn>
void ForEachMoveRecordMutable(std::uint8_t* data, std::size_t size, mcStepOptions options, Fn&& fn) {
    if (!CanBeginWalk(data, size)) return;
    std::uint8_t* end = data + size;
    for (std::uint8_t* p = data; p != nullptr; p = NextMoveRecord(p, end, options)) {
        if (!fn(p)) return;
    }
}

// ---- helpers of the builders ----------------------------------------------------------

// 0.001 in millimetre jobs, the same length in inches otherwise.
double GetStreamTolerance();
// The absolute Z of a depth below the job's material surface, as a float.
float DepthToStreamZ(double depth);

// ---- template bodies ------------------------------------------------------------------

template <class Sink>
std::size_t WriteArcSpanMoves(Sink& sink, const vdArcSpan& span, const mcMovePoint& start, const mcMovePoint& end,
                              std::size_t offset, double chordTolerance, vdArcSide wasteSide,
                              mcArcSpanPlan* scratch) {
    mcArcSpanPlan local;
    mcArcSpanPlan& plan = scratch != nullptr ? *scratch : local;
    plan = PlanArcSpan(span, start, chordTolerance, wasteSide);
    if (plan.Failed) return 0;
    if (plan.AsFeed) return WriteLineMove(sink, mcMoveKind::Feed, start, end, offset);
    std::size_t at = offset + WriteArcMove(sink, start, end, plan.Arc, offset);
    mcMovePoint prev = start;
    for (std::size_t i = 1; i < plan.Points.size(); ++i) {
        const mcMovePoint next = ChordPoint(plan.Points[i], start);
        at += WriteLineMove(sink, mcMoveKind::Feed, prev, next, at);
        prev = next;
    }
    return at - offset;
}
