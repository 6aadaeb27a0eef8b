#pragma once
// The list of material pictures the simulated block can wear, found once at
// start-up in the data folder's "BitmapTextures" and its sub-folders.
//
//     if (!LoadMaterialTextureList()) ...            // has shown message 791
//     std::string file;
//     if (GetSelectedMaterialFile(file)) LoadPicture(file);
//
// Entry 0 is the plain material colour (text 138, no path). A sub-folder whose
// name (without leading digits and '_') differs from the textures folder's adds
// a heading entry (no path) and indents its pictures by three spaces; a picture
// entry shows its file title. Only paths are listed: a picture is read when it
// is chosen. Names compare trimmed and without regard to case.
// Process-wide, user-interface thread only.
#include <string>
#include <vector>

// Builds the list from the data folder once (nothing when it holds entries).
// Fewer than two entries: message 791 with the folder, false. Then takes the
// remembered material index (at or beyond the end, or negative: 2) and quality.
bool LoadMaterialTextureList();
// The same over a given textures folder (tests, and the call above).
bool LoadMaterialTextureListFrom(const std::string& folder);
// Empties the list (tests).
void ResetMaterialTextureList();

int GetMaterialCount();
const std::string& GetMaterialName(int index);  // empty out of range
// The index of the entry with that name, -1 when none.
int FindMaterialIndex(const std::string& name);
// As FindMaterialIndex, but 0 for an empty name and 2 when absent.
int MaterialIndexFromStoredName(const std::string& name);
// The picture of an entry: empty for entry 0, a heading or an index out of range.
std::string GetMaterialPath(int index);
std::string GetSelectedMaterialPath();
// The selected entry's path; false when it has none.
bool GetSelectedMaterialFile(std::string& path);

// Hands FindMaterialIndex and GetMaterialPath to the model manager and fills
// start-up step 21 (the list) and exit step 4 (forgetting it).
void InstallMaterialListHooks();
