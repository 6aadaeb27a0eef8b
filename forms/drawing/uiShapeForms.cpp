/*
 * Builds the toolbox panels for drawing circles, rectangles, ellipses, polygons and stars, and
 * keeps their fields in step with a headless model. A form's constructor places its controls by
 * numeric id and then calls FinishBuilding; OnInitDialog later starts the model and fills the
 * fields. Values pass through DoDataExchange in both directions, into the model when saving and
 * back to the fields otherwise. The create button takes the typed values first and runs the form's
 * OnCreate only if that succeeds. The registration at the end ties forms to command numbers and
 * installs the hooks that find the current form's model and close the form.
 */
#include "uiShapeForms.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "CCalcEdit.h"
#include "uiDrawingFormControls.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "rsStringTable.h"
#include "uiArcForm.h"
#include "uiPolylineForm.h"
#include "uiDocumentForms.h"
#include "utCommonControls.h"
#include "utTaskPanelDlg.h"
#include "vcViewShell.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kCreate = 1, kClose = 2;

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

QRadioButton* Radio(QWidget* form, int id, const QString& text, const QRect& rect) {
    QRadioButton* r = uiFormPlace<QRadioButton>(form, id, rect);
    r->setText(text);
    return r;
}

// An id with no radio button behind it reads as not chosen, so callers need no test of their own.
bool Checked(const QWidget* form, int id) {
    const QRadioButton* r = uiFormChild<QRadioButton>(form, id);
    return r && r->isChecked();
}

// setChecked makes Qt emit toggled but not clicked. The forms connect to clicked, so setting a
// radio from the model does not run the handlers meant for the user's choice.
void Check(const QWidget* form, int id, bool on) {
    if (QRadioButton* r = uiFormChild<QRadioButton>(form, id)) r->setChecked(on);
}

constexpr int kPictureSize = 24;

// A panel picture that stays in place: lit (enabled) for the chosen option,
// greyed otherwise, so the choices can be compared side by side.
void Picture(QWidget* form, int id, const QPoint& at) {
    // The id serves both as the picture to load and as the label's control id, which is how
    // LightPicture finds the same label again.
    uiFormLabel(form, id, QString(), {at, QSize(kPictureSize, kPictureSize)})->setPixmap(uiLoadPicture(id, kPictureSize));
}

void LightPicture(const QWidget* form, int id, bool lit) {
    if (QLabel* l = uiFormChild<QLabel>(form, id)) l->setEnabled(lit);
}

// The picture ids do not follow the order of the corner types: 0 lights 436, 1 lights 437 and 2
// lights 435. Exactly one is lit for a type from 0 to 2.
void LightCorners(const QWidget* form, int cornerType) {
    LightPicture(form, 436, cornerType == 0);
    LightPicture(form, 437, cornerType == 1);
    LightPicture(form, 435, cornerType == 2);
}

}  // namespace

// ---- the shared frame -------------------------------------------------------------------------

uiShapeFormBase::uiShapeFormBase(std::unique_ptr<vcDrawingFormModel> model) : model_(std::move(model)) {
    // Both callbacks capture this and end in virtual methods, so they must not fire before the
    // derived constructor has finished or after the derived part is gone.
    PairWithModel(model_.get());
    model_->onValuesChanged = [this] { UpdateData(false); };
    model_->onControlStatesChanged = [this] { UpdateControlStates(); };
}

uiShapeFormBase::~uiShapeFormBase() {
    // The derived form is already destroyed here while the model still lives, as it is a member.
    // Clearing the callbacks keeps a late notification from reaching a half-destroyed form.
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
}

