/*
 * Builds the curve fit panel in code and carries its settings between the controls and the values
 * held by the model class. The constructor creates and wires the controls but leaves them
 * unfilled; OnInitDialog then prepares the model, fills the controls and sets their enabled
 * states. DoDataExchange copies in both directions through the one set of values that
 * uiCurveFitFormModel::Values() returns, and UpdateControlStates reads that same set. A fit first
 * takes the fields and then hands over to the model, so the controls hold no fitting logic.
 */
#include "uiCurveFitForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiEnvelopeDistortionDialog.h"
#include "uiJoinForm.h"
#include "utTaskPanelDlg.h"

namespace {

constexpr int kFormWidth = 236, kFormHeight = 360;

QRadioButton* Radio(QWidget* form, QButtonGroup* group, int id, const QString& text, const QRect& rect) {
    auto* r = uiFormPlace<QRadioButton>(form, id, rect);
    r->setText(text);
    // The group id equals the control id, which lets DoDataExchange turn checkedId() into a
    // zero-based choice by subtracting the first id of the set.
    group->addButton(r, id);
    return r;
}

QCheckBox* Check(QWidget* form, int id, const QString& text, const QRect& rect) {
    auto* c = uiFormPlace<QCheckBox>(form, id, rect);
    c->setText(text);
    return c;
}

}  // namespace

uiCurveFitForm::uiCurveFitForm() : model_(std::make_unique<uiCurveFitFormModel>()) {
    PairWithModel(model_.get());
    setWindowTitle(QString::fromStdString(rsGetString(kCaption)));
    uiFormLabel(this, 1801, "Fit with", {12, 12, 200, 16}, true);
    // Two button groups keep the fit kind and the side independent; as ungrouped siblings all six
    // radios would exclude one another.
    modes_ = new QButtonGroup(this);
    Radio(this, modes_, kArcs, "Arcs", {20, 32, 200, 20});
    Radio(this, modes_, kBeziers, "Bezier curves", {20, 52, 200, 20});
    Radio(this, modes_, kLines, "Straight lines", {20, 72, 200, 20});
    uiFormLabel(this, 1804, "Tolerance", {12, 100, 200, 16}, true);
    uiFormPlace<CCalcEdit>(this, kTolerance, {20, 120, 70, 20});
    // Left empty here because OnInitDialog fills in the text for the current units.
    uiFormLabel(this, kUnits, QString(), {96, 120, 60, 20});
    sides_ = new QButtonGroup(this);
    Radio(this, sides_, kBothSides, "Both sides", {20, 146, 200, 20});
    Radio(this, sides_, kPlusSide, "Positive side only", {20, 166, 200, 20});
    Radio(this, sides_, kMinusSide, "Negative side only", {20, 186, 200, 20});
    auto* corners = Check(this, kPreserveCorners, "Preserve sharp corners", {20, 212, 200, 20});
    uiFormLabel(this, kAngleCaption, "Angle:", {36, 236, 44, 20});
    uiFormPlace<CCalcEdit>(this, kAngle, {84, 236, 60, 20});
    uiFormLabel(this, kAngleUnits, "degrees", {150, 236, 60, 20});
    Check(this, kReplace, "Replace selected vectors", {20, 262, 200, 20});
    Check(this, kFillets, "Blend lines into curves", {20, 282, 200, 20});
    Check(this, kDV, "Fit neighbours together", {20, 302, 200, 20});
    auto* fit = uiEditFormButton(this, kFit, "Fit", {12, kFormHeight - 30, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 30, 100, 24});
    connect(fit, &QPushButton::clicked, this, [this] { ApplyCurveFit(); });
    // The exchange must come first: UpdateControlStates looks at the stored flag, not at the check
    // box. The clicked signal comes from the user and not from setChecked, so filling the form
    // does not run this.
    connect(corners, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        UpdateControlStates();
    });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
    AddGlobalAccelerators(this);
    setFixedSize(kFormWidth, kFormHeight);
}

