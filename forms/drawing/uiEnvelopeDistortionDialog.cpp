/*
 * Shows the state of an envelope distortion model and passes clicks on to it. Buttons and radios
 * call the model directly; when its states change it calls back into ShowStates, which rewrites
 * the enabled flags, the pressed buttons, the information text and the two pictures. The dialog
 * therefore keeps no state of its own about the selection. The callbacks are installed in the
 * constructor, before OnInitDialog starts the model, and removed in the destructor.
 */
#include "uiEnvelopeDistortionDialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

#include "MainFrame.h"
#include "rsStringTable.h"
#include "uiDrawingFormControls.h"
#include "uiJoinForm.h"
#include "utCommonControls.h"
#include "utTaskPanelDlg.h"

namespace {

constexpr int kFormWidth = 236, kFormHeight = 300;

QPushButton* PushLike(QWidget* form, int id, const QString& text, const QRect& rect) {
    auto* b = uiFormPlace<QPushButton>(form, id, rect);
    b->setText(text);
    // Checkable, so the button can stay pressed while its tool is in use; ShowStates sets the
    // pressed look from the model.
    b->setCheckable(true);
    return b;
}

QLabel* Picture(QWidget* form, int id, const QRect& rect) {
    QLabel* l = uiFormPlace<QLabel>(form, id, rect);
    // Marks the label as a picture, so that SetImage and FindImage can address it by its id.
    uiMarkPicture(l);
    return l;
}

}  // namespace

uiDistortComponentDialog::uiDistortComponentDialog() : model_(std::make_unique<uiDistortComponentModel>()) {
    PairWithModel(model_.get());
    setWindowTitle(QString::fromStdString(rsGetString(kCaption)));
    auto* box = uiFormPlace<utXPGroupBox>(this, kGroupBox, {6, 6, 224, 104});
    box->SetText("Envelope");
    modes_ = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
        int y;
    } radios[] = {{kBoxMode, "Rectangular envelope", 30}, {kOneGuide, "One guide curve", 52},
                  {kTwoGuides, "Two guide curves", 74}};
    // Each radio's group id is its control id, as the idClicked handler relies on.
    for (const auto& r : radios) {
        auto* radio = uiFormPlace<QRadioButton>(this, r.id, {20, r.y, 200, 20});
        radio->setText(r.text);
        modes_->addButton(radio, r.id);
    }
    // Both pictures have the same rectangle and are told apart by visibility; GetToolName depends
    // on this too.
    Picture(this, kSuitablePicture, {12, 118, 24, 24});
    Picture(this, kUnsuitablePicture, {12, 118, 24, 24});
    auto* info = uiFormPlace<QLabel>(this, kInfo, {42, 118, 184, 72});
    info->setWordWrap(true);
    auto* select = PushLike(this, kSelectEnvelope, "Move", {12, 196, 68, 24});
    auto* edit = PushLike(this, kEditNodes, "Edit", {84, 196, 68, 24});
    auto* finish = uiFormPlace<QPushButton>(this, kFinish, {156, 196, 68, 24});
    finish->setText("Finish");
    auto* distort = uiEditFormButton(this, kDistort, "Distort", {12, kFormHeight - 30, 100, 24});
    auto* close = uiEditFormButton(this, kClose, "Close", {124, kFormHeight - 30, 100, 24});

    // The ids 2000 to 2002 become modes 0 to 2, so two guide curves give 2002 - 2000 = 2.
    // idClicked reports user clicks, not setChecked calls.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { model_->SetDistortMode(id - kBoxMode); });
    connect(select, &QPushButton::clicked, this, [this] { model_->SelectEnvelope(); });
    connect(edit, &QPushButton::clicked, this, [this] { model_->EditEnvelopeNodes(); });
    connect(finish, &QPushButton::clicked, this, [this] { model_->FinishDistortion(); });
    connect(distort, &QPushButton::clicked, this, [this] { model_->ApplyDistortion(); });
    // The toolbox deletes this dialog while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
    model_->onControlStatesChanged = [this] { ShowStates(); };
    // Moves the keyboard focus from the panel to the active design view. Either the frame or the
    // view may be absent, and then nothing happens.
    model_->onFocusDesignView = [] {
        if (MainFrame* frame = MainFrame::Get())
            if (QWidget* view = frame->GetActiveView()) view->setFocus();
    };
    AddGlobalAccelerators(this);
    setFixedSize(kFormWidth, kFormHeight);
}

uiDistortComponentDialog::~uiDistortComponentDialog() {
    // The model outlives the controls' destruction by a moment: it must not
    // call back into them.
    model_->onControlStatesChanged = nullptr;
    model_->onFocusDesignView = nullptr;
}

bool uiDistortComponentDialog::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    uiStyleDrawingGroupBox(uiFormChild<utXPGroupBox>(this, kGroupBox));
    model_->OnInitDialog();
    // Checking the radio in code does not emit idClicked, so SetDistortMode is not called from
    // here; the radio is merely made to show the box mode.
    uiFormChild<QRadioButton>(this, kBoxMode)->setChecked(true);
    // Called directly so that the controls are right even if the model's start did not report a
    // change.
    ShowStates();
    return true;
}

QString uiDistortComponentDialog::GetToolName(int controlId) {
    // Controls other than the two pictures keep the base class's answer.
    if (controlId != kSuitablePicture && controlId != kUnsuitablePicture) return uiDrawingPanelDialog::GetToolName(controlId);
    // Both pictures share one place: the one shown answers.
    const auto shown = [this](int id) {
        const Image* image = FindImage(id);
        return image && image->visible;
    };
    // The suitable picture is asked first; with neither visible the text is empty.
    if (shown(kSuitablePicture)) return QStringLiteral("The selection suits this envelope");
    if (shown(kUnsuitablePicture)) return QStringLiteral("The selection does not suit this envelope");
    return QString();
}

// Copies the whole state each time instead of tracking what changed, so it can be called
// repeatedly. The null checks let it pass over a control that is not found.
void uiDistortComponentDialog::ShowStates() {
    const uiDistortControlStates& s = model_->GetStates();
    for (int id : {kBoxMode, kOneGuide, kTwoGuides})
        if (QWidget* w = uiFormChild<QWidget>(this, id)) w->setEnabled(s.modesEnabled);
    if (QWidget* w = uiFormChild<QWidget>(this, kDistort)) w->setEnabled(s.distortEnabled);
    for (int id : {kSelectEnvelope, kEditNodes, kFinish})
        if (QWidget* w = uiFormChild<QWidget>(this, id)) w->setEnabled(s.envelopeEnabled);
    // A checkable button flips itself when clicked; this puts it back to what the model says.
    // setChecked does not emit clicked, so the model is not called again.
    if (auto* b = uiFormChild<QPushButton>(this, kSelectEnvelope)) b->setChecked(s.selectEnvelopeChecked);
    if (auto* b = uiFormChild<QPushButton>(this, kEditNodes)) b->setChecked(s.editNodesChecked);
    if (auto* l = uiFormChild<QLabel>(this, kInfo)) l->setText(QString::fromStdString(s.info));
    // A state of exactly 1 shows the picture; any other value hides it.
    SetImage(kSuitablePicture, s.suitablePicture == 1, true);
    SetImage(kUnsuitablePicture, s.unsuitablePicture == 1, true);
}
