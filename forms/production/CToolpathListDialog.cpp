/*
 * Builds the panel's widgets once and wires their clicks to the toolpath manager, the document's
 * preview layer and the management window. Changes come back through the three monitor callbacks,
 * which bring the list, buttons, boxes and the toolbox's information block up to date. The preview
 * boxes are not the source of truth: a click acts on the layer or the width switch, and the boxes
 * are then set again from what that gave. The constructor leaves the panel unfilled, so
 * OnInitDialog must follow it.
 */
#include "CToolpathListDialog.h"

#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "CToolListCtrlEx.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "mcToolpath.h"
#include "mcToolpathListRules.h"
#include "uiToolpathManagementDialog.h"
#include "vcCadLayer.h"
#include "vcCadToolpathPreview.h"

namespace {

// The menu opens this far right of and below the cursor.
constexpr int kMenuOffset = 2;

// The number becomes the object name, by which the widget can be looked up; the typed pointer
// comes back so that the call can wrap a `new`.
template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// The open document's toolpath-preview layer; `document` tells whether one is open.
vcCadLayer* PreviewLayer(bool& document) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // Flag and result together tell three cases apart: no document (false, null), a document
    // without the layer (true, null) and one with it (true, layer).
    document = doc != nullptr;
    return doc ? doc->GetCadLayerManager().GetReservedLayer(false) : nullptr;
}

void Redraw2dView() {
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
}

// The toolpath toolbox's information block shows the current toolpath: its
// lines (and so the room the panel keeps for them) and its text follow it.
void RefreshToolpathInfo() {
    MainFrame* frame = MainFrame::Get();
    if (CorvaneAppToolbox* box = frame ? frame->ToolpathToolbox() : nullptr) box->GetTaskPanel()->Reposition();
}

}  // namespace

// The widgets are children of the panel, so Qt deletes them with it; the members only point at
// them.
CToolpathListDialog::CToolpathListDialog(mcToolpathManager& manager, QWidget* parent)
    : utTaskPanelDlg(parent), mcToolpathMonitor(&manager) {
    // The track size holds a window whose edge the user drags; in the pane the
    // splitter sets the panel's height (175 above the toolbox), and a minimum
    // height of 380 would push the toolbox's pages and information off the pane.
    setMinimumWidth(ToolpathListMinTrackSize().width());
    auto* column = new QVBoxLayout(this);
    auto* heading = Named(new QLabel(QStringLiteral("Toolpaths"), this), 1965);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    list_ = Named(new CToolListCtrlEx(*this, this), 1190);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The stretch of 1 gives the list all the height that the rows below it leave over.
    column->addWidget(list_, 1);

    // The boxes keep to the bottom-left corner, the buttons to the bottom-right;
    // the boxes get a row of their own so that both texts fit the narrowest panel.
    auto* boxes = new QHBoxLayout;
    previews_ = Named(new QCheckBox(QStringLiteral("Show previews"), this), 1000);
    cutterWidth_ = Named(new QCheckBox(QStringLiteral("Tool width"), this), 1566);
    boxes->addWidget(previews_);
    boxes->addWidget(cutterWidth_);
    boxes->addStretch(1);
    column->addLayout(boxes);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    up_ = MakeToolpathListButton(this, 1024);
    down_ = MakeToolpathListButton(this, 1025);
    QToolButton* manage = MakeToolpathListButton(this, 1427);
    for (QToolButton* b : {up_, down_, manage}) bottom->addWidget(b);
    column->addLayout(bottom);

    // The move buttons refresh nothing here; the panel relies on the manager's notifications for
    // that. The lambdas keep a pointer to the manager, so it must outlive the panel's clicks.
    mcToolpathManager* m = &manager;
    connect(up_, &QToolButton::clicked, this, [m] { m->MoveCurrentUp(); });
    connect(down_, &QToolButton::clicked, this, [m] { m->MoveCurrentDown(); });
    connect(manage, &QToolButton::clicked, this, [this] { OnManageClicked(); });
    // `clicked` comes from the user only, not from setCheckState, so UpdatePreviewChecks can write
    // the boxes without setting off these handlers.
    connect(previews_, &QCheckBox::clicked, this, [this] { OnPreviewLayerClicked(); });
    connect(cutterWidth_, &QCheckBox::clicked, this, [this] { OnCutterWidthClicked(); });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { OnRightClick(at); });
}

// Stops following the manager while the panel is still whole: the callbacks use the list and the
// boxes, which go with it.
CToolpathListDialog::~CToolpathListDialog() { Detach(); }

bool CToolpathListDialog::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    RebuildList();
    UpdateMoveButtons();
    UpdatePreviewChecks();
    return true;
}

void CToolpathListDialog::RebuildList() {
    list_->Rebuild();
    UpdatePreviewChecks();
}

void CToolpathListDialog::UpdateMoveButtons() { UpdateToolpathMoveButtons(GetManager(), *up_, *down_); }

