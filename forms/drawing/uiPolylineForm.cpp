/*
 * Keeps three pairs of entry fields, one of them live at a time, in step with the polyline model.
 * Focus entering a field makes its pair the entry mode; typing sends that pair to the model
 * through UpdateData(true) and refreshes the buttons, while the model's callbacks write values
 * back through UpdateData(false). inUpdate_ marks writes made by the form itself, so that they are
 * not taken for typing.
 */
#include "uiPolylineForm.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "CCalcEdit.h"
#include "uiDrawingFormControls.h"

namespace {

constexpr int kFormWidth = 236;
// Entry fields by mode (1 absolute, 2 polar, 3 relative), two each.
constexpr int kFields[3][2] = {{1513, 1514}, {1005, 1204}, {1515, 1516}};
// The order must match both the captions in readNames and the texts returned by ReadOuts(), since
// all three are walked by the same index.
constexpr int kReadOuts[6] = {1522, 1523, 1524, 1525, 1528, 1529};
constexpr int kAdd = 1134, kFinish = 1135, kRemove = 1136, kClose = 2;

QPushButton* Button(QWidget* form, int id, const QString& text, const QRect& rect) {
    QPushButton* b = uiFormPlace<QPushButton>(form, id, rect);
    b->setText(text);
    return b;
}

}  // namespace

uiPolylineForm::uiPolylineForm() : model_(std::make_unique<uiPolylineFormModel>()) {
    PairWithModel(model_.get());
    model_->onValuesChanged = [this] { UpdateData(false); };
    model_->onControlStatesChanged = [this] { UpdateControlStates(); };
    const char* groups[3] = {"Position", "Angle and length", "Offset"};
    const char* names[3][2] = {{"X:", "Y:"}, {"A:", "L:"}, {"dX:", "dY:"}};
    for (int g = 0; g < 3; ++g) {
        // Each group is 52 pixels high, so the headings stand at y = 10, 62 and 114 with their
        // fields 22 below.
        const int y = 10 + g * 52;
        uiFormLabel(this, -1, groups[g], {12, y, 200, 16}, true);
        for (int k = 0; k < 2; ++k) {
            uiFormLabel(this, -1, names[g][k], {20 + k * 104, y + 22, 24, 20});
            CCalcEdit* e = uiFormPlace<CCalcEdit>(this, kFields[g][k], {46 + k * 104, y + 22, 70, 20});
            e->installEventFilter(this);
            // textChanged also fires when code sets or clears the text; inUpdate_ filters those
            // out. The value goes to the model before the control states are refreshed, because
            // the button states are asked of the model.
            connect(e, &QLineEdit::textChanged, this, [this] {
                if (inUpdate_) return;
                inUpdate_ = true;
                UpdateData(true);
                UpdateControlStates();
                inUpdate_ = false;
            });
        }
    }
    uiFormLabel(this, 1518, "Cursor", {12, 168, 200, 16}, true);
    const char* readNames[6] = {"X:", "Y:", "A:", "L:", "dX:", "dY:"};
    for (int i = 0; i < 6; ++i) {
        // Two columns by three rows: i = 3 gives x = 124, y = 210, the length.
        const int x = 20 + (i % 2) * 104, y = 190 + (i / 2) * 20;
        uiFormLabel(this, -1, readNames[i], {x, y, 24, 18});
        uiFormLabel(this, kReadOuts[i], QString(), {x + 26, y, 76, 18});
    }
    uiFormLabel(this, 1519, "Points", {12, 256, 200, 16}, true);
    connect(Button(this, kAdd, "Add", {12, 278, 68, 24}), &QPushButton::clicked, this, [this] {
        // Refused fields add no point.
        if (!TakeValues()) return;
        model_->OnAddPoint();
    });
    connect(Button(this, kFinish, "Finish", {84, 278, 68, 24}), &QPushButton::clicked, this,
            [this] { model_->OnFinish(); });
    connect(Button(this, kRemove, "Undo Point", {156, 278, 68, 24}), &QPushButton::clicked, this,
            [this] { model_->OnRemoveLastPoint(); });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(Button(this, kClose, "Close", {124, 316, 100, 24}), &QPushButton::clicked, this,
            [this] { model_->Close(); });
    setFixedSize(kFormWidth, 350);
}

