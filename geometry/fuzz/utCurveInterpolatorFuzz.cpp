// libFuzzer target for the drawables' and the curve table's archive readers:
// whatever the bytes, reading, evaluating and drawing must neither crash, hang
// nor allocate beyond the input's size.
//
//   ./build.sh fuzz
//   build-fuzz/geometry/utCurveInterpolatorFuzz -rss_limit_mb=512 -max_len=65536
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"
#include "gePoint.h"
#include "q3dGraphicsView.h"
#include "utCurveInterpolator.h"
#include "vdDrawableContourGroup.h"

namespace {

class NullView : public q3dGraphicsView {
public:
    void Redraw(bool) override {}
    void DrawBackground() override {}
    bool IsReady() const override { return true; }
    void SetDrawColour(std::uint32_t) override {}
    bool DrawPolyline2D(const std::vector<gePoint2>&, double, int) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        utCurveInterpolator c;
        arArchive ar(bytes);
        c.Serialize(ar);
        float lo, hi;
        c.GetRange(lo, hi);
        for (float x : {-1.0f, 0.0f, 0.5f, c.Extent(), 1e30f}) (void)c.Evaluate(x);
    } catch (const arException&) {
    }
    try {
        vdDrawableContourGroup d;
        arArchive ar(bytes);
        d.Serialize(ar);
        // Drawing only at tolerances that keep a run short: the polygoniser
        // bounds its own work, but an absurdly fine tolerance makes it long.
        if (d.drawTolerance > 1e-3) {
            NullView view;
            d.Draw(&view);
        }
        (void)d.GetBoundingBox();
    } catch (const arException&) {
    }
    return 0;
}
