/*
 * Builds the pocket form's controls by number, fills them from model_ and carries the user's edits
 * back. A control's signal runs a handler that changes the model, then OnSelectionChanged asks
 * PocketFormRefresh what to show and enable. DoDataExchange is the two-way copy between the boxes
 * and the record, and OnInitDialog must have run it once before the handlers can rely on the
 * boxes. The start-up registration gives two ways in, the command and the re-edit hook, which both
 * end in ShowPocketMachineForm.
 */
#include "uiPocketMachineForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

#include "CCalcEdit.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "apCommandChecks.h"
#include "mcMaterialBlock.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"

namespace {

// Build places controls at absolute positions against this size: the group box is 236 - 8 = 228
// wide, and the calculate row starts at 704 of the 740. Moving a row means checking those below it
// by hand.
constexpr int kFormWidth = 236;
constexpr int kFormHeight = 740;
// The pocket tool: end mills, radiused end mills, V-bits, ball noses, the
// engraving tools and form tools, in the database's order.
const std::vector<int> kPocketToolKinds = {1, 2, 3, 0, 4, 5, 8};
// The clearance tool: end mills and engraving tools.
const std::vector<int> kClearanceToolKinds = {1, 4};
// These pictures are stacked in one rectangle by Build. OnSelectionChanged shows the one whose id
// equals the view's strategyImage, so a new strategy picture must be listed here too.
constexpr int kStrategyImages[] = {291, 292, 439, 440, 441, 442, 443};


QString Text(const std::string& s) { return QString::fromStdString(s); }

// The form starts in normal mode, but its caption and icon are read only after the load, so they
// follow the mode the model then has. If the load fails, the form is destroyed unshown and the
// caller gets false.
bool EditPocketToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiPocketMachineForm>(POCKET_NORMAL, true);
    if (!form->PocketModel().LoadFromToolpath(toolpath)) return false;
    return ShowPocketMachineForm(std::move(form));
}

}  // namespace

bool ShowPocketMachineForm(std::unique_ptr<uiPocketMachineForm> form) {
    // Both ids are read before the move: function arguments have no fixed evaluation order, so
    // reading them inside the call could go through an emptied pointer.
    const int caption = form->GetCaptionId(), icon = form->GetIconId();
    return uiShowToolpathForm(std::move(form), uiPocketMachineForm::kTemplateId, caption, icon);
}

uiPocketMachineForm::uiPocketMachineForm(std::int32_t mode, bool inTaskPanel, QWidget* parent)
    : uiMachiningTemplateDialog(inTaskPanel, parent), model_(mode) {
    // Build comes first because the connections below look the controls up by id.
    Build();
    ConnectCloseForm();
    setFixedSize(kFormWidth, kFormHeight);
    auto click = [this](int id, void (uiPocketMachineForm::*handler)()) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, [this, handler] {
            (this->*handler)();
        });
    };
    click(1, &uiPocketMachineForm::OnCalculate);
    click(1001, &uiPocketMachineForm::OnUseAreaClearTool);
    click(1177, &uiPocketMachineForm::OnSelectTool);
    click(1178, &uiPocketMachineForm::OnEditTool);
    click(1179, &uiPocketMachineForm::OnSelectClearTool);
    click(1180, &uiPocketMachineForm::OnEditClearTool);
    click(1194, &uiPocketMachineForm::OnClimb);
    click(1195, &uiPocketMachineForm::OnConventional);
    // clicked comes from the user's action and not from setChecked, so DoDataExchange(false) can
    // set these buttons without coming back through OnControlChanged.
    for (int id : {1454, 1455, 1460, 1973}) click(id, &uiPocketMachineForm::OnControlChanged);
    // Unlike clicked and textEdited, currentIndexChanged also fires when code changes the index.
    // Code that fills or sets this list therefore has to block its signals.
    connect(uiJobControl<QComboBox>(this, 1459), &QComboBox::currentIndexChanged, this, [this] { OnControlChanged(); });
    connect(uiJobControl<QLineEdit>(this, 1463), &QLineEdit::textEdited, this, [this] { OnControlChanged(); });
}

uiPocketMachineForm::~uiPocketMachineForm() = default;

