/*
 * Builds the text form's controls in code and connects them to a model, with one of two sets of
 * lower controls chosen by the constructor's flag. User edits go straight into the model through
 * signal handlers; the way back is DoDataExchange with save false, which the model can ask for
 * through its callbacks. Showing a value must not pass for an edit, so the code relies on the
 * loading_ flag, on blocked signals, or on signals that only user actions send. Controls are
 * looked up by id and skipped when absent, which lets shared code serve both modes. The lists stay
 * empty until OnInitDialog fills them.
 */
#include "uiTextAutoLayoutForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiFontPreviewCombo.h"
#include "uiLargeEditDialog.h"
#include "vcTxtKernTool.h"

namespace {

// The widest rows end at x = 224, for example 12 + 212 for the font lists, which leaves the same
// 12 pixels on the right as on the left.
constexpr int kFormWidth = 236;
constexpr int kSimpleCommand = 32831, kAutomaticCommand = 33055;

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

// Radio sets share the form as parent: each needs its own group to stay exclusive.
void GroupRadios(QWidget* form, std::initializer_list<QRadioButton*> radios) {
    // The form is the group's parent, so Qt deletes the group along with it.
    auto* group = new QButtonGroup(form);
    for (QRadioButton* r : radios) group->addButton(r);
}

// Puts back the earlier blocking state instead of simply unblocking, so a widget that was already
// blocked by a caller stays blocked.
template <class W>
void Quietly(W* w, auto&& set) {
    const bool was = w->blockSignals(true);
    set(w);
    w->blockSignals(was);
}

}  // namespace

uiTextAutoLayoutForm::uiTextAutoLayoutForm(bool automatic)
    : uiDrawingPanelDialog(nullptr, automatic ? kAutomaticTemplate : kSimpleTemplate),
      model_(std::make_unique<uiTextAutoLayoutFormModel>(automatic)) {
    PairWithModel(model_.get());
    model_->onValuesChanged = [this] { UpdateData(false); };
    model_->onControlStatesChanged = [this] { UpdateControlStates(); };
    // Removing the selection fires textChanged, and that handler carries the shortened text into
    // the model. With nothing selected the call has no effect.
    model_->onClearEditSelection = [this] {
        if (auto* e = uiFormChild<QPlainTextEdit>(this, kTextEdit)) e->textCursor().removeSelectedText();
    };
    BuildCommonControls(automatic);
    BuildModeControls(automatic);
}

uiTextAutoLayoutForm::~uiTextAutoLayoutForm() {
    // The callbacks capture this. They are cleared while the form is still whole, because model_
    // is destroyed only after this body and must not reach a form that is partly gone.
    model_->onValuesChanged = nullptr;
    model_->onControlStatesChanged = nullptr;
    model_->onClearEditSelection = nullptr;
}

