/*
 * Shows a tool database model in a window and sends the user's actions back to it. The model holds
 * the tools, the field texts and the state of the controls; a handler calls the model and then
 * Sync, which copies the model's state into the widgets. The controls_ map, keyed by control id,
 * drives both the wiring and the copying. The tree is rebuilt when the model's list revision
 * changes, with items_ and entryOfItem_ translating between list entries and tree items. While
 * syncing_ is set, handlers that widget updates could set off do nothing, which keeps Sync from
 * feeding back into the model.
 */
#include "mcToolDatabaseDialog.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "CCalcEdit.h"
#include "CorvaneCadDoc.h"
#include "mcDrawVectorButton.h"
#include "mcToolDatabaseModel.h"
#include "rsStringTable.h"
#include "utMainWndPlacement.h"
#include "vcCadObject.h"
#include "vcSelectionList.h"
#include "vdContour.h"

namespace {

// The icons of the tool kinds in the tree, each read once a fill: pictures 140
// to 148 for kinds 0 to 8 and 352 for the diamond drag; a radiused flat
// engraver shows the engraving tool's.
class KindIcons {
public:
    // Kinds outside 0 to 10 get an empty icon, which also guards the array index.
    QIcon Of(int kind) {
        if (kind < 0 || kind > 10) return QIcon();
        // A reference, so that the assignment below fills the slot and later rows of that kind
        // reuse it. Kind 3 loads picture 143, and kind 10 loads 145, the same as kind 5.
        QIcon& icon = icons_[static_cast<std::size_t>(kind)];
        if (icon.isNull()) icon = QIcon(uiLoadPicture(kind == 9 ? 352 : kind == 10 ? 145 : 140 + kind, 16));
        return icon;
    }

private:
    std::array<QIcon, 11> icons_;
};

// A top-level widget is not placed by Qt as a QDialog is: open it centred on the
// window it was opened from (the main window for a form in its toolbox).
void CentreOnOwner(QWidget& dialog) {
    uiCentreOnWindow(dialog, dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr);
}

}  // namespace

namespace {

using namespace mcDbId;

// Kept inside a function so that it exists at its first use, whichever code asks first.
mcToolDbFileHook& FileHook() {
    static mcToolDbFileHook hook;
    return hook;
}

// Answers the chosen path, or an empty string when the user cancels. A hook, when set, takes the
// place of the file dialog altogether.
std::string ChooseFile(bool save, QWidget* parent) {
    if (FileHook()) return FileHook()(save, parent);
    QFileDialog dialog(parent);
    dialog.setNameFilter(QString::fromLatin1(kToolDbFileFilter));
    dialog.setDefaultSuffix(QString::fromLatin1(kToolDbDefaultSuffix));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

QString Text(unsigned id) { return QString::fromStdString(rsGetString(id)); }

// A spin control: arrows only, each press one step up or down.
class uiStepSpin : public QSpinBox {
public:
    explicit uiStepSpin(QWidget* parent) : QSpinBox(parent) {
        // The value is no more than a resting place: stepBy reports the direction and leaves it at
        // 0, so the model alone holds the number being stepped.
        setRange(-1, 1);
        setValue(0);
        setFixedWidth(18);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }
    std::function<void(bool up)> onStep;
    void stepBy(int steps) override {
        // Only the sign counts; a step of 10 from a page key is reported as one step up.
        if (onStep && steps != 0) onStep(steps > 0);
    }
    // Both arrows stay live whatever the value, as there is no end of the range to reach.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

}  // namespace

void SetToolDbFileHook(mcToolDbFileHook hook) { FileHook() = std::move(hook); }

// ---- tree ----------------------------------------------------------------------------------

mcToolDbTree::mcToolDbTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setAutoScroll(false);  // our own band and delays
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Single shot because the waits differ: UpdateDragScroll starts the first one and ScrollTick
    // starts each repeat itself.
    scrollTimer_.setSingleShot(true);
    connect(&scrollTimer_, &QTimer::timeout, this, [this] { ScrollTick(); });
}

// Remembers the name as the editor opens, for closeEditor to compare with. It is taken only when
// editing really began, so a refused attempt leaves the stored name alone.
bool mcToolDbTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool editing = QTreeWidget::edit(index, trigger, event);
    if (editing) nameBeforeEdit_ = index.data(Qt::EditRole).toString();
    return editing;
}

