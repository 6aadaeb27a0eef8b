/*
 * Lays copies of one object along the selected paths. ApplyPasteAlongVectors puts the source on
 * the clipboard, then CopyAlongPath pastes it at each stop and moves it there with one matrix.
 * PathSpacing works out the stops both for the limit check and for the pasting, and both go
 * through groups member by member, so the two agree. Selection order matters: a copied object is
 * the first one selected, and the run puts it back first. The undo id kept after a run lets the
 * next press take that run back, until the selection changes.
 */
#include "vcCopyAlongVectorsFormModel.h"

#include <cmath>
#include <memory>
#include <vector>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "apDocumentCommands.h"
#include "dcDocumentShell.h"
#include "geFunctions.h"
#include "geMatrix.h"
#include "txtBaseCurve.h"
#include "umVectorUndoRedoState.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "utProgressBar.h"
#include "utWorkingFlag.h"
#include "vcBlockCopyFormModel.h"
#include "vcCadContour.h"
#include "vcCadObjectGroup.h"
#include "vcSelectionList.h"
#include "vcShapeBuilders.h"
#include "vdContour.h"

namespace {

constexpr const char* kSection = "uiPasteAlongVectors";
constexpr unsigned kNoticeStyle = 0x80;
constexpr double kDegreesPerRadian = 57.29577951308232;

// A group counts as a path only when it holds nothing but contours; CopyAlongPath later walks its
// members one by one.
bool IsPath(const vcCadObject* o) {
    if (dynamic_cast<const vcCadContour*>(o)) return true;
    const auto* group = dynamic_cast<const vcCadObjectGroup*>(o);
    return group && group->ContainsOnlyContours();
}

}  // namespace

// What one run shares between its paths.
struct vcCopyAlongVectorsFormModel::Run {
    CorvaneCadDoc& doc;
    gePoint2 ref;  // the copied object's box centre
};

// Empty until something is assigned, and ApplyPasteAlongVectors tests for that before calling it.
vcCopyAlongVectorsFormModel::NewLayerMaker& vcCopyAlongVectorsFormModel::NewLayerHook() {
    static NewLayerMaker hook;
    return hook;
}

vcCopyAlongVectorsFormModel::vcCopyAlongVectorsFormModel() : vcDrawingFormModel("vcSelectTool", kSection) {
    // The start values depend on the job's units, so they replace the header's metric defaults
    // before the profile is read.
    circleDiameter = StartDiameter();
    distance = StartDistance();
    copyObject = ProfileGetBool(kSection, "CopyObject", copyObject);
    circleDiameter = ReadDouble("CircleDia", circleDiameter, vcIsPositiveValue);
    useDistance = ProfileGetBool(kSection, "UseDistance", useDistance);
    distance = ReadDouble("Distance", distance, vcIsPositiveValue);
    evenSpacing = ProfileGetBool(kSection, "EvenSpacing", evenSpacing);
    numCopies = ReadInt("NumCopies", numCopies, 1, kMaxCopiesPerRun);
    alignCopies = ProfileGetBool(kSection, "AlignCopies", alignCopies);
    createOnNewLayer = ProfileGetBool(kSection, "CreateOnNewLayer", createOnNewLayer);
    CreateNilUuid(lastRunUndoId);
    if (CorvaneCadDoc::GetOpen()) OpenWithSelectTool(0);
}

vcCopyAlongVectorsFormModel::~vcCopyAlongVectorsFormModel() = default;

void vcCopyAlongVectorsFormModel::RepairFields() {
    if (!vcIsPositiveValue(circleDiameter)) circleDiameter = StartDiameter();
    if (!vcIsPositiveValue(distance)) distance = StartDistance();
    if (numCopies < 1) numCopies = 1;
}

bool vcCopyAlongVectorsFormModel::CanApply() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    const vcSelectionList& sel = *doc->GetSelection();
    // Copying an object takes at least two selected: the object itself and one path. With a
    // circle, one path is enough.
    if (sel.IsEmpty() || (copyObject && sel.GetCount() < 2)) return false;
    bool paths = true, first = true;
    sel.ForEach([&](vcCadObject* o) {
        // The first object is exempt when it is the one to be copied, so it may be of a kind that
        // is no path.
        if (!(copyObject && first) && !IsPath(o)) paths = false;
        first = false;
    });
    return paths;
}

