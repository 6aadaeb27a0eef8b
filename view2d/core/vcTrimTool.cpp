#include "vcTrimTool.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "CorvaneCadDoc.h"
#include "geFunctions.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadMarker.h"
#include "vcDesignView.h"
#include "vcFilletTool.h"
#include "vcHandleEditTool.h"
#include "vcHitTest.h"
#include "vcSelectionList.h"
#include "vcViewShell.h"
#include "vdContourGroup.h"
#include "vdContourRejoiner.h"
#include "vdSpan.h"
#include "veEntityGroup.h"

namespace {

// A click this close to an open contour's first or last node splits nothing off there.
constexpr double kEndParameter = 0.00001;
// Near-start trim points are refused on the second polygon segment below this parameter.
constexpr double kNearStartParameter = 0.25;
// Multiples of the trim tolerance t: a point this close to the polygon cuts it;
// a kept part must be this long; a split-off piece shorter than this is dropped.
constexpr double kNearFactor = 1.5, kKeepFactor = 10.0, kSliverFactor = 0.1;
// Joining at the trim points: this many units tolerances.
constexpr double kJoinFactor = 100.0;
constexpr int kRepaintMargin = 5;
// The "Left"/"Right" markers: cross style, size 5, colour 150, not filled, white fill.
constexpr std::uint32_t kMarkerStyle = 1, kMarkerSize = 5, kMarkerColour = 150, kMarkerFill = 0xFFFFFF;

double Cross(const geVector2& a, const geVector2& b) { return a.x * b.y - a.y * b.x; }

// Where segments p1-p2 and q1-q2 cross, as parameters on each; false when
// they are parallel or miss.
bool CrossSegments(const gePoint2& p1, const gePoint2& p2, const gePoint2& q1, const gePoint2& q2, double& tp,
                   double& tq) {
    const geVector2 d1 = p2 - p1, d2 = q2 - q1, w = q1 - p1;
    const double den = Cross(d1, d2);
    if (den == 0.0) return false;  // exactly parallel: no single crossing
    tp = Cross(w, d2) / den;
    tq = Cross(w, d1) / den;
    return tp >= 0.0 && tp <= 1.0 && tq >= 0.0 && tq <= 1.0;
}

double SegLength(const std::vector<gePoint2>& poly, std::size_t i) {
    return std::sqrt(DistBetweenPointsSq(poly[i], poly[i + 1]));
}

// The contour as a polygon at tol, with the span each polygon segment lies on.
void PolygonWithSpans(const vdContour& contour, double tol, std::vector<gePoint2>& poly, std::vector<int>& spanOf) {
    poly.clear();
    spanOf.clear();
    int index = 0;
    for (auto pos = contour.GetHeadPosition(); pos; ++index) {
        const vdSpan* span = contour.GetNext(pos);
        const int added = span->Polygonize(poly, tol, poly.empty());
        const int segments = poly.empty() ? 0 : static_cast<int>(poly.size()) - 1 - static_cast<int>(spanOf.size());
        for (int k = 0; k < segments && added > 0; ++k) spanOf.push_back(index);
    }
}

std::unique_ptr<vdSpan> SplitKeep(const vdSpan& span, double t, bool keepSecond, double sliver, bool& dropped) {
    std::unique_ptr<vdSpan> first, second;
    dropped = false;
    if (!span.SplitAtParameter(t, first, second)) return span.Clone();
    std::unique_ptr<vdSpan>& kept = keepSecond ? second : first;
    std::unique_ptr<vdSpan>& other = keepSecond ? first : second;
    // A sliver on either side is no split: the span stays whole or goes.
    if (!other || other->GetLength(sliver) < sliver) return span.Clone();
    if (!kept || kept->GetLength(sliver) < sliver) {
        dropped = true;
        return nullptr;
    }
    return std::move(kept);
}

double ParameterOn(const vdSpan& span, const gePoint2& p, double tol) {
    double t = 0.0;
    span.ClosestDistSq(p, &t, nullptr, tol);
    return t;
}

// The part of the contour from `from` on span i1 to `to` on span i2 (i1 <= i2).
std::unique_ptr<vdContour> SubContour(const vdContour& contour, int i1, const gePoint2& from, bool cutFrom, int i2,
                                      const gePoint2& to, bool cutTo, double t) {
    auto out = std::make_unique<vdContour>(contour.Tolerance());
    const double sliver = kSliverFactor * t;
    for (int k = i1; k <= i2; ++k) {
        const vdSpan* source = contour.GetSpanAt(k);
        if (!source) return nullptr;
        std::unique_ptr<vdSpan> span = source->Clone();
        bool dropped = false;
        if (k == i1 && cutFrom) span = SplitKeep(*span, ParameterOn(*span, from, t), true, sliver, dropped);
        if (span && k == i2 && cutTo) span = SplitKeep(*span, ParameterOn(*span, to, t), false, sliver, dropped);
        if (!span) continue;
        if (!out->IsEmpty()) span->SetStartPoint3D(out->EndPoint3D());  // close sliver gaps
        if (!out->AppendSpan(span)) return nullptr;
    }
    return out->IsEmpty() ? nullptr : std::move(out);
}

bool Visible(const vcCadObject& o) { return (o.GetState() & vcCadObject::kVisible) != 0; }

template <class Fn>
void ForEachVisibleContour(vcCadLayerManager& layers, Fn&& fn) {
    for (int i = 0; i < layers.GetCount(); ++i) {
        vcCadLayer* layer = layers.GetLayerAt(i);
        if (!layer || !layer->IsVisible()) continue;
        for (auto pos = layer->GetObjects().GetHeadPosition(); pos;) {
            auto* contour = dynamic_cast<vcCadContour*>(vcCadObjectList::GetNext(pos));
            if (contour && Visible(*contour) && contour->GetContour()) fn(*contour);
        }
    }
}

vcCadLayer* LayerFor(vcCadLayerManager& layers, const vcCadObject& object) {
    vcCadLayer* layer = layers.GetLayerWithId(object.GetLayerId());
    return layer ? layer : layers.GetActiveLayer();
}

}  // namespace

