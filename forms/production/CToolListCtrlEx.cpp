/*
 * Shows the manager's toolpaths as rows and passes the user's selections, check marks and double
 * clicks on to the toolpath list rules. The manager is fetched through the owner each time it is
 * needed, and the row number is the sole link between a row and its toolpath, so the rows must be
 * refilled when the manager's order changes. Writing to a row emits the same signals as the user
 * does; the filling_ flag, held by a guard around such writes and around calls into the rules,
 * tells the two apart.
 */
#include "CToolListCtrlEx.h"

#include <QApplication>
#include <QHeaderView>
#include <QAbstractButton>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include "mcTool.h"
#include "mcToolpathListRules.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utTaskPanelDlg.h"

#include <array>

namespace {

constexpr unsigned kColumnTitle = 247;
constexpr int kIconSize = 16;
// The picture of each image-list index (tool kind code + 1): codes 0-10.
constexpr std::array<int, 12> kKindPictures = {280, 280, 281, 282, 283, 284, 285, 286, 287, 288, 352, 285};
// The colour-word flag that asks for the preview colour in the swatch.
constexpr std::int32_t kOwnColourMode = 1;
constexpr QSize kMinTrackSize(180, 380);

// Sets a flag for the lifetime of the guard.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    // Restores the earlier value rather than false, so guards can nest: SetRow called from Fill
    // leaves the flag set until Fill itself ends.
    ~FlagGuard() { flag_ = old_; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

// Red sits in the lowest byte and blue in the third: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromColourRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A stand-in when the picture is not shipped: a tile with the picture's last digit,
// so that kinds stay told apart.
QPixmap StandInPicture(int picture) {
    QPixmap tile(kIconSize, kIconSize);
    tile.fill(QColor(70, 90, 130));
    QPainter p(&tile);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(tile.rect(), Qt::AlignCenter, QString::number(picture % 10));
    return tile;
}

// Draws the row as the view does, then the swatch on the row's top edge.
class SwatchDelegate : public QStyledItemDelegate {
public:
    // The view does not take ownership of a delegate; having the list as parent is what gets this
    // one deleted.
    SwatchDelegate(CToolListCtrlEx& list) : QStyledItemDelegate(&list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The row is drawn first, or its background and icon would cover the swatch.
        QStyledItemDelegate::paint(painter, option, index);
        const mcToolpathManager* m = list_.Manager();
        // The toolpath is looked up at paint time. Without a manager or a toolpath for this row,
        // the row stays without a swatch.
        const mcToolpath* t = m ? m->GetToolpath(index.row()) : nullptr;
        if (!t) return;
        painter->fillRect(QRect(option.rect.left() + CToolListCtrlEx::kSwatchX, option.rect.top(),
                                CToolListCtrlEx::kSwatchSize, CToolListCtrlEx::kSwatchSize),
                          CToolListCtrlEx::SwatchColour(*t));
    }

private:
    CToolListCtrlEx& list_;
};

}  // namespace

QSize ToolpathListMinTrackSize() { return kMinTrackSize; }

// The object name is the id as text, so that the button can be found by it. An id that is not in
// the table still yields a button, but one with no icon or tooltip.
QToolButton* MakeToolpathListButton(QWidget* parent, int id) {
    struct Look {
        int id, picture;
        unsigned tip;
        QStyle::StandardPixmap standIn;
    };
    static constexpr Look kLooks[] = {{1024, 218, 481, QStyle::SP_ArrowUp},
                                      {1025, 217, 482, QStyle::SP_ArrowDown},
                                      {1427, 425, 483, QStyle::SP_FileDialogDetailedView}};
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::number(id));
    for (const Look& look : kLooks) {
        if (look.id != id) continue;
        const QPixmap shipped = uiLoadPicture(look.picture);
        // The style's standard icon steps in when the picture cannot be loaded.
        b->setIcon(shipped.isNull() ? parent->style()->standardIcon(look.standIn) : QIcon(shipped));
        b->setToolTip(QString::fromStdString(rsGetString(look.tip)));
    }
    return b;
}

void UpdateToolpathMoveButtons(const mcToolpathManager* manager, QAbstractButton& up, QAbstractButton& down) {
    const mcMoveButtons buttons = ToolpathMoveButtons(manager);
    up.setEnabled(buttons.up);
    down.setEnabled(buttons.down);
}

// Keeps a reference to the owner, which must therefore outlive the list.
CToolListCtrlEx::CToolListCtrlEx(const mcToolpathMonitor& owner, QWidget* parent) : QTreeWidget(parent), owner_(owner) {
    setColumnCount(1);
    setHeaderLabels({QString::fromStdString(rsGetString(kColumnTitle))});
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kIconSize, kIconSize));
    // The width of the column is set in resizeEvent, so the header must not stretch it as well.
    header()->setStretchLastSection(false);
    setItemDelegate(new SwatchDelegate(*this));
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnItemChanged(item); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
}

// In other colour modes the swatch is still painted, in the window colour of the palette.
QColor CToolListCtrlEx::SwatchColour(const mcToolpath& toolpath) {
    if (toolpath.GetPreviewColourMode() == kOwnColourMode) return FromColourRef(toolpath.GetPreviewColour());
    return QApplication::palette().color(QPalette::Window);
}

QIcon CToolListCtrlEx::KindIcon(int kindCode) {
    // Code -1, used for a toolpath without a tool, lands on index 0, and code 10 on index 11, the
    // last one. Code 11 would give index 12, which is outside the table and yields an empty icon.
    const int index = kindCode + 1;
    if (index < 0 || index >= static_cast<int>(kKindPictures.size())) return QIcon();
    const int picture = kKindPictures[static_cast<std::size_t>(index)];
    QPixmap shipped = uiLoadPicture(picture);
    return QIcon(shipped.isNull() ? StandInPicture(picture) : shipped.scaled(kIconSize, kIconSize));
}