// Return in the name editor arrives here with the SubmitModelCache hint, while Escape and a loss
// of focus bring others. When the text was not altered, that Return is passed on as if pressed in
// the dialog itself.
void mcToolDbTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const auto* line = qobject_cast<QLineEdit*>(editor);
    // Read before the base class is called, because that call gives up the editor the text is read
    // from.
    const bool unchangedReturn =
        hint == QAbstractItemDelegate::SubmitModelCache && line && line->text() == nameBeforeEdit_;
    QTreeWidget::closeEditor(editor, hint);
    // Later: the editor is still being taken down, and choosing may close the dialog.
    if (unchangedReturn && onUnchangedReturn) QTimer::singleShot(0, this, [this] { onUnchangedReturn(); });
}

// Moves the list one scroll step in the current direction. The scroll bar holds its value within
// its range, so an unchanged value means the end is reached and the timer is not started again.
void mcToolDbTree::ScrollTick() {
    QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + scrollDirection_);
    // Stop at either end; otherwise repeat at the faster rate.
    if (bar->value() == before) return;
    scrollTimer_.start(kScrollRepeat);
}

void mcToolDbTree::dragMoveEvent(QDragMoveEvent* event) {
    // The base class goes first, so its drop indicator and acceptance of the move are kept; the
    // scrolling is added to them.
    QTreeWidget::dragMoveEvent(event);
    UpdateDragScroll(event->position().toPoint().y());
}

void mcToolDbTree::UpdateDragScroll(int y) {
    // -1 near the top edge, 1 near the bottom edge and 0 between. With a band of 20 in a viewport
    // 300 high, y = 10 gives -1, y = 150 gives 0 and y = 285 gives 1.
    const int direction = y < kScrollBand ? -1 : y > viewport()->height() - kScrollBand ? 1 : 0;
    if (direction == 0) {
        scrollTimer_.stop();
    } else if (direction != scrollDirection_ || !scrollTimer_.isActive()) {
        // Started only on entering a band, on changing to the other one or when the timer has run
        // out. Restarting it at each mouse move would put the scroll off for as long as the mouse
        // kept moving.
        scrollTimer_.start(kFirstScrollDelay);
    }
    scrollDirection_ = direction;
}

void mcToolDbTree::dragLeaveEvent(QDragLeaveEvent* event) {
    // Without this the list would go on scrolling after the drag had left the tree.
    scrollTimer_.stop();
    QTreeWidget::dragLeaveEvent(event);
}

// Does not call the base class, which would move the item itself. The drop is turned into a call
// of onDrop with both items and the half of the row it fell on; a drop on empty space or on the
// dragged item changes nothing.
void mcToolDbTree::dropEvent(QDropEvent* event) {
    scrollTimer_.stop();
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* target = itemAt(pos);
    QTreeWidgetItem* dragged = currentItem();
    event->setDropAction(Qt::IgnoreAction);  // the model moves the entry; the tree is refilled
    event->accept();
    if (!target || !dragged || target == dragged || !onDrop) return;
    const QRect row = visualItemRect(target);
    // True for the upper half of the row. A row 20 high starting at 40 has its centre at 49, so y
    // = 45 is upper and y = 49 is lower.
    onDrop(dragged, target, pos.y() < row.center().y());
}

// ---- dialog -----------------------------------------------------------------------------------