void uiTextAutoLayoutForm::BuildCommonControls(bool automatic) {
    uiFormLabel(this, -1, "Text", {12, 8, 160, 16}, true);
    auto* text = uiFormPlace<QPlainTextEdit>(this, kTextEdit, {12, 26, 184, 54});
    // Unlike textEdited on a line edit, textChanged also fires for setPlainText. Without the
    // loading_ test, filling the edit from the model would be written back as if it had been
    // typed.
    connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
        if (loading_) return;
        model_->text = uiTextFromEdit(text->toPlainText());
        UpdateControlStates();
    });
    auto* large = uiFormPlace<QPushButton>(this, kLargeEditButton, {200, 26, 24, 24});
    large->setText("...");
    // A cancelled dialog leaves the model's text alone. After an accepted one, UpdateData shows
    // the new text with loading_ set, so the edit's own handler stays quiet and the control states
    // have to be updated here.
    connect(large, &QPushButton::clicked, this, [this] {
        uiLargeEditDialog dialog(this);
        dialog.SetText(model_->text);
        if (dialog.exec() != QDialog::Accepted) return;
        model_->text = dialog.GetText();
        UpdateData(false);
        UpdateControlStates();
    });

    uiFormLabel(this, -1, "Font", {12, 88, 160, 16}, true);
    auto* trueType = uiFormPlace<QRadioButton>(this, kTrueTypeRadio, {12, 106, 100, 20});
    trueType->setText("TrueType");
    auto* singleLine = uiFormPlace<QRadioButton>(this, kSingleLineRadio, {116, 106, 110, 20});
    singleLine->setText("Single-line");
    GroupRadios(this, {trueType, singleLine});
    // Both buttons share one handler, and r tells which was clicked. The flag is set before the
    // model selects a font of that kind; the exchange then shows the resulting selection and swaps
    // the lists.
    for (QRadioButton* r : {trueType, singleLine})
        connect(r, &QRadioButton::clicked, this, [this, r, trueType] {
            model_->settings.useTrueType = r == trueType;
            if (model_->settings.useTrueType)
                model_->SelectTrueTypeFont();
            else
                model_->SelectSingleLineFont();
            UpdateData(false);
            UpdateControlStates();
        });
    faces_ = uiFormPlace<uiFontPreviewCombo>(this, kFaceList, {12, 130, 212, 24});
    connect(faces_, &QComboBox::activated, this, [this](int index) { model_->ChooseFace(index); });
    // Takes the same rectangle as faces_; ShowFontKind keeps just one of the two visible.
    auto* singleLines = uiFormPlace<QComboBox>(this, kSingleLineList, {12, 130, 212, 24});
    connect(singleLines, &QComboBox::activated, this, [this](int index) { model_->ChooseSingleLineFont(index); });
    auto* bold = uiFormPlace<QCheckBox>(this, kBold, {12, 158, 80, 20});
    bold->setText("Bold");
    // toggled fires for setChecked as well, which is why DoDataExchange sets this box and the
    // italic one through Quietly.
    connect(bold, &QCheckBox::toggled, this, [this](bool on) { model_->settings.bold = on; });
    auto* italic = uiFormPlace<QCheckBox>(this, kItalic, {100, 158, 80, 20});
    italic->setText("Italic");
    connect(italic, &QCheckBox::toggled, this, [this](bool on) { model_->settings.italic = on; });

    uiFormLabel(this, -1, "Justification", {12, 184, 160, 16}, true);
    const char* justify[3] = {"Left", "Centre", "Right"};
    auto* justifyGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* r = uiFormPlace<QRadioButton>(this, kJustifyRadios[i], {12 + i * 72, 202, 70, 20});
        justifyGroup->addButton(r);
        r->setText(justify[i]);
        // The radio's position is translated by the model instead of being stored as it is;
        // DoDataExchange goes the other way with JustificationRadio.
        connect(r, &QRadioButton::clicked, this,
                [this, i] { model_->settings.justification = uiTextAutoLayoutFormModel::JustificationFromRadio(i); });
    }

    uiFormLabel(this, -1, automatic ? "Height:" : "Text height:", {12, 232, 80, 20});
    auto* height = uiFormPlace<CCalcEdit>(this, kHeight, {96, 232, 80, 20});
    height->SetValueBound(flValueBound::NotNegative);
    uiFormLabel(this, kHeightUnits, "", {180, 232, 40, 20});
    // textEdited is sent for typing, not for setText, so a shown value doesn't come back as an
    // edit. In automatic mode the number is one side of the box and goes in together with the
    // current width; in simple mode it is the text height itself.
    connect(height, &QLineEdit::textEdited, this, [this, height] {
        const double v = GetEditDouble(height);
        if (model_->IsAutomatic())
            model_->SetBoxSize(model_->settings.width, v);
        else
            model_->settings.height = v;
        UpdateControlStates();
    });
}

