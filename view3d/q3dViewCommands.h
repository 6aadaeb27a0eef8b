#pragma once
// The 3D view's commands in the command map: display switches, camera, rotary
// display and simulation quality, at the Document level. Each is enabled while a
// 3D view exists, carries the view's check mark and brings the view forward
// before it runs. The zoom commands 32800 and 33047 belong to both views: they go
// to the 3D view while it is the active one and to the 2D view's handler
// otherwise.
//
//     q3dRegisterViewCommands(uiGetCommandRouter().Routes());
#include <functional>

class apCommandRoutes;

// is3dActive: whether the 3D view is the active view; null asks the main window.
void q3dRegisterViewCommands(apCommandRoutes& routes, std::function<bool()> is3dActive = nullptr);
