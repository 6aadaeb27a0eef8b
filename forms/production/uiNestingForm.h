#pragma once
// The nesting form of the drawing toolbox (command 33172): tool diameter 1805,
// clearance 1808, border gap 1005 (units 1806, 1809, 1810); rotation 1000 with its
// step 1814 (labels 1813, 1815); mirror 1816, part in part 1817, sheet from vector
// 1822; start corner 1450 to 1453, direction 1820/1821; copies of the selection
// 1825 with spin 1826 and apply 1833 (labels 1823, 1824); the document's sheets
// 1400; Nest 1 and close 2. It owns its headless model (forms/production/core
// uiNestingFormModel.h) and binds the controls to it by id; the nest tool is the
// design view's tool while it is open.
//
//     auto form = std::make_unique<uiNestingForm>();   // values from the profile
//     form->OnInitDialog();                            // units, copies, sheets
//
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "uiNestingFormModel.h"

class uiNestingForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    uiNestingForm();
    ~uiNestingForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    bool OnSelectionChanged() override;
    uiNestingFormModel& Model() const { return *model_; }

private:
    void UpdateControls();
    void EnableRotationControls();
    void FillSheetList();
    void OnNest();
    std::unique_ptr<uiNestingFormModel> model_;
    bool exchanged_ = false;
};

// Command 33172. Called by uiRegisterProductionForms.
void uiRegisterNestingForm();
