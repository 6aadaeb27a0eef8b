/*
 * Shows the nesting settings in a tool panel and keeps them in step with a model that the form
 * owns. The constructor creates the controls under numeric ids and connects them, and OnInitDialog
 * then loads the model's values, starts the model and lists the sheets. DoDataExchange moves the
 * fields in both directions, while the copies text, the rotation box and the sheet choice also
 * reach the model as the user changes them. The model answers through two callbacks that lead to
 * UpdateControls. Until exchanged_ is set, the enabling methods do nothing, because the controls
 * do not show the model's values yet.
 */
#include "uiNestingForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiJoinForm.h"
#include "utTaskPanelDlg.h"

namespace {

constexpr int kNestCommand = 33172;
constexpr int kTool = 1805, kToolUnits = 1806, kGap = 1808, kGapUnits = 1809, kBorder = 1005, kBorderUnits = 1810;
constexpr int kRotate = 1000, kStepLabel = 1813, kStep = 1814, kStepUnits = 1815;
constexpr int kMirror = 1816, kPartInPart = 1817, kSheetFromVector = 1822;
// The position in this array is the number stored in cornerToNestFrom, so the order must match the
// corner names in the constructor.
constexpr int kCorners[4] = {1450, 1451, 1452, 1453};
constexpr int kAlongX = 1820, kAlongY = 1821;
constexpr int kCopiesLabel = 1823, kCopiesCaption = 1824, kCopies = 1825, kCopiesSpin = 1826, kApplyCopies = 1833;
constexpr int kSheets = 1400;
constexpr int kNest = 1, kClose = 2;
constexpr int kFormWidth = 236, kFormHeight = 468;

QCheckBox* Check(QWidget* form, int id, const QString& text, const QRect& rect) {
    auto* c = uiFormPlace<QCheckBox>(form, id, rect);
    c->setText(text);
    return c;
}

QLineEdit* Edit(const QWidget* form, int id) { return uiFormChild<QLineEdit>(form, id); }

}  // namespace

uiNestingForm::uiNestingForm() : model_(std::make_unique<uiNestingFormModel>()) {
    // The base class is handed a plain pointer. The model belongs to this class and is destroyed
    // before the base part of the form.
    PairWithModel(model_.get());
    uiFormLabel(this, -1, "Nesting", {12, 12, 210, 16}, true);
    int y = 36;
    // Each call places one row and moves y down by 26. The three calls below use y = 36, 62 and
    // 88, so the rotation box starts at 114.
    auto field = [&](int label, const char* text, int edit, int units) {
        uiFormLabel(this, label, text, {20, y, 100, 20});
        uiFormPlace<CCalcEdit>(this, edit, {124, y, 60, 20})->SetValueBound(flValueBound::NotNegative);
        uiFormLabel(this, units, QString(), {190, y, 40, 20});
        y += 26;
    };
    field(1811, "Tool diameter:", kTool, kToolUnits);
    field(1163, "Clearance:", kGap, kGapUnits);
    field(1807, "Border gap:", kBorder, kBorderUnits);
    Check(this, kRotate, "Allow rotation", {20, y, 200, 20});
    y += 24;
    uiFormLabel(this, kStepLabel, "Step angle:", {36, y, 84, 20});
    uiFormPlace<CCalcEdit>(this, kStep, {124, y, 50, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormLabel(this, kStepUnits, "degrees", {178, y, 56, 20});
    y += 26;
    Check(this, kMirror, "Allow mirroring", {20, y, 200, 20});
    y += 24;
    Check(this, kPartInPart, "Nest parts inside other parts", {20, y, 210, 20});
    y += 24;
    Check(this, kSheetFromVector, "Sheet from first selected vector", {20, y, 210, 20});
    y += 30;
    uiFormLabel(this, 1830, "Start corner", {20, y, 200, 16});
    y += 18;
    const char* corners[4] = {"Bottom left", "Bottom right", "Top right", "Top left"};
    // Radio buttons with one parent exclude each other by default. The group keeps the corners
    // exclusive among themselves, so choosing a direction does not clear the corner.
    auto* cornerGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        // The place follows the index: i = 3 gives column 1 and row 1, so x = 124 and 22 below the
        // first row.
        auto* r = uiFormRadio(this, kCorners[i], corners[i], {20 + (i % 2) * 104, y + (i / 2) * 22, 100, 20});
        cornerGroup->addButton(r);
    }
    y += 50;
    uiFormLabel(this, 1812, "Direction", {20, y, 200, 16});
    y += 18;
    uiFormRadio(this, kAlongX, "Along X", {20, y, 100, 20});
    uiFormRadio(this, kAlongY, "Along Y", {124, y, 100, 20});
    uiFormRadioPair(this, kAlongX, kAlongY);
    y += 30;
    uiFormLabel(this, kCopiesLabel, "Copies of the selection", {20, y, 200, 16});
    y += 20;
    uiFormLabel(this, kCopiesCaption, "Copies:", {20, y, 60, 20});
    auto* copies = uiFormPlace<QLineEdit>(this, kCopies, {84, y, 42, 20});
    // The text in the field goes to the model first, so the step counts from what the user sees.
    uiFormSpin(this, kCopiesSpin, {126, y, 18, 20}, [this](int s) {
        model_->copiesText = Edit(this, kCopies)->text().toStdString();
        model_->OnCopiesSpin(-s);  // up is a negative delta
    });
    auto* apply = uiEditFormButton(this, kApplyCopies, "Apply", {152, y, 70, 22});
    y += 30;
    uiFormLabel(this, 1832, "Sheet:", {20, y, 60, 20});
    auto* sheets = uiFormPlace<QComboBox>(this, kSheets, {84, y, 80, 22});
    auto* nest = uiEditFormButton(this, kNest, "Nest", {12, kFormHeight - 34, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 34, 100, 24});

    connect(nest, &QPushButton::clicked, this, [this] { OnNest(); });
    connect(close, &QPushButton::clicked, this, [this] {
        if (!model_->busy) model_->Close();  // the toolbox may delete this form: nothing after
    });
    // textEdited reports typing but not setText, so the text that onValuesChanged writes back does
    // not return here.
    connect(copies, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_->copiesText = t.toStdString();
        UpdateControls();
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        model_->copiesText = Edit(this, kCopies)->text().toStdString();
        model_->ApplyCopies();
        UpdateControls();
    });
    connect(sheets, &QComboBox::activated, this, [this](int index) { model_->OnSheetSelected(index); });
    // toggled also fires for setChecked, so loading the fields comes through here with the model's
    // own value. During the first load EnableRotationControls returns at once, as exchanged_ is
    // still false.
    connect(uiFormChild<QCheckBox>(this, kRotate), &QCheckBox::toggled, this, [this](bool on) {
        model_->params.canRotate = on;
        EnableRotationControls();
    });
    model_->onValuesChanged = [this] {
        const QSignalBlocker block(Edit(this, kCopies));
        Edit(this, kCopies)->setText(QString::fromStdString(model_->copiesText));
        UpdateControls();
    };
    model_->onControlStatesChanged = [this] { UpdateControls(); };
    setFixedSize(kFormWidth, kFormHeight);
    AddGlobalAccelerators(this);
}

