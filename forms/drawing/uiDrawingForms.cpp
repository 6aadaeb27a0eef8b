/*
 * Connects the drawing forms to the program's shared registries: two main-frame commands, the
 * layer bar's factory, the layer window's saved placement, the dialog runners and then each family
 * of forms. Little is created here; the callbacks look up the open document or window when they
 * run.
 */
#include "uiDrawingForms.h"

#include <QApplication>

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apWindowLayout.h"
#include "uiBlockCopyForm.h"
#include "uiCommandRouter.h"
#include "uiCurveFitForm.h"
#include "uiDrawingDialogRunners.h"
#include "uiLayerManagementDialog.h"
#include "uiLayerSelection.h"
#include "uiMeasureForm.h"
#include "uiOffsetForm.h"
#include "uiPropertyDialogs.h"
#include "uiShapeForms.h"
#include "uiTextAutoLayoutForm.h"
#include "uiSnappingDialog.h"
#include "uiTransformForms.h"
#include "uiTrimForm.h"
#include "vcCadBitmap.h"
#include "uiWrapTextDialog.h"
#include "uiFitVectorsForm.h"

namespace {
constexpr int kLayerWindowCommand = 33259;
constexpr int kSnapSettingsCommand = 33151;
}  // namespace

void uiRegisterDrawingForms() {
    // The main-frame level survives installing the router, which clears the
    // application level.
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    // The three callbacks toggle the window, report whether a document is open, and report whether
    // the window is showing. The last tests the instance for null first, as the window may not
    // exist yet.
    routes.Register(apCommandLevel::MainFrame, kLayerWindowCommand,
                    {[](int) { ToggleLayerManagementDialog(); }, [](int) { return CorvaneCadDoc::GetOpen() != nullptr; },
                     [](int) {
                         const uiLayerManagementDialog* d = uiLayerManagementDialog::Instance();
                         return d && d->isVisible();
                     }});
    // The two empty callbacks supply no enabled or checked test for this command.
    routes.Register(apCommandLevel::MainFrame, kSnapSettingsCommand, {[](int) { RunSnappingDialog(); }, {}, {}});
    // The document is looked up on each call of the factory, so the bar gets the layers of the one
    // open then, or null when there is none.
    uiSetFormFactory(uiLayerSelection::kTemplate, []() -> std::unique_ptr<utTaskPanelDlg> {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        return std::make_unique<uiLayerSelection>(doc ? &doc->GetCadLayerManager() : nullptr);
    });
    uiRegisterFloatingLayoutWindow(kLayerWindowLayoutName, &SaveLayerManagementPlacement,
                                   &RestoreLayerManagementPlacement);
    uiRegisterDrawingDialogRunners();
    // A second way to the same bitmap dialog: this hook serves vcCadBitmap itself, the runner
    // serves requests made by kind.
    vcCadBitmap::SetPropertiesDialog(
        [](vcCadBitmap& bitmap) { ShowBitmapPropertiesDialog(bitmap, QApplication::activeWindow()); });
    uiRegisterShapeForms();
    uiRegisterMeasureForm();
    uiRegisterTransformForms();
    uiRegisterOffsetAndJoinForms();
    uiRegisterEditingForms();
    uiRegisterWrapTextDialog();
    uiRegisterFitVectorsForm();
    uiRegisterTextForms();
    uiRegisterCopyForms();
    uiRegisterCurveFitAndDistortionForms();
}
