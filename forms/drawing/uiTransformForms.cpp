/*
 * Implements four small forms that move, size, rotate and mirror, on top of a base class that ties
 * a form to its model. OnInitDialog has the subclass start the model, then shows its values and
 * sets the enabled states; later refreshes come through the model's two callbacks. Before an
 * action, TakeValues or UpdateData brings the fields into the model, which does the work. The
 * chosen anchors and modes are shown from the shared vcTransformFormValues, not from the form's
 * own members. At the end each form is registered under its command number.
 */
#include "uiTransformForms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

#include "CCalcEdit.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "rsStringTable.h"

namespace {

constexpr int kFormWidth = 236;
constexpr int kApply = 1, kClose = 2;
// The five anchor radios take the ids 1090 to 1094 in the order of their indexes, and 1095 is the
// heading above them.
constexpr int kAnchorFirst = 1090, kAnchorCaption = 1095;
// Values equal to this are not rewritten into a field (far below any shown decimal).
constexpr double kSameFieldValue = 1e-12;

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

// The group is what makes a set exclusive. The move form has two sets under one parent, the modes
// and the anchors, and they would otherwise uncheck each other.
QRadioButton* Radio(QWidget* form, QButtonGroup* group, int id, const QString& text, const QRect& rect) {
    QRadioButton* r = uiFormPlace<QRadioButton>(form, id, rect);
    r->setText(text);
    group->addButton(r);
    return r;
}

// setChecked doesn't send clicked, the signal the handlers here use, so showing a state never acts
// like a choice by the user.
void Check(const QWidget* form, int id, bool on) {
    if (QAbstractButton* b = uiFormChild<QAbstractButton>(form, id)) b->setChecked(on);
}

}  // namespace

// ---- the shared frame -------------------------------------------------------------------------

uiTransformFormBase::uiTransformFormBase(std::unique_ptr<vcTransformFormModel> model) : model_(std::move(model)) {
    // The callbacks lead to overrides in the subclass, whose controls don't exist until its
    // constructor has run. The model is therefore started from InitModel and must not fire them
    // earlier.
    PairWithModel(model_.get());
    model_->onValuesChanged = [this] { UpdateData(false); };
    model_->onControlStatesChanged = [this] { UpdateControlStates(); };
}

uiTransformFormBase::~uiTransformFormBase() {
    // The subclass part is already destroyed at this point, so a late callback could no longer
    // reach its overrides. Both are cleared before the model goes.
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
}

bool uiTransformFormBase::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    // Runs after the base set-up and before the first exchange, so the fields show what the model
    // has just worked out. The object is complete by now, which makes the virtual calls reach the
    // subclass.
    InitModel();
    UpdateData(false);
    UpdateControlStates();
    return true;
}

// Lays out the five radios from the given top and reports a click by its index. With top = 134, as
// in the move form, the rows start at 154, 176 and 198 and the last ends at 218, leaving 12 pixels
// before the buttons at 230.
void uiTransformFormBase::BuildAnchors(int top, std::function<void(int)> clicked) {
    uiFormLabel(this, kAnchorCaption, "Anchor", {12, top, 200, 16}, true);
    auto* group = new QButtonGroup(this);
    // Top left, top right, bottom left, bottom right, centre: the corners of a small box.
    const QRect places[] = {{20, top + 20, 20, 20},
                            {80, top + 20, 20, 20},
                            {20, top + 64, 20, 20},
                            {80, top + 64, 20, 20},
                            {50, top + 42, 20, 20}};
    // The index ties together the place, the id and the number passed to the callback, so the
    // order of places must match the anchor numbering. Each connection keeps its own copy of
    // clicked.
    for (int i = 0; i < 5; ++i) {
        QRadioButton* r = Radio(this, group, kAnchorFirst + i, QString(), places[i]);
        connect(r, &QRadioButton::clicked, this, [clicked, i] { clicked(i); });
    }
}

void uiTransformFormBase::CheckAnchor(int anchor) {
    // A stored value outside 0 to 4 leaves the present choice alone.
    if (anchor >= 0 && anchor <= 4) Check(this, kAnchorFirst + anchor, true);
}

