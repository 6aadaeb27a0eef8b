/*
 * Runs the program's main window: menus, toolbar, status panes, three docked toolboxes and the
 * area that holds the document views. Menus and toolbar post commands, which come back as events;
 * event() handles a few itself and hands the rest to a hook set from outside. The constructor
 * builds the parts in a fixed order and ends in the startup layout, and SetPaneLayout later
 * switches between startup and working panes. Toolbox windows and their pages are made on demand,
 * so showing a pane goes through ActivatePane. The free functions at the end find the frame
 * through one global pointer and must cope with its being null.
 */
#include "MainFrame.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "apCadDocumentHost.h"
#include "apAppDefaults.h"
#include "apDocumentHost.h"
#include "apFrameRules.h"
#include "apImportChoice.h"
#include "apResourceCatalogue.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "uiCommand.h"
#include "uiCorvaneSplitterWnd.h"
#include "uiPictureFiles.h"
#include "uiDocumentWindows.h"
#include "uiInfoPainters.h"
#include "uiQtAppShell.h"
#include "uiViewFrames.h"
#include "utAppShell.h"
#include "utDirRead.h"
#include "utDocumentType.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "utTaskPanelDlg.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcCadView.h"
#include "vcDesignDocument.h"
#include "vcSelectionList.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Set at the start of the constructor and cleared by the destructor, so it can be null both before
// and after the frame's life.
MainFrame* gFrame = nullptr;
// Empty until set: event() then swallows the commands it does not know.
uiCommandHook gCommandHook;
// While this is empty, OpenDroppedFiles refuses a drop.
uiOpenHook gOpenHook;
// With its action hook set, menus and toolbar share the actions it returns; without it the frame
// makes and connects its own.
uiCommandBarHooks gBarHooks;
// Keyed by form template id; registering an id again replaces the earlier factory.
std::map<int, uiFormFactory> gFormFactories;

// Commands and ids the frame names.
constexpr int kCustomiseCommand = 35001;
// Both ends are inclusive in event(): 57649 to 57652 go to ArrangeWindows and do not reach the
// command hook.
constexpr int kFirstArrangeCommand = 57649;
constexpr int kLastArrangeCommand = 57652;
constexpr int kZoomToMaterialCommand = 32800;
constexpr int kZoomToExtentsCommand = 33047;
constexpr int kToggleRulersCommand = 33189;
constexpr int kMarkerText = 406;
constexpr int kToolpathListTemplate = 200;
constexpr int kSplitterCaption = 4003;
constexpr int kMdiBackground = 224;
constexpr int k3dViewTitle = 111;
constexpr int kStartupMenu = 128;
constexpr int kWorkingMenu = 129;
constexpr int kToolbar = 128;
// The toolbar's pictures, in 96-dpi pixels.
constexpr int kToolbarIconSize = 20;

// Saving and loading must use the same section and entry; a state stored under another section
// name is not found and the default layout stays.
const char* const kPaneLayoutSection = "AppPaneLayoutV6.5";
const char* const kPaneLayoutEntry = "State";

// The index is shared by panes_ and paneWidths_ and by the id and toolbox arrays in CreatePanes,
// so their order must agree. An unknown id gives -1, which Pane() turns into null.
int PaneIndex(int paneId) {
    switch (paneId) {
        case MainFrame::kStartupPane: return 0;
        case MainFrame::kDrawingPane: return 1;
        case MainFrame::kToolpathPane: return 2;
        default: return -1;
    }
}

std::unique_ptr<utTaskPanelDlg> MakeForm(int templateId) {
    auto it = gFormFactories.find(templateId);
    if (it != gFormFactories.end() && it->second)
        if (auto form = it->second()) return form;
    // An empty stand-in takes no room until the real form comes.
    auto form = std::make_unique<utTaskPanelDlg>(nullptr, templateId);
    form->resize(0, 0);
    return form;
}

QString Text(int id) { return QString::fromStdString(rsGetString(static_cast<unsigned>(id))); }

// The data folder's icon of the program's file type `path` has, by its extension
// (case ignored); a drawing of another kind opens as a job and takes the job's.
std::string DocumentIconStem(const std::string& path) {
    // The table must have at least one entry, since its first one serves as the fallback below.
    const std::vector<utFileType>& types = ProgramFileTypes();
    // The length test comes first: for a path shorter than the extension the unsigned subtraction
    // would wrap and substr would throw.
    const auto endsWith = [&path](std::string_view extension) {
        return path.size() >= extension.size() &&
               utEqualNoCase(std::string_view(path).substr(path.size() - extension.size()), extension);
    };
    // The first matching type wins, so the table's order matters if two entries share an ending.
    for (const utFileType& type : types)
        if (endsWith(type.extension)) return std::string("icons/") + type.icon;
    return std::string("icons/") + types.front().icon;
}

// The toolbar's icon: grey until hovered, the colour picture then.
QIcon ToolbarIcon(int command) {
    // The grey picture is worked out on a copy of the pixels, because the colour one is still
    // needed for the hover state.
    const QPixmap colour = uiCommandPicture(command, kToolbarIconSize);
    QImage image = colour.toImage().convertToFormat(QImage::Format_ARGB32);
    // Pixels are stored row by row at y * width + x: in a picture 20 wide, x = 3 and y = 2 is
    // entry 43. A missing picture has no size, leaves the vector empty and skips the greying,
    // which reads entry 0.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width() * image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels[static_cast<std::size_t>(y * image.width() + x)] = image.pixel(x, y);
    if (!pixels.empty()) apGreyPixels(pixels, pixels[0]);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, pixels[static_cast<std::size_t>(y * image.width() + x)]);
    // Qt picks the Active picture while the pointer is over the button and the Normal one
    // otherwise.
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    icon.addPixmap(colour, QIcon::Active);
    return icon;
}

}  // namespace