mcToolDatabaseDialog::mcToolDatabaseDialog(const mcTool* toolToEdit, const std::vector<int>& allowedKinds,
                                           const mcTool* preselect, const std::string& wrongKindMessage,
                                           bool allowSizeEdit, bool showPassDepth, QWidget* parent)
    : utTaskPanelDlg(parent, kTemplateId),
      model_(std::make_unique<mcToolDatabaseModel>(toolToEdit, allowedKinds, preselect, wrongKindMessage,
                                                   allowSizeEdit, showPassDepth)) {
    // The panel base is given a parent, so it needs this flag to open as a window of its own and
    // not inside that parent.
    setWindowFlag(Qt::Dialog);
    baseTitle_ = QStringLiteral("Tool Database");
    // The hooks let the model ask for a file, the keys or the selection without knowing this
    // window. They are set here, before OnInitDialog opens the model.
    model_->hooks.chooseFile = [this](bool save) { return ChooseFile(save, this); };
    model_->hooks.shiftAndCtrlHeld = [] {
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        return m.testFlag(Qt::ShiftModifier) && m.testFlag(Qt::ControlModifier);
    };
    // A form tool's profile: the one object selected in the open design.
    model_->hooks.selectedContour = []() -> std::unique_ptr<vdContour> {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        vcSelectionList* selection = doc ? doc->GetSelection() : nullptr;
        if (!selection || selection->GetCount() != 1) return nullptr;
        const vdContour* contour = selection->GetHead()->GetContour();
        // A clone, so the model owns its contour and does not depend on the design object
        // afterwards. No open design, a selection of none or several, or an object without a
        // contour all give null.
        return contour ? contour->Clone() : nullptr;
    };
    // Must come before Connect, which wires what it finds in controls_.
    BuildControls();
    Connect();
}

// Defined here, where mcToolDatabaseModel is a complete type, as the unique_ptr needs it to delete
// the model.
mcToolDatabaseDialog::~mcToolDatabaseDialog() = default;

