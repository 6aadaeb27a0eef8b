/*
 * Sets up a fluting toolpath in a toolbox form and starts its calculation. The command and the
 * editing hook both create the form, but the hook first loads its model from the toolpath. Clicks
 * on the options save the controls with DoDataExchange(true), and OnSelectionChanged then turns
 * the model into control states through FlutingFormRefresh. Typed values reach the model only with
 * such a click or with Calculate, which checks their ranges first. The start marks in the 2D view
 * are switched on in OnInitDialog and off in the destructor.
 */
#include "uiFlutingForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "apCommandChecks.h"
#include "mcTool.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"
#include "vcCadContour.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 636;
// End mills, V-bits, ball noses, the engraving tools and form tools: no drill,
// no diamond drag.
const std::vector<int> kFlutingToolKinds = {1, 2, 3, 0, 4, 5, 8};
// Each of these lists is enabled or disabled as a whole: the two mode radios, the length edit with
// its unit, and the ratio edit with its percent sign and arrows.
constexpr int kRampControls[] = {1853, 1854};
constexpr int kRampLengthControls[] = {1851, 1852};
constexpr int kRampRatioControls[] = {1855, 1857, 1856};

QString Text(const std::string& s) { return QString::fromStdString(s); }

void Redraw2dView() {
    // The form's destructor also comes here, so having no open document is accepted and simply
    // means there is nothing to redraw.
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
}

bool ShowFlutingForm(std::unique_ptr<uiFlutingForm> form) {
    return uiShowToolpathForm(std::move(form), uiFlutingForm::kTemplateId, uiFlutingForm::kCaptionId,
                              uiFlutingForm::kIconId);
}

bool EditFlutingToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiFlutingForm>(true);
    if (!form->FlutingModel().LoadFromToolpath(toolpath)) return false;
    return ShowFlutingForm(std::move(form));
}

}  // namespace

uiFlutingForm::uiFlutingForm(bool inTaskPanel, QWidget* parent) : uiMachiningTemplateDialog(inTaskPanel, parent) {
    Build();
    ConnectCloseForm();
    setFixedSize(kFormWidth, kFormHeight);
    auto button = [this](int id, auto slot) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, slot);
    };
    button(1, [this] { OnCalculate(); });
    button(1177, [this] { OnSelectTool(); });
    button(1178, [this] { OnEditTool(); });
    // The handlers hang on clicked, which setChecked does not emit. Otherwise
    // DoDataExchange(false), while setting one control after another, would save a half-filled
    // form back into the model.
    for (int id : {1847, 1848, 1849, 1858, 1859, 1853, 1854, 1973})
        button(id, [this] {
            DoDataExchange(true);
            OnSelectionChanged();
        });
}

uiFlutingForm::~uiFlutingForm() {
    // The flag is cleared before the redraw, since the marks vanish only when the view is drawn
    // again.
    vcContourDisplay::ShowStartPoints(false);
    Redraw2dView();
}

