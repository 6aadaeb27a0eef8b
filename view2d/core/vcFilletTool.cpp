/*
 * Rounds or relieves the corner between two line segments of a contour, and turns an arc between
 * two lines back into a sharp corner. A click goes through FindCorner, which picks the two
 * segments, BuildFillet, which computes the lines and arc that replace them, and ApplyFillet,
 * which puts them in; when no corner is hit, RemoveFillet is tried instead. Both ways of editing
 * end in ReplaceRun, which handles undo and repainting. Mouse moves run the same searches without
 * changing anything, to choose the cursor. The radius is shared through RunRadius, so it outlives
 * the form, while the fillet type belongs to the form.
 */
#include "vcFilletTool.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "CorvaneCadDoc.h"
#include "geFunctions.h"
#include "mcMaterialBlock.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcDesignView.h"
#include "vcEnvelopeDistorter.h"
#include "vcHandleEditTool.h"
#include "vcHitTest.h"
#include "vcSelectionList.h"
#include "vcViewShell.h"
#include "vdArcSpan.h"

namespace {

// Lengths below this are no length at all (world units).
constexpr double kLengthTolerance = 1e-7;
// Repaint margin around a changed object, pixels.
constexpr int kRepaintMargin = 5;

// Stays 0 until a form has been constructed; the form's constructor then replaces it with a
// positive, finite value.
double& RunRadius() {
    static double radius = 0.0;
    return radius;
}

// The span before (step -1) or after (+1) the one at pos; on a closed
// contour the ends wrap around. Null past an open contour's end.
vdSpan* Neighbour(const vdContour& contour, vdContour::Position pos, int step) {
    // At the closing node of a closed contour the span before the head is the tail, so a run of
    // two neighbours can go from tail to head.
    vdContour::Position q = step < 0 ? vdSpanList::Prev(pos) : vdSpanList::Next(pos);
    if (!q && contour.IsClosed()) q = step < 0 ? contour.GetTailPosition() : contour.GetHeadPosition();
    return q ? contour.GetAt(q) : nullptr;
}

// Accepts null, so the result of Neighbour can be passed in directly.
bool IsLine(const vdSpan* span) { return span && span->IsType(vdSpanType::NormalLine); }

gePoint2 P2(const gePoint3& p) { return {p.x, p.y}; }

// Calls fn(object, hit record) for each contour hit on the layers in order
// until fn answers true. Objects need the visible and snap bits.
template <class Fn>
bool ForEachContourHit(vcCadLayerManager& layers, bool skipLocked, const gePoint2& point, double pick,
                       std::uint32_t mode, Fn&& fn) {
    // A false answer from fn means "not this one" and the search goes on to the objects behind it,
    // so fn can reject a hit without ending the search.
    for (int i = 0; i < layers.GetCount(); ++i) {
        vcCadLayer* layer = layers.GetLayerAt(i);
        if (!layer || !layer->IsVisible() || (skipLocked && layer->IsLocked())) continue;
        for (auto pos = layer->GetObjects().GetHeadPosition(); pos;) {
            vcCadObject* object = vcCadObjectList::GetNext(pos);
            const std::uint32_t want = vcCadObject::kVisible | vcCadObject::kSnapTarget;
            // Both bits must be set; an object with only one of them is passed over.
            if ((object->GetState() & want) != want) continue;
            vcHitTestRequest request(point, pick, mode);
            if (!object->HitTest(request) || !request.hit) continue;
            auto* info = dynamic_cast<vcCadContourHitInfo*>(request.hit.get());
            vcCadContour* contour = info ? info->GetContourObject() : nullptr;
            // Envelope distorters can also be reached as contours, but their spans are not to be
            // filleted.
            if (!contour || dynamic_cast<vcContourEnvelopeDistorter*>(contour)) continue;
            // The contour in the hit record need not be the object that was tested, so it is
            // looked up by its id at any depth. A contour of fewer than two spans has no corner to
            // work on.
            if (!layers.FindObjectDeep(contour->GetId()) || !contour->GetContour() ||
                contour->GetContour()->Count() < 2)
                continue;
            if (fn(*contour, *info)) return true;
        }
    }
    return false;
}

// Where the infinite lines a1-a2 and b1-b2 meet; false when parallel.
bool IntersectLines(const gePoint2& a1, const gePoint2& a2, const gePoint2& b1, const gePoint2& b2, gePoint2& out) {
    const geVector2 d1 = a2 - a1, d2 = b2 - b1;
    const double den = d1.x * d2.y - d1.y * d2.x;
    // The cross product equals the sine of the angle times both lengths, so the limit is on the
    // angle and does not depend on how long the segments are. The test against 0 catches a segment
    // of zero length, where both sides of the comparison are 0.
    if (std::abs(den) < 1e-14 * d1.Length() * d2.Length() || den == 0.0) return false;
    const geVector2 w = b1 - a1;
    // Crossing a1 + t·d1 = b1 + k·d2 with d2 removes k and leaves t. For a line from (0,0) to
    // (4,0) and one from (6,1) to (6,3), den is 8 and w × d2 is 12, so t = 1.5 and the point is
    // (6,0).
    const double t = (w.x * d2.y - w.y * d2.x) / den;
    out = {a1.x + t * d1.x, a1.y + t * d1.y};
    return true;
}

// Replaces the run of spans first..last of the object's contour by the new
// contour in one undo step, repainting the old and new boxes.
bool ReplaceRun(vcCadView* view, vcCadContour& object, vdSpan* first, vdSpan* last,
                std::unique_ptr<vdContour> replacement) {
    // Must come before the change, because the undo state has to see the contour as it was. The
    // box is likewise taken first, so that the merged box also repaints the area the old shape
    // covered.
    view->AddUndoState(std::make_unique<umVectorModifyState>(kFilletUndoId, &object));
    geBox2 box = object.GetBoundingBox();
    vdContour* contour = object.GetContour();
    // On success the contour takes the replacement and deletes it.
    if (!contour->ReplaceSpanRange(first, last, replacement.get())) return false;
    // Ownership is given up only after success; on the failing return above, the unique_ptr still
    // deletes the replacement.
    replacement.release();
    contour->InvalidateBoundingBox();
    // The contour and the object each have bounds to invalidate, and both must be stale before
    // GetBoundingBox is asked again, or the merged box would miss the new shape.
    object.InvalidateBounds();
    box.Merge(object.GetBoundingBox());
    view->InvalidateBox(box, kRepaintMargin);
    return true;
}

}  // namespace

