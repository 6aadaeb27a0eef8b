#pragma once
// The job setup form's values as one record, the comparisons that decide what a
// change of the material means for the design and the toolpaths, and the
// transform that carries the design along with a new block.
//
//     SheetSettings before = model.Gather();   ...   SheetSettings now = model.Gather();
//     if (SheetSettings::PlacementDiffers(before, now)) ...   // the toolpaths must hear of it
//     geMatrix3 t = ComputeDesignTransform(initial, working, options, designBounds);
//
// Lengths are in each block's own units; the comparisons are exact (a value
// typed again is the same value). No Qt here; any thread.
#include "geBox.h"
#include "geMatrix.h"

class mcMaterialBlock;

struct SheetSettings {
    bool valid = false;
    double width = 0.0;
    double height = 0.0;
    bool zZeroOnTop = true;
    double thickness = 0.0;
    int xyOriginKind = 0;
    bool useOffset = false;
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool centreDesign = false;
    bool inMM = true;
    bool scaleDesign = false;

    // Each answers true when something differs. The offset counts only while
    // both records use one.
    static bool OriginDiffers(const SheetSettings& a, const SheetSettings& b);
    static bool PlacementDiffers(const SheetSettings& a, const SheetSettings& b);
    static bool ZDiffers(const SheetSettings& a, const SheetSettings& b);
};

// What the design follows when the block changes.
struct SheetTransformOptions {
    bool scaleUnits = false;    // a unit switch scales the design (scale on unit change and units changeable)
    bool scaleDesign = false;   // fit the design to the new size
    bool centreDesign = false;  // centre the design on the new block
};

// Units toward inches and toward millimetres.
inline constexpr double kSheetToInch = 0.03937007874;
inline constexpr double kSheetToMM = 25.4;

// The design's transform from the block it was drawn on (`initial`) to the one
// being set up (`working`), starting from identity: the unit scale about the
// world origin; the fit scale min(Wn/Wo, Hn/Ho), less the unit scale, about the
// initial block's XY-origin point (skipped when either block has no size); then
// the translation that puts the centre of `designBounds` (skipped when empty)
// on the centre of the working block.
geMatrix3 ComputeDesignTransform(const mcMaterialBlock& initial, const mcMaterialBlock& working,
                                 const SheetTransformOptions& options, const geBox2& designBounds);

// Below this the plan part of a transform collapses the design onto a line or a
// point, and its inverse could not bring it back.
inline constexpr double kMinDesignDeterminant = 1e-12;
// Every element finite and the plan determinant finite and above
// kMinDesignDeterminant.
bool IsUsableDesignTransform(const geMatrix3& transform);
