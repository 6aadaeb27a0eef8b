#pragma once
// The program's main window: the menus, toolbar 128 and the status bar with its
// two read-outs, the tabbed view area, and three docked toolboxes (the start-up
// toolbox 154, the drawing toolbox 4000 on the left and the toolpath toolbox 4003
// on the right under the toolpath list).
//
//     MainFrame frame;                   // the start-up layout: pane 154, no status bar
//     frame.SetPaneLayout(false);        // a job is open: drawing toolbox, status bar
//     uiSetCommandHook([](int id) { ... });
//
// Commands from menus, toolbars and panel items are posted (queued) to the frame,
// which hands them to the one command hook (the application's router; tests
// record). While the application works, menu actions and panel clicks do nothing,
// and input is disabled everywhere but in the status bar, whose Cancel stays live.
// One frame exists at a time (MainFrame::Get). User-interface thread only.
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include "CorvaneAppToolbox.h"
#include "utTaskPanelDlg.h"

#include <functional>
#include <memory>
#include <string>

class CorvaneMdiClient;
class QAction;
struct apMenuPopup;
class QDockWidget;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class q3dGraphicsView;
class uiCorvaneSplitterWnd;

// The application's working count is above 0.
bool IsAppWorking();

// Where commands go: the frame's handler calls the hook for every command it does
// not handle itself (35001 and 57649 to 57652). Null: dropped.
using uiCommandHook = std::function<void(int command)>;
void uiSetCommandHook(uiCommandHook hook);
// Opens a dropped file; the frame calls it only while no document is open.
using uiOpenHook = std::function<bool(const std::string& path)>;
void uiSetOpenHook(uiOpenHook hook);
// Makes the form of a template id (200 the toolpath list, 413 the layer
// selection); null: an empty form of that template.
using uiFormFactory = std::function<std::unique_ptr<utTaskPanelDlg>()>;
void uiSetFormFactory(int templateId, uiFormFactory factory);

// Where the menus and the toolbar take their actions from: the command router's
// one action per id, and a call for each menu built (its states are brought up to
// date as it opens). Unset: the frame makes actions of its own.
struct uiCommandBarHooks {
    std::function<QAction*(int command)> action;
    std::function<void(QMenu* menu)> menuBuilt;
    // After the menu bar of menu `menuId` (128 or 129) was built: the run-time
    // popups (gadgets, machines) go in here.
    std::function<void(QMenuBar* bar, int menuId)> menuBarBuilt;
};
void uiSetCommandBarHooks(uiCommandBarHooks hooks);

