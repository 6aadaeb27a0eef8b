/*
 * Stores and draws two simple shapes: a flat four-cornered patch with optional fill, outline and
 * grid, and the side wall of a cylinder or cone. Serialize uses one sequence of calls for both
 * storing and loading, then checks loaded values and invalidates the bounding box. The plane works
 * out its corners and grid lines anew at each Draw. The cylinder keeps its mesh: Draw calls
 * BuildMesh when there are no triangles, so a change to its dimensions shows only after BuildMesh
 * runs again or a load clears the mesh.
 */
#include "q3dPlane.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "arArchive.h"
#include "geSerialize.h"
#include "q3dGraphicsView.h"

AR_IMPLEMENT_SERIAL(q3dPlane, q3dDrawable, 1)
AR_IMPLEMENT_SERIAL(q3dCylinder, q3dDrawable, 1)

namespace {

constexpr std::int32_t kPlaneVersion = 2;
constexpr std::int32_t kCylinderVersion = 1;
constexpr const char* kPlaneWrongVersion = "q3dPlane::Serialize - wrong version";
constexpr const char* kCylinderWrongVersion = "q3dCylinder::Serialize - wrong version";
// The box of a plane is lifted this far along its normal so that it has depth.
constexpr double kPlaneBoxLift = 0.0001;
// An unfilled plane's grid floats this fraction of the spacing above it.
constexpr double kGridLift = 0.01;
// A remainder of more than this fraction of the spacing gets one more grid step.
constexpr double kGridRemainder = 0.05;

bool Finite(const gePoint3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The direction is not normalised: distance counts multiples of its length, so it is a true length
// only for a unit direction.
gePoint3 Along(const gePoint3& from, const gePoint3& direction, double distance) {
    return {from.x + direction.x * distance, from.y + direction.y * distance, from.z + direction.z * distance};
}

// A zero vector comes back as zero instead of dividing by zero, so callers may pass the cross
// product of a collapsed triangle.
geVector3 Unit(const gePoint3& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0.0 ? geVector3(v.x / n, v.y / n, v.z / n) : geVector3(0.0, 0.0, 0.0);
}

q3dFloat3 Float3(const gePoint3& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Grid steps along one side: truncated when exact, else one more for a
// remainder above 5 % of the spacing. -1 when the grid cannot be drawn.
int GridSteps(double length, double spacing, bool exact) {
    // Written as negated comparisons so that a NaN is refused too.
    if (!(spacing > 0.0) || !(length >= 0.0)) return -1;
    const double ratio = length / spacing;
    // Must come before the cast: a tiny spacing could give a ratio too large for int, and the
    // limit also bounds how many lines are built.
    if (!(ratio <= q3dPlane::kMaxGridLines)) return -1;
    int steps = static_cast<int>(ratio);
    // With spacing 1, a length of 10.3 leaves 0.3 and gets 11 steps, while 10.04 leaves 0.04 and
    // stays at 10. An exact grid has 10 steps in both cases.
    if (!exact && length - steps * spacing > kGridRemainder * spacing) ++steps;
    return steps;
}

}  // namespace

// ---- the plane -------------------------------------------------------------------

void q3dPlane::Serialize(arArchive& ar) {
    q3dDrawable::Serialize(ar);
    std::int32_t version = kPlaneVersion;
    ar.Sync(version);
    if (ar.IsLoading() && (version < 1 || version > kPlaneVersion)) throw arException(kPlaneWrongVersion);
    // The order of these calls is the archive layout; moving one would make stored planes
    // unreadable.
    ar.Sync(mode);
    SerializePoint3(normal, ar);
    ar.Sync(line);
    ar.Sync(colour);
    ar.Sync(alpha);
    ar.Sync(grid);
    ar.Sync(gridSpacing);
    ar.Sync(exactGrid);
    ar.Sync(gridColour);
    SerializePoint3(origin, ar);
    SerializePoint3(uAxis, ar);
    ar.Sync(uLength);
    SerializePoint3(vAxis, ar);
    ar.Sync(vLength);
    // Version 1 data has no such field, so loading it leaves the member as it was. Storing writes
    // version 2 and therefore includes it.
    if (version >= 2) ar.Sync(filled);
    if (ar.IsStoring()) return;
    // The members are already overwritten at this point, so after the exception the object holds
    // the rejected values.
    if (!Finite(normal) || !Finite(origin) || !Finite(uAxis) || !Finite(vAxis) || !std::isfinite(alpha) ||
        !std::isfinite(gridSpacing) || !std::isfinite(uLength) || !std::isfinite(vLength))
        throw arException(kPlaneWrongVersion);
    // The fill's shading and the grid's lift take their direction from the normal, and a zero
    // vector has none.
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 0.0) throw arException(kPlaneWrongVersion);
    InvalidateBoundingBox();
}

// The corners run round the outline: origin, end of v, opposite corner, end of u. Draw relies on
// these positions for its triangles and its outline.
std::vector<gePoint3> q3dPlane::Corners() const {
    const gePoint3 v = Along(origin, vAxis, vLength);
    return {origin, v, Along(v, uAxis, uLength), Along(origin, uAxis, uLength)};
}

std::vector<gePoint3> q3dPlane::GridLines() const {
    std::vector<gePoint3> lines;
    const int uSteps = GridSteps(uLength, gridSpacing, exactGrid);
    const int vSteps = GridSteps(vLength, gridSpacing, exactGrid);
    // Minus one means that the grid can't be drawn; zero steps is valid and still gives the line
    // at the origin.
    if (uSteps < 0 || vSteps < 0) return lines;
    // The lines span whole steps, not the side's length, so that they end on the last crossing
    // line. The grid may thus reach past the plane or stop short of it: side 10.3 with spacing 1
    // gives 11, or 10 when exact.
    const double uExtent = uSteps * gridSpacing, vExtent = vSteps * gridSpacing;
    const geVector3 n = Unit(normal);
    const double lift = filled ? 0.0 : kGridLift * gridSpacing;
    const gePoint3 base(origin.x + n.x * lift, origin.y + n.y * lift, origin.z + n.z * lift);
    // Steps + 1 lines in each direction, two points a line: 3 and 2 steps make 7 lines and 14
    // points.
    lines.reserve(2 * static_cast<std::size_t>(uSteps + vSteps + 2));
    for (int i = 0; i <= uSteps; ++i) {  // parallel to v
        const gePoint3 a = Along(base, uAxis, i * gridSpacing);
        lines.push_back(a);
        lines.push_back(Along(a, vAxis, vExtent));
    }
    for (int i = 0; i <= vSteps; ++i) {  // parallel to u
        const gePoint3 a = Along(base, vAxis, i * gridSpacing);
        lines.push_back(a);
        lines.push_back(Along(a, uAxis, uExtent));
    }
    return lines;
}

bool q3dPlane::Draw(q3dGraphicsView* view) {
    if (!view) return false;
    const std::vector<gePoint3> c = Corners();
    if (filled) {
        const geVector3 n = Unit(normal);
        const q3dFloat3 fn{static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
        view->BeginTriangles(false, colour);
        // The two triangles share the diagonal from the origin to the opposite corner and turn the
        // same way, from u towards v.
        view->DrawTriangle(fn, Float3(c[0]), Float3(c[3]), Float3(c[2]));
        view->DrawTriangle(fn, Float3(c[0]), Float3(c[2]), Float3(c[1]));
        view->EndTriangles();
    }
    if (outline) {
        view->SetDrawColour(colour);
        view->DrawPolyline({c[0], c[1], c[2], c[3], c[0]}, 0);
    }
    if (grid) {
        view->SetDrawColour(gridColour);
        const std::vector<gePoint3> lines = GridLines();
        // GridLines returns separate segments as pairs of points, hence the step of two. An empty
        // result draws nothing.
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2) view->DrawPolyline({lines[i], lines[i + 1]}, 0);
    }
    return true;
}

void q3dPlane::CalculateBoundingBox() {
    box.SetInvalid();
    box.Merge(origin);
    box.Merge(Along(origin, uAxis, uLength));
    box.Merge(Along(origin, vAxis, vLength));
    box.Merge(Along(origin, normal, kPlaneBoxLift));
}

// ---- the cylinder ---------------------------------------------------------------

q3dCylinder::q3dCylinder() {
    // The end is measured from the start, so the start must be set first. Loading does not repeat
    // this: it reads both points from the archive.
    start = Along(gePoint3(0.0, 0.0, 0.0), axis, startOffset);
    end = Along(start, axis, length);
}

void q3dCylinder::Serialize(arArchive& ar) {
    q3dDrawable::Serialize(ar);
    std::int32_t version = kCylinderVersion;
    ar.Sync(version);
    if (ar.IsLoading() && version != kCylinderVersion) throw arException(kCylinderWrongVersion);
    ar.Sync(axisMode);
    SerializePoint3(axis, ar);
    ar.Sync(colour);
    ar.Sync(alpha);
    ar.Sync(line);
    SerializePoint3(start, ar);
    SerializePoint3(end, ar);
    ar.Sync(radius);
    ar.Sync(secondRadius);
    ar.Sync(startOffset);
    ar.Sync(length);
    ar.Sync(segments);
    ar.Sync(hasSecondRadius);
    if (ar.IsStoring()) return;
    if (!Finite(axis) || !Finite(start) || !Finite(end) || !std::isfinite(alpha) || !std::isfinite(radius) ||
        !std::isfinite(secondRadius) || !std::isfinite(startOffset) || !std::isfinite(length))
        throw arException(kCylinderWrongVersion);
    // CircleAxes tells three modes apart, and the segment limits are those BuildMesh insists on; a
    // count outside them would load but never show a mesh.
    if (axisMode < 0 || axisMode > 2 || segments < kMinSegments || segments > kMaxSegments)
        throw arException(kCylinderWrongVersion);
    // A mesh built from the former values would otherwise still be drawn, as Draw builds one only
    // when there are no triangles.
    vertices_.clear();
    triangles_.clear();
    normals_.clear();
    InvalidateBoundingBox();
}

namespace {

// The two unit axes of the circle's plane.
void CircleAxes(std::int32_t axisMode, geVector3& a, geVector3& b) {
    // Mode 0 gives the y-z plane, 1 the x-z plane and 2 the x-y plane. For mode 1, a x b points
    // along -y, unlike the other two, so the turning sense differs and BuildMesh has to correct
    // the winding itself.
    a = axisMode == 0 ? geVector3(0, 1, 0) : geVector3(1, 0, 0);
    b = axisMode == 2 ? geVector3(0, 1, 0) : geVector3(0, 0, 1);
}

gePoint3 OnCircle(const gePoint3& centre, const geVector3& a, const geVector3& b, double r, double angle) {
    const double c = std::cos(angle) * r, s = std::sin(angle) * r;
    return {centre.x + a.x * c + b.x * s, centre.y + a.y * c + b.y * s, centre.z + a.z * c + b.z * s};
}

}  // namespace

void q3dCylinder::BuildMesh() {
    vertices_.clear();
    triangles_.clear();
    normals_.clear();
    // Leaves the mesh empty, so Draw then emits an empty batch and tries to build again next time.
    if (segments < kMinSegments || segments > kMaxSegments) return;
    geVector3 a, b;
    CircleAxes(axisMode, a, b);
    const double endRadius = hasSecondRadius ? secondRadius : radius;
    const int n = segments;
    vertices_.reserve(2 * static_cast<std::size_t>(n));
    // The two rings are interleaved: vertex 2i lies on the start circle and 2i + 1 on the end
    // circle at the same angle. The indices below depend on this.
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / n;
        vertices_.push_back(OnCircle(start, a, b, radius, angle));
        vertices_.push_back(OnCircle(end, a, b, endRadius, angle));
    }
    triangles_.reserve(6 * static_cast<std::size_t>(n));
    normals_.reserve(2 * static_cast<std::size_t>(n));
    const auto add = [&](std::int32_t i0, std::int32_t i1, std::int32_t i2, double midAngle) {
        const gePoint3 &p0 = vertices_[i0], &p1 = vertices_[i1], &p2 = vertices_[i2];
        const double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
        const double vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
        // With an end radius of 0 the end ring shrinks to a point and one triangle of each segment
        // has no area. Its normal is then zero, but it is still stored, which keeps one normal for
        // every three indices.
        geVector3 nrm = Unit(gePoint3(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx));
        // Outwards: along the radial direction of the segment's middle.
        const double ra = std::cos(midAngle), rb = std::sin(midAngle);
        const double radial =
            (a.x * ra + b.x * rb) * nrm.x + (a.y * ra + b.y * rb) * nrm.y + (a.z * ra + b.z * rb) * nrm.z;
        // Swapping two corners reverses the winding, so that it keeps agreeing with the flipped
        // normal.
        if (radial < 0.0) {
            nrm = geVector3(-nrm.x, -nrm.y, -nrm.z);
            std::swap(i1, i2);
        }
        triangles_.insert(triangles_.end(), {i0, i1, i2});
        normals_.push_back(nrm);
    };
    for (int i = 0; i < n; ++i) {
        // The modulo closes the ring: with 12 segments the last one joins vertices 22 and 23 to 0
        // and 1.
        const std::int32_t s0 = 2 * i, e0 = s0 + 1, s1 = 2 * ((i + 1) % n), e1 = s1 + 1;
        const double mid = 2.0 * std::numbers::pi * (i + 0.5) / n;
        // Two triangles split the segment's four-sided face along the diagonal s0 to e1. Only the
        // wall is built; the ends stay open.
        add(s0, s1, e1, mid);
        add(s0, e1, e0, mid);
    }
}

