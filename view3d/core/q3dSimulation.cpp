#include "q3dSimulation.h"

#include <utility>

#include "q3dGraphicsView.h"

namespace {

struct CoreState {
    bool panelOpen = false;
    bool finished = false;
    std::function<q3dGraphicsView*()> viewMaker;
    std::function<void()> listRepaint;
    std::vector<std::uint8_t> marks;
    std::int32_t columns = 0, rows = 0;
};
CoreState& State() {
    static CoreState state;
    return state;
}

}  // namespace

q3dSimulationSettings GetSimulationPanelSettings() {
    q3dSimulationSettings s;
    s.materialIndex = GetMaterialIndex();
    s.materialColour = GetMaterialColour();
    s.inlayColour = GetSimulationInlayColour();
    s.fillMode = GetSimulationFillMode();
    s.toolpathColour = GetToolpathColour();
    s.animate = GetAnimateSimulation();
    s.drawTool = GetDrawTool();
    return s;
}
void SetSimulationPanelSettings(const q3dSimulationSettings& s) {
    SetMaterialIndex(s.materialIndex);
    SetMaterialColour(s.materialColour);
    SetSimulationInlayColour(s.inlayColour);
    SetSimulationFillMode(s.fillMode >= 0 && s.fillMode <= 2 ? s.fillMode : 0);
    SetToolpathColour(s.toolpathColour);
    SetAnimateSimulation(s.animate);
    SetDrawTool(s.drawTool);
}

bool IsSimulationPanelOpen() { return State().panelOpen; }
void SetSimulationPanelOpen(bool open) { State().panelOpen = open; }
bool IsSimulationFinished() { return State().finished; }
void SetSimulationFinished(bool finished) { State().finished = finished; }

void ResetSimulationCoreForTests() { State() = CoreState(); }

void q3dSetSimulationViewMaker(std::function<q3dGraphicsView*()> maker) { State().viewMaker = std::move(maker); }
q3dGraphicsView* q3dEnsureSimulationView() { return State().viewMaker ? State().viewMaker() : q3dGetView(); }
void q3dSetToolpathListRepaint(std::function<void()> repaint) { State().listRepaint = std::move(repaint); }

q3dTextureImage* GetSimulationTexture() { return nullptr; }
const std::vector<std::uint8_t>& GetCutMarks() { return State().marks; }
std::int32_t GetCutMarkColumns() { return State().columns; }
std::int32_t GetCutMarkRows() { return State().rows; }
bool CreateSimulationTexture() { return false; }
bool CreateSimulationTextureFor(rlfDrawableRelief&) { return false; }
bool ApplyMaterialTexture(bool) { return false; }
std::int64_t MarkCutCells(const cmMeshModel&, const cmMeshModel&, int) { return 0; }
std::int64_t MarkCutCellsInto(const cmMeshModel&, const cmMeshModel&, int, std::vector<std::uint8_t>&) { return 0; }
void PaintToolpathCells(int, std::uint32_t, bool) {}
void RetextureToolpathCells(int) {}
bool ApplyToolpathColours() { return false; }
void FreeSimulationTextures() {}
bool ResetSimulationModel() { return false; }
bool ResetSimulationRelief(rlfDrawableRelief&) { return false; }
bool ShowCutOutParts() { return false; }
void ShowSimulationRelief() {}
void HideSimulationRelief() {}
int SkipMaterialHeading(int chosen) { return chosen; }
void OnFillModeChanged(int) {}
int OnMaterialChanged(int chosen) { return chosen; }
void OnMaterialColourChosen(std::uint32_t) {}
void OnInlayColourChosen(std::uint32_t) {}
void OnToolpathColourChosen(std::uint32_t) {}
void ApplyToolpathColourToAll() {}
bool SimulateToolpathAt(int) { return false; }
bool SimulateAllToolpaths() { return false; }
bool SimulateVisibleToolpaths() { return false; }