void uiPocketMachineForm::Build() {
    uiJobGroupBox(this, kSettingsGroupId, "Pocket", {4, 4, kFormWidth - 8, 560});
    uiJobDepthRows(this, 28);
    uiJobToolRows(this, 102, 1187, "Tools", 1188, 1177);
    uiJobCheck(this, 1001, "Use Larger Clearance Tool", {12, 174, 210, 20}, true);
    uiJobLabel(this, 1191, "", {20, 196, 200, 18});
    uiJobButton(this, 1179, "Select...", {20, 218, 90, 22});
    uiJobButton(this, 1180, "Edit...", {118, 218, 90, 22});
    uiJobLabel(this, 1192, "Clear Pocket", {12, 250, 200, 16}, true);
    // Radio buttons under one parent exclude one another in Qt. Without separate groups, picking a
    // cut direction would clear the strategy.
    strategy_ = new QButtonGroup(this);
    strategy_->addButton(uiJobRadio(this, 1454, "Offset", {20, 270, 90, 20}), 0);
    strategy_->addButton(uiJobRadio(this, 1455, "Raster", {118, 270, 90, 20}), 1);
    for (int id : {1454, 1455}) uiJobControl<QRadioButton>(this, id)->setStyleSheet("font-weight: bold");
    uiJobLabel(this, 1196, "Cut Direction", {20, 294, 96, 20});
    direction_ = new QButtonGroup(this);
    direction_->addButton(uiJobRadio(this, 1194, "Climb", {20, 316, 90, 20}), 0);
    direction_->addButton(uiJobRadio(this, 1195, "Conventional", {118, 316, 110, 20}), 1);
    for (int id : kStrategyImages) uiJobPicture(this, id, {150, 290, 72, 24});
    uiJobLabel(this, 1456, "Raster Angle", {20, 342, 96, 20});
    uiJobEdit(this, 1457, {120, 342, 64, 20});
    uiJobLabel(this, 1458, "deg", {188, 342, 40, 20});
    uiJobLabel(this, 1461, "Profile Pass", {20, 366, 96, 20});
    auto* pass = new QComboBox(this);
    pass->setObjectName("1459");
    pass->setGeometry(120, 366, 104, 20);
    // Placeholder texts: OnInitDialog swaps them for PocketProfilePassTexts. The row index is
    // stored directly as ProfilePassType, so the order of the entries matters.
    pass->addItems({"None", "First", "Last"});
    uiJobLabel(this, 1462, "Allowance", {20, 392, 96, 20});
    uiJobEdit(this, 1463, {120, 392, 64, 20});
    uiJobLabel(this, 1189, "", {188, 392, 40, 20});
    uiJobCheck(this, 1460, "Ramp Plunge Moves", {20, 418, 200, 20});
    uiJobLabel(this, 1464, "Distance", {36, 440, 80, 20});
    uiJobEdit(this, 1005, {120, 440, 64, 20});
    uiJobLabel(this, 1190, "", {188, 440, 40, 20});
    uiJobCheck(this, 1973, "Use vector selection order", {12, 468, 210, 20}, true);
    uiJobPositionRows(this, 492);
    uiJobCheck(this, 1000, "Project toolpath onto 3D model", {12, 534, 210, 20}, true);
    BuildSelectorControls(570, kFormWidth);
    uiJobNameField(this, 658);
    uiJobCalculateRow(this, 704);
}

bool uiPocketMachineForm::OnInitDialog() {
    // A nil toolpath id marks a new pocket. A form loaded from an existing toolpath has its id
    // set, and reading the last-used values would overwrite what was loaded.
    if (IsNilUuid(model_.toolpathId)) model_.LoadLastUsedValues(true);
    model_.EnsureGroupId();
    if (!uiMachiningTemplateDialog::OnInitDialog()) return false;
    auto* pass = uiJobControl<QComboBox>(this, 1459);
    {
        // clear() and the first addItem() both change the current index. Unblocked, each would run
        // OnControlChanged and read boxes that are still unfilled into the record. The inner scope
        // ends the blocking once the index is back.
        const QSignalBlocker quiet(pass);
        const int index = pass->currentIndex();
        pass->clear();
        for (const std::string& t : PocketProfilePassTexts()) pass->addItem(Text(t));
        pass->setCurrentIndex(index);
    }
    DoDataExchange(false);
    DoDataExchange(true);  // members and controls agree from here on
    SetUnitLabels();
    OnSelectionChanged();
    return true;
}

