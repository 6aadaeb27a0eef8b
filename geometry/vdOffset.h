#pragma once
// Offsetting contour groups: the offset command, the scripts and the profile,
// pocket, bevel and relief toolpaths all come here.
//
//     std::unique_ptr<vdContourGroup> out = Offset(group, -2.0, 0.0, 1, true);   // 2 inwards
//
// The road of one offset: the group is cloned; an outward offset lays a frame
// rectangle round the clone (the region between frame and drawing is then the
// material side); the Voronoi diagram of the clone is computed (which orients
// outer boundaries anticlockwise and holes clockwise); a vdOffsetCreator walks it
// and its pieces are joined into contours; the frame's own offset is dropped; the
// result is oriented, or linked to its sources by UUID; the diagram is destroyed.
//
// Distances are signed: positive outwards, negative inwards. Offsets of arcs are
// arcs when keepArcs is set (otherwise arcs go in as chords at 0.01 mm). The
// working tolerance is 0.05 mm (0.001968503937 in) in the job's units, but never
// more than 100 times the first contour's tolerance (OffsetAtTolerance takes
// the caller's).
//
// Orientation of the result: inward offsets follow their sources (outer
// boundaries anticlockwise, holes clockwise); a single outward offset is oriented
// by its nesting; repeated outward offsets (rings at a stepover) all run
// anticlockwise.
//
// Every result is a new owning group for the caller, or null when there is
// nothing (an offset inwards beyond half the width), when the diagram failed (its
// message was shown) or the user cancelled. User-interface thread only.
//
// Speed: a group splits into clusters that cannot influence each other (inwards
// an outer boundary with its holes; outwards, for single offsets, contours whose
// boxes grown by the distance touch). Each cluster is offset with a diagram and
// engine of its own, on a pool of OffsetThreadCount() threads (the calling thread
// among them, and the only one that asks the progress bar; a Cancel stops the
// pool between clusters). The copy of the group, the boxes that split it and what
// follows a cluster's walk (its input freed, its rings turned and flattened) run
// on the same threads, so that little but the split and the join is left serial.
// The results are joined in the clusters' order (the
// order of their first contours in the group; pocket passes pass by pass), so
// they are the same to the bit whatever the thread count. Each cluster's diagram
// has its own integer grid: against one diagram of the whole group the results
// agree within the working tolerance.
//
// The diagram sees arcs as chords (within the working tolerance, finer for
// small distances and for medial paths); offsets beside arcs are arcs about the
// arcs' centres with their ends where the true offsets of neighbouring sites
// cross, so the chords decide only which sites an offset runs beside.
#include <memory>

class vdContour;
class vdContourGroup;
class vdProgress;
class vdToolProfile;

// The threads offsets use: the count set, or the machine's hardware threads when
// none (0) is set. 1 runs everything on the calling thread; more share the row
// loop's kept workers (utParallelRows.h). The count is not cut to the processors
// the process is held to: on a machine shared with other work, more threads than
// processors win the offset a larger share of them.
int OffsetThreadCount();
void SetOffsetThreadCount(int count);
// Tests only (null in the program): a clustered offset calls the hook on every
// lane but the calling thread's before that lane takes any work, and on the
// calling thread's lane (0, the only one that asks the progress bar) once it has
// stopped taking work and no other lane is running. A test that holds the other
// lanes in the first call until the second knows the calling thread met its
// Cancel while work was left, however the threads were scheduled.
void SetOffsetLaneHookForTests(void (*hook)(int lane));
// True when no closed contours of the group cross (two of them, or one with
// itself) as SimpleRegionWhereCrossing decides it (vdCrossingRegion.h); false
// when some do or when that cannot be told cheaply, which leaves the answer to
// that search. The work is shared out among the offset threads: sets of
// contours whose boxes meet, each cleared by coarse polygons where it can be and
// searched otherwise. Any thread that is not itself an offset lane.
bool NoClosedContoursCross(const vdContourGroup& group, double nestTol);
// How many clusters an offset of the group at distance (and stepover) splits into.
int CountOffsetClusters(const vdContourGroup& group, double distance, double stepover, bool bothSides);

