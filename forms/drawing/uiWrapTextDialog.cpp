/*
 * Lays out the wrap text controls and moves values between them and the model. A change by the
 * user runs UpdateControlStates, which saves the controls into the model and then sets the enabled
 * states from it; the scale slider instead goes straight to the model. In the other direction, the
 * model's two hooks reload the values or refresh the states. The loading_ flag keeps a reload from
 * being taken for user input.
 */
#include "uiWrapTextDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <limits>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiJoinForm.h"

namespace {

using namespace uiWrapTextId;

constexpr int kWrapCommand = 33134;
constexpr int kFormWidth = 236, kFormHeight = 440;

// Radio groups: (id, value) pairs.
struct Choice {
    // The id finds the radio button on the form; the value is what the model stores for it and
    // also the button's id in its QButtonGroup.
    int id, value;
};
constexpr Choice kKeepSize[] = {{kKeepSizeOn, 1}, {kKeepSizeOff, 0}};
constexpr Choice kPositions[] = {{kPositionAbove, 0}, {kPositionOn, 2}, {kPositionBelow, 4}};
// Listed in screen order, which is not the order of the values: centre is 2 and right is 1.
constexpr Choice kJustifications[] = {{kJustifyLeft, 0}, {kJustifyCentre, 2}, {kJustifyRight, 1}};
constexpr Choice kAlign[] = {{kAlignOn, 1}, {kAlignOff, 0}};

// The controls that follow a usable selection (besides the fraction group).
constexpr int kSelectionControls[] = {kKeepSizeOn,    kKeepSizeOff,  kScaleSlider, kPositionAbove, kPositionOn,
                                      kPositionBelow, kDistance,     kDistanceUnits, kReverse,     kJustifyLeft,
                                      kJustifyCentre, kJustifyRight};
constexpr int kFractionControls[] = {kFractionSlider, kFractionLabel, kFractionCaptionA, kFractionCaptionB};

// Places one radio button per choice, `step` pixels apart downwards. The group of its own is
// essential: radio buttons with the same parent exclude each other by default, so without it the
// form could hold just one checked button across all its choices. The shared N makes a missing
// caption a compile error.
template <std::size_t N>
void Radios(QWidget* form, const Choice (&choices)[N], const char* const (&texts)[N], int x, int y, int step) {
    auto* group = new QButtonGroup(form);
    for (std::size_t i = 0; i < N; ++i) {
        auto* r = uiFormPlace<QRadioButton>(form, choices[i].id, {x, y + static_cast<int>(i) * step, 200, 20});
        r->setText(texts[i]);
        group->addButton(r, choices[i].value);
    }
}

// Returns the value of the first checked button, or the fallback when none is checked or the
// buttons do not exist.
template <std::size_t N>
int Checked(QWidget* form, const Choice (&choices)[N], int fallback) {
    for (const Choice& c : choices)
        if (auto* r = uiFormChild<QRadioButton>(form, c.id); r && r->isChecked()) return c.value;
    return fallback;
}

// Qt does not let the checked button of an exclusive group be switched off directly; it goes off
// when the matching one is switched on. A value that matches no choice therefore leaves the
// earlier button checked.
template <std::size_t N>
void Check(QWidget* form, const Choice (&choices)[N], int value) {
    for (const Choice& c : choices)
        if (auto* r = uiFormChild<QRadioButton>(form, c.id)) r->setChecked(c.value == value);
}

void Enable(QWidget* form, int id, bool on) {
    if (QWidget* w = uiFormChild<QWidget>(form, id)) w->setEnabled(on);
}

QSlider* Slider(QWidget* form, int id, const QRect& rect, int lo, int hi) {
    auto* s = uiFormPlace<QSlider>(form, id, rect);
    s->setOrientation(Qt::Horizontal);
    s->setRange(lo, hi);
    return s;
}

}  // namespace

// The hooks are set after Build because both of them reach into the controls it makes.
uiWrapTextDialog::uiWrapTextDialog() : model_(std::make_unique<vcWrapTextModel>()) {
    PairWithModel(model_.get());
    Build();
    model_->onValuesChanged = [this] { UpdateData(false); };
    model_->onControlStatesChanged = [this] { ShowStates(); };
}

// The model is a member and so outlives this body. Clearing the hooks keeps it from calling into a
// dialog that is already being torn down.
uiWrapTextDialog::~uiWrapTextDialog() {
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
}

