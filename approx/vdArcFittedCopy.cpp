#include "vdArcFittedCopy.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <vector>

#include "apxJointRoute.h"
#include "utMessageBox.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTree.h"

// ---- builder -------------------------------------------------------------------------------------------------

vdArcFittedContourGroupBuilder::vdArcFittedContourGroupBuilder(double tolerance)
    : result_(std::make_unique<vdContourGroup>(true)), tolerance_(tolerance) {}

vdArcFittedContourGroupBuilder::~vdArcFittedContourGroupBuilder() = default;

void vdArcFittedContourGroupBuilder::BeginCurve(int, double, double) {
    currentContour_ = std::make_unique<vdContour>(-1, tolerance_);
}

void vdArcFittedContourGroupBuilder::StartAt(double x, double y) {
    if (!currentContour_) currentContour_ = std::make_unique<vdContour>(-1, tolerance_);
    if (currentContour_->IsEmpty()) currentContour_->AppendPoint(x, y);
}

void vdArcFittedContourGroupBuilder::AddLine(double x0, double y0, double x1, double y1) {
    StartAt(x0, y0);
    currentContour_->LineTo(gePoint2{x1, y1});
}

void vdArcFittedContourGroupBuilder::AddArc(double x0, double y0, double x1, double y1, double cx, double cy,
                                            bool ccw) {
    StartAt(x0, y0);
    currentContour_->ArcTo(gePoint2{x1, y1}, gePoint2{cx, cy}, ccw);
}

void vdArcFittedContourGroupBuilder::AddBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y,
                                               double x1, double y1) {
    StartAt(x0, y0);
    currentContour_->BezierTo(gePoint2{x1, y1}, gePoint2{c1x, c1y}, gePoint2{c2x, c2y});
}

void vdArcFittedContourGroupBuilder::EndCurve() {
    if (result_ && currentContour_) result_->AddTail(std::move(currentContour_));
    currentContour_.reset();
}

std::unique_ptr<vdContourGroup> vdArcFittedContourGroupBuilder::TakeResult() {
    currentContour_.reset();
    return std::move(result_);
}

// ---- fitting -------------------------------------------------------------------------------------------------

namespace {

// What every run of one call of CreateArcFittedCopy shares.
struct FitSettings {
    int elementKind = 2;
    double tolOutside = 0.0, tolInside = 0.0;
    bool transitions = false;
    bool joint = false;
    double feedTolerance = 0.0;   // polygons of arcs and Béziers
    double builderTolerance = 0.0;  // the group's first contour's
    const vdArcFitBuilderFactory* makeBuilder = nullptr;
    // The factory is the caller's code: one thread calls it at a time.
    std::mutex* factoryLock = nullptr;
};

// One thread's engine and what it carries from contour to contour.
struct FitContext {
    explicit FitContext(const FitSettings& s) : settings(s) {
        engine.SetParameters(s.elementKind, s.tolOutside, -s.tolInside, s.transitions, true, s.joint);
    }

    apx::Engine engine;
    const FitSettings& settings;
    // A run threw. The message box is the calling thread's to show, once per call
    // (a page of 500 failing letters must not stack 500 modal boxes), so runs on
    // worker threads only note it here.
    bool threw = false;