void uiTextAutoLayoutForm::BuildModeControls(bool automatic) {
    // y is the top of the next row and starts just under the height row, which ends at 252.
    // Automatic mode runs 258, 286, 332, 358, 388 and simple mode 258, 288, where the buttons go.
    int y = 258;
    if (automatic) {
        uiFormLabel(this, -1, "Width:", {12, y, 80, 20});
        auto* width = uiFormPlace<CCalcEdit>(this, kWidth, {96, y, 80, 20});
        width->SetValueBound(flValueBound::NotNegative);
        uiFormLabel(this, kWidthUnits, "", {180, y, 40, 20});
        connect(width, &QLineEdit::textEdited, this,
                [this, width] { model_->SetBoxSize(GetEditDouble(width), model_->settings.height); });
        y += 28;
        uiFormLabel(this, -1, "Margins", {12, y, 160, 16}, true);
        const char* spacing[3] = {"None", "Small", "Large"};
        auto* spacingGroup = new QButtonGroup(this);
        for (int i = 0; i < 3; ++i) {
            auto* r = uiFormPlace<QRadioButton>(this, kSpacingRadios[i], {12 + i * 72, y + 18, 70, 20});
            spacingGroup->addButton(r);
            r->setText(spacing[i]);
            // The position 0 to 2 is the stored value, so the order of the captions fixes its
            // meaning.
            connect(r, &QRadioButton::clicked, this, [this, i] { model_->settings.marginSpacing = i; });
        }
        y += 46;
        uiFormLabel(this, -1, "Vertical:", {12, y, 80, 20});
        auto* vertical = uiFormPlace<QComboBox>(this, kVerticalList, {96, y, 128, 22});
        // The item's index is stored as the setting. Reordering these entries, or those of the
        // horizontal list, would change what an existing value means.
        vertical->addItems({"Scale to width", "Spread lines", "Stretch letters"});
        connect(vertical, &QComboBox::activated, this,
                [this](int index) { model_->settings.verticalConstraint = index; });
        y += 26;
        uiFormLabel(this, -1, "Horizontal:", {12, y, 80, 20});
        auto* horizontal = uiFormPlace<QComboBox>(this, kHorizontalList, {96, y, 128, 22});
        horizontal->addItems({"Plain", "Stretch spaces", "Letter spacing", "Stretch letters"});
        connect(horizontal, &QComboBox::activated, this,
                [this](int index) { model_->settings.horizontalConstraint = index; });
        y += 30;
    } else {
        uiFormLabel(this, -1, "Anchor X:", {12, y, 60, 20});
        auto* x = uiFormPlace<CCalcEdit>(this, kAnchorX, {72, y, 56, 20});
        uiFormLabel(this, -1, "Y:", {134, y, 16, 20});
        auto* ay = uiFormPlace<CCalcEdit>(this, kAnchorY, {152, y, 56, 20});
        // An edit in either field rebuilds the whole point from both, so the handler needs both
        // widgets.
        for (QLineEdit* e : {static_cast<QLineEdit*>(x), static_cast<QLineEdit*>(ay)})
            connect(e, &QLineEdit::textEdited, this,
                    [this, x, ay] { model_->settings.anchor = gePoint2(GetEditDouble(x), GetEditDouble(ay)); });
        y += 30;
    }
    auto* apply = uiFormPlace<QPushButton>(this, kApply, {12, y, 100, 24});
    connect(apply, &QPushButton::clicked, this, [this] {
        // Nothing is created unless the values are accepted. Afterwards the button is refreshed,
        // since both its caption and its enabled state are asked of the model.
        if (!AcceptValues()) return;
        model_->Apply();
        UpdateControlStates();
    });
    auto* close = uiFormPlace<QPushButton>(this, kClose, {124, y, 100, 24});
    close->setText("Close");
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->Close(); });
    // The 34 covers the 24-pixel buttons and a margin of 10, giving a height of 422 in automatic
    // mode and 322 in simple mode.
    setFixedSize(kFormWidth, y + 34);
}

bool uiTextAutoLayoutForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    // Asks the system for the keys held at this moment, not those of the last event handled, and
    // does so before the slower filling of the lists.
    const bool ctrl = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    // Faces for vertical text are listed in simple mode only. This and the preview height are set
    // before Fill.
    faces_->SetListVerticalFaces(!model_->IsAutomatic());
    faces_->SetPreviewHeight(kPreviewHeight, false);
    model_->Initialise(ctrl);
    // Must follow Initialise, as both lists are taken from the model. The selections come later
    // still, in UpdateData, because an index can't be selected in an empty list.
    faces_->Fill(model_->faces);
    if (auto* list = uiFormChild<QComboBox>(this, kSingleLineList)) {
        // Clearing first keeps a repeated call from doubling the entries. Adding the first item
        // makes it current, but only activated is connected, so the model's choice is not
        // disturbed.
        list->clear();
        for (const std::string& name : model_->singleLineFonts) list->addItem(QString::fromStdString(name));
    }
    const QString units = Text(static_cast<unsigned>(vcDrawingFormModel::UnitsLabelId()));
    // The width label exists in automatic mode only; in simple mode the lookup finds nothing and
    // is passed over.
    for (int id : {kHeightUnits, kWidthUnits})
        if (QLabel* l = uiFormChild<QLabel>(this, id)) l->setText(units);
    UpdateData(false);
    UpdateControlStates();
    return true;
}

