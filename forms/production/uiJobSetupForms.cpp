/*
 * Connects the job setup and material setup forms with the main frame. uiRegisterJobSetupForms
 * installs the routes, hooks and shell callbacks. Through these a command, a new document or an
 * opened file reaches one of the show functions, which creates a form, hands it to a toolbox and
 * initialises it if the toolbox took it. The forms send their requests back through the one gHost
 * object, and those that close a form or change the layout are queued for the event loop.
 */
#include "uiJobSetupForms.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "SheetForm.h"
#include "ToolpathPosForm.h"
#include "apCommandChecks.h"
#include "apStartupHooks.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "mcToolpathPosData.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "uiJobSetupHost.h"

namespace {

constexpr int kJobSetupCommand = 32937;
constexpr int kMaterialSetupCommand = 32904;

// The forms' requests on the main frame. Closing waits for the event loop: the
// form that asks is still running its handler.
class AppJobSetupHost : public uiJobSetupHost {
public:
    void PostCommand(int command) override { uiPostCommand(uiCommandTarget(), command); }
    void CloseJobSetupForm(bool newDocument) override {
        // The toolbox and its current form are looked up when the queued call runs, because
        // another form may have taken the place by then and must stay.
        Later([newDocument](MainFrame& frame) {
            CorvaneAppToolbox* box = newDocument ? frame.StartupToolbox() : frame.DrawingToolbox();
            if (!box || !qobject_cast<SheetForm*>(box->GetCurrentForm())) return;
            if (newDocument) {
                box->RemoveForm();
            } else {
                frame.CloseToolboxForm(true);
            }
        });
    }
    // After the close: the start-up layout empties the start-up panel.
    void SetPaneLayout(int layout) override {
        // Both calls are queued to the same frame and Qt delivers them in posting order, so a
        // direct call here would overtake the close.
        Later([layout](MainFrame& frame) { frame.SetPaneLayout(layout == 1); });
    }
    void ResetToolpathToolbox() override {
        Later([](MainFrame& frame) {
            CorvaneAppToolbox* box = frame.ToolpathToolbox();
            if (box && qobject_cast<ToolpathPosForm*>(box->GetCurrentForm())) frame.ResetToolpathToolbox();
        });
    }
    void RepaintLeftToolbox() override {
        if (MainFrame* frame = MainFrame::Get()) frame->InvalidateLeftToolbox();
    }
    // Without the leading :: the name would find this member, which would call itself without end.
    void Redraw3dView() override { ::Redraw3dView(); }
    void FocusDesignView() override {
        if (MainFrame* frame = MainFrame::Get())
            if (QWidget* view = frame->GetActiveView()) view->setFocus();
    }

private:
    template <class F>
    static void Later(F f) {
        // The functor runs after the caller has returned, so it must capture by value. The
        // QPointer turns null when the frame is destroyed, and as context object the frame also
        // takes its waiting calls with it.
        QPointer<MainFrame> frame = MainFrame::Get();
        if (!frame) return;
        QMetaObject::invokeMethod(
            frame.data(), [frame, f] {
                if (frame) f(*frame);
            },
            Qt::QueuedConnection);
    }
};

AppJobSetupHost gHost;

// `shown` is taken before the move and may be used only when ShowForm returns true. After a
// refusal the form may already be destroyed.
void ShowSheetForm(CorvaneAppToolbox* box, mcMaterialBlock& block, const SheetFormOptions& options) {
    if (!box) return;
    auto form = std::make_unique<SheetForm>(&block, options);
    SheetForm* shown = form.get();
    if (box->ShowForm(std::move(form), SheetForm::kTemplateId, SheetForm::kCaptionId, SheetForm::kTemplateId))
        shown->OnInitDialog();
}

}  // namespace

void uiRunJobSetupCommand() {
    MainFrame* frame = MainFrame::Get();
    // These tests come before RemoveAllForms, so a refused command leaves the forms in the toolbox
    // as they are.
    if (!frame || apStopWhenBusy() || SheetFormModel::IsJobSetupFormOpen()) return;
    frame->DrawingToolbox()->RemoveAllForms();
    ShowSheetForm(frame->DrawingToolbox(), GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
    frame->ShowToolboxPane();
}

void uiShowJobSetupForNewDocument(mcMaterialBlock& block) {
    MainFrame* frame = MainFrame::Get();
    if (!frame) return;
    frame->ActivatePane(MainFrame::kStartupPane);
    ShowSheetForm(frame->StartupToolbox(), block, SheetFormOptions::ForNewDocument());
}

void uiShowJobSetupForFileWithoutMaterial(bool imported) {
    MainFrame* frame = MainFrame::Get();
    if (!frame) return;
    frame->DrawingToolbox()->RemoveAllForms();
    ShowSheetForm(frame->DrawingToolbox(), GetAppMaterialBlock(), SheetFormOptions::ForFileWithoutMaterial(imported));
    frame->ShowToolboxPane();
}

void uiShowMaterialSetup(int pendingCommand, bool groupBox) {
    auto form = std::make_unique<ToolpathPosForm>(groupBox);
    // Set before the form is shown and initialised, so that both already find the pending command.
    form->Model().pendingCommand = pendingCommand;
    ToolpathPosForm* shown = form.get();
    if (uiShowInToolpathToolbox(std::move(form), ToolpathPosForm::kTemplateId, ToolpathPosForm::kCaptionId,
                                ToolpathPosForm::kTemplateId, pendingCommand == 0))
        shown->OnInitDialog();
}

void uiRunMaterialSetupCommand() {
    if (apStopWhenBusy() || apStopWithoutDocument() || apStopInWrappedView()) return;
    uiShowMaterialSetup(0, true);
}

void uiRegisterJobSetupForms() {
    uiSetJobSetupHost(&gHost);
    // The program's one document shell; the job setup is its part here.
    uiAppDocumentShell& shell = uiGetAppDocumentShell();
    shell.showJobSetupForNewDocument = [](mcMaterialBlock& block) { uiShowJobSetupForNewDocument(block); };
    shell.showJobSetupAfterOpen = [](bool imported) { uiShowJobSetupForFileWithoutMaterial(imported); };
    SetDocumentShell(&shell);
    apSetJobSetupOpenHook([] { return SheetFormModel::IsJobSetupFormOpen(); });
    apSetNewDocumentSetupHook([] { return SheetFormModel::IsNewDocumentSetupOpen(); });
    apSetJobSetupFirstHook([](int command, bool argument) { uiShowMaterialSetup(command, argument); });
    apSetExitHook(apExitStep::ToolpathPosData, [] { FreeJobToolpathPosData(); });
    // The main frame's level: the commands are there while the frame is.
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    // The second function repeats the handler's own busy and form-open tests, so a change to one
    // belongs in the other too.
    routes.Register(apCommandLevel::MainFrame, kJobSetupCommand,
                    {[](int) { uiRunJobSetupCommand(); },
                     [](int) { return !apStopWhenBusy() && !SheetFormModel::IsJobSetupFormOpen(); },
                     {}});
    routes.Register(apCommandLevel::MainFrame, kMaterialSetupCommand,
                    {[](int) { uiRunMaterialSetupCommand(); }, [](int) { return !apStopWhenBusy(); }, {}});
}
