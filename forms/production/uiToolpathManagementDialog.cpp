/*
 * Builds and runs the floating window that lists the toolpaths and edits the current one's name
 * and notes. Edits pass from the controls through the model's functions to the toolpath manager.
 * Changes come back through the three monitor callbacks, which refill the controls, and filling_
 * tells those refills apart from typing. The free functions make the one window on first use, show
 * or hide it and carry its placement to and from the window layout. The last function wires
 * toolpath management into the program at start-up.
 */
#include "uiToolpathManagementDialog.h"

#include "apWindowLayout.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "CToolListCtrlEx.h"
#include "CToolpathListDialog.h"
#include "MainFrame.h"
#include "ToolpathSummaryForm.h"
#include "dcToolpathTemplateHost.h"
#include "mcToolpath.h"
#include "uiToolpathTemplateCommands.h"
#include "mcToolpathTime.h"
#include "uiCommandRouter.h"
#include "uiInfoPainters.h"
#include "uiQtAppShell.h"
#include "uiTemplateMissingLayersDialog.h"
#include "uiToolpathInfoDrawer.h"
#include "uiToolpathManagementDialogModel.h"

namespace {

// A QPointer turns null when its widget is destroyed, so a window deleted along with its parent is
// never reached through a stale pointer.
QPointer<uiToolpathManagementDialog> gInstance;

// Returns its argument so that a control can be made, named and stored in one expression. The
// object name is the id in decimal: 1422 becomes "1422".
template <class W>
W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

}  // namespace

// Only builds and connects the controls. Rows, button states and texts come from OnInitDialog,
// which whoever makes the window calls afterwards.
uiToolpathManagementDialog::uiToolpathManagementDialog(mcToolpathManager& manager, QWidget* parent)
    : utTaskPanelDlg(parent, kTemplate), mcToolpathMonitor(&manager) {
    gInstance = this;
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Toolpath Management"));
    setMinimumSize(ToolpathListMinTrackSize());
    SetPanelColour(palette().color(QPalette::Button));

    auto* column = new QVBoxLayout(this);
    auto* heading = Named(new QLabel(QStringLiteral("Toolpaths"), this), 1067);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    list_ = Named(new CToolListCtrlEx(*this, this), 1422);
    column->addWidget(list_, 1);

    auto* switchRow = new QHBoxLayout;
    allVisible_ = Named(new QCheckBox(this), 1423);
    // The third state stands for a list where some toolpaths are visible and others are not.
    allVisible_->setTristate(true);
    switchRow->addWidget(allVisible_);
    switchRow->addWidget(Named(new QLabel(QStringLiteral("Show all toolpaths"), this), 1424));
    switchRow->addStretch(1);
    up_ = MakeToolpathListButton(this, 1024);
    down_ = MakeToolpathListButton(this, 1025);
    switchRow->addWidget(up_);
    switchRow->addWidget(down_);
    column->addLayout(switchRow);

    auto* rule = Named(new QLabel(this), 1420);
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    column->addWidget(rule);
    nameLabel_ = Named(new QLabel(QStringLiteral("Name:"), this), 1427);
    column->addWidget(nameLabel_);
    name_ = Named(new QLineEdit(this), 1426);
    column->addWidget(name_);
    notesLabel_ = Named(new QLabel(QStringLiteral("Notes:"), this), 1425);
    column->addWidget(notesLabel_);
    notes_ = Named(new QPlainTextEdit(this), 1893);
    notes_->setMaximumHeight(80);
    column->addWidget(notes_);
    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch(1);
    auto* apply = Named(new QPushButton(QStringLiteral("Apply"), this), 1417);
    apply_ = apply;
    applyRow->addWidget(apply);
    column->addLayout(applyRow);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), 2);
    column->addWidget(close);

    // The two move handlers keep this pointer, so the manager must outlive the window. The other
    // handlers ask GetManager() each time and accept null.
    mcToolpathManager* m = &manager;
    connect(up_, &QToolButton::clicked, this, [m] { m->MoveCurrentUp(); });
    connect(down_, &QToolButton::clicked, this, [m] { m->MoveCurrentDown(); });
    // clicked comes only from the user, not from setCheckState, so UpdateAllVisibleCheck can set
    // the box without toggling the toolpaths again.
    connect(allVisible_, &QCheckBox::clicked, this, [this] { OnAllVisibleClicked(); });
    // textChanged also fires when the program sets the text, which is why both text handlers test
    // filling_.
    connect(name_, &QLineEdit::textChanged, this, [this] { OnNameChanged(); });
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { OnNotesChanged(); });
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(list_, &CToolListCtrlEx::RowSelected, this, [this] { UpdateDetails(); });
}

