#include "uiTextureForm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

#include "CCalcEdit.h"
#include "mcRecordLimits.h"
#include "uiToolpathFormCommon.h"
#include "apCommandChecks.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "uiCommandRouter.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kFormHeight = 800;
// End mills, V-bits, ball noses, the engraving tools, form tools and radiused
// flat engraving tools, in the database's order.
const std::vector<int> kTextureToolKinds = {1, 2, 3, 0, 4, 5, 8, 10};
// The controls of length, overlap, stepover and angle, off in pattern mode.
constexpr int kRowControls[] = {1215, 1204, 1069, 1797, 1206, 1211, 1218, 1213, 1208, 1798,
                                1210, 1217, 1131, 1071, 1799, 1209, 1063, 1219, 1005, 1562};
constexpr int kSliders[] = {1206, 1207, 1209, 1210};
constexpr unsigned kFilterText = 335;

QString Text(const std::string& s) { return QString::fromStdString(s); }

std::function<std::string(bool, const std::string&)>& DialogHook() {
    static std::function<std::string(bool, const std::string&)> hook;
    return hook;
}

std::string ChooseTextureFile(QWidget* owner, bool save, const std::string& start) {
    if (DialogHook()) return DialogHook()(save, start);
    const QString filter = Text(rsGetString(kFilterText));
    QFileDialog dialog(owner, QString(), Text(start), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("vtexture");
    dialog.selectFile(Text(start));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

bool ShowTextureForm(std::unique_ptr<uiTextureForm> form) {
    return uiShowToolpathForm(std::move(form), uiTextureForm::kTemplateId, uiTextureForm::kCaptionId,
                              uiTextureForm::kIconId);
}

bool EditTextureToolpath(mcToolpath& toolpath) {
    auto form = std::make_unique<uiTextureForm>(true);
    if (!form->TextureModel().LoadFromToolpath(toolpath)) return false;
    return ShowTextureForm(std::move(form));
}

// The edit whose value a slider's label measures.
int EditOfSlider(int slider) {
    switch (slider) {
    case 1206: return 1204;
    case 1207: return 1205;
    case 1209: return 1131;
    default: return 1208;
    }
}
int LabelOfSlider(int slider) {
    switch (slider) {
    case 1206: return 1211;
    case 1207: return 1212;
    case 1209: return 1063;
    default: return 1213;
    }
}

}  // namespace

void SetTextureFileDialogHook(std::function<std::string(bool, const std::string&)> hook) {
    DialogHook() = std::move(hook);
}

uiTextureForm::uiTextureForm(bool inTaskPanel, QWidget* parent) : uiMachiningTemplateDialog(inTaskPanel, parent) {
    Build();
    ConnectCloseForm();
    setFixedSize(kFormWidth, kFormHeight);
    auto button = [this](int id, auto slot) {
        connect(uiJobControl<QAbstractButton>(this, id), &QAbstractButton::clicked, this, slot);
    };
    button(1, [this] { OnCalculate(); });
    button(1177, [this] { RunToolDialog(false); });
    button(1178, [this] { RunToolDialog(true); });
    button(1179, [this] { OnSaveTexture(); });
    button(1180, [this] { OnLoadTexture(); });
    button(1000, [this] { OnSelectionChanged(); });
    for (int id : {1204, 1205, 1131, 1208})
        connect(uiJobControl<QLineEdit>(this, id), &QLineEdit::textChanged, this, [this] { OnSelectionChanged(); });
    for (int id : kSliders)
        connect(uiJobControl<QSlider>(this, id), &QSlider::valueChanged, this, [this, id] { OnSliderMoved(id); });
}

uiTextureForm::~uiTextureForm() = default;

void uiTextureForm::Build() {
    uiJobGroupBox(this, kSettingsGroupId, "Texture", {4, 4, kFormWidth - 8, 610});
    uiJobToolRows(this, 28, 1187, "Tool", 1188, 1177);
    uiJobLabel(this, 1985, "Start Depth", {12, 102, 96, 20}, true);
    uiJobEdit(this, 1182, {120, 102, 64, 20});
    uiJobLabel(this, 1072, "", {188, 102, 40, 20});
    auto row = [this](int heading, const char* title, int edit, int units, int caption, int slider, int label, int y) {
        uiJobLabel(this, heading, title, {12, y, 100, 18}, true);
        uiJobEdit(this, edit, {120, y, 64, 20});
        if (units > 0) uiJobLabel(this, units, "", {188, y, 40, 20});
        uiJobLabel(this, caption, "Variation", {20, y + 24, 60, 18});
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::number(slider));
        s->setGeometry(84, y + 24, 76, 20);
        s->setRange(0, 100);
        uiJobLabel(this, label, "", {162, y + 24, 66, 18});
    };
    row(1214, "Depth", 1205, 1070, 1216, 1207, 1212, 130);
    row(1215, "Length", 1204, 1069, 1797, 1206, 1211, 184);
    row(1218, "Overlap %", 1208, -1, 1798, 1210, 1213, 238);
    row(1217, "Stepover", 1131, 1071, 1799, 1209, 1063, 292);
    uiJobLabel(this, 1219, "Angle", {12, 346, 100, 18}, true);
    uiJobEdit(this, 1005, {120, 346, 64, 20});
    uiJobLabel(this, 1562, "deg", {188, 346, 40, 20});
    uiJobLabel(this, 1901, "Boundary Offset", {12, 374, 110, 18}, true);
    uiJobEdit(this, 1459, {124, 374, 60, 20});
    uiJobLabel(this, 1461, "", {188, 374, 40, 20});
    uiJobCheck(this, 1000, "Selection is pattern", {12, 400, 210, 20}, true);
    uiJobCheck(this, 1001, "Project toolpath onto 3D model", {12, 424, 210, 20}, true);
    uiJobPositionRows(this, 448);
    uiJobButton(this, 1179, "Save Texture...", {12, 496, 104, 24});
    uiJobButton(this, 1180, "Load Texture...", {122, 496, 104, 24});
    BuildSelectorControls(618, kFormWidth);
    uiJobNameField(this, 706);
    uiJobCalculateRow(this, 760);
}

