#pragma once
// The toolpath template commands of toolbar 202 and the Toolpaths menu, over the
// toolpath manager's template file functions:
//   33361  load a template file (an open dialog), which may ask about missing layers;
//   33360  save the visible toolpaths (needs a current toolpath and a visible one);
//   33359  save the current toolpath (needs a current toolpath).
// The save dialogs suggest SuggestTemplateFileName's name; all use the suffix
// "ToolpathTemplate" and the filter of string 812.
//
//     RegisterToolpathTemplateCommands(uiGetCommandRouter().Routes());
//
// Registered at the document level: without an open document they are off.
// The dialogs are asked through SetToolpathTemplateFileDialog so that tests can
// answer them. User-interface thread only.
#include <functional>
#include <string>

class apCommandRoutes;

inline constexpr int kSaveCurrentTemplateCommand = 33359;
inline constexpr int kSaveVisibleTemplatesCommand = 33360;
inline constexpr int kLoadTemplateCommand = 33361;

// A file dialog: `save` or open, the suggested path; the chosen path, empty when
// cancelled. Null: the desktop's.
using uiTemplateFileDialog = std::function<std::string(bool save, const std::string& suggested)>;
void SetToolpathTemplateFileDialog(uiTemplateFileDialog dialog);

void RegisterToolpathTemplateCommands(apCommandRoutes& routes);
// The commands' bodies (also run by the routes).
void LoadToolpathTemplateCommand();
void SaveToolpathTemplateCommand(bool currentOnly);