uiNestingForm::~uiNestingForm() {
    // The callbacks capture this form. model_ is destroyed after this body, so they are cleared
    // first to keep a late call from reaching a form that is going away.
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
}

bool uiNestingForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    const QString units = QString::fromStdString(rsGetString(unsigned(vcDrawingFormModel::UnitsLabelId())));
    for (int id : {kToolUnits, kGapUnits, kBorderUnits}) uiFormChild<QLabel>(this, id)->setText(units);
    // The order matters. The fields are loaded first, then exchanged_ opens the enabling methods,
    // so a callback from the model's start already has an effect. The sheet list comes after that
    // start because it reads the model's names and active index.
    UpdateData(false);
    exchanged_ = true;
    model_->OnInitDialog();
    FillSheetList();
    EnableRotationControls();
    return true;
}

bool uiNestingForm::OnSelectionChanged() {
    UpdateControls();
    return true;
}

// With `save` the controls go into the model, otherwise the model goes into the controls. The
// sheet list is not part of the exchange: FillSheetList and OnSheetSelected handle it.
void uiNestingForm::DoDataExchange(bool save) {
    uiNestingFormModel& m = *model_;
    const bool mm = vcDrawingFormModel::InMM();
    const int decimals = vcDrawingFormModel::DefaultDecimals();
    if (save) {
        m.params.toolDiameter = GetEditDouble(Edit(this, kTool));
        m.params.clearanceGap = GetEditDouble(Edit(this, kGap));
        m.borderGap = GetEditDouble(Edit(this, kBorder));
        m.params.rotationStepAngle = GetEditDouble(Edit(this, kStep));
        m.params.canRotate = uiFormChild<QCheckBox>(this, kRotate)->isChecked();
        m.params.canMirror = uiFormChild<QCheckBox>(this, kMirror)->isChecked();
        m.params.partInPart = uiFormChild<QCheckBox>(this, kPartInPart)->isChecked();
        m.sheetFromVector = uiFormChild<QCheckBox>(this, kSheetFromVector)->isChecked();
        // If no corner is checked, the model keeps the corner it had.
        for (int i = 0; i < 4; ++i)
            if (uiFormChild<QRadioButton>(this, kCorners[i])->isChecked()) m.cornerToNestFrom = i;
        m.nestingDirection = uiFormChild<QRadioButton>(this, kAlongY)->isChecked() ? 1 : 0;
        m.copiesText = Edit(this, kCopies)->text().toStdString();
        // Values of 0 or less become 0, and the fields show it.
        const double typed[4] = {m.params.toolDiameter, m.params.clearanceGap, m.borderGap, m.params.rotationStepAngle};
        m.RepairFields();
        // A field is rewritten only if the repair changed its value. A typed -3 differs from the
        // repaired 0, so the field shows 0, while a typed 0 is equal and keeps the user's text. A
        // value that is not a number equals nothing, so it is rewritten too.
        if (!(typed[0] == m.params.toolDiameter)) SetEditDouble(Edit(this, kTool), 0.0, mm, decimals);
        if (!(typed[1] == m.params.clearanceGap)) SetEditDouble(Edit(this, kGap), 0.0, mm, decimals);
        if (!(typed[2] == m.borderGap)) SetEditDouble(Edit(this, kBorder), 0.0, mm, decimals);
        if (!(typed[3] == m.params.rotationStepAngle)) SetEditDouble(Edit(this, kStep), 0.0, mm, 0);
        return;
    }
    SetEditDouble(Edit(this, kTool), m.params.toolDiameter, mm, decimals);
    SetEditDouble(Edit(this, kGap), m.params.clearanceGap, mm, decimals);
    SetEditDouble(Edit(this, kBorder), m.borderGap, mm, decimals);
    SetEditDouble(Edit(this, kStep), m.params.rotationStepAngle, mm, 0);
    uiFormChild<QCheckBox>(this, kRotate)->setChecked(m.params.canRotate);
    uiFormChild<QCheckBox>(this, kMirror)->setChecked(m.params.canMirror);
    uiFormChild<QCheckBox>(this, kPartInPart)->setChecked(m.params.partInPart);
    uiFormChild<QCheckBox>(this, kSheetFromVector)->setChecked(m.sheetFromVector);
    // Qt ignores unchecking the checked button of an exclusive group. The old corner is cleared
    // when the new one is checked, so an index outside 0 to 3 would leave the old choice standing.
    for (int i = 0; i < 4; ++i) uiFormChild<QRadioButton>(this, kCorners[i])->setChecked(m.cornerToNestFrom == i);
    uiFormChild<QRadioButton>(this, kAlongX)->setChecked(m.nestingDirection == 0);
    uiFormChild<QRadioButton>(this, kAlongY)->setChecked(m.nestingDirection != 0);
    Edit(this, kCopies)->setText(QString::fromStdString(m.copiesText));
}