// An empty caption means no apply button, as in the mirror form. The last row also sets the form's
// height: top = 230 gives 264.
void uiTransformFormBase::BuildButtons(int top, const QString& apply, bool close) {
    if (!apply.isEmpty()) {
        auto* a = uiFormPlace<QPushButton>(this, kApply, {12, top, 100, 24});
        a->setText(apply);
    }
    if (close) {
        auto* c = uiFormPlace<QPushButton>(this, kClose, {124, top, 100, 24});
        c->setText("Close");
        // The toolbox deletes this form while the model closes it: nothing after.
        connect(c, &QPushButton::clicked, this, [this] { model_->Close(); });
    }
    setFixedSize(kFormWidth, top + 34);
}

QLineEdit* uiTransformFormBase::Field(int id) const { return uiFormChild<QLineEdit>(this, id); }

// A field that doesn't exist counts as 0. Callers that must tell a blank field from a typed zero
// ask FieldFilled too.
double uiTransformFormBase::FieldValue(int id) const {
    const QLineEdit* e = Field(id);
    return e ? GetEditDouble(e) : 0.0;
}

bool uiTransformFormBase::FieldFilled(int id) const {
    const QLineEdit* e = Field(id);
    return e && !e->text().trimmed().isEmpty();
}

void uiTransformFormBase::ShowField(int id, double value) const {
    QLineEdit* e = Field(id);
    if (!e) return;
    // A field that already reads as this value keeps its text, so a typed 2.50 isn't reformatted
    // when the model reports 2.5. A blank field is always written, even for 0, because comparing
    // its number could pass it off as already showing zero.
    if (FieldFilled(id) && std::fabs(GetEditDouble(e) - value) <= kSameFieldValue) return;
    // Without this the size form's textChanged handlers would take a shown number for a typed one
    // and feed it back to the model.
    const QSignalBlocker block(e);
    SetEditDouble(e, value, vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
}

void uiTransformFormBase::SetEnabled(std::initializer_list<int> ids, bool on) const {
    for (int id : ids)
        if (QWidget* w = uiFormChild<QWidget>(this, id)) w->setEnabled(on);
}

void uiTransformFormBase::SetUnitsLabels(std::initializer_list<int> ids) const {
    for (int id : ids)
        if (QLabel* l = uiFormChild<QLabel>(this, id))
            l->setText(Text(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId())));
}

namespace {

// The two fields of the move and size forms with their captions and units labels.
void BuildTwoFields(QWidget* form, const char* caption, const char* first, const char* second) {
    uiFormLabel(form, -1, caption, {12, 12, 200, 16}, true);
    uiFormLabel(form, 1076, first, {20, 34, 50, 20});
    uiFormPlace<CCalcEdit>(form, 1096, {74, 34, 70, 20});
    // This label and its partner 1070 start empty and get their text from SetUnitsLabels when the
    // form is initialised.
    uiFormLabel(form, 1069, QString(), {150, 34, 60, 20});
    uiFormLabel(form, 1077, second, {20, 58, 50, 20});
    uiFormPlace<CCalcEdit>(form, 1097, {74, 58, 70, 20});
    uiFormLabel(form, 1070, QString(), {150, 58, 60, 20});
}

}  // namespace

// ---- move -------------------------------------------------------------------------------------

MoveForm::MoveForm() : uiTransformFormBase(std::make_unique<MoveFormModel>()) {
    BuildTwoFields(this, "Position", "X:", "Y:");
    uiFormLabel(this, 1569, "Move", {12, 86, 200, 16}, true);
    auto* mode = new QButtonGroup(this);
    Radio(this, mode, 1567, "To position", {20, 106, 100, 20});
    Radio(this, mode, 1568, "By distance", {124, 106, 100, 20});
    for (int id : {1567, 1568})
        connect(uiFormChild<QRadioButton>(this, id), &QRadioButton::clicked, this, [this, id] {
            // Typed values are read first, here and in the anchor handler, so that the model works
            // from what the fields show now and not from the last exchange.
            UpdateData(true);
            Move().ChooseAbsolute(id == 1567);
        });
    BuildAnchors(134, [this](int anchor) {
        UpdateData(true);
        Move().ChooseAnchor(anchor);
    });
    BuildButtons(230, "Move", true);
    connect(uiFormChild<QPushButton>(this, kApply), &QPushButton::clicked, this, [this] {
        // The move is carried out only if TakeValues accepts the fields.
        if (TakeValues()) Move().ApplyMove();
    });
}

void MoveForm::InitModel() {
    SetUnitsLabels({1069, 1070});
    Move().Init();
}