uiToolpathManagementDialog::~uiToolpathManagementDialog() {
    // The comparison keeps an older window's destruction from clearing the pointer to a newer one.
    if (gInstance == this) gInstance = nullptr;
    Detach();
}

uiToolpathManagementDialog* uiToolpathManagementDialog::Instance() { return gInstance; }

// RebuildList ends in UpdateDetails, so the name and notes are filled here as well.
bool uiToolpathManagementDialog::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    RebuildList();
    UpdateMoveButtons();
    UpdateAllVisibleCheck();
    return true;
}

void uiToolpathManagementDialog::UpdateMoveButtons() { UpdateToolpathMoveButtons(GetManager(), *up_, *down_); }

// Refills the fields from the current toolpath, or empties them when there is none. Text typed but
// not applied is lost, and Apply goes off because the fields now match what is stored.
void uiToolpathManagementDialog::UpdateDetails() {
    const mcToolpathManager* m = GetManager();
    const mcToolpath* t = m ? m->Current() : nullptr;
    // Both setters emit textChanged before they return, so the flag must be up around them or
    // filling the notes would enable Apply.
    filling_ = true;
    name_->setText(t ? QString::fromStdString(t->GetName()) : QString());
    notes_->setPlainText(t ? QString::fromStdString(t->GetNotes()) : QString());
    filling_ = false;
    for (QWidget* w : {static_cast<QWidget*>(nameLabel_), static_cast<QWidget*>(notesLabel_),
                       static_cast<QWidget*>(name_)})
        w->setEnabled(t != nullptr);
    if (t) notes_->setEnabled(true);
    apply_->setEnabled(false);
}

void uiToolpathManagementDialog::UpdateAllVisibleCheck() {
    const mcToolpathManager* m = GetManager();
    const uiAllVisibleState s = m ? GetAllVisibleState(*m) : uiAllVisibleState::None;
    allVisible_->setCheckState(s == uiAllVisibleState::All    ? Qt::Checked
                               : s == uiAllVisibleState::None ? Qt::Unchecked
                                                              : Qt::PartiallyChecked);
}

// The box's own state is never read: an unchecked box has already stepped to partly checked by
// now. ToggleAllVisible works from the manager, and the box is then set from the result.
void uiToolpathManagementDialog::OnAllVisibleClicked() {
    if (mcToolpathManager* m = GetManager()) ToggleAllVisible(*m);
    UpdateAllVisibleCheck();  // the click's own step of the box does not count
}

void uiToolpathManagementDialog::OnNameChanged() {
    const mcToolpathManager* m = GetManager();
    apply_->setEnabled(!filling_ && m && NameCanBeApplied(*m, name_->text().toStdString()));
}

// Any edit of the notes can be applied, even one that empties them, so unlike the name there is no
// test of the text.
void uiToolpathManagementDialog::OnNotesChanged() {
    if (!filling_) apply_->setEnabled(true);
}

void uiToolpathManagementDialog::OnApply() {
    mcToolpathManager* m = GetManager();
    if (!m || !m->Current()) return;
    // The returned name goes back into the field, since it may differ from what was typed.
    const std::string shown = ApplyNameAndNotes(*m, name_->text().toStdString(), notes_->toPlainText().toStdString());
    filling_ = true;
    name_->setText(QString::fromStdString(shown));
    filling_ = false;
    apply_->setEnabled(false);
}

// The row count is tested because an empty list still has current index 0, for which there is no
// row. The last call then clears the fields.
void uiToolpathManagementDialog::RebuildList() {
    list_->Fill();
    const mcToolpathManager* m = GetManager();
    if (m && list_->topLevelItemCount() > 0) SelectRow(m->GetCurrentIndex());
    UpdateDetails();
}

