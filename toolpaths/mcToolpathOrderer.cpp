/*
 * Turns the cut sections of a toolpath's move stream, or the contours of a group, into segments
 * with a start, an end and a box, lets OptimiseToolpathOrder arrange them, and rebuilds the stream
 * or the group in that order. For a stream, building and rewriting are two steps that share the
 * orderer: its segments point at the stream's own bytes, so the new stream is finished before it
 * replaces the old one, and the segments are dropped right after. Each result is checked for its
 * count before the input is touched.
 */
#include "mcToolpathOrderer.h"

#include <cmath>
#include <string>

#include "mcMoveStream.h"
#include "mcRampWriters.h"
#include "mcSequencingData.h"
#include "mcToolpath.h"
#include "utMessageBox.h"
#include "vdContour.h"
#include "vdContourGroup.h"

const char* const kOrdererDifferentHeightsText =
    "Internal Error: Attempt to optimize toolpath segments with different z values\n\nOptimisation pass "
    "ignored\n\nPlease report this problem to Corvane";

namespace {

constexpr mcStepOptions kExpanded{};
// Sections whose starts differ by more than this in Z (job units) are passes at
// different depths: ordering them across depths would cut a deeper pass first.
constexpr double kSameHeight = 0.001;
// Points of the stream closer than this (job units) need no rapid between them.
constexpr double kSamePoint = 0.0001;

// Makes a rotary rapid compare equal to a plain one. Arc is returned as it is, so clearing the bit
// cannot turn it into another kind.
std::int32_t BaseKind(std::int32_t kind) { return kind == mcMoveKind::Arc ? kind : kind & ~mcMoveKind::RotaryBit; }

mcTPO_Point ToSegmentPoint(const mcMovePoint& p) { return {p.X, p.Y, p.Z, p.A}; }
mcMovePoint ToMovePoint(const mcTPO_Point& p) { return {p.X, p.Y, p.Z, p.A}; }

void AddToBox(geBox2& box, const mcMovePoint& p) {
    box.Merge(p.X, p.Y);
}

// The records from the stream's start up to its end record, by the stepping rule.
std::vector<const std::uint8_t*> StreamRecords(const std::uint8_t* data, std::size_t size) {
    // The list holds addresses inside the caller's buffer, not copies, so it is valid only while
    // that buffer is.
    std::vector<const std::uint8_t*> records;
    ForEachMoveRecord(data, size, kExpanded, [&](mcMoveRecord rec) {
        records.push_back(rec.at);
        return true;
    });
    return records;
}

// Pairs the section markers; false for a start inside an open section, an end
// without one, a section left open, or no section at all.
bool CollectSections(const std::vector<const std::uint8_t*>& records, mcToolpathOrderer& orderer) {
    // Owns the section being read until its end marker; an early return frees it.
    std::unique_ptr<mcTPO_SegmentMcToolpath> open;
    for (const std::uint8_t* at : records) {
        const mcMoveRecord rec{at};
        const std::int32_t kind = BaseKind(rec.Kind());
        if (kind == mcMoveKind::SectionStart) {
            if (open) return false;
            open = std::make_unique<mcTPO_SegmentMcToolpath>();
            open->SectionStart = at;
            open->Start = ToSegmentPoint(rec.Start());
            open->Box = geBox2();
        } else if (kind == mcMoveKind::SectionEnd) {
            if (!open) return false;
            open->SectionEnd = at;
            open->End = ToSegmentPoint(rec.End());
            // The raw pointer is taken before the move, because open is null afterwards; the
            // segment itself keeps its address.
            orderer.SegmentPointers.push_back(open.get());
            orderer.Segments.push_back(std::move(open));
            continue;
        }
        // A start marker has just set open and falls through to here, so its points count for the
        // box, while the end marker's do not.
        if (open) {
            AddToBox(open->Box, rec.Start());
            AddToBox(open->Box, rec.End());
        }
    }
    return !open && !orderer.Segments.empty();
}

// Each start is measured against the first section, not its neighbour, so small steps cannot add
// up: starts at 0, 0.0008 and 0.0016 fail on the third. The list must not be empty.
bool SameSectionHeights(const mcToolpathOrderer& orderer) {
    const float z0 = orderer.Segments.front()->Start.Z;
    for (const auto& s : orderer.Segments)
        if (std::fabs(static_cast<double>(s->Start.Z) - z0) > kSameHeight) return false;
    return true;
}

// Returns the same size whether or not the sink writes, so a pass that only counts and a pass that
// writes arrive at the same offsets.
template <class Sink>
std::size_t CopyBytes(Sink& sink, const std::uint8_t* from, std::size_t size, std::size_t at) {
    if constexpr (Sink::kWrites) sink.Put(at, from, size);
    return size;
}

// Returns the bytes added, 0 when the points coincide, so callers can add it to their offset
// unconditionally.
template <class Sink>
std::size_t RapidUnlessSame(Sink& sink, const mcMovePoint& from, const mcMovePoint& to, std::size_t at) {
    if (IsSameStreamPoint(from, to, kSamePoint)) return 0;
    return WriteLineMove(sink, mcMoveKind::Rapid, from, to, at);
}

// The new stream: the head up to the first section start, the sections in their
// new order joined by rapids, the tail after the last section end, an end record.
template <class Sink>
std::size_t WriteReordered(Sink& sink, const std::vector<const std::uint8_t*>& records,
                           const mcTPO_SegmentArray& ordered) {
    // The casts hold because the optimiser was given only segments of this type, made by
    // CollectSections.
    const auto* first = static_cast<const mcTPO_SegmentMcToolpath*>(ordered.front());
    const auto* last = static_cast<const mcTPO_SegmentMcToolpath*>(ordered.back());
    const mcMovePoint f = ToMovePoint(first->Start), g = ToMovePoint(last->End);
    std::size_t at = 0;

    // firstStart is the index of the first section marker, and everything before it is the head;
    // lastEnd is the index of the last end marker, and everything after it is the tail. Both refer
    // to the old order.
    std::size_t firstStart = 0, lastEnd = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::int32_t kind = BaseKind(mcMoveRecord{records[i]}.Kind());
        if (kind == mcMoveKind::SectionStart && firstStart == 0 && i > 0) firstStart = i;
        if (kind == mcMoveKind::SectionEnd) lastEnd = i;
    }
    for (std::size_t i = 0; i < firstStart; ++i) {
        const mcMoveRecord rec{records[i]};
        const std::int32_t kind = BaseKind(rec.Kind());
        // The head's last rapid led to the section that used to be first. It is replaced by one
        // from the same origin to the new first section, or dropped if that section starts there.
        if (i + 1 == firstStart && kind == mcMoveKind::Rapid) {
            at += RapidUnlessSame(sink, rec.Start(), f, at);
            continue;
        }
        at += CopyBytes(sink, rec.at, MoveRecordSpan(rec), at);
        // With no rapid between the start record and the first section, one is added here, since
        // the new first section may begin elsewhere.
        if (i + 1 == firstStart && kind == mcMoveKind::Start) at += RapidUnlessSame(sink, rec.Start(), f, at);
    }

