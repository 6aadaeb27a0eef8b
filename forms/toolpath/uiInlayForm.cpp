#include "uiInlayForm.h"

#include <QPushButton>

#include "MainFrame.h"
#include "apCommandChecks.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "uiPocketMachineForm.h"
#include "uiProfileMachineForm.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 260;

bool CtrlHeld() { return (uiKeyboardModifiers() & Qt::ControlModifier) != 0; }

}  // namespace

uiInlayForm::uiInlayForm(QWidget* parent) : utTaskPanelDlg(parent) {
    // The male part, cut as a profile outside the vectors, is set into the
    // female part: the inlay pocket and the profile inside the vectors.
    uiJobLabel(this, kMaleHeading, "Male part", {12, 8, 200, 16}, true);
    uiJobButton(this, 1835, "Male Inlay Profile", {20, 28, 196, 24});
    uiJobButton(this, 1026, "Stepped Male Inlay Profile", {20, 56, 196, 24});
    uiJobLabel(this, kFemaleHeading, "Female part", {12, 92, 200, 16}, true);
    uiJobButton(this, kInlayPocketButton, "Inlay Pocket", {20, 112, 196, 24});
    uiJobButton(this, 1839, "Female Inlay Profile", {20, 140, 196, 24});
    uiJobButton(this, 1840, "", {20, 168, 94, 24})->setVisible(false);
    uiJobButton(this, 1841, "", {122, 168, 94, 24})->setVisible(false);
    uiJobButton(this, 2, "Close", {124, 220, 100, 26});
    setFixedSize(kFormWidth, kFormHeight);
    connect(uiJobControl<QPushButton>(this, kInlayPocketButton), &QPushButton::clicked, this, [this] { OnInlayPocket(); });
    for (const auto& [button, mode] : {std::pair{1835, PROFILE_MALE_INLAY}, std::pair{1026, PROFILE_STEPPED_MALE_INLAY},
                                       std::pair{1839, PROFILE_FEMALE_INLAY}})
        connect(uiJobControl<QPushButton>(this, button), &QPushButton::clicked, this,
                [this, mode = mode] { OnProfileInlay(mode); });
    connect(uiJobControl<QPushButton>(this, 2), &QPushButton::clicked, this, [this] { OnClose(); });
}

uiInlayForm::~uiInlayForm() = default;

void uiInlayForm::OnInlayPocket() {
    if (apStopWhenBusy() || apStopWithoutDocument()) return;
    const bool inTaskPanel = !CtrlHeld();
    if (!apIsMaterialDefined()) {
        apShowJobSetupFirst(uiPocketMachineForm::kCommand, inTaskPanel);
        return;
    }
    // Replaces this form in the toolbox: nothing of it may be touched afterwards.
    ShowPocketMachineForm(std::make_unique<uiPocketMachineForm>(POCKET_INLAY, inTaskPanel));
}

void uiInlayForm::OnProfileInlay(int mode) {
    // Unlike the pocket, no detour through job setup: without material nothing happens.
    if (apStopWhenBusy() || apStopWithoutDocument() || !apIsMaterialDefined()) return;
    // Replaces this form in the toolbox: nothing of it may be touched afterwards.
    ShowProfileForm(std::make_unique<uiProfileMachineForm>(nullptr, mode, true));
}

void uiInlayForm::OnClose() {
    if (MainFrame* frame = MainFrame::Get()) frame->ResetToolpathToolbox();
}

void uiRegisterInlayForm() {
    // At the MainFrame level: installing the router clears the Application level.
    apRegisterToolpathCommand(
        uiGetCommandRouter().Routes(), uiInlayForm::kCommand,
        [](int) {
            auto form = std::make_unique<uiInlayForm>();
            uiInlayForm* shown = form.get();
            if (uiShowInToolpathToolbox(std::move(form), uiInlayForm::kTemplateId, uiInlayForm::kCaptionId,
                                        uiInlayForm::kIconId))
                shown->OnInitDialog();
        },
        {}, apCommandLevel::MainFrame);
}
