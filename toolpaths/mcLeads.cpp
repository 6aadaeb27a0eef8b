/*
 * Turns each closed contour into one longer contour: lead-in, the contour itself, overcut and
 * lead-out, joined in cutting order. ApplyLeads walks the group and LeadContour assembles one
 * contour. BuildLead makes a lead as a single span, tests whether the walk can afford it and then
 * holds it against the group's contours, which may shorten or drop it. The lead-out comes last
 * because it starts where the overcut ends. A LeadJob carries the settings and the skipped flag
 * through the helpers. A lead dropped by a check sets that flag and the contour goes on without
 * it, while parts that cannot be joined give null.
 */
#include "mcLeads.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "geMatrix.h"
#include "mcRecordLimits.h"
#include "utAppShell.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace {

// A length the lead code may use: non-finite or negative values turn the feature off.
double UsableLength(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }

// The settings are a copy, because LeadContour replaces unusable lengths in it. The contour, the
// group and the flag are references and must outlive the job; through the reference, helpers that
// get a const job can still set skipped.
struct LeadJob {
    mcLeadInOutData data;
    const vdContour& contour;
    const vdContourGroup& group;
    bool leftSide;
    bool& skipped;
    double walkTolerance;  // the finest tolerance the pass walk flattens the lead at
};

// Whether the pass walk can afford the lead as made: a straight lead or an arc
// radius of a length no job means (a damaged list, a script) would put the tool
// out of reach or overflow the move stream's floats, and an arc that needs more
// chords than vdMaxChordsPerSpan at the walk's tolerance would stop the walk at
// the lead, leaving the contour after it uncut.
bool LeadIsAffordable(const LeadJob& job, const vdContour& lead) {
    const mcLeadInOutData& d = job.data;
    const double limit = MaxRecordLength(IsAppInMM());
    // Only the value that sets the lead's reach is tested. The length of a circular lead needs no
    // limit here, since MakeLeadSpan stops the arc at a quarter turn however long it is asked to
    // be.
    if (d.LeadType == CIRCULAR_LEAD ? d.CirularLeadRadius > limit : d.LeadLength > limit) return false;
    // The callback keeps no points. What counts is the result of the walk, which is false when the
    // span cannot be flattened at this tolerance.
    const auto anyPoint = [](const gePoint3&, int, const vdSpan&, int, void*) { return true; };
    for (vdContour::Position pos = lead.GetHeadPosition(); pos;)
        if (!lead.GetNext(pos)->ForEachPolygonPoint(anyPoint, nullptr, false, job.walkTolerance)) return false;
    return true;
}

gePoint3 At(const gePoint2& p, double z) { return {p.x, p.y, z}; }

// The right of travel along t, or its left with leftSide.
geVector2 LeadNormal(const geVector2& t, bool leftSide) {
    // A quarter turn clockwise: travel along +X, (1, 0), gives (0, -1), which is the right-hand
    // side.
    const geVector2 n{t.y, -t.x};
    return leftSide ? -n : n;
}

