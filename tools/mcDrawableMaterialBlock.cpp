/*
 * Draws the material block either as a box or as a wireframe cylinder for rotary work. Both
 * classes read the block through their pointer on each call, so they follow its changes but need
 * it to outlive them. The wrapped one also depends on IsWrapped, which the constructor,
 * SetWrapKind or a later Draw turns on.
 */
#include "mcDrawableMaterialBlock.h"

#include <cmath>
#include <vector>

#include "mcMaterialBlock.h"
#include "q3dGraphicsView.h"

AR_IMPLEMENT_SERIAL_ABSTRACT(mcDrawableMaterialBlock, q3dDrawable, 1)
AR_IMPLEMENT_SERIAL_ABSTRACT(mcDrawableWrappedMaterialBlock, q3dDrawable, 1)

mcDrawableMaterialBlock::mcDrawableMaterialBlock(const mcMaterialBlock* block) : Block(block) {}

bool mcDrawableMaterialBlock::Draw(q3dGraphicsView* view) {
    if (!view) return false;
    if (!Block || !Block->IsDefined()) return true;
    view->SetDrawColour(Colour);
    view->SetDepthTest(true);
    view->DrawBox(Block->Box);
    view->SetDepthTest(false);
    return true;
}

void mcDrawableMaterialBlock::CalculateBoundingBox() {
    box.SetInvalid();
    if (Block && Block->IsDefined()) box = Block->Box;
}

mcDrawableWrappedMaterialBlock::mcDrawableWrappedMaterialBlock(const mcMaterialBlock* block, std::int32_t kind)
    : Block(block), WrapKind(kind) {
    if (Block && Block->IsDefined()) IsWrapped = KindWraps(kind);
}

void mcDrawableWrappedMaterialBlock::SetWrapKind(std::int32_t kind) {
    WrapKind = kind;
    IsWrapped = KindWraps(kind);
}

double mcDrawableWrappedMaterialBlock::GetDiameter() const {
    // SetWrapKind sets IsWrapped without looking at the block, so the block is tested again here.
    if (!IsWrapped || !KindWraps(WrapKind) || !Block || !Block->IsDefined()) return 0.0;
    return 2.0 * Block->GetThickness();
}

void mcDrawableWrappedMaterialBlock::CalculateBoundingBox() {
    box.SetInvalid();
    if (!Block || !Block->IsDefined() || !IsWrapped) return;
    double r = GetDiameter() / 2.0;
    if (!(r > 0.0)) r = Block->GetThickness();
    const geBox3& b = Block->Box;
    // Thickness is the radius: with thickness 20, kind 1 and Y from 0 to 300, the box runs from
    // (-20, 0, -20) to (20, 300, 20).
    if (WrapKind == 1) {
        box = geBox3(gePoint3(-r, b.MinY, -r), gePoint3(r, b.MaxY, r));
    } else if (WrapKind == 2) {
        box = geBox3(gePoint3(b.MinX, -r, -r), gePoint3(b.MaxX, r, r));
    }
}

bool mcDrawableWrappedMaterialBlock::Draw(q3dGraphicsView* view) {
    // A drawable made over an empty block starts drawing once the block has a size.
    if (!IsWrapped && Block && Block->IsDefined()) IsWrapped = KindWraps(WrapKind);
    if (!IsWrapped || !view) return true;
    const double r = GetDiameter() / 2.0;
    const geBox3& b = Block->Box;
    const bool xWraps = WrapKind == 1;
    const gePoint3 a = xWraps ? gePoint3(0.0, b.MinY, 0.0) : gePoint3(b.MinX, 0.0, 0.0);
    const gePoint3 end = xWraps ? gePoint3(0.0, b.MaxY, 0.0) : gePoint3(b.MaxX, 0.0, 0.0);
    // An offset from the axis with no part along it, so the same value serves both end faces.
    const auto radial = [&](double angle) {
        return xWraps ? gePoint3(r * std::cos(angle), 0.0, r * std::sin(angle))
                      : gePoint3(0.0, r * std::sin(angle), r * std::cos(angle));
    };
    const auto plus = [](const gePoint3& p, const gePoint3& v) { return gePoint3(p.x + v.x, p.y + v.y, p.z + v.z); };
    view->SetDrawColour(Colour);
    gePoint3 e = radial(0.0);
    double angle = 0.0;
    std::vector<gePoint3> strip(6);
    // Each strip goes from the axis out to the rim, along one chord, down the length, back along
    // the far chord and in to the axis.
    for (int step = 0; step < kSteps; ++step) {
        angle += kStepAngle;
        const gePoint3 h = radial(angle);
        strip[0] = a;
        strip[1] = plus(a, e);
        strip[2] = plus(a, h);
        strip[3] = plus(end, h);
        strip[4] = plus(end, e);
        strip[5] = end;
        view->DrawPolyline(strip, 6);
        // The next strip starts at this rim point, which joins the chords into a closed outline.
        e = h;
    }
    return true;
}
