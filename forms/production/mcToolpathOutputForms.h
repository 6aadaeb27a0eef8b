#pragma once
// The toolpath output commands: Save Toolpaths (32902) opens the save form in the
// toolpath toolbox (template 207, caption 142) or beeps without a document;
// Tiling (33354) shows or hides the tiling window after its checks (839 when
// the XY origin is not the lower left corner, 864 before leaving a wrapped
// display). uiRegisterProductionForms installs them once at start-up.
class apCommandRoutes;

void RegisterToolpathOutputCommands(apCommandRoutes& routes);
// The handlers themselves (tests call them).
void RunSaveToolpathsCommand();
void RunTilingCommand();
