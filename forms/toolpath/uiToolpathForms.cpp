#include "uiToolpathForms.h"

#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apDocumentCommands.h"
#include "uiGeometrySelectorModel.h"
#include "veEntityGroup.h"
#include "uiAppCommands.h"
#include "uiCommandRouter.h"
#include "uiBevelCarveForm.h"
#include "uiDrillForm.h"
#include "uiFlutingForm.h"
#include "uiGeometrySelectorDialog.h"
#include "uiInlayForm.h"
#include "uiPocketMachineForm.h"
#include "uiTapercutForm.h"
#include "uiTextureForm.h"
#include "uiToolpathFormCommon.h"
#include "uiProfileMachineForm.h"
#include "uiTabForm.h"
#include "uiImportedToolpathForm.h"
#include "uiQuickEngraveDialog.h"
#include "uiRoughMachineForm.h"
#include "uiFinishMachineForm.h"

namespace {

constexpr int kDrillingCommand = 33067;

bool ShowDrillForm(std::unique_ptr<uiDrillForm> form) {
    return uiShowToolpathForm(std::move(form), uiDrillForm::kTemplateId, uiDrillForm::kCaptionId, uiDrillForm::kIconId);
}

// Re-editing a drilling toolpath: its values into a new form shown in the toolbox.
bool EditDrillingToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiDrillForm>(true);
    if (!form->DrillModel().LoadFromToolpath(toolpath)) return false;
    return ShowDrillForm(std::move(form));
}

}  // namespace

void uiRegisterToolpathForms() {
    uiInstallGeometrySelector();
    apSetGeometrySelectorHook(&RunSelectByFilter);
    SetShow3dViewHook([] { Show3dView(); });
    RegisterDrillFormEditingDialog(&EditDrillingToolpath);
    // At the MainFrame level: installing the router clears the Application level,
    // and this runs before it is installed.
    uiGetCommandRouter().Routes().Register(apCommandLevel::MainFrame, kDrillingCommand, apToolpathCommandHandler([](int) { ShowDrillForm(std::make_unique<uiDrillForm>(true)); }));
    uiRegisterTapercutForm();
    uiRegisterProfileForms();
    uiRegisterPocketMachineForm();
    uiRegisterInlayForm();
    uiRegisterFlutingForm();
    uiRegisterBevelCarveForm();
    uiRegisterTextureForm();
    uiRegisterImportedToolpathForm();
    uiRegisterQuickEngraveDialog();
    uiRegisterRoughMachineForm();
    uiRegisterFinishMachineForm();
}