bool q3dCylinder::Draw(q3dGraphicsView* view) {
    if (!view) return false;
    if (triangles_.empty()) BuildMesh();
    // The view's triangle batches are opaque: the stored alpha is kept for the
    // archive but not yet applied.
    view->BeginTriangles(line, colour);
    // Normals are counted because there is one per triangle; its corners are the indices 3t to 3t
    // + 2.
    for (std::size_t t = 0; t < normals_.size(); ++t) {
        const geVector3& nrm = normals_[t];
        view->DrawTriangle({static_cast<float>(nrm.x), static_cast<float>(nrm.y), static_cast<float>(nrm.z)},
                           Float3(vertices_[triangles_[3 * t]]), Float3(vertices_[triangles_[3 * t + 1]]),
                           Float3(vertices_[triangles_[3 * t + 2]]));
    }
    view->EndTriangles();
    return true;
}

void q3dCylinder::CalculateBoundingBox() {
    box.SetInvalid();
    geVector3 a, b;
    CircleAxes(axisMode, a, b);
    // The larger radius serves both ends, so a cone's box can be wider than its narrow end. The
    // absolute values matter because loading accepts a negative radius.
    const double r = std::fmax(std::fabs(radius), hasSecondRadius ? std::fabs(secondRadius) : 0.0);
    // The corners of a square around each circle, eight points in all, enclose the wall whatever
    // the segment count. With radius 5 the box reaches 5 to either side of the centres along both
    // circle axes.
    for (const gePoint3& c : {start, end})
        for (const double sa : {-r, r})
            for (const double sb : {-r, r})
                box.Merge(c.x + a.x * sa + b.x * sb, c.y + a.y * sa + b.y * sb, c.z + a.z * sa + b.z * sb);
}
