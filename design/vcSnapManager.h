#pragma once
// The snapping engine: where the cursor is pulled to while the user draws or
// drags, and the settings that steer it.
//
// The interactive tools ask one process-wide engine for the point worth snapping
// to near the cursor. It tries, in this order, the current document's guide
// lines, its snap grid, the features of its design objects (vcGeomSnap) and the
// constraints relative to a reference point (level, plumb, round angles); the
// first that answers wins and nothing is combined here.
//
//     gePoint2 out;  int cursor = 0;
//     const int code = vcSnapManager::Get().Snap(cursor_world, out, pickDistance, &cursor, previous);
//     if (code != vcSnapCode::kNone) ...   // out is the snapped point; cursor a resource id
//
// Units: points and tolerances are world (document) units; the tools pass the
// view's pick distance as the tolerance. Angles are degrees, counter-clockwise
// from +x. The snap code is 0 (nothing) or 1..12 (vcSnapCode); `out` is always
// written, with the cursor point itself when nothing snaps. The cursor comes back
// as the resource id of its picture (vcSnapCursorId); the design view maps ids to
// cursors. Without a current design document nothing snaps.
//
// Settings live in the profile sections "vcSnapManager" and "vcGeomSnap";
// missing values read as the defaults of vcSnapSettings and vcGeomSnap.
// LoadSnapSettings reads them, and the grid's, once at start-up.
//
// User-interface thread only; the engine is not locked.
#include "gePoint.h"

class vcCadLayerManager;
class vcDesignDocument;
class vcGuideLineManager;
class vcSnapGrid;

// What Snap answers.
namespace vcSnapCode {
constexpr int kNone = 0;
constexpr int kVerticalGuide = 1;
constexpr int kHorizontalGuide = 2;
constexpr int kGuideCrossing = 4;  // also a tool's hint meeting a guide or alignment
constexpr int kGridPoint = 5;
constexpr int kEnd = 6;
constexpr int kMidPoint = 7;
constexpr int kArcCentre = 8;
constexpr int kObjectCentre = 9;
constexpr int kPlumbWithReference = 10;  // x of the reference
constexpr int kLevelWithReference = 11;  // y of the reference
constexpr int kConstraintAngle = 12;
constexpr int kLast = 12;
}  // namespace vcSnapCode

// The resource id of the cursor shown for a snap code (code 3 is never produced
// but keeps its picture); codes outside 0..12 give the id of code 0.
int vcSnapCursorId(int code);

// `value` rounded to a multiple of `step` (> 0), halves away from zero. The
// quotient is truncated in double, so a tiny step or a huge value cannot
// overflow an integer conversion.
double vcRoundToStep(double value, double step);

// A length rounded to a step chosen from the base (the view's pick distance
// in practice): above 50 a step of 100, above 20 of 25, above 10 of 20, above 1
// of 10, above 0.1 of 1, above 0.05 of 0.5, above 0.01 of 0.1, above 0.001 of
// 0.01, above 0.0001 of 0.001, else 0.00001. Halves round away from zero.
double RoundLength(double value, double base);

// The geometry snap: end points, midpoints, arc centres and object centres of
// the design objects, each with its switch (section "vcGeomSnap").
class vcGeomSnap {
public:
    bool snapObjCentres = true;
    bool snapEnds = true;
    bool snapMidPoints = true;
    bool snapArcCentres = true;

    void LoadSettings();
    void SaveSettings() const;

    // Over the visible layers whose snapping is on, in the manager's order, and
    // their visible objects that carry the snap-target state bit, in list order:
    // the candidate strictly nearest to p within tol (a later one wins only when
    // strictly nearer). 0 without one, else out = the candidate and the code 6
    // (end), 7 (midpoint), 8 (arc centre) or 9 (object centre).
    int Snap(const gePoint2& p, gePoint2& out, double tol, const vcCadLayerManager* layers) const;
};

// The engine's settings, with their defaults (section "vcSnapManager").
struct vcSnapSettings {
    bool snapGeometry = true;
    bool snapConstraints = true;  // master switch of the two below
    bool snapVertHoriz = true;    // level with or plumb under the reference
    bool snapAngular = true;      // steps of constraintAngle from the reference
    double constraintAngle = 15.0;    // degrees
    double constraintAngleTol = 3.0;  // degrees
    bool dispCursorText = true;      // read by the tools for their cursor label
    bool disp0_90Angles = true;      // read by the polyline tool's angle read-out
    bool snapLengths = true;         // read by the tools' length snapping
    bool snapGuideDragging = true;   // read by guide dragging
};

class vcSnapManager {
public:
    vcSnapManager() = default;
    vcSnapManager(const vcSnapManager&) = delete;
    vcSnapManager& operator=(const vcSnapManager&) = delete;

    // The program's engine.
    static vcSnapManager& Get();
    // Puts the program's engine back to its defaults (tests).
    static void ResetForTests();

    vcSnapSettings& Settings() { return settings_; }
    const vcSnapSettings& Settings() const { return settings_; }
    vcGeomSnap& GeomSnap() { return geom_; }
    const vcGeomSnap& GeomSnap() const { return geom_; }

    // Reads "vcSnapManager", then the geometry snap's section.
    void LoadSettings();
    // Writes version 1 and all ten values (the geometry snap saves its own).
    void SaveSettings() const;

    // The chain described above; `cursor` may be null; `ref` is invalid
    // (gePoint2's default) when the tool has no reference point.
    int Snap(const gePoint2& p, gePoint2& out, double tol, int* cursor, const gePoint2& ref = gePoint2()) const;

    // A direction from ref at a whole multiple of the constraint angle, within
    // the angle tolerance of p's own direction: true with out = the point at p's
    // distance along it when that point lies strictly within tol of p. False when
    // the angle or its tolerance is not above 0. p = ref counts as direction 0.
    bool SnapAngle(const gePoint2& p, const gePoint2& ref, gePoint2& out, double tol) const;

private:
    // Guides, grid, geometry, constraints; out is written only by a success.
    int SnapInDocument(vcDesignDocument& doc, const gePoint2& p, gePoint2& out, double tol, const gePoint2& ref) const;
    int SnapConstraints(const gePoint2& p, gePoint2& out, double tol, const gePoint2& ref) const;

    vcSnapSettings settings_;
    vcGeomSnap geom_;
};

// The guide lines and the snap grid of the current design document, or null.
vcGuideLineManager* GetDocumentGuideLines();
vcSnapGrid* GetAppSnapGrid();

// Start-up: the engine's settings, then the grid's (vcSnapGrid::LoadSettings).
void LoadSnapSettings();
