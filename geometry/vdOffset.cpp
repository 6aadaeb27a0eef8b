#include "vdOffset.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "utAppShell.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourRejoiner.h"
#include "vdContourTree.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"

namespace {

// The working tolerance of offsets, per unit.
constexpr double kOffsetTolMM = 0.05;
constexpr double kOffsetTolInch = 0.001968503937;
// The frame lies this many times the whole offset distance beyond the drawing.
constexpr double kFrameMarginFactor = 3.0;
// The share of the working tolerance that the diagram's chords of arcs may take.
constexpr double kArcChordShare = 0.5;
// The id of the frame rectangle.
constexpr int kFrameId = -2;
// Ids that tell offsets from sources while they are linked.
constexpr int kLinkOffsetId = 1;
constexpr int kLinkSourceId = 2;

// The diagram is released on every way out.
struct ScopedDiagram {
    vdVoronoiDiagram diagram;
    ~ScopedDiagram() { diagram.DestroyVoronoiDiagram(); }
};

void DeleteAt(vdContourGroup& group, vdContourGroup::Position pos) {
    vdContour* c = group.DetachAt(pos);
    if (group.OwnsContours()) delete c;
}

void Orient(vdContourGroup& group, double tol, vdProgress* progress) {
    vdContourTree tree(&group, false, true, true, tol, progress);
}

void CloseExactly(vdContourGroup& group) {
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c->IsClosed() && !c->IsSinglePoint()) c->CloseIfNearlyClosed(c->Tolerance());
    }
}

// The unit right-hand normal of a direction.
geVector2 RightNormal(geVector2 d) {
    const double len = d.Length();
    if (!(len > 0.0)) return {0.0, 0.0};
    d /= len;
    return d.NormalTo();
}

}  // namespace

std::unique_ptr<vdContourGroup> Offset(const vdContourGroup& group, double distance, double stepover, int passes,
                                       bool keepArcs) {
    return OffsetEx(group, distance, stepover, passes, keepArcs, false, nullptr, false, false, nullptr, nullptr);
}

std::unique_ptr<vdContourGroup> OffsetEx(const vdContourGroup& group, double g, double b, int n, bool keepArcs,
                                         bool linkToSources, bool* unmatched, bool medialPaths, bool bothSides,
                                         const vdToolProfile* tool, vdProgress* progress) {
    if (unmatched) *unmatched = false;
    if (group.IsEmpty() || !std::isfinite(g) || !std::isfinite(b)) return nullptr;
    const bool inMM = IsAppInMM();
    double t = inMM ? kOffsetTolMM : kOffsetTolInch;
    const double firstTol = group.GetHead() ? group.GetHead()->Tolerance() : 0.0;
    if (firstTol > 0.0) t = std::min(t, 100.0 * firstTol);

    std::unique_ptr<vdContourGroup> clone = group.Clone();
    if (!clone || clone->IsEmpty()) return nullptr;

    if (g == 0.0) {
        Orient(*clone, t, progress);
        return clone;
    }

    // Closure is judged at a contour's own tolerance: a contour closed under its
    // coarse tolerance would open under the finer one set below, so it is closed
    // exactly first.
    CloseExactly(*clone);

    // The diagram takes arcs as chords at their contour's tolerance, while the
    // offsets of arcs are made as true arcs whose ends lie within a small part of
    // the chords' tolerance: chords at half the working tolerance are fine enough,
    // and far fewer than at a drawing's own tolerance (which the engine would
    // otherwise spend most of its time on).
    clone->SetTolerance(kArcChordShare * t);

    geBox2 frameBox;
    if (g > 0.0) {
        // The material of an outward offset is what lies between the drawing and a
        // frame far enough out that its own offsets never meet the wanted ones.
        geBox2 box;
        clone->MergeBoundingBoxes(box);
        if (box.IsInvalid()) return nullptr;
        const double margin = kFrameMarginFactor * (g + std::max(b, 0.0) * std::max(n, 1));
        frameBox = box;
        frameBox.Expand(0.5 * margin);
        box.Expand(margin);
        auto frame = std::make_unique<vdContour>(kFrameId, firstTol);
        if (!frame->AppendPoint(gePoint2{box.MinX, box.MinY}) || !frame->LineTo(gePoint2{box.MaxX, box.MinY}) ||
            !frame->LineTo(gePoint2{box.MaxX, box.MaxY}) || !frame->LineTo(gePoint2{box.MinX, box.MaxY}) ||
            !frame->LineTo(gePoint2{box.MinX, box.MinY}))
            return nullptr;
        clone->AddHead(std::move(frame));
    }

    std::unique_ptr<vdContourGroup> result;
    {
        ScopedDiagram scoped;
        vdVoronoiDiagram& diagram = scoped.diagram;
        diagram.ComputeVoronoiDiagramForContours(clone.get(), inMM, keepArcs, bothSides, progress);
        if (diagram.failed) return nullptr;

        vdOffsetCreator creator(inMM, t);
        creator.SetFrameBox(frameBox);
        if (b <= 0.0) {
            result = creator.CreateToolOffsets(std::fabs(g), medialPaths, diagram, tool);
            if (result && bothSides) result->DeleteSinglePoints();
            if (result && g > 0.0 && !bothSides) Orient(*result, t, progress);
        } else {
            result = creator.CreateOffsets(std::fabs(g), b, 0.0, n, 0.0, false, true, diagram);
            // The walk runs round the drawing's outlines (holes of the framed
            // group) clockwise: turned round, outlines run anticlockwise and holes
            // clockwise. A nesting tree would not do here: rings nest inside each
            // other and it would turn every second one round.
            if (result && g > 0.0) result->Reverse();
        }
    }
    clone.reset();

    if (!result || result->IsEmpty()) return nullptr;
    if (!medialPaths) result->SetZHeight(0.0);
    if (b > 0.0 || !linkToSources) return result;
    bool missed = false;
    const bool linked = LinkOffsetsToSources(group, *result, g, &missed, progress);
    if (unmatched && missed) *unmatched = true;
    if (!linked) return nullptr;
    return result;
}

