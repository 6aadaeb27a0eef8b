/*
 * Builds the bevel carving form's controls by id and moves their values to and from model_, which
 * does the bevel work. DoDataExchange is the path between controls and parameters, and
 * OnSelectionChanged then repaints texts and enabled states from the view that
 * BevelCarveFormRefresh derives from the model. So a handler that reads the controls exchanges
 * first and refreshes second. The form opens either blank from its command or loaded with an
 * existing toolpath through the editing hook, and both ways end in ShowBevelCarveForm.
 */
#include "uiBevelCarveForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "apCommandChecks.h"
#include "mcBevelDepthHook.h"
#include "mcTool.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 560;
const std::vector<int> kBevelToolKinds = {3};  // V-bits only

QString Text(const std::string& s) { return QString::fromStdString(s); }

bool ShowBevelCarveForm(std::unique_ptr<uiBevelCarveForm> form) {
    return uiShowToolpathForm(std::move(form), uiBevelCarveForm::kTemplateId, uiBevelCarveForm::kCaptionId,
                              uiBevelCarveForm::kIconId);
}

// Loads the toolpath before the form is shown, because OnInitDialog writes whatever the model then
// holds into the controls. If the load fails, the unique_ptr destroys the unshown form and the
// caller gets false.
bool EditBevelToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiBevelCarveForm>(true);
    if (!form->BevelModel().LoadFromToolpath(toolpath)) return false;
    return ShowBevelCarveForm(std::move(form));
}

}  // namespace

uiBevelCarveForm::uiBevelCarveForm(bool inTaskPanel, QWidget* parent) : uiMachiningTemplateDialog(inTaskPanel, parent) {
    Build();
    ConnectCloseForm();
    setFixedSize(kFormWidth, kFormHeight);
    // Looks the control up by id, so Build must already have created it. Passing this as context
    // ends the connection with the form.
    auto button = [this](int id, auto slot) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, slot);
    };
    button(1, [this] { OnCalculate(); });
    button(1177, [this] { RunToolDialog(false); });
    button(1178, [this] { RunToolDialog(true); });
    button(1845, [this] { OnCalculateMinimumDepth(); });
    // The clicked signal fires for the user's clicks but not for setChecked, so filling the
    // controls from the model does not come back here as a save.
    for (int id : {1194, 1195, 1973})
        button(id, [this] {
            DoDataExchange(true);
            OnSelectionChanged();
        });
}

uiBevelCarveForm::~uiBevelCarveForm() = default;

void uiBevelCarveForm::Build() {
    uiJobGroupBox(this, kSettingsGroupId, "Bevel Carving", {4, 4, kFormWidth - 8, 380});
    uiJobDepthRows(this, 28);
    uiJobButton(this, 1845, "Minimum depth", {120, 98, 104, 22});
    uiJobToolRows(this, 128, 1187, "Tool", 1188, 1177);
    uiJobLabel(this, 1196, "Cut Direction", {12, 202, 200, 16}, true);
    direction_ = new QButtonGroup(this);
    // The group ids 0 and 1 are the values DoDataExchange stores in CutDirection.
    direction_->addButton(uiJobRadio(this, 1194, "Climb", {20, 222, 60, 20}), 0);
    direction_->addButton(uiJobRadio(this, 1195, "Conventional", {118, 222, 100, 20}), 1);
    // Replaces the widths given above by each button's size hint, so the captions fit the font in
    // use; the heights stay.
    for (QAbstractButton* b : direction_->buttons()) b->resize(b->sizeHint().width(), b->height());
    uiJobCheck(this, 1973, "Use vector selection order", {12, 252, 210, 20}, true);
    uiJobPositionRows(this, 278);
    // The settings group ends at 4 + 380 = 384, so the selector starts 4 pixels below it.
    BuildSelectorControls(388, kFormWidth);
    uiJobNameField(this, 476);
    uiJobCalculateRow(this, 524);
}

bool uiBevelCarveForm::OnInitDialog() {
    // A nil id marks a new toolpath; one opened for editing keeps its loaded values.
    if (IsNilUuid(model_.toolpathId)) model_.LoadLastUsedValues();
    uiMachiningTemplateDialog::OnInitDialog();
    DoDataExchange(false);
    // Reads the controls straight back, so the model holds the values as the edits show them
    // before the first refresh.
    DoDataExchange(true);
    OnSelectionChanged();
    return true;
}

void uiBevelCarveForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto* order = uiJobControl<QCheckBox>(this, 1973);
    mcBevelCarveParameterData& p = model_.params;
    if (save) {
        // With no radio checked, checkedId is -1, which is stored as 0, Climb.
        p.CutDirection = direction_->checkedId() == 1 ? 1 : 0;
        model_.SetStartDepth(GetEditDouble(edit(1182)));
        model_.SetCutDepth(GetEditDouble(edit(1183)));
        p.ToolpathName = edit(1047)->text().toStdString();
        p.UseSelectionOrder = order->isChecked();
        // Comes last, once the direction, depths and order flag are in the model.
        model_.RebuildSequencing();
        return;
    }
    SetEditDouble(edit(1182), p.StartDepth, metric, -1);
    SetEditDouble(edit(1183), p.CutDepth, metric, -1);
    // A value other than 1 selects button 0, so the lookup can't return null. A stored 5, for
    // example, shows as Climb, and the read-back in OnInitDialog then turns it into 0.
    direction_->button(p.CutDirection == 1 ? 1 : 0)->setChecked(true);
    order->setChecked(p.UseSelectionOrder);
    edit(1047)->setText(Text(p.ToolpathName));
}

bool uiBevelCarveForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const uiBevelCarveFormView v = BevelCarveFormRefresh(model_);
    auto* toolName = uiJobControl<QLabel>(this, 1188);
    toolName->setText(Text(v.toolName));
    toolName->setEnabled(v.toolNameEnabled);
    uiJobControl<QWidget>(this, 1178)->setEnabled(v.editToolEnabled);
    // The minimum depth button follows the same flag as Calculate, which is also the value
    // returned.
    uiJobControl<QWidget>(this, 1845)->setEnabled(v.calculateEnabled);
    uiJobControl<QWidget>(this, 1)->setEnabled(v.calculateEnabled);
    for (int id : {1085, 1184}) uiJobControl<QLabel>(this, id)->setText(Text(v.unitsText));
    uiJobPositionTexts(this, Text(v.safeZText), Text(v.homeText));
    return v.calculateEnabled;
}

QString uiBevelCarveForm::GetToolName(int controlId) {
    if (controlId != 1188 || !model_.tool) return {};
    return Text(model_.tool->Data.GroupPath);
}

// ChooseTool works on the current tool, which stays owned by the model during the call and is
// replaced only when a new one comes back; a null result leaves tool and form as they were.
void uiBevelCarveForm::RunToolDialog(bool edit) {
    if (std::unique_ptr<mcTool> tool = ChooseTool(model_.tool.get(), kBevelToolKinds, edit)) {
        model_.tool = std::move(tool);
        OnSelectionChanged();
    }
}

void uiBevelCarveForm::OnCalculateMinimumDepth() {
    uiJobRanges(this, {1182, 1183}, uiJobSizeRange());
    // Refused edits stop the click here, before the model changes.
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    if (!model_.tool || !model_.tool->Data.Validate(true, true, false)) return;
    const double depth = uiBevelCarveFormModel::CalculateMinimumBevelDepth(model_.tool.get(), true);
    // Writes only the edit, not the model; the next saving exchange, such as the one in
    // OnCalculate, carries the depth over. A result of 0 or less leaves the typed depth alone.
    if (depth > 0.0) SetEditDouble(uiJobControl<QLineEdit>(this, 1183), depth, IsAppInMM(), -1);
}

void uiBevelCarveForm::OnCalculate() {
    uiJobRanges(this, {1182, 1183}, uiJobSizeRange());
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    // On true this form may already have been replaced and deleted by the preview form, so no
    // member may be used after it.
    if (CalculateModel()) return;
    OnSelectionChanged();
}

void uiRegisterBevelCarveForm() {
    RegisterBevelCarveFormEditingDialog(&EditBevelToolpath);
    // Scripts ask for the minimum bevel depth through the toolpath library's seam.
    mcSetMinimumBevelDepthHook([](const mcTool& tool, bool showErrors) {
        return uiBevelCarveFormModel::CalculateMinimumBevelDepth(&tool, showErrors);
    });
    uiGetCommandRouter().Routes().Register(
        apCommandLevel::MainFrame, uiBevelCarveForm::kCommand,
        apToolpathCommandHandler([](int) { ShowBevelCarveForm(std::make_unique<uiBevelCarveForm>(true)); }));
}
