/*
 * Runs the layer bar, a panel that picks the active layer and sheet and edits the current layer's
 * name, visibility, lock and colour. The handlers take the layer from the combo box entry, whose
 * data is the layer's address, and pass changes to the shared rule functions. Layer notifications
 * refill both combo boxes through Rebuild, while a new active layer just moves the current entry.
 * During such updates rebuilding_ stops the combo box handlers from treating them as the user's
 * choices.
 */
#include "uiLayerSelection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "uiLayerManagementDialog.h"
#include "uiLayerRules.h"
#include "uiLayerWidgets.h"
#include "utTaskPanelDlg.h"

namespace {

uiLayerSelection* gInstance = nullptr;

// An index of -1, which a combo box uses for no current entry, gives null. The address is the one
// Rebuild stored, and the entry does not own the layer.
vcCadLayer* LayerAt(const QComboBox* box, int index) {
    return index < 0 ? nullptr : reinterpret_cast<vcCadLayer*>(box->itemData(index).value<quintptr>());
}

QString Tip(unsigned id) { return QString::fromStdString(rsGetString(id)); }

// The picture beside the visible box: a click toggles the box.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A plain callback and not a Qt signal, so the class needs no Q_OBJECT.
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        // Calling an empty std::function throws, so a label without a handler ignores the click.
        if (clicked) clicked();
    }
};

}  // namespace

uiLayerSelection::uiLayerSelection(vcCadLayerManager* layers)
    : utTaskPanelDlg(nullptr, kTemplate), vcCadLayerMonitor(layers) {
    // Deleted before the new address is stored, because the old bar's destructor clears gInstance.
    delete gInstance;
    gInstance = this;
    setObjectName(QString::number(kTemplate));
    BuildControls();
    OnInitDialog();
    if (GetManager()) {
        Rebuild();
        FocusDesignView();
    } else {
        UpdateControls();  // nothing to act on until a document opens
    }
}

uiLayerSelection::~uiLayerSelection() {
    if (gInstance == this) gInstance = nullptr;
    Detach();
}

uiLayerSelection* uiLayerSelection::Instance() { return gInstance; }

CorvaneCadDoc* uiLayerSelection::Document() const { return LayerDocument(GetManager()); }

