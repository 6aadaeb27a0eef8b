/*
 * Lets the user edit the job's material block in controls found by numeric id, while
 * SheetFormModel makes the decisions. Typing goes to the model at once but only restarts the
 * preview timer, so a burst of keys ends in one preview; a click on the datum previews directly.
 * Because the form also writes into the edits it listens to, the writing_ flag separates its own
 * changes from the user's. OnInitDialog must follow construction to fill the controls, and OK and
 * Cancel stop the timer before they hand over to the model.
 */
#include "SheetForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiJobFormControls.h"
#include "utCommonControls.h"

namespace {

// Build places everything by fixed coordinates, so the size must cover them: the group box ends at
// 4 + 228 = 232 across and 4 + 552 = 556 down, which leaves a margin of 4 on each side.
constexpr int kFormWidth = 236;
constexpr int kFormHeight = 560;
constexpr unsigned kMillimetresText = 125;
constexpr unsigned kInchesText = 126;
constexpr int kXYOriginFirst = 1090;

}  // namespace

SheetForm::SheetForm(mcMaterialBlock* jobBlock, const SheetFormOptions& options, QWidget* parent)
    : uiDrawingPanelDialog(parent, 0), model_(jobBlock, options) {
    timer_.setSingleShot(true);
    // Build comes first because Connect looks the widgets up by id and uses the button groups.
    Build();
    Connect();
    setFixedSize(kFormWidth, kFormHeight);
}

SheetForm::~SheetForm() = default;

void SheetForm::Build() {
    uiJobGroupBox(this, kGroupBoxId, "Job Setup", {4, 4, 228, 552});
    uiJobLabel(this, 1273, "Job Size", {12, 30, 200, 16}, true);
    uiJobLabel(this, 1076, "Width (X)", {12, 52, 80, 20});
    uiJobEdit(this, 1073, {96, 52, 80, 20});
    // The unit labels 1069, 1071 and 1072 start empty; UpdateUnitLabels fills them once the model
    // knows the units.
    uiJobLabel(this, 1071, "", {180, 52, 44, 20});
    uiJobLabel(this, 1077, "Height (Y)", {12, 76, 80, 20});
    uiJobEdit(this, 1074, {96, 76, 80, 20});
    uiJobLabel(this, 1072, "", {180, 76, 44, 20});
    uiJobLabel(this, 1078, "Thickness (Z)", {12, 100, 80, 20});
    uiJobEdit(this, 1050, {96, 100, 80, 20});
    // Sizes may not go below zero; the offset edits 1082 and 1084 get no such bound.
    for (const int id : {1073, 1074, 1050}) uiJobControl<CCalcEdit>(this, id)->SetValueBound(flValueBound::NotNegative);
    uiJobLabel(this, 1069, "", {180, 100, 44, 20});

    uiJobLabel(this, 1735, "Z Zero Position", {12, 132, 200, 16}, true);
    // The group's ids 0 and 1 are the model's zZeroIndex, so a change here has to be matched in
    // ReadControls and WriteControls.
    zZero_ = new QButtonGroup(this);
    zZero_->addButton(uiJobRadio(this, 1048, "Material Surface", {20, 152, 130, 20}), 0);
    zZero_->addButton(uiJobRadio(this, 1049, "Machine Bed", {20, 176, 130, 20}), 1);
    uiJobPicture(this, 208, {156, 150, 64, 24});
    uiJobPicture(this, 209, {156, 174, 64, 24});

    uiJobLabel(this, 1095, "XY Datum Position", {12, 208, 200, 16}, true);
    xyOrigin_ = new QButtonGroup(this);
    const char* corners[] = {"Lower Left", "Lower Right", "Upper Right", "Upper Left", "Centre"};
    // Same order as the names above, which is also the order of xyOriginIndex: round the corners
    // from the lower left, then the centre. Index 2, "Upper Right", gets id 1092 and stands at x
    // 124, y 228, so the radios lie as the corners of the sheet do.
    const QRect places[] = {{20, 272, 100, 20}, {124, 272, 100, 20}, {124, 228, 100, 20},
                            {20, 228, 100, 20}, {72, 250, 100, 20}};
    for (int i = 0; i < 5; ++i) xyOrigin_->addButton(uiJobRadio(this, kXYOriginFirst + i, corners[i], places[i]), i);
    uiJobCheck(this, 1119, "Use Offset", {12, 300, 200, 20}, true);
    uiJobLabel(this, 1079, "X", {20, 324, 12, 20});
    uiJobEdit(this, 1082, {34, 324, 70, 20});
    uiJobLabel(this, 1080, "Y", {116, 324, 12, 20});
    uiJobEdit(this, 1084, {130, 324, 70, 20});

    uiJobLabel(this, 1383, "Design Scaling", {12, 356, 200, 16}, true);
    uiJobCheck(this, 1120, "Scale Design with Job Size", {20, 376, 200, 20});
    uiJobCheck(this, 1118, "Centre Design on Job", {20, 400, 200, 20});

    uiJobLabel(this, 1085, "Units", {12, 432, 200, 16}, true);
    units_ = new QButtonGroup(this);
    // Index 0 is inches and 1 is mm; the code tests unitsIndex == 1 for metric.
    units_->addButton(uiJobRadio(this, 1075, "inches", {20, 452, 90, 20}), 0);
    units_->addButton(uiJobRadio(this, 1086, "mm", {120, 452, 90, 20}), 1);

    uiJobButton(this, 1579, "Default Position", {12, 484, 212, 24});
    uiJobButton(this, 1, "OK", {12, 520, 100, 26});
    uiJobButton(this, 2, "Cancel", {124, 520, 100, 26});
}

