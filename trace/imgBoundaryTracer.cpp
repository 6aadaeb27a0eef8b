#include "imgBoundaryTracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imgIndexedImage.h"
#include "utProgressBar.h"
#include "vdContour.h"

namespace {

// The visited mark written into walked pixels.
constexpr std::uint8_t kMark = 255;

// Directions: 0 down (y + 1), 1 right (x + 1), 2 up (y - 1), 3 left (x - 1).
constexpr int kDx[4] = {0, 1, 0, -1};
constexpr int kDy[4] = {1, 0, -1, 0};

// Pixel corners appended when the walk, searching from direction f, leaves the
// current pixel in direction D: a = (x, y+1), b = (x, y), c = (x+1, y),
// d = (x+1, y+1). The corners passed on the outline's side of the pixel between
// arriving and leaving, in walking order; "" appends nothing.
constexpr const char* kCorners[4][4] = {
    {"bcd", "bc", "b", ""},
    {"", "abc", "ab", "a"},
    {"d", "", "dab", "da"},
    {"cd", "c", "", "cda"},
};

}  // namespace

double imgBoundary::GetArea() const {
    const std::size_t n = points.size();
    if (n < 3) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const imgBoundaryPoint& p = points[i - 1];
        const imgBoundaryPoint& q = points[i];
        sum += (static_cast<double>(p.y) + q.y) * (static_cast<double>(p.x) - q.x) / 2.0;
    }
    return std::fabs(sum);
}

std::unique_ptr<vdContour> imgBoundary::ToContour() const {
    if (points.size() < 3) return nullptr;
    auto contour = std::make_unique<vdContour>(-1, 0.0);
    if (!contour->AppendPoint(points.front().x, points.front().y)) return nullptr;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!contour->LineTo(gePoint2{static_cast<double>(points[i].x), static_cast<double>(points[i].y)}))
            return nullptr;
    if (!contour->IsClosed() && !contour->LineTo(contour->StartPoint2D())) return nullptr;
    return contour;
}

ImgBoundaryTracer::ImgBoundaryTracer(imgIndexedImage* image, bool ownsImage, bool halve)
    : image_(image), ownsImage_(ownsImage), halve_(halve),
      maxX_(image ? image->Width() - 1 : -1), maxY_(image ? image->Height() - 1 : -1) {}

ImgBoundaryTracer::~ImgBoundaryTracer() {
    if (ownsImage_) delete image_;
}

std::int64_t ImgBoundaryTracer::MaxBoundaryPoints(int width, int height) {
    // An outline visits each pixel corner at most twice (a corner where two
    // diagonal pixels of the region meet is passed once for each).
    return 2 * (std::int64_t{width} + 1) * (std::int64_t{height} + 1);
}

bool ImgBoundaryTracer::IsRegion(int x, int y) const {
    if (x < 0 || y < 0 || x > maxX_ || y > maxY_) return false;
    const std::uint8_t v = image_->Row(y)[x];
    return v == index_ || v == kMark;
}

