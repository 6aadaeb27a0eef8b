#pragma once
// The texture form in the toolpath toolbox (template 274, caption 333, icon
// 274): a thin window over uiTextureFormModel (forms/toolpath/core), controls by
// id. Command 33059 opens it; re-editing a texture toolpath ("TextureForm")
// opens it on that one. Buttons 1179 and 1180 save and load vector texture files
// through the desktop's file dialogs, or through the hook tests install.
//
//     auto form = std::make_unique<uiTextureForm>(true);
//     uiShowToolpathForm(std::move(form), 274, 333, 274);   then OnInitDialog
//
// User-interface thread only.
#include <functional>
#include <string>

#include "uiMachiningTemplateDialog.h"
#include "uiTextureFormModel.h"

class uiTextureForm : public uiMachiningTemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 274;
    static constexpr int kCaptionId = 333;
    static constexpr int kIconId = 274;
    static constexpr int kCommand = 33059;

    explicit uiTextureForm(bool inTaskPanel, QWidget* parent = nullptr);
    ~uiTextureForm() override;

    uiToolpathFormModel& Model() override { return model_; }
    uiTextureFormModel& TextureModel() { return model_; }

    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    QString GetToolName(int controlId) override;
    // save: controls into the model (an overlap above 99 % becomes 99 %);
    // otherwise the model into the controls.
    void DoDataExchange(bool save);

    void OnCalculate();
    void OnSaveTexture();
    void OnLoadTexture();
    void OnSliderMoved(int slider);

private:
    void Build();
    void RunToolDialog(bool edit);
    // Sets each field's range, then AcceptEditValues.
    bool AcceptTextureValues();

    uiTextureFormModel model_;
};

// The file dialogs' stand-in: given save (true) or open and the start path,
// the chosen path or "" for Cancel. Null: the desktop's dialogs.
void SetTextureFileDialogHook(std::function<std::string(bool save, const std::string& start)> hook);

// Command 33059 and the form's editing hook; called once at start-up.
void uiRegisterTextureForm();
