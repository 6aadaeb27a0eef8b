#pragma once
// Filling closed contours into a 1-bit mask: the reverse of tracing.
//
// The component commands fill vectors into a cell mask with it, the benchmark
// draws its test page with it.
//
//     std::vector<std::uint8_t> bits(stride * h);
//     imgBitmapDesc d{w, h, stride, 1, 1, bits.data(), bits.size()};
//     RasteriseContours(&d, box, group);    // box: the world rectangle the mask covers
//
// Mapping: a contour point (x, y) goes to the pixel coordinates
// ((x - box.MinX) / sx, (y - box.MinY) / sy) with sx = box width / width and
// sy = box height / height, rounded by adding 0.5 and truncating towards zero.
// Row 0 is the row at box.MinY. Contours are first turned into polygons at the
// tolerance (sx + sy) / 4; polygons of 2 points or fewer are skipped, an open one
// is closed by its first point.
//
// Pixel rules, with integer polygon vertices and pixel (px, py) the unit square
// from (px, py) to (px + 1, py + 1):
//   - Fill, alternate (even-odd) rule over all polygons together: a pixel is set
//     when its centre (px + 0.5, py + 0.5) is inside; a centre exactly on an edge
//     is inside when that edge is a left edge of the filled span, outside when it
//     is a right one (left and top edges in, right and bottom out).
//   - Outline, a one-pixel pen: every polygon edge from P to Q sets the pixels
//     of a line from P to Q leaving Q out. With n = max(|dx|, |dy|) steps along
//     the major axis, step i (0 <= i < n) sets the pixel whose major coordinate
//     is P's plus i and whose minor coordinate is P's plus i * dminor / n rounded
//     to nearest, halves towards P.
// Pixels are only ever set (to 1), never cleared; rows are `widthBytes` apart, the
// most significant bit of a byte is its leftmost pixel.
//
// Failure (false, the bits untouched): a missing description or buffer, a format
// other than one plane of 1 bit, a stride below (width + 7) / 8 bytes or a buffer
// smaller than stride x height, a box that is invalid, not finite or has no width
// or height, no closed contour, a polygon point that is not finite or lies more
// than 2^29 pixels from the box. Any thread, one description per thread.
#include <cstddef>
#include <cstdint>

class geBox2;
class vdContourGroup;

struct imgBitmapDesc {
    int width = 0;           // pixels per row
    int height = 0;          // rows
    int widthBytes = 0;      // bytes from one row to the next
    int planes = 1;          // must be 1
    int bitsPerPixel = 1;    // must be 1
    std::uint8_t* bits = nullptr;
    std::size_t bitsSize = 0;  // bytes the buffer holds
};

bool RasteriseContours(imgBitmapDesc* desc, const geBox2& box, const vdContourGroup& group);
