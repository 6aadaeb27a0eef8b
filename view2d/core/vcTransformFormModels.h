#pragma once
// The models of the drawing toolbox's move, size, rotate and mirror forms: the
// whole selection of the open document moved, scaled, turned or mirrored as one
// rigid group, one undo step per apply.
//
//     MoveFormModel m;                  // select tool in transform mode, selection watched
//     m.Init();                         // fields filled from the selection's box
//     m.x = 10; m.y = 20; m.ApplyMove();   // anchor moved to (10, 20), undo text 320
//
// Anchor numbers (radios 1090-1094): 0 top left, 1 top right, 2 bottom left,
// 3 bottom right, 4 centre of the selection's box; any other number is (0, 0).
// The anchors, the move mode and the size proportions are process-wide
// (vcTransformFormValues), never written to the profile. Fields are in the job's
// units. A field that is not a finite number, or an empty one (fieldsComplete
// false), beeps and changes nothing; so does a size factor that comes out not
// finite or not positive. Without a document, for an empty selection or an
// invalid box the applies do nothing. User-interface thread only.
#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"
#include "vcDrawingFormModel.h"

// Undo description ids.
inline constexpr int kMoveUndoId = 320, kSizeUndoId = 305, kRotateFormUndoId = 304;
// "Some selected objects cannot be rotated ...", shown with flags 0x80.
inline constexpr int kCannotRotateMessageId = 425;
inline constexpr unsigned kCannotRotateMessageFlags = 0x80;
// Differences below these ask for no change: move and rotate, size.
inline constexpr double kMoveRotateThreshold = 0.0001, kSizeThreshold = 0.001;

struct vcTransformValues {
    int moveAnchor = 4;
    bool moveAbsolute = true;
    int sizeAnchor = 4;
    bool sizeKeepProportions = true;
    int rotateAnchor = 4;
};
// The process-wide values; tests put them back with vcResetTransformFormValues.
vcTransformValues& vcTransformFormValues();
void vcResetTransformFormValues();

// The anchor point of `anchor` on `box` (the table above).
gePoint2 vcTransformAnchorPoint(const geBox2& box, int anchor);

// The part the four forms share: opening with the select tool, the selection
// monitor with its re-entrancy guard, the enabled states and recording a transform.
class vcTransformFormModel : public vcDrawingFormModel {
public:
    ~vcTransformFormModel() override;

    // The form's fields, captions and radios: enabled unless the watched
    // selection is there and empty.
    bool ControlsEnabled() const;

    // vcSelectionMonitor
    void SelectionChanged() override;
    void SelectionTransformed() override { Refresh(); }

protected:
    // toolName: the tool whose being active makes the destructor switch the
    // select tool back to plain selection ("" for none).
    vcTransformFormModel(std::string toolName, int selectMode);
    // The form's own refresh after a selection change or transform.
    virtual void Refresh() = 0;
    // Each form has its own re-entrancy counter.
    virtual int& ReentryCount() const = 0;
    // The selection's box, invalid without a document.
    static geBox2 SelectionBox();
    // Records `matrix` as one undo state `undoId` and applies it to the
    // selection with composite updates suspended; redraws and refreshes.
    void RecordAndApply(int undoId, const geMatrix3& matrix);
};

class MoveFormModel : public vcTransformFormModel {
public:
    MoveFormModel();
    ~MoveFormModel() override;

    double x = 0.0, y = 0.0;
    // False: the fields are emptied and disabled (no box).
    bool haveBox = false;
    bool AnchorsEnabled() const { return ControlsEnabled() && vcTransformFormValues().moveAbsolute; }

    // OnInitDialog's steps.
    void Init();
    // The fields from the selection's box: the anchor in absolute mode, (0, 0) in relative mode.
    void UpdateFromSelection();
    // An anchor radio (0..4) or the absolute/relative radios.
    void ChooseAnchor(int anchor);
    void ChooseAbsolute(bool absolute);
    void ApplyMove();

protected:
    void Refresh() override;
    int& ReentryCount() const override;
};

class SizeFormModel : public vcTransformFormModel {
public:
    SizeFormModel();
    ~SizeFormModel() override;

    double width = 0.0, height = 0.0;
    double oldWidth = 0.0, oldHeight = 0.0;
    bool widthEditedLast = true;
    bool updating = false;
    bool haveBox = false;
    bool applyEnabled = false;

    void Init();
    void UpdateFromSelection();
    // The fields' change notifications (the form passes the typed value).
    void WidthChanged(double value);
    void HeightChanged(double value);
    // The proportions box (1000) clicked.
    void KeepProportionsClicked(bool checked);
    void UpdateOtherDimension();
    void ApplySize();

protected:
    void Refresh() override;
    int& ReentryCount() const override;

private:
    // The width or height handler: ignored while updating or when the other old
    // dimension is 0; a positive value enables apply and follows proportions.
    void DimensionChanged(bool isWidth, double value);
};

class RotateFormModel : public vcTransformFormModel {
public:
    RotateFormModel();
    ~RotateFormModel() override;

    double angle = 0.0;  // degrees, counter-clockwise
    // Fixed at the first rotation after a reset (selection change, anchor radio).
    gePoint2 pivot;

    void Init();
    void ChooseAnchor(int anchor);
    void ApplyRotate();
    void SelectionChanged() override;

protected:
    void Refresh() override;
    int& ReentryCount() const override;
};

class MirrorFormModel : public vcTransformFormModel {
public:
    MirrorFormModel();
    ~MirrorFormModel() override;

    bool copy = false;
    // Disabled while a toolpath outline is selected.
    bool CopyEnabled() const;
    void Init() { Refresh(); }
    // A direction button: MirrorSelection with the copy box, then the states.
    bool Mirror(int direction);

protected:
    void Refresh() override;
    int& ReentryCount() const override;
};
