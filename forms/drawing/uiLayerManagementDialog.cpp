/*
 * Shows a document's layers in a single modeless window and passes the user's edits to shared rule
 * functions. Changes come back through the layer manager's notifications: a changed layer or layer
 * list runs Rebuild, while a new active layer just moves the selection. Filling the list raises
 * the same Qt signals as a user's click, so rebuilding_ silences the row handlers meanwhile. Rows
 * hold bare layer addresses, which ties them to the manager's current layers. The free functions
 * at the end create, show, hide and place the one instance.
 */
#include "uiLayerManagementDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "uiLayerDialogs.h"
#include "uiLayerRules.h"
#include "uiLayerWidgets.h"
#include "utMainWndPlacement.h"

namespace {

// The one live window, or null. The constructor sets it and the destructor clears it.
uiLayerManagementDialog* gInstance = nullptr;

// Reads back the address that FillList stored under UserRole. The row does not own the layer, so
// the result is good only while the manager keeps that layer. A null item gives null.
vcCadLayer* LayerOf(const QListWidgetItem* item) {
    return item ? reinterpret_cast<vcCadLayer*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

QLabel* Caption(const QString& text, int id, QWidget* parent, bool bold) {
    return bold ? uiBoldLabel(text, id, parent) : uiNamed(new QLabel(text, parent), id);
}

}  // namespace

uiLayerManagementDialog::uiLayerManagementDialog(vcCadLayerManager* layers)
    : utTaskPanelDlg(nullptr, kTemplate), vcCadLayerMonitor(layers) {
    // The old window must go before the new address is stored: its destructor sets gInstance to
    // null as long as gInstance still points to it.
    delete gInstance;
    gInstance = this;
    setObjectName(QString::number(kTemplate));
    setWindowFlag(Qt::Tool);
    setWindowTitle(QStringLiteral("Layers"));
    setMinimumSize(kMinWidth, kMinHeight);
    BuildControls();
    AddGlobalAccelerators(this);
    OnInitDialog();
    // Has to follow BuildControls, because Rebuild uses the list and the other controls without
    // testing them for null.
    Rebuild();
}

uiLayerManagementDialog::~uiLayerManagementDialog() {
    // From here Instance returns null, and the next call to ShowLayerManagementDialog makes a new
    // window instead of using a dead one.
    if (gInstance == this) gInstance = nullptr;
    Detach();
}

uiLayerManagementDialog* uiLayerManagementDialog::Instance() { return gInstance; }

// Looked up on each call and not kept, so the handlers below test the result for null before they
// use it.
CorvaneCadDoc* uiLayerManagementDialog::Document() const { return LayerDocument(GetManager()); }

// The list and the name edit grow with the window; the rest keeps its size.
void uiLayerManagementDialog::BuildControls() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(Caption(QStringLiteral("Layers"), 1415, this, true), 0, 0, 1, 3);
    list_ = uiNamed(new QListWidget(this), 1190);
    list_->setIconSize(QSize(16, 16));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // In a Qt scroll area the viewport gets the mouse events, not the list itself, so eventFilter
    // has to watch the viewport to see a button release.
    list_->viewport()->installEventFilter(this);
    grid->addWidget(list_, 1, 0, 1, 3);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    allVisible_ = uiNamed(new QCheckBox(QStringLiteral("All visible"), this), 1001);
    allVisible_->setTristate(true);
    grid->addWidget(allVisible_, 2, 0, 1, 3);
    auto* up = uiNamed(new QPushButton(QStringLiteral("\u25B2"), this), 1024);
    auto* down = uiNamed(new QPushButton(QStringLiteral("\u25BC"), this), 1025);
    up->setToolTip(QStringLiteral("Move the layer up"));
    down->setToolTip(QStringLiteral("Move the layer down"));
    SetLayerButtonPicture(up, 218, true);
    SetLayerButtonPicture(down, 217, true);
    // Kept as plain widgets because later code does no more than enable or disable them.
    up_ = up;
    down_ = down;
    auto* order = new QHBoxLayout();
    order->addWidget(Caption(QStringLiteral("Order:"), 1421, this, false));
    order->addWidget(up);
    order->addWidget(down);
    order->addStretch(1);
    grid->addLayout(order, 3, 0, 1, 3);