std::unique_ptr<ImageBoundaryList> ImgBoundaryTracer::TraceBoundaries(unsigned index, double minArea,
                                                                      utProgressBar* progress) {
    // 255 is the visited mark: a trace of it could not tell walked pixels apart.
    if (index >= kMark || std::isnan(minArea) || !image_ || !image_->IsUsable()) return nullptr;
    index_ = static_cast<std::uint8_t>(index);
    maxX_ = image_->Width() - 1;
    maxY_ = image_->Height() - 1;

    std::unique_ptr<ImageBoundaryList> list(new (std::nothrow) ImageBoundaryList);
    if (!list) return nullptr;
    bool ok = true;
    try {
        const auto width = static_cast<std::size_t>(maxX_) + 1;
        for (int y = 0; y <= maxY_ && ok; ++y) {
            const std::uint8_t* row = image_->Row(y);
            // Jump from one pixel of the index to the next; a start is one whose
            // left neighbour is neither the index nor the mark (none at x = 0). The
            // row is read as it stands after the traces started before, as a
            // pixel-by-pixel scan would read it.
            for (std::size_t x = 0; x < width; ++x) {
                const void* hit = std::memchr(row + x, index_, width - x);
                if (!hit) break;
                x = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - row);
                if (x == 0 || (row[x - 1] != index_ && row[x - 1] != kMark)) {
                    std::unique_ptr<imgBoundary> b = TraceBoundary(static_cast<int>(x), y);
                    if (b && b->GetArea() >= minArea) list->push_back(std::move(b));
                    if (progress && !progress->Step()) {
                        ok = false;
                        break;
                    }
                }
                // The rest of this run of the region starts nothing.
                while (x + 1 < width && (row[x + 1] == index_ || row[x + 1] == kMark)) ++x;
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Put the marks back in every case: an image left with 255s would trace
    // differently next time and shows the wrong colour.
    RestoreMarks();
    if (!ok || list->empty()) return nullptr;
    return list;
}

void ImgBoundaryTracer::RestoreMarks() {
    for (int y = 0; y <= maxY_; ++y) std::replace(image_->Row(y), image_->Row(y) + maxX_ + 1, kMark, index_);
}

std::unique_ptr<imgBoundary> ImgBoundaryTracer::TraceBoundary(int x, int y) {
    std::unique_ptr<imgBoundary> boundary(new (std::nothrow) imgBoundary);
    if (!boundary) return nullptr;
    // A start in the first or last row, or below a pixel outside the region, lies
    // on an outer outline; otherwise its left neighbour is a hole pixel.
    boundary->inner = (y == 0 || y == maxY_ || !IsRegion(x, y - 1)) ? 0 : 1;
    if (!WalkBoundary(x, y, *boundary)) return nullptr;
    if (halve_) {
        std::size_t kept = 0;
        for (const imgBoundaryPoint& p : boundary->points)
            if (p.x % 2 == 0 && p.y % 2 == 0) boundary->points[kept++] = {p.x / 2, p.y / 2};
        boundary->points.resize(kept);
    }
    return boundary;
}

bool ImgBoundaryTracer::WalkBoundary(int startX, int startY, imgBoundary& boundary) {
    // f: the direction searched first (it points back to where the walk came from);
    // arrival: the f with which coming back to the start closes the outline.
    int f = 0;
    int arrival = 0;
    if (boundary.inner == 0) {
        f = 3;
        arrival = (startY < maxY_ && image_->Row(startY + 1)[startX] == index_) ? 0 : 1;
    } else if (!IsRegion(startX, startY + 1)) {
        arrival = IsRegion(startX + 1, startY) ? 1 : 2;
    }

    const std::int64_t cap = MaxBoundaryPoints(maxX_ + 1, maxY_ + 1);
    std::vector<imgBoundaryPoint>& pts = boundary.points;
    pts.reserve(1000);
    pts.push_back({startX, startY});

    int x = startX;
    int y = startY;
    int returns = 0;
    for (bool first = true;; first = false) {
        int d = -1;
        for (int k = 0; k < 4; ++k) {
            const int candidate = (f + 3 - k) % 4;  // the table's search order for f
            if (IsRegion(x + kDx[candidate], y + kDy[candidate])) {
                d = candidate;
                break;
            }
        }
        if (d < 0) return false;

        for (const char* c = kCorners[f][d]; *c; ++c) {
            switch (*c) {
                case 'a': pts.push_back({x, y + 1}); break;
                case 'b': if (!first) pts.push_back({x, y}); break;
                case 'c': pts.push_back({x + 1, y}); break;
                default: pts.push_back({x + 1, y + 1}); break;
            }
        }
        if (static_cast<std::int64_t>(pts.size()) > cap) return false;

        image_->Row(y)[x] = kMark;
        const int nx = x + kDx[d];
        const int ny = y + kDy[d];
        f = (d + 2) % 4;
        if (nx == startX && ny == startY) {
            if (f == arrival) {
                if (arrival == 1) pts.push_back({x - 1, y + 1});
                return true;
            }
            if (++returns >= 3) return false;
        }
        x = nx;
        y = ny;
    }
}