// ---- the form's values ----------------------------------------------------------------------

vcFilletFormModel::vcFilletFormModel() : vcDrawingFormModel("vcFilletTool", "uiFilletForm") {
    // The stored radius wins over the one of this run, which is only the fallback. Zero, negative,
    // NaN and infinite values give way to the default for the document's units; the negated
    // comparison is what catches NaN.
    double r = ReadDouble("FilletRadius", RunRadius());
    if (!(r > 0.0) || !std::isfinite(r)) r = InMM() ? kDefaultRadiusMM : kDefaultRadiusInch;
    RunRadius() = r;
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) {
        // The selection is emptied before the tool becomes active, and the view is redrawn only if
        // there was something to clear.
        if (!doc->GetSelection()->IsEmpty()) {
            doc->GetSelection()->Clear();
            doc->Refresh2DView(true);
        }
        doc->SetActiveTool(GetToolName());
    }
}

double vcFilletFormModel::GetFilletSize() const {
    const double r = RunRadius();
    // r·√2 written as 2·√(r²/2): the same number the size has always had.
    return filletType == +vcFilletType::CornerRelief ? 2.0 * std::sqrt(r * r / 2.0) : r;
}

// A non-finite radius is stored as 0, which BuildFillet refuses, so nothing is drawn with it.
void vcFilletFormModel::SetRadius(double radius) { RunRadius() = std::isfinite(radius) ? radius : 0.0; }
double vcFilletFormModel::GetRadius() const { return RunRadius(); }

