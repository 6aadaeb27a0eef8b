/*
 * Connects command numbers to handlers and carries out the application-level ones, from file
 * dialogs and panes to help documents. RegisterAppCommands fills the route table; each entry is an
 * apCommandHandler built by Run, with a function to run and, where needed, a rule for when it is
 * enabled. The handlers mostly check whether the application is busy or has a document and then
 * pass the work to the document host, the main frame or the desktop. Two replaceable functions are
 * shared state: the file chooser and the maker of the preview form. Toolpath forms reach their
 * toolbox through uiShowInToolpathToolbox.
 */
#include "uiAppCommands.h"

#include "apCadDocumentHost.h"

#include "CAboutDlg.h"
#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "apCommandChecks.h"
#include "apCommandTable.h"
#include "apDocumentEntry.h"
#include "apDocumentHost.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "uiFileFilters.h"
#include "uiOptionsDialog.h"
#include "uiProcessAllFilesDialog.h"
#include "utCommonControls.h"
#include "utDataFolders.h"
#include "utMessageBox.h"
#include "utResourceLocator.h"
#include "vwmStateList.h"

#include <QFileDialog>

#include <csignal>

namespace {

constexpr int kOpenCommand = 57601;
constexpr int kImportCommand = 32849;

// While this is empty, ChooseFile opens the desktop's dialog.
uiFileChooser gChooser;
// Empty until uiSetToolpathPreviewFormMaker fills it; the preview command is disabled as long as
// it is.
std::function<std::unique_ptr<utTaskPanelDlg>()> gPreviewMaker;
constexpr int kPreviewCommand = 32913;

// An installed chooser answers alone and no dialog is built. Otherwise a modal dialog over the
// main frame picks one existing file. Cancelling and accepting with nothing selected both give an
// empty string, so callers need to test only for that.
std::string ChooseFile(unsigned filterText, const char* defaultExtension) {
    if (gChooser) return gChooser(filterText, defaultExtension);
    QFileDialog dialog(MainFrame::Get());
    dialog.setNameFilters(uiFileDialogFilters(rsGetString(filterText)));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QString::fromLatin1(defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

// Adapts a parameterless rule to the handler's signature, which passes the command number. Without
// a rule h.enabled stays unset rather than holding a wrapper around an empty function, which would
// throw when called.
apCommandHandler Run(std::function<void(int)> run, std::function<bool()> enabled = {}) {
    apCommandHandler h;
    h.run = std::move(run);
    if (enabled) h.enabled = [enabled = std::move(enabled)](int) { return enabled(); };
    return h;
}

// Opens a document or page with the desktop; its error box when that fails.
void OpenWithDesktop(const std::string& target) {
    const int result = utHyperLink::GotoURL(QString::fromStdString(target));
    // Results up to and including 32 count as failures: 32 brings up the error box, 33 does not.
    if (result <= 32) utHyperLink::ReportError(result);
}

// A document the locator did not find has an empty path, which the desktop would
// take for the current folder: its command stays disabled instead.
apCommandHandler OpenLocatedDocument(const std::string& (ResourceLocator::*path)() const) {
    // The member pointer is captured, not the path, so both functions ask the locator afresh each
    // time. A path that becomes known after registration is therefore picked up.
    return Run([path](int) { OpenWithDesktop((GetResourceLocator().*path)()); },
               [path] { return !(GetResourceLocator().*path)().empty(); });
}

// ---- files ----------------------------------------------------------------------------

void OpenFile(int) {
    // The checks come before the file dialog, so a refused command never asks the user for a file.
    // The busy test stands first and spares a working application the attempt to close the drawing
    // form.
    if (apIsBusy() || apStopToCloseDrawingForm(kOpenCommand)) return;
    if (!apCheckDocumentLibrary()) return;
    const std::string path = ChooseFile(210, "ktp");
    // An empty path means the choice was cancelled. With a document still open the drawing toolbox
    // is shown again; without one nothing happens.
    if (!path.empty())
        apOpenDocumentFile(path);
    else if (apHasDocument())
        ShowDrawingToolbox(false);
}

void ImportFile(int) {
    // Unlike opening, importing needs a document to import into, so that is tested before the
    // drawing form is asked to close.
    if (apIsBusy() || !apHasDocument() || apStopToCloseDrawingForm(kImportCommand)) return;
    const std::string path = ChooseFile(211, "dxf");
    if (!path.empty()) apImportChosenFile(path);
}

void AfterOpen(int) {
    MainFrame* frame = MainFrame::Get();
    // Changes the layout only when no document is there; after a successful open this does
    // nothing.
    if (!apHasDocument() && frame) frame->SetPaneLayout(true);
}

// The batch dialog's way to the documents: the program's own open and close.
class AppBatchHost : public apBatchHost {
public:
    bool OpenDocumentFile(const std::string& path) override { return apOpenDocumentFile(path); }
    // The material block's box is emptied only once the document is really gone. If one is still
    // there after the close, the block keeps its size.
    void CloseDocument() override {
        apGetDocumentHost().CloseDocument();
        if (!apHasDocument()) GetAppMaterialBlock().Box = geBox3();
    }
    void SetBatchRunning(bool running) override { apSetBatchRunning(running); }
    bool IdleSeen() const override { return uiIdleWatcher::IdleSeen(); }
    void ClearIdleSeen() override { uiIdleWatcher::ClearIdleSeen(); }
};

void ShowBatchDialog(int) {
    // Static, because the dialog goes on living after this function returns and may call the host
    // then.
    static AppBatchHost host;
    // One batch dialog at a time: a second command while it exists leaves the first as it is.
    if (uiProcessAllFilesDialog::Instance()) return;
    auto* dialog = new uiProcessAllFilesDialog(host);
    // Shown here only if the constructor has not already done so.
    if (dialog->isHidden()) dialog->show();
}

// ---- panes and views -------------------------------------------------------------------

void ShowDrawingPane(int) {
    if (MainFrame* frame = MainFrame::Get()) frame->ShowToolbox(true, false);
}

void RestoreWindowLayout(int) {
    MainFrame* frame = MainFrame::Get();
    if (!frame) return;
    // The pane layout is loaded only after the state list has loaded. If either step fails,
    // control falls through to the default arrangement below, and the document windows' states are
    // not restored.
    if (GetWindowStateList().Load("WindowLayout") && frame->LoadPaneLayout()) {
        apGetDocumentHost().RestoreWindowStates();
        return;
    }
    // The job setup an opened drawing asks for stays: taking it away unseen
    // would leave the block sized to the drawing without the user's word.
    if (!apIsJobSetupOpen()) frame->DrawingToolbox()->RemoveForm();
    frame->ShowToolbox(true, false);
}

// ---- program ---------------------------------------------------------------------------------

void ShowOptions(int) {
    CorvaneOptions options(MainFrame::Get());
    // The choices are applied on acceptance only; cancelling drops them with the dialog.
    if (options.exec() == QDialog::Accepted) options.ApplyToOptions();
}

void ExitProgram(int) {
    // Goes through the window's close rather than quitting outright, so the frame can still
    // refuse, as it does while a calculation is running.
    if (MainFrame* frame = MainFrame::Get()) frame->close();
}

#ifndef NDEBUG
// Exercises the crash report: a fault the handler must catch.
void ProvokeCrash(int) {
    ShowMessageBox("Assigning to NULL ptr");
    std::raise(SIGSEGV);
}
#endif

}  // namespace

std::string uiChooseFile(unsigned filterText, const char* defaultExtension) {
    return ChooseFile(filterText, defaultExtension);
}

void uiSetFileChooser(uiFileChooser chooser) { gChooser = std::move(chooser); }

CorvaneTaskPanelGroup* uiShowInToolpathToolbox(std::unique_ptr<utTaskPanelDlg> form, int templateId, int captionId,
                                               int iconId, bool pageStep, bool buildPages) {
    MainFrame* frame = MainFrame::Get();
    // A refusal comes before anything in the toolbox is touched. The form belongs to the
    // parameter, so it is destroyed on return and callers must not keep using a pointer to it.
    if (!frame || !form || apIsBusy()) return nullptr;
    frame->ActivatePane(MainFrame::kToolpathPane);
    CorvaneAppToolbox* box = frame->ToolpathToolbox();
    box->RemoveAllForms();
    // The form is questioned here because the next line moves it away and leaves the pointer null.
    if (pageStep && !form->fitsSplitter) frame->BuildToolpathToolboxPages(buildPages);
    return box->ShowForm(std::move(form), templateId, captionId, iconId);
}

void uiRegisterToolpathFormCommand(apCommandRoutes& routes, int command, uiToolpathFormMaker make, int templateId,
                                   int captionId, int iconId, std::function<bool()> argument) {
    apRegisterToolpathCommand(
        routes, command,
        [make = std::move(make), argument, templateId, captionId, iconId](int) {
            // The argument function is called when the command runs, not at registration, so the
            // form gets the value of that moment; without such a function it gets true. A null
            // form from the maker is turned away by uiShowInToolpathToolbox.
            if (make) uiShowInToolpathToolbox(make(argument ? argument() : true), templateId, captionId, iconId);
        },
        argument);
}

void uiSetToolpathPreviewFormMaker(std::function<std::unique_ptr<utTaskPanelDlg>()> maker) {
    gPreviewMaker = std::move(maker);
}

void ShowToolpathPreviewForm() {
    if (!MainFrame::Get() || !gPreviewMaker) return;
    std::unique_ptr<utTaskPanelDlg> form = gPreviewMaker();
    // The raw pointer is taken before the move empties form. It is used only when a group came
    // back, since otherwise the form has already been destroyed.
    utTaskPanelDlg* shown = form.get();
    // Initialised once in the toolbox: the form it replaces has gone by then.
    if (uiShowInToolpathToolbox(std::move(form), 185, 137, 185, true, GetToolpathOpsVisibleWithPreview()) && shown)
        shown->OnInitDialog();
}

void RegisterAppCommands(apCommandRoutes& routes) {
    apRegisterCoreCommands(routes);
    const auto app = apCommandLevel::Application;
    auto reg = [&](int id, apCommandHandler h) { routes.Register(app, id, std::move(h)); };
    auto notBusy = [] { return !apIsBusy(); };

    reg(kOpenCommand, Run(OpenFile, notBusy));
    reg(kImportCommand, Run(ImportFile, [] { return apJobSetupClosedAndIdle() && apHasDocument(); }));
    // The same function serves this chooser, so one installed through uiSetFileChooser answers
    // here too.
    apSetSisterFileChooser(ChooseFile);
    reg(kAfterOpenCommand, Run(AfterOpen));
    reg(33603, Run(ShowBatchDialog));
    reg(kPreviewCommand, Run([](int) {
        // Being busy is tested here and not in the enabled rule, which asks only for a maker. The
        // entry can therefore look available during a calculation and still do nothing.
        if (!apIsBusy()) ShowToolpathPreviewForm();
    }, [] { return gPreviewMaker != nullptr; }));
    reg(57665, Run(ExitProgram));

    reg(32917, Run([](int) { Show3dView(); }));
    reg(32918, Run([](int) {
        if (apHasDocument()) apGetDocumentHost().ShowDesignView();
    }));
    // Shared by the two commands that bring up the toolpaths and drawing panes: both are disabled
    // while a new document's setup is pending.
    const auto noSetupPending = [] { return !apIsNewDocumentSetupPending(); };
    reg(32915, Run([](int) { ShowToolpathsPane(); }, noSetupPending));
    reg(32974, Run(ShowDrawingPane, noSetupPending));
    reg(33250, Run(RestoreWindowLayout));

    reg(33251, Run(ShowOptions));
    reg(57664, Run([](int) { ShowAboutBox(); }));
    for (int id : {57666, 57668, 57670}) reg(id, OpenLocatedDocument(&ResourceLocator::GetHelpPath));
    reg(33042, OpenLocatedDocument(&ResourceLocator::GetWhatsNewPath));
    reg(33601, OpenLocatedDocument(&ResourceLocator::GetPostProcessorGuidePath));
    reg(33022, Run([](int) { OpenWithDesktop(rsGetString(kSupportPageText)); }));
    reg(33023, Run([](int) { OpenWithDesktop(rsGetString(kForumPageText)); }));
    reg(33041, Run([](int) { OpenWithDesktop(rsGetString(kTutorialPageText)); }));
    // The folder is asked for when the command runs, not while registering.
    reg(33600, Run([](int) { OpenWithDesktop(GetAppDataFolder()); }));
    reg(33389, Run([](int) { apStartUpdateProgram(); }));
#ifndef NDEBUG
    reg(33120, Run(ProvokeCrash));
#endif
}