uiPolylineForm::~uiPolylineForm() {
    // Both callbacks capture this form, and the model outlives this body, so they are cut before
    // the members are destroyed.
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
}

bool uiPolylineForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    model_->InitDialog();
    // Held while the fields are cleared, so the clearing is not read as typing. The mode is reset
    // after InitDialog and before the copy, which leaves the fields empty until one takes the
    // focus.
    inUpdate_ = true;
    model_->entryMode = uiPolylineFormModel::kNone;
    UpdateData(false);
    UpdateControlStates();
    inUpdate_ = false;
    return true;
}

bool uiPolylineForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // An object name that is not a number gives 0, which matches no field. Table rows count
        // from 0 and modes from 1: field 1204 is in row 1 and chooses mode 2.
        const int id = watched->objectName().toInt();
        for (int g = 0; g < 3; ++g)
            if (id == kFields[g][0] || id == kFields[g][1]) model_->FocusGroup(g + 1);
    }
    // The event is passed on, so the field still handles its own focus.
    return uiDrawingPanelDialog::eventFilter(watched, event);
}

void uiPolylineForm::DoDataExchange(bool save) {
    uiPolylineFormModel& m = *model_;
    double* values[3][2] = {{&m.absX, &m.absY}, {&m.polarAngle, &m.polarLength}, {&m.relX, &m.relY}};
    // Mode 2 gives group 1: fields 1005 and 1204, exchanged with polarAngle and polarLength. With
    // no mode chosen the group is out of range; saving then does nothing, and loading clears all
    // the fields.
    const int group = m.entryMode - 1;
    if (save) {
        if (group < 0 || group > 2) return;
        for (int k = 0; k < 2; ++k) *values[group][k] = GetEditDouble(uiFormChild<QLineEdit>(this, kFields[group][k]));
        return;
    }
    // The earlier value is restored rather than reset to false, because this can run inside a
    // handler that already holds the guard.
    const bool guard = inUpdate_;
    inUpdate_ = true;
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < 2; ++k) {
            QLineEdit* e = uiFormChild<QLineEdit>(this, kFields[g][k]);
            // Pairs other than the live one are emptied, so only the values in use are on show.
            if (g != group) {
                e->clear();
            } else if (GetEditDouble(e) != *values[g][k]) {
                // Only a differing value is rewritten, so typing keeps its caret;
                // an empty field stands for 0 and stays empty, or a click into it
                // would put the typed digits behind a "0.0" written at focus.
                SetEditDouble(e, *values[g][k], vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
            }
        }
    inUpdate_ = guard;
}

void uiPolylineForm::UpdateControlStates() {
    const bool active = uiPolylineFormModel::ActiveTool() != nullptr;
    // An angle and length or an offset is measured from the last point, so those two groups open
    // only once there is one; a position can be typed as soon as the tool is active.
    const bool hasLast = !model_->LastPoint().IsInvalid();
    for (int g = 0; g < 3; ++g)
        for (int id : kFields[g]) {
            QLineEdit* e = uiFormChild<QLineEdit>(this, id);
            e->setEnabled(active && (g == 0 || hasLast));
            if (!active) e->clear();
        }
    const auto texts = model_->ReadOuts();
    for (int i = 0; i < 6; ++i) uiFormChild<QLabel>(this, kReadOuts[i])->setText(QString::fromStdString(texts[i]));
    uiFormChild<QPushButton>(this, kAdd)->setEnabled(model_->AddEnabled());
    uiFormChild<QPushButton>(this, kFinish)->setEnabled(model_->FinishEnabled());
    uiFormChild<QPushButton>(this, kRemove)->setEnabled(model_->RemoveEnabled());
}