// ---- the form's value ---------------------------------------------------------------------------

bool vcTrimFormModel::autoJoinVectors = true;

vcTrimFormModel::vcTrimFormModel() : vcDrawingFormModel("vcTrimTool", "uiTrimForm") {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) {
        if (!doc->GetSelection()->IsEmpty()) {
            doc->GetSelection()->Clear();
            doc->Refresh2DView(true);
        }
        doc->SetActiveTool(GetToolName());
    }
    autoJoinVectors = GetProfileInt(GetSection(), "AutoJoinVectors", autoJoinVectors ? 1 : 0) != 0;
}

void vcTrimFormModel::CloseForm() {
    WriteInt("AutoJoinVectors", autoJoinVectors ? 1 : 0);
    Close();
}

// ---- a piece -------------------------------------------------------------------------------------

// One side of the click: its contour starting at the click, its polygon at t and
// the earliest cut found so far (its far end until a cut is found).
struct vcTrimTool::Piece {
    std::unique_ptr<vdContour> contour;
    std::vector<gePoint2> poly;
    std::vector<int> spanOf;
    int segment = 0;
    double parameter = 1.0;
    gePoint2 point;
    bool found = false;

    explicit Piece(std::unique_ptr<vdContour> c, double t) : contour(std::move(c)) {
        if (contour) PolygonWithSpans(*contour, t, poly, spanOf);
        if (poly.size() < 2) {
            contour.reset();
            return;
        }
        segment = static_cast<int>(poly.size()) - 2;
        point = poly.back();
    }
    bool Valid() const { return contour != nullptr; }
    int Segments() const { return static_cast<int>(poly.size()) - 1; }
    void Offer(int seg, double t) {
        if (seg > segment || (seg == segment && t >= parameter)) return;
        segment = seg;
        parameter = t;
        const gePoint2& a = poly[seg];
        const gePoint2& b = poly[seg + 1];
        point = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        found = true;
    }
    // The polygon from its start up to the cut, widened by t.
    geBox2 Box(double t) const {
        geBox2 box;
        for (int i = 0; i <= segment + 1 && i < static_cast<int>(poly.size()); ++i) box.Merge(poly[i]);
        box.Expand(t);
        return box;
    }
    // The distance along the polygon to the cut.
    double CutDistance() const {
        double d = 0.0;
        for (int i = 0; i < segment; ++i) d += SegLength(poly, i);
        return d + parameter * SegLength(poly, segment);
    }
    double Length() const {
        double d = 0.0;
        for (int i = 0; i < Segments(); ++i) d += SegLength(poly, i);
        return d;
    }
    // The first segment that passes within `near` of p, with the projection's parameter.
    bool Near(const gePoint2& p, double near, int& seg, double& t) const {
        for (int i = 0; i < Segments(); ++i) {
            t = ClosestParameterOnLine(p, poly[i], poly[i + 1]);
            const gePoint2 q{poly[i].x + t * (poly[i + 1].x - poly[i].x), poly[i].y + t * (poly[i + 1].y - poly[i].y)};
            if (DistBetweenPointsSq(p, q) <= near * near) {
                seg = i;
                return true;
            }
        }
        return false;
    }
    // The span and point of the cut on the piece's contour.
    int CutSpan() const { return spanOf[static_cast<std::size_t>(segment)]; }
};