bool uiTextureForm::OnInitDialog() {
    if (IsNilUuid(model_.toolpathId)) model_.LoadLastUsedValues();
    uiMachiningTemplateDialog::OnInitDialog();
    DoDataExchange(false);
    OnSelectionChanged();
    return true;
}

void uiTextureForm::DoDataExchange(bool save) {
    const bool metric = IsAppInMM();
    auto edit = [this](int id) { return uiJobControl<QLineEdit>(this, id); };
    auto check = [this](int id) { return uiJobControl<QCheckBox>(this, id); };
    auto slider = [this](int id) { return uiJobControl<QSlider>(this, id); };
    mcTextureParameterData& r = model_.record;
    if (save) {
        const bool inMM = metric;
        auto length = [&](int id, auto set) {
            const double v = GetEditDouble(edit(id));
            if (IsRecordLength(v, inMM)) set(v);
        };
        length(1182, [&](double v) { r.StartDepth = std::fabs(v); });
        length(1204, [&](double v) { r.Length.SetValue(v); });
        length(1205, [&](double v) { r.Depth.SetValue(v); });
        length(1131, [&](double v) { r.Stepover.SetValue(v); });
        length(1459, [&](double v) { r.BoundaryOffsetDistance = v; });
        const double angle = GetEditDouble(edit(1005));
        if (IsRecordNumber(angle)) r.Angle.SetValue(angle);
        const double overlap = GetEditDouble(edit(1208)) / 100.0;
        if (IsRecordNumber(overlap)) {
            r.Overlap.SetValue(std::min(overlap, uiTextureFormModel::kMaxOverlap));
            if (overlap > uiTextureFormModel::kMaxOverlap) SetEditInt(edit(1208), 99);
        }
        r.LengthSlider = slider(1206)->value();
        r.DepthSlider = slider(1207)->value();
        r.StepoverSlider = slider(1209)->value();
        r.OverlapSlider = slider(1210)->value();
        r.ToolpathName = edit(1047)->text().toStdString();
        r.ProjectToolpath = check(1001)->isChecked();
        r.SelectionIsPattern = check(1000)->isChecked();
        return;
    }
    SetEditDouble(edit(1182), r.StartDepth, metric, -1);
    SetEditDouble(edit(1204), r.Length.GetValue(), metric, -1);
    SetEditDouble(edit(1205), r.Depth.GetValue(), metric, -1);
    SetEditDouble(edit(1131), r.Stepover.GetValue(), metric, -1);
    SetEditDouble(edit(1208), r.Overlap.GetValue() * 100.0, metric, -1);
    SetEditDouble(edit(1005), r.Angle.GetValue(), metric, -1);
    SetEditDouble(edit(1459), r.BoundaryOffsetDistance, metric, -1);
    slider(1206)->setValue(r.LengthSlider);
    slider(1207)->setValue(r.DepthSlider);
    slider(1209)->setValue(r.StepoverSlider);
    slider(1210)->setValue(r.OverlapSlider);
    edit(1047)->setText(Text(r.ToolpathName));
    check(1001)->setChecked(r.ProjectToolpath);
    check(1000)->setChecked(r.SelectionIsPattern);
    uiJobPositionTexts(this, Text(FormSafeZText(model_.posData)), Text(FormHomeText(model_.posData)));
}

