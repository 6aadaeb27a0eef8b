/*
 * Fits elements to an object's curves, blends corners beside segments, and reduces noise in the
 * input beforehand. RunCurves drives the stages through CurveSteps; unless joint mode takes over
 * early, the chains end up in each curve's result, which InsertTransitions then edits in place
 * with elements from MakeTransition. PreSmooth belongs before that: it measures curves with
 * NoiseLength, then either swaps in an average or narrows the tolerances and queues the former
 * ones. ReApproximate consumes that queue in curve order and builds a new object, taking its
 * curves from CurveFromChain or from plain copies.
 */
#include "apxRun.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "apxApproximator.h"
#include "apxJointRoute.h"
#include "apxSpline.h"
#include "apxTPart.h"

namespace apx {

namespace {

// Compared with the cross product of two unit directions, which is the sine of the angle between
// them: a corner of 3 degrees (0.052) is left alone, one of 5 degrees (0.087) is blended.
constexpr double kSin4Deg = 0.06981317007977318;

// Below this many vertices in all, a run's steps stay on the calling thread:
// waking the workers for every step would cost more than they save.
constexpr long kThreadedVertices = 1000;

// The per-curve steps of a run, each over all curves on the shared workers
// (apxJointRoute.h), the largest curve first. Each step returns only when every
// curve has been through it, so a step never sees a curve that a step before it
// has not finished. A step touches its own curve only, so the result does not
// depend on the thread count; an exception of a step reaches the caller once
// every curve is through, that of the first curve in the object's order.
class CurveSteps {
public:
    // Keeps a reference to the object and sorts indices, not curves, so the curve list must keep
    // its size and order while this exists. The stable sort leaves curves of equal size in the
    // object's order.
    explicit CurveSteps(AObject& object) : object_(object), order_(object.curves.size()) {
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return object.curves[a]->VertexCount() > object.curves[b]->VertexCount();
        });
        long vertices = 0;
        for (auto& c : object.curves) vertices += c->VertexCount();
        serial_ = vertices < kThreadedVertices;
    }

    template <class Step>
    void Each(Step&& step) {
        ForEach([&](std::size_t i) { step(*object_.curves[i]); });
    }

    // Whether the step succeeded on every curve; it runs on all of them in any case.
    template <class Step>
    bool All(Step&& step) {
        // One char per curve, not vector<bool>: that packs flags into shared words, and workers
        // writing neighbouring flags would race.
        std::vector<char> ok(order_.size(), 0);
        ForEach([&](std::size_t i) { ok[i] = step(*object_.curves[i]) ? 1 : 0; });
        return std::all_of(ok.begin(), ok.end(), [](char x) { return x != 0; });
    }

private:
    template <class Task>
    void ForEach(Task&& task) {
        if (serial_) {
            for (std::size_t i = 0; i < order_.size(); ++i) task(i);
            return;
        }
        RunShared(order_, [&](std::size_t i, int) { task(i); });
    }

    AObject& object_;
    std::vector<std::size_t> order_;
    bool serial_ = false;
};

// The corners are linked only when every curve has its parts, and the overlap pass comes last
// because it works on the whole object.
bool BuildBands(AObject& object, CurveSteps& steps) {
    if (!steps.All([](Curve& c) { return c.BuildTParts(); })) return false;
    steps.Each([](Curve& c) { c.LinkTrapezoidCorners(); });
    return object.ResolveBandOverlaps();
}

}  // namespace

bool RunCurves(AObject& object) {
    for (auto& c : object.curves) {
        c->elementKind = object.elementKind;
        c->SetSplineFlatness();
    }
    if (object.jointMode) return RunJointCurves(object);
    // Written as a negated comparison so that a NaN width is refused too.
    if (!(object.m_dl - object.m_dr >= 2e-10)) return false;
    CurveSteps steps(object);
    if (!BuildBands(object, steps)) return false;
    const bool twoSided = object.twoSidedCheck;
    steps.Each([](Curve& c) { c.BuildBoundaries(); });
    steps.Each([&](Curve& c) { c.BuildBreakPoints(twoSided); });
    steps.Each([](Curve& c) { c.SmoothBreakPointOffsets(); });
    if (object.elementKind == kEllipse || object.elementKind == kBiEllipse)
        steps.Each([](Curve& c) { c.PolygoniseBoundaries(); });
    // A failing curve does not stop the others, but one failure ends the run before any transition
    // is inserted.
    if (!steps.All([&](Curve& c) {
            return ApproximateCurve(c, object.searchMode, twoSided, object.elementKind, object.candidatesPerElement,
                                    false);
        }))
        return false;
    if (object.transitions) steps.Each([&](Curve& c) { InsertTransitions(c, twoSided); });
    return true;
}

// ---- transitions ----

