/*
 * Shows the settings of an existing 3D finishing toolpath in the toolbox and copies them between
 * the controls and the model's record. The editing hook loads the model before the form is shown,
 * so the constructor only builds and connects the controls, and OnInitDialog fills them later. A
 * click writes the record, either directly or through DoDataExchange(true), and OnSelectionChanged
 * then derives pictures and enabled states from that record. Save therefore has to come before
 * refresh, or the form would show the previous choice.
 */
#include "uiFinishMachineForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "mcToolDatabaseDialog.h"
#include "rsStringTable.h"
#include "uiJobFormControls.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 520;
const std::vector<int> kToolKinds = {1, 2, 3, 0, 4, 5, 8};
constexpr int kPictures[] = {291, 292, 439, 440, 441, 442, 443};

QString Text(const std::string& s) { return QString::fromStdString(s); }

bool EditFinishToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiFinishMachineForm>(true);
    // Loading comes before showing: if it fails, the form is destroyed here without ever having
    // been on screen.
    if (!form->FinishModel().LoadFromToolpath(toolpath)) return false;
    return uiShowToolpathForm(std::move(form), uiFinishMachineForm::kTemplateId, uiFinishMachineForm::kCaptionId,
                              uiFinishMachineForm::kIconId);
}

}  // namespace

uiFinishMachineForm::uiFinishMachineForm(bool inTaskPanel, QWidget* parent)
    : uiMachiningTemplateDialog(inTaskPanel, parent) {
    fitsSplitter = true;
    Build();
    setFixedSize(kFormWidth, kFormHeight);
    // Works for push buttons, radios and check boxes alike, as all are QAbstractButtons. It uses
    // clicked, which setChecked does not emit, so filling the controls from code runs no handler.
    auto click = [this](int id, auto handler) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    };
    click(1496, [this] { RunToolDialog(false); });
    click(1497, [this] { RunToolDialog(true); });
    // The direction radios store their value themselves, 0 for Climb and 1 for Conventional. They
    // do not read the edits, so text typed there waits for the next DoDataExchange(true).
    click(1194, [this] {
        model_.record.CutDirection = 0;
        OnSelectionChanged();
    });
    click(1195, [this] {
        model_.record.CutDirection = 1;
        OnSelectionChanged();
    });
    // Saved first, because the refresh takes DoRasterClearance and DoRamping from the record to
    // decide which rows are enabled.
    for (int id : {1454, 1455, 1460}) click(id, [this] {
            DoDataExchange(true);
            OnSelectionChanged();
        });
    // Calculate (1) does nothing: such toolpaths are rebuilt by recalculation.
    ConnectCloseForm();
}

uiFinishMachineForm::~uiFinishMachineForm() = default;

void uiFinishMachineForm::Build() {
    uiJobGroupBox(this, kSettingsGroupId, "3D Finishing", {4, 4, kFormWidth - 8, 390});
    uiJobToolRows(this, 28, 1187, "Tool", 1188, 1496);
    uiJobLabel(this, 1192, "Strategy", {12, 100, 200, 16}, true);
    // The strategy and direction radios share one parent, which Qt would treat as a single
    // exclusive set of four. A button group for each pair keeps the two choices independent.
    auto* strategy = new QButtonGroup(this);
    strategy->addButton(uiJobRadio(this, 1454, "Offset", {20, 120, 90, 20}));
    strategy->addButton(uiJobRadio(this, 1455, "Raster", {118, 120, 90, 20}));
    for (int id : {1454, 1455}) uiJobControl<QRadioButton>(this, id)->setStyleSheet("font-weight: bold");
    uiJobLabel(this, 1196, "Cut Direction", {20, 144, 96, 20});
    auto* direction = new QButtonGroup(this);
    direction->addButton(uiJobRadio(this, 1194, "Climb", {20, 166, 90, 20}));
    direction->addButton(uiJobRadio(this, 1195, "Conventional", {118, 166, 110, 20}));
    // All the pictures lie on the same rectangle; OnSelectionChanged picks the one to show.
    for (int id : kPictures) uiJobPicture(this, id, {150, 140, 72, 24});
    uiJobLabel(this, 1456, "Raster Angle", {20, 192, 96, 20});
    uiJobEdit(this, 1457, {120, 192, 64, 20});
    uiJobLabel(this, 1458, "deg", {188, 192, 40, 20});
    uiJobLabel(this, 1901, "Boundary", {12, 220, 200, 16}, true);
    uiJobLabel(this, -1, "Boundary Offset", {20, 240, 100, 20});
    uiJobEdit(this, 1459, {120, 240, 64, 20});
    uiJobLabel(this, 1461, "", {188, 240, 40, 20});
    uiJobCheck(this, 1460, "Ramp Plunge Moves", {20, 266, 200, 20});
    uiJobLabel(this, 1464, "Distance", {36, 288, 80, 20});
    uiJobEdit(this, 1005, {120, 288, 64, 20});
    uiJobLabel(this, 1190, "", {188, 288, 40, 20});
    uiJobPositionRows(this, 320);
    uiJobNameField(this, 364);
    BuildSelectorControls(400, kFormWidth);
    uiJobCalculateRow(this, kFormHeight - 34);
}

