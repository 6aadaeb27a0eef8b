#pragma once
// The polyline tool: a chain of points, one a click (a press-drag-release adds
// both ends), finished by snapping onto its first point (closed), the space
// bar, Esc or a right release. "vcDrawPolylineTool" draws lines,
// "vcDrawSmoothPolylineTool" Bézier spans with tangent-continuous joints.
//
//     vcRegisterPolylineTools();
//     doc.SetActiveTool("vcDrawPolylineTool");
//     tool->AddPoint(view, {10, 10});   // what the polyline form does with a typed point
//
// The chain is the tool's until it is finished; finishing adds it to the active
// layer as one undo step (360). The chain and the rubber segment are drawn in
// grey XOR. World units are the job's; the pick distance is 4 pixels at the
// current zoom. User-interface thread only.
#include <memory>

#include "vcCadTool.h"
#include "vcToolServices.h"

class vcCadPolyline;

inline constexpr int kPolylineUndoId = 360;
inline constexpr std::uint32_t kPolylineFeedbackColour = 0x808080;  // RGB(128, 128, 128)

class vcDrawPolylineTool : public vcCadTool {
public:
    vcDrawPolylineTool(std::string name, CorvaneCadDoc* document, bool smooth);
    ~vcDrawPolylineTool() override;

    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void RedrawFeedback(vcCadView* view, bool beforeObjects) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;
    bool SnapToOwnHorizontal(vcCadView* view, const gePoint2& cursor, gePoint2& out) override;
    bool SnapToOwnVertical(vcCadView* view, const gePoint2& cursor, gePoint2& out) override;

    // The close snap first (onto the first point of a chain with a segment), else the view's snapping.
    bool SnapWithClose(vcCadView* view, const gePoint2& point, gePoint2& out, int& cursor, const gePoint2& reference);

    // The polyline form's calls.
    void AddPoint(vcCadView* view, const gePoint2& point);
    void Finish(vcCadView* view, bool switchTool);
    void RemoveLastPoint(vcCadView* view);
    void EraseRubber(vcCadView* view);

    bool IsSmooth() const { return smooth_; }
    // The chain being drawn, or null.
    const vcCadPolyline* GetChain() const { return chain_.get(); }
    bool ChainHasSegment() const;
    // The chain's last point; invalid without a chain.
    gePoint2 LastPoint() const;

private:
    double PickDistance(vcCadView* view) const;
    bool ClosesChain(vcCadView* view, const gePoint2& point) const;
    void DrawFeedback(vcCadView* view);
    void EraseChainFeedback(vcCadView* view);
    void ShowChainFeedback(vcCadView* view);
    void ShowLengthLabel(vcCadView* view, const vcPixel& client, const gePoint2& point);
    void Append(const gePoint2& point);
    void AppendPoint(vcCadView* view, const gePoint2& point);
    void FinishChain(vcCadView* view, bool switchTool);
    void TakeBackLastPoint(vcCadView* view);
    // Tells the polyline form, when one is shown, that the chain changed.
    void ChainChanged();
    void SwitchToSelect(bool closeForm);

    bool smooth_;
    std::unique_ptr<vcCadPolyline> chain_;
    gePoint2 rubberEnd_;
    bool feedbackShown_ = false;
    vcPixel lastScreen_{-1, -1};
    gePoint2 pressPoint_;
    vcToolFeedback feedback_;
};

// The rubber segment's cursor label for an offset (dx, dy) from the last point:
// "L:<length>\nA:<angle>", the angle anticlockwise from +X in (-180, 180] with
// one decimal, or folded into [0, 90] with fold0to90.
std::string vcPolylineLabelText(double dx, double dy, bool fold0to90);

// Registers "vcDrawPolylineTool" (lines) and "vcDrawSmoothPolylineTool" (Béziers).
void vcRegisterPolylineTools();
