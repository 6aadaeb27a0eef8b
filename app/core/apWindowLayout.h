#pragma once
// The open document's window layout: where its floating windows and its view
// frames were, kept in the window-state list (vwmStateList.h) that the
// application saves under "WindowLayout" before the save question and loads
// again for 33250.
//
//     apRegisterLayoutWindow(kLayerWindowLayoutName, {saveLayerWindow, restoreLayerWindow});
//     apSaveWindowLayout(GetWindowStateList(), document, views, apLayoutOptionsNow());
//     apRestoreWindowLayout(GetWindowStateList(), document, views, apLayoutOptionsNow());
//
// The floating windows (the layer window, the toolpath management window) are
// made by libraries above this one: each registers its name with a save and a
// restore callback. The view frames are asked through apLayoutViews, which the
// windowed application fills. Rectangles are screen pixels; an entry's
// `floating` flag is the "filled" mark the document sets on its floating
// windows' entries. User-interface thread only.
#include "vwmStateList.h"

#include <functional>
#include <string>

class CorvaneCadDoc;

inline constexpr char kLayerWindowLayoutName[] = "LayerManagementDialog";
inline constexpr char kToolpathWindowLayoutName[] = "ToolpathManagementDialog";
inline constexpr char kNotesLayoutName[] = "NoteEditingDialog";
inline constexpr char kMainWindowLayoutName[] = "MainWindow";
inline constexpr char kDesignViewLayoutName[] = "2dView";
inline constexpr char k3dViewLayoutName[] = "3dView";

struct apLayoutWindow {
    // Fills `state.visible` and `state.rect`; false when the window does not
    // exist now (the entry then keeps only its name and the filled mark).
    std::function<bool(vwmState& state)> save;
    // Called only with a non-empty rectangle: moves and sizes the existing
    // window without activating or raising it, or makes it and shows or hides
    // it as stored.
    std::function<void(const vwmState& state)> restore;
};
// Replaces what the name had; a window without callbacks is unregistered.
void apRegisterLayoutWindow(const std::string& name, apLayoutWindow window);
void apUnregisterLayoutWindow(const std::string& name);

// The main window and the two view frames, as the windowed application sees them.
class apLayoutViews {
public:
    virtual ~apLayoutViews() = default;
    // Each fills visible, maximised and rect (the frame's normal placement);
    // false when the window does not exist (the 3D view before it is made).
    virtual bool MainWindow(vwmState& state) { (void)state; return false; }
    virtual bool DesignFrame(vwmState& state) { (void)state; return false; }
    virtual bool View3dFrame(vwmState& state) { (void)state; return false; }
    // Cascades the child frames (57650) before the stored placements are given.
    virtual void CascadeFrames() {}
    virtual void PlaceDesignFrame(const vwmState& state) { (void)state; }
    virtual void Place3dFrame(const vwmState& state) { (void)state; }
};

struct apLayoutOptions {
    bool dialogs = false;  // keep the floating windows' placements
    bool views = false;    // keep the main window's and the view frames' placements
};
// From the program options (GetWindowPreserveDialogLayout, ...ViewLayout).
apLayoutOptions apLayoutOptionsNow();

// Stores the entries the options ask for: the registered floating windows of
// the two names above and the notes rectangle when it is not empty; the main
// window, the design frame and the 3D frame when it exists.
void apSaveWindowLayout(vwmStateList& list, CorvaneCadDoc& document, apLayoutViews& views, apLayoutOptions options);
// Gives the stored placements back: the floating windows with a non-empty
// rectangle through their restore callbacks, and a non-empty notes rectangle
// to the document; the view frames only when the stored main window has the
// current main window's size and both view entries are stored, neither zoomed.
void apRestoreWindowLayout(const vwmStateList& list, CorvaneCadDoc& document, apLayoutViews& views,
                           apLayoutOptions options);