// Adds what the forms share and fixes the panel's size. The buttons sit 34 pixels above the bottom
// edge, so a height of 186 puts them at 152; the caller's height must leave that strip free.
void uiShapeFormBase::FinishBuilding(int unitsLabels[], int count, int height) {
    unitsLabels_.assign(unitsLabels, unitsLabels + count);
    // The units labels start with an empty rectangle and no text. Each constructor gives them
    // their place after this call, since they do not exist earlier, and OnInitDialog gives them
    // their text.
    for (int id : unitsLabels_) uiFormLabel(this, id, QString(), {0, 0, 0, 0});
    auto* create = uiFormPlace<QPushButton>(this, kCreate, {12, height - 34, 100, 24});
    create->setText(Text(kCreateCaptionId));
    auto* close = uiFormPlace<QPushButton>(this, kClose, {124, height - 34, 100, 24});
    close->setText("Close");
    connect(create, &QPushButton::clicked, this, [this] {
        // When the values are not taken, nothing is created and the form stays as it is. After a
        // create the button states are read again, because the model may have changed with it.
        if (!TakeValues()) return;
        OnCreate();
        UpdateControlStates();
    });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
    setFixedSize(kFormWidth, height);
}

bool uiShapeFormBase::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    for (int id : unitsLabels_)
        if (QLabel* l = uiFormChild<QLabel>(this, id)) l->setText(Text(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId())));
    // The model is initialised before the fields are filled, so that they show its starting
    // values. The button states come last because they are also read from the model.
    model_->InitDialog();
    UpdateData(false);
    UpdateControlStates();
    return true;
}

// The base version sets only the caption. Forms that can also disable the button call this first
// and then add their own enabling.
void uiShapeFormBase::UpdateControlStates() {
    if (QPushButton* b = uiFormChild<QPushButton>(this, kCreate))
        b->setText(Text(static_cast<unsigned>(model_->CreateCaption())));
}

QLineEdit* uiShapeFormBase::Field(int id) const { return uiFormChild<QLineEdit>(this, id); }

// Gives 0 for a field that the form does not have. The result alone cannot tell such a field from
// a typed 0.
double uiShapeFormBase::FieldValue(int id) const {
    const QLineEdit* e = Field(id);
    return e ? GetEditDouble(e) : 0.0;
}

