#pragma once
// Outlines of the regions of one colour index in an indexed image.
//
// The bitmap trace form, the document's model outline and relief roughing trace
// masks with it; imgTraceFit.h fits each outline with curves, ToContour keeps it as
// the exact pixel polygon.
//
//     ImgBoundaryTracer tracer(&image, false, false);
//     std::unique_ptr<ImageBoundaryList> list = tracer.TraceBoundaries(1, 2.0, progress);
//     for (const auto& b : *list) ... b->ToContour() ...
//
// Units: pixel corners. Pixel (x, y) is the unit square from corner (x, y) to corner
// (x + 1, y + 1); y grows with the row number. A region is a set of pixels of the
// index joined through edge neighbours (never through corners alone).
//
// Each boundary is a closed chain of unit steps between corners, its last point one
// step from its first (the chain is not repeated at its end). An outer boundary
// encloses its region with its holes; an inner one (inner flag 1) is the outline of
// one hole, walked from inside the region.
//
// During a trace the tracer writes 255 into every pixel it walks and sets them back
// to the index at the end, so 255 is the visited mark: tracing index 255 is refused.
// A trace that fails or is cancelled still restores the image.
//
// Failure: null (unusable image, index above 254, a NaN minimum area, nothing
// traced, cancel, memory). One thread per tracer and image.
#include <cstdint>
#include <memory>
#include <vector>

class imgIndexedImage;
class utProgressBar;
class vdContour;

struct imgBoundaryPoint {
    int x = 0;
    int y = 0;
    bool operator==(const imgBoundaryPoint&) const = default;
};

class imgBoundary {
public:
    int inner = 0;  // 1: the outline of a hole, walked from inside the region
    std::vector<imgBoundaryPoint> points;

    // The enclosed area in pixels (0 below 3 points): the shoelace sum over
    // consecutive points; the chain's last step returns vertically to its first
    // corner, so that closing term is zero and left out.
    double GetArea() const;
    // A closed polygon through every point in order, id -1, the job's contour
    // tolerance, in pixel units; null below 3 points.
    std::unique_ptr<vdContour> ToContour() const;
};

using ImageBoundaryList = std::vector<std::unique_ptr<imgBoundary>>;

class ImgBoundaryTracer {
public:
    // With ownsImage the tracer deletes the image. With halve the caller has doubled
    // the image (each pixel as a 2 x 2 block) and wants outlines in the undoubled
    // pixels: only corners with even x and y are kept, divided by 2.
    ImgBoundaryTracer(imgIndexedImage* image, bool ownsImage, bool halve);
    virtual ~ImgBoundaryTracer();
    ImgBoundaryTracer(const ImgBoundaryTracer&) = delete;
    ImgBoundaryTracer& operator=(const ImgBoundaryTracer&) = delete;

    // The outlines of every region of `index`, in the order their top-left pixels
    // come in a row scan; outlines enclosing less than minArea pixels are dropped.
    // The progress object (optional) steps once per outline started; a cancel gives
    // null. Null too when nothing is left (see the opening comment for the rest).
    std::unique_ptr<ImageBoundaryList> TraceBoundaries(unsigned index, double minArea, utProgressBar* progress);

    // The most corners one outline can hold: a walk that goes on longer is broken.
    static std::int64_t MaxBoundaryPoints(int width, int height);

private:
    // One outline from the start pixel (x, y), a pixel of the traced index whose
    // left neighbour is not. Null when the walk fails.
    std::unique_ptr<imgBoundary> TraceBoundary(int x, int y);
    bool IsRegion(int x, int y) const;  // inside the image and the index or the mark
    bool WalkBoundary(int startX, int startY, imgBoundary& boundary);
    void RestoreMarks();

    imgIndexedImage* image_;
    bool ownsImage_;
    bool halve_;
    int maxX_;
    int maxY_;
    std::uint8_t index_ = 0;
};
