#pragma once
// The trim tool and the headless half of its form: a click on a vector
// removes the piece of it from the click out to the nearest cut on each side
// (a crossing with another vector or with itself, an end an earlier trim made,
// a loose end of another open vector); what lies beyond the cuts stays. A
// vector without any cut is deleted (a closed one only with Shift held).
//
//     vcTrimFormModel form;                    // activates "vcTrimTool"
//     view.OnLButtonDown(...) on a vector      // one undo step (718)
//     Ctrl + click                             // "Left"/"Right" markers at the cuts, nothing else
//     doc.ActivateSelectTool()                 // with autoJoinVectors: ends at trim points joined (328)
//
// Trim tolerance t: ten times the units tolerance (0.01 mm, 0.0004 in).
// Pieces are walked as polygons at t; cuts are compared by their place along
// the polygon (segment index, then parameter). Kept parts shorter than 10·t are
// dropped. Nothing is reported on failure: a click that finds nothing to trim
// changes nothing. User-interface thread only.
//
// Decided here where the description of the tool leaves it open:
// - On a closed vector the loop is opened at the click, so of the two parts
//   between the cuts the one kept is always the one without the click, also
//   when both cuts fall on one span.
// - A trim point near the piece's start is refused only on the piece's second
//   polygon segment at a parameter below 0.25; there is no like exclusion near
//   the far end: a cut there keeps nothing of that piece, as a cut at the end would.
#include <memory>
#include <string>
#include <vector>

#include "gePoint.h"
#include "utUuid.h"
#include "vcDrawingFormModel.h"
#include "vcSelectTool.h"

class vcCadContour;

namespace vcTrimCursor {
constexpr int kIdle = 605, kTrim = 604;
}  // namespace vcTrimCursor

// Description ids: a trim, and the join at deactivation.
inline constexpr int kTrimUndoId = 718, kTrimJoinUndoId = 328;

// The form's one value, shared by every trim form and the tool.
class vcTrimFormModel : public vcDrawingFormModel {
public:
    // Clears a selection, makes "vcTrimTool" active and reads "AutoJoinVectors".
    vcTrimFormModel();
    static bool autoJoinVectors;  // true at program start
    // The caption 1900: the setting inverted.
    void ToggleAutoJoin() { autoJoinVectors = !autoJoinVectors; }
    // The close button: writes "AutoJoinVectors", then closes.
    void CloseForm();
};

class vcTrimTool : public vcSelectTool {
public:
    static constexpr unsigned kShiftFlag = 0x0004, kCtrlFlag = 0x0008;

    vcTrimTool(std::string name, CorvaneCadDoc* document);
    ~vcTrimTool() override;

    bool Activate(vcCadView* view) override;
    void Deactivate(vcCadView* view) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override {}
    void OnRButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnKeyDown(vcCadView* view, unsigned key, unsigned repeat, unsigned keyFlags, const vcPixel& cursor,
                   const gePoint2& world) override;
    bool CanSelectObject(vcCadObject*) override { return true; }

    // 0.01 in millimetre jobs, 0.0004 in inch jobs.
    static double TrimTolerance();
    const std::vector<gePoint2>& GetTrimPoints() const { return trimPoints_; }
    const std::vector<utUuid>& GetMarkerIds() const { return markers_; }

    // One trim at a span (index, parameter) of the object; flags as the mouse's.
    void Trim(vcCadContour& object, int span, double parameter, vcCadView* view, unsigned flags);

private:
    struct Piece;
    void RemoveMarkers(vcCadView* view);
    void FindCut(Piece& piece, const vcCadContour& object, bool closed) const;
    void JoinAtTrimPoints(vcCadView* view);
    bool HitContour(vcCadView* view, const gePoint2& world, vcCadContour*& object, int& span, double& t) const;

    std::vector<utUuid> markers_;
    std::vector<gePoint2> trimPoints_;
    std::vector<gePoint2> openEnds_;
};

// Registers "vcFilletTool" and "vcTrimTool" with the tool factory.
void vcRegisterEditingTools();
