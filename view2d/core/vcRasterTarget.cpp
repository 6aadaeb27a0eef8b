/*
 * Draws in software into a 32-bit pixel buffer that the caller owns. Reset takes the buffer and
 * opens the clip to the whole surface; lines, fills and stretched images then keep their writes
 * inside that clip. Save, Restore and Scroll work against the surface bounds and ignore the clip.
 * Drawing colours are converted by vcRasterColour, whereas saved blocks hold raw buffer pixels.
 */
#include "vcRasterTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

__extension__ typedef __int128 Wide;  // 2·i·minor overflows 64 bits at the clamped extremes

// Dots of a dotted pen: two pixels on, two off, counted along the polyline.
constexpr bool DotOn(long long phase) { return ((phase >> 1) & 1) == 0; }

// Pixels per byte and line height of the headless text box.
constexpr int kTextCharWidth = 7;
constexpr int kTextLineHeight = 14;

}  // namespace

vcPixelRaster::vcPixelRaster(std::uint32_t* bits, int width, int height, int stride) {
    Reset(bits, width, height, stride);
}

void vcPixelRaster::Reset(std::uint32_t* bits, int width, int height, int stride) {
    bits_ = bits;
    // A null buffer gives a 0 by 0 surface and therefore an empty clip, which keeps the drawing
    // calls from touching memory.
    width_ = bits ? std::max(width, 0) : 0;
    height_ = bits ? std::max(height, 0) : 0;
    stride_ = stride;
    clip_ = {0, 0, width_, height_};
}

vcPixelRect vcPixelRaster::Clipped(const vcPixelRect& rect) const {
    vcPixelRect r{std::max(rect.left, clip_.left), std::max(rect.top, clip_.top), std::min(rect.right, clip_.right),
                  std::min(rect.bottom, clip_.bottom)};
    // An inverted or outside rectangle collapses to an empty one, so loops over it run zero times.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void vcPixelRaster::SetClip(const vcPixelRect& clip) {
    // Opened to the full surface first, because Clipped intersects with the current clip;
    // otherwise successive clips could only shrink.
    clip_ = {0, 0, width_, height_};
    clip_ = Clipped(clip);
}

