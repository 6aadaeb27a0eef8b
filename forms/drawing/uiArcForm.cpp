/*
 * Lets the user type an arc's end points and its shape, and passes each edit straight to the
 * model, which works out the other values. Typing calls one of the model's Edit methods, then
 * ReloadAround writes the recalculated values into the remaining fields. The model can also start
 * a refresh itself through two callbacks, which the constructor sets and the destructor clears.
 * The input mode is shared by the radio buttons, the enabled states and the model. OnInitDialog
 * must run after construction to fill the fields for the first time.
 */
#include "uiArcForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "uiDrawingFormControls.h"
#include "vcArcTool.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kStartX = 2041, kStartY = 2042, kEndX = 1513, kEndY = 1514;
// kRadius and kHeight are control ids here. The model has mode values of the same names, which is
// why UpdateControlStates writes those with the class name in front.
constexpr int kRadius = 1008, kHeight = 1097, kPointX = 2053, kPointY = 2054;
// The position in this array is the model's input mode, so the order must match the model's modes:
// button 1009 stands for mode 0.
constexpr int kModeRadios[3] = {1009, 2055, 2056};
constexpr int kCreate = 1, kClose = 2;

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

}  // namespace

uiArcForm::uiArcForm() : model_(std::make_unique<uiArcFormModel>()) {
    PairWithModel(model_.get());
    // Both callbacks capture this form, so they may not outlive it; the destructor clears them.
    model_->onValuesChanged = [this] { UpdateData(false); };
    model_->onControlStatesChanged = [this] { UpdateControlStates(); };
    uiFormLabel(this, 1314, "End points", {12, 10, 200, 16}, true);
    // The position in this array is also the index given to EditCoordinate: 0 and 1 are the start
    // point, 2 and 3 the end point. Reordering it would send edits to the wrong coordinate.
    const int coords[4] = {kStartX, kStartY, kEndX, kEndY};
    const char* names[4] = {"Start X:", "Y:", "End X:", "Y:"};
    for (int i = 0; i < 4; ++i) {
        // The remainder picks the column and the quotient the row, so index 3 lands at x = 12 +
        // 110 = 122 and y = 32 + 24 = 56.
        const int x = 12 + (i % 2) * 110, y = 32 + (i / 2) * 24;
        uiFormLabel(this, -1, names[i], {x, y, i % 2 ? 18 : 46, 20});
        auto* e = uiFormPlace<CCalcEdit>(this, coords[i], {x + (i % 2 ? 20 : 48), y, 60, 20});
        connect(e, &QLineEdit::textEdited, this, [this, i, e, id = coords[i]] {
            model_->EditCoordinate(i, GetEditDouble(e));
            ReloadAround(id);
        });
    }
    uiFormLabel(this, 1315, "Shape", {12, 88, 200, 16}, true);
    const char* modes[3] = {"Radius", "Height", "Point"};
    for (int m = 0; m < 3; ++m) {
        const int y = 110 + m * 26;
        QRadioButton* r = uiFormPlace<QRadioButton>(this, kModeRadios[m], {12, y, 70, 20});
        r->setText(modes[m]);
        connect(r, &QRadioButton::clicked, this, [this, m] {
            // The mode has to be stored first, because UpdateControlStates reads it from the model
            // to decide which fields are enabled.
            model_->inputMode = m;
            UpdateControlStates();
        });
    }
    auto* radius = uiFormPlace<CCalcEdit>(this, kRadius, {86, 110, 70, 20});
    auto* height = uiFormPlace<CCalcEdit>(this, kHeight, {86, 136, 70, 20});
    auto* px = uiFormPlace<CCalcEdit>(this, kPointX, {86, 162, 64, 20});
    auto* py = uiFormPlace<CCalcEdit>(this, kPointY, {154, 162, 64, 20});
    connect(radius, &QLineEdit::textEdited, this, [this, radius] {
        model_->EditRadius(GetEditDouble(radius));
        ReloadAround(kRadius);
    });
    connect(height, &QLineEdit::textEdited, this, [this, height] {
        model_->EditHeight(GetEditDouble(height));
        ReloadAround(kHeight);
    });
    // A point needs both coordinates, so either field sends the pair. The captured field tells
    // which of the two was typed in and must keep its text.
    for (QLineEdit* e : {static_cast<QLineEdit*>(px), static_cast<QLineEdit*>(py)})
        connect(e, &QLineEdit::textEdited, this, [this, px, py, e] {
            model_->EditArcPoint({GetEditDouble(px), GetEditDouble(py)});
            ReloadAround(e->objectName().toInt());
        });
    auto* create = uiFormPlace<QPushButton>(this, kCreate, {12, 200, 100, 24});
    create->setText(Text(kCreateCaptionId));
    connect(create, &QPushButton::clicked, this, [this] {
        // If the values are not accepted, nothing is created and the form stays as it is.
        if (!TakeValues()) return;
        model_->OnCreate();
        UpdateControlStates();
    });
    auto* close = uiFormPlace<QPushButton>(this, kClose, {124, 200, 100, 24});
    close->setText("Close");
    connect(close, &QPushButton::clicked, this, [this] {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        // The tool is reset only when the open document has the arc tool active; with no document
        // or another tool the pointer is null. This has to come before the model closes the form.
        if (auto* tool = doc && doc->IsToolActive("vcArcTool") ? dynamic_cast<vcArcTool*>(doc->GetActiveTool()) : nullptr)
            tool->ResetStep();
        // The toolbox deletes this form while the model closes it: nothing after.
        model_->Close();
    });
    setFixedSize(kFormWidth, 234);
}

