#pragma once
// The layer bar (template 413): the small form in the drawing toolbox that shows
// the active layer in an editable list with state icons, renames it in place,
// shows, hides, locks and colours it, makes a new layer, picks the active sheet
// and opens or closes the layer window. It watches the layer manager as a
// monitor and follows every change made elsewhere. The main frame makes it
// through the form factory of template 413 (uiRegisterDrawingForms).
//
//     auto bar = std::make_unique<uiLayerSelection>(nullptr);   // filled when a document opens
//
// None of the bar's changes records undo; a new layer does. At most one bar
// exists. User-interface thread only.
#include "utTaskPanelDlg.h"
#include "vcCadLayer.h"

class CorvaneCadDoc;
class QCheckBox;
class QComboBox;
class QSlider;
class uiColourButton;

class uiLayerSelection : public utTaskPanelDlg, public vcCadLayerMonitor {
    Q_OBJECT
public:
    static constexpr int kTemplate = 413;

    // Replaces any other bar.
    explicit uiLayerSelection(vcCadLayerManager* layers);
    ~uiLayerSelection() override;
    static uiLayerSelection* Instance();

    void LayerChanged(vcCadLayer* layer) override;
    void ActiveLayerChanged(vcCadLayer* layer) override;
    void LayersChanged() override;

    void Rebuild();
    vcCadLayer* CurrentLayer() const;
    // The list's edit ended: renames the current layer, or shows its name again.
    void OnRenameInPlace();

private:
    void BuildControls();
    void UpdateControls();
    void OnLayerChosen(int index);
    void OnSheetChosen(int index);
    void OnVisible(bool on);
    CorvaneCadDoc* Document() const;

    bool rebuilding_ = false;
    QComboBox* layers_ = nullptr;
    QComboBox* sheets_ = nullptr;
    QCheckBox* visible_ = nullptr;
    QCheckBox* locked_ = nullptr;
    uiColourButton* colour_ = nullptr;
    QWidget* newLayer_ = nullptr;
    QWidget* window_ = nullptr;
};
