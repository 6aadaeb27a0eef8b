#pragma once
// The selection tool: picks, box-selects, moves, scales and rotates design
// objects on the design view, and the base of the handle-based tools (node
// editing, holding tabs, nesting, bitmap selection ...), which override the
// four operations it adds (CanSelectObject, SetHandleCursor, HitTestHandles,
// UpdateTransformPermissions) and keep its press, move, release and painting.
//
//     vcRegisterSelectTool();                       // before a document makes its tools
//     doc.ActivateSelectTool(1, true);              // transform mode, sticky
//     view.OnLButtonDown(0, p); view.OnMouseMove(1, q); view.OnLButtonUp(0, q);
//
// Two modes: selection (a click picks, Shift adds and removes, a drag draws a
// selection box: leftwards it selects what it crosses, rightwards what lies
// inside) and transform (eight sizing handles, a centre handle and four
// rotation handles around the selection's box, shown by the selection's
// permission bits; a drag of a handle or of the selection moves, scales or
// rotates it and the release commits one undo step; Ctrl at a release more
// than 2 pixels from the press duplicates instead).
//
// Units: world units of the job; every hit test uses the view's pick size in
// pixels over its scale. Drag feedback is drawn in RGB(20, 120, 120) over the
// view image saved at the first move.
//
// Failure: every entry point returns quietly without a design view or an open
// document; nothing is committed while the application is working or the job
// setup form shows. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"
#include "vcCadTool.h"
#include "vcGuideDragger.h"
#include "vcRubberBox.h"
#include "vcToolServices.h"

class arClass;
class vcCadLayerManager;
class vcCadObject;
class vcDesignView;
class vcSelectionList;
class vcObjectBoxIndex;

// What a tool of the selection family allows, fixed at construction.
struct vcSelectToolFlags {
    bool singlePick = false;         // no selection box, Shift adds nothing
    bool transformsAllowed = true;   // transform mode and arrow nudges
    bool snapping = true;            // the tool's snapping flag
    bool clearOnEmptyClick = true;   // a click on empty space clears the selection
    bool shiftOnlyPick = false;      // a click without Shift picks nothing
    bool boxSelection = true;        // the drag box may select
};

// Handle kinds (0: none).
namespace vcHandleKind {
constexpr int kNone = 0;
constexpr int kObject = 2;  // on a selected object: move
constexpr int kCornerMinMin = 4, kCornerMaxMin = 5, kCornerMaxMax = 6, kCornerMinMax = 7;
constexpr int kEdgeLeft = 8, kEdgeRight = 9, kEdgeTop = 10, kEdgeBottom = 11;
constexpr int kRotateMinMin = 12, kRotateMaxMin = 13, kRotateMaxMax = 14, kRotateMinMax = 15;
constexpr int kCentre = 16;
constexpr int kVerticalGuide = 25, kHorizontalGuide = 26;
}  // namespace vcHandleKind

// Transform permission bits (the kinds of vcCadObject::CanTransform).
namespace vcTransformBit {
constexpr unsigned kMove = 1, kRotate = 2, kOther = 4, kScaleCorners = 8, kScaleEdges = 16;
}  // namespace vcTransformBit

// Cursor resource ids the family shows (0 is the arrow); the system ones carry
// the Windows IDC numbers so the shell can map them.
namespace vcSelectCursor {
constexpr int kArrow = 0;
constexpr int kSizeNWSE = 32642, kSizeNESW = 32643, kSizeWE = 32644, kSizeNS = 32645, kSizeAll = 32646;
constexpr int kRotate = 316;
constexpr int kTransformMode = 457;
}  // namespace vcSelectCursor

// Undo text ids of the transforms.
namespace vcSelectUndoText {
constexpr int kTransform = 301, kNudge = 302, kMove = 303, kRotate = 304, kScale = 305;
}  // namespace vcSelectUndoText

// Whether a key is down now (virtual-key code; 0x10 Shift, 0x11 Ctrl, 0x12
// Alt). The Qt half installs the real one; unset, no key is down.
using vcKeyStateHook = std::function<bool(unsigned virtualKey)>;
void vcSetKeyStateHook(vcKeyStateHook hook);
bool vcIsKeyDown(unsigned virtualKey);

class vcSelectTool : public vcCadTool {
public:
    static constexpr std::uint32_t kDragColour = 0x787814;    // RGB(20, 120, 120)
    static constexpr std::uint32_t kBoxColour = 0x147878;     // RGB(120, 120, 20)
    static constexpr std::uint32_t kRotateOutline = 0xB40000;  // RGB(0, 0, 180)
    // Rotation handles stand this many pixels outside the box on both axes.
    static constexpr int kRotateHandleOffset = 9;
    // A Ctrl release farther than this from the press (x or y) duplicates.
    static constexpr int kCopyPixels = 2;

    // The select tool's flags.
    vcSelectTool(std::string name, CorvaneCadDoc* document);
    vcSelectTool(std::string name, CorvaneCadDoc* document, const vcSelectToolFlags& flags);
    ~vcSelectTool() override;

