/*
 * Keeps the simulation's display settings in file-level variables and moves them between memory
 * and the profile. Setters bring fill mode, quality and colours into range before storing, so
 * getters return the variable as it is. Loading passes the current value as the default, so an
 * entry missing from the profile leaves its setting alone. Quality goes its own way: its setter
 * writes through at once, and the general load and save pass it by.
 */
#include "q3dGraphicsView.h"

#include "utProfile.h"

namespace {

constexpr const char* kShading = "Shading";
bool animateSimulation = true;
int simulationQuality = 0;

constexpr int kDefaultMaterialIndex = 2;
// Red sits in the low byte: 0xFF is 255, 0xCC is 204, and blue is 0.
constexpr std::uint32_t kDefaultSimulationColour = 0x00CCFF;  // RGB(255, 204, 0)
int materialIndex = kDefaultMaterialIndex;
int fillMode = 0;
std::uint32_t inlayColour = kDefaultSimulationColour;
std::uint32_t materialColour = kDefaultSimulationColour;
std::uint32_t toolpathColour = kDefaultSimulationColour;
bool drawTool = true;
bool animateEveryMove = true;

int ClampFillMode(int mode) { return mode < 0 ? 0 : (mode > 2 ? 2 : mode); }

// The mask drops the top byte, so a stored -1 comes back as 0xFFFFFF.
std::uint32_t GetColour(const char* entry, std::uint32_t current) {
    return static_cast<std::uint32_t>(ProfileGetInt(kShading, entry, static_cast<int>(current))) & 0xFFFFFF;
}

int ClampQuality(int quality) { return quality < 0 ? 0 : (quality > 2 ? 2 : quality); }

}  // namespace

bool GetAnimateSimulation() { return animateSimulation; }
void SetAnimateSimulation(bool on) { animateSimulation = on; }
void LoadSimulationSettings() {
    animateSimulation = ProfileGetBool(kShading, "AnimateSimulation", animateSimulation);
    materialIndex = ProfileGetInt(kShading, "DefaultMaterialIndex", materialIndex);
    int fallback = fillMode;
    // The older switch only replaces the default handed to the next read. With it true and no fill
    // mode stored the result is 1; a stored fill mode of 7 ignores it and clamps to 2.
    if (ProfileHasInt(kShading, "UseInlayColour")) fallback = ProfileGetBool(kShading, "UseInlayColour", false) ? 1 : 0;
    fillMode = ClampFillMode(ProfileGetInt(kShading, "SimulationFillMode", fallback));
    inlayColour = GetColour("InlayColour", inlayColour);
    materialColour = GetColour("MaterialColour", materialColour);
    toolpathColour = GetColour("ToolpathColour", toolpathColour);
    drawTool = ProfileGetBool(kShading, "DrawTool", drawTool);
}

void SaveSimulationSettings() {
    ProfileWriteBool(kShading, "AnimateSimulation", animateSimulation);
    ProfileWriteInt(kShading, "DefaultMaterialIndex", materialIndex);
    ProfileWriteInt(kShading, "SimulationFillMode", fillMode);
    // Colours are held to 24 bits, so the cast to int cannot turn negative.
    ProfileWriteInt(kShading, "InlayColour", static_cast<int>(inlayColour));
    ProfileWriteInt(kShading, "MaterialColour", static_cast<int>(materialColour));
    ProfileWriteInt(kShading, "ToolpathColour", static_cast<int>(toolpathColour));
    ProfileWriteBool(kShading, "DrawTool", drawTool);
}

int GetMaterialIndex() { return materialIndex; }
void SetMaterialIndex(int index) { materialIndex = index; }
int GetSimulationFillMode() { return fillMode; }
void SetSimulationFillMode(int mode) { fillMode = ClampFillMode(mode); }
std::uint32_t GetSimulationInlayColour() { return inlayColour; }
void SetSimulationInlayColour(std::uint32_t colour) { inlayColour = colour & 0xFFFFFF; }
std::uint32_t GetMaterialColour() { return materialColour; }
void SetMaterialColour(std::uint32_t colour) { materialColour = colour & 0xFFFFFF; }
std::uint32_t GetToolpathColour() { return toolpathColour; }
void SetToolpathColour(std::uint32_t colour) { toolpathColour = colour & 0xFFFFFF; }
bool GetDrawTool() { return drawTool; }
void SetDrawTool(bool on) { drawTool = on; }
bool GetAnimateEveryMove() { return animateEveryMove; }
void SetAnimateEveryMove(bool on) { animateEveryMove = on; }

int GetSimulationQuality() { return simulationQuality; }
void SetSimulationQuality(int quality) {
    // Clamping comes before the write, so 5 is both kept and stored as 2.
    simulationQuality = ClampQuality(quality);
    ProfileWriteInt(kShading, "SimulationQuality", simulationQuality);
}
void LoadSimulationQuality() {
    simulationQuality = ClampQuality(ProfileGetInt(kShading, "SimulationQuality", simulationQuality));
}

// Touches memory only: the profile keeps its entries, and a later load brings the stored values
// back.
void ResetSimulationSettings() {
    animateSimulation = true;
    simulationQuality = 0;
    materialIndex = kDefaultMaterialIndex;
    fillMode = 0;
    inlayColour = materialColour = toolpathColour = kDefaultSimulationColour;
    drawTool = true;
    animateEveryMove = true;
}