// The lead span from p, pointing away from the contour (a lead-in is reversed later).
std::unique_ptr<vdContour> MakeLeadSpan(const LeadJob& job, const gePoint3& p3, geVector2 t, bool leadIn) {
    const mcLeadInOutData& d = job.data;
    if (!(d.LeadLength > 0.0)) return nullptr;
    const double len = t.Length();
    // A span without a usable direction gets no lead. After the division t has length 1, so n
    // times a length is a true distance from p.
    if (!(len > 0.0) || !std::isfinite(len)) return nullptr;
    t /= len;
    const gePoint2 p{p3.x, p3.y};
    const geVector2 n = LeadNormal(t, job.leftSide);
    auto lead = std::make_unique<vdContour>(job.contour.Tolerance());
    if (d.LeadType == LINEAR_LEAD) {
        // The lead starts square to the contour and is then turned by 90 minus the angle, a
        // lead-in back behind the start and a lead-out forward past the end. With travel along +X,
        // the left side, length 10 and 30 degrees, q goes from (0, 10) by 60 degrees anticlockwise
        // to (-8.66, 5). An angle outside 0 to 90, or one that is not a number, leaves the lead
        // square.
        gePoint2 q = p + n * d.LeadLength;
        const double angle = d.LinearLeadAngle;
        if (angle >= 0.0 && angle < 90.0) {
            const double turn = 90.0 - angle;
            const bool anticlockwise = leadIn ? job.leftSide : !job.leftSide;
            q = RotationMatrix2D(p, anticlockwise ? turn : 360.0 - turn) * q;
        }
        if (!lead->AppendLine(p3, At(q, p3.z), leadIn ? +vdSpanType::LeadInLine : +vdSpanType::LeadOutLine))
            return nullptr;
        return lead;
    }
    if (d.LeadType != CIRCULAR_LEAD || !(d.CirularLeadRadius > 0.0)) return nullptr;
    const double r = d.CirularLeadRadius;
    // With the centre on the normal at distance r, the arc touches the contour's tangent at p, so
    // the tool enters or leaves without a corner.
    const gePoint2 c = p + n * r;
    // The length as a share of the full circle, at most a quarter. Length 25 on radius 50 gives 25
    // / 314.16 = 0.0796, a sweep of about 28.6 degrees; length 100 would give 0.318 and is held at
    // 0.25, or 90 degrees.
    const double f = std::min(d.LeadLength / (2.0 * std::numbers::pi * r), 0.25);
    double sweep = f * 360.0;
    // A positive sweep carries a right-side lead-in back behind the start. The left side and the
    // lead-out each mirror that, so for a left-side lead-out the two sign changes cancel.
    if (job.leftSide) sweep = -sweep;
    if (!leadIn) sweep = -sweep;
    // Half the sweep applied twice gives both the mid point, from which the bulge is worked out,
    // and the end, on the same circle.
    const geMatrix3 half = RotationMatrix2D(c, sweep / 2.0);
    const gePoint2 m = half * p;
    const gePoint2 q = half * m;
    if (!lead->AppendArc(p3, At(q, p3.z), ArcBulgeFromMidPoint(p, q, m),
                         leadIn ? +vdSpanType::LeadInArc : +vdSpanType::LeadOutArc))
        return nullptr;
    return lead;
}

// The lead's spans before span `index`, plus the part of that span up to t.
std::unique_ptr<vdContour> TrimContourAt(const vdContour& lead, int index, double t) {
    auto out = std::make_unique<vdContour>(lead.Tolerance());
    for (int i = 0; i < index; ++i) {
        auto s = lead.GetSpanAt(i)->Clone();
        if (!s || !out->AppendSpan(s)) return nullptr;
    }
    const vdSpan* span = lead.GetSpanAt(index);
    const double len = span->GetLength(lead.Tolerance());
    // The tolerance as a share of the span: 0.01 on a length of 25 is 0.0004. A cut nearer than
    // that to the span's start keeps none of it, and one that near to its end keeps it whole, so
    // no sliver is split off. A span without length gets 1 and is left out.
    const double near = len > 0.0 ? lead.Tolerance() / len : 1.0;
    if (t > near) {
        std::unique_ptr<vdSpan> first, second;
        if (t >= 1.0 - near) {
            first = span->Clone();
        } else if (!span->SplitAtParameter(t, first, second)) {
            return nullptr;
        }
        if (first) {
            first->SetAttribute(span->Attribute());  // a split keeps the lead's kind
            if (!out->AppendSpan(first)) return nullptr;
        }
    }
    // The cut fell at the very start of the lead. Null tells the caller that no lead remains.
    if (out->IsEmpty()) return nullptr;
    return out;
}

