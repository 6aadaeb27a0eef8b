#include "vdEdgeSampler.h"

#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "vdContour.h"
#include "vdContourCarriage.h"
#include "vdContourDerived.h"

namespace {

// Below this the run has no direction to sample along.
constexpr double kMinRunLength = 1e-8;

// The run's spans, copied into a contour of their own and flattened to lines at
// the source's tolerance; null when a span cannot be copied or will not join.
std::unique_ptr<vdContour> FlattenedRun(const vdContour& source, int first, int last, bool reverse) {
    // Tolerance 0 gives the job's default, as every scratch contour has.
    auto run = std::make_unique<vdContour>(0.0);
    vdContour::Position pos = source.GetHeadPosition();
    for (int i = 0; pos && i < first; ++i) source.GetNext(pos);
    for (int i = first; i <= last; ++i) {
        if (!pos) return nullptr;
        std::unique_ptr<vdSpan> copy = source.GetNext(pos)->Clone();
        if (!copy || !run->AppendSpan(copy)) return nullptr;
    }
    if (!Smash(*run, source.Tolerance(), false)) return nullptr;
    if (reverse && !run->Reverse()) return nullptr;
    return run;
}

}  // namespace

vdEdgeSampler::vdEdgeSampler(const vdContour* contour, int firstSpan, int lastSpan, bool reverse,
                             int resolution) {
    Build(contour, firstSpan, lastSpan, reverse, resolution);
}

void vdEdgeSampler::Clear() {
    count_ = 0;
    step_ = 0.0;
    points_.clear();
    points_.shrink_to_fit();
}

bool vdEdgeSampler::Build(const vdContour* contour, int firstSpan, int lastSpan, bool reverse, int resolution) {
    Clear();
    if (!contour || contour->IsEmpty() || contour->IsSinglePoint()) return false;
    if (lastSpan < firstSpan || firstSpan < 0 || lastSpan >= contour->Count()) return false;
    // count + 2 points must be countable.
    if (resolution < 1 || resolution > INT_MAX - 2) return false;

    try {
        const std::unique_ptr<vdContour> run = FlattenedRun(*contour, firstSpan, lastSpan, reverse);
        if (!run || run->IsEmpty()) return false;

        if (run->Count() == 1) {
            // A single straight piece needs no walk: its two ends say it all.
            const gePoint2 a = run->StartPoint2D();
            const gePoint2 b = run->EndPoint2D();
            points_ = {a, b, b};
            count_ = 1;
            step_ = (b - a).Length();
            return true;
        }

        const double length = run->Length();
        if (!(length >= kMinRunLength) || !std::isfinite(length)) return false;
        const double step = length / resolution;

        std::vector<gePoint2> points;
        points.reserve(static_cast<std::size_t>(resolution) + 2);
        vdContourCarriage carriage(0, 0.0);
        points.push_back(carriage.Position(run.get()));
        for (int i = 1; i <= resolution; ++i) {
            // The last steps may overrun the end by rounding; the carriage then
            // stays at the end, which is replaced by the exact end just below.
            carriage.Move(run.get(), step);
            points.push_back(carriage.Position(run.get()));
        }
        points[static_cast<std::size_t>(resolution)] = run->EndPoint2D();
        points.push_back(run->EndPoint2D());
        for (const gePoint2& p : points)
            if (p.IsInvalid()) return false;

        points_ = std::move(points);
        count_ = resolution;
        step_ = step;
        return true;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
}

gePoint2 vdEdgeSampler::PointAtParameter(double t) const {
    if (points_.empty()) return {};
    if (!(t > 0.0)) t = 0.0;
    if (t > 1.0) t = 1.0;
    const double scaled = t * count_;
    int i = static_cast<int>(std::floor(scaled));
    if (i > count_) i = count_;  // t * count rounding above count
    const double f = scaled - i;
    const gePoint2& a = points_[static_cast<std::size_t>(i)];
    const gePoint2& b = points_[static_cast<std::size_t>(i) + 1];
    return a + f * (b - a);
}

bool vdEdgeSampler::IsEqual(const vdEdgeSampler& other, double tol) const {
    if (points_.empty() || other.points_.empty()) return false;
    if (count_ != other.count_ || step_ != other.step_) return false;
    // Every real sample, the end (index count) included: two single-span runs
    // from one start with the same length but different ends are not equal.
    for (std::size_t i = 0; i <= static_cast<std::size_t>(count_); ++i)
        if (!points_[i].IsCoincident(other.points_[i], tol)) return false;
    return true;
}
