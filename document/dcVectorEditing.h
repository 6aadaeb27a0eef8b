#pragma once
// Free helpers of the document's vector editing (CorvaneCadDocEditing.cpp): the
// modifier keys the operations read, the offsets of the align kinds, the end
// pair a join takes, and the conversions between design objects and the polygon
// clipper's records.
//
//     gpcHeap heap(1000000, 0, 40, 1000);                    // clipping pool
//     gpcPolygonPtr p = ConvertObjectsToPolygon(x, &list);   // null: not convertible
//     ConvertPolygonToObjects(p.get(), &out, x / 10, &index, x);
//
// Units are the job's. The polygon conversions allocate through the gpcHeap in
// force (gpcHeap.h) and fail (null, false) without one. User-interface thread only.
#include <cstdint>
#include <vector>

#include "geBox.h"
#include "gePoint.h"
#include "gpcClipRegion.h"

class vcCadObject;
class vcCadObjectList;
class vdSourceSpanIndex;
struct tpClipPolygon;

// ---- modifier keys -------------------------------------------------------------------
// Flags as the mouse messages carry them.
enum : unsigned { dcKeyShift = 0x0004, dcKeyCtrl = 0x0008 };
// The keys held now: the application installs the window system's answer; the
// default holds none. Null restores the default.
using dcKeyStateFn = unsigned (*)();
void SetKeyStateHook(dcKeyStateFn hook);
unsigned GetHeldKeys();
inline bool IsShiftHeld() { return (GetHeldKeys() & dcKeyShift) != 0; }

// ---- group -------------------------------------------------------------------------------
// Fault injection for tests: when set, a false answer makes adding that member
// to a new group fail (as running out of memory would). Null: never fails.
using dcGroupMemberFault = bool (*)(const vcCadObject* member);
void SetGroupMemberFaultHook(dcGroupMemberFault hook);
bool GroupMayTake(const vcCadObject* member);

// ---- align ------------------------------------------------------------------------------
// The move that aligns box s to the reference box r by kind (3-7, 12, 13);
// false for any other kind.
bool AlignOffset(int kind, const geBox2& reference, const geBox2& moved, gePoint2& offset);
bool IsAlignKind(int kind);

// ---- join -------------------------------------------------------------------------------
// Which ends of two open contours meet: first's start (A) or end (B) and
// second's start (C) or end (D), the nearest pair, ties to the earlier of
// start-start, start-end, end-start, end-end.
struct dcJoinEnds {
    bool atFirstStart = false;
    bool atSecondStart = false;
};
dcJoinEnds ChooseJoinEnds(const gePoint2& a, const gePoint2& b, const gePoint2& c, const gePoint2& d);

// ---- polygons -----------------------------------------------------------------------------
// Every object of the list as outer contours of one polygon, each contour object
// at its display points within tolerance; null for a null or empty list or when
// any object cannot be converted (not a contour object or a group of them).
gpcPolygonPtr ConvertObjectsToPolygon(double tolerance, const vcCadObjectList* list);
// Adds the object (a group: its members, recursively) to the polygon; points is
// scratch. False for an object that is not a contour object, and on running out
// of memory (message 101).
bool AddObjectToPolygon(vcCadObject* object, tpClipPolygon* polygon, std::vector<gePoint2>& points,
                        double tolerance);
// One closed straight contour per polygon contour (tolerance t), each wrapped in
// a new vcCadContour appended to list (which owns them); with an index, runs of
// lines that follow an original span within arcTolerance get it back. True when
// the list holds any object.
bool ConvertPolygonToObjects(const tpClipPolygon* polygon, vcCadObjectList* list, double t,
                             const vdSourceSpanIndex* index, double arcTolerance);