// Apply has a test of its own, and this method runs again after each edit of the copies text so
// that the button follows the typing.
void uiNestingForm::UpdateControls() {
    if (!exchanged_) return;
    const bool copies = model_->CopiesEnabled();
    for (int id : {kCopiesLabel, kCopiesCaption, kCopies, kCopiesSpin}) uiFormEnable(this, id, copies);
    uiFormEnable(this, kApplyCopies, model_->ApplyCopiesEnabled());
}

void uiNestingForm::EnableRotationControls() {
    if (!exchanged_) return;
    for (int id : {kStepLabel, kStep, kStepUnits}) uiFormEnable(this, id, model_->params.canRotate);
    UpdateControls();
}

// The combo index is passed to OnSheetSelected as it is, so the items must stay in the order of
// sheetNames, with nothing inserted or sorted. An activeSheetIndex of -1 shows no selection.
void uiNestingForm::FillSheetList() {
    auto* combo = uiFormChild<QComboBox>(this, kSheets);
    const QSignalBlocker block(combo);
    combo->clear();
    for (const std::string& name : model_->sheetNames) combo->addItem(QString::fromStdString(name));
    combo->setCurrentIndex(model_->activeSheetIndex);
}

void uiNestingForm::OnNest() {
    // The busy test keeps a second press from starting a nest inside a running one. If TakeValues
    // refuses the fields, the model is not asked to nest.
    if (model_->busy || !TakeValues()) return;
    model_->Nest();
    // The names and the active index are read again, since they may differ after nesting.
    FillSheetList();
    UpdateControls();
}

void uiRegisterNestingForm() {
    // The factory ignores the document and both numbers and makes a new form for each request.
    uiRegisterDocumentForm(kNestCommand, [](CorvaneCadDoc&, int, int) { return std::make_unique<uiNestingForm>(); });
}
