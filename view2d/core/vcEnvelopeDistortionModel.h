#pragma once
// The model of the envelope distortion dialog: wraps the selected vectors in a
// new envelope distorter (vcContourEnvelopeDistorter, design/vcEnvelopeDistorter.h)
// or bends the selected 3D components through the model manager, and, once one
// envelope distorter alone is selected, offers to move it, to edit its
// envelope's nodes or to make the distortion permanent.
//
//     uiDistortComponentModel m;      // select tool in transform mode, selection watched
//     m.SetDistortMode(1);            // the last selected vector is the guide curve
//     m.ApplyDistortion();            // one undo step (769), node editing after
//
// The envelope starts as the box of what is distorted (mode 0), or follows one
// guide curve (mode 1: the last selected object) or two (mode 2: the last two);
// a guide is an open vector (IsDistortableContour) and stays in the drawing.
// Which controls are live, the information text and the two pictures follow
// the selection (GetStates); the Qt dialog shows them and forwards its buttons.
// A component's guide-shaped envelope is built here from the guides, the
// components' faces' box giving the height a single guide is offset by.
// User-interface thread only.
#include <functional>
#include <string>
#include <vector>

#include "CorvaneCadDoc.h"
#include "vcDrawingFormModel.h"

class vcCadObject;

inline constexpr int kDistortUndoId = 769;
// Information texts: unsuitable, suitable; second guide usable or not; first
// guide usable or not.
inline constexpr unsigned kDistortUnsuitableText = 545, kDistortSuitableText = 546;
inline constexpr unsigned kDistortGuide2Text = 842, kDistortNoGuide2Text = 843;
inline constexpr unsigned kDistortGuide1Text = 844, kDistortNoGuide1Text = 845;

// What the dialog shows; the control ids are the dialog's.
struct uiDistortControlStates {
    bool modesEnabled = true;        // radios 2000-2002
    bool distortEnabled = false;     // button 1
    bool envelopeEnabled = false;    // 1996, 1995 and 1026
    bool selectEnvelopeChecked = false;  // 1996
    bool editNodesChecked = false;       // 1995
    std::string info;                // 1673
    int suitablePicture = 0;         // picture 545's index
    int unsuitablePicture = 0;       // picture 544's index
};

class uiDistortComponentModel : public vcDrawingFormModel, public vcdDrawDocEventCB {
public:
    static constexpr int kModeBox = 0, kModeOneGuide = 1, kModeTwoGuides = 2;

    // The draw-event callback registered with the open document; there the
    // select tool in transform mode and the selection watched.
    uiDistortComponentModel();
    // The bases unregister the callback and detach the monitor.
    ~uiDistortComponentModel() override;

    const uiDistortControlStates& GetStates() const { return states_; }
    int GetDistortMode() const { return distortMode_; }

    // SelectEnvelope, then the control states.
    void OnInitDialog();
    // A radio: 0, 1 or 2; anything else is ignored.
    void SetDistortMode(int mode);
    // The select tool in transform mode, sticky; 1996 checked, 1995 not.
    void SelectEnvelope();
    // The node-editing tool; 1995 checked, 1996 not.
    void EditEnvelopeNodes();
    // Judges the selection for the mode; always false (nothing to exchange).
    bool UpdateControlStates();
    // Command 1: true when the drawing changed (one undo step).
    bool ApplyDistortion();
    // Command 1026: the single selected distorter made permanent.
    bool FinishDistortion();

    // The Qt dialog gives the design view the keyboard focus; empty headless.
    std::function<void()> onFocusDesignView;

    // vcSelectionMonitor
    void SelectionChanged() override { UpdateControlStates(); }
    void SelectionCleared() override { UpdateControlStates(); }
    // vcdDrawDocEventCB: draws nothing.
    bool OnDrawDocument(CorvaneCadDoc*, vcCadView*, bool) override { return false; }

private:
    bool DistortVectors(CorvaneCadDoc& doc, const utUuid& layerId);
    bool DistortComponents(CorvaneCadDoc& doc, const utUuid& layerId, const std::vector<utUuid>& components);
    void FocusDesignView() const {
        if (onFocusDesignView) onFocusDesignView();
    }

    int distortMode_ = kModeBox;
    uiDistortControlStates states_;
};

// A selection of one envelope distorter (either kind): the dialog's editing state.
bool IsSingleEnvelopeDistorter(const vcSelectionList& selection);