bool LinkOffsetsToSources(const vdContourGroup& sources, vdContourGroup& result, double distance, bool* unmatched,
                          vdProgress* progress) {
    if (distance == 0.0 || result.IsEmpty() || sources.IsEmpty()) {
        if (unmatched) *unmatched = true;
        return false;
    }
    if (sources.Count() == 1) {
        const vdContour* src = sources.GetHead();
        for (vdContourGroup::Position pos = result.GetHeadPosition(); pos;) {
            vdContour* c = vdContourGroup::GetNext(pos);
            c->SetUuid(src->Uuid());
            c->SetIndex(src->Index());
            if (c->IsClosed()) c->ReorderStartPoint(src->StartPoint2D());
        }
        return true;
    }

    // The sources take part as copies (with their index, which a clone does not
    // keep), so that the caller's contours are left as they are.
    std::vector<std::unique_ptr<vdContour>> copies;
    vdContourGroup nest(false);
    for (vdContourGroup::Position pos = result.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        c->SetId(kLinkOffsetId);
        nest.AddTail(c);
    }
    for (vdContourGroup::Position pos = sources.GetHeadPosition(); pos;) {
        const vdContour* src = vdContourGroup::GetNext(pos);
        std::unique_ptr<vdContour> copy = src->Clone();
        if (!copy) return false;
        copy->SetIndex(src->Index());
        copy->SetId(kLinkSourceId);
        nest.AddTail(copy.get());
        copies.push_back(std::move(copy));
    }
    const double tol = 10.0 * result.GetHead()->Tolerance();
    vdContourTree tree(&nest, false, false, false, tol, progress);
    if (tree.BuildFailed()) return false;
    vdContourTreeLinker linker(distance > 0.0, kLinkOffsetId, true);
    tree.Walk(linker, true);
    if (unmatched && linker.missedSource) *unmatched = true;
    return true;
}

