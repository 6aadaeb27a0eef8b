#pragma once
// The toolpath list panel (template 200), always under the toolpath toolbox:
// the job's toolpaths in the manager's order (CToolListCtrlEx), buttons to move
// the current toolpath up and down and to show or hide the management window,
// a context menu of show/hide commands, and the two check boxes of the 2D
// toolpath previews (the preview layer's visibility and the cutter widths).
//
//     uiSetFormFactory(200, [] { auto l = std::make_unique<CToolpathListDialog>(GetToolpathManager());
//                                l->OnInitDialog(); return l; });
//
// The panel follows the manager through its monitor part and holds no toolpath
// between notifications. Without an open document the preview boxes are left as
// they are; with one whose preview layer does not exist yet, both show the
// indeterminate state and the cutter-width box is disabled.
// User-interface thread only.
#include "mcToolpath.h"  // the manager's inline members need the complete type
#include "mcToolpathManager.h"
#include "utTaskPanelDlg.h"

class CToolListCtrlEx;
class QCheckBox;
class QToolButton;

class CToolpathListDialog : public utTaskPanelDlg, private mcToolpathMonitor {
    Q_OBJECT
public:
    static constexpr int kTemplate = 200;
    // The context menu's commands, in menu order.
    static constexpr int kFirstMenuCommand = 33379;  // = kToolpathListFirstMenuCommand
    static constexpr int kLastMenuCommand = 33384;

    explicit CToolpathListDialog(mcToolpathManager& manager, QWidget* parent = nullptr);
    ~CToolpathListDialog() override;

    bool OnInitDialog() override;
    void RebuildList();
    void UpdateMoveButtons();
    void UpdatePreviewChecks();
    void OnPreviewLayerClicked();
    void OnCutterWidthClicked();
    void OnManageClicked();
    // The context menu at the position (list coordinates) of a right click; no
    // menu off the rows. Answers whether a menu was shown.
    bool OnRightClick(const QPoint& at);
    // A menu command for the row (33379-33384); false for another command.
    bool RunMenuCommand(int command, int row);

private:
    void ToolpathChanged(mcToolpath* toolpath) override;
    void CurrentToolpathChanged(mcToolpath* toolpath) override;
    void ToolpathListChanged() override;

    CToolListCtrlEx* list_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QCheckBox* previews_ = nullptr;
    QCheckBox* cutterWidth_ = nullptr;
};