std::unique_ptr<ApxElem> MakeTransition(Curve& curve, ApxElem& segment, ApxElem& neighbour, bool segmentFirst,
                                        bool twoSided) {
    // With the segment second, ds points against the direction of travel. The signs of ds and dn
    // do not matter, since only the absolute cross product is tested.
    const Vec2 ds = Unit(segmentFirst ? segment.P1() - segment.P0() : segment.P0() - segment.P1());
    Vec2 dn;
    if (neighbour.kind == kSegment)
        dn = segmentFirst ? neighbour.P1() - neighbour.P0() : neighbour.P0() - neighbour.P1();
    else
        dn = segmentFirst ? neighbour.start.tangent : neighbour.end.tangent;
    dn = Unit(dn);
    // Nearly tangent already, or nearly reversed (NaN directions fail this too).
    if (!(std::fabs(Cross(ds, dn)) >= kSin4Deg)) return nullptr;
    // The biarc instantiation serves every element kind here, because only its band and curve
    // checks are called.
    Approximator<ApxBiarc> checker(curve, 1);
    const double flatness = SplineFlatnessOf(curve);
    double x = 0.5;
    // Tries x = 0.5, 0.25 and so on down to about 1e-6 and takes the first join that passes all
    // tests. A curve of kind kSegment matches no join, so it ends with null.
    for (int i = 0; i < 20; ++i, x *= 0.5) {
        std::unique_ptr<ApxElem> t;
        Vec2 c1, c2;
        if (curve.elementKind == kBiarc) t = JoinBiarc(segment, neighbour, x, segmentFirst);
        if (curve.elementKind == kEllipse) t = JoinEll(segment, neighbour, x, segmentFirst);
        if (curve.elementKind == kBiEllipse) t = JoinBiEll(segment, neighbour, x, segmentFirst);
        if (curve.elementKind == kSpline) t = JoinSpline(segment, neighbour, x, segmentFirst, c1, c2, flatness);
        if (!t) continue;
        if (!t->IsValid(false)) continue;
        // The band is negated and its sides swapped: tolerances 0.3 and -0.1 become 0.1 and -0.3.
        if (twoSided) t->SetBand(-curve.m_dr, -curve.m_dl);
        if (checker.CrossesBand(*t, t->start, t->end, false)) continue;
        if (twoSided && !checker.CurveInsideElement(*t, t->start, t->end)) continue;
        // The two elements are changed only after every test has passed, so a null result leaves
        // both as they were.
        if (segmentFirst) {
            segment.end = t->start;
            neighbour.start = t->end;
        } else {
            neighbour.end = t->start;
            segment.start = t->end;
        }
        // Moving an end of a spline neighbour needs new control points as well; c1 and c2 come
        // from the join just accepted.
        if (curve.elementKind == kSpline && neighbour.kind == kSpline)
            static_cast<ApxSpline&>(neighbour).SetControlPoints(c1, c2);
        return t;
    }
    return nullptr;
}

void InsertTransitions(Curve& curve, bool twoSided) {
    if (!curve.result || curve.result->Size() < 2) return;
    ElementList& list = *curve.result;
    // A closed chain starts with the pair across its seam: A, B, C gives C-A, A-B, B-C. An open
    // one starts at A-B. Both need the two elements checked for above.
    ElementList::Node* a = curve.IsClosed() ? list.Last() : list.First();
    ElementList::Node* b = curve.IsClosed() ? list.First() : list.Next(list.First());
    for (;;) {
        std::unique_ptr<ApxElem> t;
        // If both are segments, a plays the segment and b the neighbour. If neither is, the corner
        // stays as it is.
        if (a->value->kind == kSegment)
            t = MakeTransition(curve, *a->value, *b->value, true, twoSided);
        else if (b->value->kind == kSegment)
            t = MakeTransition(curve, *b->value, *a->value, false, twoSided);
        // The new element goes in behind the walk, which continues from b, so a transition is
        // never itself paired with a neighbour.
        if (t) list.InsertBefore(b, std::move(t));
        if (b == list.Last()) break;
        a = b;
        b = list.Next(b);
    }
}

// ---- pre-smoothing ----