// ---- the tool ---------------------------------------------------------------------------------------

vcTrimTool::vcTrimTool(std::string name, CorvaneCadDoc* document)
    : vcSelectTool(std::move(name), document, [] {
          vcSelectToolFlags f;
          f.transformsAllowed = false;
          f.snapping = false;
          return f;
      }()) {}

vcTrimTool::~vcTrimTool() = default;

double vcTrimTool::TrimTolerance() { return IsAppInMM() ? 0.01 : 0.0004; }

bool vcTrimTool::Activate(vcCadView* view) {
    if (!view) return false;
    vcGetViewShell().SetCursor(vcTrimCursor::kIdle);
    trimPoints_.clear();
    openEnds_.clear();
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc) return true;
    if (!doc->GetSelection()->IsEmpty()) {
        doc->GetSelection()->Clear();
        view->Invalidate(true);
    }
    ForEachVisibleContour(doc->GetCadLayerManager(), [&](vcCadContour& object) {
        const vdContour* c = object.GetContour();
        if (c->IsEmpty() || c->IsClosed()) return;
        openEnds_.push_back(c->StartPoint2D());
        openEnds_.push_back(c->EndPoint2D());
    });
    return true;
}

void vcTrimTool::Deactivate(vcCadView* view) {
    if (!view) return;
    vcSelectTool::Deactivate(view);
    RemoveMarkers(view);
    if (vcTrimFormModel::autoJoinVectors && !trimPoints_.empty()) JoinAtTrimPoints(view);
    trimPoints_.clear();
    openEnds_.clear();
}

void vcTrimTool::RemoveMarkers(vcCadView* view) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (markers_.empty() || !doc) {
        markers_.clear();
        return;
    }
    for (const utUuid& id : markers_) delete doc->GetCadLayerManager().RemoveObjectWithId(id);
    markers_.clear();
    if (view) view->Invalidate(true);
}

bool vcTrimTool::HitContour(vcCadView* view, const gePoint2& world, vcCadContour*& object, int& span,
                            double& t) const {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc || !view) return false;
    vcHitTestRequest request(world, PickTolerance(view), vcHitMode::kNodes | vcHitMode::kSpans);
    if (!doc->GetCadLayerManager().HitTestEditableLayers(request) || !request.hit) return false;
    auto* info = dynamic_cast<vcCadContourHitInfo*>(request.hit.get());
    // A member of a group is not trimmed out of its group.
    if (!info || !info->GetContourObject() || info->GetObject() != info->GetContourObject()) return false;
    object = info->GetContourObject();
    const vdContour* contour = object->GetContour();
    if (!contour || !info->GetPosition()) return false;
    span = contour->IndexOfSpan(contour->GetAt(info->GetPosition()));
    t = info->GetParameter();
    return span >= 0;
}

void vcTrimTool::OnMouseMove(vcCadView* view, unsigned, const vcPixel&, const gePoint2& world) {
    vcShowPositionInStatusBar(world);
    vcCadContour* object = nullptr;
    int span = 0;
    double t = 0.0;
    vcGetViewShell().SetCursor(HitContour(view, world, object, span, t) ? vcTrimCursor::kTrim : vcTrimCursor::kIdle);
}

void vcTrimTool::OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel&, const gePoint2& world) {
    auto* v = dynamic_cast<vcDesignView*>(view);
    if (!v) return;
    vcBeginCapture(*v, feedback_);
    vcCadContour* object = nullptr;
    int span = 0;
    double t = 0.0;
    if (HitContour(view, world, object, span, t)) Trim(*object, span, t, view, flags);
}