uiArcForm::~uiArcForm() {
    // The model is a member and is destroyed after this body, so the callbacks are cleared while
    // the form can still be reached.
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
}

bool uiArcForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    model_->InitDialog();
    UpdateData(false);
    UpdateControlStates();
    return true;
}

// Saving reads just the radio buttons, because the numeric fields have already reached the model
// through their edit handlers. Loading writes every field except the one in use.
void uiArcForm::DoDataExchange(bool save) {
    uiArcFormModel& m = *model_;
    if (save) {
        for (int i = 0; i < 3; ++i)
            if (auto* r = uiFormChild<QRadioButton>(this, kModeRadios[i]); r && r->isChecked()) m.inputMode = i;
        return;
    }
    const std::pair<int, double> values[] = {
        {kStartX, m.startPoint.x}, {kStartY, m.startPoint.y}, {kEndX, m.endPoint.x},    {kEndY, m.endPoint.y},
        {kRadius, m.radiusField},  {kHeight, m.heightField},  {kPointX, m.arcPointField.x}, {kPointY, m.arcPointField.y},
    };
    for (const auto& [id, value] : values) {
        QLineEdit* e = uiFormChild<QLineEdit>(this, id);
        // The field being typed in keeps its text and caret.
        if (e && !e->hasFocus() && id != editing_)
            SetEditDouble(e, value, vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
    }
    // Checking a button from code does not emit clicked, so this does not run the mode handler
    // again.
    if (auto* r = uiFormChild<QRadioButton>(this, kModeRadios[m.inputMode])) r->setChecked(true);
}

// Marks the field as in use for the length of one reload, which protects it even when it does not
// have the focus. Zero is no field's id, so afterwards the mark protects nothing.
void uiArcForm::ReloadAround(int id) {
    editing_ = id;
    UpdateData(false);
    editing_ = 0;
}

// Exactly the field or fields of the current mode accept typing. For the point mode that is both
// coordinates, while radius and height are off.
void uiArcForm::UpdateControlStates() {
    const int mode = model_->inputMode;
    uiFormChild<QLineEdit>(this, kRadius)->setEnabled(mode == uiArcFormModel::kRadius);
    uiFormChild<QLineEdit>(this, kHeight)->setEnabled(mode == uiArcFormModel::kHeight);
    uiFormChild<QLineEdit>(this, kPointX)->setEnabled(mode == uiArcFormModel::kArcPoint);
    uiFormChild<QLineEdit>(this, kPointY)->setEnabled(mode == uiArcFormModel::kArcPoint);
    // The caption is asked from the model on each refresh, so the button's text follows the
    // model's state.
    uiFormChild<QPushButton>(this, kCreate)->setText(Text(static_cast<unsigned>(model_->CreateCaption())));
}