// The object commands are posted to: the main frame, else the shell's main window.
QObject* uiCommandTarget();
// Records the toolbox whose item was clicked last.
void uiSetIssuingToolbox(CorvaneAppToolbox* toolbox);

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kStartupPane = 154;
    static constexpr int kDrawingPane = 4000;
    static constexpr int kToolpathPane = 4003;

    MainFrame();
    ~MainFrame() override;
    static MainFrame* Get();

    // ---- status read-outs --------------------------------------------------
    void ShowCursorPosition(bool show, double x, double y, double z, bool withZ);
    void ShowPickedPosition(bool show, double x, double y, double z, bool withoutZ);
    void UpdateSelectionSize();
    QString StatusPaneText(int pane) const;

    // ---- input --------------------------------------------------------------
    bool EnableInput(bool enable);
    void EnableToolpathToolbox(bool enable);
    void InvalidateLeftToolbox();
    void InvalidateToolpathToolbox();

    // ---- toolboxes and forms ---------------------------------------------
    CorvaneAppToolbox* GetFormToolbox() const;
    void CloseForm(utTaskPanelDlg* form);
    void CloseToolboxForm(bool rebuildPages);
    void ShowToolbox(bool hideToolpathPane, bool keepPages);
    void ShowToolboxPane() { ShowToolbox(false, false); }
    void ShowToolpathPane(bool hideDrawingPane);
    void ActivatePane(int paneId);
    void SetPaneLayout(bool startup);
    bool BuildDrawingToolboxPages();
    bool BuildToolpathToolboxPages(bool build);
    void BuildStartupPages();
    // Removes the toolpath toolbox's form and rebuilds its pages when fewer than 2.
    void ResetToolpathToolbox();
    // A pane may be docked only left or right: false for the top or the bottom.
    bool DockPane(int paneId, Qt::DockWidgetArea area);

    // ---- layouts -------------------------------------------------------------
    bool SavePaneLayout();
    bool LoadPaneLayout();

    // ---- parts -----------------------------------------------------------------
    QWidget* GetActiveView() const;
    CorvaneAppToolbox* StartupToolbox() const { return startupToolbox_; }
    CorvaneAppToolbox* DrawingToolbox() const { return drawingToolbox_; }
    CorvaneAppToolbox* ToolpathToolbox() const { return toolpathToolbox_; }
    CorvaneAppToolbox* IssuingToolbox() const { return issuingToolbox_; }
    void SetIssuingToolbox(CorvaneAppToolbox* toolbox) { issuingToolbox_ = toolbox; }
    QDockWidget* Pane(int paneId) const;
    CorvaneMdiClient* MdiClient() const { return mdi_; }
    uiCorvaneSplitterWnd* Splitter() const { return splitter_; }
    utTaskPanelDlg* ToolpathListForm() const { return toolpathList_; }
    utTaskPanelDlg* LayerSelectionForm() const { return layerSelection_; }
    QToolBar* Toolbar() const { return toolbar_; }
    int CurrentMenu() const { return menuId_; }
    // The unscaled toolbox width (245, or text 406's wider one).
    int ToolboxWidth() const { return toolboxWidth_; }
    // The toolbar visibility menu (command 35001), shown at the cursor.
    QMenu* ShowToolbarMenu();
    // Opens the first local file through the open hook while no document is open;
    // false when nothing was opened.
    bool OpenDroppedFiles(const QList<QUrl>& urls);
    // Sets the title from the product name and the active, not maximised view.
    void UpdateFrameTitle();
    // Builds the current menu and the toolbar again (after the command bar hooks
    // changed).
    void RebuildCommandBars();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The view frames follow the view area (CorvaneMdiClient::FrameResized).
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateStatusBar();
    void BuildMenu(int menuId);
    QMenu* BuildPopup(const apMenuPopup& popup, QWidget* parent);
    void CreateToolbar();
    void FillToolbar();
    void ReadToolboxWidth();
    void CreatePanes();
    void EnsurePaneWindow(int paneId);
    // Widens the pane (its index in panes_) to `width` while its toolbox shows a
    // form that needs it; 0 gives the pane its own width range back.
    void FitPaneToForm(int pane, int width);
    void ArrangeWindows(int command);
    void HidePane(int paneId);

    QPointer<CorvaneAppToolbox> startupToolbox_;
    QPointer<CorvaneAppToolbox> drawingToolbox_;
    QPointer<CorvaneAppToolbox> toolpathToolbox_;
    CorvaneAppToolbox* issuingToolbox_ = nullptr;
    CorvaneMdiClient* mdi_ = nullptr;
    uiCorvaneSplitterWnd* splitter_ = nullptr;
    QPointer<utTaskPanelDlg> toolpathList_;
    QPointer<utTaskPanelDlg> layerSelection_;
    QDockWidget* panes_[3] = {nullptr, nullptr, nullptr};
    // Each pane's own width range; a form wider than it widens the pane while shown.
    struct WidthRange {
        int least = 0, most = 0;
    };
    WidthRange paneWidths_[3];
    QToolBar* toolbar_ = nullptr;
    QLabel* statusPanes_[2] = {nullptr, nullptr};
    QPointer<QMenu> toolbarMenu_;
    int menuId_ = 0;
    int toolboxWidth_ = 0;
};

// ---- the application's services on the main window ----------------------------
void ShowToolpathsPane();
void ShowDrawingToolbox(bool hideToolpathPane);
void SetPaneLayout(bool startup);
// False (and the command posted again) when a drawing form had to be closed first.
bool CloseFormAndRepost(int command);
bool Create3dView();
void Show3dView();
q3dGraphicsView* Get3dView(bool create);
bool Is3dViewActive();
bool Redraw3dView();
int UpdateSelectionInfo();
int ForwardMouseWheel(int flags, int delta, int screenX, int screenY);
inline constexpr const char* kCreate3dViewFailedText = "Create3dView - failed to create view";
