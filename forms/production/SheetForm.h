#pragma once
// The job setup form: the material block's units, size, thickness, Z zero, XY
// origin with its offset, and whether the design is scaled and centred with it.
//
//     auto form = std::make_unique<SheetForm>(&GetAppMaterialBlock(), SheetFormOptions::ForJobSetupCommand());
//     SheetForm* shown = form.get();
//     toolbox->ShowForm(std::move(form), 208, 158, 208);   shown->OnInitDialog();
//
// A thin window over SheetFormModel (forms/production/core): every control keeps
// its numeric id, its handler copies the controls into the model, calls it and
// writes the model's values back. The preview waits on one single-shot timer
// (kPreviewTimerId): 500 ms after an edit, 100 ms after a unit switch, 1000 ms at
// opening, whose tick puts the focus into the width edit. OK runs a preview still
// waiting before it applies. User-interface thread only.
#include <QTimer>

#include "SheetFormModel.h"
#include "uiDrawingPanelDialog.h"

class QButtonGroup;
class QLineEdit;

class SheetForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 208;
    static constexpr int kCaptionId = 158;

    SheetForm(mcMaterialBlock* jobBlock, const SheetFormOptions& options, QWidget* parent = nullptr);
    ~SheetForm() override;

    static int GetDialogTemplateId() { return kTemplateId; }

    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    bool OnSelectionChanged() override;

    SheetFormModel& Model() { return model_; }
    const QTimer& PreviewTimer() const { return timer_; }

    void OnOK();
    void OnCancel();

private:
    void Build();
    void Connect();
    // Widgets into the model's controls (not the units, which only the unit
    // radios change), and back.
    void ReadControls();
    void WriteControls();
    void WriteEnables();
    void UpdateImages();
    void UpdateImages(std::int32_t zOriginKind);
    void UpdateUnitLabels();
    void RestartTimer(int ms);
    void OnTimer();
    void OnUnitsClicked(bool inches);
    void OnSizeEdited(bool width);
    void OnEdited();
    QLineEdit* Edit(int id) const;

    SheetFormModel model_;
    QTimer timer_;
    QButtonGroup* units_ = nullptr;
    QButtonGroup* zZero_ = nullptr;
    QButtonGroup* xyOrigin_ = nullptr;
    // Set while the form writes its own controls, whose change signals then
    // mean nothing.
    bool writing_ = false;
    struct Writing {
        explicit Writing(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~Writing() { flag_ = was_; }
        bool& flag_;
        bool was_;
    };
};
