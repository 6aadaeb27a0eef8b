#include "q3dSimulationBuild.h"

#include <cstdint>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "geBox.h"
#include "q3dSimulationWalk.h"
#include "utMessageBox.h"

bool BuildDocumentSimulation(CorvaneCadDoc& document) {
    CorvaneModelManager* manager = document.GetModelManager();
    if (!manager) return false;
    // The walk cuts into the relief that is about to be replaced.
    EndSimulationWalk();
    geBox3 box;
    std::int32_t columns = 0, rows = 0;
    document.GetSimulationResolution(box, columns, rows, true, 0);
    const bool built = !box.IsInvalid() &&
                       manager->CreateSimulation(columns, rows, box.XLength(), box.YLength(), box.MinX, box.MinY, 0);
    if (!built) ShowMessageBox(kSimulateToolpathError, kSimulateToolpathErrorStyle);
    return built;
}
