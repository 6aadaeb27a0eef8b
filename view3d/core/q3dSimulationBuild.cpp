#include "q3dSimulationBuild.h"

#include "CorvaneCadDoc.h"
#include "q3dSimulationWalk.h"

bool BuildDocumentSimulation(CorvaneCadDoc& document) {
    if (!document.GetModelManager()) return false;
    // The walk cuts into the relief that is about to be replaced.
    EndSimulationWalk();
    return document.SimulateToolpath();
}
