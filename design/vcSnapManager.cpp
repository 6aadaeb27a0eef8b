/*
 * Turns a cursor point into a snapped point with its code, and loads and saves the settings that
 * steer this. vcSnapManager::Snap sets the fallback answer and passes the work to SnapInDocument,
 * which asks one source after another and leaves at the first code other than kNone. The geometry
 * step offers the candidates of the layers to one nearest-point collector, while the constraint
 * step computes its point from the cursor, the reference and the settings. The settings sit in the
 * single g_manager, hold their defaults until LoadSettings runs, and are read at every snap, so a
 * change made through Settings() counts from the next call.
 */
#include "vcSnapManager.h"

#include <array>
#include <cmath>
#include <numbers>

#include "utProfile.h"
#include "vcCadLayer.h"
#include "vcCadObject.h"
#include "vcDesignDocument.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"

namespace {

constexpr const char* kManagerSection = "vcSnapManager";
constexpr const char* kGeomSection = "vcGeomSnap";

// Cursor resource ids by snap code; 3 is never produced but keeps its picture,
// and arc and object centres share one.
constexpr std::array<int, vcSnapCode::kLast + 1> kCursorIds = {475, 465, 466, 476, 467, 468, 469,
                                                               470, 471, 471, 472, 473, 474};

// RoundLength's steps: the first row whose base the value exceeds.
struct LengthStep {
    double above;
    double step;
};
// The rows must stay in falling order of above, because RoundLength stops at the first match: with
// {1, 10} ahead of {50, 100}, a base of 60 would get a step of 10 instead of 100.
constexpr LengthStep kLengthSteps[] = {{50, 100},    {20, 25},     {10, 20},      {1, 10},        {0.1, 1},
                                       {0.05, 0.5},  {0.01, 0.1},  {0.001, 0.01}, {0.0001, 0.001}};
constexpr double kSmallestLengthStep = 0.00001;

double DegreesToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The polar angle of v in degrees, in [0, 360); 0 for the zero vector.
double PolarDegrees(const geVector2& v) {
    // The sign of a zero matters to atan2, which gives 180 degrees for x = -0.0, y = 0.0, so the
    // zero vector is settled before it.
    if (v.x == 0.0 && v.y == 0.0) return 0.0;
    double a = std::atan2(v.y, v.x) * 180.0 / std::numbers::pi;
    // atan2 answers from -180 to 180; straight down comes out as -90 and becomes 270.
    if (a < 0.0) a += 360.0;
    // A tiny negative angle gains 360 and rounds to exactly 360.
    return a >= 360.0 ? 0.0 : a;
}

// A kind without a case becomes kNone, which vcGeomSnap::Snap then treats as no snap at all.
int CodeOfKind(int kind) {
    switch (kind) {
        case 1: return vcSnapCode::kEnd;
        case 2: return vcSnapCode::kMidPoint;
        case 3: return vcSnapCode::kArcCentre;
        case 4: return vcSnapCode::kObjectCentre;
        default: return vcSnapCode::kNone;
    }
}

vcSnapManager g_manager;

}  // namespace

int vcSnapCursorId(int code) {
    // The range is tested before the cast, since a negative code would turn into a huge index.
    return code >= 0 && code <= vcSnapCode::kLast ? kCursorIds[static_cast<std::size_t>(code)] : kCursorIds[0];
}

// Works on the magnitude and puts the sign back last, so both signs round alike. For -37.5 and a
// step of 25, e is 37.5, n is 1 and the remainder 12.5 reaches half a step, so n becomes 2 and the
// result is -50. A small negative value comes back as -0.0, which still compares equal to 0.
double vcRoundToStep(double value, double step) {
    const double e = std::fabs(value);
    double n = std::trunc(e / step);
    if (e - n * step >= step / 2.0) n += 1.0;
    return std::copysign(n * step, value);
}

// A base of 0.3 passes over the rows down to {0.1, 1}, so 7.6 becomes 8. The comparison is strict:
// a base of exactly 50 falls through to the next row and gets a step of 25.
double RoundLength(double value, double base) {
    double step = kSmallestLengthStep;
    for (const LengthStep& row : kLengthSteps) {
        if (base > row.above) {
            step = row.step;
            break;
        }
    }
    return vcRoundToStep(value, step);
}

// ---- vcGeomSnap ----------------------------------------------------------------------

void vcGeomSnap::LoadSettings() {
    ProfileGetInt(kGeomSection, "vcGSM_Version", 1);
    // The fallbacks come from a fresh object, not from the current values, so loading again sets a
    // missing entry back to its default.
    const vcGeomSnap d;
    snapObjCentres = ProfileGetBool(kGeomSection, "vcGSM_SnapObjCentres", d.snapObjCentres);
    snapEnds = ProfileGetBool(kGeomSection, "vcGSM_SnapEnds", d.snapEnds);
    snapMidPoints = ProfileGetBool(kGeomSection, "vcGSM_SnapMidPoints", d.snapMidPoints);
    snapArcCentres = ProfileGetBool(kGeomSection, "vcGSM_SnapArcCentres", d.snapArcCentres);
}

