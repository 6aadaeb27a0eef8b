#include "apxEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "apxElem.h"
#include "apxEllipse.h"
#include "apxRun.h"
#include "apxSpline.h"

namespace apx {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Reports the pieces of one curve. Every piece starts at the end the previous one
// was reported with, so mapping back to world units (which may round a shared point
// differently per formula) can never open a gap; a closed curve's last piece ends
// at the curve's start.
class CurveEmitter {
public:
    CurveEmitter(OutputHandler& handler, const Normalisation& norm, const ElementList& chain, bool closed)
        : h_(handler), n_(norm), closed_(closed) {
        remaining_ = 0;
        for (const auto& e : chain) remaining_ += PieceCount(*e);
        start_ = n_.ToWorld(chain.First()->value->P0());
        at_ = start_;
    }

    int Pieces() const { return remaining_; }
    Vec2 Start() const { return start_; }

    void Element(const ApxElem& e) {
        switch (e.kind) {
        case kSegment: Line(e.P1()); break;
        case kBiarc: Biarc(static_cast<const ApxBiarc&>(e)); break;
        case kEllipse: Ellipse(static_cast<const ApxEll&>(e)); break;
        case kSpline: Spline(static_cast<const ApxSpline&>(e)); break;
        case kBiEllipse: BiEllipse(static_cast<const ApxBiEll&>(e)); break;
        default: break;
        }
    }

private:
    // The world end of the next piece; the last piece of a closed curve ends at its start.
    Vec2 Next(Vec2 end) {
        --remaining_;
        at_ = (closed_ && remaining_ == 0) ? start_ : n_.ToWorld(end);
        return at_;
    }

    void Line(Vec2 end) {
        const Vec2 s = at_, t = Next(end);
        h_.AddLine(s.x, s.y, t.x, t.y);
    }

    void Arc(Vec2 end, Vec2 centre, bool ccw) {
        const Vec2 s = at_, t = Next(end), c = n_.ToWorld(centre);
        h_.AddArc(s.x, s.y, t.x, t.y, c.x, c.y, ccw);
    }

    // As PieceCount counts: two arcs, one arc, or else (straight) a line.
    void Biarc(const ApxBiarc& b) {
        if (b.TwoArcs()) {
            Arc(b.junction, b.centre1, b.ccw1);
            Arc(b.P1(), b.centre2, b.ccw2);
        } else if (b.form == kBiarcSingleArc) {
            Arc(b.P1(), b.centre1, b.ccw1);
        } else {
            Line(b.P1());
        }
    }

    void EllipticArc(const ApxEll& e) {
        const Vec2 s = at_, t = Next(e.P1()), c = n_.ToWorld(e.centre);
        // The handler takes semi-axes; the element keeps full lengths.
        h_.AddEllipticArc(s.x, s.y, t.x, t.y, c.x, c.y, e.ccw, e.axis.x, e.axis.y, n_.LengthToWorld(e.axisLen1 / 2.0),
                          n_.LengthToWorld(e.axisLen2 / 2.0));
    }

    void Ellipse(const ApxEll& e) {
        if (e.straight)
            Line(e.P1());
        else
            EllipticArc(e);
    }

    void BiEllipse(const ApxBiEll& b) {
        if (b.straight) {
            Line(b.P1());
            return;
        }
        // A part is straight where its tangents allow no convex arc: reported as an
        // elliptic arc, it had no axes.
        if (b.first) Ellipse(*b.first);
        if (b.second) Ellipse(*b.second);
    }

    void Spline(const ApxSpline& s) {
        const Vec2 p = at_, c1 = n_.ToWorld(s.ctrl1), c2 = n_.ToWorld(s.ctrl2), t = Next(s.P1());
        h_.AddBezier(p.x, p.y, c1.x, c1.y, c2.x, c2.y, t.x, t.y);
    }

    OutputHandler& h_;
    const Normalisation& n_;
    bool closed_;
    int remaining_;
    Vec2 start_, at_;
};

}  // namespace

int PieceCount(const ApxElem& e) {
    switch (e.kind) {
    case kSegment:
    case kEllipse:
    case kSpline: return 1;
    case kBiarc: return static_cast<const ApxBiarc&>(e).TwoArcs() ? 2 : 1;
    case kBiEllipse: {
        const auto& b = static_cast<const ApxBiEll&>(e);
        if (b.straight) return 1;
        return (b.first ? 1 : 0) + (b.second ? 1 : 0);
    }
    default: return 0;
    }
}

Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::SetParameters(int kind, double dl, double dr, bool transitions, bool twoSidedCheck, bool jointMode) {
    params_.elementKind = kind;
    params_.m_dl = dl;
    params_.m_dr = dr;
    params_.transitions = transitions;
    params_.twoSidedCheck = twoSidedCheck;
    params_.jointMode = jointMode;
    params_.keepFirstPoint = false;
    params_.keepLastPoint = false;
    params_.preSmoothingPasses = 5;
    params_.candidatesPerElement = 5;
}

void Engine::SetFlags(bool keepFirstPoint, bool keepLastPoint) {
    params_.keepFirstPoint = keepFirstPoint;
    params_.keepLastPoint = keepLastPoint;
}

