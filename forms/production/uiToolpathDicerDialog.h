#pragma once
// The tiling window (template 622): one floating tool window, made on first use
// and kept, that switches tiling on and off, takes the panel size, mode and
// overlap, sets the toolpath list's layout up, picks a panel, and paints the
// panels over the design through the document's draw callbacks. Its rules are
// mcDicerModel's (mcDicerRules.h); this widget binds controls by id.
//
//     uiToolpathDicerDialog::Toggle();     // command 33354 after its checks
//
// User-interface thread only.
#include <QWidget>

#include <functional>

#include "CorvaneCadDoc.h"
#include "mcDicedPanel.h"
#include "mcDicerRules.h"

class CCalcEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

class uiToolpathDicerDialog : public QWidget, private vcdDrawDocEventCB, private mcDicedPanelMonitor {
    Q_OBJECT
public:
    explicit uiToolpathDicerDialog(QWidget* parent = nullptr);
    ~uiToolpathDicerDialog() override;

    // The one window, or null before the first use.
    static uiToolpathDicerDialog* Instance();
    // Shows the window (made when needed), or hides it when shown.
    static void Toggle();

    void ShowDialog();
    // Hides the window and switches tiling off.
    void HideDialog();
    // The close button: with Ctrl held the window goes and tiling stays.
    void OnClose();
    // The select tool's click in the design view; true when it picked a panel.
    bool SelectPanelAt(const gePoint2& point);

    mcDicerModel& Model() { return model_; }
    // Controls from the layout and the settings.
    void Reload();
    void Refresh();
    void FillPanelList();

private:
    bool OnDrawDocument(CorvaneCadDoc* document, vcCadView* view, bool before) override;
    bool OnPanelManagerCreated(mcDicedPanelManager*) override { return Changed(); }
    bool OnPanelManagerDestroyed(mcDicedPanelManager*) override { return Changed(); }
    bool OnPanelsSetUp(mcDicedPanelManager*) override { return Changed(); }
    bool OnTilingEnabledChanged(mcDicedPanelManager*) override { return Changed(); }
    bool Changed();
    void Store();
    void Apply();
    void Quietly(const std::function<void()>& change);

    mcDicerModel model_;
    QCheckBox* tiling_ = nullptr;
    QRadioButton* modes_[3] = {nullptr, nullptr, nullptr};
    CCalcEdit* width_ = nullptr;
    CCalcEdit* height_ = nullptr;
    CCalcEdit* overlap_ = nullptr;
    QComboBox* panels_ = nullptr;
    QCheckBox* allPanels_ = nullptr;
    QLabel* fault_ = nullptr;
    QLabel* images_[3] = {nullptr, nullptr, nullptr};
    bool reloading_ = false;
};
