/*
 * Builds the tracing controls and keeps them in step with the model in both directions. User input
 * reaches the model from signal handlers, and the model answers through three callbacks that
 * rewrite the values, refresh the shown and enabled states, or restart the settle timer. The
 * loading_ flag breaks the loop that would arise when writing a value into a slider or check box
 * raises its change signal. Build has to run before any exchange, because the exchange finds its
 * controls by id.
 */
#include "uiFitVectorsForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiJoinForm.h"

namespace {

using namespace uiFitVectorsId;

constexpr int kFitVectorsCommand = 33126;
constexpr int kFormWidth = 236, kFormHeight = 470;
constexpr int kColours = vcTraceFormModel::kMaxColourList;
// Captions of the mode group, then of the corner and area groups.
constexpr int kModeCaptions[] = {1286, 1256};
constexpr int kSwatchSize = 20;

// An id without a control on the form is passed over, as in Show below.
void Enable(QWidget* form, int id, bool on) {
    if (QWidget* w = uiFormChild<QWidget>(form, id)) w->setEnabled(on);
}

void Show(QWidget* form, int id, bool on) {
    if (QWidget* w = uiFormChild<QWidget>(form, id)) w->setVisible(on);
}

QSlider* Slider(QWidget* form, int id, const QRect& rect) {
    auto* s = uiFormPlace<QSlider>(form, id, rect);
    s->setOrientation(Qt::Horizontal);
    return s;
}

// The colour goes into the button's own style sheet, so red 255, green 128, blue 0 becomes
// "rgb(255, 128, 0)". Calling it again replaces the earlier sheet.
void Paint(QPushButton* button, const imColour& c) {
    button->setStyleSheet(QString("background-color: rgb(%1, %2, %3); border: 1px solid gray;")
                              .arg(c.red)
                              .arg(c.green)
                              .arg(c.blue));
}

}  // namespace

uiFitVectorsForm::uiFitVectorsForm(std::unique_ptr<vcTraceFormModel> model)
    : model_(model ? std::move(model) : std::make_unique<vcTraceFormModel>()) {
    PairWithModel(model_.get());
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMilliseconds);
    connect(settle_, &QTimer::timeout, this, [this] { OnSettled(); });
    // The controls must exist before the callbacks are set, since a callback leads straight to
    // lookups by id.
    Build();
    model_->onValuesChanged = [this] { UpdateData(false); };
    model_->onControlStatesChanged = [this] { ShowStates(); };
    // start() restarts a running single-shot timer: only the last change counts.
    model_->onRestartSettleTimer = [this] { settle_->start(); };
}

// model_ is a member and is destroyed after this body. Clearing the callbacks first keeps the
// model from calling into a form that is already partly gone.
uiFitVectorsForm::~uiFitVectorsForm() {
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
    model_->onRestartSettleTimer = nullptr;
}

// A running timer starts over with the new interval; an idle one uses it at its next start.
void uiFitVectorsForm::SetSettleInterval(int milliseconds) { settle_->setInterval(milliseconds); }

