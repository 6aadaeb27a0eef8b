#pragma once
// The measuring form (template 348) of the edit toolbox: mode radios (1001
// point to point, 1002 vector), the point group's read-outs and the vector
// group's, and Close (2). It owns its headless model (view2d/core
// uiMeasureFormModel.h), which activates the measuring tool, hears it as a
// monitor and decides every text; the form only copies the model's texts,
// group visibility and panel image states into the controls by id.
//
//     auto form = std::make_unique<uiMeasureForm>();
//     form->OnInitDialog();            // tool active, point mode, read-outs empty
//
// uiRegisterMeasureForm() registers the form with the document command 33127.
// Destroying the form gives the design view back to the select tool.
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "uiMeasureFormModel.h"

class uiMeasureForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 348;
    uiMeasureForm();
    ~uiMeasureForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    uiMeasureFormModel& Model() const { return *model_; }

private:
    void Build();
    std::unique_ptr<uiMeasureFormModel> model_;
};

void uiRegisterMeasureForm();
