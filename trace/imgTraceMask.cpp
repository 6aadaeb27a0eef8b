/*
 * Runs the road from a mask to world contours in three steps: trace one index, fit the outlines,
 * scale and shift them.
 */
#include "imgTraceMask.h"

#include <cmath>

#include "geMatrix.h"
#include "imgBoundaryTracer.h"
#include "imgTraceFit.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"

std::unique_ptr<vdContourGroup> TraceMaskToContours(imgIndexedImage& image, unsigned index, double minArea,
                                                    utProgressBar* progress, double cellSize,
                                                    const gePoint2& origin) {
    if (!(cellSize > 0.0) || !std::isfinite(cellSize) || !std::isfinite(origin.x) || !std::isfinite(origin.y))
        return nullptr;
    std::unique_ptr<ImageBoundaryList> boundaries =
        ImgBoundaryTracer(&image, false, false).TraceBoundaries(index, minArea, progress);
    if (!boundaries) return nullptr;

    // The scaling acts first, then the shift: with cell size 0.5 and origin (100, 200), pixel
    // corner (3, 2) goes to (101.5, 201).
    const geMatrix3 toWorld =
        TranslationMatrix2D(geVector2(origin.x, origin.y)) * ScalingMatrix2D(geVector2(cellSize, cellSize));
    // Read once before the loop, so that every outline of one mask is fitted with the same limits.
    const imgTraceOptions options = imgTraceOptions::FromSettings();
    auto group = std::make_unique<vdContourGroup>(true);
    for (const auto& b : *boundaries) {
        std::unique_ptr<vdContour> c = TraceBoundaryToContour(*b, options);
        if (!c || c->IsEmpty() || !Transform(*c, toWorld)) continue;
        group->AddTail(std::move(c));
    }
    if (group->IsEmpty()) return nullptr;
    return group;
}
