#pragma once
// The whole road from a mask to world contours: trace every region of one index,
// fit each outline, place it in the world.
//
// The vector-boundary command and the bitmap trace form call it:
//
//     auto group = TraceMaskToContours(image, 1, 2.0, progress, cellSize, origin);
//
// Pixel corner (x, y) goes to origin + cellSize * (x, y): row 0 lies at origin.y,
// as in RasteriseContours. The fit uses the process-wide corner limit and pixel
// tolerance with every stage on (imgTraceFit.h). Outlines whose fit fails or comes
// out empty are left out.
//
// Null for what ImgBoundaryTracer::TraceBoundaries refuses (an unusable image, an
// index above 254, nothing found, cancel), for a cell size that is not a positive
// finite number or an origin that is not finite, and when no contour is left. The
// image is the caller's and is left as it was. User-interface thread (the settings).
#include <memory>

#include "gePoint.h"

class imgIndexedImage;
class utProgressBar;
class vdContourGroup;

std::unique_ptr<vdContourGroup> TraceMaskToContours(imgIndexedImage& image, unsigned index, double minArea,
                                                    utProgressBar* progress, double cellSize,
                                                    const gePoint2& origin);