void vcCopyAlongVectorsFormModel::SelectionChanged() {
    // The run clears and refills the selection itself. Without this test those changes would wipe
    // the undo id, and a repeated press could not replace the run.
    if (busy) return;
    CreateNilUuid(lastRunUndoId);
    NotifyControlStates();
}

vcCopyAlongVectorsFormModel::Spacing vcCopyAlongVectorsFormModel::PathSpacing(double length, bool closed) const {
    // A path of no (or no usable) length takes one copy at its start.
    if (!(length > 0.0) || !std::isfinite(length)) return {1, 0.0};
    if (useDistance) {
        const double d = distance;
        if (!vcIsPositiveValue(d)) return {0, 0.0};
        // The number of whole steps that fit: length 90 at distance 25 gives n = 3 with 15 left
        // over.
        double n = std::floor(length / d);
        double step = d;
        if (evenSpacing) {
            // Rounds to the nearer step count. The 15 left over is more than 12.5, so n becomes 4
            // and the step 22.5; at length 85 only 10 is left, so n stays 3 and the step grows to
            // about 28.33.
            if (length - n * d > d / 2) n += 1;
            // A path shorter than half the distance has n = 0; dividing by it is avoided and the
            // single copy sits at the start.
            if (n > 0) step = length / n;
        }
        double count = n + 1;
        // On a closed path with even spacing the last stop would fall on the first, so it is
        // dropped: length 100 at distance 25 gives 5 copies open and 4 closed. A lone copy is
        // kept.
        if (closed && count > 1) count -= 1;
        return {count, step};
    }
    const double count = numCopies < 1 ? 1 : numCopies;
    // A single copy is settled here, because the open path's count - 1 below would divide by zero.
    if (count == 1) return {1, length};
    // With 6 copies on a length of 120 the step is 20 closed and 24 open, where the last copy
    // lands on the end point.
    return {count, closed ? length / count : length / (count - 1)};
}

double vcCopyAlongVectorsFormModel::CopiesAsked(const vcCadObject* path) const {
    if (const auto* group = dynamic_cast<const vcCadObjectGroup*>(path)) {
        double sum = 0;
        group->ForEachMember([&](vcCadObject* member) { sum += CopiesAsked(member); });
        return sum;
    }
    const auto* contour = dynamic_cast<const vcCadContour*>(path);
    return contour ? PathSpacing(contour->GetLength(), contour->IsClosed()).count : 0;
}

bool vcCopyAlongVectorsFormModel::ApplyPasteAlongVectors() {
    if (busy) return false;
    // Comes before CanApply and the count, so that both the limit check and the run use the
    // repaired distance and number.
    RepairFields();
    if (!CanApply()) return false;
    CorvaneCadDoc& doc = *CorvaneCadDoc::GetOpen();
    vcSelectionList& sel = *doc.GetSelection();
    // The cap is checked on the selection as it stands, before the last run is
    // taken back: a refused run changes nothing.
    double asked = 0;
    bool first = true;
    sel.ForEach([&](vcCadObject* o) {
        if (!(copyObject && first)) asked += CopiesAsked(o);
        first = false;
    });
    if (asked > kMaxCopiesPerRun) {
        ShowMessageBoxId(kTooManyCopiesMsg, kNoticeStyle);
        return false;
    }
    // Replace the last run while it is still the newest undo step.
    utUuid newest;
    // Any undo step added since the run makes the ids differ; the earlier run then stays and the
    // new one is added to it.
    if (!IsNilUuid(lastRunUndoId) && doc.GetLastUndoStateId(newest) && newest == lastRunUndoId) {
        apUndoRedo(doc, false);
        CreateNilUuid(lastRunUndoId);
    }
    // Taking back the last run can alter the selection, so it is tested again, and the object
    // pointers are gathered only after this point.
    if (sel.IsEmpty()) return false;
    std::vector<vcCadObject*> paths;
    sel.ForEach([&paths](vcCadObject* o) { paths.push_back(o); });
    vcCadObject* object = nullptr;
    std::unique_ptr<vcCadContour> circle;
    if (copyObject) {
        object = paths.front();
        paths.erase(paths.begin());
    } else {
        // A loose contour at the origin, owned here and not added to the document; it serves as
        // the clipboard source and gives the reference centre.
        circle = CreateCircleContour(circleDiameter, {0, 0});
        if (!circle) return false;
        object = circle.get();
    }
    if (!doc.CopyObjectToClipboard(object)) return false;
    const geBox2 box = object->GetBoundingBox();
    if (box.IsInvalid()) return false;
    Run run{doc, {(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2}};

    utWorkingFlag working(&busy, window);
    doc.ClearSelection();
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kCopyAlongUndoId, true));
    // Called inside the open batch, so that a layer creation the hook records is undone together
    // with the copies.
    if (createOnNewLayer && NewLayerHook()) NewLayerHook()(doc);
    for (vcCadObject* path : paths) {
        // A path that fails stops the remaining ones, but the batch is still closed and the
        // selection restored below.
        if (!CopyAlongPath(path, run)) break;
    }
    doc.AddUndoState(std::make_unique<umBatchUndoRedoState>(kCopyAlongUndoId, false));
    sel.Clear();
    // The object goes back before the paths, because the next run again takes the first selected
    // as the one to copy. The circle is no document object and is left out.
    if (copyObject) sel.Add(object, true, true);
    circle.reset();
    for (vcCadObject* path : paths) sel.Add(path, true, true);
    sel.GroupSelectionFinished();
    doc.Refresh2DView(true);
    WriteProfile();
    // Read after the closing batch state, while `busy` still holds off SelectionChanged; this is
    // the id the next press compares with the newest step.
    doc.GetLastUndoStateId(lastRunUndoId);
    return true;
}

