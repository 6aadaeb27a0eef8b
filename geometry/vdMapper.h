#pragma once
// Maps points of the unit square (or of a layout laid out in it) to points of
// the drawing. Vector distortion and the faces of 3D components go through this
// interface without knowing which mapping they hold.
#include "gePoint.h"

class arObject;

class vdMapper {
public:
    virtual ~vdMapper() = default;
    // Maps (in.x, in.y) as (u, v) and keeps in.z; returns out.
    virtual gePoint3& MapPoint(gePoint3& out, const gePoint3& in) const = 0;
    // The point for the parameters (u, v); returns out.
    virtual gePoint2& MapXY(gePoint2& out, double u, double v) const = 0;
    // True for a mapper that is also a saved object (GetMapperObject answers it).
    virtual bool IsObjectMapper() const { return false; }
    virtual arObject* GetMapperObject() { return nullptr; }

protected:
    vdMapper() = default;
    vdMapper(const vdMapper&) = default;
    vdMapper& operator=(const vdMapper&) = default;
};
