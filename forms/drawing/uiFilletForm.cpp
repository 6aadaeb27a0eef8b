/*
 * Edits the radius and corner type of a fillet model. Typing a radius or choosing a type updates
 * the model straight away, with no apply button, while OnInitDialog and DoDataExchange(false)
 * bring the model's values back into the controls. Closing takes the fields one last time before
 * the model closes the form.
 */
#include "uiFilletForm.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiDrawingFormControls.h"

namespace {
constexpr int kFormWidth = 236, kFormHeight = 230;
QString Text(int id) { return QString::fromStdString(rsGetString(static_cast<unsigned>(id))); }
}  // namespace

uiFilletForm::uiFilletForm() : uiDrawingPanelDialog(nullptr, kTemplate), model_(std::make_unique<vcFilletFormModel>()) {
    PairWithModel(model_.get());
    setWindowTitle(Text(kCaption));
    uiFormLabel(this, 1011, "Radius", {12, 12, 200, 16}, true);
    CCalcEdit* radius = uiFormPlace<CCalcEdit>(this, kRadius, {20, 34, 80, 20});
    radius->SetValueBound(flValueBound::NotNegative);
    uiFormLabel(this, kUnits, QString(), {108, 34, 60, 20});
    uiFormLabel(this, 1882, "Type", {12, 64, 200, 16}, true);
    const char* names[3] = {"Fillet", "Dog-bone", "T-bone"};
    // The loop index is the type number given to SetFilletType, so names and kTypeRadios must keep
    // the same order. The rows fall at 86, 108 and 130.
    for (int k = 0; k < 3; ++k) {
        auto* r = uiFormPlace<QRadioButton>(this, kTypeRadios[k], {20, 86 + 22 * k, 180, 20});
        r->setText(names[k]);
        connect(r, &QRadioButton::clicked, this, [this] { UpdateData(true); });
    }
    uiFormHint(this, 1886, "Click a corner to fillet it; click a fillet to restore the corner.", {12, 154, 212, 40});
    auto* close = uiFormPlace<QPushButton>(this, kClose, {124, kFormHeight - 30, 100, 24});
    close->setText("Close");
    // textChanged fires for changes made in code as well as for typing, which is why
    // DoDataExchange blocks it while filling the field.
    connect(radius, &QLineEdit::textChanged, this, [this, radius] { model_->SetRadius(GetEditDouble(radius)); });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] {
        UpdateData(true);
        model_->CloseForm();
    });
    setFixedSize(kFormWidth, kFormHeight);
}

uiFilletForm::~uiFilletForm() = default;

bool uiFilletForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    if (QLabel* l = uiFormChild<QLabel>(this, kUnits)) l->setText(Text(vcDrawingFormModel::UnitsLabelId()));
    UpdateData(false);
    return true;
}

void uiFilletForm::DoDataExchange(bool save) {
    if (save) {
        if (auto* e = uiFormChild<QLineEdit>(this, kRadius)) model_->SetRadius(GetEditDouble(e));
        // With no radio checked the model keeps its current type.
        for (int k = 0; k < 3; ++k)
            if (auto* r = uiFormChild<QRadioButton>(this, kTypeRadios[k]); r && r->isChecked()) model_->SetFilletType(k);
        return;
    }
    if (auto* e = uiFormChild<QLineEdit>(this, kRadius)) {
        // Without the block, showing the radius would send the displayed text, cut to the default
        // decimals, back into the model.
        const QSignalBlocker block(e);
        SetEditDouble(e, model_->GetRadius(), vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
    }
    // Checking the matching radio clears its siblings. A type outside 0 to 2 matches none, and Qt
    // does not let the checked radio of an exclusive set be unchecked, so an earlier choice would
    // stay.
    for (int k = 0; k < 3; ++k)
        if (auto* r = uiFormChild<QRadioButton>(this, kTypeRadios[k])) r->setChecked(model_->filletType == k);
}
