#pragma once
// What the model manager needs of subsystems that live above it and are filled
// in later: the simulation display's material list and the simulation panel.
// Each is a small table the application fills at start-up; an entry left null
// (or no table) gives the headless answer written beside it. Tests fill them
// with recorders. User-interface thread only.
//
//     static const cmMaterialListHooks list{&FindMaterialIndex, &GetMaterialPath};
//     cmSetMaterialListHooks(&list);
#include <string>

class rlfDrawableRelief;

// The material list of the simulation display settings.
struct cmMaterialListHooks {
    // The index of the entry with that display name, -1 when none (unfilled: 0
    // for an empty name, else -1).
    int (*findMaterialIndex)(const std::string& name) = nullptr;
    // The picture file of an entry; empty for entry 0 (the plain colour), an index
    // out of range, or unfilled.
    std::string (*getMaterialPath)(int index) = nullptr;
};
// Not owned; null empties the table.
void cmSetMaterialListHooks(const cmMaterialListHooks* hooks);
int cmFindMaterialIndex(const std::string& name);
std::string cmGetMaterialPath(int index);

// The simulation panel.
struct cmSimulationPanelHooks {
    // Resets the new simulation relief to the uncut material and hands it the
    // simulation texture (unfilled: the relief stays filled with its top).
    void (*resetSimulationModel)(rlfDrawableRelief& relief) = nullptr;
    // Deletes the simulation texture and the cut-mark grid (unfilled: nothing).
    void (*freeSimulationTextures)() = nullptr;
};
void cmSetSimulationPanelHooks(const cmSimulationPanelHooks* hooks);
void cmResetSimulationModel(rlfDrawableRelief& relief);
void cmFreeSimulationTextures();