void uiTextAutoLayoutForm::DoDataExchange(bool save) {
    uiTextAutoLayoutFormModel& m = *model_;
    if (save) return;  // every control writes to the model as it changes
    loading_ = true;
    // The text is replaced only when it differs, because setPlainText resets the cursor and the
    // undo history. The comparison uses the converted form, the same one that the model stores.
    if (auto* e = uiFormChild<QPlainTextEdit>(this, kTextEdit); e && uiTextFromEdit(e->toPlainText()) != m.text)
        e->setPlainText(uiTextToEdit(m.text));
    loading_ = false;
    // Checking one radio clears the other through their group. Their handlers listen to clicked,
    // which setChecked doesn't send, so no blocking is needed.
    if (auto* r = uiFormChild<QRadioButton>(this, m.settings.useTrueType ? kTrueTypeRadio : kSingleLineRadio))
        r->setChecked(true);
    Quietly(faces_, [&](QComboBox* c) { c->setCurrentIndex(m.selectedFace); });
    if (auto* list = uiFormChild<QComboBox>(this, kSingleLineList))
        Quietly(list, [&](QComboBox* c) { c->setCurrentIndex(m.selectedSingleLine); });
    for (auto [id, on] : {std::pair{kBold, m.settings.bold}, std::pair{kItalic, m.settings.italic}})
        if (auto* box = uiFormChild<QCheckBox>(this, id)) Quietly(box, [on = on](QCheckBox* b) { b->setChecked(on); });
    const int justify = uiTextAutoLayoutFormModel::JustificationRadio(m.settings.justification);
    if (auto* r = uiFormChild<QRadioButton>(this, kJustifyRadios[justify])) r->setChecked(true);
    const bool mm = vcDrawingFormModel::InMM();
    const int decimals = vcDrawingFormModel::DefaultDecimals();
    // A field with the focus is left alone, so a refresh caused by typing doesn't reformat the
    // number under the user's cursor.
    const auto show = [&](int id, double value) {
        QLineEdit* e = uiFormChild<QLineEdit>(this, id);
        if (e && !e->hasFocus()) SetEditDouble(e, value, mm, decimals);
    };
    show(kHeight, m.settings.height);
    if (m.IsAutomatic()) {
        show(kWidth, m.settings.width);
        // The clamp affects only which button is shown: a stored 5 checks Large and a stored -1
        // checks None, while the setting stays as it is.
        if (auto* r = uiFormChild<QRadioButton>(this, kSpacingRadios[std::clamp(m.settings.marginSpacing, 0, 2)]))
            r->setChecked(true);
        if (auto* v = uiFormChild<QComboBox>(this, kVerticalList)) v->setCurrentIndex(m.settings.verticalConstraint);
        if (auto* h = uiFormChild<QComboBox>(this, kHorizontalList))
            h->setCurrentIndex(m.settings.horizontalConstraint);
    } else if (!m.settings.anchor.IsInvalid()) {
        // Reached only with a valid anchor; otherwise both fields keep their present text.
        show(kAnchorX, m.settings.anchor.x);
        show(kAnchorY, m.settings.anchor.y);
    }
    ShowFontKind();
}

// Called from both DoDataExchange and UpdateControlStates, so either kind of refresh leaves the
// right list visible. For a single-line font, bold and italic are greyed but keep their check
// marks.
void uiTextAutoLayoutForm::ShowFontKind() {
    const bool trueType = model_->settings.useTrueType;
    faces_->setVisible(trueType);
    if (auto* list = uiFormChild<QComboBox>(this, kSingleLineList)) list->setVisible(!trueType);
    for (int id : {kBold, kItalic})
        if (auto* box = uiFormChild<QCheckBox>(this, id)) box->setEnabled(trueType);
}

void uiTextAutoLayoutForm::UpdateControlStates() {
    if (auto* apply = uiFormChild<QPushButton>(this, kApply)) {
        apply->setEnabled(model_->CanApply());
        apply->setText(Text(static_cast<unsigned>(model_->CreateCaption())));
    }
    ShowFontKind();
}

void uiRegisterTextForms() {
    vcRegisterTextTools();
    // One factory serves both commands. Its last argument picks the mode: 1 gives the automatic
    // form, any other value the simple one.
    for (int command : {kSimpleCommand, kAutomaticCommand})
        uiRegisterDocumentForm(command, [](CorvaneCadDoc&, int, int automatic) {
            return std::make_unique<uiTextAutoLayoutForm>(automatic == 1);
        });
}