// A type outside 0 to 2 leaves the current one in place.
void vcFilletFormModel::SetFilletType(int type) {
    if (type >= 0 && type <= 2) filletType = type;
}

void vcFilletFormModel::CloseForm() {
    WriteDouble("FilletRadius", RunRadius());
    WriteInt("FilletType", filletType);
    Close();
}

void vcFilletFormModel::ResetForTests() { RunRadius() = 0.0; }

// ---- the tool ---------------------------------------------------------------------------------

vcFilletTool::vcFilletTool(std::string name, CorvaneCadDoc* document) : vcCadTool(std::move(name), document) {}

// Null when no form is open or another tool's form is; the mouse handlers do nothing in that case.
vcFilletFormModel* vcFilletTool::Form() const {
    return dynamic_cast<vcFilletFormModel*>(vcGetViewShell().GetCurrentDrawingForm());
}

void vcFilletTool::Deactivate(vcCadView* view) {
    if (auto* v = dynamic_cast<vcDesignView*>(view)) vcEraseCursorLabel(*v, feedback_);
}

// Finds two adjacent line segments in contour order: corner.first ends where corner.second starts.
// The out parameter is written only on success.
bool vcFilletTool::FindCorner(vcCadView* view, const gePoint2& point, int type, Corner& corner) const {
    auto* v = dynamic_cast<vcDesignView*>(view);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!v || !doc) return false;
    const double pick = v->GetPickDistance();
    auto examine = [&](vcCadContour& object, const vcCadContourHitInfo& hit) {
        vdContour* contour = object.GetContour();
        vdSpan* span = contour->GetAt(hit.GetPosition());
        if (!IsLine(span)) return false;
        Corner c;
        c.object = &object;
        // The parameter tells which end of the hit span is meant. Below 0.5 it is the start, so
        // the span is the second of the pair and its predecessor the first; from 0.5 on it is the
        // end, and the successor is the second. A hit at 0.8 of a segment therefore means the
        // corner at its far end.
        if (hit.GetParameter() < 0.5) {
            c.second = span;
            c.first = Neighbour(*contour, hit.GetPosition(), -1);
        } else {
            c.first = span;
            c.second = Neighbour(*contour, hit.GetPosition(), +1);
        }
        if (!IsLine(c.first) || !IsLine(c.second) || c.first == c.second) return false;
        // Only a hit on the span itself says which segment the user wants cut; a node hit leaves
        // the choice to BuildFillet.
        if (hit.GetKind() == vcCadContourHitInfo::kSpanHit) c.picked = span == c.first ? kPickedFirst : kPickedSecond;
        corner = c;
        return true;
    };
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    // Nodes are searched on every eligible layer before any span, so a node within reach wins over
    // a span that lies in front of it. Only an edge relief accepts a hit along a segment.
    if (ForEachContourHit(layers, true, point, pick, vcHitMode::kNodes, examine)) return true;
    return type == +vcFilletType::EdgeRelief &&
           ForEachContourHit(layers, true, point, pick, vcHitMode::kSpans, examine);
}