    // ---- the tool protocol -----------------------------------------------------------
    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    void OnUndoRedo(bool undo) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;
    void OnLButtonDblClk(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void ShowCursorLabel(vcCadView* view, const vcPixel& cursor, const gePoint2& world) override;
    void EraseFeedback(vcCadView* view) override;
    bool SnapPoint(vcCadView* view, const gePoint2& cursor, gePoint2& snapped, int& cursorHandle,
                   const gePoint2& reference) override;
    // Mode byte: transform mode; second byte: sticky.
    bool GetSelectMode(unsigned char& mode) const override;
    void SetSelectMode(unsigned char mode, unsigned char second) override;

    // ---- the four the family overrides -----------------------------------------------
    // Whether a click may select the object (box selection does not ask).
    virtual bool CanSelectObject(vcCadObject* object);
    // Shows the cursor of a handle kind.
    virtual void SetHandleCursor(vcCadView* view, int handleKind);
    // The handle kind under the point (0: none); its point into `handlePoint`
    // when given. `tolerance` in world units.
    virtual int HitTestHandles(vcCadView* view, const gePoint2& world, double tolerance, vcCadLayerManager* layers,
                               vcSelectionList* selection, gePoint2* handlePoint);
    // Whether every bit of the mask is permitted (false for an empty mask, out
    // of transform mode, without transforms, a document or a selection).
    virtual bool UpdateTransformPermissions(unsigned mask);

    // ---- other operations ------------------------------------------------------------
    // A ruler press: starts a new guide unless a guide drag is under way.
    void BeginGuideFromRuler(vcDesignView& view, const vcPixel& pixel, const gePoint2& world, bool vertical);
    // With transforms allowed sets transform mode and the sticky flag; without,
    // clears transform mode.
    void SetTransformMode(bool on, bool sticky);
    // The selection is not empty and holds an object of the class (with `all`:
    // only such objects).
    bool HasSelectedObjectsOfClass(vcCadView* view, const arClass& cls, bool all) const;

    // ---- state for the family and tests ----------------------------------------------
    const vcSelectToolFlags& GetFlags() const { return flags_; }
    bool IsTransformMode() const { return transformMode_; }
    bool IsSticky() const { return sticky_; }
    int GetActiveHandle() const { return activeHandle_; }
    bool IsDragging() const { return dragging_; }
    const geMatrix3& GetCurrentTransform() const { return transform_; }
    int GetUndoTextId() const { return undoTextId_; }
    unsigned GetPermissionBits() const { return permissions_; }
    vcGuideDragger& GetGuideDragger() { return guides_; }

    // The transform of a handle drag, as the drag computes it (exposed for the
    // family and tests). `shift`/`alt`: the keys held; returns the undo text id.
    struct DragInput {
        int handle = 0;
        gePoint2 handlePoint;  // the handle's point at the press
        geBox2 box;            // the selection's box at the press
        gePoint2 cursor;
        bool shift = false, alt = false;
    };
    static geMatrix3 ScaleTransform(const DragInput& in);
    static geMatrix3 RotateTransform(const DragInput& in, double* angleOut = nullptr);
    // The plain move (no snapping): cursor − handle point, Shift keeping the
    // larger component.
    static geVector2 MoveTranslation(const DragInput& in);

protected:
    // The pick tolerance of the view in world units.
    static double PickTolerance(const vcCadView* view);
    vcDesignView* DesignView(vcCadView* view) const;
    // Ends the drag state (handle kind, handle point, press box, dragging flag).
    void ClearDragState();
    // Leaves transform mode unless sticky.
    void LeaveTransformMode();
    void RefreshAfterChange(vcCadView* view);
    // An uncaptured move while a guide drag is pending: with the left button
    // down it captures the mouse and drags the guide (true: the move is taken),
    // without it the drag is cancelled. False when no guide drag is pending.
    bool ContinueGuideDrag(vcDesignView& view, unsigned flags, const vcPixel& client, const gePoint2& world);

    vcToolFeedback feedback_;
    vcSelectToolFlags flags_;
    vcPixel pressPixel_;
    gePoint2 pressWorld_;
    vcRubberBox box_;
    bool transformMode_ = false;
    bool sticky_ = false;
    geMatrix3 transform_ = IdentityMatrix2D();
    int undoTextId_ = vcSelectUndoText::kTransform;
    int activeHandle_ = vcHandleKind::kNone;
    geBox2 pressBox_;
    gePoint2 handlePoint_;
    bool dragging_ = false;
    std::uint32_t permissionKey_ = 0xFFFFFFFFu;
    unsigned permissions_ = 0;
    bool nudging_ = false;
    vcGuideDragger guides_;
    // The view image saved at the first move of a handle drag.
    vcBackgroundSlot savedView_;
    bool viewSaved_ = false;

private:
    void Pick(vcDesignView& view, unsigned flags, bool& hitSelected, bool& hitAny, bool& changed);
    bool BoxSelect(vcDesignView& view, const geBox2& box, bool crossing, bool shift);
    void DragHandle(vcDesignView& view, unsigned flags, const gePoint2& world);
    void CommitDrag(vcDesignView& view, unsigned flags, const vcPixel& client);
    geMatrix3 ComputeTransform(vcDesignView& view, unsigned flags, const gePoint2& world);
    void DrawHandles(vcDesignView& view);
    bool permissionsValid_ = false;
    // Draws the selection at the transform: plain contours from their points
    // flattened once per drag, everything else through its own DrawTransformed.
    void DrawSelectionTransformed(vcDesignView& view, const geMatrix3& transform);
    void FlattenForDrag(vcDesignView& view);
    // Keyed by the selected objects, never followed: the selection is walked
    // at each frame, so an object gone meanwhile is simply not drawn.
    std::unordered_map<const vcCadObject*, std::vector<gePoint2>> flattened_;
    std::vector<gePoint2> scratch_;
    // Box selection's tree over the document's objects.
    std::unique_ptr<vcObjectBoxIndex> boxIndex_;
    const vcCadLayerManager* boxIndexOwner_ = nullptr;
};

// Registers "vcSelectTool" with the tool factory and the design view's ruler
// hook; call before a document makes its tools.
void vcRegisterSelectTool();