QWidget* mcToolDatabaseDialog::ControlWidget(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Null for an index out of range and also for an entry that has no place in the tree, so callers
// must test the answer.
QTreeWidgetItem* mcToolDatabaseDialog::ItemOfEntry(int index) const {
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// Answers -1 for an item that is not in the present tree, null included.
int mcToolDatabaseDialog::EntryOfItem(const QTreeWidgetItem* item) const {
    auto it = entryOfItem_.find(item);
    return it == entryOfItem_.end() ? -1 : it->second;
}

void mcToolDatabaseDialog::BuildControls() {
    // Enters the widget under its id, which is what makes Connect wire it and Sync update it. A
    // widget made without this lambda gets neither.
    auto add = [this](int id, QWidget* w) {
        w->setObjectName(QString::number(id));
        controls_[id] = w;
        return w;
    };
    auto label = [&](int id, const QString& text) { return static_cast<QLabel*>(add(id, new QLabel(text, this))); };
    auto heading = [&](int id, const QString& text) {
        QLabel* l = label(id, text);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    auto edit = [&](int id) { return static_cast<QLineEdit*>(add(id, new CCalcEdit(this))); };
    auto button = [&](int id, const QString& text) {
        return static_cast<QPushButton*>(add(id, new QPushButton(text, this)));
    };
    auto spin = [&](int id) { return add(id, new uiStepSpin(this)); };

    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(heading(kHeadingList, QStringLiteral("Tool List")));
    tree_ = new mcToolDbTree(this);
    add(kTree, tree_);
    tree_->setMinimumSize(260, 360);
    left->addWidget(tree_, 1);
    auto* list = new QListWidget(this);
    add(kListView, list);
    list->hide();  // the tree is the database's view; the list view stays for its commands
    left->addWidget(list);
    spin(kMoveSpin)->hide();
    auto* buttons = new QGridLayout;
    buttons->addWidget(button(kNewTool, QStringLiteral("New Tool")), 0, 0);
    buttons->addWidget(button(kNewGroup, QStringLiteral("New Group")), 0, 1);
    buttons->addWidget(button(kCopy, QStringLiteral("Copy")), 0, 2);
    buttons->addWidget(button(kDelete, QStringLiteral("Delete")), 1, 0);
    buttons->addWidget(button(kImport, QStringLiteral("Import...")), 1, 1);
    buttons->addWidget(button(kExport, QStringLiteral("Export...")), 1, 2);
    left->addLayout(buttons);
    outer->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* g = new QGridLayout;
    // Advanced by the last widget of each line only, so the widgets before it share the row.
    int row = 0;
    g->addWidget(heading(kHeadingFields, QStringLiteral("Tool Info")), row++, 0, 1, 4);
    g->addWidget(label(1161, QStringLiteral("Name")), row, 0);
    g->addWidget(add(kName, new QLineEdit(this)), row++, 1, 1, 5);
    g->addWidget(label(1162, QStringLiteral("Tool Type")), row, 0);
    // Left empty here; OnInitDialog adds the kinds once the model has been opened.
    g->addWidget(add(kKind, new QComboBox(this)), row++, 1, 1, 3);
    g->addWidget(heading(1170, QStringLiteral("Geometry")), row++, 0, 1, 4);
    g->addWidget(label(1163, QStringLiteral("Diameter (D)")), row, 0);
    g->addWidget(edit(kDiameter), row, 1);
    auto* units = static_cast<QComboBox*>(add(kUnits, new QComboBox(this)));
    // The order matters: the model's selection is used as the row number in Sync, and the chosen
    // row is given back to the model as it is.
    units->addItems({Text(125), Text(126)});
    g->addWidget(units, row++, 2, 1, 2);
    g->addWidget(label(kLabelAngle, Text(251)), row, 0);
    g->addWidget(edit(kAngle), row, 1);
    g->addWidget(label(1154, QStringLiteral("deg")), row, 2);
    g->addWidget(spin(kAngleSpin), row++, 3);
    g->addWidget(label(kLabelSecondSize, Text(408)), row, 0);
    g->addWidget(edit(kSecondSize), row, 1);
    g->addWidget(label(1156, Text(125)), row++, 2);
    g->addWidget(heading(1171, QStringLiteral("Cutting Parameters")), row++, 0, 1, 4);
    g->addWidget(label(kLabelPassDepth, Text(404)), row, 0);
    g->addWidget(edit(kPassDepth), row, 1);
    g->addWidget(label(1158, Text(125)), row++, 2);
    g->addWidget(label(kLabelStepover, Text(274)), row, 0);
    g->addWidget(edit(kStepover), row, 1);
    g->addWidget(label(1157, Text(125)), row, 2);
    g->addWidget(label(1169, QStringLiteral("%")), row, 3);
    g->addWidget(edit(kStepoverPercent), row, 4);
    g->addWidget(spin(kStepoverSpin), row++, 5);
    g->addWidget(label(1064, QStringLiteral("Clearance Stepover")), row, 0);
    g->addWidget(edit(kClearStepover), row, 1);
    g->addWidget(label(1174, Text(125)), row, 2);
    g->addWidget(label(1176, QStringLiteral("%")), row, 3);
    g->addWidget(edit(kClearPercent), row, 4);
    g->addWidget(spin(kClearSpin), row++, 5);
    g->addWidget(heading(1172, QStringLiteral("Feeds and Speeds")), row++, 0, 1, 4);
    g->addWidget(label(1165, QStringLiteral("Spindle Speed")), row, 0);
    g->addWidget(edit(kSpindle), row, 1);
    g->addWidget(label(1160, QStringLiteral("r.p.m.")), row++, 2);
    auto* rates = static_cast<QComboBox*>(add(kRateUnits, new QComboBox(this)));
    // Six texts with consecutive string ids. As with the units above, the row number is the value
    // exchanged with the model.
    for (unsigned k = 0; k < 6; ++k) rates->addItem(Text(mcToolData::kTextFirstRateUnits + k));
    g->addWidget(label(1166, QStringLiteral("Feed Rate")), row, 0);
    g->addWidget(edit(kFeed), row, 1);
    g->addWidget(rates, row++, 2, 1, 3);
    g->addWidget(label(1167, QStringLiteral("Plunge Rate")), row, 0);
    g->addWidget(edit(kPlunge), row++, 1);
    g->addWidget(heading(1164, QStringLiteral("Tool Number")), row, 0);
    g->addWidget(add(kToolNumber, new QLineEdit(this)), row, 1);
    g->addWidget(spin(kToolNumberSpin), row++, 2);
    g->addWidget(label(1178, QStringLiteral("Notes")), row, 0);
    auto* notes = static_cast<QPlainTextEdit*>(add(kNotes, new QPlainTextEdit(this)));
    notes->setMaximumHeight(60);
    g->addWidget(notes, row++, 1, 1, 5);
    right->addLayout(g);
    auto* pictures = new QHBoxLayout;
    auto* panel = new QLabel(this);
    // Not entered in controls_; Sync finds it by this name and sets its picture and visibility
    // separately.
    panel->setObjectName(QStringLiteral("panelImage"));
    pictures->addWidget(panel);
    profile_ = new mcDrawVectorButton(this);
    add(kProfile, profile_);
    profile_->setFixedSize(84, 84);
    pictures->addWidget(profile_);
    pictures->addStretch(1);
    right->addLayout(pictures);
    right->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(button(kApply, QStringLiteral("Apply")));
    bottom->addStretch(1);
    bottom->addWidget(button(kOk, QStringLiteral("OK")));
    bottom->addWidget(button(kCancel, QStringLiteral("Cancel")));
    right->addLayout(bottom);
    outer->addLayout(right, 1);
}

// Wires each control by its widget type, so a new control of a known type needs no code here. The
// handlers follow one pattern: tell the model, then call Sync to show whatever else the change
// altered.
void mcToolDatabaseDialog::Connect() {
    for (const auto& [id, widget] : controls_) {
        // A plain copy for the lambdas, since a structured binding cannot be captured before
        // C++20.
        const int cid = id;
        // The profile picture is a push button too, but it only displays, so it is left out.
        if (auto* b = qobject_cast<QPushButton*>(widget); b && widget != profile_) {
            connect(b, &QPushButton::clicked, this, [this, cid] { OnCommand(cid); });
        } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
            // Sent for typing but not for setText, so the texts written by Sync do not come back
            // here.
            connect(e, &QLineEdit::textEdited, this, [this, cid](const QString& text) {
                model_->SetFieldText(cid, text.toStdString());
                Sync();
            });
            // An expression ended with "=" replaces the text by its value.
            connect(e, &QLineEdit::editingFinished, this, [this, cid, e] {
                if (!syncing_ && model_->Control(cid).text != e->text().toStdString()) {
                    model_->SetFieldText(cid, e->text().toStdString());
                    Sync();
                }
            });
        } else if (auto* c = qobject_cast<QComboBox*>(widget)) {
            // Sent for a choice by the user and not for setCurrentIndex, so it needs no test of
            // syncing_.
            connect(c, QOverload<int>::of(&QComboBox::activated), this, [this, cid, c](int index) {
                // The kinds come from the model, so a row number need not equal the kind; the
                // number stored with the item is passed instead. The other boxes pass their row.
                model_->Choose(cid, cid == kKind ? c->itemData(index).toInt() : index);
                Sync();
            });
        } else if (auto* s = dynamic_cast<uiStepSpin*>(widget)) {
            s->onStep = [this, cid](bool up) {
                if (cid == kMoveSpin)
                    model_->MoveSpin(up);
                else
                    model_->Spin(cid, up);
                Sync();
            };
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(widget)) {
            connect(t, &QPlainTextEdit::textChanged, this, [this, cid, t] {
                // Unlike textEdited, textChanged is also sent when the program sets the text, so
                // the flag is needed to tell Sync's own writing from the user's.
                if (syncing_) return;
                model_->SetFieldText(cid, t->toPlainText().toStdString());
                Sync();
            });
        }
    }
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        // The current item is null when the tree has none, for instance after it was cleared.
        if (syncing_ || !now) return;
        if (!model_->SelectEntry(EntryOfItem(now))) {
            SelectTreeItemOfModel();  // refused: the selection stays where it was
            return;
        }
        Sync();
    });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // FillTree restores the groups' expansion with syncing_ set, so only changes made outside
        // a refill are stored in the model.
        if (!syncing_) model_->SetExpanded(EntryOfItem(item), true);
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!syncing_) model_->SetExpanded(EntryOfItem(item), false);
    });
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // The signal comes for any change to an item, including the icon, font and colour; the
        // flag keeps those made while filling from being taken for a new name.
        if (syncing_) return;
        const int entry = EntryOfItem(item);
        model_->RenameEntry(entry, item->text(0).toStdString());  // an empty text keeps the name
        // Shown later: this runs inside the name editor's commit, and the tree
        // that Sync fills anew deleted the item being edited under it.
        QTimer::singleShot(0, this, [this, entry] {
            Sync();
            // Looked up again by entry number, because Sync may have rebuilt the tree and deleted
            // the item that was edited.
            QTreeWidgetItem* shown = ItemOfEntry(entry);
            if (!shown || entry < 0 || entry >= static_cast<int>(model_->List().Size())) return;
            syncing_ = true;
            // Puts back the name the model holds. When the model refused the new text and its list
            // stayed the same, Sync did not refill the tree and the typed text would still be
            // showing.
            shown->setText(0, QString::fromStdString(model_->List().At(static_cast<std::size_t>(entry))->GetName()));
            syncing_ = false;
        });
    });
    // A double click picks a tool; on a group it opens or closes the group, as a
    // group is nothing to pick.
    tree_->setExpandsOnDoubleClick(false);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const int entry = EntryOfItem(item);
        const mcToolList& list = model_->List();
        const bool group = entry >= 0 && entry < static_cast<int>(list.Size()) &&
                           McIsGroupStart(list.At(static_cast<std::size_t>(entry)));
        if (group) {
            item->setExpanded(!item->isExpanded());
            return;
        }
        OnCommand(kOk);
    });
    tree_->onUnchangedReturn = [this] {
        // The call arrives through a timer, so the window may have been closed in the meantime.
        if (isVisible()) OnReturn();
    };
    tree_->onDrop = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool upper) {
        model_->Drop(EntryOfItem(dragged), EntryOfItem(target), upper);
        Sync();
    };
}

