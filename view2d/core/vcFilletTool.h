#pragma once
// The fillet tool and the headless half of its form: a click on a corner
// between two straight segments of a vector puts a round fillet (type 0), a
// corner relief (type 1) or an edge relief (type 2) into it; a click on a
// fillet arc between two straight segments gives the sharp corner back.
//
//     vcFilletFormModel form;                  // activates "vcFilletTool"
//     shell.currentForm = &form;               // the toolbox shows it
//     view.OnLButtonDown(...) at a corner      // one undo step (518)
//
// The tool keeps no state between clicks: the size and the type come from the
// toolbox's current form, which must be a vcFilletFormModel (any other form:
// the tool does nothing). Sizes are in world units of the job; the pick
// distance is the view's pick size over its scale. Nothing is reported on
// failure: a corner that cannot take the fillet is left as it was.
// User-interface thread only.
#include <string>

#include "gePoint.h"
#include "vcCadTool.h"
#include "vcDrawingFormModel.h"
#include "vcToolServices.h"

class vcCadContour;
class vdSpan;

namespace vcFilletCursor {
constexpr int kIdle = 479, kCorner = 480, kEdgeRelief = 606, kOnFillet = 607;
}  // namespace vcFilletCursor

// Description id of the fillet and restore undo steps.
inline constexpr int kFilletUndoId = 518;

// The corner shape the form chooses.
enum class vcFilletType : int { Round = 0, CornerRelief = 1, EdgeRelief = 2 };
constexpr int operator+(vcFilletType t) { return static_cast<int>(t); }

// What BuildFillet puts in place of the corner's two segments.
struct vcFilletShape {
    bool hasFirst = false;  // the new first segment, when anything is left of it
    gePoint3 firstStart, firstEnd;
    gePoint3 arcStart, arcEnd;
    double bulge = 0.0;
    bool hasSecond = false;
    gePoint3 secondStart, secondEnd;
};

// The form's values: the radius is shared by every fillet form of the run,
// the type starts at 0 with each form.
class vcFilletFormModel : public vcDrawingFormModel {
public:
    static constexpr double kDefaultRadiusMM = 5.0, kDefaultRadiusInch = 0.2;

    // Clears a selection, makes "vcFilletTool" active and reads "FilletRadius";
    // a radius that is not positive (or not finite) becomes the units' default.
    vcFilletFormModel();

    // The corner distance the tool works with: r·√2 for type 1, r otherwise.
    double GetFilletSize() const;
    // The radius field's text changed (a field that holds no number reads 0).
    void SetRadius(double radius);
    double GetRadius() const;
    // A radio button of the type group: 0, 1 or 2; anything else is ignored.
    void SetFilletType(int type);
    int filletType = 0;

    // The close button: writes "FilletRadius" and "FilletType", then closes.
    void CloseForm();

    // The run's radius (0 at start), for tests.
    static void ResetForTests();
};

class vcFilletTool : public vcCadTool {
public:
    // Reported by FindCorner: which segment a span hit picked.
    static constexpr int kPickedNode = 0, kPickedFirst = 1, kPickedSecond = 2;

    vcFilletTool(std::string name, CorvaneCadDoc* document);

    void Deactivate(vcCadView* view) override;
    void OnLButtonDown(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnMouseMove(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;
    void OnRButtonUp(vcCadView* view, unsigned flags, const vcPixel& client, const gePoint2& world) override;

    struct Corner {
        vcCadContour* object = nullptr;
        vdSpan* first = nullptr;
        vdSpan* second = nullptr;
        int picked = kPickedNode;
    };
    // The first corner between two line spans under the point on a visible,
    // unlocked layer; for type 2 a span hit picks the segment for the relief.
    bool FindCorner(vcCadView* view, const gePoint2& point, int type, Corner& corner) const;

    // The corner C between first (A to C) and second (C to B) with size R > 0;
    // `unitsTolerance` is how far a setback may overrun a segment. False when
    // the segments are collinear or double back, the setback is tiny or the
    // segment is too short; `shape` (when given) receives the replacement.
    static bool BuildFillet(double size, const vdSpan& first, const vdSpan& second, int type, int picked,
                            double unitsTolerance, vcFilletShape* shape);

    struct FilletArc {
        vcCadContour* object = nullptr;
        vdSpan* arc = nullptr;
        vdSpan* before = nullptr;
        vdSpan* after = nullptr;
        gePoint2 corner;
    };
    // An arc span between two line spans under the point, and the corner the
    // two lines meet at. The corner may lie no farther from the gap between
    // the lines than twice the material's width plus height (the object's box
    // without a material block, so that a fillet can still be removed).
    bool FindFilletArc(vcCadView* view, const gePoint2& point, FilletArc& found) const;
    // Restores the sharp corner of the fillet arc under the point, one undo step.
    bool RemoveFillet(vcCadView* view, const gePoint2& point);

private:
    vcFilletFormModel* Form() const;
    bool ApplyFillet(vcCadView* view, const Corner& corner, const vcFilletShape& shape);
    vcToolFeedback feedback_;
};

// Registers "vcFilletTool" with the tool factory.
void vcRegisterFilletTool();