// The lead parameter of the first place where the lead span crosses one of C's
// edges, beyond `from` along the lead; 2 when none does. Catches what sampling misses
// (an island narrower than the sample spacing).
double FirstExactCrossing(const vdSpan& span, const std::vector<gePoint2>& lead, const vdContour& c, double tol,
                          double skipNearStart) {
    std::vector<gePoint2> edges;
    c.Polygonize(edges, tol);
    const gePoint2 start = span.StartPoint2D();
    for (size_t i = 0; i + 1 < lead.size(); ++i) {
        const gePoint2 a = lead[i];
        const geVector2 ab = lead[i + 1] - a;
        double best = 2.0;
        gePoint2 hit{};
        for (size_t j = 0; j + 1 < edges.size(); ++j) {
            const gePoint2 e = edges[j];
            const geVector2 ef = edges[j + 1] - e;
            // Solves a + ab * u = e + ef * v with cross products; the pieces meet when u and v are
            // both within 0 to 1. For (0,0)-(10,0) against (4,-1)-(4,1), den is 20, u is 0.4 and v
            // is 0.5, a hit at (4, 0).
            const double den = ab.x * ef.y - ab.y * ef.x;
            // Parallel pieces have no single meeting point, and dividing by den would fail.
            if (den == 0.0) continue;
            const geVector2 ae = e - a;
            const double u = (ae.x * ef.y - ae.y * ef.x) / den;
            const double v = (ae.x * ab.y - ae.y * ab.x) / den;
            if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0) continue;
            const gePoint2 x = a + ab * u;
            if ((x - start).Length() <= skipNearStart) continue;
            if (u < best) { best = u; hit = x; }
        }
        // The lead's pieces are tried in order from its start, so the first piece with a hit holds
        // the earliest one and the rest need no test.
        if (best <= 1.0) {
            double param = 1.0;
            // u belongs to one chord only. The hit is put back onto the span itself to get the
            // parameter that TrimContourAt splits at.
            span.ClosestDistSq(hit, &param, nullptr, tol);
            return param;
        }
    }
    return 2.0;
}

// Checks, trims or drops the lead (null: dropped). The lead starts on the contour.
std::unique_ptr<vdContour> CheckLeadAgainstContours(std::unique_ptr<vdContour> lead, const LeadJob& job,
                                                    bool leadIn) {
    const vdContour& own = job.contour;
    int i = 0;
    // The lead still points away from the contour here, for a lead-in too. Parameter 0 is
    // therefore at the contour, and cutting back keeps the part that is joined to it.
    for (vdContour::Position sp = lead->GetHeadPosition(); sp; ++i) {
        const vdSpan* span = lead->GetNext(sp);
        gePoint2 samples[10];
        for (int k = 0; k < 10; ++k) samples[k] = span->PointAtParameter(k / 9.0, own.Tolerance());
        std::vector<gePoint2> leadPoints;
        span->Polygonize(leadPoints, own.Tolerance(), true);
        // The box takes in the samples as well as the chord points, because the chords of an arc
        // lie inside its curve.
        geBox2 spanBox;
        for (const gePoint2& p : leadPoints) spanBox.Merge(p);
        for (const gePoint2& p : samples) spanBox.Merge(p);
        spanBox.Expand(2.0 * own.Tolerance());
        double best = 2.0;
        double exact = 2.0;
        for (vdContourGroup::Position gp = job.group.GetHeadPosition(); gp;) {
            const vdContour* c = vdContourGroup::GetNext(gp);
            // A contour whose box the span never reaches can neither hold a sample
            // nor cross it; only the lead's own contour has more to say.
            if (c != &own && !spanBox.Intersects(c->BoundingBox2D(), true, 0.0)) continue;
            const bool startsOnIt = c == &own && i == 0;
            if (startsOnIt && span->IsArcType()) {
                // The neighbour of a lead-in is the span that arrives at the start, the last one
                // of the closed contour; that of a lead-out is the span that leaves it. After an
                // overcut the lead-out mostly starts elsewhere, and CompareLeadArc then answers 2
                // and leaves the matter to the samples.
                const vdSpan* next = leadIn ? c->GetLastSpan() : c->GetFirstSpan();
                if (next && next->IsArcType()) {
                    const int verdict = CompareLeadArc(static_cast<const vdArcSpan&>(*span),
                                                       static_cast<const vdArcSpan&>(*next), *c,
                                                       job.leftSide, leadIn);
                    // No objection ends the tests against this contour only; the other contours of
                    // the group still get theirs.
                    if (verdict == 0) continue;
                    if (verdict == 1) { job.skipped = true; return nullptr; }
                }
            }
            // Sample 0 lies on the contour itself, where inside or outside means nothing, so it is
            // left out.
            const int first = startsOnIt ? 1 : 0;
            bool inside[10];
            for (int k = first; k < 10; ++k) inside[k] = c->IsPointInside(samples[k], 0.0);
            bool crossed = false;
            for (int k = first + 1; k < 10; ++k) {
                if (inside[k] != inside[first]) {
                    // The samples stand at k / 9 but the cut is put at (k - 1) / 10, short of the
                    // last sample on the good side. If sample 5 is the first to differ, the lead
                    // is cut at 0.4, before sample 4 at 0.444.
                    best = std::min(best, (k - 1) / 10.0);
                    crossed = true;
                    break;
                }
            }
            if (!crossed && startsOnIt) {
                const bool a = c->IsAntiClockwise();
                // Without a change of side one sample speaks for the whole lead. The left of an
                // anticlockwise contour is its inside, so a left lead found outside it is on the
                // wrong side, and so on for the other three cases.
                if ((job.leftSide ? !a : a) == inside[5]) { job.skipped = true; return nullptr; }
            }
            // The joint with the own contour would count as a crossing, so hits within ten
            // tolerances of it are passed over. For other contours -1 passes over none.
            const double skip = startsOnIt ? 10.0 * own.Tolerance() : -1.0;
            exact = std::min(exact, FirstExactCrossing(*span, leadPoints, *c, own.Tolerance(), skip));
        }
        // The sampled cut holds where it is found; an exact crossing before it
        // (or one the samples never saw) cuts further back.
        const double t = std::min(best, exact);
        // 2 stands for no hit. A hit at the very end has parameter 1 and still counts, since the
        // end would touch the other contour.
        if (t < 1.01) {
            job.skipped = true;
            return TrimContourAt(*lead, i, std::min(t, 1.0));
        }
    }
    return lead;
}