// Computes the replacement for A–C–B, where C is the corner. Returns false when the size is not
// positive and finite, a segment has no length, the segments are collinear or the needed length is
// not there; shape is then untouched.
bool vcFilletTool::BuildFillet(double size, const vdSpan& first, const vdSpan& second, int type, int picked,
                               double unitsTolerance, vcFilletShape* shape) {
    if (!(size > 0.0) || !std::isfinite(size)) return false;
    const gePoint3 A = first.StartPoint3D(), C = first.EndPoint3D(), B = second.EndPoint3D();
    geVector2 s = P2(C) - P2(A), u = P2(B) - P2(C);
    const double L1 = s.Length(), L2 = u.Length();
    if (L1 < kLengthTolerance || L2 < kLengthTolerance) return false;
    s = s / L1;
    u = u / L2;
    // The angle at C between the segments: from −s anticlockwise to u, folded into [0, π].
    double alpha = std::atan2(-s.x * u.y + s.y * u.x, -s.x * u.x - s.y * u.y);
    if (alpha < 0.0) alpha += 2.0 * std::numbers::pi;
    if (alpha > std::numbers::pi) alpha = 2.0 * std::numbers::pi - alpha;
    if (alpha == 0.0 || alpha == std::numbers::pi) return false;  // exact: doubled back or collinear
    const double R = size;
    const bool edge = type == +vcFilletType::EdgeRelief;
    // w is the length taken from a segment: the distance from C to the tangent point, or for an
    // edge relief the full diameter, since its half circle stands on one segment. c is the
    // distance from C to the centre of the fillet circle. With R = 2 at 90°, w = 2 and c = 2.828.
    const double w = edge ? 2.0 * R : R / std::tan(alpha / 2.0);
    const double c = R / std::sin(alpha / 2.0);
    // Nearly straight corners end here, as their tangent points fall together on C. Nearly
    // doubled-back ones make w huge and fail the length test below instead.
    if (w < kLengthTolerance) return false;
    const double e = unitsTolerance;
    // A segment may be too short by up to the tolerance. With e = 0.001, a length of 9.9995 still
    // takes a setback of 10.
    const bool firstFits = L1 - w >= -e, secondFits = L2 - w >= -e;
    if (!edge && !(firstFits && secondFits)) return false;
    // When a node was picked, the longer segment is cut, and the second one if they are equal. If
    // either segment fits, the longer one does, so the node case is refused only when neither
    // fits.
    const bool intoFirst = picked == kPickedFirst || (picked == kPickedNode && L1 > L2);
    if (edge && picked == kPickedNode && !firstFits && !secondFits) return false;
    if (edge && picked != kPickedNode && !(picked == kPickedFirst ? firstFits : secondFits)) return false;
    // The mouse-move handler passes null to learn whether the fillet is possible, without building
    // it.
    if (!shape) return true;

    vcFilletShape out;
    // New points take their height from A, not from an interpolation along the segment.
    auto at = [&](const gePoint3& from, const geVector2& d, double t) {
        return gePoint3{from.x + t * d.x, from.y + t * d.y, A.z};
    };
    if (!edge) {
        gePoint3 T1 = at(C, s, -w), T2 = at(C, u, w);
        // u − s points from C along the bisector into the corner. The arc's middle lies on it at c
        // − R from C, the near side of the circle; with R = 2 at 90° that is 0.828.
        geVector2 m = u - s;
        m = m / m.Length();
        const gePoint2 M = P2(at(C, m, c - R));
        // When the setback uses up the whole segment, the arc starts exactly at A and no line is
        // emitted. This keeps a tiny leftover span out of the contour and its end joined to the
        // neighbour.
        if (std::sqrt(DistBetweenPointsSq(P2(A), P2(T1))) <= e) {
            T1 = A;
        } else {
            out.hasFirst = true;
            out.firstStart = A;
            out.firstEnd = T1;
        }
        if (std::sqrt(DistBetweenPointsSq(P2(B), P2(T2))) <= e) {
            T2 = B;
        } else {
            out.hasSecond = true;
            out.secondStart = T2;
            out.secondEnd = B;
        }
        out.arcStart = T1;
        out.arcEnd = T2;
        out.bulge = ArcBulgeFromMidPoint(P2(T1), P2(T2), M);
    } else {
        // A bulge of size 1 is a half circle, and over the chord of 2R its radius is R. The sign
        // depends on the side of A–C on which B lies.
        out.bulge = SideOfPointOnLine(P2(A), P2(C), P2(B)) == -1 ? -1.0 : 1.0;
        // A segment used up by the relief leaves no zero-length span behind.
        if (intoFirst) {
            // The arc takes the last w of the first segment and ends at C, while the second
            // segment stays whole. With L1 = 10 and R = 1 the line runs to 8 and the arc spans 8
            // to 10.
            const gePoint3 cut = L1 - w > e ? at(A, s, L1 - w) : A;
            out.hasFirst = cut != A;
            out.firstStart = A;
            out.firstEnd = cut;
            out.arcStart = cut;
            out.arcEnd = C;
            out.hasSecond = true;
            out.secondStart = C;
            out.secondEnd = B;
        } else {
            // Measured back from B, which puts the cut w beyond C; here the arc starts at C and
            // the first segment stays whole.
            const gePoint3 cut = L2 - w > e ? at(B, u, -(L2 - w)) : B;
            out.hasFirst = true;
            out.firstStart = A;
            out.firstEnd = C;
            out.arcStart = C;
            out.arcEnd = cut;
            out.hasSecond = cut != B;
            out.secondStart = cut;
            out.secondEnd = B;
        }
    }
    *shape = out;
    return true;
}

