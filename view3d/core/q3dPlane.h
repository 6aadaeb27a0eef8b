#pragma once
// Two drawables of the 3D view that exist for archives holding them: a plane
// (a rectangle with an optional grid) and a cylinder (or a cone). The program
// never makes either itself; reading an archive does.
//
//     std::unique_ptr<q3dPlane> plane = archive.ReadObjectAs<q3dPlane>();
//     SceneList() ... plane->Draw(view);
//
// Archive forms (little-endian; points as three doubles):
//   q3dPlane, version 2: int32 version; int32 mode; normal; byte line; int32
//     colour; float alpha; byte grid; double spacing; byte exact grid; int32 grid
//     colour; origin; u axis; double u length; v axis; double v length; byte
//     filled (version 2 only).
//   q3dCylinder, version 1: int32 version; int32 axis mode; axis direction; int32
//     colour; float alpha; byte line; start centre; end centre; double radius;
//     double second radius; double start offset; double length; int32 segment
//     count; byte second-radius flag. The triangle mesh is not stored: it is
//     built from the segment count when first drawn.
// Reading throws "<class>::Serialize - wrong version" for an unknown version and
// for values no drawing can use: a number that is not finite, a zero plane
// normal, an axis mode outside 0 .. 2, a segment count outside 3 .. 100000.
// Colours are 0x00BBGGRR. User-interface thread only.
#include <cstdint>
#include <vector>

#include "gePoint.h"
#include "q3dDrawable.h"

class q3dPlane : public q3dDrawable {
    AR_DECLARE_SERIAL(q3dPlane)
public:
    q3dPlane() = default;
    void Serialize(arArchive& ar) override;
    bool Draw(q3dGraphicsView* view) override;
    void CalculateBoundingBox() override;

    // The corners origin, + v, + u + v, + u (lengths applied).
    std::vector<gePoint3> Corners() const;
    // The grid's lines, two points each, lifted off an unfilled plane by 1 % of the
    // spacing. At most kMaxGridLines a direction: a tiny spacing draws nothing.
    std::vector<gePoint3> GridLines() const;
    static constexpr int kMaxGridLines = 10000;

    std::int32_t mode = 2;
    gePoint3 normal{0.0, 0.0, 1.0};
    bool line = true;
    std::uint32_t colour = 0xC8C8C8;
    float alpha = 0.5f;
    bool filled = false;
    bool outline = false;  // not stored
    bool grid = false;
    double gridSpacing = 1.0;
    bool exactGrid = false;
    std::uint32_t gridColour = 0x646464;
    gePoint3 origin{0.0, 0.0, 0.0};
    gePoint3 uAxis{1.0, 0.0, 0.0};
    double uLength = 100.0;
    gePoint3 vAxis{0.0, 1.0, 0.0};
    double vLength = 100.0;
};

class q3dCylinder : public q3dDrawable {
    AR_DECLARE_SERIAL(q3dCylinder)
public:
    // Start = origin + start offset along the axis, end = start + length along it.
    q3dCylinder();
    void Serialize(arArchive& ar) override;
    bool Draw(q3dGraphicsView* view) override;
    void CalculateBoundingBox() override;

    // Builds the side of the tube (or cone), open at both ends: segment count
    // quads of two triangles each, normals facing outwards.
    void BuildMesh();
    int TriangleCount() const { return static_cast<int>(triangles_.size() / 3); }
    const std::vector<gePoint3>& Vertices() const { return vertices_; }
    const std::vector<std::int32_t>& Triangles() const { return triangles_; }
    const std::vector<geVector3>& Normals() const { return normals_; }

    static constexpr std::int32_t kMinSegments = 3, kMaxSegments = 100000;

    std::int32_t axisMode = 0;  // the circle lies in 0: Y-Z, 1: X-Z, 2: X-Y
    gePoint3 axis{1.0, 0.0, 0.0};
    std::uint32_t colour = 0xC8C8C8;
    float alpha = 0.2f;
    bool line = true;
    gePoint3 start;
    gePoint3 end;
    double radius = 50.0;
    double secondRadius = 0.0;
    double startOffset = 0.0;
    double length = 100.0;
    std::int32_t segments = 100;
    bool hasSecondRadius = false;

private:
    std::vector<gePoint3> vertices_;
    std::vector<std::int32_t> triangles_;
    std::vector<geVector3> normals_;
};
