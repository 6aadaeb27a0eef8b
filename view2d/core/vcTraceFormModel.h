#pragma once
// The bitmap tracing form's headless half: the tracing settings and their
// bounds, the colour list of the bitmap under trace, the live preview on the
// bitmap, and Trace, which turns the chosen regions into vectors in one undo
// step. The Qt form (forms/drawing uiFitVectorsForm.h) shows exactly what this
// holds and forwards its sliders, buttons and settle timer here.
//
//     vcTraceFormModel m;            // bitmap select tool, selection watched, settings loaded
//     m.OnSelectionSettled();        // a second after the selection stopped changing
//     m.SetCornerSlider(82);         // corner limit 0.982
//     m.Trace();                     // vectors over the bitmap; one undo step (419)
//
// Settings are process-wide (every form shares them), read from the profile
// section "uiFitVectorsForm" and the engine's "TraceBitmap" when a model is
// made, from a bitmap's parameters ("fvf..." keys) when a bitmap is chosen, and
// written back to both. Every number read from a profile, a file or a slider
// is kept within its bounds; one that is not a finite number keeps the current
// value.
//
// Trace shows an indeterminate status-bar progress with Cancel (uiProgressBar);
// a cancelled trace adds nothing. With "replace" checked, a second trace of the
// same selection takes the first back, but only while the first is still the
// newest undo step, so a trace never undoes the user's other work.
//
// The document-facing steps are virtual so that the form's tests can run it
// over a fake. User-interface thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imImage.h"
#include "utUuid.h"
#include "vcDrawingFormModel.h"

class imgIndexedImage;
class vcCadBitmap;
class vcCadToolpathOutline;

namespace uiFitVectorsId {
constexpr int kTrace = 1, kClose = 2;
constexpr int kColourMode = 1001, kThresholdMode = 1002;
constexpr int kModeSlider = 1255, kModeLabel = 1280;
constexpr int kFirstSwatch = 1258;  // colour i: 1258 + i
constexpr int kClearColours = 1279, kHighlightPicker = 1018;
constexpr int kColourCaption = 1278, kColourGroupLabel = 1257;
constexpr int kCornerSlider = 1281, kCornerLabel = 1282, kCornerReset = 1285;
constexpr int kAreaSlider = 1288, kAreaLabel = 1289, kAreaReset = 1291;
constexpr int kReplace = 1292, kNothingToTrace = 1274, kHiddenControl = 1277;
// Check box of colour i: 1000 for colour 0, 1002 + i for the others.
constexpr int CheckBox(int colour) { return colour == 0 ? 1000 : 1002 + colour; }
}  // namespace uiFitVectorsId

// String ids: caption, "cannot be traced" message, undo text, progress text.
inline constexpr int kTraceCaptionId = 417, kTraceFailedMessage = 418, kTraceUndoId = 419, kTraceProgressText = 420;

struct vcTraceSettings {
    static constexpr int kMinColours = 2, kMaxColours = 16;
    static constexpr double kMinThreshold = 0.01, kMaxThreshold = 0.99;
    static constexpr double kMinArea = 1.0, kMaxArea = 10.0;

    bool useColours = true;     // false: threshold mode
    int numColours = 16;
    double threshold = 0.5;     // of full brightness
    bool linkColours = true;    // checked colours traced as one region; always on after loading
    int highlightRed = 200, highlightGreen = 0, highlightBlue = 0;
    double minArea = 2.0;       // smallest region kept, pixels
};

class vcTraceFormModel : public vcDrawingFormModel {
public:
    static constexpr int kMaxColourList = 16;
    static constexpr int kCornerSliderMax = 100;
    static constexpr double kMinCornerLimit = 0.1, kMaxCornerLimit = 5.0, kDefaultCornerLimit = 1.0;
    // The grey every dark entry shows in the threshold preview.
    static constexpr int kThresholdPreviewGrey = 100;

    // What the form enables and shows.
    struct States {
        bool modeGroupEnabled = false;  // 1001, 1002, 1255 and their captions, 1257
        bool colourGroupShown = false;  // 1278, 1018, 1279, 1257, the swatches and check boxes
        bool pickerEnabled = false;     // 1018
        bool nothingToTraceShown = true;  // 1274
        bool traceEnabled = false;      // 1
        bool closeEnabled = true;       // 2
        bool replaceEnabled = false;    // 1292
    };

