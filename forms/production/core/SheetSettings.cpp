#include "SheetSettings.h"

#include <algorithm>
#include <cmath>

#include "mcMaterialBlock.h"

// Exact comparisons are meant: a value the user did not touch is bit for bit the
// one read at opening.
bool SheetSettings::OriginDiffers(const SheetSettings& a, const SheetSettings& b) {
    if (a.useOffset != b.useOffset || a.xyOriginKind != b.xyOriginKind) return true;
    return a.useOffset && b.useOffset && (a.offsetX != b.offsetX || a.offsetY != b.offsetY);
}

bool SheetSettings::PlacementDiffers(const SheetSettings& a, const SheetSettings& b) {
    return a.width != b.width || a.height != b.height || OriginDiffers(a, b) || a.centreDesign != b.centreDesign ||
           a.scaleDesign != b.scaleDesign || a.inMM != b.inMM;
}

bool SheetSettings::ZDiffers(const SheetSettings& a, const SheetSettings& b) {
    return a.zZeroOnTop != b.zZeroOnTop || a.thickness != b.thickness;
}

geMatrix3 ComputeDesignTransform(const mcMaterialBlock& initial, const mcMaterialBlock& working,
                                 const SheetTransformOptions& options, const geBox2& designBounds) {
    geMatrix3 t = IdentityMatrix2D();
    double k = 1.0;
    if (options.scaleUnits && initial.InMM != working.InMM) {
        k = working.InMM ? kSheetToMM : kSheetToInch;
        t = ScalingMatrix2D(geVector2(k, k)) * t;
    }
    if (options.scaleDesign) {
        const double wo = initial.GetWidth(), ho = initial.GetHeight();
        const double wn = working.GetWidth(), hn = working.GetHeight();
        if (!(wo > 0.0) || !(ho > 0.0) || !(wn > 0.0) || !(hn > 0.0)) return t;
        // The sizes in the new units already carry k; the fit alone is what is left.
        const double r = std::min(wn / wo, hn / ho) / k;
        t = ScalingMatrix2D(initial.GetXYOrigin(), geVector2(r, r)) * t;
    }
    if (options.centreDesign && !designBounds.IsInvalid()) {
        const gePoint2 centre((designBounds.MinX + designBounds.MaxX) / 2.0,
                              (designBounds.MinY + designBounds.MaxY) / 2.0);
        const gePoint2 p = t * centre;
        const gePoint2 target((working.Box.MinX + working.Box.MaxX) / 2.0, (working.Box.MinY + working.Box.MaxY) / 2.0);
        t = TranslationMatrix2D(geVector2(target.x - p.x, target.y - p.y)) * t;
    }
    return t;
}

bool IsUsableDesignTransform(const geMatrix3& transform) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(transform[i][j])) return false;
    const double det = transform[0].x * transform[1].y - transform[0].y * transform[1].x;
    // An overflowing determinant (a scale of 1e200) is as unusable as a vanishing one.
    return std::isfinite(det) && det > kMinDesignDeterminant;
}
