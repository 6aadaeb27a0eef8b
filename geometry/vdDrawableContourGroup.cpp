/*
 * Polygonises an owned contour group into polylines for the view, and archives the group with its
 * drawing settings. Drawing and the bounding box both work from the group as it stands and accept
 * a null one. The two branches of Serialize must keep the same field order.
 */
#include "vdDrawableContourGroup.h"

#include <vector>

#include "arArchive.h"
#include "gePoint.h"
#include "q3dGraphicsView.h"
#include "utAppShell.h"
#include "vdContour.h"
#include "vdContourGroup.h"

AR_IMPLEMENT_SERIAL(vdDrawableContourGroup, q3dDrawable, 1)

vdDrawableContourGroup::vdDrawableContourGroup() = default;

vdDrawableContourGroup::vdDrawableContourGroup(std::unique_ptr<vdContourGroup> group)
    : drawTolerance(0.03), group_(std::move(group)) {}

// The group goes first; the base then takes the drawable out of its list.
vdDrawableContourGroup::~vdDrawableContourGroup() { group_.reset(); }

bool vdDrawableContourGroup::Draw(q3dGraphicsView* view) {
    if (!view) return false;
    double tol = drawTolerance;
    // Scales only the local copy, so drawTolerance stays in millimetres: 0.03 becomes about
    // 0.00118 inch.
    if (!IsAppInMM()) tol *= 0.03937007874;
    view->SetDrawColour(colour);
    // Written negated so that a NaN tolerance also stops here.
    if (!group_ || !(tol > 0.0)) return true;  // nothing, or no tolerance to polygonise at
    // One array for every contour: it only ever grows.
    std::vector<gePoint2> points;
    for (auto pos = group_->GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        const int n = c ? c->Polygonize(points, tol) : 0;
        // A single point makes no line.
        if (n >= 2) view->DrawPolyline2D(points, drawZ, n);
    }
    return true;
}

void vdDrawableContourGroup::CalculateBoundingBox() {
    if (!group_) return;
    geBox2 b;
    group_->MergeBoundingBoxes(b);
    if (b.IsInvalid()) return;
    // Emptied first because merging only extends a box, so the old extent would linger.
    box.SetInvalid();
    box.Merge(b.MinX, b.MinY, drawZ - 0.0001);
    box.Merge(b.MaxX, b.MaxY, drawZ - 0.0001);
}

void vdDrawableContourGroup::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << std::int32_t{1};
        ar.WriteObject(group_.get());
        ar << drawTolerance << drawZ << static_cast<std::int32_t>(colour);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // Thrown before any member changes, so a refused archive leaves the drawable intact.
    if (version > 1) throw arException("vdContourGroup::Serialize - wrong version");
    group_ = ar.ReadObjectAs<vdContourGroup>();
    std::int32_t c = 0;
    ar >> drawTolerance >> drawZ >> c;
    colour = static_cast<std::uint32_t>(c);
    // The cached box still describes the previous group and height.
    InvalidateBoundingBox();
}
