#pragma once
// What the job setup and material setup forms ask of the windows around them,
// as one seam: closing the form, the main frame's layout and posted commands,
// repainting the toolboxes and the 3D view, the preview panel.
//
// The forms' models (SheetFormModel.h, ToolpathPosFormModel.h) call it; the
// production forms' widgets install the application's host at start-up; without
// one the base answers headless and does nothing, so a model runs in a test
// exactly as on screen.
//
//     class Recorder : public uiJobSetupHost { ... };
//     Recorder host;  uiSetJobSetupHost(&host);   ...   uiSetJobSetupHost(nullptr);
//
// User-interface thread only.

class uiJobSetupHost {
public:
    uiJobSetupHost() = default;
    uiJobSetupHost(const uiJobSetupHost&) = delete;
    uiJobSetupHost& operator=(const uiJobSetupHost&) = delete;
    virtual ~uiJobSetupHost() = default;

    // Posts a command to the main frame (it runs later).
    virtual void PostCommand(int command) { (void)command; }
    // The job setup form leaves its toolbox: the start-up panel in new-document
    // mode, else the left toolbox, whose command pages are built again. Closing
    // deletes the form and its model, so the application's host does it once the
    // event loop runs again (before commands posted after it); the same holds
    // for ResetToolpathToolbox.
    virtual void CloseJobSetupForm(bool newDocument) { (void)newDocument; }
    // The main frame's pane layout: 0 the document's, 1 the start-up one.
    virtual void SetPaneLayout(int layout) { (void)layout; }
    // The material setup form leaves the right toolbox, which gets its pages back.
    virtual void ResetToolpathToolbox() {}
    virtual void RepaintLeftToolbox() {}
    virtual void Redraw3dView() {}
    // The start-up panel paints its own picture only while no form covers it.
    virtual void SetStartupPanelPainting(bool on) { (void)on; }
    // The keyboard focus back to the design view.
    virtual void FocusDesignView() {}
};

// Not owned; null: the headless base again.
void uiSetJobSetupHost(uiJobSetupHost* host);
// The installed host, or the headless one. Never null.
uiJobSetupHost& uiGetJobSetupHost();