void SheetForm::Connect() {
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    // idClicked comes from user clicks only, so checking a radio in WriteControls does not store
    // anything.
    connect(zZero_, &QButtonGroup::idClicked, this, [this](int) {
        // Stores before the pictures are set, because UpdateImages takes the Z origin from the
        // model's working block and not from the radios.
        DoDataExchange(true);
        UpdateImages();
        update();
    });
    connect(xyOrigin_, &QButtonGroup::idClicked, this, [this](int) {
        ReadControls();
        model_.UpdatePreview();
    });
    for (const int id : {1118, 1120}) {
        connect(uiJobControl<QCheckBox>(this, id), &QCheckBox::clicked, this, [this] {
            ReadControls();
            model_.OnDesignCheckbox();
        });
    }
    // A radio that is already checked emits `clicked` again, so OnUnitsClicked can be told of the
    // unit already in use.
    connect(uiJobControl<QRadioButton>(this, 1075), &QRadioButton::clicked, this, [this] { OnUnitsClicked(true); });
    connect(uiJobControl<QRadioButton>(this, 1086), &QRadioButton::clicked, this, [this] { OnUnitsClicked(false); });
    connect(uiJobControl<QPushButton>(this, 1579), &QPushButton::clicked, this, [this] {
        ReadControls();
        model_.OnDefaultPosition();
        WriteControls();
        UpdateImages();
        update();
    });
    // Any change of the text counts, the calculator's result of "=" too; the
    // form's own writes do not.
    connect(Edit(1073), &QLineEdit::textChanged, this, [this] { OnSizeEdited(true); });
    connect(Edit(1074), &QLineEdit::textChanged, this, [this] { OnSizeEdited(false); });
    // The offsets go straight to OnEdited, as there is no typed mark to set for them. The
    // thickness edit has no connection; its value is picked up whenever a handler calls
    // ReadControls.
    for (const int id : {1082, 1084}) connect(Edit(id), &QLineEdit::textChanged, this, [this] { OnEdited(); });
    connect(uiJobControl<QCheckBox>(this, 1119), &QCheckBox::clicked, this, [this] { OnSelectionChanged(); });
    connect(uiJobControl<QPushButton>(this, 1), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(uiJobControl<QPushButton>(this, 2), &QPushButton::clicked, this, [this] { OnCancel(); });
}

QLineEdit* SheetForm::Edit(int id) const { return uiJobControl<QLineEdit>(this, id); }

bool SheetForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    const bool opening = model_.OnInitDialog();
    WriteControls();
    // The first pictures come from the initial block; later calls take the working one.
    UpdateImages(model_.Initial().ZOrigin);
    UpdateUnitLabels();
    const bool unitsChangeable = model_.Options().unitsChangeable;
    // 1085 is the heading above the two radios, so it greys out with them.
    for (const int id : {1085, 1075, 1086}) uiJobControl<QWidget>(this, id)->setEnabled(unitsChangeable);
    uiJobControl<QWidget>(this, 2)->setEnabled(model_.Options().cancelAllowed);
    if (opening) RestartTimer(kPreviewAtOpeningMs);
    return true;
}

// Saving runs widgets, controls, Store; loading runs the same way back, Reload first and then the
// widgets.
void SheetForm::DoDataExchange(bool save) {
    if (save) {
        ReadControls();
        model_.Store();
    } else {
        model_.Reload();
        WriteControls();
    }
}

bool SheetForm::OnSelectionChanged() {
    ReadControls();
    const bool ok = model_.OnSelectionChanged();
    // Only what the refresh changes: rewriting the edit being typed in would
    // move its caret.
    const SheetFormControls& c = model_.controls;
    // Without the flag, the writes below would emit textChanged, and OnEdited would call this
    // function again.
    const Writing writing(writing_);
    // With the offset off, the edits show the model's values; with it on, they belong to the user.
    if (!c.useOffset) {
        SetEditDouble(Edit(1082), c.offsetX, c.unitsIndex == 1, -1);
        SetEditDouble(Edit(1084), c.offsetY, c.unitsIndex == 1, -1);
    }
    WriteEnables();
    return ok;
}

void SheetForm::ReadControls() {
    SheetFormControls& c = model_.controls;
    // With no radio checked, checkedId() is -1; both lines turn that into 0, the surface here and
    // the lower left corner below.
    c.zZeroIndex = zZero_->checkedId() == 1 ? 1 : 0;
    c.xyOriginIndex = std::max(0, xyOrigin_->checkedId());
    c.width = GetEditDouble(Edit(1073));
    c.height = GetEditDouble(Edit(1074));
    c.thickness = GetEditDouble(Edit(1050));
    c.useOffset = uiJobControl<QCheckBox>(this, 1119)->isChecked();
    c.offsetX = GetEditDouble(Edit(1082));
    c.offsetY = GetEditDouble(Edit(1084));
    c.centreDesign = uiJobControl<QCheckBox>(this, 1118)->isChecked();
    c.scaleDesign = uiJobControl<QCheckBox>(this, 1120)->isChecked();
}

