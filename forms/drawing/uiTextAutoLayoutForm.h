#pragma once
// The text creation form of the drawing toolbox (commands 32831 Text and 33055
// Text Layout): the words, the face (with previews) or single-line font, style
// and justification, and either a text height at an anchor (simple mode,
// template 344) or a box the text is fitted into (automatic layout, template
// 279). Clicking in the design view with the text entry tool places simple
// text there. The logic is uiTextAutoLayoutFormModel's (view2d/core); controls
// are named by their ids and every edit reaches the model at once.
//
//     auto form = std::make_unique<uiTextAutoLayoutForm>(false);   // simple mode
//     form->OnInitDialog();            // text entry tool active, a face chosen
//
// User-interface thread only.
#include <memory>

#include "uiDrawingPanelDialog.h"
#include "vcTextFormModel.h"

class uiFontPreviewCombo;

class uiTextAutoLayoutForm : public uiDrawingPanelDialog {
    Q_OBJECT
public:
    static constexpr int kAutomaticTemplate = 279, kSimpleTemplate = 344;
    static constexpr int kTextEdit = 1000, kLargeEditButton = 1252;
    static constexpr int kTrueTypeRadio = 1035, kSingleLineRadio = 1287;
    static constexpr int kFaceList = 1246, kSingleLineList = 1254;
    static constexpr int kBold = 1202, kItalic = 1203;
    static constexpr int kJustifyRadios[3] = {1021, 1022, 1023};
    static constexpr int kHeight = 1074, kHeightUnits = 1201, kWidth = 1073, kWidthUnits = 1200;
    static constexpr int kSpacingRadios[3] = {1004, 1005, 1006};
    static constexpr int kVerticalList = 1247, kHorizontalList = 1248;
    static constexpr int kAnchorX = 1075, kAnchorY = 1076;
    static constexpr int kApply = 1, kClose = 2;
    // The face previews' height in pixels.
    static constexpr int kPreviewHeight = 25;

    explicit uiTextAutoLayoutForm(bool automatic);
    ~uiTextAutoLayoutForm() override;

    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    uiTextAutoLayoutFormModel& Model() const { return *model_; }

private:
    void BuildCommonControls(bool automatic);
    void BuildModeControls(bool automatic);
    void UpdateControlStates();
    void ShowFontKind();
    std::unique_ptr<uiTextAutoLayoutFormModel> model_;
    uiFontPreviewCombo* faces_ = nullptr;
    bool loading_ = false;
};

// The text form's commands (32831, 33055) and its tools; called at start-up.
void uiRegisterTextForms();