    const mcTPO_SegmentMcToolpath* previous = nullptr;
    for (const mcTPO_Segment* s : ordered) {
        const auto* seg = static_cast<const mcTPO_SegmentMcToolpath*>(s);
        if (previous) at += RapidUnlessSame(sink, ToMovePoint(previous->End), ToMovePoint(seg->Start), at);
        // SectionEnd points at the beginning of the end marker, so its span is added to include
        // the marker. A section's records lie next to each other, which lets one copy take them
        // all.
        const std::uint8_t* end = seg->SectionEnd + MoveRecordSpan(mcMoveRecord{seg->SectionEnd});
        at += CopyBytes(sink, seg->SectionStart, static_cast<std::size_t>(end - seg->SectionStart), at);
        previous = seg;
    }

    for (std::size_t i = lastEnd + 1; i < records.size(); ++i) {
        const mcMoveRecord rec{records[i]};
        // A tail rapid keeps its destination but now leaves from the end of the section that is
        // cut last.
        if (BaseKind(rec.Kind()) == mcMoveKind::Rapid)
            at += RapidUnlessSame(sink, g, rec.End(), at);
        else
            at += CopyBytes(sink, rec.at, MoveRecordSpan(rec), at);
    }
    return at + WritePointMove(sink, mcMoveKind::End, mcMoveRecord{records.front()}.Start(), at);
}

template <class Segment>
bool OrderGroup(vdContourGroup& group, const mcSequencingData& sequencing, const gePoint3& start, bool skipEmpty) {
    if (group.Count() < 2) return true;
    // owned keeps the segments alive while segments and the optimiser's result hold plain pointers
    // to them.
    std::vector<std::unique_ptr<Segment>> owned;
    std::vector<vdContour*> empties;
    mcTPO_SegmentArray segments;
    for (auto pos = group.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c == nullptr || c->IsEmpty()) {
            if (!skipEmpty) return false;
            empties.push_back(c);
            continue;
        }
        auto seg = std::make_unique<Segment>(c);
        const gePoint3& s = c->StartPoint3D();
        const gePoint3& e = c->EndPoint3D();
        seg->Start = {static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z), 0.0f};
        seg->End = {static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z), 0.0f};
        seg->Box = c->BoundingBox2D();
        segments.push_back(seg.get());
        owned.push_back(std::move(seg));
    }
    mcTPO_OptimiseResult result;
    const mcTPO_Point from{static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z), 0.0f};
    // The driver needs at least one segment; a list of only empty contours has
    // nothing to order.
    if (segments.empty() || !OptimiseToolpathOrder(result, &segments, sequencing, from)) return false;
    std::unique_ptr<mcTPO_SegmentArray> ordered = result.GetOrderedSegments();
    // Checked before the group is emptied: a shorter result would lose contours. With 5 contours
    // of which 2 are empty, 3 segments go in and 3 must come back.
    if (!ordered || ordered->size() != segments.size()) return false;
    // From here on nothing can fail. The contours have to outlive this call, because they are
    // added back from the segments.
    group.RemoveAll();
    for (mcTPO_Segment* s : *ordered) group.AddTail(static_cast<Segment*>(s)->contour);
    // Nothing refers to a contour the group dropped any more.
    if (group.OwnsContours())
        for (vdContour* c : empties) delete c;
    return true;
}

}  // namespace