    grid->addWidget(Caption(QStringLiteral("Selected layer"), 1416, this, true), 4, 0, 1, 3);
    grid->addWidget(Caption(QStringLiteral("Name:"), 1419, this, false), 5, 0);
    name_ = uiNamed(new QLineEdit(this), 1408);
    name_->installEventFilter(this);
    grid->addWidget(name_, 5, 1);
    auto* apply = uiNamed(new QPushButton(QStringLiteral("Apply"), this), 1417);
    applyName_ = apply;
    grid->addWidget(apply, 5, 2);
    visible_ = uiNamed(new QCheckBox(QStringLiteral("Visible"), this), 1000);
    locked_ = uiNamed(new QCheckBox(QStringLiteral("Locked"), this), 1404);
    SetLayerButtonPicture(visible_, 419, false);
    SetLayerButtonPicture(locked_, 418, false);
    grid->addWidget(visible_, 6, 0, 1, 3);
    grid->addWidget(locked_, 7, 0, 1, 3);
    grid->addWidget(Caption(QStringLiteral("Colour:"), 1420, this, false), 8, 0);
    colour_ = uiNamed(new uiColourButton(this), 1402);
    grid->addWidget(colour_, 8, 1, Qt::AlignLeft);
    QLabel* note = Caption(QStringLiteral("Layers can be created and deleted here."), 1407, this, false);
    note->setWordWrap(true);
    grid->addWidget(note, 9, 0, 1, 3);
    auto* add = uiNamed(new QPushButton(QStringLiteral("New Layer..."), this), 1406);
    auto* remove = uiNamed(new QPushButton(QStringLiteral("Delete Layer"), this), 1405);
    auto* close = uiNamed(new QPushButton(QStringLiteral("Close"), this), 2);
    SetLayerButtonPicture(add, 415, false);
    SetLayerButtonPicture(remove, 417, false);
    newLayer_ = add;
    deleteLayer_ = remove;
    grid->addWidget(add, 10, 0, 1, 3);
    grid->addWidget(remove, 11, 0, 1, 3);
    grid->addWidget(close, 12, 0, 1, 3);