mcToolpathManager* CToolListCtrlEx::Manager() const { return owner_.GetManager(); }

// The guard covers clear() as well as the new rows, since both can emit selection and item
// signals. Without a manager the list ends up empty.
void CToolListCtrlEx::Fill() {
    const FlagGuard filling(filling_);
    clear();
    const mcToolpathManager* m = Manager();
    for (int i = 0; m && i < m->GetCount(); ++i) {
        // Constructing the item with the list as parent appends it, so it becomes row i, which
        // SetRow then looks up.
        auto* item = new QTreeWidgetItem(this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        SetRow(i, *m->GetToolpath(i));
    }
}

void CToolListCtrlEx::SetRow(int row, const mcToolpath& toolpath) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    // Each write below reports the row changed; none of them is the user's.
    const FlagGuard filling(filling_);
    item->setText(0, QString::fromStdString(toolpath.GetName()));
    const mcTool* tool = toolpath.GetTool();
    // A toolpath may have no tool; -1 then picks the first picture of the table.
    item->setIcon(0, KindIcon(tool ? static_cast<int>(tool->GetType()) : -1));
    item->setCheckState(0, toolpath.IsVisible() ? Qt::Checked : Qt::Unchecked);
}

void CToolListCtrlEx::Rebuild() {
    Fill();
    // Has to follow Fill, not run inside it: SelectRow does nothing while filling_ is set. For the
    // same reason a Rebuild made under another guard fills the rows but selects none.
    if (const mcToolpathManager* m = Manager()) SelectRow(m->GetCurrentIndex());
}

void CToolListCtrlEx::SelectRow(int index) {
    // topLevelItem returns null past the last row, so an index that is too large is ignored like a
    // negative one.
    QTreeWidgetItem* item = index >= 0 && !filling_ ? topLevelItem(index) : nullptr;
    if (!item) return;
    // The manager chose this row already: selecting it is no user's change.
    const FlagGuard filling(filling_);
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

bool CToolListCtrlEx::RewriteRowOf(const mcToolpath& toolpath) {
    const mcToolpathManager* m = Manager();
    const int row = m ? m->GetToolpathIndex(toolpath.GetId()) : -1;
    // The manager may already know a toolpath that has no row here yet; false tells the caller
    // that nothing was rewritten.
    if (row < 0 || !topLevelItem(row)) return false;
    SetRow(row, toolpath);
    return true;
}

int CToolListCtrlEx::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Single selection mode means there is at most one entry; -1 stands for none.
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
}

void CToolListCtrlEx::OnSelectionChanged() {
    mcToolpathManager* m = Manager();
    const int row = SelectedRow();
    // Changes made by the list itself, or while it is hidden, must not alter the current toolpath.
    if (filling_ || !isVisible()) return;
    bool selected = false;
    {
        // Making a toolpath current can lead back to this list; with the flag set, SelectRow and
        // the change handlers ignore such calls. The block ends the guard before the signal goes
        // out, so a receiver is free to select or rebuild rows.
        const FlagGuard filling(filling_);
        selected = SelectToolpathRow(m, row, leftPress_);
    }
    if (selected) emit RowSelected(row);
}

void CToolListCtrlEx::OnItemChanged(QTreeWidgetItem* item) {
    mcToolpathManager* m = Manager();
    if (filling_ || !isVisible()) return;
    // Keeps row updates caused by showing or hiding the toolpath from being handled as another
    // click on a box.
    const FlagGuard filling(filling_);
    // No change when the text or icon changed, not the box.
    CheckToolpathRow(m, indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
}

void CToolListCtrlEx::OnDoubleClick() {
    int command = 0;
    {
        const FlagGuard filling(filling_);
        command = ToolpathRowDoubleClicked(Manager(), SelectedRow());
    }
    // Zero means there is nothing to run. The command is posted after the guard has ended, so
    // filling_ is back to its earlier value by then.
    if (command) PostCommand(command);
}

void CToolListCtrlEx::mousePressEvent(QMouseEvent* event) {
    // The selection changes inside the press: only then did the mouse choose the row.
    const FlagGuard press(leftPress_);
    // The guard has just set the flag to true, so this line corrects it for the other buttons. The
    // base handler then changes the selection while the flag holds, and the guard restores it
    // afterwards.
    leftPress_ = event->button() == Qt::LeftButton;
    QTreeWidget::mousePressEvent(event);
}

QString CToolListCtrlEx::GetToolTipText(int row, int hitFlags) const {
    // The flags are compared as a whole, so a value other than kOnItemIcon counts as off the icon.
    return QString::fromStdString(ToolpathRowToolTip(Manager(), row, hitFlags == kOnItemIcon));
}

bool CToolListCtrlEx::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    // The icon follows the check box: the swatch column marks where it starts.
    const QRect row = visualRect(index);
    // For a row starting at x = 0 the icon zone runs from 19 up to but not including 39: the 16
    // pixels of the icon plus 4 more.
    const bool onIcon = index.isValid() && help->pos().x() >= row.left() + kSwatchX &&
                        help->pos().x() < row.left() + kSwatchX + kIconSize + 4;
    const QString text = index.isValid() ? GetToolTipText(index.row(), onIcon ? kOnItemIcon : 0) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport());
    // The event is reported as handled, so the base class does not show a tooltip of its own.
    return true;
}

void CToolListCtrlEx::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // The viewport's width leaves out a vertical scroll bar, so the column fills the visible area
    // exactly.
    setColumnWidth(0, viewport()->width());
}