// Validates the stream, collects its sections, checks their heights and runs the optimiser from
// the home position. Each failure after the null check returns an orderer with no usable order, so
// callers test Ordered rather than the pointer.
std::unique_ptr<mcToolpathOrderer> BuildToolpathOrderer(mcToolpath* toolpath, const mcSequencingData& sequencing) {
    if (toolpath == nullptr) return nullptr;
    auto orderer = std::make_unique<mcToolpathOrderer>();
    const std::uint8_t* data = toolpath->GetMoveData();
    const std::size_t size = toolpath->GetMoveDataSize();
    if (!ValidateMoveStream(data, size)) return orderer;
    const mcSequencingData copy(sequencing);
    if (!CollectSections(StreamRecords(data, size), *orderer)) {
        DestroyToolpathOrderer(orderer.get());
        return orderer;
    }
    // A single section has no other height to differ from, so it goes straight to the optimiser.
    if (orderer->Segments.size() >= 2 && !SameSectionHeights(*orderer)) {
        ShowMessageBox(kOrdererDifferentHeightsText, utMB_OK);
        DestroyToolpathOrderer(orderer.get());
        return orderer;
    }
    const mcToolpathPosData& pos = toolpath->GetPosData();
    const mcTPO_Point home{pos.HomeX, pos.HomeY, pos.HomeZ, pos.HomeA};
    orderer->Ordered = OptimiseToolpathOrder(orderer->Result, &orderer->SegmentPointers, copy, home);
    return orderer;
}

// Works once per build: success clears the orderer, so a second call finds Ordered false and
// returns false.
bool ReorderToolpathMoves(mcToolpathOrderer* orderer, mcToolpath* toolpath) {
    if (orderer == nullptr || toolpath == nullptr || !orderer->Ordered) return false;
    std::unique_ptr<mcTPO_SegmentArray> ordered = orderer->Result.GetOrderedSegments();
    if (!ordered || ordered->empty() || ordered->size() != orderer->Segments.size()) return false;
    const std::vector<const std::uint8_t*> records = StreamRecords(toolpath->GetMoveData(), toolpath->GetMoveDataSize());
    if (records.empty()) return false;
    // The sections are copied out of the current stream, so the new bytes are built in a separate
    // buffer and handed over only when complete.
    std::vector<std::uint8_t> bytes =
        mcBuildMoveStream([&](auto& sink) { return WriteReordered(sink, records, *ordered); });
    if (bytes.empty()) return false;
    toolpath->SetMoveData(std::move(bytes));
    // The segments still point into the stream that was just replaced, so they must go now.
    DestroyToolpathOrderer(orderer);
    return true;
}

// Empties the orderer but does not delete it. The lists of plain pointers are cleared before the
// segments they refer to, and a repeated call does no harm.
void DestroyToolpathOrderer(mcToolpathOrderer* orderer) {
    if (orderer == nullptr) return;
    orderer->Result.Clear();
    orderer->SegmentPointers.clear();
    orderer->Segments.clear();
    orderer->Ordered = false;
}

bool ReorderToolpathSections(mcToolpath& toolpath, const mcSequencingData& sequencing) {
    std::unique_ptr<mcToolpathOrderer> orderer = BuildToolpathOrderer(&toolpath, sequencing);
    const bool done = ReorderToolpathMoves(orderer.get(), &toolpath);
    // After success the orderer is already empty; this call matters when the reorder failed.
    DestroyToolpathOrderer(orderer.get());
    return done;
}

bool OrderContoursForMachining(vdContourGroup& group, const mcSequencingData& sequencing, const gePoint3& start) {
    return OrderGroup<mcTPO_SegmentContourSort>(group, sequencing, start, false);
}

bool OrderContourListForMachining(vdContourGroup& group, const mcSequencingData& sequencing, const gePoint3& start) {
    return OrderGroup<mcTPO_SegmentContour>(group, sequencing, start, true);
}
