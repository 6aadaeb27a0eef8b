#pragma once
// The 3D view's commands in the command map: display switches, camera, rotary
// display, simulation quality, picture saving, page set-up and the print steps
// (q3dPreviewView.h), at the Document level. Each is enabled while a 3D view
// exists, carries the view's check mark and brings the view forward before it
// runs. The zooms 32800 and 33047 and Print and Print Preview (57607, 57609)
// belong to both views: they go to the 3D view while it is the active one and
// to the 2D view's handler otherwise.
//
//     q3dRegisterViewCommands(uiGetCommandRouter().Routes());
#include <functional>
#include <string>

class apCommandRoutes;
class q3dViewWidget;

// is3dActive: whether the 3D view is the active view; null asks the main window.
void q3dRegisterViewCommands(apCommandRoutes& routes, std::function<bool()> is3dActive = nullptr);

// The save dialog: the "label (*.ext)|*.ext|...||" filter, the filter index shown
// first (1-based, updated to the one chosen) and the default extension; the chosen
// path or "" when cancelled. Null: a QFileDialog asking before overwriting.
using q3dSaveImageDialog = std::function<std::string(const std::string& filter, int& filterIndex,
                                                     const std::string& extension)>;
void q3dSetSaveImageDialog(q3dSaveImageDialog dialog);
// Command 33122: asks for a file, remembers the chosen filter as ("SaveImage",
// "ImageType") and has the view save its next frame there. A name whose extension
// is none of the four types shows message 224 and saves nothing. True when a save
// was requested.
bool q3dSaveImage(q3dViewWidget& view);