void uiFlutingForm::Build() {
    uiJobGroupBox(this, kSettingsGroupId, "Fluting", {4, 4, kFormWidth - 8, 456});
    uiJobDepthRows(this, 28, "Flute Depth (F)");
    uiJobToolRows(this, 102, 1187, "Tool", 1188, 1177);
    uiJobLabel(this, 1846, "Flute Type", {12, 176, 200, 16}, true);
    // The ids given to the buttons are the values stored in the parameters: FluteType is 0, 1 or 2
    // in the order below. checkedId() reads them and button(id) finds the radio again, so
    // renumbering would change the meaning of saved toolpaths.
    fluteType_ = new QButtonGroup(this);
    fluteType_->addButton(uiJobRadio(this, 1847, "Ramp full length", {20, 196, 200, 20}), 0);
    fluteType_->addButton(uiJobRadio(this, 1848, "Ramp start", {20, 218, 200, 20}), 1);
    fluteType_->addButton(uiJobRadio(this, 1849, "Ramp start and end", {20, 240, 200, 20}), 2);
    uiJobLabel(this, 1329, "Ramp Type", {12, 268, 200, 16}, true);
    rampType_ = new QButtonGroup(this);
    rampType_->addButton(uiJobRadio(this, 1858, "Linear", {20, 288, 90, 20}), 0);
    rampType_->addButton(uiJobRadio(this, 1859, "Smooth", {118, 288, 90, 20}), 1);
    // Id 1 stands for the ratio; DoDataExchange turns it into UseRampRatio.
    rampMode_ = new QButtonGroup(this);
    rampMode_->addButton(uiJobRadio(this, 1853, "Ramp length", {20, 314, 96, 20}), 0);
    uiJobEdit(this, 1851, {120, 314, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1852, "", {188, 314, 40, 20});
    rampMode_->addButton(uiJobRadio(this, 1854, "Ramp ratio", {20, 338, 96, 20}), 1);
    uiJobEdit(this, 1855, {120, 338, 46, 20});
    // Serves only as a pair of arrows beside the ratio edit: it rests at 0 and can move one step
    // either way. Its object name is its control id, by which OnSelectionChanged finds it.
    auto* spin = new QSpinBox(this);
    spin->setObjectName("1856");
    spin->setGeometry(166, 338, 18, 20);
    spin->setRange(-1, 1);
    spin->setValue(0);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // A click up arrives as 1; the value is put back to 0 and OnRampRatioSpin(1) is called.
    // Without the reset the box would stay at 1, the end of its range, and a second click up would
    // do nothing. The blocker keeps the reset from signalling again.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin](int v) {
        if (v == 0) return;
        const QSignalBlocker block(spin);
        spin->setValue(0);
        OnRampRatioSpin(v);
    });
    uiJobLabel(this, 1857, "%", {188, 338, 40, 20});
    uiJobCheck(this, 1973, "Use vector selection order", {12, 368, 210, 20}, true);
    uiJobPositionRows(this, 392);
    uiJobCheck(this, 1000, "Project toolpath onto 3D model", {12, 434, 210, 20}, true);
    BuildSelectorControls(464, kFormWidth);
    uiJobNameField(this, 550);
    uiJobCalculateRow(this, 600);
    // A radio answers clicks on its text only: as wide as the text, so that a
    // click anywhere on it lands.
    for (QButtonGroup* group : {fluteType_, rampType_, rampMode_})
        for (QAbstractButton* b : group->buttons()) b->resize(b->sizeHint().width(), b->height());
}

bool uiFlutingForm::OnInitDialog() {
    // A model loaded from a toolpath has an id and keeps that toolpath's values.
    if (IsNilUuid(model_.toolpathId)) model_.LoadLastUsedValues();
    uiMachiningTemplateDialog::OnInitDialog();
    DoDataExchange(false);
    // Reading back also calls RebuildSequencing, so the sequencing matches the options shown
    // before the first refresh.
    DoDataExchange(true);
    OnSelectionChanged();
    vcContourDisplay::ShowStartPoints(true);
    Redraw2dView();
    return true;
}

void uiFlutingForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto check = [this](int id) { return uiJobControl<QCheckBox>(this, id); };
    mcFlutingParameterData& p = model_.params;
    if (save) {
        // checkedId() is -1 when no radio is checked, and the first option is then taken. A stored
        // FluteType of 7, for example, has no button, checks nothing, and is read back as 0.
        p.FluteType = std::max(0, fluteType_->checkedId());
        p.RampType = std::max(0, rampType_->checkedId());
        p.UseRampRatio = rampMode_->checkedId() == 1;
        model_.SetStartDepth(GetEditDouble(edit(1182)));
        model_.SetCutDepth(GetEditDouble(edit(1183)));
        model_.SetRampLength(GetEditDouble(edit(1851)));
        const double percent = GetEditDouble(edit(1855));
        // The edit shows percent while the model holds a fraction: 25 is stored as 0.25. Text that
        // gives no finite number leaves the old ratio in place.
        if (std::isfinite(percent)) p.RampRatio = percent / 100.0;
        p.ToolpathName = edit(1047)->text().toStdString();
        p.ProjectToolpath = check(1000)->isChecked();
        p.UseSelectionOrder = check(1973)->isChecked();
        // Comes last, so that the rebuild sees all the values just stored.
        model_.RebuildSequencing();
        return;
    }
    SetEditDouble(edit(1182), p.StartDepth, metric, -1);
    SetEditDouble(edit(1183), p.CutDepth, metric, -1);
    SetEditDouble(edit(1851), p.RampLength, metric, -1);
    SetEditInt(edit(1855), static_cast<int>(p.RampRatio * 100.0));
    // button() returns null for a number that has no radio, so both types are tested. The ramp
    // mode needs no test, as 0 and 1 both exist.
    if (QAbstractButton* b = fluteType_->button(p.FluteType)) b->setChecked(true);
    if (QAbstractButton* b = rampType_->button(p.RampType)) b->setChecked(true);
    rampMode_->button(p.UseRampRatio ? 1 : 0)->setChecked(true);
    check(1000)->setChecked(p.ProjectToolpath);
    check(1973)->setChecked(p.UseSelectionOrder);
    edit(1047)->setText(Text(p.ToolpathName));
}