// Prepares the window before it is shown. The model is opened first, because the kinds, the title
// and the control states are then read from it. Kinds are appended without clearing the box, so
// this is to run once for each dialog.
bool mcToolDatabaseDialog::OnInitDialog() {
    utTaskPanelDlg::OnInitDialog();
    model_->Open();
    auto* kinds = static_cast<QComboBox*>(ControlWidget(kKind));
    for (const auto& [kind, name] : model_->KindItems()) kinds->addItem(QString::fromStdString(name), kind);
    setWindowTitle(QString::fromStdString(model_->Title(baseTitle_.toStdString())));
    Sync();
    // Done after Sync, which has by then hidden the controls not in use, so the window shrinks to
    // those left.
    if (model_->Use() == mcToolDbUse::EditOne) adjustSize();
    return true;
}

// Rebuilds the whole tree from the model's list and both lookup tables with it. Tree items held
// from before are deleted by the clear, so code that lives through a refill must keep entry
// numbers instead.
void mcToolDatabaseDialog::FillTree() {
    syncing_ = true;
    tree_->clear();
    const mcToolList& list = model_->List();
    const std::vector<std::ptrdiff_t> parents = McTreeParents(list);
    // Entries that are given no tree item keep this null, so items_ stays indexed by list
    // position.
    items_.assign(list.Size(), nullptr);
    entryOfItem_.clear();
    entryOfItem_.reserve(list.Size());
    QFont bold = tree_->font();
    bold.setBold(true);
    const QBrush grey(QColor(0x80, 0x80, 0x80));
    std::vector<QTreeWidgetItem*> groups, roots;
    KindIcons kindIcons;
    // The items are built apart from the tree and handed over in one step: every
    // insertion into a shown tree costs the view a notification.
    for (std::size_t i = 0; i < list.Size(); ++i) {
        if (parents[i] == kNoTreeItem) continue;
        const mcTool* e = list.At(i);
        auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(e->GetName())));
        // A negative parent means top level. Otherwise the number is the parent's list position,
        // whose item must exist already, so a parent has to stand before its children: entries 1
        // and 2 with parent 0 both go under item 0.
        if (parents[i] < 0)
            roots.push_back(item);
        else
            items_[static_cast<std::size_t>(parents[i])]->addChild(item);
        item->setData(0, Qt::UserRole, e->Type);
        if (!McIsGroupStart(e)) item->setIcon(0, kindIcons.Of(e->Type));
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        if (McIsGroupStart(e)) {
            item->setFont(0, bold);
            groups.push_back(item);
        } else if (!model_->IsAllowed(e->Type)) {
            // Kinds that are not allowed are still listed, but in grey; whether one may be
            // selected is for the model to decide.
            item->setForeground(0, grey);
        }
        items_[i] = item;
        entryOfItem_[item] = static_cast<int>(i);
    }
    tree_->addTopLevelItems(QList<QTreeWidgetItem*>(roots.begin(), roots.end()));
    // A tree item can be expanded only once it belongs to a tree, so this waits until the roots
    // are handed over.
    for (QTreeWidgetItem* item : groups) {
        // The cast holds because groups takes only entries that passed McIsGroupStart.
        const auto* marker = static_cast<const mcToolGroupMarker*>(list.At(static_cast<std::size_t>(EntryOfItem(item))));
        item->setExpanded(marker->Expanded);
    }
    // Marks this revision as shown, so the next Sync leaves the tree alone until the list changes
    // again.
    shownRevision_ = model_->ListRevision();
    syncing_ = false;
}

