#pragma once
// The layer window (template 422): one modeless window in the process that lists
// the open document's layers and shows, hides, locks, colours, renames,
// reorders, creates and deletes them. It watches the layer manager as a monitor,
// so changes made elsewhere (the layer bar, scripts, undo) show at once. Its
// rules are uiLayerRules.h's; this widget binds controls by id.
//
//     ToggleLayerManagementDialog();                      // command 33259, the bar's 1418
//     ShowLayerManagementDialog(&doc.GetCadLayerManager(), true, nullptr);
//     const uiLayerWindowPlacement p = SaveLayerManagementPlacement();   // window layout
//
// Close and Escape hide the window; it lives until the program ends or a new one
// replaces it. Without a document its monitor has no manager and the list is
// empty. User-interface thread only.
#include <QRect>

#include "uiFloatingLayout.h"
#include "utTaskPanelDlg.h"
#include "vcCadLayer.h"

class CorvaneCadDoc;
class QCheckBox;
class QIcon;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class uiColourButton;

class uiLayerManagementDialog : public utTaskPanelDlg, public vcCadLayerMonitor {
    Q_OBJECT
public:
    static constexpr int kTemplate = 422;
    static constexpr int kMinWidth = 180;
    static constexpr int kMinHeight = 380;
    static constexpr int kSelectLayerObjectsCommand = 33141;

    // Replaces any other instance; installs the program-wide shortcuts.
    explicit uiLayerManagementDialog(vcCadLayerManager* layers);
    ~uiLayerManagementDialog() override;
    static uiLayerManagementDialog* Instance();

    // ---- monitor -----------------------------------------------------------------------
    void LayerChanged(vcCadLayer* layer) override;
    void ActiveLayerChanged(vcCadLayer* layer) override;
    void LayersChanged() override;

    // ---- what the controls do (public for the bar and tests) ----------------------------
    void Rebuild();
    // The shared new-layer command (control 1406 and the layer bar).
    static void OnNewLayerCommand(vcCadLayerManager* layers, QWidget* parent);
    void OnDeleteLayer();
    void OnShowOrHideAll();
    void OnApplyName();
    vcCadLayer* SelectedLayer() const;
    QListWidget* List() const { return list_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillList();
    bool RowsMatch(const std::vector<vcCadLayer*>& listed) const;
    // pictures: the row images by their number (1 to 4, LayerRowImage).
    void ShowRow(QListWidgetItem* item, const vcCadLayer& layer, const QIcon* pictures);
    QListWidgetItem* RowOf(const vcCadLayer* layer) const;
    void SelectRow(const vcCadLayer* layer);
    void UpdateLayerControls();
    void UpdateUpDown();
    void UpdateAllVisibleBox();
    void OnRowSelected();
    void OnRowChanged(QListWidgetItem* item);
    void OnRowDoubleClicked(QListWidgetItem* item);
    void OnNameEdited();
    void OnMove(bool up);
    CorvaneCadDoc* Document() const;

    bool rebuilding_ = false;
    QListWidget* list_ = nullptr;
    QCheckBox* allVisible_ = nullptr;
    QWidget* up_ = nullptr;
    QWidget* down_ = nullptr;
    QLineEdit* name_ = nullptr;
    QWidget* applyName_ = nullptr;
    QCheckBox* visible_ = nullptr;
    QCheckBox* locked_ = nullptr;
    uiColourButton* colour_ = nullptr;
    QWidget* newLayer_ = nullptr;
    QWidget* deleteLayer_ = nullptr;
};

// Nothing without layers. Makes the window on first use; moves it to rect
// without activating it when given; then shows or hides it.
void ShowLayerManagementDialog(vcCadLayerManager* layers, bool show, const QRect* rect);
// Shows the window when hidden, hides it when shown, makes it when none exists;
// nothing without an open document.
void ToggleLayerManagementDialog();

// The window layout's entry "LayerManagementDialog": visibility and rectangle.
using uiLayerWindowPlacement = uiFloatingPlacement;
uiLayerWindowPlacement SaveLayerManagementPlacement();
// Shows or hides the window at the rectangle (made when shown and missing).
void RestoreLayerManagementPlacement(const uiLayerWindowPlacement& placement);