uiCurveFitForm::~uiCurveFitForm() = default;

bool uiCurveFitForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    // The model is initialised before UpdateData(false), so the fields show whatever values it
    // leaves behind.
    model_->OnInitDialog();
    uiFormChild<QLabel>(this, kUnits)->setText(
        QString::fromStdString(rsGetString(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId()))));
    UpdateData(false);
    UpdateControlStates();
    return true;
}

void uiCurveFitForm::DoDataExchange(bool save) {
    // A reference, not a copy: saving changes the shared values at once, field by field.
    uiCurveFitValues& v = uiCurveFitFormModel::Values();
    // findChild also matches derived classes, so the CCalcEdit made by the constructor is found as
    // a QLineEdit.
    auto* tolerance = uiFormChild<QLineEdit>(this, kTolerance);
    auto* angle = uiFormChild<QLineEdit>(this, kAngle);
    auto* corners = uiFormChild<QCheckBox>(this, kPreserveCorners);
    auto* replace = uiFormChild<QCheckBox>(this, kReplace);
    auto* fillets = uiFormChild<QCheckBox>(this, kFillets);
    auto* dv = uiFormChild<QCheckBox>(this, kDV);
    if (save) {
        // checkedId() is -1 when nothing is chosen, which is stored as 0, the first choice.
        // Otherwise the ids 1724 to 1726 become 0 to 2; straight lines give 1726 - 1724 = 2. The
        // side works the same way from 1729.
        v.curveFitMode = modes_->checkedId() < 0 ? 0 : modes_->checkedId() - kArcs;
        v.toleranceSide = sides_->checkedId() < 0 ? 0 : sides_->checkedId() - kBothSides;
        uiCurveFitFormModel::SetToleranceField(GetEditDouble(tolerance));
        v.preserveCorners = corners->isChecked();
        uiCurveFitFormModel::SetAngleField(GetEditDouble(angle));
        v.replaceSelection = replace->isChecked();
        v.useFillets = fillets->isChecked();
        v.useDV = dv->isChecked();
        return;
    }
    // button() returns null for an id outside the group, so a stored value beyond the range leaves
    // the radios as they are.
    if (QAbstractButton* b = modes_->button(kArcs + v.curveFitMode)) b->setChecked(true);
    if (QAbstractButton* b = sides_->button(kBothSides + v.toleranceSide)) b->setChecked(true);
    SetEditDouble(tolerance, v.tolerance, vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
    corners->setChecked(v.preserveCorners);
    // The angle passes a fixed true and 2 where the tolerance passes the unit setting and its
    // decimals, so its display does not follow the drawing's units.
    SetEditDouble(angle, v.sharpCornerAngle, true, 2);
    replace->setChecked(v.replaceSelection);
    fillets->setChecked(v.useFillets);
    dv->setChecked(v.useDV);
}

bool uiCurveFitForm::UpdateControlStates() {
    const bool on = uiCurveFitFormModel::Values().preserveCorners;
    for (int id : {kAngleCaption, kAngle, kAngleUnits})
        if (QWidget* w = uiFormChild<QWidget>(this, id)) w->setEnabled(on);
    return true;
}

void uiCurveFitForm::ApplyCurveFit() {
    // When the fields are not accepted, the model is not asked to fit.
    if (!TakeValues()) return;
    model_->ApplyCurveFit();
}

void uiRegisterCurveFitAndDistortionForms() {
    // The factories ignore the document and both integers they are given, and make a new form on
    // each call.
    uiRegisterDocumentForm(uiCurveFitForm::kCommand,
                           [](CorvaneCadDoc&, int, int) { return std::make_unique<uiCurveFitForm>(); });
    uiRegisterDocumentForm(uiDistortComponentDialog::kCommand,
                           [](CorvaneCadDoc&, int, int) { return std::make_unique<uiDistortComponentDialog>(); });
}
