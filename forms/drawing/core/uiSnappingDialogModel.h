#pragma once
// The snapping dialog without a window: which setting each control shows, how
// a click reads the controls back into the live settings, the enabling rules
// and what OK writes to the profile.
//
//     uiSnappingDialogModel model(vcSnapManager::Get(), GetAppSnapGrid(), GetDocumentGuideLines(), IsAppInMM());
//     uiSnapControls c = model.Load();
//     c.snapEnds = uiTriState::Unchecked;
//     model.Read(c);        // live at once; c.angle may be put back
//     model.SaveSettings(); // OK only: Cancel writes nothing and keeps what was read
//
// Without a document the grid and the guide-line manager are null: the grid box
// is indeterminate with an empty spacing, the guide box unchecked. The spacing
// is in document units, the angle in degrees. User-interface thread only.
#include <functional>
#include <string>

#include "uiLayerRules.h"

class vcGuideLineManager;
class vcSnapGrid;
class vcSnapManager;

struct uiSnapControls {
    bool cursorText = false;
    bool guidesVisible = false;
    bool snapGeometry = false;
    // The four points are indeterminate without geometry-snap settings.
    uiTriState objCentres = uiTriState::Indeterminate;
    uiTriState ends = uiTriState::Indeterminate;
    uiTriState midPoints = uiTriState::Indeterminate;
    uiTriState arcCentres = uiTriState::Indeterminate;
    uiTriState grid = uiTriState::Indeterminate;
    std::string spacing;  // the calculator edit's text
    bool snapConstraints = false;
    bool vertHoriz = false;
    bool angular = false;
    std::string angle;
    bool lengths = false;
};

struct uiSnapEnabled {
    bool points = false;           // 1548 .. 1551
    bool spacing = false;          // 1555, 1556, 1061
    bool constraintKinds = false;  // 1558, 1559, 1563
    bool angle = false;            // 1560, 1561, 1562
};

class uiSnappingDialogModel {
public:
    // A spacing change redraws the view only past these (document units).
    static constexpr double kRedrawSpacingMM = 0.02;
    static constexpr double kRedrawSpacingInches = 0.002;
    static constexpr double kMaxAngle = 90.0;

    // redraw: the open document's 2D view (may be empty).
    uiSnappingDialogModel(vcSnapManager& snap, vcSnapGrid* grid, vcGuideLineManager* guides, bool metric,
                          std::function<void()> redraw = {});

    uiSnapControls Load() const;
    // Into the live settings; a refused angle is shown again in controls.angle.
    // Redraws when the guides or the grid changed.
    void Read(uiSnapControls& controls);
    uiSnapEnabled Enabled() const;
    // The four profile sections (the grid's and the guides' only when they exist).
    void SaveSettings() const;

private:
    std::string FormatNumber(double value) const;

    vcSnapManager& snap_;
    vcSnapGrid* grid_;
    vcGuideLineManager* guides_;
    bool metric_;
    std::function<void()> redraw_;
};