void vcGeomSnap::SaveSettings() const {
    ProfileWriteInt(kGeomSection, "vcGSM_Version", 1);
    ProfileWriteBool(kGeomSection, "vcGSM_SnapObjCentres", snapObjCentres);
    ProfileWriteBool(kGeomSection, "vcGSM_SnapEnds", snapEnds);
    ProfileWriteBool(kGeomSection, "vcGSM_SnapMidPoints", snapMidPoints);
    ProfileWriteBool(kGeomSection, "vcGSM_SnapArcCentres", snapArcCentres);
}

int vcGeomSnap::Snap(const gePoint2& p, gePoint2& out, double tol, const vcCadLayerManager* layers) const {
    if (!layers) return vcSnapCode::kNone;
    vcSnapOptions options;
    options.nodes = snapEnds;
    options.midpoints = snapMidPoints;
    options.centres = snapArcCentres;
    options.centroidFirst = snapObjCentres;
    constexpr std::uint32_t kWanted = vcCadObject::kVisible | vcCadObject::kSnapTarget;

    // One collector serves all layers, so a nearer point on a later layer beats a farther one on
    // an earlier layer.
    vcNearestSnapPoint nearest(p);
    for (int i = 0; i < layers->GetCount(); ++i) {
        const vcCadLayer* layer = layers->GetLayerAt(i);
        if (!layer->IsVisible() || !layer->IsSnapEnabled()) continue;
        const vcCadObjectList& objects = layer->GetObjects();
        for (vcCadObjectList::Position pos = objects.GetHeadPosition(); pos;) {
            vcCadObject* o = vcCadObjectList::GetNext(pos);
            // Both state bits are required; testing the masked value for non-zero would let
            // through an object that has just one of them.
            if ((o->GetState() & kWanted) == kWanted) nearest.Offer(o->FindSnapPoint(p, tol, options));
        }
    }
    const vdSnapPoint* best = nearest.Best();
    if (!best) return vcSnapCode::kNone;
    const int code = CodeOfKind(best->kind);
    // The caller's point stays untouched unless a code goes with it, as the chain in
    // SnapInDocument expects.
    if (code != vcSnapCode::kNone) out = best->point;
    return code;
}

// ---- vcSnapManager -------------------------------------------------------------------

vcSnapManager& vcSnapManager::Get() { return g_manager; }

void vcSnapManager::ResetForTests() {
    // The manager cannot be assigned as a whole, its copy operations being deleted, so its two
    // parts are replaced one by one.
    g_manager.settings_ = vcSnapSettings{};
    g_manager.geom_ = vcGeomSnap{};
}

void vcSnapManager::LoadSettings() {
    const vcSnapSettings d;
    vcSnapSettings& s = settings_;
    ProfileGetInt(kManagerSection, "vcSM_Version", 1);
    s.snapGeometry = ProfileGetBool(kManagerSection, "vcSM_SnapGeometry", d.snapGeometry);
    s.snapConstraints = ProfileGetBool(kManagerSection, "vcSM_SnapConstraints", d.snapConstraints);
    s.snapVertHoriz = ProfileGetBool(kManagerSection, "vcSM_SnapVertHoriz", d.snapVertHoriz);
    s.snapAngular = ProfileGetBool(kManagerSection, "vcSM_SnapAngular", d.snapAngular);
    s.constraintAngle = ProfileGetDouble(kManagerSection, "vcSM_ConstraintAngle", d.constraintAngle);
    s.constraintAngleTol = ProfileGetDouble(kManagerSection, "vcSM_ConstraintAngleTol", d.constraintAngleTol);
    s.dispCursorText = ProfileGetBool(kManagerSection, "vcSM_DispCursorText", d.dispCursorText);
    s.disp0_90Angles = ProfileGetBool(kManagerSection, "vcSM_Disp0_90_Angles", d.disp0_90Angles);
    s.snapLengths = ProfileGetBool(kManagerSection, "vcSM_SnapLengths", d.snapLengths);
    s.snapGuideDragging = ProfileGetBool(kManagerSection, "vcSM_SnapGuideDragging", d.snapGuideDragging);
    geom_.LoadSettings();
}

void vcSnapManager::SaveSettings() const {
    const vcSnapSettings& s = settings_;
    ProfileWriteInt(kManagerSection, "vcSM_Version", 1);
    ProfileWriteBool(kManagerSection, "vcSM_SnapGeometry", s.snapGeometry);
    ProfileWriteBool(kManagerSection, "vcSM_SnapConstraints", s.snapConstraints);
    ProfileWriteBool(kManagerSection, "vcSM_SnapVertHoriz", s.snapVertHoriz);
    ProfileWriteBool(kManagerSection, "vcSM_SnapAngular", s.snapAngular);
    ProfileWriteDouble(kManagerSection, "vcSM_ConstraintAngle", s.constraintAngle);
    ProfileWriteDouble(kManagerSection, "vcSM_ConstraintAngleTol", s.constraintAngleTol);
    ProfileWriteBool(kManagerSection, "vcSM_DispCursorText", s.dispCursorText);
    ProfileWriteBool(kManagerSection, "vcSM_Disp0_90_Angles", s.disp0_90Angles);
    ProfileWriteBool(kManagerSection, "vcSM_SnapLengths", s.snapLengths);
    ProfileWriteBool(kManagerSection, "vcSM_SnapGuideDragging", s.snapGuideDragging);
}

