/*
 * Presents the tapercut settings for a carving tool and an optional flat clearance tool, and
 * starts the calculation. Two records sit behind the panel, one for the carving and one for the
 * clearance, and DoDataExchange keeps their shared depths equal. Handlers change the model and
 * then call OnSelectionChanged, which asks TapercutFormRefresh for a view of the model and applies
 * it to the controls. Calculate checks the ranges, stores the edits and runs the model, after
 * which the form may no longer exist. The file also registers the command and the re-edit hook
 * that open the form.
 */
#include "uiTapercutForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

#include "CCalcEdit.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "apCommandChecks.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 720;
// The carving tool: V-bits, ball noses and the engraving tools, in the database's order.
const std::vector<int> kCarvingToolKinds = {3, 0, 4, 5};
// The clearance tool: end mills and engraving tools.
const std::vector<int> kClearanceToolKinds = {1, 4};
// Pictures the refresh shows and hides.
constexpr int kFlatImages[] = {276, 277};
// The refresh compares each id with the single strategyImage of the view, so a picture missing
// from this list would never be shown or hidden.
constexpr int kStrategyImages[] = {291, 292, 439, 440, 441, 442, 443};


QString Text(const std::string& s) { return QString::fromStdString(s); }

// Shared by the command and the re-edit path, so both open the form under the same template,
// caption and icon.
bool ShowTapercutForm(std::unique_ptr<uiTapercutForm> form) {
    return uiShowToolpathForm(std::move(form), uiTapercutForm::kTemplateId, uiTapercutForm::kCaptionId,
                              uiTapercutForm::kIconId);
}

// Loading comes before showing: OnInitDialog reads the last used values when the model's toolpath
// id is nil, and would put them over a record that has none. If loading fails, the form is dropped
// unshown.
bool EditTapercutToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiTapercutForm>(true);
    if (!form->TapercutModel().LoadFromToolpath(toolpath)) return false;
    return ShowTapercutForm(std::move(form));
}

bool CtrlHeld() { return (uiKeyboardModifiers() & Qt::ControlModifier) != 0; }

}  // namespace

// Build comes first because the connections look the buttons up by id. Handlers hang on clicked,
// which setChecked does not emit, so they can set their own check box without being called again.
uiTapercutForm::uiTapercutForm(bool inTaskPanel, QWidget* parent) : uiMachiningTemplateDialog(inTaskPanel, parent) {
    Build();
    ConnectCloseForm();
    setFixedSize(kFormWidth, kFormHeight);
    auto click = [this](int id, void (uiTapercutForm::*handler)()) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, [this, handler] {
            (this->*handler)();
        });
    };
    click(1, &uiTapercutForm::OnCalculate);
    click(1181, &uiTapercutForm::OnFlatBottom);
    click(1000, &uiTapercutForm::OnUseAreaClearTool);
    click(1177, &uiTapercutForm::OnSelectTool);
    click(1178, &uiTapercutForm::OnEditTool);
    click(1179, &uiTapercutForm::OnSelectClearTool);
    click(1180, &uiTapercutForm::OnEditClearTool);
    click(1194, &uiTapercutForm::OnClimb);
    click(1195, &uiTapercutForm::OnConventional);
    // These have no state of their own to update, so one handler stores the whole panel and
    // refreshes it.
    for (int id : {1454, 1455, 1460, 1973}) click(id, &uiTapercutForm::OnControlChanged);
}

uiTapercutForm::~uiTapercutForm() = default;

