#pragma once
// The toolpath rows shared by the toolpath list panel and the management window:
// one column, one row per toolpath in the manager's order, its name, the icon of
// its tool kind, a check box for its visibility, and a 5 x 5 swatch of its
// preview colour over the icon's top-left corner.
//
//     auto* list = new CToolListCtrlEx(*this, this);   // the owning window is the monitor
//     list->Fill();               // every row from the manager
//     list->SetRow(i, *tp);       // one row after a change
//
// It also carries the row behaviour both windows share, by the rules of
// mcToolpathListRules.h: a row that becomes selected makes its toolpath current
// (selecting its vectors only when a left mouse press selected it, not a key),
// a check box shows or hides its toolpath, a double click edits the toolpath
// (command 32900). Changes made
// while the rows are being filled or selected from the manager are ignored, so
// a rebuild never makes another toolpath current.
//
// The control reads toolpaths by row index, through its owner's monitor part
// (nothing once the manager is gone), and holds no pointer to them: row i is the
// manager's toolpath i. User-interface thread only.
#include <QColor>
#include <QIcon>
#include <QSize>
#include <QTreeWidget>

class mcToolpath;
class mcToolpathManager;
class mcToolpathMonitor;
class QAbstractButton;
class QToolButton;

// The smallest size of the windows that hold the rows, kept while an edge is dragged.
QSize ToolpathListMinTrackSize();
// Both move buttons off with fewer than two toolpaths; else up when the current
// index is above 0 and down when below the last.
void UpdateToolpathMoveButtons(const mcToolpathManager* manager, QAbstractButton& up, QAbstractButton& down);
// The buttons beside the rows: 1024 (move up), 1025 (move down), 1427 (manage),
// each with its picture and tooltip text.
QToolButton* MakeToolpathListButton(QWidget* parent, int id);
// kEditToolpathCommand, posted on a double click, and the rows' rules.
#include "mcToolpathListRules.h"

class CToolListCtrlEx : public QTreeWidget {
    Q_OBJECT
public:
    // Where the swatch sits from the row's left and top edges, and its size.
    static constexpr int kSwatchX = 19;
    static constexpr int kSwatchSize = 5;
    // Hit-test flag for the row's icon (the tooltip names the tool there only).
    static constexpr int kOnItemIcon = 2;

    CToolListCtrlEx(const mcToolpathMonitor& owner, QWidget* parent = nullptr);

    // Deletes every row and adds one per toolpath.
    void Fill();
    // Rewrites text, icon and check state of the row.
    void SetRow(int row, const mcToolpath& toolpath);
    // Fill, then select the manager's current row.
    void Rebuild();
    // Selects the row and scrolls it into view; nothing while filling or below 0.
    void SelectRow(int index);
    // The row of the toolpath rewritten; false when it has none.
    bool RewriteRowOf(const mcToolpath& toolpath);
    bool IsFilling() const { return filling_; }

    // The tooltip of a row: the tool's name over the icon, else empty.
    QString GetToolTipText(int row, int hitFlags) const;
    // The swatch's colour: the preview colour in colour mode 1, else the menu colour.
    static QColor SwatchColour(const mcToolpath& toolpath);
    // The icon of a tool kind code; the image list's index is the code + 1.
    static QIcon KindIcon(int kindCode);

    // Null once the manager is gone.
    mcToolpathManager* Manager() const;

signals:
    // A row became selected by the user and its toolpath is current now.
    void RowSelected(int row);

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnSelectionChanged();
    void OnItemChanged(QTreeWidgetItem* item);
    void OnDoubleClick();
    int SelectedRow() const;

    bool filling_ = false;
    bool leftPress_ = false;  // a left mouse press is being handled
    const mcToolpathMonitor& owner_;
};