double NoiseLength(Curve& curve, double sharpTurn) {
    const std::vector<Vec2> p = curve.Positions();
    if (p.size() < 3) return 0.0;
    const double w = curve.m_dl - curve.m_dr;
    // A vertex is sharp when turn / length > limit. For a band width of 0.6 and the default
    // sharpTurn the limit is about 15.7, so a quarter turn (1.57) counts only if the next segment
    // is shorter than 0.1.
    const double limit = sharpTurn / w, half = w / 2.0;
    double best = 0.0;
    struct Run {
        int count = 0;
        double sum = 0.0, walked = 0.0;
        const Vec2* first = nullptr;
        const Vec2* last = nullptr;
    } run;
    // Closes the current run. It counts only with at least six sharp vertices and differing first
    // and last positions; the smallest mean length wins, and best == 0.0 means none found yet.
    const auto judge = [&] {
        if (run.count > 5 && !(*run.last == *run.first)) {
            const double c = run.sum / run.count;
            if (best == 0.0 || c < best) best = c;
        }
        run = Run{};
    };
    for (std::size_t i = 0; i + 2 < p.size(); ++i) {
        const Vec2 a = Unit(p[i + 1] - p[i]), b = Unit(p[i + 2] - p[i + 1]);
        // Rounding can push the dot product of unit vectors just past 1, where acos would give
        // NaN.
        const double theta = std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
        const double m = Dist(p[i + 1], p[i + 2]);
        if (theta / m > limit) {
            if (!run.first) run.first = &p[i + 1];
            run.last = &p[i + 1];
            run.sum += m;
            ++run.count;
            run.walked = 0.0;
        } else if (run.first) {
            // Adds up the smooth length since the last sharp vertex. Once it exceeds half the band
            // width the run ends, so separate noisy stretches are not averaged together.
            run.walked += m;
        }
        if (run.first && run.walked > half) judge();
    }
    // A run still open at the last vertex has not been judged yet.
    if (run.first) judge();
    return best;
}

std::unique_ptr<Curve> CurveFromChain(const ElementList& chain, bool closed) {
    std::vector<Vec2> pts;
    for (const auto& e : chain) pts.push_back(e->P0());
    // For a closed chain this point would repeat the first vertex.
    if (!closed && !chain.Empty()) pts.push_back(chain.Last()->value->P1());
    auto c = std::make_unique<Curve>(closed && pts.size() > 2);
    for (Vec2 q : pts) c->AppendVertex(q.x, q.y);
    return c;
}

std::unique_ptr<AObject> ReApproximate(AObject& old, std::deque<std::pair<double, double>>& queue) {
    // Unmarked curves get bands too, because the overlap pass works on the object as a whole.
    for (auto& c : old.curves) c->BuildTParts();
    for (auto& c : old.curves) c->LinkTrapezoidCorners();
    if (!old.ResolveBandOverlaps()) return nullptr;
    auto fresh = std::make_unique<AObject>();
    fresh->m_dl = old.m_dl;
    fresh->m_dr = old.m_dr;
    for (auto& c : old.curves) {
        std::unique_ptr<Curve> n;
        if (c->presmoothMark) {
            c->BuildBoundaries();
            c->BuildBreakPoints(true);
            if (!ApproximateCurve(*c, 2, true, kSegment, 1, false) || queue.empty()) return nullptr;
            n = CurveFromChain(*c->result, c->IsClosed());
            // Entries match the marked curves by position alone, so PreSmooth must queue them in
            // the order of the curve list.
            const auto [l, r] = queue.front();
            queue.pop_front();
            // The new curve gets what the segment pass left of the band. With 0.3 and -0.3
            // narrowed to 0.1 and -0.1, it gets 0.2 and -0.2, so both deviations together stay
            // within the original.
            n->SetTolerances(l - c->m_dl, r - c->m_dr);
        } else {
            n = std::make_unique<Curve>(c->IsClosed());
            n->CopyFrom(*c);
        }
        fresh->curves.push_back(std::move(n));
    }
    fresh->CleanCurves();
    fresh->ComputeTangents();
    return fresh;
}

bool PreSmooth(std::unique_ptr<AObject>& object, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        std::deque<std::pair<double, double>> queue;
        bool marked = false, replaced = false;
        for (auto& c : object->curves) {
            // Averaging is tried first, with its looser limit. If it yields no curve, the stricter
            // default test below decides on the segment pass.
            if (NoiseLength(*c, kAveragedSharpTurn) != 0.0) {
                if (auto averaged = AveragedCurve(*c)) {
                    c = std::move(averaged);
                    replaced = true;
                    continue;
                }
            }
            const double noise = NoiseLength(*c);
            if (noise == 0.0) continue;
            marked = true;
            c->presmoothMark = true;
            // Must come before SetTolerances, since ReApproximate needs the band as it was.
            queue.emplace_back(c->m_dl, c->m_dr);
            // A band on one side of the curve is narrowed from zero: 0.4 and 0.1 with noise 0.1
            // becomes 0.1 and 0, which leaves 0.3 and 0.1 for the new curve.
            if (c->m_dl <= 0.0)
                c->SetTolerances(0.0, -noise);
            else if (c->m_dr < 0.0)
                c->SetTolerances(std::min(noise, c->m_dl), std::max(-noise, c->m_dr));
            else
                c->SetTolerances(noise, 0.0);
        }
        // An averaged curve is looked at again in the next pass, like a re-approximated one.
        if (!marked) {
            if (replaced) continue;
            break;
        }
        auto fresh = ReApproximate(*object, queue);
        // The object is not replaced here, but its marked curves keep their narrowed tolerances.
        if (!fresh) return false;
        object = std::move(fresh);
    }
    return true;
}

}  // namespace apx
