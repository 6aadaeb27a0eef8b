#pragma once
// The polyline form (template 457) beside the polyline tool: the next point
// typed as a position, an angle and length, or an offset (the group whose
// field takes the focus decides), add, finish and take back, and the cursor
// read-outs the tool reports. Controls are named by their ids; the logic is
// uiPolylineFormModel's (view2d/core).
//
//     auto form = std::make_unique<uiPolylineForm>();
//     form->OnInitDialog();   // "vcDrawPolylineTool" active, selection cleared
//
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcDrawingFormModelPolyline.h"

class uiPolylineForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 457;
    uiPolylineForm();
    ~uiPolylineForm() override;

    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    uiPolylineFormModel& Model() const { return *model_; }

protected:
    // Focus-in of an entry field chooses its group (entry mode).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateControlStates();
    std::unique_ptr<uiPolylineFormModel> model_;
    bool inUpdate_ = false;
};
