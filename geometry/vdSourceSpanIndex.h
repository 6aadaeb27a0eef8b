#pragma once
// Puts the original curves back into contours that were rebuilt from polygons.
//
// The combining commands (weld, trim, boolean operations) work on polygons: arcs
// and Béziers come back as runs of short lines. Wherever such a run still
// follows the polygon of one of the original spans, the original span can take
// its place again. The index holds the ends of every span of the source group,
// sorted by their distance from a reference point outside the drawing, so that
// the spans ending at a given point are found by a binary search and only the
// few ends at about the same distance need to be compared.
//
// Matching is made at kMatchTolerance in 3-D. Ends whose distances from the
// reference differ by twice that or more cannot match, and are never compared.
#include <cstdint>
#include <memory>
#include <vector>

#include "gePoint.h"

class vdContour;
class vdContourGroup;
class vdSpan;

class vdSourceSpanIndex {
public:
    // One end of a source span.
    struct Entry {
        bool isStart = true;       // the span's start, otherwise its end
        double distanceSq = 0.0;   // squared 2-D distance from the end to the reference
        const vdSpan* span = nullptr;  // owned by the source group
    };

    // How close a rebuilt line's ends must come to a source span's polygon.
    static constexpr double kMatchTolerance = 1e-7;

    // Indexes the group, which must outlive the index and stay unchanged.
    explicit vdSourceSpanIndex(const vdContourGroup* sources);
    // Indexes the group and deletes it with the index.
    explicit vdSourceSpanIndex(std::unique_ptr<vdContourGroup> sources);
    vdSourceSpanIndex(const vdSourceSpanIndex&) = delete;
    vdSourceSpanIndex& operator=(const vdSourceSpanIndex&) = delete;
    ~vdSourceSpanIndex();

    const vdContourGroup* Sources() const { return sources_; }
    bool OwnsSources() const { return owned_ != nullptr; }
    // (2 maxX - minX, 2 maxY - minY) of the sources' box; invalid when nothing
    // was indexed.
    const gePoint2& Reference() const { return reference_; }
    std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries_.size()); }
    // By distanceSq, smallest first; ends at the same distance keep the order of
    // the group (contour by contour, span by span, a start before its end).
    const std::vector<Entry>& Entries() const { return entries_; }

    // The entries whose end may lie within kMatchTolerance of p, as positions
    // [first, last) into Entries(): every end whose distance from the reference
    // differs from p's by less than twice the matching tolerance.
    void FindCandidates(const gePoint2& p, std::size_t& first, std::size_t& last) const;

    // A copy of contour in which the runs of lines that follow a source span's
    // polygon at tol are replaced by (a copy of) that span. A run that covers
    // only part of a source span gets the part of the span it covers. Null when
    // nothing is indexed, the contour is null or empty, tol <= 0, or the copy
    // fails or ends up without spans.
    std::unique_ptr<vdContour> RestoreSourceSpans(const vdContour* contour, double tol) const;

private:
    void Build();

    std::unique_ptr<vdContourGroup> owned_;
    const vdContourGroup* sources_ = nullptr;
    gePoint2 reference_;
    std::vector<Entry> entries_;
};