// Work is counted, not flagged, so the program stays busy until the count is back to zero.
bool IsAppWorking() { return GetAppWorkingCount() > 0; }
void uiSetCommandHook(uiCommandHook hook) { gCommandHook = std::move(hook); }
void uiSetOpenHook(uiOpenHook hook) { gOpenHook = std::move(hook); }
void uiSetCommandBarHooks(uiCommandBarHooks hooks) { gBarHooks = std::move(hooks); }
void uiSetFormFactory(int templateId, uiFormFactory factory) { gFormFactories[templateId] = std::move(factory); }

// Falls back to the application's main window while there is no frame.
QObject* uiCommandTarget() {
    if (gFrame) return gFrame;
    return uiGetMainWindow();
}

// Without a frame the toolbox is simply not recorded.
void uiSetIssuingToolbox(CorvaneAppToolbox* toolbox) {
    if (gFrame) gFrame->SetIssuingToolbox(toolbox);
}

// ---- creation -----------------------------------------------------------------

MainFrame::MainFrame() {
    // Registered before the parts are built, so that code called during construction can already
    // find the frame through Get().
    gFrame = this;
    setObjectName("MainFrame");
    uiInstallScreenSource();
    setAcceptDrops(true);
    CreateStatusBar();
    BuildMenu(kStartupMenu);
    CreateToolbar();
    mdi_ = new CorvaneMdiClient(this);
    setCentralWidget(mdi_);
    mdi_->SetBackgroundImage(kMdiBackground);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { UpdateFrameTitle(); });
    // Must come before CreatePanes, which derives the pane widths from it.
    ReadToolboxWidth();

    // Owned by the frame until their panes take them (made on demand).
    startupToolbox_ = new CorvaneAppToolbox(false, this);
    drawingToolbox_ = new CorvaneAppToolbox(true, this);
    toolpathToolbox_ = new CorvaneAppToolbox(true, this);
    for (CorvaneAppToolbox* box : {startupToolbox_.data(), drawingToolbox_.data(), toolpathToolbox_.data()})
        box->hide();
    startupToolbox_->setObjectName("StartupToolbox");
    drawingToolbox_->setObjectName("DrawingToolbox");
    toolpathToolbox_->setObjectName("ToolpathToolbox");
    drawingToolbox_->GetTaskPanel()->SetDoubleClickCommand(kToggleRulersCommand);
    // The drawing toolbox is the starting value, and also what GetFormToolbox falls back on.
    issuingToolbox_ = drawingToolbox_;
    // Needs the three toolboxes to exist, as it connects to a signal of each.
    CreatePanes();
    statusPanes_[0]->setText(" ");
    statusPanes_[1]->setText(" ");
    drawingToolbox_->SetPaintManager(std::make_unique<uiModelSizeTaskPanelPaintManager>(1, 1, 605, 1));
    toolpathToolbox_->SetPaintManager(std::make_unique<uiToolpathInfoTaskPanelPaintManager>(1, 1, 200, 1));
    UpdateFrameTitle();
    // Comes last because it fills the startup pane, hides the others and replaces the menu, all of
    // which must already exist.
    SetPaneLayout(true);
}

MainFrame::~MainFrame() {
    // The view area announces its closing frames while it goes: nothing may answer.
    disconnect(mdi_, nullptr, this, nullptr);
    // Either of these may never have been made, or may already be gone; deleting null does
    // nothing.
    delete toolpathList_.data();
    delete layerSelection_.data();
    // A frame that is no longer the registered one must not clear another frame's entry.
    if (gFrame == this) gFrame = nullptr;
}

MainFrame* MainFrame::Get() { return gFrame; }

void MainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar59393");
    // Panes 1 and 2: the cursor position (104) and the selection size (141). Their
    // names are the ones the application shell writes status panes by.
    for (int i = 0; i < 2; ++i) {
        // The array counts from 0 but the object names from 1: statusPanes_[0] is "pane1".
        statusPanes_[i] = new QLabel(bar);
        statusPanes_[i]->setObjectName(QStringLiteral("pane%1").arg(i + 1));
        statusPanes_[i]->setMinimumWidth(i == 0 ? 240 : 260);
        bar->addPermanentWidget(statusPanes_[i]);
    }
}

void MainFrame::BuildMenu(int menuId) {
    // An unknown menu id returns before anything changes, so the present bar and menuId_ stay as
    // they were.
    const apMenu* menu = apFindMenu(menuId);
    if (!menu) return;
    // Remembered so that RebuildCommandBars can build the same menu again.
    menuId_ = menuId;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (std::size_t p = 0; p < menu->count; ++p) {
        QMenu* sub = BuildPopup(menu->popups[p], bar);
        if (!sub) continue;
        bar->addMenu(sub);
        if (gBarHooks.menuBuilt) gBarHooks.menuBuilt(sub);
    }
    if (gBarHooks.menuBarBuilt) gBarHooks.menuBarBuilt(bar, menuId);
}