// The pieces are appended in the direction of the old contour, from A to B, so that they join the
// spans before and after the replaced run. The new contour keeps the old one's tolerance.
bool vcFilletTool::ApplyFillet(vcCadView* view, const Corner& corner, const vcFilletShape& shape) {
    const double tol = corner.object->GetContour()->Tolerance();
    auto contour = std::make_unique<vdContour>(tol);
    if (shape.hasFirst) contour->AppendLine(shape.firstStart, shape.firstEnd);
    contour->AppendArc(shape.arcStart, shape.arcEnd, shape.bulge);
    if (shape.hasSecond) contour->AppendLine(shape.secondStart, shape.secondEnd);
    return ReplaceRun(view, *corner.object, corner.first, corner.second, std::move(contour));
}

// A corner takes precedence: removal is tried only when FindCorner finds none. If a corner is
// found but the fillet does not fit, the click changes nothing.
void vcFilletTool::OnLButtonDown(vcCadView* view, unsigned, const vcPixel&, const gePoint2& world) {
    vcFilletFormModel* form = Form();
    if (!form || !view || !form->AcceptValues()) return;
    const double size = form->GetFilletSize();
    const int type = form->filletType;
    Corner corner;
    if (!FindCorner(view, world, type, corner)) {
        RemoveFillet(view, world);
        return;
    }
    vcFilletShape shape;
    if (!BuildFillet(size, *corner.first, *corner.second, type, corner.picked, GetUnitsTolerance(), &shape)) return;
    // Keeps the side the tangent arc bulges to but widens it to a half circle over the same two
    // end points.
    if (type == +vcFilletType::CornerRelief) shape.bulge = shape.bulge < 0.0 ? -1.0 : 1.0;
    ApplyFillet(view, corner, shape);
}

