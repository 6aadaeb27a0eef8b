/*
 * Builds two modal dialogs in code and turns their controls into an answer for the caller. The
 * new-layer dialog checks its input and adds the layer to the document itself before it accepts.
 * The delete dialog changes no layer: it records the chosen target, which the caller reads after
 * exec. Both take their buttons from one helper that wires Cancel alone, so each OnOK decides
 * whether its dialog closes.
 */
#include "uiLayerDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CorvaneCadDoc.h"
#include "uiLayerRules.h"
#include "uiLayerWidgets.h"
#include "utMessageBox.h"
#include "vcCadLayer.h"

namespace {

// Connects rejected but not accepted: each dialog ties accepted to its own OnOK, which can refuse
// and leave the dialog open.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    uiNamed(buttons->addButton(QDialogButtonBox::Ok), 1);
    uiNamed(buttons->addButton(QDialogButtonBox::Cancel), 2);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// ---- new layer -----------------------------------------------------------------------------

uiLayerNewDialog::uiLayerNewDialog(CorvaneCadDoc* doc, bool makeActive, QWidget* parent)
    : QDialog(parent), doc_(doc), makeActive_(makeActive) {
    setObjectName(QStringLiteral("420"));
    setWindowTitle(QStringLiteral("New Layer"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    name_ = uiNamed(new QLineEdit(this), 1408);
    name_->setText(QString::fromStdString(MakeDefaultLayerName(doc ? &doc->GetCadLayerManager() : nullptr)));
    grid->addWidget(name_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Colour:"), this), 1, 0);
    colour_ = uiNamed(new uiColourButton(this), 1402);
    grid->addWidget(colour_, 1, 1, Qt::AlignLeft);
    visible_ = uiNamed(new QCheckBox(QStringLiteral("Visible"), this), 1000);
    visible_->setChecked(true);
    grid->addWidget(visible_, 2, 0, 1, 2);
    active_ = uiNamed(new QCheckBox(QStringLiteral("Make it the active layer"), this), 1001);
    active_->setChecked(makeActive);
    grid->addWidget(active_, 3, 0, 1, 2);
    QDialogButtonBox* buttons = OkCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &uiLayerNewDialog::OnOK);
    grid->addWidget(buttons, 4, 0, 1, 2);
    // With the proposed name selected, the first key typed replaces it.
    name_->selectAll();
}

void uiLayerNewDialog::OnOK() {
    if (!doc_) return;
    const std::string name = TrimLayerName(name_->text().toStdString());
    // A result of 0 means the input passed; any other value is the id of the message to show. The
    // same trimmed name is checked and then added.
    if (const unsigned message = CheckNewLayer(doc_->GetCadLayerManager(), name, colour_->Colour())) {
        ShowMessageBoxId(message, utMB_OK | utMB_ICONWARNING);
        return;
    }
    // Stored only once the checks have passed, so after Cancel MakeActive still gives the value
    // passed to the constructor.
    makeActive_ = active_->isChecked();
    AddNewLayer(*doc_, name, colour_->Colour(), visible_->isChecked());
    accept();
}

// ---- delete layer ---------------------------------------------------------------------------

uiLayerDeleteDialog::uiLayerDeleteDialog(vcCadLayer& layer, const vcCadLayerManager& layers, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("421"));
    setWindowTitle(QStringLiteral("Delete Layer"));
    auto* column = new QVBoxLayout(this);
    QLabel* name = uiBoldLabel(QString::fromStdString(LayerDisplayName(layer.GetName())), 1411, this);
    // Layer names are free text. Plain format keeps QLabel from rendering a name such as
    // <b>Walls</b> as rich text.
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);
    column->addWidget(new QLabel(QStringLiteral("The layer holds objects."), this));
    move_ = uiNamed(new QRadioButton(QStringLiteral("Move the objects to another layer"), this), 1001);
    remove_ = uiNamed(new QRadioButton(QStringLiteral("Delete the objects"), this), 1002);
    move_->setChecked(true);
    column->addWidget(move_);
    auto* row = new QHBoxLayout();
    targetsLabel_ = uiNamed(new QLabel(QStringLiteral("Layer:"), this), 1407);
    targets_ = uiNamed(new QComboBox(this), 1410);
    const uiDeleteTargets offered = DeleteTargets(layers, &layer);
    // Each entry carries its layer's address as a number, which OnOK casts back. The combo box
    // owns no layers, so they must outlive the dialog.
    for (vcCadLayer* l : offered.layers)
        targets_->addItem(QString::fromStdString(LayerDisplayName(l->GetName())),
                          QVariant::fromValue(reinterpret_cast<quintptr>(l)));
    targets_->setCurrentIndex(offered.initial);
    row->addWidget(targetsLabel_);
    row->addWidget(targets_, 1);
    column->addLayout(row);
    column->addWidget(remove_);
    QDialogButtonBox* buttons = OkCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &uiLayerDeleteDialog::OnOK);
    column->addWidget(buttons);
    connect(move_, &QRadioButton::toggled, this, &uiLayerDeleteDialog::UpdateEnabled);
    // The earlier setChecked ran before the connection existed, so the first state is set by hand.
    UpdateEnabled();
}

void uiLayerDeleteDialog::UpdateEnabled() {
    targets_->setEnabled(move_->isChecked());
    targetsLabel_->setEnabled(move_->isChecked());
}

void uiLayerDeleteDialog::OnOK() {
    target_ = nullptr;
    if (move_->isChecked()) {
        // Without this test an empty choice would be accepted with a null target, which the caller
        // reads as an order to delete the objects.
        if (targets_->currentIndex() < 0) return;
        target_ = reinterpret_cast<vcCadLayer*>(targets_->currentData().value<quintptr>());
    }
    accept();
}
