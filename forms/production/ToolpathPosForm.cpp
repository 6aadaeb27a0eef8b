/*
 * Shows the material and clearance settings in controls found by id and passes the user's changes
 * to ToolpathPosFormModel. The model can have its values shown again through the showControls
 * callback, and writing_ keeps such writes from counting as edits of the thickness. Thickness
 * reaches the model in two ways: on each usable change of the text, and once more when the edit
 * loses the focus, which eventFilter notices. OnInitDialog must follow construction, since it
 * fills the values, pictures and unit labels.
 */
#include "ToolpathPosForm.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "mcMaterialBlock.h"
#include "uiDrawingPanelDialog.h"
#include "uiJobFormControls.h"
#include "utAppShell.h"
#include "utCommonControls.h"

namespace {
// Must cover the rectangles in Build: the group box ends at 4 + 228 = 232 across and 4 + 364 = 368
// down, leaving a margin of 4.
constexpr int kFormWidth = 236;
constexpr int kFormHeight = 372;
}  // namespace

ToolpathPosForm::ToolpathPosForm(bool groupBox, QWidget* parent)
    : utTaskPanelDlg(parent, 0), model_(groupBox) {
    Build();
    setFixedSize(kFormWidth, kFormHeight);
    connect(zZero_, &QButtonGroup::idClicked, this, [this](int index) {
        ReadControls();
        model_.OnZZeroClicked(index);
        UpdateImages();
        update();
    });
    // Set after Build, because WriteControls needs the widgets to exist.
    model_.showControls = [this] { WriteControls(); };
    // Kept as a pointer because eventFilter compares it with the target of each event it sees.
    thickness_ = Edit(1050);
    connect(thickness_, &QLineEdit::textChanged, this, [this] { OnThicknessEdited(); });
    connect(uiJobControl<QPushButton>(this, 1), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(uiJobControl<QPushButton>(this, 2), &QPushButton::clicked, this, [this] { OnCancel(); });
}

ToolpathPosForm::~ToolpathPosForm() = default;

void ToolpathPosForm::Build() {
    uiJobGroupBox(this, kGroupBoxId, "Material Setup", {4, 4, 228, 364});
    uiJobLabel(this, 1756, "Material Thickness", {12, 30, 200, 16}, true);
    uiJobLabel(this, 1053, "Thickness", {20, 52, 72, 20});
    // Only the thickness is bound to be not negative; the gaps and the home position take either
    // sign.
    uiJobEdit(this, 1050, {96, 52, 80, 20})->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1069, "", {180, 52, 44, 20});
    uiJobLabel(this, 1051, "Z Zero Position", {12, 84, 200, 16}, true);
    zZero_ = new QButtonGroup(this);
    zZero_->addButton(uiJobRadio(this, 1048, "Material Surface", {20, 104, 130, 20}), 0);
    zZero_->addButton(uiJobRadio(this, 1049, "Machine Bed", {20, 128, 130, 20}), 1);
    uiJobPicture(this, 208, {156, 102, 64, 24});
    uiJobPicture(this, 209, {156, 126, 64, 24});
    uiJobLabel(this, 1052, "Rapid Clearance Gaps", {12, 160, 200, 16}, true);
    uiJobLabel(this, 1896, "Safe Z", {20, 182, 72, 20});
    uiJobEdit(this, 1046, {96, 182, 80, 20});
    uiJobLabel(this, 1070, "", {180, 182, 44, 20});
    uiJobLabel(this, 1897, "Plunge Z", {20, 206, 72, 20}, true);
    uiJobEdit(this, 1894, {96, 206, 80, 20});
    uiJobLabel(this, 1054, "Home / Start Position", {12, 238, 200, 16}, true);
    // One unit label, beside the X row, serves all three home edits.
    uiJobLabel(this, 1073, "", {180, 258, 44, 20});
    const char* axes[] = {"X", "Y", "Z"};
    // Ids and rows both count up with the axis: i = 2 is Z, edit 1045 at y 258 + 48 = 306, which
    // ends at 326, above the buttons at 336.
    for (int i = 0; i < 3; ++i) {
        // The axis captions share -1, as nothing here looks them up.
        uiJobLabel(this, -1, axes[i], {20, 258 + 24 * i, 20, 20});
        uiJobEdit(this, 1043 + i, {96, 258 + 24 * i, 80, 20});
    }
    uiJobButton(this, 1, "OK", {12, 336, 100, 26});
    uiJobButton(this, 2, "Cancel", {124, 336, 100, 26});
}