// A popup and its submenus; null when nothing in it is left to show (a popup left
// empty by the hidden commands goes too).
QMenu* MainFrame::BuildPopup(const apMenuPopup& popup, QWidget* parent) {
    const std::string product = GetProductName();
    auto* sub = new QMenu(QString::fromStdString(apReplaceProductName(popup.caption, product)), parent);
    // A separator is held back until something visible follows it, so none can lead, trail or
    // double up. With the entries A, 0, a hidden command, 0, B the popup gets A, one separator and
    // B.
    bool pendingSeparator = false;
    for (std::size_t i = 0; i < popup.count; ++i) {
        const int id = popup.commands[i];
        if (id == 0) {
            pendingSeparator = !sub->actions().isEmpty();
            continue;
        }
        // A negative entry names a submenu, counted from 1: -1 is subs[0] and -3 is subs[2]. One
        // out of range, or one that turns out empty, is skipped and leaves a pending separator
        // waiting.
        if (id < 0) {
            const std::size_t at = static_cast<std::size_t>(-id) - 1;
            QMenu* nested = at < popup.subCount ? BuildPopup(popup.subs[at], sub) : nullptr;
            if (!nested) continue;
            if (pendingSeparator) sub->addSeparator(), pendingSeparator = false;
            sub->addMenu(nested);
            continue;
        }
        // A popup can opt out of the hiding, in which case its hidden commands are shown like the
        // others.
        if (!popup.keepsHiddenCommands && apIsHiddenCommand(id)) continue;
        const apCommandInfo* info = apFindCommand(id);
        if (!info) continue;
        if (pendingSeparator) sub->addSeparator(), pendingSeparator = false;
        // The action belongs to whoever supplies the hook; the menu only displays it, and no
        // caption, shortcut or connection is set here.
        if (gBarHooks.action) {
            sub->addAction(gBarHooks.action(id));
            continue;
        }
        QAction* action = sub->addAction(QString::fromStdString(apReplaceProductName(info->caption, product)));
        action->setData(id);
        action->setObjectName(QStringLiteral("command%1").arg(id));
        // An empty string means no shortcut. The pointer is read without a test, so table entries
        // need a string, not null.
        if (*info->shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(info->shortcut)));
        // Busy state is tested when the item is chosen, not when the menu is built, so a menu made
        // during work still functions afterwards.
        connect(action, &QAction::triggered, this, [this, id] {
            if (!IsAppWorking()) uiPostCommand(this, id);
        });
    }
    // The popup already has a parent, so dropping the pointer alone would keep it alive until that
    // parent goes.
    if (sub->actions().isEmpty()) {
        delete sub;
        return nullptr;
    }
    return sub;
}

void MainFrame::CreateToolbar() {
    toolbar_ = addToolBar(QStringLiteral("Standard"));
    // QMainWindow's saved state finds toolbars and docks by object name; another name here would
    // no longer match layouts already stored.
    toolbar_->setObjectName("Toolbar128");
    toolbar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    FillToolbar();
}

// Run this after the command bar hooks or their actions change; it keeps the current menu and the
// toolbar object and replaces their contents.
void MainFrame::RebuildCommandBars() {
    BuildMenu(menuId_);
    FillToolbar();
}

void MainFrame::FillToolbar() {
    // The toolbar's own actions and separators go with it; shared ones stay with their owner.
    const QList<QAction*> old = toolbar_->actions();
    // The list of old actions is copied beforehand, because after clear() the toolbar no longer
    // knows which ones it had.
    toolbar_->clear();
    for (QAction* action : old)
        if (action->parent() == toolbar_) delete action;
    // If the table has no such toolbar the loop does not run and the bar stays empty.
    const apToolbar* toolbar = apFindToolbar(kToolbar);
    for (std::size_t i = 0; toolbar && i < toolbar->count; ++i) {
        const int id = toolbar->commands[i];
        if (id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        if (gBarHooks.action) {
            // The hook has to return an action for each id in the toolbar table: the result is
            // used without a null test.
            QAction* shared = gBarHooks.action(id);
            // Drawn only for an action that has no icon, so one set by its owner is kept and a
            // refill does not redraw it.
            if (shared->icon().isNull()) shared->setIcon(ToolbarIcon(id));
            toolbar_->addAction(shared);
            continue;
        }
        const apCommandInfo* info = apFindCommand(id);
        // The ampersand marks a menu's access key and has no place in the button's text. A command
        // missing from the table still gets a button, labelled with its number, whereas BuildPopup
        // leaves such a command out.
        QAction* action = toolbar_->addAction(ToolbarIcon(id), info ? QString::fromUtf8(info->caption).remove('&')
                                                                    : QString::number(id));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] {
            if (!IsAppWorking()) uiPostCommand(this, id);
        });
    }
}

void MainFrame::ReadToolboxWidth() {
    bool found = false;
    toolboxWidth_ = apReadToolboxTabWidth(rsGetString(kMarkerText), kDefaultToolboxWidth, &found);
    // A missing width is reported but does not stop the start; the splash screen goes first so
    // that it does not stay up along with the message.
    if (!found) {
        HideSplashScreen();
        ShowMessageBox(kToolboxWidthMissingText, utMB_OK);
    }
}

// The docks start without contents; EnsurePaneWindow puts the toolboxes in when a pane is first
// needed. The startup pane is fixed at w, the drawing pane may range from w to w + e, and the
// toolpath pane is fixed at w + e.
void MainFrame::CreatePanes() {
    const int dpi = uiScreenDpi();
    const int w = ScaleByDpi(toolboxWidth_, dpi);
    const int e = ScaleByDpi(kToolpathPaneExtraWidth, dpi);
    const int ids[3] = {kStartupPane, kDrawingPane, kToolpathPane};
    for (int i = 0; i < 3; ++i) {
        auto* dock = new QDockWidget(Text(ids[i]), this);
        // The name is the key for this pane in the saved layout, so it is built from the pane id
        // and not from the translated caption.
        dock->setObjectName(QStringLiteral("Pane%1").arg(ids[i]));
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        panes_[i] = dock;
    }
    QDockWidget* startup = panes_[0];
    startup->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // No caption. The empty bar gets a layout so that its size hint is 0 x 0: a
    // widget without one hints -1, which the dock's layout adds to its minimum.
    auto* noCaption = new QWidget(startup);
    (new QHBoxLayout(noCaption))->setContentsMargins(0, 0, 0, 0);
    startup->setTitleBarWidget(noCaption);
    startup->setMinimumSize(w, 0);
    startup->setMaximumSize(w, QWIDGETSIZE_MAX);
    QDockWidget* drawing = panes_[1];
    drawing->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    drawing->setMinimumSize(w, 300);
    drawing->setMaximumSize(w + e, 32000);
    QDockWidget* toolpath = panes_[2];
    toolpath->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    toolpath->setMinimumSize(w + e, 300);
    toolpath->setMaximumSize(w + e, 32000);
    // The drawing and startup panes share the left side; SetPaneLayout shows one and hides the
    // other.
    addDockWidget(Qt::LeftDockWidgetArea, drawing);
    addDockWidget(Qt::RightDockWidgetArea, toolpath);
    addDockWidget(Qt::LeftDockWidgetArea, startup);
    const CorvaneAppToolbox* boxes[3] = {startupToolbox_, drawingToolbox_, toolpathToolbox_};
    for (int i = 0; i < 3; ++i) {
        QDockWidget* dock = panes_[i];
        // These are the pane's own limits, noted before a form can widen them; FitPaneToForm
        // starts from them each time.
        paneWidths_[i] = {dock->minimumWidth(), dock->maximumWidth()};
        connect(boxes[i], &CorvaneAppToolbox::formWidthNeeded, this, [this, i](int width) { FitPaneToForm(i, width); });
    }
    drawing->hide();
    toolpath->hide();
    // Docking above or below the views is refused by the allowed areas; a floating
    // pane dropped there snaps back to a side.
    for (QDockWidget* dock : panes_)
        connect(dock, &QDockWidget::dockLocationChanged, this, [this, dock](Qt::DockWidgetArea area) {
            if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
                addDockWidget(Qt::LeftDockWidgetArea, dock);
        });
}