std::unique_ptr<vdContour> BuildLead(const LeadJob& job, const vdContour& from, bool leadIn) {
    std::unique_ptr<vdContour> lead;
    if (leadIn) {
        lead = MakeLeadSpan(job, from.StartPoint3D(), from.GetFirstSpan()->StartVector(true), true);
    } else {
        lead = MakeLeadSpan(job, from.EndPoint3D(), from.GetLastSpan()->EndVector(true), false);
    }
    if (!lead) return nullptr;
    // This comes before the contour check, which flattens the lead itself.
    if (!LeadIsAffordable(job, *lead)) {
        job.skipped = true;
        return nullptr;
    }
    lead = CheckLeadAgainstContours(std::move(lead), job, leadIn);
    // Turned round only now, after trimming, so that the lead-in runs into the contour's start.
    if (lead && leadIn && !lead->Reverse()) return nullptr;
    return lead;
}

// The first `distance` of a closed contour, as copies of its spans (null on failure).
std::unique_ptr<vdContour> BuildOvercut(const vdContour& contour, double distance) {
    const double tol = contour.Tolerance();
    // The overcut is one full lap at most.
    if (contour.Length() < distance) return contour.Clone();
    auto out = std::make_unique<vdContour>(tol);
    double run = 0.0;
    for (vdContour::Position pos = contour.GetHeadPosition(); pos;) {
        const vdSpan* span = contour.GetNext(pos);
        const double len = span->GetLength(tol);
        if (run + len < distance) {
            auto s = span->Clone();
            if (!s || !out->AppendSpan(s)) return nullptr;
            run += len;
            continue;
        }
        const double rest = distance - run;
        // A remainder under ten tolerances is dropped, unless the overcut is still empty: then
        // even a short piece is made.
        if (10.0 * tol > rest && !out->IsEmpty()) break;
        std::unique_ptr<vdSpan> first, second;
        // For a square of side 40 and a distance of 50, the first side is copied whole, rest is 10
        // and t is 0.25 of the second side.
        const double t = len > 0.0 ? std::clamp(rest / len, 0.0, 1.0) : 1.0;
        if (!span->SplitAtParameter(t, first, second)) return nullptr;
        if (first) first->SetAttribute(span->Attribute());
        if (first && !out->AppendSpan(first)) return nullptr;
        break;
    }
    return out;
}

}  // namespace

