// libFuzzer target for the tracer and the fit on small random images: whatever
// the pixels, index, minimum area and settings, tracing and fitting must neither
// crash nor hang, the image must come back unchanged, and every contour must be
// closed with finite points.
//
// Input: width and height (1 + byte % 64), the index, the minimum area (byte / 8),
// the corner limit and pixel tolerance (byte / 40, clamped by the fit), a byte of
// stage switches and halving, then one byte a pixel: a pixel is the index when
// its byte's low bit is set, otherwise the byte itself.
//
//   ./build.sh fuzz
//   build-fuzz/trace/imgTraceFuzz -max_len=4200 -dict=trace/fuzz/imgTraceFuzz.dict
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imgBoundaryTracer.h"
#include "imgIndexedImage.h"
#include "imgTraceFit.h"
#include "vdContour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 7;
    if (size < kHeader) return 0;
    const int w = 1 + data[0] % 64;
    const int h = 1 + data[1] % 64;
    const unsigned index = data[2];
    const double minArea = data[3] / 8.0;
    imgTraceOptions options;
    options.cornerLimit = data[4] / 40.0;
    options.pixelTolerance = data[5] / 40.0;
    const std::uint8_t switches = data[6];
    options.adjustVertices = switches & 1;
    options.smooth = switches & 2;
    options.optimiseCurves = switches & 4;
    options.mergeStraightSpans = switches & 8;
    const bool halve = switches & 16;

    imgIndexedImage image(w, h, nullptr, 0);
    if (!image.IsUsable()) std::abort();
    std::size_t at = kHeader;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++at) {
            const std::uint8_t b = at < size ? data[at] : 0;
            image.Row(y)[x] = (b & 1) ? static_cast<std::uint8_t>(index) : b;
        }
    std::vector<std::uint8_t> before;
    for (int y = 0; y < h; ++y) before.insert(before.end(), image.Row(y), image.Row(y) + w);

    auto list = ImgBoundaryTracer(&image, false, halve).TraceBoundaries(index, minArea, nullptr);
    for (int y = 0; y < h; ++y)
        if (std::memcmp(image.Row(y), before.data() + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w)))
            std::abort();
    if (!list) return 0;
    std::vector<gePoint2> pts;
    for (const auto& b : *list) {
        auto c = TraceBoundaryToContour(*b, options);
        if (!c) continue;
        if (!c->IsClosed()) std::abort();
        pts.clear();
        const int n = c->Polygonize(pts, 0.01);
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(pts[static_cast<std::size_t>(i)].x) || !std::isfinite(pts[static_cast<std::size_t>(i)].y))
                std::abort();
    }
    return 0;
}
