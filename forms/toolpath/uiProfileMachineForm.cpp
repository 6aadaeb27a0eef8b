/*
 * Runs the profile form: it builds the controls by number, keeps them in step with model_ and
 * leads on to the pass dialog, the tabs form and the calculation. Handlers write to model_.record,
 * or save the boxes into it, and then call RefreshAll, which redraws the form and its option pages
 * from the model. ShowProfileForm must put the form in the toolbox before OnInitDialog fills it.
 * The start point and tab display flags in vcContourDisplay are shared with the 2D view and
 * outlive the form, so the destructor switches them off.
 */
#include "uiProfileMachineForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "mcProfileToolpath.h"
#include "mcMaterialBlock.h"
#include "mcRecordLimits.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiAppCommands.h"
#include "uiCommand.h"
#include "apCommandChecks.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "uiPassDepthDialog.h"
#include "uiProfileOptionPages.h"
#include "uiTabForm.h"
#include "uiToolpathDialogData.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcCadContour.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 780;


QString Text(const std::string& s) { return QString::fromStdString(s); }

// The runner lives in a function-local static, created on first use, so it can be set at any time
// without depending on the order in which globals are built. While it is empty, OnEditPasses runs
// the dialog itself.
std::function<int(uiPassDepthDialog&)>& PassDialogRunner() {
    static std::function<int(uiPassDepthDialog&)> run;
    return run;
}

// Does nothing when no document is open, so the destructor can call it at any time.
void Redraw2dView() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
}

}  // namespace

// Passing an empty function brings back the modal default.
void SetPassDepthDialogRunner(std::function<int(uiPassDepthDialog&)> run) { PassDialogRunner() = std::move(run); }

uiProfileMachineForm::uiProfileMachineForm(std::unique_ptr<uiToolpathDialogData> data, int mode, bool inTaskPanel,
                                           QWidget* parent)
    : uiMachiningTemplateDialog(inTaskPanel, parent), model_(mode), dialogData_(std::move(data)) {
    // Build creates the controls that the connections below look up by id. They hold no values
    // yet: OnInitDialog fills them.
    Build();
    setFixedSize(kFormWidth, kFormHeight);
    auto button = [this](int id, auto fn) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, fn);
    };
    button(1, [this] { OnCalculate(); });
    button(2, [this] { OnClose(); });
    button(1177, [this] { OnSelectTool(); });
    button(1178, [this] { OnEditTool(); });
    button(1179, [this] { OnEditPasses(); });
    // s = side copies the value into each lambda: a structured binding cannot be captured by name
    // in C++17, and a reference would dangle once the loop has moved on.
    for (auto [id, side] : {std::pair{1001, PROFILE_OUTSIDE}, {1003, PROFILE_INSIDE}, {1004, PROFILE_ON}})
        button(id, [this, s = side] {
            model_.record.SetProfileSide(s);
            RefreshAll();
        });
    for (auto [id, direction] : {std::pair{1194, CLIMB_DIRECTION}, {1195, CONVENTIONAL_DIRECTION}})
        button(id, [this, d = direction] {
            model_.record.CutDirection = d;
            RefreshAll();
        });
    // Saving first brings the box's new state into the record, since ShowStartPoints is given the
    // record's value and not the box's.
    button(1237, [this] {
        DoDataExchange(true);
        RefreshAll();
        vcContourDisplay::ShowStartPoints(model_.record.KeepStartPoints);
        Redraw2dView();
    });
    // Each edit by the user respreads the passes over the new depth, which replaces passes set by
    // hand. textEdited is not sent for setText, so filling the box from code does not do this.
    // Text that is no usable length leaves the depth and the passes alone.
    connect(uiJobControl<QLineEdit>(this, 1183), &QLineEdit::textEdited, this, [this] {
        const double cut = GetEditDouble(uiJobControl<QLineEdit>(this, 1183));
        if (!IsRecordLength(cut, IsAppInMM())) return;
        model_.record.CutDepth = std::fabs(cut);
        model_.RecalculatePasses();
        RefreshAll();
    });
}

uiProfileMachineForm::~uiProfileMachineForm() {
    vcContourDisplay::ShowStartPoints(false);
    vcContourDisplay::ShowTabs(false);
    Redraw2dView();
}