int CompareLeadArc(const vdArcSpan& lead, const vdArcSpan& contourArc, const vdContour& contour,
                   bool leftSide, bool leadIn) {
    auto l = lead.Clone();
    // The copy of a lead-in is turned to the direction of travel, so that its end and the contour
    // arc's end are the same point and their tangents can be compared.
    if (leadIn) l->Reverse();
    const auto& la = static_cast<const vdArcSpan&>(*l);
    const gePoint2 lp = leadIn ? la.EndPoint2D() : la.StartPoint2D();
    const gePoint2 cp = leadIn ? contourArc.EndPoint2D() : contourArc.StartPoint2D();
    if ((lp - cp).Length() > contour.Tolerance()) return 2;
    const geVector2 lt = leadIn ? la.EndVector(true) : la.StartVector(true);
    const geVector2 ct = leadIn ? contourArc.EndVector(true) : contourArc.StartVector(true);
    double angle = std::abs(std::atan2(lt.x * ct.y - lt.y * ct.x, lt.x * ct.x + lt.y * ct.y));
    angle = std::min(angle, 2.0 * std::numbers::pi - angle);
    // More than one degree apart the arcs are not tangent, and their radii say nothing about which
    // lies outside. The same holds below for arcs that bend opposite ways.
    if (angle > 0.017453292519943295) return 2;
    if ((la.Bulge() > 0.0) != (contourArc.Bulge() > 0.0)) return 2;
    gePoint3 centre;
    // Of two tangent arcs bending the same way, the larger lies outside the smaller. A contour arc
    // of radius 10 refuses a lead of radius 50; one of radius 80 goes on to the test below.
    if (contourArc.RadiusAndCentre(centre) < la.RadiusAndCentre(centre)) return 1;
    const double tol = IsAppInMM() ? 0.001 : 0.00004;
    // This asks about lead, not the turned copy: its end is the far end for both kinds of lead. On
    // the left of an anticlockwise contour or the right of a clockwise one, that end belongs
    // inside.
    const bool farInside = contour.IsPointInside(lead.EndPoint2D(), tol);
    return farInside == (!leftSide == !contour.IsAntiClockwise()) ? 0 : 2;
}

// The flag is only raised here and not cleared, so one flag can collect the answer for a whole
// group. A direct caller must set it to false first.
std::unique_ptr<vdContour> LeadContour(const mcLeadInOutData& data, const vdContour& contour,
                                       const vdContourGroup& group, bool leftSide, bool& skipped,
                                       double walkTolerance) {
    if (!contour.IsClosed() || !data.DoLeadIn) return contour.Clone();
    const bool usableTolerance = walkTolerance > 0.0 && std::isfinite(walkTolerance);
    LeadJob job{data, contour, group, leftSide, skipped, usableTolerance ? walkTolerance : contour.Tolerance()};
    // Only the job's copy is changed. A length of 0 makes MakeLeadSpan give no lead, and a radius
    // of 0 stops circular leads alone.
    job.data.LeadLength = UsableLength(data.LeadLength);
    job.data.CirularLeadRadius = UsableLength(data.CirularLeadRadius);
    job.data.OvercutDistance = UsableLength(data.OvercutDistance);

    auto result = BuildLead(job, contour, true);
    auto body = contour.Clone();
    if (!body) return nullptr;
    if (!result) {
        result = std::move(body);
    } else if (!result->AppendContour(std::move(body))) {
        return nullptr;
    }
    if (job.data.OvercutDistance > 0.0) {
        // Taken from the contour and not from result, which may by now begin with the lead-in.
        auto overcut = BuildOvercut(contour, job.data.OvercutDistance);
        if (!overcut || !result->AppendContour(std::move(overcut))) return nullptr;
    }
    if (data.DoLeadOut) {
        // The lead-out grows from the end of result, so it starts after the overcut when there is
        // one.
        auto out = BuildLead(job, *result, false);
        if (out && !result->AppendContour(std::move(out))) return nullptr;
    }
    return result;
}

std::unique_ptr<vdContourGroup> ApplyLeads(const mcLeadInOutData& data, const vdContourGroup* group,
                                           bool leftSide, bool& skipped, double walkTolerance) {
    skipped = false;
    if (!group || group->IsEmpty()) return nullptr;
    if (!data.DoLeadIn && !data.DoLeadOut && !(UsableLength(data.OvercutDistance) > 0.0)) return group->Clone();
    auto out = std::make_unique<vdContourGroup>(true);
    for (vdContourGroup::Position pos = group->GetHeadPosition(); pos;) {
        // Leads are checked against the contours as given, not against the leads of other
        // contours.
        auto led = LeadContour(data, *vdContourGroup::GetNext(pos), *group, leftSide, skipped, walkTolerance);
        // One failure gives up the whole group, so the caller does not get a part of it.
        if (!led) return nullptr;
        out->AddTail(std::move(led));
    }
    return out;
}