void MoveForm::DoDataExchange(bool save) {
    MoveFormModel& m = Move();
    if (save) {
        m.x = FieldValue(1096);
        m.y = FieldValue(1097);
        // FieldValue alone can't show that a field was left blank, so the model is told separately
        // whether both were filled.
        m.fieldsComplete = FieldFilled(1096) && FieldFilled(1097);
        return;
    }
    if (m.haveBox) {
        ShowField(1096, m.x);
        ShowField(1097, m.y);
    } else {
        // With no box there is no position to show, so the fields go blank instead of keeping old
        // numbers. Nothing in this form listens to their text, so no blocking is needed here.
        Field(1096)->clear();
        Field(1097)->clear();
    }
    const vcTransformValues& v = vcTransformFormValues();
    CheckAnchor(v.moveAnchor);
    Check(this, v.moveAbsolute ? 1567 : 1568, true);
}

// There are three separate conditions: the captions and mode radios follow ControlsEnabled, the
// fields and the button need a box as well, and the anchors have a test of their own.
void MoveForm::UpdateControlStates() {
    const bool on = Move().ControlsEnabled();
    SetEnabled({1069, 1070, 1076, 1077, 1567, 1568, 1569}, on);
    SetEnabled({1096, 1097, kApply}, on && Move().haveBox);
    SetEnabled({1090, 1091, 1092, 1093, 1094, kAnchorCaption}, Move().AnchorsEnabled());
}

// ---- size -------------------------------------------------------------------------------------

SizeForm::SizeForm() : uiTransformFormBase(std::make_unique<SizeFormModel>()) {
    BuildTwoFields(this, "Size", "Width:", "Height:");
    for (int id : {1096, 1097}) uiFormChild<CCalcEdit>(this, id)->SetValueBound(flValueBound::NotNegative);
    auto* keep = uiFormPlace<QCheckBox>(this, 1000, {20, 86, 200, 20});
    keep->setText("Keep proportions");
    connect(keep, &QCheckBox::clicked, this, [this](bool on) { Size().KeepProportionsClicked(on); });
    // The model hears of each change while the user types. If it answers by asking for a refresh,
    // ShowField leaves the field being typed in alone, since that one already reads as the model's
    // value, and rewrites only a field that differs.
    connect(Field(1096), &QLineEdit::textChanged, this, [this] { Size().WidthChanged(FieldValue(1096)); });
    connect(Field(1097), &QLineEdit::textChanged, this, [this] { Size().HeightChanged(FieldValue(1097)); });
    // The choice is stored in the shared values directly; no field has to be read or redrawn for
    // it.
    BuildAnchors(114, [this](int anchor) { vcTransformFormValues().sizeAnchor = anchor; });
    BuildButtons(210, "Apply", true);
    connect(uiFormChild<QPushButton>(this, kApply), &QPushButton::clicked, this, [this] {
        if (TakeValues()) Size().ApplySize();
    });
}

void SizeForm::InitModel() {
    SetUnitsLabels({1069, 1070});
    Size().Init();
}

void SizeForm::DoDataExchange(bool save) {
    SizeFormModel& m = Size();
    if (save) {
        m.width = FieldValue(1096);
        m.height = FieldValue(1097);
        m.fieldsComplete = FieldFilled(1096) && FieldFilled(1097);
        return;
    }
    if (m.haveBox) {
        ShowField(1096, m.width);
        ShowField(1097, m.height);
    } else {
        // clear() fires textChanged, which would report the blank fields to the model as a new
        // width and height. Both blockers are set before either field is cleared and end with this
        // block.
        const QSignalBlocker a(Field(1096)), b(Field(1097));
        Field(1096)->clear();
        Field(1097)->clear();
    }
    const vcTransformValues& v = vcTransformFormValues();
    CheckAnchor(v.sizeAnchor);
    Check(this, 1000, v.sizeKeepProportions);
}

void SizeForm::UpdateControlStates() {
    const bool on = Size().ControlsEnabled();
    SetEnabled({1069, 1070, 1076, 1077, 1000, 1090, 1091, 1092, 1093, 1094, kAnchorCaption}, on);
    SetEnabled({1096, 1097}, on && Size().haveBox);
    // The button goes by the model's own applyEnabled flag and the presence of a box, unlike the
    // fields above.
    SetEnabled({kApply}, Size().haveBox && Size().applyEnabled);
}

// ---- rotate -----------------------------------------------------------------------------------