void uiProfileMachineForm::Build() {
    const int mode = model_.Mode();
    uiJobGroupBox(this, kSettingsGroupId, "Profile", {4, 4, kFormWidth - 8, 576});
    uiJobLabel(this, 1185, "Cutting Depths", {12, 28, 200, 16}, true);
    uiJobLabel(this, -1, "Start Depth (D)", {20, 48, 96, 20});
    uiJobEdit(this, 1182, {120, 48, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1085, "", {188, 48, 40, 20});
    uiJobLabel(this, -1, "Cut Depth (C)", {20, 72, 96, 20});
    uiJobEdit(this, 1183, {120, 72, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1184, "", {188, 72, 40, 20});
    // The pass button and its count share the row at y = 96 with the Step Depth label and box
    // below. OnSelectionChanged sets the visibility of each set from its own flag in the view.
    uiJobButton(this, 1179, "Edit Passes...", {20, 96, 110, 22});
    uiJobLabel(this, 2064, "0", {140, 96, 40, 20});
    uiJobLabel(this, 1843, "Step Depth", {20, 96, 96, 20});
    uiJobEdit(this, 1005, {120, 96, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1844, "Step Width", {20, 120, 96, 20});
    uiJobEdit(this, 1006, {120, 120, 64, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1187, "Tool", {12, 146, 200, 16}, true);
    uiJobLabel(this, 1188, "", {20, 166, 200, 18});
    uiJobButton(this, 1177, "Select...", {20, 186, 90, 22});
    uiJobButton(this, 1178, "Edit...", {118, 186, 90, 22});
    uiJobLabel(this, 1192, "Machine Vectors", {12, 214, 200, 16}, true);
    // Two groups keep the side and the direction independent: radio buttons with the same parent
    // would otherwise form one exclusive set of five.
    auto* side = new QButtonGroup(this);
    side->addButton(uiJobRadio(this, 1001, "Outside", {18, 234, 74, 20}));
    side->addButton(uiJobRadio(this, 1003, "Inside", {93, 234, 63, 20}));
    side->addButton(uiJobRadio(this, 1004, "On", {157, 234, 45, 20}));
    auto* direction = new QButtonGroup(this);
    direction->addButton(uiJobRadio(this, 1194, "Climb", {20, 258, 70, 20}));
    direction->addButton(uiJobRadio(this, 1195, "Conventional", {92, 258, 106, 20}));
    uiJobLabel(this, 1238, "Allowance", {20, 282, 96, 20});
    // No lower bound is set here, unlike the depth and step boxes, because DoDataExchange keeps
    // the allowance's sign.
    uiJobEdit(this, 1133, {120, 282, 64, 20});
    uiJobLabel(this, 1190, "", {188, 282, 40, 20});
    uiJobCheck(this, 1237, "Keep start points", {20, 306, 200, 20});
    // The side and direction chosen, drawn beside their two rows of buttons.
    for (int id = 293; id <= 298; ++id) uiJobPicture(this, id, {203, 236, 26, 26});
    uiJobLabel(this, 1196, "Options", {12, 330, 200, 16}, true);
    // The form is the parent and so deletes the pages' container. It stays empty until
    // OnInitDialog, which chooses the pages by mode.
    pages_ = new uiProfileAdvancedTabs(this);
    pages_->setGeometry(8, 348, kFormWidth - 16, 230);
    uiJobLabel(this, 1769, "Position", {12, 582, 200, 16}, true);
    uiJobPositionRows(this, 600, 18);  // tighter: the projection check follows at 636
    uiJobCheck(this, 1000, "Project toolpath onto 3D model", {12, 636, 210, 20}, true);
    BuildSelectorControls(638, kFormWidth);
    uiJobNameField(this, 716);
    uiJobCalculateRow(this, 746);
    (void)mode;
}

// Where the values come from depends on the toolpath id and dialogData_. A nil id with data
// restores the state handed back, and without data starts a new form. A set id with data also
// restores, and without data keeps what LoadFromToolpath put in the model.
bool uiProfileMachineForm::OnInitDialog() {
    if (IsNilUuid(model_.toolpathId)) {
        if (dialogData_) {
            // Loaded before the restore, so anything the handed-back state also sets wins over the
            // stored settings.
            model_.tabData.LoadFromProfile(uiProfileMachineFormModel::kTabSection);
            model_.RestoreFromDialogData(*dialogData_);
            dialogData_.reset();
        } else {
            model_.InitialiseNewForm();
        }
    } else if (dialogData_) {
        model_.RestoreFromDialogData(*dialogData_);
        dialogData_.reset();
    }
    uiMachiningTemplateDialog::OnInitDialog();
    // Placed after the values are loaded and before the boxes are filled, so that the forced
    // values replace the loaded ones and are what the user sees.
    model_.ApplyModeForcedValues();
    const int mode = model_.Mode();
    for (int id : {1001, 1003, 1004}) uiJobControl<QWidget>(this, id)->setVisible(mode == PROFILE_NORMAL);
    // The blocker lasts until the method returns, so pages_ sends no signals while its pages are
    // added and filled.
    const QSignalBlocker quiet(pages_);
    pages_->AddPages(*this, mode == PROFILE_NORMAL, true, mode != PROFILE_STEPPED_MALE_INLAY, true, true);
    // Writing the boxes and reading them straight back leaves the record with the values the boxes
    // can show, so a later save without edits changes nothing.
    DoDataExchange(false);
    DoDataExchange(true);
    RefreshAll();
    if (model_.record.KeepStartPoints) {
        vcContourDisplay::ShowStartPoints(true);
        Redraw2dView();
    }
    return true;
}

void uiProfileMachineForm::SetTaskPanelItem(QWidget* item) {
    uiMachiningTemplateDialog::SetTaskPanelItem(item);
    if (pages_) pages_->SetTaskPanelItemAll(item);
}

void uiProfileMachineForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto check = [this](int id) { return uiJobControl<QCheckBox>(this, id); };
    // A number that is no usable length leaves the field as it was. With absolute set the sign is
    // dropped: -5 in a depth box is stored as 5, while an allowance of -0.5 stays -0.5.
    auto length = [&](int id, double& field, bool absolute) {
        const double v = GetEditDouble(edit(id));
        if (IsRecordLength(v, metric)) field = absolute ? std::fabs(v) : v;
    };
    auto& r = model_.record;
    if (save) {
        length(1182, r.StartDepth, true);
        // The pass data carries its own start depth, which has to follow the record's. The passes
        // themselves are not recalculated by a save.
        model_.depthData.Depths.StartDepth = r.StartDepth;
        length(1183, r.CutDepth, true);
        length(1133, r.Allowance, false);
        r.DoFluting = false;
        r.ProjectToolpath = check(1000)->isChecked();
        r.ToolpathName = edit(1047)->text().toStdString();
        pages_->ExchangeAll(true);
        r.KeepStartPoints = check(1237)->isChecked();
        // Only the stepped male inlay reads its two step boxes. In the other modes the record's
        // step values stay as they were, although loading writes them to the boxes in each mode.
        if (model_.Mode() == PROFILE_STEPPED_MALE_INLAY) {
            length(1005, r.InlayStepDepth, true);
            length(1006, r.InlayStepWidth, true);
        }
        return;
    }
    SetEditDouble(edit(1182), r.StartDepth, metric, -1);
    SetEditDouble(edit(1183), r.CutDepth, metric, -1);
    SetEditDouble(edit(1133), r.Allowance, metric, -1);
    check(1237)->setChecked(r.KeepStartPoints);
    edit(1047)->setText(Text(r.ToolpathName));
    pages_->ExchangeAll(false);
    check(1000)->setChecked(r.ProjectToolpath);
    SetEditDouble(edit(1005), r.InlayStepDepth, metric, -1);
    SetEditDouble(edit(1006), r.InlayStepWidth, metric, -1);
}

bool uiProfileMachineForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const uiProfileFormView v = ProfileFormRefresh(model_);
    auto w = [this](int id) { return uiJobControl<QWidget>(this, id); };
    uiJobControl<QLabel>(this, 2064)->setText(Text(v.passCountText));
    w(1179)->setEnabled(v.passesEnabled);
    for (int id : {1179, 2064}) w(id)->setVisible(v.passControlsVisible);
    for (int id : {1843, 1005, 1844, 1006}) w(id)->setVisible(v.stepControlsVisible);
    // The picture whose id matches the view is lit and the rest of 293 to 298 are turned off;
    // LitPicture() reports the same number.
    for (int id = 293; id <= 298; ++id) SetImage(id, static_cast<unsigned>(id) == v.picture, true);
    litPicture_ = static_cast<int>(v.picture);
    for (int id : {1238, 1133}) w(id)->setEnabled(v.allowanceEnabled);
    auto* toolName = uiJobControl<QLabel>(this, 1188);
    toolName->setText(Text(v.toolName));
    toolName->setEnabled(v.toolNameEnabled);
    w(1177)->setEnabled(true);
    w(1178)->setEnabled(v.editToolEnabled);
    w(1)->setEnabled(v.calculateEnabled);
    for (int id : {1085, 1184, 1190}) uiJobControl<QLabel>(this, id)->setText(Text(v.unitsText));
    uiJobPositionTexts(this, Text(v.safeZText), Text(v.homeText));
    // The buttons follow the record, with Outside and Climb as the fallback for other values.
    // setChecked does not send clicked, so this cannot run the side and direction handlers again.
    const int side = model_.record.ProfileSide();
    uiJobControl<QRadioButton>(this, side == PROFILE_INSIDE ? 1003 : side == PROFILE_ON ? 1004 : 1001)->setChecked(true);
    uiJobControl<QRadioButton>(this, model_.record.CutDirection == CONVENTIONAL_DIRECTION ? 1195 : 1194)->setChecked(true);
    w(1000)->setVisible(false);
    return v.calculateEnabled;
}

void uiProfileMachineForm::RefreshAll() {
    OnSelectionChanged();
    if (pages_) pages_->RefreshAll();
}

QString uiProfileMachineForm::GetToolName(int controlId) {
    if (controlId != 1188 || !model_.tool) return {};
    return Text(model_.tool->Data.GroupPath);
}

// Takes ownership of the tool and passes it to the model; null changes nothing. The depth in the
// box is stored first, so ChangeTool works with the depth the user sees.
void uiProfileMachineForm::ReplaceTool(std::unique_ptr<mcTool> tool) {
    if (!tool) return;
    model_.record.CutDepth = std::fabs(GetEditDouble(uiJobControl<QLineEdit>(this, 1183)));
    model_.ChangeTool(std::move(tool));
}

void uiProfileMachineForm::OnSelectTool() {
    // Typed values are saved before the dialog opens, because DoDataExchange(false) later rewrites
    // the boxes from the model and would lose them. Cancelling keeps the old tool but leaves those
    // values stored.
    DoDataExchange(true);
    std::unique_ptr<mcTool> tool = ChooseTool(model_.tool.get(), uiProfileMachineFormModel::ToolKinds(model_.Mode()), false);
    if (!tool) return;
    ReplaceTool(std::move(tool));
    DoDataExchange(false);
    RefreshAll();
}

void uiProfileMachineForm::OnEditTool() {
    // Editing needs a tool to start from, so without one nothing is saved or opened. The remaining
    // steps match OnSelectTool, with the edit flag set.
    if (!model_.tool) return;
    DoDataExchange(true);
    std::unique_ptr<mcTool> tool = ChooseTool(model_.tool.get(), uiProfileMachineFormModel::ToolKinds(model_.Mode()), true);
    if (!tool) return;
    ReplaceTool(std::move(tool));
    DoDataExchange(false);
    RefreshAll();
}

void uiProfileMachineForm::OnEditPasses() {
    // Saved first so that the dialog opens with the cut depth now in the box.
    DoDataExchange(true);
    uiPassDepthDialog dialog(model_.record.CutDepth, model_.tool.get(), model_.depthData, this);
    if (PassDialogRunner()) PassDialogRunner()(dialog);
    else dialog.exec();
    // The dialog was given depthData by reference and may have written to it, so the start depth
    // is set from the record again.
    model_.depthData.Depths.StartDepth = model_.record.StartDepth;
    RefreshAll();
}

void uiProfileMachineForm::OnEditTabs() {
    DoDataExchange(true);
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    // With nothing selected the user gets message 102 and stays on this form. The boxes have
    // already been saved by then.
    if (doc->GetSelection()->GetCount() == 0) {
        ShowMessageBoxId(102);
        return;
    }
    std::unique_ptr<uiToolpathDialogData> data = model_.PackDialogData();
    // No packed data means there is nothing to hand over, so the form stays and is refreshed.
    if (!data) {
        RefreshAll();
        return;
    }
    // Showing the tabs form replaces (and so deletes) this form: nothing after it.
    ShowTabForm(std::make_unique<uiTabForm>(std::move(data)));
}

void uiProfileMachineForm::OnCalculate() {
    // Limits go on the form's boxes and then on each option page's before AcceptEditValues checks
    // them. The pages need their own calls because numbers such as 1005 and 1006 are used on the
    // form as well.
    uiJobRanges(this, {1182, 1183, 1005, 1006}, uiJobSizeRange());
    uiJobRanges(this, {1133}, uiJobAllowanceRange());
    // The option pages: tab sizes, lead and ramp lengths, the corners' reach
    // and the lead and ramp angles (each id names one field on its page).
    for (uiProfileOptionPage* page : findChildren<uiProfileOptionPage*>()) {
        uiJobRanges(page, {1186, 1189, 1348, 1351, 1353, 1005, 1007, 1134}, uiJobSizeRange());
        uiJobRanges(page, {1345, 1006}, uiJobAngleRange());
    }
    if (!AcceptEditValues(this)) return;
    DoDataExchange(true);
    // After a successful calculation only a static function is called, with no use of the form's
    // members. After a failure the boxes are rewritten from the model and the form stays open.
    if (CalculateModel()) {
        vcContourDisplay::ShowStartPoints(false);
        return;
    }
    DoDataExchange(false);
    RefreshAll();
}

void uiProfileMachineForm::OnClose() {
    vcContourDisplay::ShowStartPoints(false);
    Redraw2dView();
    // Comes last, so nothing uses the form once the toolbox has been reset.
    ResetToolpathToolbox();
}

bool ShowProfileForm(std::unique_ptr<uiProfileMachineForm> form) {
    // The raw pointer and the three ids are taken while form still owns the object, since it is
    // empty after the move. If the toolbox refuses the form, shown is not used again.
    uiProfileMachineForm* shown = form.get();
    const int templateId = form->GetDialogTemplateId();
    const int caption = form->GetCaptionId();
    const int icon = form->GetIconId();
    if (!uiShowInToolpathToolbox(std::move(form), templateId, caption, icon)) return false;
    shown->OnInitDialog();
    return true;
}

namespace {

constexpr int kProfileCommand = 32896;
constexpr int kTabsCommand = 33063;

// Re-editing a profile toolpath: its values into a new form of its mode.
bool EditProfileToolpath(mcToolpath& toolpath) {
    // The mode is needed before the form exists, because the constructor passes it to the model. A
    // toolpath without the parameter opens as PROFILE_NORMAL.
    const int mode = toolpath.GetParameters().GetInt("_ppdProfileMode", PROFILE_NORMAL);
    auto form = std::make_unique<uiProfileMachineForm>(nullptr, mode, true);
    if (!form->ProfileModel().LoadFromToolpath(toolpath)) return false;
    return ShowProfileForm(std::move(form));
}

}  // namespace

void uiRegisterProfileForms() {
    RegisterProfileFormEditingDialog(&EditProfileToolpath);
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    routes.Register(apCommandLevel::MainFrame, kProfileCommand, apToolpathCommandHandler([](int) {
                        ShowProfileForm(std::make_unique<uiProfileMachineForm>(nullptr, PROFILE_NORMAL, true));
                    }));
    // The tabs form needs only an open document (no working check).
    apCommandHandler tabs;
    tabs.run = [](int) {
        // Null data means the tabs form is opened on its own, with no profile form's state to
        // carry. Without an open document the command does nothing.
        if (CorvaneCadDoc::GetOpen()) ShowTabForm(std::make_unique<uiTabForm>(nullptr));
    };
    routes.Register(apCommandLevel::MainFrame, kTabsCommand, std::move(tabs));
}
