#pragma once
// The gadget list: the Lua scripts and programs found in the gadget folder, in
// menu order, with a folder entry (a heading) before the gadgets of each
// sub-folder. Filled once at start-up and read by the Gadgets menu and its
// commands.
//
//     ScanGadgets(GetGadgetsFolder(), "", true);
//     for (const auto& e : GetScriptList().entries) menu.Add(e->displayName, e->isFolder);
//     const luaScriptInfo* g = FindGadgetByCommand(32000, id);   // null: "Script not found!"
//
// What counts as a gadget here: "*.lua" and "*.CorvaneGadget" (any case) are
// scripts; with programs included, "*.sh" files run as `/bin/sh file` without a
// window (they stand where batch files do), and every other regular file the
// user may execute is a program. A program whose name ends in "-wait" before its
// last extension (or at its end, without one) is waited for. Hidden files and
// folders (a leading ".") are skipped: they are an editor's or a tool's, never
// the user's gadgets.
//
// Paths are UTF-8 (names that are not are kept as their bytes). The list is
// process-wide; tests empty it with ClearGadgets. User-interface thread only.
#include <memory>
#include <string>
#include <vector>

struct luaScriptInfo {
    // `path` is the file's full path, or the heading text for a folder entry; the
    // display name derives from it (the name part without what follows its last
    // dot, "_" as blank, "-wait" and what follows cut).
    luaScriptInfo(const std::string& path, bool isFolder, bool isProgram = false, bool wait = false,
                  bool isBatch = false);

    std::string path;
    std::string displayName;
    bool isFolder = false;
    bool isProgram = false;
    bool isBatch = false;  // a "*.sh": run by /bin/sh, without a window
    bool wait = false;
};

struct luaScriptList {
    std::vector<std::unique_ptr<luaScriptInfo>> entries;  // menu order
    std::string mainFolder;
    std::string secondFolder;
};

luaScriptList& GetScriptList();
// The number of entries (headings included) after the last scan.
int GetScriptListCount();

// Rebuilds the list from the main folder and then the second one (may be empty).
// False for an empty main folder (the list stays empty).
bool ScanGadgets(const std::string& mainFolder, const std::string& secondFolder, bool includePrograms);
// Appends one folder's entries: its sub-folders at any depth, sorted by path
// without regard to case, each with a heading (its name without leading digits
// and "_") unless it is the folder itself, then its gadgets by name. Folders
// without gadgets add nothing. Always true.
bool ScanGadgetFolder(const std::string& folder, bool includePrograms);
void ClearGadgets();

// The gadget that command `commandId` stands for: the n-th gadget entry (headings
// not counted) is `baseId` + n. Null for none.
const luaScriptInfo* FindGadgetByCommand(int baseId, int commandId);
