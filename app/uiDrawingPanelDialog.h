#pragma once
// The base of the drawing toolbox's task-panel forms, the job setup and nesting
// forms among them: a utTaskPanelDlg whose group box 1986 wears the drawing
// forms' look (style 2: a light grey caption band over a white body, caption in
// bold), and whose controls are exchanged with the form's values through
// DoDataExchange.
//
//     class MyForm : public uiDrawingPanelDialog {
//         void DoDataExchange(bool save) override;   // save: controls -> values
//     };
//     form->OnInitDialog();   // base set-up, the group box styled, controls reloaded
//
// OnSelectionChanged is the hook the toolbox calls when the design's selection
// changes; forms override it to refresh their controls. User-interface thread only.
#include "utTaskPanelDlg.h"

class utXPGroupBox;
class vcDrawingFormModel;  // the drawing forms' headless half (view2d/core)

// The drawing forms' group box look.
void uiStyleDrawingGroupBox(utXPGroupBox* box);

class uiDrawingPanelDialog : public utTaskPanelDlg {
    Q_OBJECT
public:
    static constexpr int kGroupBoxId = 1986;

    explicit uiDrawingPanelDialog(QWidget* parent = nullptr, int templateId = 0);
    ~uiDrawingPanelDialog() override;

    bool OnInitDialog() override;
    // save: read the controls into the form's values; otherwise write them back.
    virtual void DoDataExchange(bool save) { (void)save; }
    bool UpdateData(bool save) {
        DoDataExchange(save);
        return true;
    }
    bool OnSelectionChanged() override { return true; }

    // A form of the drawing toolbox pairs itself with its model (not owned) in
    // its constructor: the toolbox-page flag is set (its other forms and pages
    // go while it is shown) and the tools find the model through the toolbox.
    void PairWithModel(vcDrawingFormModel* model) {
        drawingModel_ = model;
        replacesOtherForms = true;
    }
    vcDrawingFormModel* GetDrawingModel() const { return drawingModel_; }

private:
    vcDrawingFormModel* drawingModel_ = nullptr;
};
