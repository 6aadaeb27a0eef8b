/*
 * Lets the user copy the first selected object or a circle along vectors, either at a distance or
 * as a number of copies. The radio buttons save all controls to the model and then refresh the
 * enabled states, while the fields and check boxes are read when the next save comes along. Saving
 * also repairs unusable numbers and shows the result. Copying takes the values, runs in the model
 * and refreshes. The registration function at the end additionally supplies the model with a way
 * to create a new layer.
 */
#include "uiCopyAlongVectorsForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiJoinForm.h"
#include "uiLayerRules.h"
#include "utTaskPanelDlg.h"
#include "vcCadLayer.h"

namespace {

constexpr int kCopyAlongCommand = 33144;
constexpr int kCopyObject = 1527, kCopyCircle = 1528, kObjectCaption = 1530;
constexpr int kDiameter = 1016, kDiameterCaption = 1529, kDiameterUnits = 1124;
constexpr int kByDistance = 1486, kByCount = 1487, kDistance = 1014, kDistanceUnits = 1123;
constexpr int kEvenSpacing = 1525, kCount = 1015, kCountSpin = 1523, kSpacingCaption = 1330;
constexpr int kAlign = 1000, kNewLayer = 1526;
constexpr int kApply = 1, kClose = 2;
constexpr int kFormWidth = 236, kFormHeight = 330;

QCheckBox* Check(QWidget* form, int id, const QString& text, const QRect& rect) {
    auto* c = uiFormPlace<QCheckBox>(form, id, rect);
    c->setText(text);
    return c;
}

}  // namespace

// The controls are all placed before the radio buttons are connected, because the loop finds them
// by id. The model is given this widget as its window before any copy can start.
uiPasteAlongVectors::uiPasteAlongVectors() : model_(std::make_unique<vcCopyAlongVectorsFormModel>()) {
    PairWithModel(model_.get());
    model_->window = static_cast<QWidget*>(this);
    uiFormLabel(this, -1, "Copy Along Vectors", {12, 12, 210, 16}, true);
    uiFormLabel(this, kObjectCaption, "Object to copy", {20, 34, 200, 16});
    QFont bold = font();
    bold.setBold(true);
    uiFormRadio(this, kCopyObject, "First selected object", {20, 54, 200, 20})->setFont(bold);
    uiFormRadio(this, kCopyCircle, "Circle", {20, 78, 80, 20})->setFont(bold);
    uiFormLabel(this, kDiameterCaption, "Diameter:", {36, 102, 70, 20});
    uiFormPlace<CCalcEdit>(this, kDiameter, {110, 102, 60, 20})->SetValueBound(flValueBound::NotNegative);
    // The unit labels start empty; OnInitDialog fills them in, so the form is not ready to show
    // before that call.
    uiFormLabel(this, kDiameterUnits, QString(), {176, 102, 50, 20});
    uiFormLabel(this, kSpacingCaption, "Spacing", {20, 134, 200, 16});
    uiFormRadio(this, kByDistance, "Distance:", {20, 154, 86, 20});
    uiFormPlace<CCalcEdit>(this, kDistance, {110, 154, 60, 20});
    uiFormLabel(this, kDistanceUnits, QString(), {176, 154, 50, 20});
    Check(this, kEvenSpacing, "Even spacing", {36, 178, 180, 20});
    uiFormRadio(this, kByCount, "Copies:", {20, 202, 86, 20});
    uiFormPlace<CCalcEdit>(this, kCount, {110, 202, 42, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormSpin(this, kCountSpin, {152, 202, 18, 20}, [this](int s) { OnSpin(s); });
    Check(this, kAlign, "Align copies with the vectors", {20, 234, 210, 20});
    Check(this, kNewLayer, "Put the copies on a new layer", {20, 258, 210, 20});
    // Without pairing, Qt would put all four buttons of this parent in one exclusive group, and
    // choosing a spacing would undo the choice of object.
    uiFormRadioPair(this, kCopyObject, kCopyCircle);
    uiFormRadioPair(this, kByDistance, kByCount);
    auto* copy = uiEditFormButton(this, kApply, "Copy", {12, kFormHeight - 34, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 34, 100, 24});
    connect(copy, &QPushButton::clicked, this, [this] { ApplyPasteAlongVectors(); });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] {
        // The form must survive a running copy, so Close does nothing while the model is busy.
        if (!model_->busy) model_->Close();
    });
    // One handler serves both pairs, since a click in either can change which fields are usable.
    // It saves first, because the states are worked out from the model and not from the buttons.
    for (int id : {kByDistance, kByCount, kCopyObject, kCopyCircle}) {
        connect(uiFormChild<QRadioButton>(this, id), &QRadioButton::clicked, this, [this] {
            UpdateData(true);
            UpdateControlStates();
        });
    }
    model_->onControlStatesChanged = [this] { UpdateControlStates(); };
    setFixedSize(kFormWidth, kFormHeight);
    AddGlobalAccelerators(this);
}