// Places each control at a fixed position and sets the corner and area ranges before connecting
// those sliders. The mode slider gets its range later, in SetSliderRanges, because the model
// supplies it.
void uiFitVectorsForm::Build() {
    uiFormLabel(this, kNothingToTrace, "Select a bitmap to trace.", {12, 8, 212, 32});
    uiFormLabel(this, 1286, "Trace mode", {12, 40, 200, 16}, true);
    auto* modes = new QButtonGroup(this);
    auto* colour = uiFormPlace<QRadioButton>(this, kColourMode, {20, 58, 100, 20});
    colour->setText("Colour");
    auto* threshold = uiFormPlace<QRadioButton>(this, kThresholdMode, {120, 58, 100, 20});
    threshold->setText("Threshold");
    modes->addButton(colour);
    modes->addButton(threshold);
    uiFormLabel(this, 1256, "Colours:", {20, 82, 60, 18});
    Slider(this, kModeSlider, {80, 82, 110, 20});
    uiFormLabel(this, kModeLabel, QString(), {194, 82, 36, 18});
    BuildColourGroup();

    uiFormLabel(this, 1275, "Corners", {12, 300, 200, 16}, true);
    Slider(this, kCornerSlider, {20, 318, 150, 20})->setRange(0, vcTraceFormModel::kCornerSliderMax);
    uiFormLabel(this, kCornerLabel, QString(), {174, 318, 50, 18});
    auto* cornerReset = uiFormPlace<QPushButton>(this, kCornerReset, {174, 298, 50, 18});
    cornerReset->setText("Reset");
    uiFormLabel(this, 1284, "Smoother", {20, 338, 80, 14});
    uiFormLabel(this, 1276, "Minimum area", {12, 358, 200, 16}, true);
    Slider(this, kAreaSlider, {20, 376, 150, 20})
        ->setRange(static_cast<int>(vcTraceSettings::kMinArea), static_cast<int>(vcTraceSettings::kMaxArea));
    uiFormLabel(this, kAreaLabel, QString(), {174, 376, 50, 18});
    auto* areaReset = uiFormPlace<QPushButton>(this, kAreaReset, {174, 356, 50, 18});
    areaReset->setText("Reset");
    uiFormLabel(this, 1287, "pixels", {20, 396, 80, 14});
    auto* replace = uiFormPlace<QCheckBox>(this, kReplace, {12, 410, 212, 20});
    replace->setText("Replace previous trace");
    uiFormPlace<QWidget>(this, kHiddenControl, {0, 0, 0, 0});
    // The buttons start at 470 - 34 = 436 and, being 24 high, end at 460, ten pixels above the
    // form's lower edge.
    auto* trace = uiEditFormButton(this, kTrace, "Trace", {12, kFormHeight - 34, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 34, 100, 24});
    setFixedSize(kFormWidth, kFormHeight);

    // clicked is not emitted by setChecked, so the radios need no loading_ test when
    // DoDataExchange sets them.
    connect(colour, &QRadioButton::clicked, this, [this] { model_->ChooseColourMode(true); });
    connect(threshold, &QRadioButton::clicked, this, [this] { model_->ChooseColourMode(false); });
    // valueChanged also fires when code moves the slider or narrows its range. Without the
    // loading_ test, showing the model's value would be sent back to it as a new choice.
    connect(uiFormChild<QSlider>(this, kModeSlider), &QSlider::valueChanged, this, [this](int p) {
        if (!loading_) model_->SetModeSlider(p);
    });
    connect(uiFormChild<QSlider>(this, kCornerSlider), &QSlider::valueChanged, this, [this](int p) {
        if (!loading_) model_->SetCornerSlider(p);
    });
    connect(uiFormChild<QSlider>(this, kAreaSlider), &QSlider::valueChanged, this, [this](int p) {
        if (!loading_) model_->SetAreaSlider(p);
    });
    connect(cornerReset, &QPushButton::clicked, this, [this] { model_->ResetCornerLimit(); });
    connect(areaReset, &QPushButton::clicked, this, [this] { model_->ResetMinArea(); });
    connect(replace, &QCheckBox::toggled, this, [this](bool on) { model_->replacePrevious = on; });
    // Nothing is traced if the form's values cannot be taken. After the trace, both values and
    // states are shown again, as either may have changed.
    connect(trace, &QPushButton::clicked, this, [this] {
        if (!TakeValues()) return;
        model_->Trace();
        UpdateData(false);
        ShowStates();
    });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->CloseForm(); });
}

