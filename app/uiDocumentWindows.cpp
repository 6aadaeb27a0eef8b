/*
 * Ties the open document to the running Qt program. uiInstallDocumentHost makes one document host
 * over gWindows, sets the shell, key queries and clipboard, and puts the document's commands into
 * the router; uiRemoveDocumentHost takes all this down again. In between, uiDocumentWindows works
 * on the main window and view frames, while uiAppDocumentShell answers the document's requests,
 * several of them by callbacks that may be unset. The functions here read gHost afresh and take
 * null to mean that no host is installed.
 */
#include "uiDocumentWindows.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apDocumentCommands.h"
#include "apWindowLayout.h"
#include "mcMaterialBlock.h"
#include "dcVectorEditing.h"
#include "q3dDrawable.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDocumentForms.h"
#include "uiFileFilters.h"
#include "uiFloatingLayout.h"
#include "uiQtClipboard.h"
#include "uiViewFrames.h"
#include "utCommonControls.h"
#include "utAppShell.h"
#include "vcSelectionList.h"

#include <QFileDialog>
#include <QTimer>

#include <memory>

namespace {

constexpr int kNotesCommand = 33255;
constexpr const char* kWindowLayoutSection = "WindowLayout";

// The status bar's read-out of the selection (its size and count) follows the
// open document's selection on every road that changes it, not only on those
// that remember to say so: each change asks for one refresh at the next pass of
// the event loop, so a change of many objects at once refreshes it once.
class SelectionReadout : public vcSelectionMonitor {
public:
    // Lets go of the previous document's selection before watching the new one, and asks for a
    // refresh at once so that the read-out does not keep the old document's figures.
    void Follow(vcSelectionList* selection) {
        Detach();
        Attach(selection);
        Ask();
    }
    void ObjectAdded(vcCadObject*) override { Ask(); }
    void ObjectRemoved(vcCadObject*) override { Ask(); }
    void SelectionChanged() override { Ask(); }
    void SelectionTransformed() override { Ask(); }
    void SelectionCleared() override { Ask(); }
    void SelectionEdited() override { Ask(); }

private:
    void Ask() {
        if (asked_) return;
        asked_ = true;
        // Through the context: a read-out taken down drops its pending refresh.
        QTimer::singleShot(0, &context_, [this] {
            // Cleared before the refresh, so a change made while it runs asks for another one.
            asked_ = false;
            ::UpdateSelectionInfo();
        });
    }
    QObject context_;
    bool asked_ = false;
};

uiDocumentWindows gWindows;
// Owns the host between installation and removal; other code gets the bare pointer through
// uiGetCadDocumentHost and must not keep it past removal.
std::unique_ptr<apCadDocumentHost> gHost;
std::unique_ptr<SelectionReadout> gReadout;
uiSavePathChooser gSaveChooser;
uiQtClipboard gClipboard;

// Looked up on each call rather than stored, so no pointer is left behind once the frame is
// deleted. Null without a main frame, an MDI client or a design frame.
ChildFrame* DesignFrame() {
    MainFrame* frame = MainFrame::Get();
    return frame && frame->MdiClient() ? frame->MdiClient()->FindFrame(ChildFrame::Kind::Design2d) : nullptr;
}

// A design frame's close button asks about the document; the frame itself is
// closed by the close command (57602), which closes the document with it.
bool CanCloseFrame() {
    if (!gHost || !gHost->GetDocument()) return true;
    // The answer to the close query is false even when the user agrees: the posted command does
    // the closing later. The modified flag is cleared first, so that command finds an unmodified
    // document.
    if (gHost->SaveModifiedDocument(false)) {
        gHost->GetDocument()->SetModifiedFlag(false);
        PostCommand(57602);
    }
    return false;
}

unsigned ViewModifierKeys() {
    const Qt::KeyboardModifiers held = uiKeyboardModifiers();
    return (held & Qt::ShiftModifier ? q3dKeyShift : 0u) | (held & Qt::ControlModifier ? q3dKeyCtrl : 0u) |
           (held & Qt::AltModifier ? q3dKeyAlt : 0u);
}

// Unlike the view's keys, Alt is not reported here.
unsigned EditingKeys() {
    const Qt::KeyboardModifiers held = uiKeyboardModifiers();
    return (held & Qt::ShiftModifier ? dcKeyShift : 0u) | (held & Qt::ControlModifier ? dcKeyCtrl : 0u);
}

// 33255: the job notes. "Notes" changes, and the document is modified, only
// when the text did; the dialog's rectangle is kept either way.
void ShowNotes(int) {
    CorvaneCadDoc* document = gHost ? gHost->GetDocument() : nullptr;
    if (!document) return;
    const std::string old = document->GetNotes();
    // The stored rectangle has exclusive right and bottom edges, QRect inclusive ones. Stored
    // edges 100 to 500 become a QRect from 100 to 499, 400 pixels wide, and the +1 on the way back
    // gives 500 again. An empty one is passed as a null QRect.
    const dcScreenRect& kept = document->GetNotesRect();
    const QRect rect =
        kept.IsEmpty() ? QRect() : QRect(QPoint(kept.left, kept.top), QPoint(kept.right - 1, kept.bottom - 1));
    uiNotesDialog dialog(QString::fromStdString(old), rect, MainFrame::Get());
    // Cancelling leaves both the notes and the stored rectangle as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string text = dialog.notes.toStdString();
    if (text != old) {
        document->SetString("Notes", text);
        document->SetModifiedFlag(true);
    }
    const QRect r = dialog.rectangle;
    document->SetNotesRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
}

// QRect::right() is left + width - 1, so a frame at x 10 with width 300 reports 309 and is stored
// as 310. FromLayoutRect takes the 1 off again; the two must stay exact opposites, or windows
// would change size with each save and restore.
q3dRect ToLayoutRect(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }
QRect FromLayoutRect(const q3dRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// False for a missing frame, with the state left untouched.
bool FrameState(QWidget* frame, vwmState& state) {
    if (!frame) return false;
    state.visible = frame->isVisible();
    state.maximised = frame->isMaximized();
    // A zoomed or minimised frame keeps the placement it comes back to.
    const bool normal = !frame->isMaximized() && !frame->isMinimized();
    state.rect = ToLayoutRect(normal ? frame->geometry() : frame->normalGeometry());
    return true;
}

void PlaceFrame(QWidget* frame, const vwmState& state) {
    if (!frame) return;
    // Geometry comes before visibility, so a hidden frame appears already in its place.
    frame->setGeometry(FromLayoutRect(state.rect));
    frame->setVisible(state.visible);
}

ChildFrame* Frame3d() {
    MainFrame* frame = MainFrame::Get();
    return frame && frame->MdiClient() ? frame->MdiClient()->FindFrame(ChildFrame::Kind::View3d) : nullptr;
}

// The main window and the view frames for the document's window layout.
class LayoutViews : public apLayoutViews {
public:
    bool MainWindow(vwmState& state) override { return FrameState(MainFrame::Get(), state); }
    // The leading :: is needed because this member hides the free function of the same name.
    bool DesignFrame(vwmState& state) override { return FrameState(::DesignFrame(), state); }
    bool View3dFrame(vwmState& state) override { return FrameState(Frame3d(), state); }
    void CascadeFrames() override {
        if (MainFrame* frame = MainFrame::Get(); frame && frame->MdiClient()) frame->MdiClient()->cascadeSubWindows();
    }
    void PlaceDesignFrame(const vwmState& state) override { PlaceFrame(::DesignFrame(), state); }
    void Place3dFrame(const vwmState& state) override { PlaceFrame(Frame3d(), state); }
};

}  // namespace

// ---- the windows ----------------------------------------------------------------------------

void uiDocumentWindows::CloseDrawingToolboxForm() {
    if (MainFrame* frame = MainFrame::Get()) frame->CloseToolboxForm(false);
}

void uiDocumentWindows::BuildDrawingToolboxPages() {
    if (MainFrame* frame = MainFrame::Get()) frame->BuildDrawingToolboxPages();
}

void uiDocumentWindows::SaveWindowLayout(CorvaneCadDoc& document) {
    MainFrame* frame = MainFrame::Get();
    if (!frame) return;
    // The docking layout is kept only while no job setup is open and the document's layout flag is
    // set.
    if (!apIsJobSetupOpen() && document.GetLayoutFlag()) frame->SavePaneLayout();
    // The document's windows go into the list whatever the docking layout did.
    LayoutViews views;
    // Fills the list from the current windows first; the next line then writes the list to its
    // section.
    apSaveWindowLayout(GetWindowStateList(), document, views, apLayoutOptionsNow());
    GetWindowStateList().Save(kWindowLayoutSection);
}

void uiDocumentWindows::RestoreWindowLayout(CorvaneCadDoc& document) {
    LayoutViews views;
    // Works from the list in memory; the stored section is not read again here.
    apRestoreWindowLayout(GetWindowStateList(), document, views, apLayoutOptionsNow());
}

void uiDocumentWindows::RestoreMainWindow() {
    MainFrame* frame = MainFrame::Get();
    // Restricted to a minimised window, because showNormal would also shrink a maximised one.
    if (frame && frame->isMinimized()) frame->showNormal();
}

void uiDocumentWindows::OpenDesignFrame(CorvaneCadDoc& document) {
    MainFrame* frame = MainFrame::Get();
    if (!frame || !frame->MdiClient()) return;
    // An existing design frame is reused, so opening again adds no second one and the close query
    // is set just once per frame.
    if (!DesignFrame()) {
        ChildFrame* child =
            frame->MdiClient()->AddViewFrame(uiMake2dView(frame->MdiClient()), ChildFrame::Kind::Design2d);
        child->SetCloseQuery(&CanCloseFrame);
    }
    TitleChanged(document);
    if (gReadout) gReadout->Follow(document.GetSelection());
    // A new document's job setup form sits in the start-up pane: the working
    // layout would hide it (and leave it open, unseen); its OK switches.
    if (!frame->StartupToolbox() || !frame->StartupToolbox()->HasForm()) frame->SetPaneLayout(false);
}

void uiDocumentWindows::CloseDesignFrame(CorvaneCadDoc&) {
    // The 3D view is one of the document's views: it closes with the document
    // rather than stay behind as an empty window.
    for (ChildFrame* child : {DesignFrame(), Frame3d()}) {
        if (!child) continue;
        // removeSubWindow takes the frame out of the area and clears its parent but does not
        // delete it, so the delete that follows is what frees it.
        if (MainFrame* frame = MainFrame::Get()) frame->MdiClient()->removeSubWindow(child);
        delete child;
    }
}

void uiDocumentWindows::ShowDesignFrame(CorvaneCadDoc& document) {
    ChildFrame* child = DesignFrame();
    if (!child) return;
    // Restored before it is activated and raised, as a minimised frame would otherwise stay an
    // icon.
    if (child->isMinimized()) child->showNormal();
    TitleChanged(document);
    if (MainFrame* frame = MainFrame::Get()) frame->MdiClient()->setActiveSubWindow(child);
    child->raise();
}

void uiDocumentWindows::TitleChanged(CorvaneCadDoc&) {
    if (ChildFrame* child = DesignFrame()) child->UpdateFrameTitle(true);
}

// ---- the document's requests ----------------------------------------------------------------

void uiAppDocumentShell::UpdateSelectionInfo() { ::UpdateSelectionInfo(); }

void uiAppDocumentShell::CloseDrawingForms() {
    MainFrame* frame = MainFrame::Get();
    if (!frame) return;
    // The forms go first, then the toolbox's own pages are built anew in their place.
    frame->DrawingToolbox()->RemoveAllForms();
    frame->BuildDrawingToolboxPages();
}

void uiAppDocumentShell::ShowJobSetupForNewDocument(CorvaneCadDoc&, mcMaterialBlock& block) {
    // The callback gets just the material block. Without a callback the request is dropped, since
    // calling an empty std::function would throw.
    if (showJobSetupForNewDocument) showJobSetupForNewDocument(block);
}

void uiAppDocumentShell::ShowDrawingLayout() {
    MainFrame* frame = MainFrame::Get();
    if (!frame) return;
    frame->SetPaneLayout(false);
    frame->ShowToolboxPane();
}

void uiAppDocumentShell::ResetAfterDocument() {
    // A callback replaces the base class's reset rather than adding to it.
    if (resetAfterDocument)
        resetAfterDocument();
    else
        dcDocumentShell::ResetAfterDocument();
}

bool uiAppDocumentShell::ChooseSavePath(const std::string& proposed, const std::string& defaultExtension,
                                        const std::string& filter, std::string& chosen) {
    // An installed chooser takes the dialog's place and sees the proposed path alone, not the
    // extension or filter. An empty result counts as cancelled, and by then `chosen` has been
    // overwritten.
    if (gSaveChooser) {
        chosen = gSaveChooser(proposed);
        return !chosen.empty();
    }
    QFileDialog dialog(MainFrame::Get(), QString(), QString::fromStdString(proposed));
    dialog.setNameFilters(uiFileDialogFilters(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends this when the typed name has no extension: with "abc", "plate" becomes
    // "plate.abc".
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension));
    // Cancelling the dialog returns before `chosen` is written.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen = dialog.selectedFiles().first().toStdString();
    return true;
}

void uiAppDocumentShell::ShowJobSetupAfterOpen(CorvaneCadDoc&, mcMaterialBlock&, bool imported) {
    if (showJobSetupAfterOpen) showJobSetupAfterOpen(imported);
}

void uiAppDocumentShell::SimulateToolpath(CorvaneCadDoc& document) {
    if (simulateToolpath) simulateToolpath(document);
}

// No callback counts as a closed panel.
bool uiAppDocumentShell::IsPreviewPanelOpen() { return isPreviewPanelOpen && isPreviewPanelOpen(); }

void uiAppDocumentShell::ShowSimulationRelief() {
    if (showSimulationRelief) showSimulationRelief();
}

// The shell's address is handed to SetDocumentShell, so it has to be one lasting object; the
// function's static provides that.
uiAppDocumentShell& uiGetAppDocumentShell() {
    static uiAppDocumentShell shell;
    return shell;
}

// An empty chooser brings the file dialog back.
void uiSetSavePathChooser(uiSavePathChooser chooser) { gSaveChooser = std::move(chooser); }

// ---- installation ---------------------------------------------------------------------------

bool uiInstallDocumentHost() {
    // The shell, key queries and clipboard are set before the host exists, so they are in place
    // before a document can be opened through it.
    SetDocumentShell(&uiGetAppDocumentShell());
    SetModifierKeysQuery(&ViewModifierKeys);
    SetKeyStateHook(&EditingKeys);
    SetClipboard(&gClipboard);
    gHost = std::make_unique<apCadDocumentHost>(&gWindows);
    gReadout = std::make_unique<SelectionReadout>();
    // The pointer is not owned by its receiver; removal sets it to null before gHost is freed.
    apSetDocumentHost(gHost.get());
    apRegisterDocumentCommands(uiGetCommandRouter().Routes(), *gHost);
    uiRegisterDocumentFormCommands(uiGetCommandRouter().Routes());
    // Only the handler is given; the two empty slots add no rules of their own.
    uiGetCommandRouter().Routes().Register(apCommandLevel::Document, kNotesCommand, {&ShowNotes, {}, {}});
    uiGetCommandRouter().Routes().Register(apCommandLevel::MainFrame, utCMD_UPDATE_DOC_TITLE,
                                           {[](int) {
                                                if (gHost) gHost->UpdateDocTitle();
                                            },
                                            {},
                                            {}});
    return true;
}

void uiRemoveDocumentHost() {
    // Without a host there is nothing to undo, so a second call returns here.
    if (!gHost) return;
    // The document goes first, while the host, its windows, the routes and the shell are still
    // there for whatever its closing asks for. The routes follow, because the document commands
    // were registered with a reference to the host that is freed below.
    gHost->DestroyDocument();
    uiGetCommandRouter().Routes().Unregister(apCommandLevel::MainFrame, utCMD_UPDATE_DOC_TITLE);
    apUnregisterDocumentCommands(uiGetCommandRouter().Routes());
    uiUnregisterDocumentFormCommands(uiGetCommandRouter().Routes());
    uiGetCommandRouter().Routes().Unregister(apCommandLevel::Document, kNotesCommand);
    apSetDocumentHost(nullptr);
    gHost.reset();
    // Destroying the read-out also destroys its timer context, so a refresh still waiting in the
    // event loop does not run.
    gReadout.reset();
    SetClipboard(nullptr);
    SetKeyStateHook(nullptr);
    SetModifierKeysQuery(nullptr);
    SetDocumentShell(nullptr);
}

apCadDocumentHost* uiGetCadDocumentHost() { return gHost.get(); }

// Wraps a floating window's two callbacks in the layout's own state type. Both are captured by
// value, so they and whatever they refer to must stay usable for as long as the registration is.
void uiRegisterFloatingLayoutWindow(const std::string& name, std::function<uiFloatingPlacement()> save,
                                    std::function<void(const uiFloatingPlacement&)> restore) {
    apRegisterLayoutWindow(name, {[save](vwmState& state) {
                                      const uiFloatingPlacement p = save();
                                      // A window that does not exist reports false and leaves the
                                      // state unfilled, as FrameState does for a missing frame.
                                      if (!p.exists) return false;
                                      state.visible = p.visible;
                                      state.rect = ToLayoutRect(p.rect);
                                      return true;
                                  },
                                  [restore](const vwmState& state) {
                                      restore({true, state.visible, FromLayoutRect(state.rect)});
                                  }});
}