bool uiFinishMachineForm::OnInitDialog() {
    // A record that came from a toolpath has an Id and keeps its own values; only one without an
    // Id starts from the last used ones.
    if (IsNilUuid(model_.record.Id)) model_.LoadLastUsedValues();
    if (!uiMachiningTemplateDialog::OnInitDialog()) return false;
    // Written out and read straight back, so that the record and the controls agree before the
    // first refresh.
    DoDataExchange(false);
    DoDataExchange(true);
    const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
    for (int id : {1461, 1190}) uiJobControl<QLabel>(this, id)->setText(units);
    OnSelectionChanged();
    return true;
}

void uiFinishMachineForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    mcPocketParameterData& rec = model_.record;
    if (save) {
        rec.ToolpathName = edit(1047)->text().toStdString();
        ExchangeClearingRows(rec, true);
        // Signed: passed to the boundary offset as it is.
        const double offset = GetEditDouble(edit(1459));
        // An offset that fails the check is dropped and the record keeps its earlier Allowance.
        // The edit is not rewritten, so it goes on showing what was typed.
        if (IsRecordLength(offset, metric)) rec.Allowance = offset;
        return;
    }
    edit(1047)->setText(Text(rec.ToolpathName));
    ExchangeClearingRows(rec, false);
    SetEditDouble(edit(1459), rec.Allowance, metric, -1);
    uiJobPositionTexts(this, Text(FormSafeZText(model_.posData)), Text(FormHomeText(model_.posData)));
}

// The result says whether there is a tool, the same condition that enables button 1.
bool uiFinishMachineForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const mcPocketParameterData& rec = model_.record;
    const int picture = FinishFormPicture(rec);
    for (int id : kPictures) SetImage(id, id == picture, false);
    SetImage(picture, true, true);
    const mcTool* tool = model_.tool.get();
    auto* name = uiJobControl<QLabel>(this, 1188);
    name->setText(tool ? Text(tool->GetName()) : Text(rsGetString(258)));
    name->setEnabled(tool != nullptr);
    name->setToolTip(GetToolName(1188));
    uiJobControl<QWidget>(this, 1497)->setEnabled(tool != nullptr);
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids) uiJobControl<QWidget>(this, id)->setEnabled(on);
    };
    enable({1196, 1194, 1195}, FinishFormDirectionEnabled(rec));
    enable({1456, 1457, 1458}, rec.DoRasterClearance);
    enable({1464, 1005, 1190}, rec.DoRamping);
    enable({1}, tool != nullptr);
    return tool != nullptr;
}

QString uiFinishMachineForm::GetToolName(int controlId) {
    return controlId == 1188 && model_.tool ? Text(model_.tool->GetName()) : QString();
}

void uiFinishMachineForm::RunToolDialog(bool edit) {
    const mcTool* current = model_.tool.get();
    if (edit && !current) return;
    // No pass-depth page: the finish follows the model, not passes.
    mcToolDatabaseDialog dialog(edit ? current : nullptr, kToolKinds, edit ? nullptr : current, "", !edit, false,
                                this);
    // On any other result, or without a copy of the tool, the form keeps the tool it had.
    if (dialog.DoModal() != 1) return;
    std::unique_ptr<mcTool> chosen = dialog.GetSelectedToolCopy();
    if (!chosen) return;
    // The old tool may be freed here, so current must not be used after this line.
    model_.tool = std::move(chosen);
    OnSelectionChanged();
}

void uiRegisterFinishMachineForm() { RegisterFinishMachineEditingDialog(&EditFinishToolpath); }