// The model still exists while this body runs, so its callback into the form is removed before the
// form's parts go away.
uiPasteAlongVectors::~uiPasteAlongVectors() { model_->onControlStatesChanged = nullptr; }

// The same units text serves both labels and is read once per opening. The values are loaded
// before the states, so the form first appears complete.
bool uiPasteAlongVectors::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    const QString units = QString::fromStdString(rsGetString(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId())));
    uiFormChild<QLabel>(this, kDistanceUnits)->setText(units);
    uiFormChild<QLabel>(this, kDiameterUnits)->setText(units);
    UpdateData(false);
    UpdateControlStates();
    return true;
}

void uiPasteAlongVectors::DoDataExchange(bool save) {
    vcCopyAlongVectorsFormModel& m = *model_;
    const bool mm = vcDrawingFormModel::InMM();
    const int decimals = vcDrawingFormModel::DefaultDecimals();
    auto* diameter = uiFormChild<QLineEdit>(this, kDiameter);
    auto* distance = uiFormChild<QLineEdit>(this, kDistance);
    auto* count = uiFormChild<QLineEdit>(this, kCount);
    if (save) {
        // Each choice is read from its second button, so with neither checked the first option
        // wins: the object, and the distance.
        m.copyObject = !uiFormChild<QRadioButton>(this, kCopyCircle)->isChecked();
        m.circleDiameter = GetEditDouble(diameter);
        m.useDistance = !uiFormChild<QRadioButton>(this, kByCount)->isChecked();
        m.distance = GetEditDouble(distance);
        m.evenSpacing = uiFormChild<QCheckBox>(this, kEvenSpacing)->isChecked();
        m.numCopies = GetEditInt(count);
        m.alignCopies = uiFormChild<QCheckBox>(this, kAlign)->isChecked();
        m.createOnNewLayer = uiFormChild<QCheckBox>(this, kNewLayer)->isChecked();
        // Values that are not positive are repaired, and the fields show it.
        const double typedDiameter = m.circleDiameter, typedDistance = m.distance;
        const int typedCount = m.numCopies;
        m.RepairFields();
        if (!(m.circleDiameter == typedDiameter)) SetEditDouble(diameter, m.circleDiameter, mm, decimals);
        if (!(m.distance == typedDistance)) SetEditDouble(distance, m.distance, mm, decimals);
        if (m.numCopies != typedCount) SetEditInt(count, m.numCopies);
        return;
    }
    uiFormChild<QRadioButton>(this, kCopyObject)->setChecked(m.copyObject);
    uiFormChild<QRadioButton>(this, kCopyCircle)->setChecked(!m.copyObject);
    SetEditDouble(diameter, m.circleDiameter, mm, decimals);
    uiFormChild<QRadioButton>(this, kByDistance)->setChecked(m.useDistance);
    uiFormChild<QRadioButton>(this, kByCount)->setChecked(!m.useDistance);
    SetEditDouble(distance, m.distance, mm, decimals);
    uiFormChild<QCheckBox>(this, kEvenSpacing)->setChecked(m.evenSpacing);
    SetEditInt(count, m.numCopies);
    uiFormChild<QCheckBox>(this, kAlign)->setChecked(m.alignCopies);
    uiFormChild<QCheckBox>(this, kNewLayer)->setChecked(m.createOnNewLayer);
}

