/*
 * Builds the drilling form's controls by id and ties them to model_, which holds the parameters
 * and the chosen tool. Clicks on the check boxes for pecking and selection order save the controls
 * through DoDataExchange and then call OnSelectionChanged, which sets texts, enabled states and
 * visibility from the view DrillFormRefresh computes. Choosing a tool changes the model directly
 * and needs only the refresh. Calculating checks the edits first, saves them, and hands over to
 * the base class's CalculateModel.
 */
#include "uiDrillForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CCalcEdit.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 540;
// Every tool kind but the diamond drag, in the order the database lists them.
const std::vector<int> kDrillToolKinds = {1, 2, 3, 0, 4, 5, 8, 6};


QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

uiDrillForm::uiDrillForm(bool inTaskPanel, QWidget* parent) : uiMachiningTemplateDialog(inTaskPanel, parent) {
    // Has to come before the connections below, which find their controls by id.
    Build();
    ConnectCloseForm();
    setFixedSize(kFormWidth, kFormHeight);
    connect(uiJobControl<QPushButton>(this, 1), &QPushButton::clicked, this, [this] { OnCalculate(); });
    connect(uiJobControl<QPushButton>(this, 1177), &QPushButton::clicked, this, [this] { OnSelectTool(); });
    connect(uiJobControl<QPushButton>(this, 1178), &QPushButton::clicked, this, [this] { OnEditTool(); });
    // Uses clicked, which setChecked does not emit, so loading the model into the check boxes does
    // not trigger a save halfway through.
    connect(uiJobControl<QCheckBox>(this, 1000), &QCheckBox::clicked, this, [this] { OnPeckDrillClicked(); });
    connect(uiJobControl<QCheckBox>(this, 1973), &QCheckBox::clicked, this, [this] {
        DoDataExchange(true);
        OnSelectionChanged();
    });
}

uiDrillForm::~uiDrillForm() = default;

void uiDrillForm::Build() {
    // The frame leaves a 4 pixel margin on both sides: 236 - 8 = 228 wide, starting at x = 4.
    uiJobGroupBox(this, kSettingsGroupId, "Drilling", {4, 4, kFormWidth - 8, 356});
    uiJobDepthRows(this, 28);
    uiJobToolRows(this, 104, 1187, "Tool", 1188, 1177);
    uiJobCheck(this, 1000, "Peck Drill", {12, 178, 200, 20}, true);
    uiJobLabel(this, 1242, "Retract Gap", {20, 202, 96, 20});
    uiJobEdit(this, 1186, {120, 202, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1086, "", {188, 202, 40, 20});
    uiJobLabel(this, 1243, "Peck depth:", {20, 226, 80, 18});
    // A placeholder text; OnSelectionChanged puts the peck step here, and the units into 1086
    // above.
    uiJobLabel(this, 1245, " ", {104, 226, 120, 18});
    uiJobLabel(this, 1244, "(the tool's stepdown)", {20, 244, 200, 18});
    uiJobCheck(this, 1973, "Use vector selection order", {12, 268, 210, 20}, true);
    uiJobPositionRows(this, 292);
    uiJobCheck(this, 1001, "Project toolpath onto 3D model", {12, 334, 210, 20}, true);
    // Placed 4 pixels below the settings group, which ends at 4 + 356 = 360.
    BuildSelectorControls(364, kFormWidth);
    uiJobNameField(this, 452);
    uiJobCalculateRow(this, 504);
}

bool uiDrillForm::OnInitDialog() {
    // A nil id means a new toolpath. One loaded for editing must skip this, or the last-used
    // values would replace its own.
    if (IsNilUuid(model_.toolpathId)) model_.LoadLastUsedValues();
    uiMachiningTemplateDialog::OnInitDialog();
    DoDataExchange(false);
    DoDataExchange(true);  // normalises what was just shown
    OnSelectionChanged();
    return true;
}

void uiDrillForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto check = [this](int id) { return uiJobControl<QCheckBox>(this, id); };
    if (save) {
        // A value that is no usable length keeps the one before.
        model_.SetStartDepth(GetEditDouble(edit(1182)));
        model_.SetCutDepth(GetEditDouble(edit(1183)));
        model_.SetRetractGap(GetEditDouble(edit(1186)));
        model_.params.DoPeckDrill = check(1000)->isChecked();
        model_.params.ToolpathName = edit(1047)->text().toStdString();
        model_.params.ProjectToolpath = check(1001)->isChecked();
        model_.params.UseSelectionOrder = check(1973)->isChecked();
        // Runs after UseSelectionOrder is stored, so the sequencing is rebuilt with the new
        // setting in place.
        model_.RebuildSequencing();
        return;
    }
    writing_ = true;
    SetEditDouble(edit(1182), model_.params.StartDepth, metric, -1);
    SetEditDouble(edit(1183), model_.params.CutDepth, metric, -1);
    SetEditDouble(edit(1186), model_.params.PeckRetractGap, metric, -1);
    check(1000)->setChecked(model_.params.DoPeckDrill);
    check(1001)->setChecked(model_.params.ProjectToolpath);
    check(1973)->setChecked(model_.params.UseSelectionOrder);
    edit(1047)->setText(Text(model_.params.ToolpathName));
    writing_ = false;
}

