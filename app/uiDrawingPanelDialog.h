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
//
// A typed value that does not parse must not become 0 in a shape. Buttons that
// use the values (create, apply, OK) start with TakeValues, which refuses with
// a message naming the field (AcceptEditValues, CCalcEdit.h) before the values
// are read; a paired model's acceptValues runs the same check, so a click in
// the view that would use the values asks it first:
//
//     connect(apply, &QPushButton::clicked, this, [this] { if (TakeValues()) model_->Apply(); });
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

    // Whether every reachable calculator edit that is not blank gives a value
    // (a refusal shows its message and focuses the field).
    bool AcceptValues();
    // AcceptValues, then the controls read into the values; false (nothing
    // read) on a refusal.
    bool TakeValues();

    // A form of the drawing toolbox pairs itself with its model (not owned) in
    // its constructor: the toolbox-page flag is set (its other forms and pages
    // go while it is shown), the tools find the model through the toolbox, and
    // the model's acceptValues checks this form's fields. A template, since the
    // model's class is known only to the forms' library.
    template <class Model>
    void PairWithModel(Model* model) {
        drawingModel_ = model;
        replacesOtherForms = true;
        model->acceptValues = [this] { return AcceptValues(); };
    }
    vcDrawingFormModel* GetDrawingModel() const { return drawingModel_; }

private:
    vcDrawingFormModel* drawingModel_ = nullptr;
};