// The rules for what is enabled are in FlutingFormRefresh, and this method only applies its
// answer. Change a rule there, not here.
bool uiFlutingForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const uiFlutingFormView v = FlutingFormRefresh(model_);
    auto* toolName = uiJobControl<QLabel>(this, 1188);
    toolName->setText(Text(v.toolName));
    toolName->setEnabled(v.toolNameEnabled);
    uiJobControl<QWidget>(this, 1178)->setEnabled(v.editToolEnabled);
    for (int id : kRampControls) uiJobControl<QWidget>(this, id)->setEnabled(v.rampModeEnabled);
    for (int id : kRampLengthControls) uiJobControl<QWidget>(this, id)->setEnabled(v.rampLengthEnabled);
    for (int id : kRampRatioControls) uiJobControl<QWidget>(this, id)->setEnabled(v.rampRatioEnabled);
    // The box is hidden on every refresh, yet DoDataExchange still sets and reads it, which
    // carries a loaded ProjectToolpath through unchanged.
    uiJobControl<QWidget>(this, 1000)->setVisible(false);
    uiJobControl<QWidget>(this, 1)->setEnabled(v.calculateEnabled);
    for (int id : {1085, 1184, 1852}) uiJobControl<QLabel>(this, id)->setText(Text(v.unitsText));
    uiJobPositionTexts(this, Text(v.safeZText), Text(v.homeText));
    return v.calculateEnabled;
}

// Gives the tool's group path, not the name that the label itself shows, and an empty string for
// other controls or without a tool.
QString uiFlutingForm::GetToolName(int controlId) {
    if (controlId != 1188 || !model_.tool) return {};
    return Text(model_.tool->Data.GroupPath);
}

void uiFlutingForm::OnRampRatioSpin(int qtStep) {
    QLineEdit* edit = uiJobControl<QLineEdit>(this, 1855);
    // The step changes only the text of the edit; the model's RampRatio follows at the next save.
    int percent = GetEditInt(edit);
    // The arrows' delta runs the other way: up is a negative delta.
    if (StepRampRatioPercent(percent, -qtStep)) SetEditInt(edit, percent);
}

void uiFlutingForm::RunToolDialog(bool edit) {
    // A null result leaves the current tool and the form as they are.
    if (std::unique_ptr<mcTool> tool = ChooseTool(model_.tool.get(), kFlutingToolKinds, edit)) {
        model_.tool = std::move(tool);
        OnSelectionChanged();
    }
}

void uiFlutingForm::OnSelectTool() { RunToolDialog(false); }
void uiFlutingForm::OnEditTool() { RunToolDialog(true); }

void uiFlutingForm::OnCalculate() {
    // The ramp ratio (1855) has a check of its own, with its own message.
    uiJobRanges(this, {1182, 1183, 1851}, uiJobSizeRange());
    // If the values are not accepted, the model has not been touched yet.
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    // After success the form is left alone; only a failed calculation refreshes it from the model.
    if (CalculateModel()) return;
    OnSelectionChanged();
}

void uiRegisterFlutingForm() {
    RegisterFlutingFormEditingDialog(&EditFlutingToolpath);
    // Unlike the editing hook, the command loads no toolpath into the model before showing the
    // form.
    uiGetCommandRouter().Routes().Register(
        apCommandLevel::MainFrame, uiFlutingForm::kCommand,
        apToolpathCommandHandler([](int) { ShowFlutingForm(std::make_unique<uiFlutingForm>(true)); }));
}
