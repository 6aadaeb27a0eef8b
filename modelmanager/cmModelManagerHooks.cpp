/*
 * Forwards material list and simulation panel calls through two file-level table pointers, testing
 * the table and then its entry on every call, so a partly filled table still falls back entry by
 * entry.
 */
#include "cmModelManagerHooks.h"

#include "rlfDrawableRelief.h"

namespace {
// Only the address is kept, so a table must outlive its use here or be replaced with null first.
const cmMaterialListHooks* g_materialList = nullptr;
const cmSimulationPanelHooks* g_simulationPanel = nullptr;
}  // namespace

void cmSetMaterialListHooks(const cmMaterialListHooks* hooks) { g_materialList = hooks; }

int cmFindMaterialIndex(const std::string& name)
{
    if (g_materialList && g_materialList->findMaterialIndex) return g_materialList->findMaterialIndex(name);
    return name.empty() ? 0 : -1;
}

std::string cmGetMaterialPath(int index)
{
    if (g_materialList && g_materialList->getMaterialPath) return g_materialList->getMaterialPath(index);
    return std::string();
}

void cmSetSimulationPanelHooks(const cmSimulationPanelHooks* hooks) { g_simulationPanel = hooks; }

void cmResetSimulationModel(rlfDrawableRelief& relief)
{
    if (g_simulationPanel && g_simulationPanel->resetSimulationModel) g_simulationPanel->resetSimulationModel(relief);
}

void cmFreeSimulationTextures()
{
    if (g_simulationPanel && g_simulationPanel->freeSimulationTextures) g_simulationPanel->freeSimulationTextures();
}