bool vcCopyAlongVectorsFormModel::CopyAlongPath(vcCadObject* path, Run& run) {
    if (auto* group = dynamic_cast<vcCadObjectGroup*>(path)) {
        bool ok = true;
        // Once one member fails, `ok` stays false and the && skips the rest.
        group->ForEachMember([&](vcCadObject* member) { ok = ok && CopyAlongPath(member, run); });
        return ok;
    }
    auto* contour = dynamic_cast<vcCadContour*>(path);
    if (!contour || !contour->GetContour()) return false;
    const Spacing spacing = PathSpacing(contour->GetLength(), contour->IsClosed());
    if (spacing.count < 1) return false;
    // The cast cannot overflow: the caller has already refused a total above kMaxCopiesPerRun.
    const int count = static_cast<int>(spacing.count);
    const txtBaseCurve curve(contour->GetContour());
    txtCurveWalker walker;
    walker.Start(&curve, 0.0, txtCurveWalker::kStart);
    CorvaneCadDoc& doc = run.doc;
    vcSelectionList& sel = *doc.GetSelection();
    CompositeUpdateGuard updates(doc.GetModelManager(), true, true);
    uiProgressBar progress(" ", true, false);
    for (int i = 0; i < count; ++i) {
        // A degenerate curve has no point of its own: its start stands in.
        const gePoint2 p = curve.IsUsable() ? walker.GetPoint() : contour->GetContour()->StartPoint2D();
        const geVector2 normal = walker.GetNormal();
        if (!doc.DoEditPaste(!createOnNewLayer, true) || sel.IsEmpty()) return false;
        doc.Refresh2DView(true);
        geMatrix3 m = TranslationMatrix2D(geVector2(p.x - run.ref.x, p.y - run.ref.y));
        if (alignCopies) {
            // The turn is measured from straight down to the walker's normal: a normal of (0, -1)
            // gives 0 and leaves the copy as it is, (1, 0) gives 90 degrees.
            const double a = AngleCCWBetween(geVector2(0, -1), normal) * kDegreesPerRadian;
            // The rotation stands on the right, so it acts first, about the box centre, which
            // therefore stays put and is then shifted to p. The other way round the turn would
            // swing the copy off the path.
            m = m * RotationMatrix2D(run.ref, a);
        }
        doc.AddUndoState(std::make_unique<umVectorTransformState>(kCopyAlongUndoId, &sel, m));
        sel.Transform(m);
        // Moves on only after the copy is placed, so the first one sits at the path's start.
        walker.Advance(spacing.step, false);
        progress.PumpMessages();
        if (!progress.SetPercent(static_cast<int>(static_cast<long long>(i) * 100 / count))) break;
    }
    return true;
}

void vcCopyAlongVectorsFormModel::WriteProfile() const {
    ProfileWriteBool(kSection, "CopyObject", copyObject);
    WriteDouble("CircleDia", circleDiameter);
    ProfileWriteBool(kSection, "UseDistance", useDistance);
    WriteDouble("Distance", distance);
    ProfileWriteBool(kSection, "EvenSpacing", evenSpacing);
    WriteInt("NumCopies", numCopies);
    ProfileWriteBool(kSection, "AlignCopies", alignCopies);
    ProfileWriteBool(kSection, "CreateOnNewLayer", createOnNewLayer);
}