    void ReportException() { threw = true; }
};

// The message for runs that threw, once per call, on the calling thread.
void ShowRunFailure() { ShowMessageBox(kArcFitInternalError, utMB_OK); }

// Adds the contour's polygon to the engine's last curve: every point except the
// starts of spans, which repeat the previous span's end, and the very first point.
void FeedPoints(apx::Engine& engine, const vdContour& contour, double tol) {
    struct Feed {
        apx::Engine* engine;
        bool first;
    } feed{&engine, true};
    contour.ForEachPolygonPoint(
        [](const gePoint3& p, int position, const vdSpan&, int, void* context) {
            auto* f = static_cast<Feed*>(context);
            if (position != 0 || f->first) f->engine->AddPoint(p.x, p.y);
            f->first = false;
            return true;
        },
        &feed, false, tol);
}

std::unique_ptr<vdArcFittedContourGroupBuilder> MakeBuilder(const FitContext& ctx) {
    const FitSettings& s = ctx.settings;
    if (s.makeBuilder && *s.makeBuilder) {
        std::lock_guard<std::mutex> hold(*s.factoryLock);
        return (*s.makeBuilder)(s.builderTolerance);
    }
    return std::make_unique<vdArcFittedContourGroupBuilder>(s.builderTolerance);
}

// Mapping to the unit square and back can change the last bits of a point; an open
// contour's ends are where it meets other geometry, so they are put back exactly.
void RestoreEnds(vdContour& fitted, const vdContour& source) {
    if (fitted.IsEmpty() || fitted.IsSinglePoint()) return;
    fitted.GetFirstSpan()->SetStartPoint2D(source.StartPoint2D());
    fitted.GetLastSpan()->SetEndPoint2D(source.EndPoint2D());
    fitted.InvalidateBoundingBox();
}

// Runs the engine on the curves `feed` begins and takes the builder's contours;
// null when the run fails or throws. The engine is left empty either way.
template <class Feed>
std::unique_ptr<vdContourGroup> Run(FitContext& ctx, Feed&& feed) {
    apx::Engine& engine = ctx.engine;
    std::unique_ptr<vdContourGroup> fitted;
    try {
        engine.Reset();
        feed(engine);
        auto builder = MakeBuilder(ctx);
        if (engine.Approximate(*builder)) fitted = builder->TakeResult();
    } catch (...) {
        // The boundary of a run: whatever it threw (std::bad_alloc on a huge input
        // included), the caller falls back and the user hears of it once.
        ctx.ReportException();
        fitted.reset();
    }
    engine.Reset();
    return fitted;
}

// One contour on its own run: its fitted copy, or a clone when the run fails,
// throws, or does not give exactly one contour.
std::unique_ptr<vdContour> FitContour(FitContext& ctx, const vdContour& contour) {
    const bool closed = contour.IsClosed();
    std::unique_ptr<vdContourGroup> fitted = Run(ctx, [&](apx::Engine& engine) {
        engine.BeginCurve(closed);
        engine.SetFlags(!closed, !closed);
        FeedPoints(engine, contour, ctx.settings.feedTolerance);
    });
    if (!fitted || fitted->Count() != 1) return contour.Clone();
    std::unique_ptr<vdContour> answer(fitted->RemoveHead());
    if (!closed) RestoreEnds(*answer, contour);
    return answer;
}

// The spans of `contour` from `from` up to (not including) `to`, cloned; to null:
// to the end.
std::unique_ptr<vdContour> CutPiece(const vdContour& contour, vdContour::Position from, vdContour::Position to) {
    auto piece = std::make_unique<vdContour>(contour.Tolerance());
    for (vdContour::Position pos = from; pos && pos != to;) {
        std::unique_ptr<vdSpan> span = contour.GetNext(pos)->Clone();
        if (!span || !piece->AppendSpan(span)) return nullptr;
    }
    // A piece of a closed contour is open even when it runs all the way round.
    piece->SetForceOpen(true);
    return piece;
}

// Fitted between corners; null for a null contour or no corner angle.
std::unique_ptr<vdContour> FitContourPiecewise(FitContext& ctx, const vdContour* contour, double cornerAngle,
                                               double cornerLength) {
    if (!contour || cornerAngle <= 0.0) return nullptr;
    if (!contour->HasCorner(cornerAngle, cornerLength)) return contour->Clone();
    std::unique_ptr<vdContour> work = contour->Clone();
    if (!work) return nullptr;
    if (work->IsClosed()) {
        vdContour::Position corner = work->FindCorner(nullptr, cornerAngle, cornerLength);
        if (!corner || !work->SetStartSpan(work->GetAt(corner))) return contour->Clone();
    }
    // The corners after the start, in order; a contour of n spans has fewer than n.
    std::vector<vdContour::Position> cuts;
    for (vdContour::Position pos = vdSpanList::Next(work->GetHeadPosition()); pos;) {
        pos = work->FindCorner(pos, cornerAngle, cornerLength);
        if (!pos) break;
        cuts.push_back(pos);
        if (static_cast<int>(cuts.size()) >= work->Count()) return contour->Clone();
        pos = vdSpanList::Next(pos);
    }
    cuts.push_back(nullptr);

    auto answer = std::make_unique<vdContour>(contour->Tolerance());
    vdContour::Position from = work->GetHeadPosition();
    for (vdContour::Position to : cuts) {
        std::unique_ptr<vdContour> piece = CutPiece(*work, from, to);
        if (!piece) return contour->Clone();
        std::unique_ptr<vdContour> fitted;
        if (piece->Count() == 1 && piece->GetFirstSpan()->IsLineType())
            fitted = std::move(piece);
        else
            fitted = FitContour(ctx, *piece);
        if (!fitted || fitted->IsEmpty() || fitted->IsSinglePoint()) return contour->Clone();
        fitted->SetForceOpen(false);
        if (!answer->AppendContour(std::move(fitted))) return contour->Clone();
        from = to;
    }
    answer->SetUuid(contour->Uuid());
    answer->SetForceOpen(contour->ForceOpen());
    return answer;
}

// One contour's copy: piecewise when it has corners, else in one run.
std::unique_ptr<vdContour> FitOne(FitContext& ctx, const vdContour& contour, double cornerAngle,
                                  double cornerLength) {
    if (cornerAngle > 0.0 && contour.HasCorner(cornerAngle, cornerLength))
        return FitContourPiecewise(ctx, &contour, cornerAngle, cornerLength);
    return FitContour(ctx, contour);
}

// The contours are independent runs, so they share out over the joint-run threads,
// the largest first, each thread with an engine of its own; every contour is fitted
// alike whichever thread runs it, and the copies go into the result in the group's
// order, so the result does not depend on the thread count.
std::unique_ptr<vdContourGroup> FitPerContour(const FitSettings& settings, const vdContourGroup& group,
                                              double cornerAngle, double cornerLength) {
    std::vector<const vdContour*> contours;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;)
        if (const vdContour* contour = vdContourGroup::GetNext(pos)) contours.push_back(contour);
    std::vector<std::size_t> order(contours.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return contours[a]->Count() > contours[b]->Count(); });

    std::vector<std::unique_ptr<FitContext>> contexts;
    const int workers = apx::SharedWorkerCount(contours.size());
    for (int k = 0; k < workers; ++k) contexts.push_back(std::make_unique<FitContext>(settings));
    std::vector<std::unique_ptr<vdContour>> fitted(contours.size());
    const auto showOnce = [&] {
        for (const auto& ctx : contexts)
            if (ctx->threw) return ShowRunFailure();
    };
    try {
        apx::RunShared(order, [&](std::size_t i, int worker) {
            fitted[i] = FitOne(*contexts[static_cast<std::size_t>(worker)], *contours[i], cornerAngle, cornerLength);
        });
    } catch (...) {
        // Outside a run (a clone that ran out of memory): the caller hears of it as
        // before, after the message for the runs that threw.
        showOnce();
        throw;
    }
    showOnce();
    auto result = std::make_unique<vdContourGroup>(true);
    for (auto& f : fitted)
        if (f) result->AddTail(std::move(f));
    return result;
}