void uiTapercutForm::Build() {
    uiJobGroupBox(this, kSettingsGroupId, "Tapercut", {4, 4, kFormWidth - 8, 540});
    uiJobLabel(this, 1185, "Cutting Depths", {12, 28, 200, 16}, true);
    uiJobLabel(this, -1, "Start Depth (D)", {20, 50, 96, 20});
    uiJobEdit(this, 1182, {120, 50, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1085, "", {188, 50, 40, 20});
    uiJobCheck(this, 1181, "Flat Depth", {20, 74, 96, 20});
    uiJobLabel(this, 1186, "Depth (F)", {20, 96, 96, 20});
    uiJobEdit(this, 1183, {120, 96, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1184, "", {188, 96, 40, 20});
    for (int id : kFlatImages) uiJobPicture(this, id, {150, 70, 72, 24});
    uiJobToolRows(this, 124, 1187, "Tools", 1188, 1177);
    uiJobCheck(this, 1000, "Use Flat Clearance Tool", {12, 196, 210, 20}, true);
    uiJobLabel(this, 1189, "", {20, 218, 200, 18});
    uiJobButton(this, 1179, "Select...", {20, 240, 90, 22});
    uiJobButton(this, 1180, "Edit...", {118, 240, 90, 22});
    uiJobLabel(this, 1192, "Clearance Strategy", {12, 272, 200, 16}, true);
    // Radio buttons under one parent would otherwise exclude each other as a single set. Separate
    // groups let the user hold one strategy and one cut direction at the same time.
    strategy_ = new QButtonGroup(this);
    strategy_->addButton(uiJobRadio(this, 1454, "Offset", {20, 292, 90, 20}), 0);
    strategy_->addButton(uiJobRadio(this, 1455, "Raster", {118, 292, 90, 20}), 1);
    for (int id : {1454, 1455}) uiJobControl<QRadioButton>(this, id)->setStyleSheet("font-weight: bold");
    uiJobLabel(this, 1196, "Cut Direction", {20, 316, 96, 20});
    direction_ = new QButtonGroup(this);
    direction_->addButton(uiJobRadio(this, 1194, "Climb", {20, 338, 90, 20}), 0);
    direction_->addButton(uiJobRadio(this, 1195, "Conventional", {118, 338, 110, 20}), 1);
    // The strategy pictures lie on top of each other in one rectangle, as the flat depth pictures
    // do above, and the refresh leaves at most one of each set visible.
    for (int id : kStrategyImages) uiJobPicture(this, id, {150, 312, 72, 24});
    uiJobLabel(this, 1456, "Raster Angle", {20, 364, 96, 20});
    uiJobEdit(this, 1457, {120, 364, 64, 20});
    uiJobLabel(this, 1458, "deg", {188, 364, 40, 20});
    uiJobCheck(this, 1460, "Ramp Plunge Moves", {20, 390, 200, 20});
    uiJobLabel(this, 1464, "Distance", {36, 412, 80, 20});
    uiJobEdit(this, 1005, {120, 412, 64, 20});
    uiJobLabel(this, 1191, "", {188, 412, 40, 20});
    uiJobCheck(this, 1973, "Use vector selection order", {12, 442, 210, 20}, true);
    uiJobPositionRows(this, 466);
    uiJobCheck(this, 1001, "Project toolpath onto 3D model", {12, 508, 210, 20}, true);
    BuildSelectorControls(548, kFormWidth);
    uiJobNameField(this, 636);
    uiJobCalculateRow(this, 684);
}

// A nil toolpath id marks a form without a loaded toolpath, which starts from the last used
// values. The controls are filled before they are read back; the other way round, empty controls
// would replace the model's values.
bool uiTapercutForm::OnInitDialog() {
    if (IsNilUuid(model_.toolpathId)) model_.LoadLastUsedValues(true);
    model_.EnsureGroupId();
    if (!uiMachiningTemplateDialog::OnInitDialog()) return false;
    DoDataExchange(false);
    DoDataExchange(true);  // members and controls agree from here on
    SetUnitLabels();
    OnSelectionChanged();
    return true;
}

// With save true the controls go into the two records, otherwise the records go into the controls.
// Both directions must cover the same fields, since OnInitDialog runs one straight after the
// other.
void uiTapercutForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto check = [this](int id) { return uiJobControl<QCheckBox>(this, id); };
    mcTapercutParameterData& rec = model_.record;
    mcPocketParameterData& clr = model_.clearance;
    if (save) {
        // A value that is no usable length keeps the one before.
        const double start = GetEditDouble(edit(1182));
        // Both records get the same start depth, so carving and clearance begin at one level. The
        // sign is dropped: an accepted -2 is stored as 2 in each.
        if (IsRecordLength(start, metric)) rec.StartDepth = clr.StartDepth = std::fabs(start);
        rec.UseAreaClearTool = check(1000)->isChecked();
        rec.DoFlatBottom = check(1181)->isChecked();
        if (rec.DoFlatBottom) {
            // As typed: a negative flat depth is refused by the form's checks.
            const double flat = GetEditDouble(edit(1183));
            if (IsRecordLength(flat, metric)) rec.FlatDepth = flat;
            clr.CutDepth = rec.FlatDepth;
        } else {
            // Without a flat bottom the clearance has no depth of its own. FlatDepth in the
            // carving record is left alone, so the value returns when the flat bottom is switched
            // on again.
            clr.CutDepth = 0;
        }
        ExchangeClearingRows(clr, true);
        rec.ToolpathName = edit(1047)->text().toStdString();
        rec.ProjectToolpath = check(1001)->isChecked();
        rec.UseSelectionOrder = check(1973)->isChecked();
        // Comes last, when the fields above are already stored, including UseSelectionOrder.
        model_.RebuildSequencing();
        return;
    }
    SetEditDouble(edit(1182), rec.StartDepth, metric, -1);
    check(1000)->setChecked(rec.UseAreaClearTool);
    check(1181)->setChecked(rec.DoFlatBottom);
    // When the flat bottom is off the edit holds resource text 261 in place of a number, which is
    // why the saving branch reads this edit only while the flat bottom is on.
    if (rec.DoFlatBottom)
        SetEditDouble(edit(1183), rec.FlatDepth, metric, -1);
    else
        edit(1183)->setText(Text(rsGetString(261)));
    ExchangeClearingRows(clr, false);
    edit(1047)->setText(Text(rec.ToolpathName));
    check(1001)->setChecked(rec.ProjectToolpath);
    check(1973)->setChecked(rec.UseSelectionOrder);
}

void uiTapercutForm::SetUnitLabels() {
    const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
    for (int id : {1085, 1184, 1191}) uiJobControl<QLabel>(this, id)->setText(units);
}

// Applies the view without reading the edits, so a handler that needs typed values must store them
// first. Returns whether Calculate is enabled.
bool uiTapercutForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const uiTapercutFormView v = TapercutFormRefresh(model_);
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids) uiJobControl<QWidget>(this, id)->setEnabled(on);
    };
    for (int id : kFlatImages) SetImage(id, id == v.flatImage, false);
    for (int id : kStrategyImages) SetImage(id, id == v.strategyImage, false);
    // The clearance tool check box 1000 is enabled together with the flat depth row.
    enable({1186, 1183, 1184, 1000}, v.flatControlsEnabled);
    auto* carving = uiJobControl<QLabel>(this, 1188);
    carving->setText(Text(v.carvingName));
    carving->setEnabled(v.carvingNameEnabled);
    enable({1177}, true);
    enable({1178}, v.editCarvingEnabled);
    auto* clear = uiJobControl<QLabel>(this, 1189);
    clear->setText(Text(v.clearanceName));
    clear->setEnabled(v.clearanceNameEnabled);
    enable({1179}, v.selectClearanceEnabled);
    enable({1180}, v.editClearanceEnabled);
    // The order matters, as later calls override this one for the ids they share. With
    // strategyEnabled true and rasterAngleEnabled false, edit 1457 is enabled here and disabled
    // two lines further on. The narrower flags win the other way too, so the view has to clear
    // them when the strategy is off.
    enable({1192, 1454, 1455, 1196, 1194, 1195, 1456, 1457, 1458, 1460, 1464, 1005, 1191}, v.strategyEnabled);
    enable({1196, 1194, 1195}, v.directionEnabled);
    enable({1456, 1457, 1458}, v.rasterAngleEnabled);
    enable({1464, 1005, 1191}, v.rampEnabled);
    // The projection check box stays hidden, but DoDataExchange still fills and reads it, so the
    // setting of a loaded toolpath survives an edit.
    uiJobControl<QWidget>(this, 1001)->setVisible(false);
    uiJobPositionTexts(this, Text(v.safeZText), Text(v.homeText));
    enable({1}, v.calculateEnabled);
    return v.calculateEnabled;
}

