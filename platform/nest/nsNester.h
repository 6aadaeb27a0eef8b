#pragma once
// True-shape nesting: copies of part outlines placed on sheets so that no two
// overlap and none leaves its sheet, over no-fit polygons. The engine behind
// nsEngine (nsEngine.h) calls it; tests and the benchmark call it directly.
//
//   std::vector<nsPartType> parts = {{"A", 3, {ring}, 90.0, false}};
//   std::vector<nsSheetType> sheets = {{"Sheet", 10, 1220, 2440}};
//   nsNestResult r;
//   if (nsNest(parts, sheets, nsParameters{}, r) == nsOutcome::done) ... r.layouts
//
// Units: whatever the caller's coordinates are (millimetres or inches); every
// distance in nsParameters is in the same units.
//
// Meanings:
// - A part is the even-odd region of its rings (self-intersecting rings are taken
//   that way); a part of zero area is not placed. Its outline is simplified within
//   the resolution, outward only: the simplified outline never enters the part;
//   an outline that simplifying would leave with no fewer vertices is kept exact.
// - Two parts keep 2 x cutter + clearance between their outlines; a part keeps
//   border gap + cutter from the sheet's edge.
// - Rotation step s gives the angles 0, s, 2s ... below 360 (at most 360 angles;
//   s of 360 or more, or not above 0: only 0). A mirrored variant is the part
//   mirrored in X (x -> -x) before it is rotated; a placement maps a point q of the
//   part to T(R(M(q))).
// - Part in part lets parts sit in the holes of parts already placed.
// - Start corner 1..4: bottom-left, bottom-right, top-right, top-left of the sheet's
//   box. Direction 'X': the place nearest the corner along X wins (the nest grows
//   along X), Y decides ties; 'Y' the other way round.
// - A sheet without rings is the rectangle (0, 0)-(width, height); a shaped sheet
//   is the even-odd region of its rings. A sheet type opens up to its quantity of
//   sheets, the types in order.
//
// Placement: first fit, the part types in an order (largest area first, or
// longest side first; equal values in part order). For each copy, the open
// sheets are tried in order, then a new sheet; on a sheet each variant (angles
// of the unmirrored part, then of the mirrored one) gets its feasible region:
// the sheet's inner-fit region minus the no-fit polygons (the Minkowski sums
// part (+) -variant) of every part placed there, whose holes, with part in part,
// are the inner-fit regions of the placed parts' holes. The region's vertex
// nearest the corner by the direction wins; of variants at the same place, a tie
// rule decides (the lower variant; the one reaching less far along the
// direction; the one reaching less far across it), then the lower variant (a
// variant whose outline is a lower one's, a plate turned by 180 degrees, is not
// tried). A copy that fits no empty sheet is not placed (counted in `unplaced`).
// Greedy placing is chaotic, so every order and tie rule is run, with the
// outlines as simplified and, where that differs, kept exact, and the layout
// taking least sheet is returned: fewest copies left over, then fewest sheets,
// then the shortest reach along the direction on the last sheet (ties: the
// first in the order above). Copies of a single part type on rectangular
// sheets are also laid out in rows and columns of the part's box, one variant
// on all full sheets and one on the last (the shelf a plain packer makes), and
// that layout is taken where it takes no more sheet.
//
// Cost: a no-fit polygon is swept from the two bare outlines and then widened
// by the part spacing once. Copies of one part share their no-fit polygons,
// and each variant's feasible region is kept in tiles from copy to copy, so a
// placement only cuts the tiles its no-fit polygons reach: placing n copies
// takes about n times the work of one, not n squared. The tiles and the
// variants are cut on up to `threads` threads.
//
// Exactness: the work is done on an integer grid of 2^27 to 2^28 units over the
// largest extent, its scale a power of two; every spacing is widened by a few
// grid units so that rounded vertices never bring two outlines closer than
// asked, except between outlines that land on the grid exactly and have only
// horizontal and vertical edges (plates of whole or binary-fraction sizes, kept
// exact): there nothing is rounded, and plates whose sizes and gaps add up to
// the sheet exactly all fit.
//
// Deterministic: no randomness, and the no-fit polygons and tiles computed on
// several threads depend only on their own input; the same input gives the same
// placements on every run and machine, at any thread count.
//
// Failure: nsOutcome::refused with a reason for non-finite or negative sizes,
// gaps, steps or coordinates, a quantity below 1, a start corner outside 1..4, a
// sheet that is empty or not finite. Cancel (progress returning false) is
// nsOutcome::cancelled and leaves the result empty. Any thread; no shared state
// (the helper threads it starts end before it returns).
#include <functional>
#include <string>
#include <vector>

struct nsPoint {
    double x = 0.0;
    double y = 0.0;
};
using nsRing = std::vector<nsPoint>;

struct nsPartType {
    std::string name;
    int quantity = 1;
    std::vector<nsRing> rings;
    double rotationStep = 360.0;  // degrees
    bool mirror = false;          // mirrored variants allowed
};

struct nsSheetType {
    std::string name;
    int quantity = 1;
    double width = 0.0;
    double height = 0.0;
    std::vector<nsRing> rings;  // empty: the rectangle (0, 0)-(width, height)
    double borderGap = 0.0;
    int startCorner = 1;        // 1 bottom-left, 2 bottom-right, 3 top-right, 4 top-left
    char direction = 'X';       // 'X' or 'Y'
};

struct nsParameters {
    double cutter = 0.0;      // kept on each side of an outline (half the tool diameter)
    double clearance = 0.0;   // kept between the cut paths of two parts
    double resolution = 0.5;  // outlines are simplified within this, outward
    bool partInPart = true;
    int threads = 0;          // for no-fit polygons and free regions; 0: one per core. Placements do not depend on it.
};

struct nsPlacement {
    int part = 0;  // index into the part types
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;  // degrees
    bool mirrored = false;
};

// One sheet layout, taken by `count` consecutive identical sheets of type `sheet`.
struct nsSheetLayout {
    int sheet = 0;  // index into the sheet types
    int count = 1;
    std::vector<nsPlacement> placements;
};

struct nsNestResult {
    std::vector<nsSheetLayout> layouts;
    std::vector<int> unplaced;  // per part type: copies not placed
};

enum class nsOutcome { done = 0, cancelled = 1, refused = 2 };

// Called as many times as there are copies, spread over the passes by their
// work (the first pass of each set of outlines, which makes the no-fit
// polygons, weighs as much as the others together), with the number of calls
// so far; false stops.
using nsProgressFn = std::function<bool(int tried)>;

nsOutcome nsNest(const std::vector<nsPartType>& parts, const std::vector<nsSheetType>& sheets,
                 const nsParameters& parameters, nsNestResult& result, std::string* reason = nullptr,
                 const nsProgressFn& progress = {});
