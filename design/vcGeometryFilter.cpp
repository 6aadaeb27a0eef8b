/*
 * Picks the design objects that a stored set of selection rules accepts and returns their ids as
 * an entity group. CreateEntityGroup drives the matching: IsActive decides whether the rules can
 * select anything, LayerPasses narrows the layers, and ObjectPasses copies an object's contours
 * and puts them through ContourPasses, which calls CircleMatches for closed ones when circles are
 * asked for. The same rules travel through a binary archive or a parameter list. Lengths are plain
 * numbers in the application's current unit, so only the parameter list, which records its unit,
 * converts them on loading.
 */
#include "vcGeometryFilter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "arArchive.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "vcCadLayer.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdShapeRecognition.h"
#include "veEntityGroup.h"

AR_IMPLEMENT_SERIAL(vcGeometryFilter, arObject, 1)

vcGeometryFilter::vcGeometryFilter() { SetDefaults(); }

// With these values neither open nor closed vectors are selected, so IsActive is false and
// CreateEntityGroup returns null until a caller turns one on.
void vcGeometryFilter::SetDefaults() {
    filterUsed = false;
    mixedGroupsOk = true;
    allowOpen = true;
    allowToolDiameter = false;
    selectOpen = selectClosed = onlyOnLayers = false;
    selectCircles = false;
    matchAllCircles = true;
    matchToolDiameter = matchCircleDiameter = false;
    circleDiameter = toolDiameter = 0.0;
    // The unit is read when the defaults are set; a later change of unit does not rescale this
    // value.
    circleTolerance = IsAppInMM() ? 0.01 : 0.004;
}

// A diameter of zero or less withdraws the permission and stores 0, so CircleMatches then skips
// its tool comparison whatever matchToolDiameter says.
void vcGeometryFilter::SetToolDiameter(double diameter) {
    allowToolDiameter = diameter > 0.0;
    toolDiameter = allowToolDiameter ? diameter : 0.0;
}

// The order of the Sync calls is the stored format, so reading and writing must keep the same
// sequence. Older version numbers are accepted and only newer ones throw.
void vcGeometryFilter::Serialize(arArchive& ar) {
    std::uint32_t version = kVersion;
    ar.Sync(version);
    if (!ar.IsStoring() && version > kVersion) throw arException("vcGeometryFilter::Serialize - wrong version");
    ar.Sync(filterUsed);
    ar.Sync(allowOpen);
    ar.Sync(allowToolDiameter);
    ar.Sync(selectOpen);
    ar.Sync(selectClosed);
    ar.Sync(onlyOnLayers);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(layerNames.size()));
        for (const std::string& n : layerNames) ar.WriteString(n);
    } else {
        const std::uint32_t count = ar.ReadCount();
        // The count comes from the archive, so it is checked before it drives the loop.
        ar.CheckCount(count, 1, "vcGeometryFilter::Serialize");
        layerNames.clear();
        for (std::uint32_t i = 0; i < count; ++i) layerNames.push_back(ar.ReadString());
    }
    ar.Sync(selectCircles);
    ar.Sync(matchAllCircles);
    ar.Sync(matchToolDiameter);
    ar.Sync(matchCircleDiameter);
    ar.Sync(circleDiameter);
    ar.Sync(toolDiameter);
    ar.Sync(circleTolerance);
}

// The version key marks a saved filter; SaveToParameters writes it, and LoadFromParameters changes
// nothing when it is absent.
bool vcGeometryFilter::HasStoredSettings(utParameterList* parameters) {
    return parameters && parameters->ParameterExists("_vcgfVersion", UTP_INT);
}