// Lays the colours out in two columns, 104 pixels apart, with rows of 20 pixels. For i = 5 the
// column is 5 % 2 = 1 and the row 5 / 2 = 2, so the swatch stands at x = 124, y = 164, with its
// check box 24 pixels further right. Controls are made for the full kColours; ShowStates later
// hides those beyond the model's current count.
void uiFitVectorsForm::BuildColourGroup() {
    uiFormLabel(this, kColourCaption, "Colours to trace", {12, 106, 200, 16}, true);
    for (int i = 0; i < kColours; ++i) {
        const int x = 20 + (i % 2) * 104, y = 124 + (i / 2) * 20;
        auto* swatch = uiFormPlace<QPushButton>(this, kFirstSwatch + i, {x, y, kSwatchSize, kSwatchSize - 2});
        swatch->setFlat(true);
        auto* box = uiFormPlace<QCheckBox>(this, CheckBox(i), {x + kSwatchSize + 4, y, 70, 18});
        box->setText(QString("Colour %1").arg(i + 1));
        // The check boxes are read first, so the toggle starts from what the user sees. The index
        // i is captured by value because the loop variable is gone when the click comes.
        connect(swatch, &QPushButton::clicked, this, [this, i] {
            UpdateData(true);
            model_->ToggleColour(i);
        });
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!loading_) OnOptionChanged();
        });
    }
    auto* clear = uiFormPlace<QPushButton>(this, kClearColours, {20, 288, 90, 20});
    clear->setText("Clear all");
    connect(clear, &QPushButton::clicked, this, [this] { model_->ClearColours(); });
    uiFormLabel(this, kColourGroupLabel, "Highlight:", {116, 288, 60, 20});
    auto* picker = uiFormPlace<QPushButton>(this, kHighlightPicker, {178, 288, 46, 20});
    connect(picker, &QPushButton::clicked, this, [this] { PickHighlight(); });
    // The colour group sits between the mode group and the corner group: the
    // corner and area groups start below it.
}

// Offers the current highlight as the starting colour, then stores the choice and repaints the
// picker through UpdateData.
void uiFitVectorsForm::PickHighlight() {
    const vcTraceSettings& s = vcTraceFormModel::Settings();
    const QColor chosen = QColorDialog::getColor(QColor(s.highlightRed, s.highlightGreen, s.highlightBlue), this);
    // Cancelling the dialog returns an invalid colour, and the old highlight stays.
    if (!chosen.isValid()) return;
    model_->SetHighlight(chosen.red(), chosen.green(), chosen.blue());
    UpdateData(false);
}

// The boxes must be in the model before it works out its states, otherwise the states would follow
// the previous choice.
void uiFitVectorsForm::OnOptionChanged() {
    UpdateData(true);
    model_->UpdateControlStates();
}

bool uiFitVectorsForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    Show(this, kHiddenControl, false);
    if (auto* replace = uiFormChild<QCheckBox>(this, kReplace)) replace->setChecked(true);
    // Set directly as well, because toggled is not emitted when the box is already checked.
    model_->replacePrevious = true;
    // Takes the present selection at once, so the form does not open empty and wait for the settle
    // interval.
    model_->OnSelectionSettled();
    UpdateData(false);
    ShowStates();
    return true;
}

// The range is set before the position, since setValue clamps to the range in force. With an old
// range of 2 to 16, a position of 128 would end up as 16. Both calls can emit valueChanged, so
// this runs with loading_ set.
void uiFitVectorsForm::SetSliderRanges() {
    auto* slider = uiFormChild<QSlider>(this, kModeSlider);
    slider->setRange(model_->ModeSliderMin(), model_->ModeSliderMax());
    slider->setValue(model_->ModeSliderPosition());
}