// Works from the recorded limits, not the current ones, so a pane widened for one form can become
// narrow again for the next. With own limits of 200 to 300, a form of 260 gives 260 to 300, one of
// 340 gives 340 to 340, and a width of 0 restores 200 to 300.
void MainFrame::FitPaneToForm(int pane, int width) {
    QDockWidget* dock = panes_[pane];
    const WidthRange own = paneWidths_[pane];
    // Fixed-size forms are laid out in pixels and cannot shrink: a pane narrower
    // than its form cut off the form's right-hand column and buttons.
    dock->setMinimumWidth(std::max(own.least, width));
    // Raised together with the minimum, which must not end up above the maximum.
    dock->setMaximumWidth(std::max(own.most, width));
}

// Can be called repeatedly: a pane that already has its widget is left alone, and an unknown id
// does nothing.
void MainFrame::EnsurePaneWindow(int paneId) {
    QDockWidget* dock = Pane(paneId);
    if (!dock || dock->widget()) return;
    if (paneId == kStartupPane) {
        dock->setWidget(startupToolbox_);
        startupToolbox_->show();
        BuildStartupPages();
    } else if (paneId == kDrawingPane) {
        dock->setWidget(drawingToolbox_);
        drawingToolbox_->show();
        BuildDrawingToolboxPages();
    } else {
        // splitter_ must be set before the pages are built: the dock has no widget yet, and
        // BuildToolpathToolboxPages refuses to work when both are missing.
        splitter_ = new uiCorvaneSplitterWnd;
        splitter_->setObjectName("ToolpathSplitter");
        toolpathToolbox_->setParent(splitter_);
        BuildToolpathToolboxPages(true);
        std::unique_ptr<utTaskPanelDlg> list = MakeForm(kToolpathListTemplate);
        // Takes the toolbox's background colour so that the list and the toolbox below or beside
        // it look like one panel.
        list->SetPanelColour(toolpathToolbox_->GetTaskPanel()->GetPaintManager()->GradientStart());
        // From here the form is held by a plain pointer and handed to the splitter as a widget.
        toolpathList_ = list.release();
        splitter_->CreatePanes(toolpathList_, toolpathToolbox_, Text(kSplitterCaption));
        dock->setWidget(splitter_);
    }
}

QDockWidget* MainFrame::Pane(int paneId) const {
    const int i = PaneIndex(paneId);
    return i < 0 ? nullptr : panes_[i];
}

// False means that nothing was moved: the id is unknown or the area is not one the pane allows,
// which are left and right.
bool MainFrame::DockPane(int paneId, Qt::DockWidgetArea area) {
    QDockWidget* dock = Pane(paneId);
    if (!dock || !dock->isAreaAllowed(area)) return false;
    dock->setFloating(false);
    addDockWidget(area, dock);
    return true;
}

// ---- status read-outs -------------------------------------------------------------

void MainFrame::ShowCursorPosition(bool show, double x, double y, double z, bool withZ) {
    // repaint() draws at once where update() would wait for the event loop, so the figures keep up
    // during a drag or a long step.
    statusPanes_[0]->setText(QString::fromStdString(apCursorPaneText(show, x, y, z, withZ)));
    statusPanes_[0]->repaint();
}

// The last flag has the opposite sense to that of ShowCursorPosition: true here leaves z out.
// Showing a picked point blanks the live cursor pane; hiding it leaves that pane as it is.
void MainFrame::ShowPickedPosition(bool show, double x, double y, double z, bool withoutZ) {
    if (show) statusPanes_[0]->setText(" ");
    statusPanes_[1]->setText(QString::fromStdString(FormatCursorPositionText(show, x, y, z, withoutZ)));
    statusPanes_[0]->repaint();
    statusPanes_[1]->repaint();
}

// Pane 0 is the status bar's own message, 1 and 2 are the labels; another number gives an empty
// string.
QString MainFrame::StatusPaneText(int pane) const {
    if (pane == 0) return statusBar()->currentMessage();
    return pane >= 1 && pane <= 2 ? statusPanes_[pane - 1]->text() : QString();
}