bool vcGeometryFilter::SaveToParameters(utParameterList* p) const {
    if (!p) return false;
    p->SetInt("_vcgfVersion", 1);
    p->SetBool("_vcgfInMM", IsAppInMM());
    p->SetBool("_vcgfFilterUsed", filterUsed);
    p->SetBool("_vcgfMixedGroupsOk", mixedGroupsOk);
    p->SetBool("_vcgfAllowOpen", allowOpen);
    p->SetBool("_vcgfAllowToolDia", allowToolDiameter);
    p->SetBool("_vcgfSelectOpen", selectOpen);
    p->SetBool("_vcgfSelectClosed", selectClosed);
    p->SetBool("_vcgfOnlyOnLayers", onlyOnLayers);
    p->SetBool("_vcgfSelectCircles", selectCircles);
    p->SetBool("_vcgfCircMatchAll", matchAllCircles);
    p->SetBool("_vcgfMatchToolDia", matchToolDiameter);
    p->SetBool("_vcgfMatchCircleDia", matchCircleDiameter);
    p->SetDouble("_vcgfCircDia", circleDiameter);
    p->SetDouble("_vcgfToolDia", toolDiameter);
    p->SetDouble("_vcgfCircTol", circleTolerance);
    // Names go under numbered keys, _vcgfLayerName0 upwards. The count bounds the reading, so keys
    // left from a longer earlier list are not read.
    p->SetInt("_vcgfNumLayers", static_cast<std::int32_t>(layerNames.size()));
    for (std::size_t i = 0; i < layerNames.size(); ++i)
        p->SetString("_vcgfLayerName" + std::to_string(i), layerNames[i]);
    return true;
}

bool vcGeometryFilter::LoadFromParameters(utParameterList* p) {
    if (!HasStoredSettings(p)) return false;
    p->GetInt("_vcgfVersion", 999, true);
    // Each getter is given the member's present value as its default.
    filterUsed = p->GetBool("_vcgfFilterUsed", filterUsed, true);
    mixedGroupsOk = p->GetBool("_vcgfMixedGroupsOk", mixedGroupsOk, true);
    allowOpen = p->GetBool("_vcgfAllowOpen", allowOpen, true);
    allowToolDiameter = p->GetBool("_vcgfAllowToolDia", allowToolDiameter, true);
    selectOpen = p->GetBool("_vcgfSelectOpen", selectOpen, true);
    selectClosed = p->GetBool("_vcgfSelectClosed", selectClosed, true);
    onlyOnLayers = p->GetBool("_vcgfOnlyOnLayers", onlyOnLayers, true);
    selectCircles = p->GetBool("_vcgfSelectCircles", selectCircles, true);
    matchAllCircles = p->GetBool("_vcgfCircMatchAll", matchAllCircles, true);
    matchToolDiameter = p->GetBool("_vcgfMatchToolDia", matchToolDiameter, true);
    matchCircleDiameter = p->GetBool("_vcgfMatchCircleDia", matchCircleDiameter, true);
    circleDiameter = p->GetDouble("_vcgfCircDia", circleDiameter, true);
    toolDiameter = p->GetDouble("_vcgfToolDia", toolDiameter, true);
    circleTolerance = p->GetDouble("_vcgfCircTol", circleTolerance, true);
    layerNames.clear();
    const std::int32_t count = p->GetInt("_vcgfNumLayers", 0, true);
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name = p->GetString("_vcgfLayerName" + std::to_string(i), "", true);
        // Empty names are dropped, so the list can end up shorter than the stored count.
        if (!name.empty()) layerNames.push_back(std::move(name));
    }
    const bool inMM = IsAppInMM();
    const bool storedInMM = p->GetBool("_vcgfInMM", inMM, true);
    // Lengths saved in the other unit are converted: a 25.4 mm diameter times 0.03937007874
    // becomes about 1 inch, and 1 inch times 25.4 becomes 25.4 mm. A list without the unit key
    // counts as being in the current unit.
    if (storedInMM != inMM) {
        const double factor = storedInMM ? 0.03937007874 : 25.4;
        circleDiameter *= factor;
        toolDiameter *= factor;
        circleTolerance *= factor;
    }
    return true;
}

// Open vectors or a layer restriction with names are enough by themselves. Closed vectors limited
// to circles also need a usable criterion: all circles, or a diameter match whose diameter is
// above 0.
bool vcGeometryFilter::IsActive() const {
    if (!selectOpen && !selectClosed) return false;
    if (onlyOnLayers && !layerNames.empty()) return true;
    if (allowOpen && selectOpen) return true;
    if (!selectClosed) return false;
    if (!selectCircles) return true;
    return matchAllCircles || (matchCircleDiameter && circleDiameter > 0.0) ||
           (matchToolDiameter && toolDiameter > 0.0);
}