    vcTraceFormModel();
    ~vcTraceFormModel() override;

    static vcTraceSettings& Settings();
    // Tests: settings back to their initial values.
    static void ResetProcessValues();

    // ---- sliders and their labels -----------------------------------------------------------
    // 1255: 2..16 colours, or the threshold 1..99 percent.
    int ModeSliderMin() const;
    int ModeSliderMax() const;
    int ModeSliderPosition() const;
    std::string ModeSliderText() const;  // "%d" or "%1.2f"
    void SetModeSlider(int position);
    void ChooseColourMode(bool colours);
    // 1281: position 100 - a, a = (limit - 0.1) / 4.9 x 100 truncated (1.0 shows 82).
    static int CornerSliderFromLimit(double limit);
    static double CornerLimitFromSlider(int position);
    int CornerSliderPosition() const;
    std::string CornerText() const;  // "%d%%"
    void SetCornerSlider(int position);
    void ResetCornerLimit();         // 1285: exactly 1.0
    // 1288: the minimum area 1..10.
    int AreaSliderPosition() const;
    std::string AreaText() const;    // "%d"
    void SetAreaSlider(int position);
    void ResetMinArea();             // 1291: 2

    // ---- colours ----------------------------------------------------------------------------------
    int ColourCount() const { return colourCount_; }
    imColour Colour(int i) const;
    bool IsColourChecked(int i) const;
    void SetColourChecked(int i, bool checked);
    void ToggleColour(int i);        // swatch 1258 + i
    void ClearColours();             // 1279
    void SetHighlight(int red, int green, int blue);

    // ---- form state -------------------------------------------------------------------------------
    const States& GetStates() const { return states_; }
    bool replacePrevious = true;     // 1292
    bool HasTracedBefore() const { return tracedBefore_; }
    const utUuid& GetRememberedBitmap() const { return rememberedBitmap_; }

    // Enables and shows by the selection, refreshes the preview on the bitmap
    // and stores the settings in it. False without a document.
    virtual bool UpdateControlStates();
    // The settle timer's tick: loads the chosen bitmap's settings.
    virtual void OnSelectionSettled();
    // True when vectors were added.
    virtual bool Trace();
    // The close button: the bitmap forgotten, the form closed.
    void CloseForm();

    // The Qt form restarts its one-second settle timer from here.
    std::function<void()> onRestartSettleTimer;
    // vcSelectionMonitor
    void SelectionChanged() override;

    // ---- persistence (public for tests) ---------------------------------------------------------
    void LoadProfile();
    void SaveProfile() const;
    void WriteBitmapParameters(vcCadBitmap& bitmap) const;
    void ReadBitmapParameters(vcCadBitmap& bitmap);

    // ---- the images handed to the engine (public for tests) -----------------------------------------
    // Each source pixel a 2 x 2 block, row y from the bitmap's row y (rows from
    // the bottom). Null when nothing can be traced; `index` is the index to trace.
    std::unique_ptr<imgIndexedImage> BuildThresholdImage(const vcCadBitmap& bitmap, unsigned& index) const;
    std::unique_ptr<imgIndexedImage> BuildColourImage(const vcCadBitmap& bitmap, unsigned& index) const;
    static std::unique_ptr<imgIndexedImage> BuildOutlineImage(const imImage& image, unsigned& index);

protected:
    // The traceable bitmap (one selected), or the selected toolpath outline with an image.
    vcCadBitmap* SelectedBitmap() const;
    vcCadToolpathOutline* SelectedOutlineImage() const;
    void MarkTraced();
    void ForgetBitmap();
    States states_;

private:
    void UpdateColourPreview(vcCadBitmap& bitmap);
    std::unique_ptr<imgIndexedImage> DoubledImage(int width, int height) const;
    bool AddTrace(CorvaneCadDoc& doc, std::unique_ptr<class vdContourGroup> group);

    int colourCount_ = 0;
    std::array<imColour, kMaxColourList> colours_{};
    std::uint16_t checked_ = 0;
    imPalette paletteCopy_{};
    utUuid rememberedBitmap_{};
    utUuid lastTrace_{};  // undo step of the last trace
    bool tracedBefore_ = false;
    bool busy_ = false;   // set while Trace changes the document itself
};
