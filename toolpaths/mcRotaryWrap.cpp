/*
 * Keeps one wrap state for the whole process and uses it to map points of a flat layout onto a
 * cylinder. SetRotaryWrapMode fills the state from a material block, and the point functions read
 * it on each call, so it has to be set before points are wrapped and applied again when the block
 * changes. WrapPoint yields an angle and a radius; WrapPointToCylinder builds on it to give a
 * place in space.
 */
#include "mcRotaryWrap.h"

#include <cmath>
#include <numbers>

#include "mcMaterialBlock.h"

namespace {

// Below this the circumference counts as none: wrapping would divide by it.
constexpr float kMinCircumference = 0.00001f;
constexpr double kDegToRad = std::numbers::pi / 180.0;

mcRotaryWrapState& State() {
    static mcRotaryWrapState state;
    return state;
}

// The offset that puts the block's surface at the radius (its thickness).
double ZOffsetFor(const mcMaterialBlock& block) {
    // With Z 0 on the top face the full thickness must be added, with Z 0 in the middle half of
    // it; otherwise the surface already lies at Z = thickness.
    const double t = block.GetThickness();
    switch (block.ZOrigin) {
        case mcMBZOrigin::Z_TOP: return t;
        case mcMBZOrigin::Z_CENTRE: return t / 2.0;
        default: return 0.0;
    }
}

}  // namespace

const mcRotaryWrapState& GetRotaryWrapState() { return State(); }

bool IsRotaryWrapOn() {
    const mcRotaryWrapState& s = State();
    return s.WrapMode != 0 && s.WrapCircumference > kMinCircumference;
}

bool SetRotaryWrapMode(std::int32_t mode, const mcMaterialBlock& block, double diameter) {
    mcRotaryWrapState& s = State();
    if (mode != 1 && mode != 2) {
        ResetRotaryWrap();
        return mode == 0;
    }
    s.WrapMode = mode;
    // Thickness 10 without a diameter gives 62.83. A diameter changes only this value; the Z
    // offset still follows the block.
    const double circumference = diameter > 0.0 ? diameter * std::numbers::pi
                                                : 2.0 * block.GetThickness() * std::numbers::pi;
    s.WrapCircumference = static_cast<float>(circumference);
    s.WrapZOffset = static_cast<float>(ZOffsetFor(block));
    return true;
}

bool ReapplyRotaryWrapMode(const mcMaterialBlock& block) { return SetRotaryWrapMode(State().WrapMode, block, 0.0); }

void ResetRotaryWrap() { State() = mcRotaryWrapState(); }

bool WrapPoint(mcMovePoint* point) {
    if (!point) return false;
    if (!IsRotaryWrapOn()) return true;
    const mcRotaryWrapState& s = State();
    if (s.WrapMode == 1) {
        // With circumference 100, X = 25 becomes 90 degrees.
        point->A = point->X / s.WrapCircumference * 360.0f;
        point->X = 0.0f;
    } else {
        point->A = point->Y / s.WrapCircumference * 360.0f + 90.0f;
        point->Y = 0.0f;
    }
    point->Z += s.WrapZOffset;
    return true;
}

bool WrapPointToCylinder(mcMovePoint* point) {
    if (!point) return false;
    if (!IsRotaryWrapOn()) return true;
    WrapPoint(point);
    const double r = point->Z;
    const double a = point->A * kDegToRad;
    if (State().WrapMode == 1) {
        point->X = static_cast<float>(r * std::sin(a));
        point->Z = static_cast<float>(r * std::cos(a));
    } else {
        // A is the angle round the cylinder plus 90 degrees.
        point->Y = static_cast<float>(-r * std::cos(a));
        point->Z = static_cast<float>(r * std::sin(a));
    }
    point->A = 0.0f;
    return true;
}

double WrappedCoordinate(const mcMovePoint& point) {
    if (!IsRotaryWrapOn()) return 0.0;
    // Needs the point still flat: WrapPoint leaves 0 in this coordinate.
    return State().WrapMode == 1 ? point.X : point.Y;
}

// The quarters start at flat 0, not at the point's own angle, so they hit the circle's extremes on
// both cross axes; quarters starting at 45 degrees would reach only 0.71 of the radius.
bool CylinderQuarterPoints(const mcMovePoint& point, mcMovePoint quarters[4]) {
    if (!IsRotaryWrapOn()) return false;
    const mcRotaryWrapState& s = State();
    for (int k = 0; k < 4; ++k) {
        // Small flat values rather than the point's own plus a quarter: far from 0 a
        // float would not move by a quarter of a tiny circumference.
        mcMovePoint q = point;
        const float along = static_cast<float>(k) * s.WrapCircumference / 4.0f;
        (s.WrapMode == 1 ? q.X : q.Y) = along;
        WrapPointToCylinder(&q);
        quarters[k] = q;
    }
    return true;
}
