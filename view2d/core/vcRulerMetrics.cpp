#include "vcRulerMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vcDesignView.h"

namespace {

// A ruler of more than this many pixels labels every major tick when fewer
// than three label steps would fit.
constexpr double kLongRulerPixels = 300;
// The world length whose pixel size picks the major step.
constexpr double kStepPixels = 50;

// |v| lies within tolerance of a multiple of step.
bool NearMultiple(double v, double step, double tolerance) {
    const double r = std::fmod(std::fabs(v), step);
    return r < tolerance || step - r < tolerance;
}

}  // namespace

vcRulerMetrics vcRulerMetrics::ForView(const vcDesignView& view, bool horizontal, int rulerLength) {
    vcRulerMetrics m;
    const int count = horizontal ? view.GetClientWidth() : view.GetClientHeight();
    m.pixelCount = count;
    m.scale = view.GetScale();
    m.start = horizontal ? view.GetOrigin().x : view.GetOrigin().y;
    m.end = m.start + (m.pixelCount - 1) / m.scale;
    m.major = MajorStep(kStepPixels / m.scale);
    m.offset = rulerLength - count;
    return m;
}

double vcRulerMetrics::MajorStep(double d) {
    struct Row {
        double above, step;
    };
    static constexpr Row kTable[] = {
        {5000, 50000}, {1000, 20000}, {500, 1000}, {100, 500},    {50, 200},      {10, 100},
        {1, 10},       {0.1, 1},      {0.01, 0.1}, {0.001, 0.01}, {0.0001, 0.001}, {0.00001, 0.0001},
    };
    for (const Row& row : kTable)
        if (d > row.above) return row.step;
    return 0.00001;
}

const char* vcRulerMetrics::LabelFormat(double major) {
    if (major > 1) return "%1.0f";
    if (major > 0.1) return "%1.1f";
    if (major > 0.01) return "%1.2f";
    if (major > 0.001) return "%1.3f";
    return "%1.4f";
}

double vcRulerMetrics::LabelStep() const {
    if (start + 6 * major > end && pixelCount > kLongRulerPixels) return major;
    return 2 * major;
}

std::vector<vcRulerTick> vcRulerMetrics::Ticks() const {
    std::vector<vcRulerTick> ticks;
    const double minor = major / 10;
    if (!(minor > 0) || !std::isfinite(start) || !std::isfinite(end) || !(scale > 0)) return ticks;
    const double labelStep = LabelStep();
    const char* format = LabelFormat(major);
    double v = std::trunc(std::trunc(start / minor) * minor * 10000) / 10000;  // first tick, cut to 4 decimals
    for (int n = 0; v <= end && n < kMaxTicks; ++n, v += minor) {
        if (v < start) continue;
        vcRulerTick t;
        t.value = v;
        t.pixel = (v - start) * scale;
        t.major = NearMultiple(v, major, 0.001 * major);
        t.labelled = NearMultiple(v, labelStep, 0.001 * labelStep);
        if (t.labelled) {
            char text[64];
            // Exact: a tick cut from a negative start is -0.0, which prints as "-0".
            std::snprintf(text, sizeof text, format, v == 0.0 ? 0.0 : v);
            t.label = text;
        }
        ticks.push_back(std::move(t));
    }
    return ticks;
}

namespace {

// The ruler's border that the marker stays inside, pixels.
constexpr int kMarkerInset = 2;

bool IsEmpty(const vcPixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// a less b, as up to four rectangles (above, below, left and right of b).
void AppendDifference(const vcPixelRect& a, const vcPixelRect& b, std::vector<vcPixelRect>& out) {
    if (IsEmpty(a)) return;
    const vcPixelRect common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                             std::min(a.bottom, b.bottom)};
    if (IsEmpty(common)) {
        out.push_back(a);
        return;
    }
    const vcPixelRect pieces[] = {{a.left, a.top, a.right, common.top},
                                  {a.left, common.bottom, a.right, a.bottom},
                                  {a.left, common.top, common.left, common.bottom},
                                  {common.right, common.top, a.right, common.bottom}};
    for (const vcPixelRect& p : pieces)
        if (!IsEmpty(p)) out.push_back(p);
}

}  // namespace

vcPixelRect vcRulerMarkerRect(bool horizontal, int at, int width, int rulerLength, int rulerThickness) {
    const int nearEnd = kMarkerInset, farEnd = rulerLength - kMarkerInset;
    if (width <= 0 || at < nearEnd || at >= farEnd || rulerThickness <= 2 * kMarkerInset) return {};
    const int end = at < farEnd - width ? at + width : farEnd;  // written so at + width cannot overflow
    const int acrossNear = kMarkerInset, acrossFar = rulerThickness - kMarkerInset;
    return horizontal ? vcPixelRect{at, acrossNear, end, acrossFar} : vcPixelRect{acrossNear, at, acrossFar, end};
}

std::vector<vcPixelRect> vcRulerMarkerChanges(const vcPixelRect& shown, const vcPixelRect& next) {
    std::vector<vcPixelRect> out;
    AppendDifference(shown, next, out);
    AppendDifference(next, shown, out);
    return out;
}
