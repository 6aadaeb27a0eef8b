/*
 * Offers the selection's copies as a grid or a circle, keeping the controls and the model in step.
 * A user change goes through ControlChanged, which reads all the controls into the model and then
 * refreshes what is enabled and which pictures show. The spin buttons take the same route after
 * writing the new count into its field. Copying takes the values first, runs in the model and
 * refreshes again. The model's busy flag blocks both copying and closing, and its callbacks are
 * valid only while the form lives.
 */
#include "uiBlockCopyForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "uiCopyAlongVectorsForm.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiJoinForm.h"
#include "utTaskPanelDlg.h"

namespace {

constexpr int kBlockCopyCommand = 33133;
constexpr int kCaption = 1429, kWidth = 1012, kHeight = 1013, kRectangular = 1430, kCircular = 1431;
constexpr int kRows = 1432, kRowsSpin = 1433, kColumns = 1441, kColumnsSpin = 1442;
constexpr int kGaps = 1437, kOffsets = 1438, kXSpacing = 1014, kYSpacing = 1015;
constexpr int kCentreX = 1006, kCentreY = 1007, kItems = 1434, kItemsSpin = 1435;
constexpr int kTotalAngle = 1439, kAngleBetween = 1440, kAngle = 1005, kRotateCopies = 1000;
constexpr int kApply = 1, kClose = 2;
// Pictures: gaps / offsets, rotated / moved copies, total angle / angle between.
constexpr int kGapsPicture = 433, kOffsetsPicture = 431, kRotatedPicture = 427, kMovedPicture = 434;
constexpr int kTotalPicture = 428, kBetweenPicture = 429;
// These controls are enabled and disabled together with the grid choice. The bare numbers are the
// labels created in the constructor, for example 1444 for the rows; a new control of this group
// must be added here too.
constexpr int kRectangularIds[] = {kRows,      kRowsSpin, kColumns, kColumnsSpin, kGaps, kOffsets,
                                   kXSpacing,  kYSpacing, 1444,     1445,         1436,  1448,
                                   1449};
// The same for the circular choice, again with its labels as bare numbers. No id may be in both
// lists, since the second loop in UpdateControls would override the first.
constexpr int kCircularIds[] = {kCentreX, kCentreY,      kItems, kItemsSpin, kTotalAngle, kAngleBetween, kAngle,
                                kRotateCopies, 1095, 1446, 1447, 1443, 1153};
constexpr int kFormWidth = 236, kFormHeight = 430;

QLabel* Picture(QWidget* form, int id, const QRect& rect) {
    QLabel* l = uiFormPlace<QLabel>(form, id, rect);
    uiMarkPicture(l);
    return l;
}

}  // namespace

