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
