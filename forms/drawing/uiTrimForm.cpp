/*
 * Builds the trim form's check box, hints and close button and ties them to the model it owns. The
 * join setting is a static member of vcTrimFormModel, so the form keeps no copy: a click on the
 * box writes it at once, while a click on the caption changes it through the model and then
 * reloads the box. The last function registers the fillet and trim forms with their commands.
 */
#include "uiTrimForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "uiDocumentForms.h"
#include "uiDrawingFormControls.h"
#include "uiFilletForm.h"

namespace {
constexpr int kFormWidth = 236, kFormHeight = 170;
QString Text(int id) { return QString::fromStdString(rsGetString(static_cast<unsigned>(id))); }

// A caption that reports its clicks (a plain label has no clicked signal).
class ClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // An empty callback is allowed: the label then behaves like a plain QLabel.
        if (clicked && e->button() == Qt::LeftButton) clicked();
        QLabel::mouseReleaseEvent(e);
    }
};
}  // namespace

uiTrimForm::uiTrimForm() : uiDrawingPanelDialog(nullptr, kTemplate), model_(std::make_unique<vcTrimFormModel>()) {
    PairWithModel(model_.get());
    setWindowTitle(Text(kCaption));
    uiFormHint(this, 1898, "Click the part of a vector to remove it, up to the nearest crossings.",
                {12, 12, 212, 48});
    auto* box = uiFormPlace<QCheckBox>(this, kAutoJoin, {20, 66, 20, 20});
    auto* caption = uiFormPlace<ClickableLabel>(this, kAutoJoinCaption, {42, 66, 180, 20});
    caption->setText("Join trimmed vectors on close");
    uiFormHint(this, 1899, "Ctrl+click shows the cuts; Shift+click deletes a closed vector.", {12, 92, 212, 40});
    auto* close = uiFormPlace<QPushButton>(this, kClose, {124, kFormHeight - 30, 100, 24});
    close->setText("Close");
    // QCheckBox emits clicked for user input but not for setChecked, so loading the box in
    // DoDataExchange does not come back here.
    connect(box, &QCheckBox::clicked, this, [box] { vcTrimFormModel::autoJoinVectors = box->isChecked(); });
    caption->clicked = [this] {
        model_->ToggleAutoJoin();
        // The caption changes the setting behind the box's back, so the box has to be loaded
        // again.
        UpdateData(false);
    };
    // The toolbox deletes this form while the model closes it: nothing after.
    connect(close, &QPushButton::clicked, this, [this] { model_->CloseForm(); });
    setFixedSize(kFormWidth, kFormHeight);
}

uiTrimForm::~uiTrimForm() = default;

bool uiTrimForm::OnInitDialog() {
    uiDrawingPanelDialog::OnInitDialog();
    UpdateData(false);
    return true;
}

void uiTrimForm::DoDataExchange(bool save) {
    auto* box = uiFormChild<QCheckBox>(this, kAutoJoin);
    if (!box) return;
    if (save) {
        vcTrimFormModel::autoJoinVectors = box->isChecked();
    } else {
        box->setChecked(vcTrimFormModel::autoJoinVectors);
    }
}

void uiRegisterEditingForms() {
    // The factories ignore the document and both numbers; each call makes a fresh form.
    uiRegisterDocumentForm(uiFilletForm::kCommand, [](CorvaneCadDoc&, int, int) { return std::make_unique<uiFilletForm>(); });
    uiRegisterDocumentForm(uiTrimForm::kCommand, [](CorvaneCadDoc&, int, int) { return std::make_unique<uiTrimForm>(); });
}