// Builds every control before connecting any, because the connections near the end look the
// controls up by id.
BlockCopyForm::BlockCopyForm() : model_(std::make_unique<vcBlockCopyFormModel>()) {
    PairWithModel(model_.get());
    model_->window = static_cast<QWidget*>(this);
    uiFormLabel(this, kCaption, "Block Copy", {12, 12, 200, 16}, true);
    uiFormLabel(this, -1, "Width:", {20, 34, 50, 20});
    // Width and height are results, not input: UpdateControls writes the selection's size here and
    // saving never reads them.
    uiFormPlace<CCalcEdit>(this, kWidth, {70, 34, 50, 20})->setReadOnly(true);
    uiFormLabel(this, -1, "Height:", {126, 34, 50, 20});
    uiFormPlace<CCalcEdit>(this, kHeight, {176, 34, 50, 20})->setReadOnly(true);
    auto* rect = uiFormRadio(this, kRectangular, "Rectangular Copy", {12, 62, 210, 20});
    QFont bold = rect->font();
    bold.setBold(true);
    rect->setFont(bold);
    uiFormLabel(this, 1444, "Rows:", {20, 88, 60, 20});
    uiFormPlace<CCalcEdit>(this, kRows, {84, 88, 50, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormSpin(this, kRowsSpin, {134, 88, 18, 20}, [this](int s) { OnSpin(kRowsSpin, s); });
    uiFormLabel(this, 1445, "Columns:", {20, 112, 60, 20});
    uiFormPlace<CCalcEdit>(this, kColumns, {84, 112, 50, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormSpin(this, kColumnsSpin, {134, 112, 18, 20}, [this](int s) { OnSpin(kColumnsSpin, s); });
    uiFormLabel(this, 1436, "Spacing", {20, 138, 80, 16});
    uiFormRadio(this, kGaps, "Gaps", {20, 158, 70, 20});
    uiFormRadio(this, kOffsets, "Offsets", {96, 158, 80, 20});
    // The two pictures lie on the same spot, and UpdateControls gives them opposite conditions.
    // The pairs further down work the same way.
    Picture(this, kGapsPicture, {184, 88, 40, 40});
    Picture(this, kOffsetsPicture, {184, 88, 40, 40});
    uiFormLabel(this, 1448, "X:", {20, 182, 20, 20});
    uiFormPlace<CCalcEdit>(this, kXSpacing, {40, 182, 70, 20});
    uiFormLabel(this, 1449, "Y:", {120, 182, 20, 20});
    uiFormPlace<CCalcEdit>(this, kYSpacing, {140, 182, 70, 20});
    auto* circ = uiFormRadio(this, kCircular, "Circular Copy", {12, 214, 210, 20});
    circ->setFont(bold);
    uiFormLabel(this, 1095, "Centre", {20, 240, 80, 16});
    uiFormLabel(this, 1446, "X:", {20, 260, 20, 20});
    uiFormPlace<CCalcEdit>(this, kCentreX, {40, 260, 70, 20});
    uiFormLabel(this, 1447, "Y:", {120, 260, 20, 20});
    uiFormPlace<CCalcEdit>(this, kCentreY, {140, 260, 70, 20});
    uiFormLabel(this, 1443, "Items:", {20, 286, 60, 20});
    uiFormPlace<CCalcEdit>(this, kItems, {84, 286, 50, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormSpin(this, kItemsSpin, {134, 286, 18, 20}, [this](int s) { OnSpin(kItemsSpin, s); });
    uiFormRadio(this, kTotalAngle, "Total angle", {20, 312, 100, 20});
    uiFormRadio(this, kAngleBetween, "Angle between", {120, 312, 110, 20});
    uiFormLabel(this, 1153, "Angle:", {20, 336, 60, 20});
    uiFormPlace<CCalcEdit>(this, kAngle, {84, 336, 70, 20});
    uiFormPlace<QCheckBox>(this, kRotateCopies, {20, 360, 200, 20})->setText("Rotate copies");
    Picture(this, kRotatedPicture, {184, 240, 40, 40});
    Picture(this, kMovedPicture, {184, 240, 40, 40});
    Picture(this, kTotalPicture, {184, 286, 40, 40});
    Picture(this, kBetweenPicture, {184, 286, 40, 40});
    // Qt treats the radio buttons of one parent as a single exclusive group, which would let just
    // one of these six be on. Pairing them keeps the three choices independent.
    uiFormRadioPair(this, kRectangular, kCircular);
    uiFormRadioPair(this, kGaps, kOffsets);
    uiFormRadioPair(this, kTotalAngle, kAngleBetween);
    auto* copy = uiEditFormButton(this, kApply, "Copy", {12, kFormHeight - 34, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 34, 100, 24});
    connect(copy, &QPushButton::clicked, this, [this] { ApplyBlockCopy(); });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] {
        // Closing destroys the form, so it is refused while the model is still copying.
        if (!model_->busy) model_->Close();
    });
    // The clicked signal comes from the user and not from setChecked, so loading values into the
    // buttons does not read them back.
    for (int id : {kRectangular, kCircular, kGaps, kOffsets, kTotalAngle, kAngleBetween})
        connect(uiFormChild<QRadioButton>(this, id), &QRadioButton::clicked, this, [this] { ControlChanged(); });
    connect(uiFormChild<QCheckBox>(this, kRotateCopies), &QCheckBox::clicked, this, [this] { ControlChanged(); });
    // The centre fields are not in this list; their text reaches the model with the next save that
    // something else starts. The same holds for nothing else that can be typed in.
    for (int id : {kRows, kColumns, kXSpacing, kYSpacing, kItems, kAngle})
        connect(uiFormChild<QLineEdit>(this, id), &QLineEdit::textEdited, this, [this] { ControlChanged(); });
    // Both callbacks refresh the states, the selection's size and the pictures. They do not reload
    // the typed fields, so a change of selection leaves those alone.
    model_->onValuesChanged = [this] { UpdateControls(); };
    model_->onControlStatesChanged = [this] { UpdateControls(); };
    setFixedSize(kFormWidth, kFormHeight);
    AddGlobalAccelerators(this);
}

BlockCopyForm::~BlockCopyForm() {
    // The callbacks capture this form and the model outlives this body, so they are cleared here
    // first.
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
}

// The stored values go into the controls before the model starts up, and the last call then shows
// the state the model has reached, including the selection's size.
bool BlockCopyForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    UpdateData(false);
    model_->OnInitDialog();
    UpdateControls();
    return true;
}

// Moves all values in one direction or the other. Saving can also write: a count of zero or less
// is repaired in both places, so the field and the model never disagree about it.
void BlockCopyForm::DoDataExchange(bool save) {
    vcBlockCopyFormModel& m = *model_;
    // This is a reference to a value reached through the class, not a member of this form's model,
    // so saving changes the centre for whoever reads it next.
    gePoint2& centre = vcBlockCopyFormModel::CircleCentre();
    const bool mm = vcDrawingFormModel::InMM();
    const int decimals = vcDrawingFormModel::DefaultDecimals();
    auto* rows = uiFormChild<QLineEdit>(this, kRows);
    auto* columns = uiFormChild<QLineEdit>(this, kColumns);
    if (save) {
        // The grid is taken unless the circular button is on, so it is also the result when
        // neither button is checked. The other two pairs are read the same way.
        m.doRectangular = !uiFormChild<QRadioButton>(this, kCircular)->isChecked();
        m.rows = GetEditInt(rows);
        m.columns = GetEditInt(columns);
        // A count below 1 is shown and kept as 1.
        if (m.rows <= 0) SetEditInt(rows, m.rows = 1);
        // The assignment repairs the model and hands the same number to the field: a typed 0
        // becomes 1 in both. An empty field that reads as 0 would be filled with 1 too.
        if (m.columns <= 0) SetEditInt(columns, m.columns = 1);
        m.spacingIsGaps = !uiFormChild<QRadioButton>(this, kOffsets)->isChecked();
        m.xSpacing = GetEditDouble(uiFormChild<QLineEdit>(this, kXSpacing));
        m.ySpacing = GetEditDouble(uiFormChild<QLineEdit>(this, kYSpacing));
        centre.x = GetEditDouble(uiFormChild<QLineEdit>(this, kCentreX));
        centre.y = GetEditDouble(uiFormChild<QLineEdit>(this, kCentreY));
        m.circItems = GetEditInt(uiFormChild<QLineEdit>(this, kItems));
        m.circIsTotalAngle = !uiFormChild<QRadioButton>(this, kAngleBetween)->isChecked();
        m.circAngle = GetEditDouble(uiFormChild<QLineEdit>(this, kAngle));
        m.circRotateCopies = uiFormChild<QCheckBox>(this, kRotateCopies)->isChecked();
        return;
    }
    uiFormChild<QRadioButton>(this, kRectangular)->setChecked(m.doRectangular);
    uiFormChild<QRadioButton>(this, kCircular)->setChecked(!m.doRectangular);
    SetEditInt(rows, m.rows);
    SetEditInt(columns, m.columns);
    uiFormChild<QRadioButton>(this, kGaps)->setChecked(m.spacingIsGaps);
    uiFormChild<QRadioButton>(this, kOffsets)->setChecked(!m.spacingIsGaps);
    SetEditDouble(uiFormChild<QLineEdit>(this, kXSpacing), m.xSpacing, mm, decimals);
    SetEditDouble(uiFormChild<QLineEdit>(this, kYSpacing), m.ySpacing, mm, decimals);
    SetEditDouble(uiFormChild<QLineEdit>(this, kCentreX), centre.x, mm, decimals);
    SetEditDouble(uiFormChild<QLineEdit>(this, kCentreY), centre.y, mm, decimals);
    SetEditInt(uiFormChild<QLineEdit>(this, kItems), m.circItems);
    uiFormChild<QRadioButton>(this, kTotalAngle)->setChecked(m.circIsTotalAngle);
    uiFormChild<QRadioButton>(this, kAngleBetween)->setChecked(!m.circIsTotalAngle);
    SetEditDouble(uiFormChild<QLineEdit>(this, kAngle), m.circAngle, mm, -1);
    uiFormChild<QCheckBox>(this, kRotateCopies)->setChecked(m.circRotateCopies);
}

// Ignores changes until the model says it is initialised, so half-loaded controls cannot overwrite
// the model's values.
void BlockCopyForm::ControlChanged() {
    if (!model_->initialised) return;
    UpdateData(true);
    UpdateControls();
}

// Handles all three counts; the id picks the model's count and the matching field. An id other
// than rows or columns is treated as the items.
void BlockCopyForm::OnSpin(int id, int qtStep) {
    // The spin's delta is the other way round: up is a negative delta.
    const int delta = -qtStep;
    vcBlockCopyFormModel& m = *model_;
    // The reference is used just to read the current count. The new value goes into the field
    // first and comes back through the save below, the same way as a typed one.
    int& count = id == kRowsSpin ? m.rows : id == kColumnsSpin ? m.columns : m.circItems;
    const int edit = id == kRowsSpin ? kRows : id == kColumnsSpin ? kColumns : kItems;
    int next = count;
    // StepCount works on the local copy and gets 2 for the items and 1 for the others. If it
    // refuses the step, neither the field nor the model has changed.
    if (!vcBlockCopyFormModel::StepCount(next, delta, id == kItemsSpin ? 2 : 1)) return;
    SetEditInt(uiFormChild<QLineEdit>(this, edit), next);
    UpdateData(true);
    UpdateControls();
}

// Derives every enabled state, the size fields and the pictures from the model alone, so it can be
// called after any change. It never reads the controls, which is why callers save first.
void BlockCopyForm::UpdateControls() {
    const vcBlockCopyFormModel& m = *model_;
    const bool box = m.haveSelectionBox;
    auto* width = uiFormChild<QLineEdit>(this, kWidth);
    auto* height = uiFormChild<QLineEdit>(this, kHeight);
    if (box) {
        SetEditDouble(width, m.boxWidth, vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
        SetEditDouble(height, m.boxHeight, vcDrawingFormModel::InMM(), vcDrawingFormModel::DefaultDecimals());
    } else {
        // Without a selection the fields are emptied, because a 0 would look like a measured size.
        width->clear();
        height->clear();
    }
    uiFormEnable(this, kRectangular, box);
    uiFormEnable(this, kCircular, box);
    // At most one group is live. With a selection and the circular choice, this loop turns the
    // grid controls off and the next turns the circular ones on; without a selection both go off.
    for (int id : kRectangularIds) uiFormEnable(this, id, box && m.doRectangular);
    for (int id : kCircularIds) uiFormEnable(this, id, box && !m.doRectangular);
    SetImage(kGapsPicture, m.spacingIsGaps, true);
    SetImage(kOffsetsPicture, !m.spacingIsGaps, true);
    SetImage(kRotatedPicture, m.circRotateCopies, true);
    SetImage(kMovedPicture, !m.circRotateCopies, true);
    SetImage(kTotalPicture, m.circIsTotalAngle, true);
    SetImage(kBetweenPicture, !m.circIsTotalAngle, true);
    uiFormEnable(this, kApply, m.CanApply());
}

void BlockCopyForm::ApplyBlockCopy() {
    // Tested before the values are taken, so a second press cannot change the model's numbers in
    // the middle of a running copy.
    if (model_->busy) return;
    if (!TakeValues()) return;
    model_->ApplyBlockCopy();
    // The states are worked out again because the copy may have changed what the model allows.
    UpdateControls();
}

// Has to run before the commands are used. The registered function builds a new form on each call,
// so the model and its controls are never shared between two openings.
void uiRegisterCopyForms() {
    uiRegisterDocumentForm(kBlockCopyCommand,
                           [](CorvaneCadDoc&, int, int) { return std::make_unique<BlockCopyForm>(); });
    uiRegisterCopyAlongVectorsForm();
}
