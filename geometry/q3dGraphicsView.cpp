#include "q3dGraphicsView.h"

#include "utProfile.h"

namespace {

constexpr const char* kShading = "Shading";
bool animateSimulation = true;
int simulationQuality = 0;

int ClampQuality(int quality) { return quality < 0 ? 0 : (quality > 2 ? 2 : quality); }

}  // namespace

bool GetAnimateSimulation() { return animateSimulation; }
void SetAnimateSimulation(bool on) { animateSimulation = on; }
void LoadSimulationSettings() { animateSimulation = ProfileGetBool(kShading, "AnimateSimulation", animateSimulation); }
void SaveSimulationSettings() { ProfileWriteBool(kShading, "AnimateSimulation", animateSimulation); }

int GetSimulationQuality() { return simulationQuality; }
void SetSimulationQuality(int quality) {
    simulationQuality = ClampQuality(quality);
    ProfileWriteInt(kShading, "SimulationQuality", simulationQuality);
}
void LoadSimulationQuality() {
    simulationQuality = ClampQuality(ProfileGetInt(kShading, "SimulationQuality", simulationQuality));
}

void ResetSimulationSettings() {
    animateSimulation = true;
    simulationQuality = 0;
}