RotateForm::RotateForm() : uiTransformFormBase(std::make_unique<RotateFormModel>()) {
    uiFormLabel(this, 1108, "Angle (degrees)", {12, 12, 200, 16}, true);
    uiFormPlace<CCalcEdit>(this, 1107, {20, 34, 70, 20});
    BuildAnchors(62, [this](int anchor) {
        Rotate().ChooseAnchor(anchor);
        UpdateData(true);
    });
    BuildButtons(158, "Rotate", true);
    connect(uiFormChild<QPushButton>(this, kApply), &QPushButton::clicked, this, [this] {
        if (TakeValues()) Rotate().ApplyRotate();
    });
}

void RotateForm::InitModel() { Rotate().Init(); }

void RotateForm::DoDataExchange(bool save) {
    RotateFormModel& m = Rotate();
    if (save) {
        // A blank angle is read as a number too, so fieldsComplete records whether something was
        // entered.
        m.angle = FieldValue(1107);
        m.fieldsComplete = FieldFilled(1107);
        return;
    }
    ShowField(1107, m.angle);
    CheckAnchor(vcTransformFormValues().rotateAnchor);
}

void RotateForm::UpdateControlStates() {
    SetEnabled({1107, 1108, 1090, 1091, 1092, 1093, 1094, kAnchorCaption}, Rotate().ControlsEnabled());
}

// ---- mirror -----------------------------------------------------------------------------------

namespace {

// One row describes one button; direction is the number passed to the model's Mirror when it is
// pressed.
struct MirrorButton {
    int id, direction;
    const char* text;
    QRect place;
};
constexpr int kCopyBox = 1113;
// The ids don't follow the direction numbers: direction 2 belongs to 1109, while 1110 is direction
// 0. The pairs must therefore be kept as written.
const MirrorButton kMirrorButtons[] = {
    {1110, 0, "Left", {20, 34, 96, 24}},         {1111, 1, "Right", {124, 34, 96, 24}},
    {1109, 2, "Up", {20, 62, 96, 24}},           {1112, 3, "Down", {124, 62, 96, 24}},
    {1114, 4, "Flip across", {20, 90, 96, 24}}, {1116, 5, "Flip over", {124, 90, 96, 24}},
};

}  // namespace

MirrorForm::MirrorForm() : uiTransformFormBase(std::make_unique<MirrorFormModel>()) {
    uiFormLabel(this, -1, "Mirror", {12, 12, 200, 16}, true);
    for (const MirrorButton& b : kMirrorButtons) {
        auto* button = uiFormPlace<QPushButton>(this, b.id, b.place);
        button->setText(b.text);
        const int direction = b.direction;
        // Each of the six buttons acts at once. The copy box has no handler of its own, so its
        // state reaches the model only through the exchange that comes before the action.
        connect(button, &QPushButton::clicked, this, [this, direction] {
            if (TakeValues()) Mirror().Mirror(direction);
        });
    }
    auto* copy = uiFormPlace<QCheckBox>(this, kCopyBox, {20, 122, 80, 20});
    copy->setText("Copy");
    // The empty caption leaves out the apply button, so Close stands alone in the bottom row.
    BuildButtons(152, QString(), true);
}

void MirrorForm::InitModel() { Mirror().Init(); }

void MirrorForm::DoDataExchange(bool save) {
    if (save) {
        const QCheckBox* copy = uiFormChild<QCheckBox>(this, kCopyBox);
        // A missing box counts as not copying.
        Mirror().copy = copy && copy->isChecked();
        return;
    }
    Check(this, kCopyBox, Mirror().copy);
}

void MirrorForm::UpdateControlStates() {
    for (const MirrorButton& b : kMirrorButtons) SetEnabled({b.id}, Mirror().ControlsEnabled());
    // The copy box has its own test in the model, so it can be disabled separately from the six
    // buttons.
    SetEnabled({kCopyBox}, Mirror().CopyEnabled());
}

// ---- registration -----------------------------------------------------------------------------

void uiRegisterTransformForms() {
    // Each factory builds a new form per call and ignores the document and the two numbers it is
    // given, because these constructors take no arguments.
    uiRegisterDocumentForm(32925, [](CorvaneCadDoc&, int, int) { return std::make_unique<MoveForm>(); });
    uiRegisterDocumentForm(32926, [](CorvaneCadDoc&, int, int) { return std::make_unique<SizeForm>(); });
    uiRegisterDocumentForm(32927, [](CorvaneCadDoc&, int, int) { return std::make_unique<RotateForm>(); });
    uiRegisterDocumentForm(32928, [](CorvaneCadDoc&, int, int) { return std::make_unique<MirrorForm>(); });
}
