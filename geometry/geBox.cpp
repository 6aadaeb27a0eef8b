#include "geBox.h"

#include "geFunctions.h"

namespace {

// Runs the slab clip over the axes in order. Succeeds only when no axis misses
// and at least one axis actually narrowed the parameter range: a segment lying
// wholly inside the box is not a clip.
template <int N>
bool ClipAxes(const double (&p)[N], const double (&d)[N], const double (&lo)[N],
              const double (&hi)[N], double& tIn, double& tOut) {
    tIn = 0.0;
    tOut = 1.0;
    bool narrowed = false;
    for (int i = 0; i < N; ++i) {
        const int code = ClipLineToSlab(p[i], d[i], lo[i], hi[i], tIn, tOut);
        if (code == 1) return false;
        if (code == 2) narrowed = true;
    }
    return narrowed;
}

}  // namespace

int geBox2::ClipLine(const gePoint2& p, const geVector2& d, gePoint2& in, gePoint2& out) const {
    double tIn, tOut;
    if (!ClipAxes<2>({p.x, p.y}, {d.x, d.y}, {MinX, MinY}, {MaxX, MaxY}, tIn, tOut)) return 0;
    // Both points first: the outputs may be the caller's input points.
    const auto entry = p + tIn * d, leave = p + tOut * d;
    in = entry;
    out = leave;
    return 1;
}

int geBox2::ClipSegment(const gePoint2& p1, const gePoint2& p2, gePoint2& out1, gePoint2& out2) const {
    if (p1.IsCoincident(p2, 1e-10)) return 0;
    return ClipLine(p1, p2 - p1, out1, out2);
}

int geBox3::ClipLine(const gePoint3& p, const geVector3& d, gePoint3& in, gePoint3& out) const {
    double tIn, tOut;
    if (!ClipAxes<3>({p.x, p.y, p.z}, {d.x, d.y, d.z}, {MinX, MinY, MinZ}, {MaxX, MaxY, MaxZ}, tIn,
                     tOut))
        return 0;
    // Both points first: the outputs may be the caller's input points.
    const auto entry = p + tIn * d, leave = p + tOut * d;
    in = entry;
    out = leave;
    return 1;
}
