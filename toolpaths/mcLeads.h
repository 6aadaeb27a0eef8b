#pragma once
// Building the leads of closed profile contours from the lead settings: a
// straight or circular lead-in that ends at the contour's start, an overcut that
// runs on past the start along the contour and a lead-out from the end.
//
// A lead that would cut into another contour (or the contour itself) is cut back
// where it first crosses; one that lies on the wrong side, or that would widen a
// tangent arc of the contour, is dropped. So is one the pass walk cannot afford:
// a straight lead or an arc radius beyond MaxRecordLength, or an arc that would
// need more than vdMaxChordsPerSpan chords at the walk's tolerance (the walk
// would stop there and leave the contour uncut). Each sets the skipped flag so
// the caller can tell the user. Lengths that are not finite or are negative
// (damaged lists, scripts) switch their feature off rather than make NaN moves.
#include <memory>

#include "mcLeadInOutData.h"

class vdArcSpan;
class vdContour;
class vdContourGroup;

// Each contour of the group with its leads, in a new owning group; null for a
// missing or empty group or when spans cannot be joined (the caller then cuts
// without leads). leftSide puts the leads on the left of the direction of travel.
// walkTolerance is the finest tolerance the caller flattens arcs at (0: each
// contour's own tolerance).
std::unique_ptr<vdContourGroup> ApplyLeads(const mcLeadInOutData& data, const vdContourGroup* group,
                                           bool leftSide, bool& skipped, double walkTolerance = 0.0);

// One contour of `group` with its leads; an open contour comes back as a plain copy.
std::unique_ptr<vdContour> LeadContour(const mcLeadInOutData& data, const vdContour& contour,
                                       const vdContourGroup& group, bool leftSide, bool& skipped,
                                       double walkTolerance = 0.0);

// Whether the contour's arc next to a circular lead objects to it: 0 no objection,
// 1 drop the lead (it would run outside a tighter tangent arc), 2 test the lead by
// sampling. For a lead-in `lead` is the arc as built, pointing away from the start.
int CompareLeadArc(const vdArcSpan& lead, const vdArcSpan& contourArc, const vdContour& contour,
                   bool leftSide, bool leadIn);