// Makes the tree's current item follow the model. With no matching item the tree is left without a
// current one.
void mcToolDatabaseDialog::SelectTreeItemOfModel() {
    // The former value is put back instead of false, so a caller that has set the flag itself does
    // not lose it.
    const bool was = syncing_;
    syncing_ = true;
    QTreeWidgetItem* item = ItemOfEntry(model_->SelectedIndex());
    tree_->setCurrentItem(item);
    if (item) tree_->scrollToItem(item);
    syncing_ = was;
}

// Copies the model's state into the window; it can be called at any time after a change. The tree
// is refilled only for a new list revision, while the controls are gone through each time.
void mcToolDatabaseDialog::Sync() {
    if (shownRevision_ != model_->ListRevision()) {
        FillTree();
        auto* list = static_cast<QListWidget*>(ControlWidget(kListView));
        list->clear();
        for (const auto& e : model_->List().Entries()) list->addItem(QString::fromStdString(e->GetName()));
    }
    // Set after FillTree, which clears the flag as it ends.
    syncing_ = true;
    for (const auto& [id, widget] : controls_) {
        const mcDbControl& c = model_->Control(id);
        if (id == kListView || id == kMoveSpin) continue;  // shown by choice of this window
        widget->setVisible(c.shown);
        widget->setEnabled(c.enabled);
        if (auto* e = qobject_cast<QLineEdit*>(widget)) {
            // Written only when different, because setText moves the cursor to the end and would
            // disturb someone typing in the middle of the field.
            if (e->text().toStdString() != c.text) e->setText(QString::fromStdString(c.text));
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(widget)) {
            if (t->toPlainText().toStdString() != c.text) t->setPlainText(QString::fromStdString(c.text));
        } else if (auto* l = qobject_cast<QLabel*>(widget)) {
            // An empty text in the model means the label keeps the wording it was built with.
            if (!c.text.empty()) l->setText(QString::fromStdString(c.text));
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            // The kind is looked up by its stored number. One that is not in the box gives -1,
            // which leaves the box blank.
            box->setCurrentIndex(id == kKind ? box->findData(c.selection) : c.selection);
        }
    }
    profile_->ShowPoints(model_->ProfilePoints());
    if (auto* panel = findChild<QLabel*>(QStringLiteral("panelImage"))) {
        // Picture number 0 stands for no picture; the empty pixmap then hides the panel.
        const QPixmap picture = model_->PanelImage() ? uiLoadPicture(model_->PanelImage()) : QPixmap();
        panel->setPixmap(picture);
        panel->setVisible(!picture.isNull());
    }
    syncing_ = false;
    SelectTreeItemOfModel();
    // Comes last, since the editor has to open on the item that was just made current, in a tree
    // that will not be refilled under it.
    if (model_->TakeLabelEditRequest())
        if (QTreeWidgetItem* item = ItemOfEntry(model_->SelectedIndex())) tree_->editItem(item);
}