int vcSnapManager::Snap(const gePoint2& p, gePoint2& out, double tol, int* cursor, const gePoint2& ref) const {
    out = p;
    int code = vcSnapCode::kNone;
    if (vcDesignDocument* doc = vcDesignDocument::GetCurrent()) {
        code = SnapInDocument(*doc, p, out, tol, ref);
        // The sources are handed out directly, so the cursor point is put back in case one of them
        // wrote to it and still found nothing.
        if (code == vcSnapCode::kNone) out = p;
    }
    if (cursor) *cursor = vcSnapCursorId(code);
    return code;
}

int vcSnapManager::SnapInDocument(vcDesignDocument& doc, const gePoint2& p, gePoint2& out, double tol,
                                  const gePoint2& ref) const {
    const vcGuideLineManager* guides = doc.GetGuideLineManager();
    if (guides && guides->IsVisible()) {
        if (const int code = guides->Snap(p, tol, out); code != vcSnapCode::kNone) return code;
    }
    const vcSnapGrid* grid = doc.GetSnapGrid();
    if (grid && grid->IsSnapping() && grid->Snap(p, tol, out)) return vcSnapCode::kGridPoint;
    if (settings_.snapGeometry) {
        // The cast gives null for a layer manager of another type, and vcGeomSnap::Snap answers
        // null with kNone, so the chain goes on to the constraints.
        const auto* layers = dynamic_cast<const vcCadLayerManager*>(doc.GetLayerManager());
        if (const int code = geom_.Snap(p, out, tol, layers); code != vcSnapCode::kNone) return code;
    }
    return SnapConstraints(p, out, tol, ref);
}

int vcSnapManager::SnapConstraints(const gePoint2& p, gePoint2& out, double tol, const gePoint2& ref) const {
    const vcSnapSettings& s = settings_;
    if (!s.snapConstraints || ref.IsInvalid()) return vcSnapCode::kNone;
    // Level is tried before plumb and wins when both fit: with the reference at (0, 0), tol 1 and
    // the cursor at (0.3, 0.4), the result is (0.3, 0).
    if (s.snapVertHoriz) {
        // Strict, unlike the guides: a cursor exactly tol away stays free.
        if (std::fabs(ref.y - p.y) < tol) {
            out = {p.x, ref.y};
            return vcSnapCode::kLevelWithReference;
        }
        if (std::fabs(ref.x - p.x) < tol) {
            out = {ref.x, p.y};
            return vcSnapCode::kPlumbWithReference;
        }
    }
    if (s.snapAngular && s.constraintAngle > 0.0 && SnapAngle(p, ref, out, tol)) return vcSnapCode::kConstraintAngle;
    return vcSnapCode::kNone;
}

bool vcSnapManager::SnapAngle(const gePoint2& p, const gePoint2& ref, gePoint2& out, double tol) const {
    const double step = settings_.constraintAngle;
    // Written as negated comparisons so that a NaN setting is refused too.
    if (!(step > 0.0) || !(settings_.constraintAngleTol > 0.0)) return false;
    const geVector2 v = p - ref;
    const double a = PolarDegrees(v);
    // The result may be 360: a direction of 359 with a step of 15 rounds to 360, one degree away,
    // and its sine and cosine match those of 0. Folding it to 0 here would make the difference
    // below 359 and lose the snap.
    const double s = vcRoundToStep(a, step);
    if (!(std::fabs(s - a) <= settings_.constraintAngleTol)) return false;
    const double length = v.Length();
    const double r = DegreesToRadians(s);
    const gePoint2 q{ref.x + length * std::cos(r), ref.y + length * std::sin(r)};
    // The angle tolerance alone would let the point jump farther the longer the line gets. Turning
    // from 43 to 45 degrees moves it about 0.35 units at length 10 but about 3.5 at length 100,
    // which a tol of 3 refuses.
    if (!q.IsCoincident(p, tol)) return false;
    out = q;
    return true;
}

// ---- the document's guides and grid, start-up ----------------------------------------------

vcGuideLineManager* GetDocumentGuideLines() {
    // The document is looked up on every call, as the current one may change or close between
    // calls.
    vcDesignDocument* doc = vcDesignDocument::GetCurrent();
    return doc ? doc->GetGuideLineManager() : nullptr;
}

vcSnapGrid* GetAppSnapGrid() {
    vcDesignDocument* doc = vcDesignDocument::GetCurrent();
    return doc ? doc->GetSnapGrid() : nullptr;
}

void LoadSnapSettings() {
    vcSnapManager::Get().LoadSettings();
    // The grid's settings load through a static call, so no document has to be open yet.
    vcSnapGrid::LoadSettings();
}
