#pragma once
// What the two rulers beside the design view show: their ticks and labels from
// the view's origin and scale. The Qt rulers only draw the list this makes.
//
//     vcRulerMetrics m = vcRulerMetrics::ForView(view, true, rulerLength);  // top ruler
//     for (const vcRulerTick& t : m.Ticks(innerLength)) ...
//
// The major step follows the world length of 50 pixels (MajorStep); minor
// ticks are a tenth of it; labels every second major tick, or every major
// tick on a ruler of more than 300 pixels that fits fewer than three label
// steps. Labels use "%1.0f" to "%1.4f" by the major step. Work is bounded: a
// ruler never walks more than kMaxTicks minor steps.
#include <string>
#include <vector>

#include "vcCadView.h"

class vcDesignView;

struct vcRulerTick {
    double pixel = 0;     // from the ruler's start, pixels
    double value = 0;     // world units
    bool major = false;
    bool labelled = false;
    std::string label;    // empty unless labelled
};

struct vcRulerMetrics {
    static constexpr int kMaxTicks = 20000;

    double pixelCount = 0;
    double start = 0, end = 0;
    double scale = 1;
    double major = 1;
    int offset = 0;

    // The top ruler (horizontal) measures x, the left one y; rulerLength is
    // the ruler's full length in pixels.
    static vcRulerMetrics ForView(const vcDesignView& view, bool horizontal, int rulerLength);
    // The major step for the world length d of 50 pixels.
    static double MajorStep(double d);
    // The printf format of the labels for a major step.
    static const char* LabelFormat(double major);
    double LabelStep() const;
    std::vector<vcRulerTick> Ticks() const;
};

// The cursor marker of a ruler, in the ruler's own pixels (x along the top
// ruler, y along the left one; the rulers start where the canvas does, so
// `at` is the cursor's own column or row): a band `width` pixels wide across
// the inner rectangle (the ruler less 2 pixels on every side), cut at the
// inner far end. Empty (hidden) when `at` lies outside the inner rectangle.
vcPixelRect vcRulerMarkerRect(bool horizontal, int at, int width, int rulerLength, int rulerThickness);
// What to invert to move the shown marker to the next one (either may be
// empty, for none): the shown one less what both cover, then the next one
// less the same, so pixels that stay marked are not touched.
std::vector<vcPixelRect> vcRulerMarkerChanges(const vcPixelRect& shown, const vcPixelRect& next);