void MainFrame::UpdateSelectionSize() {
    apDocumentHost& host = apGetDocumentHost();
    if (!host.HasCadDoc()) {
        statusPanes_[1]->setText(QString());
        statusPanes_[0]->setText(QString());
        return;
    }
    // With a document but no selection the defaults go on to apSelectionSizeText, so the pane is
    // still rewritten and old figures do not linger.
    apSelectionSize size;
    vcDesignDocument* doc = host.GetDesignDocument();
    vcSelectionList* selection = doc ? doc->GetSelection() : nullptr;
    if (selection) {
        size.count = selection->GetCount();
        const geBox2& box = selection->GetBoundingBox();
        // The lengths are read even from an invalid box; boxValid tells the text builder whether
        // they mean anything.
        size.boxValid = !box.IsInvalid();
        size.width = box.XLength();
        size.height = box.YLength();
        // A layer is looked up for a single object only. The manager may be of another class or
        // the layer unknown, and then layerFound stays false and no name is given.
        if (size.count == 1) {
            auto* layers = dynamic_cast<vcCadLayerManager*>(doc->GetLayerManager());
            const vcCadLayer* layer = layers ? layers->GetLayerWithId(selection->GetHead()->GetLayerId()) : nullptr;
            size.layerFound = layer != nullptr;
            if (layer) size.layerName = layer->GetName();
        }
    }
    statusPanes_[1]->setText(QString::fromStdString(apSelectionSizeText(size, IsAppInMM())));
    statusPanes_[1]->repaint();
}

// ---- input -----------------------------------------------------------------------------

bool MainFrame::EnableInput(bool enable) {
    // The status bar is left alone: its Cancel button must answer while working.
    menuBar()->setEnabled(enable);
    toolbar_->setEnabled(enable);
    drawingToolbox_->setEnabled(enable);
    toolpathToolbox_->setEnabled(enable);
    startupToolbox_->setEnabled(enable);
    // The list and the layer bar are made on demand, so they may not exist yet.
    if (toolpathList_) toolpathList_->setEnabled(enable);
    if (layerSelection_) layerSelection_->setEnabled(enable);
    mdi_->setEnabled(enable);
    return true;
}

void MainFrame::EnableToolpathToolbox(bool enable) {
    if (toolpathToolbox_) toolpathToolbox_->setEnabled(enable);
}

void MainFrame::InvalidateLeftToolbox() {
    // Only schedules a repaint; nothing is drawn before control returns to the event loop.
    if (drawingToolbox_) drawingToolbox_->GetTaskPanel()->Canvas()->update();
}

void MainFrame::InvalidateToolpathToolbox() {
    if (toolpathToolbox_) toolpathToolbox_->GetTaskPanel()->Canvas()->update();
}

// ---- toolboxes and forms --------------------------------------------------------------

CorvaneAppToolbox* MainFrame::GetFormToolbox() const {
    // Forms do not open in the startup or toolpath toolbox through this path: a command issued
    // from either is answered with the drawing toolbox.
    if (issuingToolbox_ && issuingToolbox_ != startupToolbox_ && issuingToolbox_ != toolpathToolbox_)
        return issuingToolbox_;
    return drawingToolbox_;
}

void MainFrame::CloseForm(utTaskPanelDlg* form) {
    // While the program is working the request is dropped, not queued.
    if (IsAppWorking() || !form) return;
    for (CorvaneAppToolbox* toolbox : {drawingToolbox_.data(), startupToolbox_.data(), toolpathToolbox_.data()}) {
        // The form is identified by pointer as some toolbox's current form; if none shows it,
        // nothing happens.
        if (!toolbox || toolbox->GetCurrentForm() != form) continue;
        // The form pointer is not used again after this call, and later additions should keep to
        // that.
        toolbox->RemoveForm();
        // A form shown without the operation pages (the preview) leaves none to show.
        if (toolbox == toolpathToolbox_ && toolbox->HasNoPages()) BuildToolpathToolboxPages(true);
        toolbox->ShowGroups();
        // With a document open, closing a form returns the user to the select tool, a fresh 2D
        // view and keyboard focus in the active view.
        apDocumentHost& host = apGetDocumentHost();
        if (host.HasCadDoc()) {
            host.ActivateSelectTool();
            host.Refresh2DView(true);
            if (QWidget* view = GetActiveView()) view->setFocus();
        }
        return;
    }
}

void MainFrame::CloseToolboxForm(bool rebuildPages) {
    drawingToolbox_->RemoveForm();
    // Pages that are still there are only shown again; they are built anew when the toolbox has
    // none.
    if (rebuildPages) BuildDrawingToolboxPages();
    if (QWidget* view = GetActiveView()) view->setFocus();
}

void MainFrame::HidePane(int paneId) {
    if (QDockWidget* dock = Pane(paneId)) dock->hide();
}

void MainFrame::ShowToolbox(bool hideToolpathPane, bool keepPages) {
    // A floating toolpath pane takes no room beside the views, so it stays open.
    if (hideToolpathPane && !panes_[2]->isFloating()) HidePane(kToolpathPane);
    // Without a widget the pane has not been set up yet; ActivatePane then does that and builds
    // the pages itself.
    if (!keepPages && drawingToolbox_ && drawingToolbox_->HasNoPages() && panes_[1]->widget())
        BuildDrawingToolboxPages();
    ActivatePane(kDrawingPane);
}

void MainFrame::ShowToolpathPane(bool hideDrawingPane) {
    if (hideDrawingPane) HidePane(kDrawingPane);
    ActivatePane(kToolpathPane);
}

void MainFrame::ActivatePane(int paneId) {
    QDockWidget* dock = Pane(paneId);
    if (!dock) return;
    // The contents must be in place before the dock is shown, or it would come up empty.
    EnsurePaneWindow(paneId);
    if (!dock->isVisible()) dock->show();
    dock->raise();
    if (dock->widget()) dock->widget()->setFocus();
}