// Label 1188 stands for the carving tool and 1189 for the clearance tool; another id, or a tool
// not yet chosen, gives an empty string.
QString uiTapercutForm::GetToolName(int controlId) {
    const mcTool* tool = controlId == 1188 ? model_.carvingTool.get()
                         : controlId == 1189 ? model_.clearanceTool.get()
                                             : nullptr;
    return tool ? Text(tool->GetName()) : QString();
}

// Changes the flag and the depth edit without a full exchange. With 3 typed, switching off stores
// 3 and shows text 261, and switching on again brings 3 back. The clearance CutDepth follows at
// the next saving exchange.
void uiTapercutForm::OnFlatBottom() {
    // The flat depth typed while the flat bottom was on is kept for later.
    if (model_.record.DoFlatBottom) {
        const double flat = GetEditDouble(uiJobControl<QLineEdit>(this, 1183));
        if (IsRecordLength(flat, IsAppInMM())) model_.record.FlatDepth = flat;
    }
    // The model's flag is flipped and the box is then set from it, so the two agree even if they
    // had drifted apart.
    model_.record.DoFlatBottom = !model_.record.DoFlatBottom;
    uiJobControl<QCheckBox>(this, 1181)->setChecked(model_.record.DoFlatBottom);
    auto* edit = uiJobControl<QLineEdit>(this, 1183);
    if (model_.record.DoFlatBottom)
        SetEditDouble(edit, model_.record.FlatDepth, IsAppInMM(), -1);
    else
        edit->setText(Text(rsGetString(261)));
    OnSelectionChanged();
}