// Bresenham in closed form: pixel i of the n = max(|dx|, |dy|) steps lies at
// major0 + i and minor0 + floor((2·i·|dminor| + |dmajor|) / (2·|dmajor|)). Only
// the steps whose major coordinate falls inside the clip are walked, so a line
// thousands of screens long costs what its visible part costs.
void vcPixelRaster::Line(vcPixel a, vcPixel b, std::uint32_t colour, vcLineMode mode, int* phase) {
    // Widened before subtracting, since the difference of two ints may not fit an int.
    const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
    const long long adx = std::llabs(dx), ady = std::llabs(dy);
    const long long n = std::max(adx, ady);
    const long long phase0 = phase ? *phase : 0;
    // Advances by the full length even when the segment is clipped away, so the dots after it keep
    // their place. The mask wraps at a multiple of four, the length of the dot pattern.
    if (phase) *phase = static_cast<int>((phase0 + n) & 0x3FFFFFFF);
    if (n == 0 || clip_.left >= clip_.right || clip_.top >= clip_.bottom) return;
    if (std::max(a.x, b.x) < clip_.left || std::min(a.x, b.x) >= clip_.right || std::max(a.y, b.y) < clip_.top ||
        std::min(a.y, b.y) >= clip_.bottom)
        return;

    const bool xMajor = adx >= ady;
    const long long major0 = xMajor ? a.x : a.y, minor0 = xMajor ? a.y : a.x;
    const long long sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1, sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const long long aMinor = xMajor ? ady : adx;
    const long long lo = xMajor ? clip_.left : clip_.top, hi = xMajor ? clip_.right : clip_.bottom;
    const long long minorLo = xMajor ? clip_.top : clip_.left, minorHi = xMajor ? clip_.bottom : clip_.right;

    // Turns the clip's major range into a step range. Going right from -5 with a clip of 0 to 10,
    // steps 5 to 14 remain; going left from 12, steps 3 to 12 cover pixels 9 down to 0.
    long long first = sMajor > 0 ? lo - major0 : major0 - hi + 1;
    long long last = sMajor > 0 ? hi - major0 : major0 - lo + 1;  // exclusive
    first = std::max(first, 0LL);
    last = std::min(last, n);
    if (first >= last) return;

    const Wide den = static_cast<Wide>(2) * n;
    // Enters the line at step `first` without walking the earlier ones; adding n rounds to the
    // nearest pixel. From (0, 0) to (10, 5), q starts at 0 and r at 10 with step 10 and d 20, so y
    // runs 0, 1, 1, 2, 2.
    const Wide num = static_cast<Wide>(2) * first * aMinor + n;
    long long q = static_cast<long long>(num / den);
    long long r = static_cast<long long>(num % den);
    const long long step = 2 * aMinor, d = 2 * n;
    const std::uint32_t pixel = vcRasterColour(colour);
    // The alpha bits are left out, so XOR drawing does not change a pixel's opacity.
    const std::uint32_t xorBits = pixel & 0x00FFFFFFu;
    const bool xorMode = mode == vcLineMode::Xor || mode == vcLineMode::XorDotted;
    const bool dotted = mode == vcLineMode::Dotted || mode == vcLineMode::XorDotted;

    for (long long i = first; i < last; ++i) {
        const long long major = major0 + sMajor * i, minor = minor0 + sMinor * q;
        if (minor >= minorLo && minor < minorHi) {
            if (!dotted || DotOn(phase0 + i)) {
                const int x = static_cast<int>(xMajor ? major : minor), y = static_cast<int>(xMajor ? minor : major);
                std::uint32_t& p = Row(y)[x];
                p = xorMode ? p ^ xorBits : pixel;
            }
        } else if ((sMinor > 0 && minor >= minorHi) || (sMinor < 0 && minor < minorLo)) {
            break;  // gone past the clip for good
        }
        r += step;
        // One subtraction is enough: aMinor is at most n, so step is at most d.
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
}

void vcPixelRaster::FillRect(const vcPixelRect& rect, std::uint32_t colour) {
    const vcPixelRect r = Clipped(rect);
    const std::uint32_t pixel = vcRasterColour(colour);
    for (int y = r.top; y < r.bottom; ++y) std::fill(Row(y) + r.left, Row(y) + r.right, pixel);
}

void vcPixelRaster::FillPolygon(const vcPixel* points, int count, std::uint32_t colour) {
    if (!points || count < 3) return;
    int top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i) top = std::min(top, points[i].y), bottom = std::max(bottom, points[i].y);
    top = std::max(top, clip_.top);
    // Made exclusive by the added 1, then cut to the clip.
    bottom = std::min(bottom + 1, clip_.bottom);
    const std::uint32_t pixel = vcRasterColour(colour);
    std::vector<double> xs;
    for (int y = top; y < bottom; ++y) {
        xs.clear();
        const double cy = y + 0.5;
        for (int i = 0; i < count; ++i) {
            const vcPixel& p = points[i];
            const vcPixel& q = points[(i + 1) % count];
            // An edge counts when exactly one end lies at or above the scan line. This skips
            // horizontal edges, which would divide by zero below, and counts a vertex the outline
            // passes through once.
            if ((p.y + 0.5 <= cy) == (q.y + 0.5 <= cy)) continue;
            // Vertices sit at pixel centres, hence the halves. For an edge from (2, 0) to (6, 4),
            // row 1 gives 2 + 1 + 0.5 = 3.5.
            xs.push_back(p.x + (cy - p.y - 0.5) * (q.x - p.x) / static_cast<double>(q.y - p.y) + 0.5);
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entry and exit, which makes the fill even-odd.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Pixels whose centre lies inside [xs[k], xs[k+1]).
            const double l = std::max(xs[k] - 0.5, static_cast<double>(clip_.left));
            const double r = std::min(xs[k + 1] - 0.5, static_cast<double>(clip_.right));
            // Crossings at 2.5 and 6.5 fill pixels 2 to 5; leaving out the right end keeps
            // polygons that share an edge from overlapping.
            const int x0 = static_cast<int>(std::ceil(l)), x1 = static_cast<int>(std::ceil(r));
            if (x0 < x1) std::fill(Row(y) + x0, Row(y) + x1, pixel);
        }
    }
}