// OffsetEx with no linking, no medial paths, one side only, no tool or progress.
std::unique_ptr<vdContourGroup> Offset(const vdContourGroup& group, double distance, double stepover, int passes,
                                       bool keepArcs);

// The offset at `distance` (stepover <= 0), or the rings at distance,
// distance + stepover, ... (at most `passes`; for passes <= 0 until a pass gives
// nothing, and outwards until the rings would meet the frame).
//   linkToSources  a single offset takes the UUID and index of the contour it was
//                  made from (the whole result is null when linking fails);
//                  *unmatched (may be null) tells whether some offset found none
//   medialPaths    also the medial-axis path of regions narrower than the
//                  distance, with heights minus the clearance
//   bothSides      offsets on both sides of every contour (open vectors)
//   tool           maps the heights through the tool's profile (may be null)
//   progress       the caller's bar (may be null)
std::unique_ptr<vdContourGroup> OffsetEx(const vdContourGroup& group, double distance, double stepover, int passes,
                                         bool keepArcs, bool linkToSources, bool* unmatched, bool medialPaths,
                                         bool bothSides, const vdToolProfile* tool, vdProgress* progress);

// One offset at `distance` with arcs kept, made at the working tolerance
// `tolerance` (job units) instead of OffsetEx's: for offsets that later work
// follows more closely than OffsetEx's 0.05 mm, whose results flatten arcs of
// a smaller sagitta than that into their chords. The diagram's chords of arcs
// and the result's contours take that tolerance too, and a finer one costs the
// diagram more chords. Null as for OffsetEx, and for a tolerance that is not a
// finite number above 0.
std::unique_ptr<vdContourGroup> OffsetAtTolerance(const vdContourGroup& group, double distance, double tolerance,
                                                  vdProgress* progress);

// Offsets that open vectors take part in: each open contour is offset on both
// sides and the side asked for is kept (the right of its direction for a positive
// distance, the left for a negative one), running the way the source does; the
// closed contours are offset together as by OffsetEx.
std::unique_ptr<vdContourGroup> OffsetWithOpenVectors(const vdContourGroup& group, double distance, double stepover,
                                                      int passes, bool keepArcs);
std::unique_ptr<vdContourGroup> OffsetWithOpenVectorsEx(const vdContourGroup& group, double distance,
                                                        double stepover, int passes, bool keepArcs,
                                                        bool linkToSources, vdProgress* progress);

// Gives each offset the UUID and index of its source: with one source all take
// it (closed offsets restart nearest the source's start); otherwise the nesting
// of offsets and sources decides. False (and *unmatched set) for a zero distance,
// an empty result or a failed nesting; *unmatched also when an offset found no
// source. The sources are not changed.
bool LinkOffsetsToSources(const vdContourGroup& sources, vdContourGroup& result, double distance, bool* unmatched,
                          vdProgress* progress);

// Whether `result`, the offset of the closed contours `sources` at `distance`,
// kept every source as one contour of its own: none lost, none merged with
// another and none split in two (each source linked by exactly one offset,
// every offset by a source). Neither group is changed.
bool OffsetKeptEveryContour(const vdContourGroup& sources, const vdContourGroup& result, double distance);

// Keeps, of the offsets made on both sides of an open source, the side at
// `distance` on the right of its direction (keepRight) or on its left: the
// rings are cut at their end caps (arcs about the source's ends), and the pieces
// that start or end where that side's offset of the source's ends lies are kept,
// turned to run the way the source does and joined. Nothing happens for a
// closed or empty source or a zero distance.
void TrimOpenOffsets(vdContourGroup& result, double distance, bool keepRight, const vdContour& source);

// Removes (deleting on an owning group) the contour of largest absolute area;
// the first of equals. False for an empty group.
bool RemoveLargestContour(vdContourGroup& group);