void uiLayerSelection::BuildControls() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(uiBoldLabel(QStringLiteral("Layer"), 1398, this), 0, 0, 1, 4);
    layers_ = uiNamed(new QComboBox(this), 1399);
    layers_->setEditable(true);
    // The box is editable so that a layer can be renamed in place. Without NoInsert, pressing
    // Enter would add the typed text as a new entry that has no layer behind it.
    layers_->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(layers_, 1, 0, 1, 4);

    auto* eye = uiNamed(new ClickLabel(this), 419);
    const QPixmap visiblePicture = uiLoadPicture(419, 16);
    // The entry icon of a visible, unlocked layer stands in when the picture cannot be loaded.
    eye->setPixmap(visiblePicture.isNull() ? LayerEntryIcon(true, false).pixmap(16, 16) : visiblePicture);
    visible_ = uiNamed(new QCheckBox(this), 1000);
    visible_->setToolTip(Tip(468));
    locked_ = uiNamed(new QCheckBox(QStringLiteral("Lock"), this), 1404);
    locked_->setToolTip(Tip(467));
    colour_ = uiNamed(new uiColourButton(this), 1402);
    colour_->setToolTip(Tip(466));
    grid->addWidget(eye, 2, 0);
    grid->addWidget(visible_, 2, 1);
    grid->addWidget(locked_, 2, 2);
    grid->addWidget(colour_, 2, 3);

    auto* add = uiNamed(new QPushButton(QStringLiteral("New"), this), 1406);
    add->setIcon(LayerEntryIcon(true, false));
    SetLayerButtonPicture(add, 415, false);
    add->setToolTip(Tip(464));
    auto* window = uiNamed(new QPushButton(QStringLiteral("Layers..."), this), 1418);
    window->setToolTip(Tip(479));
    SetLayerButtonPicture(window, 423, false);
    newLayer_ = add;
    window_ = window;
    grid->addWidget(add, 3, 0, 1, 2);
    grid->addWidget(window, 3, 2, 1, 2);

    grid->addWidget(uiBoldLabel(QStringLiteral("Sheet"), 1831, this), 4, 0, 1, 2);
    sheets_ = uiNamed(new QComboBox(this), 1400);
    grid->addWidget(sheets_, 4, 2, 1, 2);
    // The template's two sliders: only their release is answered.
    for (const auto& [id, tip] : {std::pair{1720, 640u}, std::pair{1721, 641u}}) {
        auto* slider = uiNamed(new QSlider(Qt::Horizontal, this), id);
        slider->setToolTip(Tip(tip));
        slider->hide();
        connect(slider, &QSlider::sliderReleased, this, [this] {
            if (CorvaneCadDoc* doc = Document()) doc->Refresh2DView(true);
        });
    }

    connect(layers_, &QComboBox::activated, this, &uiLayerSelection::OnLayerChosen);
    // Fires on Enter and also when the edit loses focus, so a typed name is applied either way.
    connect(layers_->lineEdit(), &QLineEdit::editingFinished, this, &uiLayerSelection::OnRenameInPlace);
    connect(sheets_, &QComboBox::activated, this, &uiLayerSelection::OnSheetChosen);
    connect(visible_, &QCheckBox::clicked, this, &uiLayerSelection::OnVisible);
    eye->clicked = [this] {
        // Disabling the check box does not disable this label, so the click has to test it.
        if (!visible_->isEnabled()) return;
        // setChecked emits no clicked signal, so OnVisible is called by hand with the new state.
        visible_->setChecked(!visible_->isChecked());
        OnVisible(visible_->isChecked());
    };
    connect(locked_, &QCheckBox::clicked, this, [this](bool on) {
        if (CorvaneCadDoc* doc = Document(); doc && CurrentLayer()) SetLayerLocked(*doc, *CurrentLayer(), on);
    });
    connect(colour_, &uiColourButton::colourChosen, this, [this](std::uint32_t colour) {
        if (CorvaneCadDoc* doc = Document(); doc && CurrentLayer()) SetLayerColour(*doc, *CurrentLayer(), colour);
    });
    // The new-layer dialog gets the bar's top-level window as its parent, through this->window();
    // the bare name window is the button here.
    connect(add, &QPushButton::clicked, this,
            [this] { uiLayerManagementDialog::OnNewLayerCommand(GetManager(), this->window()); });
    connect(window, &QPushButton::clicked, this, [this] {
        if (!GetManager()) return;
        uiLayerManagementDialog* dialog = uiLayerManagementDialog::Instance();
        // Shows the window when it is missing or hidden and hides it when visible.
        ShowLayerManagementDialog(GetManager(), !(dialog && dialog->isVisible()), nullptr);
    });
}

void uiLayerSelection::Rebuild() {
    // Clearing and refilling changes the current entries, and the flag makes the layer, rename and
    // sheet handlers ignore whatever signals result.
    rebuilding_ = true;
    layers_->clear();
    sheets_->clear();
    if (vcCadLayerManager* manager = GetManager()) {
        vcCadLayer* active = manager->GetActiveLayer();  // may create a default layer
        // Each state's picture made once and shared by its entries: loaded for
        // every entry, it cost more than the rest of the entry.
        const QIcon pictures[2][2] = {{LayerEntryIcon(false, false), LayerEntryIcon(false, true)},
                                      {LayerEntryIcon(true, false), LayerEntryIcon(true, true)}};
        // The two states index the table as 0 or 1: a visible, locked layer takes pictures[1][1].
        for (vcCadLayer* layer : ListedLayers(*manager))
            layers_->addItem(pictures[layer->IsVisible()][layer->IsLocked()],
                             QString::fromStdString(LayerDisplayName(layer->GetName())),
                             QVariant::fromValue(reinterpret_cast<quintptr>(layer)));
        // A layer that is not found gives -1, so no entry is current and UpdateControls disables
        // the layer controls.
        layers_->setCurrentIndex(layers_->findData(QVariant::fromValue(reinterpret_cast<quintptr>(active))));
        const std::uint32_t sheets = ListedSheetCount(manager->GetSheetCount());
        // Entry i stands for sheet i, and OnSheetChosen relies on this when it uses the index as
        // the sheet number.
        for (std::uint32_t i = 0; i < sheets; ++i) sheets_->addItem(QString::number(i));
        // An active sheet beyond the listed ones leaves the box without a choice: with 4 sheets
        // listed, 0 to 3, an active sheet of 5 gives -1.
        sheets_->setCurrentIndex(manager->GetActiveSheet() < sheets ? static_cast<int>(manager->GetActiveSheet()) : -1);
    }
    rebuilding_ = false;
    UpdateControls();
}