// Runs a button's command by its id; a double click on a tool and the Return key come through here
// as well. The editing commands end in Sync, while OK and Cancel return before it.
void mcToolDatabaseDialog::OnCommand(int id) {
    switch (id) {
        case kNewTool: model_->NewTool(); break;
        case kNewGroup: model_->NewGroup(); break;
        case kCopy: model_->Copy(); break;
        case kDelete: model_->Delete(); break;
        case kImport: model_->Import(); break;
        case kExport: model_->Export(); break;
        case kApply: model_->Apply(); break;
        case kOk:
            // When the model answers false the window stays open and no result is set.
            if (model_->Ok()) Finish(1);
            return;
        case kCancel: Finish(2); return;
        default: return;
    }
    Sync();
}

// Ends the dialog with 1 for OK or 2 for Cancel. The loop exists only during DoModal; a window
// opened by OpenForTest is just hidden.
void mcToolDatabaseDialog::Finish(int result) {
    result_ = result;
    hide();
    if (loop_) loop_->quit();
}

void mcToolDatabaseDialog::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad carries the keypad modifier, so that one is disregarded.
    // Return with Shift, Ctrl or Alt goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        OnReturn();
        return;
    }
    utTaskPanelDlg::keyPressEvent(event);
}

void mcToolDatabaseDialog::OnReturn() {
    // Return does no more than a click on OK could: with the button hidden or disabled it has no
    // effect.
    if (QWidget* ok = ControlWidget(kOk); ok && ok->isVisible() && ok->isEnabled()) OnCommand(kOk);
}