bool vcGeometryFilter::LayerPasses(const vcCadLayer* layer) const {
    if (!layer || layer->IsSystemLayer() || !layer->IsVisible()) return false;
    if (!onlyOnLayers) return true;
    // With onlyOnLayers set and no names listed, any_of yields false and no layer passes.
    return std::any_of(layerNames.begin(), layerNames.end(),
                       [&](const std::string& n) { return LayerNamesEqual(n, layer->GetName()); });
}

// A counter rises only when the contour passes. Open contours need both the permission and the
// selection flag, and the circle restriction does not apply to them.
bool vcGeometryFilter::ContourPasses(const vdContour* contour, int& openCount, int& closedCount) const {
    if (!contour || contour->IsEmpty() || contour->IsSinglePoint()) return false;
    if (contour->IsOpen()) {
        if (!allowOpen || !selectOpen) return false;
        ++openCount;
        return true;
    }
    if (!selectClosed || (selectCircles && !CircleMatches(contour))) return false;
    ++closedCount;
    return true;
}

bool vcGeometryFilter::CircleMatches(const vdContour* contour) const {
    if (!contour) return false;
    const bool inMM = IsAppInMM();
    const geBox2& box = contour->BoundingBox2D();
    if (box.IsInvalid()) return false;
    // The box width serves as the diameter, which holds for a circle wherever it lies.
    const double d = box.MaxX - box.MinX;
    if (!IsCircleContour(contour)) {
        // An ellipse with equal axes counts too (the ellipse form draws circles).
        if (!IsEllipseContour(contour) || std::fabs(d - (box.MaxY - box.MinY)) >= (inMM ? 0.001 : 0.00004))
            return false;
    }
    // From here the shape is known to be a circle, and matching either the tool or the given
    // diameter is enough. In millimetres with circleDiameter 10 and circleTolerance 0.01 the limit
    // is 0.011, so 10.0105 passes and 10.012 does not.
    if (matchAllCircles) return true;
    if (allowToolDiameter && matchToolDiameter && toolDiameter > 0.0 &&
        std::fabs(d - toolDiameter) < (inMM ? 0.001 : 0.0254))
        return true;
    // The inch slack of 0.0254 stays as it is: jobs saved with inch filters
    // pick their circles by it.
    return matchCircleDiameter && circleDiameter > 0.0 &&
           std::fabs(d - circleDiameter) < circleTolerance + (inMM ? 0.001 : 0.0254);
}

bool vcGeometryFilter::ObjectPasses(vcCadObject* object, int& openCount, int& closedCount) const {
    if (!object) return false;
    vdContourGroup copies;
    // The tolerance for the copied contours is 0.1 mm, or 0.004 inch.
    const double tolerance = 100.0 * (IsAppInMM() ? 0.001 : 0.00004);
    bool exact = true;
    if (!object->AddContourCopy(&copies, tolerance, &exact)) return false;
    // Counted locally so that an object refused partway through its contours adds nothing to the
    // caller's totals.
    int open = 0, closed = 0;
    bool any = false;
    for (auto p = copies.GetHeadPosition(); p;) {
        const vdContour* c = copies.GetNext(p);
        if (ContourPasses(c, open, closed)) {
            any = true;
        } else if (!mixedGroupsOk) {
            return false;
        }
    }
    // An object that yields no contours, or none that pass, is refused even when mixed groups are
    // allowed.
    if (!any) return false;
    openCount += open;
    closedCount += closed;
    return true;
}

std::unique_ptr<veEntityGroup> vcGeometryFilter::CreateEntityGroup(vcCadLayerManager* layers, int& openCount,
                                                                   int& closedCount) const {
    openCount = closedCount = 0;
    if (!layers || !IsActive()) return nullptr;
    auto group = std::make_unique<veEntityGroup>();
    const auto sheet = static_cast<std::int32_t>(layers->GetActiveSheet());
    for (int i = 0; i < layers->GetCount(); ++i) {
        const vcCadLayer* layer = layers->GetLayerAt(i);
        if (!LayerPasses(layer)) continue;
        layer->GetObjects().ForEach([&](vcCadObject* o) {
            // The sheet is compared first, so contours are copied only for objects on the active
            // sheet.
            if (o->GetSheetIndex() == sheet && ObjectPasses(o, openCount, closedCount)) group->AddGuid(o->GetId());
        });
    }
    // Callers get null rather than an empty group, and both counts are then 0.
    if (group->GetCount() == 0) return nullptr;
    return group;
}
