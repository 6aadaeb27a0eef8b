#pragma once
// The tiling window's model, without widgets: the settings it keeps, which
// controls are enabled, what Apply, the tiling box, the all-panels box, Discard
// and a click in the design view do to the toolpath list's layout
// (mcDicedPanel.h), and the overlay it paints over the design. The Qt window
// (forms/production/uiToolpathDicerDialog.h) binds its controls to this and
// nothing else.
//
//     mcDicerModel model;                  // settings from the profile
//     model.settings.width = 600;  model.settings.mode = 1;
//     if (!model.Apply()) show(model.Fault());
//     DrawDicerOverlay(*layout, view, false, measure);   // from the draw callback
//
// Lengths in the job's units. User-interface thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gePoint.h"
#include "mcDicedPanel.h"

class vcCadView;

inline constexpr const char* kDicerSection = "uiToolpathDicerDialog";

// The window's values; mode 0 panels, 1 strips along X (height from the
// material), 2 strips along Y (width from the material).
struct mcDicerSettings {
    double width = 0, height = 0, overlap = 0;
    int mode = 0;
    // "PanelWidth", "PanelHeight", "PanelOverlap", "DoPanelTileMode".
    void Load();
    void Save() const;
};

// The panel size and borders a set-up gets from the settings over a block of
// that size; false for a size that is not finite and positive.
struct mcDicerLayout {
    double width = 0, height = 0;
    mcDicedBorders borders;
};
bool DicerLayoutFor(const mcDicerSettings& settings, double blockWidth, double blockHeight, mcDicerLayout& out);

// What the controls show: checks, the lit image (665, 666, 667) and each
// control's enabled state by id.
struct mcDicerControls {
    bool tiling = false;       // 1000
    bool allPanels = true;     // 1934
    int image = 665;
    std::map<int, bool> enabled;
};
mcDicerControls DicerControls(const mcDicedPanelManager* layout, int mode);

// Why the tiling command cannot open the window now: 839 (the XY origin is not
// the lower left corner); 0 when it can.
unsigned DicerCommandRefusal(int xyOriginKind);

class mcDicerModel {
public:
    mcDicerModel() { settings.Load(); }

    mcDicerSettings settings;
    // Redraws the design and 3D views (the Qt half fills it).
    std::function<void()> redraw;

    // The layout of the toolpath list, or null.
    static mcDicedPanelManager* Layout(bool create = false);
    // Settings, tiling and all-panels checks from the layout.
    void Reload();
    // Sets the layout up from the settings; false (nothing saved, no layout
    // made) for a size that is not finite and positive, or a layout the manager
    // refuses (Fault says why).
    bool Apply();
    const std::string& Fault() const { return fault_; }
    void OnTileClicked();
    void OnAllPanelsClicked();
    void OnResetClicked();
    void OnPanelSelected(int index);
    // The click of the select tool in the design view: true (consumed) when the
    // window is shown and a panel holds the point, which becomes the selection.
    bool SelectPanelAt(const gePoint2& point, bool windowVisible);
    // Closing: with Ctrl only the window goes; otherwise tiling is switched off.
    void OnClose(bool ctrlHeld);
    // String 801 for each panel.
    std::vector<std::string> PanelNames() const;

    bool tilingChecked = false;
    bool allPanelsChecked = true;

private:
    void Redraw() {
        if (redraw) redraw();
    }
    std::string fault_;
};

// The design view overlay: before the design, the selected panel's clip box
// (when larger than the panel) and its own box filled; after it, every panel's
// name where it fits on screen, and the split lines across the block. Text sizes
// in pixels come from `measure`. Nothing unless the layout is switched on.
using mcDicerTextMeasure = std::function<std::pair<int, int>(const std::string&)>;
void DrawDicerOverlay(const mcDicedPanelManager& layout, vcCadView& view, bool before,
                      const mcDicerTextMeasure& measure);

// Colours of the overlay (0x00BBGGRR).
namespace mcDicerColour {
inline constexpr std::uint32_t Overlap = 0xE6E6FA, Panel = 0xF0F0F0, SelectedName = 0x0000C8, Name = 0xB4B4B4,
                               Split = 0x00C8C8;
}
