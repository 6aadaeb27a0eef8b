#pragma once
// Reordering what a calculation produced: the cut sections of a finished
// toolpath's move stream, and the contours of a group before a toolpath is built
// from them, through the ordering driver of mcToolpathOrder.h.
//
//     std::unique_ptr<mcToolpathOrderer> o = BuildToolpathOrderer(&tp, sequencing);
//     ReorderToolpathMoves(o.get(), &tp);       // false: the stream is as it was
//     DestroyToolpathOrderer(o.get());
//
// A cut section runs from a section start record (kind 0) to the next section
// end (kind 1), both included; sections are copied byte for byte, and the rapids
// between them, the head's last rapid and the tail's rapids are rebuilt for the
// new order. Points compare within 0.0001 (IsSameStreamPoint) in the job's units.
//
// Failure leaves the stream or the group unchanged: no stream or one the
// validator refuses, unpaired section markers, sections that start at heights
// more than 0.001 apart (the only failure that shows a message), an unknown
// sequencing option, a failed optimiser, a rewrite whose two passes disagree.
// The segments point into the toolpath's stream: nothing may change it between
// build and reorder. User-interface thread only (the message box).
#include <cstdint>
#include <memory>
#include <vector>

#include "gePoint.h"
#include "mcToolpathOrder.h"

class mcSequencingData;
class mcToolpath;
class vdContour;
class vdContourGroup;

// One cut section of a stream (records not owned).
class mcTPO_SegmentMcToolpath : public mcTPO_Segment {
public:
    const std::uint8_t* SectionStart = nullptr;
    const std::uint8_t* SectionEnd = nullptr;
};

// A contour of a group being reordered (not owned).
class mcTPO_SegmentContourSort : public mcTPO_Segment {
public:
    explicit mcTPO_SegmentContourSort(vdContour* c = nullptr) : contour(c) {}
    vdContour* contour;
};
class mcTPO_SegmentContour : public mcTPO_Segment {
public:
    explicit mcTPO_SegmentContour(vdContour* c = nullptr) : contour(c) {}
    vdContour* contour;
};

class mcToolpathOrderer {
public:
    mcTPO_OptimiseResult Result;
    std::vector<std::unique_ptr<mcTPO_SegmentMcToolpath>> Segments;
    // The segments as the driver takes them (the same pointers).
    mcTPO_SegmentArray SegmentPointers;
    // Whether the ordering ran and succeeded; ReorderToolpathMoves needs it.
    bool Ordered = false;
};

// The exact text shown when the sections start at different heights.
extern const char* const kOrdererDifferentHeightsText;

// Builds the segments of the toolpath's stream and orders them. Null without a
// toolpath; otherwise an orderer, Ordered false when there was nothing to order.
std::unique_ptr<mcToolpathOrderer> BuildToolpathOrderer(mcToolpath* toolpath, const mcSequencingData& sequencing);
// Rewrites the stream in the ordered sequence; false leaves it unchanged.
bool ReorderToolpathMoves(mcToolpathOrderer* orderer, mcToolpath* toolpath);
// Deletes the segments and clears the driver.
void DestroyToolpathOrderer(mcToolpathOrderer* orderer);

// Build, reorder, destroy in one call.
bool ReorderToolpathSections(mcToolpath& toolpath, const mcSequencingData& sequencing);

// Reorders the group's contours for machining from `start`. Fewer than 2 contours:
// unchanged, true. OrderContoursForMachining refuses a group with an empty
// contour; OrderContourListForMachining leaves empty contours out of the result
// (an owning group deletes them). False leaves the group unchanged.
bool OrderContoursForMachining(vdContourGroup& group, const mcSequencingData& sequencing, const gePoint3& start);
bool OrderContourListForMachining(vdContourGroup& group, const mcSequencingData& sequencing, const gePoint3& start);