void uiShapeFormBase::ShowField(int id, double value) const {
    if (QLineEdit* e = Field(id)) {
        // Signals are held back while the model's value is written. Otherwise textChanged would
        // run the handlers for typing and send the rounded display text back into the model.
        const QSignalBlocker block(e);
        SetEditDouble(e, value, vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
    }
}

// ---- circle ---------------------------------------------------------------------------------------

CCircleForm::CCircleForm() : uiShapeFormBase(std::make_unique<CCircleFormModel>()) {
    uiFormLabel(this, 1095, "Centre position", {12, 12, 200, 16}, true);
    uiFormLabel(this, -1, "X:", {20, 34, 20, 20});
    uiFormPlace<CCalcEdit>(this, 1006, {44, 34, 70, 20});
    uiFormLabel(this, -1, "Y:", {120, 34, 20, 20});
    uiFormPlace<CCalcEdit>(this, 1007, {144, 34, 70, 20});
    // Each choice's picture above its radio: radius (173), diameter (172).
    Picture(this, 173, {20, 60});
    Picture(this, 172, {120, 60});
    Radio(this, 1009, "Radius", {20, 88, 90, 20});
    Radio(this, 1010, "Diameter", {120, 88, 90, 20});
    uiFormLabel(this, 1011, "R:", {20, 114, 20, 20});
    CCalcEdit* value = uiFormPlace<CCalcEdit>(this, 1008, {44, 114, 70, 20});
    value->SetValueBound(flValueBound::NotNegative);
    int units[] = {1123};
    FinishBuilding(units, 1, 186);
    uiFormChild<QLabel>(this, 1123)->setGeometry(120, 114, 60, 20);
    // Each change of the text goes straight to the model, so that CreateEnabled, asked through
    // UpdateControlStates, answers for what is in the field now.
    connect(value, &QLineEdit::textChanged, this, [this, value] {
        Circle().SetValueField(GetEditDouble(value));
        UpdateControlStates();
    });
    // The choice is held by the model class, not by one form's model. Writing it and then
    // refreshing shows the value again under the new meaning, along with the label and the lit
    // picture.
    for (int id : {1009, 1010})
        connect(uiFormChild<QRadioButton>(this, id), &QRadioButton::clicked, this, [this, id] {
            CCircleFormModel::UseDiameter() = id == 1010;
            UpdateData(false);
        });
}

// The label is the first letter of the chosen radio's text and a colon: "Radius" gives "R:" and
// "Diameter" gives "D:". Changing those captions therefore changes this label too.
void CCircleForm::RefreshValueLabel() {
    const QRadioButton* chosen = uiFormChild<QRadioButton>(this, CCircleFormModel::UseDiameter() ? 1010 : 1009);
    if (QLabel* l = uiFormChild<QLabel>(this, 1011); l && chosen) l->setText(chosen->text().left(1) + ":");
}

void CCircleForm::DoDataExchange(bool save) {
    CCircleFormModel& m = Circle();
    if (save) {
        m.centreX = FieldValue(1006);
        m.centreY = FieldValue(1007);
        // The choice between radius and diameter is stored before the value, so SetValueField runs
        // with the mode the user sees.
        CCircleFormModel::UseDiameter() = Checked(this, 1010);
        m.SetValueField(FieldValue(1008));
        // Emptiness is judged from the text, since a number cannot show that nothing was typed. A
        // field holding only spaces counts as empty.
        m.fieldsComplete = !Field(1006)->text().trimmed().isEmpty() && !Field(1007)->text().trimmed().isEmpty() &&
                           !Field(1008)->text().trimmed().isEmpty();
        return;
    }
    ShowField(1006, m.centreX);
    ShowField(1007, m.centreY);
    // A negative radius means that there is no value to show, so the field is emptied. Zero is
    // still shown as a number.
    if (m.radius >= 0) ShowField(1008, m.GetValueField());
    else Field(1008)->clear();
    Check(this, 1009, !CCircleFormModel::UseDiameter());
    Check(this, 1010, CCircleFormModel::UseDiameter());
    LightPicture(this, 172, CCircleFormModel::UseDiameter());
    LightPicture(this, 173, !CCircleFormModel::UseDiameter());
    RefreshValueLabel();
}

void CCircleForm::OnCreate() { Circle().CreateShape(false); }

void CCircleForm::UpdateControlStates() {
    uiShapeFormBase::UpdateControlStates();
    if (QPushButton* b = uiFormChild<QPushButton>(this, kCreate)) b->setEnabled(Circle().CreateEnabled());
}

// ---- rectangle and ellipse ----------------------------------------------------------------------------

RectangleEllipseForm::RectangleEllipseForm(bool rectangle)
    : uiShapeFormBase(std::make_unique<RectangleEllipseFormModel>(rectangle)) {
    uiFormLabel(this, 1095, "Size", {12, 12, 200, 16}, true);
    uiFormLabel(this, 1076, "Width:", {20, 34, 50, 20});
    uiFormPlace<CCalcEdit>(this, 1096, {74, 34, 70, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormLabel(this, 1077, "Height:", {20, 58, 50, 20});
    uiFormPlace<CCalcEdit>(this, 1097, {74, 58, 70, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormLabel(this, 1120, "Anchor", {12, 86, 200, 16}, true);
    // The position in this table is the anchor index: 0 to 3 run clockwise from the top left
    // corner and 4 is the centre. The radio ids are 1090 plus that index, so the table, the ids
    // and kAnchorCount must change together.
    const QRect anchors[] = {{20, 106, 20, 20}, {80, 106, 20, 20}, {80, 150, 20, 20}, {20, 150, 20, 20}, {50, 128, 20, 20}};
    for (int i = 0; i < kAnchorCount; ++i) {
        QRadioButton* r = Radio(this, 1090 + i, QString(), anchors[i]);
        connect(r, &QRadioButton::clicked, this, [this, i] {
            // The typed size and position go to the model before ChooseAnchor works on it; without
            // this the refresh afterwards would overwrite them with older values.
            UpdateData(true);
            Shape().ChooseAnchor(i);
            UpdateData(false);
        });
    }
    // Radio buttons with the same parent exclude each other by default. Separate groups for the
    // anchors and the corners let one of each stay chosen.
    uiFormRadioGroup(this, {1090, 1091, 1092, 1093, 1094});
    uiFormLabel(this, 1121, "X:", {110, 110, 20, 20});
    uiFormPlace<CCalcEdit>(this, 1100, {130, 110, 70, 20});
    uiFormLabel(this, 1122, "Y:", {110, 134, 20, 20});
    uiFormPlace<CCalcEdit>(this, 1101, {130, 134, 70, 20});
    int height = 220;
    if (rectangle) {
        uiFormLabel(this, 1449, "Corners", {12, 176, 200, 16}, true);
        // Each corner's picture above its radio: square (436), rounded (437), inverted (435).
        Picture(this, 436, {20, 196});
        Picture(this, 437, {86, 196});
        Picture(this, 435, {152, 196});
        Radio(this, 1450, "Square", {20, 224, 64, 20});
        Radio(this, 1451, "Round", {86, 224, 64, 20});
        Radio(this, 1452, "Invert", {152, 224, 64, 20});
        uiFormRadioGroup(this, {1450, 1451, 1452});
        uiFormLabel(this, 1011, "Radius:", {20, 248, 50, 20});
        uiFormPlace<CCalcEdit>(this, 1453, {74, 248, 70, 20})->SetValueBound(flValueBound::NotNegative);
        // Saving stores the new corner type, and UpdateControlStates then lights its picture and
        // enables or disables the radius field from it.
        for (int id : {1450, 1451, 1452})
            connect(uiFormChild<QRadioButton>(this, id), &QRadioButton::clicked, this, [this] {
                UpdateData(true);
                UpdateControlStates();
            });
        height = 312;
    }
    int units[] = {1069, 1070, 1061};
    // The third units label, 1061, belongs to the corner radius, so the ellipse passes a count of
    // 2 and never gets it.
    FinishBuilding(units, rectangle ? 3 : 2, height);
    uiFormChild<QLabel>(this, 1069)->setGeometry(150, 34, 60, 20);
    uiFormChild<QLabel>(this, 1070)->setGeometry(150, 58, 60, 20);
    if (rectangle) uiFormChild<QLabel>(this, 1061)->setGeometry(150, 248, 60, 20);
    // Both sizes must be above zero: 10 by 0 leaves the button disabled. Values written through
    // ShowField do not arrive here, as it blocks signals; UpdateControlStates covers the button
    // for those.
    for (int id : {1096, 1097})
        connect(Field(id), &QLineEdit::textChanged, this, [this] {
            uiFormChild<QPushButton>(this, kCreate)->setEnabled(FieldValue(1096) > 0 && FieldValue(1097) > 0);
        });
}

void RectangleEllipseForm::DoDataExchange(bool save) {
    RectangleEllipseFormModel& m = Shape();
    if (save) {
        m.width = FieldValue(1096);
        m.height = FieldValue(1097);
        m.anchorX = FieldValue(1100);
        m.anchorY = FieldValue(1101);
        // If no anchor radio is checked, the model keeps the index it had.
        for (int i = 0; i < kAnchorCount; ++i)
            if (Checked(this, 1090 + i)) m.anchorIndex = i;
        if (m.isRectangle) {
            // Type 2 is the fallback: it is stored whenever neither 1450 nor 1451 is checked.
            m.cornerType = Checked(this, 1450) ? 0 : Checked(this, 1451) ? 1 : 2;
            m.cornerRadius = FieldValue(1453);
        }
        return;
    }
    ShowField(1096, m.width);
    ShowField(1097, m.height);
    ShowField(1100, m.anchorX);
    ShowField(1101, m.anchorY);
    Check(this, 1090 + m.anchorIndex, true);
    if (m.isRectangle) {
        // The corner type is used as an offset from 1450, so 0, 1 and 2 select 1450, 1451 and
        // 1452.
        Check(this, 1450 + m.cornerType, true);
        LightCorners(this, m.cornerType);
        ShowField(1453, m.cornerRadius);
    }
}

void RectangleEllipseForm::OnCreate() { Shape().OnCreate(); }

void RectangleEllipseForm::UpdateControlStates() {
    uiShapeFormBase::UpdateControlStates();
    if (QPushButton* b = uiFormChild<QPushButton>(this, kCreate)) b->setEnabled(Shape().CreateEnabled());
    // An ellipse has no field 1453, so the lookup gives null and this is skipped. For a rectangle
    // the radius can be edited only when the corners are not square.
    if (QLineEdit* radius = Field(1453)) radius->setEnabled(Shape().cornerType != 0);
    if (Shape().isRectangle) LightCorners(this, Shape().cornerType);
}

// ---- polygon and star -------------------------------------------------------------------------------

PolygonForm::PolygonForm() : PolygonForm(std::make_unique<PolygonFormModel>(), false) {}

// The star flag and the model must agree: OnSpin casts the model to StarFormModel on the strength
// of star_ alone.
PolygonForm::PolygonForm(std::unique_ptr<vcRegularShapeFormModel> model, bool star)
    : uiShapeFormBase(std::move(model)), star_(star) {
    Build(star);
}

void PolygonForm::Build(bool star) {
    uiFormLabel(this, 1570, star ? "Number of points" : "Number of sides", {12, 12, 200, 16}, true);
    QLineEdit* count = uiFormPlace<QLineEdit>(this, 1571, {20, 34, 60, 20});
    uiFormSpin(this, 1572, {82, 34, 18, 20}, [this](int step) { OnSpin(1572, step); });
    uiFormLabel(this, 1573, "Centre", {12, 62, 200, 16}, true);
    uiFormLabel(this, -1, "X:", {20, 84, 20, 20});
    uiFormPlace<CCalcEdit>(this, 1100, {44, 84, 70, 20});
    uiFormLabel(this, -1, "Y:", {120, 84, 20, 20});
    uiFormPlace<CCalcEdit>(this, 1101, {144, 84, 70, 20});
    uiFormLabel(this, 1574, star ? "Outer radius" : "Radius", {12, 112, 200, 16}, true);
    CCalcEdit* radius = uiFormPlace<CCalcEdit>(this, 1453, {20, 134, 70, 20});
    radius->SetValueBound(flValueBound::NotNegative);
    int height = 200;
    if (star) {
        uiFormLabel(this, 1575, "Inner radius (%)", {12, 162, 200, 16}, true);
        uiFormPlace<CCalcEdit>(this, 1576, {20, 184, 60, 20})->SetValueBound(flValueBound::NotNegative);
        uiFormSpin(this, 1577, {82, 184, 18, 20}, [this](int step) { OnSpin(1577, step); });
        height = 250;
    }
    int units[] = {1069};
    FinishBuilding(units, 1, height);
    uiFormChild<QLabel>(this, 1069)->setGeometry(96, 134, 60, 20);
    // textEdited comes only from the user's typing, so rewriting the field here does not call the
    // handler again. Typing 2 stores 3 in both forms; the polygon's field changes to 3 at once,
    // while the star's keeps the 2 until the next refresh.
    connect(count, &QLineEdit::textEdited, this, [this, count] {
        const int n = GetEditInt(count);
        Regular().count = n < 3 ? 3 : n;
        if (!star_ && n <= 2) SetEditInt(count, 3);
    });
    connect(radius, &QLineEdit::textChanged, this, [this, radius] {
        uiFormChild<QPushButton>(this, kCreate)->setEnabled(GetEditDouble(radius) > 0);
    });
}

// Typed values are saved first, so the step starts from what the fields show and the refresh does
// not lose other edits. The sign is turned to the model's convention: a Qt step of 1 reaches it as
// -1.
void PolygonForm::OnSpin(int id, int qtStep) {
    UpdateData(true);
    const int delta = -qtStep;
    if (id == 1572) Regular().StepCount(delta);
    else if (star_) static_cast<StarFormModel&>(Model()).StepPercent(delta);
    UpdateData(false);
}

void PolygonForm::DoDataExchange(bool save) {
    vcRegularShapeFormModel& m = Regular();
    if (save) {
        m.centreX = FieldValue(1100);
        m.centreY = FieldValue(1101);
        const int n = GetEditInt(Field(1571));
        // The model never receives fewer than 3 from here, whatever the field holds. Only the
        // polygon also corrects its field while saving.
        m.count = n < 3 ? 3 : n;
        if (!star_ && n < 3) SetEditInt(Field(1571), 3);
        m.radius = FieldValue(1453);
        return;
    }
    ShowField(1100, m.centreX);
    ShowField(1101, m.centreY);
    ShowField(1453, m.radius);
    const QSignalBlocker block(Field(1571));
    SetEditInt(Field(1571), m.count);
}

void PolygonForm::OnCreate() { Regular().OnCreate(); }

StarForm::StarForm() : PolygonForm(std::make_unique<StarFormModel>(), true) {}

void StarForm::DoDataExchange(bool save) {
    // The shared fields go through the polygon's exchange first; only the percentage is handled
    // here.
    PolygonForm::DoDataExchange(save);
    QLineEdit* percent = Field(1576);
    if (save) {
        // Saving does not return early: the limited value is written back below, so typing 150
        // stores 99 and the field then shows 99. A value of 0 becomes 1 in the same way.
        Star().innerRadiusPercent = std::clamp(GetEditDouble(percent), 1.0, 99.0);
    }
    const QSignalBlocker block(percent);
    // The fixed true and single decimal replace the unit settings that ShowField passes, because a
    // percentage must not vary with the document's units.
    SetEditDouble(percent, Star().innerRadiusPercent, true, 1);
}

// ---- registration ------------------------------------------------------------------------------------

void uiRegisterShapeForms() {
    uiRegisterDocumentForm(32787, [](CorvaneCadDoc&, int, int) { return std::make_unique<CCircleForm>(); });
    // The rows pass 1 for the rectangle (32827) and 0 for the ellipse (32829).
    for (int command : {32827, 32829})
        uiRegisterDocumentForm(command, [](CorvaneCadDoc&, int, int kind) {
            return std::make_unique<RectangleEllipseForm>(kind == 1);
        });
    uiRegisterDocumentForm(32828, [](CorvaneCadDoc&, int, int) { return std::make_unique<PolygonForm>(); });
    uiRegisterDocumentForm(33155, [](CorvaneCadDoc&, int, int) { return std::make_unique<StarForm>(); });
    uiRegisterDocumentForm(32848, [](CorvaneCadDoc&, int, int) { return std::make_unique<uiPolylineForm>(); });
    uiRegisterDocumentForm(32830, [](CorvaneCadDoc&, int, int) { return std::make_unique<uiArcForm>(); });
    vcDrawingFormHooks hooks;
    // Gives null when there is no frame, no toolbox or no open form, and also when the open form
    // is not a drawing panel, since the dynamic_cast then fails. Callers must expect null.
    hooks.current = []() -> vcDrawingFormModel* {
        MainFrame* frame = MainFrame::Get();
        CorvaneAppToolbox* toolbox = frame ? frame->DrawingToolbox() : nullptr;
        auto* form = toolbox ? dynamic_cast<uiDrawingPanelDialog*>(toolbox->GetCurrentForm()) : nullptr;
        return form ? form->GetDrawingModel() : nullptr;
    };
    // Closing waits for the event loop: the form or tool that asks is still
    // running its handler, and the toolbox deletes the form at once.
    hooks.close = [] {
        MainFrame* frame = MainFrame::Get();
        CorvaneAppToolbox* toolbox = frame ? frame->DrawingToolbox() : nullptr;
        // A QPointer turns null when its object is deleted, so the delayed call can tell that the
        // form has gone in the meantime.
        const QPointer<utTaskPanelDlg> form = toolbox ? toolbox->GetCurrentForm() : nullptr;
        if (!form) return;
        QTimer::singleShot(0, frame, [form] {
            MainFrame* f = MainFrame::Get();
            // Another form may have opened before the timer fires. Closing only if the remembered
            // form is still the current one keeps a late request from closing its successor, and
            // makes a repeated request harmless.
            if (form && f && f->DrawingToolbox() && f->DrawingToolbox()->GetCurrentForm() == form)
                f->CloseToolboxForm(true);
        });
    };
    vcSetDrawingFormHooks(std::move(hooks));
}
