#pragma once
// Axis-aligned boxes in the plane (geBox2) and in space (geBox3).
//
// Layout: the bounds are public doubles in the order MinX, MinY(, MinZ), MaxX,
// MaxY(, MaxZ), that is the min corner followed by the max corner; Min() and
// Max() hand the corners out as points. A box is empty ("invalid") while MinX is
// DBL_MAX, which is how every box starts; merging points into it grows it.
//
// Tolerances widen every bound they are given for. Apart from the operations
// that say what they do with an invalid box, an invalid box simply takes part in
// the arithmetic with its DBL_MAX bounds.
#include <array>
#include <cfloat>

#include "gePoint.h"

class geBox2 {
public:
    double MinX = DBL_MAX;
    double MinY = DBL_MAX;
    double MaxX = DBL_MAX;
    double MaxY = DBL_MAX;

    constexpr geBox2() = default;
    // The smallest box holding both points, whichever order they come in.
    constexpr geBox2(const gePoint2& a, const gePoint2& b) { Merge(a); Merge(b); }

    constexpr gePoint2 Min() const { return {MinX, MinY}; }
    constexpr gePoint2 Max() const { return {MaxX, MaxY}; }

    constexpr void SetInvalid() { MinX = MinY = MaxX = MaxY = DBL_MAX; }
    constexpr bool IsInvalid() const { return MinX == DBL_MAX; }

    // An invalid box becomes the point. The point is not checked: merging an
    // unset point spoils the box.
    constexpr void Merge(double x, double y) {
        if (IsInvalid()) {
            MinX = MaxX = x;
            MinY = MaxY = y;
            return;
        }
        if (x < MinX) MinX = x;
        if (x > MaxX) MaxX = x;
        if (y < MinY) MinY = y;
        if (y > MaxY) MaxY = y;
    }
    constexpr void Merge(const gePoint2& p) { Merge(p.x, p.y); }
    // An invalid box is ignored.
    constexpr void Merge(const geBox2& b) {
        if (b.IsInvalid()) return;
        Merge(b.MinX, b.MinY);
        Merge(b.MaxX, b.MaxY);
    }

    // Grows the box by d on every side; a negative d shrinks it without any
    // check (it may turn inside out). Nothing happens to an invalid box.
    constexpr void Expand(double d) {
        if (IsInvalid()) return;
        MinX -= d; MinY -= d;
        MaxX += d; MaxY += d;
    }

    // Strictly inside the bounds widened by tol: a point on the edge is not inside.
    constexpr bool IsInside(const gePoint2& p, double tol) const {
        return MinX - tol < p.x && p.x < MaxX + tol && MinY - tol < p.y && p.y < MaxY + tol;
    }
    constexpr bool IsInsideOrOn(const gePoint2& p, double tol) const {
        return MinX - tol <= p.x && p.x <= MaxX + tol && MinY - tol <= p.y && p.y <= MaxY + tol;
    }
    // The other box lies within this one, edges included.
    constexpr bool IsInside(const geBox2& o) const {
        return MinX <= o.MinX && MinY <= o.MinY && o.MaxX <= MaxX && o.MaxY <= MaxY;
    }
    // Overlap on both axes once the other box is widened by tol. With touchCounts
    // boxes that only share an edge or corner intersect; without they do not.
    constexpr bool Intersects(const geBox2& o, bool touchCounts, double tol) const {
        if (touchCounts)
            return o.MaxX + tol >= MinX && o.MinX - tol <= MaxX &&
                   o.MaxY + tol >= MinY && o.MinY - tol <= MaxY;
        return o.MaxX + tol > MinX && o.MinX - tol < MaxX &&
               o.MaxY + tol > MinY && o.MinY - tol < MaxY;
    }

    // Exact comparison of the four bounds.
    constexpr bool operator==(const geBox2&) const = default;

    constexpr double XLength() const { return IsInvalid() ? 0.0 : MaxX - MinX; }
    constexpr double YLength() const { return IsInvalid() ? 0.0 : MaxY - MinY; }
    constexpr double MaxLength() const { return XLength() > YLength() ? XLength() : YLength(); }
    constexpr double MinLength() const { return XLength() < YLength() ? XLength() : YLength(); }

    // Not checked for validity.
    constexpr gePoint2 Centre() const { return {(MinX + MaxX) * 0.5, (MinY + MaxY) * 0.5}; }
    constexpr gePoint2 Center() const { return Centre(); }

    // Bottom-left, bottom-right, top-right and top-left corners.
    constexpr gePoint2 BLC() const { return {MinX, MinY}; }
    constexpr gePoint2 BRC() const { return {MaxX, MinY}; }
    constexpr gePoint2 TRC() const { return {MaxX, MaxY}; }
    constexpr gePoint2 TLC() const { return {MinX, MaxY}; }

    // Clips the segment p1-p2 to the box. Returns 1 and writes the entry and
    // exit points when the box cuts the segment short on at least one axis;
    // 0 otherwise, leaving out1/out2 untouched. A segment wholly inside the box
    // gives 0 as well (callers test its end points themselves), and so do ends
    // that coincide within 1e-10.
    int ClipSegment(const gePoint2& p1, const gePoint2& p2, gePoint2& out1, gePoint2& out2) const;
    // The same clip for the segment p + t*d, t in [0, 1], without the
    // coincidence test.
    int ClipLine(const gePoint2& p, const geVector2& d, gePoint2& in, gePoint2& out) const;
};

class geBox3 {
public:
    double MinX = DBL_MAX;
    double MinY = DBL_MAX;
    double MinZ = DBL_MAX;
    double MaxX = DBL_MAX;
    double MaxY = DBL_MAX;
    double MaxZ = DBL_MAX;