void TrimOpenOffsets(vdContourGroup& result, double x, bool keepRight, const vdContour& source) {
    if (source.IsClosed() || source.IsEmpty() || x == 0.0 || !result.OwnsContours()) return;
    const double srcTol = source.Tolerance();
    const gePoint2 s = source.StartPoint2D(), e = source.EndPoint2D();
    geVector2 ns = RightNormal(source.GetFirstSpan()->StartVector(true));
    geVector2 ne = RightNormal(source.GetLastSpan()->EndVector(true));
    if (!keepRight) {
        ns = -ns;
        ne = -ne;
    }
    const gePoint2 expectedStart{s.x + x * ns.x, s.y + x * ns.y};
    const gePoint2 expectedEnd{e.x + x * ne.x, e.y + x * ne.y};
    auto dist = [](const gePoint2& a, const gePoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); };
    auto atStart = [&](const gePoint2& p) {
        return dist(p, expectedStart) < 0.5 * std::fabs(x) && std::fabs(dist(p, s) - std::fabs(x)) < srcTol;
    };
    auto atEnd = [&](const gePoint2& p) {
        return dist(p, expectedEnd) < 0.5 * std::fabs(x) && std::fabs(dist(p, e) - std::fabs(x)) < srcTol;
    };
    // An arc about one of the source's ends is an end cap.
    auto isCap = [&](const vdSpan* span) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        if (!arc) return false;
        gePoint3 centre;
        if (arc->RadiusAndCentre(centre) == 0.0) return false;
        return centre.XY().IsCoincident(s, srcTol) || centre.XY().IsCoincident(e, srcTol);
    };

    std::vector<std::unique_ptr<vdContour>> pieces;
    while (vdContour* head = result.RemoveHead()) {
        std::unique_ptr<vdContour> rest(head);
        const utUuid uuid = head->Uuid();
        const int index = head->Index();
        while (rest) {
            // Every piece keeps the identity the offset was given.
            rest->SetUuid(uuid);
            rest->SetIndex(index);
            vdSpan* cap = nullptr;
            for (vdContour::Position pos = rest->GetHeadPosition(); pos && !cap;) {
                vdSpan* span = rest->GetNext(pos);
                if (isCap(span)) cap = span;
            }
            if (!cap) {
                pieces.push_back(std::move(rest));
                break;
            }
            std::unique_ptr<vdContour> after = rest->SplitAtSpan(cap, true);
            if (!rest->IsEmpty()) pieces.push_back(std::move(rest));
            rest = std::move(after);
        }
    }

    std::vector<std::unique_ptr<vdContour>> kept;
    for (auto& piece : pieces) {
        if (piece->IsEmpty() || piece->IsClosed()) continue;
        const gePoint2 ps = piece->StartPoint2D(), pe = piece->EndPoint2D();
        if (!(atStart(ps) || atEnd(ps) || atStart(pe) || atEnd(pe))) continue;
        if (atEnd(ps) || atStart(pe)) piece->Reverse();
        kept.push_back(std::move(piece));
    }
    if (kept.size() > 1) {
        vdContourRejoiner joiner;
        for (auto& piece : kept) joiner.AddContour(std::move(piece));
        // A failed join still hands back every piece, joined or not.
        joiner.Rejoin(srcTol, false, nullptr, false);
        result.AppendGroup(joiner.DetachResult());
    } else {
        for (auto& piece : kept) result.AddTail(std::move(piece));
    }
}

std::unique_ptr<vdContourGroup> OffsetWithOpenVectors(const vdContourGroup& group, double distance, double stepover,
                                                      int passes, bool keepArcs) {
    return OffsetWithOpenVectorsEx(group, distance, stepover, passes, keepArcs, false, nullptr);
}

std::unique_ptr<vdContourGroup> OffsetWithOpenVectorsEx(const vdContourGroup& group, double g, double b, int n,
                                                        bool keepArcs, bool linkToSources, vdProgress* progress) {
    if (group.IsEmpty()) return nullptr;
    vdContourGroup open(false), closed(false);
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c->IsOpen() || c->IsSinglePoint()) open.AddTail(c);
        else closed.AddTail(c);
    }
    if (open.IsEmpty())
        return OffsetEx(group, g, b, n, keepArcs, linkToSources, nullptr, false, false, nullptr, progress);

    auto result = std::make_unique<vdContourGroup>(true);
    for (vdContourGroup::Position pos = open.GetHeadPosition(); pos;) {
        vdContour* src = vdContourGroup::GetNext(pos);
        vdContourGroup one(false);
        one.AddTail(src);
        std::unique_ptr<vdContourGroup> r =
            OffsetEx(one, std::fabs(g), b, n, keepArcs, linkToSources, nullptr, false, true, nullptr, progress);
        if (!r || r->IsEmpty()) continue;
        TrimOpenOffsets(*r, std::fabs(g), g >= 0.0, *src);
        if (r->Count() == 1 && r->GetHead()->IsOpen() && !r->GetHead()->IsSinglePoint() && !src->IsEmpty()) {
            // The side kept runs the way its source does.
            vdContour* c = r->GetHead();
            const geVector2 nrm = RightNormal(src->GetFirstSpan()->StartVector(true));
            const gePoint2 s = src->StartPoint2D();
            const gePoint2 expected{s.x + g * nrm.x, s.y + g * nrm.y};
            const gePoint2 cs = c->StartPoint2D(), ce = c->EndPoint2D();
            if (std::hypot(ce.x - expected.x, ce.y - expected.y) < std::hypot(cs.x - expected.x, cs.y - expected.y))
                c->Reverse();
        }
        result->AppendGroup(std::move(r));
    }
    if (!closed.IsEmpty()) {
        if (std::unique_ptr<vdContourGroup> r =
                OffsetEx(closed, g, b, n, keepArcs, linkToSources, nullptr, false, false, nullptr, progress))
            result->AppendGroup(std::move(r));
    }
    open.RemoveAll();
    closed.RemoveAll();
    if (result->IsEmpty()) return nullptr;
    return result;
}

bool RemoveLargestContour(vdContourGroup& group) {
    vdContourGroup::Position best = nullptr;
    double bestArea = -1.0;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        const vdContourGroup::Position at = pos;
        const double a = std::fabs(vdContourGroup::GetNext(pos)->SignedArea());
        if (a > bestArea) {
            bestArea = a;
            best = at;
        }
    }
    if (!best) return false;
    DeleteAt(group, best);
    return true;
}
