#pragma once
// The tool database dialog: the window over mcToolDatabaseModel (forms/production/
// core). Every control carries its numeric id as object name; the dialog binds
// each to the model's control of that id and forwards edits, choices, spins,
// clicks, tree selections, label edits, expansions and drops to the model, then
// shows the model's state again (Sync). It holds no rules of its own.
//
//     mcToolDatabaseDialog dlg(nullptr, {0, 1, 3}, current, "", true, true);
//     if (dlg.DoModal() == 1) std::unique_ptr<mcTool> tool = dlg.GetSelectedToolCopy();
//
// The file dialogs of Import and Export go through SetToolDbFileHook, which tests
// fill; by default they are the toolkit's. Dragging in the tree scrolls it while
// the cursor is within 20 pixels of its top or bottom edge: after 500 ms, then a
// line every 100 ms.
//
// User-interface thread only.
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "utTaskPanelDlg.h"

class mcDrawVectorButton;
class mcTool;
class mcToolDatabaseModel;
class QEventLoop;
class QTreeWidgetItem;

// Chooses a tool file: save or open, with the dialog as parent; empty for Cancel.
using mcToolDbFileHook = std::function<std::string(bool save, QWidget* parent)>;
void SetToolDbFileHook(mcToolDbFileHook hook);  // empty: the toolkit's file dialogs

// The filter and default suffix of the file dialogs.
inline constexpr const char* kToolDbFileFilter = "Tool Definition Files (*.tool *.tool_db)";
inline constexpr const char* kToolDbDefaultSuffix = "tool";

// The database tree: drops go to the model, auto-scroll while dragging near an edge.
class mcToolDbTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit mcToolDbTree(QWidget* parent = nullptr);
    // Called with (dragged item, target item, upper half) when something is dropped.
    std::function<void(QTreeWidgetItem*, QTreeWidgetItem*, bool)> onDrop;
    // Called (after the editor has closed) when Return ends a name edit that
    // changed nothing: a click on the tool already selected opens the editor,
    // and the Return that follows chooses the tool.
    std::function<void()> onUnchangedReturn;

    static constexpr int kScrollBand = 20;         // pixels from the top or bottom edge
    static constexpr int kFirstScrollDelay = 500;  // ms
    static constexpr int kScrollRepeat = 100;      // ms
    QTimer& ScrollTimer() { return scrollTimer_; }
    // One tick of the drag scroll: a line up or down.
    void ScrollTick();
    // The cursor of a drag at `y` in the viewport: starts (500 ms) the scroll in
    // the edge bands, stops it elsewhere.
    void UpdateDragScroll(int y);

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QTimer scrollTimer_;
    QString nameBeforeEdit_;
    int scrollDirection_ = 0;
};

class mcToolDatabaseDialog : public utTaskPanelDlg {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 272;

    mcToolDatabaseDialog(const mcTool* toolToEdit, const std::vector<int>& allowedKinds, const mcTool* preselect,
                         const std::string& wrongKindMessage, bool allowSizeEdit, bool showPassDepth,
                         QWidget* parent = nullptr);
    ~mcToolDatabaseDialog() override;

    // Shows the dialog modally; 1 for OK, 2 for Cancel.
    int DoModal();
    // Opens without waiting (tests): as DoModal, but returns at once.
    void OpenForTest();
    int Result() const { return result_; }

    std::unique_ptr<mcTool> GetSelectedToolCopy() const;
    std::unique_ptr<mcTool> GetToolCopyByName(const std::string& name) const;

    mcToolDatabaseModel& Model() { return *model_; }
    mcToolDbTree* Tree() const { return tree_; }
    mcDrawVectorButton* ProfileButton() const { return profile_; }
    // The widget of a control id, or null.
    QWidget* ControlWidget(int id) const;
    // The tree item of the list entry at `index`, or null.
    QTreeWidgetItem* ItemOfEntry(int index) const;

    // Refills the tree: one item per entry (end markers excepted), each under the
    // item of its enclosing group, found through an entry-to-item table.
    void FillTree();
    // Shows the model's state in the controls.
    void Sync();

    bool OnInitDialog() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return or Enter that no field kept for itself (a name being edited in the
    // tree, the notes) presses OK; so does the Return that ends a name edit
    // which changed nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void Connect();
    void Finish(int result);
    void OnCommand(int id);
    // OK, when it is shown and enabled.
    void OnReturn();
    int EntryOfItem(const QTreeWidgetItem* item) const;
    void SelectTreeItemOfModel();

    std::unique_ptr<mcToolDatabaseModel> model_;
    mcToolDbTree* tree_ = nullptr;
    mcDrawVectorButton* profile_ = nullptr;
    std::unordered_map<int, QWidget*> controls_;
    std::vector<QTreeWidgetItem*> items_;                       // by entry index
    std::unordered_map<const QTreeWidgetItem*, int> entryOfItem_;
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    bool syncing_ = false;
    int result_ = 0;
    QEventLoop* loop_ = nullptr;
    QString baseTitle_;
};