    // Both list signals also fire when code changes the selection or a row, not just for the user.
    // That is why OnRowSelected and OnRowChanged return at once while rebuilding_ is set.
    connect(list_, &QListWidget::itemSelectionChanged, this, &uiLayerManagementDialog::OnRowSelected);
    connect(list_, &QListWidget::itemChanged, this, &uiLayerManagementDialog::OnRowChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &uiLayerManagementDialog::OnRowDoubleClicked);
    // The check boxes use clicked, which setChecked and setCheckState do not emit. Refreshing a
    // box from its layer therefore never writes the value back to the document; toggled would do
    // so.
    connect(allVisible_, &QCheckBox::clicked, this, &uiLayerManagementDialog::OnShowOrHideAll);
    connect(up, &QPushButton::clicked, this, [this] { OnMove(true); });
    connect(down, &QPushButton::clicked, this, [this] { OnMove(false); });
    // textEdited reports typing but not setText, so putting a layer's name into the edit does not
    // switch Apply on.
    connect(name_, &QLineEdit::textEdited, this, &uiLayerManagementDialog::OnNameEdited);
    connect(apply, &QPushButton::clicked, this, &uiLayerManagementDialog::OnApplyName);
    connect(visible_, &QCheckBox::clicked, this, [this](bool on) {
        if (CorvaneCadDoc* doc = Document(); doc && SelectedLayer()) SetLayerVisible(*doc, *SelectedLayer(), on);
    });
    connect(locked_, &QCheckBox::clicked, this, [this](bool on) {
        if (CorvaneCadDoc* doc = Document(); doc && SelectedLayer()) SetLayerLocked(*doc, *SelectedLayer(), on);
    });
    connect(colour_, &uiColourButton::colourChosen, this, [this](std::uint32_t colour) {
        if (CorvaneCadDoc* doc = Document(); doc && SelectedLayer()) SetLayerColour(*doc, *SelectedLayer(), colour);
    });
    connect(add, &QPushButton::clicked, this, [this] { OnNewLayerCommand(GetManager(), this); });
    connect(remove, &QPushButton::clicked, this, &uiLayerManagementDialog::OnDeleteLayer);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

// ---- the list ------------------------------------------------------------------------------

void uiLayerManagementDialog::Rebuild() {
    // Stays set while rows are cleared, made and updated, since the signals from those steps would
    // otherwise activate layers or change their visibility. The two updates after it is cleared
    // touch controls whose connected signals come from the user alone.
    rebuilding_ = true;
    FillList();
    UpdateAllVisibleBox();
    rebuilding_ = false;
    UpdateLayerControls();
    UpdateUpDown();
}

// Rows whose layers are still in the same order are updated in place: a check
// box's own notification may be what rebuilds the list, and its row must stay.
void uiLayerManagementDialog::FillList() {
    vcCadLayerManager* layers = GetManager();
    if (!layers) {
        list_->clear();
        return;
    }
    // Asked before ListedLayers, so that a layer created by this call can already be listed and
    // get its row.
    vcCadLayer* active = layers->GetActiveLayer();  // may create a default layer
    const std::vector<vcCadLayer*> listed = ListedLayers(*layers);
    // New rows get just their flags and address here. Text, icon and check state come from ShowRow
    // below, which serves new and kept rows alike.
    if (!RowsMatch(listed)) {
        list_->clear();
        for (vcCadLayer* layer : listed) {
            auto* item = new QListWidgetItem();
            // Leaves out ItemIsEditable, so a double click on a row does not open an editor; names
            // are changed in the name edit.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(layer)));
            list_->addItem(item);
        }
    }
    // Each row image made once and shared by its rows.
    QIcon pictures[5];
    // Slot 0 stays an empty icon, which lets the image number serve directly as the index.
    for (int image = 1; image <= 4; ++image) pictures[image] = LayerRowIcon(image);
    for (int row = 0; row < list_->count(); ++row) ShowRow(list_->item(row), *LayerOf(list_->item(row)), pictures);
    // SelectRow below puts the stored name back into the edit, so there is no typed name left to
    // apply.
    applyName_->setEnabled(false);
    SelectRow(active);
}

// Compares addresses in order, not names or states, so a renamed or hidden layer keeps its row. If
// A, B, C becomes A, C, B, the counts agree but row 1 differs, and FillList makes the rows anew.
bool uiLayerManagementDialog::RowsMatch(const std::vector<vcCadLayer*>& listed) const {
    if (static_cast<int>(listed.size()) != list_->count()) return false;
    for (int row = 0; row < list_->count(); ++row)
        if (LayerOf(list_->item(row)) != listed[static_cast<std::size_t>(row)]) return false;
    return true;
}

void uiLayerManagementDialog::ShowRow(QListWidgetItem* item, const vcCadLayer& layer, const QIcon* pictures) {
    // The old value is saved and put back, not simply set to false: within Rebuild the flag is
    // already true and must stay so for the rows that follow. Without the flag, setCheckState
    // would reach OnRowChanged through itemChanged.
    const bool was = rebuilding_;
    rebuilding_ = true;
    item->setText(QString::fromStdString(LayerDisplayName(layer.GetName())));
    item->setIcon(pictures[LayerRowImage(layer.IsVisible(), layer.IsLocked())]);
    item->setCheckState(layer.IsVisible() ? Qt::Checked : Qt::Unchecked);
    rebuilding_ = was;
}

// A null layer finds no row. The search is linear, and callers must expect null for a layer that
// is not listed.
QListWidgetItem* uiLayerManagementDialog::RowOf(const vcCadLayer* layer) const {
    for (int row = 0; row < list_->count(); ++row)
        if (layer && LayerOf(list_->item(row)) == layer) return list_->item(row);
    return nullptr;
}

vcCadLayer* uiLayerManagementDialog::SelectedLayer() const {
    // The list allows a single selection, so the first entry is the only one.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? nullptr : LayerOf(selected.front());
}

// A layer without a row, or null, leaves the present selection as it is; the controls are
// refreshed in either case. The flag keeps the selection made here from reaching OnRowSelected,
// which would activate the layer again.
void uiLayerManagementDialog::SelectRow(const vcCadLayer* layer) {
    QListWidgetItem* item = RowOf(layer);
    if (item && !item->isSelected()) {
        const bool was = rebuilding_;
        rebuilding_ = true;
        list_->setCurrentItem(item);
        item->setSelected(true);
        list_->scrollToItem(item);
        rebuilding_ = was;
    }
    UpdateLayerControls();
    UpdateUpDown();
}

void uiLayerManagementDialog::UpdateLayerControls() {
    vcCadLayer* layer = SelectedLayer();
    // New Layer is in this group too, so without a selected row it is disabled along with the
    // controls that act on a layer.
    for (QWidget* w : {static_cast<QWidget*>(visible_), static_cast<QWidget*>(locked_),
                       static_cast<QWidget*>(colour_), deleteLayer_, newLayer_})
        w->setEnabled(layer != nullptr);
    if (!layer) {
        name_->clear();
        return;
    }
    name_->setText(QString::fromStdString(LayerDisplayName(layer->GetName())));
    visible_->setChecked(layer->IsVisible());
    locked_->setChecked(layer->IsLocked());
    colour_->SetColour(layer->GetColour());
}

void uiLayerManagementDialog::UpdateUpDown() {
    // A row of -1 stands for no selected layer.
    const uiUpDownState s = UpDownState(list_->count(), RowOf(SelectedLayer()) ? list_->row(RowOf(SelectedLayer())) : -1);
    up_->setEnabled(s.up);
    down_->setEnabled(s.down);
}

void uiLayerManagementDialog::UpdateAllVisibleBox() {
    // Without a manager the box shows unchecked. A state that is neither checked nor unchecked
    // appears as partly checked.
    const uiTriState state = GetManager() ? AllVisibleState(*GetManager()) : uiTriState::Unchecked;
    allVisible_->setCheckState(state == uiTriState::Checked     ? Qt::Checked
                               : state == uiTriState::Unchecked ? Qt::Unchecked
                                                                : Qt::PartiallyChecked);
}

// ---- monitor -------------------------------------------------------------------------------

void uiLayerManagementDialog::LayerChanged(vcCadLayer*) { Rebuild(); }
void uiLayerManagementDialog::LayersChanged() { Rebuild(); }
// The layers themselves are unchanged, so moving the selection is enough and the rows are not
// refilled.
void uiLayerManagementDialog::ActiveLayerChanged(vcCadLayer* layer) { SelectRow(layer); }

// ---- list notifications -----------------------------------------------------------------------

void uiLayerManagementDialog::OnRowSelected() {
    if (rebuilding_) return;
    // Selecting a row makes its layer the active one. If that comes back as ActiveLayerChanged,
    // SelectRow finds the row already selected and just refreshes the controls.
    if (CorvaneCadDoc* doc = Document(); doc && SelectedLayer()) ActivateLayer(*doc, SelectedLayer());
    UpdateLayerControls();
    UpdateUpDown();
}

void uiLayerManagementDialog::OnRowChanged(QListWidgetItem* item) {
    if (rebuilding_) return;
    vcCadLayer* layer = LayerOf(item);
    CorvaneCadDoc* doc = Document();
    const bool checked = item->checkState() == Qt::Checked;
    // itemChanged reports a change to any of the item's data, not just its check box. Comparing
    // with the layer lets through only a box that now differs from it, and ends the exchange once
    // both agree.
    if (!doc || !layer || checked == layer->IsVisible()) return;
    SetLayerVisible(*doc, *layer, checked);
    FocusDesignView();
}

void uiLayerManagementDialog::OnRowDoubleClicked(QListWidgetItem* item) {
    CorvaneCadDoc* doc = Document();
    // Works on the active layer, not on the item. The first click of the pair has selected the
    // row, and OnRowSelected has activated its layer, so the two are normally the same.
    if (doc && item && item->isSelected()) doc->SelectAllOnActiveLayer(false);
}

bool uiLayerManagementDialog::eventFilter(QObject* watched, QEvent* event) {
    // The base filters the whole application's events, from before the controls exist.
    if (list_ && watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) FocusDesignView();
    // Leaving the edit applies a name that passes the check, as the Apply button would. A name
    // that fails stays in the edit as typed, and Apply is switched off.
    if (name_ && watched == name_ && event->type() == QEvent::FocusOut) {
        if (GetManager() && CanApplyLayerName(*GetManager(), name_->text().toStdString()))
            OnApplyName();
        else
            applyName_->setEnabled(false);
    }
    // The tests above just watch: the event still goes on to the base, whose answer decides
    // whether it is consumed.
    return utTaskPanelDlg::eventFilter(watched, event);
}

// ---- commands ----------------------------------------------------------------------------------

void uiLayerManagementDialog::OnShowOrHideAll() {
    if (CorvaneCadDoc* doc = Document()) ShowOrHideAllLayers(*doc);
    // The click has already moved the tristate box to its next state by itself, which need not
    // match the layers. It is set again from them, even when there was no document to act on.
    UpdateAllVisibleBox();
}

void uiLayerManagementDialog::OnNameEdited() {
    applyName_->setEnabled(GetManager() && CanApplyLayerName(*GetManager(), name_->text().toStdString()));
}

void uiLayerManagementDialog::OnApplyName() {
    vcCadLayer* layer = SelectedLayer();
    if (!GetManager() || !layer) return;
    // Reached from the Apply button and from loss of focus. On RestoreName the edit gets the
    // layer's stored name back; other results leave the text alone.
    if (RenameLayer(*GetManager(), layer, name_->text().toStdString()) == uiRenameResult::RestoreName)
        name_->setText(QString::fromStdString(LayerDisplayName(layer->GetName())));
}

void uiLayerManagementDialog::OnMove(bool up) {
    // Moves the active layer, while the buttons are enabled by the selected row. The two agree
    // because selecting a row activates its layer and a new active layer selects its row.
    if (CorvaneCadDoc* doc = Document()) MoveActiveLayer(*doc, up);
}

// Static, so the layer bar can run the command when this window does not exist. The leading :: in
// the call picks the free function; the bare name would find this method.
void uiLayerManagementDialog::OnNewLayerCommand(vcCadLayerManager* layers, QWidget* parent) {
    CorvaneCadDoc* doc = LayerDocument(layers);
    if (!doc) return;
    ::OnNewLayerCommand(*doc, [&] {
        uiLayerNewDialog dialog(doc, true, parent);
        dialog.exec();
        // The dialog has already added the layer if it was accepted. After Cancel this is still
        // the true passed to the constructor.
        return dialog.MakeActive();
    });
}

void uiLayerManagementDialog::OnDeleteLayer() {
    CorvaneCadDoc* doc = Document();
    if (!doc) return;
    ::OnDeleteLayer(*doc, SelectedLayer(), [&](vcCadLayer& layer, vcCadLayer*& target) {
        uiLayerDeleteDialog dialog(layer, doc->GetCadLayerManager(), this);
        // False reports a cancel. It has to be kept apart from an accepted dialog with a null
        // target, which means that the objects are deleted.
        if (dialog.exec() != QDialog::Accepted) return false;
        target = dialog.Target();
        return true;
    });
}

void uiLayerManagementDialog::closeEvent(QCloseEvent* event) {
    // With the event ignored Qt does not carry out the close, and hide keeps the window, its place
    // and its monitor for the next showing.
    event->ignore();
    hide();
}

void uiLayerManagementDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    utTaskPanelDlg::keyPressEvent(event);
}