namespace {
// Any state but Checked and Unchecked shows as partial.
Qt::CheckState QtState(mcCheckState state) {
    return state == mcCheckState::Checked ? Qt::Checked : state == mcCheckState::Unchecked ? Qt::Unchecked
                                                                                          : Qt::PartiallyChecked;
}
}  // namespace

void CToolpathListDialog::UpdatePreviewChecks() {
    bool document = false;
    const vcCadLayer* layer = PreviewLayer(document);
    const mcPreviewBoxes boxes = ToolpathPreviewBoxes(document, layer, vcCadToolpathPreview::AreToolWidthsShown());
    if (!boxes.known) return;
    // Tristate is settled before the states are written. Qt turns it on by itself when a box is
    // set to partial, and if it stayed on, later clicks would cycle through the partial state as
    // well.
    for (QCheckBox* box : {previews_, cutterWidth_}) box->setTristate(boxes.layer == mcCheckState::Partial);
    previews_->setCheckState(QtState(boxes.layer));
    cutterWidth_->setCheckState(QtState(boxes.widths));
    cutterWidth_->setEnabled(boxes.widthsEnabled);
}

// Qt has already flipped the box when this runs. Its new state is not read: the layer is toggled,
// and the box then follows the layer.
void CToolpathListDialog::OnPreviewLayerClicked() {
    bool document = false;
    if (!ToggleToolpathPreviewLayer(PreviewLayer(document))) {
        previews_->setCheckState(Qt::PartiallyChecked);  // no layer to show yet
        return;
    }
    Redraw2dView();
    UpdatePreviewChecks();
}

void CToolpathListDialog::OnCutterWidthClicked() {
    bool document = false;
    const vcCadLayer* layer = PreviewLayer(document);
    // Runs with a null layer too; the answer matters only where there is a layer, to decide about
    // the redraw.
    const bool redraw = ToggleToolpathCutterWidths(layer);
    if (!layer) {
        // Takes back the flip Qt made on the click.
        cutterWidth_->setCheckState(Qt::PartiallyChecked);
        return;
    }
    if (redraw) Redraw2dView();
    UpdatePreviewChecks();
}

// Works as a switch: a hidden window is asked to show, a visible one to hide, and where there is
// no window yet the request is to show.
void CToolpathListDialog::OnManageClicked() {
    if (uiToolpathManagementDialog* d = uiToolpathManagementDialog::Instance())
        ShowToolpathManagementDialog(d->isHidden());
    else
        ShowToolpathManagementDialog(true);
}

bool CToolpathListDialog::OnRightClick(const QPoint& at) {
    QTreeWidgetItem* item = list_->itemAt(at);
    // Rows and the manager's toolpaths share one numbering, so the list must keep the manager's
    // order. A click off the rows gives -1, and the check below relies on GetToolpath finding
    // nothing for it.
    const int row = item ? list_->indexOfTopLevelItem(item) : -1;
    const mcToolpathManager* m = GetManager();
    if (!isVisible() || !m || !m->GetToolpath(row)) return false;
    QMenu menu(this);
    // The command numbers are consecutive: 33379 to 33384 gives six entries. Each action carries
    // its number as data, which is how the choice is recognised afterwards.
    for (int command = kFirstMenuCommand; command <= kLastMenuCommand; ++command) {
        QAction* a = menu.addAction(QString::fromUtf8(ToolpathListMenuText(command)));
        a->setData(command);
        a->setObjectName(QString::number(command));
    }
    // exec waits for the user and gives null when the menu is closed without a choice; the answer
    // is still true, since a menu was shown.
    const QAction* chosen = menu.exec(QCursor::pos() + QPoint(kMenuOffset, kMenuOffset));
    if (chosen) RunMenuCommand(chosen->data().toInt(), row);
    return true;
}

bool CToolpathListDialog::RunMenuCommand(int command, int row) {
    mcToolpathManager* m = GetManager();
    return m && RunToolpathListMenuCommand(*m, command, row);
}

// Rewrites the one row instead of rebuilding the list. The information block is refreshed first,
// so it follows even when no row was rewritten.
void CToolpathListDialog::ToolpathChanged(mcToolpath* toolpath) {
    RefreshToolpathInfo();
    if (!toolpath || !list_->RewriteRowOf(*toolpath)) return;
    UpdatePreviewChecks();
}

void CToolpathListDialog::CurrentToolpathChanged(mcToolpath* toolpath) {
    RefreshToolpathInfo();
    const mcToolpathManager* m = GetManager();
    if (!toolpath || !m) return;
    // The list selects by row, so the id is turned into the manager's index, the reverse of the
    // match in OnRightClick.
    list_->SelectRow(m->GetToolpathIndex(toolpath->GetId()));
    UpdateMoveButtons();
}

// A new order or count can change whether the current toolpath has room to move, so the buttons
// follow the rows.
void CToolpathListDialog::ToolpathListChanged() {
    RebuildList();
    UpdateMoveButtons();
    UpdatePreviewChecks();
    RefreshToolpathInfo();
}