    constexpr geBox3() = default;
    constexpr geBox3(const gePoint3& a, const gePoint3& b) { Merge(a); Merge(b); }

    constexpr gePoint3 Min() const { return {MinX, MinY, MinZ}; }
    constexpr gePoint3 Max() const { return {MaxX, MaxY, MaxZ}; }

    constexpr void SetInvalid() { MinX = MinY = MinZ = MaxX = MaxY = MaxZ = DBL_MAX; }
    constexpr bool IsInvalid() const { return MinX == DBL_MAX; }

    constexpr void Merge(double x, double y, double z) {
        if (IsInvalid()) {
            MinX = MaxX = x;
            MinY = MaxY = y;
            MinZ = MaxZ = z;
            return;
        }
        if (x < MinX) MinX = x;
        if (x > MaxX) MaxX = x;
        if (y < MinY) MinY = y;
        if (y > MaxY) MaxY = y;
        if (z < MinZ) MinZ = z;
        if (z > MaxZ) MaxZ = z;
    }
    constexpr void Merge(const gePoint3& p) { Merge(p.x, p.y, p.z); }
    constexpr void Merge(const geBox3& b) {
        if (b.IsInvalid()) return;
        Merge(b.MinX, b.MinY, b.MinZ);
        Merge(b.MaxX, b.MaxY, b.MaxZ);
    }

    constexpr void Expand(double d) {
        if (IsInvalid()) return;
        MinX -= d; MinY -= d; MinZ -= d;
        MaxX += d; MaxY += d; MaxZ += d;
    }

    constexpr bool IsInside(const gePoint3& p, double tol) const {
        return MinX - tol < p.x && p.x < MaxX + tol && MinY - tol < p.y && p.y < MaxY + tol &&
               MinZ - tol < p.z && p.z < MaxZ + tol;
    }
    constexpr bool IsInsideOrOn(const gePoint3& p, double tol) const {
        return MinX - tol <= p.x && p.x <= MaxX + tol && MinY - tol <= p.y && p.y <= MaxY + tol &&
               MinZ - tol <= p.z && p.z <= MaxZ + tol;
    }
    constexpr bool IsInside(const geBox3& o) const {
        return MinX <= o.MinX && MinY <= o.MinY && MinZ <= o.MinZ &&
               o.MaxX <= MaxX && o.MaxY <= MaxY && o.MaxZ <= MaxZ;
    }
    constexpr bool Intersects(const geBox3& o, bool touchCounts, double tol) const {
        if (touchCounts)
            return o.MaxX + tol >= MinX && o.MinX - tol <= MaxX &&
                   o.MaxY + tol >= MinY && o.MinY - tol <= MaxY &&
                   o.MaxZ + tol >= MinZ && o.MinZ - tol <= MaxZ;
        return o.MaxX + tol > MinX && o.MinX - tol < MaxX &&
               o.MaxY + tol > MinY && o.MinY - tol < MaxY &&
               o.MaxZ + tol > MinZ && o.MinZ - tol < MaxZ;
    }

    constexpr bool operator==(const geBox3&) const = default;

    constexpr double XLength() const { return IsInvalid() ? 0.0 : MaxX - MinX; }
    constexpr double YLength() const { return IsInvalid() ? 0.0 : MaxY - MinY; }
    constexpr double ZLength() const { return IsInvalid() ? 0.0 : MaxZ - MinZ; }
    constexpr double MaxLength() const {
        const double a = XLength(), b = YLength(), c = ZLength();
        const double m = a > b ? a : b;
        return m > c ? m : c;
    }
    constexpr double MinLength() const {
        const double a = XLength(), b = YLength(), c = ZLength();
        const double m = a < b ? a : b;
        return m < c ? m : c;
    }

    constexpr gePoint3 Centre() const {
        return {(MinX + MaxX) * 0.5, (MinY + MaxY) * 0.5, (MinZ + MaxZ) * 0.5};
    }
    constexpr gePoint3 Center() const { return Centre(); }

    // BLC and BRC lie on the bottom face, TRC and TLC on the top face.
    constexpr gePoint3 BLC() const { return {MinX, MinY, MinZ}; }
    constexpr gePoint3 BRC() const { return {MaxX, MinY, MinZ}; }
    constexpr gePoint3 TRC() const { return {MaxX, MaxY, MaxZ}; }
    constexpr gePoint3 TLC() const { return {MinX, MaxY, MaxZ}; }

    // The eight corners: the bottom face (MinZ) anticlockwise from (MinX, MinY),
    // then the top face (MaxZ) in the same order.
    constexpr std::array<gePoint3, 8> Corners() const {
        return {{{MinX, MinY, MinZ}, {MaxX, MinY, MinZ}, {MaxX, MaxY, MinZ}, {MinX, MaxY, MinZ},
                 {MinX, MinY, MaxZ}, {MaxX, MinY, MaxZ}, {MaxX, MaxY, MaxZ}, {MinX, MaxY, MaxZ}}};
    }

    // The plan extent; an empty box for an invalid one.
    constexpr geBox2 XYBox() const {
        geBox2 b;
        if (!IsInvalid()) {
            b.MinX = MinX; b.MinY = MinY;
            b.MaxX = MaxX; b.MaxY = MaxY;
        }
        return b;
    }

    // Clips the segment p + t*d, t in [0, 1], to the box; as geBox2::ClipLine on
    // three axes (1 with entry and exit points, else 0 and both untouched).
    int ClipLine(const gePoint3& p, const geVector3& d, gePoint3& in, gePoint3& out) const;
    // The name scripts know the clip by.
    int Intersects(const gePoint3& p, const geVector3& d, gePoint3& in, gePoint3& out) const {
        return ClipLine(p, d, in, out);
    }
};