void mcToolDatabaseDialog::closeEvent(QCloseEvent* event) {
    // Zero means that no result was set yet, so closing the window counts as Cancel; a result from
    // Finish is kept.
    if (result_ == 0) result_ = 2;
    if (loop_) loop_->quit();
    event->accept();
}

// Prepares and shows the window as DoModal does, but returns at once, without a modal state or an
// event loop.
void mcToolDatabaseDialog::OpenForTest() {
    OnInitDialog();
    CentreOnOwner(*this);
    show();
}

// Shows the window and waits in an event loop of its own until Finish or closeEvent ends it.
// Answers 1 for OK and otherwise 2; the dialog object and its model remain, so the caller can
// still ask for the selected tool.
int mcToolDatabaseDialog::DoModal() {
    OnInitDialog();
    // After OnInitDialog, which may change the window's size and with it the centred position.
    CentreOnOwner(*this);
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    // Points to a local object, so it must be cleared as soon as the loop ends; Finish and
    // closeEvent test it before use.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
    // A loop ended from elsewhere leaves the result at 0, which is reported as Cancel.
    return result_ ? result_ : 2;
}

std::unique_ptr<mcTool> mcToolDatabaseDialog::GetSelectedToolCopy() const { return model_->GetSelectedToolCopy(); }

std::unique_ptr<mcTool> mcToolDatabaseDialog::GetToolCopyByName(const std::string& name) const {
    return model_->GetToolCopyByName(name);
}