void MainFrame::SetPaneLayout(bool startup) {
    if (startup) {
        // Rebuilt on each return to the startup layout, so the recent files shown are the current
        // ones.
        BuildStartupPages();
        panes_[0]->setFeatures(QDockWidget::NoDockWidgetFeatures);
        HidePane(kDrawingPane);
        HidePane(kToolpathPane);
        ActivatePane(kStartupPane);
        statusBar()->hide();
        BuildMenu(kStartupMenu);
        return;
    }
    for (int i = 1; i < 3; ++i)
        panes_[i]->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    panes_[0]->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // Covers a pane that was set up earlier and has since lost its pages; one not yet set up gets
    // them from ActivatePane.
    if (drawingToolbox_->HasNoPages() && panes_[1]->widget()) BuildDrawingToolboxPages();
    // Activating both makes sure both have their windows; activating the drawing pane again leaves
    // it on top and with the focus. The toolpath pane is then hidden unless it floats.
    ActivatePane(kDrawingPane);
    ActivatePane(kToolpathPane);
    ActivatePane(kDrawingPane);
    if (!panes_[2]->isFloating()) HidePane(kToolpathPane);
    HidePane(kStartupPane);
    statusBar()->show();
    BuildMenu(kWorkingMenu);
    // Posted after the panes and menu have been arranged, because they decide how much room the
    // views get.
    uiPostCommand(this, kZoomToMaterialCommand);
}

void MainFrame::BuildStartupPages() {
    CorvaneAppToolbox* box = startupToolbox_;
    if (!box) return;
    // Unlike the other two page builders this one starts from nothing each time, so calling it
    // again does not add the pages twice.
    box->RemoveAllForms();
    box->SetPaintManager(std::make_unique<StartupTaskPanelPaintManager>(119, 223, 90, 20, 1, 259, 240, 351));
    box->GetTaskPanel()->SetMargins(10, 132, 10, 20, 10);
    box->AddAlphaImage(223, std::string(), 119);
    box->AddAlphaImage(259, std::string(), 259);
    box->AddImage(211, 208);
    const QSize icons(20, 20);
    // At least two entries are expected, as both are reached by index.
    const auto& pages = apStartupPages();
    box->AddPage(pages[0].toolbar, pages[0].group, &pages[0].commands, &icons, false, pages[0].bitmap);
    box->AddPage(pages[1].toolbar, pages[1].group, &pages[1].commands, nullptr, false, pages[1].bitmap);
    CorvaneAppToolboxGroup* recent = box->FindPage(kRecentFilesGroup);
    if (!recent) return;
    // Each link shows its file type's icon under its own id (there is no command
    // picture for the links: the "?" tile would be drawn).
    const int side = recent->group->iconSize.width();
    const auto showIcon = [&](int image, const std::string& path) {
        box->GetTaskPanel()->SetImage(image, uiRenderDataSvg(rsGetDataFolder(), DocumentIconStem(path), side));
    };
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // Entries are named File1 to File4. An empty one is skipped but keeps its number: with
        // File2 empty, File3 still gets kFirstRecentFileCommand + 2, so the command tells which
        // entry to open.
        const std::string path = GetProfileString("Recent File List", utFormatC("File%d", i + 1), std::string());
        if (path.empty()) continue;
        CorvaneTaskPanelItem* item = recent->group->AddLinkItem(kFirstRecentFileCommand + i, kFirstRecentFileCommand + i);
        showIcon(item->image, path);
        item->caption = QString::fromStdString(apRecentFileCaption(path));
        item->tooltip = QString::fromStdString(path);
        any = true;
    }
    if (!any) {
        // A disabled line stands in for the list, with 0 in place of a command. Its empty path
        // matches no real extension, so it shows the first file type's icon.
        CorvaneTaskPanelItem* item = recent->group->AddLinkItem(0, kFirstRecentFileCommand);
        showIcon(item->image, std::string());
        item->enabled = false;
        item->caption = Text(kNoRecentFilesText);
    }
    box->GetTaskPanel()->Reposition();
}

bool MainFrame::BuildDrawingToolboxPages() {
    CorvaneAppToolbox* box = drawingToolbox_;
    if (!box) return false;
    // Existing pages are brought back, not rebuilt, so calling this when unsure is cheap.
    if (!box->HasNoPages()) {
        box->ShowGroups();
        return true;
    }
    const QSize icons(20, 20);
    for (const apPageEntry& page : apDrawingPages()) {
        // The first page that cannot be added ends the build with false, before the images and the
        // final layout.
        if (!box->AddPage(page.toolbar, page.group, &page.commands, &icons, false, page.bitmap)) return false;
        if (page.group == 132 || page.group == 133)
            box->FindPage(page.group)->group->maxIconsInRow = kDrawingIconsInRow;
    }
    // The layer page is added only where the page of group 375 is present.
    if (box->FindPage(375)) {
        const std::vector<int> none;
        if (!box->AddPage(128, kLayerPageGroup, &none, &icons, false, 161)) return false;
        // A layer bar from an earlier build goes first, so that layerSelection_ does not lose
        // track of one still alive.
        delete layerSelection_.data();
        std::unique_ptr<utTaskPanelDlg> form = MakeForm(kLayerSelectionTemplate);
        CorvaneTaskPanelPaintManager* painter = box->GetTaskPanel()->GetPaintManager();
        form->SetPanelColour(painter->GradientStart());
        form->noErase = true;
        // Taken before the move below, after which the unique pointer is empty.
        utTaskPanelDlg* shown = form.get();
        QWidget* host = CorvaneAppToolbox::MakeFormHost(std::move(form), painter->GradientStart());
        layerSelection_ = shown;
        CorvaneAppToolboxGroup* page = box->FindPage(kLayerPageGroup);
        CorvaneTaskPanelGroup* group = page->group;
        group->AddControlItem(host);
        shown->SetTaskPanelItem(host);
        group->itemLayout = CorvaneItemLayout::ImagesWithTextBelow;
        // The layer bar names itself: its page has no heading.
        page->captionShown = false;
        group->captionVisible = false;
    }
    for (const apImageEntry& image : apDrawingImages()) box->AddImage(image.bitmap, image.image);
    // Laid out once at the end, when pages, the layer bar and images are all in.
    box->GetTaskPanel()->Reposition();
    return true;
}

