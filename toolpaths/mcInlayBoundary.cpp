#include "mcInlayBoundary.h"

#include <cmath>

#include "mcDefaultTolerance.h"
#include "utAppShell.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourTree.h"
#include "vdOffset.h"
#include "vdProgress.h"

namespace {

// The nesting tolerance: ten times the drawing tolerance of each unit.
constexpr double kNestingTolMM = 0.01;
constexpr double kNestingTolInch = 0.0004;
// The working tolerance of the three offsets is the finest tolerance a pocket
// takes (GetMinTolerance). The pocket follows the boundary within its own
// tolerance, and at the offsets' usual 0.05 mm the boundary's arcs of less
// sagitta than that (where a tip or a notch is rounded by the tool) would
// come out as their chords, up to 0.05 mm off the shape asked for.

bool Usable(double r, double allowance) {
    return std::isfinite(r) && std::isfinite(allowance) && r > 0.0 && allowance >= 0.0;
}

std::unique_ptr<vdContourGroup> OffsetOnce(const vdContourGroup& group, double distance, vdProgress* progress) {
    std::unique_ptr<vdContourGroup> g =
        OffsetAtTolerance(group, distance, GetMinTolerance(IsAppInMM()), progress);
    if (g && g->IsEmpty()) g.reset();
    return g;
}

}  // namespace

std::unique_ptr<vdContourGroup> OffsetInlayGroup(const vdContourGroup& group, double r, double allowance,
                                                 bool* outFlag, vdProgress* progress) {
    if (outFlag) *outFlag = false;
    if (group.IsEmpty() || !Usable(r, allowance)) return nullptr;
    std::unique_ptr<vdContourGroup> a = OffsetOnce(group, r, progress);
    if (!a) return nullptr;
    std::unique_ptr<vdContourGroup> b = OffsetOnce(*a, -2.0 * r, progress);
    if (!b) return nullptr;
    std::unique_ptr<vdContourGroup> c = OffsetOnce(*b, r + allowance, progress);
    if (!c) return nullptr;
    // A gap closed, a slot, spike or strip removed, a hole lost: the piece will
    // not be the shape drawn, and the form says so.
    if (outFlag && (!OffsetKeptEveryContour(group, *a, r) || !OffsetKeptEveryContour(*a, *b, -2.0 * r) ||
                    !OffsetKeptEveryContour(*b, *c, r + allowance)))
        *outFlag = true;
    c->SetZHeight(0.0);
    return c;
}

std::unique_ptr<vdContourGroup> PrepareInlayBoundary(vdContourGroup* contours, double r, double allowance,
                                                     bool* outFlag, vdProgress* progress, bool inMM) {
    if (outFlag) *outFlag = false;
    if (contours == nullptr || contours->IsEmpty() || !Usable(r, allowance)) return nullptr;
    vdContourTree tree(contours, false, true, true, inMM ? kNestingTolMM : kNestingTolInch, progress);
    if (tree.BuildFailed()) return nullptr;
    std::unique_ptr<vdContourGroupList> list = tree.BuildGroupList();
    if (!list) return nullptr;
    if (tree.CountOuterContours() < 2) return OffsetInlayGroup(*contours, r, allowance, outFlag, progress);
    auto result = std::make_unique<vdContourGroup>(true);
    for (vdContourGroup* g : *list) {
        bool lost = false;
        std::unique_ptr<vdContourGroup> one = OffsetInlayGroup(*g, r, allowance, &lost, progress);
        if (!one) return nullptr;
        if (outFlag && lost) *outFlag = true;
        result->AppendGroup(std::move(one));
    }
    return result;
}
