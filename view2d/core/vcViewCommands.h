#pragma once
// The view and design-tool commands of the program's command table, at the
// document level (each needs the open design document and does nothing
// without one):
//   32798, 32795, 33058  the zoom, pan or text-kerning tool becomes current;
//   32923                the select tool (mode 0); when it was current already,
//                        the selection is cleared and the view redrawn first;
//   33142                the select tool in mode 1 (sticky), then a redraw;
//   32924                node editing;
//   32991                redraw the design view.
//
//     vcRegisterViewCommands(uiGetCommandRouter().Routes());
//
// User-interface thread only.
class apCommandRoutes;

void vcRegisterViewCommands(apCommandRoutes& routes);