void uiWrapTextDialog::Build() {
    uiFormHint(this, kHint, "Select one line of text and one vector.", {12, 8, 212, 32});
    Radios(this, kKeepSize, {"Keep text size", "Fit text to vector"}, 12, 44, 20);
    uiFormLabel(this, kFractionCaptionA, "Fit to", {20, 88, 40, 18});
    Slider(this, kFractionSlider, {60, 88, 120, 20}, vcWrapTextModel::kFractionMin, vcWrapTextModel::kFractionMax);
    uiFormLabel(this, kFractionLabel, QString(), {184, 88, 40, 18});
    uiFormLabel(this, kFractionCaptionB, "of the vector length", {20, 108, 200, 18});
    uiFormLabel(this, -1, "Text scale", {12, 134, 100, 18}, true);
    Slider(this, kScaleSlider, {20, 154, 200, 20}, 0, vcWrapTextModel::kScaleSliderMax);
    uiFormLabel(this, -1, "Position", {12, 180, 100, 18}, true);
    Radios(this, kPositions, {"Above vector", "On vector", "Below vector"}, 20, 198, 20);
    uiFormLabel(this, -1, "Distance:", {20, 262, 60, 20});
    uiFormPlace<CCalcEdit>(this, kDistance, {84, 262, 70, 20});
    uiFormLabel(this, kDistanceUnits, QString(), {160, 262, 60, 20});
    auto* reverse = uiFormPlace<QCheckBox>(this, kReverse, {20, 286, 200, 20});
    reverse->setText("Reverse direction");
    uiFormLabel(this, -1, "Justification", {12, 310, 100, 18}, true);
    Radios(this, kJustifications, {"Left", "Centre", "Right"}, 20, 328, 0);
    // Radios was given a step of 0, so its three buttons share one place; this spreads them along
    // a row at x = 20, 90 and 160.
    for (int i = 0; const Choice& c : kJustifications)
        uiFormChild<QWidget>(this, c.id)->setGeometry(20 + 70 * i++, 328, 66, 20);
    Radios(this, kAlign, {"Align to vector", "Keep upright"}, 20, 352, 20);
    auto* apply = uiEditFormButton(this, kApply, "Apply", {12, kFormHeight - 34, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 34, 100, 24});
    setFixedSize(kFormWidth, kFormHeight);

    const auto changed = [this] {
        if (!loading_) UpdateControlStates();
    };
    // Changing a choice toggles two buttons, the one going off and the one going on, so one click
    // runs the handler twice.
    for (QRadioButton* r : findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        connect(r, &QRadioButton::toggled, this, changed);
    connect(reverse, &QCheckBox::toggled, this, changed);
    connect(uiFormChild<QSlider>(this, kFractionSlider), &QSlider::valueChanged, this, changed);
    // The scale has no line in the save branch of DoDataExchange, so this connection is the way a
    // slider move reaches the model.
    connect(uiFormChild<QSlider>(this, kScaleSlider), &QSlider::valueChanged, this, [this](int position) {
        if (!loading_) model_->SetScaleSlider(position);
    });
    connect(uiFormChild<QLineEdit>(this, kDistance), &QLineEdit::textChanged, this, changed);
    connect(apply, &QPushButton::clicked, this, [this] {
        // Reads the controls once more before applying; when that is refused, the model is not
        // asked to apply.
        if (!TakeValues()) return;
        model_->Apply();
    });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
}

bool uiWrapTextDialog::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    uiFormChild<QLabel>(this, kDistanceUnits)->setText(
        QString::fromStdString(rsGetString(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId()))));
    UpdateData(false);
    // Needed as well as the load above: with loading_ set, the change handlers do nothing, so the
    // load by itself would not refresh the states.
    ShowStates();
    return true;
}

void uiWrapTextDialog::DoDataExchange(bool save) {
    auto* distance = uiFormChild<QLineEdit>(this, kDistance);
    vcWrapTextModel& m = *model_;
    if (save) {
        // KeepSize is a static that returns a reference, so this choice is shared by all the
        // models, unlike the fields saved below.
        vcWrapTextModel::KeepSize() = Checked(this, kKeepSize, 1) == 1;
        m.fraction = uiFormChild<QSlider>(this, kFractionSlider)->value();
        m.position = Checked(this, kPositions, 0);
        // An empty field is no distance: Apply stays refused until one is typed.
        m.distance = distance->text().trimmed().isEmpty() ? std::numeric_limits<double>::quiet_NaN()
                                                          : GetEditDouble(distance);
        m.reverse = uiFormChild<QCheckBox>(this, kReverse)->isChecked();
        m.justification = Checked(this, kJustifications, 2);
        m.alignToCurve = Checked(this, kAlign, 1) == 1;
        return;
    }
    // The setters below emit the same signals as the user does. Without the flag, checking the
    // keep-size button would save the form at once, and the fraction slider's old position would
    // overwrite m.fraction before the next line could show it.
    loading_ = true;
    Check(this, kKeepSize, vcWrapTextModel::KeepSize() ? 1 : 0);
    uiFormChild<QSlider>(this, kFractionSlider)->setValue(m.fraction);
    uiFormChild<QSlider>(this, kScaleSlider)->setValue(m.ScaleSliderPosition());
    Check(this, kPositions, m.position);
    // A distance that is not a number stands for an empty field, so the field is left as it is
    // instead of being filled with text for it.
    if (std::isfinite(m.distance))
        SetEditDouble(distance, m.distance, vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
    uiFormChild<QCheckBox>(this, kReverse)->setChecked(m.reverse);
    Check(this, kJustifications, m.justification);
    Check(this, kAlign, m.alignToCurve ? 1 : 0);
    loading_ = false;
}

// The save has to come first, since the states are worked out from the values in the model.
void uiWrapTextDialog::UpdateControlStates() {
    UpdateData(true);
    ShowStates();
}

// Only reads the model, so it can run at any time once the controls exist. The fraction label is
// rewritten here too, which keeps its text in step with the slider after each change.
void uiWrapTextDialog::ShowStates() {
    const vcWrapTextModel& m = *model_;
    const bool usable = m.SelectionUsable();
    for (int id : kSelectionControls) Enable(this, id, usable);
    // The fraction controls follow a rule of their own, apart from the usable selection.
    for (int id : kFractionControls) Enable(this, id, m.FractionEnabled());
    Enable(this, kApply, m.ControlsEnabled());
    uiFormChild<QLabel>(this, kFractionLabel)->setText(QString::fromStdString(m.FractionText()));
}

void uiRegisterWrapTextDialog() {
    // The factory ignores its document and numbers and builds a new dialog on each call.
    uiRegisterDocumentForm(kWrapCommand, [](CorvaneCadDoc&, int, int) { return std::make_unique<uiWrapTextDialog>(); });
}
