#pragma once
// The process-wide rotary wrapping state and the point transforms of a rotary job.
//
// A rotary job machines a cylinder turned by a rotary axis; its design and its
// toolpaths are made flat, with one plan axis standing for the distance around
// the cylinder. For display, boxes and the below-material check, points of that
// flat layout are wrapped round the cylinder:
//
//     SetRotaryWrapMode(1, GetAppMaterialBlock(), 0.0);   // X wraps; radius = thickness
//     mcMovePoint p{25, 10, 0, 0};
//     WrapPointToCylinder(&p);
//
// Modes: 0 flat, 1 X wraps (X becomes the angle, the axis runs along Y), 2 Y wraps
// (the axis runs along X). Flat coordinate 0 lies at the top of the cylinder, and
// a point at Z = -offset lies on the axis. Lengths are in the job's units.
// User-interface thread only.
#include <cstdint>

#include "mcMovePoint.h"

class mcMaterialBlock;

struct mcRotaryWrapState {
    std::int32_t WrapMode = 0;
    float WrapCircumference = 0.0f;  // 0 when flat
    float WrapZOffset = 0.0f;        // added to Z to give the distance from the axis
};

// The current state.
const mcRotaryWrapState& GetRotaryWrapState();
// Wrapping is on: a mode other than 0 and a circumference above 0.00001.
bool IsRotaryWrapOn();

// Sets the mode (0, 1 or 2) for the block. A diameter above 0 gives the
// circumference; otherwise the block's thickness is the cylinder's radius. The Z
// offset puts the block's surface at the radius. Mode 0 makes everything 0 and
// answers true; any other mode makes everything 0 and answers false.
bool SetRotaryWrapMode(std::int32_t mode, const mcMaterialBlock& block, double diameter);
// The current mode again, for a block that changed.
bool ReapplyRotaryWrapMode(const mcMaterialBlock& block);
// Flat: everything 0.
void ResetRotaryWrap();

// Replaces the wrapped coordinate by the angle A (degrees; mode 2 adds 90) and
// adds the Z offset. False for no point; a point is unchanged while wrapping is off.
bool WrapPoint(mcMovePoint* point);
// WrapPoint, then the point on the cylinder in space with A 0. False for no point;
// unchanged while wrapping is off.
bool WrapPointToCylinder(mcMovePoint* point);

// The flat coordinate that wrapping turns into the angle: X in mode 1, Y in mode 2;
// 0 while wrapping is off.
double WrappedCoordinate(const mcMovePoint& point);
// The four points a quarter turn apart on the circle through `point` (its radius
// and its place along the axis), on the cylinder as WrapPointToCylinder puts them:
// together they span the circle's box. False, nothing written, while wrapping is off.
bool CylinderQuarterPoints(const mcMovePoint& point, mcMovePoint quarters[4]);
