#include "q3dSimulationPanelRules.h"

q3dPanelControlRules SimulationControlRules(const q3dPanelSettingsState& state) {
    q3dPanelControlRules r;
    r.inlayPicker = state.fillMode == 1;
    r.toolpathPicker = r.applyToAll = state.fillMode == 2;
    r.materialLabel = r.materialPicker = state.materialIndex == 0;
    r.drawTool = state.animate;
    const bool picture = state.materialIndex != 0;
    // 188/189 the fill mode, 190/194 animation, 191/195 the material; 192 and
    // 193 describe nothing the panel offers and stay hidden.
    r.helpShown = {state.fillMode == 0, state.fillMode != 0, state.animate, picture,
                   false,               false,               !state.animate, !picture};
    return r;
}

q3dWalkButtonRules SimulationButtonRules(const q3dWalkButtonState& state) {
    q3dWalkButtonRules r;
    // A run keeps the program busy so that commands refuse; its own Pause must
    // stay live through that, so only other work disables the buttons.
    if (state.busy && !state.running) return r;
    if (state.walkExists) {
        r.actions = false;
        r.run = true;
        r.pause = state.running;
        r.stepMove = r.stepRapid = !state.finished && !state.running;
        r.stop = !state.running;
        return r;
    }
    r.run = state.hasCurrentToolpath;
    r.stepMove = r.stepRapid = state.hasCurrentToolpath && !state.finished;
    r.actions = true;
    r.materialLabel = true;
    return r;
}
