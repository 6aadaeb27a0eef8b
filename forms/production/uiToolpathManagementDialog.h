#pragma once
// The floating toolpath management window (template 423): the toolpath rows as
// in the toolpath list panel, a show-all/hide-all switch, and fields to rename
// the current toolpath and edit its notes. Its rules are
// uiToolpathManagementDialogModel's; this window binds controls by id to them.
//
//     ShowToolpathManagementDialog(true);          // made on first use, then shown
//     ToolpathManagementDialogPlacement p = SaveToolpathManagementDialogPlacement();
//     RestoreToolpathManagementDialogPlacement(p); // the document's window layout
//
// There is at most one. Closing it (its close button, the title bar, Escape)
// hides it; shown again, it comes back where it was. User-interface thread only.
#include <QRect>
#include <QString>

#include "mcToolpath.h"  // the manager's inline members need the complete type
#include "mcToolpathManager.h"
#include "uiFloatingLayout.h"
#include "utTaskPanelDlg.h"

class CToolListCtrlEx;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

class uiToolpathManagementDialog : public utTaskPanelDlg, private mcToolpathMonitor {
    Q_OBJECT
public:
    static constexpr int kTemplate = 423;

    explicit uiToolpathManagementDialog(mcToolpathManager& manager, QWidget* parent = nullptr);
    ~uiToolpathManagementDialog() override;
    // The single instance, or null.
    static uiToolpathManagementDialog* Instance();

    bool OnInitDialog() override;
    void OnCancel() { hide(); }
    void UpdateMoveButtons();
    void UpdateDetails();
    void UpdateAllVisibleCheck();
    void OnAllVisibleClicked();
    void OnNameChanged();
    void OnNotesChanged();
    void OnApply();
    void RebuildList();
    void SelectRow(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ToolpathChanged(mcToolpath* toolpath) override;
    void CurrentToolpathChanged(mcToolpath* toolpath) override;
    void ToolpathListChanged() override;

    bool filling_ = false;
    CToolListCtrlEx* list_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QCheckBox* allVisible_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QWidget* apply_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* notesLabel_ = nullptr;
};

// Makes the window when there is none (over the program's toolpath manager);
// with a rectangle, moves it there without activating it; then shows or hides it.
void ShowToolpathManagementDialog(bool show, const QRect* rect = nullptr);
// Deletes the window (tests, and the program's end).
void DestroyToolpathManagementDialog();

// ---- the document's window layout ------------------------------------------------
// Its visibility and rectangle, registered under kToolpathWindowLayoutName at start-up.
using ToolpathManagementDialogPlacement = uiFloatingPlacement;  // exists false: never made
ToolpathManagementDialogPlacement SaveToolpathManagementDialogPlacement();
// Nothing for a placement whose window did not exist.
void RestoreToolpathManagementDialogPlacement(const ToolpathManagementDialogPlacement& placement);

// Start-up wiring of toolpath management: the machining-time estimate that
// toolpaths cache, the document's template host and its missing-layers dialog,
// the toolpath list panel (form 200), the information block under the toolpath
// toolbox's pages, and the commands 32957 and 33359-33361.
// Called once by uiRegisterProductionForms.
void uiRegisterToolpathManagement();