// Saving reads just the colour check boxes, because the sliders, radios and "replace previous"
// pass their changes to the model as they happen. Loading writes the model's values and the static
// trace settings into the controls.
void uiFitVectorsForm::DoDataExchange(bool save) {
    vcTraceFormModel& m = *model_;
    if (save) {
        for (int i = 0; i < kColours; ++i)
            if (auto* box = uiFormChild<QCheckBox>(this, CheckBox(i))) m.SetColourChecked(i, box->isChecked());
        return;
    }
    // Stays set until the last control is written. A return added in between would leave the
    // sliders and check boxes deaf to the user.
    loading_ = true;
    const vcTraceSettings& s = vcTraceFormModel::Settings();
    uiFormChild<QRadioButton>(this, kColourMode)->setChecked(s.useColours);
    uiFormChild<QRadioButton>(this, kThresholdMode)->setChecked(!s.useColours);
    SetSliderRanges();
    uiFormChild<QLabel>(this, kModeLabel)->setText(QString::fromStdString(m.ModeSliderText()));
    uiFormChild<QLabel>(this, 1256)->setText(s.useColours ? "Colours:" : "Threshold:");
    uiFormChild<QSlider>(this, kCornerSlider)->setValue(m.CornerSliderPosition());
    uiFormChild<QLabel>(this, kCornerLabel)->setText(QString::fromStdString(m.CornerText()));
    uiFormChild<QSlider>(this, kAreaSlider)->setValue(m.AreaSliderPosition());
    uiFormChild<QLabel>(this, kAreaLabel)->setText(QString::fromStdString(m.AreaText()));
    for (int i = 0; i < kColours; ++i) {
        uiFormChild<QCheckBox>(this, CheckBox(i))->setChecked(m.IsColourChecked(i));
        Paint(uiFormChild<QPushButton>(this, kFirstSwatch + i), m.Colour(i));
    }
    Paint(uiFormChild<QPushButton>(this, kHighlightPicker),
          imColour{static_cast<std::uint8_t>(s.highlightBlue), static_cast<std::uint8_t>(s.highlightGreen),
                   static_cast<std::uint8_t>(s.highlightRed), 0});
    loading_ = false;
}

// Applies the model's states without touching slider positions or check marks. It is also called
// on its own from onControlStatesChanged, so it repaints the visible swatches and rewrites the
// mode label instead of counting on a preceding UpdateData.
void uiFitVectorsForm::ShowStates() {
    const vcTraceFormModel::States& st = model_->GetStates();
    for (int id : {kColourMode, kThresholdMode, kModeSlider, kModeLabel}) Enable(this, id, st.modeGroupEnabled);
    for (int id : kModeCaptions) Enable(this, id, st.modeGroupEnabled);
    Enable(this, kColourGroupLabel, st.modeGroupEnabled);
    for (int id : {kColourCaption, kHighlightPicker, kClearColours, kColourGroupLabel}) Show(this, id, st.colourGroupShown);
    Enable(this, kHighlightPicker, st.pickerEnabled);
    for (int i = 0; i < kColours; ++i) {
        // With a count of 3, the pairs 0 to 2 appear and the rest are hidden; if the group is
        // hidden, so are all pairs.
        const bool shown = st.colourGroupShown && i < model_->ColourCount();
        Show(this, kFirstSwatch + i, shown);
        Show(this, CheckBox(i), shown);
        if (shown) Paint(uiFormChild<QPushButton>(this, kFirstSwatch + i), model_->Colour(i));
    }
    Show(this, kHiddenControl, false);
    Show(this, kNothingToTrace, st.nothingToTraceShown);
    Enable(this, kTrace, st.traceEnabled);
    Enable(this, kClose, st.closeEnabled);
    Enable(this, kReplace, st.replaceEnabled);
    if (auto* label = uiFormChild<QLabel>(this, kModeLabel))
        label->setText(QString::fromStdString(model_->ModeSliderText()));
}

void uiFitVectorsForm::OnSettled() {
    settle_->stop();
    model_->OnSelectionSettled();
}

void uiRegisterFitVectorsForm() {
    // The factory ignores the document and both numbers, and passes no model, so the form creates
    // its own.
    uiRegisterDocumentForm(kFitVectorsCommand,
                           [](CorvaneCadDoc&, int, int) { return std::make_unique<uiFitVectorsForm>(); });
}
