#pragma once
// The headless half of the text creation form (uiTextAutoLayoutForm): its
// layout settings, the face and single-line font lists, reading a selected
// text's settings, and Apply, which makes the text and replaces it on every
// later Apply in one undo step that keeps its UUID.
//
//     uiTextAutoLayoutFormModel model(false);      // simple mode; "CreateText" values read
//     model.Initialise(false);                     // the text entry tool active, a face chosen
//     model.text = "Sign";  model.OnViewClick(10, 20);   // Apply at the clicked anchor
//
// Two modes, fixed at construction: simple (a text height at an anchor the
// user types or clicks with the text entry tool) and automatic layout (the
// text fitted into a box that follows the selection). Lengths are in the job's
// units as entered. A text block carries its settings as "_txtAL_" parameters
// (txtLayoutSettings.h) or, when made by older versions, as "altd" values; the
// legacy ones are read only.
//
// Bad input: stored values that are not finite, radio indexes out of range and
// a units flag other than 0 or 1 take their defaults (the flag: the job's
// units). Apply refuses an empty text (message 364) and, in simple mode, a
// height not above 0 or an invalid anchor (silently).
//
// User-interface thread only.
#include <functional>
#include <string>
#include <vector>

#include "geBox.h"
#include "txtLayoutSettings.h"
#include "utUuid.h"
#include "vcDrawingFormModel.h"

class vcCadObject;

// Undo and message ids of the form.
namespace uiTextFormText {
constexpr int kAutomaticCaption = 363, kSimpleCaption = 366;
constexpr int kEmptyText = 364;
constexpr int kReplaceUndo = 365, kCreateUndo = 366;
constexpr int kMissingFont = 854;  // "%s"
constexpr const char* kFailedToCreate = "Failed to create text";
constexpr const char* kNoActiveLayer = "ERROR: No active layer!";
}  // namespace uiTextFormText

class uiTextAutoLayoutFormModel : public vcDrawingFormModel {
public:
    static constexpr const char* kToolName = "vcTxtEntryTool";
    static constexpr const char* kSection = "CreateText";
    static constexpr int kAutomaticCommand = 33055;
    // The face chosen when none is asked for, and the single-line font.
    static constexpr const char* kDefaultFace = "Times New Roman";
    static constexpr const char* kDefaultSingleLineFont = "Century";

    // Kept while the program runs, shared by every form.
    struct SharedValues {
        int faceIndex = -1;          // "FontIndex"
        int singleLineIndex = -1;    // "CorvaneFontIndex"
        bool missingFontWarning = true;
        utUuid editedText{};         // the block the next Apply replaces (nil: none)
    };
    static SharedValues& Shared();
    static void ResetSharedForTests();
    // The installed TrueType faces in list order; by default the families the
    // system's font set lists. Tests pin the list; an empty function restores.
    static void SetFaceSource(std::function<std::vector<std::string>()> source);
    // The family fontconfig would use for a name it does not hold; empty when
    // there is none. Tests may replace it; an empty function restores.
    static void SetFaceMatcher(std::function<std::string(const std::string&)> matcher);

    // The text form behind a drawing form, when it is one that is alive (no
    // cast of a form that is being destroyed); null otherwise.
    static uiTextAutoLayoutFormModel* FromDrawingForm(vcDrawingFormModel* form);

    explicit uiTextAutoLayoutFormModel(bool automatic);
    ~uiTextAutoLayoutFormModel() override;

    // ---- values the form shows -------------------------------------------------------------
    txtLayoutSettings settings;   // settings.autoLayout is the mode
    std::string text;
    std::vector<std::string> faces;            // the face list (control 1246)
    std::vector<std::string> singleLineFonts;  // the single-line list (control 1254)
    int selectedFace = -1, selectedSingleLine = -1;
    bool IsAutomatic() const { return settings.autoLayout; }
    const geBox2& GetTextBox() const { return settings.textBox; }
    bool IsBusy() const { return busy_; }

    // Radio button index of a justification value and back (0 → 0, 2 → 1, 1 → 2).
    static int JustificationRadio(int justification);
    static int JustificationFromRadio(int radio);

    // ---- the form's steps --------------------------------------------------------------------
    // OnInitDialog: Ctrl held turns the missing-font warning off for good; the
    // lists filled, the entry tool active, the box from the selection or the
    // material, a selected text's settings read, the font selected.
    void Initialise(bool ctrlHeld);
    // A text block's settings into the form; false (nothing read) for anything else.
    bool ReadTextSettings(vcCadObject* object);
    // Selects the face or single-line font of the settings, refreshes the form.
    void ShowSettings();
    void SelectTrueTypeFont();
    void SelectSingleLineFont();
    // The chosen face (list index) or single-line font becomes the settings' font.
    void ChooseFace(int index);
    void ChooseSingleLineFont(int index);
    // The width and height edits in automatic mode: both above 0 rebuild the box
    // with that size about its centre.
    void SetBoxSize(double width, double height);
    // Apply (button 1) is enabled: a text and, in simple mode, a height above 0.
    bool CanApply() const;
    // True when a text was made (or replaced).
    bool Apply();
    // A click of the text entry tool: simple mode anchors the text there and applies.
    void OnViewClick(double x, double y);

    // The selection is exactly the text the next Apply replaces.
    bool IsEditedTextSelected() const;
    // While held, the selection callbacks are ignored (as during a click's Apply).
    void HoldSelectionCallbacks(bool hold) { busy_ = hold; }

    // Called by the Qt form: the edit's highlighted characters are removed.
    std::function<void()> onClearEditSelection;

    // vcDrawingFormModel / vcSelectionMonitor
    bool SelectionIsEditable() override;
    void SelectionChanged() override;
    void SelectionTransformed() override;
    void SelectionCleared() override;

private:
    void ReadProfile();
    void WriteProfile() const;
    bool ReadLegacySettings(vcCadObject& object);
    int FindFace(const std::string& name) const;
    void RedrawBox() const;
    void ClearEditSelection() const {
        if (onClearEditSelection) onClearEditSelection();
    }
    bool busy_ = false;
    // The mode of the text last read (its own, while the form keeps its mode).
    bool readAutomatic_ = true;
};