// The base runs first, then a single view is computed and applied, so the control states below all
// stem from the same model state. Returns whether Calculate is enabled.
bool uiDrillForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const uiDrillFormView v = DrillFormRefresh(model_);
    auto* toolName = uiJobControl<QLabel>(this, 1188);
    toolName->setText(Text(v.toolName));
    toolName->setEnabled(v.toolNameEnabled);
    uiJobControl<QWidget>(this, 1177)->setEnabled(v.selectToolEnabled);
    uiJobControl<QWidget>(this, 1178)->setEnabled(v.editToolEnabled);
    // The whole peck group, labels included, is enabled or greyed by one flag.
    for (int id : {1242, 1186, 1243, 1086, 1245, 1244}) uiJobControl<QWidget>(this, id)->setEnabled(v.peckControlsEnabled);
    uiJobControl<QLabel>(this, 1245)->setText(Text(v.peckStepText));
    // Hidden rather than greyed when it does not apply. A hidden check box keeps its tick, and
    // DoDataExchange still reads it into ProjectToolpath.
    uiJobControl<QWidget>(this, 1001)->setVisible(v.projectVisible);
    uiJobControl<QWidget>(this, 1)->setEnabled(v.calculateEnabled);
    for (int id : {1085, 1184, 1086}) uiJobControl<QLabel>(this, id)->setText(Text(v.unitsText));
    uiJobPositionTexts(this, Text(v.safeZText), Text(v.homeText));
    return v.calculateEnabled;
}

// Answers only for the tool name label, with the tool's group path; another id, or no tool chosen,
// gives an empty string.
QString uiDrillForm::GetToolName(int controlId) {
    if (controlId != 1188 || !model_.tool) return {};
    return Text(model_.tool->Data.GroupPath);
}

// Saves before refreshing, so the peck controls are set from the new tick and not the previous
// one.
void uiDrillForm::OnPeckDrillClicked() {
    DoDataExchange(true);
    OnSelectionChanged();
}

void uiDrillForm::OnSelectTool() {
    // A null result, when no tool comes back, keeps the present tool. The old one is released only
    // after ChooseTool has finished with the pointer it was given.
    if (std::unique_ptr<mcTool> tool = ChooseTool(model_.tool.get(), kDrillToolKinds, false)) {
        model_.tool = std::move(tool);
        OnSelectionChanged();
    }
}

void uiDrillForm::OnEditTool() {
    // Same hand-over as OnSelectTool, but the last argument asks ChooseTool to edit the current
    // tool.
    if (std::unique_ptr<mcTool> tool = ChooseTool(model_.tool.get(), kDrillToolKinds, true)) {
        model_.tool = std::move(tool);
        OnSelectionChanged();
    }
}

void uiDrillForm::OnCalculate() {
    // The retract gap 1186 is range-checked along with the depths even when pecking is off.
    uiJobRanges(this, {1182, 1183, 1186}, uiJobSizeRange());
    // Edits that are not accepted end the click with the model unchanged.
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    // After a swap the preview form has replaced (and deleted) this form.
    if (CalculateModel()) return;
    // Reached only when CalculateModel returned false and this form is still in place, so its
    // controls are brought up to date with the saved values.
    OnSelectionChanged();
}
