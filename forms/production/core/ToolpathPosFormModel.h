#pragma once
// The material setup form without its window: the material's thickness and Z
// zero, which act on the job's block at once, and the job position data (safe
// and start gaps, home point), which reaches the job only on OK.
//
//     ToolpathPosFormModel m(true);
//     m.pendingCommand = 33067;        // the toolpath command that asked for material
//     m.OnInitDialog();
//     m.controls.safeGap = 5;  m.OnOK();   // messages 160, 159, 149; saves "Material"
//
// The widget (ToolpathPosForm.h) copies its controls into `controls` before each
// call and back after a reload. Messages go through utMessageBox.h (ids 160, 159,
// 149, type 0x80), the windows through uiJobSetupHost.h. Lengths are in the job's
// units. User-interface thread only.
#include <cstdint>
#include <functional>

#include "mcMaterialBlock.h"
#include "mcToolpathPosData.h"

// What OK and Cancel compare against.
struct PosFormSettings {
    bool valid = false;
    bool zZeroOnTop = true;
    double thickness = 0.0;
    double safeZ = 0.0;  // absolute: the material surface plus the safe gap
    double homeX = 0.0, homeY = 0.0, homeZ = 0.0;
};

// The controls as the model sees them (ids in ToolpathPosForm.h).
struct ToolpathPosFormControls {
    int zZeroIndex = 0;      // 0 top (1048), 1 bottom (1049)
    double thickness = 0.0;  // 1050
    double safeGap = 0.0;    // 1046
    double startGap = 0.0;   // 1894
    double homeX = 0.0, homeY = 0.0, homeZ = 0.0;  // 1043, 1044, 1045
};

inline constexpr unsigned kThicknessNotPositiveText = 160;
inline constexpr unsigned kSafeGapNotPositiveText = 159;
inline constexpr unsigned kHomeBelowSafeText = 149;
inline constexpr const char* kMaterialSection = "Material";

class ToolpathPosFormModel {
public:
    // `groupBox`: the form styles its group box (toolpath commands pass true
    // unless Ctrl is held). Reads the block and copies the job position data.
    explicit ToolpathPosFormModel(bool groupBox);

    void OnInitDialog();
    void Reload();
    void Store();
    PosFormSettings Gather();

    // The edit's value: a thickness that is not finite or not above 0 is ignored
    // (OK refuses it later).
    void OnThicknessChanged(double value);
    void OnThicknessKillFocus(double value);
    void OnZZeroClicked(int index);
    // False while working or when a message refused OK (the form stays open); a
    // safe gap of 0 or less is then replaced by its default and the start gap
    // held to that default, so that the next OK stores what the form shows.
    bool OnOK();
    void OnCancel();

    bool GroupBox() const { return groupBox_; }
    const mcToolpathPosData& Position() const { return position_; }
    const PosFormSettings& Opening() const { return opening_; }
    double Thickness() const { return thickness_; }

    int pendingCommand = 0;
    ToolpathPosFormControls controls;
    // Set while a thickness edit is applied (the spin control clears it too).
    bool editing = false;
    // Writes `controls` into the window: OK calls it when it replaced a value
    // (the safe gap by its default, home Z raised), before the message says so.
    std::function<void()> showControls;

private:
    void ReadBlock();
    void ShowReplacedValues();
    void ApplyThickness();
    std::int32_t ZOriginKind() const;
    void ShowMaterialAndOrigin();
    void RestoreMaterialAndOrigin();

    bool groupBox_;
    int zZeroIndex_ = 0;
    double thickness_ = 0.0;
    mcMaterialBlock openingBlock_;  // what Cancel puts the Z range back from
    mcToolpathPosData position_;
    PosFormSettings opening_;
    bool materialWasShown_ = true;
    bool originWasShown_ = true;
};