// Saving changes the record only, never the boxes, so it can run while the user is typing. Loading
// writes the boxes from the record and leaves the model alone.
void uiPocketMachineForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto check = [this](int id) { return uiJobControl<QCheckBox>(this, id); };
    auto* pass = uiJobControl<QComboBox>(this, 1459);
    mcPocketParameterData& rec = model_.record;
    if (save) {
        // A value that is no usable number keeps the one before.
        const double start = GetEditDouble(edit(1182));
        // The sign of a depth is dropped: -3 typed is stored as 3, while the box goes on showing
        // -3 until the next load.
        if (IsRecordLength(start, metric)) rec.StartDepth = std::fabs(start);
        const double cut = GetEditDouble(edit(1183));
        if (IsRecordLength(cut, metric)) rec.CutDepth = std::fabs(cut);
        rec.UseAreaClearTool = check(1001)->isChecked();
        rec.ToolpathName = edit(1047)->text().toStdString();
        ExchangeClearingRows(rec, true);
        const int index = pass->currentIndex();
        // An index outside the range, such as the -1 of a list with no current row, leaves the
        // stored choice as it was.
        if (index >= PROFILE_NONE && index <= PROFILE_LAST) rec.ProfilePassType = index;
        // Signed: a negative allowance grows the pocket.
        const double allowance = GetEditDouble(edit(1463));
        if (IsRecordLength(allowance, metric)) rec.Allowance = allowance;
        rec.ProjectToolpath = check(1000)->isChecked();
        rec.UseSelectionOrder = check(1973)->isChecked();
        // Runs last so that it works from the values just stored, UseSelectionOrder among them.
        model_.RebuildSequencing();
        return;
    }
    SetEditDouble(edit(1182), rec.StartDepth, metric, -1);
    SetEditDouble(edit(1183), rec.CutDepth, metric, -1);
    check(1001)->setChecked(rec.UseAreaClearTool);
    edit(1047)->setText(Text(rec.ToolpathName));
    ExchangeClearingRows(rec, false);
    if (rec.ProfilePassType >= PROFILE_NONE && rec.ProfilePassType <= PROFILE_LAST) {
        // Without the blocker, a changed index would run OnControlChanged here, and its save would
        // read the allowance box, not yet written, over the record's allowance.
        const QSignalBlocker quiet(pass);
        pass->setCurrentIndex(rec.ProfilePassType);
    }
    SetEditDouble(edit(1463), rec.Allowance, metric, -1);
    check(1000)->setChecked(rec.ProjectToolpath);
    check(1973)->setChecked(rec.UseSelectionOrder);
}

void uiPocketMachineForm::SetUnitLabels() {
    const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
    for (int id : {1085, 1184, 1189, 1190}) uiJobControl<QLabel>(this, id)->setText(units);
}

// Only the model is read here, so a handler has to store its change before calling this. The
// result tells the caller whether Calculate is enabled.
bool uiPocketMachineForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const uiPocketFormView v = PocketFormRefresh(model_);
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids) uiJobControl<QWidget>(this, id)->setEnabled(on);
    };
    for (int id : kStrategyImages) SetImage(id, id == v.strategyImage, false);
    auto* pocket = uiJobControl<QLabel>(this, 1188);
    pocket->setText(Text(v.pocketName));
    pocket->setEnabled(v.pocketNameEnabled);
    enable({1177, 1001}, true);
    enable({1178}, v.editPocketEnabled);
    auto* clear = uiJobControl<QLabel>(this, 1191);
    clear->setText(Text(v.clearanceName));
    clear->setEnabled(v.clearanceNameEnabled);
    enable({1179}, v.selectClearanceEnabled);
    enable({1180}, v.editClearanceEnabled);
    enable({1196, 1194, 1195}, v.directionEnabled);
    // The profile pass label and list share the raster flag with the angle, so they are greyed out
    // together.
    enable({1456, 1457, 1458, 1461, 1459}, v.rasterEnabled);
    enable({1464, 1005, 1190}, v.rampEnabled);
    // The check box is hidden but still exchanged, so the record's ProjectToolpath survives a load
    // and a save unchanged.
    uiJobControl<QWidget>(this, 1000)->setVisible(false);
    uiJobPositionTexts(this, Text(v.safeZText), Text(v.homeText));
    enable({1}, v.calculateEnabled);
    return v.calculateEnabled;
}

