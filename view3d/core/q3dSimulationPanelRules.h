#pragma once
// Which of the preview panel's controls are enabled and which help items show,
// as pure functions of the panel's state: the Qt panel applies the answers by
// control id, tests read them as a table.
//
//     q3dPanelControlRules r = SimulationControlRules({fillMode, materialIndex, animate});
//     inlayPicker->setEnabled(r.inlayPicker);
//
// No state, any thread.
#include <array>
#include <optional>

// The settings that shape the colour controls.
struct q3dPanelSettingsState {
    int fillMode = 0;        // 0 material, 1 inlay colour, 2 toolpath colours
    int materialIndex = 0;   // 0 the plain colour, else a picture
    bool animate = true;
};

// The panel help items 188..195, in that order.
inline constexpr int kFirstPanelHelpItem = 188;
inline constexpr int kPanelHelpItemCount = 8;

struct q3dPanelControlRules {
    bool inlayPicker = false;          // 1015
    bool toolpathPicker = false;       // 1860
    bool applyToAll = false;           // 1864
    bool materialLabel = false;        // 1865
    bool materialPicker = false;       // 1018
    bool drawTool = false;             // 1030
    std::array<bool, kPanelHelpItemCount> helpShown{};   // items 188 + i
};
q3dPanelControlRules SimulationControlRules(const q3dPanelSettingsState& state);

// The state the animation buttons follow.
struct q3dWalkButtonState {
    bool busy = false;                 // the program is working (a run counts too)
    bool walkExists = false;
    bool running = false;
    bool finished = false;
    bool hasCurrentToolpath = false;
};

// The five animation buttons and, when the rule says, the six action buttons
// (1027, 1029, 1032, 1025, 1031, 1026) and the material label; nullopt leaves
// a control as it is.
struct q3dWalkButtonRules {
    bool run = false;                  // 1975
    bool pause = false;                // 1976
    bool stepMove = false;             // 1977
    bool stepRapid = false;            // 1978
    bool stop = false;                 // 1979
    std::optional<bool> actions;
    std::optional<bool> materialLabel;
};
q3dWalkButtonRules SimulationButtonRules(const q3dWalkButtonState& state);