// Refreshes the details itself, so they are right whether or not the list emits RowSelected for
// this change.
void uiToolpathManagementDialog::SelectRow(int index) {
    list_->SelectRow(index);
    UpdateDetails();
}

void uiToolpathManagementDialog::ToolpathChanged(mcToolpath* toolpath) {
    // Null is tested first because RewriteRowOf takes a reference. When it reports false, nothing
    // else is refreshed.
    if (!toolpath || !list_->RewriteRowOf(*toolpath)) return;
    UpdateAllVisibleCheck();
    UpdateDetails();
}

void uiToolpathManagementDialog::CurrentToolpathChanged(mcToolpath* toolpath) {
    const mcToolpathManager* m = GetManager();
    if (!toolpath || !m) return;
    // The list works by row index, so the toolpath's id is first turned into its place in the
    // manager's order.
    SelectRow(m->GetToolpathIndex(toolpath->GetId()));
    UpdateMoveButtons();
}

void uiToolpathManagementDialog::ToolpathListChanged() {
    RebuildList();
    UpdateMoveButtons();
    UpdateAllVisibleCheck();
}

void uiToolpathManagementDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from closing the window itself; OnCancel only hides it, so the
    // instance and its position stay for the next show.
    event->ignore();
    OnCancel();
}

void uiToolpathManagementDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    utTaskPanelDlg::keyPressEvent(event);
}

// ---- the single instance ---------------------------------------------------------------

void ShowToolpathManagementDialog(bool show, const QRect* rect) {
    // The constructor sets gInstance, so it is not null after this block.
    if (!gInstance) {
        auto* d = new uiToolpathManagementDialog(GetToolpathManager(), uiGetMainWindow());
        d->OnInitDialog();
    }
    uiToolpathManagementDialog* d = gInstance;
    // A null or invalid rectangle leaves the window where it is. The attribute has to be set
    // before show() to keep the focus where it was, and it is reset at the end so that later shows
    // activate normally.
    if (rect && rect->isValid()) {
        d->setAttribute(Qt::WA_ShowWithoutActivating, true);
        d->setGeometry(*rect);
    }
    if (show && d->isHidden())
        d->show();
    else if (!show && d->isVisible())
        d->hide();
    d->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

// Does nothing without a window, as deleting null is harmless; the next show makes a new one.
void DestroyToolpathManagementDialog() { delete gInstance.data(); }

ToolpathManagementDialogPlacement SaveToolpathManagementDialogPlacement() {
    ToolpathManagementDialogPlacement p;
    if (!gInstance) return p;
    p.exists = true;
    p.visible = gInstance->isVisible();
    // geometry() leaves out the window frame, as setGeometry does on restoring, so the window does
    // not drift by the frame's size.
    p.rect = gInstance->geometry();
    return p;
}

// A saved window that was hidden is still made and placed, but stays hidden; one that never
// existed is not made.
void RestoreToolpathManagementDialogPlacement(const ToolpathManagementDialogPlacement& placement) {
    if (!placement.exists) return;
    ShowToolpathManagementDialog(placement.visible, &placement.rect);
}

// ---- start-up --------------------------------------------------------------------------

void uiRegisterToolpathManagement() {
    LoadSummarySettings();
    SetMachiningTimeEstimator(&EstimateToolpathTime);
    InstallToolpathTemplateHost();
    SetMissingLayersQuestion(&uiTemplateMissingLayersDialog::Ask);
    // The panel is initialised before it is handed over, so the receiver gets it already filled.
    uiSetFormFactory(CToolpathListDialog::kTemplate, [] {
        auto list = std::make_unique<CToolpathListDialog>(GetToolpathManager());
        list->OnInitDialog();
        return std::unique_ptr<utTaskPanelDlg>(std::move(list));
    });
    uiSetToolpathInfoDrawer(&DrawToolpathInfo, &ToolpathInfoRoom);
    // Only the two functions are registered; the window itself is not made until a show or a
    // restore needs it.
    uiRegisterFloatingLayoutWindow(kToolpathWindowLayoutName, &SaveToolpathManagementDialogPlacement,
                                   &RestoreToolpathManagementDialogPlacement);
    apCommandRoutes& routes = uiGetCommandRouter().Routes();
    RegisterToolpathSummaryCommand(routes);
    RegisterToolpathTemplateCommands(routes);
}
