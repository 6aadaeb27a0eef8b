#include "mcInlayBoundary.h"

#include <cmath>
#include <new>
#include <vector>

#include "arArchive.h"
#include "gpcClipRegion.h"
#include "gpcHeap.h"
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

// The clipper's working storage for a region's outline (bytes, growing).
constexpr std::size_t kClipHeapInitial = 1 << 16;
constexpr int kClipHeapBlock = 256, kClipHeapBlocksPerChunk = 64;

// True when a hole of the region (its first contour the outer boundary) touches
// the boundary or another hole within tol.
bool HolesTouch(const vdContourGroup& region, double tol) {
    std::vector<const vdContour*> contours;
    for (vdContourGroup::Position pos = region.GetHeadPosition(); pos;) contours.push_back(vdContourGroup::GetNext(pos));
    for (std::size_t h = 1; h < contours.size(); ++h)
        for (std::size_t o = 0; o < h; ++o)
            if (ContoursTouch(contours[h], contours[o], tol)) return true;
    return false;
}

// The region's outer boundary less its holes through the clipper, whose outlines
// are simple: a hole laid along the boundary becomes a notch in it. The outward
// offsets cannot grow a region whose outline runs along itself (they would keep
// such a hole closed); inward ones can, so the pocket itself needs none of this.
// The holes are united first, each read on its own: read together even-odd, two
// holes that cross would give their overlap back to the region. Null when
// clipping fails.
std::unique_ptr<vdContourGroup> SimpleOutlines(const vdContourGroup& region, double tol) {
    vdContourGroup outer(false);
    std::vector<vdContour*> holes;
    for (vdContourGroup::Position pos = region.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (outer.IsEmpty()) outer.AddTail(c);
        else holes.push_back(c);
    }
    gpcHeap heap(kClipHeapInitial, 0, kClipHeapBlock, kClipHeapBlocksPerChunk);
    try {
        const std::unique_ptr<vdContourGroup> united = UniteContours(holes, tol);
        if (!united) return nullptr;
        return ClipContourGroups(&outer, united.get(), 1, tol);
    } catch (const arException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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
    const double nestTol = inMM ? kNestingTolMM : kNestingTolInch;
    std::vector<std::unique_ptr<vdContourGroup>> simplified(static_cast<std::size_t>(list->Count()));
    bool anySimplified = false;
    for (int i = 0; i < list->Count(); ++i) {
        const vdContourGroup& g = *list->GetAt(i);
        if (g.Count() < 2 || !HolesTouch(g, nestTol)) continue;
        simplified[i] = SimpleOutlines(g, GetMinTolerance(inMM));
        if (!simplified[i]) return nullptr;
        anySimplified = true;
    }
    if (tree.CountOuterContours() < 2 && !anySimplified)
        return OffsetInlayGroup(*contours, r, allowance, outFlag, progress);
    auto result = std::make_unique<vdContourGroup>(true);
    for (int i = 0; i < list->Count(); ++i) {
        const vdContourGroup& g = simplified[i] ? *simplified[i] : *list->GetAt(i);
        bool lost = false;
        std::unique_ptr<vdContourGroup> one = OffsetInlayGroup(g, r, allowance, &lost, progress);
        if (!one) return nullptr;
        if (outFlag && lost) *outFlag = true;
        result->AppendGroup(std::move(one));
    }
    return result;
}