QLineEdit* ToolpathPosForm::Edit(int id) const { return uiJobControl<QLineEdit>(this, id); }

bool ToolpathPosForm::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    if (model_.GroupBox()) uiStyleDrawingGroupBox(uiJobControl<utXPGroupBox>(this, kGroupBoxId));
    model_.OnInitDialog();
    // Comes before UpdateImages, which reads the checked radio.
    WriteControls();
    UpdateImages();
    const QString units = QString::fromStdString(GetAppUnitsText());
    for (const int id : {1069, 1070, 1073}) uiJobControl<QLabel>(this, id)->setText(units);
    return true;
}

void ToolpathPosForm::DoDataExchange(bool save) {
    if (save) {
        ReadControls();
        model_.Store();
    } else {
        model_.Reload();
        WriteControls();
    }
}

void ToolpathPosForm::ReadControls() {
    ToolpathPosFormControls& c = model_.controls;
    // Anything but id 1, also the -1 of an unchecked group, reads as the material surface.
    c.zZeroIndex = zZero_->checkedId() == 1 ? 1 : 0;
    c.thickness = GetEditDouble(Edit(1050));
    c.safeGap = GetEditDouble(Edit(1046));
    c.startGap = GetEditDouble(Edit(1894));
    c.homeX = GetEditDouble(Edit(1043));
    c.homeY = GetEditDouble(Edit(1044));
    c.homeZ = GetEditDouble(Edit(1045));
}

void ToolpathPosForm::WriteControls() {
    // A plain flag, cleared at the end whatever it was before, so code that has set it itself must
    // not call this function in between.
    writing_ = true;
    const ToolpathPosFormControls& c = model_.controls;
    // The form has no unit switch of its own; the job's block decides how the numbers are shown.
    const bool metric = GetAppMaterialBlock().InMM;
    zZero_->button(c.zZeroIndex == 0 ? 0 : 1)->setChecked(true);
    SetEditDouble(Edit(1050), c.thickness, metric, -1);
    SetEditDouble(Edit(1046), c.safeGap, metric, -1);
    SetEditDouble(Edit(1894), c.startGap, metric, -1);
    SetEditDouble(Edit(1043), c.homeX, metric, -1);
    SetEditDouble(Edit(1044), c.homeY, metric, -1);
    SetEditDouble(Edit(1045), c.homeZ, metric, -1);
    writing_ = false;
}

// Goes by the radios and not by the model, and always lights exactly one of the two pictures.
void ToolpathPosForm::UpdateImages() {
    const bool top = zZero_->checkedId() != 1;
    SetImage(208, top, true);
    SetImage(209, !top, true);
}

void ToolpathPosForm::OnThicknessEdited() {
    if (writing_ || model_.editing) return;
    bool trimmed = false;
    const double value = GetEditDouble(Edit(1050), &trimmed);
    // Half-typed text that does not parse reads 0 and stops here, so the job's block keeps its
    // thickness meanwhile. Written as a negation, the test turns away NaN too.
    if (!(value > 0.0)) return;
    if (trimmed) {
        // Trimming changes the text, which would call this handler again from within itself.
        writing_ = true;
        TrimEditText(Edit(1050), true);
        writing_ = false;
    }
    model_.OnThicknessChanged(value);
}

// The task-panel base already filters every event of the application: the
// thickness edit's focus loss arrives here without a filter of its own.
bool ToolpathPosForm::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed; the base still gets it and decides the answer.
    if (watched == thickness_ && event->type() == QEvent::FocusOut)
        model_.OnThicknessKillFocus(GetEditDouble(thickness_));
    return utTaskPanelDlg::eventFilter(watched, event);
}

void ToolpathPosForm::OnOK() {
    // A value that does not parse would read 0 and reach the job's block; one
    // past what a machine can mean would be dropped by the job's settings.
    const bool mm = GetAppMaterialBlock().InMM;
    // The gaps' sign means nothing (the job's setters take their size).
    uiJobRanges(this, {1050}, flSizeRange(mm));
    // The home axes may be negative, so they share the wider range with the gaps.
    uiJobRanges(this, {1046, 1894, 1043, 1044, 1045}, flSizeRange(mm, true));
    // On a refusal the model has seen none of the values, and the form stays as it is.
    if (!AcceptEditValues(this)) return;
    ReadControls();
    model_.OnOK();
}

// The model receives the controls' last state here as on OK, but without the range check.
void ToolpathPosForm::OnCancel() {
    ReadControls();
    model_.OnCancel();
}