bool uiTextureForm::OnSelectionChanged() {
    uiMachiningTemplateDialog::OnSelectionChanged();
    const mcTool* tool = model_.tool.get();
    auto* toolName = uiJobControl<QLabel>(this, 1188);
    toolName->setText(Text(tool ? tool->GetName() : rsGetString(258)));
    toolName->setEnabled(tool != nullptr);
    uiJobControl<QWidget>(this, 1178)->setEnabled(tool != nullptr);
    auto value = [this](int id) { return GetEditDouble(uiJobControl<QLineEdit>(this, id)); };
    const bool valid = TextureInputsValid(value(1204), value(1205), value(1131), value(1208));
    const bool can = tool && valid;
    uiJobControl<QWidget>(this, 1)->setEnabled(can);
    uiJobControl<QWidget>(this, 1179)->setEnabled(can);
    uiJobControl<QWidget>(this, 1180)->setEnabled(tool != nullptr);
    for (int id : kSliders) OnSliderMoved(id);
    const bool pattern = uiJobControl<QCheckBox>(this, 1000)->isChecked();
    for (int id : kRowControls) uiJobControl<QWidget>(this, id)->setEnabled(!pattern);
    uiJobControl<QWidget>(this, 1001)->setVisible(false);
    const QString units = Text(rsGetString(IsAppInMM() ? 125 : 126));
    for (int id : {1069, 1070, 1071, 1072, 1461}) uiJobControl<QLabel>(this, id)->setText(units);
    return can;
}

QString uiTextureForm::GetToolName(int controlId) {
    if (controlId != 1188 || !model_.tool) return {};
    return Text(model_.tool->Data.GroupPath);
}

void uiTextureForm::OnSliderMoved(int slider) {
    const int position = uiJobControl<QSlider>(this, slider)->value();
    const double edit = GetEditDouble(uiJobControl<QLineEdit>(this, EditOfSlider(slider)));
    uiJobControl<QLabel>(this, LabelOfSlider(slider))
        ->setText(Text(TextureSliderLabel(slider, position, edit, IsAppInMM())));
}

void uiTextureForm::RunToolDialog(bool edit) {
    if (std::unique_ptr<mcTool> tool = ChooseTool(model_.tool.get(), kTextureToolKinds, edit)) {
        model_.tool = std::move(tool);
        OnSelectionChanged();
    }
}

namespace {
// The most overlap Calculate takes, in percent: the refresh allows no more.
const double kMaxOverlapPercent = std::round(100.0 * uiTextureFormModel::kMaxOverlap);
}  // namespace

bool uiTextureForm::AcceptTextureValues() {
    uiJobRanges(this, {1182, 1205, 1204, 1131}, uiJobSizeRange());
    uiJobRanges(this, {1208}, {0, kMaxOverlapPercent, false});
    uiJobRanges(this, {1005}, uiJobAngleRange());
    uiJobRanges(this, {1459}, uiJobAllowanceRange());
    return AcceptEditValues(this);
}

void uiTextureForm::OnSaveTexture() {
    if (!model_.tool || !AcceptTextureValues()) return;
    DoDataExchange(true);
    const std::string path = ChooseTextureFile(this, true, model_.TextureDialogStart());
    if (!path.empty()) model_.SaveTextureFile(path);
}

void uiTextureForm::OnLoadTexture() {
    if (!model_.tool) return;
    const std::string path = ChooseTextureFile(this, false, model_.TextureDialogStart());
    if (path.empty() || !model_.LoadTextureFile(path)) return;
    DoDataExchange(false);
    OnSelectionChanged();
}

void uiTextureForm::OnCalculate() {
    if (!AcceptTextureValues()) return;
    DoDataExchange(true);
    if (CalculateModel()) return;
    OnSelectionChanged();
}

void uiRegisterTextureForm() {
    RegisterTextureFormEditingDialog(&EditTextureToolpath);
    uiGetCommandRouter().Routes().Register(
        apCommandLevel::MainFrame, uiTextureForm::kCommand,
        apToolpathCommandHandler([](int) { ShowTextureForm(std::make_unique<uiTextureForm>(true)); }));
}
