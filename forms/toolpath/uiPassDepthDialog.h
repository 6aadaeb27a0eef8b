#pragma once
// The pass depth dialog (template 891): the passes of a profile cut drawn across
// a section of the material (uiPassDepthControl) and edited by hand, spread
// evenly, taken from the tool's stepdown or finished with a thinner last pass.
// A thin window over uiPassDepthModel (forms/toolpath/core); controls by id.
//
//     uiPassDepthDialog dialog(cutDepth, tool, form.depthData, this);
//     dialog.exec();            // OK writes the passes back, Cancel leaves them
//
// User-interface thread only.
#include <QDialog>
#include <QWidget>

#include "uiPassDepthModel.h"

class mcTool;
class uiPassDepthDialog;

// The diagram (control 1026): the block, the passes, the selected pass in red
// and the band of the last pass. Clicks pick, double-clicks add or delete.
class uiPassDepthControl : public QWidget {
    Q_OBJECT
public:
    // The five colours, as RGB.
    static constexpr unsigned kPassColour = 0x000000;
    static constexpr unsigned kMaterialColour = 0xF0B868;
    static constexpr unsigned kShadowColour = 0x808080;
    static constexpr unsigned kSelectionColour = 0xFF0A0A;
    static constexpr unsigned kLastPassColour = 0xF0935B;

    uiPassDepthControl(uiPassDepthDialog& dialog, QWidget* parent);
    const uiPassDepthGeometry& Geometry();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    uiPassDepthDialog& dialog_;
    uiPassDepthGeometry geometry_;
};

class uiPassDepthDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 891;

    uiPassDepthDialog(double cutDepth, const mcTool* tool, mcToolpathDepthData& target, QWidget* parent = nullptr);
    ~uiPassDepthDialog() override;

    uiPassDepthModel& Model() { return model_; }
    // Refills every control from the model.
    void Refresh();
    void ShowPass(int index);
    void accept() override;

private:
    void Build();
    void UpdateDescriptions();
    void OnPassTyped();
    void OnCountTyped();
    void OnLastPassTyped();

    uiPassDepthModel model_;
    uiPassDepthControl* diagram_ = nullptr;
    bool writing_ = false;
};
