#pragma once
// The headless half of every drawing-toolbox form: which design-view tool it
// drives, its last-used values in the profile, the job's units as it shows
// them, and the two ways it changes the document (add a new shape, or replace
// the single selected one in one undo step that keeps its identity).
//
//     CCircleFormModel model;            // values from the profile, select tool (mode 1)
//     model.InitDialog();                // its tool active; loads from an editable selection
//     model.CreateShape(false);          // one undo entry; or Close() back to the select tool
//
// The Qt form binds its controls to a model by control id and calls these; the
// tools find the model as the view shell's current drawing form and check its
// class (dynamic_cast) before calling it. A model holds no document pointer:
// each operation looks up the open document (CorvaneCadDoc::GetOpen) and does
// nothing without one. The model watches the document's selection while it
// lives (vcSelectionMonitor). Values are in the job's units as entered.
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "vcSelectionList.h"

class CorvaneCadDoc;
class vcCadObject;

// Description id of every replacing step (batch, delete and create).
inline constexpr int kReplaceShapeUndoId = 342;
// Create-button captions: "Create" and "Apply".
inline constexpr int kCreateCaptionId = 341, kApplyCaptionId = 340;
// Units labels: millimetres, inches.
inline constexpr int kUnitsLabelMM = 125, kUnitsLabelInch = 126;
// The refusal beep of an empty or invalid field.
inline constexpr int kRefuseBeepHz = 2000, kRefuseBeepMs = 250;

class vcDrawingFormModel : public vcSelectionMonitor {
public:
    // toolName: the tool the form drives ("vcDrawCircleTool"), section: its profile section.
    vcDrawingFormModel(std::string toolName, std::string section);
    // Hands the view back to the select tool when the form's own tool is still active.
    ~vcDrawingFormModel() override;

    const std::string& GetToolName() const { return toolName_; }
    const std::string& GetSection() const { return section_; }

    // ---- units ----------------------------------------------------------------------------
    static bool InMM();
    static int UnitsLabelId() { return InMM() ? kUnitsLabelMM : kUnitsLabelInch; }
    static int DefaultDecimals() { return InMM() ? 3 : 4; }
    // Field against selected shape: 0.001 mm, 0.0001 in.
    static double CompareTolerance() { return InMM() ? 0.001 : 0.0001; }

    // ---- opening and closing --------------------------------------------------------------------
    // The constructor's document step: the select tool with keep-mode off and
    // `selectMode`, and the selection watched. Forms call it from their constructor.
    void OpenWithSelectTool(int selectMode);
    // OnInitDialog's steps: the form's tool made active; a single editable
    // selection is loaded (SelectionChanged), anything else selected is cleared.
    void InitDialog();
    // The close button: the toolbox form closed, the select tool in mode 0.
    // The form may be gone afterwards; touch nothing of it.
    void Close();

    // ---- what each form says ----------------------------------------------------------------------
    // True when the single selected object is one this form can edit.
    virtual bool SelectionIsEditable() { return false; }
    // 340 (apply) or 341 (create).
    int CreateCaption() { return SelectionIsEditable() ? kApplyCaptionId : kCreateCaptionId; }
    // The Qt form reloads its controls from the model (UpdateData false), and
    // refreshes enabled states and captions; empty headless.
    std::function<void()> onValuesChanged;
    std::function<void()> onControlStatesChanged;
    // Cleared by the Qt form while a field the shape needs is empty: creating
    // then only beeps.
    bool fieldsComplete = true;
    // Set by the Qt form: checks its fields before a click in the view uses
    // them, and on a refusal names the field in a message and gives it the
    // focus. Unset (headless): the values are taken as they are.
    std::function<bool()> acceptValues;
    bool AcceptValues() const { return !acceptValues || acceptValues(); }

    // vcSelectionMonitor
    bool CanSelect(vcCadObject*) override { return true; }

    // ---- profile ------------------------------------------------------------------------------------
    // Each read keeps the fallback when the stored text is not a finite number or
    // fails `valid`; doubles are written with "%1.10f".
    double ReadDouble(const char* key, double fallback, bool (*valid)(double) = nullptr) const;
    int ReadInt(const char* key, int fallback, int lo, int hi) const;
    void WriteDouble(const char* key, double value) const;
    void WriteInt(const char* key, int value) const;

    // ---- document changes ---------------------------------------------------------------------------
    // The create tail: the active layer (made visible), the object added on the
    // active sheet, a creation undo state `undoId`, optionally selected, the
    // read-out and view refreshed. Null (nothing added) without a document,
    // object or active layer.
    static vcCadObject* AddNewShape(CorvaneCadDoc& doc, std::unique_ptr<vcCadObject> object, int undoId,
                                    bool select);
    // Replaces `old` by `replacement` in one undo step (342): attributes and
    // identifier copied, the old object's layer (or the active one) made visible,
    // the new object selected. Null without change when there is no layer.
    static vcCadObject* ReplaceShape(CorvaneCadDoc& doc, vcCadObject* old, std::unique_ptr<vcCadObject> replacement);
    // The refusal beep.
    static void Refuse();
    // The single selected object, or null.
    static vcCadObject* SingleSelected(CorvaneCadDoc& doc);

protected:
    void NotifyValuesChanged() const {
        if (onValuesChanged) onValuesChanged();
    }
    void NotifyControlStates() const {
        if (onControlStatesChanged) onControlStatesChanged();
    }

private:
    std::string toolName_, section_;
};

// Finite and > 0 (sizes), finite (coordinates): profile validators.
bool vcIsPositiveValue(double v);
bool vcIsFiniteValue(double v);
