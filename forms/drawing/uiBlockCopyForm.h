#pragma once
// The block copy form of the drawing toolbox (command 33133): a rectangular grid
// (rows 1432/1433, columns 1441/1442, gaps 1437 or offsets 1438, spacings 1014 and
// 1015) or a circular pattern (centre 1006/1007, items 1434/1435, total angle 1439
// or angle between 1440, angle 1005, rotate copies 1000) of the selection; the
// selection's width and height in 1012 and 1013; copy 1 and close 2. It owns its
// headless model (view2d/core vcBlockCopyFormModel.h) and binds controls to it by id.
//
//     auto form = std::make_unique<BlockCopyForm>();   // values from the profile
//     form->OnInitDialog();                            // selection read out, controls live
//
// While a copy runs the form is busy: its window is disabled and close does
// nothing. User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcBlockCopyFormModel.h"

class BlockCopyForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    BlockCopyForm();
    ~BlockCopyForm() override;
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    vcBlockCopyFormModel& Model() const { return *model_; }

private:
    // A radio, check box or field changed: read the controls, refresh the states.
    void ControlChanged();
    void OnSpin(int id, int qtStep);
    void UpdateControls();
    void ApplyBlockCopy();
    std::unique_ptr<vcBlockCopyFormModel> model_;
};

// The block copy (33133) and copy along vectors (33144) forms with their document commands.
void uiRegisterCopyForms();
