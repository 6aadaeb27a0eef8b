/*
 * Lets the user set a join tolerance and shows how many open and closed vectors there are before
 * and after joining. Typing copies the tolerance into the model and starts an analysis; the model
 * reports back through onControlStatesChanged, which redraws the counts and the join button. The
 * button helper at the end also serves the tracing form.
 */
#include "uiJoinForm.h"

#include <QLabel>
#include <QLineEdit>

#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "utTaskPanelDlg.h"

namespace {

constexpr int kJoinCommand = 32994;
constexpr int kTolerance = 1014, kUnits = 1069;
constexpr int kOpenBefore = 1124, kClosedBefore = 1129, kOpenAfter = 1130, kClosedAfter = 1125;
constexpr int kApply = 1, kClose = 2;
constexpr int kFormWidth = 236, kFormHeight = 200;

// Hidden counts give an empty text, not "0", so that a real zero can be told apart.
QString Count(bool shown, int n) { return shown ? QString::asprintf("%d", n) : QString(); }

}  // namespace

JoinForm::JoinForm() : model_(std::make_unique<JoinFormModel>()) {
    PairWithModel(model_.get());
    // Captions that are not looked up later share the id -1.
    uiFormLabel(this, -1, "Join tolerance", {12, 12, 200, 16}, true);
    uiFormPlace<CCalcEdit>(this, kTolerance, {20, 34, 70, 20})->SetValueBound(flValueBound::NotNegative);
    uiFormLabel(this, kUnits, QString(), {96, 34, 60, 20});
    uiFormLabel(this, 1126, "Selected", {20, 66, 80, 16}, true);
    uiFormLabel(this, 1127, "Open", {110, 66, 50, 16});
    uiFormLabel(this, 1128, "Closed", {170, 66, 50, 16});
    uiFormLabel(this, -1, "Now:", {20, 88, 80, 20});
    uiFormLabel(this, kOpenBefore, QString(), {110, 88, 50, 20});
    uiFormLabel(this, kClosedBefore, QString(), {170, 88, 50, 20});
    uiFormLabel(this, -1, "After joining:", {20, 110, 90, 20});
    uiFormLabel(this, kOpenAfter, QString(), {110, 110, 50, 20});
    uiFormLabel(this, kClosedAfter, QString(), {170, 110, 50, 20});
    auto* join = uiEditFormButton(this, kApply, "Join", {12, kFormHeight - 34, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 34, 100, 24});
    // The handler does not redraw the counts itself; that is left to the model's callback.
    connect(join, &QPushButton::clicked, this, [this] {
        if (!TakeValues()) return;
        model_->ApplyJoin();
    });
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
    // textEdited reports the user's typing but not setText, so filling the field from code starts
    // no analysis through this path.
    connect(uiFormChild<QLineEdit>(this, kTolerance), &QLineEdit::textEdited, this, [this] {
        UpdateData(true);
        model_->AnalyseSelection();
    });
    model_->onControlStatesChanged = [this] { ShowCounts(); };
    setFixedSize(kFormWidth, kFormHeight);
}

// The model is destroyed after this body and must not call back into the form by then.
JoinForm::~JoinForm() { model_->onControlStatesChanged = nullptr; }

bool JoinForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    // The tolerance is loaded first, because both the field and the analysis below depend on it.
    model_->LoadTolerance();
    UpdateData(false);
    uiFormChild<QLabel>(this, kUnits)->setText(
        QString::fromStdString(rsGetString(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId()))));
    model_->AnalyseSelection();
    // Called directly, so labels and button are set even if the analysis sends no notice.
    ShowCounts();
    return true;
}

// The tolerance is the one value exchanged; the counts only travel from model to form, in
// ShowCounts.
void JoinForm::DoDataExchange(bool save) {
    auto* tolerance = uiFormChild<QLineEdit>(this, kTolerance);
    if (save) {
        model_->tolerance = GetEditDouble(tolerance);
        return;
    }
    SetEditDouble(tolerance, model_->tolerance, vcDrawingFormModel::InMM(), -1);
}

void JoinForm::ShowCounts() {
    const JoinFormModel::Counts& c = model_->GetCounts();
    uiFormChild<QLabel>(this, kOpenBefore)->setText(Count(c.shown, c.openBefore));
    uiFormChild<QLabel>(this, kClosedBefore)->setText(Count(c.shown, c.closedBefore));
    uiFormChild<QLabel>(this, kOpenAfter)->setText(Count(c.shown, c.openAfter));
    uiFormChild<QLabel>(this, kClosedAfter)->setText(Count(c.shown, c.closedAfter));
    uiFormChild<QPushButton>(this, kApply)->setEnabled(model_->JoinEnabled());
}

// The object name is the id as decimal text, such as "1" for the join button. The form is the
// parent and deletes the button.
utTaskPanelButton* uiEditFormButton(QWidget* form, int id, const QString& text, const QRect& rect) {
    auto* b = new utTaskPanelButton(text, form);
    b->setObjectName(QString::number(id));
    b->setGeometry(rect);
    return b;
}

void uiRegisterJoinForm() {
    uiRegisterDocumentForm(kJoinCommand, [](CorvaneCadDoc&, int, int) { return std::make_unique<JoinForm>(); });
}
