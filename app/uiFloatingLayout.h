#pragma once
// The floating windows of libraries above app/ in the document's window layout
// (apWindowLayout.h), with Qt's rectangles:
//
//     uiRegisterFloatingLayoutWindow(kLayerWindowLayoutName, &SaveLayerPlacement, &RestoreLayerPlacement);
#include <QRect>

#include <functional>
#include <string>

// A floating window of a library above this one (the layer window, the toolpath
// management window) in the document's window layout: its visibility and frame
// rectangle, `exists` false while no window was made (nothing is recorded then).
struct uiFloatingPlacement {
    bool exists = false;
    bool visible = false;
    QRect rect;
};
// Registers the window under `name` (apWindowLayout.h) through these two.
void uiRegisterFloatingLayoutWindow(const std::string& name, std::function<uiFloatingPlacement()> save,
                                    std::function<void(const uiFloatingPlacement&)> restore);
