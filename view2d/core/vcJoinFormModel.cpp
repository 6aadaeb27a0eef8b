/*
 * Joins the selected open contours through a vdContourRejoiner. AnalyseSelection runs the join as
 * a trial on contours fetched from the document and takes the counts and the button state from the
 * outcome. ApplyJoin runs it again, this time collecting the ids of the sources, and swaps sources
 * for results inside one undo batch. Both stop early on an unusable tolerance or an empty
 * selection, and the busy flag keeps the form's own selection changes from starting another
 * analysis.
 */
#include "vcJoinFormModel.h"

#include <cmath>

#include "CorvaneCadDoc.h"
#include "txtBlock.h"
#include "umUndoRedoState.h"
#include "utProfile.h"
#include "utWorkingFlag.h"
#include "vcCadObjectGroup.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourRejoiner.h"
#include "veEntityGroup.h"

namespace {

constexpr const char* kSection = "JoinVectors";
constexpr const char* kToleranceKey = "ToleranceInMM";
constexpr double kInchPerMM = 0.03937007874, kMMPerInch = 25.4;

// Hands every open contour of `copies` to the rejoiner, keeping the closed ones.
void MoveOpenContours(vdContourGroup& copies, vdContourRejoiner& rejoiner) {
    // Closed contours wait here until `copies` is drained, then go back in their old order, so the
    // caller is left with just the closed ones.
    vdContourGroup closed(true);
    while (copies.Count() > 0) {
        std::unique_ptr<vdContour> c(copies.RemoveHead());
        if (c->IsClosed()) closed.AddTail(c.release());
        else rejoiner.AddContour(std::move(c));
    }
    while (closed.Count() > 0) copies.AddTail(closed.RemoveHead());
}

}  // namespace

JoinFormModel::JoinFormModel() : vcDrawingFormModel("vcSelectTool", kSection) { OpenWithSelectTool(0); }

JoinFormModel::~JoinFormModel() = default;

bool JoinFormModel::ToleranceUsable() const { return std::isfinite(tolerance) && tolerance > 0.0; }

void JoinFormModel::LoadTolerance() {
    const double mm = ReadDouble(kToleranceKey, tolerance, vcIsPositiveValue);
    // In an inch job a stored 0.254 mm becomes 0.254 * 0.03937007874, about 0.01 in; SaveTolerance
    // multiplies by 25.4 to get 0.254 back.
    tolerance = InMM() ? mm : mm * kInchPerMM;
}

void JoinFormModel::SaveTolerance() const {
    if (!ToleranceUsable()) return;
    ProfileWriteDouble(kSection, kToleranceKey, InMM() ? tolerance : tolerance * kMMPerInch);
}

void JoinFormModel::ClearCounts(bool enable) {
    if (!enable) counts_ = Counts{};
    joinEnabled_ = enable;
    Notify();
}

void JoinFormModel::SelectionChanged() {
    if (!busy) AnalyseSelection();
}

void JoinFormModel::AnalyseSelection() {
    if (!ToleranceUsable()) {
        ClearCounts(false);
        return;
    }
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    vcSelectionList& selection = *doc->GetSelection();
    // Removing objects changes the selection; without the flag SelectionChanged would re-enter
    // this method halfway through.
    busy = 1;
    const int removed = selection.RemoveObjectsOfClass(vcCadObjectGroup::classInfo) +
                        selection.RemoveObjectsOfClass(txtBlock::classInfo);
    busy = 0;
    if (removed > 0) doc->Refresh2DView(true);
    const veEntityGroup entities(&selection, true);
    std::unique_ptr<vdContourGroup> copies = entities.GetCount() > 0 ? doc->GetVisibleContourGroup(nullptr, true)
                                                                     : nullptr;
    if (!copies || copies->Count() == 0) {
        ClearCounts(false);
        return;
    }
    Counts c;
    c.shown = true;
    c.openBefore = copies->OpenCount();
    c.closedBefore = copies->Count() - c.openBefore;
    if (c.openBefore > 0) {
        vdContourRejoiner rejoiner;
        MoveOpenContours(*copies, rejoiner);
        rejoiner.Rejoin(tolerance, true, nullptr, false);
        // The closed contours never reached the rejoiner, so they are added back here. With 3 open
        // and 1 closed, where two of the open ones chain into one open vector, the result is 2
        // open and 1 closed, and joining is enabled because 2 < 3. A single open contour that
        // closes on itself enables it through ClosedCount.
        c.closedAfter = rejoiner.ClosedCount() + c.closedBefore;
        c.openAfter = rejoiner.OpenCount();
        joinEnabled_ = rejoiner.ClosedCount() > 0 || c.openAfter < c.openBefore;
    } else {
        c.closedAfter = c.closedBefore;
        c.openAfter = 0;
        joinEnabled_ = false;
    }
    counts_ = c;
    Notify();
}

bool JoinFormModel::ApplyJoin() {
    if (!ToleranceUsable()) {
        ClearCounts(false);
        return false;
    }
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    // The document deletes the joined sources only through its view: without one
    // a join would add the joined vectors beside the sources it could not remove.
    if (!doc || !doc->GetCadView()) return false;
    std::unique_ptr<vdContourGroup> copies =
        doc->GetSelection()->IsEmpty() ? nullptr : doc->GetVisibleContourGroup(nullptr, true);
    if (!copies || copies->Count() == 0) {
        ClearCounts(false);
        return false;
    }
    bool changed = false;
    {
        // Covers the clearing, selecting and removing below, so SelectionChanged ignores them; the
        // scope ends before the fresh analysis.
        utWorkingFlag working(&busy);
        vdContourRejoiner rejoiner;
        MoveOpenContours(*copies, rejoiner);
        veEntityGroup merged;
        // A rejoin that fails part-way still hands back what it joined.
        rejoiner.Rejoin(tolerance, true, &merged, false);
        std::unique_ptr<vdContourGroup> result = rejoiner.DetachResult();
        for (vdContourGroup::Position pos = result ? result->GetHeadPosition() : nullptr; pos;) {
            // A result that still carries an id has its source object removed too, so adding the
            // result does not leave it twice in the drawing.
            const utUuid& id = vdContourGroup::GetNext(pos)->Uuid();
            if (!IsNilUuid(id)) merged.AddGuid(id);
        }
        doc->ClearSelection();
        // The true and false states with the same id bracket the removal and the addition, so both
        // belong to one undo step.
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kJoinUndoId, true));
        if (merged.GetCount() > 0) {
            doc->SelectEntityGroup(&merged);
            doc->RemoveSelectedObjects();
        }
        changed = doc->AddContoursAsObjects(std::move(result), false, true, kJoinUndoId, false, nullptr, -1) !=
                  nullptr;
        doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kJoinUndoId, false));
    }
    doc->Refresh2DView(true);
    AnalyseSelection();
    SaveTolerance();
    return changed;
}