void vcTrimTool::OnLButtonUp(vcCadView* view, unsigned, const vcPixel&, const gePoint2&) {
    if (auto* v = dynamic_cast<vcDesignView*>(view)) vcEndCapture(*v, feedback_);
}

void vcTrimTool::OnRButtonDown(vcCadView*, unsigned, const vcPixel&, const gePoint2&) {
    vcGetViewShell().CloseDrawingForm();
    if (CorvaneCadDoc* doc = vcOpenDocumentOf(*this)) doc->ActivateSelectTool(0, false);
}

void vcTrimTool::OnKeyDown(vcCadView* view, unsigned key, unsigned, unsigned, const vcPixel& cursor,
                           const gePoint2& world) {
    if (key == 27) OnRButtonDown(view, 0, cursor, world);
}

void vcTrimTool::FindCut(Piece& piece, const vcCadContour& object, bool closed) const {
    const double t = TrimTolerance(), near = kNearFactor * t;
    int seg = 0;
    double u = 0.0;
    for (const gePoint2& p : trimPoints_) {
        if (!piece.Near(p, near, seg, u)) continue;
        if (seg == 1 && u < kNearStartParameter) continue;
        piece.Offer(seg, u);
    }
    const gePoint2 start = piece.poly.front(), end = piece.poly.back();
    for (const gePoint2& p : openEnds_) {
        if (DistBetweenPointsSq(p, start) <= near * near || DistBetweenPointsSq(p, end) <= near * near) continue;
        if (piece.Near(p, near, seg, u)) piece.Offer(seg, u);
    }
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (doc) {
        std::vector<gePoint2> other;
        std::vector<int> unused;
        const geBox2 box = piece.Box(t);
        ForEachVisibleContour(doc->GetCadLayerManager(), [&](vcCadContour& o) {
            if (&o == &object || !o.GetBoundingBox().Intersects(box, true, 0.0)) return;
            PolygonWithSpans(*o.GetContour(), t, other, unused);
            for (int i = 0; i < piece.Segments(); ++i) {
                if (SegLength(piece.poly, i) < t) continue;
                for (std::size_t j = 0; j + 1 < other.size(); ++j) {
                    if (SegLength(other, j) < t) continue;
                    double tp = 0.0, tq = 0.0;
                    if (CrossSegments(piece.poly[i], piece.poly[i + 1], other[j], other[j + 1], tp, tq))
                        piece.Offer(i, tp);
                }
            }
        });
    }
    // Crossings with itself, at their first passage.
    const int n = piece.Segments();
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            if (closed && i == 0 && j == n - 1) continue;  // the loop's two ends meet at the click
            double tp = 0.0, tq = 0.0;
            if (CrossSegments(piece.poly[i], piece.poly[i + 1], piece.poly[j], piece.poly[j + 1], tp, tq))
                piece.Offer(i, tp);
        }
    }
}

