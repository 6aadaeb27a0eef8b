/*
 * Handles two commands and registers them, saving at the main frame level and tiling at the
 * document level. Saving gives a newly made form away to the toolbox, while tiling toggles a
 * dialog reached through its class, so nothing here keeps either window.
 */
#include "mcToolpathOutputForms.h"

#include "ToolpathSaveForm.h"
#include "apCommandChecks.h"
#include "apCommandRoutes.h"
#include "apCommandTable.h"
#include "apDocumentHost.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "uiAppCommands.h"
#include "uiToolpathDicerDialog.h"
#include "utMessageBox.h"

namespace {

constexpr int kSaveToolpathsCommand = 32902;
constexpr int kTilingCommand = 33354;
constexpr unsigned kLeaveWrappedDisplayText = 864;

// The source the save forms read: the program's toolpath list.
mcManagerToolpathSource& ProgramSource() {
    // Built on first use and alive until the program ends, so it outlives a form that reads
    // through this reference.
    static mcManagerToolpathSource source;
    return source;
}

}  // namespace

void RunSaveToolpathsCommand() {
    if (apIsBusy()) return;
    if (!apHasDocument()) {
        apBeep(3000, 250);
        return;
    }
    auto form = std::make_unique<ToolpathSaveForm>(ProgramSource());
    form->OnInitDialog();
    uiShowInToolpathToolbox(std::move(form), 207, 142, 207);
}

void RunTilingCommand() {
    // Zero lets the command go on; another value is the id of the text to show.
    if (const unsigned refusal = DicerCommandRefusal(GetAppMaterialBlock().XYOrigin)) {
        ShowMessageBoxId(refusal, 0x80);
        return;
    }
    if (GetRotaryWrapState().WrapMode != 0) {
        // An answer other than Yes leaves both the wrapped display and the tiling window as they
        // were.
        if (ShowMessageBoxId(kLeaveWrappedDisplayText, utMB_YESNO) != utIDYES) return;
        apGet3dViewHost().ApplyRotaryWrapMode(0);
    }
    uiToolpathDicerDialog::Toggle();
}

void RegisterToolpathOutputCommands(apCommandRoutes& routes) {
    routes.Register(apCommandLevel::MainFrame, kSaveToolpathsCommand, {[](int) { RunSaveToolpathsCommand(); }, {}, {}});
    routes.Register(apCommandLevel::Document, kTilingCommand,
                    {[](int) { RunTilingCommand(); }, {},
                     [](int) {
                         // The instance can be null, which counts as not shown.
                         const uiToolpathDicerDialog* d = uiToolpathDicerDialog::Instance();
                         return d && d->isVisible();
                     }});
}