// With build false this only shows pages that exist; it returns true even when there are none to
// show.
bool MainFrame::BuildToolpathToolboxPages(bool build) {
    CorvaneAppToolbox* box = toolpathToolbox_;
    // Either the dock's widget or the splitter will do: during EnsurePaneWindow the splitter
    // exists but has not been put in the dock yet.
    if (!box || (!panes_[2]->widget() && !splitter_)) return false;
    if (!box->HasNoPages()) {
        box->ShowGroups();
        return true;
    }
    if (build) {
        const QSize icons(20, 20);
        for (const apPageEntry& page : apToolpathPages())
            if (!box->AddPage(page.toolbar, page.group, &page.commands, &icons, false, page.bitmap)) return false;
        // Group 135 has to be among the toolpath pages, since the result is used without a test.
        CorvaneTaskPanelGroup* group = box->FindPage(135)->group;
        group->maxIconsInRow = kToolpathIconsInRow;
        group->itemLayout = CorvaneItemLayout::ImagesOnly;
        box->GetTaskPanel()->SetMargins(4, 10, 4, 10, 10);
        for (const apImageEntry& image : apToolpathImages()) box->AddImage(image.bitmap, image.image);
        box->GetTaskPanel()->Reposition();
    }
    return true;
}

void MainFrame::ResetToolpathToolbox() {
    if (toolpathToolbox_->HasForm()) toolpathToolbox_->RemoveForm();
    // Pages are added only when none are left; a toolbox with one page just has it shown again.
    if (toolpathToolbox_->Pages().size() < 2) BuildToolpathToolboxPages(true);
    if (QWidget* view = GetActiveView()) view->setFocus();
}

// ---- layouts ----------------------------------------------------------------------------

bool MainFrame::SavePaneLayout() {
    // With the preference off nothing is written, and a layout stored earlier stays where it is.
    if (!GetWindowPreserveTabLayout()) return false;
    // saveState() returns binary data; base64 turns it into plain text that fits a profile string.
    return WriteProfileString(kPaneLayoutSection, kPaneLayoutEntry, saveState().toBase64().toStdString());
}

// True means that a stored layout was restored. With the preference on, a missing or refused one
// still leaves the startup pane hidden and the drawing pane in front; with it off nothing is
// touched.
bool MainFrame::LoadPaneLayout() {
    if (!GetWindowPreserveTabLayout()) return false;
    const std::string saved = GetProfileString(kPaneLayoutSection, kPaneLayoutEntry, std::string());
    bool loaded = false;
    if (!saved.empty()) {
        // The panes must have their windows before the state places them.
        for (int id : {kDrawingPane, kToolpathPane}) EnsurePaneWindow(id);
        loaded = restoreState(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
        if (!loaded) SetPaneLayout(false);  // a refused state: the default layout
    }
    HidePane(kStartupPane);
    ActivatePane(kDrawingPane);
    return loaded;
}

// ---- views and commands -----------------------------------------------------------------

QWidget* MainFrame::GetActiveView() const {
    // currentSubWindow() still answers while another application is in front, when Qt may report
    // no active subwindow.
    QMdiSubWindow* child = mdi_->currentSubWindow();
    if (!child) child = mdi_->activeSubWindow();
    return child ? child->widget() : nullptr;
}

QMenu* MainFrame::ShowToolbarMenu() {
    // One menu at a time: a previous one still open is removed first.
    delete toolbarMenu_.data();
    toolbarMenu_ = createPopupMenu();
    if (!toolbarMenu_) return nullptr;
    // The menu deletes itself on closing, so a caller must not keep the returned pointer beyond
    // that.
    toolbarMenu_->setAttribute(Qt::WA_DeleteOnClose);
    toolbarMenu_->popup(QCursor::pos());
    return toolbarMenu_;
}

void MainFrame::UpdateFrameTitle() {
    // Called on each subwindow activation, including the one with no window left, where the title
    // is made without a view name.
    QMdiSubWindow* child = mdi_ ? mdi_->currentSubWindow() : nullptr;
    const auto* frame = qobject_cast<ChildFrame*>(child);
    // A frame of ours names itself by its own title; any other by its window text.
    const QString childTitle = frame ? frame->FrameTitle() : child ? child->windowTitle() : QString();
    const apDocumentHost& doc = apGetDocumentHost();
    const bool hasDocument = doc.HasCadDoc();
    setWindowTitle(QString::fromStdString(apMainFrameTitle(GetProductName(), child != nullptr,
                                                           child && child->isMaximized(), hasDocument,
                                                           hasDocument ? doc.GetDocumentTitle() : std::string(),
                                                           childTitle.toStdString())));
}

void MainFrame::ArrangeWindows(int command) {
    if (apGetDocumentHost().HasCadDoc()) {
        // Ctrl or Shift picks the 3D view in place of the 2D design view.
        const bool to3d = uiKeyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        ChildFrame* frame = mdi_->FindFrame(to3d ? ChildFrame::Kind::View3d : ChildFrame::Kind::Design2d);
        if (to3d && q3dGetView())
            q3dGetView()->ActivateView();
        else if (frame)
            mdi_->setActiveSubWindow(frame);
    }
    // The step to the next or previous window starts from the view activated above. The two lower
    // commands of the range do nothing more than activate and zoom.
    if (command == 57651) mdi_->activateNextSubWindow();
    if (command == 57652) mdi_->activatePreviousSubWindow();
    uiPostCommand(this, kZoomToExtentsCommand);
}

// Command events end here: true is returned even when no hook is set, so they do not travel on to
// QMainWindow. Other events take the normal path.
bool MainFrame::event(QEvent* event) {
    if (event->type() != uiCommandEvent::EventType()) return QMainWindow::event(event);
    const int command = static_cast<uiCommandEvent*>(event)->Command();
    if (command == kCustomiseCommand)
        ShowToolbarMenu();
    else if (command >= kFirstArrangeCommand && command <= kLastArrangeCommand)
        ArrangeWindows(command);
    else if (gCommandHook)
        gCommandHook(command);
    return true;
}

void MainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A resize may arrive before the view area has been made.
    if (mdi_) mdi_->FrameResized();
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // The order matters: while the program is working the documents are not even asked to save. A
    // false answer from saving keeps the window open.
    if (IsAppWorking() || !apGetDocumentHost().SaveAllModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

namespace {

// The one local drawing file of a drop, or empty.
std::string DroppedDrawing(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    // More than one file, or one that is not local, counts as no drawing, so with a job open such
    // a drop is refused without a message.
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const std::string path = urls.front().toLocalFile().toStdString();
    return apIsDrawingFile(path) ? path : std::string();
}

}  // namespace

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // With a job open a drawing is taken only to say how it comes in: dropped
    // without a word, a person could not tell why nothing happened.
    if (event->mimeData()->hasUrls() &&
        (!apGetDocumentHost().HasCadDoc() || !DroppedDrawing(*event->mimeData()).empty()))
        event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event) {
    // The open document is checked again here, as the drop is a separate event from the drag that
    // was accepted.
    if (apGetDocumentHost().HasCadDoc()) {
        const std::string drawing = DroppedDrawing(*event->mimeData());
        if (!drawing.empty() && !IsAppWorking()) ShowMessageBox(apDrawingDropText(drawing));
        event->ignore();  // nothing was taken
        return;
    }
    if (OpenDroppedFiles(event->mimeData()->urls())) event->acceptProposedAction();
}

// The first local file is handed to the hook and its answer returned; later files are not tried,
// even if that one fails.
bool MainFrame::OpenDroppedFiles(const QList<QUrl>& urls) {
    if (apGetDocumentHost().HasCadDoc() || !gOpenHook) return false;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) return gOpenHook(url.toLocalFile().toStdString());  // one document at a time
    return false;
}

