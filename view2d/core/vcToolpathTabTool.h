#pragma once
// The holding-tab tool: places, slides and removes the holding tabs of the
// selected vectors on the design view. The holding-tabs form activates it by
// name ("vcToolpathTabTool") when it opens; apart from the tab gestures it is
// the select tool without transforms or a selection box, picking with Shift.
//
//     vcRegisterHandleTools();                    // with the select tool's registration
//     doc.SetActiveTool("vcToolpathTabTool");     // tabs of selected vectors show
//     click a selected vector: a tab there; click it again: gone; drag it: it slides
//
// A tab is a position along its contour (vcToolpathTab); slides keep it on the
// contour (the nearest point to the cursor). Every tab edit (add, remove, slide)
// is one undo step, a vector modify state of the object recorded before the
// change and only when the tabs did change. Distorted vectors and text take no
// tabs: the user is asked (871, 362) whether to convert them to curves.
//
// Units: pick distance = the view's pick size over its scale (world units);
// a release within kClickPixels of the press in x and y is a click.
// Deactivation switches the tab display off and calls the tab-tool-deactivated
// hook, which the holding-tabs form fills to leave itself. User-interface thread only.
#include <functional>
#include <memory>

#include "vcSelectTool.h"

class umUndoRedoState;
class vcCadContour;
class vcToolpathTab;

// Called when the holding-tab tool is deactivated; unset, nothing happens.
using vcTabToolDeactivatedHook = std::function<void()>;
void vcSetTabToolDeactivatedHook(vcTabToolDeactivatedHook hook);

namespace vcTabCursor {
constexpr int kOther = 322, kOnTab = 323, kAdd = 324;
}  // namespace vcTabCursor

// Question ids and the undo description of tab edits.
namespace vcTabText {
constexpr unsigned kConvertDistorted = 871;
constexpr unsigned kConvertText = 362;
constexpr int kEditTabs = 7650;
}  // namespace vcTabText

class vcToolpathTabTool : public vcSelectTool {
public:
    // Handle kind over an existing tab.
    static constexpr int kTabHandle = 23;
    static constexpr int kClickPixels = 4;

    vcToolpathTabTool(std::string name, CorvaneCadDoc* document);
    ~vcToolpathTabTool() override;

    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonDblClk(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    bool CanSelectObject(vcCadObject* object) override;
    void SetHandleCursor(vcCadView* view, int handleKind) override;
    int HitTestHandles(vcCadView* view, const gePoint2& world, double tolerance, vcCadLayerManager* layers,
                       vcSelectionList* selection, gePoint2* handlePoint) override;

    const vcToolpathTab* GetDraggedTab() const { return draggedTab_; }

private:
    void ForgetDrag();
    // Moves the dragged tab to the contour point nearest `world`, redrawing it.
    void SlideTo(vcDesignView& view, const gePoint2& world);
    void DrawDragged(vcDesignView& view);
    // Removes the tab near the point, else adds one there; one undo step.
    void ToggleTabAt(vcDesignView& view, vcCadContour* object, const gePoint2& world, const gePoint2& onContour);

    bool selectedOnly_ = true;
    vcToolpathTab* draggedTab_ = nullptr;
    vcCadContour* draggedObject_ = nullptr;
    bool dragDrawn_ = false;
    // The object as it was at the press on a tab; recorded when the drag changed it.
    std::unique_ptr<umUndoRedoState> pendingState_;
    int pressSpan_ = -1;
    double pressParameter_ = 0.0;
};
