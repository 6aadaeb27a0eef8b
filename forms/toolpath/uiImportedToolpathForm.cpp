/*
 * Edits the depths, name and tool of an imported toolpath in a toolbox form. The editing hook
 * loads the model, and ShowImportedToolpathForm shows the form before OnInitDialog fills it.
 * Typing a start depth or a name, or accepting a tool, only sets a flag in the model, whose
 * ApplyEnabled then decides whether Apply can be pressed. The typed values themselves reach the
 * model in OnApply, and on success the preview form takes this form's place.
 */
#include "uiImportedToolpathForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "CCalcEdit.h"
#include "mcTool.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolpath.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiDrawingPanelDialog.h"
#include "uiJobFormControls.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utCommonControls.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 330;
constexpr int kDepthGroupId = 1986;
constexpr int kToolGroupId = 1983;
// The tool database offers these kinds, in its order.
const std::vector<int> kToolKinds = {1, 2, 3, 0, 4, 5, 8};

QString Text(const std::string& s) { return QString::fromStdString(s); }

bool EditImportedToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiImportedToolpathForm>(true);
    // Without a tool the form still opens, showing string 258 and no tool edit.
    form->Model().LoadFromToolpath(&toolpath);
    // The id is tested, not the result of loading: a nil id means that there is no toolpath to
    // edit.
    if (IsNilUuid(form->Model().toolpathId)) return false;
    return ShowImportedToolpathForm(std::move(form));
}

}  // namespace

bool ShowImportedToolpathForm(std::unique_ptr<uiImportedToolpathForm> form) {
    // Taken before the move, which leaves form empty. The toolbox then owns the form, so this
    // pointer may be used only after showing has succeeded.
    uiImportedToolpathForm* shown = form.get();
    if (!uiShowInToolpathToolbox(std::move(form), uiImportedToolpathForm::kTemplateId,
                                 uiImportedToolpathForm::kCaptionId, uiImportedToolpathForm::kIconId))
        return false;
    shown->OnInitDialog();
    return true;
}

uiImportedToolpathForm::uiImportedToolpathForm(bool inTaskPanel, QWidget* parent)
    : utTaskPanelDlg(parent, 0), inTaskPanel_(inTaskPanel) {
    fitsSplitter = true;
    Build();
    setFixedSize(kFormWidth, kFormHeight);
    connect(uiJobControl<QPushButton>(this, 1178), &QPushButton::clicked, this, [this] { OnEditTool(); });
    connect(uiJobControl<QPushButton>(this, 1), &QPushButton::clicked, this, [this] { OnApply(); });
    // Close: the toolbox takes the form away (and deletes it) and shows its pages again.
    connect(uiJobControl<QPushButton>(this, 2), &QPushButton::clicked, this, [] { ResetToolpathToolbox(); });
    // textChanged comes for text set by code as well as by typing; loading_ tells the two apart.
    // Only the flag is set here, and the number stays in the edit until Apply.
    connect(uiJobControl<QLineEdit>(this, 1182), &QLineEdit::textChanged, this, [this] {
        if (loading_) return;
        model_.startDepthEdited = true;
        OnSelectionChanged();
    });
    connect(uiJobControl<QLineEdit>(this, 1047), &QLineEdit::textChanged, this, [this] {
        if (loading_) return;
        model_.nameEdited = true;
        OnSelectionChanged();
    });
}

uiImportedToolpathForm::~uiImportedToolpathForm() = default;

void uiImportedToolpathForm::Build() {
    uiJobGroupBox(this, kDepthGroupId, "Imported Toolpath", {4, 4, kFormWidth - 8, 100});
    uiJobDepthRows(this, 28, "Cut Depth (C)", flValueBound::Any);
    uiJobGroupBox(this, kToolGroupId, "Tool and Position", {4, 110, kFormWidth - 8, 150});
    uiJobLabel(this, 1187, "Tool", {12, 134, 200, 16}, true);
    uiJobLabel(this, 1188, "", {20, 154, 200, 18});
    uiJobButton(this, 1178, "Edit...", {118, 176, 90, 22});
    uiJobPositionRows(this, 204);
    uiJobNameField(this, 266);
    uiJobCalculateRow(this, 296, "Apply");
}

