/*
 * Builds the 3D roughing panel in code and keeps its controls in step with one roughing record
 * held by the model. Controls are looked up by numeric id, so Build has to run before anything is
 * connected or filled. For a re-edit the model is loaded first, then OnInitDialog writes the
 * record to the controls and reads it back. After that, the strategy radios and combos write the
 * record at once and refresh the pictures, while typed values and the profile choice wait in their
 * controls until DoDataExchange(true) collects them.
 */
#include "uiRoughMachineForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

#include "CCalcEdit.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiJobFormControls.h"
#include "uiToolpathFormCommon.h"
#include "utAppShell.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 520;
const std::vector<int> kToolKinds = {1, 2, 3, 0, 4, 5, 8};
// Z-level strategies 0, 1, 2 and the two raster directions.
constexpr int kStrategyPictures[] = {534, 536, 535};
// UpdateStrategyControls names these two ids again as literals, so a change here has to be made
// there too.
constexpr int kRasterPictures[] = {531, 532};

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The model is filled before the form is shown, because OnInitDialog looks at the record's Id: a
// nil one would make it load the last used values over the record.
bool EditRoughToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiRoughMachineForm>(true);
    if (!form->RoughModel().LoadFromToolpath(toolpath)) return false;
    return uiShowToolpathForm(std::move(form), uiRoughMachineForm::kTemplateId, uiRoughMachineForm::kCaptionId,
                              uiRoughMachineForm::kIconId);
}

}  // namespace

uiRoughMachineForm::uiRoughMachineForm(bool inTaskPanel, QWidget* parent)
    : uiMachiningTemplateDialog(inTaskPanel, parent) {
    fitsSplitter = true;
    Build();
    setFixedSize(kFormWidth, kFormHeight);
    auto click = [this](int id, auto handler) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    };
    click(1496, [this] { RunToolDialog(false); });
    click(1497, [this] { RunToolDialog(true); });
    // The clicked signal comes from the user and not from setChecked, so filling the controls in
    // DoDataExchange does not run these two handlers.
    click(1325, [this] {
        model_.record.DoZLevelRoughing = true;
        UpdateStrategyControls();
    });
    click(1455, [this] {
        model_.record.DoZLevelRoughing = false;
        UpdateStrategyControls();
    });
    // Unlike clicked, currentIndexChanged also fires when code sets the index, which is why
    // DoDataExchange blocks the combo signals while it fills them.
    connect(uiJobControl<QComboBox>(this, 1252), &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.record.ZLevelStrategy = index;
        UpdateStrategyControls();
    });
    connect(uiJobControl<QComboBox>(this, 1247), &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.record.RoughingRasterAngle = index == 1 ? 90.0 : 0.0;
        UpdateStrategyControls();
    });
    // Calculate (1) does nothing: such toolpaths are rebuilt by recalculation.
    ConnectCloseForm();
}

uiRoughMachineForm::~uiRoughMachineForm() = default;

// Each control's id is its lookup key, and the order of a combo's items is the value stored in the
// record: "Offset" is index 2 and so ZLevelStrategy 2. Reordering the items would change the
// meaning of existing records.
void uiRoughMachineForm::Build() {
    auto combo = [this](int id, QRect r, QStringList items) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::number(id));
        c->setGeometry(r);
        c->addItems(items);
        return c;
    };
    uiJobGroupBox(this, kSettingsGroupId, "3D Roughing", {4, 4, kFormWidth - 8, 390});
    uiJobToolRows(this, 28, 1499, "Tool", 1498, 1496);
    uiJobLabel(this, 1238, "Allowance", {20, 100, 100, 20});
    uiJobEdit(this, 1042, {120, 100, 64, 20});
    uiJobLabel(this, 1071, "", {188, 100, 40, 20});
    uiJobLabel(this, 1248, "Strategy", {12, 128, 200, 16}, true);
    auto* kind = new QButtonGroup(this);
    kind->addButton(uiJobRadio(this, 1325, "Z Level", {20, 148, 90, 20}));
    combo(1252, {36, 170, 120, 20}, {"Raster X", "Raster Y", "Offset"});
    uiJobLabel(this, 1335, "Profile", {36, 194, 60, 20});
    combo(1253, {96, 194, 120, 20}, {"Boundary first", "Passes first", "No boundary"});
    kind->addButton(uiJobRadio(this, 1455, "Raster", {20, 222, 90, 20}));
    combo(1247, {36, 244, 120, 20}, {"Along X", "Along Y"});
    // Pictures of a group share one rectangle, so just one may be visible at a time;
    // UpdateStrategyControls sees to that.
    for (int id : kStrategyPictures) uiJobPicture(this, id, {164, 148, 56, 48});
    for (int id : kRasterPictures) uiJobPicture(this, id, {164, 222, 56, 48});
    for (int id : {1325, 1455}) uiJobControl<QRadioButton>(this, id)->setStyleSheet("font-weight: bold");
    uiJobLabel(this, 1901, "Boundary", {12, 276, 200, 16}, true);
    uiJobLabel(this, -1, "Boundary Offset", {20, 296, 100, 20});
    uiJobEdit(this, 1459, {120, 296, 64, 20});
    uiJobLabel(this, 1461, "", {188, 296, 40, 20});
    uiJobPositionRows(this, 324);
    uiJobNameField(this, 368);
    BuildSelectorControls(400, kFormWidth);
    uiJobCalculateRow(this, kFormHeight - 34);
}

// The last used values must be in place before the first exchange, and the fill must come before
// the read-back, or the fresh controls would overwrite the record.
bool uiRoughMachineForm::OnInitDialog() {
    if (IsNilUuid(model_.record.Id)) model_.LoadLastUsedValues();
    if (!uiMachiningTemplateDialog::OnInitDialog()) return false;
    DoDataExchange(false);
    DoDataExchange(true);  // normalises the record as the controls show it
    const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
    for (int id : {1071, 1461}) uiJobControl<QLabel>(this, id)->setText(units);
    OnSelectionChanged();
    return true;
}

void uiRoughMachineForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto combo = [this](int id) { return uiJobControl<QComboBox>(this, id); };
    mcRoughMachineData& rec = model_.record;
    if (save) {
        const double allowance = GetEditDouble(edit(1042));
        // Text that gives no acceptable length leaves the earlier value in the record. A negative
        // allowance that does pass is set to 0.0 just below, and the edit is rewritten to match.
        if (IsRecordLength(allowance, metric)) rec.RoughingAllowance = allowance;
        if (rec.RoughingAllowance < 0.0) {
            rec.RoughingAllowance = 0.0;
            SetEditDouble(edit(1042), 0.0, metric, -1);
        }
        rec.DoZLevelRoughing = uiJobControl<QRadioButton>(this, 1325)->isChecked();
        rec.RoughingRasterAngle = combo(1247)->currentIndex() == 1 ? 90.0 : 0.0;
        const int strategy = combo(1252)->currentIndex();
        // An index other than 1 or 2, including the -1 of a combo with no selection, is stored as
        // strategy 0. The profile below falls back to 1 in the same way.
        rec.ZLevelStrategy = strategy == 1 || strategy == 2 ? strategy : 0;
        const int profile = combo(1253)->currentIndex();
        rec.ZLevelProfile = profile == 0 || profile == 2 ? profile : 1;
        // The names cross here: the "Boundary Offset" edit is kept in Allowance, while the edit
        // labelled "Allowance" is kept in RoughingAllowance.
        const double offset = GetEditDouble(edit(1459));
        if (IsRecordLength(offset, metric)) rec.Allowance = offset;
        rec.ToolpathName = edit(1047)->text().toStdString();
        return;
    }
    // Without the blockers, setting an index would run the combo handlers, which write to the
    // record while it is still being copied out.
    const QSignalBlocker a(combo(1247)), b(combo(1252)), c(combo(1253));
    SetEditDouble(edit(1042), rec.RoughingAllowance, metric, -1);
    uiJobControl<QRadioButton>(this, rec.DoZLevelRoughing ? 1325 : 1455)->setChecked(true);
    // The angle is reduced to two directions with 45 as the limit. A loaded 30 shows as "Along X"
    // and is read back as 0.0; a loaded 60 shows as "Along Y" and comes back as 90.0.
    combo(1247)->setCurrentIndex(rec.RoughingRasterAngle <= 45.0 ? 0 : 1);
    combo(1252)->setCurrentIndex(std::clamp(rec.ZLevelStrategy, 0, 2));
    combo(1253)->setCurrentIndex(std::clamp(rec.ZLevelProfile, 0, 2));
    SetEditDouble(edit(1459), rec.Allowance, metric, -1);
    uiJobPositionTexts(this, Text(FormSafeZText(model_.posData)), Text(FormHomeText(model_.posData)));
    edit(1047)->setText(Text(rec.ToolpathName));
}

// Works from the record and not from the controls, so a handler must store its change before
// calling this. Z level enables the strategy and profile rows, raster enables the direction combo.
void uiRoughMachineForm::UpdateStrategyControls() {
    const mcRoughMachineData& rec = model_.record;
    const bool zLevel = rec.DoZLevelRoughing;
    for (int id : {1252, 1335, 1253}) uiJobControl<QWidget>(this, id)->setEnabled(zLevel);
    uiJobControl<QWidget>(this, 1247)->setEnabled(!zLevel);
    const int shown = zLevel ? kStrategyPictures[std::clamp(rec.ZLevelStrategy, 0, 2)]
                             : (rec.RoughingRasterAngle <= 45.0 ? 531 : 532);
    // Goes through both picture groups, so switching from Z level to raster also hides the Z-level
    // picture. With Z level on and strategy 1, picture 536 stays and the other four go.
    for (int id : {531, 532, 534, 535, 536}) SetImage(id, id == shown, false);
    SetImage(shown, true, true);
}

// Refreshes what depends on the tool. With no tool the name label shows resource text 258 greyed
// out, and Edit and Calculate are disabled; Select stays enabled so that a tool can be chosen.
bool uiRoughMachineForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const mcTool* tool = model_.tool.get();
    auto* name = uiJobControl<QLabel>(this, 1498);
    name->setText(tool ? Text(tool->GetName()) : Text(rsGetString(258)));
    name->setEnabled(tool != nullptr);
    name->setToolTip(GetToolName(1498));
    uiJobControl<QWidget>(this, 1496)->setEnabled(true);
    uiJobControl<QWidget>(this, 1497)->setEnabled(tool != nullptr);
    UpdateStrategyControls();
    uiJobControl<QWidget>(this, 1)->setEnabled(tool != nullptr);
    return true;
}

// Answers for the tool name label only; another id, or no tool, gives an empty string.
QString uiRoughMachineForm::GetToolName(int controlId) {
    return controlId == 1498 && model_.tool ? Text(model_.tool->GetName()) : QString();
}

// A null result from ChooseTool leaves the current tool untouched. Otherwise the model takes
// ownership of the new tool and the old one is destroyed, so no raw pointer to it may be kept
// across this call.
void uiRoughMachineForm::RunToolDialog(bool edit) {
    std::unique_ptr<mcTool> chosen = ChooseTool(model_.tool.get(), kToolKinds, edit);
    if (!chosen) return;
    model_.tool = std::move(chosen);
    OnSelectionChanged();
}

void uiRegisterRoughMachineForm() { RegisterRoughMachineEditingDialog(&EditRoughToolpath); }