void SheetForm::WriteControls() {
    const Writing writing(writing_);
    const SheetFormControls& c = model_.controls;
    const bool metric = c.unitsIndex == 1;
    units_->button(c.unitsIndex == 0 ? 0 : 1)->setChecked(true);
    // button() gives null for an id the group does not have, so the model must keep zZeroIndex
    // within 0 to 1 and xyOriginIndex within 0 to 4.
    zZero_->button(c.zZeroIndex)->setChecked(true);
    xyOrigin_->button(c.xyOriginIndex)->setChecked(true);
    SetEditDouble(Edit(1073), c.width, metric, -1);
    SetEditDouble(Edit(1074), c.height, metric, -1);
    SetEditDouble(Edit(1050), c.thickness, metric, -1);
    SetEditDouble(Edit(1082), c.offsetX, metric, -1);
    SetEditDouble(Edit(1084), c.offsetY, metric, -1);
    uiJobControl<QCheckBox>(this, 1119)->setChecked(c.useOffset);
    uiJobControl<QCheckBox>(this, 1118)->setChecked(c.centreDesign);
    uiJobControl<QCheckBox>(this, 1120)->setChecked(c.scaleDesign);
    WriteEnables();
}

// Kept apart from WriteControls so that OnSelectionChanged can update what is enabled without
// rewriting the sizes.
void SheetForm::WriteEnables() {
    const SheetFormControls& c = model_.controls;
    for (const int id : {1118, 1120}) uiJobControl<QWidget>(this, id)->setEnabled(c.designOptionsEnabled);
    for (const int id : {1082, 1084}) Edit(id)->setEnabled(c.offsetEnabled);
    uiJobControl<QWidget>(this, 1)->setEnabled(c.okEnabled);
}

void SheetForm::UpdateImages() { UpdateImages(model_.Working().ZOrigin); }

void SheetForm::UpdateImages(std::int32_t kind) {
    // A block with Z zero in the middle lights neither.
    SetImage(208, kind == mcMBZOrigin::Z_TOP, true);
    SetImage(209, kind == mcMBZOrigin::Z_BOTTOM, true);
}

void SheetForm::UpdateUnitLabels() {
    const QString text =
        QString::fromStdString(rsGetString(model_.controls.unitsIndex == 1 ? kMillimetresText : kInchesText));
    for (const int id : {1069, 1071, 1072}) uiJobControl<QLabel>(this, id)->setText(text);
}

// Starting a running timer begins the wait anew: with 500 ms, a second edit 300 ms after the first
// moves the tick to 800 ms after the first.
void SheetForm::RestartTimer(int ms) { timer_.start(ms); }

void SheetForm::OnTimer() {
    ReadControls();
    model_.UpdatePreview();
    // The focus moves once; clearing the flag keeps later ticks from pulling it out of the edit
    // being typed in.
    if (model_.focusPending) {
        Edit(1073)->setFocus();
        model_.focusPending = false;
    }
}

void SheetForm::OnUnitsClicked(bool inches) {
    // Typed values must reach the model before the switch, since WriteControls then overwrites the
    // edits with the model's values.
    ReadControls();
    const int delay = model_.OnUnitsClicked(inches);
    UpdateUnitLabels();
    WriteControls();
    // Without a positive delay, a wait already running goes on unchanged.
    if (delay > 0) RestartTimer(delay);
}

void SheetForm::OnSizeEdited(bool width) {
    // Checked before the mark is set, or the form's own writes would count as sizes the user
    // typed.
    if (writing_) return;
    (width ? model_.controls.widthTyped : model_.controls.heightTyped) = true;
    OnEdited();
}

void SheetForm::OnEdited() {
    // Needed here as well, because the offset edits do not pass through OnSizeEdited.
    if (writing_) return;
    OnSelectionChanged();
    RestartTimer(kPreviewAfterEditMs);
}

void SheetForm::OnOK() {
    // A size that does not parse would read 0 and reach the job's block; one
    // past 100 m would make a block that saves but cannot be simulated.
    const bool mm = units_->checkedId() == 1;
    // The ranges are set at this point because they depend on the unit, which can change while the
    // form is open.
    uiJobRanges(this, {1073, 1074, 1050}, flSizeRange(mm));
    uiJobRanges(this, {1082, 1084}, flSizeRange(mm, true));
    // A refusal comes before anything is stopped or read, so a waiting preview still runs.
    if (!AcceptEditValues(this)) return;
    // Asked before stop(), after which the timer is never active.
    const bool pending = timer_.isActive();
    timer_.stop();
    ReadControls();
    model_.OnOK(pending);
}

void SheetForm::OnCancel() {
    timer_.stop();
    ReadControls();
    model_.OnCancel();
}
