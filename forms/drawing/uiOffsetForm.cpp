/*
 * Binds the offset form's controls to its model. The constructor places the controls, OnInitDialog
 * fills them, and the Offset button reads them back before the model acts. Direction and distance
 * go through static functions of COffsetFormModel, so they do not belong to one form; sharp
 * corners is a member of the model, which DoDataExchange leaves out and which is copied separately
 * on opening and on applying.
 */
#include "uiOffsetForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiJoinForm.h"
#include "utTaskPanelDlg.h"

namespace {

constexpr int kOffsetCommand = 32867;
// Ids are looked up within one form, so they may repeat elsewhere: 1012 is the inwards radio here
// and a caption in the measuring form.
constexpr int kDistance = 1014, kOutwards = 1013, kInwards = 1012, kSharp = 1000, kUnits = 1061;
constexpr int kApply = 1, kClose = 2;
constexpr int kFormWidth = 236, kFormHeight = 170;

}  // namespace

COffsetForm::COffsetForm() : model_(std::make_unique<COffsetFormModel>()) {
    PairWithModel(model_.get());
    // Labels that are not looked up later share the id -1.
    uiFormLabel(this, -1, "Offset distance", {12, 12, 200, 16}, true);
    uiFormLabel(this, -1, "Distance:", {20, 34, 60, 20});
    uiFormPlace<CCalcEdit>(this, kDistance, {84, 34, 70, 20});
    uiFormLabel(this, kUnits, QString(), {160, 34, 60, 20});
    auto* out = uiFormPlace<QRadioButton>(this, kOutwards, {20, 62, 90, 20});
    out->setText("Outwards");
    auto* in = uiFormPlace<QRadioButton>(this, kInwards, {120, 62, 90, 20});
    in->setText("Inwards");
    auto* sharp = uiFormPlace<QCheckBox>(this, kSharp, {20, 90, 200, 20});
    sharp->setText("Sharp corners");
    auto* apply = uiEditFormButton(this, kApply, "Offset", {12, kFormHeight - 34, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 34, 100, 24});
    connect(apply, &QPushButton::clicked, this, [this] { ApplyOffset(); });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
    setFixedSize(kFormWidth, kFormHeight);
}

COffsetForm::~COffsetForm() = default;

bool COffsetForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    // The model is set up before its values are shown; sharpCorners and the distance are read from
    // it just below.
    model_->OnInitDialog();
    uiFormChild<QCheckBox>(this, kSharp)->setChecked(model_->sharpCorners);
    uiFormChild<QLabel>(this, kUnits)->setText(
        QString::fromStdString(rsGetString(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId()))));
    UpdateData(false);
    return true;
}

void COffsetForm::DoDataExchange(bool save) {
    auto* distance = uiFormChild<QLineEdit>(this, kDistance);
    auto* inwards = uiFormChild<QRadioButton>(this, kInwards);
    if (save) {
        // OffsetMode returns a reference, so this assigns the shared setting: 1 is inwards, 0
        // outwards. On loading, any value but 1 shows as outwards.
        COffsetFormModel::OffsetMode() = inwards->isChecked() ? 1 : 0;
        COffsetFormModel::SetDistanceField(GetEditDouble(distance));
        return;
    }
    inwards->setChecked(COffsetFormModel::OffsetMode() == 1);
    uiFormChild<QRadioButton>(this, kOutwards)->setChecked(COffsetFormModel::OffsetMode() != 1);
    SetEditDouble(distance, COffsetFormModel::OffsetDistance(), vcDrawingFormModel::InMM(),
                  vcDrawingFormModel::DefaultDecimals());
}

void COffsetForm::ApplyOffset() {
    // When the fields are refused, neither sharpCorners nor the drawing is touched.
    if (!TakeValues()) return;
    model_->sharpCorners = uiFormChild<QCheckBox>(this, kSharp)->isChecked();
    model_->ApplyOffset();
}

void uiRegisterOffsetAndJoinForms() {
    uiRegisterDocumentForm(kOffsetCommand, [](CorvaneCadDoc&, int, int) { return std::make_unique<COffsetForm>(); });
    uiRegisterJoinForm();
}