// Recognises a fillet by its geometry alone: an arc between two different line segments whose
// extensions meet at a plausible corner. Arcs drawn some other way qualify too, and so do reliefs
// that still have a line on both sides.
bool vcFilletTool::FindFilletArc(vcCadView* view, const gePoint2& point, FilletArc& found) const {
    auto* v = dynamic_cast<vcDesignView*>(view);
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!v || !doc) return false;
    const geBox3& material = GetAppMaterialBlock().Box;
    const bool materialValid =
        !material.IsInvalid() && material.MaxX - material.MinX + material.MaxY - material.MinY > 0.0;
    auto examine = [&](vcCadContour& object, const vcCadContourHitInfo& hit) {
        vdContour* contour = object.GetContour();
        vdSpan* arc = contour->GetAt(hit.GetPosition());
        if (!arc || !arc->IsType(vdSpanType::Arc)) return false;
        // An end span of an open contour has a neighbour on one side only.
        if (!contour->IsClosed() && (arc == contour->GetFirstSpan() || arc == contour->GetLastSpan())) return false;
        vdSpan* before = Neighbour(*contour, hit.GetPosition(), -1);
        vdSpan* after = Neighbour(*contour, hit.GetPosition(), +1);
        // In a closed contour made of one arc and one line, both neighbours are the same span, and
        // there is no corner to restore.
        if (!IsLine(before) || !IsLine(after) || before == after) return false;
        gePoint2 P;
        if (!IntersectLines(before->StartPoint2D(), before->EndPoint2D(), after->StartPoint2D(),
                            after->EndPoint2D(), P))
            return false;
        // Without a material block the object's own box bounds the corner:
        // otherwise the limit would be 0 and no fillet could ever be removed.
        geBox2 bounds = object.GetBoundingBox();
        // Width plus height. For a block of 300 by 200 the limit below is 1000, measured from the
        // middle of the gap the arc bridges; it rejects nearly parallel segments whose lines meet
        // far away.
        const double extent = materialValid ? material.MaxX - material.MinX + material.MaxY - material.MinY
                                            : bounds.MaxX - bounds.MinX + bounds.MaxY - bounds.MinY;
        const gePoint2 gap = before->EndPoint2D() + (after->StartPoint2D() - before->EndPoint2D()) * 0.5;
        if (!(std::sqrt(DistBetweenPointsSq(P, gap)) < 2.0 * extent)) return false;
        // P must lie ahead of the first segment, not behind it.
        geVector2 dir = before->EndPoint2D() - before->StartPoint2D();
        geVector2 toP = P - before->StartPoint2D();
        const double lenP = toP.Length(), lenDir = dir.Length();
        if (lenP <= 0.0 || lenDir <= 0.0) return false;
        // P lies on the first segment's own line, so the two unit vectors either agree, with a sum
        // of length 2, or oppose each other, with a sum of about 0. Any limit well between the two
        // separates the cases.
        if (!((dir / lenDir + toP / lenP).Length() > 1.0)) return false;
        found = {&object, arc, before, after, P};
        return true;
    };
    return ForEachContourHit(doc->GetCadLayerManager(), false, point, v->GetPickDistance(), vcHitMode::kSpans,
                             examine);
}

// Replaces line, arc and line by two lines that meet at the intersection point. The search worked
// in 2D, so the corner's height is the mean of the outer ends: 0 and 4 give 2.
bool vcFilletTool::RemoveFillet(vcCadView* view, const gePoint2& point) {
    FilletArc f;
    if (!FindFilletArc(view, point, f)) return false;
    const gePoint3 a = f.before->StartPoint3D(), b = f.after->EndPoint3D();
    const gePoint3 corner{f.corner.x, f.corner.y, (a.z + b.z) / 2.0};
    auto contour = std::make_unique<vdContour>(f.object->GetContour()->Tolerance());
    contour->AppendLine(a, corner);
    contour->AppendLine(corner, b);
    return ReplaceRun(view, *f.object, f.before, f.after, std::move(contour));
}

void vcFilletTool::OnMouseMove(vcCadView* view, unsigned, const vcPixel&, const gePoint2& world) {
    vcFilletFormModel* form = Form();
    if (!form || !vcOpenDocumentOf(*this)) return;
    const int type = form->filletType;
    Corner corner;
    int cursor = vcFilletCursor::kIdle;
    FilletArc arc;
    // The cursor promises a fillet only if it would also fit; otherwise the point is still tested
    // for an arc that can be removed.
    if (FindCorner(view, world, type, corner) &&
        BuildFillet(form->GetFilletSize(), *corner.first, *corner.second, type, corner.picked, GetUnitsTolerance(),
                    nullptr))
        cursor = type == +vcFilletType::EdgeRelief && corner.picked != kPickedNode ? vcFilletCursor::kEdgeRelief
                                                                                  : vcFilletCursor::kCorner;
    else if (FindFilletArc(view, world, arc))
        cursor = vcFilletCursor::kOnFillet;
    vcGetViewShell().SetCursor(cursor);
}

void vcFilletTool::OnRButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {
    vcGetViewShell().CloseDrawingForm();
    if (CorvaneCadDoc* doc = vcOpenDocumentOf(*this)) doc->ActivateSelectTool(0, false);
}

void vcRegisterFilletTool() {
    // The same name is passed to the base class by the form, whose constructor activates the tool
    // by GetToolName, so the two strings must stay equal.
    RegisterCadTool("vcFilletTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcFilletTool>(name, doc);
    });
}