// ---- the application's services ----------------------------------------------------------

void ShowToolpathsPane() {
    if (MainFrame* f = MainFrame::Get()) f->ShowToolpathPane(true);
}

void ShowDrawingToolbox(bool hideToolpathPane) {
    MainFrame* f = MainFrame::Get();
    if (!f) return;
    // The form goes first so that ShowToolbox sees what pages are left and can rebuild them if
    // there are none.
    f->DrawingToolbox()->RemoveForm();
    f->ShowToolbox(hideToolpathPane, false);
}

// Closes an open drawing form before switching; the member function of the same name does not do
// that.
void SetPaneLayout(bool startup) {
    MainFrame* f = MainFrame::Get();
    if (!f) return;
    f->DrawingToolbox()->RemoveForm();
    f->SetPaneLayout(startup);
}

// True tells the caller to carry on now. False means a form was in the way: it has been removed
// and the command posted again, so the caller must stop. On the second arrival there is no form
// left and the answer is true.
bool CloseFormAndRepost(int command) {
    MainFrame* f = MainFrame::Get();
    if (!f || !f->DrawingToolbox()->HasForm()) return true;
    f->DrawingToolbox()->RemoveForm();
    uiPostCommand(f, command);
    return false;
}

// Does not look for an existing 3D view; Show3dView and Get3dView test for one before calling.
bool Create3dView() {
    MainFrame* f = MainFrame::Get();
    QWidget* view = f ? uiMake3dView(nullptr) : nullptr;
    if (!view) {
        ShowMessageBox(kCreate3dViewFailedText, utMB_OK);
        return false;
    }
    f->MdiClient()->AddViewFrame(view, ChildFrame::Kind::View3d);
    // uiMake3dView returns a plain widget, so the typed view is fetched separately for its title.
    q3dGraphicsView* created = q3dGetView();
    if (!created) return false;
    created->SetFrameTitle(rsGetString(k3dViewTitle));
    // The document's views changed: it hands the 3D view its double-click handlers.
    if (apCadDocumentHost* host = uiGetCadDocumentHost())
        if (CorvaneCadDoc* doc = host->GetDocument()) doc->OnChangedViewList();
    return true;
}

void Show3dView() {
    if (q3dGraphicsView* view = q3dGetView())
        view->ActivateView();
    else
        Create3dView();
}

// Can return null even with create set, when making the view fails.
q3dGraphicsView* Get3dView(bool create) {
    if (!q3dGetView() && create) Create3dView();
    return q3dGetView();
}

bool Is3dViewActive() {
    MainFrame* f = MainFrame::Get();
    q3dGraphicsView* view = q3dGetView();
    // The test of view matters: with no 3D view and another window active both sides would be null
    // and compare equal.
    return f && view && dynamic_cast<q3dGraphicsView*>(f->GetActiveView()) == view;
}

bool Redraw3dView() {
    q3dGraphicsView* view = q3dGetView();
    if (!view) return false;
    view->Redraw(true);
    return true;
}

int UpdateSelectionInfo() {
    if (MainFrame* f = MainFrame::Get()) f->UpdateSelectionSize();
    return 0;
}

// Returns 1 when the wheel was not used: no view, pointer outside it, or a view of another kind.
// The hit test needs view coordinates, but the view is given the original screen coordinates.
int ForwardMouseWheel(int flags, int delta, int screenX, int screenY) {
    MainFrame* f = MainFrame::Get();
    QWidget* view = f ? f->GetActiveView() : nullptr;
    if (!view) return 1;
    const QPoint local = view->mapFromGlobal(QPoint(screenX, screenY));
    if (!view->rect().contains(local)) return 1;
    if (auto* v3 = dynamic_cast<q3dGraphicsView*>(view)) return v3->OnMouseWheel(flags, delta, screenX, screenY);
    if (auto* v2 = dynamic_cast<vcCadView*>(view)) return v2->OnMouseWheel(flags, delta, screenX, screenY);
    return 1;
}