void vcTrimTool::Trim(vcCadContour& object, int span, double parameter, vcCadView* view, unsigned flags) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    const vdContour* source = object.GetContour();
    if (!doc || !view || !source || !source->GetSpanAt(span)) return;
    RemoveMarkers(view);
    const double t = TrimTolerance();
    const bool closed = source->IsClosed();

    // Two pieces that both start at the click and run away from it.
    std::unique_ptr<vdContour> backward, forward;
    if (closed) {
        forward = source->Clone();
        if (!forward || !forward->ReorderStartPoint(span, parameter)) return;
        backward = forward->Clone();
        if (!backward || !backward->Reverse()) return;
    } else {
        const int last = source->Count() - 1;
        if (parameter < kEndParameter) parameter = 0.0;
        if (parameter > 1.0 - kEndParameter) parameter = 1.0;
        std::unique_ptr<vdSpan> before, after;
        const vdSpan* hit = source->GetSpanAt(span);
        if (parameter <= 0.0) {
            after = hit->Clone();
        } else if (parameter >= 1.0) {
            before = hit->Clone();
        } else if (!hit->SplitAtParameter(parameter, before, after)) {
            return;
        }
        if (span > 0 || before) {
            backward = std::make_unique<vdContour>(source->Tolerance());
            for (int k = 0; k < span; ++k)
                if (auto s = source->GetSpanAt(k)->Clone(); !s || !backward->AppendSpan(s)) return;
            if (before && !backward->AppendSpan(before)) return;
            if (!backward->Reverse()) return;
        }
        if (span < last || after) {
            forward = std::make_unique<vdContour>(source->Tolerance());
            if (after && !forward->AppendSpan(after)) return;
            for (int k = span + 1; k <= last; ++k)
                if (auto s = source->GetSpanAt(k)->Clone(); !s || !forward->AppendSpan(s)) return;
        }
    }
    Piece back(std::move(backward), t), front(std::move(forward), t);
    if (back.Valid()) FindCut(back, object, closed);
    if (front.Valid()) FindCut(front, object, closed);
    if (!closed && back.Valid() && front.Valid()) {
        // The two sides of an open vector cut each other where they cross.
        for (int i = 0; i < back.Segments(); ++i)
            for (int j = 0; j < front.Segments(); ++j) {
                if (i == 0 && j == 0) continue;  // they share the click point
                double tb = 0.0, tf = 0.0;
                if (CrossSegments(back.poly[i], back.poly[i + 1], front.poly[j], front.poly[j + 1], tb, tf)) {
                    back.Offer(i, tb);
                    front.Offer(j, tf);
                }
            }
    }

    if (flags & kCtrlFlag) {
        vcCadLayer* active = doc->GetCadLayerManager().GetActiveLayer();
        for (const Piece* p : {&back, &front}) {
            if (!active || !p->Valid() || !p->found) continue;
            auto* marker = new vcCadMarker(p->point, p == &back ? "Left" : "Right", kMarkerStyle, kMarkerSize,
                                           kMarkerColour, false, kMarkerFill);
            if (!active->AddObject(marker, true)) {
                delete marker;
                continue;
            }
            markers_.push_back(marker->GetId());
        }
        view->Invalidate(true);
        return;
    }

    vcCadLayerManager& layers = doc->GetCadLayerManager();
    const geBox2 box = object.GetBoundingBox();
    std::vector<std::unique_ptr<vdContour>> kept;
    const bool anyCut = (back.Valid() && back.found) || (front.Valid() && front.found);
    if (anyCut && closed) {
        // On the forward loop (which starts at the click) keep what lies
        // between the forward cut and the backward cut.
        const vdContour& loop = *front.contour;
        const int n = loop.Count();
        const double length = front.Length();
        const double from = front.CutDistance(), to = length - back.CutDistance();
        if (!(from < to)) return;
        const int i1 = front.found ? front.CutSpan() : 0;
        const int i2 = back.found ? n - 1 - back.CutSpan() : n - 1;
        if (i1 > i2) return;
        auto part = SubContour(loop, i1, front.point, front.found, i2, back.point, back.found, t);
        if (!part || part->Length() < kKeepFactor * t) return;
        trimPoints_.push_back(part->StartPoint2D());
        trimPoints_.push_back(part->EndPoint2D());
        kept.push_back(std::move(part));
    } else if (anyCut) {
        for (Piece* p : {&back, &front}) {
            if (!p->Valid() || !p->found) continue;
            const vdContour& c = *p->contour;
            auto part = SubContour(c, p->CutSpan(), p->point, true, c.Count() - 1, c.EndPoint2D(), false, t);
            if (!part || part->Length() < kKeepFactor * t) continue;
            trimPoints_.push_back(part->StartPoint2D());
            // The backward side goes back to the vector's own direction.
            if (p == &back && !part->Reverse()) continue;
            kept.push_back(std::move(part));
        }
    } else if (closed && !(flags & kShiftFlag)) {
        return;
    }

    vcCadLayer* layer = LayerFor(layers, object);
    if (kept.empty()) {
        doc->AddUndoState(std::make_unique<umVectorDeleteState>(kTrimUndoId, &object));
        doc->GetSelection()->Remove(&object, false);
        if (layers.RemoveObject(&object)) delete &object;
    } else {
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kTrimUndoId, true));
        doc->AddUndoState(std::make_unique<umVectorDeleteState>(kTrimUndoId, &object));
        std::vector<std::unique_ptr<vcCadContour>> added;
        for (auto& part : kept) {
            auto made = std::make_unique<vcCadContour>(std::move(part));
            made->CopyAttributes(&object);
            added.push_back(std::move(made));
        }
        doc->GetSelection()->Remove(&object, false);
        if (layers.RemoveObject(&object)) delete &object;
        for (auto& made : added) {
            if (!layer || !layer->AddObject(made.get(), true)) continue;
            vcCadContour* placed = made.release();
            doc->AddUndoState(std::make_unique<umVectorCreateState>(kTrimUndoId, placed));
        }
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kTrimUndoId, false));
    }
    view->InvalidateBox(box, kRepaintMargin);
}

