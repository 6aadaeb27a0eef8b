#pragma once
// The wrap text dialog's headless half: lays one selected one-line text block
// along one selected vector through the block's own operations (txtBlock.h),
// as one undo step. Pressing Apply again before anything else happens takes
// the previous wrap back first, so the user can adjust and re-apply.
//
//     vcWrapTextModel m;        // select tool (mode 0) active, selection watched
//     m.SetScaleSlider(50);     // 1.5 x
//     m.Apply();                // one undo step (494); again: replaces it
//
// Values are in the job's units; the scale slider runs 0..100 with 25 at 1.0
// (ScaleFromSlider). A distance or scale that is not a finite number, or a
// selection other than exactly one contour and one one-line text, disables
// Apply and makes it do nothing. The keep-size choice is process-wide, shared
// by every dialog while the program runs. User-interface thread only.
#include <string>

#include "utUuid.h"
#include "vcDrawingFormModel.h"

class txtBlock;
class vcCadContour;

namespace uiWrapTextId {
constexpr int kApply = 1, kClose = 2;
constexpr int kKeepSizeOn = 1001, kKeepSizeOff = 1002;
constexpr int kFractionSlider = 1477, kFractionLabel = 1474, kFractionCaptionA = 1475, kFractionCaptionB = 1476;
constexpr int kScaleSlider = 1481;
constexpr int kPositionAbove = 1470, kPositionOn = 1471, kPositionBelow = 1472;
constexpr int kDistance = 1468, kDistanceUnits = 1469;
constexpr int kReverse = 1000;
constexpr int kJustifyLeft = 1479, kJustifyCentre = 1022, kJustifyRight = 1023;
constexpr int kAlignOn = 1480, kAlignOff = 1482;
// Always enabled: the selection hint.
constexpr int kHint = 1466;
}  // namespace uiWrapTextId

// Undo batch kind and text of every wrap; the message of a kept-size text
// longer than its vector.
inline constexpr int kWrapTextUndoId = 494, kWrapTextTooLongMessage = 493;

class vcWrapTextModel : public vcDrawingFormModel {
public:
    static constexpr int kScaleSliderMax = 100, kScaleSliderOne = 25;
    static constexpr int kFractionMin = 10, kFractionMax = 100;

    vcWrapTextModel();
    ~vcWrapTextModel() override;

    // ---- values (what the controls show) ------------------------------------------------------
    static bool& KeepSize();
    int fraction = 100;          // percent of the vector a fitted text covers, 10..100
    double scale = 1.0;          // 0.5..3, from the slider
    int position = 0;            // curvePosition: 0 above, 2 on, 4 below
    double distance = 0.0;       // from the vector, job units
    bool reverse = false;
    int justification = 2;       // 0 left, 2 centre, 1 right
    bool alignToCurve = true;

    // Slider position 0..100 and the scale it stands for (0 -> 0.5, 25 -> 1, 100 -> 3).
    static double ScaleFromSlider(int position);
    static int SliderFromScale(double scale);
    // The letter factor handed to txtBlock::ScaleLines with scale s (s != 1).
    static double LetterFactor(double scale);
    int ScaleSliderPosition() const { return SliderFromScale(scale); }
    void SetScaleSlider(int position);
    // "%d%%" of the fraction.
    std::string FractionText() const;

    // ---- control states -------------------------------------------------------------------------
    // Exactly one contour and one text block of one line selected.
    bool SelectionUsable() const;
    // Apply and the value controls: a usable selection and finite values.
    bool ControlsEnabled() const;
    // The fraction slider, its label and captions: controls enabled, keep size off.
    bool FractionEnabled() const;

    // ---- Apply ----------------------------------------------------------------------------------------
    // True when the text was wrapped (one undo step of kind 494).
    bool Apply();
    const utUuid& GetLastWrap() const { return lastWrap_; }

    // vcSelectionMonitor: forgets the last wrap and the scale.
    void SelectionChanged() override;

    // Tests: keep size back on.
    static void ResetProcessValues();

private:
    bool FindSelection(txtBlock*& text, vcCadContour*& contour) const;
    bool ValuesUsable() const;
    void UndoLastWrap(CorvaneCadDoc& doc);
    bool Wrap(CorvaneCadDoc& doc, txtBlock& text, const vcCadContour& contour);

    utUuid lastWrap_{};
    bool busy_ = false;  // set while Apply changes the document itself
};
