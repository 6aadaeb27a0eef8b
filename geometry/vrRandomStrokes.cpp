/*
 * Fills a box with random short lines and hands them over as one contour group. The constructor
 * runs Build, which lays the raster lines and walks each from one end, drawing a length, an
 * overlap and two wanders per stroke. The strokes gather in a local group that reaches result only
 * at the end, so an early return leaves nothing for TakeResult.
 */
#include "vrRandomStrokes.h"

#include <algorithm>
#include <cmath>

#include "utAppShell.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vrRasterPassBuilder.h"

vrRandomStrokes::vrRandomStrokes(const geBox2& b, const utRandomValue& length, const utRandomValue& space,
                                 const utRandomValue& over, const utRandomValue& a)
    : box(b), strokeLength(length), spacing(space), overlap(over), angle(a) {
    Build();
}

vrRandomStrokes::~vrRandomStrokes() = default;

std::unique_ptr<vdContourGroup> vrRandomStrokes::TakeResult() { return std::move(result); }

void vrRandomStrokes::Build() {
    const double nominalLength = strokeLength.GetValue();
    // Written as !(x > 0.0) so that a NaN is turned away too.
    if (box.IsInvalid() || !(nominalLength > 0.0) || !(spacing.GetValue() > 0.0) || !(overlap.GetValue() > 0.0))
        return;
    if (!BuildRasterLines(lines, box, spacing.GetValue(), angle.GetValue())) return;

    const double tol = IsAppInMM() ? 0.001 : 0.00004;
    const double minAdvance = kMinAdvanceRatio * nominalLength;
    long strokes = 0;
    auto group = std::make_unique<vdContourGroup>(true);
    // One draw of the sideways wander: its own spacing value, kept or turned to
    // the other side by a draw in the generator's lower or upper half.
    auto wander = [this]() {
        const double d = spacing.GetRandomValue();
        return utRand() < 16384 ? d : -d;
    };
    for (const auto& line : lines) {
        const double lineLength = line->length;
        // With a nominal length of 10, lines shorter than 0.5 get no strokes.
        if (0.05 * nominalLength > lineLength) continue;
        const gePoint2 lineEnd = line->origin + lineLength * line->direction;
        const gePoint2 from = line->alternate ? lineEnd : line->origin;
        const geVector2 dir = line->alternate ? -line->direction : line->direction;
        const geVector2 side = dir.NormalTo();
        double x = 0.0;
        while (x < lineLength) {
            // On a line of 20 with s 10 and o 0.25 at each draw, strokes run 0 to 10, 7.5 to 17.5
            // and 15 to 20 before the wander, the last cut at the line's end.
            const double s = strokeLength.GetRandomValue();
            const double o = overlap.GetRandomValue();
            const double x1 = std::min(x + s, lineLength);
            const gePoint2 p0 = from + x * dir + wander() * side;
            const gePoint2 p1 = from + x1 * dir + wander() * side;
            auto stroke = std::make_unique<vdContour>(-1, tol);
            if (++strokes > kMaxStrokes || !stroke->AppendLine(p0, p1)) return;  // no result
            group->AddTail(std::move(stroke));
            const double advance = s - o * s;
            if (!std::isfinite(advance)) return;
            // With a nominal length of 10 and o drawn as 1, advance is 0 and x still moves on by
            // 0.01.
            x += std::max(advance, minAdvance);
        }
    }
    if (!group->IsEmpty()) result = std::move(group);
}