void Engine::BeginCurve(bool closed) {
    if (!object_) object_ = std::make_unique<AObject>();
    object_->curves.push_back(std::make_unique<Curve>(closed));
}

void Engine::AddPoint(double x, double y) {
    if (!object_ || object_->curves.empty()) return;
    object_->curves.back()->AppendVertex(x, y);
}

void Engine::Reset() { object_.reset(); }

bool Engine::CheckRequest() const {
    const Parameters& p = params_;
    if (!(p.m_dl > p.m_dr)) return false;  // NaN fails too
    if (!object_) return false;
    const bool endFlags = p.keepFirstPoint || p.keepLastPoint;
    // A fixed end vertex must lie inside the band, so the band must straddle the curve.
    if (endFlags && !(p.m_dl > 0.0 && p.m_dr < 0.0)) return false;
    return true;
}

bool Engine::Normalise(AObject& object) {
    double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (auto& c : object.curves) {
        for (CurveVertex* v = c->First(); v && v != c->Head(); v = v->next) {
            const Vec2 p = v->pos;
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (minX == kInf) return false;  // no point at all
    const double dx = maxX - minX, dy = maxY - minY;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;  // e.g. -1e308 .. 1e308
    // A zero extent gives an infinite candidate, so the other extent decides; both
    // zero (every point the same) leaves no scale at all.
    const double s = std::min(dx > 0.0 ? 1.0 / dx : kInf, dy > 0.0 ? 1.0 / dy : kInf);
    if (!std::isfinite(s)) return false;
    // The band in normalised units must be a number too (a tiny extent can scale a
    // huge tolerance past the largest double).
    if (!std::isfinite(params_.m_dl * s) || !std::isfinite(params_.m_dr * s)) return false;
    norm_ = Normalisation{s, s, minX, minY};
    for (auto& c : object.curves)
        for (CurveVertex* v = c->First(); v && v != c->Head(); v = v->next)
            v->pos = {(v->pos.x - minX) * s, (v->pos.y - minY) * s};
    return true;
}

bool Engine::PrepareAndRun(std::unique_ptr<AObject>& object) {
    if (!Normalise(*object)) return false;
    object->CleanCurves();
    object->ComputeTangents();
    const double s = norm_.sx;
    object->SetTolerances(s * params_.m_dl, s * params_.m_dr);
    const Parameters& p = params_;
    const bool endFlags = p.keepFirstPoint || p.keepLastPoint;
    if (!endFlags && !p.jointMode && p.preSmoothingPasses > 0 && p.m_dl > 0.0 && 0.0 > p.m_dr) {
        if (!PreSmooth(object, p.preSmoothingPasses)) return false;
    }
    AObject& a = *object;
    a.elementKind = p.elementKind;
    a.twoSidedCheck = p.twoSidedCheck;
    a.transitions = p.transitions;
    a.candidatesPerElement = p.candidatesPerElement;
    a.jointMode = p.jointMode;
    a.searchMode = 2;
    a.smoothOffsets = true;
    a.SetEndFlags(p.keepFirstPoint, p.keepLastPoint);
    splineFlatness_ = 0.02 * (a.m_dl - a.m_dr);
    return RunCurves(a);
}

bool Engine::Approximate(OutputHandler& handler) {
    if (!CheckRequest()) return false;
    // From here on the object is consumed, whether the run succeeds, fails or throws.
    std::unique_ptr<AObject> object = std::move(object_);
    if (!PrepareAndRun(object)) return false;
    Deliver(*object, handler);
    return true;
}

void Engine::Deliver(AObject& object, OutputHandler& handler) const {
    handler.BeginOutput(static_cast<int>(object.curves.size()));
    for (auto& c : object.curves) {
        if (!c->result || c->result->Empty()) {
            handler.BeginCurve(0, 0.0, 0.0);
            handler.EndCurve();
            continue;
        }
        CurveEmitter emit(handler, norm_, *c->result, c->IsClosed());
        handler.BeginCurve(emit.Pieces(), emit.Start().x, emit.Start().y);
        for (const auto& e : *c->result) emit.Element(*e);
        handler.EndCurve();
    }
    handler.EndOutput();
}

namespace {
std::unique_ptr<Engine>& ProcessEngineSlot() {
    static std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    return engine;
}
}  // namespace

Engine& ProcessEngine() { return *ProcessEngineSlot(); }

void ResetProcessEngine() { ProcessEngineSlot() = std::make_unique<Engine>(); }

}  // namespace apx

extern "C" {

void ApxSetParameters(int kind, double dl, double dr, bool transitions, bool twoSidedCheck, bool jointMode) {
    apx::ProcessEngine().SetParameters(kind, dl, dr, transitions, twoSidedCheck, jointMode);
}

void ApxSetFlags(bool keepFirstPoint, bool keepLastPoint) {
    apx::ProcessEngine().SetFlags(keepFirstPoint, keepLastPoint);
}

void ApxBeginCurve(bool closed) { apx::ProcessEngine().BeginCurve(closed); }

void ApxAddPoint(double x, double y) { apx::ProcessEngine().AddPoint(x, y); }

bool ApxApproximate(apx::OutputHandler& handler) { return apx::ProcessEngine().Approximate(handler); }

void ApxReset() { apx::ProcessEngine().Reset(); }
}