QString uiPocketMachineForm::GetToolName(int controlId) {
    const mcTool* tool = controlId == 1188 ? model_.pocketTool.get()
                         : controlId == 1191 ? model_.clearanceTool.get()
                                             : nullptr;
    return tool ? Text(tool->GetName()) : QString();
}

// The record is flipped and the box then set from it, so the record decides. Qt has already
// toggled the box when clicked arrives, and setChecked changes nothing if the two agree.
void uiPocketMachineForm::OnUseAreaClearTool() {
    model_.record.UseAreaClearTool = !model_.record.UseAreaClearTool;
    uiJobControl<QCheckBox>(this, 1001)->setChecked(model_.record.UseAreaClearTool);
    OnSelectionChanged();
}

// The 0 here and the 1 in OnConventional are also the ids the two buttons have in direction_.
void uiPocketMachineForm::OnClimb() {
    model_.SetCutDirection(0);
    OnSelectionChanged();
}

void uiPocketMachineForm::OnConventional() {
    model_.SetCutDirection(1);
    OnSelectionChanged();
}

void uiPocketMachineForm::OnControlChanged() {
    DoDataExchange(true);
    OnSelectionChanged();
}

// tool refers to one of the model's own two slots, so the assignment replaces the model's tool and
// deletes the old one. A null result leaves the slot and the view as they were.
void uiPocketMachineForm::RunToolDialog(std::unique_ptr<mcTool>& tool, const std::vector<int>& kinds, bool edit) {
    std::unique_ptr<mcTool> chosen = ChooseTool(tool.get(), kinds, edit);
    if (!chosen) return;
    tool = std::move(chosen);
    OnSelectionChanged();
}

void uiPocketMachineForm::OnSelectTool() { RunToolDialog(model_.pocketTool, kPocketToolKinds, false); }
void uiPocketMachineForm::OnEditTool() { RunToolDialog(model_.pocketTool, kPocketToolKinds, true); }
void uiPocketMachineForm::OnSelectClearTool() { RunToolDialog(model_.clearanceTool, kClearanceToolKinds, false); }
void uiPocketMachineForm::OnEditClearTool() { RunToolDialog(model_.clearanceTool, kClearanceToolKinds, true); }

// The ranges must be set before AcceptEditValues checks the boxes against them. If it refuses, the
// method returns before the record has changed; only accepted values are stored and calculated.
void uiPocketMachineForm::OnCalculate() {
    // Depths and a ramp within 100 m; an allowance within the material's size
    // (-1e6 mm made a pocket that never ended); a raster angle within a turn.
    uiJobRanges(this, {1182, 1183, 1005}, uiJobSizeRange());
    uiJobRanges(this, {1463}, uiJobAllowanceRange());
    uiJobRanges(this, {1457}, uiJobAngleRange());
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    // After a swap the preview form has replaced (and deleted) this form.
    if (CalculateModel()) return;
    // Reached only when the calculation did not succeed: the form is still there and its view is
    // brought up to date.
    OnSelectionChanged();
}

// The command's number argument is ignored: it opens a fresh normal-mode form, whose nil toolpath
// id makes OnInitDialog read the last-used values.
void uiRegisterPocketMachineForm() {
    RegisterPocketFormEditingDialog(&EditPocketToolpath);
    uiGetCommandRouter().Routes().Register(
        apCommandLevel::MainFrame, uiPocketMachineForm::kCommand,
        apToolpathCommandHandler([](int) { ShowPocketMachineForm(std::make_unique<uiPocketMachineForm>(POCKET_NORMAL, true)); }));
}