// ---- showing, hiding and placement ---------------------------------------------------------------

void ShowLayerManagementDialog(vcCadLayerManager* layers, bool show, const QRect* rect) {
    if (!layers) return;
    uiLayerManagementDialog* dialog = uiLayerManagementDialog::Instance();
    // The manager passed in is used only to make a new window; an existing one goes on with the
    // manager it already watches.
    if (!dialog) dialog = new uiLayerManagementDialog(layers);
    if (rect) {
        dialog->setAttribute(Qt::WA_ShowWithoutActivating, true);
        dialog->setGeometry(*rect);
    } else if (show && !dialog->testAttribute(Qt::WA_Moved)) {
        // First shown without a stored place: over the main window, not its menus.
        uiCentreOnWindow(*dialog, MainFrame::Get());
    }
    if (show && !dialog->isVisible()) dialog->show();
    if (!show && dialog->isVisible()) dialog->hide();
    // Cleared after show, which reads it, so that a later showing without a rectangle activates
    // the window as usual.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void ToggleLayerManagementDialog() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    uiLayerManagementDialog* dialog = uiLayerManagementDialog::Instance();
    // A missing or hidden window gives true and is shown; a visible one gives false and is hidden.
    ShowLayerManagementDialog(&doc->GetCadLayerManager(), !(dialog && dialog->isVisible()), nullptr);
}

uiLayerWindowPlacement SaveLayerManagementPlacement() {
    uiLayerWindowPlacement p;
    // Looks at the window without making one: if there is none, the default placement is returned.
    if (uiLayerManagementDialog* dialog = uiLayerManagementDialog::Instance()) {
        p.exists = true;
        p.visible = dialog->isVisible();
        p.rect = dialog->geometry();
    }
    return p;
}

void RestoreLayerManagementPlacement(const uiLayerWindowPlacement& placement) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!placement.exists || !doc) return;
    // A window that is to be hidden is not made just for that. One that exists still gets its
    // rectangle.
    if (!placement.visible && !uiLayerManagementDialog::Instance()) return;
    // An invalid rectangle is passed as null. A window to be shown that was never moved is then
    // centred on the main window.
    ShowLayerManagementDialog(&doc->GetCadLayerManager(), placement.visible,
                              placement.rect.isValid() ? &placement.rect : nullptr);
}
