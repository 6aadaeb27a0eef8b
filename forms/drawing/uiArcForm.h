#pragma once
// The arc form (template 894) beside the three-click arc tool: start and end
// points, and the arc's shape as a radius, an arc height or a point on the arc
// (the radio group chooses). Only edits the user makes (textEdited) change the
// arc, so the form rewriting its own fields changes nothing. The logic is
// uiArcFormModel's (view2d/core); controls are named by their ids.
//
//     auto form = std::make_unique<uiArcForm>();
//     form->OnInitDialog();   // "vcArcTool" active
//
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcDrawingFormModelArc.h"

class uiArcForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 894;
    uiArcForm();
    ~uiArcForm() override;

    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    uiArcFormModel& Model() const { return *model_; }

private:
    void UpdateControlStates();
    // Reloads every field but the one the user is typing in.
    void ReloadAround(int id);
    std::unique_ptr<uiArcFormModel> model_;
    int editing_ = 0;
};