vcCadLayer* uiLayerSelection::CurrentLayer() const { return LayerAt(layers_, layers_->currentIndex()); }

void uiLayerSelection::UpdateControls() {
    vcCadLayer* layer = CurrentLayer();
    for (QWidget* w : {static_cast<QWidget*>(visible_), static_cast<QWidget*>(locked_),
                       static_cast<QWidget*>(colour_), window_, newLayer_})
        w->setEnabled(layer != nullptr);
    // Without a layer the controls are disabled and keep the values they last showed.
    if (!layer) return;
    visible_->setChecked(layer->IsVisible());
    locked_->setChecked(layer->IsLocked());
    colour_->SetColour(layer->GetColour());
}

void uiLayerSelection::LayerChanged(vcCadLayer*) { Rebuild(); }
void uiLayerSelection::LayersChanged() { Rebuild(); }

void uiLayerSelection::ActiveLayerChanged(vcCadLayer* layer) {
    // A layer without an entry gives -1, which clears the choice; the controls are then disabled.
    const int index = layers_->findData(QVariant::fromValue(reinterpret_cast<quintptr>(layer)));
    if (index != layers_->currentIndex()) {
        rebuilding_ = true;
        layers_->setCurrentIndex(index);
        rebuilding_ = false;
    }
    UpdateControls();
}

void uiLayerSelection::OnLayerChosen(int index) {
    CorvaneCadDoc* doc = Document();
    if (rebuilding_ || !doc) return;
    ActivateLayer(*doc, LayerAt(layers_, index));
    // Refreshed directly, so the controls match the chosen entry even if activating it sends no
    // notification.
    UpdateControls();
    FocusDesignView();
}

void uiLayerSelection::OnRenameInPlace() {
    // Typing does not move the current index, so this is still the layer whose name is being
    // edited.
    vcCadLayer* layer = CurrentLayer();
    if (rebuilding_ || !GetManager() || !layer) return;
    const std::string typed = layers_->lineEdit()->text().toStdString();
    // When the name is not taken, the edit goes back to the layer's stored name.
    if (RenameLayer(*GetManager(), layer, typed) == uiRenameResult::RestoreName)
        layers_->setEditText(QString::fromStdString(LayerDisplayName(layer->GetName())));
}

void uiLayerSelection::OnVisible(bool on) {
    if (CorvaneCadDoc* doc = Document(); doc && CurrentLayer()) SetLayerVisible(*doc, *CurrentLayer(), on);
}

void uiLayerSelection::OnSheetChosen(int index) {
    CorvaneCadDoc* doc = Document();
    // A negative index must stop here: cast to unsigned below, -1 would become sheet 4294967295.
    if (rebuilding_ || !doc || index < 0) return;
    // Done while the old sheet is still active, so its selection is not carried over to the new
    // one. The view is redrawn once the sheet has changed.
    doc->ClearSelection();
    doc->GetCadLayerManager().SetActiveSheet(static_cast<std::uint32_t>(index));
    doc->SetModifiedFlag(true);
    doc->Refresh2DView(true);
    FocusDesignView();
}