bool uiImportedToolpathForm::OnInitDialog() {
    // Tested before the base class sets anything up, so a form without a toolpath only shows the
    // message.
    if (IsNilUuid(model_.toolpathId)) {
        ShowMessageBox(kNoToolpathText, utMB_OK);
        return false;
    }
    if (!utTaskPanelDlg::OnInitDialog()) return false;
    // The drawing panel's look is given to the group boxes only when the form sits in the task
    // panel.
    if (inTaskPanel_) {
        for (int id : {kDepthGroupId, kToolGroupId}) uiStyleDrawingGroupBox(uiJobControl<utXPGroupBox>(this, id));
    }
    // Nothing is read back after filling, so the model keeps the loaded values exactly until
    // Apply.
    DoDataExchange(false);
    UpdateUnitsLabels();
    OnSelectionChanged();
    return true;
}

void uiImportedToolpathForm::DoDataExchange(bool save) {
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    const bool metric = IsAppInMM();
    if (save) {
        // A value that is no usable number keeps the one before.
        const double start = GetEditDouble(edit(1182));
        if (std::isfinite(start)) model_.startDepth = std::fabs(start);
        const double cut = GetEditDouble(edit(1183));
        if (std::isfinite(cut)) model_.cutDepth = std::fabs(cut);
        model_.name = edit(1047)->text().toStdString();
        return;
    }
    // Without this flag, merely opening the form would mark the start depth and the name as
    // edited.
    loading_ = true;
    SetEditDouble(edit(1182), model_.startDepth, metric, -1);
    SetEditDouble(edit(1183), model_.cutDepth, metric, -1);
    uiJobPositionTexts(this, Text(FormSafeZText(model_.posData)), Text(FormHomeText(model_.posData)));
    edit(1047)->setText(Text(model_.name));
    loading_ = false;
}

void uiImportedToolpathForm::UpdateUnitsLabels() {
    const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
    for (int id : {1085, 1184}) uiJobControl<QLabel>(this, id)->setText(units);
}

// The result tells whether there is a tool. Apply does not follow from it: that button goes by the
// model's own rule.
bool uiImportedToolpathForm::OnSelectionChanged() {
    const mcTool* tool = model_.tool.get();
    auto* name = uiJobControl<QLabel>(this, 1188);
    name->setText(tool ? Text(tool->GetName()) : Text(rsGetString(258)));
    name->setEnabled(tool != nullptr);
    uiJobControl<QWidget>(this, 1178)->setEnabled(tool != nullptr);
    uiJobControl<QWidget>(this, 1)->setEnabled(model_.ApplyEnabled());
    return tool != nullptr;
}

void uiImportedToolpathForm::OnEditTool() {
    if (!model_.tool) return;
    // The tool's shape may change only with Shift and Ctrl held; otherwise only
    // its cutting values.
    const Qt::KeyboardModifiers keys = uiKeyboardModifiers();
    // Both keys are needed; Shift or Ctrl alone gives false.
    const bool shapeEditing = (keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier);
    mcToolDatabaseDialog dialog(model_.tool.get(), kToolKinds, nullptr, "", shapeEditing, true, this);
    // Closing the dialog in any other way leaves the tool and its flag untouched.
    if (dialog.DoModal() != 1) return;
    std::unique_ptr<mcTool> chosen = dialog.GetSelectedToolCopy();
    if (!chosen) return;
    model_.tool = std::move(chosen);
    // Set whenever a tool is accepted, even if its values are the same as before, since the two
    // are not compared.
    model_.toolChanged = true;
    OnSelectionChanged();
}

void uiImportedToolpathForm::OnApply() {
    // The imported moves are moved by these, up or down.
    uiJobRanges(this, {1182, 1183}, uiJobSizeRange(true));
    // Refused values end the method before anything is saved, so the model still holds the earlier
    // ones.
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    // On any other result the form stays open, and the values just saved remain in the model for
    // another try.
    if (model_.Apply() != uiImportedApplyResult::Applied) return;
    // The preview form replaces (and so deletes) this form.
    ShowToolpathPreviewForm();
}

void uiRegisterImportedToolpathForm() { RegisterImportedFormEditingDialog(&EditImportedToolpath); }