void vcTrimTool::JoinAtTrimPoints(vcCadView* view) {
    CorvaneCadDoc* doc = vcOpenDocumentOf(*this);
    if (!doc) return;
    const double j = kJoinFactor * GetUnitsTolerance();
    auto nearTrimPoint = [&](const gePoint2& p) {
        return std::any_of(trimPoints_.begin(), trimPoints_.end(),
                           [&](const gePoint2& q) { return DistBetweenPointsSq(p, q) <= j * j; });
    };
    std::vector<vcCadContour*> found;
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    ForEachVisibleContour(layers, [&](vcCadContour& o) {
        const vdContour* c = o.GetContour();
        if (c->IsEmpty() || c->IsClosed()) return;
        if (nearTrimPoint(c->StartPoint2D()) || nearTrimPoint(c->EndPoint2D())) found.push_back(&o);
    });
    if (found.empty()) return;
    if (found.size() == 1) {
        vcCadContour& only = *found.front();
        const vdContour* c = only.GetContour();
        if (DistBetweenPointsSq(c->StartPoint2D(), c->EndPoint2D()) > j * j) return;
        doc->AddUndoState(std::make_unique<umVectorModifyState>(kTrimJoinUndoId, &only));
        only.GetContour()->CloseIfNearlyClosed(j);
        only.GetContour()->InvalidateBoundingBox();
        only.InvalidateBounds();
        view->Invalidate(true);
        return;
    }

    SetAppWorking(true);
    vdContourRejoiner rejoiner;
    for (vcCadContour* o : found) {
        auto copy = o->GetContour()->Clone();
        if (!copy) continue;
        copy->SetUuid(o->GetId());
        rejoiner.AddContour(std::move(copy));
    }
    veEntityGroup absorbed;
    const bool joined = rejoiner.Rejoin(j, true, &absorbed, false);
    std::unique_ptr<vdContourGroup> result = rejoiner.DetachResult();
    SetAppWorking(false);
    if (!joined || !result || absorbed.GetCount() == 0) return;

    // The objects whose contours took part in a join: those absorbed, and those
    // that absorbed them (their contour changed).
    std::set<utUuid> gone;
    for (int k = 0; k < absorbed.GetCount(); ++k) gone.insert(absorbed.GetGuidAt(k));
    std::vector<std::pair<vcCadContour*, std::unique_ptr<vdContour>>> replacements;
    for (auto pos = result->GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        auto it = std::find_if(found.begin(), found.end(), [&](vcCadContour* o) { return o->GetId() == c->Uuid(); });
        if (it == found.end()) continue;
        const vdContour* before = (*it)->GetContour();
        if (c->Count() == before->Count() && c->IsClosed() == before->IsClosed()) continue;
        gone.insert((*it)->GetId());
        replacements.push_back({*it, c->Clone()});
    }
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kTrimJoinUndoId, true));
    std::vector<std::unique_ptr<vcCadContour>> made;
    std::vector<vcCadLayer*> targets;
    for (auto& [source, contour] : replacements) {
        if (!contour) continue;
        auto object = std::make_unique<vcCadContour>(std::move(contour));
        object->CopyAttributes(source);
        targets.push_back(LayerFor(layers, *source));
        made.push_back(std::move(object));
    }
    for (vcCadContour* o : found) {
        if (!gone.count(o->GetId())) continue;
        doc->AddUndoState(std::make_unique<umVectorDeleteState>(kTrimJoinUndoId, o));
        doc->GetSelection()->Remove(o, false);
        if (layers.RemoveObject(o)) delete o;
    }
    for (std::size_t k = 0; k < made.size(); ++k) {
        if (!targets[k] || !targets[k]->AddObject(made[k].get(), true)) continue;
        vcCadContour* placed = made[k].release();
        doc->AddUndoState(std::make_unique<umVectorCreateState>(kTrimJoinUndoId, placed));
    }
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kTrimJoinUndoId, false));
    view->Invalidate(true);
}

void vcRegisterEditingTools() {
    vcRegisterFilletTool();
    RegisterCadTool("vcTrimTool", [](const std::string& name, CorvaneCadDoc* doc) {
        return std::make_unique<vcTrimTool>(name, doc);
    });
}