// Works in two passes: the first enables the spacing controls if the model can apply, the second
// narrows them to the chosen mode. Returns whether copying is possible.
bool uiPasteAlongVectors::UpdateControlStates() {
    const vcCopyAlongVectorsFormModel& m = *model_;
    uiFormEnable(this, kObjectCaption, m.copyObject);
    // The diameter depends on the circle choice alone, so it can be typed even while nothing can
    // be copied yet.
    for (int id : {kDiameterCaption, kDiameter, kDiameterUnits}) uiFormEnable(this, id, !m.copyObject);
    const bool can = m.CanApply();
    for (int id : {kSpacingCaption, kByDistance, kDistance, kDistanceUnits, kByCount, kCount, kCountSpin, kApply})
        uiFormEnable(this, id, can);
    // Even spacing belongs to the distance mode, so it is off in the count mode even when copying
    // is possible.
    uiFormEnable(this, kEvenSpacing, can && m.useDistance);
    // Has to follow the loop above, which has just enabled both modes' fields. In the distance
    // mode this leaves the distance on and turns the count and its spin off; if copying is
    // impossible, all are already off.
    if (can) {
        for (int id : {kDistance, kDistanceUnits}) uiFormEnable(this, id, m.useDistance);
        for (int id : {kCount, kCountSpin}) uiFormEnable(this, id, !m.useDistance);
    }
    return can;
}

void uiPasteAlongVectors::OnSpin(int qtStep) {
    // Typing a count does not reach the model by itself, so the field is read first. After typing
    // 7, a step up then gives 8 and does not start from an older number.
    UpdateData(true);
    // The spin's delta is the other way round: up is a negative delta.
    int& n = model_->numCopies;
    // A Qt step of 1 becomes -1 and adds one; a step of -1 becomes 1 and takes one away. The size
    // of the step is ignored, so it always changes by one.
    n = -qtStep <= 0 ? n + 1 : n - 1;
    // Stepping down from 1 gives 0 and is put back to 1, so the spin cannot reach a count without
    // copies.
    if (n < 1) n = 1;
    SetEditInt(uiFormChild<QLineEdit>(this, kCount), n);
}

void uiPasteAlongVectors::ApplyPasteAlongVectors() {
    // Checked first, so that a press during a running copy neither reads the fields nor starts a
    // second one.
    if (model_->busy) return;
    if (!TakeValues()) return;
    model_->ApplyPasteAlongVectors();
    UpdateControlStates();
}

// Registers the form's command and sets the model's layer hook. The hook is shared by all forms of
// this kind and captures nothing, so it stays valid after any form has closed.
void uiRegisterCopyAlongVectorsForm() {
    uiRegisterDocumentForm(kCopyAlongCommand,
                           [](CorvaneCadDoc&, int, int) { return std::make_unique<uiPasteAlongVectors>(); });
    vcCopyAlongVectorsFormModel::NewLayerHook() = [](CorvaneCadDoc& doc) -> vcCadLayer* {
        vcCadLayerManager& layers = doc.GetCadLayerManager();
        const std::string name = MakeDefaultLayerName(&layers);
        // Null means that no layer was made, which happens when no default name could be formed or
        // a layer already has exactly that name. Whoever calls the hook has to allow for it.
        if (name.empty() || FindLayerNamedExactly(layers, name)) return nullptr;
        return AddNewLayer(doc, name, 0, true);
    };
}