// Like the flat bottom, this flips the model's flag and sets the box from it; edits still being
// typed are not read here.
void uiTapercutForm::OnUseAreaClearTool() {
    model_.record.UseAreaClearTool = !model_.record.UseAreaClearTool;
    uiJobControl<QCheckBox>(this, 1000)->setChecked(model_.record.UseAreaClearTool);
    OnSelectionChanged();
}

// Climb is direction 0 and conventional 1, the same numbers as the button ids given to the
// direction group in Build.
void uiTapercutForm::OnClimb() {
    model_.SetCutDirection(0);
    OnSelectionChanged();
}

void uiTapercutForm::OnConventional() {
    model_.SetCutDirection(1);
    OnSelectionChanged();
}

// Stores the entire panel, so text typed in other edits is taken over as well when one of these
// boxes is clicked.
void uiTapercutForm::OnControlChanged() {
    DoDataExchange(true);
    OnSelectionChanged();
}

// The tool is a reference to one of the model's two owning pointers, so assigning to it replaces
// the model's tool and destroys the previous one. A null choice changes nothing and skips the
// refresh.
void uiTapercutForm::RunToolDialog(std::unique_ptr<mcTool>& tool, const std::vector<int>& kinds, bool edit) {
    std::unique_ptr<mcTool> chosen = ChooseTool(tool.get(), kinds, edit);
    if (!chosen) return;
    tool = std::move(chosen);
    OnSelectionChanged();
}

// Select and Edit differ only in the last argument; the pointer and the kinds list have to be of
// the same pair, or a clearance tool could end up in the carving slot.
void uiTapercutForm::OnSelectTool() { RunToolDialog(model_.carvingTool, kCarvingToolKinds, false); }
void uiTapercutForm::OnEditTool() { RunToolDialog(model_.carvingTool, kCarvingToolKinds, true); }
void uiTapercutForm::OnSelectClearTool() { RunToolDialog(model_.clearanceTool, kClearanceToolKinds, false); }
void uiTapercutForm::OnEditClearTool() { RunToolDialog(model_.clearanceTool, kClearanceToolKinds, true); }

// Values reach the model only after AcceptEditValues has passed the lengths and the angle. When
// CalculateModel returns true nothing of this form may be touched any more; when it returns false
// the form is still there and is refreshed.
void uiTapercutForm::OnCalculate() {
    uiJobRanges(this, {1182, 1183, 1005}, uiJobSizeRange());
    uiJobRanges(this, {1457}, uiJobAngleRange());
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    // After a swap the preview form has replaced (and deleted) this form.
    if (CalculateModel()) return;
    OnSelectionChanged();
}

// Ctrl is read inside the two callbacks, so it counts at the time the command runs and not at
// registration. With Ctrl held the form is built with inTaskPanel false.
void uiRegisterTapercutForm() {
    RegisterTapercutFormEditingDialog(&EditTapercutToolpath);
    // Ctrl held at the command: the form without the toolbox panel's styling.
    uiGetCommandRouter().Routes().Register(
        apCommandLevel::MainFrame, uiTapercutForm::kCommand,
        apToolpathCommandHandler([](int) { ShowTapercutForm(std::make_unique<uiTapercutForm>(!CtrlHeld())); },
                                 [] { return !CtrlHeld(); }));
}