std::unique_ptr<vdContourGroup> FitGroup(const FitSettings& settings, const vdContourGroup& group) {
    FitContext ctx(settings);
    std::unique_ptr<vdContourGroup> fitted = Run(ctx, [&](apx::Engine& engine) {
        for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
            const vdContour* contour = vdContourGroup::GetNext(pos);
            if (!contour) continue;
            engine.BeginCurve(contour->IsClosed());
            FeedPoints(engine, *contour, ctx.settings.feedTolerance);
        }
    });
    if (ctx.threw) ShowRunFailure();
    return fitted ? std::move(fitted) : std::make_unique<vdContourGroup>(true);
}

bool AllClosed(const vdContourGroup& group) {
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (c && !c->IsClosed()) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<vdContourGroup> CreateArcFittedCopy(vdContourGroup& group, int kind, double tolOutside,
                                                    double tolInside, bool transitions, bool jointMode,
                                                    bool skipOrientation, bool perContour, double cornerAngle,
                                                    double cornerLength) {
    return CreateArcFittedCopy(group, kind, tolOutside, tolInside, transitions, jointMode, skipOrientation,
                               perContour, cornerAngle, cornerLength, vdArcFitBuilderFactory{});
}

std::unique_ptr<vdContourGroup> CreateArcFittedCopy(vdContourGroup& group, int kind, double tolOutside,
                                                    double tolInside, bool transitions, bool jointMode,
                                                    bool skipOrientation, bool perContour, double cornerAngle,
                                                    double cornerLength, const vdArcFitBuilderFactory& makeBuilder) {
    if (group.IsEmpty() || !group.GetHead()) return nullptr;
    const double firstTolerance = group.GetHead()->Tolerance();
    if (tolOutside <= 0.0 && tolInside <= 0.0) tolOutside = tolInside = firstTolerance;
    const double w = std::max(tolOutside, tolInside);

    bool joint = false;
    if (group.Count() >= 2 && AllClosed(group)) {
        joint = jointMode;
        if (!skipOrientation) vdContourTree orient(&group, false, true, true, w, nullptr);
    }

    std::mutex factoryLock;
    FitSettings settings;
    settings.elementKind = kind == 1 ? 4 : kind == 2 ? 1 : 2;
    settings.tolOutside = tolOutside;
    settings.tolInside = tolInside;
    settings.transitions = transitions;
    settings.joint = joint;
    settings.feedTolerance = w / 2.0;
    settings.builderTolerance = firstTolerance;
    settings.makeBuilder = &makeBuilder;
    settings.factoryLock = &factoryLock;
    if (perContour) return FitPerContour(settings, group, cornerAngle, cornerLength);
    return FitGroup(settings, group);
}