vcPixelSize vcPixelRaster::MeasureText(const std::string& text) {
    // The cap on the byte count bounds the width at 28672 pixels, so the product cannot overflow.
    return {static_cast<int>(std::min<std::size_t>(text.size(), 4096)) * kTextCharWidth, kTextLineHeight};
}

void vcPixelRaster::DrawText(int x, int y, const std::string& text, std::uint32_t, bool opaque,
                             std::uint32_t background) {
    if (!opaque) return;
    const vcPixelSize s = MeasureText(text);
    FillRect({x, y, x + s.width, y + s.height}, background);
}

std::vector<std::uint32_t> vcPixelRaster::Save(const vcPixelRect& rect) const {
    // Clamped to the surface rather than the clip, so a block can be saved and put back whatever
    // the clip is.
    const vcPixelRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                        std::min(rect.bottom, height_)};
    std::vector<std::uint32_t> out;
    if (r.left >= r.right || r.top >= r.bottom) return out;
    out.reserve(static_cast<std::size_t>(r.right - r.left) * (r.bottom - r.top));
    for (int y = r.top; y < r.bottom; ++y) out.insert(out.end(), Row(y) + r.left, Row(y) + r.right);
    return out;
}

void vcPixelRaster::Restore(const std::vector<std::uint32_t>& pixels, const vcPixelRect& rect) {
    const vcPixelRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                        std::min(rect.bottom, height_)};
    if (r.left >= r.right || r.top >= r.bottom) return;
    const std::size_t w = static_cast<std::size_t>(r.right - r.left);
    // Only the pixel count is compared, so callers must pass the rectangle that Save was given.
    if (pixels.size() != w * (r.bottom - r.top)) return;  // not this rectangle's block
    for (int y = r.top; y < r.bottom; ++y)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(w * (y - r.top)), w, Row(y) + r.left);
}

void vcPixelRaster::Scroll(int dx, int dy) {
    // A shift as large as the surface leaves nothing to keep, so the contents stay untouched.
    if (std::abs(dx) >= width_ || std::abs(dy) >= height_ || (dx == 0 && dy == 0)) return;
    const int w = width_ - std::abs(dx);
    const int srcX = dx < 0 ? -dx : 0, dstX = dx > 0 ? dx : 0;
    auto moveRow = [&](int from, int to) {
        // With dy = 0, source and destination overlap in the same row, which memmove allows and
        // memcpy does not.
        std::memmove(Row(to) + dstX, Row(from) + srcX, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
    };
    // Moving down starts at the bottom row and moving up at the top, so each row is read before it
    // is overwritten. With height 10 and dy = -2, rows 0 to 7 take rows 2 to 9.
    if (dy > 0)
        for (int y = height_ - 1; y >= dy; --y) moveRow(y - dy, y);
    else
        for (int y = 0; y < height_ + dy; ++y) moveRow(y - dy, y);
}

void vcPixelRaster::StretchPixels(const vcPixelRect& rect, int sourceWidth, int sourceHeight,
                                  const PixelSource& source) {
    const long long w = static_cast<long long>(rect.right) - rect.left, h = static_cast<long long>(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || !source) return;
    const vcPixelRect r = Clipped(rect);
    std::uint32_t colour = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        // Measured from the unclipped rectangle, so a partial repaint picks the same source pixels
        // as a full one. Four source rows stretched over ten put row 9 at 9 * 4 / 10 = 3.
        const int sy = static_cast<int>((y - rect.top) * static_cast<long long>(sourceHeight) / h);
        for (int x = r.left; x < r.right; ++x) {
            const int sx = static_cast<int>((x - rect.left) * static_cast<long long>(sourceWidth) / w);
            if (source(sx, sy, colour)) Row(y)[x] = vcRasterColour(colour);
        }
    }
}
